// Style sheets of the two tab widgets: the generic look and the highlighted look of the main tab
// widget while its second tab is selected. Selectors are scoped to the widget's object name so a
// style never leaks into a nested tab widget.
#pragma once

#include <QString>

namespace plimora {

QString generic_tab_style(const QString& object_name);
QString highlighted_tab_style(const QString& object_name);

}  // namespace plimora
