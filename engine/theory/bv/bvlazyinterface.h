#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/lit.h"
#include "engine/proofs/proof.h"
#include "engine/terms/hashmap.h"
#include "engine/theory/bv/atommap.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/fp/fpsolverinterface.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

class DpllSolver;
class TermManager;
namespace opt {
class OptDpllSolver;
}

namespace bv::lazy {

// Feeds the clauses of the bit-blaster to the lazy solver's inner engine;
// it shares no variable with Boolean terms.
class Interpolator;

class LazyClauseSink : public ClauseSink {
 public:
  explicit LazyClauseSink(DpllSolver* dpll) : dpll_(dpll) {}

  BvLit new_atom() override;
  bool get_proxy(const Term_* t, BvLit* out) override;
  void add_clause() override;
  std::uint64_t num_clauses() const { return count_; }

 private:
  DpllSolver* dpll_;
  std::vector<dpll::Lit> scratch_;
  std::uint64_t count_ = 0;
};

// The conflict of a failed check, as it stood when the proof was made.
class BvProof : public proof::Proof {
 public:
  explicit BvProof(std::vector<TheoryLit> lits) : conflict(std::move(lits)) {}
  std::vector<TheoryLit> conflict;
};

// Decides bit-vector constraints in an inner SAT engine of its own. Every
// atom is bit-blasted into the inner engine when it is told; the main
// engine's values arrive as assumptions on a trail that follows its decision
// levels, and a complete check solves the inner engine under them. The
// failing assumptions, with every assumed equality replaced by its
// explanation, are the theory conflict. Nothing is implied and no lemma is
// made; model values are read off the inner engine's last model.
class LazyBVSolverInterface : public TheorySolver, public FpBvCombListener {
 public:
  LazyBVSolverInterface(Configuration::Theory::Bv* config, TermManager* mgr);
  ~LazyBVSolverInterface() override;

  const char* get_name() const override { return "bv"; }
  void set_logger(Logger* l) override;
  void set_logger(Logger* l, const char* name);
  void set_termination_test(const TerminationTest* t) override;

  TellResult tell_atom(const Term_* atom) override;
  void retract_atom(const Term_* atom) override;
  void new_decision_level() override;
  void cancel_until(int level) override;
  void push_backtrack_point() override;
  void pop_backtrack_point() override;

  bool assume(TheoryLit lit) override;
  bool assume(TheoryEq* eq) override;
  bool receives_eqs_of(const Type* t) const override;
  bool check(bool approx) override;
  void get_conflict(std::vector<TheoryLit>& out) override;
  proof::Proof* get_conflict_proof() override;

  void build_model() override {}
  const Term_* get_model_value(const Term_* t) override;
  void build_abstract_model() override {}
  lbool equal_in_model(const Term_* a, const Term_* b) override;
  bool is_alien(const Term_* t) override;
  void notify_interface_term(const Term_* t) override;
  Stats get_stats() const override;
  ExternalProof* get_external_proof(ProofManager* pm, proof::Proof* p) override;
  const Term_* get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                      proof::Proof* p) override;
  std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier* c, proof::Proof* p,
      itp::EqItpMap& map) override;
  // Made by the first interpolation request, with the mode and proof
  // simplification of that moment.
  Interpolator* get_interpolator();
  bool optimization_set(opt::OptSearch* s) override;
  bool optimization_unset() override { return true; }

  // The floating-point link: only the combination itself is accepted.
  void set_fp_bv_combination(FpBvCombination* c) override;
  void fp_bv_comb_notify_tell(const Term_* t) override;
  bool fp_bv_comb_get_bits(const Term_* t, std::vector<BvLit>& out) override;

  void set_handle_boolean_connectives(bool on) { handle_bool_ = on; }
  bool should_handle(const Term_* t) const;
  // Bit-blasts `t` and records it, giving it a fresh proxy when its
  // literal already stands for another atom.
  void do_tell_atom(const Term_* t);
  // Tells `t` and makes it hold for good in the inner engine.
  void tell_unlabeled_atom(const Term_* t);
  const Term_* do_get_model_value(const Term_* t, bool evaluate);
  const Term_* evaluate_with_current_model(const Term_* t);

  Logger* get_logger() const { return logger; }
  const AtomMap& get_atom_map() const { return atoms_; }
  WordClausifierInterface* get_bit_blaster() const { return bb_; }
  DpllSolver* get_inner_engine() const;

 private:
  bool proofs_on() const;
  bool log_on(int level) const;
  Logger& log(int level) const;
  dpll::Lit inner_lit(BvLit b) const {
    return b < 0 ? dpll::Lit(-b - 2, true) : dpll::Lit(b - 2, false);
  }
  // Adds the literal of `l` to the assumptions; false when `l` is false by
  // construction (it is then the conflict).
  bool add_assumption(TheoryLit l);
  void read_final_conflict();

  Configuration::Theory::Bv* config_;
  WordClausifierInterface* bb_ = nullptr;
  LazyClauseSink* sink_ = nullptr;
  AtomMap atoms_;
  std::vector<const Term_*> retold_;
  std::vector<TheoryLit> trail_;
  std::vector<std::size_t> level_marks_;
  Configuration inner_config_;
  opt::OptDpllSolver* inner_ = nullptr;
  std::vector<dpll::Lit> assumptions_;
  std::vector<TheoryLit> conflict_;
  TheoryEq* conflict_eq_ = nullptr;
  proof::Proof* conflict_proof_ = nullptr;
  hsh::HashMap<TheoryLit, TheoryEq*> eq_map_;
  std::vector<TheoryEq*> eq_copies_;
  bool interface_ = false;
  const Term_* interface_marker_ = nullptr;
  const Term_* last_told_ = nullptr;
  bool handle_bool_ = false;
  std::string name_ = "BV";
  Interpolator* interpolator_ = nullptr;
  std::vector<TheoryLit> scratch_;
};

}  // namespace bv::lazy
}  // namespace drvk
