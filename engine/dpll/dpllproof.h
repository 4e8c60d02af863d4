#pragma once

#include <utility>
#include <vector>

#include "engine/dpll/clause.h"
#include "engine/dpll/lit.h"
#include "engine/proofs/proof.h"

namespace drvk {
class TheorySolver;
}

namespace drvk::dpll::proof {

// Leaf: an input clause taken as a hypothesis. Holds one clause reference.
class ClauseHyp : public drvk::proof::Proof {
 public:
  // Takes over a clause reference the caller has added.
  explicit ClauseHyp(Clause* c) : clause(c) {}
  ~ClauseHyp() override { dpll::release(clause); }

  Clause* clause;
};

// Leaf: the one-literal clause of an assumption or activation literal.
class AssumptionHyp : public ClauseHyp {
 public:
  using ClauseHyp::ClauseHyp;
};

// The theory's justification of a theory conflict, implication or lemma.
class TheoryProof : public drvk::proof::Proof {
 public:
  TheoryProof(TheorySolver* s, drvk::proof::Proof* p) : solver(s), proof(p) {}
  ~TheoryProof() override {
    if (proof != nullptr) proof->release();
  }

  TheorySolver* solver;
  drvk::proof::Proof* proof;
};

// Leaf: a theory clause with its theory proof (one reference of each).
class TheoryLemma : public drvk::proof::Proof {
 public:
  TheoryLemma(Clause* c, TheoryProof* p) : clause(c), theory_proof(p) {}
  ~TheoryLemma() override {
    dpll::release(clause);
    if (theory_proof != nullptr) theory_proof->release();
  }

  Clause* clause;
  TheoryProof* theory_proof;
};

// Inner node: starting from the clause proved by `start`, resolve in order
// with each step's clause on its pivot; the current clause contains the
// pivot's negation and the step's clause the pivot.
class BooleanResolutionChain : public drvk::proof::Proof {
 public:
  // Takes over one reference of `s`.
  explicit BooleanResolutionChain(drvk::proof::Proof* s) : start(s) {}
  ~BooleanResolutionChain() override {
    if (start != nullptr) start->release();
    for (auto& st : steps) st.second->release();
  }

  // Takes over one reference of `p`.
  void add_to_chain(Lit pivot, drvk::proof::Proof* p) {
    steps.emplace_back(pivot, p);
  }

  // This chain when it has steps; otherwise its start (with a new
  // reference) after releasing the chain.
  drvk::proof::Proof* finish() {
    if (!steps.empty()) return this;
    drvk::proof::Proof* s = start;
    s->retain();
    release();
    return s;
  }

  drvk::proof::Proof* start;
  std::vector<std::pair<Lit, drvk::proof::Proof*>> steps;
};

}  // namespace drvk::dpll::proof

namespace drvk::proof {

// Leaf: a clause that an all-SAT hook added.
class AllSatNewClause : public dpll::proof::ClauseHyp {
 public:
  using ClauseHyp::ClauseHyp;
};

}  // namespace drvk::proof
