#pragma once

namespace drvk {

class Term_;
class TermManager;

// Conjoins to `f` the equalities that every disjunct of one of its
// top-level disjunctions implies through its own top-level equalities:
// (or (and (= x y) (= y z)) (and (= x u) (= u z))) implies (= x z). The
// answer is equivalent to `f` (it is `f` when nothing is found), so that
// top-level propagation can substitute what a case split would otherwise
// have to learn one combination of cases at a time.
const Term_* conjoin_disjunction_equalities(TermManager* mgr, const Term_* f);

}  // namespace drvk
