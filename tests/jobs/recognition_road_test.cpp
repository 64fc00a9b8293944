// The recognition road against the real stand-in in its scripted mode: how each run of status
// answers ends, and the store of a finished result on the real back end.
#include <gtest/gtest.h>

#include <fstream>

#include "jobs/recognition_road.h"
#include "tests/jobs/local_services.h"

namespace plimora::jobs {
namespace {

using jobs_test::LocalServices;
using nlohmann::json;

// No real waits: the tests count them instead.
struct Counted {
  int sleeps = 0;
  PollHooks hooks() {
    PollHooks h = default_poll_hooks();
    h.sleep = [this](double) { ++sleeps; };
    return h;
  }
};

json scripted(std::initializer_list<json> statuses) { return json{{"statuses", json(statuses)}}; }

TEST(RecognitionRoad, EachRunOfAnswersEndsAsThePollerExpects) {
  const json split = {{"status", "split"}, {"input_file", "a.pdf"}};
  const json working = {{"status", "processing"}, {"input_file", "a.pdf"}};
  const json done = {{"status", "completed"}, {"input_file", "a.pdf"}, {"num_pages", nullptr}, {"num_pages_completed", 3}};
  const json bad = {{"status", "error"}, {"error", "Bad page ranges: 9"}, {"input_file", "a.pdf"}};
  const json other = {{"status", "error"}, {"error", "engine failure"}, {"input_file", "a.pdf"}};
  const json bare_error = {{"status", "error"}};
  struct Case {
    const char* name;
    json script;
    PollEnd polled;
    int attempts;
  };
  const Case cases[] = {
      {"working then done", scripted({working, working, done}), PollEnd::Completed, 3},
      {"no status counts as completed", scripted({json::object()}), PollEnd::Completed, 1},
      {"bad page ranges", scripted({split, bad}), PollEnd::BadPageRanges, 2},
      {"other service error", scripted({other}), PollEnd::ServiceError, 1},
      {"error without details", scripted({bare_error}), PollEnd::Malformed, 1},
      {"split past thirty is held", scripted({split}), PollEnd::Held, 31},
      {"never done uses up forty questions", scripted({working}), PollEnd::Exhausted, 41},
  };
  json uploads = json::array();
  for (const Case& c : cases) uploads.push_back(c.script);
  LocalServices services("road", json{{"uploads", uploads}});
  const ServiceSettings s = services.settings();
  for (const Case& c : cases) {
    auto up = upload_for_recognition(s, jobs_test::sample_pdf(), "");
    ASSERT_TRUE(up.ok()) << up.error;
    Counted counted;
    RecognitionFollower f(s, up.pdf_id, counted.hooks());
    PollOutcome o = f.poll();
    EXPECT_EQ(o.end, c.polled) << c.name;
    EXPECT_EQ(f.attempts(), c.attempts) << c.name;
    if (c.polled == PollEnd::Completed) {
      EXPECT_EQ(f.confirm().end, PollEnd::Completed) << c.name;
    }
    if (c.polled == PollEnd::BadPageRanges || c.polled == PollEnd::ServiceError) {
      EXPECT_EQ(o.last.input_file(), "a.pdf") << c.name;
    }
  }
}

TEST(RecognitionRoad, ConfirmationThatFindsTheJobWorkingLeavesItAndAnErrorEndsIt) {
  const json done = {{"status", "completed"}, {"num_pages", 1}};
  const json working = {{"status", "processing"}};
  const json failed = {{"status", "error"}, {"error", "lost"}, {"input_file", "a.pdf"}};
  LocalServices services("confirm", json{{"uploads", {scripted({done, working, done}), scripted({done, failed})}}});
  const ServiceSettings s = services.settings();
  Counted counted;
  auto first = upload_for_recognition(s, jobs_test::sample_pdf(), "");
  RecognitionFollower a(s, first.pdf_id, counted.hooks());
  EXPECT_EQ(a.poll().end, PollEnd::Completed);
  EXPECT_EQ(a.confirm().end, PollEnd::Unfinished);
  // The command line's road polls on until the confirmation holds.
  RecognitionFollower again(s, first.pdf_id, counted.hooks());
  EXPECT_EQ(wait_for_recognition(again).end, PollEnd::Completed);

  auto second = upload_for_recognition(s, jobs_test::sample_pdf(), "");
  RecognitionFollower b(s, second.pdf_id, counted.hooks());
  EXPECT_EQ(b.poll().end, PollEnd::Completed);
  EXPECT_EQ(b.confirm().end, PollEnd::ServiceError);
}

TEST(RecognitionRoad, BackoffGrowsThreefoldUpToSixtySeconds) {
  LocalServices services("backoff", json{{"uploads", {scripted({{{"status", "processing"}}})}}});
  const ServiceSettings s = services.settings();
  auto up = upload_for_recognition(s, jobs_test::sample_pdf(), "");
  std::vector<double> waits;
  PollHooks h = default_poll_hooks();
  h.sleep = [&waits](double seconds) { waits.push_back(seconds); };
  h.jitter = [] { return 0.5; };
  PollPolicy p;
  p.max_attempts = 7;
  RecognitionFollower f(s, up.pdf_id, h, p);
  EXPECT_EQ(f.poll().end, PollEnd::Exhausted);
  const std::vector<double> expected = {0.9, 1.7, 4.1, 11.3, 24.5, 24.5, 24.5};
  ASSERT_EQ(waits.size(), expected.size());
  for (size_t i = 0; i < waits.size(); ++i) EXPECT_NEAR(waits[i], expected[i], 1e-9) << i;
}

TEST(RecognitionRoad, StatusFailuresCostAttemptsWithoutWaiting) {
  LocalServices services("unreachable");
  ServiceSettings s = services.settings();
  auto up = upload_for_recognition(s, jobs_test::sample_pdf(), "");
  ASSERT_TRUE(up.ok()) << up.error;
  services.stop_recognizer();
  Counted counted;
  RecognitionFollower f(s, up.pdf_id, counted.hooks());
  EXPECT_EQ(f.poll().end, PollEnd::Exhausted);
  EXPECT_EQ(counted.sleeps, 0);
  services.start_recognizer();
  // The restarted service still knows the job.
  RecognitionFollower later(s, up.pdf_id, counted.hooks());
  PollOutcome o = wait_for_recognition(later);
  EXPECT_EQ(o.end, PollEnd::Completed);
  EXPECT_EQ(o.last.page_count(), 1);
}

TEST(RecognitionRoad, StoreCopiesTheResultOnTheBackEnd) {
  LocalServices services("store");
  services.use();
  const ServiceSettings s = services.settings();
  auto up = upload_for_recognition(s, jobs_test::sample_pdf(), "");
  ASSERT_TRUE(up.ok()) << up.error;
  RecognitionFollower f(s, up.pdf_id);
  ASSERT_EQ(wait_for_recognition(f).end, PollEnd::Completed);
  StoreResult stored = store_result(s, up.pdf_id, "sample-exam.pdf");
  ASSERT_TRUE(stored.ok) << stored.failure;
  EXPECT_FALSE(stored.fallback_used);
  const auto file = services.results_dir() / (up.pdf_id + ".json");
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(static_cast<long long>(std::filesystem::file_size(file)), stored.file_size);

  // A result the service does not have is stored by neither road, and says so.
  StoreResult missing = store_result(s, "0000deadbeef", "gone.pdf");
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.fallback_used);
  EXPECT_EQ(missing.failure, "gone.pdf 파일 처리 중 오류가 발생했습니다. 잠시 후 다시 시도해주세요.");
  set_service_settings({});
}

}  // namespace
}  // namespace plimora::jobs
