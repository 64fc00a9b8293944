#include <gtest/gtest.h>
#include <httplib.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "backend/recognizer/page_ranges.h"
#include "backend/recognizer/pdf_text.h"
#include "backend/recognizer/recognition_service.h"
#include "tests/support/child_process.h"

namespace rz = plimora::recognizer;
namespace fs = std::filesystem;

namespace {

const std::string kSample = std::string(PLIMORA_SOURCE_DIR) + "/examples/sample-exam.pdf";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path temp_dir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("plimora-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A one-page PDF without any text.
std::string empty_pdf() {
  return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
         "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
}

template <typename Json>
const Json* find_line(const Json& page, const std::string& starts_with) {
  for (const auto& l : page["lines"])
    if (l["text"].template get<std::string>().rfind(starts_with, 0) == 0) return &l;
  return nullptr;
}

}  // namespace

TEST(PageRanges, AcceptsListsAndRangesWithinTheDocument) {
  struct Case { const char* text; int pages; bool ok; std::vector<int> expected; };
  const Case cases[] = {
      {"", 3, true, {1, 2, 3}},
      {"1-3,7", 8, true, {1, 2, 3, 7}},
      {" 2 , 2-3 ", 5, true, {2, 3}},
      {"4", 3, false, {}},
      {"3-2", 5, false, {}},
      {"0", 5, false, {}},
      {"1,,2", 5, false, {}},
      {"a-b", 5, false, {}},
      {"1-", 5, false, {}},
  };
  for (const auto& c : cases) {
    auto sel = rz::parse_page_ranges(c.text, c.pages);
    EXPECT_EQ(sel.ok, c.ok) << c.text;
    EXPECT_EQ(sel.pages, c.expected) << c.text;
    if (!c.ok) {
      EXPECT_NE(sel.error.find("Bad page ranges"), std::string::npos) << c.text;
    }
  }
}

TEST(PdfText, SamplePageBecomesLinesWithColumnsSizesAndRegions) {
  auto page = rz::recognize_page(kSample, 1, "https://127.0.0.1:9443/img/", "abc123");
  const int width = page["page_width"], height = page["page_height"];
  EXPECT_EQ(width, 2066);  // A4 at 250 dpi: 595 pt
  EXPECT_NEAR(height, 2924, 2);
  EXPECT_EQ(page["page"], 1);
  ASSERT_GE(page["lines"].size(), 15u);

  struct Expect { const char* start; int column; };
  for (const Expect& e : {Expect{"2026학년도", 0}, Expect{"1. 함수 $f(x)=x^{2}+3x$", 0}, Expect{"\\[\\frac{1}{2}", 0},
                          Expect{"4. 그림과 같이", 1}, Expect{"$\\angle A=90^{\\circ}$", 1}, Expect{"\\begin{tabular}", 1},
                          Expect{"(1) 1  (2) 2  (3) 3  (4) 4  (5) 5", 0}, Expect{"(1) $\\frac{1}{6}$", 0}}) {
    const auto* line = find_line(page, e.start);
    ASSERT_NE(line, nullptr) << e.start;
    EXPECT_EQ((*line)["column"], e.column) << e.start;
  }
  std::map<int, int> sizes;
  for (const auto& l : page["lines"]) {
    for (const char* f : {"text", "font_size", "column", "is_handwritten", "region"}) ASSERT_TRUE(l.contains(f)) << f;
    EXPECT_EQ(l["is_handwritten"], 0);
    const auto& r = l["region"];
    EXPECT_GE(r["top_left_x"].get<int>(), 0);
    EXPECT_GE(r["top_left_y"].get<int>(), 0);
    EXPECT_LE(r["top_left_x"].get<int>() + r["width"].get<int>(), width);
    EXPECT_LE(r["top_left_y"].get<int>() + r["height"].get<int>(), height);
    EXPECT_EQ(l["text"].get<std::string>().find('\x01'), std::string::npos);
    ++sizes[l["font_size"].get<int>()];
  }
  // Body text at 10 pt is about 35 px at 250 dpi and dominates; the table line is smaller.
  auto dominant = std::max_element(sizes.begin(), sizes.end(), [](auto& a, auto& b) { return a.second < b.second; });
  EXPECT_NEAR(dominant->first, 35, 1);
  EXPECT_LT((*find_line(page, "\\begin{tabular}"))["font_size"].get<int>(), 30);
  // Lines come column by column, top to bottom.
  int last_column = 0, last_top = -1;
  for (const auto& l : page["lines"]) {
    int c = l["column"], t = l["region"]["top_left_y"];
    if (c != last_column) last_top = -1;
    EXPECT_GE(c, last_column);
    EXPECT_GE(t, last_top);
    last_column = c;
    last_top = t;
  }
}

TEST(PdfText, FigureBecomesAPictureLinkWithItsRegion) {
  auto page = rz::recognize_page(kSample, 1, "https://127.0.0.1:9443/img/", "abc123");
  const auto* pic = find_line(page, "![](");
  ASSERT_NE(pic, nullptr);
  std::smatch m;
  const std::string text = (*pic)["text"];
  ASSERT_TRUE(std::regex_match(text, m, std::regex(R"(!\[\]\(https://127\.0\.0\.1:9443/img/abc123-1\.jpg\?height=(\d+)&width=(\d+)&top_left_y=(\d+)&top_left_x=(\d+)\))"))) << text;
  const auto& r = (*pic)["region"];
  EXPECT_EQ(std::stoi(m[1]), r["height"].get<int>());
  EXPECT_EQ(std::stoi(m[2]), r["width"].get<int>());
  EXPECT_EQ(std::stoi(m[3]), r["top_left_y"].get<int>());
  EXPECT_EQ(std::stoi(m[4]), r["top_left_x"].get<int>());
  EXPECT_EQ((*pic)["column"], 1);
  EXPECT_NEAR(r["width"].get<int>(), 625, 3);  // 180 pt
}

TEST(PdfText, PageWithoutTextLayerGivesNoLinesAndANote) {
  auto dir = temp_dir("rz-empty");
  std::ofstream(dir / "empty.pdf", std::ios::binary) << empty_pdf();
  std::string note;
  auto page = rz::recognize_page((dir / "empty.pdf").string(), 1, "https://h/img/", "x", &note);
  EXPECT_TRUE(page["lines"].empty());
  EXPECT_NE(note.find("no text layer"), std::string::npos);
  EXPECT_THROW(rz::recognize_page((dir / "missing.pdf").string(), 1, "", "x"), std::runtime_error);
  fs::remove_all(dir);
}

class ServiceAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_dir("rz-service");
    config_.app_id = "id";
    config_.app_key = "key";
    config_.storage = (dir_ / "store").string();
    config_.public_address = "https://127.0.0.1:1";
    config_.split_seconds = 10;
    config_.working_seconds = 20;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  rz::RecognizerConfig config_;
};

