#include "engine/picture_prefetch.h"

#include "engine/picture_policy.h"

#include <exception>
#include <filesystem>

#include "engine/picture_check.h"

namespace plimora::engine {

PicturePrefetch::PicturePrefetch(Downloader& downloader, std::string folder, std::vector<std::string> addresses,
                                 double timeout_seconds, std::size_t chunk_bytes, int threads)
    : downloader_(downloader), folder_(std::move(folder)), timeout_(timeout_seconds), chunk_(chunk_bytes) {
  slots_.resize(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    slots_[i].address = std::move(addresses[i]);
    by_address_[slots_[i].address].push_back(i);
  }
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), slots_.size());
  for (std::size_t t = 0; t < n; ++t) threads_.emplace_back([this] { work(); });
}

PicturePrefetch::~PicturePrefetch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  for (auto& t : threads_) t.join();
  for (const auto& s : slots_) {
    if (s.taken || s.result.file.empty()) continue;
    std::error_code ec;
    std::filesystem::remove(std::filesystem::u8path(s.result.file), ec);
  }
}

void PicturePrefetch::work() {
  for (;;) {
    std::size_t i;
    std::string address;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ || next_ >= slots_.size()) return;
      i = next_++;
      address = slots_[i].address;
    }
    PrefetchedPicture got;
    got.file = (std::filesystem::u8path(folder_) / ("ahead-" + std::to_string(i))).u8string();
    got.download = downloader_.get_picture(address, got.file, timeout_, chunk_, PicturePolicy{}.max_bytes);
    if (got.download.ok) {
      try {
        check_picture(got.file);
        got.whole = true;
      } catch (const std::exception&) {
        got.whole = false;
      }
    } else {
      got.file.clear();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[i].result = std::move(got);
      slots_[i].done = true;
    }
    finished_.notify_all();
  }
}

std::optional<PrefetchedPicture> PicturePrefetch::take(const std::string& address) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = by_address_.find(address);
  if (it == by_address_.end() || it->second.empty()) return std::nullopt;
  const std::size_t i = it->second.front();
  it->second.pop_front();
  finished_.wait(lock, [&] { return slots_[i].done; });
  slots_[i].taken = true;
  return std::move(slots_[i].result);
}

}  // namespace plimora::engine
