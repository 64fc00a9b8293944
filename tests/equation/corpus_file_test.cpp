// Checks of the shipped replacement file itself: its shape, the order of its keys, the "\p"
// rule of the mathematical map, and that the text maps leave tables and prose alone.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/unicode_class.h"
#include "corpus_data.h"
#include "equation/replacement_tables.h"

namespace plimora::equation::testing {
namespace {

using nlohmann::ordered_json;

const ordered_json& lite_map() { return shipped_replacement_file()["lite_mode_replacements"]; }
const ordered_json& normal_map() { return shipped_replacement_file()["normal_mode_replacements"]["normal_mode"]; }
const ordered_json& math_map() {
  return shipped_replacement_file()["normal_mode_replacements"]["mathematical_mode"];
}

std::pair<Json, Json> text_maps() {
  return {Json(lite_map()), Json(shipped_replacement_file()["normal_mode_replacements"])};
}

TEST(ReplacementFile, HasAVersionAndThreeMapsOfStrings) {
  const auto& file = shipped_replacement_file();
  ASSERT_TRUE(file.is_object());
  ASSERT_TRUE(file.contains("version"));
  ASSERT_TRUE(file["version"].is_string());
  EXPECT_FALSE(file["version"].get<std::string>().empty());
  for (const auto* map : {&lite_map(), &normal_map(), &math_map()}) {
    ASSERT_TRUE(map->is_object());
    EXPECT_GT(map->size(), 50u);
    for (const auto& [key, value] : map->items()) {
      EXPECT_FALSE(key.empty());
      EXPECT_TRUE(value.is_string()) << key;
    }
  }
}

// Entries apply one after another over the whole text, so a key that holds an earlier key
// (as "\leq" holds "\le", "\not\in" holds "\in") would never be seen whole.
TEST(ReplacementFile, NoKeyHoldsAKeyBeforeIt) {
  for (const auto* map : {&lite_map(), &normal_map(), &math_map()}) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map->items()) keys.push_back(key);
    for (std::size_t j = 0; j < keys.size(); ++j)
      for (std::size_t i = 0; i < j; ++i)
        EXPECT_EQ(keys[j].find(keys[i]), std::string::npos)
            << "\"" << keys[i] << "\" (entry " << i << ") comes before \"" << keys[j] << "\" (entry " << j << ")";
  }
}

// The translator deletes every "\p" right after the mathematical map: each "\p..." command
// must be rewritten there, into a value that holds no "\p" of its own.
TEST(ReplacementFile, MathematicalMapRewritesEveryPCommand) {
  std::set<std::string> math_keys;
  for (const auto& [key, value] : math_map().items()) math_keys.insert(key);
  int p_commands = 0;
  for (const auto& name : corpus_commands()) {
    if (name.size() < 2 || name[1] != U'p') continue;
    ++p_commands;
    EXPECT_TRUE(math_keys.count(S(name))) << S(name) << " is not rewritten by the mathematical map";
  }
  EXPECT_GE(p_commands, 10);  // \pi, \pm, \partial, \prod, \perp, \parallel, \prime, ...
  for (const auto& [key, value] : math_map().items()) {
    std::string v = value.get<std::string>();
    EXPECT_EQ(v.find("\\p"), std::string::npos) << key;
    // Values are final script: the only backslashes left are line ends for the translator.
    std::string without_line_ends = v;
    for (std::size_t at; (at = without_line_ends.find("\\\\")) != std::string::npos;)
      without_line_ends.erase(at, 2);
    EXPECT_EQ(without_line_ends.find('\\'), std::string::npos) << key << " -> " << v;
  }
}

// Keys of the normal map are applied to recognised text before the translator; the fraction
// variants must arrive as "\frac".
TEST(ReplacementFile, NormalMapPreparesFractionsAndEnvironments) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(\dfrac{1}{2}+\tfrac{a}{b}=\cfrac{x}{y})", R"(\frac{1}{2}+\frac{a}{b}=\frac{x}{y})"},
      {R"(\displaystyle\sum_{k=1}^{n} k)", R"(\sum_{k=1}^{n} k)"},
      {R"(x_{1}, \dots, x_{n})", R"(x_{1}, \ldots, x_{n})"},
      {R"(\begin{dcases} 1 \\ 2 \end{dcases})", R"(\begin{cases} 1 \\ 2 \end{cases})"},
      {R"(\begin{align*} a &= b \end{align*})", R"(\begin{aligned} a &= b \end{aligned})"},
      {R"(\left\{\begin{aligned} a \\ b \end{aligned}\right.)", R"(\begin{cases} a \\ b \end{cases})"},
      {R"(\textrm{A}\textbf{v})", R"(\mathrm{A}\mathbf{v})"},
      {R"(\lbrace x \rbrace)", R"(\{ x \})"},
      // spaces the translator does not know go, but never the row end before them
      {R"(a\!b \\! c \:d)", R"(ab \\  c \,d)"},
  };
  auto maps = text_maps();
  for (const auto& c : cases)
    EXPECT_EQ(S(ReplacementTables::apply_np_replacements(U(c.in), maps, false)), c.out) << c.in;
}

