#include "app/folder_warning.h"

#include <QAbstractButton>
#include <QPushButton>
#include <filesystem>

#include "app/message_box.h"
#include "app/platform.h"
#include "core/log.h"

namespace plimora {

namespace fs = std::filesystem;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QPushButton* add_button(QMessageBox& box, const QString& text, QMessageBox::ButtonRole role, const char* name) {
  QPushButton* b = box.addButton(text, role);
  b->setObjectName(name);
  b->setMinimumSize(200, 35);
  return b;
}

std::unique_ptr<QMessageBox> notice_box(QMessageBox::Icon icon, const QString& title, const QString& text,
                                        const QString& detail) {
  auto box = std::make_unique<QMessageBox>(icon, title, text);
  box->setInformativeText(detail);
  box->addButton(QString::fromUtf8("확인"), QMessageBox::AcceptRole);
  return box;
}

}  // namespace

std::string folder_warning_detail(const std::string& folder, const FolderClass& cls, const std::string& error) {
  std::string detail = cls.matched ? "📁 현재 위치: " + cls.type : "📂 현재 위치: " + folder;
  detail += "\n🚫 발생한 오류: " + error;
  detail +=
      "\n\n⚠️ 예상되는 문제:\n• 한글 작업 파일 저장 실패\n• PDF 변환 결과 저장 불가\n• 프로그램 설정 저장 오류\n"
      "• 작업 진행 중 예상치 못한 오류 발생\n\n✅ 권장 해결방법:\n• Plimora를 바탕화면으로 이동\n"
      "• 또는 새 폴더 생성 후 이동 (예: C:\\Plimora\\)\n• 관리자 권한으로 실행 (권장하지 않음)\n\n📌 참고사항:\n"
      "• 현재 위치에서도 실행은 가능하지만 파일 저장 오류가 발생합니다\n"
      "• 오류 발생 시 작업된 파일은 바탕화면에 저장될 수 있습니다\n"
      "• 같은 위치에서는 다시 이 경고를 표시하지 않습니다";
  return detail;
}

std::unique_ptr<QMessageBox> make_folder_warning_box(const std::string& folder, const std::string& error) {
#ifdef _WIN32
  const char separator = '\\';
#else
  const char separator = '/';
#endif
  const FolderClass cls = classify_folder(folder, system_candidate_folders(), separator);
  auto box = std::make_unique<QMessageBox>();
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(QString::fromUtf8("⚠️ 파일 저장 권한 오류"));
  box->setText(QString::fromUtf8("Plimora에서 파일을 생성/저장할 수 없습니다!"));
  box->setInformativeText(q(folder_warning_detail(folder, cls, error)));
  QPushButton* run_on = add_button(*box, QString::fromUtf8("현재 위치에서 계속 실행"), QMessageBox::AcceptRole, "continue");
  add_button(*box, QString::fromUtf8("📂 Plimora가 있는 폴더 열기"), QMessageBox::ActionRole, "open_folder");
  add_button(*box, QString::fromUtf8("🖥️ 바탕화면으로 이동"), QMessageBox::ActionRole, "desktop");
  QPushButton* close = add_button(*box, QString::fromUtf8("닫기"), QMessageBox::RejectRole, "close");
  close->hide();
  box->setDefaultButton(run_on);
  box->setEscapeButton(close);
  return box;
}

std::unique_ptr<QMessageBox> make_desktop_copy_done_box(const std::string& desktop_exe_path) {
  return notice_box(QMessageBox::Information, QString::fromUtf8("✅ 이동 완료"),
                    QString::fromUtf8("Plimora가 바탕화면으로 성공적으로 복사되었습니다!"),
                    QString::fromUtf8("바탕화면 위치: ") + q(desktop_exe_path) +
                        QString::fromUtf8("\n\n바탕화면의 Plimora를 실행하고 현재 프로그램은 종료됩니다."));
}

std::unique_ptr<QMessageBox> make_desktop_copy_failed_box(const std::string& error) {
  return notice_box(QMessageBox::Warning, QString::fromUtf8("❌ 이동 실패"),
                    QString::fromUtf8("바탕화면으로 이동 중 오류가 발생했습니다."),
                    QString::fromUtf8("오류 내용: ") + q(error) + QString::fromUtf8("\n\n수동으로 파일을 이동해주세요."));
}

FolderChoice folder_choice(const QMessageBox& box) {
  const QAbstractButton* clicked = box.clickedButton();
  if (!clicked) return FolderChoice::None;
  const QString name = clicked->objectName();
  if (name == "continue") return FolderChoice::Continue;
  if (name == "open_folder") return FolderChoice::OpenFolder;
  if (name == "desktop") return FolderChoice::Desktop;
  return FolderChoice::None;
}

bool answer_folder_choice(FolderChoice choice, const std::string& folder) {
  switch (choice) {
    case FolderChoice::None:
      return false;
    case FolderChoice::Continue:
      return true;
    case FolderChoice::OpenFolder: {
      const std::string error = platform().open_folder(folder);
      if (error.empty()) return false;
      log_error("폴더 열기 실패: " + error);
      return true;
    }
    case FolderChoice::Desktop: {
      std::string desktop_exe_path;
      try {
        const fs::path exe = fs::u8path(platform().program_path());
        const fs::path target = fs::u8path(platform().desktop_dir()) / exe.filename();
        desktop_exe_path = target.u8string();
        fs::copy_file(exe, target, fs::copy_options::overwrite_existing);
        fs::last_write_time(target, fs::last_write_time(exe));
        fs::permissions(target, fs::status(exe).permissions());
      } catch (const std::exception& e) {
        log_error(std::string("바탕화면 이동 실패: ") + e.what());
        run_message_box(*make_desktop_copy_failed_box(e.what()));
        return true;
      }
      run_message_box(*make_desktop_copy_done_box(desktop_exe_path));
      log_info("바탕화면 Plimora 실행: " + desktop_exe_path);
      const std::string exec_error =
          platform().start_program(desktop_exe_path, fs::u8path(desktop_exe_path).parent_path().u8string());
      if (!exec_error.empty()) log_error("바탕화면 프로그램 실행 실패: " + exec_error);
      return false;
    }
  }
  return false;
}

bool show_system_folder_warning(const std::string& folder, const std::string& error) {
#ifdef _WIN32
  const char separator = '\\';
#else
  const char separator = '/';
#endif
  const FolderClass cls = classify_folder(folder, system_candidate_folders(), separator);
  log_error("파일 생성/저장 실패 감지: " + folder + " (" + (cls.matched ? cls.type : std::string("일반 폴더")) + ")");
  log_error("오류 내용: " + error);
  std::unique_ptr<QMessageBox> box = make_folder_warning_box(folder, error);
  run_message_box(*box);
  return answer_folder_choice(folder_choice(*box), folder);
}

}  // namespace plimora
