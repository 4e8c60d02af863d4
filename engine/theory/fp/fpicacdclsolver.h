#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/hashmap.h"
#include "engine/theory/fp/fpdecdepmanager.h"
#include "engine/theory/fp/fpicabduction.h"
#include "engine/theory/fp/fpicp.h"
#include "engine/theory/fp/fpsolverinterface.h"
#include "engine/theory/theorysolver.h"
#include "engine/utils/ieeefloat.h"

namespace drvk::euf {
class Solver;
}

namespace drvk::fp {

// The floating-point solver of "theory.fp.mode" 2: a complete check
// decides the assumed literals by conflict-driven search over intervals of
// IEEE values, learning clauses of bounds; it rebuilds the whole search at
// every check. Symbolic rounding modes get a four-way lemma each, and
// equalities that fix them to a constant fix the propagation's rounding.
class FpIntervalInterpolator;

class FpAcdclSolver : public TheorySolver, public FpBvCombListener {
 public:
  FpAcdclSolver(Configuration::Theory::Fp* config, TermManager* mgr);
  ~FpAcdclSolver() override;

  const char* get_name() const override { return "fp"; }
  TellResult tell_atom(const Term_* atom) override;
  void retract_atom(const Term_* atom) override;
  void new_decision_level() override;
  void cancel_until(int level) override;
  bool assume(TheoryLit lit) override;
  bool assume(TheoryEq* eq) override {
    (void)eq;
    return true;
  }
  bool receives_eqs_of(const Type* t) const override {
    (void)t;
    return false;
  }
  bool check(bool approx) override;
  void get_conflict(std::vector<TheoryLit>& out) override;
  // The proof of the last conflict, when proofs are on; the caller takes
  // over its reference.
  proof::Proof* get_conflict_proof() override;
  proof::Proof* get_lemma_proof(void* data) override;
  ExternalProof* get_external_proof(ProofManager* pm, proof::Proof* p) override;
  const Term_* get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                      proof::Proof* p) override;
  bool has_lemmas() override { return !pending_lemmas_.empty(); }
  LemmaRecord get_lemma(std::vector<TheoryLit>& out) override;
  void retract_lemma(void* data) override { (void)data; }
  const Term_* get_model_value(const Term_* t) override;
  void build_abstract_model() override {}
  lbool equal_in_model(const Term_* a, const Term_* b) override;
  bool is_alien(const Term_* t) override;
  void notify_interface_term(const Term_* t) override;
  void retract_interface_term(const Term_* t) override {
    notify_interface_term(t);
  }
  Stats get_stats() const override;
  std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier* c, proof::Proof* p,
      itp::EqItpMap& map) override;
  bool optimization_set(opt::OptSearch* s) override {
    (void)s;
    return true;
  }
  bool optimization_unset() override { return true; }

  void set_fp_bv_combination(FpBvCombination* c) override { (void)c; }
  void fp_bv_comb_notify_tell(const Term_* t) override;
  bool fp_bv_comb_get_bits(const Term_* t,
                           std::vector<bv::BvLit>& out) override;

  // The search counters of the last check.
  struct SearchStats {
    std::uint64_t decisions = 0;
    std::uint64_t conflicts = 0;
    std::uint64_t propagations = 0;
    std::uint64_t learnts = 0;
    std::uint64_t restarts = 0;
  };

 private:
  class Search;

  bool log_on(int level) const;
  Logger& log(int level) const;
  void collect_symbolic_roundings(const Term_* atom);
  // Whether `lit` equates two rounding modes; `term` and `mode` name the
  // symbolic side and the constant when there is exactly one of each.
  bool is_rounding_eq(TheoryLit lit, const Term_** term,
                      IEEEFloat::rounding_mode* mode) const;
  // The private congruence closure over rounding modes, which knows the
  // four modes to differ: one checkpoint per check, popped by
  // check_rounding_eqs, which is false on a conflict among the asserted
  // rounding equalities (then in conflict_lits_).
  void init_rounding_solver_if_needed();
  void add_rounding_eq(TheoryLit lit);
  bool check_rounding_eqs();
  // The value of `t` under the model, false when it has none.
  bool evaluate(const Term_* t, IEEEFloat& out) const;
  bool rounding_value(const Term_* t, IEEEFloat::rounding_mode& out) const;
  // Whether `lit` holds in the model: l_Undef when it cannot be told.
  lbool holds_in_model(TheoryLit lit) const;
  [[noreturn]] void unimplemented() const;

  Configuration::Theory::Fp* config_;
  std::vector<TheoryLit> assumptions_;
  std::size_t level_count_ = 0;
  lbool status_ = l_Undef;
  std::vector<TheoryLit> conflict_lits_;
  proof::Proof* conflict_proof_ = nullptr;
  FpIntervalInterpolator* interpolator_ = nullptr;
  euf::Solver* rounding_solver_ = nullptr;
  bool rounding_checkpoint_ = false;  // pushed by the check under way
  hsh::HashMap<const Term_*, TheoryLit> asserted_rounding_eqs_;
  hsh::HashMap<const Term_*, IEEEFloat> model_;
  SearchStats search_stats_;
  FpIcp::stats icp_stats_;
  FpIntervalAbductionManager::stats abduction_stats_;
  FpDecDepManager dec_deps_;
  // Symbolic roundings: every one recorded, those each atom brought in,
  // and every one each atom contains.
  hsh::HashSet<const Term_*> symbolic_roundings_;
  hsh::HashMap<const Term_*, std::vector<const Term_*>> rounding_lists_;
  hsh::HashMap<const Term_*, std::vector<const Term_*>> atom_roundings_;
  std::vector<const Term_*> pending_lemmas_;
  hsh::HashMap<const Term_*, TheoryLit> rounding_reasons_;
};

}  // namespace drvk::fp
