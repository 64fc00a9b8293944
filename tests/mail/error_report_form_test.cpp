// The error-report form through the real window: choosing screenshots, the thumbnail strip,
// what will be sent, sending to the support mailbox through the back end, and the start-up
// error dialog's report.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <cstdlib>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "accounts/session.h"
#include "app/window_class.h"
#include "app/window_extension.h"
#include "core/log.h"
#include "mail/error_report_form.h"
#include "mail/mail_window.h"
#include "service/config_secure.h"
#include "service/gateway_client.h"
#include "service/service_settings.h"
#include "tests/app/test_support.h"
#include "tests/backend/backend_deployment.h"
#include "tests/mail/mailbox_server.h"

namespace plimora {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::string kSupport = "support@plimora.test";

struct Shown {
  QMessageBox::Icon icon;
  QString title;
  QString text;
};

class ErrorReportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clear_window_extensions();
    register_mail_extension();
  }
  static void TearDownTestSuite() { clear_window_extensions(); }

  void SetUp() override {
    dir_ = backend_test::make_temp_dir("plimora-report");
    relay_ = std::make_unique<mail_test::MailboxServer>();
    deployment_ = std::make_unique<backend_test::Deployment>(
        "sqlite", json{{"links", {{"support_email", kSupport}}},
                       {"mail",
                        {{"smtp",
                          {{"host", "127.0.0.1"},
                           {"port", relay_->port()},
                           {"user", mail_test::kSmtpUser},
                           {"password", mail_test::kSmtpPassword},
                           {"ca_file", relay_->ca_file()}}}}}});
    // The client's settings: no mail account of its own, the endpoint of the back end.
    const std::string table = dir_ + "/secure_config.json";
    std::ofstream(table) << json{{"FTPUR", "127.0.0.1:" + std::to_string(deployment_->backend().port())},
                                 {"EMAIL_API_KEY", backend_test::kMailKey},
                                 {"SUPPORT_EMAIL", kSupport}}
                                .dump();
    config_secure::reset_for_tests();
    config_secure::set_token_table_path(table);
    ServiceSettings settings;
    settings.ca_file = deployment_->ca_file();
    set_service_settings(settings);
    start_session(Session{"kim", 7, std::string(64, 'e'), "kim@plimora.test", "", ""});

    window_ = std::make_unique<WindowClass>();
    window_->set_message_box([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
      shown_.push_back({icon, title, text});
    });
    form_ = error_report_form(*window_);
    ASSERT_NE(form_, nullptr);
    form_->choose_files = [this](QWidget*, const QString& title, const QString& filter) {
      titles_.push_back(title);
      filters_.push_back(filter);
      return next_choice_;
    };
  }
  void TearDown() override {
    if (auto* c = mail_controller(*window_)) c->wait_for_workers();
    window_.reset();
    start_session(Session{});
    config_secure::reset_for_tests();
    set_service_settings(ServiceSettings{});
    deployment_.reset();
    relay_.reset();
    fs::remove_all(dir_);
  }

  QString image(const std::string& name) {
    return QString::fromStdString(mail_test::write_png(dir_ + "/" + name, 120, 90));
  }
  QAbstractButton* attach() { return window_->widget<QAbstractButton>("commandLinkButton_39"); }
  QAbstractButton* send() { return window_->widget<QAbstractButton>("pushButton_27"); }
  QLabel* strip() { return window_->widget<QLabel>("label_thumbnails"); }
  QList<QWidget*> thumbnails() { return strip()->findChildren<QWidget*>(QRegularExpression("^thumbnail_\\d+$")); }
  // Waits for the mail's outcome (the worker has a time limit of its own on every step).
  bool wait_for_outcome() {
    QSignalSpy spy(mail_controller(*window_), &MailController::mail_outcome);
    if (spy.isEmpty() && !spy.wait(120000)) return false;
    return spy.front().at(0).toBool();
  }

  std::string dir_;
  std::unique_ptr<mail_test::MailboxServer> relay_;
  std::unique_ptr<backend_test::Deployment> deployment_;
  std::unique_ptr<WindowClass> window_;
  ErrorReportForm* form_ = nullptr;
  std::vector<Shown> shown_;
  QStringList next_choice_;
  QStringList titles_, filters_;
};

