#include "jobs/working_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QTableWidget>

#include "app/window_class.h"
#include "core/resource_path.h"

namespace plimora::jobs {

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
const char kWorkingStatus[] = "Plim이가 열심히 워드를 치고 있습니다.";
const char kRestingStatus[] = "Plim이가 쉬고 있습니다.";
}  // namespace

WorkingPage::WorkingPage(WindowClass& window) : window_(window) {
  table_ = window.widget<QTableWidget>("tableWidget_progress");
  animation_label_ = window.widget<QLabel>("label_working_animation");
  outcome_ = window.widget<QLabel>("label_outcome_image");
  message_ = window.widget<QLabel>("label_working_message");
  status_ = window.widget<QLabel>("label_working_status");
  if (table_) {
    table_->setColumnCount(3);
    table_->setHorizontalHeaderLabels({u("상태"), u("파일명"), u("작업진행")});
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  }
  if (message_) message_->setTextFormat(Qt::RichText);
  if (animation_label_) {
    movie_ = new QMovie(QString::fromStdString(resource_path("ke.gif")), QByteArray(), animation_label_);
    movie_->setScaledSize(QSize(70, 70));
    movie_->setCacheMode(QMovie::CacheAll);
    animation_label_->setMovie(movie_);
  }
}

void WorkingPage::show_working() {
  window_.show_page(Page::Working);
  if (movie_) movie_->start();
  if (status_) status_->setText(u(kWorkingStatus));
}

void WorkingPage::show_resting() {
  window_.show_page(Page::Working);
  if (outcome_) outcome_->clear();
  if (movie_) movie_->stop();
  if (message_) message_->setText(u("작업 중인 파일이 없습니다."));
  if (status_) status_->setText(u(kRestingStatus));
}

void WorkingPage::show_after_outcome(bool others_running) {
  window_.show_page(Page::Working);
  if (others_running) {
    if (movie_) movie_->start();
    if (status_) status_->setText(u(kWorkingStatus));
  } else {
    if (movie_) movie_->stop();
    if (status_) status_->setText(u(kRestingStatus));
  }
}

void WorkingPage::set_message(const QString& rich_text) {
  if (message_) message_->setText(rich_text);
}

void WorkingPage::set_outcome_image(const char* file) {
  if (outcome_) outcome_->setPixmap(QPixmap(QString::fromStdString(resource_path(file))));
}

void WorkingPage::clear_outcome_image() {
  if (outcome_) outcome_->clear();
}

int WorkingPage::append_progress_row(const QString& file_name) {
  if (!table_) return 0;
  const int row = table_->rowCount();
  table_->insertRow(row);
  table_->setItem(row, 0, new QTableWidgetItem(u("워딩중")));
  table_->setItem(row, 1, new QTableWidgetItem(file_name));
  table_->setItem(row, 2, new QTableWidgetItem(QString()));
  return row;
}

void WorkingPage::set_progress(int row, const QString& text) {
  if (table_ && row >= 0 && row < table_->rowCount()) table_->setItem(row, 2, new QTableWidgetItem(text));
}

void WorkingPage::set_state(int row, const QString& state) {
  if (table_ && row >= 0 && row < table_->rowCount()) table_->setItem(row, 0, new QTableWidgetItem(state));
}

void WorkingPage::set_conversion_error(const QString& text) {
  if (auto* l = window_.widget<QLabel>("label_conversion_error")) l->setText(text);
}

void WorkingPage::set_column_notice(const QString& rich_text) {
  if (auto* l = window_.widget<QLabel>("label_column_notice")) {
    l->setText(rich_text);
    l->setVisible(!rich_text.isEmpty());
    l->adjustSize();
  }
}

QString WorkingPage::status_text() const { return status_ ? status_->text() : QString(); }
QString WorkingPage::message_text() const { return message_ ? message_->text() : QString(); }

}  // namespace plimora::jobs
