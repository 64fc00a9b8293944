#include "service/sql_worker.h"

#include "core/log.h"

namespace plimora {

void register_gateway_answer_type() {
  static const int id = qRegisterMetaType<plimora::GatewayAnswer>("plimora::GatewayAnswer");
  (void)id;
}

SqlWorker::SqlWorker(std::string sql_template, SqlParams params, QString identifier, QObject* parent)
    : QThread(parent), sql_(std::move(sql_template)), params_(std::move(params)), identifier_(std::move(identifier)) {
  register_gateway_answer_type();
  call_ = [](const std::string& sql, const SqlParams& p) { return mysqll(sql, p); };
}

void SqlWorker::run() {
  try {
    std::optional<GatewayAnswer> answer = call_(sql_, params_);
    if (answer) {
      emit finished(*answer, identifier_);
    } else if (!identifier_.isEmpty()) {
      emit error(QString::fromUtf8("서버 통신 중 오류 발생"), identifier_);
    }
  } catch (const std::exception& e) {
    log_error("SqlWorker Error (" + identifier_.toStdString() + "): " + e.what());
    emit error(QString::fromUtf8("서버 통신 중 오류 발생: ") + QString::fromUtf8(e.what()), identifier_);
  }
}

}  // namespace plimora