TEST_F(ServiceAlone, StatusMovesFromSplitThroughWorkToCompleted) {
  rz::RecognitionService service(config_);
  auto t0 = rz::RecognitionService::Clock::now();
  auto now = t0;
  service.set_clock([&] { return now; });
  auto up = service.upload(read_file(kSample), "시험지.pdf", R"({"rm_spaces": true})");
  ASSERT_EQ(up.status, 200);
  const std::string id = nlohmann::json::parse(up.body)["pdf_id"];
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{20}")));

  struct Step { double at; const char* status; };
  for (const Step& s : {Step{0, "split"}, Step{9.9, "split"}, Step{15, "processing"}, Step{31, "completed"}}) {
    now = t0 + std::chrono::duration_cast<rz::RecognitionService::Clock::duration>(std::chrono::duration<double>(s.at));
    auto st = nlohmann::json::parse(service.status(id).body);
    EXPECT_EQ(st["status"], s.status) << s.at;
    EXPECT_EQ(st["input_file"], "시험지.pdf");
    if (std::string(s.status) == "completed") {
      EXPECT_EQ(st["num_pages"], 1);
      EXPECT_EQ(st["num_pages_completed"], 1);
    }
  }
  auto result = nlohmann::json::parse(service.result(id).body);
  ASSERT_EQ(result["pages"].size(), 1u);
  EXPECT_EQ(service.status("ffffffffffffffffffff").status, 404);
}

