// Test helper: the real plimora-backend (SQLite) and plimora-recognizer on free loopback ports in
// a folder of their own, a member signed in on them, and the service settings that point the
// client at them: the recognition calls go through the back end's relay with the session.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "backend/server/database.h"
#include "service/service_settings.h"
#include "tests/service/support/loopback_pki.h"
#include "tests/support/child_process.h"
#include "tests/support/test_account.h"

namespace plimora::jobs_test {

class LocalServices {
 public:
  // `script`: the recognizer's scripted answers (status_script.h), or null for the timed ones.
  // `split_seconds`, `working_seconds`: how long an unscripted recognition takes.
  // `backend_patch`: merged into the back end's configuration (JSON merge patch).
  explicit LocalServices(const std::string& name, const nlohmann::json& script = nullptr, double split_seconds = 0.2,
                         double working_seconds = 0.3, const nlohmann::json& backend_patch = nullptr);
  ~LocalServices();

  ServiceSettings settings() const;
  // Makes them the process-wide settings and the member's session the process's.
  void use();
  const testing::TestAccount& account() const { return account_; }
  // A further member, signed in.
  testing::TestAccount add_member(const std::string& id);
  void stop_recognizer();
  void start_recognizer();
  void stop_backend();
  void start_backend();
  // Process id of the running back end.
  int backend_pid() const;
  // A connection to the back end's database beside the running program.
  std::unique_ptr<backend::Connection> database() const;
  std::filesystem::path results_dir() const { return dir_ / "results"; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  test_support::LoopbackPki pki_;
  int backend_port_ = 0, recognizer_port_ = 0;
  std::unique_ptr<testing::ChildProcess> backend_, recognizer_;
  testing::TestAccount account_;
};

// Runs the event loop until `done` holds or `seconds` have passed; returns `done()`.
bool wait_until(const std::function<bool()>& done, double seconds = 30);

// PDF files for the intake: the sample, copies under other names, and broken ones.
std::string sample_pdf();
std::string copy_of_sample(const std::filesystem::path& dir, const std::string& name);
std::string write_file(const std::filesystem::path& dir, const std::string& name, const std::string& bytes);
std::string encrypted_pdf(const std::filesystem::path& dir, const std::string& name);
// The sample with a stream object of zeros appended (an incremental update), `total_bytes` long
// in all; the zeros are a hole in the file, so even a large one costs no disk.
std::string padded_pdf(const std::filesystem::path& dir, const std::string& name, long long total_bytes);

}  // namespace plimora::jobs_test
