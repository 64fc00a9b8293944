// The back end's recognition relay and result store, called as a client would: the session
// decides, and a member reaches only the PDFs they uploaded or the jobs they own.
#include <gtest/gtest.h>

#include <fstream>

#include "jobs/recognition_road.h"
#include "service/gateway_client.h"
#include "service/http_client.h"
#include "tests/jobs/local_services.h"

namespace plimora::jobs {
namespace {

using jobs_test::LocalServices;

TEST(RecognitionRelay, TheSessionDecidesWhoReachesAnUpload) {
  LocalServices services("relay");
  const ServiceSettings s = services.settings();
  auto mine = upload_for_recognition(s, jobs_test::sample_pdf(), "");
  ASSERT_TRUE(mine.ok()) << mine.error;
  RecognitionFollower follower(s, mine.pdf_id);
  ASSERT_EQ(wait_for_recognition(follower).end, PollEnd::Completed);

  const http::HttpClient client(s.ca_file);
  const std::string base = "https://" + s.web_host;
  auto with = [](const std::string& token) {
    http::RequestOptions o;
    o.timeout_seconds = 20;
    if (!token.empty()) o.headers.push_back("X-Plimora-Session: " + token);
    return o;
  };
  const std::string other = services.add_member("other").token;
  struct Case {
    const char* who;
    std::string token;
    long status;
  };
  const Case cases[] = {{"nobody", "", 401}, {"a made-up token", std::string(64, 'a'), 401}, {"another member", other, 403}};
  for (const Case& c : cases) {
    EXPECT_EQ(client.get(s.math_api_base + mine.pdf_id, with(c.token)).status, c.status) << c.who;
    EXPECT_EQ(client.get(s.math_api_base + mine.pdf_id + ".lines.mmd.json", with(c.token)).status, c.status) << c.who;
    EXPECT_EQ(client.post_form(base + "/api/store_result.php", {{"pdfid", mine.pdf_id}, {"result", "{}"}}, with(c.token)).status,
              c.status)
        << c.who;
    EXPECT_EQ(client.post_form(base + "/api/delete_result.php", {{"pdfid", mine.pdf_id}}, with(c.token)).status, c.status)
        << c.who;
    EXPECT_EQ(client.post_form(base + "/save_json_data.php", {{"pdfid", mine.pdf_id}, {"mathapi_url", s.math_api_base}},
                               with(c.token))
                  .status,
              c.status == 401 ? 403 : c.status)
        << c.who;
  }
  EXPECT_EQ(client.post_multipart(s.math_api_base, {{"options_json", "{}"}}, {http::FilePart{"file", jobs_test::sample_pdf(), "", ""}},
                                  with(""))
                .status,
            401);

  // The owner stores, is refused a body that is not JSON, and deletes.
  const auto file = services.results_dir() / (mine.pdf_id + ".json");
  EXPECT_EQ(put_stored_result(s, mine.pdf_id, "not json").find("HTTP 400"), 0u);
  EXPECT_EQ(put_stored_result(s, mine.pdf_id, R"({"pages":[]})"), "");
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(put_stored_result(s, "../escape", "{}").find("HTTP 400"), 0u);
  EXPECT_EQ(delete_stored_result(s, mine.pdf_id), "");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(delete_stored_result(s, mine.pdf_id), "");  // nothing left to remove is no failure

  // The back end's own copy takes its address and key, whatever the request names.
  StoreResult stored = store_result(s, mine.pdf_id, "sample-exam.pdf");
  EXPECT_TRUE(stored.ok) << stored.failure;
  EXPECT_FALSE(stored.fallback_used);
}

TEST(RecognitionRelay, TheUploadLimitIsASettingOfTheUploadRouteOnly) {
  LocalServices services("upload-limit", nullptr, 0.2, 0.3, nlohmann::json{{"recognition", {{"max_upload_bytes", 20 << 20}}}});
  const ServiceSettings s = services.settings();
  const auto files = services.dir() / "files";
  const std::string fits = jobs_test::padded_pdf(files, "fits.pdf", (20LL << 20) - 4096);
  const std::string over = jobs_test::padded_pdf(files, "over.pdf", (20LL << 20) + 1);
  struct Case {
    std::string path;
    long status;
    long long max_bytes;
  };
  const Case cases[] = {{fits, 200, 0}, {over, 413, 20 << 20}};
  for (const Case& c : cases) {
    auto up = upload_for_recognition(s, c.path, "");
    EXPECT_EQ(up.status, c.status) << c.path << " " << up.error;
    EXPECT_EQ(up.max_bytes, c.max_bytes) << c.path;
    EXPECT_EQ(up.ok(), c.status == 200) << c.path;
  }
  // Another route keeps its own limit, whatever the upload's is.
  const http::HttpClient client(s.ca_file);
  http::RequestOptions o;
  o.timeout_seconds = 20;
  auto mail = client.post_json("https://" + s.web_host + "/api/send_email_api.php", std::string((16u << 20) + 1, ' '), o);
  EXPECT_EQ(mail.status, 413) << mail.error;
  // Without a session the upload is refused before its body is read.
  set_session_token("");
  auto anonymous = upload_for_recognition(s, fits, "");
  EXPECT_EQ(anonymous.status, 401) << anonymous.error;
}

}  // namespace
}  // namespace plimora::jobs
