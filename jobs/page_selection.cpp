#include "jobs/page_selection.h"

#include <QRegularExpression>
#include <QStringList>

namespace plimora::jobs {

namespace {
bool all_digits(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < '0' || c > '9') return false;
  return true;
}
QString prefix(int row) { return QString::number(row) + QString::fromUtf8("행의 파일 : "); }
}  // namespace

PageSelectionCheck check_page_selection(const QString& selection, int page_count, int row) {
  PageSelectionCheck out;
  const int n = page_count;
  QStringList accepted;
  for (QString part : selection.split(',')) {
    part = part.trimmed();
    if (part.isEmpty()) continue;
    if (part.contains('-')) {
      part.remove(QRegularExpression("\\s"));
      if (part.startsWith('-')) part = "1" + part;
      if (part.endsWith('-')) part += QString::number(n);
      const QStringList ends = part.split('-');
      if (ends.size() != 2 || !all_digits(ends[0]) || !all_digits(ends[1]) || ends[0].size() > 9 || ends[1].size() > 9) {
        out.message = prefix(row) + QString::fromUtf8("잘못된 범위 형식 '") + part + "'.";
        return out;
      }
      const int start = ends[0].toInt();
      int end = ends[1].toInt();
      if (end > n) {
        end = n;
        part = QString::number(start) + "-" + QString::number(end);
        out.message = prefix(row) + QString::fromUtf8("총 페이지 수에 맞게 ") + part + QString::fromUtf8("로 수정하였습니다.");
      }
      if (start > end) {
        out.message = prefix(row) + QString::fromUtf8("잘못된 범위 '") + QString::number(start) + "-" + QString::number(end) +
                      QString::fromUtf8("' (시작 값이 끝 값보다 큽니다).");
        return out;
      }
      out.counted += end - start + 1;
      accepted << part;
      continue;
    }
    if (!all_digits(part) || part.size() > 9) {
      out.message = prefix(row) + QString::fromUtf8("유효하지 않은 항목 '") + part + "'.";
      return out;
    }
    int page = part.toInt();
    if (page > n) {
      page = n;
      part = QString::number(n);
      out.message = prefix(row) + QString::fromUtf8("최대 페이지로 수정하였습니다. '") + QString::number(n) + "'.";
    }
    if (page != 0) ++out.counted;
    accepted << part;
  }
  out.text = accepted.join(',');
  out.written = true;
  for (int i = 0; i < accepted.size(); ++i)
    for (int j = i + 1; j < accepted.size(); ++j)
      if (accepted[i] == accepted[j]) {
        out.duplicate = true;
        out.message = prefix(row) + QString::fromUtf8("중복된 페이지가 있습니다. 중복된 페이지를 확인해주세요.");
        return out;
      }
  out.ok = true;
  return out;
}

bool has_foreign_page_characters(const QString& text) { return strip_foreign_page_characters(text) != text; }

QString strip_foreign_page_characters(const QString& text) {
  QString kept;
  for (QChar c : text)
    if ((c >= '0' && c <= '9') || c == ',' || c == '-') kept += c;
  return kept;
}

}  // namespace plimora::jobs
