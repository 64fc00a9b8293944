// One mail over SMTP with libcurl: STARTTLS is required on the submission port (an implicit TLS
// connection on port 465), a login when a user is given, and the message built with libcurl's
// MIME API: a text (or HTML) part and attachments. Used by the client's direct route and by the
// back end's relay.
#pragma once

#include <string>
#include <vector>

namespace plimora::smtp {

struct Server {
  std::string host;
  int port = 587;
  std::string user;
  std::string password;
  std::string ca_file;  // PEM bundle the server certificate is verified against; empty: system list
  long timeout_seconds = 20;
};

struct Attachment {
  std::string filename;      // shown to the recipient
  std::string content_type;  // "image/png", "text/plain; charset=UTF-8", ...
  std::string data;
};

struct Message {
  std::string from;
  std::string to;
  std::string subject;
  std::string text;  // plain-text body (UTF-8)
  std::string html;  // HTML body, used instead of the text when not empty
  std::vector<Attachment> attachments;
};

// RFC 2047 encoded words (UTF-8, Base64) for a header text that is not plain ASCII.
std::string encoded_words(const std::string& text);

// Sends the message; empty on success, otherwise the reason.
std::string send(const Server& server, const Message& message);

}  // namespace plimora::smtp
