#include "mail/error_report_form.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "accounts/session.h"
#include "app/window_class.h"
#include "core/log.h"
#include "mail/mail_job.h"
#include "mail/mail_settings.h"
#include "mail/mail_window.h"
#include "mail/report_log.h"

namespace plimora {

namespace {

constexpr char kFormName[] = "plimora_error_report_form";
constexpr int kMaxScreenshots = 5;
const char* const kPlaceholder = "첨부된 이미지가 여기에 표시됩니다";

QString u(const char* text) { return QString::fromUtf8(text); }

// An image of a format Qt recognises and can read.
bool opens_as_image(const QString& path) {
  QImageReader reader(path);
  return reader.canRead() && !reader.format().isEmpty();
}

QString short_name(const QString& name) { return name.size() > 12 ? name.left(9) + "..." : name; }

}  // namespace

ErrorReportForm::ErrorReportForm(WindowClass& window) : QObject(&window), window_(window) {
  setObjectName(kFormName);
  choose_files = [](QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
  };
  if (auto* attach = window_.widget<QAbstractButton>("commandLinkButton_39"))
    connect(attach, &QAbstractButton::clicked, this, [this] { dirfind(); });
  if (auto* send = window_.widget<QAbstractButton>("pushButton_27"))
    connect(send, &QAbstractButton::clicked, this, [this] {
      mail(QString::fromStdString(support_address()), u(kErrorReportSubject), Page::Main, u(kErrorReportSubject));
    });
  // What will be sent, under the strip; the link shows it whole.
  auto* page = window_.widget<QWidget>("page_inquiry");
  auto* strip = window_.widget<QLabel>("label_thumbnails");
  if (page && strip) {
    summary_ = new QLabel(page);
    summary_->setObjectName("label_report_contents");
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::RichText);
    summary_->setStyleSheet("color:#555; font-size:11px;");
    connect(summary_, &QLabel::linkActivated, this, [this] { show_preview(); });
    if (auto* layout = qobject_cast<QBoxLayout*>(page->layout())) {
      int at = layout->indexOf(strip);
      layout->insertWidget(at >= 0 ? at + 1 : layout->count(), summary_);
    }
  }
  // The mail's outcome: the screenshots are not kept once they reached the support mailbox.
  if (MailController* c = mail_controller(window_))
    connect(c, &MailController::mail_outcome, this, [this](bool ok, const QString& subject) {
      if (!ok || subject != u(kErrorReportSubject) || selection_.isEmpty()) return;
      selection_.clear();
      clear_thumbnails();
      if (auto* attach = window_.widget<QAbstractButton>("commandLinkButton_39"))
        attach->setText(u("첨부파일(이미지만 가능)"));
      update_contents_summary();
    });
}

ErrorReportForm* error_report_form(WindowClass& window) {
  return window.findChild<ErrorReportForm*>(kFormName, Qt::FindDirectChildrenOnly);
}

void ErrorReportForm::errr() {
  if (auto* send = window_.widget<QAbstractButton>("pushButton_27")) {
    send->setCursor(Qt::PointingHandCursor);
    send->setText(u("오류 신고하기"));
    send->show();
  }
  if (auto* attach = window_.widget<QAbstractButton>("commandLinkButton_39")) {
    attach->setText(u("첨부파일(이미지만 가능)"));
    attach->show();
  }
  if (auto* l = window_.widget<QLabel>("label_inquiry_section")) l->setText(u("- 오류 사항"));
  if (auto* l = window_.widget<QLabel>("label_inquiry_heading")) l->setText(u("문의 및 오류신고"));
  if (auto* l = window_.widget<QLabel>("label_inquiry_explain"))
    l->setText(u("<br>      - 오류 내용을 말씀해 주시면 최대한 빠르게 <b>이메일</b>로 답변을 드리겠습니다."));
  if (auto* editor = window_.widget<QTextEdit>("textEdit_inquiry")) editor->setHtml(u("오류내용 : <br><br> <br><br>"));
  if (auto* l = window_.widget<QLabel>("label_inquiry_name")) l->setText(QString::fromStdString(session().id));
  if (auto* l = window_.widget<QLabel>("label_inquiry_email")) l->setText(QString::fromStdString(session().emm));
  if (!selection_.isEmpty()) {
    update_image_thumbnails();
    set_attach_text_for_selection();
  }
  update_contents_summary();
  window_.show_page(Page::Inquiry);
}

