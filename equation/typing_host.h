// What the equation translator needs from the text composer that calls it: plain text typed
// as the composer types it, and a break. The composer implements this; tests and the probe
// use small implementations of their own.
#pragma once

#include "core/ustring.h"

namespace plimora::equation {

class TypingHost {
 public:
  virtual ~TypingHost() = default;
  // `워딩`: insert plain text at the caret with the given size and kind ("글" or "표").
  virtual void 워딩(const ustring& text, double size, const ustring& kind) = 0;
  // `엔터`: a break for the marker ("\n", "\p", "\q", "\t") under break mode `se`.
  virtual void 엔터(const ustring& marker, int se) = 0;
};

}  // namespace plimora::equation
