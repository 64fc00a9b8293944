#include "jobs/job_list.h"

#include <algorithm>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "accounts/session.h"
#include "app/message_box.h"
#include "app/window_class.h"
#include "core/app_mode.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "jobs/conversion_start.h"
#include "jobs/pdf_intake.h"
#include "jobs/recognition_poller.h"
#include "service/gateway_client.h"
#include "service/statements.h"

namespace plimora::jobs {

namespace {

constexpr int kRowsPerPage = 15;
enum Column { kKind = 0, kName, kColumns, kPages, kSize, kSerial, kStatus, kDelete, kColumnCount };

QString u(const char* text) { return QString::fromUtf8(text); }
QString res(const char* name) { return QString::fromStdString(resource_path(name)); }

QString text_of(const nlohmann::ordered_json& row, const char* column) {
  if (!row.is_object() || !row.contains(column) || row[column].is_null()) return QString();
  const auto& v = row[column];
  return QString::fromStdString(v.is_string() ? v.get<std::string>() : v.dump());
}

// "1234567" -> "1,234,567"; anything but a whole number -> "0".
QString with_commas(const QString& value) {
  bool ok = false;
  const qlonglong n = value.trimmed().toLongLong(&ok);
  if (!ok) return "0";
  QString digits = QString::number(n < 0 ? -n : n);
  for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, ',');
  return n < 0 ? "-" + digits : digits;
}

QString shown_status(const QString& stored) { return stored == u("한글작업실패") ? u("실패") : stored; }

QTableWidgetItem* text_item(const QString& text, bool editable, Qt::Alignment align = Qt::Alignment()) {
  auto* item = new QTableWidgetItem(text);
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  if (align) item->setTextAlignment(static_cast<int>(align));
  return item;
}

std::string user_id() { return session().id; }
long long member() { return session().고유번호; }

}  // namespace

JobList::JobList(WindowClass& window, PdfIntake* intake) : QObject(&window), w_(window), intake_(intake) {
  table_ = w_.widget<QTableWidget>("tableWidget");
  page_label_ = w_.widget<QLabel>("label_page");
  if (!table_) throw std::runtime_error("Plimora.ui: the job page has no job list");
  calls_ = new BackgroundCalls(this);
  recognising_ = new QMovie(res("해독중.gif"), QByteArray(), this);
  recognising_->setCacheMode(QMovie::CacheAll);
  recognising_->setScaledSize(QSize(17, 30));  // the picture is 34 x 60
  table_->setColumnCount(kColumnCount);
  connect(table_, &QTableWidget::cellChanged, this, [this](int, int) { tablere(0, 1); });
  auto on_click = [this](const char* name, std::function<void()> fn) {
    if (auto* b = w_.widget<QAbstractButton>(u(name))) connect(b, &QAbstractButton::clicked, this, [fn] { fn(); });
  };
  on_click("commandLinkButton_40", [this] { prref(); });
  on_click("commandLinkButton_42", [this] { prre(); });
  on_click("commandLinkButton_43", [this] { nex(); });
  on_click("commandLinkButton_44", [this] { nexf(); });
  on_click("commandLinkButton_71", [this] { fnc_changed("pdfid", 1, 0); });
}

JobList::~JobList() {
  if (poller_) {
    poller_->stop();
    poller_->wait();
  }
  calls_->wait_all();
}

void JobList::set_page(int page) {
  page_ = page;
  if (page_label_) page_label_->setText(QString::number(page_));
}

void JobList::tablere(int row, int mode, std::function<void()> after) {
  if (mode == 1) {
    if (tup_ == 1) write_back();
    return;
  }
  if (mode != 0) return;
  tup_ = 0;
  const int generation = ++reload_generation_;
  const bool lite = is_lite_mode;
  const SqlParams params = {user_id(), member(), static_cast<long long>((page_ - 1) * kRowsPerPage)};
  calls_->run<std::optional<GatewayAnswer>>(
      [lite, params] { return mysqll(lite ? sql::kJobPageLite : sql::kJobPageNormal, params); },
      [this, generation, row, after](std::optional<GatewayAnswer> rows) {
        if (generation != reload_generation_) return;  // a later reload is on its way
        if (!rows || !rows->is_array()) {
          log_error("작업 목록 조회 실패");
          tup_ = 1;
        } else {
          fill(*rows, row);
        }
        if (after) after();
        emit reloaded();
      });
}

