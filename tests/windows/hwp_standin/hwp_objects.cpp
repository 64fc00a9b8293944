#include "hwp_objects.h"

#include <cmath>

namespace hwp_standin {

namespace {

// Holds one reference to a stand-in object.
class Ref {
 public:
  Ref() = default;
  explicit Ref(StandinObject* o) : o_(o) {}
  ~Ref() { reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : o_(other.o_) { other.o_ = nullptr; }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      o_ = other.o_;
      other.o_ = nullptr;
    }
    return *this;
  }
  void reset() {
    if (o_) o_->Release();
    o_ = nullptr;
  }
  StandinObject* get() const { return o_; }
  // A new reference for an answer.
  StandinObject* share() const {
    o_->AddRef();
    return o_;
  }
  explicit operator bool() const { return o_ != nullptr; }

 private:
  StandinObject* o_ = nullptr;
};

std::size_t code_points(const std::string& utf8_text) {
  std::size_t n = 0;
  for (unsigned char c : utf8_text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The parameter set id an action takes.
std::string set_id_of(const std::string& action) {
  if (action == "TableCreate") return "TableCreation";
  if (action == "EquationCreate") return "EqEdit";
  return action;
}

class ItemArrayObject : public StandinObject {
 public:
  ItemArrayObject(std::shared_ptr<Session> s, std::string label, std::size_t count)
      : StandinObject(std::move(s), std::move(label), {"SetItem", "Item", "Count"}), items_(count) {
    for (auto& v : items_) VariantInit(&v);
  }
  ~ItemArrayObject() override {
    for (auto& v : items_) VariantClear(&v);
  }

 protected:
  HRESULT handle(Call& c) override {
    if (c.member == "Count") {
      answer_int(c, static_cast<long>(items_.size()));
      return S_OK;
    }
    long long index = 0;
    if (c.args.empty() || !arg_int(c.args[0], index)) return DISP_E_TYPEMISMATCH;
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return DISP_E_BADINDEX;
    VARIANT& slot = items_[static_cast<std::size_t>(index)];
    if (c.member == "SetItem") {
      if (c.args.size() != 2) return DISP_E_BADPARAMCOUNT;
      VariantClear(&slot);
      return VariantCopyInd(&slot, c.args[1]);
    }
    VariantClear(c.result);
    return VariantCopy(c.result, &slot);
  }

 private:
  std::vector<VARIANT> items_;
};

class ParameterSetObject : public StandinObject {
 public:
  ParameterSetObject(std::shared_ptr<Session> s, std::string label, std::string set_id)
      : StandinObject(std::move(s), std::move(label),
                      {"SetID", "SetItem", "Item", "ItemExist", "RemoveItem", "CreateItemArray", "CreateItemSet"}),
        set_id_(std::move(set_id)) {}
  ~ParameterSetObject() override { reset(); }

  const std::string& set_id() const { return set_id_; }
  // GetDefault: back to the defaults (no items written).
  void reset() {
    for (auto& e : entries_) VariantClear(&e.value);
    entries_.clear();
  }
  std::string text_item(const std::string& name) const {
    for (const auto& e : entries_) {
      std::string s;
      if (e.name == name && arg_text(&e.value, s)) return s;
    }
    return {};
  }

 protected:
  HRESULT handle(Call& c) override {
    if (c.member == "SetID") {
      answer_text(c, set_id_);
      return S_OK;
    }
    std::string name;
    if (c.args.empty() || !arg_text(c.args[0], name)) return DISP_E_TYPEMISMATCH;
    Entry* e = find(name);
    if (c.member == "SetItem") {
      if (c.args.size() != 2) return DISP_E_BADPARAMCOUNT;
      Entry& slot = e ? *e : add(name);
      VariantClear(&slot.value);
      slot.child.reset();
      return VariantCopyInd(&slot.value, c.args[1]);
    }
    if (c.member == "Item") {
      if (!e) return DISP_E_BADINDEX;
      VariantClear(c.result);
      if (e->child) {
        answer_object(c, e->child.share());
        return S_OK;
      }
      return VariantCopy(c.result, &e->value);
    }
    if (c.member == "ItemExist") {
      answer_bool(c, e != nullptr);
      return S_OK;
    }
    if (c.member == "RemoveItem") {
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->name == name) {
          VariantClear(&it->value);
          entries_.erase(it);
          break;
        }
      }
      return S_OK;
    }
    if (c.args.size() != 2) return DISP_E_BADPARAMCOUNT;
    Entry& slot = e ? *e : add(name);
    VariantClear(&slot.value);
    if (c.member == "CreateItemArray") {
      long long count = 0;
      if (!arg_int(c.args[1], count) || count < 0) return DISP_E_TYPEMISMATCH;
      slot.child = Ref(new ItemArrayObject(session_, label() + "." + name, static_cast<std::size_t>(count)));
    } else {
      std::string id;
      if (!arg_text(c.args[1], id)) return DISP_E_TYPEMISMATCH;
      slot.child = Ref(new ParameterSetObject(session_, label() + "." + name, id));
    }
    answer_object(c, slot.child.share());
    return S_OK;
  }

 private:
  struct Entry {
    std::string name;
    VARIANT value;
    Ref child;
  };
  Entry* find(const std::string& name) {
    for (auto& e : entries_)
      if (e.name == name) return &e;
    return nullptr;
  }
  Entry& add(const std::string& name) {
    entries_.push_back(Entry{name, {}, Ref()});
    VariantInit(&entries_.back().value);
    return entries_.back();
  }

  std::string set_id_;
  std::deque<Entry> entries_;
};

ParameterSetObject* set_arg(const Call& c, std::size_t i) {
  if (c.args.size() <= i) return nullptr;
  return dynamic_cast<ParameterSetObject*>(arg_object(c.args[i]));
}

// What executing an action does to the stand-in's document: typed text moves the caret.
void apply(Session& s, const std::string& action, const ParameterSetObject& set) {
  if (action == "InsertText") s.pos += static_cast<long>(code_points(set.text_item("Text")));
}

// HAction: Run, GetDefault and Execute by action name.
class HActionObject : public StandinObject {
 public:
  explicit HActionObject(std::shared_ptr<Session> s)
      : StandinObject(std::move(s), "HAction", {"Run", "GetDefault", "Execute"}) {}

