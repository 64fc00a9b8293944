// The rewrite steps of the equation translator, in pipeline order. Each step is a pure
// function of the fragment (and the options or tables it names); every loop ends.
#pragma once

#include <optional>

#include "core/ustring.h"
#include "equation/equation_options.h"
#include "equation/replacement_tables.h"

namespace plimora::equation {

// A fragment cut around a text group that is typed as plain text.
struct TextSplit {
  ustring before;  // translated on its own
  ustring text;    // typed as plain text
  ustring after;   // translated on its own
};

struct PipelineResult {
  ustring script;                 // after the last rewrite; empty when split
  std::optional<TextSplit> split;
  // The fragment held an aligned block: its lines stay one equation, aligned at "&".
  bool aligned = false;
};

// A fragment of digits only, typed as plain text when numbers are not set as equations.
bool digits_as_text(const EquationOptions& options, const ustring& f);

// Every rewrite from "\substack" to the lone closing brace.
PipelineResult run_pipeline(ReplacementTables& tables, const EquationOptions& options, ustring f);

namespace steps {
ustring substack(ustring f);
ustring underset(ustring f);
ustring stacked_symbols(ustring f);
ustring boxes_and_braces(ustring f);
ustring long_division(ustring f);
ustring fractions(ustring f);
ustring cases(ustring f);
ustring roots(ustring f);
ustring bracketed_arrays(ustring f);
ustring braced_arrays(ustring f);
ustring plain_arrays(ustring f);
ustring labelled_arrows(ustring f);
// The text groups; a split when `한제` asks for one.
ustring text_groups(ustring f, bool 한제, std::optional<TextSplit>* split);
ustring sub_superscript(ustring f);
ustring fonts(ustring f, const ustring& rm);
ustring accents(ustring f);
ustring fixed_replacements(ustring f);
ustring commas(ustring f, bool sp);
ustring upright_groups(ustring f);
ustring lone_closing_brace(ustring f);
}  // namespace steps

}  // namespace plimora::equation
