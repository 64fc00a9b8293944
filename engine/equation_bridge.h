// The equation side of the composer over the equation library: the translator for typing,
// the worker's replacement tables for the lite and replacement steps.
#pragma once

#include "engine/equation_backend.h"
#include "engine/equation_prefetch.h"
#include "equation/equation_options.h"
#include "equation/replacement_tables.h"

namespace plimora::engine {

class TranslatorEquations : public EquationBackend {
 public:
  TranslatorEquations(equation::ReplacementTables& tables, equation::EquationOptions options)
      : tables_(tables), options_(std::move(options)) {}

  void 수식타이핑(automation::HwpAutomation& hwp, equation::TypingHost& host, const ustring& fragment, double size,
              int se, const ustring& kind, bool centred) override;
  ustring 수식처리_lite(const ustring& text) override { return tables_.수식처리_lite(text); }
  // Formulas translated ahead are taken from here; nullptr: every formula is translated here.
  void set_prefetch(EquationPrefetch* prefetch) { prefetch_ = prefetch; }
  ustring 수식np처리(const ustring& text) override { return tables_.수식np처리(text); }

 private:
  equation::ReplacementTables& tables_;
  equation::EquationOptions options_;
  EquationPrefetch* prefetch_ = nullptr;
};

}  // namespace plimora::engine
