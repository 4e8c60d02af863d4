#pragma once

#include <initializer_list>
#include <memory>

#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_walker.h"

namespace vesko {

class SmtPlanner;

namespace model {
class ActionImpl;
class ExpressionFactory;
}  // namespace model

namespace smt {
class SmtFactory;
}

// Translates the expressions of one action occurrence (or of the problem,
// without an action) into formulas, for fixed steps of one horizon: fluent
// values are read at `step`, the occurrence starts at `start_step`, the
// arguments of fluent and constant references are read at `arg_step`. The
// planner makes one walker per tuple and keeps it; nested parts read at
// other steps go through the planner's walkers of those tuples.
class ToSmtWalker : public model::ExpressionWalker<Node*> {
 public:
  ToSmtWalker(Environment& env, SmtPlanner& planner, smt::SmtFactory& factory,
              std::shared_ptr<model::ActionImpl> action, unsigned long step,
              unsigned long start_step, unsigned long arg_step,
              unsigned long horizon, bool abstract);
  ~ToSmtWalker() override;

  Node* walk_and(Node* e) const override;
  Node* walk_or(Node* e) const override;
  Node* walk_not(Node* e) const override;
  Node* walk_imply(Node* e) const override;
  Node* walk_iff(Node* e) const override;
  Node* walk_equals(Node* e) const override;
  Node* walk_lt(Node* e) const override;
  Node* walk_le(Node* e) const override;
  Node* walk_gt(Node* e) const override;
  Node* walk_ge(Node* e) const override;
  Node* walk_times(Node* e) const override;
  Node* walk_plus(Node* e) const override;
  Node* walk_div(Node* e) const override;
  Node* walk_minus(Node* e) const override;
  Node* walk_sqrt(Node* e) const override;
  Node* walk_in(Node* e) const override;
  Node* walk_subset(Node* e) const override;
  Node* walk_union(Node* e) const override;
  Node* walk_intersection(Node* e) const override;
  Node* walk_difference(Node* e) const override;
  Node* walk_assign(Node* e) const override;
  Node* walk_increase(Node* e) const override;
  Node* walk_decrease(Node* e) const override;
  Node* walk_in_assign(Node* e) const override;
  Node* walk_interval(Node* e) const override;
  Node* walk_temporal_expression(Node* e) const override;
  Node* walk_start(Node* e) const override;
  Node* walk_end(Node* e) const override;
  Node* walk_duration(Node* e) const override;
  Node* walk_time(Node* e) const override;
  Node* walk_true(Node* e) const override;
  Node* walk_false(Node* e) const override;
  Node* walk_rational_constant(Node* e) const override;
  Node* walk_set_constant(Node* e) const override;
  Node* walk_integer_constant(Node* e) const override;
  Node* walk_dot(Node* e) const override;
  Node* walk_forall(Node* e) const override;
  Node* walk_unresolved_symbol(Node* e) const override;
  Node* walk_fluent_reference(Node* e) const override;
  Node* walk_constant_reference(Node* e) const override;
  Node* walk_parameter_reference(Node* e) const override;
  Node* walk_instance_reference(Node* e) const override;
  Node* walk_label_reference(Node* e) const override;
  Node* walk_contains(Node* e) const override;
  Node* walk_action_status_is(Node* e) const override;

 private:
  Node* child(Node* e, std::size_t i) const {
    return memoized_value(e->child(i));
  }
  // Folds the children's formulas from the left with `make`.
  template <class Make>
  Node* fold(Node* e, Make make) const;
  // `e` read at step k: fluents and reference arguments at k.
  Node* at(Node* e, unsigned long k) const;
  // at(e, k), required to read only values that exist.
  Node* read_at(Node* e, unsigned long k) const;
  // `formula`, required that the translations `read` (nulls skipped) read
  // only values that exist.
  Node* with_defined(Node* formula, std::initializer_list<Node*> read) const;
  // Translation at the occurrence's start step.
  Node* at_start(Node* e) const;
  Node* timed_effect(Node* interval, Node* e) const;
  Node* timed_contains(Node* contains, Node* e) const;
  Node* timed_condition(Node* interval, Node* e) const;
  // The clause of a condition whose interval starts after t(h - 1).
  Node* abstract_clause(Node* lo, Node* e) const;

  SmtPlanner& planner_;
  model::ExpressionFactory& ef_;
  model::ExpressionFreeVars free_vars_;
  smt::SmtFactory& f_;
  std::shared_ptr<model::ActionImpl> action_;
  unsigned long step_, start_step_, arg_step_, horizon_;
  bool abstract_;
};

}  // namespace vesko
