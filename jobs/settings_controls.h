// The conversion settings on the job page: the check boxes, sliders, drop-downs and column
// buttons, their dependent visibility, the labels that follow the sliders, and the settings
// string stored per user whenever one of them changes.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>

#include "engine/document_form.h"
#include "engine/job_options.h"
#include "jobs/conversion_settings.h"
#include "jobs/gateway_query.h"

class QTimer;

namespace plimora {
class WindowClass;
}

namespace plimora::jobs {

class ThreadedCalls;

class SettingsControls : public QObject {
  Q_OBJECT

 public:
  SettingsControls(WindowClass& window, GatewayQuery query);
  ~SettingsControls() override;

  // The form's controls send their changes here (once per window).
  void wire();

  // `loginset`: applies a stored string field by field; stores nothing.
  void loginset(const std::string& text);
  // `seth`: visibility rules, then the string from the controls, stored for the signed-in user.
  void seth();
  // `seth_ch`: the default string, stored and applied.
  void seth_ch();
  // `h단선택`: selects column count n (1..4); with `store`, runs seth.
  void h단선택(int n, bool store);
  // Slider labels.
  void fontzz();
  void dpich();
  // The visibility rules alone (post-sign-in setup).
  void apply_visibility();

  // The settings the controls hold now, as the string would store them.
  ConversionSettings current() const;
  // The worker options the controls give (parameters 5 to 38 that do not come from the job row).
  engine::JobOptions worker_options(bool lite) const;
  // The form documents are saved in (the job page's choice, stored per user beside the
  // settings string). `apply_document_form` shows a stored value ("hwp", "hwpx"; anything else
  // is HWP) and stores nothing; a change on the page is stored for the signed-in user.
  engine::DocumentForm document_form() const;
  void apply_document_form(const std::string& stored);
  // The page fields as typed.
  QString start_page_text() const;
  QString end_page_text() const;

  // The last string handed to the back end (for tests and the screenshots).
  const std::string& last_stored() const { return last_stored_; }
  // Waits for stores still on their way.
  void finish_stores();

 private:
  void store(const std::string& text);
  void store_document_form();
  void send_next();
  template <class T>
  T* w(const char* name) const;

  WindowClass& window_;
  GatewayQuery query_;
  std::unique_ptr<ThreadedCalls> calls_;
  QTimer* font_store_ = nullptr;
  bool applying_ = false;
  bool sending_ = false;
  std::string pending_;
  bool has_pending_ = false;
  std::string last_stored_;
  bool applying_form_ = false;
};

}  // namespace plimora::jobs
