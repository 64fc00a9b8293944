// drag-files: a small window that drags the files named on its command line, as a file manager
// would: press the mouse on it and let go over another window to drop them there (XDND on X11).
// scripts/jobs-walkthrough drives it with xdotool to drop PDFs on the real program.
//   drag-files [-geometry WxH+X+Y] FILE...
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

class DragSource : public QLabel {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    QStringList names;
    for (const QUrl& u : urls_) names << QFileInfo(u.toLocalFile()).fileName();
    setText(names.join('\n'));
    setAlignment(Qt::AlignCenter);
    setStyleSheet("QLabel { background: #fff8dc; border: 2px dashed #8a6d3b; font-size: 15px; padding: 8px; }");
    setWindowTitle("drag-files");
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::printf("%s\n", done == Qt::CopyAction ? "dropped" : "not dropped");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // takes -geometry and the other X11 options
  QList<QUrl> urls;
  for (const QString& arg : app.arguments().mid(1)) {
    if (arg == "--help") {
      std::printf("usage: drag-files [-geometry WxH+X+Y] FILE...\n");
      return 0;
    }
    if (!QFileInfo(arg).isFile()) {
      std::fprintf(stderr, "drag-files: no such file: %s\n", qPrintable(arg));
      return 2;
    }
    urls << QUrl::fromLocalFile(QFileInfo(arg).absoluteFilePath());
  }
  if (urls.isEmpty()) {
    std::fprintf(stderr, "usage: drag-files [-geometry WxH+X+Y] FILE...\n");
    return 2;
  }
  DragSource source(urls);
  source.resize(260, 90);
  source.show();
  return app.exec();
}
