// School and exam mathematics as math recognition writes it, through the normal map and the
// real translator, against the equation script a Korean math teacher would type for it.
// Blanks around words come from the replacement file; the script ignores them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_mode.h"
#include "equation/insertion_recorder.h"
#include "equation/replacement_tables.h"
#include "equation/translator.h"

namespace plimora::equation::testing {
namespace {

struct Row {
  const char* latex;
  std::vector<std::string> inserted;  // "EQ\tscript", "TEXT\ttext", "BREAK\tmarker"
};

std::vector<std::string> type_like_a_job(const std::string& latex, const EquationOptions& options) {
  ReplacementTables tables;
  auto maps = tables.load_np_replacements();
  ustring line = ReplacementTables::apply_np_replacements(U(latex), maps, false);
  InsertionRecorder recorder;
  수식타이핑(recorder, recorder, tables, options, line, 10, 0, U"글");
  return recorder.lines();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

void expect_rows(const std::vector<Row>& rows, const EquationOptions& options) {
  for (const auto& row : rows) {
    auto got = type_like_a_job(row.latex, options);
    EXPECT_EQ(got, row.inserted) << row.latex << "\n got:" << joined(got) << "\n expected:" << joined(row.inserted);
  }
}

TEST(SchoolMath, FractionsRootsAndPowers) {
  expect_rows({
      {R"($2^{\frac{1}{2}}=\sqrt{2}$)", {"EQ\t2^{{1}over{2}}=root{2}"}},
      {R"($a^{-\frac{2}{3}}$)", {"EQ\ta^{-{2}over{3}}"}},
      {R"($\dfrac{d y}{d x}$)", {"EQ\t{d y}over{d x}"}},
      {R"($\sqrt{2+\sqrt{3}}$)", {"EQ\troot{2+root{3}}"}},
      {R"($\sqrt[3]{\sqrt{x}}$)", {"EQ\troot{3}of{root{x}}"}},
      {R"($\pm \sqrt{3}$)", {"EQ\tplusminus  root{3}"}},
      {R"($x^{2}-5 x+6=0$)", {"EQ\tx^{2}-5 x+6=0"}},
      {R"($f^{\prime}(x)=3 x^{2}$)", {"EQ\tf prime (x)=3 x^{2}"}},
      {R"($\alpha+\beta=-\frac{b}{a}$)", {"EQ\talpha + beta =-{b}over{a}"}},
      {R"($\pi r^{2}$)", {"EQ\tpi  r^{2}"}},
  }, EquationOptions{});
}

TEST(SchoolMath, CasesAndMatrices) {
  expect_rows({
      {R"($f(x)=\left\{\begin{array}{ll}x^{2} & (x \geq 0) \\ -x & (x<0)\end{array}\right.$)",
       {"EQ\tf(x)=cases{``x^{2} & (x  geq  0)  #`` -x & (x<0)}"}},
      {R"($f(x)=\begin{cases}2 x+1 & (x<1) \\ x^{2} & (x \geq 1)\end{cases}$)",
       {"EQ\tf(x)= cases{``2 x+1 & (x<1) #`` x^{2} & (x  geq  1)}"}},
      {R"($\left\{\begin{aligned} x+y & =3 \\ x-y & =1 \end{aligned}\right.$)",
       {"EQ\tcases{`` x+y & =3 #`` x-y & =1 }"}},
      {R"($A=\left(\begin{array}{cc}1 & 2 \\ 3 & 4\end{array}\right)$)",
       {"EQ\tA= left ( matrix {``1 & 2 `#`` 3 & 4`} right)"}},
      {R"($\begin{pmatrix} a & b \\ c & d \end{pmatrix}$)", {"EQ\tpmatrix{  a & b # c & d } "}},
      {R"($\begin{vmatrix} a & b \\ c & d \end{vmatrix}=a d-b c$)", {"EQ\tdmatrix{  a & b # c & d } =a d-b c"}},
  }, EquationOptions{});
}

TEST(SchoolMath, LimitsIntegralsSumsAndLogarithms) {
  expect_rows({
      {R"($\lim _{x \rightarrow 0} \frac{\sin x}{x}=1$)", {"EQ\tlim  _{x  rarrow  0} { sin  x}over{x}=1"}},
      {R"($\lim _{n \to \infty} \frac{2 n+1}{n}$)", {"EQ\tlim  _{n  ->   inf } {2 n+1}over{n}"}},
      {R"($\int_{0}^{1} x^{2} d x=\frac{1}{3}$)", {"EQ\tint _{0} ^{`1} x^{2} d x={1}over{3}"}},
      {R"($\int_{-1}^{2}\left(x^{2}-1\right) d x$)", {"EQ\tint _{-1} ^{`2} left (x^{2}-1 right) d x"}},
      {R"($\sum_{k=1}^{n} k=\frac{n(n+1)}{2}$)", {"EQ\tsum _{k=1}^{n} k={n(n+1)}over{2}"}},
      {R"($\displaystyle\sum_{k=1}^{10} 2^{k}$)", {"EQ\tsum _{k=1}^{10} 2^{k}"}},
      {R"($\log _{2} 8=3$)", {"EQ\tlog  _{2} 8=3"}},
      {R"($\log _{3} x+\log _{3} y$)", {"EQ\tlog  _{3} x+ log  _{3} y"}},
      {R"($\sin ^{2} \theta+\cos ^{2} \theta=1$)", {"EQ\tsin  ^{2}  theta + cos  ^{2}  theta =1"}},
  }, EquationOptions{});
}

TEST(SchoolMath, VectorsSegmentsAnglesAndDegrees) {
  expect_rows({
      {R"($\vec{a} \cdot \vec{b}=|\vec{a}||\vec{b}| \cos \theta$)",
       {"EQ\tvec {a}  ·   vec {b}=| vec {a}|| vec {b}|  cos   theta "}},
      {R"($\overrightarrow{\mathrm{AB}}$)", {"EQ\tvec {{rm AB} it }"}},
      {R"($\overline{\mathrm{AB}}=5$)", {"EQ\t{bar{{rm AB} it }}=5"}},
      {R"($\overline{\mathrm{AB}} \perp \overline{\mathrm{CD}}$)", {"EQ\t{bar{{rm AB} it }}  bot  {bar{{rm CD} it }}"}},
      {R"($\angle \mathrm{ABC}=90^{\circ}$)", {"EQ\tangle  {rm ABC} it =90 DEG "}},
      {R"($\triangle \mathrm{ABC} \equiv \triangle \mathrm{DEF}$)",
       {"EQ\ttriangle  {rm ABC} it   equiv   triangle  {rm DEF} it "}},
      {R"($l \parallel m$)", {"EQ\tl  //  m"}},
      {R"($\overset{\frown}{\mathrm{AB}}$)", {"EQ\tarch {{rm AB} it }"}},
  }, EquationOptions{});
}

TEST(SchoolMath, IntervalsInequalitiesAndSets) {
  expect_rows({
      {R"($[0,1)$)", {"EQ\t[0`,``1)"}},
      {R"($(-\infty, 3]$)", {"EQ\t(- inf `,`` 3]"}},
      {R"($-1<x \leq 2$)", {"EQ\t-1<x  leq  2"}},
      {R"($0 \leq a<b \leq 1$)", {"EQ\t0  leq  a<b  leq  1"}},
      {R"($x \neq 0$)", {"EQ\tx  neq  0"}},
      {R"($|x-1|<3$)", {"EQ\t|x-1|<3"}},
      {R"($\left|x^{2}-4\right|$)", {"EQ\tleft |x^{2}-4 right|"}},
      {R"($\{x \mid x>0\}$)", {"EQ\tleft{ x  |  x>0 right} "}},
      {R"($\left\{x \mid x^{2}<1\right\}$)", {"EQ\tleft{ x  |  x^{2}<1 right} "}},
      {R"($A \cap B=\varnothing$)", {"EQ\tA  smallinter  B= emptyset "}},
      {R"($x \in A \cup B$)", {"EQ\tx  in  A  smallunion  B"}},
  }, EquationOptions{});
}

TEST(SchoolMath, CombinatoricsUnitsAndProbability) {
  expect_rows({
      {R"(${ }_{n} \mathrm{C}_{r}$)", {"EQ\t`_ {n} {rm C} it _{r}"}},
      {R"(${ }_{5} \mathrm{P}_{2}=20$)", {"EQ\t`_ {5} {rm P} it _{2}=20"}},
      {R"($3 \mathrm{~cm}^{2}$)", {"EQ\t3 {rm cm} it ^{2}"}},
      {R"($5 \mathrm{~kg}$)", {"EQ\t5 {rm kg} it "}},
      {R"($25^{\circ} \mathrm{C}$)", {"EQ\t25 centigrade "}},
      {R"($\mathrm{P}(A \cup B)$)", {"EQ\t{rm P} it (A  smallunion  B)"}},
      {R"($a_{n}=a_{1}+(n-1) d$)", {"EQ\ta_{n}=a_{1}+(n-1) d"}},
      {R"($\# 3$)", {"EQ\t \\#  3"}},
  }, EquationOptions{});
}

// Constructs whose script needs its own form: the invisible side of a bracket pair, hats,
// boxes, braces and stacked symbols. Every "left" has its "right".
TEST(SchoolMath, BracketPairsAccentsAndStackedSymbols) {
  expect_rows({
      {R"($\left.\frac{x^{2}}{2}\right]_{0}^{1}$)", {"EQ\tleft . {x^{2}}over{2} right]_{0} ^{`1}"}},
      {R"($\left.f(x)\right|_{a}^{b}$)", {"EQ\tleft .f(x) right|_{a} ^{`b}"}},
      {R"($\left\{\begin{array}{l}x+y=1 \\ x-y=3\end{array}\right.$)", {"EQ\tcases{``x+y=1  #`` x-y=3}"}},
      {R"($\left\{ x+y=1 \right.$)", {"EQ\tleft{  x+y=1  right . "}},
      {R"($\widehat{AB}$)", {"EQ\t{hat {AB}}"}},
      {R"($\boxed{x=1}$)", {"EQ\t{x=1}"}},
      {R"($\underbrace{a+b}_{n}$)", {"EQ\tUNDEROVER{under{a+b}}_{n}"}},
      {R"($\stackrel{def}{=}$)", {"EQ\tUNDEROVER{=}^{def}"}},
      {R"($\overset{def}{=}$)", {"EQ\tUNDEROVER{=}^{def}"}},
      {R"($\overset{\frown}{\mathrm{AB}}$)", {"EQ\tarch {{rm AB} it }"}},
      {R"($x \neq 0,\ \neg p,\ \nu,\ \nabla f,\ a \notin A,\ a \nmid b,\ x \nleq y,\ \nexists x$)",
       {"EQ\tx  neq  0`,``   lnot  p`,``   nu `,``   ∇  f`,``  a  notin  A`,``  a  not |  b`,``  x  not leq  y`,``   not exist  x"}},
  }, EquationOptions{});
}

// An aligned block is one equation whose lines align at "&", whatever the line split says:
// the replacement file marks the "&" that starts a line ("#`&`").
TEST(SchoolMath, AlignedLinesStayOneEquation) {
  const char* derivation = R"($\begin{aligned} f(x) & =(x+1)^{2} \\ & =x^{2}+2 x+1 \end{aligned}$)";
  const std::vector<Row> rows = {
      {derivation, {"EQ\tf(x) & =(x+1)^{2} #`&` =x^{2}+2 x+1 "}},
      {R"($\begin{align*} x+y&=3 \\ x-y&=1 \end{align*}$)", {"EQ\tx+y&=3 # x-y&=1 "}},
      {R"(\begin{aligned} A & =\begin{pmatrix} 1 & 0 \\ 0 & 1 \end{pmatrix} \\ & =I \end{aligned})",
       {"EQ\tA & = pmatrix{  1 & 0 # 0 & 1 }  #`&` =I "}}};
  EquationOptions split_everything;
  split_everything.수1 = 2;
  split_everything.수2 = 2;
  split_everything.수3 = 2;
  for (const EquationOptions& options : {EquationOptions{}, split_everything}) expect_rows(rows, options);
  EquationOptions one_equation;
  one_equation.수1 = 0;
  expect_rows({{derivation, {"EQ\tf(x) & =(x+1)^{2} #`&` =x^{2}+2 x+1 "}}}, one_equation);
  // Lines that are not an aligned block are still split.
  expect_rows({{R"(a \\ b)", {"EQ\ta ", "BREAK\t\\p", "EQ\tb"}}}, EquationOptions{});
}

TEST(SchoolMath, LiteModeTypesReadableText) {
  struct Case {
    const char* latex;
    const char* text;
  } cases[] = {
      {R"($\frac{1}{2}$)", "1/2"},
      {R"($\dfrac{a+1}{b}$)", "(a+1)/b"},
      {R"($\frac{x^{2}+1}{\sqrt{x}}$)", "(x²+1)/√x"},
      {R"($\frac{1}{x-1}$)", "1/(x-1)"},
      {R"($\frac{\frac{1}{2}+a}{3}$)", "(1/2+a)/3"},
      {R"($x^{2}+2 x \leq 3$)", "x²+2 x ≤ 3"},
      {R"($\left\{1,2\right\}$)", "{1,2}"},
      {R"($\angle \mathrm{A}=90^{\circ}$)", "∠ A=90°"},
      {R"($\sqrt{2} \times \pi$)", "√2 × π"},
      {R"($\alpha \in \mathbb{R}$)", "α ∈ ℝ"},
      {R"($\lim _{x \to \infty} a_{n}$)", "lim _x → ∞ a_n"},
      {R"($\overline{\mathrm{AB}} \perp l$)", "AB ⊥ l"},
      {R"($3 \mathrm{~cm}^{2}$)", "3 cm²"},
  };
  ReplacementTables tables;
  auto maps = tables.load_np_replacements();
  bool was = is_lite_mode;
  is_lite_mode = true;
  for (const auto& c : cases) {
    // The reader applies the lite map to the line, then lite processing applies it again.
    ustring line = ReplacementTables::apply_np_replacements(U(c.latex), maps, true);
    EXPECT_EQ(S(tables.수식처리_lite(line)), c.text) << c.latex;
  }
  is_lite_mode = was;
}

}  // namespace
}  // namespace plimora::equation::testing
