#include "standin_object.h"

#include <cwctype>

namespace hwp_standin {

const CLSID kStandinClsid = {0xbc482b0f, 0x5693, 0x4136, {0x92, 0x5c, 0x53, 0x23, 0x41, 0xb4, 0x36, 0x7f}};
const IID kStandinObjectIid = {0xfd5b9413, 0xb7f9, 0x44a3, {0xab, 0xad, 0xba, 0xf4, 0xeb, 0x29, 0x5e, 0xfa}};

std::atomic<long> g_live_objects{0};
std::atomic<long> g_server_locks{0};
void (*g_on_last_release)() = nullptr;
bool g_fill_in_before_return = false;

std::string utf8(const wchar_t* w, std::size_t len) {
  if (!w || len == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), &s[0], n, nullptr, nullptr);
  return s;
}

std::string utf8(BSTR b) { return b ? utf8(b, SysStringLen(b)) : std::string(); }

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

namespace {

std::wstring reg_text(HKEY key, const wchar_t* name, DWORD* type_out = nullptr) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value[0]), &size) != ERROR_SUCCESS)
    return {};
  value.resize(size / sizeof(wchar_t));
  if (type_out) *type_out = type;
  return value;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  for (char c : s) {
    if (c == sep) {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out + "\"";
}

const VARIANT* deref(const VARIANT* v) {
  while (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  return v;
}

// Filled in only when the caller asks (EXCEPINFO.pfnDeferredFillIn).
HRESULT STDAPICALLTYPE deferred_fill_in(EXCEPINFO* e) {
  e->bstrSource = SysAllocString(L"HWPFrame.HwpObject");
  e->bstrDescription = SysAllocString(wide("나중에 채운 설명: 한글이 요청을 처리하지 못했습니다").c_str());
  e->scode = E_FAIL;
  e->pfnDeferredFillIn = nullptr;
  return S_OK;
}

}  // namespace

Control Control::read() {
  Control c;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Plimora\\HwpStandin", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return c;
  c.log_path = reg_text(key, L"Log");
  while (!c.log_path.empty() && c.log_path.back() == L'\0') c.log_path.pop_back();
  std::wstring failures = reg_text(key, L"Failures");
  for (auto& ch : failures)
    if (ch == L'\0') ch = L'\n';
  for (const std::string& line : split(utf8(failures.data(), failures.size()), '\n')) {
    const auto eq = line.rfind('=');
    if (eq != std::string::npos) c.failures[line.substr(0, eq)] = line.substr(eq + 1);
  }
  std::wstring cells = reg_text(key, L"Cells");
  while (!cells.empty() && cells.back() == L'\0') cells.pop_back();
  for (const std::string& cell : split(utf8(cells.data(), cells.size()), ' ')) c.cells.push_back(cell);
  RegCloseKey(key);
  return c;
}

Session::Session(Control control) : control_(std::move(control)) {
  if (!control_.log_path.empty()) log_ = _wfopen(control_.log_path.c_str(), L"ab");
}

Session::~Session() {
  if (log_) std::fclose(log_);
}

void Session::log(const std::string& line) {
  if (!log_) return;
  std::fwrite(line.data(), 1, line.size(), log_);
  std::fputc('\n', log_);
  std::fflush(log_);
}

const std::string* Session::failure(const std::string& member, const std::string& first_arg) const {
  auto it = control_.failures.find(member + " " + first_arg);
  if (it == control_.failures.end()) it = control_.failures.find(member);
  return it == control_.failures.end() ? nullptr : &it->second;
}

std::string Session::next_cell() {
  if (!control_.cells.empty()) {
    last_cell_ = control_.cells.front();
    control_.cells.pop_front();
  }
  return last_cell_;
}

StandinObject::StandinObject(std::shared_ptr<Session> session, std::string label, std::vector<std::string> members)
    : session_(std::move(session)), label_(std::move(label)), members_(std::move(members)) {
  ++g_live_objects;
}

StandinObject::~StandinObject() {
  if (--g_live_objects == 0) {
    session_->log("#released all");
    if (g_on_last_release) g_on_last_release();
  }
}

HRESULT StandinObject::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, kStandinObjectIid)) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG StandinObject::AddRef() { return ++refs_; }