// Both text maps run over every recognised line, prose and tables included, before the
// composer and the table builder see them.
TEST(ReplacementFile, TextMapsLeaveTablesAndProseAlone) {
  const char* lines[] = {
      R"(\begin{tabular}{|c|c|}\hline \multicolumn{2}{|c|}{합계} \\ \hline \multirow{2}{*}{가} & 1 \\ \cline{2-2} & 2 \\ \hline\end{tabular})",
      "다음 물음에 답하시오. (단, 1~3번은 필수) R&D 100% 이상",
      "![](https://cdn.example/img.png) 그림과 같이",
  };
  auto maps = text_maps();
  for (const char* line : lines) {
    EXPECT_EQ(S(ReplacementTables::apply_np_replacements(U(line), maps, false)), line) << "normal: " << line;
    EXPECT_EQ(S(ReplacementTables::apply_np_replacements(U(line), maps, true)), line) << "lite: " << line;
  }
}

// The lite map turns every command of the corpus into text: what lite processing then strips
// (braces, "$", backslashes) leaves no command name behind. "\frac" is rewritten by lite
// processing itself, "\괄1" and "\괄2" are its literal braces.
TEST(ReplacementFile, LiteMapLeavesNoCommand) {
  Json lite(lite_map());
  int failures = 0;
  for (const auto& fragment : latex_corpus()) {
    ustring out = ReplacementTables::apply_lite_replacements(fragment, lite);
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] != U'\\' || i + 1 >= out.size() || !is_ascii_letter(out[i + 1])) continue;
      if (slice(out, i, i + 5) == U"\\frac") continue;
      ADD_FAILURE() << S(fragment) << " -> " << S(out);
      ++failures;
      break;
    }
  }
  EXPECT_EQ(failures, 0);
  for (const auto& [key, value] : lite_map().items()) {
    // Replacement text is plain text; the only backslashes are the ones lite processing
    // resolves or the table builder reads.
    ustring v = U(value.get<std::string>());
    for (const char* allowed : {"\\괄1", "\\괄2", "\\frac", "\\괄멀티열", "\\괄멀티행", "\\multicolumn", "\\multirow"})
      v = replace_all(v, U(allowed), U"");
    EXPECT_EQ(v.find(U'\\'), npos) << key << " -> " << value.get<std::string>();
  }
}

// Each command alone: the lite map gives a symbol, nothing, or a function's own name, never
// the tail of a longer command ("\textcelsius" must not read "celsius").
TEST(ReplacementFile, LiteMapGivesEachCommandASymbolOrItsName) {
  Json lite(lite_map());
  const std::set<ustring> readable = {U"lim sup", U"lim inf", U"mod", U"C"};
  for (const auto& name : corpus_commands()) {
    if (name == U"\\begin" || name == U"\\end" || name == U"\\frac") continue;
    ustring out = strip(ReplacementTables::apply_lite_replacements(name + U" ", lite));
    // Lite processing rewrites "\frac" itself and turns "\괄1" "\괄2" into braces.
    for (const char* resolved : {"\\frac", "\\괄1", "\\괄2"}) out = replace_all(out, U(resolved), U"");
    bool has_letter = false;
    for (char32_t c : out) has_letter = has_letter || is_ascii_letter(c);
    bool ok = out.find(U'\\') == npos && (!has_letter || out == name.substr(1) || readable.count(out));
    EXPECT_TRUE(ok) << S(name) << " -> \"" << S(out) << "\"";
  }
}

TEST(ReplacementFile, CorpusCoversAtLeastThreeHundredCommandsAndConstructs) {
  std::set<ustring> distinct(latex_corpus().begin(), latex_corpus().end());
  EXPECT_EQ(distinct.size(), latex_corpus().size()) << "the corpus repeats a fragment";
  EXPECT_GE(distinct.size(), 300u);
  EXPECT_GE(corpus_commands().size(), 300u);
}

}  // namespace
}  // namespace plimora::equation::testing
