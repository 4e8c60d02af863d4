// Group 14 of the C interface: the children of an expression node.

#include "planner/api/handles.h"
#include "planner/model/node.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::TO_CXX_PTR;

extern "C" {

int vesko_expr_get_arity(vesko_expr expr) {
  return guarded(-1,
                 [&] { return static_cast<int>(TO_CXX_PTR(expr)->arity()); });
}

// An expression handle is the bare node pointer and not a box, so the child comes back without a
// new reference being taken.
vesko_expr vesko_expr_get_child(vesko_expr expr, unsigned int index) {
  return guarded(vesko_expr{nullptr}, [&] {
    vesko::Node* node = TO_CXX_PTR(expr);
    // The index is unsigned, so this one test covers the whole range; a node without children
    // rejects even index 0.
    if (index >= node->arity()) {
      vesko::InvalidParameterError err;
      err << "Child " << index << " requested of an expression with "
          << node->arity() << " children";
      throw err;
    }
    return vesko_expr{node->child(index)};
  });
}

}  // extern "C"
