#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/symboltag.h"
#include "engine/theory/euf/eufsolver.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

namespace euf {
class Interpolator;
}

// The theory solver of equality and uninterpreted functions: drives one
// congruence-closure engine from the SAT search, with dynamic Ackermann
// expansion and model building.
class EufSolverInterface : public TheorySolver {
 public:
  struct DynAckInfo {
    bool done = false;
    std::uint64_t count = 0;
  };
  using TermPairKey = std::pair<const Term_*, const Term_*>;
  struct TermPairHash {
    std::size_t operator()(const TermPairKey& p) const {
      const std::uint64_t a = *reinterpret_cast<const std::uint64_t*>(p.first);
      const std::uint64_t b = *reinterpret_cast<const std::uint64_t*>(p.second);
      return static_cast<std::size_t>(((a << 32) | (a >> 32)) ^ b);
    }
  };

  EufSolverInterface(Configuration::Theory::Euf* config, TermManager* mgr);
  ~EufSolverInterface() override;

  const char* get_name() const override { return "euf"; }
  bool is_euf_extension() const override { return true; }
  void set_logger(Logger* l) override;
  void set_eq_propagator(TheoryEqPropagator* p) override;

  TellResult tell_atom(const Term_* atom) override;
  void retract_atom(const Term_* atom) override;
  void new_decision_level() override;
  void cancel_until(int level) override;
  void push_backtrack_point() override;
  void pop_backtrack_point() override;

  bool assume(TheoryLit lit) override;
  bool assume(TheoryEq* eq) override;
  bool check(bool approx) override;
  void get_conflict(std::vector<TheoryLit>& out) override;
  proof::Proof* get_conflict_proof() override;
  TheoryLit get_next_implied() override;
  bool get_explanation(TheoryLit lit, bool required,
                       std::vector<TheoryLit>& out) override;
  proof::Proof* get_implied_proof(TheoryLit lit) override;

  bool has_lemmas() override;
  LemmaRecord get_lemma(std::vector<TheoryLit>& out) override;
  proof::Proof* get_lemma_proof(void* data) override;
  void retract_lemma(void* data) override;

  void build_model() override {}
  const Term_* get_model_value(const Term_* t) override;
  void build_abstract_model() override {}
  lbool equal_in_model(const Term_* t1, const Term_* t2) override;
  bool is_alien(const Term_* t) override { return is_alien(t, true); }
  bool alien_by_head() const override { return true; }
  Stats get_stats() const override;
  ExternalProof* get_external_proof(ProofManager* pm, proof::Proof* p) override;
  const Term_* get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                      proof::Proof* p) override;
  std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier* c, proof::Proof* p,
      itp::EqItpMap& map) override;

  euf::Solver* get_solver() const { return solver; }
  // Made by the first interpolation request.
  euf::Interpolator* get_interpolator();
  TheoryEq* get_teq(TheoryLit lit) const;
  bool owns_atom(const Term_* t) const;
  bool is_alien(const Term_* t, bool flag) const;
  // The engine's representative of `t`, or `t` when it has no node.
  const Term_* get_representative(const Term_* t) const;
  euf::Solver::class_iterator congruence_class_begin(const Term_* t) const {
    return solver->congruence_class_begin(t);
  }
  euf::Solver::class_iterator congruence_class_end(const Term_* t) const {
    return solver->congruence_class_end(t);
  }

  // Model: every known term takes one chosen term of its class, preferring
  // terms of `relevant`, then constants.
  void build_model(const hsh::HashSet<const Term_*>& relevant);
  // The class recorded for the representative `t`, or null.
  const std::vector<const Term_*>* get_model_congruence_class(
      const Term_* t) const;

  // Dynamic Ackermann expansion.
  void add_dyn_ack_tag(SymbolTag::tag t) { ack_tags.insert(t); }
  void enqueue_dyn_ack_lemmas();
  std::uint64_t make_dyn_ack_lemma(const TermPairKey& p,
                                   std::vector<TheoryLit>& out);
  std::uint64_t new_dyn_ack_id() { return next_lemma_id++; }

 private:
  friend class EufEq;
  Logger& log(int level);
  // Appends the literal of `atom` (negated when `neg`), or the explanation
  // of the other solver's equality it stands for.
  void map_atom(const Term_* atom, bool neg, std::vector<TheoryLit>& out);
  void map_conflict_terms(bool needneg, std::vector<TheoryLit>& out);

  Configuration::Theory::Euf* config;
  euf::Solver* solver;
  euf::EqPropagator* propagator = nullptr;
  std::uint32_t level = 0;
  std::uint32_t bt_points = 0;
  std::vector<const Term_*> conflict_terms;
  euf::EqProof* last_proof = nullptr;
  hsh::HashMap<const Term_*, unsigned long> implied_pos;
  std::deque<TheoryLit> assumptions;
  hsh::HashMap<TheoryLit, TheoryEq*> teqs;
  hsh::HashMap<const Term_*, const Term_*> model_values;
  hsh::HashMap<const Term_*, std::vector<const Term_*>> model_classes;
  std::uint64_t next_lemma_id = 1;
  hsh::HashMap<TermPairKey, DynAckInfo, TermPairHash> ack_info;
  hsh::HashMap<std::uint64_t, TermPairKey> lemma_pairs;
  std::deque<TermPairKey> candidates;
  std::uint64_t active = 0;
  std::vector<TheoryLit> prebuilt;
  std::uint64_t prebuilt_id = 0;
  std::uint64_t generated = 0;
  std::uint64_t deleted = 0;
  hsh::HashSet<SymbolTag::tag> ack_tags;
  euf::Interpolator* interpolator = nullptr;
  // The keys of the two tables from the last build_model, and bits by term
  // identifier of the keys that the current rebuild sets. A rebuild updates
  // the tables in place and erases only the keys it did not set, so most
  // entries keep their nodes.
  std::vector<const Term_*> model_value_keys;
  std::vector<const Term_*> model_class_keys;
  std::vector<std::uint64_t> model_value_marks;
  std::vector<std::uint64_t> model_class_marks;
  std::vector<const Term_*> model_members;
};

}  // namespace drvk
