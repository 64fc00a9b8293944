// Draws the program's icons, pictures and animation frames with QPainter.
// Usage: make-images <resource folder> <frame folder>
// Still images are written straight into the resource folder; animation frames go to
// <frame folder>/<animation>/NN.png for make-images.sh to assemble into GIFs.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace {

const QColor kNavy(0x1F, 0x3B, 0x5A);
const QColor kBlue(0x4A, 0x90, 0xE2);
const QColor kBlueLight(0x6B, 0xB6, 0xFF);
const QColor kGreen(0x3C, 0xA5, 0x5C);
const QColor kGreenLight(0x90, 0xEE, 0x90);
const QColor kRed(0xD9, 0x3A, 0x3A);
const QColor kOrange(0xFF, 0x9F, 0x1C);

QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

QFont font(int pixel, bool bold = true) {
  QFont f("NanumGothic");
  f.setPixelSize(pixel);
  f.setBold(bold);
  return f;
}

bool save(const QImage& img, const QString& path, const char* format = nullptr) {
  QImageWriter w(path, format);
  if (!w.write(img)) {
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(w.errorString()));
    return false;
  }
  return true;
}

// The product mark: a rounded square with a stylised "P" and a small equation bar.
void draw_mark(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  const qreal radius = r.width() * 0.22;
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(r, radius, radius);
  const qreal u = r.width() / 16.0;
  // "P": a stem and a bowl.
  QPainterPath path;
  path.addRoundedRect(QRectF(r.left() + 4 * u, r.top() + 3 * u, 2.4 * u, 10 * u), 0.8 * u, 0.8 * u);
  QPainterPath bowl;
  bowl.addEllipse(QRectF(r.left() + 4.6 * u, r.top() + 3 * u, 7.4 * u, 6.4 * u));
  QPainterPath hole;
  hole.addEllipse(QRectF(r.left() + 6.8 * u, r.top() + 5.0 * u, 3.2 * u, 2.4 * u));
  path = path.united(bowl.subtracted(hole));
  p.setBrush(Qt::white);
  p.drawPath(path);
  // A fraction bar with two dots: the "math" accent.
  p.setBrush(kOrange);
  p.drawRoundedRect(QRectF(r.left() + 8.6 * u, r.top() + 11.2 * u, 4.6 * u, 1.0 * u), 0.5 * u, 0.5 * u);
  p.drawEllipse(QRectF(r.left() + 10.3 * u, r.top() + 9.7 * u, 1.2 * u, 1.2 * u));
  p.drawEllipse(QRectF(r.left() + 10.3 * u, r.top() + 12.6 * u, 1.2 * u, 1.2 * u));
}

QImage mark(int size, const QColor& top, const QColor& bottom) {
  QImage img = blank(size, size);
  QPainter p(&img);
  draw_mark(p, QRectF(size * 0.04, size * 0.04, size * 0.92, size * 0.92), top, bottom);
  return img;
}

// A document sheet with a folded corner; returns the sheet rectangle.
QRectF draw_sheet(QPainter& p, const QRectF& r, const QColor& edge, const QColor& fill) {
  p.setRenderHint(QPainter::Antialiasing);
  const qreal fold = r.width() * 0.32;
  QPainterPath path;
  path.moveTo(r.topLeft());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.bottomRight());
  path.lineTo(r.bottomLeft());
  path.closeSubpath();
  p.setPen(QPen(edge, qMax<qreal>(1.0, r.width() / 18)));
  p.setBrush(fill);
  p.drawPath(path);
  QPainterPath corner;
  corner.moveTo(r.right() - fold, r.top());
  corner.lineTo(r.right() - fold, r.top() + fold);
  corner.lineTo(r.right(), r.top() + fold);
  p.setBrush(edge.lighter(160));
  p.drawPath(corner);
  return r;
}

