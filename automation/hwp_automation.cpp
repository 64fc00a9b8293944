#include "automation/hwp_automation.h"

namespace plimora::automation {

ParameterSet Action::CreateSet() const { return owner_.CreateSet(name_); }

void Action::GetDefault(ParameterSet& set) const { owner_.GetDefault(name_, set); }

bool Action::Execute(ParameterSet& set) const { return owner_.Execute(name_, set); }

std::string HwpAutomation::ActionSetId(const std::string& action) const {
  if (action == "TableCreate") return "TableCreation";
  if (action == "CharShape") return "CharShape";
  if (action == "InsertText") return "InsertText";
  if (action == "Style") return "Style";
  if (action == "CellBorderFill") return "CellBorderFill";
  if (action == "EquationCreate") return "EqEdit";
  return action;
}

ParameterSet HwpAutomation::CreateSet(const std::string& action) { return ParameterSet(ActionSetId(action)); }

ParameterSet& HwpAutomation::Prepare(const std::string& action, const std::string& set_name) {
  ParameterSet& set = HParameterSet(set_name);
  GetDefault(action, set);
  return set;
}

bool InsertText(HwpAutomation& hwp, const std::string& utf8_text) {
  ParameterSet& set = hwp.Prepare("InsertText", "HInsertText");
  set.SetItem("Text", utf8_text);
  return hwp.Execute("InsertText", set);
}

bool SetCharHeight(HwpAutomation& hwp, double points) {
  ParameterSet& set = hwp.Prepare("CharShape", "HCharShape");
  set.SetItem("Height", hwp.PointToHwpUnit(points));
  return hwp.Execute("CharShape", set);
}

}  // namespace plimora::automation
