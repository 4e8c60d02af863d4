#pragma once

#include <memory>
#include <string>

#include "planner/model/expression_walker.h"
#include "planner/model/types.h"

namespace vesko::model {

// Computes and memoizes the type of every expression node, rejecting
// ill-typed ones with TypeCheckingError. Numeric results carry bounds
// computed by interval arithmetic; bound mismatches that leave an
// assignment possible are warnings of the environment.
class ExpressionTypeChecker
    : public ExpressionWalker<std::shared_ptr<TypeBase>> {
 public:
  using TypePtr = std::shared_ptr<TypeBase>;

  // The type of interval expressions; exists only inside a checker.
  class IntervalType : public TypeBase {
   public:
    IntervalType() : TypeBase(INTERVAL) {}
    const std::string& reference_name() const override { return name_; }
    bool is_finite_domain() const override { return false; }

   private:
    std::string name_ = "interval";
  };

  // The type of effects and quantified blocks.
  class VoidType : public TypeBase {
   public:
    VoidType() : TypeBase(VOID) {}
    const std::string& reference_name() const override { return name_; }
    bool is_finite_domain() const override { return false; }

   private:
    std::string name_ = "void";
  };

  explicit ExpressionTypeChecker(Environment& env);
  ~ExpressionTypeChecker() override;

  // Whether a value of type `t2` may be given to `t1` (the receiving or left
  // type); `symmetric` is true for equalities, which are never rejected for
  // their bounds. Overlapping-but-wider or disjoint bounds add a warning.
  bool compatible_operands(TypePtr t1, TypePtr t2, bool symmetric) const;

  TypePtr walk_and(Node* e) const override;
  TypePtr walk_or(Node* e) const override;
  TypePtr walk_not(Node* e) const override;
  TypePtr walk_imply(Node* e) const override;
  TypePtr walk_iff(Node* e) const override;
  TypePtr walk_equals(Node* e) const override;
  TypePtr walk_lt(Node* e) const override;
  TypePtr walk_le(Node* e) const override;
  TypePtr walk_gt(Node* e) const override;
  TypePtr walk_ge(Node* e) const override;
  TypePtr walk_times(Node* e) const override;
  TypePtr walk_plus(Node* e) const override;
  TypePtr walk_div(Node* e) const override;
  TypePtr walk_minus(Node* e) const override;
  TypePtr walk_sqrt(Node* e) const override;
  TypePtr walk_in(Node* e) const override;
  TypePtr walk_subset(Node* e) const override;
  TypePtr walk_union(Node* e) const override;
  TypePtr walk_intersection(Node* e) const override;
  TypePtr walk_difference(Node* e) const override;
  TypePtr walk_assign(Node* e) const override;
  TypePtr walk_increase(Node* e) const override;
  TypePtr walk_decrease(Node* e) const override;
  TypePtr walk_in_assign(Node* e) const override;
  TypePtr walk_interval(Node* e) const override;
  TypePtr walk_temporal_expression(Node* e) const override;
  TypePtr walk_start(Node* e) const override;
  TypePtr walk_end(Node* e) const override;
  TypePtr walk_duration(Node* e) const override;
  TypePtr walk_time(Node* e) const override;
  TypePtr walk_true(Node* e) const override;
  TypePtr walk_false(Node* e) const override;
  TypePtr walk_rational_constant(Node* e) const override;
  TypePtr walk_set_constant(Node* e) const override;
  TypePtr walk_integer_constant(Node* e) const override;
  TypePtr walk_dot(Node* e) const override;
  TypePtr walk_forall(Node* e) const override;
  TypePtr walk_unresolved_symbol(Node* e) const override;
  TypePtr walk_fluent_reference(Node* e) const override;
  TypePtr walk_constant_reference(Node* e) const override;
  TypePtr walk_parameter_reference(Node* e) const override;
  TypePtr walk_instance_reference(Node* e) const override;
  TypePtr walk_label_reference(Node* e) const override;
  TypePtr walk_contains(Node* e) const override;
  TypePtr walk_action_status_is(Node* e) const override;

 private:
  // Which of the four arithmetic rules a node follows.
  enum class Arithmetic { kPlus, kMinus, kTimes, kDiv };

  TypePtr walk_boolean_connective(Node* e, const char* construct) const;
  TypePtr walk_comparison(Node* e, const char* construct) const;
  TypePtr walk_set_operation(Node* e) const;
  TypePtr walk_effect(Node* e, const char* construct) const;
  TypePtr walk_arithmetic(Node* e, Arithmetic rule) const;
  TypePtr walk_reference(Node* e, const char* construct,
                         const std::vector<std::shared_ptr<ParameterImpl>>& ps,
                         TypePtr declared) const;
  // Whether `t` fits the elements of a set of `element` type.
  bool fits_element(const TypePtr& t, const TypePtr& element) const;
  bool bounds_compatible(const TypePtr& t1, const TypePtr& t2,
                         bool symmetric) const;

  TypePtr interval_type_;
  TypePtr void_type_;
};

}  // namespace vesko::model
