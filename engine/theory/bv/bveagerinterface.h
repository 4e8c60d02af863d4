#pragma once

#include <deque>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/bv/eagerclausesink.h"
#include "engine/theory/bv/eagereqrelay.h"
#include "engine/theory/fp/fpsolverinterface.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

class DpllSolver;
class TermManager;

namespace bv {

// The bit-blaster that "theory.bv.bit_blast_mode" selects: the word-level
// one for 0, the and-inverter-graph one otherwise.
WordClausifierInterface* make_word_clausifier(
    TermManager* mgr, Configuration::Theory::Bv* config);

// Points `dpll`'s branching at the bits of a bit-vector objective's search
// term, as the options of `config` ask: with "opt.theory.bv.polarity" each
// variable's preferred value and cached phase take the reference value's bit,
// with "opt.theory.bv.branch_preference" the variables are branched on first,
// most significant first. Any other search, or a term without bits, is left
// alone.
void set_objective_preferences(const opt::OptSearch* s,
                               const Configuration::Theory::Bv& config,
                               const WordClausifierInterface& bb,
                               DpllSolver& dpll);

// Raises "unsupported: " with the first floating-point term that `bb` met
// without a link to the floating-point solver: its bits would be free.
void refuse_unlinked_fp_terms(WordClausifierInterface& bb, TermManager* mgr);

namespace eager {

// The default bit-vector solver: every atom is bit-blasted into the main SAT
// engine, the atom's own variable being the output of its circuit, so the
// CDCL search does all bit-level reasoning. What is left here is
// bookkeeping: atoms decided by construction become unit lemmas, equalities
// deduced by other theories become proxy literals implied with the other
// theory's explanation, and model values are read back from the bits.
class EagerBVSolverInterface : public TheorySolver, public FpBvCombListener {
 public:
  EagerBVSolverInterface(Configuration::Theory::Bv* config, TermManager* mgr,
                         DpllSolver* dpll);
  ~EagerBVSolverInterface() override;

  const char* get_name() const override { return "bv"; }
  void set_logger(Logger* l) override;
  void set_termination_test(const TerminationTest* t) override;

  TellResult tell_atom(const Term_* atom) override;
  void retract_atom(const Term_* atom) override;
  void new_decision_level() override { ++level_; }
  void cancel_until(int level) override;
  void push_backtrack_point() override;
  void pop_backtrack_point() override;

  bool assume(TheoryLit lit) override { return TheorySolver::assume(lit); }
  bool assume(TheoryEq* eq) override;
  bool receives_eqs_of(const Type* t) const override;
  bool check(bool approx) override;
  void get_conflict(std::vector<TheoryLit>& out) override;
  TheoryLit get_next_implied() override;
  bool get_explanation(TheoryLit lit, bool required,
                       std::vector<TheoryLit>& out) override;
  bool has_lemmas() override { return !lemmas_.empty(); }
  LemmaRecord get_lemma(std::vector<TheoryLit>& out) override;
  proof::Proof* get_lemma_proof(void* data) override;
  void retract_lemma(void* data) override { (void)data; }

  void build_model() override;
  const Term_* get_model_value(const Term_* t) override;
  std::int32_t get_model_value_hint(const Term_* t) override;
  void hold_model_values(bool on) override;
  // Also drops the values that equal_in_model keeps.
  void build_abstract_model() override;
  // Compares the values of two bit-vector terms under the current
  // assignment. The values read stay until the next build_abstract_model,
  // which the theory manager calls before each scan of interface pairs, so
  // a scan reads each term once.
  lbool equal_in_model(const Term_* a, const Term_* b) override;
  bool is_alien(const Term_* t) override;
  void notify_interface_term(const Term_* t) override;
  bool optimization_set(opt::OptSearch* s) override;
  bool optimization_unset() override { return true; }

  // The floating-point link.
  void set_fp_bv_combination(FpBvCombination* c) override;
  void fp_bv_comb_notify_tell(const Term_* t) override;
  bool fp_bv_comb_get_bits(const Term_* t, std::vector<BvLit>& out) override;

  // Equalities over bit-vector terms and the four comparisons.
  bool should_handle(const Term_* atom) const;

  WordClausifierInterface* get_bit_blaster() const { return bb_; }
  EagerClauseSink* get_sink() { return &sink_; }

 private:
  bool proofs_on() const;
  // The value of `t` for equal_in_model, read once per scan.
  const Term_* scan_value(const Term_* t);
  bool log_on(int level) const;
  Logger& log(int level) const;

  Configuration::Theory::Bv* config_;
  DpllSolver* dpll_;
  WordClausifierInterface* bb_;
  EagerClauseSink sink_;
  EagerEqRelay relay_;
  std::deque<TheoryLit> lemmas_;
  bool interface_ = false;
  const Term_* interface_marker_ = nullptr;
  const Term_* last_told_ = nullptr;
  int level_ = 0;
  // The values of terms without bits, kept while the model is held.
  bool holding_ = false;
  hsh::HashMap<const Term_*, const Term_*> held_;
  // equal_in_model's values since the last build_abstract_model: of the
  // terms compared (null when a term has none) and of their sub-terms.
  hsh::HashMap<const Term_*, const Term_*> scan_roots_;
  hsh::HashMap<const Term_*, const Term_*> scan_values_;
};

}  // namespace eager
}  // namespace bv
}  // namespace drvk
