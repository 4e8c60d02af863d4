#pragma once

#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/bv/clausesink.h"

namespace drvk {

class Term_;
class TermManager;

namespace bv::eager {

class EagerClauseSink;

// Reads the value of a term back from the SAT values of its bits: a
// bit-vector numeral, a floating-point numeral from its IEEE bit pattern, or
// a rounding-mode constant. A term without bits (Boolean terms included) is
// rebuilt bottom-up from the values of its arguments with the term manager's
// simplifier folding it to a constant. Built on the stack for each query;
// with `held` the walks share that map of values, which stays valid while
// the model does not change.
class EagerBVModelEvaluator {
 public:
  EagerBVModelEvaluator(
      TermManager* mgr, WordClausifierInterface* bb, EagerClauseSink* sink,
      int div_by_zero_mode,
      hsh::HashMap<const Term_*, const Term_*>* held = nullptr)
      : mgr_(mgr),
        bb_(bb),
        sink_(sink),
        div_by_zero_mode_(div_by_zero_mode),
        held_(held) {}

  // The value of `t`, or null. Only bit-vector terms, and with `any_type`
  // also floating-point and rounding-mode terms, are read from bits; with
  // `recurse` a non-leaf without bits is evaluated from its arguments.
  const Term_* operator()(const Term_* t, bool recurse, bool from_model,
                          bool any_type);
  // The value of any term, computed bottom-up; null when some leaf of the
  // walk has no value (a leaf of another sort that is not a Boolean with a
  // literal, for instance the integer under int2bv).
  const Term_* evaluate_with_current_model(const Term_* t, bool from_model);

  class EvaluatorVisitor {
   public:
    EvaluatorVisitor(EagerBVModelEvaluator* ev,
                     hsh::HashMap<const Term_*, const Term_*>* cache,
                     bool from_model, const Term_* root)
        : ev_(ev), cache_(cache), from_model_(from_model), root_(root) {}
    int visit(const Term_* t, bool pre);
    bool failed() const { return failed_; }

   private:
    EagerBVModelEvaluator* ev_;
    hsh::HashMap<const Term_*, const Term_*>* cache_;
    std::vector<const Term_*> args_;
    bool from_model_;
    const Term_* root_;
    bool failed_ = false;
  };

 private:
  // 1, 0, or -1 for a literal without value (unassigned counts as 0).
  int bit_value(BvLit b, bool from_model) const;
  // The truth value of a Boolean leaf from its literal; null without one.
  const Term_* bool_leaf_value(const Term_* t, bool from_model);

  TermManager* mgr_;
  WordClausifierInterface* bb_;
  EagerClauseSink* sink_;
  int div_by_zero_mode_;
  hsh::HashMap<const Term_*, const Term_*>* held_;
  BvLitList bits_;
  std::vector<int> values_;
};

}  // namespace bv::eager
}  // namespace drvk
