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
//
// An interval whose ends are the action's start and end prints as "all"
// ("[all)", "(all]"). With `anchors_when_half_open` one open at one end only
// prints its anchors instead ("[start, end)"), as the ANML reader takes it.
struct print_expression {
  explicit print_expression(Node* node, bool anchors_when_half_open = false)
      : node(node), anchors_when_half_open(anchors_when_half_open) {}
  Node* node;
  bool anchors_when_half_open;
};

std::ostream& operator<<(std::ostream& os, const print_expression& p);

}  // namespace vesko
