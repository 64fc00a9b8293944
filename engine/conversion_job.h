// One conversion job from start to outcome: read the result, check the columns, open the
// template, reserve the output, type every block, save. The steps run on the calling thread;
// hwpwork runs them on its own thread and turns the reports into its signals.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/hwp_automation.h"
#include "core/downloader.h"
#include "engine/job_options.h"
#include "engine/loop_guard.h"
#include "engine/worker_support.h"
#include "equation/replacement_tables.h"

namespace plimora::engine {

// What the job needs from outside, so that tests and the command line can supply their own.
struct ConversionEnvironment {
  // Creates the job's automation object; called on the job's thread.
  std::function<std::unique_ptr<automation::HwpAutomation>()> make_automation;
  Downloader* downloader = nullptr;  // result file, pictures, published replacement file
  std::string web_host;              // FTPUR: "https://{host}/json/{pdfid}.json"
  // The published replacement file's signature check; without one the shipped file is used.
  equation::RuleSignatureCheck rules_check;
  // Hosts (or addresses) figures may be fetched from besides `web_host`: the recognition
  // service's; anything else is skipped.
  std::vector<std::string> picture_hosts;
  // `경로`: the source PDF of a job id (empty when unknown); called once at construction.
  std::function<std::string(const std::string& pdfid)> source_path_lookup;
  LoopGuardReporter* loop_guard = nullptr;
  WorkerFolders folders = WorkerFolders::system();
  std::string template_dir;          // empty: the resource folder
  std::optional<nlohmann::json> local_result;  // a result at hand instead of the download
  bool equations_ahead = true;                 // formulas translated ahead of the composer
  // The form saved: the template of that form is opened and the document saved in it.
  DocumentForm form = DocumentForm::Hwp;
};

// The job's reports; hwpwork emits them as signals.
class ConversionReports {
 public:
  virtual ~ConversionReports() = default;
  // The layout contradicts the chosen column count: blocks until the user answered and
  // returns whether to proceed.
  virtual bool request_column_choice(const std::string& file, int 단, int predicted) = 0;
  virtual void relu(const std::string& outcome, const std::string& file, const std::string& pdfid, int row) = 0;
  virtual void relu2(const std::string& kind, const std::string& message, const std::string& pdfid, int row) = 0;
  virtual void wopr(const std::string& percent, int row) = 0;
};

inline constexpr const char* kHwpStartFailure = "Plimora가 한글 실행 하는 과정에 문제가 발생하였습니다.";

class ConversionJob {
 public:
  // Sets up the job's picture folder and looks up `경로`. In lite mode the options drop the
  // parameters that lite jobs hold as absent.
  ConversionJob(JobOptions options, ConversionEnvironment environment, ConversionReports& reports);
  // Deletes the picture folder.
  ~ConversionJob();
  ConversionJob(const ConversionJob&) = delete;
  ConversionJob& operator=(const ConversionJob&) = delete;

  // Steps 1 to 13; exactly one relu. The job runs in the mode it was built in, whatever the
  // process-wide mode becomes meanwhile.
  void run();
  bool lite() const { return lite_; }

  const JobOptions& options() const { return options_; }
  const std::string& source_path() const { return 경로_; }
  const std::string& image_folder() const { return image_folder_; }
  // The document's path once saved; empty when there is none.
  const std::string& output_path() const { return output_path_; }
  // Formulas whose translation the composer took from the look-ahead.
  std::size_t equations_taken_ahead() const { return equations_taken_ahead_; }

 private:
  void run_steps();
  void outcome(const std::string& what);

  JobOptions options_;
  ConversionEnvironment env_;
  ConversionReports& reports_;
  std::string 경로_;
  std::string image_folder_;
  std::string output_path_;
  std::size_t equations_taken_ahead_ = 0;
  bool outcome_sent_ = false;
  bool lite_ = false;
};

}  // namespace plimora::engine
