// Puts one finished equation-script string into the document as an equation object.
#pragma once

#include "automation/hwp_automation.h"
#include "core/ustring.h"
#include "equation/equation_options.h"

namespace plimora::equation {

// HEqEdit parameters of the equation object.
inline constexpr const char* kEqAction = "EquationCreate";
inline constexpr const char* kEqSet = "HEqEdit";
inline constexpr const char* kEqFontName = "EqFontName";
inline constexpr const char* kEqVersion = "Version";
inline constexpr const char* kEqTreatAsChar = "TreatAsChar";
inline constexpr const char* kEqString = "string";
inline constexpr const char* kEqBaseUnit = "BaseUnit";
inline constexpr const char* kEqVersionValue = "Equation Version 60";

// The script as it goes into the object: "$" removed, placeholders resolved, a leading
// alignment mark and one trailing quarter space dropped. Empty means no object.
ustring tidy_equation_script(const ustring& script);

// The point size of the object: `기본글크` in a table cell ("표"), else `font_size`.
double equation_base_size(double font_size, const ustring& kind, const EquationOptions& options);

// Creates the object at the caret (centring the paragraph first when `c정렬`).
// Errors of the word processor reach the caller, except a refused font name.
void 수식입력(automation::HwpAutomation& hwp, double font_size, const ustring& script,
             const ustring& kind, bool c정렬, const EquationOptions& options);

}  // namespace plimora::equation
