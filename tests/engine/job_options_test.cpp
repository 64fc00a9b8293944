#include <gtest/gtest.h>

#include "engine/job_options.h"

using plimora::engine::JobOptions;
using plimora::engine::JobOptionsError;

TEST(JobOptions, HoldsTheWorkerParametersInOrder) {
  const auto& names = JobOptions::names();
  ASSERT_EQ(names.size(), 38u);  // the window, parameter 1, travels apart
  EXPECT_EQ(names.front(), "행수");
  EXPECT_EQ(names[2], "단");
  EXPECT_EQ(names[28], "이해d");
  EXPECT_EQ(names.back(), "test");
}

TEST(JobOptions, ZeroOneValuesArriveAsIntegersBooleansOrText) {
  struct Case {
    const char* json;
    int 미주;
    int 글통;
    bool 개요;
  } cases[] = {
      {R"({"미주": 1, "글통": 0, "개요": true})", 1, 0, true},
      {R"({"미주": true, "글통": false, "개요": 1})", 1, 0, true},
      {R"({"미주": "1", "글통": "True", "개요": "0"})", 1, 1, false},
  };
  for (const auto& c : cases) {
    JobOptions o = JobOptions::from_json(nlohmann::json::parse(c.json));
    EXPECT_EQ(o.미주, c.미주) << c.json;
    EXPECT_EQ(o.글통, c.글통) << c.json;
    EXPECT_EQ(o.개요, c.개요) << c.json;
  }
}

TEST(JobOptions, NumbersMayComeAsTheirText) {
  JobOptions o = JobOptions::from_json(nlohmann::json::parse(
      R"({"단": "2", "시작페이지": "3", "끝페이지": 5, "h단": "4", "pdfid": "2025_03_14_ab", "rm": "[문서기준]"})"));
  EXPECT_EQ(o.단, 2);
  EXPECT_EQ(o.시작페이지, 3);
  EXPECT_EQ(o.끝페이지, 5);
  EXPECT_EQ(o.h단, 4);
  EXPECT_EQ(o.pdfid, "2025_03_14_ab");
  EXPECT_EQ(o.rm_text(), "[문서기준]");
  EXPECT_FALSE(o.oen.has_value());
}

TEST(JobOptions, AssignmentsFromTheCommandLine) {
  JobOptions o = JobOptions::from_assignments({"fontz=11", " se = 1", "oen=true", "작업종류=이미지", "# note", ""});
  EXPECT_EQ(o.fontz, 11);
  EXPECT_EQ(o.se, 1);
  EXPECT_TRUE(o.oen_on());
  EXPECT_TRUE(o.is_image_job());
}

TEST(JobOptions, BadValuesNameTheOption) {
  struct Case {
    std::vector<std::string> items;
    const char* named;
  } cases[] = {
      {{"fontz=ten"}, "fontz"},
      {{"손글=maybe"}, "손글"},
      {{"nosuch=1"}, "nosuch"},
      {{"fontz"}, "fontz"},
      {{"단=99999999999"}, "단"},
  };
  for (const auto& c : cases) {
    try {
      JobOptions::from_assignments(c.items);
      ADD_FAILURE() << c.items[0] << " was accepted";
    } catch (const JobOptionsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(JobOptions::from_json(nlohmann::json::parse(R"({"fontz": [1]})")), JobOptionsError);
  EXPECT_THROW(JobOptions::from_json(nlohmann::json::parse(R"({"fontz": 10.5})")), JobOptionsError);
}

TEST(JobOptions, LiteModeHoldsTheNormalOnlyParametersAsAbsent) {
  JobOptions o = JobOptions::from_json(nlohmann::json::parse(
      R"({"그중": true, "자동실행": true, "작업종류": "이미지", "oen": true, "sp": true, "rm": "[수식글꼴제외]", "test": "1"})"));
  o.apply_lite_mode();
  EXPECT_FALSE(o.그중 || o.작업종류 || o.sp || o.rm || o.test);
  EXPECT_FALSE(o.is_image_job());
  EXPECT_TRUE(o.자동실행.value_or(false));
  EXPECT_TRUE(o.oen_on());
}

TEST(JobOptions, RoundTripsThroughJson) {
  JobOptions o = JobOptions::from_assignments({"pdfid=x1", "fontz=12", "이해=1", "이해d=500", "그중=0"});
  JobOptions back = JobOptions::from_json(o.to_json());
  EXPECT_EQ(back.to_json(), o.to_json());
  EXPECT_EQ(back.이해d, 500);
  EXPECT_TRUE(back.그중.has_value());
  EXPECT_FALSE(*back.그중);
}
