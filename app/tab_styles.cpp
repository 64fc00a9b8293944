#include "app/tab_styles.h"

namespace plimora {

namespace {

// Rules shared by both looks; %1 is the tab widget's object name.
QString common_rules(const QString& name) {
  return QStringLiteral(
             "QTabWidget#%1::pane { border: 1px solid #D0D0D0; background: #F8F8F8; border-radius: 8px; }\n"
             "QTabWidget#%1 > QTabBar::tab { border: 1px solid #C0C0C0; border-bottom: none; "
             "border-top-left-radius: 8px; border-top-right-radius: 8px; padding: 4px 8px; margin-right: 2px; "
             "color: #555555; min-width: 15px; min-height: 24px; }\n"
             "QTabWidget#%1 > QTabBar::tab:hover { color: #333333; border-color: #A0A0A0; }\n"
             "QTabWidget#%1 > QTabBar::tab:!selected { margin-top: 2px; font-weight: normal; }\n"
             // Tabs are measured in the bar's font: bold, as the selected tab is drawn, so that its
             // text is never wider than the tab.
             "QTabWidget#%1 > QTabBar { font-weight: bold; }\n")
      .arg(name);
}

}  // namespace

QString generic_tab_style(const QString& name) {
  return common_rules(name) +
         QStringLiteral(
             "QTabWidget#%1 > QTabBar::tab:selected { color: #2C2C2C; border-color: #A0A0A0; background: #f8f8f8; "
             "font-weight: bold; }\n"
             "QTabWidget#%1 > QTabBar::tab:selected:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
             "stop:0 #FFFFFF, stop:1 #F8F8F8); }\n")
             .arg(name);
}

QString highlighted_tab_style(const QString& name) {
  return common_rules(name) +
         QStringLiteral(
             "QTabWidget#%1 > QTabBar::tab:selected { color: #FFFFFF; border-color: #4A90E2; "
             "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6BB6FF, stop:1 #4A90E2); "
             "font-weight: bold; }\n"
             "QTabWidget#%1 > QTabBar::tab:selected:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
             "stop:0 #7BC4FF, stop:1 #5BA0F2); }\n")
             .arg(name);
}

}  // namespace plimora
