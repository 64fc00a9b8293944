#include "backend/server/mail_endpoint.h"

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

// Five reduced screenshots in Base64 and the log.
constexpr size_t kMaxBodyBytes = 12u << 20;
constexpr size_t kMaxAttachments = 5;
constexpr size_t kMaxAttachmentBytes = 2u << 20;
constexpr size_t kMaxLogBytes = 1u << 20;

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
    // A run of continuation bytes longer than a word is no character: cut it anywhere.
    if (end == i) end = std::min(text.size(), i + 45);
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
  if (!config.smtp.host.empty()) {
    smtp::Message message{config.from, mail.to, mail.subject, "", "", mail.attachments};
    (mail.plain_text ? message.text : message.html) = mail.html;
    smtp::Server server{config.smtp.host, config.smtp.port, config.smtp.user, config.smtp.password,
                        config.smtp.ca_file, 30};
    std::string error = smtp::send(server, message);
    if (!error.empty()) log_line("mail: relay failed: " + error);
    return error.empty() ? "" : "mail relay failed: " + error;
  }
  try {
    std::string domain = config.from.substr(config.from.find('@') + 1);
    write_outbox(config.outbox_dir, build_mail(config.from, mail, domain));
  } catch (const std::exception& e) {
    log_line(std::string("mail: outbox: ") + e.what());
    return "mail could not be stored";
  }
  return "";
}

std::string text_of_html(const std::string& html) {
  std::string out;
  for (size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      size_t close = html.find('>', i);
      if (close == std::string::npos) break;
      std::string tag = html.substr(i + 1, close - i - 1);
      for (char& ch : tag) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (tag == "br" || tag == "br/" || tag == "br /" || tag == "hr" || tag == "/h3" || tag == "pre" || tag == "/pre")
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

// A plain file name: no folders, no control characters or quotes.
std::string attachment_name(const std::string& given, size_t index, const std::string& type) {
  size_t slash = given.find_last_of("/\\");
  std::string clean;
  for (unsigned char ch : given.substr(slash == std::string::npos ? 0 : slash + 1))
    if (ch >= 0x20 && ch != 0x7f && ch != '"') clean += static_cast<char>(ch);
  if (clean.empty() || clean.size() > 120) clean = "screenshot-" + std::to_string(index + 1) + "." + type.substr(6);
  return clean;
}

// The log and the images of a request; an answer when they are refused.
std::optional<HttpAnswer> read_attachments(const json& request, std::vector<smtp::Attachment>& files) {
  if (auto it = request.find("log"); it != request.end() && !it->is_null()) {
    if (!it->is_string()) return mail_answer(400, false, "log must be text");
    if (it->get_ref<const std::string&>().size() > kMaxLogBytes) return mail_answer(413, false, "log too large");
    files.push_back({"Zibapp.log", "text/plain; charset=UTF-8", it->get<std::string>()});
  }
  auto it = request.find("attachments");
  if (it == request.end() || it->is_null()) return std::nullopt;
  if (!it->is_array() || it->size() > kMaxAttachments) return mail_answer(400, false, "at most five attachments");
  for (size_t i = 0; i < it->size(); ++i) {
    const json& a = (*it)[i];
    if (!a.is_object() || !a.contains("data") || !a["data"].is_string())
      return mail_answer(400, false, "attachment without data");
    auto bytes = decoded_base64(a["data"].get<std::string>());
    if (!bytes) return mail_answer(400, false, "attachment data is not Base64");
    if (bytes->size() > kMaxAttachmentBytes) return mail_answer(413, false, "attachment too large");
    const std::string type = image_type(*bytes);
    if (type.empty()) return mail_answer(400, false, "attachments must be images");
    const std::string name = a.contains("filename") && a["filename"].is_string() ? a["filename"].get<std::string>() : "";
    files.push_back({attachment_name(name, i, type), type, std::move(*bytes)});
  }
  return std::nullopt;
}

}  // namespace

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
  if (!subject || subject->find_first_of("\r\n") != std::string::npos || subject->size() > 200)
    return mail_answer(400, false, "invalid subject");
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
  std::vector<smtp::Attachment> files;
  if (auto refused = read_attachments(request, files)) return *refused;
  // Our template: the client's text as text, and who asked for it.
  std::string mail_text = text_of_html(*html) + "\n\n---\n";
  if (who.member)
    mail_text += "보낸 회원: " + who.member->id + " (" + who.member->email + ")\n";
  else
    mail_text += "로그인하지 않은 Plimora 프로그램에서 보낸 메일입니다 (" + who.client_address + ")\n";
  mail_text += "이 메일은 Plimora 서버가 보냈습니다.\n";
  std::string error = deliver_mail(config, MailRequest{*to, *subject, mail_text, true, std::move(files)});
  if (error == "mail could not be stored") return mail_answer(500, false, error);
  return mail_answer(200, error.empty(), error);
}

}  // namespace plimora::backend
