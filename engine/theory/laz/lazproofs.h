#pragma once

#include <utility>
#include <vector>

#include "engine/dpll/dpllproof.h"
#include "engine/theory/la/laproof.h"
#include "engine/theory/la/termmapper.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/numbers.h"

namespace drvk::laz {

// A conflict of the integer layer: the constraints alone have no integer
// solution.
class LaZConflict : public dpll::proof::TheoryProof {
 public:
  explicit LaZConflict(std::vector<int> c)
      : TheoryProof(nullptr, nullptr), constraints(std::move(c)) {}
  std::vector<int> constraints;
};

// An equational conflict: the sum of each equality times its multiplier
// has coefficients whose gcd does not divide its constant.
class LaZEqSubProof : public dpll::proof::TheoryProof {
 public:
  LaZEqSubProof(const std::vector<int>& c, const std::vector<QNumber>& m)
      : TheoryProof(nullptr, nullptr), constraints(c), coeffs(m) {}
  std::vector<int> constraints;
  std::vector<QNumber> coeffs;
};

// A hypothesis on a tightened constraint with its derivation: the last
// premise plus coeffs[i] times premise i (the equalities), divided by the
// divisor and rounded.
class LaZTighteningProof : public la::LaProof {
 public:
  LaZTighteningProof(std::vector<int> p, std::vector<QNumber> c, QNumber d,
                     int v)
      : ids(std::move(p)),
        coeffs(std::move(c)),
        divisor(std::move(d)),
        tvar(v) {}
  std::vector<int> ids;
  std::vector<QNumber> coeffs;
  QNumber divisor;
  int tvar;  // the tightening variable
};

// Both branches of an internal branch-and-bound frame fail.
class LaZInternalBBProof : public dpll::proof::TheoryProof {
 public:
  LaZInternalBBProof(proof::Proof* lp, proof::Proof* rp, int l, int r,
                     const la::LinearTerm& lt, const la::LinearTerm& rt)
      : TheoryProof(nullptr, nullptr),
        left(lp),
        right(rp),
        left_id(l),
        right_id(r),
        left_term(lt),
        right_term(rt) {
    if (left != nullptr) left->retain();
    if (right != nullptr) right->retain();
  }
  ~LaZInternalBBProof() override {
    if (left != nullptr) left->release();
    if (right != nullptr) right->release();
  }
  proof::Proof* left;
  proof::Proof* right;
  int left_id;
  int right_id;
  la::LinearTerm left_term;
  la::LinearTerm right_term;
};

// A branch-and-bound lemma of two or three literals (the third undefined
// for two).
class LaZBBLemma : public dpll::proof::TheoryProof {
 public:
  LaZBBLemma(TheoryLit a, TheoryLit b, TheoryLit c)
      : TheoryProof(nullptr, nullptr), lit1(a), lit2(b), lit3(c) {}
  TheoryLit lit1, lit2, lit3;
};

}  // namespace drvk::laz
