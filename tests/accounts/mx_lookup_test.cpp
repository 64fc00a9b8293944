// The mail-domain check against a private dnsmasq on loopback.
#include <gtest/gtest.h>

#include "accounts/mx_lookup.h"
#include "tests/support/local_dns.h"

namespace plimora {
namespace {

TEST(MxLookup, AnswersFromTheGivenServer) {
  if (testing::dnsmasq_program().empty()) GTEST_SKIP() << "dnsmasq is not installed";
  testing::LocalDns dns({"plimora.test"}, {"nomx.test"});
  struct Case {
    const char* domain;
    bool has_mx;
  } cases[] = {{"plimora.test", true}, {"nomx.test", false}, {"nowhere.test", false}};
  for (const Case& c : cases) {
    const MxAnswer a = lookup_mx(c.domain, dns.server());
    EXPECT_EQ(a.has_mx, c.has_mx) << c.domain << ": " << a.error;
    EXPECT_EQ(a.error.empty(), c.has_mx) << c.domain;
  }
}

TEST(MxLookup, ServerThatDoesNotAnswerGivesNoMx) {
  const MxAnswer a = lookup_mx("plimora.test", "127.0.0.1:9", 600);
  EXPECT_FALSE(a.has_mx);
  EXPECT_FALSE(a.error.empty());
}

TEST(MxLookup, DomainIsTheTextAfterTheLastAt) {
  EXPECT_EQ(mail_domain("a@b@plimora.test"), "plimora.test");
  EXPECT_EQ(mail_domain("someone@example.org"), "example.org");
  EXPECT_EQ(mail_domain("no-at-sign"), "");
}

}  // namespace
}  // namespace plimora
