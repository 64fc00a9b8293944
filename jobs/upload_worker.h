// upClass: sends the intake's PDFs to recognition one after the other and records a job row for
// each accepted file; reports each row and the end through upii.
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <string>

#include "jobs/local_pdf_map.h"

namespace plimora::jobs {

// Text of upii for a row whose job row the gateway did not record.
QString job_row_refused_text();
// Text of upii for a file the server refused for its size; `max_bytes` 0 when it named no limit.
QString too_large_text(long long max_bytes);

class upClass : public QThread {
  Q_OBJECT

 public:
  // The five lists of the intake rows, in row order, and the last row index to upload.
  upClass(QStringList file, QStringList page, QStringList names, QStringList pages_to_work, QStringList columns,
          int last_row, QObject* parent = nullptr);
  ~upClass() override;
  void stop();
  // Pause after each recorded job row, in milliseconds (1000).
  int pause_after_row_ms = 1000;
  // Where each uploaded file's local path is kept (local_pdf_map.h).
  std::string pdf_map_file = local_pdf_map_path();

 signals:
  // (pdf_id, 1, row) accepted; ("실패:...", 0, row) failed; ("pdfid", 1, row count) at the end.
  void upii(QString text, int flag, int row);

 protected:
  void run() override;

 private:
  void upload(int i);

  QStringList file_, page_, names_, pages_, columns_;
  int last_row_;
  bool lite_;  // the mode when the upload started
  std::string user_id_;
  long long member_ = 0;
  std::atomic<bool> stop_{false};
};

}  // namespace plimora::jobs
