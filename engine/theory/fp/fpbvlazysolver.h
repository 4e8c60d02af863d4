#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/proofs/proof.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/bvlazyinterface.h"
#include "engine/theory/fp/fpbvencoder.h"
#include "engine/theory/fp/fpsolverinterface.h"
#include "engine/theory/fp/fpterms.h"
#include "engine/theory/theorysolver.h"

namespace drvk::fp {

// The floating-point literals of a conflict of the lazy solver.
class FpLazyBvInterpolator;

class FpBvProof : public proof::Proof {
 public:
  std::vector<TheoryLit> lits;
};

// The floating-point solver of "theory.fp.mode" 0: atoms are encoded as
// bit-vector formulas of a private term manager and decided, at each
// complete check, by a private lazy bit-vector solver under the assumed
// floating-point literals. The main SAT engine never sees the bits. It
// takes no part in the link with the bit-vector solver.
class FpBvLazySolver : public TheorySolver, public FpBvCombListener {
 public:
  FpBvLazySolver(Configuration::Theory::Fp* config, TermManager* mgr);
  ~FpBvLazySolver() override;

  void set_logger(Logger* l) override;
  void set_termination_test(const TerminationTest* t) override;

  TellResult tell_atom(const Term_* atom) override;
  void retract_atom(const Term_* atom) override;
  void new_decision_level() override;
  void cancel_until(int level) override;
  void push_backtrack_point() override;
  void pop_backtrack_point() override { bv_->pop_backtrack_point(); }

  bool assume(TheoryLit lit) override;
  bool assume(TheoryEq* eq) override;
  bool receives_eqs_of(const Type* t) const override;
  bool check(bool approx) override;
  void get_conflict(std::vector<TheoryLit>& out) override;
  proof::Proof* get_conflict_proof() override;
  ExternalProof* get_external_proof(ProofManager* pm, proof::Proof* p) override;
  const Term_* get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                      proof::Proof* p) override;
  std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier* c, proof::Proof* p,
      itp::EqItpMap& map) override;

  void build_model() override { bv_->build_model(); }
  const Term_* get_model_value(const Term_* t) override;
  void build_abstract_model() override { bv_->build_abstract_model(); }
  lbool equal_in_model(const Term_* a, const Term_* b) override;
  bool is_alien(const Term_* t) override;
  void notify_interface_term(const Term_* t) override;
  Stats get_stats() const override;
  bool optimization_set(opt::OptSearch* s) override {
    (void)s;
    return true;
  }
  bool optimization_unset() override { return true; }

  void set_fp_bv_combination(FpBvCombination* c) override;
  void fp_bv_comb_notify_tell(const Term_* t) override;
  bool fp_bv_comb_get_bits(const Term_* t,
                           std::vector<bv::BvLit>& out) override;

 private:
  bool proofs_on() const;
  bool log_on(int level) const;
  Logger& log(int level) const;
  // Encodes `t` and tells its side conditions to the private solver as one
  // formula that always holds (null when there are none).
  const Term_* encode(const Term_* t);
  void tell_pending();
  void drop_equalities_above(std::size_t n);

  Configuration::Theory::Fp* config_;
  TermManager tm_;
  ValueFolder folder_{&tm_};
  FpBvEncoder enc_;
  bv::lazy::LazyBVSolverInterface* bv_;
  std::deque<const Term_*> pending_;
  std::vector<TheoryLit> assumed_;
  std::vector<std::size_t> marks_;
  std::vector<std::size_t> eq_marks_;
  // Encoded atom to the told atom and its side formula.
  hsh::HashMap<const Term_*, std::pair<const Term_*, const Term_*>> atoms_;
  // Private literal to the assumed literal, for the last check.
  hsh::HashMap<TheoryLit, TheoryLit> by_private_;
  std::vector<TheoryLit> buffer_;
  std::vector<const Term_*> side_;
  TheoryEq* conflict_eq_ = nullptr;
  hsh::HashMap<TheoryLit, TheoryEq*> eq_lits_;
  std::vector<TheoryEq*> eq_copies_;
  bool interface_ = false;
  const Term_* owner_ = nullptr;
  const Term_* last_told_ = nullptr;
  std::uint64_t calls_ = 0;
  proof::Proof* conflict_proof_ = nullptr;
  FpLazyBvInterpolator* interpolator_ = nullptr;
};

}  // namespace drvk::fp
