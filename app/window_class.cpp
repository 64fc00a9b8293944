#include "app/window_class.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMovie>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QUiLoader>
#include <filesystem>
#include <stdexcept>

#include "app/blink_effect.h"
#include "app/exit_request.h"
#include "app/help_links.h"
#include "app/message_box.h"
#include "app/platform.h"
#include "app/tab_styles.h"
#include "app/temp_cleanup.h"
#include "core/safe_links.h"
#include "core/app_mode.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "core/version.h"

namespace plimora {

namespace fs = std::filesystem;

namespace {

QString res(const char* name) { return QString::fromStdString(resource_path(name)); }

std::string s(const QString& q) { return q.toStdString(); }

// The help article an image label opens when pressed.
constexpr char kHelpUrlProperty[] = "plimora_help_url";

void log_failure(const std::string& prefix, const std::exception& e) { log_error(prefix + e.what()); }

template <class T>
T* require(const WindowClass& w, const char* name) {
  T* found = w.widget<T>(QString::fromUtf8(name));
  if (!found) throw std::runtime_error(std::string("form has no ") + name);
  return found;
}

}  // namespace

WindowClass::WindowClass(QWidget* parent) : QMainWindow(parent) { build(); }

WindowClass::~WindowClass() = default;

void WindowClass::build() {
  // 1. State: no pending queries, intake flags off.
  is_uploading_pdf_ = false;
  is_err_ = false;
  initialized_ = false;
  extensions_ = make_window_extensions();
  try {
    // 2. Form, start page, arrow cursor.
    load_form();
    show_page(Page::Start);
    setCursor(Qt::ArrowCursor);
    // 3. Title and icon for the mode.
    apply_mode_appearance();
    // 4. Drops and hidden menu bar.
    setAcceptDrops(true);
    menuBar()->setVisible(false);
    // 5. Loading animation.
    setup_loading_animation();
    // 6. Wiring before sign-in.
    set_handler("firstwo", [this] { show_page(Page::Pdf); });
    set_handler("hwwin", [this] { show_page(Page::Job); });
    set_handler("workingg", [this] { show_page(Page::Working); });
    setup_basic_events();
    // 7. Mode entry.
    setup_mode_toggle();
    // 8. The rest of the start-up UI and the background queries.
    lazy_initialize();
    // 9. Periodic check for unfinished recognition jobs.
    for (auto& e : extensions_) e->setup_periodic_job_check(*this);
    // 10. Clean-up of old image folders, ten seconds from now.
    cleanup_timer_ = new QTimer(this);
    cleanup_timer_->setSingleShot(true);
    cleanup_timer_->setInterval(10000);
    connect(cleanup_timer_, &QTimer::timeout, this, &WindowClass::cleanup_temp_folders_async);
    cleanup_timer_->start();
    initialized_ = true;
  } catch (const std::exception& e) {
    log_failure("메인화면 오류 Login Error: ", e);
    handle_initialization_error(QString::fromUtf8(e.what()));
  }
}

void WindowClass::load_form() {
  QFile file(res("Plimora.ui"));
  if (!file.open(QFile::ReadOnly)) throw std::runtime_error("Plimora.ui: " + s(file.errorString()));
  QUiLoader loader;
  loader.setWorkingDirectory(QDir(QString::fromStdString(resource_dir())));
  std::unique_ptr<QWidget> form(loader.load(&file, nullptr));
  if (!form) throw std::runtime_error("Plimora.ui: " + s(loader.errorString()));
  auto* shell = qobject_cast<QMainWindow*>(form.get());
  if (!shell) throw std::runtime_error("Plimora.ui: the form is not a main window");

  setObjectName(shell->objectName());
  setStyleSheet(shell->styleSheet());
  setFont(shell->font());
  setMinimumSize(shell->minimumSize());
  resize(shell->size());
  for (QAction* a : shell->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) a->setParent(this);
  if (auto* bar = shell->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) setMenuBar(bar);
  if (auto* status = shell->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) setStatusBar(status);
  setCentralWidget(shell->takeCentralWidget());

  stack_ = require<QStackedWidget>(*this, "stackedWidget");
  main_tabs_ = require<QTabWidget>(*this, "tabWidget");
  settings_tabs_ = require<QTabWidget>(*this, "tabWidget_2");
  if (stack_->count() != kPageCount) throw std::runtime_error("Plimora.ui: the page stack must hold ten pages");
}

QAction* WindowClass::action(const QString& name) const {
  return findChild<QAction*>(name);
}

void WindowClass::show_page(Page page) {
  if (stack_) stack_->setCurrentIndex(static_cast<int>(page));
}

Page WindowClass::current_page() const {
  return stack_ ? static_cast<Page>(stack_->currentIndex()) : Page::Start;
}

QString WindowClass::window_title_for_mode(bool lite) {
  return QString::fromUtf8("Plimora25 통합버전 #") + QString::fromStdString(running_version()) + " - " +
         (lite ? QString::fromUtf8("Lite 모드") : QString::fromUtf8("일반 모드"));
}

void WindowClass::apply_mode_appearance() {
  const bool lite = is_lite_mode.load();
  setWindowTitle(window_title_for_mode(lite));
  setWindowIcon(QIcon(res(lite ? "Plimora_lite.png" : "kelo.ico")));
  if (QAction* mode = action("actionada"))
    mode->setText(lite ? QString::fromUtf8("일반 모드로 전환") : QString::fromUtf8("Lite 모드로 전환"));
}

void WindowClass::setup_loading_animation() {
  try {
    auto* label = require<QLabel>(*this, "label_loading");
    auto* movie = new QMovie(res("로딩.gif"), QByteArray(), this);
    if (!movie->isValid()) {
      delete movie;
      throw std::runtime_error("로딩.gif cannot be read");
    }
    movie->setScaledSize(QSize(50, 50));
    movie->setCacheMode(QMovie::CacheAll);
    label->setMovie(movie);
    movie->start();
    loading_movie_ = movie;
  } catch (const std::exception& e) {
    log_failure("로딩 애니메이션 설정 오류: ", e);
  }
}

void WindowClass::setup_basic_events() {
  auto on_click = [this](const char* name, std::function<void()> fn) {
    if (auto* b = widget<QAbstractButton>(QString::fromUtf8(name)))
      connect(b, &QAbstractButton::clicked, this, [fn = std::move(fn)] { fn(); });
  };
  for (const char* exit_button : {"commandLinkButton_18", "commandLinkButton_24"})
    on_click(exit_button, [this] { end_program(); });
  on_click("commandLinkButton_4", [this] { show_page(Page::SignUp); });
  on_click("commandLinkButton_3", [this] { show_page(Page::Recovery); });
  for (const char* back : {"commandLinkButton_33", "commandLinkButton_20"})
    on_click(back, [this] { show_page(Page::SignIn); });
  for (const char* back : {"commandLinkButton_23", "commandLinkButton_27"})
    on_click(back, [this] { show_page(signed_in_ ? Page::Main : Page::SignIn); });
  for (const char* site : {"commandLinkButton_32", "commandLinkButton_16"})
    on_click(site, [this] { open_url(website_url()); });
  on_click("commandLinkButton_47", [this] { open_url(help_article_url(55)); });
  on_click("btn_4", [this] { run_handler("loginb"); });
  if (auto* pw = widget<QLineEdit>("pw")) connect(pw, &QLineEdit::returnPressed, this, [this] { run_handler("loginb"); });
  on_click("commandLinkButton_50", [this] { run_handler("logout"); });
  on_click("pushButton_26", [this] { run_handler("pwck"); });
}

void WindowClass::setup_mode_toggle() {
  try {
    apply_mode_appearance();
    for (auto& e : extensions_) e->setup_mode_toggle(*this);
    for (auto& e : extensions_) e->update_tab_settings(*this);
  } catch (const std::exception& e) {
    log_failure("모드 전환 메뉴 설정 오류: ", e);
  }
}

void WindowClass::lazy_initialize() {
  try {
    setup_advanced_ui();
    for (auto& e : extensions_) e->load_initial_data_async(*this);
  } catch (const std::exception& e) {
    log_failure("지연 초기화 오류: ", e);
  }
}

void WindowClass::setup_advanced_ui() {
  try {
    for (auto& e : extensions_) e->setup_registration_ui(*this);
    setup_pdf_upload_buttons();
    setup_tab_styles();
  } catch (const std::exception& e) {
    log_failure("고급 UI 설정 오류: ", e);
  }
}

void WindowClass::setup_pdf_upload_buttons() {
  try {
    for (auto& e : extensions_) e->setup_pdf_upload_buttons(*this);
  } catch (const std::exception& e) {
    log_failure("PDF 업로드 버튼 설정 오류: ", e);
  }
}

void WindowClass::setup_tab_styles() {
  try {
    main_tabs_->setStyleSheet(generic_tab_style(main_tabs_->objectName()));
    settings_tabs_->setStyleSheet(generic_tab_style(settings_tabs_->objectName()));
    if (!tab_hook_connected_) {
      connect(main_tabs_, &QTabWidget::currentChanged, this, &WindowClass::on_tab_changed);
      tab_hook_connected_ = true;
    }
  } catch (const std::exception& e) {
    log_failure("탭 스타일 설정 오류: ", e);
  }
}

void WindowClass::on_tab_changed(int index) {
  try {
    if (index == 1) {
      main_tabs_->setStyleSheet(highlighted_tab_style(main_tabs_->objectName()));
      return;
    }
    main_tabs_->setStyleSheet(generic_tab_style(main_tabs_->objectName()));
    for (auto& e : extensions_) e->update_tab_settings(*this);
  } catch (const std::exception& e) {
    log_failure("탭 변경 처리 오류: ", e);
  }
}

void WindowClass::cleanup_temp_folders_async() { start_image_folder_cleanup_thread(); }

void WindowClass::handle_initialization_error(const QString& error) {
  QMessageBox box(QMessageBox::Information, QString::fromUtf8("메인화면 오류"),
                  QString::fromUtf8("메인 화면 실행 중 오류가 발생했습니다."), QMessageBox::NoButton, this);
  QPushButton* retry = box.addButton(QString::fromUtf8("다시 시도"), QMessageBox::AcceptRole);
  QPushButton* report = box.addButton(QString::fromUtf8("오류 신고"), QMessageBox::ActionRole);
  box.addButton(QString::fromUtf8("취소"), QMessageBox::RejectRole);
  show_box(box);
  if (box.clickedButton() == retry) {
    // Throw away what was built and start again from the first step.
    delete centralWidget();
    delete menuBar();
    for (QAction* a : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) delete a;
    delete loading_movie_;
    loading_movie_ = nullptr;
    delete cleanup_timer_;
    cleanup_timer_ = nullptr;
    stack_ = nullptr;
    main_tabs_ = settings_tabs_ = nullptr;
    tab_hook_connected_ = false;
    build();
    return;
  }
  if (box.clickedButton() == report) {
    log_error("id: " + s(widget<QLabel>("label_account_id") ? widget<QLabel>("label_account_id")->text() : QString()));
    const std::string body = "메인 화면 실행 중 오류. " + s(error);
    bool sent = false;
    for (auto& e : extensions_)
      if ((sent = e->send_error_report(*this, body))) break;
    // Only a report that went out is called sent.
    if (sent) {
      QMessageBox about(QMessageBox::NoIcon, QString::fromUtf8("오류"),
                        QString::fromUtf8("오류 정보가 전송되었습니다. 빠른 확인을 하도록 하겠습니다."), QMessageBox::Ok, this);
      about.setIconPixmap(windowIcon().pixmap(64, 64));
      show_box(about);
    } else {
      message(QMessageBox::Warning, QString::fromUtf8("오류"),
              QString::fromUtf8("오류 정보를 보내지 못했습니다. 네트워크 연결을 확인한 뒤 다시 실행해 주세요."));
    }
  }
  end_program();
}

void WindowClass::end_program() {
  // Also holds when the event loop has not started yet (the start-up error dialog).
  request_exit(0);
  close();
}

void WindowClass::setup_clickable_labels() {
  try {
    // A help site that is not https gives no links: said once, not once a label.
    const QString base = help_base_url();
    if (!is_https_link(s(base + "/0")))
      log_warning("도움말 주소(" + std::string(kHelpUrlKey) + ")가 https 주소가 아니어서 도움말 라벨에 링크를 걸지 않습니다: " +
                  s(base));
    for (const auto& [name, article] : help_label_articles()) {
      auto* label = widget<QLabel>(QString::fromUtf8(name));
      if (!label) continue;
      const QString url = help_article_url(article);
      const QPixmap picture = label->pixmap(Qt::ReturnByValue);
      if (!picture.isNull())
        setup_image_label_click(label, QString::fromUtf8(name), url);
      else
        setup_text_label_click(label, QString::fromUtf8(name), url);
    }
  } catch (const std::exception& e) {
    log_failure("클릭 가능한 라벨 설정 오류: ", e);
  }
}

void WindowClass::setup_text_label_click(QLabel* label, const QString& label_name, const QString& url) {
  try {
    const QString text = label->text();
    if (!text.startsWith("<a href") && !is_https_link(s(url))) return;
    if (!text.startsWith("<a href"))
      label->setText(QString("<a href=\"%1\" style=\"color:#2F6FB5; text-decoration:none;\">%2</a>")
                         .arg(url.toHtmlEscaped(), text));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(true);
    label->setCursor(Qt::PointingHandCursor);
  } catch (const std::exception& e) {
    log_error("텍스트 라벨 클릭 설정 오류 " + s(label_name) + ": " + e.what());
  }
}

void WindowClass::setup_image_label_click(QLabel* label, const QString& label_name, const QString& url) {
  try {
    if (!label->property(kHelpUrlProperty).isValid()) label->installEventFilter(this);
    label->setProperty(kHelpUrlProperty, url);
    label->setCursor(Qt::PointingHandCursor);
  } catch (const std::exception& e) {
    log_error("이미지 라벨 클릭 설정 오류 " + s(label_name) + ": " + e.what());
  }
}

bool WindowClass::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched->property(kHelpUrlProperty).isValid()) {
    try {
      open_url(watched->property(kHelpUrlProperty).toString());
    } catch (const std::exception& e) {
      log_error(s(watched->objectName()) + " 클릭 처리 오류: " + e.what());
    }
  }
  return QMainWindow::eventFilter(watched, event);  // the label's own behaviour runs as well
}

