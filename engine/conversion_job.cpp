#include "engine/conversion_job.h"

#include <cmath>
#include <filesystem>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/app_mode.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "engine/composer.h"
#include "engine/equation_bridge.h"
#include "engine/equation_prefetch.h"
#include "engine/image_placement.h"
#include "engine/local_pdf_check.h"
#include "engine/picture_prefetch.h"
#include "engine/result_reader.h"
#include "equation/insertion.h"
#include "equation/replacement_tables.h"

namespace plimora::engine {

namespace fs = std::filesystem;

namespace {
// The parsed result was freed by another thread than the one that composes: its memory would
// stay with that thread's heap, unused, beside the document.
void give_back_free_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}
}  // namespace

ConversionJob::ConversionJob(JobOptions options, ConversionEnvironment environment, ConversionReports& reports)
    : options_(std::move(options)), env_(std::move(environment)), reports_(reports), lite_(is_lite_mode.load()) {
  if (lite_) options_.apply_lite_mode();
  try {
    image_folder_ = make_image_folder(env_.folders.temp_dir);
  } catch (const std::exception& e) {
    log_error(std::string("임시 폴더 생성 실패: ") + e.what());
  }
  try {
    if (env_.source_path_lookup) 경로_ = env_.source_path_lookup(options_.pdfid);
  } catch (...) {
    경로_.clear();  // no row, a failed query or any error: no local PDF
  }
  if (!경로_.empty()) {
    const std::string refused = local_pdf_refusal(경로_);
    if (!refused.empty()) {
      log_warning("로컬 PDF 경로 사용 안 함: " + refused);
      경로_.clear();  // pictures are downloaded instead
    }
  }
}

ConversionJob::~ConversionJob() { remove_image_folder(image_folder_); }

void ConversionJob::outcome(const std::string& what) {
  if (outcome_sent_) return;
  outcome_sent_ = true;
  reports_.relu(what, options_.파일명, options_.pdfid, options_.행수);
}

void ConversionJob::run() {
  const ModePin pin(lite_);
  if (lite_) {
    try {
      run_steps();
    } catch (const std::exception& e) {
      log_error(std::string("hwpwork 실행 오류: ") + e.what());
    }
  } else {
    try {
      run_steps();
    } catch (const std::exception& e) {
      log_error(std::string("hwpgo 실패 : ") + e.what());
    }
  }
  outcome("실패");  // no path leaves without an outcome
}

