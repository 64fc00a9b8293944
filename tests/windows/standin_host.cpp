#include "standin_host.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "automation/parameter_set.h"

namespace plimora::wintest {

namespace {

const wchar_t* kClsid = L"{BC482B0F-5693-4136-925C-532341B4367F}";
const wchar_t* kProgId = L"HWPFrame.HwpObject";

void set_value(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value,
               DWORD type = REG_SZ) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create registry key " + utf8(path));
  const LONG rc = RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot write registry value under " + utf8(path));
}

std::wstring classes() { return L"Software\\Classes\\"; }

}  // namespace

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

std::wstring program_folder() {
  wchar_t buf[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  std::wstring path(buf, n);
  return path.substr(0, path.find_last_of(L"\\/"));
}

const char* kind_name(ServerKind kind) { return kind == ServerKind::InProcess ? "InProcess" : "LocalServer"; }

namespace {

// Under `root`: the per-user classes key, or HKEY_CLASSES_ROOT itself.
void register_under(HKEY root, const std::wstring& base, ServerKind kind) {
  const std::wstring clsid_key = base + L"CLSID\\" + kClsid;
  set_value(root, base + kProgId + L"\\CLSID", nullptr, kClsid);
  set_value(root, clsid_key, nullptr, L"HWP automation stand-in (tests)");
  set_value(root, clsid_key + L"\\ProgID", nullptr, kProgId);
  const std::wstring dir = program_folder();
  if (kind == ServerKind::InProcess) {
    RegDeleteTreeW(root, (clsid_key + L"\\LocalServer32").c_str());
    set_value(root, clsid_key + L"\\InprocServer32", nullptr, dir + L"\\hwp_standin.dll");
    set_value(root, clsid_key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  } else {
    RegDeleteTreeW(root, (clsid_key + L"\\InprocServer32").c_str());
    set_value(root, clsid_key + L"\\LocalServer32", nullptr, L"\"" + dir + L"\\hwp_standin_server.exe\"");
  }
}

bool progid_resolves() {
  CLSID clsid;
  return SUCCEEDED(CLSIDFromProgID(kProgId, &clsid));
}

}  // namespace

// Per user where COM reads it there (Windows); Wine reads only HKEY_CLASSES_ROOT.
void register_standin(ServerKind kind) {
  static bool machine_wide = false;
  register_under(HKEY_CURRENT_USER, classes(), kind);
  if (!machine_wide && !progid_resolves()) machine_wide = true;
  if (machine_wide) register_under(HKEY_CLASSES_ROOT, L"", kind);
}

void unregister_standin() {
  RegDeleteTreeW(HKEY_CURRENT_USER, (classes() + L"CLSID\\" + kClsid).c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, (classes() + kProgId).c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClsid).c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
}

StandinLog::StandinLog(const StandinScript& script) {
  static int serial = 0;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  path_ = std::wstring(temp) + L"hwp-standin-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(++serial) + L".log";
  DeleteFileW(path_.c_str());
  const std::wstring control = L"Software\\Plimora\\HwpStandin";
  set_value(HKEY_CURRENT_USER, control, L"Log", path_);
  std::wstring failures;
  for (const auto& f : script.failures) failures += wide(f) + L'\n';
  set_value(HKEY_CURRENT_USER, control, L"Failures", failures);
  std::wstring cells;
  for (const auto& c : script.cells) cells += wide(c) + L' ';
  set_value(HKEY_CURRENT_USER, control, L"Cells", cells);
}

StandinLog::~StandinLog() { DeleteFileW(path_.c_str()); }

std::vector<std::string> StandinLog::lines() const {
  std::vector<std::string> out;
  std::FILE* f = _wfopen(path_.c_str(), L"rb");
  if (!f) return out;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::vector<std::string> StandinLog::calls() const {
  std::vector<std::string> out;
  for (auto& l : lines())
    if (!l.empty() && l[0] != '#') out.push_back(l);
  return out;
}

bool StandinLog::wait_all_released() const {
  for (int i = 0; i < 200; ++i) {
    const auto all = lines();
    if (!all.empty() && all.back() == "#released all") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

long inprocess_live_objects() {
  HMODULE dll = GetModuleHandleW(L"hwp_standin.dll");
  if (!dll) return -1;
  auto live = reinterpret_cast<long(__stdcall*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "HwpStandinLiveObjects")));
  return live ? live() : -1;
}

namespace {

// One logged call: object label, member, arguments (as logged), put or call.
struct LoggedCall {
  std::string object, member;
  std::vector<std::string> args;
  std::string answer;
  bool put = false;
  bool failed = false;
};

std::vector<std::string> split_args(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  bool in_text = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (in_text) {
      cur.push_back(c);
      if (c == '\\' && i + 1 < s.size()) cur.push_back(s[++i]);
      else if (c == '"') in_text = false;
    } else if (c == '"') {
      in_text = true;
      cur.push_back(c);
    } else if (c == ',' && i + 1 < s.size() && s[i + 1] == ' ') {
      out.push_back(cur);
      cur.clear();
      ++i;
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty() || !out.empty()) out.push_back(cur);
  return out;
}

bool parse(const std::string& line, LoggedCall& call) {
  const std::size_t open = line.find_first_of("(=");
  if (open == std::string::npos) return false;
  const std::size_t dot = line.rfind('.', open);
  if (dot == std::string::npos) return false;
  call.object = line.substr(0, dot);
  call.member = line.substr(dot + 1, open - dot - 1);
  call.put = line[open] == '=';
  std::string rest = line.substr(open + 1);
  std::string tail;
  if (call.put) {
    const std::size_t end = rest.find(" -> ");
    call.args = {rest.substr(0, end)};
    return true;
  }
  // The arguments end at the ")" followed by nothing, " -> " or " !! ".
  std::size_t close = std::string::npos;
  bool in_text = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (in_text) {
      if (rest[i] == '\\') ++i;
      else if (rest[i] == '"') in_text = false;
    } else if (rest[i] == '"') {
      in_text = true;
    } else if (rest[i] == ')') {
      close = i;
      break;
    }
  }
  if (close == std::string::npos) return false;
  call.args = split_args(rest.substr(0, close));
  tail = rest.substr(close + 1);
  if (tail.rfind(" -> ", 0) == 0) call.answer = tail.substr(4);
  call.failed = tail.rfind(" !! ", 0) == 0;
  return true;
}

std::string unquote(const std::string& s) {
  if (s.size() < 2 || s.front() != '"') return s;
  std::string out;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 2 < s.size()) {
      const char n = s[++i];
      out.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string strip_ref(const std::string& s) { return !s.empty() && s[0] == '&' ? s.substr(1) : s; }

automation::Value value_of(const std::string& token) {
  const std::string t = strip_ref(token);
  if (t.empty() || t == "empty") return {};
  if (t[0] == '"') return unquote(t);
  if (t == "true") return true;
  if (t == "false") return false;
  const std::size_t colon = t.find(':');
  const std::string number = t.substr(0, colon);
  const std::string type = colon == std::string::npos ? "" : t.substr(colon + 1);
  if (type == "r8" || type == "r4") return std::stod(number);
  return std::stoll(number);
}

std::string plain(const std::string& token) { return automation::value_as_text(value_of(token)); }

std::string number(const std::string& token) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", std::stod(strip_ref(token).substr(0, strip_ref(token).find(':'))));
  return buf;
}

// The set id the recording automation shows: a named set by its holder ("HCharShape"),
// a created one by its own id.
std::string shown_id(const std::string& label) {
  const std::string suffix = ".HSet";
  if (label.size() > suffix.size() && label.compare(label.size() - suffix.size(), suffix.size(), suffix) == 0)
    return label.substr(0, label.size() - suffix.size());
  return label;
}

}  // namespace

std::vector<std::string> interface_trace(const std::vector<std::string>& log_lines) {
  std::vector<std::string> out;
  std::map<std::string, automation::ParameterSet> top;
  std::map<std::string, automation::ParameterSet*> sets;
  std::map<std::string, automation::ItemArray*> arrays;
  auto set_of = [&](const std::string& label) -> automation::ParameterSet& {
    auto it = sets.find(label);
    if (it != sets.end()) return *it->second;
    automation::ParameterSet& s = top[label];
    s = automation::ParameterSet(shown_id(label));
    sets[label] = &s;
    return s;
  };
  // Clearing a set drops its arrays and sub-sets.
  auto drop_children = [&](const std::string& label) {
    const std::string prefix = label + ".";
    for (auto it = sets.begin(); it != sets.end();)
      it = it->first.rfind(prefix, 0) == 0 ? sets.erase(it) : std::next(it);
    for (auto it = arrays.begin(); it != arrays.end();)
      it = it->first.rfind(prefix, 0) == 0 ? arrays.erase(it) : std::next(it);
  };
  auto clear = [&](const std::string& label) {
    drop_children(label);
    set_of(label).Clear();
  };
  auto execute_line = [&](const std::string& action, const std::string& label) {
    automation::ParameterSet& s = set_of(label);
    std::string line = "Execute " + action + " " + s.SetID();
    const std::string items = s.Describe();
    if (!items.empty()) line += " " + items;
    return line;
  };
  for (const std::string& raw : log_lines) {
    if (raw.empty() || raw[0] == '#') continue;
    LoggedCall c;
    if (!parse(raw, c)) continue;
    const auto& a = c.args;
    const std::string& m = c.member;
    if (c.object == "HwpObject") {
      if (m == "RegisterModule") out.push_back("RegisterModule " + plain(a[0]) + " " + plain(a[1]));
      else if (m == "Open") out.push_back("Open " + a[0] + " " + a[1] + " " + a[2]);
      else if (m == "SetMessageBoxMode") out.push_back("SetMessageBoxMode " + plain(a[0]));
      else if (m == "SaveAs") out.push_back("SaveAs " + a[0]);
      else if (m == "Save") out.push_back("Save");
      else if (m == "Quit") out.push_back("Quit");
      else if (m == "GetPos") out.push_back("GetPos " + plain(a[0]) + " " + plain(a[1]) + " " + plain(a[2]));
      else if (m == "SetPos" || m == "MovePos")
        out.push_back(m + " " + plain(a[0]) + " " + plain(a[1]) + " " + plain(a[2]));
      else if (m == "KeyIndicator") out.push_back("KeyIndicator " + plain(a.back()));
      else if (m == "PointToHwpUnit") out.push_back("PointToHwpUnit " + number(a[0]));
      else if (m == "HwpLineType") out.push_back("HwpLineType " + plain(a[0]));
      else if (m == "Run") out.push_back("Run " + plain(a[0]));
      else if (m == "InsertPicture")
        out.push_back("InsertPicture " + a[0] + " " + (std::get<bool>(value_of(a[1])) ? "1" : "0") + " " + plain(a[2]) +
                      " " + (std::get<bool>(value_of(a[3])) ? "1" : "0") + " " +
                      (std::get<bool>(value_of(a[4])) ? "1" : "0") + " " + plain(a[5]) + " " + number(a[6]) + " " +
                      number(a[7]));
    } else if (c.object == "HAction") {
      if (m == "Run") {
        out.push_back("Run " + plain(a[0]));
      } else if (m == "GetDefault") {
        clear(a[1]);
        out.push_back("GetDefault " + plain(a[0]) + " " + set_of(a[1]).SetID());
      } else if (m == "Execute") {
        out.push_back(execute_line(plain(a[0]), a[1]));
      }
    } else if (c.object.rfind("Action[", 0) == 0) {
      const std::string action = c.object.substr(7, c.object.size() - 8);
      if (m == "CreateSet") {
        drop_children(c.answer);
        top[c.answer] = automation::ParameterSet(c.answer);
        sets[c.answer] = &top[c.answer];
      } else if (m == "GetDefault") {
        clear(a[0]);
        out.push_back("GetDefault " + action + " " + set_of(a[0]).SetID());
      } else if (m == "Execute") {
        out.push_back(execute_line(action, a[0]));
      } else if (m == "Run") {
        out.push_back("Run " + action);
      }
    } else if (c.object.rfind("XHwpWindow[", 0) == 0 && m == "Visible" && c.put) {
      out.push_back("Visible " + c.object.substr(11, c.object.size() - 12) + " " +
                    (std::get<bool>(value_of(a[0])) ? "1" : "0"));
    } else if (c.failed) {
      continue;  // a refused write changes nothing
    } else if (m == "SetItem" && arrays.count(c.object)) {
      arrays[c.object]->SetItem(static_cast<std::size_t>(std::stoll(a[0])), value_of(a[1]));
    } else if (m == "SetItem") {
      set_of(c.object).SetItem(plain(a[0]), value_of(a[1]));
    } else if (m == "CreateItemArray") {
      arrays[c.answer] = &set_of(c.object).CreateItemArray(plain(a[0]), static_cast<std::size_t>(std::stoll(a[1])));
    } else if (m == "CreateItemSet") {
      sets[c.answer] = &set_of(c.object).CreateItemSet(plain(a[0]), plain(a[1]));
    }
  }
  return out;
}

}  // namespace plimora::wintest
