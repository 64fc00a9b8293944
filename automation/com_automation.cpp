// The word processor's COM object through late-bound IDispatch calls.
#ifdef _WIN32

#include "automation/com_automation.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <system_error>
#include <utility>

#include "core/log.h"

namespace plimora::automation {

namespace {

std::wstring wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

std::string narrow(const wchar_t* w, int len) {
  if (!w || len <= 0) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, len, &s[0], n, nullptr, nullptr);
  return s;
}

std::string hresult_text(HRESULT hr) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// An owned VARIANT.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  Var(Var&& o) noexcept : v(o.v) { VariantInit(&o.v); }

  static Var text(const std::string& s) {
    Var r;
    r.v.vt = VT_BSTR;
    r.v.bstrVal = SysAllocString(wide(s).c_str());
    return r;
  }
  static Var i4(long x) {
    Var r;
    r.v.vt = VT_I4;
    r.v.lVal = x;
    return r;
  }
  static Var r8(double x) {
    Var r;
    r.v.vt = VT_R8;
    r.v.dblVal = x;
    return r;
  }
  static Var boolean(bool b) {
    Var r;
    r.v.vt = VT_BOOL;
    r.v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
  }
  static Var object(IDispatch* d) {
    Var r;
    r.v.vt = VT_DISPATCH;
    r.v.pdispVal = d;
    if (d) d->AddRef();
    return r;
  }
  static Var of(const Value& value) {
    if (std::holds_alternative<long long>(value)) return i4(static_cast<long>(std::get<long long>(value)));
    if (std::holds_alternative<double>(value)) return r8(std::get<double>(value));
    if (std::holds_alternative<bool>(value)) return boolean(std::get<bool>(value));
    if (std::holds_alternative<std::string>(value)) return text(std::get<std::string>(value));
    return Var();
  }

  bool as_bool() const {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return false;
    if (v.vt == VT_DISPATCH) return v.pdispVal != nullptr;
    VARIANT out;
    VariantInit(&out);
    const bool ok = SUCCEEDED(VariantChangeType(&out, const_cast<VARIANT*>(&v), 0, VT_BOOL)) && out.boolVal != VARIANT_FALSE;
    VariantClear(&out);
    return ok;
  }
  long long as_int() const {
    VARIANT out;
    VariantInit(&out);
    long long r = 0;
    if (SUCCEEDED(VariantChangeType(&out, const_cast<VARIANT*>(&v), 0, VT_I8))) r = out.llVal;
    VariantClear(&out);
    return r;
  }
  std::string as_text() const {
    VARIANT out;
    VariantInit(&out);
    std::string r;
    if (SUCCEEDED(VariantChangeType(&out, const_cast<VARIANT*>(&v), 0, VT_BSTR)) && out.bstrVal)
      r = narrow(out.bstrVal, static_cast<int>(SysStringLen(out.bstrVal)));
    VariantClear(&out);
    return r;
  }
};

}  // namespace

// One IDispatch object with by-name calls; every failure raises HwpError naming the call.
class ComAutomation::Dispatch {
 public:
  explicit Dispatch(IDispatch* p) : p_(p) {}
  ~Dispatch() {
    if (p_) p_->Release();
  }
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;

  IDispatch* get() const { return p_; }

