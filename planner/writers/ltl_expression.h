#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "planner/model/node.h"
#include "planner/model/numbers.h"

namespace vesko::ltl {

class Variable;

// The kind codes of LTL terms. The first fourteen coincide with the model's
// expression kinds; the rest are this layer's own.
enum LtlKind : uint32_t {
  kAnd = 0,
  kOr = 1,
  kNot = 2,
  kImply = 3,
  kEquals = 4,
  kIff = 5,
  kLt = 6,
  kLe = 7,
  kGt = 8,
  kGe = 9,
  kTimes = 10,
  kPlus = 11,
  kDiv = 12,
  kMinus = 13,
  kTrue = 14,
  kFalse = 15,
  kRationalConstant = 16,
  kIntegerConstant = 17,
  kInstanceConstant = 18,
  kVariableReference = 19,
  kNext = 20,  // the next-state value of a state variable
  kX = 21,
  kG = 22,
  kF = 23,
  kU = 24,
};

// Number of LTL kinds; codes at or above it are invalid.
constexpr uint32_t kLtlKindCount = 25;

// The kind of an LTL term; the one payload of every operator kind.
class LtlExpressionPayload : public Payload {
 public:
  explicit LtlExpressionPayload(uint32_t kind) : kind_(kind) {}
  ~LtlExpressionPayload() override;
  uint32_t kind() const { return kind_; }

 private:
  uint32_t kind_;
};

class RationalPayload : public LtlExpressionPayload {
 public:
  explicit RationalPayload(const rational& value)
      : LtlExpressionPayload(kRationalConstant), value_(value) {}
  ~RationalPayload() override;
  const rational& value() const { return value_; }

 private:
  rational value_;
};

class IntegerPayload : public LtlExpressionPayload {
 public:
  explicit IntegerPayload(const integer& value)
      : LtlExpressionPayload(kIntegerConstant), value_(value) {}
  ~IntegerPayload() override;
  const integer& value() const { return value_; }

 private:
  integer value_;
};

class InstancePayload : public LtlExpressionPayload {
 public:
  explicit InstancePayload(const std::string& name)
      : LtlExpressionPayload(kInstanceConstant), name_(name) {}
  ~InstancePayload() override;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class VariablePayload : public LtlExpressionPayload {
 public:
  explicit VariablePayload(Variable* variable)
      : LtlExpressionPayload(kVariableReference), variable_(variable) {}
  ~VariablePayload() override;
  Variable* variable() const { return variable_; }  // not owned

 private:
  Variable* variable_;
};

// The kind code of an LTL term.
inline uint32_t ltl_kind(const Node* n) {
  return static_cast<const LtlExpressionPayload*>(n->payload())->kind();
}

}  // namespace vesko::ltl

namespace vesko {

// Streams an LTL term in SMV syntax, fully parenthesised except for
// negation. An empty conjunction is "TRUE", an empty disjunction "FALSE",
// an empty sum 0 and an empty product 1; a one-operand n-ary term is its
// operand. Throws InternalError "Unknown Node type Encountered in
// Expression Printing" for a foreign kind, leaving what was written.
struct print_ltl_expression {
  explicit print_ltl_expression(Node* node) : node(node) {}
  Node* node;
};
std::ostream& operator<<(std::ostream& out, const print_ltl_expression& e);

}  // namespace vesko
