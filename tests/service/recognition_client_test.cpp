#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "service/recognition_client.h"
#include "tests/support/child_process.h"

namespace rc = plimora::recognition;
namespace fs = std::filesystem;

namespace {
const std::string kSample = std::string(PLIMORA_SOURCE_DIR) + "/examples/sample-exam.pdf";

fs::path temp_dir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("plimora-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TEST(UploadOptions, KeysInTheServiceOrderWithPageRangesOnlyWhenGiven) {
  EXPECT_EQ(rc::upload_options("").dump(),
            R"({"conversion_formats":{"docx":false,"tex.zip":false},"math_inline_delimiters":["$","$"],)"
            R"("math_display_delimiters ":["$$","$$"],"enable_tables_fallback":true,"numbers_default_to_math":true,)"
            R"("rm_spaces":true,"include_chemistry_as_image":true,"include_smiles":false})");
  auto with = rc::upload_options("1-3,7");
  EXPECT_EQ(with.back(), "1-3,7");
  EXPECT_EQ((--with.end()).key(), "page_ranges");
}

TEST(StatusAnswer, ReadsTheFieldsThePollerNeeds) {
  struct Case { const char* json; const char* status; long long pages; const char* error; };
  const Case cases[] = {
      {R"({"status":"split"})", "split", 0, ""},
      {R"({})", "completed", 0, ""},
      {R"({"status":"completed","num_pages":3,"num_pages_completed":2})", "completed", 3, ""},
      {R"({"status":"completed","num_pages":null,"num_pages_completed":2})", "completed", 2, ""},
      {R"({"status":"error","error":"Bad page ranges: 9","input_file":"a.pdf"})", "error", 0, "Bad page ranges: 9"},
  };
  for (const auto& c : cases) {
    rc::StatusAnswer a;
    a.body = nlohmann::json::parse(c.json);
    EXPECT_EQ(a.status(), c.status) << c.json;
    EXPECT_EQ(a.page_count(), c.pages) << c.json;
    EXPECT_EQ(a.error_text(), c.error) << c.json;
  }
}

// A capturing server shows exactly what the client sends.
TEST(RecognitionCalls, SendTheFieldsAndHeadersOfTheContract) {
  auto dir = temp_dir("rc-capture");
  ASSERT_TRUE(plimora::testing::make_loopback_certificate(dir.string()));
  httplib::SSLServer server((dir / "cert.pem").string().c_str(), (dir / "key.pem").string().c_str());
  httplib::Request upload, copy;
  server.Post("/v3/pdf/", [&](const httplib::Request& req, httplib::Response& res) {
    upload = req;
    res.set_content(R"({"pdf_id":"abc123"})", "application/json");
  });
  server.Post("/save_json_data.php", [&](const httplib::Request& req, httplib::Response& res) {
    copy = req;
    res.set_content(R"({"success":true,"file_size":1234})", "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  plimora::ServiceSettings s;
  s.math_api_base = "https://127.0.0.1:" + std::to_string(port) + "/v3/pdf/";
  s.web_host = "127.0.0.1:" + std::to_string(port);
  s.ca_file = (dir / "cert.pem").string();
  plimora::set_service_settings(s);

  auto up = rc::upload_pdf(s, kSample, "1");
  EXPECT_TRUE(up.ok()) << up.error;
  EXPECT_EQ(up.pdf_id, "abc123");
  // The back end relays with the service's key: the client sends none.
  EXPECT_FALSE(upload.has_header("app_id"));
  EXPECT_FALSE(upload.has_header("app_key"));
  ASSERT_TRUE(upload.has_file("file"));
  EXPECT_EQ(upload.get_file_value("file").content, read_file(kSample));
  EXPECT_EQ(upload.get_file_value("options_json").content, rc::upload_options("1").dump());

  auto stored = rc::save_json_data(s, "abc123");
  EXPECT_TRUE(stored.ok) << stored.failure;
  EXPECT_EQ(stored.file_size, 1234);
  for (auto [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"pdfid", "abc123"}, {"mathapi_url", s.math_api_base}, {"filename", "abc123.json"}})
    EXPECT_EQ(copy.get_param_value(k), v) << k;
  EXPECT_FALSE(copy.has_param("app_id"));
  EXPECT_FALSE(copy.has_param("app_key"));

  server.stop();
  t.join();
  plimora::set_service_settings({});
  fs::remove_all(dir);
}

TEST(RecognitionCalls, CopyFailuresGiveTheUserMessages) {
  auto dir = temp_dir("rc-copy");
  ASSERT_TRUE(plimora::testing::make_loopback_certificate(dir.string()));
  httplib::SSLServer server((dir / "cert.pem").string().c_str(), (dir / "key.pem").string().c_str());
  std::string body;
  int status = 200;
  server.Post("/save_json_data.php", [&](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  plimora::ServiceSettings s;
  s.web_host = "127.0.0.1:" + std::to_string(port);
  s.ca_file = (dir / "cert.pem").string();
  plimora::set_service_settings(s);

  struct Case { int status; std::string body; std::string failure; };
  const Case cases[] = {
      {500, "{}", "서버 연결 오류가 발생했습니다. (상태코드: 500)"},
      {200, "not json", "서버 응답 형식 오류가 발생했습니다."},
      {200, R"({"success":false,"error":"disk full"})", "서버에서 파일 처리 중 오류가 발생했습니다."},
      {200, R"({"success":"true"})", "서버에서 파일 처리 중 오류가 발생했습니다."},
  };
  for (const auto& c : cases) {
    status = c.status;
    body = c.body;
    auto out = rc::save_json_data(s, "x");
    EXPECT_FALSE(out.ok) << c.body;
    EXPECT_EQ(out.failure, c.failure) << c.body;
  }
  status = 200;
  body = R"({"success":true})";
  auto ok = rc::save_json_data(s, "x");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.file_size, 0);
  server.stop();
  t.join();
  plimora::set_service_settings({});
  fs::remove_all(dir);
}

// The client holds no key of the service: the real stand-in refuses its calls unless the back
// end relays them (tests/jobs/recognition_relay_test.cpp follows the sample there).
TEST(RecognitionCalls, TheServiceRefusesTheClientWithoutTheBackEnd) {
  auto dir = temp_dir("rc-service");
  ASSERT_TRUE(plimora::testing::make_loopback_certificate(dir.string()));
  int port = plimora::testing::free_loopback_port();
  nlohmann::json cfg = {{"port", port}, {"cert", "cert.pem"}, {"key", "key.pem"}, {"app_id", "a"},
                        {"app_key", "k"}, {"storage", "store"}, {"split_seconds", 0.1}, {"working_seconds", 0.2}};
  std::ofstream(dir / "config.json") << cfg.dump();
  plimora::testing::ChildProcess server({std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-recognizer",
                                         (dir / "config.json").string()},
                                        (dir / "server.log").string());
  ASSERT_TRUE(plimora::testing::wait_for_port(port, 10));
  plimora::ServiceSettings s;
  s.math_api_base = "https://127.0.0.1:" + std::to_string(port) + "/v3/pdf/";
  s.ca_file = (dir / "cert.pem").string();
  plimora::set_service_settings(s);

  auto up = rc::upload_pdf(s, kSample, "");
  EXPECT_FALSE(up.ok());
  EXPECT_NE(up.error.find("401"), std::string::npos) << up.error;
  EXPECT_FALSE(rc::get_status(s, "anything").body);
  EXPECT_FALSE(rc::fetch_result(s, "anything").ok());
  plimora::set_service_settings({});
  fs::remove_all(dir);
}