void ConversionJob::run_steps() {
  const JobOptions& o = options_;
  const bool test_mode = !is_lite_mode && o.is_test();
  const bool image_job = !is_lite_mode && o.is_image_job();

  // The worker's replacement tables and the equation side, for the reader and the composer.
  equation::ReplacementTables tables(env_.downloader, env_.web_host, env_.rules_check);
  TranslatorEquations equations(tables, o.equation_options());

  // 1-2. Read the result.
  const int start = o.시작페이지 - 1;
  const int end = o.끝페이지;
  ReaderContext ctx{o, [&equations](const ustring& t) { return equations.수식np처리(t); }, env_.loop_guard};
  PageReadResult pages;
  ustring whole_text;
  bool have_content = false;
  try {
    if (image_job) {
      if (env_.local_result) whole_text = read_whole_text(*env_.local_result, ctx);
      else whole_text = json이미지변환(*env_.downloader, env_.web_host, ctx, o.pdfid).first;
    } else if (env_.local_result) {
      pages = read_pages(*env_.local_result, ctx, start, end, o.미주, o.단, o.fontz);
    } else {
      if (!env_.downloader) throw ReaderError("결과를 받을 수 없습니다 (다운로드 수단 없음)");
      pages = json변환(*env_.downloader, env_.web_host, ctx, o.pdfid, start, end, o.미주, o.단, o.fontz, o.용지크기,
                       o.se, o.수수, o.영수);
    }
    env_.local_result.reset();  // read: the pages hold what the composer needs
    give_back_free_memory();
    have_content = true;
    // 3. Column check.
    if (!image_job && pages.예측단 == 0 && o.단 > 1) {
      const bool proceed = reports_.request_column_choice(o.파일명, o.단, 0);
      if (!proceed && !test_mode) {
        outcome("단");
        return;
      }
    }
  } catch (const std::exception& e) {
    // 4. A failed read ends the job, except in test mode, which goes on without content.
    log_error(std::string("json 변환 오류: ") + e.what());
    if (!test_mode) {
      outcome("실패");
      return;
    }
    have_content = false;
  }

  // 5-6. The word processor on the template.
  std::unique_ptr<automation::HwpAutomation> hwp;
  auto finish = [&] {
    // 13. Close when hidden, or when both automatic start and automatic close are on.
    if (!hwp) return;
    const bool close = o.백실 || (o.자동종료.value_or(false) && o.자동실행.value_or(false));
    if (close) {
      try {
        hwp->Quit();
      } catch (const std::exception& e) {
        log_error(std::string("한글 종료 실패: ") + e.what());
      }
    }
  };
  try {
    if (!env_.make_automation) throw automation::HwpError("자동화 개체를 만들 수 없습니다");
    hwp = env_.make_automation();
    const std::string dir = env_.template_dir.empty() ? resource_dir() : env_.template_dir;
    const std::string template_path = (fs::u8path(dir) / fs::u8path(template_name(o.용지크기, o.h단, o.용지방향, env_.form))).u8string();
    hwp->RegisterModule("FilePathCheckDLL", "FilePathCheckerModule");
    if (!hwp->Open(template_path, "", "versionwarning:false"))
      throw automation::HwpError("템플릿을 열 수 없습니다: " + template_path);
    hwp->SetMessageBoxMode(1);
    if (!o.백실) hwp->SetWindowVisible(0, true);
  } catch (const std::exception& e) {
    reports_.relu2("오류", kHwpStartFailure, o.pdfid, o.행수);
    log_error(std::string("한글 프로그램 열기 실패: ") + e.what());
    outcome("실패");
    finish();
    return;
  }

  try {
    // 7. Reserve the output file.
    SaveLocation where = reserve_output(*hwp, env_.folders, o.파일명, today(), o.pdfid, env_.form);
    if (where.failed) throw std::runtime_error("문서를 저장할 수 없습니다");
    if (!where.warning.empty() && !test_mode) reports_.relu2("경고", where.warning, o.pdfid, o.행수);
    if (where.path) output_path_ = *where.path;

    // 8. Prepare the document.
    hwp->MovePos(automation::kMoveDocBegin);
    hwp->Run("SelectAll");
    automation::SetCharHeight(*hwp, o.fontz);
    if (o.c8 == 1) hwp->Run("ParagraphShapeAlignLeft");
    hwp->Run("SelectAll");
    hwp->Run("DeleteBack");
    hwp->Run("Cancel");
    if (o.c8 == 1) hwp->Run("ParagraphShapeAlignLeft");
    hwp->MovePos(automation::kMoveDocBegin);

    // 9. Type the content.
    if (have_content) {
      std::vector<std::string> hosts = env_.picture_hosts;
      hosts.push_back(env_.web_host);
      const PicturePolicy policy = PicturePolicy::for_hosts(hosts);
      ImagePlacement pictures(o, image_folder_, 경로_, env_.downloader, policy);
      // Pictures that are downloaded (not cut from the PDF) are fetched ahead on a few threads.
      std::unique_ptr<PicturePrefetch> ahead;
      const bool cut_locally = o.이해 && !경로_.empty();
      if (o.이제 != 1 && !cut_locally && env_.downloader && env_.downloader->concurrent() && !image_folder_.empty()) {
        std::vector<std::string> addresses;
        auto add = [&addresses, &policy](const ustring& text) {
          for (auto& a : picture_addresses(text))
            if (picture_refusal(policy, a).empty()) addresses.push_back(std::move(a));  // refused ones are logged later
        };
        if (image_job) add(whole_text);
        else
          for (const auto& block : pages.blocks)
            if (!block.records.empty()) add(block.records.front().text);
        if (!addresses.empty()) {
          ahead = std::make_unique<PicturePrefetch>(*env_.downloader, image_folder_, std::move(addresses),
                                                    kPictureDownloadSeconds, kPictureChunkBytes, kPictureThreads);
          pictures.set_prefetch(ahead.get());
        }
      }
      // Formulas are translated ahead on a few threads, when translating is a pure function.
      std::unique_ptr<EquationPrefetch> equations_ahead;
      if (!is_lite_mode && env_.equations_ahead) {
        std::vector<ustring> formulas;
        auto add_formulas = [&formulas, &o](const ustring& text) {
          for (auto& f : formulas_of(prepare_text(text, o.oen_on()))) formulas.push_back(std::move(f));
        };
        if (image_job) add_formulas(whole_text);
        else
          for (const auto& block : pages.blocks)
            if (!block.records.empty()) add_formulas(block.records.front().text);
        if (!formulas.empty() && tables.mathematical_mode_ready()) {
          const double base = equation::equation_base_size(o.fontz, kKindText, o.equation_options());
          equations_ahead = std::make_unique<EquationPrefetch>(std::move(formulas), tables, o.equation_options(),
                                                               static_cast<uint32_t>(std::llround(base * 100.0)),
                                                               kEquationThreads);
          equations.set_prefetch(equations_ahead.get());
        }
      }
      Composer composer(*hwp, o, equations, &pictures, env_.loop_guard);
      if (image_job) {
        composer.main출력(whole_text, o.단, o.fontz, o.se, o.수수, o.영수, kKindText, 0);
      } else {
        const std::size_t n = pages.blocks.size();
        for (std::size_t i = 0; i < n; ++i) {
          reports_.wopr(std::to_string(i * 100 / n) + "%", o.행수);
          try {
            const auto& block = pages.blocks[i];
            if (block.records.empty()) throw std::runtime_error("블록에 내용이 없음");
            composer.main출력(block.records.front().text, o.단, o.fontz, o.se, o.수수, o.영수, kKindText, 0);
          } catch (const std::exception& e) {
            log_error("블록 " + std::to_string(i) + " 입력 오류: " + e.what());
          }
          // A typed block's text is not needed again: its memory goes to the blocks still to come.
          std::vector<BlockRecord>().swap(pages.blocks[i].records);
        }
      }
      if (equations_ahead) equations_taken_ahead_ = equations_ahead->taken();
      equations.set_prefetch(nullptr);
    }

    // 10. Finish.
    hwp->Run("SelectAll");
    if (o.글통 == 1) automation::SetCharHeight(*hwp, o.fontz);
    hwp->Run("Cancel");
    hwp->MovePos(automation::kMoveDocEnd);
    if (o.미주 == 1) hwp->Run("BreakPage");

    // 11. Save and report.
    if (!output_path_.empty()) {
      try {
        if (!hwp->Save(output_path_)) throw automation::HwpError("Save가 실패를 반환함");
      } catch (const std::exception& e) {
        log_error(std::string("hwpgo2 실패 : ") + e.what());
        reports_.relu2("오류", kHwpStartFailure, o.pdfid, o.행수);
        outcome("실패");
        finish();
        return;
      }
    }
    outcome(have_content ? "성공" : "실패");
  } catch (const std::exception& e) {
    // 12. Any other failure from step 7 on.
    outcome("실패");
    log_error(std::string("hwpgo 실패 : ") + e.what());
  }
  finish();
}

}  // namespace plimora::engine