  DISPID id_of(const std::string& name) const {
    std::wstring w = wide(name);
    LPOLESTR names[1] = {&w[0]};
    DISPID id = 0;
    const HRESULT hr = p_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) throw HwpError(name + ": no such member (" + hresult_text(hr) + ")");
    return id;
  }

  // args in call order; raw VARIANTs so that by-reference arguments can be passed.
  Var invoke(const std::string& name, WORD flags, std::vector<VARIANT> args) const {
    const DISPID id = id_of(name);
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    DISPID put_id = DISPID_PROPERTYPUT;
    if (flags & DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &put_id;
      params.cNamedArgs = 1;
    }
    Var result;
    EXCEPINFO ex{};
    UINT bad_arg = 0;
    const HRESULT hr = p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                  (flags & DISPATCH_PROPERTYPUT) ? nullptr : &result.v, &ex, &bad_arg);
    if (FAILED(hr)) {
      std::string why = hresult_text(hr);
      if (hr == DISP_E_EXCEPTION && ex.bstrDescription)
        why = narrow(ex.bstrDescription, static_cast<int>(SysStringLen(ex.bstrDescription)));
      SysFreeString(ex.bstrSource);
      SysFreeString(ex.bstrDescription);
      SysFreeString(ex.bstrHelpFile);
      throw HwpError(name + ": " + why);
    }
    return result;
  }

  Var call(const std::string& name, const std::vector<const Var*>& args = {}) const {
    std::vector<VARIANT> raw;
    for (const Var* a : args) raw.push_back(a->v);
    return invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, raw);
  }
  Var property(const std::string& name) const { return invoke(name, DISPATCH_PROPERTYGET, {}); }
  void put(const std::string& name, const Var& value) const { invoke(name, DISPATCH_PROPERTYPUT, {value.v}); }

  static std::unique_ptr<Dispatch> from(Var&& v, const std::string& what) {
    if (v.v.vt != VT_DISPATCH || !v.v.pdispVal) throw HwpError(what + ": no object");
    IDispatch* d = v.v.pdispVal;
    d->AddRef();
    return std::make_unique<Dispatch>(d);
  }
  std::unique_ptr<Dispatch> object(const std::string& name) const { return from(property(name), name); }
  std::unique_ptr<Dispatch> call_object(const std::string& name, const std::vector<const Var*>& args) const {
    return from(call(name, args), name);
  }

  // A method with output parameters: returns the result and each output as text. The
  // output types come from the object's type information (fallback: `fallback` types).
  std::vector<std::string> call_out(const std::string& name, const std::vector<VARTYPE>& fallback) const {
    std::vector<VARTYPE> types = fallback;
    const DISPID id = id_of(name);
    ITypeInfo* info = nullptr;
    if (SUCCEEDED(p_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) && info) {
      TYPEATTR* attr = nullptr;
      if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
        for (UINT i = 0; i < attr->cFuncs; ++i) {
          FUNCDESC* fd = nullptr;
          if (FAILED(info->GetFuncDesc(i, &fd)) || !fd) continue;
          if (fd->memid == id && static_cast<std::size_t>(fd->cParams) == fallback.size()) {
            for (SHORT k = 0; k < fd->cParams; ++k) {
              const TYPEDESC& t = fd->lprgelemdescParam[k].tdesc;
              if (t.vt == VT_PTR && t.lptdesc) types[static_cast<std::size_t>(k)] = t.lptdesc->vt;
            }
          }
          info->ReleaseFuncDesc(fd);
        }
        info->ReleaseTypeAttr(attr);
      }
      info->Release();
    }
    std::vector<Var> store(types.size());
    std::vector<VARIANT> args(types.size());
    for (std::size_t k = 0; k < types.size(); ++k) {
      VariantInit(&args[k]);
      if (types[k] == VT_VARIANT) {
        args[k].vt = VT_BYREF | VT_VARIANT;
        args[k].pvarVal = &store[k].v;
      } else {
        store[k].v.vt = types[k];
        store[k].v.llVal = 0;
        args[k].vt = static_cast<VARTYPE>(VT_BYREF | types[k]);
        args[k].byref = &store[k].v.llVal;
      }
    }
    Var result = invoke(name, DISPATCH_METHOD, args);
    std::vector<std::string> out{result.as_text()};
    for (auto& s : store) out.push_back(s.as_text());
    return out;
  }

 private:
  IDispatch* p_;
};

namespace {
void write_items(const ComAutomation::Dispatch& target, const ParameterSet& set) {
  for (const std::string& name : set.ItemNames()) {
    const Var key = Var::text(name);
    if (const ItemArray* array = set.ItemArrayOf(name)) {
      const Var count = Var::i4(static_cast<long>(array->Count()));
      auto com_array = target.call_object("CreateItemArray", {&key, &count});
      for (std::size_t i = 0; i < array->Count(); ++i) {
        const Var index = Var::i4(static_cast<long>(i));
        const Var value = Var::of(array->Item(i));
        if (value.v.vt != VT_EMPTY) com_array->call("SetItem", {&index, &value});
      }
    } else if (const ParameterSet* sub = set.ItemSet(name)) {
      const Var id = Var::text(sub->SetID());
      auto com_sub = target.call_object("CreateItemSet", {&key, &id});
      write_items(*com_sub, *sub);
    } else {
      const Var value = Var::of(set.Item(name));
      target.call("SetItem", {&key, &value});
    }
  }
}
}  // namespace

ComAutomation::ComAutomation() {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(L"HWPFrame.HwpObject", &clsid);
  if (FAILED(hr)) throw HwpError("HWPFrame.HwpObject: not registered (" + hresult_text(hr) + ")");
  IDispatch* d = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(&d));
  if (FAILED(hr) || !d) throw HwpError("HWPFrame.HwpObject: cannot start (" + hresult_text(hr) + ")");
  hwp_ = std::make_unique<Dispatch>(d);
}

ComAutomation::~ComAutomation() = default;

bool ComAutomation::RegisterModule(const std::string& module_type, const std::string& module_name) {
  const Var a = Var::text(module_type), b = Var::text(module_name);
  return hwp_->call("RegisterModule", {&a, &b}).as_bool();
}

bool ComAutomation::Open(const std::string& path, const std::string& format, const std::string& arg) {
  const Var a = Var::text(path), b = Var::text(format), c = Var::text(arg);
  return hwp_->call("Open", {&a, &b, &c}).as_bool();
}

void ComAutomation::SetMessageBoxMode(long mode) {
  const Var a = Var::i4(mode);
  hwp_->call("SetMessageBoxMode", {&a});
}

void ComAutomation::SetWindowVisible(int index, bool visible) {
  auto windows = hwp_->object("XHwpWindows");
  const Var i = Var::i4(index);
  auto window = windows->call_object("Item", {&i});
  window->put("Visible", Var::boolean(visible));
}