TEST_F(ErrorReportTest, OpeningTheFormFillsItsTexts) {
  window_->run_handler("errr");
  EXPECT_EQ(window_->current_page(), Page::Inquiry);
  EXPECT_EQ(window_->widget<QLabel>("label_inquiry_heading")->text(), QString::fromUtf8("문의 및 오류신고"));
  EXPECT_EQ(window_->widget<QLabel>("label_inquiry_section")->text(), QString::fromUtf8("- 오류 사항"));
  EXPECT_EQ(window_->widget<QLabel>("label_inquiry_name")->text(), "kim");
  EXPECT_EQ(window_->widget<QLabel>("label_inquiry_email")->text(), "kim@plimora.test");
  EXPECT_TRUE(window_->widget<QTextEdit>("textEdit_inquiry")->toPlainText().startsWith(QString::fromUtf8("오류내용 :")));
  EXPECT_EQ(send()->text(), QString::fromUtf8("오류 신고하기"));
  EXPECT_EQ(attach()->text(), QString::fromUtf8("첨부파일(이미지만 가능)"));
  EXPECT_EQ(strip()->text(), QString::fromUtf8("첨부된 이미지가 여기에 표시됩니다"));
}

TEST_F(ErrorReportTest, ChoosingRemovingAndTheThumbnailStrip) {
  window_->run_handler("errr");
  // Seven files: one warning, the first five stay.
  for (int i = 0; i < 7; ++i) next_choice_ << image("shot" + std::to_string(i) + ".png");
  attach()->click();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, QString::fromUtf8("파일 개수 제한"));
  EXPECT_EQ(titles_.front(), QString::fromUtf8("이미지선택 (최대 5개)"));
  EXPECT_EQ(form_->selection(), next_choice_.mid(0, 5));
  EXPECT_EQ(thumbnails().size(), 5);
  EXPECT_EQ(attach()->text(), QString::fromUtf8("5개의 이미지 선택됨"));
  EXPECT_EQ(strip()->height(), 130);

  // Only non-images: the earlier selection stays.
  std::ofstream(dir_ + "/a.txt") << "text";
  next_choice_ = QStringList{QString::fromStdString(dir_ + "/a.txt")};
  attach()->click();
  EXPECT_EQ(attach()->text(), QString::fromUtf8("이미지 파일만 가능합니다."));
  EXPECT_EQ(form_->selection().size(), 5);

  // Names of 13 characters are shortened, of 12 shown whole.
  next_choice_ = QStringList{image("abcdefgh.png"), image("abcdefghi.png")};
  attach()->click();
  auto names = strip()->findChildren<QLabel*>("thumbnail_name");
  ASSERT_EQ(names.size(), 2);
  EXPECT_EQ(names[0]->text(), "abcdefgh.png");
  EXPECT_EQ(names[1]->text(), "abcdefghi...");
  auto* picture = strip()->findChildren<QLabel*>("thumbnail_image").front();
  EXPECT_EQ(picture->size(), QSize(80, 80));
  EXPECT_FALSE(picture->pixmap(Qt::ReturnByValue).isNull());

  // The remove buttons.
  strip()->findChildren<QPushButton*>("thumbnail_remove").front()->click();
  EXPECT_EQ(form_->selection(), QStringList{next_choice_[1]});
  EXPECT_EQ(attach()->text(), "abcdefghi.png");
  strip()->findChildren<QPushButton*>("thumbnail_remove").front()->click();
  EXPECT_TRUE(form_->selection().isEmpty());
  EXPECT_EQ(attach()->text(), QString::fromUtf8("이미지 파일을 선택하세요"));
  EXPECT_EQ(strip()->text(), QString::fromUtf8("첨부된 이미지가 여기에 표시됩니다"));
  EXPECT_TRUE(thumbnails().isEmpty());
}

