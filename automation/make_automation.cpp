#include "automation/make_automation.h"

#include <filesystem>

#include "automation/module_location.h"
#include "core/log.h"
#include "core/resource_path.h"

#ifdef _WIN32
#include "automation/com_automation.h"
#else
#include "automation/model/document_model.h"
#endif

namespace plimora::automation {

std::unique_ptr<HwpAutomation> make_automation() {
#ifdef _WIN32
  return std::make_unique<ComAutomation>();
#else
  return std::make_unique<DocumentModel>();
#endif
}

double typing_rate_characters_per_second() {
#ifdef _WIN32
  return 1300;  // the installed word processor
#else
  return 260000;  // the document model, as bench_convert measures it (261,700 on a 300-page exam)
#endif
}

bool register_file_path_module() {
#ifdef _WIN32
  namespace fs = std::filesystem;
  // Only the program's own folder: never the resource folder, which the environment can move.
  const std::string dir = program_dir();
  const std::string path = (fs::u8path(dir) / kFilePathCheckerFile).u8string();
  std::error_code ec;
  if (!fs::exists(fs::u8path(path), ec)) {
    log_error(std::string("한글 보안 모듈 파일이 없습니다: ") + kFilePathCheckerFile + " (찾은 위치: " + dir +
              "). 한글 자동화 키트의 모듈 파일을 이 폴더에 넣어 주세요.");
    return false;
  }
  const std::string refused = module_location_refusal(path, dir);
  if (!refused.empty()) {
    log_error("한글 보안 모듈을 등록하지 않습니다: " + refused);
    return false;
  }
  return register_file_path_checker(path);
#else
  return true;  // the document model opens and saves files without a security module
#endif
}

}  // namespace plimora::automation
