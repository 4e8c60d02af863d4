#pragma once

#include "engine/terms/hashmap.h"
#include "engine/utils/ieeefloat.h"

namespace drvk {

class Term_;
class TermManager;

namespace fp {

// Whether `t` is not the floating-point solvers' own: a term of another
// sort, or a floating-point term of another theory (an uninterpreted
// application, an array read).
bool is_alien(TermManager* mgr, const Term_* t);
// The atoms a floating-point solver accepts: the floating-point predicates
// and equalities over floating-point or rounding-mode terms.
bool should_handle(TermManager* mgr, const Term_* t);
// The leaves of floating-point reasoning: nullary symbols, if-then-else,
// array reads, conversions from bit-vectors and uninterpreted functions.
bool is_terminal(TermManager* mgr, const Term_* t);
// One of the four rounding-mode constants.
bool is_concrete_rounding(TermManager* mgr, const Term_* t);
// The value of `t` with its floating-point leaves replaced by their values
// in `model` and folded by the term manager's simplifier; null when a leaf
// has no value (a variable, an if-then-else, a rounding-mode term other than
// the four constants).
const Term_* evaluate_with_model(
    TermManager* mgr, const hsh::HashMap<const Term_*, IEEEFloat>& model,
    const Term_* t);

}  // namespace fp
}  // namespace drvk