bool ComAutomation::SaveAs(const std::string& path) {
  const Var a = Var::text(path), format = Var::text("HWP"), arg = Var::text("");
  return hwp_->call("SaveAs", {&a, &format, &arg}).as_bool();
}

// The object's Save writes to the document's own file (that of the last SaveAs).
bool ComAutomation::Save(const std::string&) { return hwp_->call("Save").as_bool(); }

void ComAutomation::Quit() { hwp_->call("Quit"); }

CaretPos ComAutomation::GetPos() {
  auto out = hwp_->call_out("GetPos", {VT_I4, VT_I4, VT_I4});
  CaretPos p;
  p.list = std::stoi(out[1]);
  p.para = std::stoi(out[2]);
  p.pos = std::stoi(out[3]);
  return p;
}

bool ComAutomation::SetPos(const CaretPos& pos) {
  const Var a = Var::i4(pos.list), b = Var::i4(pos.para), c = Var::i4(pos.pos);
  return hwp_->call("SetPos", {&a, &b, &c}).as_bool();
}

bool ComAutomation::MovePos(int move_id, int para, int pos) {
  const Var a = Var::i4(move_id), b = Var::i4(para), c = Var::i4(pos);
  return hwp_->call("MovePos", {&a, &b, &c}).as_bool();
}

// Result, then section count, section, page, column, line, position, overwrite, control text.
std::vector<std::string> ComAutomation::KeyIndicator() {
  return hwp_->call_out("KeyIndicator", {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I2, VT_BSTR});
}

long long ComAutomation::PointToHwpUnit(double points) {
  const Var a = Var::r8(points);
  return hwp_->call("PointToHwpUnit", {&a}).as_int();
}

long long ComAutomation::HwpLineType(const std::string& name) {
  const Var a = Var::text(name);
  return hwp_->call("HwpLineType", {&a}).as_int();
}

bool ComAutomation::Run(const std::string& action) {
  auto haction = hwp_->object("HAction");
  const Var a = Var::text(action);
  return haction->call("Run", {&a}).as_bool();
}

ParameterSet& ComAutomation::HParameterSet(const std::string& set_name) {
  auto it = sets_.find(set_name);
  if (it == sets_.end()) {
    const std::string id = set_name.size() > 1 && set_name[0] == 'H' ? set_name.substr(1) : set_name;
    it = sets_.emplace(set_name, ParameterSet(id)).first;
  }
  return it->second;
}

// The object's defaults are loaded at Execute, just before the written items go in.
bool ComAutomation::GetDefault(const std::string&, ParameterSet& set) {
  set.Clear();
  return true;
}

bool ComAutomation::Execute(const std::string& action, ParameterSet& set) {
  const Var name = Var::text(action);
  for (auto& [set_name, mirror] : sets_) {
    if (&mirror != &set) continue;
    auto haction = hwp_->object("HAction");
    auto hset = hwp_->object("HParameterSet")->object(set_name)->object("HSet");
    const Var hset_arg = Var::object(hset->get());
    haction->call("GetDefault", {&name, &hset_arg});
    write_items(*hset, set);
    return haction->call("Execute", {&name, &hset_arg}).as_bool();
  }
  // A set made by CreateAction(...).CreateSet().
  auto act = hwp_->call_object("CreateAction", {&name});
  auto com_set = act->call_object("CreateSet", {});
  const Var set_arg = Var::object(com_set->get());
  act->call("GetDefault", {&set_arg});
  write_items(*com_set, set);
  return act->call("Execute", {&set_arg}).as_bool();
}

bool ComAutomation::InsertPicture(const std::string& path, bool embedded, int size_option, bool reverse,
                                  bool watermark, int effect, double width_mm, double height_mm) {
  const Var a = Var::text(path), b = Var::boolean(embedded), c = Var::i4(size_option), d = Var::boolean(reverse),
            e = Var::boolean(watermark), f = Var::i4(effect), g = Var::r8(width_mm), h = Var::r8(height_mm);
  return hwp_->call("InsertPicture", {&a, &b, &c, &d, &e, &f, &g, &h}).as_bool();
}

bool register_file_path_checker(const std::string& dll_path) {
  const std::wstring value = wide(dll_path);
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\HNC\\HwpAutomation\\Modules", 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    wchar_t current[1024] = {};
    DWORD size = sizeof current - sizeof(wchar_t);
    DWORD type = 0;
    const LONG read = RegQueryValueExW(key, L"FilePathCheckerModule", nullptr, &type,
                                       reinterpret_cast<BYTE*>(current), &size);
    if (read != ERROR_SUCCESS || type != REG_SZ || value != current) {
      rc = RegSetValueExW(key, L"FilePathCheckerModule", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
  }
  if (rc != ERROR_SUCCESS) {
    log_error("레지스트리 작업 중 오류 발생: " + std::system_category().message(static_cast<int>(rc)));
    return false;
  }
  return true;
}

}  // namespace plimora::automation

#endif  // _WIN32
