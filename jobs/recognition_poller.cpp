#include "jobs/recognition_poller.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/log.h"
#include "service/gateway_client.h"
#include "service/statements.h"

namespace plimora::jobs {

namespace {

std::string text_of(const nlohmann::ordered_json& row, const char* column) {
  if (!row.is_object() || !row.contains(column) || row[column].is_null()) return "";
  const auto& v = row[column];
  return v.is_string() ? v.get<std::string>() : v.dump();
}

}  // namespace

workingClass::workingClass(std::string user_id, long long member, QObject* parent)
    : QThread(parent), user_id_(std::move(user_id)), member_(member) {}

workingClass::~workingClass() {
  stop();
  wait();
}

void workingClass::stop() { stop_ = true; }

void workingClass::sleep_unless_stopped(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!stop_ && std::chrono::steady_clock::now() < until) msleep(20);
}

void workingClass::run() {
  try {
    pass();
  } catch (const std::exception& e) {
    log_error(std::string("Math API 오류: ") + e.what());
    emit worerr(QString::fromUtf8("데이터를 수신 오류입니다. Plimora를 재시작 해주세요."));
  }
}

void workingClass::pass() {
  auto rows = mysqll(sql::kPendingJobs, {user_id_, member_});
  if (!rows) throw std::runtime_error("pending jobs: the gateway gave no answer");
  if (!rows->is_array() || rows->empty()) return;
  const auto settings = service_settings();
  int done = 0;
  PollHooks hooks = default_poll_hooks();
  hooks.stop_requested = [this] { return stop_.load(); };
  hooks.sleep = [this](double s) { sleep_unless_stopped(s); };

  for (const auto& job : *rows) {
    if (stop_) break;
    const std::string serial = text_of(job, "일련");
    const std::string pdf_id = text_of(job, "pdfid");
    const std::string file_name = text_of(job, "파일명");
    const long long serial_number = serial.empty() ? 0 : std::stoll(serial);
    if (text_of(job, "작업종류") == "이미지해독") {
      if (mysqll(sql::kSetImageJobReady, {serial_number}))
        emit wor(2, QString::fromStdString(serial), QString::fromUtf8("이"));
      else
        log_error("이미지 작업 갱신 실패: 일련=" + serial);
      continue;
    }

    // Handles an end other than completion; true when the job was dealt with.
    auto handle_end = [&](const PollOutcome& o) {
      switch (o.end) {
        case PollEnd::BadPageRanges:
          emit wor(1, QString::fromStdString(o.last.input_file()),
                   QString::fromUtf8("잘못된 페이지 범위입니다.<br>새로 작업을 해주셔야 합니다. "));
          mysqll(sql::kDeleteJob, {serial_number});
          return;
        case PollEnd::ServiceError:
          mysqll(sql::kDeleteJob, {serial_number});
          log_error("Math API 오류1: " + o.message);
          emit wor(3, QString::fromStdString(o.last.input_file()),
                   QString::fromUtf8("<br>") + QString::fromStdString(file_name).toHtmlEscaped() +
                       QString::fromUtf8(" 업로드에 실패하였습니다. 파일을 다시 업로드를 부탁드립니다."));
          return;
        case PollEnd::Malformed:
          log_error("Math API 오류2: " + o.message);
          return;
        case PollEnd::Held:
          mysqll(sql::kHoldJob, {serial_number});
          log_warning("작업 ID " + serial + " (" + file_name + ")가 'split' 상태에 머물러 '보류'로 변경합니다.");
          emit worerr(QString::fromUtf8("'") + QString::fromStdString(file_name).toHtmlEscaped() +
                      QString::fromUtf8("'파일의 해독 작업이 지연되어 '보류' 상태로 변경되었습니다.<br> 마지막 페이지를 제외하고 "
                                        "재업드를 해보시길 추천드립니다. <br> 계속 같은 증상이라면 오류신고를 해주세요."));
          return;
        default:
          return;
      }
    };

    RecognitionFollower follower(*settings, pdf_id, hooks, policy);
    PollOutcome polled = follower.poll();
    if (polled.end == PollEnd::Stopped) break;
    if (polled.end != PollEnd::Completed) {
      handle_end(polled);
      continue;
    }
    PollOutcome confirmed = follower.confirm();
    if (confirmed.end == PollEnd::Unfinished) continue;  // a later pass takes it up
    if (confirmed.end != PollEnd::Completed) {
      handle_end(confirmed);
      break;  // the confirmation's failures end the whole pass
    }

    StoreResult stored = store_result(*settings, pdf_id, file_name);
    if (!stored.ok) {
      emit worerr(QString::fromStdString(stored.failure));
      continue;  // stays "해독중" for a later pass
    }
    const long long pages = confirmed.last.page_count();
    if (!mysqll(sql::kCompleteJob, {pages, stored.file_size, serial_number})) {
      log_error("해독 완료 기록 실패: 일련=" + serial);
      continue;  // stays "해독중"; the next pass stores it again
    }
    ++done;
    emit wor(2, QString::fromStdString(serial), QString());
  }
  if (done > 0) emit wor(9, QString::fromUtf8("완료"), QStringLiteral("1"));
}

}  // namespace plimora::jobs
