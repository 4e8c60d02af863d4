#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "planner/model/env_object.h"
#include "planner/model/node.h"
#include "planner/model/numbers.h"

namespace vesko::smt {

class SmtSolver;

// The operator kind of a formula node. The codes are fixed: the printer
// names them and the converter dispatches on them.
enum FormulaOperatorKind : uint32_t {
  AND = 0,
  OR = 1,
  NOT = 2,
  IMPLY = 3,
  EQUALS = 4,
  IFF = 5,
  LT = 6,
  LE = 7,
  GT = 8,
  GE = 9,
  TIMES = 10,
  PLUS = 11,
  DIV = 12,
  MINUS = 13,
  ITE = 14,
  SMT_TRUE = 15,
  SMT_FALSE = 16,
  RATIONAL_CONSTANT = 17,
  INTEGER_CONSTANT = 18,
  VARIABLE = 19,
  FUNCTION_APPLICATION = 20,
};

// Number of formula kinds; codes at or above it are invalid.
constexpr uint32_t kFormulaKindCount = 21;

// The type of a formula variable: kind 0 Boolean, 1 real, 2 integer; with
// argument types, a function from them to that basic sort. Compared by
// identity only.
class SmtType {
 public:
  enum Kind : int32_t { BOOLEAN = 0, REAL = 1, INTEGER = 2 };

  SmtType(int32_t kind, std::vector<SmtType*> args)
      : kind_(kind), args_(std::move(args)) {}
  virtual ~SmtType() = default;

  int32_t kind() const { return kind_; }
  const std::vector<SmtType*>& args() const { return args_; }
  bool is_function() const { return !args_.empty(); }

 private:
  int32_t kind_;
  std::vector<SmtType*> args_;
};

// Payload of every formula node: only the kind. The factory keeps one per
// operator kind.
class FormulaPayload : public Payload {
 public:
  explicit FormulaPayload(uint32_t kind) : kind_(kind) {}
  uint32_t kind() const { return kind_; }

 private:
  uint32_t kind_;
};

class RationalPayload : public FormulaPayload {
 public:
  explicit RationalPayload(const rational& v)
      : FormulaPayload(RATIONAL_CONSTANT), value_(v) {}
  const rational& value() const { return value_; }

 private:
  rational value_;
};

class IntegerPayload : public FormulaPayload {
 public:
  explicit IntegerPayload(const integer& v)
      : FormulaPayload(INTEGER_CONSTANT), value_(v) {}
  const integer& value() const { return value_; }

 private:
  integer value_;
};

class SymbolPayload : public FormulaPayload {
 public:
  SymbolPayload(const std::string& name, SmtType* type)
      : FormulaPayload(VARIABLE), name_(name), type_(type) {}
  const std::string& name() const { return name_; }
  SmtType* type() const { return type_; }

 private:
  std::string name_;
  SmtType* type_;
};

class FunctionApplicationPayload : public FormulaPayload {
 public:
  explicit FunctionApplicationPayload(Node* function)
      : FormulaPayload(FUNCTION_APPLICATION), function_(function) {}
  Node* function() const { return function_; }

 private:
  Node* function_;
};

// The kind of a formula node. Only for nodes of an SmtFactory.
inline uint32_t formula_kind(const Node* n) {
  return static_cast<const FormulaPayload*>(n->payload())->kind();
}

// The kind of `n` when it is a formula node, kFormulaKindCount otherwise
// (a planner expression node, for one).
uint32_t checked_formula_kind(const Node* n);

// Builds and owns the formulas of the planner's SMT layer: hash-consed nodes
// in a node cache of its own, one payload per operator kind, per constant
// value, per variable name and per applied function. Builders never
// simplify: an AND without children stands for true, an OR without children
// for false. Everything made lives until the factory is destroyed.
class SmtFactory : public EnvObject {
 public:
  explicit SmtFactory(Environment& env);
  ~SmtFactory() override;
  SmtFactory(const SmtFactory&) = delete;
  SmtFactory& operator=(const SmtFactory&) = delete;

  SmtType* boolean_type() { return &boolean_type_; }
  SmtType* integer_type() { return &integer_type_; }
  SmtType* real_type() { return &real_type_; }
  // A new type on every call, even for equal parts.
  SmtType* function_type(const std::vector<SmtType*>& args, SmtType* result);