void WindowClass::dragEnterEvent(QDragEnterEvent* event) {
  for (auto& e : extensions_)
    if (e->drag_enter(*this, event)) return;
  event->ignore();
}

void WindowClass::dropEvent(QDropEvent* event) {
  for (auto& e : extensions_)
    if (e->drop(*this, event)) return;
  event->ignore();
}

void WindowClass::smart_navigate(std::optional<Page> page, std::optional<int> tab,
                                 const std::function<void()>& follow_up) {
  bool follow_up_started = false;
  try {
    if (page) show_page(*page);
    if (tab) {
      const Page now = current_page();
      if (now != Page::Main && now != Page::Account) show_page(Page::Main);
      main_tabs_->setCurrentIndex(*tab);
    }
    if (follow_up) {
      follow_up_started = true;
      follow_up();
    }
  } catch (const std::exception& e) {
    log_failure("스마트 네비게이션 오류: ", e);
    // The follow-up still runs, but only when it was not the one that failed.
    if (follow_up && !follow_up_started) {
      try {
        follow_up();
      } catch (...) {
      }
    }
  }
}

void WindowClass::goto_pdf_and_highlight_checkbox() {
  try {
    main_tabs_->setCurrentIndex(0);
    show_page(Page::Pdf);
    new BlinkEffect(require<QCheckBox>(*this, "checkBox_20"), checkbox_highlight_style(), kCheckboxBlinkMs, this);
  } catch (const std::exception& e) {
    log_failure("PDF 페이지 이동 및 체크박스 하이라이트 오류: ", e);
    show_page(Page::Pdf);
  }
}

