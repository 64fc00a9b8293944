#include "engine/picture_check.h"

#include <QByteArray>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <stdexcept>

namespace plimora::engine {

namespace {

std::size_t be16(const unsigned char* p) { return (std::size_t(p[0]) << 8) | p[1]; }
std::size_t be32(const unsigned char* p) {
  return (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
}

// Marker segments from SOI to the first SOS, then an EOI somewhere after it. Entropy-coded
// data never holds FF D9 (a data FF is followed by 00 or a restart marker), so a file cut
// inside the scans has no EOI after its first SOS.
bool whole_jpeg(const unsigned char* d, std::size_t n) {
  std::size_t i = 2;
  bool frame = false;
  for (;;) {
    if (i + 4 > n || d[i] != 0xFF) return false;
    const unsigned char marker = d[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD9 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) return false;
    const std::size_t length = be16(d + i + 2);
    if (length < 2 || i + 2 + length > n) return false;
    if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) frame = true;
    if (marker == 0xDA) {
      if (!frame) return false;
      const std::size_t scans = i + 2 + length;
      for (std::size_t j = n; j >= scans + 2; --j)
        if (d[j - 2] == 0xFF && d[j - 1] == 0xD9) return true;
      return false;
    }
    i += 2 + length;
  }
}

// Chunks from the signature to IEND, each whole, IHDR first, at least one IDAT.
bool whole_png(const unsigned char* d, std::size_t n) {
  std::size_t i = 8;
  bool first = true, data = false;
  while (i + 12 <= n) {
    const std::size_t length = be32(d + i);
    if (length > n - i - 12) return false;
    const unsigned char* type = d + i + 4;
    if (first && std::memcmp(type, "IHDR", 4) != 0) return false;
    first = false;
    if (std::memcmp(type, "IDAT", 4) == 0) data = data || length > 0;
    if (std::memcmp(type, "IEND", 4) == 0) return data;
    i += 12 + length;
  }
  return false;
}

}  // namespace

bool whole_jpeg_or_png(const unsigned char* d, std::size_t n, bool& known) {
  static const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  known = true;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return whole_jpeg(d, n);
  if (n >= 8 && std::memcmp(d, png_signature, 8) == 0) return whole_png(d, n);
  known = false;
  return false;
}

void check_picture(const std::string& path) {
  const QString qpath = QString::fromStdString(path);
  auto refuse = [&path] { throw std::runtime_error("picture cannot be decoded: " + path); };
  QFile file(qpath);
  if (!file.open(QIODevice::ReadOnly)) refuse();
  const QByteArray bytes = file.readAll();
  file.close();
  bool known = false;
  const bool whole = whole_jpeg_or_png(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size()), known);
  if (known) {
    if (!whole) refuse();
    // The header must also give Qt a format and a size, as the document model reads them.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.format().isEmpty() || !reader.size().isValid() || reader.size().isEmpty()) refuse();
    return;
  }
  QImage image;
  if (!image.loadFromData(bytes)) refuse();
}

}  // namespace plimora::engine
