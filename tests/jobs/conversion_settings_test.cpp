#include <gtest/gtest.h>

#include "jobs/conversion_settings.h"

using plimora::engine::JobOptions;
using plimora::jobs::ConversionSettings;
using plimora::jobs::kDefaultSettings;

TEST(ConversionSettings, DefaultStringRoundTripsAndFeedsTheWorker) {
  ConversionSettings s = ConversionSettings::parse(kDefaultSettings);
  EXPECT_EQ(s.to_string(), kDefaultSettings);
  EXPECT_EQ(ConversionSettings().to_string(), kDefaultSettings);
  JobOptions o;
  s.apply_to(o, false);
  EXPECT_EQ(o.미주, 0);
  EXPECT_EQ(o.수수, 1);
  EXPECT_EQ(o.영수, 1);
  EXPECT_EQ(o.c8, 1);
  EXPECT_EQ(o.글통, 1);
  EXPECT_EQ(o.용지크기, "b4");
  EXPECT_EQ(o.용지방향, "세로");
  EXPECT_EQ(o.fontz, 10);
  EXPECT_EQ(o.기본글크, 10);
  EXPECT_EQ(o.h단, 2);
  EXPECT_TRUE(o.손글);
  EXPECT_EQ(o.수1, 2);  // check states pass through
  EXPECT_EQ(o.수2, 0);
  EXPECT_EQ(o.이해d, 300);
  EXPECT_EQ(o.수식글꼴, "HYhwpEQ");
  EXPECT_EQ(o.그중, true);
  EXPECT_EQ(o.oen, true);
  EXPECT_EQ(o.sp, true);
  EXPECT_EQ(o.rm, "[문서기준]");
  EXPECT_EQ(o.자동실행, false);
}

TEST(ConversionSettings, ShortOrDamagedStringsApplyFieldByField) {
  struct Case { const char* text; int field; const char* expected; };
  const Case cases[] = {
      {"0:2:2", 13, "10"},                       // missing: default
      {"2:0:0", 0, "2"},
      {"2:0:0", 1, "0"},
      {"0:2:2:0:X:2:2:0:0:0:0:1:1:x:3", 13, "10"},  // not a number: default
      {"0:2:2:0:X:2:2:0:0:0:0:1:1:x:3", 14, "3"},
      {"0:2:2:0:Q:2", 4, "X"},                   // fixed field ignored
  };
  for (const auto& c : cases) EXPECT_EQ(ConversionSettings::parse(c.text).fields[c.field], c.expected) << c.text;
  JobOptions o;
  ConversionSettings::parse("0:2:2:0:X:2:2:0:0:0:0:1:1:12:3").apply_to(o, false);
  EXPECT_EQ(o.용지크기, "a4");
  EXPECT_EQ(o.용지방향, "가로");
  EXPECT_EQ(o.h단, 3);
  EXPECT_EQ(o.fontz, 12);
}

TEST(ConversionSettings, LiteModeLeavesTheNormalOnlyOptionsAbsent) {
  JobOptions o;
  ConversionSettings().apply_to(o, true);
  EXPECT_FALSE(o.그중);
  EXPECT_FALSE(o.sp);
  EXPECT_FALSE(o.rm);
  EXPECT_TRUE(o.oen);  // 36 applies in both modes
}
