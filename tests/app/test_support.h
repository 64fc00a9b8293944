// Helpers shared by the shell's tests: a recording platform, a scratch folder, the log's text.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <functional>

#include "app/message_box.h"
#include "app/platform.h"
#include "core/log.h"

namespace plimora::testing {

class RecordingPlatform : public Platform {
 public:
  std::string program_folder;
  std::string desktop;
  bool folders_open = true;        // false: every open_folder fails
  std::string refused_folder;      // this one folder fails to open
  std::vector<std::string> opened_folders;
  std::vector<std::string> opened_urls;
  std::string program_file;
  std::vector<std::pair<std::string, std::string>> started;  // program, working folder

  std::string open_folder(const std::string& path) override {
    if (!folders_open || path == refused_folder) return "explorer refused " + path;
    opened_folders.push_back(path);
    return {};
  }
  bool open_url(const std::string& url) override {
    opened_urls.push_back(url);
    return true;
  }
  std::string program_dir() override { return program_folder; }
  std::string program_path() override { return program_file; }
  std::string start_program(const std::string& program, const std::string& working_dir) override {
    started.push_back({program, working_dir});
    return {};
  }
  std::string desktop_dir() override { return desktop; }
};

// A fresh folder under the system temporary folder, removed at the end of the test.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    path_ = std::filesystem::temp_directory_path() / ("plimora-app-test-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.u8string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// While it lives, every message box of the process is answered here instead of being shown: the
// first button whose text is in `press` ends it (none: the box counts as closed). Records each
// box's title, text and button texts.
class BoxAnswers {
 public:
  struct Box {
    QString title;
    QString text;
    QStringList buttons;
  };
  explicit BoxAnswers(QStringList press = {}) : press_(std::move(press)) {
    previous_ = set_message_box_runner([this](QMessageBox& box) { answer(box); });
  }
  ~BoxAnswers() { set_message_box_runner(std::move(previous_)); }
  BoxAnswers(const BoxAnswers&) = delete;
  BoxAnswers& operator=(const BoxAnswers&) = delete;

  // Runs before a box is answered (for example to repair what made the window fail).
  std::function<void(QMessageBox&)> before_answer;
  std::vector<Box> boxes;
  std::vector<QString> titles() const {
    std::vector<QString> out;
    for (const Box& b : boxes) out.push_back(b.title);
    return out;
  }

 private:
  void answer(QMessageBox& box) {
    Box seen{box.windowTitle(), box.text(), {}};
    for (QAbstractButton* b : box.buttons()) seen.buttons << b->text();
    boxes.push_back(seen);
    if (before_answer) before_answer(box);
    for (const QString& wanted : press_)
      for (QAbstractButton* b : box.buttons())
        if (b->text() == wanted) {
          b->click();
          return;
        }
  }
  QStringList press_;
  MessageBoxRunner previous_;
};

inline std::string log_text() { return read_text(std::filesystem::u8path(log_path())); }

}  // namespace plimora::testing