TEST_F(ErrorReportTest, TheReportArrivesWithTwoScreenshotsAndTheCleanedLogAndTheSelectionIsCleared) {
  log_error("로그인 실패 kim@plimora.test token=" + std::string(64, 'e') + " /home/kim/secret/a.pdf");
  window_->run_handler("errr");
  window_->widget<QTextEdit>("textEdit_inquiry")->setPlainText(QString::fromUtf8("오류내용 : 변환 버튼이 멈춥니다"));
  next_choice_ = QStringList{image("first.png"), image("second.png")};
  attach()->click();

  // The user sees what will be sent.
  auto* summary = window_->widget<QLabel>("label_report_contents");
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->text().contains(QString::fromUtf8("이미지 2개")));
  const QString preview = form_->preview_text();
  EXPECT_TRUE(preview.contains(QString::fromStdString(kSupport)));
  EXPECT_TRUE(preview.contains("first.png"));
  EXPECT_TRUE(preview.contains(QString::fromUtf8("변환 버튼이 멈춥니다")));
  EXPECT_TRUE(preview.contains(QString::fromUtf8("로그인 실패")));
  EXPECT_FALSE(preview.contains(QString::fromStdString(std::string(64, 'e'))));
  EXPECT_FALSE(preview.contains("/home/kim"));

  if (const char* shots = std::getenv("PLIMORA_SCREENSHOT_DIR")) {
    window_->resize(1100, 800);
    window_->show();
    QApplication::processEvents();
    window_->grab().save(QString::fromUtf8(shots) + "/mail-01-error-report.png");
    form_->preview_text();
    summary->linkActivated("#preview");
    if (auto* preview = window_->findChild<QWidget*>("dialog_report_preview")) {
      QApplication::processEvents();
      preview->grab().save(QString::fromUtf8(shots) + "/mail-02-what-is-sent.png");
      preview->close();
    }
  }
  send()->click();
  EXPECT_FALSE(send()->isEnabled());
  EXPECT_EQ(send()->text(), QString::fromUtf8("발송 중..."));
  ASSERT_TRUE(wait_for_outcome()) << testing::log_text();
  EXPECT_TRUE(send()->isEnabled());
  EXPECT_EQ(send()->text(), QString::fromUtf8("오류 신고하기"));
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back().title, QString::fromUtf8("오류신고"));
  EXPECT_EQ(window_->current_page(), Page::Main);

  ASSERT_EQ(relay_->count(), 1u);
  json m = relay_->message(1);
  EXPECT_EQ(m["rcpt_to"], kSupport);
  EXPECT_EQ(m["subject"], "오류");
  EXPECT_NE(m["text"].get<std::string>().find("kim kim@plimora.test 회원이 오류신고가 들어왔습니다..오류내용 : 변환 버튼이 멈춥니다"),
            std::string::npos)
      << m["text"];
  ASSERT_EQ(m["attachments"].size(), 3u) << m.dump();
  const std::string sent_log = m["attachments"][0]["text"];
  EXPECT_NE(sent_log.find("로그인 실패"), std::string::npos);
  EXPECT_EQ(sent_log.find(std::string(64, 'e')), std::string::npos);
  EXPECT_EQ(sent_log.find("kim@plimora.test"), std::string::npos);
  EXPECT_EQ(sent_log.find("/home/kim"), std::string::npos);
  EXPECT_EQ(m["attachments"][1]["filename"], "first.png");
  EXPECT_EQ(m["attachments"][2]["filename"], "second.png");
  // Delivered screenshots are not kept for the next report.
  EXPECT_TRUE(form_->selection().isEmpty());
  EXPECT_TRUE(thumbnails().isEmpty());
}

TEST_F(ErrorReportTest, AFailedReportNamesTheSupportAddressAndKeepsTheScreenshots) {
  deployment_->backend().kill_hard();  // down, as after a crash
  window_->run_handler("errr");
  next_choice_ = QStringList{image("kept.png")};
  attach()->click();
  send()->click();
  EXPECT_FALSE(wait_for_outcome());
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back().title, QString::fromUtf8("이메일 발송 오류"));
  EXPECT_TRUE(shown_.back().text.contains(QString::fromStdString(kSupport) + QString::fromUtf8(" 로 메일을 보내주시면")));
  EXPECT_TRUE(shown_.back().text.contains(QString::fromUtf8("이메일 발송 방식이 실패했습니다.")));
  EXPECT_EQ(form_->selection().size(), 1);
  EXPECT_TRUE(send()->isEnabled());
  EXPECT_EQ(relay_->count(), 0u);
}

TEST_F(ErrorReportTest, TheStartUpDialogSaysSentOnlyWhenTheReportWasSent) {
  for (bool up : {true, false}) {
    if (!up) deployment_->backend().kill_hard();  // down, as after a crash
    shown_.clear();
    // The dialog's "오류 신고"; every later box is recorded.
    window_->set_message_box([this](QMessageBox& box) {
      for (QAbstractButton* b : box.buttons())
        if (b->text() == QString::fromUtf8("오류 신고")) {
          b->click();
          return;
        }
      shown_.push_back({box.icon(), box.windowTitle(), box.text()});
    });
    window_->handle_initialization_error("boom");
    ASSERT_EQ(shown_.size(), 1u) << up;
    EXPECT_EQ(shown_[0].title, QString::fromUtf8("오류"));
    if (up) {
      EXPECT_EQ(shown_[0].text, QString::fromUtf8("오류 정보가 전송되었습니다. 빠른 확인을 하도록 하겠습니다."));
      ASSERT_EQ(relay_->count(), 1u);
      EXPECT_NE(relay_->message(1)["text"].get<std::string>().find("메인 화면 실행 중 오류. boom"), std::string::npos);
    } else {
      EXPECT_EQ(shown_[0].icon, QMessageBox::Warning);
      EXPECT_TRUE(shown_[0].text.contains(QString::fromUtf8("보내지 못했습니다")));
      EXPECT_EQ(relay_->count(), 1u);
    }
  }
}

}  // namespace
}  // namespace plimora
