// Failures of the word processor reach the engine as HwpError with a text that names the
// call and carries the object's own (Korean) description; a refused parameter-set write
// fails at the write, where the equation insertion catches a refused font.
#include <functional>

#include "automation/hwp_automation.h"
#include "com_fixture.h"
#include "equation/insertion.h"

namespace plimora::wintest {
namespace {

using ComErrors = ComTest;

using automation::ComAutomation;
using automation::HwpError;

struct FailureCase {
  const char* script;
  std::function<bool(ComAutomation&)> call;
  const char* message;  // null: no error, the call answers false
};

bool insert_text(ComAutomation& hwp) { return automation::InsertText(hwp, "가"); }

TEST_P(ComErrors, FailuresArriveAsHwpErrorWithTheirText) {
  const FailureCase cases[] = {
      {"Run BreakPara=exception", [](ComAutomation& h) { return h.Run("BreakPara"); },
       "Run: 한글이 요청을 처리하지 못했습니다: Run"},
      {"Run=fail", [](ComAutomation& h) { return h.Run("BreakPara"); }, "Run: 0x80004005"},
      {"PointToHwpUnit=deferred", [](ComAutomation& h) { return h.PointToHwpUnit(10) > 0; },
       "PointToHwpUnit: 나중에 채운 설명: 한글이 요청을 처리하지 못했습니다"},
      {"GetPos=exception", [](ComAutomation& h) { return h.GetPos().pos >= 0; },
       "GetPos: 한글이 요청을 처리하지 못했습니다: GetPos"},
      {"KeyIndicator=fail", [](ComAutomation& h) { return !h.KeyIndicator().empty(); }, "KeyIndicator: 0x80004005"},
      {"SetItem Text=exception", insert_text, "SetItem: 한글이 요청을 처리하지 못했습니다: SetItem"},
      {"Execute InsertText=fail", insert_text, "Execute: 0x80004005"},
      {"CreateItemArray=exception",
       [](ComAutomation& h) {
         automation::Action a = h.CreateAction("TableCreate");
         automation::ParameterSet set = a.CreateSet();
         a.GetDefault(set);
         set.CreateItemArray("ColWidth", 2);
         return a.Execute(set);
       },
       "CreateItemArray: 한글이 요청을 처리하지 못했습니다: CreateItemArray"},
      {"SaveAs=false", [](ComAutomation& h) { return h.SaveAs("C:\\nowhere\\x.hwp"); }, nullptr},
      {"Open=false", [](ComAutomation& h) { return h.Open("C:\\x.hwp", "", ""); }, nullptr},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.script);
    {
      auto& hwp = start({{c.script}, {}});
      if (c.message) {
        try {
          c.call(hwp);
          ADD_FAILURE() << "no error";
        } catch (const HwpError& e) {
          EXPECT_EQ(std::string(e.what()), c.message);
        }
      } else {
        EXPECT_FALSE(c.call(hwp));
      }
    }
    finish();
  }
}

TEST_P(ComErrors, RefusedEquationFontLeavesTheDefaultAndTheEquationIsMade) {
  {
    auto& hwp = start({{"SetItem EqFontName=exception"}, {}});
    equation::EquationOptions options;
    EXPECT_NO_THROW(equation::수식입력(hwp, 10, U"x ^{2}", U"글", false, options));
  }
  finish();
  const auto c = calls();
  EXPECT_EQ(count_prefix(c, "HEqEdit.HSet.SetItem(\"EqFontName\""), 1u) << joined(c);
  EXPECT_TRUE(contains(trace(), "Execute EquationCreate HEqEdit Version=\"Equation Version 60\" TreatAsChar=1 "
                                "string=\"x ^{2}\" BaseUnit=1000"))
      << joined(trace());
}

TEST_P(ComErrors, MissingWordProcessorIsAnHwpError) {
  unregister_standin();
  try {
    ComAutomation hwp;
    ADD_FAILURE() << "made an object without a registration";
  } catch (const HwpError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("HWPFrame.HwpObject: not registered", 0), 0u) << e.what();
  }
}

PLIMORA_COM_KINDS(ComErrors);

}  // namespace
}  // namespace plimora::wintest
