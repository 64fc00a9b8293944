#include "jobs/app_modes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

#include "accounts/session.h"
#include "app/tab_styles.h"
#include "app/window_class.h"
#include "core/app_mode.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "jobs/threaded_calls.h"
#include "service/statements.h"

namespace plimora::jobs {

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
QString res(const char* name) { return QString::fromStdString(resource_path(name)); }
}  // namespace

QString mode_button_style(bool lite, bool start_button) {
  const QString base = lite ? u("QPushButton { background-color: #E8F5E8; color: #006400; border: 2px solid #90EE90; "
                                "border-radius: 6px; padding: 8px 16px; font-weight: bold; font-size: 12px; } "
                                "QPushButton:hover { background-color: #90EE90; color: #004000; } "
                                "QPushButton:pressed { background-color: #7FDD7F; }")
                            : u("QPushButton { background-color: #F0F8FF; color: #000080; border: 2px solid #87CEEB; "
                                "border-radius: 6px; padding: 8px 16px; font-weight: bold; font-size: 12px; } "
                                "QPushButton:hover { background-color: #87CEEB; color: #000040; } "
                                "QPushButton:pressed { background-color: #6BB6FF; }");
  if (!start_button) return base;
  return base + u(" QPushButton:disabled { background-color: #F0F0F0; color: #A0A0A0; border: 2px solid #D0D0D0; }");
}

QString mode_label_style(bool lite) {
  return lite ? u("QLabel { color: #006400; font-weight: bold; font-size: 11px; background-color: #E8F5E8; "
                  "border: 2px solid #90EE90; border-radius: 4px; padding: 4px 8px; }")
              : u("QLabel { color: #000080; font-weight: bold; font-size: 11px; background-color: #F0F8FF; "
                  "border: 2px solid #87CEEB; border-radius: 4px; padding: 4px 8px; }");
}

QString mode_first_tab_style(bool lite) {
  return lite ? u(" QTabWidget#tabWidget > QTabBar::tab:first { background: #E8F5E8; color: #006400; font-weight: bold; "
                  "border: 2px solid #90EE90; border-radius: 4px; padding: 8px 12px; margin: 2px; } "
                  "QTabWidget#tabWidget > QTabBar::tab:first:selected { background: #90EE90; color: #004000; }")
              : u(" QTabWidget#tabWidget > QTabBar::tab:first { background: #F0F8FF; color: #000080; font-weight: bold; "
                  "border: 2px solid #87CEEB; border-radius: 4px; padding: 8px 12px; margin: 2px; } "
                  "QTabWidget#tabWidget > QTabBar::tab:first:selected { background: #87CEEB; color: #000040; }");
}

AppModes::AppModes(WindowClass& window, GatewayQuery query)
    : window_(window), query_(std::move(query)), calls_(std::make_unique<ThreadedCalls>(this)) {}

AppModes::~AppModes() { calls_->wait_all(); }

bool AppModes::toggle_mode() {
  const bool lite = !is_lite_mode.load();
  is_lite_mode = lite;
  return lite;
}

void AppModes::setup_mode_toggle() {
  try {
    if (QAction* entry = window_.action("actionada"))
      connect(entry, &QAction::triggered, this, [this] { toggle_application_mode(); });
    window_.apply_mode_appearance();
    update_tab_settings();
  } catch (const std::exception& e) {
    log_error(std::string("모드 전환 메뉴 설정 오류: ") + e.what());
  }
}

void AppModes::toggle_application_mode() {
  const bool lite = toggle_mode();
  window_.apply_mode_appearance();  // title, icon, menu entry
  update_button_texts();
  update_tab_settings();
  window_.run_handler("update_event_image");
  if (session().signed_in() && session().고유번호 != 0) {
    try {
      if (reload_job_list) reload_job_list();
    } catch (const std::exception& e) {
      log_error(std::string("테이블 새로고침 중 오류: ") + e.what());
    }
  }
  save_user_mode();
  window_.message(QMessageBox::Information, u("모드 전환"),
                  (lite ? u("Lite 모드로 전환되었습니다.") : u("일반 모드로 전환되었습니다.")) + "\n");
}

