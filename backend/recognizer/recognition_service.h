// The recognition stand-in's behaviour, apart from the socket: uploads, status answers,
// results and picture cuts. Thread-safe; the HTTP layer only maps requests onto it. The job
// table's lock is held only to read or write the table, never while a PDF is read.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/recognizer/page_ranges.h"
#include "backend/recognizer/recognizer_config.h"
#include "backend/recognizer/status_script.h"

namespace plimora::recognizer {

struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

class RecognitionService {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RecognitionService(RecognizerConfig config);

  bool authorized(const std::string& app_id, const std::string& app_key) const;
  // POST of the PDF with its options (the JSON text of "options_json").
  Answer upload(const std::string& pdf_bytes, const std::string& file_name, const std::string& options_json);
  Answer status(const std::string& pdf_id);
  Answer result(const std::string& pdf_id);
  // GET of "{pdf_id}-{page}.jpg" with the region items of the query (all absent: the whole page).
  Answer picture(const std::string& file, const std::map<std::string, std::string>& query);

  // For tests: a clock to use instead of the real one.
  void set_clock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
  // For tests: called before each page is recognised.
  void set_page_hook(std::function<void(int page)> hook) { page_hook_ = std::move(hook); }

 private:
  struct Job {
    std::string id, pdf_path, input_file;
    PageSelection selection;
    int page_count = 0;
    Clock::time_point created;
    std::optional<ScriptedUpload> script;
    std::size_t status_calls = 0;
    std::string problem;      // why the file cannot be recognised (damaged, encrypted, empty)
    std::string result_json;  // cached recognition
  };
  nlohmann::ordered_json timed_status(const Job& job) const;
  std::string recognize(const Job& job);
  // The job, or one of an earlier run of the service restored from its files in the storage
  // folder; nullptr when neither exists. Call with the lock held.
  Job* find_job(const std::string& pdf_id);
  static std::string new_id();

  RecognizerConfig config_;
  StatusScript script_;
  std::size_t uploads_ = 0;
  std::map<std::string, Job> jobs_;
  std::mutex mutex_;
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
  std::function<void(int)> page_hook_;
};

// One line for the service's own log (standard error), with a time stamp.
void service_log(const std::string& line);

}  // namespace plimora::recognizer
