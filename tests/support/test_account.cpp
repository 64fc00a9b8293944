#include "tests/support/test_account.h"

#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "service/statements.h"

namespace plimora::testing {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string base64_decode(const std::string& text) {
  std::string clean;
  for (char c : text)
    if (c != '\r' && c != '\n' && c != ' ') clean += c;
  std::string out(clean.size() / 4 * 3 + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(clean.data()),
                          static_cast<int>(clean.size()));
  if (n < 0) return "";
  size_t pad = 0;
  if (!clean.empty() && clean.back() == '=') ++pad;
  if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// Decodes the encoded words of a header value.
std::string decode_header(const std::string& value) {
  static const std::regex word(R"(=\?UTF-8\?B\?([^?]*)\?=)");
  std::string out;
  for (auto it = std::sregex_iterator(value.begin(), value.end(), word); it != std::sregex_iterator(); ++it)
    out += base64_decode((*it)[1].str());
  return out.empty() ? value : out;
}

}  // namespace

long long create_member(const std::string& backend_config, const std::string& id, const std::string& email,
                        const std::string& password) {
  const std::string program = std::string(PLIMORA_BINARY_DIR) + "/bin/plimora-backend";
  char errors[] = "/tmp/plimora-add-member-XXXXXX";
  int fd = ::mkstemp(errors);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  std::string command = "printf '%s\\n' " + quoted(password) + " | " + quoted(program) + " add-member --config " +
                        quoted(backend_config) + " --id " + quoted(id) + " --email " + quoted(email) + " 2>" + quoted(errors);
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run plimora-backend add-member");
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = ::pclose(p);
  std::string messages = read_all(errors);
  fs::remove(errors);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty())
    throw std::runtime_error("add-member failed: " + messages);
  return std::stoll(out);
}

std::string sign_in(const GatewayEndpoint& gateway, const std::string& id, const std::string& password,
                    long long* member_number) {
  auto rows = mysqll_at(gateway, sql::kMemberByLogin, {id, password});
  if (!rows || !rows->is_array() || rows->empty()) return "";
  const auto& row = rows->at(0);
  if (member_number && row.contains("회원고유번호") && row.at("회원고유번호").is_number_integer())
    *member_number = row.at("회원고유번호").get<long long>();
  return row.value("pw", std::string());
}

TestAccount make_test_account(const std::string& backend_config, const GatewayEndpoint& gateway, const std::string& id,
                              const std::string& email, const std::string& password) {
  TestAccount a;
  a.id = id;
  a.email = email.empty() ? id + "@plimora.test" : email;
  a.password = password;
  a.member_number = create_member(backend_config, a.id, a.email, password);
  a.token = sign_in(gateway, a.id, password);
  if (a.token.empty()) throw std::runtime_error("the new member " + id + " could not sign in");
  return a;
}

OutboxMail newest_outbox_mail(const std::string& outbox_dir, const std::string& email) {
  OutboxMail newest;
  fs::file_time_type newest_time;
  std::string newest_name;
  std::error_code ec;
  if (!fs::is_directory(outbox_dir, ec)) return newest;
  for (const auto& e : fs::directory_iterator(outbox_dir)) {
    if (e.path().extension() != ".eml") continue;
    std::string m = read_all(e.path());
    if (m.find("To: " + email + "\r\n") == std::string::npos) continue;
    auto t = e.last_write_time();
    // Names begin with the time stamp; the later name wins among equal times.
    if (!newest_name.empty() && (t < newest_time || (t == newest_time && e.path().filename().string() < newest_name))) continue;
    newest_time = t;
    newest_name = e.path().filename().string();
    size_t split = m.find("\r\n\r\n");
    std::string headers = m.substr(0, split);
    std::smatch s;
    std::regex subject(R"(Subject: ((?:.|\r\n )*)\r\n)");
    newest.subject = std::regex_search(headers, s, subject) ? decode_header(s[1].str()) : "";
    newest.body = split == std::string::npos ? "" : base64_decode(m.substr(split + 4));
  }
  return newest;
}

std::string code_from_outbox(const std::string& outbox_dir, const std::string& email) {
  OutboxMail m = newest_outbox_mail(outbox_dir, email);
  std::smatch s;
  if (std::regex_search(m.body, s, std::regex(R"((^|[^0-9])([0-9]{6})([^0-9]|$))"))) return s[2].str();
  return "";
}

}  // namespace plimora::testing