 protected:
  HRESULT handle(Call& c) override {
    std::string action;
    if (c.args.empty() || !arg_text(c.args[0], action)) return DISP_E_TYPEMISMATCH;
    if (c.member == "Run") {
      answer_bool(c, true);
      return S_OK;
    }
    ParameterSetObject* set = set_arg(c, 1);
    if (!set) return DISP_E_TYPEMISMATCH;
    if (c.member == "GetDefault") set->reset();
    else apply(*session_, action, *set);
    answer_bool(c, true);
    return S_OK;
  }
};

// What CreateAction returns.
class ActionObject : public StandinObject {
 public:
  ActionObject(std::shared_ptr<Session> s, std::string action)
      : StandinObject(std::move(s), "Action[" + action + "]", {"CreateSet", "GetDefault", "Execute", "Run"}),
        action_(std::move(action)) {}

 protected:
  HRESULT handle(Call& c) override {
    if (c.member == "CreateSet") {
      answer_object(c, new ParameterSetObject(session_, set_id_of(action_), set_id_of(action_)));
      return S_OK;
    }
    if (c.member == "Run") {
      answer_bool(c, true);
      return S_OK;
    }
    ParameterSetObject* set = set_arg(c, 0);
    if (!set) return DISP_E_TYPEMISMATCH;
    if (c.member == "GetDefault") set->reset();
    else apply(*session_, action_, *set);
    answer_bool(c, true);
    return S_OK;
  }

