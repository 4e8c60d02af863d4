#pragma once

#include <vector>

#include "engine/proofs/proof.h"

namespace drvk {
class Term_;
}

namespace drvk::euf {

class Solver;

// Base of the EUF proof nodes. Every node is a refutation step: it proves
// the equality of get_left() and get_right() (or, for the conflict kinds, a
// contradiction) from the hypotheses below it.
class EqProof : public proof::Proof {
 public:
  virtual const Term_* get_left() const { return nullptr; }
  virtual const Term_* get_right() const { return nullptr; }
};

// Drops one reference of a child node. Nodes freed while another node is
// being freed are queued and freed by the outermost call, so that freeing a
// deeply nested proof needs no deep stack.
inline void release_proof(EqProof* p) {
  if (p == nullptr) return;
  thread_local std::vector<EqProof*> queue;
  thread_local bool draining = false;
  if (draining) {
    queue.push_back(p);
    return;
  }
  draining = true;
  p->release();
  while (!queue.empty()) {
    EqProof* q = queue.back();
    queue.pop_back();
    q->release();
  }
  draining = false;
}

// left = right because `reason` was asserted: for an equality reason its
// sides, for any other atom p the pair (p, true).
class EqHyp : public EqProof {
 public:
  EqHyp(const Term_* l, const Term_* r, const Term_* reason)
      : left(l), right(r), reason(reason) {}
  const Term_* get_left() const override { return left; }
  const Term_* get_right() const override { return right; }
  const Term_* left;
  const Term_* right;
  const Term_* reason;
};

// left = right by a chain of steps; a step may be oriented against the
// chain. No steps: the two sides are one term.
class EqTrans : public EqProof {
 public:
  EqTrans(const Term_* l, const Term_* r) : left(l), right(r) {}
  ~EqTrans() override {
    for (EqProof* p : steps) release_proof(p);
  }
  const Term_* get_left() const override { return left; }
  const Term_* get_right() const override { return right; }
  const Term_* left;
  const Term_* right;
  std::vector<EqProof*> steps;
};

// Two applications of one symbol are equal because their arguments are;
// null where the two arguments are one term.
class EqCongr : public EqProof {
 public:
  EqCongr(const Term_* l, const Term_* r) : left(l), right(r) {}
  ~EqCongr() override {
    for (EqProof* p : args) release_proof(p);
  }
  const Term_* get_left() const override { return left; }
  const Term_* get_right() const override { return right; }
  const Term_* left;
  const Term_* right;
  std::vector<EqProof*> args;
};

// `reason` was asserted false, yet `proof` equates its two sides (or, with
// `rhs` set, the reason itself and `rhs`).
class EqNeq : public EqProof {
 public:
  EqNeq(const Term_* reason, EqProof* p, const Term_* rhs)
      : reason(reason), proof(p), rhs(rhs) {}
  ~EqNeq() override { release_proof(proof); }
  const Term_* get_left() const override;
  const Term_* get_right() const override;
  const Term_* reason;
  EqProof* proof;
  const Term_* rhs;
};

// Two different numerals proved equal.
class EqNumericNeq : public EqProof {
 public:
  EqNumericNeq(const Term_* t1, const Term_* t2, EqProof* p)
      : t1(t1), t2(t2), proof(p) {}
  ~EqNumericNeq() override { release_proof(proof); }
  const Term_* get_left() const override { return t1; }
  const Term_* get_right() const override { return t2; }
  const Term_* t1;
  const Term_* t2;
  EqProof* proof;
};

// The order atom `reason` (x <= y) is false, yet x = t1 and y = t2 with the
// numerals t1 <= t2.
class EqNumericRel : public EqProof {
 public:
  EqNumericRel(const Term_* t1, const Term_* t2, const Term_* reason,
               EqProof* p1, EqProof* p2)
      : t1(t1), t2(t2), reason(reason), p1(p1), p2(p2) {}
  ~EqNumericRel() override {
    release_proof(p1);
    release_proof(p2);
  }
  const Term_* get_left() const override { return t1; }
  const Term_* get_right() const override { return t2; }
  const Term_* t1;
  const Term_* t2;
  const Term_* reason;
  EqProof* p1;
  EqProof* p2;
};

// A conflict whose proof is computed on demand.
class EqConflict : public EqProof {
 public:
  // Copies the literals, then exchanges the first and the last.
  EqConflict(Solver* s, const std::vector<const Term_*>& lits);
  // Copies the literals and appends the negation of `t`.
  EqConflict(Solver* s, const Term_* t, const std::vector<const Term_*>& lits);
  ~EqConflict() override { solver = nullptr; }
  EqProof* compute();
  Solver* solver;
  std::vector<const Term_*> literals;
};

// The dynamic Ackermann lemma of two applications; a leaf.
class EqDynAck : public EqProof {
 public:
  EqDynAck(const Term_* t1, const Term_* t2) : t1(t1), t2(t2) {}
  const Term_* get_left() const override { return t1; }
  const Term_* get_right() const override { return t2; }
  const Term_* t1;
  const Term_* t2;
};

}  // namespace drvk::euf
