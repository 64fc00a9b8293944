// POST /api/send_email_api.php: {to_email, subject, body_html, api_key, log?, attachments?}
// -> {success, error}. The back end sends from its own account, only to the support mailbox or to
// the signed-in member's own address, in its own template, a limited number an hour. Relays
// through the configured SMTP server (STARTTLS required), or writes the mail into the outbox.
#pragma once

#include <optional>
#include <string>

#include "backend/server/config.h"
#include "backend/server/database.h"
#include "backend/server/http_answer.h"
#include "mail/smtp_sender.h"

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

// Who asks for a mail: the member of the request's session, if any, and the client's address.
struct MailCaller {
  std::optional<long long> member_number;
  std::string member_id;
  std::string member_email;
  std::string client_address;
};

// Creates the table of sent mails that the hourly limit counts.
void create_mail_tables(Connection& c);

// Sends the message from config.from through the relay, or writes it into the outbox; "" on
// success, else the reason.
std::string deliver_mail(const MailConfig& config, const smtp::Message& message);

// The plain text of the client's HTML body: line breaks for <br>, tags dropped, entities read.
std::string text_of_html(const std::string& html);

HttpAnswer handle_mail_request(const MailConfig& config, const std::string& body, const MailCaller& caller,
                               Connection& db);

}  // namespace plimora::backend
