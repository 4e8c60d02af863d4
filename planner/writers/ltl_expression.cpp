// SMV syntax of LTL terms. Every binary operator and every n-ary operator of
// two or more operands is parenthesised; negation is "!" before its operand,
// which is always a leaf or a parenthesised term. An n-ary term without
// operands is written as its neutral element ("TRUE" for a conjunction,
// "FALSE" for a disjunction), so a rule over an empty list stays readable.

#include "planner/writers/ltl_expression.h"

#include <ostream>

#include "planner/model/errors.h"
#include "planner/writers/variable.h"

namespace vesko::ltl {

LtlExpressionPayload::~LtlExpressionPayload() = default;
RationalPayload::~RationalPayload() = default;
IntegerPayload::~IntegerPayload() = default;
InstancePayload::~InstancePayload() = default;
VariablePayload::~VariablePayload() = default;

}  // namespace vesko::ltl

namespace vesko {

namespace {

using namespace vesko::ltl;

void write(std::ostream& out, Node* e);

void nary(std::ostream& out, Node* e, const char* sep, const char* empty) {
  if (e->arity() == 0) {
    out << empty;
    return;
  }
  if (e->arity() == 1) {
    write(out, e->child(0));
    return;
  }
  out << "(";
  for (std::size_t i = 0; i < e->arity(); ++i) {
    if (i > 0) out << sep;
    write(out, e->child(i));
  }
  out << ")";
}

void binary(std::ostream& out, Node* e, const char* op) {
  out << "(";
  write(out, e->child(0));
  out << op;
  write(out, e->child(1));
  out << ")";
}

void unary(std::ostream& out, Node* e, const char* op) {
  out << op;
  write(out, e->child(0));
  out << ")";
}

void write(std::ostream& out, Node* e) {
  switch (ltl_kind(e)) {
    case kAnd:
      return nary(out, e, " & ", "TRUE");
    case kOr:
      return nary(out, e, " | ", "FALSE");
    case kTimes:
      return nary(out, e, " * ", "1");
    case kPlus:
      return nary(out, e, " + ", "0");
    case kNot:
      out << "!";
      return write(out, e->child(0));
    case kImply:
      return binary(out, e, " -> ");
    case kEquals:
    case kIff:
      return binary(out, e, " = ");
    case kLt:
      return binary(out, e, " < ");
    case kLe:
      return binary(out, e, " <= ");
    case kGt:
      return binary(out, e, " > ");
    case kGe:
      return binary(out, e, " >= ");
    case kDiv:
      return binary(out, e, " / ");
    case kMinus:
      return binary(out, e, " - ");
    case kTrue:
      out << "TRUE";
      return;
    case kFalse:
      out << "FALSE";
      return;
    case kRationalConstant: {
      const rational& v =
          static_cast<const RationalPayload*>(e->payload())->value();
      out << "f'" << v.numerator() << "/" << v.denominator();
      return;
    }
    case kIntegerConstant:
      out << static_cast<const IntegerPayload*>(e->payload())->value();
      return;
    case kInstanceConstant:
      out << static_cast<const InstancePayload*>(e->payload())->name();
      return;
    case kVariableReference:
      out << *static_cast<const VariablePayload*>(e->payload())->variable();
      return;
    case kNext:
      return unary(out, e, "next(");
    case kX:
      return unary(out, e, "(X ");
    case kG:
      return unary(out, e, "(G ");
    case kF:
      return unary(out, e, "(F ");
    case kU:
      return binary(out, e, " U ");
    default:
      throw InternalError(
          "Unknown Node type Encountered in Expression Printing");
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const print_ltl_expression& e) {
  write(out, e.node);
  return out;
}

}  // namespace vesko
