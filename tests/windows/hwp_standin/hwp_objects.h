// The stand-in's object model: HwpObject and what it hands out (XHwpWindows, HAction,
// HParameterSet with its named sets, actions made by CreateAction, parameter sets, item arrays).
#pragma once

#include "standin_object.h"

namespace hwp_standin {

// A new HwpObject with its own session (one reference, owned by the caller).
StandinObject* make_hwp_object();

}  // namespace hwp_standin
