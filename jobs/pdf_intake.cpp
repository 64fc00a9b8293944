#include "jobs/pdf_intake.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

#include "app/window_class.h"
#include "core/app_mode.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "jobs/page_selection.h"
#include "jobs/pdf_page_count.h"
#include "jobs/upload_worker.h"

namespace plimora::jobs {

namespace {

constexpr int kMaxFiles = 10;
constexpr int kStatusColumn = 0, kNameColumn = 1, kColumnsColumn = 2, kPagesColumn = 3;

QString u(const char* text) { return QString::fromUtf8(text); }

const char* kHeaderStyle =
    "QHeaderView::section { background-color: #E0E0E0; color: #333333; padding: 4px; border: 1px solid #D0D0D0; }";

// A guard flag raised for the life of the object.
struct Raised {
  explicit Raised(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
  ~Raised() { flag_ = before_; }
  bool& flag_;
  bool before_;
};

}  // namespace

PdfIntake::PdfIntake(WindowClass& window) : QObject(&window), w_(window) {
  table_ = w_.widget<QTableWidget>("tableWidget_5");
  counts_ = w_.widget<QTableWidget>("tableWidget_6");
  paths_ = w_.widget<QListWidget>("listWidget");
  message_ = w_.widget<QLabel>("label_37");
  count_label_ = w_.widget<QLabel>("label_2");
  picker_ = w_.widget<QPushButton>("pushButton_15");
  clear_ = w_.widget<QPushButton>("pushButton_3");
  add_ = w_.widget<QPushButton>("pushButton");
  clear_done_ = w_.widget<QPushButton>("pushButton_4");
  upload_ = w_.widget<QPushButton>("pushButton_2");
  start_ = w_.widget<QPushButton>("pushButton_7");
  if (!table_ || !counts_ || !paths_ || !message_ || !count_label_ || !picker_ || !clear_ || !add_ || !clear_done_ || !upload_)
    throw std::runtime_error("Plimora.ui: the PDF page lacks an intake control");
  choose_files = [this] {
    auto dialog = make_file_dialog(&w_);
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
  };
  paths_->hide();
  counts_->hide();
  counts_->setColumnCount(2);
  table_->hide();
  clear_done_->hide();
  connect(picker_, &QPushButton::clicked, this, [this] { dirse(); });
  connect(add_, &QPushButton::clicked, this, [this] { dirse(); });
  connect(clear_, &QPushButton::clicked, this, [this] { pdfup_set(true); });
  connect(clear_done_, &QPushButton::clicked, this, [this] { pdfupb_fi(); });
  connect(upload_, &QPushButton::clicked, this, [this] { pdfup1(); });
  set_upload_button_text();
}

PdfIntake::~PdfIntake() {
  if (worker_) {
    worker_->stop();
    worker_->wait();
  }
}

std::unique_ptr<QFileDialog> PdfIntake::make_file_dialog(QWidget* parent) {
  auto dialog = std::make_unique<QFileDialog>(parent, u("PDF 선택"), QString(), u("PDF Files (*.pdf *.PDF)"));
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  return dialog;
}

int PdfIntake::row_count() const { return table_->rowCount(); }

QString PdfIntake::status(int row) const {
  QTableWidgetItem* item = table_->item(row, kStatusColumn);
  return item ? item->text() : QString();
}

void PdfIntake::set_status(int row, const QString& text) {
  if (row < 0 || row >= table_->rowCount()) return;
  Raised guard(checking_);
  QTableWidgetItem* item = table_->item(row, kStatusColumn);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    table_->setItem(row, kStatusColumn, item);
  }
  item->setText(text);
}

void PdfIntake::show_message(const QString& text) { message_->setText(text); }

bool PdfIntake::upload_running() const { return worker_ && worker_->isRunning(); }

void PdfIntake::set_cursor_waiting(bool waiting) {
  const Qt::CursorShape shape = waiting ? Qt::WaitCursor : Qt::ArrowCursor;
  w_.setCursor(shape);
  upload_->setCursor(shape);
}

void PdfIntake::set_upload_button_text() {
  upload_->setText(is_lite_mode ? u("파일 업로드 (Lite 모드)") : u("파일 업로드 (일반 모드)"));
}

void PdfIntake::dirse() {
  try {
    if (w_.current_page() != Page::Pdf) return;
    upload_->setEnabled(true);
    const QStringList chosen = choose_files ? choose_files() : QStringList();
    if (chosen.isEmpty()) return;
    add_paths(chosen, false);
  } catch (const std::exception& e) {
    log_error(std::string("dirse 함수 오류: ") + e.what());
  }
}

void PdfIntake::add_paths(const QStringList& paths, bool from_drop) {
  QString refused;
  int refused_count = 0;
  for (const QString& p : paths) {
    bool pdf;
    if (from_drop) {
      const int dot = p.lastIndexOf('.');
      const QString ext = dot < 0 ? p : p.mid(dot + 1);
      pdf = ext.contains("pdf") || ext.contains("PDF");
    } else {
      pdf = p.endsWith(".pdf", Qt::CaseInsensitive);
    }
    if (pdf) {
      paths_->addItem(p);
    } else {
      ++refused_count;
      refused = QFileInfo(p).fileName();
    }
  }
  if (refused_count > 0) {
    w_.message(QMessageBox::Warning, u("경고"),
               from_drop ? u("PDF파일만 업로드 가능합니다.")
                         : "'" + refused + u("' 파일은 PDF 파일이 아닙니다. 이 파일은 제외됩니다."));
  }
  if (paths_->count() > 0) {
    count_label_->setText(QString::number(paths_->count()) + u("개 파일 선택됨"));
    pdf_table();
  } else {
    pdfupb_reset();
  }
}

bool PdfIntake::drag_enter(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    event->acceptProposedAction();
    return true;
  }
  log_warning("dragEnterEvent : " + event->mimeData()->formats().join(", ").toStdString());
  event->ignore();
  return true;
}

