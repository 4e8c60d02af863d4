#pragma once

#include <iosfwd>

#include "planner/model/node.h"

namespace vesko {

// Streams a model expression as text in the planner's ANML-like syntax:
//
//   os << print_expression(e);
//
// Every compound operator prints its own parentheses. The printer keeps no
// state and needs no stack depth that grows with the expression. A node of
// an unknown kind or a reference to a destroyed model object raises
// InternalError; the text written before stays in the stream.
struct print_expression {
  explicit print_expression(Node* node) : node(node) {}
  Node* node;
};

std::ostream& operator<<(std::ostream& os, const print_expression& p);

}  // namespace vesko
