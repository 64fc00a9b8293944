// One mail as the window hands it to a mail worker.
#pragma once

#include <string>
#include <vector>

namespace plimora {

// The subject that makes a mail an error report, with the log attached.
inline constexpr const char* kErrorReportSubject = "오류";

struct MailJob {
  std::string to;
  std::string subject;
  std::string body;
  std::vector<std::string> attachments;  // image files
  std::string log_path;
  int return_page = 0;

  bool is_error_report() const { return subject == kErrorReportSubject; }
};

}  // namespace plimora
