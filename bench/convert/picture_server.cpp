/*
 * Serves drawn JPEG figures over HTTPS from a thread of its own. The constructor loads the
 * certificate, registers the handlers and binds a free loopback port before it starts the
 * listening thread, so the port is known when links are built. The path of a request only has to
 * fit the pattern; width and height alone decide the picture, which is drawn once per size and
 * then kept. Handlers run on the HTTP library's threads, so the counters are atomic and the cache
 * is locked. The destructor stops the server before it joins the thread.
 */
#include "picture_server.h"

#include <httplib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <chrono>
#include <stdexcept>

namespace plimora::bench {

namespace {

// A missing item gives the fallback, while an unreadable one gives -1, which the handler's range
// check turns into a 400 reply.
int size_item(const httplib::Request& req, const char* name, int fallback) {
  if (!req.has_param(name)) return fallback;
  try {
    return std::stoi(req.get_param_value(name));
  } catch (const std::exception&) {
    return -1;
  }
}

// A figure-like picture: axes, a grid and a parabola on white.
QImage draw_figure(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  const int ox = width / 5, oy = height * 4 / 5;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      if (x == ox || y == oy) row[x] = qRgb(0, 0, 0);
      else if (x % 40 == 0 || y % 40 == 0) row[x] = qRgb(215, 215, 215);
    }
  }
  for (int x = 0; x < width; ++x) {
    // The vertex lies at 55 % of the width. At 400 x 300, x = 220 gives u = 0 and y = 45, and x =
    // 340 gives u = 1 and y = 195. Near the left edge y passes the bottom, hence the bounds check
    // below.
    const double u = (x - width * 0.55) / (width * 0.3);
    const int y = static_cast<int>(height * 0.15 + u * u * height * 0.5);
    for (int t = -1; t <= 1; ++t)
      if (y + t >= 0 && y + t < height) image.setPixel(x, y + t, qRgb(20, 40, 160));
  }
  return image;
}

}  // namespace

PictureServer::PictureServer(const std::string& certificate_file, const std::string& key_file)
    : server_(std::make_unique<httplib::SSLServer>(certificate_file.c_str(), key_file.c_str())) {
  if (!server_->is_valid()) throw std::runtime_error("picture server: cannot load " + certificate_file + " / " + key_file);
  // Without it, the reply's second segment waits for the client's delayed ACK (about 40 ms).
  server_->set_tcp_nodelay(true);
  server_->Get(R"(/img/[A-Za-z0-9_]+-[0-9]+\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
    const int w = size_item(req, "width", 400), h = size_item(req, "height", 300);
    if (w < 1 || h < 1 || w > 4000 || h > 4000) {
      ++refused_;
      res.status = 400;
      res.set_content("bad picture size", "text/plain");
      return;
    }
    res.set_content(jpeg(w, h), "image/jpeg");
    ++served_;
  });
  server_->set_error_handler([this](const httplib::Request&, httplib::Response& res) {
    if (res.status >= 400) ++refused_;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("picture server: cannot listen on 127.0.0.1");
  // The wait after this line keeps the constructor from returning before the server runs, so a
  // first request or an early stop() finds it listening.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PictureServer::~PictureServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string PictureServer::picture_base() const { return "https://127.0.0.1:" + std::to_string(port_) + "/img/"; }

std::string PictureServer::jpeg(int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& bytes = cache_[{width, height}];
  // An empty entry means the picture is not made yet. If encoding throws, the entry stays empty
  // and the next call tries again.
  if (bytes.empty()) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!draw_figure(width, height).save(&buffer, "JPG", 85)) throw std::runtime_error("picture server: JPEG encoding is not available");
    bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
  }
  return bytes;
}

}  // namespace plimora::bench
