#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/dpll/lit.h"
#include "engine/proofs/proof.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/termmapper.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/numbers.h"

namespace drvk {

class LaSolverInterface;

namespace na {

using Lemmas = std::vector<std::vector<TheoryLit>>;
using Proofs = std::vector<proof::Proof*>;
using Op = la::LinearTerm::op;

// Values of terms in the current model of the linear abstraction.
class ModelEvaluator {
 public:
  virtual ~ModelEvaluator() = default;
  virtual void reset() = 0;
  virtual bool get_model(const Term_* t, QNumber& value) = 0;
  // The truth of `a op b` in the model, of |a| op |b| with `abs`; undefined
  // when a value is missing.
  virtual lbool cmp_model(const Term_* a, const Term_* b, Op op, bool abs);
};

// The linear solver's model, cached until reset.
class LinearModelEvaluator : public ModelEvaluator {
 public:
  LinearModelEvaluator(TermManager* mgr, LaSolverInterface* la)
      : mgr_(mgr), la_(la) {}
  ~LinearModelEvaluator() override = default;

  void reset() override { cache_.clear(); }
  bool get_model(const Term_* t, QNumber& value) override;

 protected:
  TermManager* mgr_;
  LaSolverInterface* la_;

 private:
  // A term without a rational value maps to false.
  hsh::HashMap<const Term_*, std::pair<bool, QNumber>> cache_;
};

// Lets an embedding caller suppress lemmas for chosen terms.
class AxiomsFilter {
 public:
  virtual ~AxiomsFilter() = default;
  virtual bool operator()(const Term_* t) const {
    (void)t;
    return false;
  }
  virtual bool operator()(const Term_* t1, const Term_* t2) const {
    (void)t1;
    (void)t2;
    return false;
  }
  virtual bool operator()(const Term_* t1, const Term_* t2,
                          const Term_* t3) const {
    (void)t1;
    (void)t2;
    (void)t3;
    return false;
  }
  virtual const Symbol* get_sin_shift_symbol() const { return nullptr; }
};

// Told every lemma the non-linear solver hands out.
class AxiomsListener {
 public:
  virtual ~AxiomsListener() = default;
  virtual void operator()(const std::vector<TheoryLit>& clause) const {
    (void)clause;
  }
};

// The proof of one non-linear lemma: the clause and its rule name.
class NaProof : public proof::Proof {
 public:
  explicit NaProof(std::vector<TheoryLit> clause) : clause(std::move(clause)) {}
  virtual const char* get_external_name() const = 0;

  std::vector<TheoryLit> clause;
};

#define DRVK_NA_PROOF(Name, rule)                                   \
  class Name : public NaProof {                                     \
   public:                                                          \
    using NaProof::NaProof;                                         \
    const char* get_external_name() const override { return rule; } \
  };
DRVK_NA_PROOF(MulSignLemma, "na-mul-sign")
DRVK_NA_PROOF(MulZeroLemma, "na-mul-zero")
DRVK_NA_PROOF(MulNeutralLemma, "na-mul-neutral")
DRVK_NA_PROOF(MulProportionalityLemma, "na-mul-proportionality")
DRVK_NA_PROOF(MulBoundLemma, "na-mul-bound")
DRVK_NA_PROOF(MulTangentLemma, "na-mul-tangent")
DRVK_NA_PROOF(MulMonotonicityLemma, "na-mul-monotonicity")
DRVK_NA_PROOF(ExpLemma, "na-exp")
DRVK_NA_PROOF(SinLemma, "na-sin")
DRVK_NA_PROOF(PiBoundsLemma, "na-pi-bound")
#undef DRVK_NA_PROOF

// Appends `lit` (negated with `negate`) unless it is a constant: false for
// the constant true, whose clause is to be dropped.
bool add_unless_true(TermManager* mgr, std::vector<TheoryLit>& clause,
                     TheoryLit lit, bool negate);
// The line through (a, fa) and (b, fb) as m * x + k; a and b differ.
const Term_* make_secant(TermManager* mgr, const Term_* x, const QNumber& a,
                         const QNumber& fa, const QNumber& b,
                         const QNumber& fb);

// The shared part of the lemma generators: model tests, clause assembly
// and term building.
class AxiomsProvider {
 public:
  AxiomsProvider(TermManager* mgr, ModelEvaluator* evaluator)
      : mgr_(mgr), evaluator_(evaluator) {}

  void set_axioms_filter(AxiomsFilter* filter) { filter_ = filter; }

 protected:
  // a * b, never folded.
  const Term_* make_mul(const Term_* a, const Term_* b);
  const Term_* make_neg(const Term_* t);
  // The literal of `a op b`; null for not-equal.
  TheoryLit make_op(Op op, const Term_* a, const Term_* b);
  lbool cmp(const Term_* a, const Term_* b, Op op) {
    return evaluator_->cmp_model(a, b, op, false);
  }
  // Every value is the one that its flag names or undefined, and at most
  // one is undefined: the model may falsify the clause.
  static bool may_conflict(std::initializer_list<std::pair<lbool, bool>> v);
  static bool may_conflict(lbool r1, lbool r2) {
    return may_conflict({{r1, true}, {r2, false}});
  }

  void begin_lemma(Lemmas& lemmas);
  void lemma_add_lit(TheoryLit lit);
  template <class T>
  void end_lemma(std::size_t& counter, Proofs* proofs) {
    if (open_ != nullptr) {
      ++counter;
      if (proofs != nullptr) proofs->push_back(new T(open_->back()));
    }
    open_ = nullptr;
  }
  // A whole clause at once.
  template <class T>
  std::size_t emit(std::initializer_list<TheoryLit> lits, Lemmas& lemmas,
                   std::size_t& counter, Proofs* proofs) {
    const std::size_t before = lemmas.size();
    begin_lemma(lemmas);
    for (TheoryLit l : lits) lemma_add_lit(l);
    end_lemma<T>(counter, proofs);
    return lemmas.size() - before;
  }

  // Literals: a <= b, a < b, a = b.
  TheoryLit leq(const Term_* a, const Term_* b) {
    return make_op(Op::LE, a, b);
  }
  TheoryLit lt(const Term_* a, const Term_* b) { return make_op(Op::LT, a, b); }
  TheoryLit eq(const Term_* a, const Term_* b) { return make_op(Op::EQ, a, b); }
  const Term_* num(const QNumber& q) { return mgr_->make_number(q); }

  TermManager* mgr_;
  ModelEvaluator* evaluator_;
  AxiomsFilter* filter_ = nullptr;

 private:
  Lemmas* open_ = nullptr;
};

}  // namespace na
}  // namespace drvk
