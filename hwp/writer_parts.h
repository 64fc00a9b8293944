// The pieces the HWP writer assembles: DocInfo, one BodyText section, summary and preview.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hwp/document.h"

namespace plimora::hwp {

// The DocInfo record stream (uncompressed). `bin_compress`, where given, replaces the bin
// data items' compression flags (the writer's choice for each stream).
std::vector<uint8_t> write_doc_info(const Document& doc, const std::vector<uint8_t>& bin_compress = {});

// One BodyText section record stream (uncompressed). `next_instance_id` numbers objects
// whose instance id is 0.
std::vector<uint8_t> write_section(const Document& doc, const Section& section, uint32_t& next_instance_id);
// The same stream handed to `sink` in order, some tens of KB at a time, as it is written.
using SectionSink = std::function<void(const uint8_t* data, std::size_t size)>;
void write_section(const Document& doc, const Section& section, uint32_t& next_instance_id, const SectionSink& sink);

// The \005HwpSummaryInformation property set. `unix_time` stamps creation and last save.
std::vector<uint8_t> write_summary_information(const DocSummary& summary, long long unix_time);

// PrvText: the start of the body text, paragraphs separated by CR LF.
// The preview text: the document's own, or its paragraphs' text a line each (CR LF), at most
// 1024 UTF-16 units.
std::u16string preview_text(const Document& doc);
std::vector<uint8_t> write_preview_text(const Document& doc);

// Stream name of a bin data item ("BinData/BIN0001.png").
std::string bin_data_stream_name(uint16_t id, const std::u16string& extension);

}  // namespace plimora::hwp
