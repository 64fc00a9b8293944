// The recognition stand-in against files and requests it must refuse: damaged, locked and empty
// PDFs, huge pages, and a long recognition that must not hold up other jobs.
#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "backend/recognizer/pdf_text.h"
#include "backend/recognizer/recognition_service.h"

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

// A PDF of `pages` pages of the given size in points, written by MuPDF with its write options
// (for example "encrypt=aes-128,user-password=u,owner-password=o").
std::string make_pdf(int pages, float width, float height, const char* write_options = "") {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  pdf_document* doc = nullptr;
  fz_buffer* contents = nullptr;
  fz_buffer* out = nullptr;
  fz_output* stream = nullptr;
  std::string bytes;
  fz_try(ctx) {
    doc = pdf_create_document(ctx);
    contents = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>("0 0 m 10 10 l S"), 15);
    for (int i = 0; i < pages; ++i) {
      pdf_obj* page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, width, height), 0, nullptr, contents);
      pdf_insert_page(ctx, doc, -1, page);
      pdf_drop_obj(ctx, page);
    }
    pdf_write_options opts = pdf_default_write_options;
    pdf_parse_write_options(ctx, &opts, write_options);
    out = fz_new_buffer(ctx, 4096);
    stream = fz_new_output_with_buffer(ctx, out);
    pdf_write_document(ctx, doc, stream, &opts);
    fz_close_output(ctx, stream);
    unsigned char* data = nullptr;
    size_t n = fz_buffer_storage(ctx, out, &data);
    bytes.assign(reinterpret_cast<const char*>(data), n);
  }
  fz_always(ctx) {
    fz_drop_output(ctx, stream);
    fz_drop_buffer(ctx, out);
    fz_drop_buffer(ctx, contents);
    pdf_drop_document(ctx, doc);
  }
  fz_catch(ctx) { bytes.clear(); }
  fz_drop_context(ctx);
  return bytes;
}

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plimora-rz-hostile-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    config_.app_id = "id";
    config_.app_key = "key";
    config_.storage = (dir_ / "store").string();
    config_.public_address = "https://127.0.0.1:1";
    config_.split_seconds = 0;
    config_.working_seconds = 0;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string upload(rz::RecognitionService& service, const std::string& bytes) {
    auto up = service.upload(bytes, "x.pdf", "");
    EXPECT_EQ(up.status, 200) << up.body;
    return up.status == 200 ? nlohmann::json::parse(up.body)["pdf_id"].get<std::string>() : "";
  }
  fs::path dir_;
  rz::RecognizerConfig config_;
};

}  // namespace

TEST_F(HostileInput, FilesThatCannotBeRecognisedEndInAnErrorThatNamesNoServerPath) {
  const std::string sample = read_file(kSample);
  const std::string locked = make_pdf(1, 595, 842, "encrypt=aes-128,user-password=u,owner-password=o");
  ASSERT_FALSE(locked.empty());
  struct Case { const char* name; std::string bytes; const char* error; };
  const Case cases[] = {
      {"truncated", sample.substr(0, sample.size() / 2), "damaged"},
      {"password-protected", locked, "password"},
      {"no pages", make_pdf(0, 595, 842), "no pages"},
  };
  rz::RecognitionService service(config_);
  for (const Case& c : cases) {
    const std::string id = upload(service, c.bytes);
    ASSERT_FALSE(id.empty()) << c.name;
    auto st = nlohmann::json::parse(service.status(id).body);
    EXPECT_EQ(st["status"], "error") << c.name;
    const std::string error = st.value("error", "");
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    auto result = service.result(id);
    EXPECT_NE(result.status, 200) << c.name;
    for (const std::string& text : {error, result.body})
      EXPECT_EQ(text.find(config_.storage), std::string::npos) << c.name << ": " << text;
  }
  // Not a PDF at all: refused at once, again without a path.
  auto junk = service.upload("hello", "x.pdf", "");
  EXPECT_EQ(junk.status, 400);
  EXPECT_EQ(junk.body.find(config_.storage), std::string::npos) << junk.body;
  // A sound file still completes.
  const std::string good = upload(service, sample);
  EXPECT_EQ(nlohmann::json::parse(service.status(good).body)["status"], "completed");
  EXPECT_EQ(service.result(good).status, 200);
}

TEST_F(HostileInput, HugePagesAndRegionsAreNotRendered) {
  rz::RecognitionService service(config_);
  // 3,000 points square is 10,417 pixels a side at 250 dpi: over 100 million pixels.
  const std::string huge = upload(service, make_pdf(1, 3000, 3000));
  auto page = service.picture(huge + "-1.jpg", {});
  EXPECT_EQ(page.status, 413) << page.body;
  EXPECT_THROW(rz::render_page((dir_ / "store" / (huge + ".pdf")).string(), 1), rz::PageTooLarge);

  // A region far larger than its page yields the page's part of it, no more.
  const std::string a4 = upload(service, make_pdf(1, 595, 842));
  auto cut = service.picture(a4 + "-1.jpg", {{"top_left_x", "100"}, {"top_left_y", "200"},
                                            {"width", "9000000"}, {"height", "9000000"}});
  ASSERT_EQ(cut.status, 200) << cut.body;
  QImage image = QImage::fromData(reinterpret_cast<const uchar*>(cut.body.data()), static_cast<int>(cut.body.size()));
  const QImage whole = rz::render_page((dir_ / "store" / (a4 + ".pdf")).string(), 1);
  EXPECT_EQ(image.width(), whole.width() - 100);
  EXPECT_EQ(image.height(), whole.height() - 200);
  auto outside = service.picture(a4 + "-1.jpg", {{"top_left_x", "9000000"}, {"top_left_y", "0"},
                                               {"width", "10"}, {"height", "10"}});
  EXPECT_EQ(outside.status, 400);
}

TEST_F(HostileInput, OtherJobsAreAnsweredWhileALongRecognitionRuns) {
  rz::RecognitionService service(config_);
  const std::string other = upload(service, read_file(kSample));
  const std::string long_job = upload(service, make_pdf(3, 595, 842));
  std::promise<void> inside, answered;
  std::shared_future<void> may_go_on = answered.get_future().share();
  bool first = true;
  service.set_page_hook([&](int) {
    if (!first) return;
    first = false;
    inside.set_value();
    may_go_on.wait();  // the recognition stays in its first page until the other job was answered
  });
  auto running = std::async(std::launch::async, [&] { return service.result(long_job); });
  inside.get_future().wait();
  // If the recognition held the job table's lock these calls would never return; the test's
  // time limit would end it.
  auto status = std::async(std::launch::async, [&] { return service.status(other); });
  auto upload_meanwhile = std::async(std::launch::async, [&] { return service.upload(read_file(kSample), "y.pdf", ""); });
  EXPECT_EQ(status.get().status, 200);
  EXPECT_EQ(upload_meanwhile.get().status, 200);
  answered.set_value();
  auto result = running.get();
  ASSERT_EQ(result.status, 200) << result.body;
  EXPECT_EQ(nlohmann::json::parse(result.body)["pages"].size(), 3u);
}
