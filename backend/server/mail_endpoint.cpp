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

#include "backend/server/result_files.h"
#include "backend/server/server_log.h"

namespace plimora::backend {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Five reduced screenshots in Base64 and the log.
constexpr size_t kMaxBodyBytes = 12u << 20;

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
  m += "Content-Type: text/html; charset=UTF-8\r\n";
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

void create_mail_tables(Connection& c) {
  c.execute("CREATE TABLE IF NOT EXISTS mail_sends (scope VARCHAR(191) NOT NULL, sent_at BIGINT NOT NULL)", {});
  c.execute("CREATE INDEX IF NOT EXISTS mail_sends_scope ON mail_sends (scope, sent_at)", {});
}

std::string deliver_mail(const MailConfig& config, const smtp::Message& message) {
  if (!config.smtp.host.empty()) {
    smtp::Server server{config.smtp.host, config.smtp.port, config.smtp.user, config.smtp.password, config.smtp.ca_file, 30};
    return smtp::send(server, message);
  }
  try {
    std::string html = message.html;
    if (html.empty()) {
      for (char ch : message.text) html += ch == '\n' ? std::string("<br>") : std::string(1, ch);
    }
    std::string domain = config.from.substr(config.from.find('@') + 1);
    write_outbox(config.outbox_dir, build_mail(config.from, MailRequest{message.to, message.subject, html}, domain));
    return "";
  } catch (const std::exception& e) {
    return std::string("outbox: ") + e.what();
  }
}

std::string text_of_html(const std::string& html) {
  std::string out;
  for (size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      size_t close = html.find('>', i);
      if (close == std::string::npos) break;
      std::string tag = html.substr(i + 1, close - i - 1);
      for (char& ch : tag) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (tag == "br" || tag == "br/" || tag == "br /" || tag == "hr" || tag == "/h3" || tag == "/pre" || tag == "pre")
        out += '\n';
      i = close + 1;
      continue;
    }
    if (html[i] == '&') {
      static const std::pair<const char*, char> entities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#x27;", '\''}, {"&#39;", '\''}};
      bool matched = false;
      for (const auto& [name, ch] : entities) {
        size_t n = std::strlen(name);
        if (html.compare(i, n, name) == 0) {
          out += ch;
          i += n;
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    out += html[i++];
  }
  return out;
}

namespace {

constexpr size_t kMaxAttachments = 5;
constexpr size_t kMaxAttachmentBytes = 2u << 20;
constexpr size_t kMaxLogBytes = 1u << 20;

// The image type of the bytes by their signature, or empty.
std::string image_type(const std::string& b) {
  auto starts = [&](const char* sig, size_t n) { return b.size() >= n && std::memcmp(b.data(), sig, n) == 0; };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (starts("\xff\xd8\xff", 3)) return "image/jpeg";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "image/gif";
  if (starts("BM", 2)) return "image/bmp";
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return "image/tiff";
  if (b.size() >= 12 && starts("RIFF", 4) && b.compare(8, 4, "WEBP") == 0) return "image/webp";
  return "";
}

std::optional<std::string> decoded_base64(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t n = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), "\r\n", &n,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(n);
  return out;
}

// A plain file name for the attachment: no folders, no control characters.
std::string attachment_name(const std::string& given, size_t index, const std::string& type) {
  std::string name = given.substr(given.find_last_of("/\\") == std::string::npos ? 0 : given.find_last_of("/\\") + 1);
  std::string clean;
  for (unsigned char ch : name)
    if (ch >= 0x20 && ch != 0x7f && ch != '"') clean += static_cast<char>(ch);
  if (clean.empty() || clean.size() > 120) clean = "screenshot-" + std::to_string(index + 1) + "." + type.substr(6);
  return clean;
}

bool same_address(std::string a, std::string b) {
  for (char& ch : a) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (char& ch : b) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return !a.empty() && a == b;
}

// Counts this mail against the caller's hourly limit; false when the limit is reached.
bool within_hourly_limit(Connection& db, const std::string& scope, int per_hour) {
  const long long now = static_cast<long long>(std::time(nullptr));
  WriteTransaction tx(db);
  db.execute("DELETE FROM mail_sends WHERE sent_at < ?", {now - 3600});
  auto counted = db.execute("SELECT COUNT(*) AS n FROM mail_sends WHERE scope = ? AND sent_at >= ?", {scope, now - 3600});
  long long n = counted.rows.empty() ? 0 : counted.rows[0].at("n").get<long long>();
  if (n >= per_hour) return false;
  db.execute("INSERT INTO mail_sends (scope, sent_at) VALUES (?, ?)", {scope, now});
  tx.commit();
  return true;
}

}  // namespace

HttpAnswer handle_mail_request(const MailConfig& config, const std::string& body, const MailCaller& caller,
                               Connection& db) {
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
  if (!subject || subject->find_first_of("\r\n") != std::string::npos || subject->size() > 200)
    return mail_answer(400, false, "invalid subject");
  if (!html) return mail_answer(400, false, "body_html must be text");
  if (!valid_mail_address(config.from)) return mail_answer(500, false, "no sender address configured");

  // Only the support mailbox, or the member's own address.
  const bool to_support = same_address(*to, config.support);
  const bool to_self = caller.member_number && same_address(*to, caller.member_email);
  if (!to_support && !to_self) return mail_answer(403, false, "recipient not allowed");

  std::vector<smtp::Attachment> files;
  if (auto log = text("log")) {
    if (log->size() > kMaxLogBytes) return mail_answer(413, false, "log too large");
    files.push_back({"Zibapp.log", "text/plain; charset=UTF-8", *log});
  }
  if (auto it = request.find("attachments"); it != request.end()) {
    if (!it->is_array() || it->size() > kMaxAttachments) return mail_answer(400, false, "at most five attachments");
    for (size_t i = 0; i < it->size(); ++i) {
      const json& a = (*it)[i];
      if (!a.is_object() || !a.contains("data") || !a["data"].is_string())
        return mail_answer(400, false, "attachment without data");
      auto bytes = decoded_base64(a["data"].get<std::string>());
      if (!bytes) return mail_answer(400, false, "attachment data is not Base64");
      if (bytes->size() > kMaxAttachmentBytes) return mail_answer(413, false, "attachment too large");
      std::string type = image_type(*bytes);
      if (type.empty()) return mail_answer(400, false, "attachments must be images");
      std::string name = a.contains("filename") && a["filename"].is_string() ? a["filename"].get<std::string>() : "";
      files.push_back({attachment_name(name, i, type), type, std::move(*bytes)});
    }
  }

  const std::string scope =
      caller.member_number ? "member:" + std::to_string(*caller.member_number) : "address:" + caller.client_address;
  try {
    if (!within_hourly_limit(db, scope, config.per_hour)) return mail_answer(429, false, "too many mails; try later");
  } catch (const std::exception& e) {
    log_line(std::string("mail: limit: ") + e.what());
    return mail_answer(500, false, "mail could not be counted");
  }

  // Our template: the client's text as text, and who asked for it.
  std::string footer = "\n\n---\n";
  if (caller.member_number)
    footer += "보낸 회원: " + caller.member_id + " (" + caller.member_email + ")";
  else
    footer += "로그인하지 않은 Plimora 프로그램에서 보낸 메일입니다 (" + caller.client_address + ")";
  footer += "\n이 메일은 Plimora 서버가 보냈습니다.\n";
  std::string body_text = text_of_html(*html);
  smtp::Message message{config.from, *to, *subject, body_text + footer, "", std::move(files)};
  std::string error = deliver_mail(config, message);
  if (!error.empty()) {
    log_line("mail: relay failed: " + error);
    return mail_answer(200, false, "mail relay failed: " + error);
  }
  return mail_answer(200, true, "");
}

}  // namespace plimora::backend