void WindowClass::highlight_hwp_tab(int index, int n) {
  try {
    main_tabs_->setCurrentIndex(0);
    show_page(Page::Job);
    settings_tabs_->setCurrentIndex(index);
    QWidget* tab_page = settings_tabs_->widget(index);
    if (!tab_page) throw std::runtime_error("settings tab " + std::to_string(index + 1) + " is missing");
    highlight_tab_with_effect(tab_page, tab_page->objectName());
  } catch (const std::exception& e) {
    log_error("HWP 페이지 이동 및 tab_" + std::to_string(n) + " 하이라이트 오류: " + e.what());
    show_page(Page::Job);
  }
}

void WindowClass::goto_hwp_tab3_and_highlight() { highlight_hwp_tab(0, 3); }
void WindowClass::goto_hwp_tab4_and_highlight() { highlight_hwp_tab(1, 4); }
void WindowClass::goto_hwp_tab5_and_highlight() { highlight_hwp_tab(2, 5); }

void WindowClass::highlight_tab_with_effect(QWidget* tab_page, const QString& tab_name) {
  try {
    if (!tab_page) throw std::runtime_error("no tab page");
    new BlinkEffect(tab_page, tab_page_highlight_style(), kTabBlinkMs, this);
  } catch (const std::exception& e) {
    log_error("탭 " + s(tab_name) + " 하이라이트 효과 오류: " + e.what());
  }
}

