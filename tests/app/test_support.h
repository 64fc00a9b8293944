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
#include <QTimer>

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

// Answers the next modal message box with the button of the given text, once the caller's own
// event loop (the box's exec) runs; records the box's title.
class ModalAnswer {
 public:
  explicit ModalAnswer(QString button) : button_(std::move(button)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll_.stop();
      titles.push_back(box->windowTitle());
      for (QAbstractButton* b : box->buttons())
        if (b->text() == button_) {
          b->click();
          return;
        }
      box->reject();
    });
    poll_.start(0);
  }
  void again() { poll_.start(0); }
  std::vector<QString> titles;

 private:
  QString button_;
  QTimer poll_;
};

inline std::string log_text() { return read_text(std::filesystem::u8path(log_path())); }

}  // namespace plimora::testing
