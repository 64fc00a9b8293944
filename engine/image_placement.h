// Image placement: one figure of the recognised page into the document at the caret, either
// downloaded from its link or cut from the job's own PDF rendered on this computer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/downloader.h"
#include "engine/job_options.h"
#include "engine/picture_link.h"
#include "engine/picture_placer.h"
#include "engine/picture_policy.h"
#include "engine/picture_prefetch.h"

namespace plimora::engine {

// Each picture download's time limit and chunk size, and the threads that fetch ahead.
inline constexpr double kPictureDownloadSeconds = 10;
inline constexpr std::size_t kPictureChunkBytes = 8192;
inline constexpr int kPictureThreads = 4;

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
  // Downloads made ahead of time, taken by address before downloading again.
  void set_prefetch(PicturePrefetch* prefetch) { prefetch_ = prefetch; }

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
  PicturePrefetch* prefetch_ = nullptr;
};


}  // namespace plimora::engine