void WindowClass::openfolder() {
  const QString info = QString::fromUtf8("위치: ");
  try {
    const fs::path program_folder = fs::u8path(platform().program_dir());
    const fs::path output = program_folder / fs::u8path("Plim완료");
    const fs::path desktop_output = fs::u8path(platform().desktop_dir()) / fs::u8path("Plim완료");
    auto open = [](const fs::path& folder) {
      const std::string error = platform().open_folder(folder.u8string());
      if (!error.empty()) throw std::runtime_error(error);
    };
    if (fs::exists(output)) {
      const std::string error = platform().open_folder(output.u8string());
      if (error.empty()) return;
      log_error("탐색기 실행 실패: " + error);
    }
    try {
      QString lowered = QString::fromStdString(program_folder.u8string()).toLower();
      if (lowered.contains("onedrive")) {
        fs::create_directories(desktop_output);
        open(desktop_output);
        message(QMessageBox::Information, QString::fromUtf8("폴더 열기"),
                QString::fromUtf8("OneDrive 경로는 권한 문제가 있을 수 있어\n바탕화면에 'Plim완료' 폴더를 사용합니다.\n\n") +
                    info + QString::fromStdString(desktop_output.u8string()));
        return;
      }
      fs::create_directories(output);
      open(output);
      message(QMessageBox::Information, QString::fromUtf8("폴더 생성"),
              QString::fromUtf8("'Plim완료' 폴더가 생성되었습니다.\n\n") + info + QString::fromStdString(output.u8string()));
    } catch (const std::exception& e) {
      log_failure("폴더 처리 실패: ", e);
      try {
        fs::create_directories(desktop_output);
        open(desktop_output);
        message(QMessageBox::Information, QString::fromUtf8("대체 폴더"),
                QString::fromUtf8("바탕화면에 'Plim완료' 폴더를 만들었습니다.\n\n") + info +
                    QString::fromStdString(desktop_output.u8string()));
      } catch (const std::exception&) {
        message(QMessageBox::Warning, QString::fromUtf8("폴더 열기 실패"),
                QString::fromUtf8("폴더를 열 수 없습니다. 수동으로 'Plim완료' 폴더를 만들어주세요."));
      }
    }
  } catch (const std::exception& e) {
    log_failure("openfolder 함수 전체 오류: ", e);
    message(QMessageBox::Critical, QString::fromUtf8("오류"),
            QString::fromUtf8("예상치 못한 오류가 발생했습니다:\n") + QString::fromUtf8(e.what()));
  }
}

