#include "hwp/hwp_writer.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "hwp/bin_store.h"
#include "hwp/bytes.h"
#include "hwp/compound_file.h"
#include "hwp/deflate.h"
#include "hwp/format_error.h"
#include "hwp/preview_image.h"
#include "hwp/task_pool.h"
#include "hwp/writer_parts.h"

namespace plimora::hwp {

namespace {

using LazyStreams = std::vector<std::pair<std::string, StreamBytes>>;

StreamBytes owned(std::vector<uint8_t> bytes) {
  auto held = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  return [held] { return std::move(*held); };
}

// The streams in writing order. Bin data stored as it is are read from the document (or its
// store) only when they are written.
LazyStreams serialise_lazily(const Document& doc) {
  LazyStreams streams;
  const bool compressed = doc.header.compressed;
  // The preview picture is drawn and encoded beside the rest.
  auto preview_image = std::async(std::launch::async, [&doc] { return write_preview_image(doc); });

  ByteWriter header;
  const char signature[] = "HWP Document File";
  header.bytes(reinterpret_cast<const uint8_t*>(signature), std::strlen(signature));
  header.zeros(32 - std::strlen(signature));
  header.u32(doc.header.version);
  header.u32(compressed ? 1u : 0u);
  header.u32(0);
  header.u32(4);
  header.zeros(256 - header.size());
  streams.emplace_back("FileHeader", owned(header.take()));

  uint32_t next_instance_id = 0x10000001;
  // A file needs at least one section; an empty document gets one empty paragraph.
  const std::vector<Section> fallback(doc.sections.empty() ? 1 : 0);
  const std::vector<Section>& sections = doc.sections.empty() ? fallback : doc.sections;

  std::vector<uint8_t> bin_compress(doc.bin_data.size());
  std::vector<std::vector<uint8_t>> bin_deflated(doc.bin_data.size());
  // Items that wait in a store outside memory wait there deflated too, until written.
  std::shared_ptr<BinStore> deflated_store;
  std::vector<BinStore::Span> deflated_spans(doc.bin_data.size());
  if (std::any_of(doc.bin_data.begin(), doc.bin_data.end(), [](const BinData& b) { return b.store != nullptr; })) {
    try {
      deflated_store = std::make_shared<BinStore>();
    } catch (const FormatError&) {
      // no temporary file: they wait in memory
    }
  }
  std::vector<std::unique_ptr<PieceDeflater>> deflaters;
  std::vector<std::vector<uint8_t>> section_bytes;

  // Declared after what its jobs use, so that it is gone first. A compressed section is
  // deflated while it is written: each full piece (joining into one deflate stream) goes to
  // the workers, and the whole uncompressed section is never held. Bin data follow on the same
  // workers; an item that follows the document and that deflating would not shrink (JPEG, PNG)
  // goes into stored deflate blocks: no work spent on it, and still a deflate stream, as
  // readers that inflate every item whatever its flag (hwp.js) expect.
  const std::size_t cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  TaskPool pool(cores - 1, 2 * cores);
  for (const Section& s : sections) {
    if (!compressed) {
      section_bytes.push_back(write_section(doc, s, next_instance_id));
      continue;
    }
    deflaters.push_back(std::make_unique<PieceDeflater>(pool));
    PieceDeflater& deflater = *deflaters.back();
    write_section(doc, s, next_instance_id, [&deflater](const uint8_t* data, std::size_t size) {
      deflater.write(data, size);
    });
    deflater.finish();
  }
  for (std::size_t i = 0; i < doc.bin_data.size(); ++i) {
    pool.submit([&, i] {
      const BinData& b = doc.bin_data[i];
      bin_compress[i] = b.compress;
      if (b.kind == BinDataKind::Link) return;
      if (b.compress == 1 || (b.compress == 0 && compressed)) {
        const std::vector<uint8_t> bytes = b.content();
        bin_deflated[i] = deflate_raw(bytes, b.compress == 0 && !worth_deflating(bytes) ? 0 : 6);
        if (b.store && deflated_store) {
          deflated_spans[i] = deflated_store->append(bin_deflated[i].data(), bin_deflated[i].size());
          std::vector<uint8_t>().swap(bin_deflated[i]);
        }
      }
    });
  }
  pool.wait();
  for (auto& d : deflaters) section_bytes.push_back(d->take());

  std::vector<uint8_t> doc_info = write_doc_info(doc, bin_compress);
  streams.emplace_back("DocInfo", owned(compressed ? deflate_raw(doc_info) : std::move(doc_info)));
  for (std::size_t i = 0; i < section_bytes.size(); ++i)
    streams.emplace_back("BodyText/Section" + std::to_string(i), owned(std::move(section_bytes[i])));
  for (std::size_t i = 0; i < doc.bin_data.size(); ++i) {
    const BinData& b = doc.bin_data[i];
    if (b.kind == BinDataKind::Link) continue;
    const bool deflated = bin_compress[i] == 1 || (bin_compress[i] == 0 && compressed);
    streams.emplace_back(bin_data_stream_name(static_cast<uint16_t>(i + 1), b.extension),
                         !deflated ? StreamBytes([&b] { return b.content(); })
                         : b.store && deflated_store
                             ? StreamBytes([deflated_store, span = deflated_spans[i]] { return deflated_store->read(span); })
                             : owned(std::move(bin_deflated[i])));
  }
  streams.emplace_back("\005HwpSummaryInformation",
                       owned(write_summary_information(doc.summary, static_cast<long long>(std::time(nullptr)))));
  streams.emplace_back("PrvText", owned(write_preview_text(doc)));
  streams.emplace_back("PrvImage", owned(preview_image.get()));
  return streams;
}

}  // namespace

StreamList serialise(const Document& doc) {
  StreamList streams;
  for (auto& [name, make] : serialise_lazily(doc)) streams.emplace_back(name, make());
  return streams;
}

void write_hwp(const Document& doc, const std::string& path) { write_compound_file(path, serialise_lazily(doc)); }

}  // namespace plimora::hwp
