#include <gtest/gtest.h>

#include <random>

#include "core/app_mode.h"
#include "engine_test_support.h"

namespace plimora::engine {
namespace {

using testing::ComposerHarness;
using V = std::vector<std::string>;

struct LiteMode {
  LiteMode() { is_lite_mode = true; }
  ~LiteMode() { is_lite_mode = false; }
};

TEST(Composer, TextRulesGiveTheExpectedCalls) {
  struct Case {
    const char* name;
    const char* text;
    int se, 수수, 영수;
    V expected;
  } cases[] = {
      {"particle joins the word before", "x 는 y 를 봐", 0, 0, 0, {"T:x는 y를 봐"}},
      {"soft break with se 1", "가\\p나", 1, 0, 0, {"T:가", "Run BreakLine", "T:나"}},
      {"soft break with se 0", "가\\p나", 0, 0, 0, {"T:가", "Run BreakPara", "T:나"}},
      {"column break and shift", "가\\q나\\t", 0, 0, 0, {"T:가", "Run BreakColumn", "T:나", "Run RightShiftBlock"}},
      {"minus and digit are one equation", "-3", 0, 1, 0, {"E:-3"}},
      {"minus before a letter is text", "-x", 0, 1, 0, {"T:-", "T:x"}},
      {"decimal point splits numbers", "3.14", 0, 1, 0, {"E:3", "T:.", "E:14"}},
      {"numbers as text without 수수", "3.14", 0, 0, 0, {"T:3", "T:.", "T:14"}},
      {"circled choice is no number", "①2", 0, 0, 0, {"T:① ", "T:2"}},
      {"one-character display formula is dropped", "가\\[x\\]나", 0, 0, 0, {"T:가", "T:나"}},
      {"display formula between breaks", "\\[x+y\\]", 0, 0, 0, {"Run BreakPara", "E:x+y", "Run BreakPara"}},
      {"inline formula with its dollars", "값 $f(1)=3$ 이다", 0, 0, 0, {"T:값 ", "E:$f(1)=3$", "T: 이다"}},
      {"escaped dollar after a formula is a dollar sign", "$a$ \\$5", 0, 0, 0, {"E:$a$", "T: ", "T:$", "T:5"}},
      {"escaped dollar inside a formula is the equation's", "$a\\$b$ c", 0, 0, 0, {"E:$a`딸`b$", "T: c"}},
      {"escaped dollar in text swallows nothing", "가격은 \\$5 이고 $x$ 원\\n다음", 0, 0, 0,
       {"T:가격은 ", "T:$", "T:5", "T:이고 ", "E:$x$", "T: 원", "Run BreakPara", "T:다음"}},
      {"particle inside a formula stays apart", "$x 는 y$ 는 참", 0, 0, 0, {"E:$x 는 y$", "T:는 참"}},
      {"no particle after a choice label", "① 가 ② 나", 0, 0, 0, {"T:① 가 ② 나"}},
      {"a blank between plain texts stays", "- 1페이지-", 0, 0, 0, {"T:-", "T: ", "T:1", "T:페이지-"}},
      {"a command starting with n is no break", "가\\neq나", 0, 0, 0, {"T:가", "T:neq나"}},
      {"double-dollar display formula", "가$$\\frac{1}{2}\\quad x$$나", 0, 0, 0,
       {"T:가", "Run BreakPara", "E:\\frac{1}{2}\\quad x", "Run BreakPara", "T:나"}},
      {"footnote text stays", "\\footnotetext{각주 내용}", 0, 0, 0, {"T:각주 내용"}},
      {"heading without braces loses the command", "\\section 제목", 0, 0, 0, {"T: 제목"}},
      {"backslash pairs are deleted", "a\\&b\\\\c", 0, 0, 0, {"T:a", "T:b", "T:c"}},
      {"full-width punctuation", "가．나，“다”", 0, 0, 0, {"T:가. 나, \"다\""}},
      {"jamo and choice letters get spaces", "ㄱ.참 (가)참", 0, 0, 0, {"T:ㄱ. 참 (가) 참"}},
      {"Latin runs as equations", "값 ABC 와 xy", 0, 0, 1, {"T:값 ", "E:A B C`", "T:와 ", "E:x y`"}},
      {"a closing brace ends no run", "가}", 0, 0, 0, {"T:가"}},
      {"an ampersand joins the next plain run", "&abc", 0, 0, 0, {"T:&abc"}},
  };
  for (const auto& c : cases) {
    ComposerHarness h;
    h.options.se = c.se;
    h.options.수수 = c.수수;
    h.options.영수 = c.영수;
    EXPECT_EQ(h.compose(c.text), c.expected) << c.name;
  }
}

TEST(Composer, UpperCaseRunsGetRmWithThatSetting) {
  ComposerHarness h;
  h.options.영수 = 1;
  h.options.rm = "[rm문자+수식글꼴]";
  EXPECT_EQ(h.compose("ABC"), V{"E:rm   A B C`"});
  EXPECT_EQ(h.compose("xy"), V{"E:x y`"});
}

TEST(Composer, ChoiceStyleAndItsRevertOnlyInTheSamePass) {
  ComposerHarness h;
  EXPECT_EQ(h.compose("\\::보기① 가\\p② 나\\n③ 다"),
            (V{"Execute Style HStyle Apply=1", "SetMessageBoxMode 1118481", "T:① 가", "Run BreakPara", "T:② 나",
               "Run BreakPara", "T:③ 다"}));
  EXPECT_EQ(h.compose("\\::보기\\n①"), (V{"Execute Style HStyle Apply=1", "SetMessageBoxMode 1118481",
                                          "Run BreakPara", "Execute Style HStyle Apply=0", "T:①"}));
}

TEST(Composer, HeadingIsTypedBold) {
  ComposerHarness h;
  EXPECT_EQ(h.compose("\\section*{I. 다항식}본문"),
            (V{"T:I. 다항식", "SetPos 0 0 0", "Run Select", "SetPos 0 0 6", "Execute CharShape HCharShape Bold=1",
               "SetPos 0 0 6", "Run Cancel", "Run CharShapeBold", "T:본문"}));
}

TEST(Composer, EndnoteWithTheNumberAfterIt) {
  struct Case {
    const char* text;
    bool 미뒤;
    bool 개요;
    V expected;
  } cases[] = {
      {"\\미주$12$. 문제", true, false, {"Run InsertEndnote", "Run CloseEx", "T:12", "T:. 문제"}},
      {"\\미주$1a$. 문제", true, false, {"Run InsertEndnote", "Run CloseEx", "E:$1a$", "T:. 문제"}},
      {"\\미주12. 문제", true, false, {"Run InsertEndnote", "Run CloseEx", "T:12", "T:. 문제"}},
      {"\\미주12. 문제", false, true, {"Run InsertEndnote", "Run CloseEx", "Run PutOutlineNumber", "T:12", "T:. 문제"}},
      {"\\미주\\p\\p12", false, false, {"Run InsertEndnote", "Run CloseEx", "T:12"}},
  };
  for (const auto& c : cases) {
    ComposerHarness h;
    h.options.미뒤 = c.미뒤;
    h.options.개요 = c.개요;
    EXPECT_EQ(h.compose(c.text), c.expected) << c.text;
  }
}

TEST(Composer, BreaksWithOutlineNumbering) {
  ComposerHarness h;
  h.options.개요 = true;
  EXPECT_EQ(h.compose("가\\n"), (V{"T:가", "Run BreakPara", "Run MoveSelTopLevelEnd", "Run StyleShortcut1", "Run Cancel"}));
}

TEST(Composer, SizeRunIsTypedAtItsSize) {
  ComposerHarness h;
  h.options.글통 = 0;
  auto trace = h.raw("\\:f<7>>작은 글씨f::뒤", 10);
  EXPECT_EXCERPT(trace, {"Execute InsertText HInsertText Text=\"작은 글씨\"", "SetPos 0 0 0", "Run Select",
                         "SetPos 0 0 5", "Execute CharShape HCharShape Height=700", "Run Cancel", "Run Select",
                         "MovePos 23 0 0", "Execute CharShape HCharShape Height=1000", "Run Cancel"});
  EXPECT_EXCERPT(trace, {"Execute InsertText HInsertText Text=\"뒤\"", "SetPos 0 0 5", "Run Select", "SetPos 0 0 6",
                         "Execute CharShape HCharShape Height=1000"});
  EXPECT_THROW(h.raw("\\:f<x>>a f::"), ComposeError);
}

TEST(Composer, WordingAlignsLeftWithC8AndLogsFailures) {
  ComposerHarness h;
  h.options.c8 = 1;
  EXPECT_EQ(h.raw("가"), (V{"Run ParagraphShapeAlignLeft", "Execute InsertText HInsertText Text=\"가\""}));
  h.hwp.fail_on("InsertText");
  EXPECT_NO_THROW(h.raw("나"));
}

TEST(Composer, PicturesKeepTheirBreakAndHonourNoPictures) {
  ComposerHarness h;
  const char* link = "![](http:2480~//cdn.example/c/2025_a-1.jpg?height=10&width=20)그림";
  EXPECT_EQ(h.compose(link), (V{"InsertPicture \"![](http://cdn.example/c/2025_a-1.jpg?height=10&width=20) | 2480~\" 1 1 0 0 0 0 0",
                                "Run BreakPara", "T:그림"}));
  EXPECT_EQ(h.compose("![](https://x/p-1.jpg?a=1)\\n"), (V{"InsertPicture \"![](https://x/p-1.jpg?a=1) | \" 1 1 0 0 0 0 0",
                                                           "Run BreakPara"}));
  h.options.이제 = 1;
  EXPECT_EQ(h.compose(link), (V{"Run BreakPara", "T:그림"}));
}

TEST(Composer, StallGuardDropsALoneAmpersandOnce) {
  ComposerHarness h;
  EXPECT_EQ(h.compose("1&"), V{"T:1"});
  ASSERT_EQ(h.guard.reports.size(), 1u);
  EXPECT_EQ(h.guard.reports[0], (std::pair<std::string, std::string>("job-1", "2")));
}

TEST(Composer, LiteModeTypesMathematicsAsText) {
  LiteMode lite;
  ComposerHarness h;
  h.options.수수 = 1;
  EXPECT_EQ(h.compose("$x$ 와 -3 \\[ab\\]"),
            (V{"T:[lite]$x$", "T:[lite]와 ", "T:[lite]-3", "Run BreakPara", "T:[lite]ab", "Run BreakPara"}));
}

TEST(Composer, MalformedTextNeverStopsTheComposer) {
  ComposerHarness h;
  for (const char* text : {"\\", "$", "\\[", "\\:f<", "![](http", "\\section{", "\\footnotetext{x", "}}}}", "\\미주",
                           "&&&", "\\begin{tabular}", "-", "\\\\\\"}) {
    h.guard.reports.clear();
    try {
      h.compose(text);
    } catch (const ComposeError&) {
      // A malformed size or table ends the block; anything else must not escape.
    }
  }
  SUCCEED();
}

}  // namespace
}  // namespace plimora::engine

