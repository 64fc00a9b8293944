#include "selftest/self_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "accounts/session.h"
#include "accounts/sign_in_hooks.h"
#include "app/help_links.h"
#include "app/platform.h"
#include "jobs/service_environment.h"
#include "app/window_class.h"
#include "app/window_extension.h"
#include "automation/make_automation.h"
#include "core/app_mode.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "engine/hwpwork.h"
#include "mail/mail_job.h"
#include "mail/mail_settings.h"
#include "mail/mail_window.h"
#include "selftest/summary_mail.h"
#include "selftest/system_test_thread.h"
#include "service/gateway_client.h"
#include "service/https_downloader.h"
#include "service/service_settings.h"
#include "service/statements.h"

namespace plimora::selftest {

namespace {

constexpr char kObjectName[] = "plimora_self_test";
constexpr char kTestButton[] = "commandLinkButton_72";
QString u(const char* s) { return QString::fromUtf8(s); }

engine::JobOptions sample_options() {
  engine::JobOptions o;
  o.행수 = 0;
  o.pdfid = kSampleJobId;
  o.단 = 2;
  o.fontz = 10;
  o.시작페이지 = 1;
  o.끝페이지 = 1;
  o.미주 = 0;
  o.용지크기 = "b4";
  o.용지방향 = "세로";
  o.h단 = 2;
  o.파일명 = kSampleFileName;
  o.se = 0;
  o.수수 = 1;
  o.영수 = 1;
  o.글통 = 1;
  o.c8 = 1;
  o.기본글크 = 10;
  o.수1 = 2;
  o.수2 = 0;
  o.수3 = 0;
  o.손글 = true;
  o.이해d = 300;
  o.수식글꼴 = "HYhwpEQ";
  if (is_lite_mode.load()) {
    o.자동실행 = true;
    o.자동종료 = false;
    o.oen = true;
  } else {
    o.그중 = true;
    o.자동실행 = false;
    o.자동종료 = false;
    o.작업종류 = "pdf";
    o.oen = true;
    o.sp = true;
    o.rm = "[문서기준]";
    o.test = "test";
  }
  return o;
}

}  // namespace

SelfTest::SelfTest(WindowClass& window) : QObject(&window), window_(window) { setObjectName(kObjectName); }

SelfTest::~SelfTest() {
  if (thread_) {
    thread_->stop();
    thread_->wait();
  }
}

SelfTest* self_test_of(WindowClass& window) {
  return window.findChild<SelfTest*>(kObjectName, Qt::FindDirectChildrenOnly);
}

void SelfTest::run_system_test() {
  const QString email = QString::fromStdString(session().emm);
  QMessageBox ask(QMessageBox::Question, u("시스템 테스트"),
                  u("Plimora 시스템 테스트를 시작하시겠습니까?\n\n다음 항목들을 테스트합니다:\n• 서버 연결\n• 이메일 발송 기능\n"
                    "• HWP 실행 및 저장\n• 데이터베이스 연결\n\n테스트는 약 30초 소요되며, 완료 시 테스트 결과를 ") +
                      email + u("로 보내드립니다."),
                  QMessageBox::Yes | QMessageBox::No, &window_);
  ask.setDefaultButton(QMessageBox::Yes);
  window_.show_box(ask);
  if (ask.clickedButton() != ask.button(QMessageBox::Yes)) return;

  auto* box = new QMessageBox(QMessageBox::Information, u("시스템 테스트 진행중"), u("시스템 테스트를 진행중입니다..."),
                              QMessageBox::Close, &window_);
  box->setObjectName("selftest_progress");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->setInformativeText(u("잠시만 기다려주세요."));
  QPushButton* stop = box->addButton(u("중단"), QMessageBox::RejectRole);
  // With two rejecting buttons the box has no escape button of its own, and a box without one
  // refuses to close: the close button is it.
  box->setEscapeButton(box->button(QMessageBox::Close));
  disconnect(stop, nullptr, box, nullptr);
  connect(stop, &QPushButton::clicked, this, [this] { cancel(); });
  progress_ = box;
  box->show();
  box->setInformativeText(u("HWP 테스트 진행중..."));
  QApplication::processEvents();

  const QString hwp = run_hwp_test();

  auto* t = new SystemTestThread(email, QString::fromStdString(session().id), hwp, this);
  t->program_folder = QString::fromStdString(platform().program_dir());
  t->help_url = help_base_url();
  connect(t, &SystemTestThread::test_progress, this, &SelfTest::on_progress, Qt::QueuedConnection);
  connect(t, &SystemTestThread::test_finished, this, &SelfTest::on_finished, Qt::QueuedConnection);
  connect(t, &QThread::finished, t, &QObject::deleteLater);
  thread_ = t;
  if (prepare_thread) prepare_thread(*t);
  t->start();
}

QString SelfTest::run_hwp_test() {
  const QString file = u(kSampleFileName);
  try {
    std::optional<QString> outcome;
    std::unique_ptr<HttpsDownloader> downloader;
    std::unique_ptr<engine::hwpwork> worker;
    try {
      engine::ConversionEnvironment env;
      downloader = std::make_unique<HttpsDownloader>();
      env.make_automation = [] { return automation::make_automation(); };
      env.downloader = downloader.get();
      jobs::apply_service_settings(env, *service_settings());
      env.folders = engine::WorkerFolders::system();
      env.folders.program_dir = platform().program_dir();
      env.folders.desktop_dir = platform().desktop_dir();
      QFile sample(QString::fromStdString(resource_path(kSampleResultFile)));
      if (sample.open(QIODevice::ReadOnly)) {
        auto parsed = nlohmann::json::parse(sample.readAll().toStdString(), nullptr, false);
        if (!parsed.is_discarded()) env.local_result = parsed;
      }
      worker = std::make_unique<engine::hwpwork>(&window_, sample_options(), std::move(env));
      QEventLoop loop;
      connect(worker.get(), &engine::hwpwork::relu, &loop,
              [&](const QString& result, const QString&, const QString&, int) {
                outcome = result;
                loop.quit();
              });
      QTimer::singleShot(hwp_wait_ms, &loop, &QEventLoop::quit);
      worker->start();
      if (!outcome) loop.exec();
    } catch (const std::exception& e) {
      log_error(std::string("[메인 스레드] hwpwork 스레드 생성/실행 오류: ") + e.what());
      if (worker && worker->isRunning()) {
        worker->stop();
        worker->wait();
      }
      return u("❌ 실패 - hwpwork 오류: ") + QString::fromUtf8(e.what()).left(50) + "...";
    }
    if (worker->isRunning()) {
      worker->stop();
      // A worker inside an automation call is not killed; it is waited for to its end.
      if (!worker->wait(5000)) worker->wait();
    }
    if (!outcome) return u("❌ 실패 - HWP 테스트 타임아웃 (30초 초과)");
    return *outcome == u("성공") ? u("✅ 성공 - HWP 작업 완료 (파일: ") + file + ")"
                                 : u("❌ 실패 - HWP 작업 실패 (파일: ") + file + ")";
  } catch (const std::exception& e) {
    log_error(std::string("[메인 스레드] HWP 테스트 전체 오류: ") + e.what());
    return generic_failure(QString::fromUtf8(e.what()));
  }
}

void SelfTest::on_progress(const QString& name, const QString& state) {
  if (!progress_ || !progress_->isVisible()) return;
  if (state.contains(u("테스트 중")))
    progress_->setInformativeText(u("현재 진행: ") + name);
  else
    progress_->setInformativeText(u("완료: ") + name + " - " + state);
}

void SelfTest::log_results(const QString& text, int s, int f) {
  try {
    if (f == 0) {
      log_error("[시스템 테스트] 모든 테스트 성공 (" + std::to_string(s) + "/4)");
    } else {
      log_error("[시스템 테스트] 일부 테스트 실패 (성공: " + std::to_string(s) + "/4, 실패: " + std::to_string(f) + "/4)");
      QString joined = text;
      log_error("[시스템 테스트 상세 결과] " + joined.replace('\n', " | ").toStdString());
      for (const QString& line : text.split('\n'))
        if (line.contains(u("❌ 실패"))) log_error("[시스템 테스트 실패 항목] " + line.toStdString());
    }
  } catch (const std::exception& e) {
    log_error(std::string("시스템 테스트 결과 로깅 중 오류: ") + e.what());
  }
}

void SelfTest::on_finished(const QString& text) {
  if (progress_) progress_->close();
  const int s = count_successes(text);
  const int f = count_failures(text);
  log_results(text, s, f);
  if (s > 0) {
    try {
      if (session().signed_in()) mysqll(sql::kSetSelfTestDone, {session().id});
    } catch (const std::exception& e) {
      log_error(std::string("테스트 완료 상태 업데이트 오류: ") + e.what());
    }
    if (auto* b = window_.widget<QAbstractButton>(kTestButton)) {
      b->setStyleSheet(QString());
      b->setText(u("Plimora 작동 테스트"));
    }
  }
  QMessageBox box(f == 0 ? QMessageBox::Information : QMessageBox::Warning, u("시스템 테스트 결과"),
                  u("시스템 테스트가 완료되었습니다."), QMessageBox::NoButton, &window_);
  box.setDetailedText(text);
  QString detail = f == 0 ? u("완벽합니다! 시스템이 정상 작동합니다. (") + QString::number(s) + "/4)"
                          : u("일부 테스트가 실패했습니다. (성공: ") + QString::number(s) + u("/4, 실패: ") +
                                QString::number(f) + "/4)";
  // Only a summary that went out is said to have been mailed.
  const QString email = QString::fromStdString(session().emm);
  const bool mailed = text.contains(u("이메일 발송: ✅ 성공"));
  if (!email.isEmpty() && mailed) detail += u("\n\n📧 테스트 결과를 ") + email + u("로 발송했습니다.");
  if (!email.isEmpty() && !mailed) detail += u("\n\n📧 테스트 결과 메일을 보내지 못했습니다.");
  box.setInformativeText(detail);
  last_result_detail = detail;
  QPushButton* help = nullptr;
  if (f == 0) {
    box.addButton(QMessageBox::Ok);
  } else {
    box.setDefaultButton(box.addButton(QMessageBox::Ok));
    help = box.addButton(u("해결방법 보기"), QMessageBox::HelpRole);
  }
  emit results_shown(text);
  window_.show_box(box);
  if (help && box.clickedButton() == help) {
    try {
      window_.open_url(help_base_url());
    } catch (const std::exception& e) {
      log_error(std::string("웹사이트 열기 중 오류: ") + e.what());
    }
  }
  if (thread_) thread_->wait();
}

void SelfTest::cancel() {
  try {
    if (thread_ && thread_->isRunning()) {
      thread_->stop();
      thread_->wait(2000);
    }
    if (progress_) progress_->close();
    window_.message(QMessageBox::Information, u("테스트 중단"), u("시스템 테스트가 사용자에 의해 중단되었습니다."));
  } catch (const std::exception& e) {
    log_error(std::string("테스트 중단 중 오류: ") + e.what());
  }
}

void SelfTest::highlight_test_button() {
  auto* b = window_.widget<QAbstractButton>(kTestButton);
  if (!b) throw std::runtime_error("the self-test button is missing");
  b->setStyleSheet(
      "QAbstractButton { background-color: #ff6b6b; color: white; font-weight: bold; border: 2px solid #ff5252; "
      "border-radius: 5px; } QAbstractButton:hover { background-color: #ff5252; }");
  b->setText(u("시스템 테스트 (권장)"));
}

void SelfTest::check_system_test_needed() {
  try {
    long long jobs = 0;
    QString flag;
    if (auto a = mysqll(sql::kJobCountOfUser, {session().id}); a && a->is_array() && !a->empty()) {
      const auto& row = (*a)[0];
      if (row.contains("count")) jobs = row["count"].is_number() ? row["count"].get<long long>() : std::stoll(row["count"].get<std::string>());
    }
    if (auto a = mysqll(sql::kSelfTestOfMember, {session().id}); a && a->is_array() && !a->empty()) {
      const auto& row = (*a)[0];
      if (row.contains("테스트") && row["테스트"].is_string()) flag = QString::fromStdString(row["테스트"].get<std::string>());
    }
    if (jobs != 0 || flag == u("완료")) return;
    try {
      QMessageBox box(QMessageBox::Information, u("🔧 시스템 테스트 권장"),
                      u("Plimora를 처음 사용하시는 경우 시스템 테스트를 먼저 해보시기를 추천드립니다.!"), QMessageBox::NoButton,
                      &window_);
      box.setDetailedText(u("Plimora는 다운로드 폴더 등의 시스템폴더에서 비정상적으로 작동할 수 있습니다. \n"
                            "바탕화면 또는 제3의 폴더로 이동 후 실행해주세요.\n\n원활한 서비스 이용을 위해 시스템 테스트를 권장합니다.\n\n"
                            "테스트 항목:\n• SFTP 서버 연결 상태\n• 이메일 발송 기능\n• HWP(한글) 프로그램 연동\n• 데이터베이스 연결 상태\n\n"
                            "테스트는 약 30초 소요됩니다."));
      QPushButton* now = box.addButton(u("지금 테스트 하기"), QMessageBox::AcceptRole);
      box.addButton(u("나중에 하기"), QMessageBox::RejectRole);
      box.setDefaultButton(now);
      window_.show_box(box);
      const bool start = box.clickedButton() == now;
      try {
        highlight_test_button();
      } catch (const std::exception& e) {
        log_error(std::string("시스템 테스트 버튼 강조 오류: ") + e.what());
        QMessageBox failed(QMessageBox::Warning, u("오류"), u("로그인 중 오류가 발생했습니다."), QMessageBox::NoButton, &window_);
        QPushButton* retry = failed.addButton(u("다시 시도"), QMessageBox::AcceptRole);
        QPushButton* report = failed.addButton(u("오류 신고"), QMessageBox::ActionRole);
        window_.show_box(failed);
        if (failed.clickedButton() == retry) window_.show_page(Page::SignIn);
        if (failed.clickedButton() == report)
          send_email(window_, QString::fromStdString(support_address()), u(kErrorReportSubject),
                     u("로그인 중 오류. ") + QString::fromUtf8(e.what()));
      }
      if (start) run_system_test();
    } catch (const std::exception& e) {
      log_error(std::string("시스템 테스트 권장 메시지 표시 오류: ") + e.what());
    }
  } catch (const std::exception& e) {
    log_error(std::string("시스템 테스트 필요성 체크 오류: ") + e.what());
  }
}

namespace {

class SelfTestExtension : public WindowExtension {
 public:
  void setup_registration_ui(WindowClass& w) override {
    SelfTest* t = self_test_of(w);
    if (!t) t = new SelfTest(w);
    w.set_handler("run_system_test", [t] { t->run_system_test(); });
  }
};

}  // namespace

void register_selftest_extension() {
  register_window_extension([] { return std::make_unique<SelfTestExtension>(); });
  self_test_recommendation_hook() = [](WindowClass& w) {
    if (SelfTest* t = self_test_of(w)) t->check_system_test_needed();
  };
}

}  // namespace plimora::selftest
