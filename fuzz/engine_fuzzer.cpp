// Reader, composer and translator over the recording automation. The first byte chooses
// the options; the rest is either a recognition result (JSON) read with the page reader,
// or a marker text given straight to the composer, and also read as a whole-text result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "automation/recording_automation.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "engine/block_typing.h"
#include "engine/composer.h"
#include "engine/equation_bridge.h"
#include "engine/result_reader.h"
#include "equation/translator.h"

using namespace plimora;
using namespace plimora::engine;

namespace {

class NoPictures : public PicturePlacer {
 public:
  void 이미지(automation::HwpAutomation& hwp, const ustring& link, const ustring&) override {
    hwp.InsertPicture(S(link), true, 1, false, false, 0, 1, 1);
  }
};

equation::ReplacementTables& tables() {
  static equation::ReplacementTables t(nullptr, "");
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_resource_dir(PLIMORA_FUZZ_RESOURCE_DIR);
  log_open("/dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const uint8_t flags = data[0];
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

  JobOptions o;
  o.pdfid = "fuzz";
  o.se = flags & 1;
  o.수수 = (flags >> 1) & 1;
  o.영수 = (flags >> 2) & 1;
  o.글통 = (flags >> 3) & 1;
  o.oen = ((flags >> 4) & 1) != 0;
  o.개요 = ((flags >> 5) & 1) != 0;
  o.미뒤 = ((flags >> 6) & 1) != 0;
  o.작페 = ((flags >> 7) & 1) != 0;
  o.손글 = o.미뒤;
  o.단 = 1 + (flags & 3);

  automation::RecordingAutomation hwp;
  RecordingLoopGuard guard;
  NoPictures pictures;
  TranslatorEquations equations(tables(), o.equation_options());
  Composer composer(hwp, o, equations, &pictures, &guard);
  ReaderContext ctx{o, [](const ustring& t) { return tables().수식np처리(t); }, &guard};

  try {
    nlohmann::json result = parse_result(body);
    if (result.contains("pages")) {
      const int n = static_cast<int>(result["pages"].size());
      PageReadResult r = read_pages(result, ctx, 0, n, flags & 1, o.단, 10);
      type_blocks(composer, r.blocks);
      // A window from the middle that may run past the end, and the whole-text reader on a
      // page result.
      try {
        read_pages(result, ctx, n / 2, n + (flags & 1), 0, o.단, 10);
      } catch (const ReaderError&) {
      }
      try {
        read_whole_text(result, ctx);
      } catch (const ReaderError&) {
      }
    } else {
      ustring text = read_whole_text(result, ctx);
      composer.main출력(text, 1, 10, o.se, o.수수, o.영수, kKindText, 0);
    }
    return 0;
  } catch (const std::exception&) {
    // Not a result: use the bytes as marker text.
  }
  ustring text = from_utf8(body);
  try {
    composer.main출력(text, o.단, 10, o.se, o.수수, o.영수, (flags & 0x80) ? kKindTable : kKindText,
                    (flags & 0x80) ? 3 : 0);
  } catch (const ComposeError&) {
  }
  try {
    nlohmann::json whole = {{"text", body}};
    read_whole_text(whole, ctx);
  } catch (const ReaderError&) {
  }
  // The translator on the text as one inline fragment and as display mathematics.
  (void)equation::translate_script(tables(), o.equation_options(), U("$") + text + U("$"));
  (void)equation::translate_script(tables(), o.equation_options(), text);
  return 0;
}
