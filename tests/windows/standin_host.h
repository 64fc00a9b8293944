// The test side of the word-processor stand-in: registering it under "HWPFrame.HwpObject"
// (in process or as a local server), scripting it, reading its call log, and folding that
// log into the recording automation's trace lines.
#pragma once

#include <string>
#include <vector>

namespace plimora::wintest {

enum class ServerKind { InProcess, LocalServer };
const char* kind_name(ServerKind kind);

// Registers the stand-in for the current user; the other kind's registration is removed.
void register_standin(ServerKind kind);
void unregister_standin();

// What the next object does: failures as "Member[ first-argument]=kind" (exception, deferred,
// fail, false), cells KeyIndicator reports in turn.
struct StandinScript {
  std::vector<std::string> failures;
  std::vector<std::string> cells;
};

// A fresh call log of the stand-in; the objects made after construction write to it.
class StandinLog {
 public:
  explicit StandinLog(const StandinScript& script = {});
  ~StandinLog();
  StandinLog(const StandinLog&) = delete;
  StandinLog& operator=(const StandinLog&) = delete;

  // Every line, "#..." lines (GetIDsOfNames, GetTypeInfo, releases) included.
  std::vector<std::string> lines() const;
  // Only the calls (Invoke).
  std::vector<std::string> calls() const;
  // Waits (up to 20 s) until the stand-in reports that its last object is gone.
  bool wait_all_released() const;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// Objects of the in-process stand-in alive now (-1 when its library is not loaded).
long inprocess_live_objects();

// The stand-in's log as the recording automation would have traced the same interface calls
// (queries included): "Run BreakPara", "Execute CharShape HCharShape Height=1000", ...
std::vector<std::string> interface_trace(const std::vector<std::string>& log_lines);

// The folder of the running test program (a Windows path).
std::wstring program_folder();
std::string utf8(const std::wstring& w);
std::wstring wide(const std::string& s);

}  // namespace plimora::wintest
