#include "planner/search/search_state.h"

#include <cstring>

#include "planner/model/constant.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/hash_combine.h"
#include "planner/model/types.h"

namespace vesko {

namespace {

std::size_t slot_of(const Interpretation& interpretation, Node* fluent) {
  auto it = interpretation.find(fluent);
  if (it == interpretation.end())
    throw InternalError("Found an unexpected fluent: ")
        << print_expression(fluent);
  return it->second;
}

}  // namespace

std::uint64_t SearchState::hash() const {
  std::uint64_t seed = 0;
  for (Node* v : assignments_)
    seed = hash_combine(seed, v == nullptr ? 0 : v->id());
  return seed;
}

bool SearchState::operator==(const SearchState& other) const {
  std::size_t n = assignments_.size();
  return n == other.assignments_.size() &&
         (n == 0 || std::memcmp(assignments_.data(), other.assignments_.data(),
                                n * sizeof(Node*)) == 0);
}

Node* SearchState::value(const Interpretation& interpretation,
                         Node* fluent) const {
  Node* v = assignments_.at(slot_of(interpretation, fluent));
  if (v == nullptr)
    throw InternalError("Found an uninitialized fluent: ")
        << print_expression(fluent);
  return v;
}

void SearchState::set_value(const Interpretation& interpretation, Node* fluent,
                            Node* value) {
  Node*& slot = assignments_.at(slot_of(interpretation, fluent));
  if (slot != nullptr)
    throw InternalError("Found a double-initialization of fluent: ")
        << print_expression(fluent);
  slot = value;
}

void SearchState::override_value(const Interpretation& interpretation,
                                 Node* fluent, Node* value) {
  assignments_[slot_of(interpretation, fluent)] = value;
}

Node* SearchState::as_expression(const Interpretation& interpretation,
                                 model::ExpressionFactory& factory,
                                 int n) const {
  std::vector<Node*> conjuncts;
  conjuncts.reserve(interpretation.size() + 1);
  for (const auto& [fluent, slot] : interpretation)
    conjuncts.push_back(factory.make_equals(fluent, assignments_[slot]));
  Node* number = factory.make_integer_constant(integer(n));
  conjuncts.push_back(factory.make_equals(number, number));
  return factory.make_and(conjuncts);
}

namespace {

rational as_rational(model::ExpressionFactory& f, Node* v) {
  if (f.is_integer_constant(v)) return rational(f.get_integer_constant(v));
  return f.get_rational_constant(v);
}

// The arguments' values of a reference, each within its parameter's type
// when `checked`.
template <class Object>
std::vector<Node*> argument_values(model::ExpressionFactory& f,
                                   const model::ExpressionIdentity& walker,
                                   Node* e, const Object& object,
                                   bool checked) {
  std::vector<Node*> args;
  args.reserve(e->arity());
  const auto& params = object.parameters();
  for (std::size_t i = 0; i < e->arity(); ++i) {
    Node* v = walker.memoized_value(e->child(i));
    if (checked && i < params.size() && !check_domain(f, v, params[i]->type()))
      throw OutOfBoundsValue("");
    args.push_back(v);
  }
  return args;
}

Node* constant_value(model::ExpressionFactory& f, Node* e,
                     const model::ConstantImpl& constant,
                     const std::vector<Node*>& args) {
  std::shared_ptr<model::FunctionValueImpl> table = constant.value();
  Node* v = table == nullptr ? nullptr : table->assignment(args);
  if (v == nullptr)
    throw InvalidParameterError("Found uninitialized constant in the model: ")
        << print_expression(e);
  (void)f;
  return v;
}

}  // namespace

bool check_domain(model::ExpressionFactory& f, Node* value,
                  const std::shared_ptr<model::TypeBase>& type) {
  if (type->is_integer()) {
    const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
    if (f.is_integer_constant(value)) {
      const integer& v = f.get_integer_constant(value);
      return !(t.has_lower_bound() && v < t.lower_bound()) &&
             !(t.has_upper_bound() && v > t.upper_bound());
    }
    rational v = f.get_rational_constant(value);
    return !(t.has_lower_bound() && v < rational(t.lower_bound())) &&
           !(t.has_upper_bound() && v > rational(t.upper_bound()));
  }
  if (type->is_rational()) {
    const auto& t = static_cast<const model::RationalTypeBase&>(*type);
    rational v = as_rational(f, value);
    return !(t.has_lower_bound() && v < t.lower_bound()) &&
           !(t.has_upper_bound() && v > t.upper_bound());
  }
  return true;
}

Node* ExpressionEvaluator::walk_unresolved_symbol(Node*) const {
  throw InternalError("Found an unresolved symbol while planning!");
}

Node* ExpressionEvaluator::walk_parameter_reference(Node*) const {
  throw InternalError("Found a parameter reference while FTP planning!");
}

Node* ExpressionEvaluator::walk_fluent_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  if (e->arity() == 0) return state_.value(interpretation_, e);
  std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(e);
  Node* ground = f.make_fluent_reference(
      fluent, argument_values(f, *this, e, *fluent, true));
  return state_.value(interpretation_, ground);
}

Node* ExpressionEvaluator::walk_constant_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  std::shared_ptr<model::ConstantImpl> constant =
      f.get_constant_from_reference(e);
  if (constant->value() == nullptr)
    throw InvalidParameterError("Found uninitialized constant in the model: ")
        << print_expression(e);
  return constant_value(f, e, *constant,
                        argument_values(f, *this, e, *constant, true));
}

Node* ExpressionEvaluatorFromMap::walk_unresolved_symbol(Node*) const {
  throw InternalError("Found an unresolved symbol while planning!");
}

Node* ExpressionEvaluatorFromMap::walk_parameter_reference(Node*) const {
  throw InternalError("Found a parameter reference while FTP planning!");
}

Node* ExpressionEvaluatorFromMap::walk_fluent_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  Node* ground = e;
  if (e->arity() != 0) {
    std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(e);
    ground = f.make_fluent_reference(
        fluent, argument_values(f, *this, e, *fluent, false));
  }
  auto it = values_.find(ground);
  if (it == values_.end())
    throw InternalError("Found an unexpected fluent: ")
        << print_expression(ground);
  if (it->second == nullptr)
    throw InternalError("Found an uninitialized fluent: ")
        << print_expression(ground);
  return it->second;
}

Node* ExpressionEvaluatorFromMap::walk_constant_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  std::shared_ptr<model::ConstantImpl> constant =
      f.get_constant_from_reference(e);
  return constant_value(f, e, *constant,
                        argument_values(f, *this, e, *constant, false));
}

}  // namespace vesko