void AppModes::update_button_texts() {
  const bool lite = is_lite_mode.load();
  const QIcon icon(res(lite ? "Plimora_lite.png" : "kelo.ico"));
  for (const char* name : {"commandLinkButton_38", "main1", "main3", "main4", "main6", "main7"})
    if (auto* b = window_.widget<QAbstractButton>(u(name))) {
      b->setText(lite ? u("Plimora_lite") : u("Plimora"));
      b->setIcon(icon);
    }
  if (auto* b = window_.widget<QAbstractButton>("commandLinkButton_72"))
    b->setText(lite ? u("Plimoralite 작동 테스트") : u("Plimora 작동 테스트"));
  if (auto* b = window_.widget<QAbstractButton>("pushButton_2")) {
    b->setText(lite ? u("파일 업로드 (Lite 모드)") : u("파일 업로드 (일반 모드)"));
    b->setStyleSheet(mode_button_style(lite, false));
  }
  if (auto* b = window_.widget<QAbstractButton>("pushButton_7")) {
    b->setText(lite ? u("선택된 한글 작업 (Lite 모드)") : u("선택된 한글 작업 (일반 모드)"));
    b->setStyleSheet(mode_button_style(lite, true));
  }
  if (auto* l = window_.widget<QLabel>("label_123")) {
    l->setText(lite ? u("현재 모드는 수식이 미지원되는 Plimora lite 모드입니다.")
                    : u("현재 모드는 수식까지 지원되는 Plimora 일반 모드입니다."));
    l->setStyleSheet(mode_label_style(lite));
  }
}

void AppModes::update_tab_settings() {
  try {
    const bool lite = is_lite_mode.load();
    if (QTabWidget* tabs = window_.main_tabs()) {
      tabs->setTabText(0, lite ? u("Plimora lite 모드") : u("Plimora 일반모드"));
      if (tabs->currentIndex() != 1) tabs->setStyleSheet(generic_tab_style(tabs->objectName()) + mode_first_tab_style(lite));
    }
    if (QTabWidget* settings = window_.settings_tabs()) {
      settings->setStyleSheet(generic_tab_style(settings->objectName()));
      if (settings->count() > 2) {
        if (lite && settings->currentIndex() == 2) settings->setCurrentIndex(0);
        settings->setTabVisible(2, !lite);
      }
    }
    if (QAction* a = window_.action("actionhwpa")) a->setVisible(!lite);
  } catch (const std::exception& e) {
    log_error(std::string("탭 설정 업데이트 중 오류: ") + e.what());
  }
}

void AppModes::update_ui_for_loaded_mode() {
  try {
    const bool lite = is_lite_mode.load();
    // Title and menu entry; the icon stays until the next switch.
    window_.setWindowTitle(WindowClass::window_title_for_mode(lite));
    if (QAction* entry = window_.action("actionada"))
      entry->setText(lite ? u("일반 모드로 전환") : u("Lite 모드로 전환"));
    update_button_texts();
    update_tab_settings();
  } catch (const std::exception& e) {
    log_error(std::string("로드된 모드 UI 업데이트 오류: ") + e.what());
  }
}

void AppModes::save_user_mode() {
  const Session& s = session();
  if (!s.signed_in() || s.고유번호 == 0) {
    log_error("로그인 정보 없음 - 모드 저장 불가");
    return;
  }
  const std::string mode = is_lite_mode.load() ? "lite" : "normal";
  GatewayQuery query = query_;
  const std::string id = s.id;
  const long long number = s.고유번호;
  calls_->run(
      [query, mode, id, number] {
        try {
          return query(sql::kSetMode, {mode, id, number}).has_value();
        } catch (const std::exception& e) {
          log_error(std::string("사용자 모드 저장 오류: ") + e.what());
          return false;
        }
      },
      [](bool) {});
}

bool AppModes::apply_stored_mode(const std::string& stored) {
  const bool before = is_lite_mode.load();
  if (stored == "lite") is_lite_mode = true;
  else if (stored == "normal") is_lite_mode = false;
  return is_lite_mode.load() != before;
}

void AppModes::load_user_mode(std::function<void()> done) {
  const Session& s = session();
  if (!s.signed_in() || s.고유번호 == 0) {
    log_warning("로그인 정보 없음 - 모드 로드 불가");
    if (done) done();
    return;
  }
  GatewayQuery query = query_;
  const std::string id = s.id;
  const long long number = s.고유번호;
  calls_->run(
      [query, id, number]() -> std::optional<std::string> {
        try {
          const auto answer = query(sql::kModeOfMember, {id, number});
          if (const GatewayAnswer* row = first_row(answer)) return column_text(*row, "모드");
        } catch (const std::exception& e) {
          log_error(std::string("사용자 모드 로드 오류: ") + e.what());
        }
        return std::nullopt;
      },
      [this, done](std::optional<std::string> stored) {
        if (stored) {
          const bool changed = apply_stored_mode(*stored);
          update_ui_for_loaded_mode();
          // The first list was loaded for the mode of before; show the stored mode's jobs.
          if (changed && reload_job_list) reload_job_list();
        }
        update_button_texts();
        if (done) done();
      });
}

void AppModes::finish_calls() {
  while (calls_->busy()) {
    calls_->wait_all();
    QCoreApplication::sendPostedEvents(this);
  }
  QCoreApplication::sendPostedEvents(this);
}

}  // namespace plimora::jobs