void draw_badge(QPainter& p, const QRectF& r, const QColor& color, bool check) {
  p.setPen(QPen(Qt::white, r.width() / 10));
  p.setBrush(color);
  p.drawEllipse(r);
  QPen mark(Qt::white, r.width() / 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(mark);
  const qreal w = r.width();
  if (check) {
    QPainterPath path;
    path.moveTo(r.left() + w * 0.27, r.top() + w * 0.52);
    path.lineTo(r.left() + w * 0.44, r.top() + w * 0.68);
    path.lineTo(r.left() + w * 0.74, r.top() + w * 0.35);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  } else {
    p.drawLine(QPointF(r.left() + w * 0.32, r.top() + w * 0.32), QPointF(r.right() - w * 0.32, r.bottom() - w * 0.32));
    p.drawLine(QPointF(r.right() - w * 0.32, r.top() + w * 0.32), QPointF(r.left() + w * 0.32, r.bottom() - w * 0.32));
  }
}

// Job-list kind icons: portrait, 34 x 60, shown at 17 x 30.
QImage kind_icon(const QString& tag, const QColor& color, int badge /*0 none, 1 done, 2 deleted*/, bool picture) {
  QImage img = blank(34, 60);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF sheet(3, 8, 28, 38);
  const QColor fill = badge == 2 ? QColor(0xEE, 0xEE, 0xEE) : Qt::white;
  const QColor edge = badge == 2 ? QColor(0x9E, 0x9E, 0x9E) : color;
  draw_sheet(p, sheet, edge, fill);
  if (picture) {
    p.setPen(Qt::NoPen);
    p.setBrush(badge == 2 ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x7C, 0xC5, 0x76));
    QPainterPath hill;
    hill.moveTo(7, 38);
    hill.lineTo(14, 28);
    hill.lineTo(19, 34);
    hill.lineTo(22, 30);
    hill.lineTo(27, 38);
    hill.closeSubpath();
    p.drawPath(hill);
    p.setBrush(kOrange);
    p.drawEllipse(QRectF(8, 19, 6, 6));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(edge);
    p.drawRoundedRect(QRectF(6, 27, 22, 11), 2, 2);
    p.setPen(Qt::white);
    p.setFont(font(9));
    p.drawText(QRectF(6, 27, 22, 11), Qt::AlignCenter, tag);
  }
  if (badge == 1) draw_badge(p, QRectF(15, 38, 18, 18), kGreen, true);
  if (badge == 2) draw_badge(p, QRectF(15, 38, 18, 18), QColor(0x75, 0x75, 0x75), false);
  return img;
}

QImage outcome(bool success) {
  QImage img = blank(96, 96);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw_badge(p, QRectF(8, 8, 80, 80), success ? kGreen : kRed, success);
  return img;
}

