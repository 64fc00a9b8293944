// The recognition jobs of the window: the PDF intake, the upload, the poller and the job list,
// attached to every main window through its extensions. The launcher reaches the job list here.
#pragma once

#include <vector>

#include "jobs/job_list.h"

namespace plimora {
class WindowClass;
}

namespace plimora::jobs {

class PdfIntake;

// Registers the extension; call once before the first window is built.
void register_recognition_jobs();

// The window's controllers, or nullptr before the window set them up.
PdfIntake* pdf_intake(WindowClass& window);
JobList* job_list(WindowClass& window);

// The selected rows of the job list, in row order.
std::vector<ListedJob> selected_jobs(WindowClass& window);
// Reloads the current page of the job list, selecting `row`.
void reload_job_list(WindowClass& window, int row = 0);
// The refresh: reloads the list and restarts the recognition poller.
void refresh_job_list(WindowClass& window);

}  // namespace plimora::jobs
