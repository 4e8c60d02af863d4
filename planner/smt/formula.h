#pragma once

#include <iosfwd>

#include "planner/model/node.h"
#include "planner/smt/factory.h"

namespace vesko::smt {

// Streams a formula of the SMT layer in infix form, for log lines and
// debug listings (nothing reads it back):
//
//   os << print_formula(f);
//
// Shared subformulas are written at each occurrence. A node that is not a
// formula node raises InternalError; text written before stays.
struct print_formula {
  explicit print_formula(Node* node) : node(node) {}
  Node* node;
};

std::ostream& operator<<(std::ostream& os, const print_formula& p);
// The kind's name ("AND" .. "FUNCTION_APPLICATION"); InternalError for a
// code outside the table.
std::ostream& operator<<(std::ostream& os, const FormulaOperatorKind& k);

}  // namespace vesko::smt
