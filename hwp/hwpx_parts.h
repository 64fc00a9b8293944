// The XML parts of an HWPX package, built from the document (used by the HWPX writer).
#pragma once

#include <string>

#include "hwp/document.h"

namespace plimora::hwp::hwpx {

std::string header_xml(const Document& doc);
std::string section_xml(const Document& doc, const Section& section);
// Name of the picture with 1-based bin data id `id` inside the package ("image3"), and its part.
std::string bin_item_id(std::size_t id);
std::string bin_part_name(const Document& doc, std::size_t id);

}  // namespace plimora::hwp::hwpx
