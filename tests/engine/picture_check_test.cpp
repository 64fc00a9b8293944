#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/picture_check.h"

namespace plimora::engine {
namespace {

namespace fs = std::filesystem;

// A figure with detail, so the compressed data is long enough to cut anywhere.
std::string encoded(const char* format, bool progressive = false) {
  QImage image(320, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int i = 0; i < 40; ++i) p.drawLine(0, i * 5, 320 - i * 7, 200);
  p.end();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(image)) << format;
  return buffer.data().toStdString();
}

class PictureCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("plimora-picture-check-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir;
};

TEST_F(PictureCheckTest, WholePicturesPassAndCutOnesAreRefused) {
  const std::string jpeg = encoded("jpeg"), progressive = encoded("jpeg", true), png = encoded("png");
  const std::string bmp = encoded("bmp");
  struct Case {
    const char* name;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"a.jpg", jpeg, true},
      {"trailing.jpg", jpeg + std::string(16, '\0'), true},
      {"progressive.jpg", progressive, true},
      {"a.png", png, true},
      {"a.bmp", bmp, true},
      {"jpeg-half.jpg", jpeg.substr(0, jpeg.size() / 2), false},
      {"jpeg-no-eoi.jpg", jpeg.substr(0, jpeg.size() - 2), false},
      {"jpeg-header-only.jpg", jpeg.substr(0, 200), false},
      {"progressive-half.jpg", progressive.substr(0, progressive.size() / 2), false},
      {"png-half.png", png.substr(0, png.size() / 2), false},
      {"png-no-iend.png", png.substr(0, png.size() - 12), false},
      {"junk.jpg", "not an image", false},
      {"empty.jpg", "", false},
  };
  for (const auto& c : cases) {
    const std::string path = write(c.name, c.bytes);
    if (c.whole) {
      EXPECT_NO_THROW(check_picture(path)) << c.name;
    } else {
      try {
        check_picture(path);
        ADD_FAILURE() << c.name << " was taken for a picture";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "picture cannot be decoded: " + path) << c.name;
      }
    }
  }
  EXPECT_THROW(check_picture((dir / "missing.jpg").string()), std::runtime_error);
}

}  // namespace
}  // namespace plimora::engine
