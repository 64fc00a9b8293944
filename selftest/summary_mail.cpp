#include "selftest/summary_mail.h"

namespace plimora::selftest {

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
}  // namespace

int count_successes(const QString& text) { return text.count(u("✅ 성공")); }
int count_failures(const QString& text) { return text.count(u("❌ 실패")); }

QString generic_failure(const QString& error) { return u("❌ 실패 - ") + error.left(50) + "..."; }

SummaryMail summary_mail(const QStringList& lines, const QString& user_id, const QString& help_url,
                         const QDateTime& now) {
  int s = 0;
  for (const QString& l : lines) s += l.contains(u("✅ 성공")) ? 1 : 0;
  const int t = lines.size() + 1;
  QStringList warnings;
  auto any = [&](const char* word) {
    for (const QString& l : lines)
      if (l.contains(u(word)) && l.contains(u("❌ 실패"))) return true;
    return false;
  };
  if (any("SFTP")) warnings << u("⚠️ SFTP 오류: Plimora 자동 업데이트에 문제가 있을 수 있습니다.");
  if (any("HWP")) warnings << u("🚨 HWP 오류: PDF 업로드 후에 한글 작업이 불가능할 수 있습니다. 이 오류는 반드시 해결해야 합니다.");
  if (any("데이터베이스")) warnings << u("❌ DB 오류: 데이터 전송이 불가능합니다.");

  SummaryMail m;
  m.subject = (warnings.isEmpty() ? u("[Plimora] ✅ 시스템 테스트 완료 (") : u("[Plimora] ⚠️ 시스템 테스트 경고 (")) +
              QString::number(s + 1) + "/" + QString::number(t) + ")";
  QStringList b;
  b << u("안녕하세요, ") + user_id + u("님!") << "" << u("Plimora 시스템 테스트가 완료되었습니다.") << ""
    << u("📋 테스트 결과 요약:");
  b << u("• 테스트 시간: ") + now.toString(u("yyyy년 MM월 dd일 HH시 mm분"));
  b << u("• 전체 테스트: ") + QString::number(t) + u("개 항목") << u("• 성공: ") + QString::number(s + 1) + u("개 항목")
    << u("• 실패: ") + QString::number(t - s - 1) + u("개 항목") << "" << u("🔍 상세 테스트 결과:");
  for (int i = 0; i < lines.size(); ++i) {
    const QString& l = lines[i];
    const int first = l.indexOf(": ");
    const int second = first < 0 ? -1 : l.indexOf(": ", first + 2);
    const QString name = first < 0 ? l : l.left(first);
    const QString result = first < 0 ? QString() : (second < 0 ? l.mid(first + 2) : l.mid(first + 2, second - first - 2));
    b << QString::number(i + 1) + ". " + name + ": " + result;
  }
  b << QString::number(t) + u(". 이메일 발송: ✅ 성공 - 테스트 메일이 발송되었습니다");
  if (!warnings.isEmpty()) {
    b << "" << u("⚠️ 시스템에 일부 문제가 발견되었습니다:") << "";
    for (const QString& w : warnings) b << u("• ") + w;
    b << "" << u(" ※ 문제 해결을 위해 ") + help_url + u(" 를 참고해 주세요. ") << u(" ✉ 또는 이메일로 문의주세요.");
  } else {
    b << "" << u("✅ 이 메일을 받으셨다면 Plimora의 모든 시스템이 정상 작동합니다!")
      << u("앞으로 오류 신고에 대한 답변 등 안내는 이 메일 주소로 보내드립니다.");
  }
  b << "" << u("감사합니다.") << u("Plimora 팀 드림") << "" << "---" << u("본 메일은 시스템 테스트 완료 시 자동으로 발송됩니다.");
  m.body = b.join('\n');
  return m;
}

}  // namespace plimora::selftest
