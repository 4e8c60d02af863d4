#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "planner/model/expression_simplifier.h"
#include "planner/model/expression_walker.h"

namespace vesko::model {

class ConstantImpl;
class FluentImpl;
class ParameterImpl;
class ProblemInstanceImpl;

// The value of one expression during set compilation: an ordinary rewritten
// node, or (when `expression` is null) a finite set given by the condition
// under which each element belongs to it. An element that is not a key does
// not belong.
struct ExpressionForSet {
  Node* expression = nullptr;
  std::unordered_map<Node*, Node*> elements;
};

using FluentReplacements = std::unordered_map<std::shared_ptr<FluentImpl>,
                                              std::shared_ptr<FluentImpl>>;
using ConstantReplacements = std::unordered_map<std::shared_ptr<ConstantImpl>,
                                                std::shared_ptr<ConstantImpl>>;

// Rewrites set-valued expressions into per-element conditions and the
// operations that consume sets (in, subset, equality and assignment of sets)
// into Boolean formulas over them. A set-typed fluent or constant S is read
// through its Boolean replacement g: S(a1..an) holds e exactly when
// g(e, a1..an) holds, the element first. Every other node is rebuilt over
// its rewritten children.
//
// A set operation over an operand that is not a set here (a set-typed
// parameter, say) raises InternalError "Set compiler is not able to handle
// this expression: <e>", as do set elements and membership tests whose
// element is neither a constant nor an instance reference.
class ExpressionSetCompiler : public ExpressionWalker<ExpressionForSet> {
 public:
  // The tables are read, never copied: they must be complete before the
  // first walk and outlive the walker. `problem` gives the instances of the
  // element types.
  ExpressionSetCompiler(Environment& env, const FluentReplacements& fluents,
                        const ConstantReplacements& constants,
                        const ProblemInstanceImpl& problem);
  ~ExpressionSetCompiler() override;

  ExpressionForSet walk_and(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_or(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_not(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_imply(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_iff(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_equals(Node* e) const override;
  ExpressionForSet walk_lt(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_le(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_gt(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_ge(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_times(Node* e) const override { return fold(e); }
  ExpressionForSet walk_plus(Node* e) const override { return fold(e); }
  ExpressionForSet walk_div(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_minus(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_sqrt(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_in(Node* e) const override;
  ExpressionForSet walk_subset(Node* e) const override;
  ExpressionForSet walk_union(Node* e) const override;
  ExpressionForSet walk_intersection(Node* e) const override;
  ExpressionForSet walk_difference(Node* e) const override;
  ExpressionForSet walk_assign(Node* e) const override;
  ExpressionForSet walk_increase(Node* e) const override;
  ExpressionForSet walk_decrease(Node* e) const override;
  ExpressionForSet walk_in_assign(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_interval(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_temporal_expression(Node* e) const override {
    return rebuild(e);
  }
  ExpressionForSet walk_start(Node* e) const override { return leaf(e); }
  ExpressionForSet walk_end(Node* e) const override { return leaf(e); }
  ExpressionForSet walk_duration(Node* e) const override { return leaf(e); }
  ExpressionForSet walk_time(Node* e) const override { return leaf(e); }
  ExpressionForSet walk_true(Node* e) const override { return leaf(e); }
  ExpressionForSet walk_false(Node* e) const override { return leaf(e); }
  ExpressionForSet walk_rational_constant(Node* e) const override {
    return leaf(e);
  }
  ExpressionForSet walk_set_constant(Node* e) const override;
  ExpressionForSet walk_integer_constant(Node* e) const override {
    return leaf(e);
  }
  ExpressionForSet walk_dot(Node* e) const override { return rebuild(e); }
  // Quantifiers are compiled away before sets; raises InternalError.
  ExpressionForSet walk_forall(Node* e) const override;
  ExpressionForSet walk_unresolved_symbol(Node* e) const override {
    return leaf(e);
  }
  ExpressionForSet walk_fluent_reference(Node* e) const override;
  ExpressionForSet walk_constant_reference(Node* e) const override;
  ExpressionForSet walk_parameter_reference(Node* e) const override {
    return leaf(e);
  }
  ExpressionForSet walk_instance_reference(Node* e) const override {
    return leaf(e);
  }
  ExpressionForSet walk_label_reference(Node* e) const override {
    return leaf(e);
  }
  ExpressionForSet walk_contains(Node* e) const override { return rebuild(e); }
  ExpressionForSet walk_action_status_is(Node* e) const override {
    return leaf(e);
  }

 private:
  static ExpressionForSet leaf(Node* e) { return {e, {}}; }
  ExpressionForSet rebuild(Node* e) const;
  ExpressionForSet fold(Node* e) const;
  // The elements of the set value of child `i` of `e`; raises the
  // not-able-to-handle error when that value is not a set.
  const std::unordered_map<Node*, Node*>& set_child(Node* e,
                                                    std::size_t i) const;
  // The rewritten children of `e`, in order.
  std::vector<Node*> arguments(Node* e) const;
  // The domain of the replacement's element parameter (its first).
  std::vector<Node*> element_domain(
      const std::vector<std::shared_ptr<ParameterImpl>>& params) const;
  Node* condition(const std::unordered_map<Node*, Node*>& m, Node* e) const;
  Node* simplify(Node* e) const { return simplifier_(e); }
  [[noreturn]] void unable(Node* e) const;

  ExpressionSimplifier simplifier_;
  const FluentReplacements& fluent_map_;
  const ConstantReplacements& constant_map_;
  const ProblemInstanceImpl& problem_;
};

}  // namespace vesko::model
