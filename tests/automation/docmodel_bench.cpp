// Benchmark: a conversion-sized document typed through the document model (1,000 equations,
// 50 tables, 20 pictures, with the composer's call sequences), then saved. Prints the median
// of five runs for typing and for saving.
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "automation/model/document_model.h"
#include "docmodel_calls.h"

using namespace docmodel_calls;
using plimora::automation::DocumentModel;
namespace fs = std::filesystem;

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void type_document(DocumentModel& m, const std::string& picture) {
  prepare_document(m, 10);
  int equations = 0, tables = 0, pictures = 0;
  for (int block = 0; block < 100; ++block) {
    endnote(m, true);
    wording(m, std::to_string(block + 1) + ". 다음 식의 값을 구하시오. ", 10);
    for (int i = 0; i < 10 && equations < 1000; ++i, ++equations) {
      equation(m, "{x ^{" + std::to_string(i) + "} + 1} over {2}", 10);
      wording(m, " 그리고 ", 10);
    }
    if (block % 2 == 0 && tables < 50) {
      ++tables;
      paragraph_break(m);
      create_table(m, 3, 3, 800);
      clear_borders(m);
      column_spec(m, "{|c|c|c|}", 3);
      clear_cells(m);
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          wording(m, "칸", 10, true);
          if (c < 2) run(m, "TableRightCell");
        }
        top_rule(m);
        if (r < 2) row_end(m, 3);
      }
      bottom_rule(m);
      close_table(m);
    }
    if (block % 5 == 0 && pictures < 20) {
      ++pictures;
      paragraph_break(m);
      m.InsertPicture(picture, true, 1, false, false, 0, 52.5, 26.25);
    }
    paragraph_break(m, true);
  }
  m.MovePos(3);
  run(m, "BreakPage");
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("plimora-docmodel-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  QImage img(620, 310, QImage::Format_RGB32);
  img.fill(QColor(30, 90, 200));
  const std::string picture = (dir / "figure.png").string();
  img.save(QString::fromStdString(picture), "PNG");

  std::vector<double> typing, saving;
  for (int run_no = 0; run_no < 5; ++run_no) {
    DocumentModel m;
    auto t0 = std::chrono::steady_clock::now();
    type_document(m, picture);
    typing.push_back(ms_since(t0));
    t0 = std::chrono::steady_clock::now();
    if (!m.SaveAs((dir / "bench.hwp").string())) {
      std::fprintf(stderr, "save failed\n");
      return 1;
    }
    saving.push_back(ms_since(t0));
  }
  std::sort(typing.begin(), typing.end());
  std::sort(saving.begin(), saving.end());
  std::printf("document model, 1000 equations, 50 tables, 20 pictures\n");
  std::printf("typing: median %.1f ms\n", typing[2]);
  std::printf("saving: median %.1f ms (%ju bytes)\n", saving[2],
              static_cast<std::uintmax_t>(fs::file_size(dir / "bench.hwp")));
  fs::remove_all(dir);
  return 0;
}