void ErrorReportForm::set_attach_text_for_selection() {
  auto* attach = window_.widget<QAbstractButton>("commandLinkButton_39");
  if (!attach) return;
  if (selection_.size() == 1)
    attach->setText(QFileInfo(selection_.front()).fileName());
  else
    attach->setText(QString::number(selection_.size()) + u("개의 이미지 선택됨"));
}

void ErrorReportForm::dirfind() {
  QStringList chosen =
      choose_files(&window_, u("이미지선택 (최대 5개)"), u("이미지 파일 (*.jpg *.jpeg *.png *.gif *.bmp *.tiff *.webp)"));
  if (chosen.isEmpty()) return;
  if (chosen.size() > kMaxScreenshots) {
    window_.message(QMessageBox::Warning, u("파일 개수 제한"), u("최대 5개의 이미지 파일만 선택할 수 있습니다."));
    chosen = chosen.mid(0, kMaxScreenshots);
  }
  QStringList kept;
  for (const QString& path : chosen)
    if (opens_as_image(path)) kept.push_back(path);
  if (kept.isEmpty()) {
    if (auto* attach = window_.widget<QAbstractButton>("commandLinkButton_39"))
      attach->setText(u("이미지 파일만 가능합니다."));
    return;
  }
  selection_ = kept;
  set_attach_text_for_selection();
  update_image_thumbnails();
  update_contents_summary();
}

void ErrorReportForm::update_image_thumbnails() {
  auto* strip = window_.widget<QLabel>("label_thumbnails");
  if (!strip) return;
  if (selection_.isEmpty()) {
    clear_thumbnails();
    return;
  }
  strip->setText(QString());
  strip->setFixedHeight(130);
  auto* layout = qobject_cast<QHBoxLayout*>(strip->layout());
  if (!layout) {
    delete strip->layout();
    layout = new QHBoxLayout(strip);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(10);
  }
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (int i = 0; i < selection_.size(); ++i) layout->addWidget(create_thumbnail_widget(selection_[i], i));
  layout->addStretch(1);
}

