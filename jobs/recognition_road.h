// The road of one PDF through recognition, shared by the window's poller and plimora-convert:
// upload, follow the status with back-off until it is completed, store the result on the back end.
// Plain functions and one small state object; no widgets, no threads of their own.
#pragma once

#include <functional>
#include <string>

#include "service/recognition_client.h"
#include "service/service_settings.h"

namespace plimora::jobs {

// Status questions and waits of one job.
struct PollPolicy {
  int max_attempts = 40;        // status questions, the confirming one included
  int max_split_attempts = 30;  // "split" answers tolerated; one more holds the job
  double initial_delay = 1;     // seconds
  double backoff_factor = 3;
  double max_delay = 60;
  double split_pause = 1;
  double jitter_width = 1;  // the random part of each wait, uniform in [0, width)
};

// How the follower waits, asks whether to stop and reports each answer.
struct PollHooks {
  std::function<bool()> stop_requested;            // looked at before each status request
  std::function<void(double seconds)> sleep;       // a wait in progress is not cut short
  std::function<double()> jitter;                  // uniform in [0, 1)
  std::function<void(const recognition::StatusAnswer&)> on_answer;  // progress display
};
// Real sleeps, a random jitter, never stops.
PollHooks default_poll_hooks();

enum class PollEnd {
  Completed,      // the status is "completed"; `last` holds the answer
  BadPageRanges,  // "error" whose text names bad page ranges
  ServiceError,   // any other "error"
  Malformed,      // an error answer without the fields needed to handle it
  Held,           // more "split" answers than tolerated
  Exhausted,      // out of status questions
  Stopped,        // a stop was asked for
  Unfinished,     // confirmation: still working, left for a later pass
};

struct PollOutcome {
  PollEnd end = PollEnd::Unfinished;
  recognition::StatusAnswer last;  // the last answer that had a body
  std::string message;             // the service's error text, or what went wrong
};

// Follows one pdf_id. poll() asks until "completed"; confirm() asks once more under the same
// counters, as the poller does before storing.
class RecognitionFollower {
 public:
  RecognitionFollower(const ServiceSettings& settings, std::string pdf_id, PollHooks hooks = default_poll_hooks(),
                      PollPolicy policy = {});
  PollOutcome poll();
  PollOutcome confirm();
  int attempts() const { return attempts_; }

 private:
  // One status request and what it means; nothing when the loop should go on.
  bool ask(PollOutcome& out, bool confirming);
  void wait_backoff();

  const ServiceSettings& settings_;
  std::string pdf_id_;
  PollHooks hooks_;
  PollPolicy policy_;
  int attempts_ = 0;
  int splits_ = 0;
  double delay_;
  recognition::StatusAnswer last_;
};

// Upload of one PDF with its page selection (empty: every page).
recognition::UploadOutcome upload_for_recognition(const ServiceSettings& settings, const std::string& pdf_path,
                                                  const std::string& page_ranges);

// Polls until completed and confirms it, polling again while the confirmation finds the job still
// working; ends with Completed or the first other end.
PollOutcome wait_for_recognition(RecognitionFollower& follower);

// The result stored on the back end: its copy from the recognition service, or, when that fails,
// the result fetched through the service calls and handed to the back end's store.
struct StoreResult {
  bool ok = false;
  long long file_size = 0;
  bool fallback_used = false;
  std::string failure;  // the message for the user when not ok
};
// `file_name` only names the job in the log.
StoreResult store_result(const ServiceSettings& settings, const std::string& pdf_id, const std::string& file_name);

// The back end's store of a result body: POST https://{FTPUR}/api/store_result.php with the session.
// Empty on success, else the failure.
std::string put_stored_result(const ServiceSettings& settings, const std::string& pdf_id, const std::string& body);

// Removes the stored result of one of the session's jobs: POST https://{FTPUR}/api/delete_result.php.
// Empty on success (also when nothing was stored), else the failure.
std::string delete_stored_result(const ServiceSettings& settings, const std::string& pdf_id);

}  // namespace plimora::jobs
