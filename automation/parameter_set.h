// Parameter sets of the word processor's actions (HCharShape, HInsertText, HEqEdit, ...):
// named items, item arrays and sub-sets, kept in the order they were written.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace plimora::automation {

// An item value: integer, real, boolean or UTF-8 text.
using Value = std::variant<std::monostate, long long, double, bool, std::string>;

std::string value_to_string(const Value& v);  // 12, 1.5, true, "text" (quoted, escaped)
long long value_as_int(const Value& v, long long fallback = 0);
std::string value_as_text(const Value& v);

// Where the writes of a set go as they happen: the word processor's own set, for an
// automation object that drives one (the COM object), so that a refused write fails at the
// write. A set without a binding only keeps its items. Bindings throw HwpError.
class ArrayBinding {
 public:
  virtual ~ArrayBinding() = default;
  virtual void SetItem(std::size_t index, const Value& v) = 0;
};

class SetBinding {
 public:
  virtual ~SetBinding() = default;
  virtual void SetItem(const std::string& name, const Value& v) = 0;
  virtual std::unique_ptr<ArrayBinding> CreateItemArray(const std::string& name, std::size_t count) = 0;
  virtual std::unique_ptr<SetBinding> CreateItemSet(const std::string& name, const std::string& set_id) = 0;
};

class ItemArray {
 public:
  explicit ItemArray(std::size_t count = 0) : items_(count) {}
  ItemArray(const ItemArray& other) : items_(other.items_) {}  // a copy is not bound
  ItemArray& operator=(const ItemArray& other) {
    items_ = other.items_;
    return *this;
  }
  void SetItem(std::size_t index, Value v);
  const Value& Item(std::size_t index) const;
  std::size_t Count() const { return items_.size(); }
  const std::vector<Value>& items() const { return items_; }
  void Bind(std::unique_ptr<ArrayBinding> binding) { binding_ = std::move(binding); }

 private:
  std::vector<Value> items_;
  std::unique_ptr<ArrayBinding> binding_;
};

class ParameterSet {
 public:
  ParameterSet() = default;
  explicit ParameterSet(std::string set_id) : set_id_(std::move(set_id)) {}
  ParameterSet(const ParameterSet& other);
  ParameterSet& operator=(const ParameterSet& other);
  ParameterSet(ParameterSet&&) = default;
  ParameterSet& operator=(ParameterSet&&) = default;

  const std::string& SetID() const { return set_id_; }

  // Writing an item that exists keeps its place in the order.
  void SetItem(const std::string& name, Value v);
  bool HasItem(const std::string& name) const;
  // The item's value; monostate when never written.
  const Value& Item(const std::string& name) const;
  long long ItemInt(const std::string& name, long long fallback = 0) const;
  std::string ItemText(const std::string& name) const;

  ItemArray& CreateItemArray(const std::string& name, std::size_t count);
  const ItemArray* ItemArrayOf(const std::string& name) const;
  ParameterSet& CreateItemSet(const std::string& name, const std::string& set_id);
  const ParameterSet* ItemSet(const std::string& name) const;

  // Back to the empty state (what GetDefault does before filling defaults). The binding stays.
  void Clear();

  // Writes from now on go to `binding` first (a copy of the set is not bound).
  void Bind(std::unique_ptr<SetBinding> binding) { binding_ = std::move(binding); }
  SetBinding* binding() const { return binding_.get(); }

  // "Height=1000 Bold=1 ColWidth=[100,100] TableProperties{TreatAsChar=1}"
  std::string Describe() const;
  // Names of the written items, arrays and sub-sets, in the order they were first written.
  std::vector<std::string> ItemNames() const;

 private:
  struct Entry {
    std::string name;
    Value value;
    std::unique_ptr<ItemArray> array;
    std::unique_ptr<ParameterSet> set;
  };
  const Entry* find(const std::string& name) const;
  Entry* find(const std::string& name);
  Entry& entry(const std::string& name);

  std::string set_id_;
  std::vector<Entry> entries_;
  std::unique_ptr<SetBinding> binding_;
};

}  // namespace plimora::automation
