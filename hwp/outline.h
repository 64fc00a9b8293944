// The outline of a document as plimora-hwp dump prints it: page and column setup per
// section; per paragraph its text runs (size, bold), equations, tables, pictures, notes
// and breaks.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "hwp/document.h"

namespace plimora::hwp {

nlohmann::json outline_json(const Document& doc);
std::string outline_text(const Document& doc);

}  // namespace plimora::hwp
