// The whole LaTeX corpus through the real translator with the shipped replacement file:
// every command word of every resulting script must be a keyword of the equation-script
// reference or a variable name, and the script's groups must stay balanced.
#include <gtest/gtest.h>

#include <algorithm>

#include "corpus_data.h"
#include "core/unicode_class.h"
#include "equation/insertion.h"
#include "equation/replacement_tables.h"
#include "equation/translator.h"
#include "script_checker.h"

namespace plimora::equation::testing {
namespace {

// Recognised text passes the normal map in the result reader before the composer hands
// mathematics to the translator.
ustring translate_like_a_job(ReplacementTables& tables, const EquationOptions& options, const ustring& fragment) {
  static const auto maps = tables.load_np_replacements();
  return translate_script(tables, options, ReplacementTables::apply_np_replacements(fragment, maps, false));
}

// Letters of the upright groups of a fragment: without the equation font ("[수식글꼴제외]") the
// translator drops "\mathrm" and such text is set as italic letters on purpose.
std::vector<ustring> upright_words(const ustring& fragment) {
  std::vector<ustring> words;
  for (std::size_t at = fragment.find(U"\\mathrm{"); at != npos; at = fragment.find(U"\\mathrm{", at + 1)) {
    std::size_t end = fragment.find(U'}', at);
    ustring group = slice(fragment, at + 8, end == npos ? fragment.size() : end);
    for (auto& w : split_whitespace(group)) {
      ustring letters;
      for (char32_t c : w)
        if (is_ascii_letter(c)) letters += c;
      if (!letters.empty()) words.push_back(letters);
    }
  }
  return words;
}

TEST(EquationCorpus, EveryScriptWordIsKnown) {
  const auto checker = ScriptChecker::from_file(keyword_list_path());
  ReplacementTables tables;
  for (const char* rm : {"[문서기준]", "[수식글꼴제외]"}) {
    EquationOptions options;
    options.rm = U(rm);
    int failures = 0;
    for (const auto& fragment : latex_corpus()) {
      // What goes into the equation object, placeholders resolved.
      ustring script = tidy_equation_script(translate_like_a_job(tables, options, fragment));
      std::string unknown;
      auto tolerated = options.rm == U"[수식글꼴제외]" ? upright_words(fragment) : std::vector<ustring>{};
      for (const auto& w : checker.unknown_words(script)) {
        if (std::find(tolerated.begin(), tolerated.end(), w.word) != tolerated.end()) continue;
        unknown += S(w.word) + "@" + std::to_string(w.position) + " ";
      }
      if (!unknown.empty()) {
        ADD_FAILURE() << rm << " " << S(fragment) << "\n  -> " << S(script) << "\n  unknown: " << unknown;
        ++failures;
      }
    }
    EXPECT_EQ(failures, 0) << rm;
  }
}

TEST(EquationCorpus, ScriptsKeepTheirGroupsBalanced) {
  ReplacementTables tables;
  EquationOptions options;
  for (const auto& fragment : latex_corpus()) {
    ustring script = translate_like_a_job(tables, options, fragment);
    long depth = 0;
    bool closed_early = false;
    for (char32_t c : script) {
      if (c == U'{') ++depth;
      if (c == U'}' && --depth < 0) closed_early = true;
    }
    EXPECT_TRUE(depth == 0 && !closed_early) << S(fragment) << "\n  -> " << S(script);
  }
}

}  // namespace
}  // namespace plimora::equation::testing
