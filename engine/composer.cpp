#include "engine/composer.h"

#include "core/app_mode.h"
#include "core/log.h"
#include "core/unicode_class.h"
#include "engine/compose_call.h"

namespace plimora::engine {

namespace {
// Nested calls (size runs, headings, tables in cells) deeper than this end the block.
constexpr int kMaxNesting = 48;

}  // namespace

Composer::Composer(automation::HwpAutomation& hwp, const JobOptions& options, EquationBackend& equations,
                   PicturePlacer* pictures, LoopGuardReporter* loop_guard)
    : hwp_(hwp), options_(options), equations_(equations), pictures_(pictures), loop_guard_(loop_guard) {}

void Composer::report_loop(const std::string& code) {
  if (loop_guard_) loop_guard_->inflo(options_.pdfid, code);
}

void Composer::equation(const ustring& fragment, double size, int se, const ustring& kind, bool centred) {
  equations_.수식타이핑(hwp_, *this, fragment, size, se, kind, centred);
}

void Composer::main출력(const ustring& text, int 단, double size, int se, int 수수, int 영수, const ustring& kind,
                      int table_columns) {
  if (depth_ >= kMaxNesting) throw ComposeError("constructs nested too deeply");
  ++depth_;
  try {
    ComposeCall call(*this, text, 단, size, se, 수수, 영수, kind, table_columns);
    call.run();
  } catch (...) {
    --depth_;
    throw;
  }
  --depth_;
}

void Composer::타이핑(const ustring& text, int 영수, double size, int se, const ustring& kind) {
  if (is_lite_mode) {
    워딩(equations_.수식처리_lite(text), size, kind);
    return;
  }
  if (영수 <= 0) {
    워딩(text, size, kind);
    return;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    bool cased = is_cased(text[i]);
    std::size_t j = i;
    while (j < text.size() && is_cased(text[j]) == cased) ++j;
    ustring run = text.substr(i, j - i);
    i = j;
    if (!cased) {
      워딩(run, size, kind);
      continue;
    }
    bool upper = true;
    for (char32_t ch : run) upper = upper && is_upper(ch);
    if (upper && options_.rm_text() == "[rm문자+수식글꼴]") run = U"rm " + run;
    ustring spaced;
    for (std::size_t k = 0; k < run.size(); ++k) {
      if (k) spaced += U' ';
      spaced += run[k];
    }
    spaced = replace_all(spaced, U"r m", U"rm");
    spaced += U'`';
    equation(spaced, size, se, kind, false);
  }
}

void Composer::워딩(const ustring& text, double size, const ustring& kind) {
  const std::string utf8 = S(text);
  if (options_.글통 == 1 || kind == kKindTable) {
    try {
      // A cell keeps the alignment its column was given.
      if (kind != kKindTable) hwp_.Run(options_.c8 == 1 ? "ParagraphShapeAlignLeft" : "ParagraphShapeAlignJustify");
      automation::InsertText(hwp_, utf8);
    } catch (const std::exception& e) {
      log_error(std::string("워딩중 오류: ") + e.what());
    }
    return;
  }
  try {
    hwp_.Run(options_.c8 == 1 ? "ParagraphShapeAlignLeft" : "ParagraphShapeAlignJustify");
    automation::CaretPos first = hwp_.GetPos();
    automation::InsertText(hwp_, utf8);
    automation::CaretPos second = hwp_.GetPos();
    hwp_.SetPos(first);
    hwp_.Run("Select");
    hwp_.SetPos(second);
    automation::SetCharHeight(hwp_, size);
    hwp_.Run("Cancel");
    hwp_.Run("Select");
    hwp_.MovePos(automation::kMoveLineEnd);
    automation::SetCharHeight(hwp_, 10);
    hwp_.Run("Cancel");
  } catch (const std::exception& e) {
    log_error(std::string("워딩중 오류2: ") + e.what());
  }
}

void Composer::엔터(const ustring& marker, int se) {
  if (marker == U"\\n" || (marker == U"\\p" && se <= 0)) {
    hwp_.Run("BreakPara");
    if (options_.개요) {
      hwp_.Run("MoveSelTopLevelEnd");
      hwp_.Run("StyleShortcut1");
      hwp_.Run("Cancel");
    }
  } else if (marker == U"\\p") {
    hwp_.Run("BreakLine");
  } else if (marker == U"\\q") {
    hwp_.Run("BreakColumn");
  } else if (marker == U"\\t") {
    hwp_.Run("RightShiftBlock");
  }
}

void Composer::미주(const ustring& /*text*/) {
  hwp_.Run("InsertEndnote");
  hwp_.Run("CloseEx");
}

void Composer::제목(const ustring& text, int 단, double size, int se, int 수수, int 영수) {
  ustring heading = replace_all(text, U"\\\\", U"");
  automation::CaretPos first = hwp_.GetPos();
  main출력(heading, 단, size, se, 수수, 영수, kKindText, 0);
  automation::CaretPos second = hwp_.GetPos();
  hwp_.SetPos(first);
  hwp_.Run("Select");
  hwp_.SetPos(second);
  auto& set = hwp_.Prepare("CharShape", "HCharShape");
  set.SetItem("Bold", 1LL);
  hwp_.Execute("CharShape", set);
  hwp_.SetPos(second);
  hwp_.Run("Cancel");
  hwp_.Run("CharShapeBold");
}

}  // namespace plimora::engine
