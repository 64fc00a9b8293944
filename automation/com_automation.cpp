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
#include <limits>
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
  Var& operator=(Var&& o) noexcept {
    if (this != &o) {
      VariantClear(&v);
      v = o.v;
      VariantInit(&o.v);
    }
    return *this;
  }

  static Var text(const std::string& s) {
    Var r;
    r.v.vt = VT_BSTR;
    const std::wstring w = wide(s);
    r.v.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    return r;
  }
  static Var i4(long x) {
    Var r;
    r.v.vt = VT_I4;
    r.v.lVal = x;
    return r;
  }
  // 32 bits where the value fits, else the full 64 (never cut short).
  static Var integer(long long x) {
    if (x >= std::numeric_limits<LONG>::min() && x <= std::numeric_limits<LONG>::max())
      return i4(static_cast<long>(x));
    Var r;
    r.v.vt = VT_I8;
    r.v.llVal = x;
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
  // An unset value has no VARIANT: callers leave such items out.
  static Var of(const Value& value) {
    if (std::holds_alternative<long long>(value)) return integer(std::get<long long>(value));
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
  // The answer of `what` as a number; HwpError when it is none.
  long long as_int(const std::string& what) const {
    VARIANT out;
    VariantInit(&out);
    const bool ok = v.vt != VT_EMPTY && v.vt != VT_NULL &&
                    SUCCEEDED(VariantChangeType(&out, const_cast<VARIANT*>(&v), 0, VT_I8));
    const long long r = ok ? out.llVal : 0;
    VariantClear(&out);
    if (!ok) throw HwpError(what + ": the answer is not a number");
    return r;
  }
  std::string as_text() const {
    if (v.vt == VT_BSTR) return v.bstrVal ? narrow(v.bstrVal, static_cast<int>(SysStringLen(v.bstrVal))) : std::string();
    VARIANT out;
    VariantInit(&out);
    std::string r;
    if (SUCCEEDED(VariantChangeType(&out, const_cast<VARIANT*>(&v), 0, VT_BSTR)) && out.bstrVal)
      r = narrow(out.bstrVal, static_cast<int>(SysStringLen(out.bstrVal)));
    VariantClear(&out);
    return r;
  }
};

int as_int32(const Var& v, const std::string& what) {
  const long long x = v.as_int(what);
  if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
    throw HwpError(what + ": the answer is out of range");
  return static_cast<int>(x);
}

}  // namespace

// One IDispatch object with by-name calls; every failure raises HwpError naming the call.
// Member ids (and output types) are asked once per object and kept: each question is a call
// into the word processor's process.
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
    auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    std::wstring w = wide(name);
    LPOLESTR names[1] = {&w[0]};
    DISPID id = 0;
    const HRESULT hr = p_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) throw HwpError(name + ": no such member (" + hresult_text(hr) + ")");
    ids_.emplace(name, id);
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
    if (FAILED(hr)) throw HwpError(name + ": " + failure_text(hr, ex, bad_arg, params.cArgs));
    return result;
  }

  Var call(const std::string& name, const std::vector<const Var*>& args = {}) const {
    std::vector<VARIANT> raw;
    for (const Var* a : args) raw.push_back(a->v);
    return invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, raw);
  }
  Var property(const std::string& name) const { return invoke(name, DISPATCH_PROPERTYGET, {}); }
  void put(const std::string& name, const Var& value) const { invoke(name, DISPATCH_PROPERTYPUT, {value.v}); }

  static std::shared_ptr<Dispatch> from(Var&& v, const std::string& what) {
    if (v.v.vt != VT_DISPATCH || !v.v.pdispVal) throw HwpError(what + ": no object");
    IDispatch* d = v.v.pdispVal;
    d->AddRef();
    return std::make_shared<Dispatch>(d);
  }
  std::shared_ptr<Dispatch> object(const std::string& name) const { return from(property(name), name); }
  std::shared_ptr<Dispatch> call_object(const std::string& name, const std::vector<const Var*>& args) const {
    return from(call(name, args), name);
  }

  // A method with output parameters: the result, then each output. The output types come
  // from the object's type information when it has any (else `fallback`), asked once.
  std::vector<Var> call_out(const std::string& name, const std::vector<VARTYPE>& fallback) const {
    const std::vector<VARTYPE>& types = out_types(name, fallback);
    std::vector<Var> out(types.size() + 1);
    std::vector<VARIANT> args(types.size());
    for (std::size_t k = 0; k < types.size(); ++k) {
      Var& store = out[k + 1];
      VariantInit(&args[k]);
      if (types[k] == VT_VARIANT) {
        args[k].vt = VT_BYREF | VT_VARIANT;
        args[k].pvarVal = &store.v;
      } else {
        store.v.vt = types[k];
        store.v.llVal = 0;
        args[k].vt = static_cast<VARTYPE>(VT_BYREF | types[k]);
        args[k].byref = &store.v.llVal;
      }
    }
    out[0] = invoke(name, DISPATCH_METHOD, args);
    return out;
  }

 private:
  static std::string failure_text(HRESULT hr, EXCEPINFO& ex, UINT bad_arg, UINT arg_count) {
    std::string why;
    if (hr == DISP_E_EXCEPTION) {
      if (ex.pfnDeferredFillIn) ex.pfnDeferredFillIn(&ex);
      if (ex.bstrDescription && SysStringLen(ex.bstrDescription) > 0)
        why = narrow(ex.bstrDescription, static_cast<int>(SysStringLen(ex.bstrDescription)));
      else
        why = hresult_text(ex.scode ? ex.scode : hr);
    } else {
      why = hresult_text(hr);
      if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && bad_arg < arg_count)
        why += " (argument " + std::to_string(arg_count - bad_arg) + ")";
    }
    SysFreeString(ex.bstrSource);
    SysFreeString(ex.bstrDescription);
    SysFreeString(ex.bstrHelpFile);
    return why;
  }

  const std::vector<VARTYPE>& out_types(const std::string& name, const std::vector<VARTYPE>& fallback) const {
    auto it = out_types_.find(name);
    if (it != out_types_.end()) return it->second;
    std::vector<VARTYPE> types = fallback;
    const DISPID id = id_of(name);
    UINT count = 0;
    ITypeInfo* info = nullptr;
    if (SUCCEEDED(p_->GetTypeInfoCount(&count)) && count > 0 &&
        SUCCEEDED(p_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) && info) {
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
    return out_types_.emplace(name, std::move(types)).first->second;
  }

  IDispatch* p_;
  mutable std::map<std::string, DISPID> ids_;
  mutable std::map<std::string, std::vector<VARTYPE>> out_types_;
};

