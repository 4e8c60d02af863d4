#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "planner/model/expression_simplifier.h"
#include "planner/model/node.h"

namespace vesko {

namespace model {
class ExpressionFactory;
class TypeBase;
}  // namespace model

// The map from each ground fluent reference to its value slot in the
// states of one search.
using Interpretation = std::unordered_map<Node*, std::size_t>;

// One world state of a search: a value node per ground fluent slot (null
// while unset), the cost g of the path that reached it and one f value per
// heuristic slot. States compare and hash on their values alone.
class SearchState {
 public:
  SearchState(std::size_t slots, std::size_t f_slots)
      : assignments_(slots, nullptr), f_(f_slots, 0.0) {}
  SearchState(const SearchState& other) = default;
  SearchState& operator=(const SearchState& other) = default;

  // No bounds test.
  Node* value(std::size_t i) const { return assignments_[i]; }
  const std::vector<Node*>& assignments() const { return assignments_; }

  double f(std::size_t i) const { return f_[i]; }
  void set_f(double v, std::size_t i) { f_[i] = v; }
  // For states reached through a read-only reference.
  void override_f(double v, std::size_t i) const { f_[i] = v; }
  double g() const { return g_; }
  void set_g(double g) { g_ = g; }

  // Folds the ids of the slots' value nodes (0 when unset) in slot order.
  std::uint64_t hash() const;
  // Same slot count and the same node in every slot; g and f ignored.
  bool operator==(const SearchState& other) const;

  // The lookups through an interpretation raise InternalError "Found an
  // unexpected fluent: " for a fluent without a slot; `value` raises "Found
  // an uninitialized fluent: " for an unset slot and `set_value` "Found a
  // double-initialization of fluent: " for a set one. A failed call leaves
  // the state unchanged.
  Node* value(const Interpretation& interpretation, Node* fluent) const;
  void set_value(const Interpretation& interpretation, Node* fluent,
                 Node* value);
  void override_value(const Interpretation& interpretation, Node* fluent,
                      Node* value);
  // Writes slot `i` directly; the caller knows the slot.
  void override_slot(std::size_t i, Node* value) { assignments_[i] = value; }
  // Frees the values, leaving no slot, and puts a full vector back: a
  // search may keep an idle state's values in a smaller form meanwhile.
  void drop_values() { std::vector<Node*>().swap(assignments_); }
  void restore_values(std::vector<Node*> values) {
    assignments_ = std::move(values);
  }

  // The conjunction of fluent = value over the interpretation's entries,
  // then n = n; every listed slot must be set.
  Node* as_expression(const Interpretation& interpretation,
                      model::ExpressionFactory& factory, int n) const;

 private:
  std::vector<Node*> assignments_;
  double g_ = 0.0;
  mutable std::vector<double> f_;
};

// Hash and equality of state pointers by the states' values, for the open
// and closed sets of the searches.
struct StatePtrHash {
  std::size_t operator()(const SearchState* s) const { return s->hash(); }
};
struct StatePtrEqual {
  bool operator()(const SearchState* a, const SearchState* b) const {
    return *a == *b;
  }
};

// Whether `value` lies within the bounds of a numeric `type` (inclusive, an
// absent bound untested); true for every other type.
bool check_domain(model::ExpressionFactory& factory, Node* value,
                  const std::shared_ptr<model::TypeBase>& type);

// Folds an expression to its value in one search state: every fluent
// reference is replaced by the state's value of its ground reference and
// every constant reference by its table's value, and the simplifier folds
// the rest. An argument outside its parameter's bounds raises
// OutOfBoundsValue. The memo stays valid for the state as it was when a
// node was first evaluated.
class ExpressionEvaluator : public model::ExpressionSimplifier {
 public:
  ExpressionEvaluator(Environment& env, const Interpretation& interpretation,
                      const SearchState& state)
      : ExpressionSimplifier(env),
        interpretation_(interpretation),
        state_(state) {}

  Node* walk_unresolved_symbol(Node* e) const override;
  Node* walk_fluent_reference(Node* e) const override;
  Node* walk_constant_reference(Node* e) const override;
  Node* walk_parameter_reference(Node* e) const override;

 private:
  const Interpretation& interpretation_;
  const SearchState& state_;
};

using ValueMap = std::unordered_map<Node*, Node*>;

// The same folding over a map from ground fluent reference to value,
// without bounds tests. A reference that is not a key raises "Found an
// unexpected fluent: ", a null entry "Found an uninitialized fluent: ".
class ExpressionEvaluatorFromMap : public model::ExpressionSimplifier {
 public:
  ExpressionEvaluatorFromMap(Environment& env, const ValueMap& values)
      : ExpressionSimplifier(env), values_(values) {}

  Node* walk_unresolved_symbol(Node* e) const override;
  Node* walk_fluent_reference(Node* e) const override;
  Node* walk_constant_reference(Node* e) const override;
  Node* walk_parameter_reference(Node* e) const override;

 private:
  const ValueMap& values_;
};

}  // namespace vesko
