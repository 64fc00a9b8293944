// The two routes of a mail: direct SMTP with the client's own account, and the back end's mail
// endpoint with the signed-in session. Each answers true when the mail went out and logs every
// failure with the program's own words.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "mail/mail_job.h"
#include "mail/mail_settings.h"
#include "mail/smtp_sender.h"

namespace plimora {

// The screenshots of a mail as they are sent: decoded, and reduced when large, so that five of
// them stay within what one mail carries. Files that do not exist are skipped silently; files
// that cannot be read or are no image are skipped with "첨부 파일 처리 오류 ({file}): {e}".
std::vector<smtp::Attachment> prepare_screenshots(const std::vector<std::string>& paths);

// Every screenshot after preparation stays below this size; all of them together below the
// total (the endpoint refuses larger requests).
inline constexpr size_t kScreenshotBytes = 1500 * 1000;
inline constexpr size_t kScreenshotsTotalBytes = 6 * 1000 * 1000;

struct MailRoutes {
  MailSettings settings;
  std::string session_header;  // "X-Plimora-Session: ..." or empty
  // Waits between attempts; tests shorten them. The argument is in milliseconds.
  std::function<void(int)> wait;
  // Seconds of the endpoint's first time limit; each retry adds 10 (tests shorten it).
  double endpoint_timeout = 20;
  long smtp_timeout = 20;
  // The reason of the endpoint's last refusal, when it gave one (shown to the user).
  std::string refusal;

  bool try_smtp_send(const MailJob& job);
  bool try_server_send(const MailJob& job);
};

}  // namespace plimora