TEST_F(ServiceAlone, BadPageRangesEndInAnError) {
  rz::RecognitionService service(config_);
  auto now = rz::RecognitionService::Clock::now();
  service.set_clock([&] { return now; });
  for (const char* ranges : {"2", "1-x"}) {
    auto up = service.upload(read_file(kSample), "a.pdf", std::string(R"({"page_ranges": ")") + ranges + "\"}");
    ASSERT_EQ(up.status, 200);
    now += std::chrono::seconds(11);
    auto st = nlohmann::json::parse(service.status(nlohmann::json::parse(up.body)["pdf_id"]).body);
    EXPECT_EQ(st["status"], "error") << ranges;
    EXPECT_NE(st["error"].get<std::string>().find("Bad page ranges"), std::string::npos) << ranges;
  }
  EXPECT_EQ(service.upload("not a pdf", "b.pdf", "{}").status, 400);
  EXPECT_EQ(service.upload(read_file(kSample), "b.pdf", "{broken").status, 400);
}

TEST_F(ServiceAlone, ScriptFixesStatusAnswersAndTheResult) {
  std::ofstream(dir_ / "result.json") << R"({"pages": [{"page": 9, "page_width": 10, "page_height": 10, "lines": []}]})";
  std::ofstream(dir_ / "script.json") << R"({"uploads": [
      {"statuses": [{"status": "split"}, {}, {"status": "error", "error": "Bad page ranges: 5"}], "result": "result.json"},
      {"statuses": [{"status": "split"}]}
  ]})";
  config_.script = (dir_ / "script.json").string();
  rz::RecognitionService service(config_);
  auto id1 = nlohmann::json::parse(service.upload(read_file(kSample), "a.pdf", "").body)["pdf_id"].get<std::string>();
  auto id2 = nlohmann::json::parse(service.upload(read_file(kSample), "b.pdf", "").body)["pdf_id"].get<std::string>();
  EXPECT_EQ(service.status(id1).body, R"({"status":"split"})");
  EXPECT_EQ(service.status(id1).body, "{}");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nlohmann::json::parse(service.status(id1).body)["status"], "error");
  for (int i = 0; i < 50; ++i) ASSERT_EQ(nlohmann::json::parse(service.status(id2).body)["status"], "split");
  EXPECT_EQ(nlohmann::json::parse(service.result(id1).body)["pages"][0]["page"], 9);
}

class RecognizerOnLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_dir("rz-loopback");
    ASSERT_TRUE(plimora::testing::make_loopback_certificate(dir_.string()));
    port_ = plimora::testing::free_loopback_port();
    nlohmann::json cfg = {{"listen", "127.0.0.1"}, {"port", port_}, {"cert", "cert.pem"}, {"key", "key.pem"},
                          {"app_id", "test-app"}, {"app_key", "test-key"}, {"storage", "store"},
                          {"split_seconds", 0.2}, {"working_seconds", 0.3}};
    std::ofstream(dir_ / "config.json") << cfg.dump();
    server_ = std::make_unique<plimora::testing::ChildProcess>(
        std::vector<std::string>{std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-recognizer", (dir_ / "config.json").string()},
        (dir_ / "server.log").string());
    ASSERT_TRUE(plimora::testing::wait_for_port(port_, 10)) << read_file(dir_ / "server.log");
    client_ = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
    client_->set_ca_cert_path((dir_ / "cert.pem").string().c_str());
    client_->enable_server_certificate_verification(true);
  }
  void TearDown() override {
    client_.reset();
    server_.reset();
    fs::remove_all(dir_);
  }
  httplib::Headers keys(const std::string& id = "test-app", const std::string& key = "test-key") {
    return {{"app_id", id}, {"app_key", key}};
  }
  httplib::Result upload(const std::string& options, const httplib::Headers& h) {
    httplib::MultipartFormDataItems items = {{"file", read_file(kSample), "sample-exam.pdf", "application/pdf"},
                                             {"options_json", options, "", ""}};
    return client_->Post("/v3/pdf/", h, items);
  }
  nlohmann::json wait_until_done(const std::string& id, std::vector<std::string>* seen) {
    for (int i = 0; i < 400; ++i) {
      auto r = client_->Get(("/v3/pdf/" + id).c_str(), keys());
      if (!r || r->status != 200) return nullptr;
      auto st = nlohmann::json::parse(r->body);
      const std::string s = st["status"];
      if (seen && (seen->empty() || seen->back() != s)) seen->push_back(s);
      if (s == "completed" || s == "error") return st;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return nullptr;
  }
  fs::path dir_;
  int port_ = 0;
  std::unique_ptr<plimora::testing::ChildProcess> server_;
  std::unique_ptr<httplib::SSLClient> client_;
};