namespace plimora::engine {
namespace {

TEST(TextPreparation, EachStepInOrder) {
  struct Case {
    const char* in;
    const char* out;
    bool oen;
  } cases[] = {
      {"a  b   c", "a b  c", false},
      {"x 은 는 y", "x은는 y", false},
      {"\\[\\p\\p\\]a\\p\\p\\pb", "a\\p\\pb", false},
      {"\\n\\::보기④ \\p\\::보기④", "\\::보기④ \\::보기④", false},
      {"\\n\\::보기④", "\\n\\::보기④", true},
      {"\\p@subsup{}\\[x\\]@subsup{}\\p", "\\[x\\]", false},
      {"\xE1\x84\x80.가", "ㄱ. 가", false},
      {"llcorner.a $&", "ㄴ. a $ &", false},
      {"가．나，다：라；？！“”］［〕〔", "가. 나, 다:라;?!\"\"][][", false},
      {"\\begin{aligned}$x$", "$\\begin{aligned}x$", false},
      {"(가)나 ①② (다) 끝", "(가) 나 ① ② (다) 끝", false},
      {"( (a) ) b , c,  d. )", "((a)) b, c, d.)", false},
      {"(가)) (나), ㄱ.)", "(가)) (나), ㄱ.)", false},
      {"가 $&x＂ ，y", "가 $ &x＂, y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(S(prepare_text(U(c.in), c.oen)), c.out) << c.in;
  EXPECT_EQ(S(prepare_table_text(U("\\p\\::보기a\\p\\hline b\\\\\\n\\end{tabular}"))), "a\\hlineb \\\\\\end{tabular}");
}

}  // namespace
}  // namespace plimora::engine

namespace plimora::engine {
namespace {

// The preparation written as the plain sequence of its steps, to check the fast one against.
ustring reference_preparation(ustring t, bool oen) {
  auto all = [&](const char32_t* a, const char32_t* b) { t = replace_all(t, a, b); };
  all(U"  ", U" ");
  for (const char32_t* w : {U"은", U"는", U"이고", U"가", U"의", U"으로", U"에", U"로", U"과", U"를", U"와", U"을", U"도",
                            U"에서", U"서", U"라", U"인"}) {
    ustring spaced = U" " + ustring(w) + U" ";
    while (contains(t, spaced)) t = replace_all(t, spaced, ustring(w) + U" ");
  }
  all(U"\\[\\p\\p\\]", U"");
  all(U"\\p\\p", U"\\p");
  if (!oen) {
    all(U"\\n\\::보기④", U"\\::보기④");
    all(U"\\p\\::보기④", U"\\::보기④");
  }
  all(U"@subsup{}", U"");
  all(U"\U00001100", U"ㄱ");
  all(U"\U00001102", U"ㄴ");
  all(U"\U00001103", U"ㄷ");
  all(U"\U00001105", U"ㄹ");
  all(U"\\p\\[", U"\\[");
  all(U"\\n\\[", U"\\[");
  all(U"\\]\\p", U"\\]");
  all(U"\\]\\n", U"\\]");
  all(U"llcorner", U"ㄴ");
  all(U"$&", U"$ &");
  for (auto [a, b] : {std::pair{U"．", U". "}, {U"，", U", "}, {U"：", U":"}, {U"；", U";"}, {U"？", U"?"}, {U"！", U"!"},
                      {U"“", U"\""}, {U"”", U"\""}, {U"］", U"]"}, {U"［", U"["}, {U"〕", U"]"}, {U"〔", U"["}})
    all(a, b);
  all(U"\\begin{aligned}$", U"$\\begin{aligned}");
  auto spaced_after = [&](auto is_head, ustring_view after_head) {
    ustring out;
    for (std::size_t i = 0; i < t.size(); ++i) {
      out += t[i];
      if (!is_head(t, i)) continue;
      std::size_t head_end = i + 1;
      if (t.compare(head_end, after_head.size(), after_head) != 0) continue;
      std::size_t k = head_end + after_head.size();
      if (k >= t.size() || t[k] == U' ' || t[k] == U'\n' || t[k] == U'\t') continue;
      out.append(after_head);
      out += U' ';
      i = k - 1;
    }
    t = out;
  };
  spaced_after([](const ustring& s, std::size_t i) { return ustring_view(U"ㄱㄴㄷㄹㅁㅂ").find(s[i]) != npos; }, U".");
  {
    ustring out;
    for (std::size_t i = 0; i < t.size(); ++i) {
      out += t[i];
      if (t[i] == U'(' && i + 3 < t.size() && ustring_view(U"가나다라마").find(t[i + 1]) != npos && t[i + 2] == U')' &&
          t[i + 3] != U' ' && t[i + 3] != U'\n' && t[i + 3] != U'\t') {
        out += t[i + 1];
        out += U") ";
        i += 2;
      }
    }
    t = out;
  }
  spaced_after([](const ustring& s, std::size_t i) { return s[i] >= U'①' && s[i] <= U'⑤'; }, U"");
  all(U"( (", U"((");
  all(U") )", U"))");
  all(U" ,", U",");
  all(U",  ", U", ");
  all(U". )", U".)");
  return t;
}

TEST(TextPreparation, AgreesWithThePlainSequenceOfSteps) {
  const std::vector<ustring> pieces = {
      U" ",  U"  ",  U"\\",  U"p",  U"n",  U"[",  U"]",  U"(",  U")",  U"가", U"나", U"는", U"의", U"에서", U"서",
      U"이고", U"ㄱ", U"ㅂ", U".",  U",",  U"$",  U"&",  U"@subsup{}", U"llcorner", U"l", U"\\begin{aligned}$",
      U"\\::보기④", U"①",  U"⑤",  U"．", U"，", U"“",  U"\U00001100", U"\U00001105", U"x",  U"\\p", U"\\n", U"\\[",
      U"\\]", U"(가)", U"(마)", U")"};
  std::mt19937 random(20261218);
  for (int n = 0; n < 4000; ++n) {
    ustring text;
    int len = static_cast<int>(random() % 14);
    for (int k = 0; k < len; ++k) text += pieces[random() % pieces.size()];
    bool oen = random() % 2;
    ASSERT_EQ(S(prepare_text(text, oen)), S(reference_preparation(text, oen))) << S(text);
  }
}

}  // namespace
}  // namespace plimora::engine
