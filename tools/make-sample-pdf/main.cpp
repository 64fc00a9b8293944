// make-sample-pdf: writes the sample exam page used by the main job and the tests: an A4 page,
// a title across the page, two columns of numbered problems with five answer choices, formulas
// in TeX notation in the text layer, one figure and one table.
//   make-sample-pdf OUT.pdf [--title TEXT] [--pages N]   (further pages go on numbering the problems)
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPageSize>

#include <cstdio>

namespace {

class Page {
 public:
  explicit Page(QPainter& p) : p_(p) {}
  // One text line at (x, y) in points; returns the next baseline.
  double line(double x, double y, const QString& text, double size = 10, bool bold = false) {
    QFont f("NanumGothic");
    f.setPointSizeF(size);
    f.setBold(bold);
    p_.setFont(f);
    p_.drawText(QPointF(x, y), text);
    return y + size * 1.9;
  }

 private:
  QPainter& p_;
};

QImage triangle_figure() {
  QImage img(600, 400, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 5));
  QPolygonF tri;
  tri << QPointF(80, 340) << QPointF(520, 340) << QPointF(220, 60);
  p.drawPolygon(tri);
  QFont f("NanumGothic");
  f.setPixelSize(44);
  p.setFont(f);
  p.drawText(QPointF(30, 385), "B");
  p.drawText(QPointF(535, 385), "C");
  p.drawText(QPointF(205, 45), "A");
  return img;
}

// One exam page: the title, two columns of problems numbered from `first`.
void draw_page(QPainter& painter, const QString& title, int first) {
  Page page(painter);
  auto n = [first](int k) { return QString::number(first + k); };
  const double left = 50, right = 310;  // column origins; the gutter is around x = 297
  page.line(150, 60, title, 16, true);
  painter.drawLine(QPointF(50, 75), QPointF(545, 75));
  painter.drawLine(QPointF(297, 85), QPointF(297, 800));

  double y = 110;
  y = page.line(left, y, n(0) + ". 함수 $f(x)=x^{2}+3x$에 대하여");
  y = page.line(left, y, "$f(1)$의 값은? [2점]");
  y = page.line(left, y, "① 1  ② 2  ③ 3  ④ 4  ⑤ 5");
  y += 20;
  y = page.line(left, y, n(1) + ". 다음 식의 값을 구하시오. [3점]");
  y = page.line(left + 30, y, "\\[\\frac{1}{2}+\\frac{1}{3}\\]");
  y = page.line(left, y, "① $\\frac{1}{6}$");
  y = page.line(left, y, "② $\\frac{1}{3}$");
  y = page.line(left, y, "③ $\\frac{1}{2}$");
  y = page.line(left, y, "④ $\\frac{2}{3}$");
  y = page.line(left, y, "⑤ $\\frac{5}{6}$");
  y += 20;
  y = page.line(left, y, n(2) + ". $\\sqrt{16}+\\sqrt{9}$의 값은? [2점]");
  y = page.line(left, y, "① 5  ② 6  ③ 7  ④ 8  ⑤ 9");

  y = 110;
  y = page.line(right, y, n(3) + ". 그림과 같이 삼각형 ABC에서");
  y = page.line(right, y, "$\\angle A=90^{\\circ}$일 때, $\\overline{BC}$의 길이는?");
  painter.drawImage(QRectF(right + 20, y - 5, 180, 120), triangle_figure());
  y += 130;
  y = page.line(right, y, "① 3  ② 4  ③ 5  ④ 6  ⑤ 7");
  y += 20;
  y = page.line(right, y, n(4) + ". 다음 표를 보고 $f(2)$의 값을 구하시오.");
  y = page.line(right, y, "\\begin{tabular}{|c|c|c|}\\hline $x$ & 1 & 2 \\\\ \\hline $f(x)$ & 3 & 5 \\\\ \\hline\\end{tabular}", 6);
  page.line(right, y, "① 1  ② 3  ③ 5  ④ 7  ⑤ 9");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  QString out, title = "2026학년도 수학 영역 모의평가";
  int pages = 1;
  bool usage = false;
  for (int i = 0; i < args.size() && !usage; ++i) {
    if (args[i] == "--title" && i + 1 < args.size())
      title = args[++i];
    else if (args[i] == "--pages" && i + 1 < args.size())
      pages = args[++i].toInt();
    else if (out.isEmpty() && !args[i].startsWith("--"))
      out = args[i];
    else
      usage = true;
  }
  if (usage || out.isEmpty() || pages < 1 || pages > 100) {
    std::fprintf(stderr, "usage: make-sample-pdf OUT.pdf [--title TEXT] [--pages N]\n");
    return 2;
  }
  QPdfWriter pdf(out);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setResolution(72);  // one device unit = one point
  pdf.setTitle("Plimora sample exam");
  pdf.setCreator("make-sample-pdf");

  QPainter painter(&pdf);
  for (int p = 0; p < pages; ++p) {
    if (p) pdf.newPage();
    draw_page(painter, title, 1 + 5 * p);
  }
  painter.end();
  return 0;
}
