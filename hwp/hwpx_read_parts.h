// The pieces the HWPX reader assembles: the header part and one section part.
#pragma once

#include <map>
#include <string>

#include "hwp/document.h"
#include "hwp/format_error.h"

namespace plimora::hwp::hwpx {

// Fills the document information of `doc` from Contents/header.xml. Throws FormatError.
void read_header(const std::string& xml, Document& doc);

// One section from its part; `bin_ids` maps the manifest's picture ids to 1-based bin data ids.
Section read_section_part(const std::string& xml, const std::string& name,
                          const std::map<std::string, uint16_t>& bin_ids);

}  // namespace plimora::hwp::hwpx
