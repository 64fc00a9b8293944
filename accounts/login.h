// Sign-in and the session: the start-up queries and their dispatch, automatic sign-in on a
// remembered computer, sign-in by name and password, sign-out, and the pending-query set whose
// non-emptiness shows the wait cursor.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "accounts/account_pages.h"
#include "accounts/session.h"
#include "service/gateway_client.h"
#include "service/sql_worker.h"

class QTimer;

namespace plimora {

namespace accounts {

class LoginFlow : public QObject {
  Q_OBJECT

 public:
  // How long the start page waits for the automatic sign-in before it shows the sign-in page.
  static constexpr int kAutoLoginWaitMs = 5000;

  LoginFlow(WindowClass& w, AccountPages& pages);

  void load_initial_data_async();
  void process_auto_login_result(const GatewayAnswer& rows);
  void loginb();
  void logout();
  void _reset_login_ui();

  // Receivers of the SqlWorker signals.
  void handle_sql_result(const GatewayAnswer& result, const QString& identifier);
  void handle_sql_error(const QString& error_message, const QString& identifier);
  void erro_result(const QString& message, const QString& identifier);

  // Starts a SqlWorker for `identifier`: its answer goes to handle_sql_result, its failure to
  // erro_result when `failure_to_erro_result`, else handle_sql_error.
  SqlWorker* start_query(const std::string& sql, const SqlParams& params, const QString& identifier,
                         bool failure_to_erro_result = false);
  // What handle_sql_result does with the answer of `identifier` (other subsystems add theirs).
  void set_result_handler(const QString& identifier, std::function<void(const GatewayAnswer&)> handler);

  // The pending-query set (an identifier may be pending more than once).
  void begin(const QString& identifier);
  void end(const QString& identifier);
  bool pending(const QString& identifier) const { return pending_.value(identifier) > 0; }
  bool any_pending() const { return !pending_.isEmpty(); }
  SqlWorker* worker(const QString& identifier) const { return workers_.value(identifier); }

  QTimer* auto_login_timer() const { return auto_login_timer_; }
  // How sign-out ends the process (tests replace it).
  void set_exit(std::function<void(int)> exit_fn) { exit_ = std::move(exit_fn); }

 private:
  void no_auto_login_answer();
  void sign_in_manual_answer(const QString& typed_id, const QString& typed_pw, bool remember,
                             const std::optional<GatewayAnswer>& answer);
  static Session session_from_row(const GatewayAnswer& row);

  WindowClass& w_;
  AccountPages& pages_;
  QHash<QString, int> pending_;
  QHash<QString, QPointer<SqlWorker>> workers_;
  QHash<QString, std::function<void(const GatewayAnswer&)>> dispatch_;
  QTimer* auto_login_timer_ = nullptr;
  bool auto_login_settled_ = false;
  bool signing_in_ = false;
  std::function<void(int)> exit_;
};

}  // namespace accounts
}  // namespace plimora