void WindowClass::loginseting() {
  signed_in_ = true;
  const bool first_time = !signed_in_wiring_done_;
  for (auto& e : extensions_) {
    try {
      e->loginseting(*this, first_time);
    } catch (const std::exception& ex) {
      log_failure("메인화면 오류 Login Error: ", ex);
    }
  }
  if (first_time) {
    setup_signed_in_navigation();
    signed_in_wiring_done_ = true;
  }
  if (auto* notice = widget<QTextBrowser>("textBrowser_main_notice")) notice->setOpenExternalLinks(true);
  setup_clickable_labels();
  if (auto* picker = widget<QPushButton>("pushButton_15")) picker->setIcon(QIcon(res("파업전.png")));
  if (auto* intake = widget<QTableWidget>("tableWidget_5")) intake->hide();
  setup_menu_actions();
}

void WindowClass::setup_signed_in_navigation() {
  auto on_click = [this](const char* name, std::function<void()> fn) {
    if (auto* b = widget<QAbstractButton>(QString::fromUtf8(name)))
      connect(b, &QAbstractButton::clicked, this, [fn = std::move(fn)] { fn(); });
  };
  for (const char* b : {"commandLinkButton_51", "commandLinkButton_52", "commandLinkButton_53", "commandLinkButton_57",
                        "commandLinkButton_60"})
    on_click(b, [this] { run_handler("workingg"); });
  for (const char* b : {"commandLinkButton_6", "commandLinkButton_58", "commandLinkButton_11", "commandLinkButton_19",
                        "commandLinkButton_17"})
    on_click(b, [this] { run_handler("firstwo"); });
  for (const char* b : {"commandLinkButton_12", "commandLinkButton_5", "commandLinkButton_59", "commandLinkButton_21",
                        "commandLinkButton_22", "commandLinkButton_46"})
    on_click(b, [this] { run_handler("hwwin"); });
  for (const char* b : {"main1", "main3", "main4", "main6", "main7"})
    on_click(b, [this] { smart_navigate(Page::Main, 0, nullptr); });
  const std::pair<const char*, int> help_buttons[] = {
      {"commandLinkButton_69", 81}, {"commandLinkButton_10", 55}, {"commandLinkButton_30", 51}, {"commandLinkButton_45", 4}};
  for (const auto& [b, article] : help_buttons) {
    const int n = article;
    on_click(b, [this, n] { open_url(help_article_url(n)); });
  }
  on_click("commandLinkButton_28", [this] { open_url(community_url()); });
  on_click("commandLinkButton_13", [this] { open_url(website_url()); });
  on_click("commandLinkButton_36", [this] { run_handler("errr"); });
  on_click("commandLinkButton_72", [this] { run_handler("run_system_test"); });
  on_click("pushButton_open_output", [this] { openfolder(); });
  for (const char* field : {"lineEdit_5", "lineEdit_6"})
    if (auto* f = widget<QLineEdit>(QString::fromUtf8(field))) f->setValidator(new QIntValidator(f));
}

