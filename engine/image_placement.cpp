#include "engine/image_placement.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>

#include "core/log.h"
#include "engine/pdf_page_renderer.h"
#include "engine/picture_check.h"
#include "engine/text_slices.h"

namespace plimora::engine {

namespace {

constexpr double kDownloadSeconds = kPictureDownloadSeconds;
constexpr std::size_t kChunkBytes = kPictureChunkBytes;

QString qpath(const std::string& path) { return QString::fromStdString(path); }

// Paths are UTF-8 throughout; this joins a folder and a file name.
std::string join_path(const std::string& folder, const std::string& name) {
  return (std::filesystem::u8path(folder) / std::filesystem::u8path(name)).u8string();
}

QImage load_image(const std::string& path) {
  QImage image;
  if (!image.load(qpath(path))) throw std::runtime_error("picture cannot be decoded: " + path);
  return image;
}

// The downloaded file becomes the picture file (usually the same name already).
void keep_as(const std::string& from, const std::string& to) {
  if (from == to) return;
  std::filesystem::copy_file(std::filesystem::u8path(from), std::filesystem::u8path(to),
                             std::filesystem::copy_options::overwrite_existing);
}

void save_image(const QImage& image, const std::string& path) {
  if (image.save(qpath(path))) return;
  // A name whose extension Qt does not know is written as PNG.
  if (!image.save(qpath(path), "PNG")) throw std::runtime_error("picture cannot be written: " + path);
}

}  // namespace

std::pair<double, double> picture_size_mm(const PictureRegion& region, const ustring& width_annotation,
                                          const std::string& paper) {
  long long page_width = 0;
  try {
    page_width = whole_number<std::runtime_error>(replace_all(width_annotation, U"~", U""), "page width");
  } catch (const std::exception&) {
    page_width = 0;
  }
  double paper_width = paper == "a4" ? 210.0 : 257.0;
  double w = static_cast<double>(region.width());
  double h = static_cast<double>(region.height());
  if (page_width > 0) return {w * paper_width / static_cast<double>(page_width),
                              h * paper_width / static_cast<double>(page_width)};
  return {w / 10.0, h / 10.0};
}

ImagePlacement::ImagePlacement(const JobOptions& options, std::string temp_dir, std::string pdf_path,
                               Downloader* downloader, PicturePolicy policy)
    : options_(options), temp_dir_(std::move(temp_dir)), pdf_path_(std::move(pdf_path)), downloader_(downloader),
      policy_(std::move(policy)) {
  random_ = [] {
    static thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(1, 1000)(engine);
  };
}

void ImagePlacement::이미지_do(const std::string& address, const std::string& base_address,
                             const std::string& download_file, const std::string& picture_file,
                             const PictureRegion& region) {
  if (!downloader_) throw std::runtime_error("no downloader");
  // Only the recognition service's and the back end's hosts, over https.
  for (const std::string* url : {&address, &base_address}) {
    const std::string refused = picture_refusal(policy_, *url);
    if (!refused.empty()) {
      log_warning("이미지 다운로드 거부: " + refused);
      log_error("이미지 다운로드 최종 실패");
      return;
    }
  }
  // A picture over the caps leaves no file behind, so nothing of it reaches the document.
  auto removing_on_failure = [](const std::string& file, auto check) {
    try {
      return check();
    } catch (...) {
      std::error_code ec;
      std::filesystem::remove(std::filesystem::u8path(file), ec);
      throw;
    }
  };
  auto decoded = [&](const std::string& file) {
    return removing_on_failure(file, [&] { return load_bounded_picture(file, policy_.max_pixels); });
  };
  auto checked = [&](const std::string& file) {
    removing_on_failure(file, [&] {
      check_bounded_picture(file, policy_.max_pixels);
      return 0;
    });
  };
  std::optional<PrefetchedPicture> ahead;
  if (prefetch_) ahead = prefetch_->take(address);
  DownloadResult first;
  if (ahead) {
    first = std::move(ahead->download);
    if (first.ok) {
      std::filesystem::rename(std::filesystem::u8path(ahead->file), std::filesystem::u8path(download_file));
      checked(download_file);  // the same checks, and messages, as a picture fetched here
      keep_as(download_file, picture_file);
      return;
    }
  } else {
    first = downloader_->get_picture(address, download_file, kDownloadSeconds, kChunkBytes, policy_.max_bytes);
  }
  if (first.ok) {
    // Checked to be a whole picture within the caps, then kept byte for byte: encoding it
    // again would only cost time and quality.
    checked(download_file);
    keep_as(download_file, picture_file);
    return;
  }
  log_warning("이미지 다운로드 실패: " + first.error);
  DownloadResult second =
      downloader_->get_picture(base_address, download_file, kDownloadSeconds, kChunkBytes, policy_.max_bytes);
  if (second.ok) {
    QImage page = decoded(download_file);
    QRect cut(static_cast<int>(region.left), static_cast<int>(region.top), static_cast<int>(region.width()),
              static_cast<int>(region.height()));
    save_image(page.copy(cut), picture_file);
    return;
  }
  log_warning("기본 주소 이미지 다운로드 실패: " + second.error);
  log_error("이미지 다운로드 최종 실패");
}

void ImagePlacement::cut_from_pdf(const PictureLink& link, int number, const std::string& picture_file) {
  long long page = whole_number<std::runtime_error>(from_utf8(link.page_number), "page number");
  std::string png = join_path(temp_dir_, std::to_string(number) + ".png");
  const auto png_path = std::filesystem::u8path(png);
  std::exception_ptr failure;
  try {
    render_pdf_page_png(pdf_path_, static_cast<int>(page), options_.이해d, png);
    QImage rendering = load_image(png);
    double s = static_cast<double>(options_.이해d) / 250.0;
    auto scaled = [s](long long v) { return static_cast<int>(std::trunc(static_cast<double>(v) * s)); };
    int x0 = scaled(link.region.left), y0 = scaled(link.region.top);
    int x1 = scaled(link.region.right), y1 = scaled(link.region.bottom);
    save_image(rendering.copy(QRect(x0, y0, x1 - x0, y1 - y0)), picture_file);
  } catch (...) {
    failure = std::current_exception();
  }
  for (int attempt = 0; attempt < 6 && std::filesystem::exists(png_path); ++attempt) {
    std::error_code ec;
    std::filesystem::remove(png_path, ec);
  }
  if (failure) std::rethrow_exception(failure);
}

void ImagePlacement::이미지(automation::HwpAutomation& hwp, const ustring& link, const ustring& width) {
  try {
    PictureLink pl = parse_picture_link(link);
    int number = random_();
    std::string picture_file = join_path(temp_dir_, std::to_string(number) + pl.file_name);
    auto download = [&] {
      try {
        이미지_do(pl.address, pl.base_address, picture_file, picture_file, pl.region);
      } catch (const std::exception& e) {
        log_error(std::string("이미지 처리 중 오류 발생1: ") + e.what());
      }
    };
    if (!options_.이해 || pdf_path_.empty()) {
      download();
    } else {
      try {
        cut_from_pdf(pl, number, picture_file);
      } catch (const std::exception& e) {
        log_error(std::string("이미지 처리 중 오류 발생2: ") + e.what());
        download();
      }
    }
    auto [w, h] = picture_size_mm(pl.region, width, options_.용지크기);
    hwp.InsertPicture(picture_file, true, 1, false, false, 0, w, h);
  } catch (const std::exception& e) {
    log_error(std::string("이미지 입력 중 오류 발생3: ") + e.what());
  }
}

}  // namespace plimora::engine
