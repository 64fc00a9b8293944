// The conversion worker: one QThread per job. It runs the job's steps on its own thread with
// its own automation object and reports to the window only through its four signals.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/conversion_job.h"

namespace plimora::engine {

class hwpwork : public QThread {
  Q_OBJECT

 public:
  // main_window: the object whose column_choice_interaction_done() signal ends the wait of a
  // column check (may be null: the check then proceeds at once).
  hwpwork(QObject* main_window, JobOptions options, ConversionEnvironment environment, QObject* parent = nullptr);
  ~hwpwork() override;

  // The options from the 38 values that follow main_window, in their order (integers, booleans
  // or text; fewer values leave the optional ones absent).
  static JobOptions options_from_parameters(const std::vector<nlohmann::json>& values);

  // Written by the window before it emits column_choice_interaction_done.
  std::atomic<bool> user_chose_to_proceed{true};

  // Ends the thread's event loop; a composition under way is not interrupted.
  void stop();

  const ConversionJob& job() const { return *job_; }

 signals:
  void request_column_choice(QString file, int columns, int predicted);
  void relu(QString outcome, QString file, QString pdfid, int row);
  void relu2(QString kind, QString message, QString pdfid, int row);
  void wopr(QString percent, int row);

 protected:
  void run() override;

 private:
  class Reports;
  QObject* main_window_;
  std::unique_ptr<Reports> reports_;
  std::unique_ptr<ConversionJob> job_;
};

}  // namespace plimora::engine
