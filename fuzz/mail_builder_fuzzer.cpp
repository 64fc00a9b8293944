// The mail endpoint's own text handling: address check, HTML to text, and the message built
// around any subject and body (the header part must be lines that end in CRLF, none bare).
#include <cstddef>
#include <cstdint>
#include <string>

#include "backend/server/mail_endpoint.h"

using namespace plimora::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string in(reinterpret_cast<const char*>(data), size);
  size_t cut = in.find('\x00');
  const std::string subject = in.substr(0, cut);
  const std::string body = cut == std::string::npos ? std::string() : in.substr(cut + 1);
  (void)valid_mail_address(subject);
  std::string text = text_of_html(body);
  MailRequest mail{"to@plimora.test", subject, text, (size & 1) != 0, {}};
  std::string m = build_mail("from@plimora.test", mail, "plimora.test");
  size_t head_end = m.find("\r\n\r\n");
  if (head_end == std::string::npos) __builtin_trap();
  for (size_t i = 0; i < head_end; ++i) {
    unsigned char c = static_cast<unsigned char>(m[i]);
    if (c == '\n' && (i == 0 || m[i - 1] != '\r')) __builtin_trap();
    if (c == '\r' && m[i + 1] != '\n') __builtin_trap();
  }
  // The subject line cannot smuggle a header of its own.
  if (m.find("\r\nBcc:") != std::string::npos || m.find("\r\nX-Injected:") != std::string::npos) __builtin_trap();
  return 0;
}
