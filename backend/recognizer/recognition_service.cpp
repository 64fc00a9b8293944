#include "backend/recognizer/recognition_service.h"

#include <QBuffer>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sodium.h>

#include <sstream>

#include "backend/recognizer/pdf_text.h"

namespace plimora::recognizer {

namespace fs = std::filesystem;

namespace {
Answer json_answer(int status, const nlohmann::ordered_json& body) { return Answer{status, body.dump(), "application/json"}; }
Answer error_answer(int status, const std::string& message) {
  return json_answer(status, nlohmann::ordered_json{{"error", message}});
}

bool whole_number(const std::string& s, int& out) {
  if (s.empty() || s.size() > 7) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  out = std::stoi(s);
  return true;
}
}  // namespace

void service_log(const std::string& line) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::fprintf(stderr, "%s recognizer: %s\n", stamp, line.c_str());
}

RecognitionService::RecognitionService(RecognizerConfig config) : config_(std::move(config)) {
  fs::create_directories(config_.storage);
  if (!config_.script.empty()) script_ = StatusScript::load(config_.script);
}

bool RecognitionService::authorized(const std::string& app_id, const std::string& app_key) const {
  return app_id == config_.app_id && app_key == config_.app_key;
}

std::string RecognitionService::new_id() {
  // 80 random bits from the system's generator, as 20 hexadecimal digits.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  unsigned char bytes[10];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

Answer RecognitionService::upload(const std::string& pdf_bytes, const std::string& file_name,
                                  const std::string& options_json) {
  nlohmann::json options = nlohmann::json::object();
  if (!options_json.empty()) {
    try {
      options = nlohmann::json::parse(options_json);
    } catch (const std::exception& e) {
      return error_answer(400, std::string("options_json is not JSON: ") + e.what());
    }
    if (!options.is_object()) return error_answer(400, "options_json is not an object");
  }
  if (pdf_bytes.empty()) return error_answer(400, "missing file");
  std::optional<ScriptedUpload> script;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    script = script_.for_upload(uploads_++);
  }
  if (script && script->refuse_upload) {
    service_log("upload of " + file_name + " refused as scripted");
    return error_answer(503, "service unavailable");
  }

  Job job;
  job.id = new_id();
  job.input_file = file_name;
  job.pdf_path = (fs::path(config_.storage) / (job.id + ".pdf")).string();
  std::ofstream(job.pdf_path, std::ios::binary) << pdf_bytes;
  const PdfInspection pdf = inspect_pdf(job.pdf_path);
  if (!pdf.readable) {
    fs::remove(job.pdf_path);
    service_log("upload refused (" + file_name + "): not a readable PDF");
    return error_answer(400, "not a readable PDF");
  }
  job.page_count = pdf.pages;
  job.problem = pdf.problem;
  std::string ranges;
  if (options.contains("page_ranges")) {
    if (options["page_ranges"].is_string()) ranges = options["page_ranges"].get<std::string>();
    else ranges = "?";  // anything but text is malformed
  }
  job.selection = parse_page_ranges(ranges, job.page_count);
  service_log("upload " + job.id + " (" + file_name + ", " + std::to_string(job.page_count) + " pages" +
              (ranges.empty() ? "" : ", pages " + ranges) + (job.problem.empty() ? "" : ", " + job.problem) + ")");
  // What a later run needs to go on with the job.
  std::ofstream(fs::path(config_.storage) / (job.id + ".job.json"))
      << nlohmann::json{{"input_file", file_name}, {"page_ranges", ranges}}.dump();
  std::string id = job.id;
  std::lock_guard<std::mutex> lock(mutex_);
  job.created = now_();
  job.script = script;
  jobs_.emplace(id, std::move(job));
  return json_answer(200, nlohmann::ordered_json{{"pdf_id", id}});
}

nlohmann::ordered_json RecognitionService::timed_status(const Job& job) const {
  const double elapsed = std::chrono::duration<double>(now_() - job.created).count();
  nlohmann::ordered_json s;
  if (elapsed < config_.split_seconds) {
    s["status"] = "split";
    s["input_file"] = job.input_file;
    s["num_pages"] = nullptr;
    s["num_pages_completed"] = nullptr;
    return s;
  }
  if (!job.problem.empty() || !job.selection.ok) {
    s["status"] = "error";
    s["error"] = job.problem.empty() ? job.selection.error : job.problem;
    s["input_file"] = job.input_file;
    return s;
  }
  const int n = static_cast<int>(job.selection.pages.size());
  const double work = elapsed - config_.split_seconds;
  if (work < config_.working_seconds) {
    const int done = static_cast<int>(n * work / config_.working_seconds);
    s["status"] = "processing";
    s["input_file"] = job.input_file;
    s["num_pages"] = nullptr;  // the count is known only at the end
    s["num_pages_completed"] = done;
    s["percent_done"] = n ? 100.0 * done / n : 0.0;
    return s;
  }
  s["status"] = "completed";
  s["input_file"] = job.input_file;
  s["num_pages"] = n;
  s["num_pages_completed"] = n;
  s["percent_done"] = 100;
  return s;
}