  Node* make_and(Node* a, Node* b);
  Node* make_and(Node* a, Node* b, Node* c);
  Node* make_and(Node* a, Node* b, Node* c, Node* d);
  Node* make_and(const std::vector<Node*>& args);
  Node* make_or(Node* a, Node* b);
  Node* make_or(Node* a, Node* b, Node* c);
  Node* make_or(Node* a, Node* b, Node* c, Node* d);
  Node* make_or(const std::vector<Node*>& args);
  Node* make_plus(Node* a, Node* b);
  Node* make_plus(const std::vector<Node*>& args);
  Node* make_not(Node* a);
  Node* make_imply(Node* premise, Node* conclusion);
  Node* make_iff(Node* a, Node* b);
  Node* make_equals(Node* a, Node* b);
  Node* make_lt(Node* a, Node* b);
  Node* make_le(Node* a, Node* b);
  Node* make_gt(Node* a, Node* b);
  Node* make_ge(Node* a, Node* b);
  Node* make_times(Node* a, Node* b);
  Node* make_div(Node* a, Node* b);
  Node* make_minus(Node* a, Node* b);
  Node* make_ite(Node* c, Node* t, Node* e);
  Node* make_boolean_constant(bool b);
  Node* make_rational_constant(const rational& r);
  Node* make_integer_constant(const integer& i);
  // x * -1, with the integer constant -1.
  Node* make_unary_minus(Node* x);
  // The variable of that name; RedefinitionError "Variable '<name>' already
  // defined as <sort>" when the name is registered with another type.
  Node* make_variable(const std::string& name, SmtType* type);
  // A variable named `prefix` (default "__fv_") and the next number of the
  // fresh-name counter that gives an unused name.
  Node* make_fresh_variable(SmtType* type, const char* prefix = nullptr);
  Node* make_function_application(Node* f, const std::vector<Node*>& args);

  bool is_and(Node* n) const { return formula_kind(n) == AND; }
  bool is_or(Node* n) const { return formula_kind(n) == OR; }
  bool is_not(Node* n) const { return formula_kind(n) == NOT; }
  bool is_imply(Node* n) const { return formula_kind(n) == IMPLY; }
  bool is_iff(Node* n) const { return formula_kind(n) == IFF; }
  bool is_equals(Node* n) const { return formula_kind(n) == EQUALS; }
  bool is_lt(Node* n) const { return formula_kind(n) == LT; }
  bool is_le(Node* n) const { return formula_kind(n) == LE; }
  bool is_gt(Node* n) const { return formula_kind(n) == GT; }
  bool is_ge(Node* n) const { return formula_kind(n) == GE; }
  bool is_times(Node* n) const { return formula_kind(n) == TIMES; }
  bool is_plus(Node* n) const { return formula_kind(n) == PLUS; }
  bool is_div(Node* n) const { return formula_kind(n) == DIV; }
  bool is_minus(Node* n) const { return formula_kind(n) == MINUS; }
  bool is_ite(Node* n) const { return formula_kind(n) == ITE; }
  bool is_true(Node* n) const { return formula_kind(n) == SMT_TRUE; }
  bool is_false(Node* n) const { return formula_kind(n) == SMT_FALSE; }
  bool is_rational_constant(Node* n) const {
    return formula_kind(n) == RATIONAL_CONSTANT;
  }
  bool is_integer_constant(Node* n) const {
    return formula_kind(n) == INTEGER_CONSTANT;
  }
  bool is_variable(Node* n) const { return formula_kind(n) == VARIABLE; }
  bool is_function_application(Node* n) const {
    return formula_kind(n) == FUNCTION_APPLICATION;
  }
  bool is_boolean_constant(Node* n) const { return is_true(n) || is_false(n); }
  bool is_constant(Node* n) const {
    return is_boolean_constant(n) || is_rational_constant(n) ||
           is_integer_constant(n);
  }

  // InvalidParameterError "A variable was expected" and the like for a node
  // of another kind.
  const std::string& get_variable_name(Node* n) const;
  SmtType* get_variable_type(Node* n) const;
  const rational& get_rational_constant(Node* n) const;
  const integer& get_integer_constant(Node* n) const;
  Node* get_applied_function(Node* n) const;

  // A fresh engine-backed solver; an optimising one (SmtOptimizer) when
  // `optimal` is set.
  std::shared_ptr<SmtSolver> make_smt_solver(bool optimal);

  std::size_t node_count() const { return nodes_.size(); }

 private:
  Node* make_vector_node(Payload* p, const std::vector<Node*>& args);

  NodeManager nodes_;
  std::unordered_map<std::string, std::unique_ptr<SymbolPayload>> variables_;
  std::unordered_map<rational, std::unique_ptr<RationalPayload>,
                     RationalValueHash>
      rationals_;
  std::unordered_map<integer, std::unique_ptr<IntegerPayload>, IntegerValueHash>
      integers_;
  std::unordered_map<Node*, std::unique_ptr<FunctionApplicationPayload>>
      applications_;
  std::vector<std::unique_ptr<FormulaPayload>> operators_;
  SmtType boolean_type_;
  SmtType real_type_;
  SmtType integer_type_;
  std::vector<std::unique_ptr<SmtType>> function_types_;
  uint64_t fresh_counter_ = 0;
};

}  // namespace vesko::smt
