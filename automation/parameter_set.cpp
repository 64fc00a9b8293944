#include "automation/parameter_set.h"

#include <cstdio>

namespace plimora::automation {

namespace {
std::string quote(const std::string& s) {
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
  out.push_back('"');
  return out;
}
const Value kNone{};
}  // namespace

std::string value_to_string(const Value& v) {
  if (std::holds_alternative<long long>(v)) return std::to_string(std::get<long long>(v));
  if (std::holds_alternative<bool>(v)) return std::get<bool>(v) ? "true" : "false";
  if (std::holds_alternative<double>(v)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", std::get<double>(v));
    return buf;
  }
  if (std::holds_alternative<std::string>(v)) return quote(std::get<std::string>(v));
  return "null";
}

long long value_as_int(const Value& v, long long fallback) {
  if (std::holds_alternative<long long>(v)) return std::get<long long>(v);
  if (std::holds_alternative<bool>(v)) return std::get<bool>(v) ? 1 : 0;
  if (std::holds_alternative<double>(v)) return static_cast<long long>(std::get<double>(v));
  return fallback;
}

std::string value_as_text(const Value& v) {
  if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
  if (std::holds_alternative<std::monostate>(v)) return std::string();
  return value_to_string(v);
}

void ItemArray::SetItem(std::size_t index, Value v) {
  if (binding_) binding_->SetItem(index, v);
  if (index >= items_.size()) items_.resize(index + 1);
  items_[index] = std::move(v);
}

const Value& ItemArray::Item(std::size_t index) const {
  return index < items_.size() ? items_[index] : kNone;
}

ParameterSet::ParameterSet(const ParameterSet& other) { *this = other; }

ParameterSet& ParameterSet::operator=(const ParameterSet& other) {
  if (this == &other) return *this;
  set_id_ = other.set_id_;
  entries_.clear();
  for (const auto& e : other.entries_) {
    Entry copy;
    copy.name = e.name;
    copy.value = e.value;
    if (e.array) copy.array = std::make_unique<ItemArray>(*e.array);
    if (e.set) copy.set = std::make_unique<ParameterSet>(*e.set);
    entries_.push_back(std::move(copy));
  }
  return *this;
}

const ParameterSet::Entry* ParameterSet::find(const std::string& name) const {
  for (const auto& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

ParameterSet::Entry* ParameterSet::find(const std::string& name) {
  for (auto& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

ParameterSet::Entry& ParameterSet::entry(const std::string& name) {
  if (Entry* e = find(name)) return *e;
  entries_.push_back(Entry{name, {}, nullptr, nullptr});
  return entries_.back();
}

void ParameterSet::SetItem(const std::string& name, Value v) {
  if (binding_) binding_->SetItem(name, v);
  entry(name).value = std::move(v);
}

bool ParameterSet::HasItem(const std::string& name) const { return find(name) != nullptr; }

const Value& ParameterSet::Item(const std::string& name) const {
  const Entry* e = find(name);
  return e ? e->value : kNone;
}

long long ParameterSet::ItemInt(const std::string& name, long long fallback) const {
  return value_as_int(Item(name), fallback);
}

std::string ParameterSet::ItemText(const std::string& name) const { return value_as_text(Item(name)); }

ItemArray& ParameterSet::CreateItemArray(const std::string& name, std::size_t count) {
  std::unique_ptr<ArrayBinding> bound = binding_ ? binding_->CreateItemArray(name, count) : nullptr;
  Entry& e = entry(name);
  e.array = std::make_unique<ItemArray>(count);
  e.array->Bind(std::move(bound));
  return *e.array;
}

const ItemArray* ParameterSet::ItemArrayOf(const std::string& name) const {
  const Entry* e = find(name);
  return e ? e->array.get() : nullptr;
}

ParameterSet& ParameterSet::CreateItemSet(const std::string& name, const std::string& set_id) {
  std::unique_ptr<SetBinding> bound = binding_ ? binding_->CreateItemSet(name, set_id) : nullptr;
  Entry& e = entry(name);
  if (!e.set || e.set->SetID() != set_id) e.set = std::make_unique<ParameterSet>(set_id);
  if (bound) {
    // The object's sub-set is a fresh one.
    e.set->Clear();
    e.set->Bind(std::move(bound));
  }
  return *e.set;
}

const ParameterSet* ParameterSet::ItemSet(const std::string& name) const {
  const Entry* e = find(name);
  return e ? e->set.get() : nullptr;
}

void ParameterSet::Clear() { entries_.clear(); }

std::vector<std::string> ParameterSet::ItemNames() const {
  std::vector<std::string> names;
  for (const auto& e : entries_) names.push_back(e.name);
  return names;
}

std::string ParameterSet::Describe() const {
  std::string out;
  for (const auto& e : entries_) {
    if (!out.empty()) out.push_back(' ');
    out += e.name;
    if (e.array) {
      out += "=[";
      for (std::size_t i = 0; i < e.array->Count(); ++i) {
        if (i) out.push_back(',');
        out += value_to_string(e.array->Item(i));
      }
      out += "]";
    } else if (e.set) {
      out += "{" + e.set->Describe() + "}";
    } else {
      out += "=" + value_to_string(e.value);
    }
  }
  return out;
}

}  // namespace plimora::automation
