// The recognition result reader: fetches a job's result and turns it into blocks of marker
// text for the composer (page jobs) or one normalised text (image jobs).
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/downloader.h"
#include "engine/content_block.h"
#include "engine/job_options.h"
#include "engine/line_normaliser.h"
#include "engine/loop_guard.h"

namespace plimora::engine {

// Any failure of reading: download, JSON, a missing field, a page beyond the result.
class ReaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the reader needs besides the result itself.
struct ReaderContext {
  const JobOptions& options;     // 글통, 손글, oen, 작페, pdfid
  TextRewrite np;                // `수식np처리`
  LoopGuardReporter* loop_guard = nullptr;
};

// "https://" + host + "/json/" + job id + ".json"; the id is percent-encoded.
std::string result_url(const std::string& host, const std::string& pdfid);
// GET and parse; raises ReaderError.
nlohmann::json download_result(Downloader& downloader, const std::string& host,
                               const std::string& pdfid, double timeout_seconds = 60);
nlohmann::json parse_result(const std::string& body);

// Page reader over a parsed result: pages [start, end) by index.
PageReadResult read_pages(const nlohmann::json& result, const ReaderContext& ctx, int start, int end,
                          int endnotes, int 단, int fontz);
// Whole-text reader over a parsed result.
ustring read_whole_text(const nlohmann::json& result, const ReaderContext& ctx);

// `json변환`: download, then the page reader. The paper size, se, 수수 and 영수 are accepted
// and not used.
PageReadResult json변환(Downloader& downloader, const std::string& host, const ReaderContext& ctx,
                        const std::string& pdfid, int start, int end, int endnotes, int 단, int fontz,
                        const std::string& 용지크기, int se, int 수수, int 영수);
// `json이미지변환`: download, then the whole-text reader; the number is always 1.
std::pair<ustring, int> json이미지변환(Downloader& downloader, const std::string& host,
                                       const ReaderContext& ctx, const std::string& pdfid);

}  // namespace plimora::engine
