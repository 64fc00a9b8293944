// Image placement: one figure of the recognised page into the document at the caret, either
// downloaded from its link or cut from the job's own PDF rendered on this computer.
#pragma once

#include <functional>
#include <string>

#include "core/downloader.h"
#include "engine/job_options.h"
#include "engine/picture_placer.h"
#include "engine/picture_policy.h"

namespace plimora::engine {

struct PictureRegion {
  long long left = 0;
  long long top = 0;
  long long right = 0;
  long long bottom = 0;
  long long width() const { return right - left; }
  long long height() const { return bottom - top; }
};

// What a picture link says: addresses, region, page number, file name.
struct PictureLink {
  std::string address;       // with its query, https
  std::string base_address;  // before the "?"
  PictureRegion region;
  std::string page_number;   // between the first and second "-" before ".jpg"
  std::string file_name;     // last part of the base address
};

// Raises std::runtime_error for a link without "?" or without "-" before ".jpg".
PictureLink parse_picture_link(const ustring& link);

// Width and height in millimetres for the paper size and the page width annotation.
std::pair<double, double> picture_size_mm(const PictureRegion& region, const ustring& width_annotation,
                                          const std::string& paper);

class ImagePlacement : public PicturePlacer {
 public:
  // `temp_dir`: the job's picture folder; `pdf_path`: the source PDF (`경로`, may be empty).
  // `policy`: the hosts figures may come from and the size caps.
  ImagePlacement(const JobOptions& options, std::string temp_dir, std::string pdf_path, Downloader* downloader,
                 PicturePolicy policy);

  // The random number (1 to 1000) that prefixes picture files; replaceable for tests.
  void set_random(std::function<int()> random) { random_ = std::move(random); }

  void 이미지(automation::HwpAutomation& hwp, const ustring& link, const ustring& width) override;
  // Fills `picture_file` from the address, or from the base address cut to the region.
  void 이미지_do(const std::string& address, const std::string& base_address, const std::string& download_file,
               const std::string& picture_file, const PictureRegion& region);

 private:
  void cut_from_pdf(const PictureLink& link, int number, const std::string& picture_file);

  const JobOptions& options_;
  std::string temp_dir_;
  std::string pdf_path_;
  Downloader* downloader_;
  PicturePolicy policy_;
  std::function<int()> random_;
};

}  // namespace plimora::engine
