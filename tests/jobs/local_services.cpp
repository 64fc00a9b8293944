#include "tests/jobs/local_services.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <unistd.h>

#include "backend/server/sqlite_database.h"
#include "service/gateway_client.h"

namespace plimora::jobs_test {

namespace fs = std::filesystem;

namespace {
constexpr const char* kGatewayKey = "jobs-test-gateway-key";
constexpr const char* kAppKey = "jobs-test-app-key";
}  // namespace

LocalServices::LocalServices(const std::string& name, const nlohmann::json& script, double split_seconds,
                             double working_seconds, const nlohmann::json& backend_patch) {
  dir_ = fs::temp_directory_path() / ("plimora-jobs-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir_);
  fs::create_directories(dir_ / "results");
  pki_ = test_support::make_loopback_pki(PLIMORA_SOURCE_DIR, (fs::temp_directory_path() / "plimora-jobs-pki").string());
  backend_port_ = testing::free_loopback_port();
  recognizer_port_ = testing::free_loopback_port();
  nlohmann::json rec = {{"listen", "127.0.0.1"},     {"port", recognizer_port_},       {"cert", pki_.server_cert},
                        {"key", pki_.server_key},    {"app_id", "jobs-test"},          {"app_key", kAppKey},
                        {"storage", (dir_ / "recognizer").string()},
                        {"public_address", "https://127.0.0.1:" + std::to_string(recognizer_port_)},
                        {"split_seconds", split_seconds}, {"working_seconds", working_seconds}};
  if (!script.is_null()) {
    std::ofstream(dir_ / "script.json") << script.dump();
    rec["script"] = (dir_ / "script.json").string();
  }
  std::ofstream(dir_ / "recognizer.json") << rec.dump(2);
  nlohmann::json be = {
      {"listen_address", "127.0.0.1"},
      {"port", backend_port_},
      {"tls_certificate", pki_.server_cert},
      {"tls_private_key", pki_.server_key},
      {"gateway_key", kGatewayKey},
      {"database", {{"driver", "sqlite"}, {"path", (dir_ / "plimora.db").string()}}},
      {"results_dir", results_dir().string()},
      {"recognition",
       {{"base_url", "https://127.0.0.1:" + std::to_string(recognizer_port_) + "/v3/pdf/"}, {"app_id", "jobs-test"}, {"app_key", kAppKey}, {"ca_file", pki_.ca_bundle}}},
      {"mail", {{"outbox_dir", (dir_ / "outbox").string()}}},
  };
  if (!backend_patch.is_null()) be.merge_patch(backend_patch);
  std::ofstream(dir_ / "backend.json") << be.dump(2);
  start_backend();
  start_recognizer();
  account_ = add_member("tester");
  use();
}

testing::TestAccount LocalServices::add_member(const std::string& id) {
  const ServiceSettings s = settings();
  return testing::make_test_account((dir_ / "backend.json").string(), GatewayEndpoint{s.gateway_url, s.gateway_key, s.ca_file},
                                    id, id + "@plimora.test");
}

LocalServices::~LocalServices() {
  recognizer_.reset();
  backend_.reset();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

ServiceSettings LocalServices::settings() const {
  ServiceSettings s;
  s.gateway_url = "https://127.0.0.1:" + std::to_string(backend_port_) + "/api/sql";
  s.gateway_key = kGatewayKey;
  // The back end's relay: the client holds no key of the recognition service.
  s.math_api_base = "https://127.0.0.1:" + std::to_string(backend_port_) + "/v3/pdf/";
  s.web_host = "127.0.0.1:" + std::to_string(backend_port_);
  s.ca_file = pki_.ca_bundle;
  return s;
}

void LocalServices::use() {
  set_service_settings(settings());
  set_session_token(account_.token);
}

void LocalServices::start_recognizer() {
  recognizer_ = std::make_unique<testing::ChildProcess>(
      std::vector<std::string>{std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-recognizer", (dir_ / "recognizer.json").string()},
      (dir_ / "recognizer.log").string());
  if (!testing::wait_for_port(recognizer_port_, 20)) throw std::runtime_error("plimora-recognizer did not start");
}

void LocalServices::stop_recognizer() { recognizer_.reset(); }

void LocalServices::start_backend() {
  backend_ = std::make_unique<testing::ChildProcess>(
      std::vector<std::string>{std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-backend", (dir_ / "backend.json").string()},
      (dir_ / "backend.log").string());
  if (!testing::wait_for_port(backend_port_, 20)) throw std::runtime_error("plimora-backend did not start");
}

void LocalServices::stop_backend() { backend_.reset(); }

int LocalServices::backend_pid() const { return backend_ ? backend_->pid() : -1; }

std::unique_ptr<backend::Connection> LocalServices::database() const {
  return backend::open_sqlite((dir_ / "plimora.db").string(), std::make_shared<std::mutex>());
}

bool wait_until(const std::function<bool()>& done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

std::string sample_pdf() { return std::string(PLIMORA_SOURCE_DIR) + "/examples/sample-exam.pdf"; }

std::string copy_of_sample(const fs::path& dir, const std::string& name) {
  fs::create_directories(dir);
  fs::copy_file(sample_pdf(), dir / name, fs::copy_options::overwrite_existing);
  return (dir / name).string();
}

std::string write_file(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
  return (dir / name).string();
}

// A one-page PDF under the standard security handler with a user password.
std::string encrypted_pdf(const fs::path& dir, const std::string& name) {
  const std::string hex32(64, 'a');
  std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Filter /Standard /V 1 /R 2 /O <" + hex32 + "> /U <" + std::string(64, 'b') + "> /P -4 >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (int i = 0; i < 4; ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> "
         "<0123456789abcdef0123456789abcdef>] >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return write_file(dir, name, pdf);
}

std::string padded_pdf(const fs::path& dir, const std::string& name, long long total_bytes) {
  std::ifstream in(sample_pdf(), std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch size, root, start;
  const std::string tail = pdf.substr(pdf.size() > 1024 ? pdf.size() - 1024 : 0);
  if (!std::regex_search(tail, size, std::regex(R"(/Size\s+(\d+))")) ||
      !std::regex_search(tail, root, std::regex(R"(/Root\s+(\d+\s+\d+\s+R))")) ||
      !std::regex_search(tail, start, std::regex(R"(startxref\s+(\d+))")))
    throw std::runtime_error("the sample PDF has no classic trailer");
  const long long object = std::stoll(size[1]);
  std::string head = pdf + "\n";
  const size_t object_at = head.size();
  const std::string opening = std::to_string(object) + " 0 obj\n<< /Length ";
  // The stream's length makes the whole file `total_bytes` long; the length's own digits count.
  auto trailer_for = [&](long long length) {
    const size_t xref_at = object_at + opening.size() + std::to_string(length).size() + std::string(" >>\nstream\n").size() +
                           static_cast<size_t>(length) + std::string("\nendstream\nendobj\n").size();
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object_at);
    return "\nendstream\nendobj\nxref\n" + std::to_string(object) + " 1\n" + entry + "trailer\n<< /Size " +
           std::to_string(object + 1) + " /Root " + root[1].str() + " /Prev " + start[1].str() + " >>\nstartxref\n" +
           std::to_string(xref_at) + "\n%%EOF\n";
  };
  long long length = total_bytes - static_cast<long long>(head.size() + opening.size() + 12 + 200);
  for (int i = 0; i < 4; ++i) {
    const long long rest = static_cast<long long>(head.size() + opening.size() + std::to_string(length).size() +
                                                  std::string(" >>\nstream\n").size() + trailer_for(length).size());
    length = total_bytes - rest;
  }
  if (length < 0) throw std::runtime_error("padded_pdf: too small a size");
  fs::create_directories(dir);
  const fs::path path = dir / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head << opening << length << " >>\nstream\n";
  out.seekp(length, std::ios::cur);  // a hole of zeros
  out << trailer_for(length);
  if (!out) throw std::runtime_error("padded_pdf: cannot write " + path.string());
  return path.string();
}

}  // namespace plimora::jobs_test