QImage upload_picture() {
  QImage img = blank(192, 192);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw_sheet(p, QRectF(40, 20, 100, 132), kBlue, Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawRoundedRect(QRectF(54, 96, 72, 34), 6, 6);
  p.setPen(Qt::white);
  p.setFont(font(24));
  p.drawText(QRectF(54, 96, 72, 34), Qt::AlignCenter, "PDF");
  // Upward arrow in a circle.
  p.setPen(QPen(Qt::white, 5));
  p.setBrush(kBlue);
  p.drawEllipse(QRectF(112, 112, 64, 64));
  QPen arrow(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(arrow);
  p.drawLine(QPointF(144, 162), QPointF(144, 128));
  p.drawLine(QPointF(130, 141), QPointF(144, 127));
  p.drawLine(QPointF(158, 141), QPointF(144, 127));
  return img;
}

QImage splash(const QString& subtitle) {
  QImage img = blank(460, 200);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  draw_mark(p, QRectF(20, 40, 120, 120), kBlueLight, kBlue);
  p.setPen(kNavy);
  p.setFont(font(52));
  p.drawText(QRectF(160, 40, 300, 70), Qt::AlignLeft | Qt::AlignVCenter, "Plimora");
  p.setPen(QColor(0x55, 0x55, 0x55));
  p.setFont(font(17, false));
  p.drawText(QRectF(164, 112, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
  return img;
}

// Loading spinner: twelve spokes, the bright one moving round.
QImage spinner_frame(int frame, int frames) {
  QImage img = blank(100, 100);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(50, 50);
  for (int i = 0; i < frames; ++i) {
    const int age = (frame - i + frames) % frames;
    // GIF keeps no partial transparency, so fade by mixing towards a pale blue.
    const qreal t = qMin(1.0, age / 8.0);
    const QColor pale(0xD6, 0xE4, 0xF3);
    const QColor c(kBlue.red() + (pale.red() - kBlue.red()) * t, kBlue.green() + (pale.green() - kBlue.green()) * t,
                   kBlue.blue() + (pale.blue() - kBlue.blue()) * t);
    p.save();
    p.rotate(i * 360.0 / frames);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(-5, -44, 10, 24), 5, 5);
    p.restore();
  }
  return img;
}

// Working animation: a pencil writing lines onto a sheet.
QImage writing_frame(int frame, int frames) {
  QImage img = blank(140, 140);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw_sheet(p, QRectF(26, 14, 84, 112), kBlue, Qt::white);
  const qreal progress = static_cast<qreal>(frame) / (frames - 1);
  const int lines = 6;
  const qreal total = progress * lines;
  p.setPen(QPen(QColor(0x90, 0xA4, 0xB8), 5, Qt::SolidLine, Qt::RoundCap));
  qreal pen_x = 38, pen_y = 34;
  for (int i = 0; i < lines; ++i) {
    const qreal y = 34 + i * 14;
    const qreal len = qBound<qreal>(0.0, total - i, 1.0) * (i % 3 == 2 ? 38 : 58);
    if (len > 0) {
      p.drawLine(QPointF(38, y), QPointF(38 + len, y));
      pen_x = 38 + len;
      pen_y = y;
    }
  }
  // Pencil.
  p.save();
  p.translate(pen_x, pen_y);
  p.rotate(-35);
  p.setPen(QPen(kNavy, 1.5));
  p.setBrush(kOrange);
  p.drawRect(QRectF(4, -5, 34, 10));
  p.setBrush(QColor(0xF5, 0xD0, 0xA9));
  QPainterPath tip;
  tip.moveTo(4, -5);
  tip.lineTo(-6, 0);
  tip.lineTo(4, 5);
  tip.closeSubpath();
  p.drawPath(tip);
  p.setBrush(QColor(0xE5, 0x73, 0x73));
  p.drawRect(QRectF(38, -5, 6, 10));
  p.restore();
  return img;
}

// Recognition indicator: three dots pulsing over a small sheet, shown at 17 x 30.
QImage decoding_frame(int frame, int frames) {
  QImage img = blank(34, 60);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw_sheet(p, QRectF(3, 8, 28, 38), kBlue, Qt::white);
  for (int i = 0; i < 3; ++i) {
    const qreal phase = std::fmod(static_cast<qreal>(frame) / frames * 3.0 - i + 3.0, 3.0);
    const qreal size = phase < 1.0 ? 4.0 + 3.0 * std::sin(phase * M_PI) : 4.0;
    p.setPen(Qt::NoPen);
    p.setBrush(phase < 1.0 ? kBlue : kBlueLight.lighter(130));
    p.drawEllipse(QPointF(9 + i * 8, 30), size / 2, size / 2);
  }
  return img;
}

bool write_frames(const QString& folder, int frames, QImage (*draw)(int, int)) {
  QDir().mkpath(folder);
  for (int i = 0; i < frames; ++i) {
    if (!save(draw(i, frames), QString("%1/%2.png").arg(folder).arg(i, 2, 10, QChar('0')))) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: make-images <resource folder> <frame folder>\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString frames = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(out);
  bool ok = true;
  ok &= save(mark(256, kBlueLight, kBlue).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation),
             out + "/kelo.ico", "ico");
  ok &= save(mark(128, kGreenLight, kGreen), out + "/Plimora_lite.png");
  ok &= save(mark(128, kBlueLight, kBlue), out + "/Plimora_mark.png");
  ok &= save(splash(QString::fromUtf8("PDF 수학 자료를 한글 문서로")), out + QString::fromUtf8("/lo투명.png"));
  ok &= save(outcome(true), out + "/suc.png");
  ok &= save(outcome(false), out + "/fai.png");
  ok &= save(upload_picture(), out + QString::fromUtf8("/파업전.png"));
  ok &= save(kind_icon("PDF", kRed, 0, false), out + "/pdf.png");
  ok &= save(kind_icon("PDF", kRed, 1, false), out + "/pdf_f.png");
  ok &= save(kind_icon("PDF", kRed, 2, false), out + "/del.png");
  ok &= save(kind_icon("IMG", kGreen, 0, true), out + QString::fromUtf8("/이미지.png"));
  ok &= save(kind_icon("IMG", kGreen, 1, true), out + QString::fromUtf8("/이미지완.png"));
  ok &= write_frames(frames + "/loading", 12, spinner_frame);
  ok &= write_frames(frames + "/working", 16, writing_frame);
  ok &= write_frames(frames + "/decoding", 12, decoding_frame);
  return ok ? 0 : 1;
}
