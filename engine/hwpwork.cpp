#include "engine/hwpwork.h"

#include <QEventLoop>

#ifdef _WIN32
#include <objbase.h>
#endif

#include "core/log.h"

namespace plimora::engine {

class hwpwork::Reports : public ConversionReports {
 public:
  explicit Reports(hwpwork& w) : w_(w) {}

  bool request_column_choice(const std::string& file, int columns, int predicted) override {
    if (!w_.main_window_) return true;
    QEventLoop wait;
    // Subscribe first, then ask: the answer arrives queued on this thread's loop.
    auto c = QObject::connect(w_.main_window_, SIGNAL(column_choice_interaction_done()), &wait, SLOT(quit()),
                              Qt::QueuedConnection);
    emit w_.request_column_choice(QString::fromStdString(file), columns, predicted);
    wait.exec();
    QObject::disconnect(c);
    return w_.user_chose_to_proceed.load();
  }
  void relu(const std::string& outcome, const std::string& file, const std::string& pdfid, int row) override {
    emit w_.relu(QString::fromStdString(outcome), QString::fromStdString(file), QString::fromStdString(pdfid), row);
  }
  void relu2(const std::string& kind, const std::string& message, const std::string& pdfid, int row) override {
    emit w_.relu2(QString::fromStdString(kind), QString::fromStdString(message), QString::fromStdString(pdfid), row);
  }
  void wopr(const std::string& percent, int row) override { emit w_.wopr(QString::fromStdString(percent), row); }

 private:
  hwpwork& w_;
};

hwpwork::hwpwork(QObject* main_window, JobOptions options, ConversionEnvironment environment, QObject* parent)
    : QThread(parent), main_window_(main_window), reports_(std::make_unique<Reports>(*this)),
      job_(std::make_unique<ConversionJob>(std::move(options), std::move(environment), *reports_)) {}

hwpwork::~hwpwork() {
  stop();
  wait();
}

JobOptions hwpwork::options_from_parameters(const std::vector<nlohmann::json>& values) {
  JobOptions o;
  const auto& names = JobOptions::names();
  // names() lists the options from 행수 (the second parameter) on.
  for (std::size_t i = 0; i < values.size() && i < names.size(); ++i)
    if (!values[i].is_null()) o.set(names[i], values[i]);
  return o;
}

void hwpwork::stop() {
  requestInterruption();
  quit();
}

void hwpwork::run() {
#ifdef _WIN32
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    log_error("COM 초기화 실패");
    reports_->relu("실패", job_->options().파일명, job_->options().pdfid, job_->options().행수);
    return;
  }
#endif
  job_->run();
#ifdef _WIN32
  CoUninitialize();
#endif
}

}  // namespace plimora::engine
