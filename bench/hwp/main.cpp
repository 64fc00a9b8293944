// bench_hwp: time to save a document of 1,000 equations, 50 tables and 20 pictures.
// Prints the median of several saves (serialise + compress + compound file), and of the
// serialisation alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "hwp/builders.h"
#include "hwp/default_document.h"
#include "hwp/hwp_reader.h"
#include "hwp/hwp_writer.h"

namespace {

using namespace plimora::hwp;
using Clock = std::chrono::steady_clock;

// A stored (uncompressed) PNG of 64 x 64 pixels with noisy content, about 16 KB.
std::vector<uint8_t> picture_bytes(unsigned seed) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0, 0, 0, 64, 0, 0, 0, 64, 8, 2, 0, 0, 0, 0, 0, 0, 0};
  std::mt19937 rng(seed);
  for (int i = 0; i < 16 * 1024; ++i) png.push_back(static_cast<uint8_t>(rng()));
  return png;
}

Document make_document() {
  Document doc = make_default_document();
  auto& paras = doc.sections[0].paragraphs;
  paras.clear();
  for (int i = 0; i < 1000; ++i) {
    Paragraph p;
    p.char_runs = {CharRun{0, 1}};
    p.insert_text(0, u"(" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u") 다음을 계산하시오. ");
    p.insert_control(p.length(), make_control(make_equation(u"{x ^{2} + 1} over {sqrt {x + " +
                                                            std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                                                            u"}} = int _{0} ^{1} f(t) dt")));
    paras.push_back(std::move(p));
    if (i % 20 == 0) {
      Table t = make_table(4, 3, {10000}, kBorderFillSolid, 1);
      for (auto& cell : t.cells) cell.paragraphs.front().insert_text(0, u"칸 내용");
      Paragraph tp;
      tp.char_runs = {CharRun{0, 1}};
      tp.insert_control(0, make_control(std::move(t)));
      paras.push_back(std::move(tp));
    }
    if (i % 50 == 0) {
      Paragraph pp;
      pp.char_runs = {CharRun{0, 1}};
      pp.insert_control(0, make_control(add_picture(doc, picture_bytes(static_cast<unsigned>(i)), 60, 40)));
      paras.push_back(std::move(pp));
    }
  }
  return doc;
}

template <typename F>
double median_ms(int runs, F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  const Document doc = make_document();
  int equations = 0, tables = 0, pictures = 0;
  for (const auto& p : doc.sections[0].paragraphs)
    for (const auto& e : p.content)
      if (e.control) {
        equations += e.control->as<Equation>() ? 1 : 0;
        tables += e.control->as<Table>() ? 1 : 0;
        pictures += e.control->as<Picture>() ? 1 : 0;
      }
  const auto path = (std::filesystem::temp_directory_path() / "bench_hwp.hwp").string();
  constexpr int kRuns = 11;
  const double save = median_ms(kRuns, [&] { write_hwp(doc, path); });
  const double serialise_only = median_ms(kRuns, [&] { (void)serialise(doc); });
  const double read = median_ms(kRuns, [&] { (void)read_hwp(path); });
  std::printf("document: %d equations, %d tables, %d pictures, %ju bytes on disk\n", equations, tables, pictures,
              static_cast<uintmax_t>(std::filesystem::file_size(path)));
  std::printf("save (median of %d): %.1f ms\n", kRuns, save);
  std::printf("serialise without the file (median of %d): %.1f ms\n", kRuns, serialise_only);
  std::printf("read back (median of %d): %.1f ms\n", kRuns, read);
  std::filesystem::remove(path);
  return 0;
}
