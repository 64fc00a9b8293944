#include "jobs/upload_worker.h"

#include <QDate>
#include <algorithm>

#include "accounts/session.h"
#include "core/app_mode.h"
#include "core/log.h"
#include "core/version.h"
#include "jobs/local_pdf_map.h"
#include "jobs/recognition_road.h"
#include "service/gateway_client.h"
#include "service/statements.h"

namespace plimora::jobs {

QString job_row_refused_text() {
  return QString::fromUtf8("실패:작업 목록 기록 오류 (서버가 작업을 기록하지 않았습니다. 다시 업로드해 주세요.)");
}

QString too_large_text(long long max_bytes) {
  if (max_bytes <= 0)
    return QString::fromUtf8("실패:파일 크기 초과 (서버가 받을 수 있는 크기를 넘었습니다. 파일을 나누어 올려 주세요.)");
  const QString most = max_bytes >= (1LL << 20) ? QString::number(max_bytes >> 20) + "MB"
                                                 : QString::number(std::max(1LL, max_bytes >> 10)) + "KB";
  return QString::fromUtf8("실패:파일 크기 초과 (최대 %1까지 올릴 수 있습니다. 파일을 나누어 올려 주세요.)").arg(most);
}

upClass::upClass(QStringList file, QStringList page, QStringList names, QStringList pages_to_work, QStringList columns,
                 int last_row, QObject* parent)
    : QThread(parent), file_(std::move(file)), page_(std::move(page)), names_(std::move(names)),
      pages_(std::move(pages_to_work)), columns_(std::move(columns)), last_row_(last_row), lite_(is_lite_mode.load()),
      user_id_(session().id), member_(session().고유번호) {}

upClass::~upClass() {
  stop();
  wait();
}

void upClass::stop() { stop_ = true; }

void upClass::run() {
  try {
    for (int i = 0; i <= last_row_ && i < file_.size(); ++i) {
      if (stop_) return;
      upload(i);
    }
  } catch (const std::exception& e) {
    log_error(std::string("Math API 업로드 오류2: ") + e.what());
    return;
  }
  emit upii(QStringLiteral("pdfid"), 1, static_cast<int>(file_.size()));
}

void upClass::upload(int i) {
  const auto settings = service_settings();
  const std::string path = file_[i].toStdString();
  recognition::UploadOutcome up = upload_for_recognition(*settings, path, page_[i].toStdString());
  if (!up.ok()) {
    log_error("Math API 업로드 오류: " + up.error);
    emit upii(up.too_large() ? too_large_text(up.max_bytes) : QString::fromUtf8("실패:API 업로드 오류"), 0, i);
    return;
  }
  if (up.pdf_id.empty()) {
    log_error("Math API 업로드 실패3: " + path);
    emit upii(QString::fromUtf8("실패:API 업로드 실패"), 0, i);
    return;
  }
  // The full path stays on this computer; the job row gets the file's name only.
  LocalPdfMap(pdf_map_file).remember(up.pdf_id, path);
  SqlParams params = {user_id_,
                      member_,
                      up.pdf_id,
                      columns_[i].toInt(),
                      names_[i].toStdString(),
                      QDate::currentDate().toString("yyyy-MM-dd").toStdString(),
                      pages_[i].toLongLong(),
                      path_placeholder(path),
                      std::string(kVersion)};
  auto inserted = mysqll(lite_ ? sql::kInsertJobLite : sql::kInsertJobNormal, params);
  if (!inserted) {
    // The service has the file, but no job row follows it: the row must not read as done.
    log_error("작업 목록 기록 실패: pdfid=" + up.pdf_id + ", " + path);
    emit upii(job_row_refused_text(), 0, i);
    return;
  }
  if (pause_after_row_ms > 0) msleep(static_cast<unsigned long>(pause_after_row_ms));
  emit upii(QString::fromStdString(up.pdf_id), 1, i);
}

}  // namespace plimora::jobs
