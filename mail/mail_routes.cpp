#include "mail/mail_routes.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/log.h"
#include "mail/report_log.h"
#include "service/http_client.h"

namespace plimora {

namespace {

std::string base64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

QByteArray encode(const QImage& image, const char* format, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return out;
}

// A screenshot kept as it is when small, else reduced step by step until it fits.
smtp::Attachment one_screenshot(const QString& path, size_t limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
  QImageReader reader(&file);
  const QByteArray format = reader.format();
  if (format.isEmpty()) throw std::runtime_error("이미지 형식을 알 수 없습니다");
  const QString name = QFileInfo(path).fileName();
  if (static_cast<size_t>(file.size()) <= limit && (format == "png" || format == "jpeg" || format == "gif")) {
    file.seek(0);
    const QByteArray bytes = file.readAll();
    return {name.toStdString(), "image/" + format.toStdString(), bytes.toStdString()};
  }
  file.seek(0);
  QImageReader decoder(&file);
  QImage image = decoder.read();
  if (image.isNull()) throw std::runtime_error(decoder.errorString().toStdString());
  const std::pair<int, int> steps[] = {{1920, 85}, {1280, 75}, {960, 65}, {640, 60}};
  QByteArray bytes;
  for (const auto& [side, quality] : steps) {
    QImage scaled = image.width() > side || image.height() > side
                        ? image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : image;
    bytes = encode(scaled.convertToFormat(QImage::Format_RGB888), "JPEG", quality);
    if (static_cast<size_t>(bytes.size()) <= limit) break;
  }
  QString jpeg_name = QFileInfo(path).completeBaseName() + ".jpg";
  return {jpeg_name.toStdString(), "image/jpeg", bytes.toStdString()};
}

bool timed_out(const http::Response& r) {
  return r.error.find("Timeout") != std::string::npos || r.error.find("timed out") != std::string::npos;
}

std::string headers_text(const http::Response& r) { return "Content-Type: " + r.content_type; }

}  // namespace

std::vector<smtp::Attachment> prepare_screenshots(const std::vector<std::string>& paths) {
  std::vector<smtp::Attachment> out;
  if (paths.empty()) return out;
  const size_t each = std::min(kScreenshotBytes, kScreenshotsTotalBytes / paths.size());
  for (const std::string& p : paths) {
    const QString path = QString::fromStdString(p);
    if (!QFileInfo::exists(path)) continue;
    try {
      out.push_back(one_screenshot(path, each));
    } catch (const std::exception& e) {
      log_error("첨부 파일 처리 오류 (" + p + "): " + e.what());
    }
  }
  return out;
}

bool MailRoutes::try_smtp_send(const MailJob& job) {
  if (!settings.has_smtp_account()) {
    log_warning("SMTP 비밀번호가 없어서 서버 방식으로 전환");
    return false;
  }
  for (int n = 1; n <= 2; ++n) {
    smtp::Message message;
    try {
      message.from = settings.sender;
      message.to = job.to;
      message.subject = job.subject;
      message.text = job.body;
      if (job.is_error_report() && !job.log_path.empty()) {
        try {
          message.attachments.push_back({"Zibapp.log", "text/plain; charset=UTF-8", report_log_from_file(job.log_path)});
        } catch (const std::exception& e) {
          log_error(std::string("로그 파일 첨부 오류: ") + e.what());
        }
      }
      for (auto& a : prepare_screenshots(job.attachments)) message.attachments.push_back(std::move(a));
    } catch (const std::exception& e) {
      log_error("SMTP 전체 오류 (시도 " + std::to_string(n) + "): " + e.what());
      continue;
    }
    smtp::Server server{settings.smtp_host, settings.smtp_port, settings.sender, settings.password, settings.ca_file,
                        smtp_timeout};
    const std::string failure = smtp::send(server, message);
    if (failure.empty()) return true;
    log_error("SMTP 발송 오류 (시도 " + std::to_string(n) + "): " + failure);
    if (n == 1 && wait) wait(1000);
  }
  log_error("SMTP 방식 모든 시도 실패");
  return false;
}

bool MailRoutes::try_server_send(const MailJob& job) {
  refusal.clear();
  if (settings.endpoint.empty()) {
    log_error("서버 API 이메일 발송 오류 (시도 1): FTPUR 설정이 없습니다");
    return false;
  }
  QString html = QString::fromStdString(job.body).toHtmlEscaped().replace('\n', "<br>");
  nlohmann::ordered_json request = {{"to_email", job.to}, {"subject", job.subject}, {"body_html", ""},
                                    {"api_key", settings.api_key}};
  if (job.is_error_report() && !job.log_path.empty() && QFileInfo::exists(QString::fromStdString(job.log_path))) {
    try {
      QString log = QString::fromStdString(report_log_from_file(job.log_path));
      if (log.size() > 100000) {
        log = log.right(50000) + QStringLiteral("\n\n... (로그 파일이 너무 커서 마지막 50KB만 포함됨)");
        log_warning("로그 파일이 너무 커서 일부만 전송: " + std::to_string(log.size()) + " bytes");
      }
      // The back end attaches it as Zibapp.log.
      request["log"] = log.toStdString();
    } catch (const std::exception& e) {
      log_error(std::string("로그 파일 첨부 오류: ") + e.what());
    }
  }
  request["body_html"] = html.toStdString();
  const std::string text_part = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text_part.size() > 500000) {
    log_error("API 데이터가 너무 큼 (" + std::to_string(text_part.size()) + " bytes), 전송 포기");
    return false;
  }
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const smtp::Attachment& a : prepare_screenshots(job.attachments))
    files.push_back({{"filename", a.filename}, {"content_type", a.content_type},
                     {"data", base64(QByteArray::fromStdString(a.data))}});
  if (!files.empty()) request["attachments"] = files;
  const std::string body = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  http::HttpClient client(settings.ca_file);
  for (int a = 0; a < 3; ++a) {
    const int n = a + 1;
    http::RequestOptions options;
    options.timeout_seconds = endpoint_timeout + 10 * a;
    if (!session_header.empty()) options.headers.push_back(session_header);
    const http::Response r = client.post_json(settings.endpoint, body, options);
    if (r.error.empty() && r.status == 200) {
      nlohmann::json answer = nlohmann::json::parse(r.body, nullptr, false);
      if (answer.is_object()) {
        if (answer.value("success", false) == true) return true;
        std::string error = answer.contains("error") && answer["error"].is_string() ? answer["error"].get<std::string>()
                                                                                     : "Unknown server error";
        log_error("서버 API 이메일 발송 실패: " + error);
        return false;
      }
      log_error("서버 API 이메일 발송 오류 (시도 " + std::to_string(n) + "): the answer is not JSON");
    } else if (r.error.empty() && r.status == 502) {
      log_error("502 Bad Gateway (시도 " + std::to_string(n) + "):");
      log_error("  - 요청 크기: " + std::to_string(body.size()) + " bytes");
      log_error("  - 응답 헤더: " + headers_text(r));
      log_error("  - 오류 내용: " + QString::fromStdString(r.body).left(1000).toStdString());
      if (r.body.find("로딩이 잠시 지연") == std::string::npos && r.body.find("페이지 로딩") == std::string::npos)
        log_warning("예상과 다른 502 오류 - 데이터 문제일 가능성");
      if (a == 2) {
        log_error("서버 API 모든 재시도 실패 - 502 오류");
        return false;
      }
      if (wait) wait(1000 << a);
      continue;
    } else if (r.error.empty()) {
      log_error("서버 API 호출 실패: HTTP " + std::to_string(r.status) + ", 응답: " + r.body);
      nlohmann::json answer = nlohmann::json::parse(r.body, nullptr, false);
      if (r.status == 429) refusal = "메일을 너무 자주 보냈습니다. 잠시 후 다시 시도해 주세요.";
      else if (r.status == 401 || r.status == 403) refusal = "로그인이 필요하거나 이 주소로는 보낼 수 없습니다.";
      else if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
        refusal = answer["error"].get<std::string>();
      return false;
    } else if (timed_out(r)) {
      log_error("서버 API 타임아웃 (시도 " + std::to_string(n) + ")");
      if (a == 2) {
        log_error("서버 API 모든 재시도 실패 - 타임아웃");
        return false;
      }
    } else {
      log_error("서버 API 이메일 발송 오류 (시도 " + std::to_string(n) + "): " + r.error);
    }
    if (a == 2) {
      log_error("서버 API 모든 재시도 실패 - 기타 오류");
      return false;
    }
    if (wait) wait(1000 * (1 + a));
  }
  return false;
}

}  // namespace plimora
