// Every method of the COM automation against the stand-in, in process and out of process:
// the calls the object receives, the answers that come back, Korean text both ways, and
// the caching of names and sub-objects.
#include <cstdio>

#include "automation/hwp_automation.h"
#include "com_fixture.h"

namespace plimora::wintest {
namespace {

using ComCalls = ComTest;

using automation::CaretPos;
using automation::ParameterSet;

std::string q(const std::string& s) { return automation::value_to_string(automation::Value(s)); }

void write_text(const std::string& path, const char* text) {
  std::FILE* f = _wfopen(wide(path).c_str(), L"wb");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text, f);
  std::fclose(f);
}

TEST_P(ComCalls, EveryMethodReachesTheObjectCallForCall) {
  TempFile doc(std::string("결과 문서 ") + kind_name(GetParam()) + ".hwp");
  TempFile form(std::string("template-") + kind_name(GetParam()) + ".hwp");
  write_text(form.path(), "template");
  {
    auto& hwp = start({{}, {"B3"}});
    EXPECT_TRUE(hwp.RegisterModule("FilePathCheckDLL", "FilePathCheckerModule"));
    EXPECT_TRUE(hwp.Open(form.path(), "", "versionwarning:false"));
    hwp.SetMessageBoxMode(1);
    hwp.SetWindowVisible(0, true);
    EXPECT_TRUE(hwp.MovePos(automation::kMoveDocBegin));
    EXPECT_TRUE(automation::InsertText(hwp, "수학 1"));
    EXPECT_EQ(hwp.GetPos(), (CaretPos{0, 0, 4}));
    EXPECT_TRUE(hwp.SetPos({1, 2, 3}));
    EXPECT_EQ(hwp.GetPos(), (CaretPos{1, 2, 3}));
    EXPECT_EQ(hwp.KeyIndicator().back(), "(B3): 문자 입력");
    EXPECT_EQ(hwp.PointToHwpUnit(10.5), 1050);
    EXPECT_EQ(hwp.HwpLineType("Solid"), 1);
    EXPECT_TRUE(hwp.Run("BreakPara"));
    ParameterSet& shape = hwp.Prepare("CharShape", "HCharShape");
    shape.SetItem("Height", 1000LL);
    shape.SetItem("Bold", true);
    EXPECT_TRUE(hwp.Execute("CharShape", shape));
    {
      automation::Action create = hwp.CreateAction("TableCreate");
      ParameterSet table = create.CreateSet();
      create.GetDefault(table);
      table.SetItem("Rows", 2LL);
      table.SetItem("Cols", 3LL);
      automation::ItemArray& widths = table.CreateItemArray("ColWidth", 3);
      widths.SetItem(0, 1000LL);
      widths.SetItem(2, 3000LL);
      table.CreateItemSet("TableProperties", "Table").SetItem("TreatAsChar", 1LL);
      EXPECT_TRUE(create.Execute(table));
    }
    EXPECT_TRUE(hwp.InsertPicture("C:\\그림\\a.png", true, 1, false, false, 0, 30.5, 20));
    EXPECT_TRUE(hwp.SaveAs(doc.path()));
    EXPECT_TRUE(doc.exists());
    EXPECT_TRUE(hwp.Save(doc.path()));
    hwp.Quit();
  }
  finish();

  const std::vector<std::string> expected = {
      "RegisterModule FilePathCheckDLL FilePathCheckerModule",
      "Open " + q(form.path()) + " \"\" \"versionwarning:false\"",
      "SetMessageBoxMode 1",
      "Visible 0 1",
      "MovePos 2 0 0",
      "GetDefault InsertText HInsertText",
      "Execute InsertText HInsertText Text=\"수학 1\"",
      "GetPos 0 0 4",
      "SetPos 1 2 3",
      "GetPos 1 2 3",
      "KeyIndicator (B3): 문자 입력",
      "PointToHwpUnit 10.5",
      "HwpLineType Solid",
      "Run BreakPara",
      "GetDefault CharShape HCharShape",
      "Execute CharShape HCharShape Height=1000 Bold=true",
      "GetDefault TableCreate TableCreation",
      "Execute TableCreate TableCreation Rows=2 Cols=3 ColWidth=[1000,null,3000] TableProperties{TreatAsChar=1}",
      "InsertPicture \"C:\\\\그림\\\\a.png\" 1 1 0 0 0 30.5 20",
      "SaveAs " + q(doc.path()),
      "Save",
      "Quit",
  };
  EXPECT_EQ(trace(), expected) << joined(lines());

  // How the values travelled: outputs by reference, typed arguments, nothing for an unset
  // array element.
  const auto c = calls();
  EXPECT_TRUE(contains(c, "HwpObject.GetPos(&1, &2, &3)")) << joined(c);
  EXPECT_TRUE(contains(c, "HwpObject.PointToHwpUnit(10.5:r8) -> 1050")) << joined(c);
  EXPECT_TRUE(contains(c, "XHwpWindow[0].Visible=true")) << joined(c);
  EXPECT_TRUE(contains(c, "TableCreation.ColWidth.SetItem(2, 3000)")) << joined(c);
  EXPECT_EQ(count_prefix(c, "TableCreation.ColWidth.SetItem(1,"), 0u) << joined(c);
}

TEST_P(ComCalls, ItemsKeepTheirTypesAndUnsetItemsStayAtTheDefault) {
  {
    auto& hwp = start();
    ParameterSet& set = hwp.Prepare("InsertText", "HInsertText");
    set.SetItem("Big", 5000000000LL);
    set.SetItem("Small", -7LL);
    set.SetItem("Ratio", 0.25);
    set.SetItem("Flag", false);
    set.SetItem("Nothing", automation::Value{});
    set.SetItem("Text", std::string("a"));
    EXPECT_TRUE(hwp.Execute("InsertText", set));
  }
  finish();
  const auto c = calls();
  EXPECT_TRUE(contains(c, "HInsertText.HSet.SetItem(\"Big\", 5000000000:i8)")) << joined(c);
  EXPECT_TRUE(contains(c, "HInsertText.HSet.SetItem(\"Small\", -7)")) << joined(c);
  EXPECT_TRUE(contains(c, "HInsertText.HSet.SetItem(\"Ratio\", 0.25:r8)")) << joined(c);
  EXPECT_TRUE(contains(c, "HInsertText.HSet.SetItem(\"Flag\", false)")) << joined(c);
  EXPECT_EQ(count_prefix(c, "HInsertText.HSet.SetItem(\"Nothing\""), 0u) << joined(c);
}

TEST_P(ComCalls, SetsMadeByHandGetAnObjectSetOfTheAction) {
  {
    auto& hwp = start();
    ParameterSet filled("TableCreation");
    filled.SetItem("Rows", 2LL);
    filled.CreateItemArray("ColWidth", 2).SetItem(1, 500LL);
    EXPECT_TRUE(hwp.Execute("TableCreate", filled));  // without GetDefault: the items go in first
    filled.SetItem("Cols", 4LL);                        // bound now: written at once
    EXPECT_TRUE(hwp.Execute("TableCreate", filled));
    ParameterSet fresh("TableCreation");
    EXPECT_TRUE(hwp.GetDefault("TableCreate", fresh));
    fresh.SetItem("Rows", 1LL);
    EXPECT_TRUE(hwp.Execute("TableCreate", fresh));
  }
  finish();
  const std::vector<std::string> expected = {
      "Execute TableCreate TableCreation Rows=2 ColWidth=[null,500]",
      "Execute TableCreate TableCreation Rows=2 ColWidth=[null,500] Cols=4",
      "GetDefault TableCreate TableCreation",
      "Execute TableCreate TableCreation Rows=1",
  };
  EXPECT_EQ(trace(), expected) << joined(lines());
  EXPECT_EQ(count_prefix(lines(), "HwpObject.CreateAction("), 1u) << joined(lines());
}

TEST_P(ComCalls, KoreanTextAndPathsCrossIntact) {
  // Hangul, a combining mark, a mathematical letter outside the basic plane, an equation sign.
  const std::string text = "함수 f(x)의 값은 e\u0301 \U0001D465 ∫ 입니다";
  TempFile doc(std::string("한글 문서 ") + kind_name(GetParam()) + ".hwp");
  {
    auto& hwp = start({{}, {"가1"}});
    EXPECT_TRUE(automation::InsertText(hwp, text));
    EXPECT_EQ(hwp.GetPos().pos, 22);  // code points: no surrogate half lost or doubled
    EXPECT_EQ(hwp.KeyIndicator().back(), "(가1): 문자 입력");
    EXPECT_TRUE(hwp.SaveAs(doc.path()));
    EXPECT_TRUE(doc.exists());
  }
  finish();
  EXPECT_TRUE(contains(calls(), "HInsertText.HSet.SetItem(\"Text\", " + q(text) + ")")) << joined(calls());
}

// The word processor saves the form the name asks for: the format argument of SaveAs is
// "HWPX" for an .hwpx name (in any case) and "HWP" otherwise; Save keeps the last form.
TEST_P(ComCalls, SaveAsPassesTheFormOfTheName) {
  struct Case {
    const char* name;
    const char* format;
  } cases[] = {{"형식.hwp", "HWP"}, {"형식.hwpx", "HWPX"}, {"형식 대문자.HWPX", "HWPX"}, {"형식.hwpx.hwp", "HWP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile doc(std::string(kind_name(GetParam())) + " " + c.name);
    {
      auto& hwp = start();
      EXPECT_TRUE(hwp.SaveAs(doc.path()));
      EXPECT_NE(doc.content().find(std::string("format ") + c.format + "\n"), std::string::npos) << doc.content();
      EXPECT_TRUE(hwp.Save(doc.path()));
      EXPECT_NE(doc.content().find(std::string("format ") + c.format + "\n"), std::string::npos) << doc.content();
    }
    finish();
    int save_as = 0;
    for (const auto& line : calls())
      if (line.rfind("HwpObject.SaveAs(", 0) == 0) {
        ++save_as;
        EXPECT_NE(line.find(std::string("\"") + c.format + "\""), std::string::npos) << line;
      }
    EXPECT_EQ(save_as, 1) << joined(calls());
  }
}

TEST_P(ComCalls, AsksEachNameOnceAndFetchesSubObjectsOnce) {
  {
    auto& hwp = start();
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(automation::InsertText(hwp, "가"));
      EXPECT_TRUE(automation::SetCharHeight(hwp, 10));
      EXPECT_TRUE(hwp.Run("BreakPara"));
      hwp.GetPos();
    }
  }
  finish();
  const auto all = lines();
  std::vector<std::string> seen;
  for (const auto& l : all) {
    if (l.rfind("#names ", 0) != 0) continue;
    EXPECT_FALSE(contains(seen, l)) << "asked again: " << l;
    seen.push_back(l);
  }
  EXPECT_EQ(count_prefix(all, "HwpObject.HAction("), 1u) << joined(all);
  EXPECT_EQ(count_prefix(all, "HwpObject.HParameterSet("), 1u) << joined(all);
  EXPECT_EQ(count_prefix(all, "HParameterSet.HInsertText("), 1u) << joined(all);
  EXPECT_EQ(count_prefix(all, "HInsertText.HSet("), 1u) << joined(all);
  EXPECT_EQ(count_prefix(all, "HAction.Execute("), 6u) << joined(all);
}

PLIMORA_COM_KINDS(ComCalls);

}  // namespace
}  // namespace plimora::wintest