bool PdfIntake::drop(QDropEvent* event) {
  try {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
      if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    add_dropped(paths);
  } catch (const std::exception& e) {
    log_error(std::string("dropEvent 오류: ") + e.what());
  }
  return true;
}

void PdfIntake::add_dropped(const QStringList& paths) {
  if (w_.current_page() != Page::Pdf) return;
  count_label_->clear();
  upload_->setEnabled(true);
  add_paths(paths, true);
}

void PdfIntake::pdf_table() {
  Raised guard(checking_);
  clear_->show();
  add_->show();
  picker_->hide();
  table_->show();
  table_->clearContents();
  table_->setRowCount(0);
  table_->setColumnCount(4);
  table_->setHorizontalHeaderLabels({u("상태"), u("파일명"), u("PDF 단"), u("페이지")});
  const int widths[] = {70, 180, 70, 90};
  for (int c = 0; c < 4; ++c) table_->setColumnWidth(c, widths[c]);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setStyleSheet(kHeaderStyle);
  table_->verticalHeader()->setStyleSheet(kHeaderStyle);
  counts_->setRowCount(0);

  if (paths_->count() == 0) {
    message_->setText(u("업로드 할 파일이 없습니다."));
    pdfup_set(true);
    return;
  }
  if (paths_->count() > kMaxFiles) {
    message_->setText(u("최대 10개 파일까지 업로드 가능합니다."));
    count_label_->setText(u("10개 파일 선택됨"));
    while (paths_->count() > kMaxFiles) delete paths_->takeItem(paths_->count() - 1);
  }
  QStringList excluded;
  for (int i = 0; i < paths_->count();) {
    const QString path = paths_->item(i)->text();
    int pages = 0;
    try {
      pages = pdf_page_count(path.toStdString());
    } catch (const PdfOpenError& e) {
      log_error(std::string("PDF 파일 처리 오류: ") + e.what());
      excluded << "'" + QFileInfo(path).fileName() + "' (" + QString::fromStdString(e.korean_reason) + ")";
      delete paths_->takeItem(i);
      continue;
    }
    const int row = table_->rowCount();
    table_->insertRow(row);
    counts_->insertRow(row);
    counts_->setItem(row, 0, new QTableWidgetItem(QString::number(pages)));
    counts_->setItem(row, 1, new QTableWidgetItem(QString::number(pages)));
    auto* state = new QTableWidgetItem(u("대기"));
    state->setFlags(state->flags() & ~Qt::ItemIsEditable);
    table_->setItem(row, kStatusColumn, state);
    table_->setItem(row, kNameColumn, new QTableWidgetItem(QFileInfo(path).fileName()));
    auto* columns = new QComboBox(table_);
    columns->addItems({"1", "2", "3", "4"});
    columns->setCurrentText("2");
    table_->setCellWidget(row, kColumnsColumn, columns);
    table_->setItem(row, kPagesColumn, new QTableWidgetItem(QString()));
    ++i;
  }
  if (!excluded.isEmpty())
    message_->setText(excluded.join(", ") + u(" 파일은 열 수 없어 목록에서 제외했습니다."));
  if (table_->rowCount() == 0) {
    pdfup_set(true);
  } else {
    count_label_->setText(QString::number(table_->rowCount()) + u("개 파일 선택됨"));
  }
  if (!cell_handler_connected_) {
    connect(table_, &QTableWidget::cellChanged, this, &PdfIntake::on_cell_changed);
    cell_handler_connected_ = true;
  }
}

