// Small helpers the account pages share: widgets by object name, field colours, row values,
// the Korean texts that several pages show.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "app/window_class.h"
#include "service/gateway_client.h"

namespace plimora::accounts {

inline QString u(const char* text) { return QString::fromUtf8(text); }
inline QString u(const std::string& text) { return QString::fromStdString(text); }

// The form's widget; a missing one is a broken form.
template <class T>
T* need(const WindowClass& w, const char* name) {
  T* found = w.widget<T>(QString::fromUtf8(name));
  if (!found) throw std::runtime_error(std::string("form has no ") + name);
  return found;
}

// Field colours: "#f7972f" wrong, "#58FAAC" good, "#3ba875" taken or unreachable, "#95f5c8" re-check.
void set_colour(QWidget* field, const char* colour);
void reset_colour(QWidget* field);
QString colour_of(const QWidget* field);  // the colour set by set_colour, or empty

// Rows of a query answer: a non-empty array.
bool has_rows(const std::optional<GatewayAnswer>& answer);
bool has_rows(const GatewayAnswer& answer);
// A column of a row as text (numbers by their digits, null and missing as empty).
std::string text_of(const GatewayAnswer& row, const char* column);
// A column of a row as a whole number; throws when it is not one.
long long integer_of(const GatewayAnswer& row, const char* column);

// The start page's and sign-in page's text when the server does not answer.
QString communication_failure_text();
// The text of a name or address check, or of a password change, that got no answer.
QString no_answer_text();

// Passwords must have at least this many characters.
inline constexpr int kMinPasswordLength = 8;
QString short_password_text();
// Characters (code points), as the back end counts them.
inline int character_count(const QString& text) { return text.toUcs4().size(); }

}  // namespace plimora::accounts
