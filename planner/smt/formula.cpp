/*
 * Writes formulas and operator kinds as text. A recursive walk starts at the root, picks the
 * separator from each node's kind and puts parentheses around every operator, so the output needs
 * no precedence rules. Both stream operators raise the same InternalError for a kind they do not
 * know. The recursion goes as deep as the formula is nested.
 */
#include "planner/smt/formula.h"

#include <ostream>

#include "planner/model/errors.h"

namespace vesko::smt {

namespace {

// Indexed by the kind's code, so the order must follow the enum: entry 3 is "IMPLY" because IMPLY
// is 3.
const char* const kKindNames[kFormulaKindCount] = {"AND",
                                                   "OR",
                                                   "NOT",
                                                   "IMPLY",
                                                   "EQUALS",
                                                   "IFF",
                                                   "LT",
                                                   "LE",
                                                   "GT",
                                                   "GE",
                                                   "TIMES",
                                                   "PLUS",
                                                   "DIV",
                                                   "MINUS",
                                                   "ITE",
                                                   "SMT_TRUE",
                                                   "SMT_FALSE",
                                                   "RATIONAL_CONSTANT",
                                                   "INTEGER_CONSTANT",
                                                   "VARIABLE",
                                                   "FUNCTION_APPLICATION"};

[[noreturn]] void unknown_kind() {
  throw InternalError(
      "Unknown Node type Encountered in FormulaOperatorKind Printing: ");
}

void print(std::ostream& os, Node* n) {
  // Takes operands in whatever number: AND over a, b and c gives "(a & b & c)", and one without
  // children gives "()".
  auto list = [&](const char* sep) {
    os << "(";
    for (uint64_t i = 0; i < n->arity(); ++i) {
      if (i > 0) os << sep;
      print(os, n->child(i));
    }
    os << ")";
  };
  // Reads children 0 and 1 without asking for the arity, so it suits only kinds built with two
  // operands.
  auto binary = [&](const char* sep) {
    os << "(";
    print(os, n->child(0));
    os << sep;
    print(os, n->child(1));
    os << ")";
  };
  // The checked kind sends a foreign node, also one deep inside a formula, to the default case
  // instead of casting its payload wrongly.
  switch (checked_formula_kind(n)) {
    case AND:
      return list(" & ");
    case OR:
      return list(" | ");
    case TIMES:
      return list(" * ");
    case PLUS:
      return list(" + ");
    case NOT:
      os << "(! ";
      print(os, n->child(0));
      os << ")";
      return;
    case IMPLY:
      return binary(" -> ");
    case EQUALS:
      return binary(" == ");
    case IFF:
      return binary(" <-> ");
    case LT:
      return binary(" < ");
    case LE:
      return binary(" <= ");
    case GT:
      return binary(" > ");
    case GE:
      return binary(" >= ");
    case DIV:
      return binary(" / ");
    case MINUS:
      return binary(" - ");
    case ITE:
      os << "(";
      print(os, n->child(0));
      os << " ? ";
      print(os, n->child(1));
      os << " : ";
      print(os, n->child(2));
      os << ")";
      return;
    case SMT_TRUE:
      os << "true";
      return;
    case SMT_FALSE:
      os << "false";
      return;
    case RATIONAL_CONSTANT:
      os << static_cast<RationalPayload*>(n->payload())->value();
      return;
    case INTEGER_CONSTANT:
      os << static_cast<IntegerPayload*>(n->payload())->value();
      return;
    case VARIABLE:
      os << static_cast<SymbolPayload*>(n->payload())->name();
      return;
    case FUNCTION_APPLICATION:
      // The applied function is a node itself and is printed first; the arguments follow as a
      // list, so f over x and y gives "f(x, y)".
      print(os,
            static_cast<FunctionApplicationPayload*>(n->payload())->function());
      return list(", ");
    default:
      unknown_kind();
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const print_formula& p) {
  print(os, p.node);
  return os;
}

std::ostream& operator<<(std::ostream& os, const FormulaOperatorKind& k) {
  // Must precede the lookup, as a code of 21 or more would read past the end of the table.
  if (k >= kFormulaKindCount) unknown_kind();
  return os << kKindNames[k];
}

}  // namespace vesko::smt
