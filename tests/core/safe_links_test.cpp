#include <gtest/gtest.h>

#include "core/html_escape.h"
#include "core/safe_links.h"

using namespace plimora;

TEST(SafeLinks, OnlyHttpsAddressesWithAHostAreOpened) {
  const struct {
    const char* url;
    bool ok;
    const char* host;
  } cases[] = {
      {"https://plimora.test/help/55", true, "plimora.test"},
      {"HTTPS://Event.Plimora.Test:8443/e?x=1#top", true, "event.plimora.test"},
      {"https://user@cdn.test/a.png", true, "cdn.test"},
      {"https://[::1]:9/x", true, "[::1]"},
      {"http://plimora.test/", false, ""},
      {"file:///etc/passwd", false, ""},
      {"file://host/share/x", false, ""},
      {"javascript:alert(1)", false, ""},
      {"JavaScript://https://x.test/%0aalert(1)", false, ""},
      {"data:text/html,<script>", false, ""},
      {"\\\\host\\share\\x.exe", false, ""},
      {"https:///nohost", false, ""},
      {"https://", false, ""},
      {"https://a.test/with space", false, ""},
      {"https://a.test/\nnext", false, ""},
      {"https://a.test\\@evil.test/", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(is_https_link(c.url), c.ok);
    if (c.ok) {
      EXPECT_EQ(https_host(c.url), c.host);
    }
  }
}

TEST(HtmlEscape, MarkupCharactersBecomeEntities) {
  EXPECT_EQ(html_escape("<img src=x onerror=\"a('b')\">&"),
            "&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;");
  EXPECT_EQ(html_escape("시험지 1.pdf"), "시험지 1.pdf");
}
