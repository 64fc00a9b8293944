// Calls into the word processor's object, and their time, for the sample exam typed by the
// engine through ComAutomation onto the stand-in: in process and as a separate server
// process. Prints the counts of one conversion and the median wall time of several.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "automation/com_automation.h"
#include "automation/recording_automation.h"
#include "core/log.h"
#include "core/resource_path.h"
#include "sample_typing.h"
#include "standin_host.h"

using namespace plimora;
using namespace plimora::wintest;

namespace {

struct Counts {
  std::size_t invoke = 0, names = 0, type_info = 0;
  std::size_t total() const { return invoke + names + type_info; }
};

Counts count(const std::vector<std::string>& lines) {
  Counts c;
  for (const auto& l : lines) {
    if (l.rfind("#names ", 0) == 0) ++c.names;
    else if (l.rfind("#typeinfo", 0) == 0) ++c.type_info;
    else if (!l.empty() && l[0] != '#') ++c.invoke;
  }
  return c;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  std::string resources = std::string(PLIMORA_SOURCE_DIR) + "/resources";
  if (resources[0] == '/') resources = "Z:" + resources;
  set_resource_dir(resources);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::string log_path = utf8(temp) + "bench-com-calls.log";
  log_open(log_path);
  const Sample& exam = samples().front();

  std::vector<double> alone;
  for (int r = 0; r < runs; ++r) {
    automation::RecordingAutomation recording;
    const auto t0 = std::chrono::steady_clock::now();
    type_sample(recording, exam);
    alone.push_back(seconds_since(t0));
  }
  std::size_t interface_calls = 0;
  {
    automation::RecordingAutomation recording;
    recording.set_trace_queries(true);
    type_sample(recording, exam);
    interface_calls = recording.trace().size();
  }
  std::printf("sample exam (%s): %zu calls of the automation interface; engine alone: median %.2f ms of %d runs\n",
              exam.fixture.c_str(), interface_calls, median(alone) * 1000, runs);

  for (ServerKind kind : {ServerKind::InProcess, ServerKind::LocalServer}) {
    register_standin(kind);
    std::vector<double> start, typing;
    Counts counts;
    for (int r = 0; r < runs; ++r) {
      StandinLog log;
      auto t0 = std::chrono::steady_clock::now();
      {
        automation::ComAutomation hwp;
        start.push_back(seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        if (type_sample(hwp, exam) != 0) std::fprintf(stderr, "blocks failed\n");
        typing.push_back(seconds_since(t0));
      }
      log.wait_all_released();
      counts = count(log.lines());
    }
    const double t = median(typing);
    std::printf("%-11s: %zu calls into the object (%zu Invoke, %zu GetIDsOfNames, %zu GetTypeInfoCount or GetTypeInfo); typing: median "
                "%.1f ms of %d runs, %.1f us per call; starting the object: median %.1f ms\n",
                kind_name(kind), counts.total(), counts.invoke, counts.names, counts.type_info, t * 1000, runs,
                t * 1e6 / static_cast<double>(counts.total()), median(start) * 1000);
  }
  unregister_standin();
  log_close();
  DeleteFileW(wide(log_path).c_str());
  CoUninitialize();
  return 0;
}
