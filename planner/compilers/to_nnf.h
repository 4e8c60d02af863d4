#pragma once

#include "planner/model/env_object.h"
#include "planner/model/node.h"

namespace vesko::model {

// Rewrites a Boolean expression into negation normal form: negations are
// pushed down to atoms; implications, equivalences and equalities whose
// first operand is Boolean (a Boolean fluent or constant reference, true or
// false) become conjunctions and disjunctions. Every other node is an atom,
// kept as it is (its operands are not visited) or negated by a not over it.
// N-ary and/or keep their operands in order; nothing is flattened or folded.
//
// The conversion is iterative, so depth is bounded by memory only, and each
// (node, polarity) pair is converted once per call, so shared subterms and
// nested equivalences cost linear work.
class ToNNF : public EnvObject {
 public:
  explicit ToNNF(Environment& env) : EnvObject(env) {}
  ~ToNNF() override = default;

  Node* operator()(Node* e) const { return recursive_conversion(e, true); }
  // A node equivalent to `e` when `positive`, else to its negation.
  Node* recursive_conversion(Node* e, bool positive) const;
};

}  // namespace vesko::model
