// SqlWorker: one gateway call on its own thread, reported by signal.
#include <gtest/gtest.h>

#include <stdexcept>

#include "service/sql_worker.h"
#include "tests/app/test_support.h"

namespace plimora {
namespace {

struct Outcome {
  std::vector<std::pair<std::string, QString>> finished;  // answer dump, identifier
  std::vector<std::pair<QString, QString>> errors;        // message, identifier
};

Outcome run(const QString& identifier, SqlWorker::Call call) {
  SqlWorker worker("SELECT 1 as test_result", {}, identifier);
  worker.set_call(std::move(call));
  Outcome o;
  QObject::connect(&worker, &SqlWorker::finished, [&o](const GatewayAnswer& a, const QString& id) {
    o.finished.push_back({a.dump(), id});
  });
  QObject::connect(&worker, &SqlWorker::error, [&o](const QString& m, const QString& id) { o.errors.push_back({m, id}); });
  worker.start();
  worker.wait();
  return o;
}

TEST(SqlWorkerTest, ReportsTheAnswerTheMissingAnswerAndAFailureByItsIdentifier) {
  auto answer = [](const std::string&, const SqlParams&) { return std::optional<GatewayAnswer>(GatewayAnswer::parse("[]")); };
  auto nothing = [](const std::string&, const SqlParams&) { return std::optional<GatewayAnswer>(); };
  auto fails = [](const std::string&, const SqlParams&) -> std::optional<GatewayAnswer> {
    throw std::runtime_error("broken pipe");
  };

  Outcome o = run("notice", answer);
  ASSERT_EQ(o.finished.size(), 1u);
  EXPECT_EQ(o.finished[0].first, "[]");  // an empty list is an answer, not a failure
  EXPECT_EQ(o.finished[0].second, "notice");
  EXPECT_TRUE(o.errors.empty());

  o = run("auto_login", nothing);
  EXPECT_TRUE(o.finished.empty());
  ASSERT_EQ(o.errors.size(), 1u);
  EXPECT_EQ(o.errors[0].first, "서버 통신 중 오류 발생");
  EXPECT_EQ(o.errors[0].second, "auto_login");

  o = run("", nothing);  // without an identifier nothing is reported
  EXPECT_TRUE(o.finished.empty());
  EXPECT_TRUE(o.errors.empty());

  o = run("pending_check", fails);
  ASSERT_EQ(o.errors.size(), 1u);
  EXPECT_EQ(o.errors[0].first, "서버 통신 중 오류 발생: broken pipe");
  EXPECT_NE(testing::log_text().find("SqlWorker Error (pending_check): broken pipe"), std::string::npos);
}

}  // namespace
}  // namespace plimora