namespace {

using Dispatch = ComAutomation::Dispatch;

class ComArrayBinding : public ArrayBinding {
 public:
  explicit ComArrayBinding(std::shared_ptr<Dispatch> array) : array_(std::move(array)) {}
  void SetItem(std::size_t index, const Value& v) override {
    if (std::holds_alternative<std::monostate>(v)) return;
    const Var i = Var::integer(static_cast<long long>(index));
    const Var value = Var::of(v);
    array_->call("SetItem", {&i, &value});
  }

 private:
  std::shared_ptr<Dispatch> array_;
};

// A set of the object's: its own (HParameterSet.<name>.HSet, no action) or one made by an
// action's CreateSet (that action executes it).
class ComSetBinding : public SetBinding {
 public:
  ComSetBinding(const ComAutomation* owner, std::shared_ptr<Dispatch> set, std::shared_ptr<Dispatch> action)
      : owner_(owner), set_(std::move(set)), action_(std::move(action)) {}

  void SetItem(const std::string& name, const Value& v) override {
    if (std::holds_alternative<std::monostate>(v)) return;  // the object keeps its default
    const Var key = Var::text(name);
    const Var value = Var::of(v);
    set_->call("SetItem", {&key, &value});
  }
  std::unique_ptr<ArrayBinding> CreateItemArray(const std::string& name, std::size_t count) override {
    const Var key = Var::text(name);
    const Var n = Var::integer(static_cast<long long>(count));
    return std::make_unique<ComArrayBinding>(set_->call_object("CreateItemArray", {&key, &n}));
  }
  std::unique_ptr<SetBinding> CreateItemSet(const std::string& name, const std::string& set_id) override {
    const Var key = Var::text(name);
    const Var id = Var::text(set_id);
    return std::make_unique<ComSetBinding>(owner_, set_->call_object("CreateItemSet", {&key, &id}), nullptr);
  }

  const ComAutomation* owner() const { return owner_; }
  const Dispatch& set() const { return *set_; }
  Dispatch* action() const { return action_.get(); }

