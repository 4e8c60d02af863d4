/*
 * Stores a constant's values and finds them again. ConstantImpl keeps one table per key; value()
 * picks a table by exact key, and assignment() then searches it from the full argument tuple down
 * to the default. Tuples and values are compared as node pointers, so tables match only when they
 * hold the very same nodes. Substitution fills a new table and leaves the shared one alone.
 */
#include "planner/model/constant.h"

#include "planner/model/declarations.h"
#include "planner/model/environment.h"
#include "planner/model/expression_payload.h"
#include "planner/model/hash_combine.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/types.h"

namespace vesko::model {

std::size_t NodeTupleHash::operator()(const std::vector<Node*>& tuple) const {
  std::uint64_t h = 0;
  for (Node* n : tuple) h = hash_combine(h, n == nullptr ? 0 : n->id());
  return h;
}

FunctionValueImpl::FunctionValueImpl(Node* default_value) {
  assignments_[{}] = default_value;
}

bool FunctionValueImpl::has_assignments(const std::vector<Node*>& tuple) const {
  return assignments_.count(tuple) != 0;
}

Node* FunctionValueImpl::assignment(const std::vector<Node*>& args) const {
  auto it = assignments_.find(args);
  if (it != assignments_.end()) return it->second;
  // The exact search above has already asked for the default, and an empty tuple has no shorter
  // prefix.
  if (args.empty()) return nullptr;
  // Only ground arguments may fall back to a prefix: for a term such as a
  // parameter the longer entry could still apply once it is bound.
  for (Node* a : args) {
    // A null argument can match an exact entry above, where it hashes as 0, but it rules out the
    // fallback.
    if (a == nullptr) return nullptr;
    const uint32_t k = node_kind(a);
    if (k != kTrue && k != kFalse && k != kRationalConstant &&
        k != kIntegerConstant && k != kInstanceReference)
      return nullptr;
  }
  std::vector<Node*> prefix(args);
  // Popping before searching skips the full tuple, already tried. For (1, 2, 3) the order is (1,
  // 2), (1), then the empty tuple, so the default is reached last.
  while (!prefix.empty()) {
    prefix.pop_back();
    it = assignments_.find(prefix);
    if (it != assignments_.end()) return it->second;
  }
  return nullptr;
}

Node* FunctionValueImpl::default_value() const {
  auto it = assignments_.find({});
  return it == assignments_.end() ? nullptr : it->second;
}

void FunctionValueImpl::default_value(Node* value) { assignments_[{}] = value; }

void FunctionValueImpl::add_assignment(const std::vector<Node*>& tuple,
                                       Node* value) {
  assignments_[tuple] = value;
}

bool operator==(const FunctionValueImpl& a, const FunctionValueImpl& b) {
  if (a.default_value() != b.default_value()) return false;
  const auto& ta = a.assignments();
  const auto& tb = b.assignments();
  if (ta.size() != tb.size()) return false;
  // With equal sizes and unique keys, finding each entry of `a` in `b` proves the reverse as well.
  for (const auto& [tuple, value] : ta) {
    auto it = tb.find(tuple);
    if (it == tb.end() || it->second != value) return false;
  }
  return true;
}

std::shared_ptr<FunctionValueImpl> substitute_function_value(
    Environment& env, const std::shared_ptr<FunctionValueImpl>& fv,
    const std::unordered_map<Node*, Node*>& substitution) {
  if (!fv) return nullptr;
  ExpressionSubstituter walker(env, substitution, {}, false);
  auto result = std::make_shared<FunctionValueImpl>();
  for (const auto& [tuple, value] : fv->assignments()) {
    std::vector<Node*> new_tuple;
    new_tuple.reserve(tuple.size());
    for (Node* n : tuple) new_tuple.push_back(walker(n));
    // The default's empty tuple stays empty and so remains the default. Tuples that become equal
    // share one entry, so the result can be smaller than `fv`.
    result->add_assignment(new_tuple, walker(value));
  }
  return result;
}

ConstantImpl::ConstantImpl(ModelFactory& factory, const std::string& name,
                           std::shared_ptr<TypeBase> type,
                           const std::vector<std::string>& path)
    : factory_(factory.get_shared_ptr()),
      name_(name),
      type_(type),
      path_(path) {}

// Only a constant marked by set_shared() withdraws, and only while its factory is alive. The call
// runs in the destructor body, when the name, path and parameters can still be hashed and
// compared.
ConstantImpl::~ConstantImpl() {
  if (!shared_) return;
  if (auto factory = factory_.lock()) factory->remove_constant(this);
}

std::shared_ptr<TypeBase> ConstantImpl::type() const {
  return lock_type(type_);
}

// Parameter names enter ConstantHash, so parameters must be complete before the constant goes into
// a hashed container.
void ConstantImpl::add_parameter(std::shared_ptr<ParameterImpl> p) {
  append_parameter(parameters_, std::move(p), "constant");
}

std::shared_ptr<FunctionValueImpl> ConstantImpl::value(
    const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : it->second;
}

std::shared_ptr<FunctionValueImpl> ConstantImpl::value() const {
  return value(std::string());
}

// The key is the instance's name, so two instance objects of one name reach the same table.
// `instance` must not be null.
std::shared_ptr<FunctionValueImpl> ConstantImpl::value(
    const std::shared_ptr<InstanceImpl>& instance) const {
  return value(instance->name());
}

void ConstantImpl::set_value(const std::string& key,
                             std::shared_ptr<FunctionValueImpl> value) {
  values_[key] = std::move(value);
}

void ConstantImpl::set_value(std::shared_ptr<FunctionValueImpl> value) {
  set_value(std::string(), std::move(value));
}

void ConstantImpl::set_value(const std::shared_ptr<InstanceImpl>& instance,
                             std::shared_ptr<FunctionValueImpl> value) {
  set_value(instance->name(), std::move(value));
}

bool ConstantImpl::operator==(const ConstantImpl& other) const {
  if (name_ != other.name_ || path_ != other.path_ ||
      parameters_ != other.parameters_ ||
      values_.size() != other.values_.size())
    return false;
  // Both maps are sorted by key, so equal key sets line up step by step. The size check above
  // keeps `b` from running past its end.
  for (auto a = values_.begin(), b = other.values_.begin(); a != values_.end();
       ++a, ++b) {
    if (a->first != b->first) return false;
    // Two missing tables are equal; a missing and a present one differ.
    if (!a->second || !b->second) {
      if (a->second != b->second) return false;
    } else if (!(*a->second == *b->second)) {
      return false;
    }
  }
  return same_weak_type(type_, other.type_);
}

// Values and type stay out of the hash: equal constants still hash alike, and set_value() does not
// change it.
std::size_t ConstantHash::operator()(const ConstantImpl* c) const {
  return hash_declaration(c->name(), c->path(), c->parameters());
}

}  // namespace vesko::model
