// POST /api/send_email_api.php: {to_email, subject, body_html, api_key} -> {success, error}.
// Relays through the configured SMTP server, or writes the mail into the outbox folder.
#pragma once

#include <string>

#include "backend/server/config.h"
#include "backend/server/http_answer.h"

namespace plimora::backend {

struct MailRequest {
  std::string to;
  std::string subject;
  std::string html;
};

// One plain address: local@domain, no white space, no list separators, no angle brackets.
bool valid_mail_address(const std::string& address);

// The message in Internet format (CRLF lines): RFC 2047 subject, base64 HTML body.
std::string build_mail(const std::string& from, const MailRequest& mail, const std::string& message_id_domain);

// Sends through SMTP with libcurl; returns "" on success, else the reason.
std::string relay_smtp(const SmtpConfig& smtp, const std::string& from, const std::string& to, const std::string& message);

// Writes the message as a new .eml file in the folder; returns its path. Throws on failure.
std::string write_outbox(const std::string& dir, const std::string& message);

HttpAnswer handle_mail_request(const MailConfig& config, const std::string& body);

}  // namespace plimora::backend
