#include "jobs/recognition_jobs.h"

#include <QTableWidget>

#include "app/window_class.h"
#include "app/window_extension.h"
#include "jobs/pdf_intake.h"
#include "jobs/recognition_poller.h"

namespace plimora::jobs {

namespace {

class RecognitionJobsExtension : public WindowExtension {
 public:
  void setup_pdf_upload_buttons(WindowClass& w) override {
    if (intake) return;
    intake = new PdfIntake(w);
    list = new JobList(w, intake);
    QObject::connect(intake, &PdfIntake::upii, list, &JobList::fnc_changed);
    // What the launcher and the mode switch call by name.
    JobList* l = list;
    w.set_handler("tablere", [l] { l->tablere(0, 0); });
    w.set_handler("fnc_changed", [l] { l->fnc_changed("pdfid", 1, 0); });
  }
  void setup_periodic_job_check(WindowClass&) override {
    if (list) list->setup_periodic_job_check();
  }
  void loginseting(WindowClass&, bool) override {
    if (!list) return;
    list->set_page(1);
    list->fnc_changed("pdfid", 1, 0);
  }
  bool drag_enter(WindowClass&, QDragEnterEvent* event) override { return intake && intake->drag_enter(event); }
  bool drop(WindowClass&, QDropEvent* event) override { return intake && intake->drop(event); }

  PdfIntake* intake = nullptr;  // owned by the window
  JobList* list = nullptr;
};

RecognitionJobsExtension* extension_of(WindowClass& w) {
  for (const auto& e : w.extensions())
    if (auto* mine = dynamic_cast<RecognitionJobsExtension*>(e.get())) return mine;
  return nullptr;
}

}  // namespace

void register_recognition_jobs() {
  register_window_extension([] { return std::make_unique<RecognitionJobsExtension>(); });
}

PdfIntake* pdf_intake(WindowClass& w) {
  auto* e = extension_of(w);
  return e ? e->intake : nullptr;
}

JobList* job_list(WindowClass& w) {
  auto* e = extension_of(w);
  return e ? e->list : nullptr;
}

std::vector<ListedJob> selected_jobs(WindowClass& w) {
  JobList* l = job_list(w);
  return l ? l->selected_jobs() : std::vector<ListedJob>{};
}

void reload_job_list(WindowClass& w, int row) {
  if (JobList* l = job_list(w)) l->tablere(row, 0);
}

void refresh_job_list(WindowClass& w) {
  if (JobList* l = job_list(w)) l->fnc_changed("pdfid", 1, 0);
}

}  // namespace plimora::jobs
