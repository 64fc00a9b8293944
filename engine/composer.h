// The text composer: types one marker text into the open document at the caret, handing
// mathematics to the equation side, tables to the table builder and pictures to image
// placement. It also serves the equation translator as its typing host.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "automation/hwp_automation.h"
#include "core/ustring.h"
#include "engine/equation_backend.h"
#include "engine/job_options.h"
#include "engine/loop_guard.h"
#include "engine/picture_placer.h"
#include "equation/typing_host.h"

namespace plimora::engine {

// A malformed construct the composer cannot type (a size or span that is not a number, ...).
// It ends the typing of the current block.
class ComposeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline const ustring kKindText = U"글";
inline const ustring kKindTable = U"표";

class Composer : public equation::TypingHost {
 public:
  Composer(automation::HwpAutomation& hwp, const JobOptions& options, EquationBackend& equations,
           PicturePlacer* pictures, LoopGuardReporter* loop_guard);

  // `main출력`: kind "글" (text) or "표" (table content, with the table's column count).
  void main출력(const ustring& text, int 단, double size, int se, int 수수, int 영수, const ustring& kind,
              int table_columns);
  void 타이핑(const ustring& text, int 영수, double size, int se, const ustring& kind);
  void 워딩(const ustring& text, double size, const ustring& kind) override;
  void 엔터(const ustring& marker, int se) override;
  void 미주(const ustring& text);
  void 제목(const ustring& text, int 단, double size, int se, int 수수, int 영수);

  // `표만들기` and `표줄` (table builder).
  void 표만들기(const ustring& table, double size, int se, int 수수, int 영수, int 단);
  void 표줄(const ustring& remaining, int flag);

  automation::HwpAutomation& hwp() { return hwp_; }
  const JobOptions& options() const { return options_; }

 private:
  friend class ComposeCall;
  void report_loop(const std::string& code);
  void equation(const ustring& fragment, double size, int se, const ustring& kind, bool centred);

  automation::HwpAutomation& hwp_;
  const JobOptions& options_;
  EquationBackend& equations_;
  PicturePlacer* pictures_;
  LoopGuardReporter* loop_guard_;
  int depth_ = 0;
};

// The common preparation of a text before composing, and the table preparation.
ustring prepare_text(ustring text, bool oen);
ustring prepare_table_text(ustring text);

}  // namespace plimora::engine
