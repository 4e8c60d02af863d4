#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "planner/model/node.h"
#include "planner/model/numbers.h"
#include "planner/writers/ltl_expression.h"

namespace vesko::model {
class TypeBase;
}

namespace vesko::ltl {

class Variable;

// Makes, recognises and takes apart the terms of linear temporal logic over
// state variables. Terms are hash-consed nodes of the factory's own cache,
// so equal terms are one node; the factory owns every node, payload and
// variable it made until it is destroyed.
class LtlExpressionFactory {
 public:
  LtlExpressionFactory();
  LtlExpressionFactory(const LtlExpressionFactory&) = delete;
  LtlExpressionFactory& operator=(const LtlExpressionFactory&) = delete;
  virtual ~LtlExpressionFactory();

  // Two-operand and n-ary forms. The n-ary forms keep the list as it is,
  // of any length, with no flattening or sorting.
  Node* make_and(Node* a, Node* b);
  Node* make_and(const std::vector<Node*>& operands);
  Node* make_or(Node* a, Node* b);
  Node* make_or(const std::vector<Node*>& operands);
  Node* make_times(Node* a, Node* b);
  Node* make_times(const std::vector<Node*>& operands);
  Node* make_plus(Node* a, Node* b);
  Node* make_plus(const std::vector<Node*>& operands);

  Node* make_not(Node* a);
  Node* make_imply(Node* a, Node* b);
  Node* make_iff(Node* a, Node* b);
  Node* make_equals(Node* a, Node* b);
  Node* make_lt(Node* a, Node* b);
  Node* make_le(Node* a, Node* b);
  Node* make_gt(Node* a, Node* b);
  Node* make_ge(Node* a, Node* b);
  Node* make_div(Node* a, Node* b);
  Node* make_minus(Node* a, Node* b);
  // `a` times the integer -1.
  Node* make_unary_minus(Node* a);

  // The next-state value of a state variable.
  Node* make_next(Node* a);
  Node* make_x(Node* a);
  Node* make_g(Node* a);
  Node* make_f(Node* a);
  Node* make_u(Node* a, Node* b);

  Node* make_boolean_constant(bool value);
  Node* make_rational_constant(const rational& value);
  Node* make_integer_constant(const integer& value);
  Node* make_instance_constant(const std::string& name);

  // A new variable on every call, also for a name already used.
  Variable* make_variable(const std::string& name,
                          std::shared_ptr<model::TypeBase> type);
  Node* make_variable_reference(Variable* v);

  bool is_and(Node* e) const { return ltl_kind(e) == kAnd; }
  bool is_or(Node* e) const { return ltl_kind(e) == kOr; }
  bool is_not(Node* e) const { return ltl_kind(e) == kNot; }
  bool is_imply(Node* e) const { return ltl_kind(e) == kImply; }
  bool is_iff(Node* e) const { return ltl_kind(e) == kIff; }
  bool is_equals(Node* e) const { return ltl_kind(e) == kEquals; }
  bool is_lt(Node* e) const { return ltl_kind(e) == kLt; }
  bool is_le(Node* e) const { return ltl_kind(e) == kLe; }
  bool is_gt(Node* e) const { return ltl_kind(e) == kGt; }
  bool is_ge(Node* e) const { return ltl_kind(e) == kGe; }
  bool is_times(Node* e) const { return ltl_kind(e) == kTimes; }
  bool is_plus(Node* e) const { return ltl_kind(e) == kPlus; }
  bool is_div(Node* e) const { return ltl_kind(e) == kDiv; }
  bool is_minus(Node* e) const { return ltl_kind(e) == kMinus; }
  bool is_rational_constant(Node* e) const {
    return ltl_kind(e) == kRationalConstant;
  }
  bool is_integer_constant(Node* e) const {
    return ltl_kind(e) == kIntegerConstant;
  }
  bool is_instance_constant(Node* e) const {
    return ltl_kind(e) == kInstanceConstant;
  }
  bool is_variable_reference(Node* e) const {
    return ltl_kind(e) == kVariableReference;
  }
  bool is_next(Node* e) const { return ltl_kind(e) == kNext; }
  bool is_x(Node* e) const { return ltl_kind(e) == kX; }
  bool is_g(Node* e) const { return ltl_kind(e) == kG; }
  bool is_f(Node* e) const { return ltl_kind(e) == kF; }
  bool is_u(Node* e) const { return ltl_kind(e) == kU; }
  bool is_boolean_constant(Node* e) const {
    return ltl_kind(e) == kTrue || ltl_kind(e) == kFalse;
  }
  // Boolean, rational, integer and instance constants.
  bool is_constant(Node* e) const {
    return ltl_kind(e) >= kTrue && ltl_kind(e) <= kInstanceConstant;
  }
  // An integer or rational constant equal to 0.
  bool is_zero(Node* e) const;

  // Each raises InvalidParameterError for a term of another kind.
  Variable* get_variable_from_reference(Node* e) const;
  bool get_boolean_constant(Node* e) const;
  const rational& get_rational_constant(Node* e) const;
  const integer& get_integer_constant(Node* e) const;
  const std::string& get_instance_constant(Node* e) const;

 private:
  Node* make(uint32_t kind, Node* a);
  Node* make(uint32_t kind, Node* a, Node* b);
  Node* make(uint32_t kind, const std::vector<Node*>& operands);

  NodeManager nodes_;
  std::unordered_map<rational, std::unique_ptr<RationalPayload>> rationals_;
  std::unordered_map<integer, std::unique_ptr<IntegerPayload>> integers_;
  std::unordered_map<std::string, std::unique_ptr<InstancePayload>> instances_;
  std::unordered_map<Variable*, std::unique_ptr<VariablePayload>> references_;
  std::vector<std::unique_ptr<Variable>> variables_;
  // The payload of each operator kind and of the two Boolean constants,
  // indexed by kind (null for the leaf kinds with values).
  std::unique_ptr<LtlExpressionPayload> shared_[kLtlKindCount];
};

}  // namespace vesko::ltl