ULONG StandinObject::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT StandinObject::GetTypeInfoCount(UINT* count) {
  session_->log("#typeinfocount " + label_);
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT StandinObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  session_->log("#typeinfo " + label_);
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT StandinObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  const std::string name = utf8(names[0], wcslen(names[0]));
  session_->log("#names " + label_ + " " + name);
  for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (CompareStringOrdinal(wide(members_[i]).c_str(), -1, names[0], -1, TRUE) == CSTR_EQUAL) {
      ids[0] = static_cast<DISPID>(i + 1);
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  }
  if (accepts_name(name)) {
    members_.push_back(name);
    ids[0] = static_cast<DISPID>(members_.size());
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT StandinObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* arg_err) {
  if (id < 1 || static_cast<std::size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
  if (!params) return E_INVALIDARG;
  const std::string& member = members_[static_cast<std::size_t>(id - 1)];
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (put && (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
    return DISP_E_PARAMNOTFOUND;
  if (!put && params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  if (arg_err) *arg_err = 0;

  VARIANT local;
  VariantInit(&local);
  Call call{member, flags, {}, result ? result : &local, {}};
  for (UINT i = 0; i < params->cArgs; ++i) call.args.push_back(&params->rgvarg[params->cArgs - 1 - i]);
  std::string first;
  if (!call.args.empty()) arg_text(call.args[0], first);

  HRESULT hr = S_OK;
  std::string line = label_ + "." + member;
  auto args_text = [&] {
    std::string s;
    for (std::size_t i = 0; i < call.args.size(); ++i) s += (i ? ", " : "") + format_value(call.args[i]);
    return s;
  };
  if (const std::string* kind = session_->failure(member, first)) {
    if (*kind == "exception" || *kind == "deferred") {
      if (excep) {
        *excep = EXCEPINFO{};
        if (*kind == "deferred") {
          excep->pfnDeferredFillIn = deferred_fill_in;
          if (g_fill_in_before_return) deferred_fill_in(excep);
        } else {
          excep->bstrSource = SysAllocString(L"HWPFrame.HwpObject");
          excep->bstrDescription = SysAllocString(wide("한글이 요청을 처리하지 못했습니다: " + member).c_str());
          excep->scode = E_FAIL;
        }
      }
      hr = DISP_E_EXCEPTION;
    } else if (*kind == "fail") {
      hr = E_FAIL;
    } else {
      answer_bool(call, false);
    }
  } else {
    hr = handle(call);
  }
  line += put ? "=" + args_text() : "(" + args_text() + ")";
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    line += std::string(" !! ") + code;
  } else if (!call.answer.empty()) {
    line += " -> " + call.answer;
  }
  session_->log(line);
  VariantClear(&local);
  return hr;
}

bool arg_text(const VARIANT* v, std::string& out) {
  v = deref(v);
  if (!v) return false;
  if (v->vt == VT_BSTR) {
    out = utf8(v->bstrVal);
    return true;
  }
  if (v->vt == (VT_BYREF | VT_BSTR)) {
    out = utf8(*v->pbstrVal);
    return true;
  }
  VARIANT t;
  VariantInit(&t);
  const bool ok = SUCCEEDED(VariantChangeType(&t, const_cast<VARIANT*>(v), 0, VT_BSTR));
  if (ok) out = utf8(t.bstrVal);
  VariantClear(&t);
  return ok;
}

bool arg_int(const VARIANT* v, long long& out) {
  v = deref(v);
  if (!v || v->vt == VT_EMPTY || v->vt == VT_BSTR) return false;
  VARIANT t;
  VariantInit(&t);
  const bool ok = SUCCEEDED(VariantChangeType(&t, const_cast<VARIANT*>(v), 0, VT_I8));
  if (ok) out = t.llVal;
  VariantClear(&t);
  return ok;
}

bool arg_real(const VARIANT* v, double& out) {
  v = deref(v);
  if (!v || v->vt == VT_EMPTY || v->vt == VT_BSTR) return false;
  VARIANT t;
  VariantInit(&t);
  const bool ok = SUCCEEDED(VariantChangeType(&t, const_cast<VARIANT*>(v), 0, VT_R8));
  if (ok) out = t.dblVal;
  VariantClear(&t);
  return ok;
}

bool arg_bool(const VARIANT* v, bool& out) {
  v = deref(v);
  if (!v || v->vt == VT_EMPTY || v->vt == VT_BSTR) return false;
  VARIANT t;
  VariantInit(&t);
  const bool ok = SUCCEEDED(VariantChangeType(&t, const_cast<VARIANT*>(v), 0, VT_BOOL));
  if (ok) out = t.boolVal != VARIANT_FALSE;
  VariantClear(&t);
  return ok;
}

StandinObject* arg_object(const VARIANT* v) {
  v = deref(v);
  if (!v || v->vt != VT_DISPATCH || !v->pdispVal) return nullptr;
  void* p = nullptr;
  if (FAILED(v->pdispVal->QueryInterface(kStandinObjectIid, &p)) || !p) return nullptr;
  auto* d = static_cast<IDispatch*>(p);
  d->Release();  // the argument keeps it alive for the call
  return static_cast<StandinObject*>(d);
}

std::string format_value(const VARIANT* v) {
  if (!v) return "missing";
  if (v->vt & VT_BYREF) {
    VARIANT inner;
    VariantInit(&inner);
    const VARTYPE base = static_cast<VARTYPE>(v->vt & ~VT_BYREF);
    switch (base) {
      case VT_VARIANT: return "&" + format_value(v->pvarVal);
      case VT_I4: inner.vt = VT_I4; inner.lVal = *v->plVal; break;
      case VT_I2: inner.vt = VT_I2; inner.iVal = *v->piVal; break;
      case VT_BSTR: return "&" + quoted(utf8(*v->pbstrVal));
      case VT_BOOL: inner.vt = VT_BOOL; inner.boolVal = *v->pboolVal; break;
      case VT_R8: inner.vt = VT_R8; inner.dblVal = *v->pdblVal; break;
      default: return "&vt" + std::to_string(base);
    }
    return "&" + format_value(&inner);
  }
  char buf[64];
  switch (v->vt) {
    case VT_EMPTY: return "empty";
    case VT_NULL: return "null";
    case VT_I4: return std::to_string(v->lVal);
    case VT_I2: return std::to_string(v->iVal) + ":i2";
    case VT_I8: return std::to_string(v->llVal) + ":i8";
    case VT_UI4: return std::to_string(v->ulVal) + ":ui4";
    case VT_INT: return std::to_string(v->intVal) + ":int";
    case VT_R8: std::snprintf(buf, sizeof buf, "%g:r8", v->dblVal); return buf;
    case VT_R4: std::snprintf(buf, sizeof buf, "%g:r4", static_cast<double>(v->fltVal)); return buf;
    case VT_BOOL: return v->boolVal != VARIANT_FALSE ? "true" : "false";
    case VT_BSTR: return quoted(utf8(v->bstrVal));
    case VT_DISPATCH: {
      StandinObject* o = arg_object(v);
      return o ? o->label() : (v->pdispVal ? "object" : "nothing");
    }
    default: return "vt" + std::to_string(v->vt);
  }
}

void answer_bool(Call& c, bool b) {
  VariantClear(c.result);
  c.result->vt = VT_BOOL;
  c.result->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  c.answer = b ? "true" : "false";
}

void answer_int(Call& c, long v) {
  VariantClear(c.result);
  c.result->vt = VT_I4;
  c.result->lVal = v;
  c.answer = std::to_string(v);
}

void answer_text(Call& c, const std::string& s) {
  VariantClear(c.result);
  c.result->vt = VT_BSTR;
  c.result->bstrVal = SysAllocString(wide(s).c_str());
  c.answer = quoted(s);
}

void answer_object(Call& c, StandinObject* o) {
  VariantClear(c.result);
  c.result->vt = VT_DISPATCH;
  c.result->pdispVal = o;
  c.answer = o->label();
}

bool write_out(VARIANT* arg, long value) {
  switch (arg->vt) {
    case VT_BYREF | VT_I4: *arg->plVal = value; return true;
    case VT_BYREF | VT_I2: *arg->piVal = static_cast<SHORT>(value); return true;
    case VT_BYREF | VT_VARIANT:
      VariantClear(arg->pvarVal);
      arg->pvarVal->vt = VT_I4;
      arg->pvarVal->lVal = value;
      return true;
    default: return false;
  }
}

bool write_out(VARIANT* arg, const std::string& text) {
  switch (arg->vt) {
    case VT_BYREF | VT_BSTR:
      SysFreeString(*arg->pbstrVal);
      *arg->pbstrVal = SysAllocString(wide(text).c_str());
      return true;
    case VT_BYREF | VT_VARIANT:
      VariantClear(arg->pvarVal);
      arg->pvarVal->vt = VT_BSTR;
      arg->pvarVal->bstrVal = SysAllocString(wide(text).c_str());
      return true;
    default: return false;
  }
}

}  // namespace hwp_standin
