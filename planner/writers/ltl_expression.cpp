// SMV syntax of LTL terms. Every binary operator and every n-ary operator of
// two or more operands is parenthesised; negation is "!" before its operand,
// which is always a leaf or a parenthesised term. An n-ary term without
// operands is written as its neutral element ("TRUE" for a conjunction,
// "FALSE" for a disjunction), so a rule over an empty list stays readable.

#include "planner/writers/ltl_expression.h"

#include <ostream>
#include <vector>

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

// A piece still to write: a term (`text` null) or a fixed text. Terms are
// written from a stack of pieces, so that a deep term costs no call stack.
struct Piece {
  Node* node;
  const char* text;
};

class Writer {
 public:
  explicit Writer(std::ostream& out) : out_(out) {}

  void write(Node* root) {
    pending_.push_back(Piece{root, nullptr});
    while (!pending_.empty()) {
      const Piece p = pending_.back();
      pending_.pop_back();
      if (p.node == nullptr)
        out_ << p.text;
      else
        expand(p.node);
    }
  }

 private:
  // Pushes "(" c0 sep c1 ... ")" to be written in that order; "(" and ")"
  // may be null, as may `sep`.
  void operands(Node* e, const char* open, const char* sep, const char* close) {
    if (close != nullptr) pending_.push_back(Piece{nullptr, close});
    for (std::size_t i = e->arity(); i-- > 0;) {
      pending_.push_back(Piece{e->child(i), nullptr});
      if (i > 0 && sep != nullptr) pending_.push_back(Piece{nullptr, sep});
    }
    if (open != nullptr) out_ << open;
  }

  void nary(Node* e, const char* sep, const char* empty) {
    if (e->arity() == 0)
      out_ << empty;
    else if (e->arity() == 1)
      operands(e, nullptr, nullptr, nullptr);
    else
      operands(e, "(", sep, ")");
  }

  void binary(Node* e, const char* op) { operands(e, "(", op, ")"); }

  void unary(Node* e, const char* op) { operands(e, op, nullptr, ")"); }

  void expand(Node* e) {
    switch (ltl_kind(e)) {
      case kAnd:
        return nary(e, " & ", "TRUE");
      case kOr:
        return nary(e, " | ", "FALSE");
      case kTimes:
        return nary(e, " * ", "1");
      case kPlus:
        return nary(e, " + ", "0");
      case kNot:
        return operands(e, "!", nullptr, nullptr);
      case kImply:
        return binary(e, " -> ");
      case kEquals:
      case kIff:
        return binary(e, " = ");
      case kLt:
        return binary(e, " < ");
      case kLe:
        return binary(e, " <= ");
      case kGt:
        return binary(e, " > ");
      case kGe:
        return binary(e, " >= ");
      case kDiv:
        return binary(e, " / ");
      case kMinus:
        return binary(e, " - ");
      case kTrue:
        out_ << "TRUE";
        return;
      case kFalse:
        out_ << "FALSE";
        return;
      case kRationalConstant: {
        const rational& v =
            static_cast<const RationalPayload*>(e->payload())->value();
        out_ << "f'" << v.numerator() << "/" << v.denominator();
        return;
      }
      case kIntegerConstant:
        out_ << static_cast<const IntegerPayload*>(e->payload())->value();
        return;
      case kInstanceConstant:
        out_ << static_cast<const InstancePayload*>(e->payload())->name();
        return;
      case kVariableReference:
        out_ << *static_cast<const VariablePayload*>(e->payload())->variable();
        return;
      case kNext:
        return unary(e, "next(");
      case kX:
        return unary(e, "(X ");
      case kG:
        return unary(e, "(G ");
      case kF:
        return unary(e, "(F ");
      case kU:
        return binary(e, " U ");
      default:
        throw InternalError(
            "Unknown Node type Encountered in Expression Printing");
    }
  }

  std::ostream& out_;
  std::vector<Piece> pending_;
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const print_ltl_expression& e) {
  Writer(out).write(e.node);
  return out;
}

}  // namespace vesko
