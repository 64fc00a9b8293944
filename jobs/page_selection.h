// The page selection of one intake row: "1-3,7", ranges with an open end, checked against the
// PDF's page count and written back in normal form.
#pragma once

#include <QString>

namespace plimora::jobs {

struct PageSelectionCheck {
  bool ok = false;
  bool duplicate = false;  // failed because two parts are equal
  bool written = false;    // `text` is to be written back into the cell
  QString text;            // the accepted parts joined by ","
  int counted = 0;         // pages to process; 0 means the selection selects nothing ("f")
  QString message;         // the last message for the intake's message line, or empty
};

// `row` is the 1-based row number the messages name.
PageSelectionCheck check_page_selection(const QString& selection, int page_count, int row);

// Only digits, "," and "-" may be typed; true when `text` holds anything else.
bool has_foreign_page_characters(const QString& text);
QString strip_foreign_page_characters(const QString& text);

}  // namespace plimora::jobs
