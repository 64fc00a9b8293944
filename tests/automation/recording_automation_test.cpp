#include <gtest/gtest.h>

#include "automation/recording_automation.h"

using namespace plimora::automation;

TEST(ParameterSet, KeepsWriteOrderAndCopiesDeeply) {
  ParameterSet set("TableCreation");
  set.SetItem("Rows", 3LL);
  set.SetItem("Cols", 2LL);
  set.SetItem("Rows", 4LL);  // rewriting keeps the place
  ItemArray& widths = set.CreateItemArray("ColWidth", 2);
  widths.SetItem(0, 100LL);
  widths.SetItem(1, 200LL);
  set.CreateItemSet("TableProperties", "Table").SetItem("TreatAsChar", 1LL);
  EXPECT_EQ(set.Describe(), "Rows=4 Cols=2 ColWidth=[100,200] TableProperties{TreatAsChar=1}");

  ParameterSet copy = set;
  set.CreateItemSet("TableProperties", "Table").SetItem("TreatAsChar", 0LL);
  EXPECT_EQ(copy.ItemSet("TableProperties")->ItemInt("TreatAsChar"), 1);
  EXPECT_EQ(copy.ItemArrayOf("ColWidth")->Item(1), Value(200LL));
  EXPECT_EQ(copy.Item("missing"), Value());
  set.Clear();
  EXPECT_EQ(set.Describe(), "");
}

TEST(RecordingAutomation, TracesActionsWithTheirParameters) {
  RecordingAutomation hwp;
  hwp.Run("BreakPara");
  InsertText(hwp, "가 \"b\"\n");
  SetCharHeight(hwp, 10.5);
  Action table = hwp.CreateAction("TableCreate");
  ParameterSet set = table.CreateSet();
  table.GetDefault(set);
  set.SetItem("Rows", 2LL);
  set.CreateItemSet("TableProperties", "Table").SetItem("TreatAsChar", 1LL);
  table.Execute(set);
  hwp.InsertPicture("/tmp/a.png", true, 1, false, false, 0, 30.5, 20);
  EXPECT_EQ(hwp.trace(), (std::vector<std::string>{
                             "Run BreakPara",
                             "Execute InsertText HInsertText Text=\"가 \\\"b\\\"\\n\"",
                             "Execute CharShape HCharShape Height=1050",
                             "Execute TableCreate TableCreation Rows=2 TableProperties{TreatAsChar=1}",
                             "InsertPicture \"/tmp/a.png\" 1 1 0 0 0 30.5 20",
                         }));
}

TEST(RecordingAutomation, AnswersQueriesAndScriptedFailures) {
  RecordingAutomation hwp;
  hwp.push_key_indicator_cell("C2");
  EXPECT_EQ(hwp.KeyIndicator().back().substr(0, 4), "(C2)");
  EXPECT_EQ(hwp.KeyIndicator().back().substr(0, 4), "(C2)");  // the last one stays
  InsertText(hwp, "abc");
  EXPECT_EQ(hwp.GetPos().pos, 3);
  hwp.fail_on("SaveAs");
  EXPECT_THROW(hwp.SaveAs("/x.hwp"), HwpError);
  EXPECT_EQ(hwp.trace().back(), "SaveAs \"/x.hwp\"");
}

TEST(RecordingAutomation, ForwardsToAnInnerObject) {
  RecordingAutomation inner;
  RecordingAutomation outer(&inner);
  outer.Run("SelectAll");
  InsertText(outer, "x");
  EXPECT_EQ(inner.trace(), outer.trace());
  EXPECT_EQ(inner.GetPos().pos, 1);
}
