// A gateway query off the window thread: one mysqll call on its own thread, reported to the
// window by queued signal. It never touches widgets.
#pragma once

#include <QMetaType>
#include <QString>
#include <QThread>
#include <functional>

#include "service/gateway_client.h"

Q_DECLARE_METATYPE(plimora::GatewayAnswer)

namespace plimora {

class SqlWorker : public QThread {
  Q_OBJECT

 public:
  // The call a worker makes; tests and callers that need a grant or device token replace it.
  using Call = std::function<std::optional<GatewayAnswer>(const std::string&, const SqlParams&)>;

  SqlWorker(std::string sql_template, SqlParams params, QString identifier, QObject* parent = nullptr);

  const QString& identifier() const { return identifier_; }
  void set_call(Call call) { call_ = std::move(call); }

 signals:
  // The call returned an answer.
  void finished(const plimora::GatewayAnswer& result, const QString& identifier);
  // The call returned nothing ("서버 통신 중 오류 발생"), or failed inside the thread
  // ("서버 통신 중 오류 발생: {e}"). Without an identifier a missing answer is not reported.
  void error(const QString& message, const QString& identifier);

 protected:
  void run() override;

 private:
  std::string sql_;
  SqlParams params_;
  QString identifier_;
  Call call_;
};

// Registers the answer type for queued connections; SqlWorker's constructor calls it.
void register_gateway_answer_type();

}  // namespace plimora
