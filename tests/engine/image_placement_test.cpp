#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>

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
