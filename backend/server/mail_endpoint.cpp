#include "backend/server/mail_endpoint.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "backend/server/rate_limits.h"
#include "backend/server/result_files.h"
#include "backend/server/server_log.h"

namespace plimora::backend {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr size_t kMaxBodyBytes = 1u << 20;

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string random_hex(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  return hex;
}

// Encoded words of at most 45 bytes of UTF-8 each, never splitting a character.
std::string encode_header_text(const std::string& text) {
  bool ascii = true;
  for (unsigned char c : text)
    if (c >= 0x80 || c < 0x20) ascii = false;
  if (ascii && text.size() < 70) return text;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = std::min(text.size(), i + 45);
    while (end < text.size() && end > i && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(text.substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string wrap76(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i += 76) out += s.substr(i, 76) + "\r\n";
  return out;
}

std::string rfc2822_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday, months[tm.tm_mon],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

struct Upload {
  const std::string* data;
  size_t pos = 0;
};

size_t read_message(char* buffer, size_t size, size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  size_t n = std::min(size * count, up->data->size() - up->pos);
  std::memcpy(buffer, up->data->data() + up->pos, n);
  up->pos += n;
  return n;
}

HttpAnswer mail_answer(int status, bool success, const std::string& error) {
  return json_answer(status, ordered_json{{"success", success}, {"error", error}});
}

}  // namespace

bool valid_mail_address(const std::string& a) {
  if (a.empty() || a.size() > 254) return false;
  size_t at = a.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == a.size() || a.find('@', at + 1) != std::string::npos) return false;
  for (unsigned char c : a) {
    if (c <= 0x20 || c == 0x7f || c == ',' || c == ';' || c == '<' || c == '>' || c == '"' || c == '(' || c == ')' ||
        c == '\\' || c == '[' || c == ']' || c == ':')
      return false;
  }
  return a.find('.', at) != std::string::npos;
}

std::string build_mail(const std::string& from, const MailRequest& mail, const std::string& message_id_domain) {
  std::string m;
  m += "From: " + from + "\r\n";
  m += "To: " + mail.to + "\r\n";
  m += "Subject: " + encode_header_text(mail.subject) + "\r\n";
  m += "Date: " + rfc2822_now() + "\r\n";
  m += "Message-ID: <" + random_hex(16) + "@" + message_id_domain + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += std::string("Content-Type: ") + (mail.plain_text ? "text/plain" : "text/html") + "; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n";
  m += "\r\n";
  m += wrap76(base64(mail.html));
  return m;
}

std::string relay_smtp(const SmtpConfig& smtp, const std::string& from, const std::string& to, const std::string& message) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return "curl could not start";
  CURL* h = curl.get();
  bool implicit_tls = smtp.port == 465;
  std::string url = std::string(implicit_tls ? "smtps://" : "smtp://") + smtp.host + ":" + std::to_string(smtp.port);
  curl_slist* rcpt = curl_slist_append(nullptr, ("<" + to + ">").c_str());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcpt_guard(rcpt, curl_slist_free_all);
  Upload up{&message};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, read_message);
  curl_easy_setopt(h, CURLOPT_READDATA, &up);
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (smtp.starttls && !implicit_tls) curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!smtp.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, smtp.ca_file.c_str());
  if (!smtp.user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, smtp.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, smtp.password.c_str());
  }
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) return error[0] ? error : curl_easy_strerror(rc);
  return "";
}

std::string write_outbox(const std::string& dir, const std::string& message) {
  fs::create_directories(fs::u8path(dir));
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  std::string path = (fs::u8path(dir) / (std::string(stamp) + "-" + random_hex(6) + ".eml")).u8string();
  write_file_atomically(path, message);
  return path;
}

std::string deliver_mail(const MailConfig& config, const MailRequest& mail) {
  if (!valid_mail_address(config.from)) return "no sender address configured";
  std::string domain = config.from.substr(config.from.find('@') + 1);
  std::string message = build_mail(config.from, mail, domain);
  if (!config.smtp.host.empty()) {
    std::string error = relay_smtp(config.smtp, config.from, mail.to, message);
    if (!error.empty()) log_line("mail: relay failed: " + error);
    return error.empty() ? "" : "mail relay failed: " + error;
  }
  try {
    write_outbox(config.outbox_dir, message);
  } catch (const std::exception& e) {
    log_line(std::string("mail: outbox: ") + e.what());
    return "mail could not be stored";
  }
  return "";
}

HttpAnswer handle_mail_request(const BackendConfig& backend, ConnectionPool& pool, const MailRequester& who,
                               const std::string& body) {
  const MailConfig& config = backend.mail;
  if (body.size() > kMaxBodyBytes) return mail_answer(413, false, "request too large");
  json request = json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return mail_answer(400, false, "request must be a JSON object");
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = request.find(key);
    if (it == request.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto key = text("api_key");
  if (!key || !same_secret(*key, config.api_key)) return mail_answer(401, false, "invalid api_key");

  auto to = text("to_email");
  auto subject = text("subject");
  auto html = text("body_html");
  if (!to || !valid_mail_address(*to)) return mail_answer(400, false, "invalid to_email");
  if (!subject || subject->find_first_of("\r\n") != std::string::npos) return mail_answer(400, false, "invalid subject");
  if (!html) return mail_answer(400, false, "body_html must be text");
  if (!valid_mail_address(config.from)) return mail_answer(500, false, "no sender address configured");

  bool to_support = !backend.links.support_email.empty() && *to == backend.links.support_email;
  bool to_self = who.member && *to == who.member->email;
  if (!to_support && !to_self)
    return mail_answer(403, false, who.member ? "only the support address or your own address" : "only the support address");
  try {
    auto lease = pool.acquire();
    if (!take_request(*lease, "mail-client:" + who.client_address, backend.limits.mails_per_client) ||
        (who.member && !take_request(*lease, "mail-member:" + std::to_string(who.member->member_number),
                                     backend.limits.mails_per_member)))
      return mail_answer(429, false, "too many requests");
  } catch (const std::exception& e) {
    log_line(std::string("mail: counters: ") + e.what());
    return mail_answer(500, false, "database error");
  }
  std::string error = deliver_mail(config, MailRequest{*to, *subject, *html});
  if (error == "mail could not be stored") return mail_answer(500, false, error);
  return mail_answer(200, error.empty(), error);
}

}  // namespace plimora::backend
