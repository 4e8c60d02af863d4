#pragma once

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

}  // namespace fp
}  // namespace drvk
