// String rewriters for the LaTeX constructs whose structure differs in equation script.
// All are pure functions of their arguments.
#pragma once

#include <cstddef>

#include "core/app_mode.h"
#include "core/ustring.h"

namespace plimora::equation {

// "\sqrt{x}" -> "root{x}", "\sqrt[3]{x}" -> "root{3}of{x}"; p is the position of "\sqrt".
ustring root(const ustring& F, std::size_t p);

// Fraction whose "frac{" stands at p: "over" (or "/" in lite mode) after the numerator,
// the first "\frac{" becomes "{", the first "{ }" becomes "{}".
ustring 분수(const ustring& F, std::size_t p, bool lite = plimora::is_lite_mode.load());

// Cases block; n is the position of "begin{cases" (after its backslash).
ustring 케이스(const ustring& F, std::size_t n);

// "\left\{\begin{array}{..}...\end{array}\right." -> "cases{``...}".
ustring 케이스2(const ustring& F);

// Long division array F[s, e+10) (e as 괄호 gives it for "\end{array}"): the rewrite alone.
ustring 나누기(const ustring& F, std::size_t s, std::size_t e);

}  // namespace plimora::equation