 private:
  std::string action_;
};

// HParameterSet.HCharShape and the like: the named set's holder, whose HSet is the set.
class NamedSetObject : public StandinObject {
 public:
  NamedSetObject(std::shared_ptr<Session> s, const std::string& name)
      : StandinObject(s, name, {"HSet"}), set_(new ParameterSetObject(s, name + ".HSet", name.substr(1))) {}

 protected:
  HRESULT handle(Call& c) override {
    answer_object(c, set_.share());
    return S_OK;
  }

 private:
  Ref set_;
};

class HParameterSetObject : public StandinObject {
 public:
  explicit HParameterSetObject(std::shared_ptr<Session> s) : StandinObject(std::move(s), "HParameterSet", {}) {}

 protected:
  bool accepts_name(const std::string& name) const override { return name.size() > 1 && name[0] == 'H'; }
  HRESULT handle(Call& c) override {
    Ref& holder = sets_[c.member];
    if (!holder) holder = Ref(new NamedSetObject(session_, c.member));
    answer_object(c, holder.share());
    return S_OK;
  }

 private:
  std::map<std::string, Ref> sets_;
};

class WindowObject : public StandinObject {
 public:
  WindowObject(std::shared_ptr<Session> s, long index)
      : StandinObject(std::move(s), "XHwpWindow[" + std::to_string(index) + "]", {"Visible"}) {}

 protected:
  HRESULT handle(Call& c) override {
    if (c.flags & DISPATCH_PROPERTYPUT) {
      if (c.args.size() != 1 || !arg_bool(c.args[0], visible_)) return DISP_E_TYPEMISMATCH;
      return S_OK;
    }
    answer_bool(c, visible_);
    return S_OK;
  }

 private:
  bool visible_ = false;
};

class WindowsObject : public StandinObject {
 public:
  explicit WindowsObject(std::shared_ptr<Session> s)
      : StandinObject(std::move(s), "XHwpWindows", {"Item", "Count"}) {}

 protected:
  HRESULT handle(Call& c) override {
    if (c.member == "Count") {
      answer_int(c, 1);
      return S_OK;
    }
    long long index = 0;
    if (c.args.size() != 1 || !arg_int(c.args[0], index)) return DISP_E_TYPEMISMATCH;
    if (index != 0) return DISP_E_BADINDEX;
    if (!window_) window_ = Ref(new WindowObject(session_, 0));
    answer_object(c, window_.share());
    return S_OK;
  }