void PdfIntake::on_cell_changed(int row, int column) {
  if (checking_) return;
  if (column == kPagesColumn) {
    QTableWidgetItem* item = table_->item(row, column);
    const QString text = item ? item->text() : QString();
    if (text.isEmpty()) {
      // An emptied selection means the whole file again.
      if (QTableWidgetItem* total = counts_->item(row, 0)) {
        Raised guard(checking_);
        counts_->setItem(row, 1, new QTableWidgetItem(total->text()));
      }
      w_.is_err() = false;
      message_->clear();
      return;
    }
    if (has_foreign_page_characters(text)) {
      w_.message(QMessageBox::Warning, u("입력 오류"), u("페이지 범위에는 숫자, 콤마(,), 하이픈(-)만 입력할 수 있습니다."));
      Raised guard(checking_);
      item->setText(strip_foreign_page_characters(text));
    }
    page_ck(row);
  }
  pdfupb_reset();
}

std::optional<int> PdfIntake::page_ck(int row) {
  message_->clear();
  QTableWidgetItem* item = table_->item(row, kPagesColumn);
  QTableWidgetItem* total = counts_->item(row, 0);
  if (!item || !total) return std::nullopt;
  const PageSelectionCheck check = check_page_selection(item->text(), total->text().toInt(), row + 1);
  if (check.written) {
    Raised guard(checking_);
    item->setText(check.text);
  }
  if (!check.message.isEmpty()) message_->setText(check.message);
  if (!check.ok) {
    upload_->setEnabled(true);
    w_.is_uploading_pdf() = false;
    w_.is_err() = true;
    if (!check.duplicate) {
      const QString shown = message_->text();
      pdfup_set(false);
      message_->setText(shown);
    }
    return std::nullopt;
  }
  Raised guard(checking_);
  if (check.counted > 0) {
    counts_->setItem(row, 1, new QTableWidgetItem(QString::number(check.counted)));
    w_.is_err() = false;
  } else {
    counts_->setItem(row, 1, new QTableWidgetItem("f"));
  }
  return check.counted;
}

void PdfIntake::pdfup_set(bool all) {
  if (all) {
    Raised guard(checking_);
    upload_->setEnabled(true);
    if (start_) start_->setEnabled(true);
    picker_->setIcon(QIcon(QString::fromStdString(resource_path("파업전.png"))));
    picker_->show();
    table_->hide();
    table_->clearContents();
    table_->setRowCount(0);
    paths_->clear();
    counts_->setRowCount(0);
    clear_done_->hide();
    w_.is_uploading_pdf() = false;
  }
  set_cursor_waiting(false);
  picker_->setEnabled(true);
  clear_->setEnabled(true);
  add_->setEnabled(true);
  count_label_->clear();
  set_upload_button_text();
}

void PdfIntake::pdfupb_reset() {
  int uploading = 0, done = 0;
  const int rows = table_->rowCount();
  for (int r = 0; r < rows; ++r) {
    const QString s = status(r);
    if (s == u("업로드 중")) ++uploading;
    if (s == u("완료")) ++done;
  }
  if (uploading == 0) {
    pdfup_set(false);
    upload_->setEnabled(true);
    w_.is_uploading_pdf() = false;
    clear_->show();
    add_->show();
    if (done > 0 && done < rows) {
      clear_done_->show();
      add_->hide();
      upload_->setEnabled(false);
      upload_->setText(u("목록 지우기 또는 완료 목록 지우기를 클릭해주세요."));
      w_.is_uploading_pdf() = true;
    }
    if (rows > 0 && done == rows) {
      pdfup_set(true);
      w_.show_page(Page::Job);
    }
    return;
  }
  upload_->setEnabled(false);
  set_cursor_waiting(true);
  clear_->hide();
  add_->hide();
  clear_done_->hide();
}

void PdfIntake::remove_row(int row) {
  Raised guard(checking_);
  table_->removeRow(row);
  if (row < counts_->rowCount()) counts_->removeRow(row);
  if (row < paths_->count()) delete paths_->takeItem(row);
}

void PdfIntake::pdfupb_fi() {
  for (int r = table_->rowCount() - 1; r >= 0; --r)
    if (status(r) == u("완료")) remove_row(r);
  upload_->setEnabled(true);
  w_.is_uploading_pdf() = false;
  set_upload_button_text();
  clear_done_->hide();
  add_->show();
  if (table_->rowCount() == 0) pdfup_set(true);
}

}  // namespace plimora::jobs
