#pragma once

#include <memory>

#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/simplifierscope.h"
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

// Folds the terms that a model evaluator rebuilds over values in the private
// term manager of a bit-blasting solver, which has no simplifier of its own:
// `scope()` installs a standard simplifier, made at the first use.
class ValueFolder {
 public:
  explicit ValueFolder(TermManager* tm) : tm_(tm) {}
  SimplifierScope scope() {
    if (simplifier_ == nullptr)
      simplifier_ = std::make_unique<StdTermSimplifier>(tm_);
    return SimplifierScope(tm_, simplifier_.get());
  }

 private:
  TermManager* tm_;
  std::unique_ptr<StdTermSimplifier> simplifier_;
};

}  // namespace fp
}  // namespace drvk
