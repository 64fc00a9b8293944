// The self-test's summary mail and the counts of its result text.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace plimora::selftest {

// Test names, in the order the tests run.
inline const QStringList& test_names() {
  static const QStringList names = {QString::fromUtf8("SFTP 연결"), QString::fromUtf8("HWP 실행"),
                                    QString::fromUtf8("DB 연결"), QString::fromUtf8("이메일 발송")};
  return names;
}

struct SummaryMail {
  QString subject;
  QString body;
};

// The mail for the earlier result lines ("name: result", the mail test's own line not among them).
SummaryMail summary_mail(const QStringList& earlier_lines, const QString& user_id, const QString& help_url,
                         const QDateTime& now);

// Occurrences of "✅ 성공" and of "❌ 실패" in a result text.
int count_successes(const QString& result_text);
int count_failures(const QString& result_text);

// The generic failure result of an unexpected error.
QString generic_failure(const QString& error);

}  // namespace plimora::selftest
