// Every saved document carries the preview streams: the text (PrvText) and a PNG picture of
// the first page (PrvImage) that the desktop's HWP thumbnailer turns into a thumbnail.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hwp/compound_file.h"
#include "hwp/hwp_writer.h"
#include "hwp/preview_image.h"
#include "tests/hwp/hwp_fixture.h"

namespace plimora::hwp {
namespace {

namespace fs = std::filesystem;

QImage preview_of(const std::string& path) {
  const auto streams = read_compound_file(path);
  auto it = streams.find("PrvImage");
  if (it == streams.end()) return QImage();
  return QImage::fromData(it->second.data(), static_cast<int>(it->second.size()), "PNG");
}

// Grey pixels in a band of rows: the page border excluded, anything drawn counts.
int drawn_pixels(const QImage& img, int y0, int y1) {
  int n = 0;
  for (int y = std::max(2, y0); y < std::min(img.height() - 2, y1); ++y)
    for (int x = 2; x < img.width() - 2; ++x) n += qGray(img.pixel(x, y)) < 250;
  return n;
}

class HwpPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(PLIMORA_BINARY_DIR) / "hwp_preview";
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

TEST_F(HwpPreview, FirstPageIsDrawnWithItsTextAndPicture) {
  const Document doc = testing::make_fixture();
  const std::string path = (dir_ / "fixture.hwp").string();
  write_hwp(doc, path);
  const QImage img = preview_of(path);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.width(), kPreviewWidth);
  // A4 upright: the height follows the paper.
  EXPECT_NEAR(img.height(), kPreviewWidth * 297.0 / 210.0, 1.0);
  EXPECT_GT(drawn_pixels(img, 0, img.height()), 100);
  // The picture (40 x 30 mm) is a solid box somewhere on the page.
  int dark = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) == 150;
  EXPECT_GT(dark, static_cast<int>(40 * 30 * (kPreviewWidth / 210.0) * (kPreviewWidth / 210.0) * 0.8));
  const auto streams = read_compound_file(path);
  EXPECT_TRUE(streams.count("PrvText"));
}

TEST_F(HwpPreview, EmptyDocumentStillHasAReadablePreview) {
  Document doc;
  const std::string path = (dir_ / "empty.hwp").string();
  write_hwp(doc, path);
  const auto streams = read_compound_file(path);
  ASSERT_TRUE(streams.count("PrvImage"));
  // Loaders that read in pieces need 4 KiB before they know the format.
  EXPECT_GT(streams.at("PrvImage").size(), 4096u);
  const QImage img = preview_of(path);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(drawn_pixels(img, 0, img.height()), 0);
}

// Debian's hwp-thumbnailer (gnome-hwp-support) reads PrvImage and writes a thumbnail.
TEST_F(HwpPreview, DesktopThumbnailerMakesAPicture) {
  if (std::system("command -v hwp-thumbnailer >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "hwp-thumbnailer is not installed (package gnome-hwp-support)";
  const std::string path = fs::absolute(dir_ / "thumbnailed.hwp").string();
  write_hwp(testing::make_fixture(), path);
  const std::string out = (dir_ / "thumbnail.png").string();
  fs::remove(out);
  const std::string command = "hwp-thumbnailer -s 128 'file://" + path + "' '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  QImage thumb(QString::fromStdString(out));
  ASSERT_FALSE(thumb.isNull());
  EXPECT_EQ(std::max(thumb.width(), thumb.height()), 128);
}

}  // namespace
}  // namespace plimora::hwp
