// The pieces the HWP reader assembles: a record tree, DocInfo, one BodyText section.
#pragma once

#include <vector>

#include "hwp/compound_file.h"
#include "hwp/document.h"
#include "hwp/record.h"

namespace plimora::hwp {

struct RecordNode {
  Record record;
  std::vector<RecordNode> children;
};

// Nests records by level: a record is the child of the nearest earlier record of a lower level.
std::vector<RecordNode> build_record_tree(std::vector<Record> records);

// Fills the document information of `doc` from the DocInfo records; bin data bytes come
// from `streams`.
void read_doc_info(const std::vector<Record>& records, const StreamMap& streams, bool compressed, Document& doc);

// Title, author and the other texts of the \005HwpSummaryInformation property set; never
// fails (a damaged set leaves the fields it could not read empty).
void read_summary_information(const std::vector<uint8_t>& bytes, DocSummary& summary);

// One section from its record tree.
Section read_section(const std::vector<RecordNode>& roots);

}  // namespace plimora::hwp
