/*
 * Small records that keep the terms of an array lemma, so that an interpolant can be computed from
 * it later; the interpolator tells the classes apart with dynamic_cast.
 */
#pragma once

#include <utility>
#include <vector>

#include "engine/proofs/proof.h"
#include "engine/theory/theorylit.h"

namespace drvk {
class Term_;

namespace arr {

// Proofs of array lemmas: which axiom instance a lemma is.
class LemmaProof : public proof::Proof {};

class WriteProof : public LemmaProof {
 public:
  WriteProof(const Term_* w, const Term_* j) : write(w), index(j) {}
  const Term_* write;
  const Term_* index;
};

// Stands for the clause (not premise) or conclusion.
class ConstProof : public LemmaProof {
 public:
  ConstProof(const Term_* e1, const Term_* e2) : premise(e1), conclusion(e2) {}
  const Term_* premise;
  const Term_* conclusion;
};

class ExtProof : public LemmaProof {
 public:
  ExtProof(const Term_* a, const Term_* b, const Term_* k)
      : a(a), b(b), witness(k) {}
  const Term_* a;
  const Term_* b;
  const Term_* witness;
};

// Holds the literals of the whole clause, so it also serves lemmas about array defaults.
class RoWProof : public LemmaProof {
 public:
  explicit RoWProof(std::vector<TheoryLit> l) : lits(std::move(l)) {}
  std::vector<TheoryLit> lits;
};

}  // namespace arr
}  // namespace drvk