RecognitionService::Job* RecognitionService::find_job(const std::string& pdf_id) {
  auto it = jobs_.find(pdf_id);
  if (it != jobs_.end()) return &it->second;
  if (pdf_id.empty() || pdf_id.size() > 64) return nullptr;
  for (char c : pdf_id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return nullptr;
  const fs::path pdf = fs::path(config_.storage) / (pdf_id + ".pdf");
  std::ifstream meta(fs::path(config_.storage) / (pdf_id + ".job.json"));
  if (!meta || !fs::exists(pdf)) return nullptr;
  try {
    const nlohmann::json m = nlohmann::json::parse(meta);
    Job job;
    job.id = pdf_id;
    job.pdf_path = pdf.string();
    job.input_file = m.value("input_file", "");
    const PdfInspection inspected = inspect_pdf(job.pdf_path);
    if (!inspected.readable) return nullptr;
    job.page_count = inspected.pages;
    job.problem = inspected.problem;
    job.selection = parse_page_ranges(m.value("page_ranges", ""), job.page_count);
    job.created = now_() - std::chrono::hours(1);  // recognised while the service was away
    service_log("restored " + pdf_id + " from storage");
    return &jobs_.emplace(pdf_id, std::move(job)).first->second;
  } catch (const std::exception& e) {
    service_log("cannot restore " + pdf_id + ": " + e.what());
    return nullptr;
  }
}

Answer RecognitionService::status(const std::string& pdf_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  Job* found = find_job(pdf_id);
  if (!found) return error_answer(404, "unknown pdf_id");
  Job& job = *found;
  if (job.script && !job.script->statuses.empty()) {
    const auto& list = job.script->statuses;
    const nlohmann::json& a = list[std::min(job.status_calls++, list.size() - 1)];
    return Answer{200, a.dump(), "application/json"};
  }
  ++job.status_calls;
  return json_answer(200, timed_status(job));
}

std::string RecognitionService::recognize(const Job& job) {
  nlohmann::ordered_json result;
  result["pages"] = nlohmann::ordered_json::array();
  for (int page : job.selection.pages) {
    std::string note;
    if (page_hook_) page_hook_(page);
    result["pages"].push_back(recognize_page(job.pdf_path, page, config_.picture_base(), job.id, &note));
    if (!note.empty()) service_log(note);
  }
  return result.dump();
}

Answer RecognitionService::result(const std::string& pdf_id) {
  Job job;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Job* found = find_job(pdf_id);
    if (!found) return error_answer(404, "unknown pdf_id");
    job = *found;
  }
  if (job.script && !job.script->result_path.empty()) {
    std::ifstream in(job.script->result_path, std::ios::binary);
    if (!in) return error_answer(500, "scripted result is missing");
    std::stringstream s;
    s << in.rdbuf();
    return Answer{200, s.str(), "application/json"};
  }
  if (!job.script && timed_status(job)["status"] != "completed") return error_answer(404, "result not ready");
  if (!job.problem.empty()) return error_answer(404, job.problem);
  if (!job.selection.ok) return error_answer(404, job.selection.error);
  if (!job.result_json.empty()) return Answer{200, job.result_json, "application/json"};
  // Recognised without the table's lock: other jobs' calls go on meanwhile. Two calls for the
  // same job may both recognise; the first stored answer is kept.
  std::string recognised;
  try {
    recognised = recognize(job);
  } catch (const std::exception& e) {
    service_log("recognition of " + pdf_id + " failed: " + e.what());
    return error_answer(500, "recognition failed");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = jobs_.find(pdf_id);
  if (it == jobs_.end()) return error_answer(404, "unknown pdf_id");
  if (it->second.result_json.empty()) it->second.result_json = std::move(recognised);
  return Answer{200, it->second.result_json, "application/json"};
}

Answer RecognitionService::picture(const std::string& file, const std::map<std::string, std::string>& query) {
  // "{pdf_id}-{page}.jpg"
  const auto dash = file.find('-');
  const auto dot = file.rfind(".jpg");
  int page = 0;
  if (dash == std::string::npos || dot == std::string::npos || dot <= dash ||
      !whole_number(file.substr(dash + 1, dot - dash - 1), page))
    return error_answer(404, "no such picture");
  std::string pdf_path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Job* job = find_job(file.substr(0, dash));
    if (!job || page < 1 || page > job->page_count) return error_answer(404, "no such picture");
    pdf_path = job->pdf_path;
  }
  QImage image;
  try {
    image = render_page(pdf_path, page);
  } catch (const PageTooLarge& e) {
    service_log(file + ": " + e.what());
    return error_answer(413, "the page is too large to render");
  } catch (const std::exception& e) {
    service_log(file + ": " + e.what());
    return error_answer(500, "cannot render the page");
  }
  int values[4] = {0, 0, 0, 0};
  const char* names[4] = {"top_left_x", "top_left_y", "width", "height"};
  int present = 0;
  for (int i = 0; i < 4; ++i) {
    auto it = query.find(names[i]);
    if (it == query.end()) continue;
    if (!whole_number(it->second, values[i])) return error_answer(400, std::string("bad ") + names[i]);
    ++present;
  }
  if (present) {
    // Only the part of the region that lies on the page: a region asks for no more pixels than it.
    const QRect region = QRect(values[0], values[1], values[2], values[3]).intersected(image.rect());
    if (region.isEmpty()) return error_answer(400, "the region lies outside the page");
    image = image.copy(region);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", 90)) return error_answer(500, "cannot encode the picture");
  return Answer{200, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), "image/jpeg"};
}

}  // namespace plimora::recognizer
