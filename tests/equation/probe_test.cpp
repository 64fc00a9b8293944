#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

#include "core/app_mode.h"
#include "eq_probe.h"

using plimora::convert::run_eq_probe;

namespace {

struct ProbeRun {
  int code;
  std::string out, err;
};

ProbeRun probe(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = run_eq_probe(args, out, err);
  plimora::is_lite_mode = false;
  return {code, out.str(), err.str()};
}

TEST(EqProbe, PrintsOneLinePerInsertedItem) {
  ProbeRun r = probe({"$a,b$", "--set", "수3=2"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "EQ\ta\nTEXT\t, \nEQ\t``b\n");
  r = probe({"a \\\\ b"});
  EXPECT_EQ(r.out, "EQ\ta \nBREAK\t\\p\nEQ\tb\n");
  r = probe({"$12$", "--set", "수수=0"});
  EXPECT_EQ(r.out, "TEXT\t12\n");
}

TEST(EqProbe, LiteModeTypesText) {
  ProbeRun r = probe({"$\\frac{1}{2}$", "--lite"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "TEXT\t1/2\n");
  EXPECT_FALSE(plimora::is_lite_mode.load());
}

TEST(EqProbe, RejectsBadArguments) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"x", "--set"}, {"x", "--set", "수9=1"}, {"x", "--set", "sp"}, {"x", "--set", "sp=on"}, {"x", "y"}}) {
    ProbeRun r = probe(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("usage"), std::string::npos);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one line
  }
}

}  // namespace
