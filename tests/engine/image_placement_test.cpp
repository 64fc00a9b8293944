#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/log.h"
#include "engine/image_placement.h"
#include "engine_test_support.h"

namespace plimora::engine {
namespace {

namespace fs = std::filesystem;
using testing::LocalFileDownloader;
using testing::read_file;

const char* kLink =
    "![](http://cdn.example/cropped/2025_03_14_3f2a-2.jpg?height=60&width=200&top_left_y=40&top_left_x=100)";
const char* kAddress =
    "https://cdn.example/cropped/2025_03_14_3f2a-2.jpg?height=60&width=200&top_left_y=40&top_left_x=100";
const char* kBase = "https://cdn.example/cropped/2025_03_14_3f2a-2.jpg";

// A one-page PDF, 144 x 72 points, drawn with a filled rectangle.
std::string tiny_pdf() {
  std::string content = "0 0 1 rg 10 10 50 30 re f";
  std::string objs[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (int i = 0; i < 4; ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

class ImagePlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("plimora-image-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir / "web");
    fs::create_directories(dir / "job");
    QImage figure(200, 60, QImage::Format_RGB32);
    figure.fill(Qt::red);
    ASSERT_TRUE(figure.save(QString::fromStdString((dir / "web" / "figure.jpg").string())));
    QImage page(1000, 800, QImage::Format_RGB32);
    page.fill(Qt::white);
    ASSERT_TRUE(page.save(QString::fromStdString((dir / "web" / "page.jpg").string())));
    std::ofstream((dir / "source.pdf").string(), std::ios::binary) << tiny_pdf();
    log_size = fs::exists(log_path()) ? fs::file_size(log_path()) : 0;
  }
  void TearDown() override { fs::remove_all(dir); }

  ImagePlacement placement(const std::string& pdf_path = "") {
    ImagePlacement p(options, (dir / "job").string(), pdf_path, &web, policy);
    p.set_random([] { return 7; });
    return p;
  }
  std::string new_log() {
    std::string all = read_file(log_path());
    return all.size() > log_size ? all.substr(log_size) : std::string();
  }
  std::string picture() const { return (dir / "job" / "72025_03_14_3f2a-2.jpg").string(); }
  QSize picture_size() const { return QImage(QString::fromStdString(picture())).size(); }

  fs::path dir;
  std::uintmax_t log_size = 0;
  JobOptions options;
  LocalFileDownloader web;
  PicturePolicy policy = PicturePolicy::for_hosts({"https://math.example/v3/pdf/", "CDN.example", "plimora.test"});
  automation::RecordingAutomation hwp;
};

// A PNG that says in its header it is width × height pixels (its picture data is empty).
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
  auto crc32 = [](const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
  };
  const std::string ihdr = be32(width) + be32(height) + std::string{8, 2, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
         chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

TEST(PictureSize, KeepsTheShareOfThePageWidth) {
  struct Case {
    long long w, h;
    const char* annotation;
    const char* paper;
    double mm_w, mm_h;
  } cases[] = {
      {620, 310, "2480~", "a4", 52.5, 26.25},
      {500, 200, "wide~", "b4", 50, 20},
      {500, 200, "", "a4", 50, 20},
      {1240, 100, "2480~", "b4", 128.5, 10.3629},
  };
  for (const auto& c : cases) {
    auto [w, h] = picture_size_mm(PictureRegion{0, 0, c.w, c.h}, U(c.annotation), c.paper);
    EXPECT_DOUBLE_EQ(w, c.mm_w) << c.annotation;
    EXPECT_NEAR(h, c.mm_h, 1e-3) << c.annotation;
  }
}

TEST(PictureLink, AddressesRegionPageAndFileName) {
  PictureLink l = parse_picture_link(U(kLink));
  EXPECT_EQ(l.address, kAddress);
  EXPECT_EQ(l.base_address, kBase);
  EXPECT_EQ(l.region.left, 100);
  EXPECT_EQ(l.region.top, 40);
  EXPECT_EQ(l.region.right, 300);
  EXPECT_EQ(l.region.bottom, 100);
  EXPECT_EQ(l.page_number, "2");
  EXPECT_EQ(l.file_name, "2025_03_14_3f2a-2.jpg");
  EXPECT_EQ(parse_picture_link(U("![](http://x/a-3-b.jpg?width=5)")).region.width(), 5);
  EXPECT_THROW(parse_picture_link(U("![](http://x/a-1.jpg)")), std::runtime_error);
  EXPECT_THROW(parse_picture_link(U("![](http://x/a1.jpg?width=5)")), std::runtime_error);
  EXPECT_THROW(parse_picture_link(U("![](http://x/a-1.jpg?width=five)")), std::runtime_error);
}

TEST_F(ImagePlacementTest, DownloadedPictureIsInsertedWithItsSize) {
  web.files[kAddress] = (dir / "web" / "figure.jpg").string();
  placement().이미지(hwp, U(kLink), U("2480~"));
  EXPECT_EQ(hwp.trace(), std::vector<std::string>{"InsertPicture \"" + picture() + "\" 1 1 0 0 0 16.9355 5.08065"});
  EXPECT_EQ(picture_size(), QSize(200, 60));
  EXPECT_EQ(web.requests, std::vector<std::string>{kAddress});
}

TEST_F(ImagePlacementTest, FailedRequestFallsBackToTheBaseAddressCutLocally) {
  web.files[kBase] = (dir / "web" / "page.jpg").string();
  placement().이미지(hwp, U(kLink), U("1000~"));
  EXPECT_EQ(web.requests, (std::vector<std::string>{kAddress, kBase}));
  EXPECT_EQ(picture_size(), QSize(200, 60));
  EXPECT_NE(new_log().find("이미지 다운로드 실패: timed out"), std::string::npos);
  ASSERT_EQ(hwp.trace().size(), 1u);
}

TEST_F(ImagePlacementTest, BothRequestsFailingIsLoggedAndTheInsertStillMade) {
  placement().이미지(hwp, U(kLink), U("1000~"));
  EXPECT_NE(new_log().find("이미지 다운로드 최종 실패"), std::string::npos);
  EXPECT_FALSE(fs::exists(picture()));
  EXPECT_EQ(hwp.trace(), std::vector<std::string>{"InsertPicture \"" + picture() + "\" 1 1 0 0 0 42 12.6"});
}

TEST_F(ImagePlacementTest, UndecodableDownloadIsErrorOne) {
  std::ofstream((dir / "web" / "junk.jpg").string()) << "not an image";
  web.files[kAddress] = (dir / "web" / "junk.jpg").string();
  placement().이미지(hwp, U(kLink), U("1000~"));
  EXPECT_NE(new_log().find("이미지 처리 중 오류 발생1: "), std::string::npos);
  EXPECT_EQ(hwp.trace().size(), 1u);
}

TEST_F(ImagePlacementTest, TruncatedDownloadIsRefusedAsErrorOne) {
  for (const char* name : {"figure.jpg", "page.jpg"}) {
    std::string whole = read_file((dir / "web" / name).string());
    std::ofstream((dir / "web" / "cut.jpg").string(), std::ios::binary) << whole.substr(0, whole.size() - 40);
    web.files[kAddress] = (dir / "web" / "cut.jpg").string();
    placement().이미지(hwp, U(kLink), U("1000~"));
    EXPECT_NE(new_log().find("이미지 처리 중 오류 발생1: picture cannot be decoded: "), std::string::npos) << name;
    log_size = fs::file_size(log_path());
  }
  EXPECT_EQ(hwp.trace().size(), 2u);
}

// The local files, for several threads at once; each request waits a little so that the
// downloads ahead really overlap the composer.
class ConcurrentFiles : public Downloader {
 public:
  explicit ConcurrentFiles(LocalFileDownloader& files) : files_(files) {}
  DownloadResult get(const std::string& url, double t) override {
    std::lock_guard<std::mutex> lock(m_);
    return files_.get(url, t);
  }
  DownloadResult get_to_file(const std::string& url, const std::string& path, double t, std::size_t c) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(m_);
    return files_.get_to_file(url, path, t, c);
  }
  bool concurrent() const override { return true; }

 private:
  LocalFileDownloader& files_;
  std::mutex m_;
};

TEST_F(ImagePlacementTest, DownloadsAheadGiveTheSamePicturesAndMessagesInTheSameOrder) {
  // Links as the reader writes them (the width annotation inside): whole, truncated, missing
  // with its page as fallback, missing altogether, whole again (the same address twice), and a
  // last one without an annotation.
  const std::string whole = read_file((dir / "web" / "figure.jpg").string());
  std::ofstream((dir / "web" / "cut.jpg").string(), std::ios::binary) << whole.substr(0, whole.size() / 2);
  web.files["https://h/a-1.jpg?height=60&width=200&top_left_y=0&top_left_x=0"] = (dir / "web" / "figure.jpg").string();
  web.files["https://h/b-1.jpg?height=60&width=200&top_left_y=0&top_left_x=0"] = (dir / "web" / "cut.jpg").string();
  web.files["https://h/c-1.jpg"] = (dir / "web" / "page.jpg").string();
  web.files["https://h/e-1.jpg?height=30&width=100&top_left_y=0&top_left_x=0"] = (dir / "web" / "figure.jpg").string();
  const std::string text =
      "가 ![](http:1000~//h/a-1.jpg?height=60&width=200&top_left_y=0&top_left_x=0) 나 "
      "![](http:1000~//h/b-1.jpg?height=60&width=200&top_left_y=0&top_left_x=0)"
      "![](http:1000~//h/c-1.jpg?height=60&width=200&top_left_y=10&top_left_x=10)\\p"
      "![](http:2480~//h/d-1.jpg?height=60&width=200&top_left_y=0&top_left_x=0)"
      "![](http:1000~//h/a-1.jpg?height=60&width=200&top_left_y=0&top_left_x=0)"
      "![](http://h/e-1.jpg?height=30&width=100&top_left_y=0&top_left_x=0)";
  const ustring utext = U(text.c_str());
  ASSERT_EQ(picture_addresses(utext).size(), 6u);
  EXPECT_EQ(picture_addresses(utext)[5], "https://h/e-1.jpg?height=30&width=100&top_left_y=0&top_left_x=0");

  struct Run {
    std::vector<std::string> trace, requests, sizes;
    std::string log;
  };
  auto run = [&](bool ahead) {
    fs::remove_all(dir / "job");
    fs::create_directories(dir / "job");
    web.requests.clear();
    log_size = fs::file_size(log_path());
    automation::RecordingAutomation recorder;
    ConcurrentFiles shared(web);
    ImagePlacement p(options, (dir / "job").string(), "", &shared, PicturePolicy::for_hosts({"h"}));
    int n = 0;
    p.set_random([&n] { return ++n; });
    std::unique_ptr<PicturePrefetch> prefetch;
    if (ahead) {
      prefetch = std::make_unique<PicturePrefetch>(shared, (dir / "job").string(), picture_addresses(utext),
                                                   kPictureDownloadSeconds, kPictureChunkBytes, 3);
      p.set_prefetch(prefetch.get());
    }
    for (std::size_t at = utext.find(U"![]"); at != npos; at = utext.find(U"![]", at + 1)) {
      PictureCall call = split_picture_call(utext.substr(at));
      p.이미지(recorder, call.link, call.width);
    }
    prefetch.reset();
    // The log without its time stamps.
    std::istringstream lines(new_log());
    std::string log, line;
    while (std::getline(lines, line)) log += line.substr(std::min(line.find(" - "), line.size())) + "\n";
    Run r{recorder.trace(), web.requests, {}, log};
    for (const auto& e : fs::directory_iterator(dir / "job")) {
      QImage image(QString::fromStdString(e.path().string()));
      r.sizes.push_back(e.path().filename().string() + " " + std::to_string(image.width()) + "x" +
                        std::to_string(image.height()));
    }
    std::sort(r.requests.begin(), r.requests.end());
    std::sort(r.sizes.begin(), r.sizes.end());
    return r;
  };
  const Run today = run(false), ahead = run(true);
  ASSERT_EQ(today.trace.size(), 6u);
  EXPECT_EQ(today.requests.size(), 8u);  // d and c twice (address, then page)
  EXPECT_EQ(ahead.trace, today.trace);
  EXPECT_EQ(ahead.requests, today.requests);
  EXPECT_EQ(ahead.sizes, today.sizes);
  EXPECT_EQ(ahead.log, today.log);
  EXPECT_NE(today.log.find("이미지 처리 중 오류 발생1: picture cannot be decoded: "), std::string::npos);
  EXPECT_NE(today.log.find("이미지 다운로드 최종 실패"), std::string::npos);
}

TEST_F(ImagePlacementTest, LocalCutFromThePdfAtTheChosenResolution) {
  options.이해 = true;
  options.이해d = 500;
  std::string pdf = (dir / "source.pdf").string();
  ImagePlacement p(options, (dir / "job").string(), pdf, &web, policy);
  p.set_random([] { return 7; });
  // The link names page 2; the document has one page: the cut fails and the download follows.
  p.이미지(hwp, U(kLink), U("2480~"));
  EXPECT_NE(new_log().find("이미지 처리 중 오류 발생2: "), std::string::npos);
  EXPECT_EQ(web.requests.size(), 2u);

  web.requests.clear();
  p.이미지(hwp, U("![](http://cdn.example/c/s-1.jpg?height=60&width=200&top_left_y=40&top_left_x=100)"), U("2480~"));
  EXPECT_TRUE(web.requests.empty());
  QImage cut(QString::fromStdString((dir / "job" / "7s-1.jpg").string()));
  EXPECT_EQ(cut.size(), QSize(400, 120));  // (200, 80) to (600, 200)
  EXPECT_FALSE(fs::exists(dir / "job" / "7.png"));
}

TEST_F(ImagePlacementTest, LocalModeWithoutAStoredPathDownloads) {
  options.이해 = true;
  web.files[kAddress] = (dir / "web" / "figure.jpg").string();
  placement("").이미지(hwp, U(kLink), U("2480~"));
  EXPECT_EQ(web.requests, std::vector<std::string>{kAddress});
  EXPECT_EQ(picture_size(), QSize(200, 60));
}

TEST_F(ImagePlacementTest, FiguresFromOtherHostsAreNotFetched) {
  const std::string other = "https://evil.example/cropped/2025_03_14_3f2a-2.jpg?height=60&width=200&top_left_y=40&top_left_x=100";
  web.files[other] = (dir / "web" / "figure.jpg").string();
  for (const char* link : {"![](http://evil.example/cropped/2025_03_14_3f2a-2.jpg?height=60&width=200&top_left_y=40&top_left_x=100)",
                           "![](ftp://cdn.example/cropped/2025_03_14_3f2a-2.jpg?height=60&width=200)",
                           "![](https://cdn.example.evil.example/cropped/2025_03_14_3f2a-2.jpg?height=60&width=200)",
                           "![](https://cdn.example@evil.example/cropped/2025_03_14_3f2a-2.jpg?height=60&width=200)"}) {
    SCOPED_TRACE(link);
    placement().이미지(hwp, U(link), U("2480~"));
    const std::string log = new_log();
    EXPECT_NE(log.find("이미지 다운로드 거부: "), std::string::npos);
    EXPECT_NE(log.find("이미지 다운로드 최종 실패"), std::string::npos);
    log_size = fs::file_size(log_path());
  }
  EXPECT_TRUE(web.requests.empty());
  EXPECT_FALSE(fs::exists(picture()));
}

TEST_F(ImagePlacementTest, PicturesOverTheCapsAreSkippedAndLeaveNoFile) {
  // 30,000 × 30,000 pixels: refused from the header, before anything is decoded.
  std::ofstream((dir / "web" / "huge.png").string(), std::ios::binary) << png_header_only(30000, 30000);
  web.files[kAddress] = (dir / "web" / "huge.png").string();
  placement().이미지(hwp, U(kLink), U("2480~"));
  EXPECT_NE(new_log().find("picture too large: 30000x30000"), std::string::npos);
  EXPECT_FALSE(fs::exists(picture()));

  // A body over the byte cap never becomes a picture either.
  log_size = fs::file_size(log_path());
  policy.max_bytes = 100;
  web.files[kAddress] = (dir / "web" / "figure.jpg").string();
  web.requests.clear();
  placement().이미지(hwp, U(kLink), U("2480~"));
  EXPECT_NE(new_log().find("body larger than 100 bytes"), std::string::npos);
  EXPECT_FALSE(fs::exists(picture()));
  EXPECT_EQ(web.requests, (std::vector<std::string>{kAddress, kBase}));
}

TEST(PicturePolicyTest, HostsComeFromAddressesOrNames) {
  const PicturePolicy p = PicturePolicy::for_hosts({"https://Math.Example:8443/v3/pdf/", "cdn.example:443", "", "plimora.test"});
  EXPECT_EQ(p.hosts, (std::vector<std::string>{"math.example", "cdn.example", "plimora.test"}));
  EXPECT_EQ(picture_refusal(p, "https://math.example/x.jpg"), "");
  EXPECT_EQ(picture_refusal(p, "https://PLIMORA.test:9/x.jpg"), "");
  EXPECT_NE(picture_refusal(p, "http://math.example/x.jpg"), "");
  EXPECT_NE(picture_refusal(p, "https://other.example/x.jpg"), "");
  EXPECT_NE(picture_refusal(PicturePolicy{}, "https://math.example/x.jpg"), "");
}

TEST_F(ImagePlacementTest, LinkWithoutQueryIsErrorThree) {
  placement().이미지(hwp, U("![](http://cdn.example/a-1.jpg)"), U("2480~"));
  EXPECT_TRUE(hwp.trace().empty());
  EXPECT_NE(new_log().find("이미지 입력 중 오류 발생3: "), std::string::npos);
}

}  // namespace
}  // namespace plimora::engine