void WindowClass::setup_menu_actions() {
  if (menu_wiring_done_) return;
  menu_wiring_done_ = true;
  auto on = [this](const char* name, std::function<void()> fn) {
    if (QAction* a = action(QString::fromUtf8(name)))
      connect(a, &QAction::triggered, this, [fn = std::move(fn)] { fn(); });
  };
  on("home", [this] { smart_navigate(Page::Main, 0, nullptr); });
  on("pdf", [this] { smart_navigate(Page::Pdf, 0, [this] { run_handler("firstwo"); }); });
  on("hwp", [this] { smart_navigate(Page::Job, 0, [this] { run_handler("hwwin"); }); });
  on("end", [this] { close(); });
  on("actionkelo", [this] { openfolder(); });
  on("test", [this] { run_handler("run_system_test"); });
  on("actions", [this] { show_page(Page::Working); });
  on("updata", [this] { run_handler("verck"); });
  on("actiondjq", [this] { goto_pdf_and_highlight_checkbox(); });
  on("actiongk", [this] { goto_hwp_tab3_and_highlight(); });
  on("actionhwp", [this] { goto_hwp_tab4_and_highlight(); });
  on("actionhwpa", [this] { goto_hwp_tab5_and_highlight(); });
  on("actionqlalfqjsgh", [this] { smart_navigate(Page::Account, 0, nullptr); });
  on("actionan", [this] { smart_navigate(std::nullopt, 0, [this] { run_handler("errr"); }); });
  on("actiondf", [this] { smart_navigate(std::nullopt, 1, nullptr); });
  on("actionh", [this] { open_url(website_url()); });
  on("actionh_2", [this] { open_url(help_base_url()); });
  on("actionh_3", [this] { open_url(community_url()); });
  const std::pair<const char*, int> articles[] = {
      {"actionasd", 55}, {"actionkelo_2", 163}, {"actiontds", 138}, {"actionfw", 166}};
  for (const auto& [name, article] : articles) {
    const int n = article;
    on(name, [this, n] { open_url(help_article_url(n)); });
  }
}

void WindowClass::set_handler(const QString& name, std::function<void()> handler) {
  handlers_.insert(name, std::move(handler));
}

bool WindowClass::run_handler(const QString& name) {
  auto it = handlers_.find(name);
  if (it == handlers_.end() || !*it) return false;
  (*it)();
  return true;
}

void WindowClass::set_message_box(MessageTextFn fn) {
  message_box_ = [fn = std::move(fn)](QMessageBox& box) { fn(box.icon(), box.windowTitle(), box.text()); };
}

void WindowClass::message(QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, this);
  // Only the program's own texts carry markup (their line breaks are "<br>", and the values put
  // into them are escaped); anything else is shown as it is, even when it looks like a tag.
  box.setTextFormat(text.contains(QLatin1String("<br>")) ? Qt::RichText : Qt::PlainText);
  show_box(box);
}

void WindowClass::show_box(QMessageBox& box) {
  if (message_box_)
    message_box_(box);
  else
    run_message_box(box);
}

void WindowClass::open_url(const QString& url) {
  if (url.isEmpty() || url == "/" || url.startsWith('/')) {
    log_warning("주소가 설정되지 않았습니다: " + s(url));
    return;
  }
  if (!is_https_link(s(url))) {
    log_warning("https 주소가 아니어서 열지 않습니다: " + s(url));
    return;
  }
  if (!platform().open_url(s(url))) log_warning("주소를 열 수 없습니다: " + s(url));
}

}  // namespace plimora