TEST_F(RecognizerOnLoopback, WrongKeysAreRefusedOnEveryCall) {
  auto r = upload("{}", keys("test-app", "wrong"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  auto ok = upload("{}", keys());
  ASSERT_TRUE(ok);
  const std::string id = nlohmann::json::parse(ok->body)["pdf_id"];
  EXPECT_EQ(client_->Get(("/v3/pdf/" + id).c_str(), keys("x", "test-key"))->status, 401);
  EXPECT_EQ(client_->Get(("/v3/pdf/" + id + ".lines.mmd.json").c_str(), httplib::Headers{})->status, 401);
}

TEST_F(RecognizerOnLoopback, UploadStatusResultAndPictureRoundTrip) {
  auto r = upload(R"({"conversion_formats": {"docx": false, "tex.zip": false}, "page_ranges": "1"})", keys());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const std::string id = nlohmann::json::parse(r->body)["pdf_id"];
  std::vector<std::string> seen;
  auto st = wait_until_done(id, &seen);
  ASSERT_FALSE(st.is_null());
  EXPECT_EQ(st["status"], "completed");
  EXPECT_EQ(seen.front(), "split");
  EXPECT_EQ(seen.back(), "completed");
  EXPECT_EQ(st["num_pages"], 1);

  auto res = client_->Get(("/v3/pdf/" + id + ".lines.mmd.json").c_str(), keys());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  auto result = nlohmann::json::parse(res->body);
  ASSERT_EQ(result["pages"].size(), 1u);
  const nlohmann::json* pic = find_line(result["pages"][0], "![](");
  ASSERT_NE(pic, nullptr);

  // The picture link is served by the service, cut to its region; without the query, the page.
  std::string link = (*pic)["text"];
  std::string address = link.substr(4, link.size() - 5);
  std::string path = address.substr(address.find("/img/"));
  auto img = client_->Get(path.c_str());
  ASSERT_TRUE(img);
  ASSERT_EQ(img->status, 200);
  EXPECT_EQ(img->get_header_value("Content-Type"), "image/jpeg");
  QImage cut = QImage::fromData(reinterpret_cast<const uchar*>(img->body.data()), static_cast<int>(img->body.size()));
  EXPECT_EQ(cut.width(), (*pic)["region"]["width"].get<int>());
  EXPECT_EQ(cut.height(), (*pic)["region"]["height"].get<int>());
  auto whole = client_->Get(path.substr(0, path.find('?')).c_str());
  ASSERT_TRUE(whole);
  QImage page = QImage::fromData(reinterpret_cast<const uchar*>(whole->body.data()), static_cast<int>(whole->body.size()));
  EXPECT_EQ(page.width(), result["pages"][0]["page_width"].get<int>());
}

TEST_F(RecognizerOnLoopback, OutOfRangePagesEndInBadPageRanges) {
  auto r = upload(R"({"page_ranges": "1-4"})", keys());
  ASSERT_TRUE(r);
  const std::string id = nlohmann::json::parse(r->body)["pdf_id"];
  auto st = wait_until_done(id, nullptr);
  ASSERT_FALSE(st.is_null());
  EXPECT_EQ(st["status"], "error");
  EXPECT_NE(st["error"].get<std::string>().find("Bad page ranges"), std::string::npos);
}