QWidget* ErrorReportForm::create_thumbnail_widget(const QString& path, int position) {
  auto* panel = new QWidget;
  panel->setObjectName(QString("thumbnail_%1").arg(position));
  panel->setMinimumSize(80, 100);
  panel->setMaximumSize(100, 120);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(2, 2, 2, 2);
  v->setSpacing(2);

  auto* picture = new QLabel(panel);
  picture->setObjectName("thumbnail_image");
  picture->setFixedSize(80, 80);
  picture->setAlignment(Qt::AlignCenter);
  QImageReader reader(path);
  // Large screenshots are decoded at thumbnail size straight away.
  const QSize full = reader.size();
  if (full.isValid() && (full.width() > 1024 || full.height() > 1024))
    reader.setScaledSize(full.scaled(512, 512, Qt::KeepAspectRatio));
  const QImage image = reader.read();
  if (image.isNull()) {
    picture->setText(u("이미지\n로드 실패"));
    picture->setStyleSheet("border: 1px solid #f00; background-color: #fee;");
  } else {
    picture->setPixmap(QPixmap::fromImage(image.scaled(78, 78, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    picture->setStyleSheet("border: 1px solid #ccc; background-color: #f9f9f9;");
  }
  v->addWidget(picture, 0, Qt::AlignCenter);

  auto* name = new QLabel(short_name(QFileInfo(path).fileName()), panel);
  name->setObjectName("thumbnail_name");
  name->setAlignment(Qt::AlignCenter);
  name->setMaximumHeight(15);
  name->setStyleSheet("font-size: 10px; color: #666;");
  v->addWidget(name);

  auto* remove = new QPushButton(QString::fromUtf8("×"), panel);
  remove->setObjectName("thumbnail_remove");
  remove->setMaximumSize(20, 20);
  remove->setStyleSheet(
      "QPushButton { background-color: #ff4444; color: white; border: none; border-radius: 10px; font-weight: bold; "
      "font-size: 12px; } QPushButton:hover { background-color: #ff6666; }");
  connect(remove, &QPushButton::clicked, this, [this, path] { remove_image_by_path(path); });
  v->addWidget(remove, 0, Qt::AlignCenter);
  return panel;
}

void ErrorReportForm::remove_image_by_path(const QString& path) {
  selection_.removeAll(path);
  if (!selection_.isEmpty()) {
    update_image_thumbnails();
    set_attach_text_for_selection();
  } else {
    clear_thumbnails();
    if (auto* attach = window_.widget<QAbstractButton>("commandLinkButton_39"))
      attach->setText(u("이미지 파일을 선택하세요"));
  }
  update_contents_summary();
}

void ErrorReportForm::clear_thumbnails() {
  auto* strip = window_.widget<QLabel>("label_thumbnails");
  if (!strip) return;
  if (QLayout* layout = strip->layout()) {
    while (QLayoutItem* item = layout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    delete layout;
  }
  strip->setMinimumHeight(20);
  strip->setMaximumHeight(30);
  strip->setText(u(kPlaceholder));
}

QString ErrorReportForm::report_body() const {
  const auto* name = window_.widget<QLabel>("label_inquiry_name");
  const auto* editor = window_.widget<QTextEdit>("textEdit_inquiry");
  return u("\n            ") + (name ? name->text() : QString()) + " " + QString::fromStdString(session().emm) +
         u(" 회원이 오류신고가 들어왔습니다..") + (editor ? editor->toPlainText() : QString()) + u("\n        ");
}

void ErrorReportForm::mail(const QString& to, const QString& subject, Page return_page, const QString& kind) {
  if (kind != u(kErrorReportSubject)) return;
  if (auto* send = window_.widget<QAbstractButton>("pushButton_27")) {
    send->setEnabled(false);
    send->setCursor(Qt::WaitCursor);
    send->setText(u("발송 중..."));
  }
  window_.setCursor(Qt::WaitCursor);
  if (!send_email(window_, to, subject, report_body(), selection_, return_page))
    log_error("오류 신고: 메일 발송 기능이 준비되지 않았습니다");
}

QString ErrorReportForm::preview_text() const {
  QString out = u("받는 사람: ") + QString::fromStdString(support_address()) + "\n" + u("제목: ") + u(kErrorReportSubject) +
                "\n\n" + u("[본문]") + "\n" + report_body().trimmed() + "\n\n" + u("[첨부 이미지]") + "\n";
  if (selection_.isEmpty()) out += u("(없음)\n");
  for (const QString& p : selection_) {
    QFileInfo info(p);
    out += "- " + info.fileName() + " (" + QString::number((info.size() + 1023) / 1024) + " KB)\n";
  }
  out += "\n" + u("[첨부 로그: Zibapp.log — 이번 실행의 기록만, 비밀번호·토큰·키는 지우고 메일 주소·경로·서버 응답은 가림]") + "\n";
  try {
    out += QString::fromStdString(report_log_from_file(log_path()));
  } catch (const std::exception& e) {
    out += u("(로그를 읽을 수 없습니다: ") + QString::fromUtf8(e.what()) + ")";
  }
  return out;
}

void ErrorReportForm::update_contents_summary() {
  if (!summary_) return;
  size_t log_bytes = 0;
  try {
    log_bytes = report_log_from_file(log_path()).size();
  } catch (...) {
  }
  summary_->setText(u("보내는 내용: 오류 내용, 이미지 ") + QString::number(selection_.size()) +
                    u("개, 이번 실행의 프로그램 기록 약 ") + QString::number((log_bytes + 1023) / 1024) +
                    u(" KB (비밀번호·토큰·키는 지우고, 메일 주소·경로·서버 응답은 가립니다) ") +
                    u("<a href=\"#preview\">보낼 내용 보기</a>"));
}

void ErrorReportForm::show_preview() {
  auto* dialog = new QDialog(&window_);
  dialog->setObjectName("dialog_report_preview");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(u("보낼 내용"));
  auto* v = new QVBoxLayout(dialog);
  auto* text = new QPlainTextEdit(preview_text(), dialog);
  text->setReadOnly(true);
  v->addWidget(text);
  auto* close = new QPushButton(u("닫기"), dialog);
  connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  v->addWidget(close, 0, Qt::AlignRight);
  dialog->resize(640, 480);
  dialog->show();
}

}  // namespace plimora
