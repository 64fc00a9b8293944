// What the back end says to users: the notice areas of the sign-up, sign-in and main pages, the
// event banner with its link, the signed-in user's alerts, and the first-job notice.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "accounts/account_pages.h"
#include "service/gateway_client.h"

namespace plimora::accounts {

class Notices : public QObject {
  Q_OBJECT

 public:
  // Time limit of the banner image download.
  static constexpr double kBannerTimeoutSeconds = 10;
  static constexpr int kBannerWidth = 900;

  Notices(WindowClass& w, AccountPages& pages);

  void info(const GatewayAnswer& rows);
  void update_event_image();
  void 알림();
  void firstwo();

  // The alert box: title, text and buttons -> the text of the button pressed, empty when closed.
  using ChoiceFn = std::function<QString(const QString& title, const QString& text, const QStringList& buttons)>;
  void set_choice_box(ChoiceFn fn) { choice_ = std::move(fn); }

  const QString& event_link() const { return link_; }
  // Counts finished banner loads, shown or hidden (tests wait on it).
  int banner_loads() const { return banner_loads_; }

 signals:
  void banner_settled();
  void alert_done();
  void first_job_checked();

 private:
  // Shows the banner and loads its image on a worker; `failure_prefix` names a failed load.
  void load_banner(const std::string& address, const char* failure_prefix);
  void hide_banner();
  void open_event_link();

  WindowClass& w_;
  AccountPages& pages_;
  QString link_;
  bool link_connected_ = false;
  int banner_generation_ = 0;
  int banner_loads_ = 0;
  ChoiceFn choice_;
};

}  // namespace plimora::accounts
