// POST /api/send_email_api.php: {to_email, subject, body_html, api_key, log?, attachments?}
// -> {success, error}. Relays through the configured SMTP server (STARTTLS required, the message
// built with libcurl's MIME API), or writes the mail into the outbox folder. Rate-limited per
// client address and per member. Without a session (X-Plimora-Session) it mails only the support
// address; with one, the support address or the member's own address. The mail is the back end's
// template around the client's text (as text), naming who asked for it; "log" becomes the
// attachment Zibapp.log, "attachments" (at most five images, Base64) image attachments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/server/config.h"
#include "backend/server/database.h"
#include "backend/server/http_answer.h"
#include "backend/server/sessions.h"
#include "mail/smtp_sender.h"

namespace plimora::backend {

struct MailRequest {
  std::string to;
  std::string subject;
  std::string html;  // the body: HTML, or plain text when plain_text
  bool plain_text = false;
  std::vector<smtp::Attachment> attachments;  // relayed only (the outbox keeps the body)
};

// One plain address: local@domain, no white space, no list separators, no angle brackets.
bool valid_mail_address(const std::string& address);

// The message in Internet format (CRLF lines): RFC 2047 subject, base64 HTML body.
std::string build_mail(const std::string& from, const MailRequest& mail, const std::string& message_id_domain);

// Writes the message as a new .eml file in the folder; returns its path. Throws on failure.
std::string write_outbox(const std::string& dir, const std::string& message);

// The plain text of the client's HTML body: line breaks for <br>, other tags dropped, the
// five HTML entities read.
std::string text_of_html(const std::string& html);

// Sends one mail through the relay or into the outbox; "" on success, else the reason.
std::string deliver_mail(const MailConfig& config, const MailRequest& mail);

// Who asks: the session's member (if any) and the client address, for the rules above.
struct MailRequester {
  std::optional<SessionMember> member;
  std::string client_address;
};

HttpAnswer handle_mail_request(const BackendConfig& config, ConnectionPool& pool, const MailRequester& who,
                               const std::string& body);

}  // namespace plimora::backend