void JobList::fill(const nlohmann::ordered_json& rows, int select_row) {
  tup_ = 0;
  table_->setSortingEnabled(false);
  table_->setUpdatesEnabled(false);
  table_->clearContents();
  table_->setRowCount(static_cast<int>(rows.size()));
  table_->setColumnCount(kColumnCount);
  table_->setHorizontalHeaderLabels({u("종류"), u("파일명"), u("단"), u("페이지"), u("작업용량"), u("작업id"), u("작업"), u("삭제")});
  const int widths[] = {20, 150, 20, 50, 60, 50, 50, 60};
  // A narrow column is at least as wide as its header's text in the font the list has.
  QHeaderView* header = table_->horizontalHeader();
  for (int c = 0; c < kColumnCount; ++c) table_->setColumnWidth(c, std::max(widths[c], header->sectionSizeHint(c)));
  // The file name takes the room the list has beyond the fixed columns.
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
  QStringList dates;
  shown_.clear();
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  int r = 0;
  for (const auto& job : rows) {
    ListedJob listed;
    listed.serial = text_of(job, "일련").toLongLong();
    listed.file_name = text_of(job, "파일명");
    listed.kind = text_of(job, "작업종류");
    listed.status = text_of(job, "오류");
    listed.pdfid = text_of(job, "pdfid");
    listed.row = r;
    dates << text_of(job, "작업일");

    QString picture;
    if (listed.kind == "pdf")
      picture = listed.status == u("완료") ? "pdf_f.png" : listed.status == u("삭제") ? "del.png" : "pdf.png";
    else if (listed.kind == u("이미지"))
      picture = listed.status == u("완료") ? u("이미지완.png") : listed.status == u("삭제") ? "del.png" : u("이미지.png");
    auto* mark = new QLabel;
    mark->setAlignment(Qt::AlignCenter);
    if (listed.kind == u("해독중") || listed.kind == u("이미지해독")) {
      mark->setMovie(recognising_);
      mark->setObjectName("recognising");
    } else if (!picture.isEmpty()) {
      mark->setPixmap(QPixmap(QString::fromStdString(resource_path(picture.toStdString())))
                          .scaled(17, 30, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      mark->setObjectName(picture);
    }
    table_->setItem(r, kKind, text_item(QString(), false));
    table_->setCellWidget(r, kKind, mark);
    QString pages = text_of(job, "페이지");
    if (pages.isEmpty()) pages = "0";
    table_->setItem(r, kName, text_item(listed.file_name, true));
    table_->setItem(r, kColumns, text_item(text_of(job, "단"), true));
    table_->setItem(r, kPages, text_item(pages, false));
    table_->setItem(r, kSize, text_item(with_commas(text_of(job, "작업용량")), false, right));
    table_->setItem(r, kSerial, text_item(QString::number(listed.serial), false, right));
    table_->setItem(r, kStatus, text_item(shown_status(listed.status), false, right));
    auto* del = new QPushButton(u("삭제"));
    // The row of the button at the moment it is pressed (the user may have sorted the list).
    const QString serial = QString::number(listed.serial);
    connect(del, &QPushButton::clicked, this, [this, serial] {
      for (int row = 0; row < table_->rowCount(); ++row)
        if (table_->item(row, kSerial) && table_->item(row, kSerial)->text() == serial) return bt_del(row);
    });
    table_->setCellWidget(r, kDelete, del);
    shown_.push_back(listed);
    ++r;
  }
  table_->setVerticalHeaderLabels(dates);
  if (shown_.empty()) {
    recognising_->stop();
  } else {
    recognising_->start();
  }
  tup_ = 1;
  if (!shown_.empty()) {
    table_->selectRow(std::min(std::max(select_row, 0), table_->rowCount() - 1));
    table_->setFocus();
  }
  // No column is sorted until the user asks for it.
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table_->setSortingEnabled(true);
  table_->setUpdatesEnabled(true);
}

std::vector<ListedJob> JobList::selected_jobs() const {
  std::vector<ListedJob> out;
  QList<int> rows;
  for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows << i.row();
  std::sort(rows.begin(), rows.end());
  for (int r : rows) {
    QTableWidgetItem* id = table_->item(r, kSerial);
    if (!id) continue;
    for (ListedJob job : shown_)
      if (job.serial == id->text().toLongLong()) {
        job.row = r;
        out.push_back(job);
      }
  }
  return out;
}

void JobList::write_back() {
  const int row = table_->currentRow();
  if (row < 0) return;
  QTableWidgetItem* id = table_->item(row, kSerial);
  QTableWidgetItem* name = table_->item(row, kName);
  QTableWidgetItem* columns = table_->item(row, kColumns);
  if (!id || !name || !columns) return;
  const long long serial = id->text().toLongLong();
  const std::string new_name = name->text().toStdString();
  const long long new_columns = columns->text().trimmed().toLongLong();
  const bool lite = is_lite_mode;
  const std::string uid = user_id();
  const long long number = member();
  enum class Outcome { Written, Deleted, Failed };
  calls_->run<Outcome>(
      [=] {
        auto found = mysqll(lite ? sql::kJobNameLite : sql::kJobNameNormal, {uid, number, serial});
        if (!found) return Outcome::Failed;
        if (found->is_array() && !found->empty() && text_of((*found)[0], "파일명") == u("삭제자료")) return Outcome::Deleted;
        return mysqll(sql::kRenameJob, {new_name, new_columns, uid, number, serial}) ? Outcome::Written : Outcome::Failed;
      },
      [this, row](Outcome o) {
        if (o == Outcome::Deleted) {
          w_.message(QMessageBox::Information, u("삭제자료"), u("삭제된 자료라 수정이 불가능 합니다."));
          tablere(row, 0);
        } else if (o == Outcome::Failed) {
          log_error("작업 이름 저장 실패");
          w_.message(QMessageBox::Warning, u("오류"), u("변경 내용을 서버에 저장하지 못했습니다. 잠시 후 다시 시도해주세요."));
          tablere(row, 0);
        }
      });
}

void JobList::bt_del(int row) {
  if (row < 0) return;
  QTableWidgetItem* name = table_->item(row, kName);
  QTableWidgetItem* id = table_->item(row, kSerial);
  if (!name || !id) return;
  if (name->text() == u("삭제자료")) {
    w_.message(QMessageBox::Information, u("삭제 안내"), u("이미 삭제된 자료입니다."));
    return;
  }
  const long long serial = id->text().toLongLong();
  const bool lite = is_lite_mode;
  const std::string uid = user_id();
  const long long number = member();
  calls_->run<QString>(
      [=]() -> QString {
        auto found = mysqll(lite ? sql::kJobForDeleteLite : sql::kJobForDelete, {uid, number, serial});
        if (!found || !found->is_array() || found->empty()) return u("삭제 대상을 찾지 못 했습니다.");
        const QString kind = text_of((*found)[0], "작업종류");
        if (kind == u("해독중") || kind == u("이미지해독")) return u("해독 중인 자료는 삭제가 불가능 합니다.");
        const std::string pdfid = text_of((*found)[0], "pdfid").toStdString();
        if (!pdfid.empty()) {
          const std::string failure = delete_stored_result(*service_settings(), pdfid);
          if (!failure.empty()) log_error("SFTP 삭제 오류: " + failure);
        }
        if (!mysqll(sql::kMarkJobDeleted, {serial})) return u("삭제하지 못했습니다. 잠시 후 다시 시도해주세요.");
        return u("정상적으로 삭제 되었습니다.");
      },
      [this](QString outcome) {
        w_.message(QMessageBox::Information, u("삭제 안내"), outcome);
        if (outcome == u("정상적으로 삭제 되었습니다.")) tablere(0, 0);
      });
}

void JobList::prref() {
  set_page(1);
  tablere(0, 0);
}

void JobList::prre() {
  if (page_ <= 1) return;
  set_page(page_ - 1);
  tablere(0, 0);
}

void JobList::nex() {
  set_page(page_ + 1);
  tablere(0, 0);
}

void JobList::nexf() {
  const bool lite = is_lite_mode;
  const SqlParams params = {user_id(), member()};
  calls_->run<int>(
      [lite, params] {
        auto rows = mysqll(lite ? sql::kJobCountLite : sql::kJobCountNormal, params);
        if (!rows || !rows->is_array() || rows->empty()) return 1;
        const long long count = text_of((*rows)[0], "c").toLongLong();
        return count <= 0 ? 1 : static_cast<int>((count + kRowsPerPage - 1) / kRowsPerPage);
      },
      [this](int last) {
        set_page(last);
        tablere(0, 0);
      });
}

bool JobList::poller_running() const { return poller_ && poller_->isRunning(); }

void JobList::restart_poller() {
  if (poller_running()) {
    poller_->stop();
    restart_pending_ = true;
    return;
  }
  start_poller();
}

void JobList::start_poller() {
  restart_pending_ = false;
  if (!session().signed_in() || session().고유번호 == 0) return;
  auto* p = new workingClass(session().id, session().고유번호);
  p->policy = poller_policy;
  connect(p, &workingClass::wor, this, &JobList::work_th, Qt::QueuedConnection);
  connect(p, &workingClass::worerr, this, &JobList::errinfo, Qt::QueuedConnection);
  connect(p, &QThread::finished, this, [this, p] {
    p->deleteLater();
    if (restart_pending_) start_poller();
  });
  poller_ = p;
  p->start();
}

void JobList::fnc_changed(const QString& text, int flag, int row) {
  auto enable_buttons = [this] {
    if (auto* b = w_.widget<QPushButton>("pushButton_15")) b->setEnabled(true);
    if (auto* b = w_.widget<QPushButton>("pushButton_7")) b->setEnabled(true);
  };
  try {
    if (flag == 1 && !text.contains(u("실패"))) {
      enable_buttons();
      tablere(0, 0);
      w_.setCursor(Qt::WaitCursor);
      if (text == "pdfid")
        restart_poller();
      else if (intake_)
        intake_->set_status(row, u("완료"));
    } else if (text.contains(u("실패"))) {
      if (intake_) {
        intake_->set_status(row, u("실패"));
        intake_->show_message(QString::number(row + 1) + u("행 ") + text);
      }
      enable_buttons();
    }
  } catch (const std::exception& e) {
    if (poller_) poller_->stop();
    w_.setCursor(Qt::ArrowCursor);
    log_error(std::string("fnc_changed 함수 오류 : ") + e.what());
    QMessageBox box(QMessageBox::Information, u("오류"), u("오류가 발생했습니다."), QMessageBox::NoButton, &w_);
    QPushButton* retry = box.addButton(u("다시 시도"), QMessageBox::AcceptRole);
    QPushButton* report = box.addButton(u("오류 신고"), QMessageBox::ActionRole);
    box.addButton(u("취소"), QMessageBox::RejectRole);
    run_message_box(box);
    if (box.clickedButton() == report) {
      const std::string body = std::string("fnc_changed 실행 중 오류. ") + e.what();
      for (const auto& extension : w_.extensions())
        if (extension->send_error_report(w_, body)) break;
    }
    enable_buttons();
    if (box.clickedButton() == retry) QTimer::singleShot(0, this, [this, flag, row] { fnc_changed("pdfid", flag, row); });
  }
  w_.setCursor(Qt::ArrowCursor);
  if (intake_) intake_->pdfupb_reset();
}

void JobList::errinfo(const QString& text) { w_.message(QMessageBox::Warning, u("오류"), text); }

void JobList::work_th(int code, const QString& key, const QString& text) {
  auto* automatic = w_.widget<QCheckBox>("checkBox_20");
  const bool auto_start = automatic && automatic->isChecked();
  if (code == 9) {
    if (!auto_start)
      w_.message(QMessageBox::Information, u("해독작업 완료"), u("파일 해독 작업이 완료되었습니다.<br> 이제 한글 작업을 가능합니다."));
  } else if (code == 3) {
    w_.message(QMessageBox::Warning, u("경고"), text);
    w_.show_page(Page::Job);
  } else if (code == 1) {
    w_.message(QMessageBox::Warning, u("경고"), text);
    w_.show_page(Page::Pdf);
  } else if (code == 2) {
    set_page(1);
    w_.show_page(Page::Job);
    tablere(0, 0, [this, key, auto_start] {
      if (!auto_start) return;
      for (int r = 0; r < table_->rowCount(); ++r) {
        QTableWidgetItem* id = table_->item(r, kSerial);
        if (id && id->text() == key) {
          table_->selectRow(r);
          start_conversion_hook()(w_);
          return;
        }
      }
    });
  }
  w_.setCursor(Qt::ArrowCursor);
  if (intake_) intake_->pdfupb_reset();
}

void JobList::setup_periodic_job_check() {
  if (pending_timer_) return;
  pending_timer_ = new QTimer(this);
  pending_timer_->setInterval(300000);
  connect(pending_timer_, &QTimer::timeout, this, &JobList::check_for_pending_jobs);
  pending_timer_->start();
}

void JobList::check_for_pending_jobs() {
  if (session().id.empty() || session().고유번호 == 0 || poller_running() || pending_check_running_) return;
  pending_check_running_ = true;
  const SqlParams params = {session().id, session().고유번호};
  calls_->run<std::optional<GatewayAnswer>>([params] { return mysqll(sql::kFirstPendingJob, params); },
                                            [this](std::optional<GatewayAnswer> rows) {
                                              pending_check_running_ = false;
                                              if (!rows) {
                                                log_error("pending_check: 서버 통신 중 오류 발생");
                                                return;
                                              }
                                              if (rows->is_array() && !rows->empty() && !poller_running())
                                                fnc_changed("pdfid", 1, 0);
                                            });
}

}  // namespace plimora::jobs