 private:
  Ref window_;
};

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The saved file says which form the caller asked for.
bool write_document(const std::wstring& path, const std::string& format) {
  std::FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  const std::string text = "HWP stand-in document\nformat " + format + "\n";
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

class HwpObject : public StandinObject {
 public:
  explicit HwpObject(std::shared_ptr<Session> s)
      : StandinObject(std::move(s), "HwpObject",
                      {"RegisterModule", "Open", "SetMessageBoxMode", "XHwpWindows", "SaveAs", "Save", "Quit",
                       "GetPos", "SetPos", "MovePos", "KeyIndicator", "PointToHwpUnit", "HwpLineType", "Run",
                       "HAction", "HParameterSet", "CreateAction", "InsertPicture"}) {}

 protected:
  HRESULT handle(Call& c) override {
    const std::string& m = c.member;
    const std::size_t n = c.args.size();
    Session& s = *session_;
    std::string text;
    long long a = 0, b = 0, d = 0;
    if (m == "XHwpWindows" || m == "HAction" || m == "HParameterSet") {
      Ref& child = m == "XHwpWindows" ? windows_ : m == "HAction" ? haction_ : hparameterset_;
      if (!child) {
        if (m == "XHwpWindows") child = Ref(new WindowsObject(session_));
        else if (m == "HAction") child = Ref(new HActionObject(session_));
        else child = Ref(new HParameterSetObject(session_));
      }
      answer_object(c, child.share());
      return S_OK;
    }
    if (m == "RegisterModule") {
      if (n != 2) return DISP_E_BADPARAMCOUNT;
      answer_bool(c, true);
    } else if (m == "Open") {
      if (n < 1 || n > 3) return DISP_E_BADPARAMCOUNT;
      if (!arg_text(c.args[0], text)) return DISP_E_TYPEMISMATCH;
      answer_bool(c, exists(wide(text)));
    } else if (m == "SetMessageBoxMode") {
      if (n != 1 || !arg_int(c.args[0], a)) return DISP_E_TYPEMISMATCH;
      answer_int(c, s.message_box_mode);
      s.message_box_mode = static_cast<long>(a);
    } else if (m == "SaveAs") {
      if (n < 1 || n > 3) return DISP_E_BADPARAMCOUNT;
      if (!arg_text(c.args[0], text)) return DISP_E_TYPEMISMATCH;
      // The format the word processor knows; empty is its own default form.
      std::string format = "HWP";
      if (n >= 2 && !arg_text(c.args[1], format)) return DISP_E_TYPEMISMATCH;
      if (format.empty()) format = "HWP";
      const bool known = format == "HWP" || format == "HWPX";
      const bool ok = known && write_document(wide(text), format);
      if (ok) {
        s.saved_path = wide(text);
        s.saved_format = format;
      }
      answer_bool(c, ok);
    } else if (m == "Save") {
      answer_bool(c, !s.saved_path.empty() && write_document(s.saved_path, s.saved_format));
    } else if (m == "Quit") {
      if (n != 0) return DISP_E_BADPARAMCOUNT;
    } else if (m == "GetPos") {
      if (n != 3) return DISP_E_BADPARAMCOUNT;
      if (!write_out(c.args[0], s.list) || !write_out(c.args[1], s.para) || !write_out(c.args[2], s.pos))
        return DISP_E_TYPEMISMATCH;
    } else if (m == "SetPos" || m == "MovePos") {
      if (n != 3) return DISP_E_BADPARAMCOUNT;
      if (!arg_int(c.args[0], a) || !arg_int(c.args[1], b) || !arg_int(c.args[2], d)) return DISP_E_TYPEMISMATCH;
      if (m == "SetPos") {
        s.list = static_cast<long>(a);
        s.para = static_cast<long>(b);
        s.pos = static_cast<long>(d);
      } else if (a == 2) {
        s.list = s.para = s.pos = 0;
      }
      answer_bool(c, true);
    } else if (m == "KeyIndicator") {
      if (n != 8) return DISP_E_BADPARAMCOUNT;
      for (std::size_t i = 0; i < 7; ++i)
        if (!write_out(c.args[i], 1)) return DISP_E_TYPEMISMATCH;
      if (!write_out(c.args[7], "(" + s.next_cell() + "): 문자 입력")) return DISP_E_TYPEMISMATCH;
      answer_bool(c, true);
    } else if (m == "PointToHwpUnit") {
      double points = 0;
      if (n != 1 || !arg_real(c.args[0], points)) return DISP_E_TYPEMISMATCH;
      answer_int(c, static_cast<long>(std::llround(points * 100.0)));
    } else if (m == "HwpLineType") {
      if (n != 1 || !arg_text(c.args[0], text)) return DISP_E_TYPEMISMATCH;
      answer_int(c, text == "Solid" ? 1 : 0);
    } else if (m == "Run") {
      if (n != 1 || !arg_text(c.args[0], text)) return DISP_E_TYPEMISMATCH;
      answer_bool(c, true);
    } else if (m == "CreateAction") {
      if (n != 1 || !arg_text(c.args[0], text)) return DISP_E_TYPEMISMATCH;
      answer_object(c, new ActionObject(session_, text));
    } else if (m == "InsertPicture") {
      if (n != 8) return DISP_E_BADPARAMCOUNT;
      if (!arg_text(c.args[0], text)) return DISP_E_TYPEMISMATCH;
      answer_bool(c, true);
    }
    return S_OK;
  }

 private:
  Ref windows_, haction_, hparameterset_;
};

}  // namespace

StandinObject* make_hwp_object() { return new HwpObject(std::make_shared<Session>(Control::read())); }

}  // namespace hwp_standin
