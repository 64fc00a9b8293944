#include "jobs/recognition_road.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "core/log.h"
#include "service/gateway_client.h"
#include "service/http_client.h"

namespace plimora::jobs {

PollHooks default_poll_hooks() {
  PollHooks h;
  h.stop_requested = [] { return false; };
  h.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
  auto rng = std::make_shared<std::mt19937>(std::random_device{}());
  h.jitter = [rng] { return std::uniform_real_distribution<double>(0.0, 1.0)(*rng); };
  h.on_answer = [](const recognition::StatusAnswer&) {};
  return h;
}

RecognitionFollower::RecognitionFollower(const ServiceSettings& settings, std::string pdf_id, PollHooks hooks,
                                         PollPolicy policy)
    : settings_(settings), pdf_id_(std::move(pdf_id)), hooks_(std::move(hooks)), policy_(policy),
      delay_(policy.initial_delay) {
  const PollHooks d = default_poll_hooks();
  if (!hooks_.stop_requested) hooks_.stop_requested = d.stop_requested;
  if (!hooks_.sleep) hooks_.sleep = d.sleep;
  if (!hooks_.jitter) hooks_.jitter = d.jitter;
  if (!hooks_.on_answer) hooks_.on_answer = d.on_answer;
}

void RecognitionFollower::wait_backoff() {
  hooks_.sleep(delay_ * 0.4 + policy_.jitter_width * hooks_.jitter());
  delay_ = std::min(delay_ * policy_.backoff_factor, policy_.max_delay);
}

bool RecognitionFollower::ask(PollOutcome& out, bool confirming) {
  if (hooks_.stop_requested()) {
    out.end = PollEnd::Stopped;
    return true;
  }
  if (++attempts_ > policy_.max_attempts) {
    log_error("Mat API 최대 시도 횟수 초과: pdfid=" + pdf_id_ +
              (confirming ? std::string() : ", status=" + (last_.body ? last_.status() : std::string("시작"))));
    out.end = PollEnd::Exhausted;
    return true;
  }
  recognition::StatusAnswer answer = recognition::get_status(settings_, pdf_id_);
  if (!answer.body) {
    log_error("대기 오류 " + answer.error);
    if (confirming) {  // the earlier "completed" stands
      out.end = PollEnd::Completed;
      out.last = last_;
      return true;
    }
    return false;
  }
  last_ = answer;
  out.last = answer;
  hooks_.on_answer(answer);
  if (!answer.has_status()) log_warning("status");
  const std::string status = answer.status();
  if (status == "completed") {
    out.end = PollEnd::Completed;
    return true;
  }
  if (status == "error") {
    if (!answer.body->is_object() || !answer.body->contains("input_file")) {
      out.end = PollEnd::Malformed;
      out.message = "error answer without input_file: " + answer.body->dump();
      return true;
    }
    out.message = answer.error_text();
    out.end = out.message.find("Bad page ranges") != std::string::npos ? PollEnd::BadPageRanges : PollEnd::ServiceError;
    return true;
  }
  if (status == "split") {
    ++splits_;
    hooks_.sleep(policy_.split_pause);
    if (splits_ > policy_.max_split_attempts) {
      out.end = PollEnd::Held;
      return true;
    }
  }
  wait_backoff();
  if (confirming) {
    out.end = PollEnd::Unfinished;
    return true;
  }
  return false;
}

PollOutcome RecognitionFollower::poll() {
  PollOutcome out;
  while (!ask(out, false)) {
  }
  return out;
}

PollOutcome RecognitionFollower::confirm() {
  PollOutcome out;
  ask(out, true);
  return out;
}

recognition::UploadOutcome upload_for_recognition(const ServiceSettings& settings, const std::string& pdf_path,
                                                  const std::string& page_ranges) {
  return recognition::upload_pdf(settings, pdf_path, page_ranges);
}

PollOutcome wait_for_recognition(RecognitionFollower& follower) {
  for (;;) {
    PollOutcome o = follower.poll();
    if (o.end != PollEnd::Completed) return o;
    PollOutcome c = follower.confirm();
    if (c.end != PollEnd::Unfinished) return c;
  }
}

namespace {

http::RequestOptions with_session(double timeout) {
  http::RequestOptions o;
  o.timeout_seconds = timeout;
  const std::string h = session_header();
  if (!h.empty()) o.headers.push_back(h);
  return o;
}

// The back end's answer {"success": bool, "error": text}; empty when it succeeded.
std::string backend_failure(const http::Response& r) {
  if (!r.error.empty()) return r.error;
  nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
  const bool success = j.is_object() && j.value("success", false) == true;
  if (r.status == 200 && success) return {};
  std::string why = j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : r.body;
  return "HTTP " + std::to_string(r.status) + (why.empty() ? "" : ": " + why);
}

}  // namespace

std::string put_stored_result(const ServiceSettings& settings, const std::string& pdf_id, const std::string& body) {
  if (settings.web_host.empty()) return "FTPUR is not set";
  const http::HttpClient client(service_ca_file());
  auto r = client.post_form("https://" + settings.web_host + "/api/store_result.php",
                            {{"pdfid", pdf_id}, {"filename", pdf_id + ".json"}, {"result", body}}, with_session(60));
  return backend_failure(r);
}

std::string delete_stored_result(const ServiceSettings& settings, const std::string& pdf_id) {
  if (settings.web_host.empty()) return "FTPUR is not set";
  const http::HttpClient client(service_ca_file());
  auto r = client.post_form("https://" + settings.web_host + "/api/delete_result.php",
                            {{"pdfid", pdf_id}, {"filename", pdf_id + ".json"}}, with_session(20));
  return backend_failure(r);
}

StoreResult store_result(const ServiceSettings& settings, const std::string& pdf_id, const std::string& file_name) {
  StoreResult out;
  recognition::StoreOutcome copy = recognition::save_json_data(settings, pdf_id);
  if (copy.ok) {
    out.ok = true;
    out.file_size = copy.file_size;
    return out;
  }
  log_error("JSON 데이터 서버 저장 오류 - 파일: " + file_name + ", pdfid: " + pdf_id + ", 오류: " + copy.failure);
  out.fallback_used = true;
  std::string failure;
  http::Response fetched = recognition::fetch_result(settings, pdf_id);
  if (!fetched.ok()) {
    failure = "result fetch: " + fetched.failure();
  } else if (!nlohmann::json::accept(fetched.body)) {
    failure = "result is not JSON";
  } else {
    failure = put_stored_result(settings, pdf_id, fetched.body);
  }
  if (!failure.empty()) {
    log_error("FTP fallback도 실패: " + failure);
    out.failure = file_name + " 파일 처리 중 오류가 발생했습니다. 잠시 후 다시 시도해주세요.";
    return out;
  }
  out.ok = true;
  out.file_size = static_cast<long long>(fetched.body.size());
  return out;
}

}  // namespace plimora::jobs