 private:
  const ComAutomation* owner_;
  std::shared_ptr<Dispatch> set_;
  std::shared_ptr<Dispatch> action_;
};

// Writes the items of `from` through `to` (a set that was filled before it had an object).
void replay(const ParameterSet& from, SetBinding& to) {
  for (const std::string& name : from.ItemNames()) {
    if (const ItemArray* array = from.ItemArrayOf(name)) {
      auto bound = to.CreateItemArray(name, array->Count());
      for (std::size_t i = 0; i < array->Count(); ++i) bound->SetItem(i, array->Item(i));
    } else if (const ParameterSet* sub = from.ItemSet(name)) {
      replay(*sub, *to.CreateItemSet(name, sub->SetID()));
    } else {
      to.SetItem(name, from.Item(name));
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
  hwp_ = std::make_shared<Dispatch>(d);
}

ComAutomation::~ComAutomation() = default;

Dispatch& ComAutomation::haction() {
  if (!haction_) haction_ = hwp_->object("HAction");
  return *haction_;
}

std::shared_ptr<Dispatch> ComAutomation::action_object(const std::string& action) {
  auto it = actions_.find(action);
  if (it != actions_.end()) return it->second;
  const Var name = Var::text(action);
  return actions_.emplace(action, hwp_->call_object("CreateAction", {&name})).first->second;
}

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
  if (!windows_) windows_ = hwp_->object("XHwpWindows");
  const Var i = Var::i4(index);
  windows_->call_object("Item", {&i})->put("Visible", Var::boolean(visible));
}

// The word processor saves the form the name asks for: HWPX for ".hwpx", HWP otherwise.
bool ComAutomation::SaveAs(const std::string& path) {
  std::string ext = path.size() >= 5 ? path.substr(path.size() - 5) : std::string();
  for (char& ch : ext) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  const Var a = Var::text(path), format = Var::text(ext == ".hwpx" ? "HWPX" : "HWP"), arg = Var::text("");
  return hwp_->call("SaveAs", {&a, &format, &arg}).as_bool();
}

// The object's Save writes to the document's own file (that of the last SaveAs).
bool ComAutomation::Save(const std::string&) { return hwp_->call("Save").as_bool(); }

void ComAutomation::Quit() { hwp_->call("Quit"); }

CaretPos ComAutomation::GetPos() {
  const auto out = hwp_->call_out("GetPos", {VT_I4, VT_I4, VT_I4});
  return CaretPos{as_int32(out[1], "GetPos"), as_int32(out[2], "GetPos"), as_int32(out[3], "GetPos")};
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
  const auto out = hwp_->call_out("KeyIndicator", {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I2, VT_BSTR});
  std::vector<std::string> texts;
  for (const Var& v : out) texts.push_back(v.as_text());
  return texts;
}

long long ComAutomation::PointToHwpUnit(double points) {
  const Var a = Var::r8(points);
  return hwp_->call("PointToHwpUnit", {&a}).as_int("PointToHwpUnit");
}

long long ComAutomation::HwpLineType(const std::string& name) {
  const Var a = Var::text(name);
  return hwp_->call("HwpLineType", {&a}).as_int("HwpLineType");
}

bool ComAutomation::Run(const std::string& action) {
  const Var a = Var::text(action);
  return haction().call("Run", {&a}).as_bool();
}

ParameterSet& ComAutomation::HParameterSet(const std::string& set_name) {
  auto it = sets_.find(set_name);
  if (it != sets_.end()) return it->second;
  if (!hparameter_set_) hparameter_set_ = hwp_->object("HParameterSet");
  auto hset = hparameter_set_->object(set_name)->object("HSet");
  const std::string id = set_name.size() > 1 && set_name[0] == 'H' ? set_name.substr(1) : set_name;
  ParameterSet& set = sets_.emplace(set_name, ParameterSet(id)).first->second;
  set.Bind(std::make_unique<ComSetBinding>(this, std::move(hset), nullptr));
  return set;
}

ParameterSet ComAutomation::CreateSet(const std::string& action) {
  auto act = action_object(action);
  auto com_set = act->call_object("CreateSet", {});
  ParameterSet set(ActionSetId(action));
  set.Bind(std::make_unique<ComSetBinding>(this, std::move(com_set), std::move(act)));
  return set;
}

namespace {

const ComSetBinding* own_binding(const ComAutomation* owner, const ParameterSet& set) {
  auto* b = dynamic_cast<const ComSetBinding*>(set.binding());
  return b && b->owner() == owner ? b : nullptr;
}

// A set made by hand (not by this object) is bound to a new set of the action's.
const ComSetBinding& bound(ComAutomation& owner, const std::string& action, ParameterSet& set, bool replay_items) {
  if (const ComSetBinding* b = own_binding(&owner, set)) return *b;
  const ParameterSet made = owner.CreateSet(action);
  set.Bind(std::make_unique<ComSetBinding>(*own_binding(&owner, made)));
  if (replay_items) replay(set, *set.binding());
  return *own_binding(&owner, set);
}

}  // namespace

bool ComAutomation::GetDefault(const std::string& action, ParameterSet& set) {
  const ComSetBinding& b = bound(*this, action, set, false);
  set.Clear();
  const Var hset = Var::object(b.set().get());
  if (b.action()) return b.action()->call("GetDefault", {&hset}).as_bool();
  const Var name = Var::text(action);
  return haction().call("GetDefault", {&name, &hset}).as_bool();
}

bool ComAutomation::Execute(const std::string& action, ParameterSet& set) {
  const ComSetBinding& b = bound(*this, action, set, true);
  const Var hset = Var::object(b.set().get());
  if (b.action()) return b.action()->call("Execute", {&hset}).as_bool();
  const Var name = Var::text(action);
  return haction().call("Execute", {&name, &hset}).as_bool();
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
