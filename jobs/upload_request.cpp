// The upload button of the PDF page: checks, collects the rows and starts upClass.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "app/window_class.h"
#include "core/log.h"
#include "jobs/pdf_intake.h"
#include "jobs/upload_worker.h"

namespace plimora::jobs {

namespace {
QString u(const char* text) { return QString::fromUtf8(text); }
}  // namespace

void PdfIntake::pdfup1() {
  if (w_.is_err()) {
    show_message(u("페이지 번호가 잘못 입력되어 있습니다. 확인 후 시도해주세요."));
    return;
  }
  if (w_.is_uploading_pdf() || upload_running()) {
    show_message(u("이미 업로드 작업이 진행 중입니다. 잠시만 기다려주세요."));
    return;
  }
  w_.is_uploading_pdf() = true;
  upload_->setEnabled(false);
  upload_->setCursor(Qt::WaitCursor);
  picker_->setEnabled(false);
  clear_done_->hide();
  if (table_->rowCount() == 0) {
    pdfup_set(true);
    show_message(u("업로드 할 파일이 없습니다."));
    upload_->setEnabled(true);
    w_.is_uploading_pdf() = false;
    return;
  }
  pdfup();
}

void PdfIntake::pdfup() {
  QStringList files, pages, names, to_work, columns;
  auto refuse = [this] {
    upload_->setEnabled(true);
    upload_->setCursor(Qt::ArrowCursor);
    picker_->setEnabled(true);
    clear_->setEnabled(true);
    add_->setEnabled(true);
    w_.is_uploading_pdf() = false;
  };
  for (int r = 0; r < table_->rowCount(); ++r) {
    QTableWidgetItem* name = table_->item(r, 1);
    QTableWidgetItem* selection = table_->item(r, 3);
    auto* column_choice = qobject_cast<QComboBox*>(table_->cellWidget(r, 2));
    QTableWidgetItem* total = counts_->item(r, 0);
    if (!name || !column_choice || !total || r >= paths_->count()) {
      set_status(r, u("실패"));
      refuse();
      return;
    }
    QTableWidgetItem* work = counts_->item(r, 1);
    if (!work || work->text().isEmpty()) {
      counts_->setItem(r, 1, new QTableWidgetItem(total->text()));
      work = counts_->item(r, 1);
    }
    if (work->text() == "f") {
      show_message(QString::number(r + 1) + u("행의 파일 : 선택한 페이지가 없습니다. 페이지를 확인해주세요."));
      refuse();
      return;
    }
    files << paths_->item(r)->text();
    pages << (selection ? selection->text() : QString());
    names << name->text();
    to_work << work->text();
    columns << column_choice->currentText();
  }
  fiup(files, pages, names, to_work, columns, static_cast<int>(files.size()) - 1);
}

void PdfIntake::fiup(const QStringList& files, const QStringList& pages, const QStringList& names,
                     const QStringList& to_work, const QStringList& columns, int last_row) {
  for (int r = 0; r < table_->rowCount(); ++r) set_status(r, u("업로드 중"));
  w_.setCursor(Qt::WaitCursor);
  upload_->setText(u("파일 업로드 중"));
  upload_->setEnabled(false);
  upload_->setCursor(Qt::WaitCursor);
  picker_->setEnabled(false);
  clear_->setEnabled(false);
  add_->setEnabled(false);
  try {
    auto* worker = new upClass(files, pages, names, to_work, columns, last_row);
    worker->pause_after_row_ms = upload_pause_ms;
    connect(worker, &upClass::upii, this, &PdfIntake::upii, Qt::QueuedConnection);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker_ = worker;
    worker->start();
  } catch (const std::exception& e) {
    set_status(table_->rowCount() - 1, u("실패"));
    pdfupb_reset();
    log_error(std::string("파일 업로드 중 오류: ") + e.what());
  }
}

}  // namespace plimora::jobs
