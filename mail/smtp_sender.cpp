#include "mail/smtp_sender.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <ctime>
#include <memory>
#include <mutex>

namespace plimora::smtp {

namespace {

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool plain_ascii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80 || c < 0x20) return false;
  return true;
}

std::string date_header() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[80];
  std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string message_id(const std::string& from) {
  unsigned char raw[12];
  RAND_bytes(raw, sizeof raw);
  static const char hex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char c : raw) id += {hex[c >> 4], hex[c & 15]};
  size_t at = from.find('@');
  return "Message-ID: <" + id + "@" + (at == std::string::npos ? std::string("localhost") : from.substr(at + 1)) + ">";
}

bool header_safe(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

}  // namespace

std::string encoded_words(const std::string& text) {
  if (plain_ascii(text) && text.size() < 70) return text;
  // Words of at most 45 bytes, never splitting a UTF-8 sequence.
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

std::string send(const Server& server, const Message& m) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (server.host.empty()) return "no SMTP server";
  if (!header_safe(m.from) || !header_safe(m.to) || !header_safe(m.subject)) return "line break in a header";
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return "curl could not start";
  CURL* h = curl.get();
  const bool implicit_tls = server.port == 465;
  const std::string url =
      std::string(implicit_tls ? "smtps://" : "smtp://") + server.host + ":" + std::to_string(server.port);

  std::unique_ptr<curl_mime, void (*)(curl_mime*)> mime(curl_mime_init(h), curl_mime_free);
  curl_mimepart* body = curl_mime_addpart(mime.get());
  const std::string& content = m.html.empty() ? m.text : m.html;
  curl_mime_data(body, content.data(), content.size());
  curl_mime_type(body, m.html.empty() ? "text/plain; charset=UTF-8" : "text/html; charset=UTF-8");
  curl_mime_encoder(body, "base64");
  for (const Attachment& a : m.attachments) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_data(part, a.data.data(), a.data.size());
    curl_mime_filename(part, encoded_words(a.filename).c_str());
    curl_mime_type(part, a.content_type.c_str());
    curl_mime_encoder(part, "base64");
  }

  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
  auto add = [&](const std::string& line) { headers.reset(curl_slist_append(headers.release(), line.c_str())); };
  add("From: <" + m.from + ">");
  add("To: <" + m.to + ">");
  add("Subject: " + encoded_words(m.subject));
  add(date_header());
  add(message_id(m.from));
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcpt(curl_slist_append(nullptr, ("<" + m.to + ">").c_str()),
                                                          curl_slist_free_all);
  const std::string from = "<" + m.from + ">";

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  // Never fall back to clear text: without STARTTLS the transfer fails before the login.
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!server.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, server.ca_file.c_str());
  if (!server.user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, server.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, server.password.c_str());
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, server.timeout_seconds);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, server.timeout_seconds * 3);
  // A server that stops answering: under 1 byte/s for the time limit ends the transfer.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, server.timeout_seconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  CURLcode rc = curl_easy_perform(h);  // ends with QUIT whatever happened
  if (rc != CURLE_OK) return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
  return "";
}

}  // namespace plimora::smtp
