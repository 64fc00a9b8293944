// The page range and the time estimate the launcher announces.
#include <gtest/gtest.h>

#include "core/ustring.h"
#include "jobs/time_estimate.h"

namespace plimora::jobs {
namespace {

// A result of `pages` pages whose JSON text is exactly `characters` characters long.
nlohmann::json result_of_length(int pages, std::size_t characters) {
  nlohmann::json r{{"pages", nlohmann::json::array()}, {"pad", ""}};
  for (int i = 0; i < pages; ++i) r["pages"].push_back(nlohmann::json::object());
  const std::size_t base = from_utf8(r.dump()).size();
  r["pad"] = std::string(characters - base, 'x');
  return r;
}

TEST(TimeEstimate, ThePartsExamplesAtTheWordProcessorsRate) {
  const auto r = result_of_length(10, 130000);
  const struct {
    const char* start;
    const char* end;
    int first, last;
    const char* sentence;
  } cases[] = {
      {"", "", 1, 10, "약 1분 정도 작업시간 소요 예정 입니다. 컴퓨터 환경에 따라 달라질 수 있습니다."},
      {"1", "5", 1, 5, "약 50초 정도 작업시간 소요 예정 입니다. 컴퓨터 환경에 따라 달라질 수 있습니다."},
      {"6", "30", 6, 10, "약 50초 정도 작업시간 소요 예정 입니다. 컴퓨터 환경에 따라 달라질 수 있습니다."},
  };
  for (const auto& c : cases) {
    const PagePlan p = plan_pages(r, c.start, c.end, 1300);
    EXPECT_EQ(p.start, c.first);
    EXPECT_EQ(p.end, c.last);
    EXPECT_EQ(p.estimate, c.sentence) << c.start << "-" << c.end;
  }
}

TEST(TimeEstimate, TheDocumentModelsRateAnnouncesSecondsNotMinutes) {
  const PagePlan p = plan_pages(result_of_length(10, 130000), "", "", 260000);
  EXPECT_LT(p.seconds, 1);
  EXPECT_EQ(p.estimate, "약 1초 정도 작업시간 소요 예정 입니다. 컴퓨터 환경에 따라 달라질 수 있습니다.");
}

TEST(TimeEstimate, WithoutAPageListThereIsNoEstimateAndAnEmptyListIsAnError) {
  const PagePlan p = plan_pages(nlohmann::json{{"text", "x"}}, "2", "", 1300);
  EXPECT_TRUE(p.estimate.empty());
  EXPECT_EQ(p.start, 2);
  EXPECT_EQ(p.end, 0);
  EXPECT_THROW(plan_pages(nlohmann::json{{"pages", nlohmann::json::array()}}, "", "", 1300), std::runtime_error);
}

}  // namespace
}  // namespace plimora::jobs
