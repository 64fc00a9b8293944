// Test-only stand-in for the word processor's automation object: the IDispatch base every
// object of the stand-in derives from, the session they share (call log, scripted failures,
// caret) and the helpers that read arguments and write answers.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hwp_standin {

// {bc482b0f-5693-4136-925c-532341b4367f}: the stand-in's class, registered under the ProgID.
extern const CLSID kStandinClsid;
// Asked of an IDispatch to find the stand-in's own parameter sets among the arguments.
extern const IID kStandinObjectIid;

std::string utf8(const wchar_t* w, std::size_t len);
std::string utf8(BSTR b);
std::wstring wide(const std::string& s);

// What the test asked for, read from HKCU\Software\Plimora\HwpStandin when an object is made:
// Log (file the calls are appended to), Failures (lines "Member[ first-argument]=kind", kind
// one of exception, deferred, fail, false), Cells (the cells KeyIndicator reports, in turn).
struct Control {
  std::wstring log_path;
  std::map<std::string, std::string> failures;
  std::deque<std::string> cells;
  static Control read();
};

// State shared by one HwpObject and every object it hands out.
class Session {
 public:
  explicit Session(Control control);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void log(const std::string& line);
  // The scripted failure for a call, or null.
  const std::string* failure(const std::string& member, const std::string& first_arg) const;
  std::string next_cell();

  long list = 0, para = 0, pos = 0;
  long message_box_mode = 0;
  std::wstring saved_path;
  std::string saved_format = "HWP";  // the format of the last SaveAs

 private:
  Control control_;
  std::FILE* log_ = nullptr;
  std::string last_cell_ = "A1";
};

// Objects alive in this process (all classes); the servers end when it falls to zero.
extern std::atomic<long> g_live_objects;
extern std::atomic<long> g_server_locks;
// Called when the last object goes (the local server quits its message loop).
extern void (*g_on_last_release)();
// A deferred description is filled in before the answer leaves (the local server): Windows'
// marshalling does that for a server, Wine 8 passes the server's function pointer on.
extern bool g_fill_in_before_return;

class StandinObject;

// One call as Invoke received it: arguments in call order (by-reference ones included).
struct Call {
  const std::string& member;
  WORD flags;
  std::vector<VARIANT*> args;
  VARIANT* result;
  std::string answer;  // what the log shows after "->"
};

class StandinObject : public IDispatch {
 public:
  StandinObject(std::shared_ptr<Session> session, std::string label, std::vector<std::string> members);
  virtual ~StandinObject();
  StandinObject(const StandinObject&) = delete;
  StandinObject& operator=(const StandinObject&) = delete;

  const std::string& label() const { return label_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excep, UINT* arg_err) override;

 protected:
  // Answers one call; S_OK or an error HRESULT (DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, ...).
  virtual HRESULT handle(Call& call) = 0;
  // Members known only when asked for (HParameterSet.<name>); false when the name is not one.
  virtual bool accepts_name(const std::string&) const { return false; }

  std::shared_ptr<Session> session_;

 private:
  std::atomic<ULONG> refs_{1};
  std::string label_;
  std::vector<std::string> members_;  // DISPID = index + 1
};

// Argument readers (a by-reference VARIANT is followed); false when the type does not convert.
bool arg_text(const VARIANT* v, std::string& out);
bool arg_int(const VARIANT* v, long long& out);
bool arg_real(const VARIANT* v, double& out);
bool arg_bool(const VARIANT* v, bool& out);
// The stand-in object behind an argument, or null.
StandinObject* arg_object(const VARIANT* v);
// How a value appears in the log: 12, 12:i8, 1.5:r8, true, "text", empty, a label, &... for
// a by-reference argument.
std::string format_value(const VARIANT* v);

// Answers.
void answer_bool(Call& c, bool b);
void answer_int(Call& c, long v);
void answer_text(Call& c, const std::string& s);
void answer_object(Call& c, StandinObject* o);  // takes over the caller's reference to `o`
// Writes a by-reference output; false when the argument is not a reference of a usable type.
bool write_out(VARIANT* arg, long value);
bool write_out(VARIANT* arg, const std::string& text);

}  // namespace hwp_standin
