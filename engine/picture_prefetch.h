// Picture downloads ahead of the composer: a few threads fetch the links in the order the
// result names them and check each file, while the composer types; the composer then takes
// each picture as it reaches it. Only for a downloader that may be used from several threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/downloader.h"

namespace plimora::engine {

// What a download ahead of time left: the download's own result, and, when it arrived, the
// file and whether it is a whole picture.
struct PrefetchedPicture {
  DownloadResult download;
  std::string file;       // the downloaded file (removed when the download failed)
  bool whole = false;     // check_picture passed
};

class PicturePrefetch {
 public:
  // Starts `threads` threads over `addresses` (in this order) with the given time limit and
  // chunk size per download; files go to `folder`.
  PicturePrefetch(Downloader& downloader, std::string folder, std::vector<std::string> addresses,
                  double timeout_seconds, std::size_t chunk_bytes, int threads);
  // Stops after the downloads under way and removes the files nobody took.
  ~PicturePrefetch();
  PicturePrefetch(const PicturePrefetch&) = delete;
  PicturePrefetch& operator=(const PicturePrefetch&) = delete;

  // The next not yet taken download of this address, once it finished; nothing when the
  // address was not among those fetched ahead (or all of its downloads were taken).
  std::optional<PrefetchedPicture> take(const std::string& address);

 private:
  struct Slot {
    std::string address;
    bool done = false;
    bool taken = false;
    PrefetchedPicture result;
  };
  void work();

  Downloader& downloader_;
  std::string folder_;
  double timeout_;
  std::size_t chunk_;
  std::vector<Slot> slots_;
  std::map<std::string, std::deque<std::size_t>> by_address_;
  std::size_t next_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<std::thread> threads_;
};

}  // namespace plimora::engine
