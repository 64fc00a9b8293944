// The box given to a new equation is close to the one the word processor gave the same
// script in the genuine samples.
#include <gtest/gtest.h>

#include <filesystem>

#include "hwp/equation_size.h"
#include "hwp/hwp_reader.h"
#include "tests/support/reference_samples.h"

namespace plimora::hwp {
namespace {

namespace fs = std::filesystem;

void collect(const std::vector<Paragraph>& paras, std::vector<const Equation*>& out) {
  for (const auto& p : paras)
    for (const auto& e : p.content)
      if (e.control) {
        if (const auto* q = e.control->as<Equation>()) out.push_back(q);
        if (const auto* t = e.control->as<Table>())
          for (const auto& c : t->cells) collect(c.paragraphs, out);
      }
}

TEST(HwpEquationSize, EstimatesAreNearTheWordProcessorsBoxes) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  std::vector<const Equation*> equations;
  std::vector<Document> docs;
  for (const char* name : {"latex.hwp", "matrix.hwp", "example.hwp"})
    docs.push_back(read_hwp(::plimora::testing::hwp_sample(name).string()));
  for (const auto& d : docs)
    for (const auto& s : d.sections) collect(s.paragraphs, equations);
  ASSERT_GE(equations.size(), 20u);
  for (const Equation* q : equations) {
    const EquationExtent e = estimate_equation_size(q->script, q->base_unit);
    SCOPED_TRACE(std::string(q->script.begin(), q->script.end()));
    EXPECT_NEAR(static_cast<double>(e.width) / q->common.width, 1.0, 0.3);
    EXPECT_NEAR(static_cast<double>(e.height) / q->common.height, 1.0, 0.3);
    EXPECT_GT(e.baseline, 20);
    EXPECT_LT(e.baseline, 95);
  }
}

TEST(HwpEquationSize, ScalesWithTheLetterSizeAndNeverVanishes) {
  const auto small = estimate_equation_size(u"a over b", 1000);
  const auto large = estimate_equation_size(u"a over b", 2000);
  EXPECT_NEAR(large.width, 2.0 * small.width, 2.0);
  EXPECT_NEAR(large.height, 2.0 * small.height, 2.0);
  EXPECT_GT(small.height, estimate_equation_size(u"ab", 1000).height);
  for (const char16_t* odd : {u"", u"}}}", u"{{{", u"over", u"sqrt", u"x^", u"pmatrix{", u"\"unclosed"}) {
    const auto e = estimate_equation_size(odd, 1000);
    EXPECT_GT(e.width, 0u);
    EXPECT_GE(e.height, 1000u);
  }
}

}  // namespace
}  // namespace plimora::hwp
