#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "planner/model/node.h"
#include "planner/model/parameter.h"

namespace vesko {
class Environment;
}

namespace vesko::model {

class InstanceImpl;
class ModelFactory;
class TypeBase;

// Hash of an argument tuple: the node ids combined in order (0 for null), so
// tables hash in creation order and never by address.
struct NodeTupleHash {
  std::size_t operator()(const std::vector<Node*>& tuple) const;
};

// The value table of a constant: argument tuple to value expression. The
// entry under the empty tuple is the default.
class FunctionValueImpl {
 public:
  using Table = std::unordered_map<std::vector<Node*>, Node*, NodeTupleHash>;

  FunctionValueImpl() = default;
  explicit FunctionValueImpl(Node* default_value);

  // At least one entry; a stored default counts.
  bool has_assignments() const { return !assignments_.empty(); }
  // An entry with exactly this tuple (the empty tuple asks for the default).
  bool has_assignments(const std::vector<Node*>& tuple) const;
  const Table& assignments() const { return assignments_; }

  // The value for `args`: the exact entry, else, when every argument is a
  // constant leaf or an instance reference, the entry of the longest stored
  // prefix (the default last). Null when nothing applies.
  Node* assignment(const std::vector<Node*>& args) const;
  Node* default_value() const;
  void default_value(Node* value);
  // Replaces any earlier value for the tuple.
  void add_assignment(const std::vector<Node*>& tuple, Node* value);

 private:
  Table assignments_;
};

// Two value tables with the same entries (node identity).
bool operator==(const FunctionValueImpl& a, const FunctionValueImpl& b);

// A new table whose tuple elements and values have passed through
// `substitution` (each node rebuilt from substituted children, then replaced
// when it is a key). Null for a null table; `fv` is not changed.
std::shared_ptr<FunctionValueImpl> substitute_function_value(
    Environment& env, const std::shared_ptr<FunctionValueImpl>& fv,
    const std::unordered_map<Node*, Node*>& substitution);

// A static function of the problem: its values are tables, one per instance
// name (the empty key for the value that belongs to no instance). Made and
// interned by the model factory.
class ConstantImpl : public ParametricObject {
 public:
  using Values = std::map<std::string, std::shared_ptr<FunctionValueImpl>>;

  ConstantImpl(ModelFactory& factory, const std::string& name,
               std::shared_ptr<TypeBase> type,
               const std::vector<std::string>& path);
  ConstantImpl(const ConstantImpl&) = delete;
  ConstantImpl& operator=(const ConstantImpl&) = delete;
  // Withdraws the constant from the factory when it was registered there.
  virtual ~ConstantImpl();

  const std::string& name() const { return name_; }
  const std::vector<std::string>& path() const { return path_; }
  std::size_t arity() const { return parameters_.size(); }
  bool has_parameters() const { return !parameters_.empty(); }
  const std::vector<std::shared_ptr<ParameterImpl>>& parameters() const {
    return parameters_;
  }
  // Throws InternalError when the type no longer exists.
  std::shared_ptr<TypeBase> type() const;

  // Throws RedefinitionError when a parameter of that name exists.
  void add_parameter(std::shared_ptr<ParameterImpl> p);
  void set_shared() { shared_ = true; }

  // Exact lookups (no fallback to the empty key); null when absent.
  std::shared_ptr<FunctionValueImpl> value(const std::string& key) const;
  std::shared_ptr<FunctionValueImpl> value() const;
  std::shared_ptr<FunctionValueImpl> value(
      const std::shared_ptr<InstanceImpl>& instance) const;
  const Values& all_values() const { return values_; }
  // Store under the key, replacing what was there.
  void set_value(const std::string& key,
                 std::shared_ptr<FunctionValueImpl> value);
  void set_value(std::shared_ptr<FunctionValueImpl> value);
  void set_value(const std::shared_ptr<InstanceImpl>& instance,
                 std::shared_ptr<FunctionValueImpl> value);

  // Same name, path, parameter objects, equal value tables and type object.
  bool operator==(const ConstantImpl& other) const;

 private:
  std::weak_ptr<ModelFactory> factory_;
  std::string name_;
  std::weak_ptr<TypeBase> type_;
  std::vector<std::string> path_;
  bool shared_ = false;
  std::vector<std::shared_ptr<ParameterImpl>> parameters_;
  Values values_;
};

struct ConstantHash {
  std::size_t operator()(const ConstantImpl* c) const;
};
struct ConstantEquality {
  bool operator()(const ConstantImpl* a, const ConstantImpl* b) const {
    return *a == *b;
  }
};

}  // namespace vesko::model
