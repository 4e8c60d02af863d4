#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/lit.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/termvisitor.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/exception.h"

namespace drvk {

class FpBvDpllCombination;

class Term_;
class Symbol;
class TermManager;
class DpllSolver;
class Logger;
class TerminationTest;
class PolarityChecker;
class ProofManager;
class ExternalProof;
class TheorySolver;
class TheoryEqPropagator;
class CardinalityChecker;
class EufSolverInterface;
class TManagerModelComputer;
class TheoryEq;
namespace proof {
class Proof;
class TheoryCombinationChain;
}  // namespace proof
namespace opt {
class OptSearch;
}
namespace dpll::proof {
class TheoryProof;
}
namespace itp {
class AtomClassifier;
class TheoryAtomClassifier;
class EqItpMap;
}  // namespace itp

// The one object through which the SAT engine reaches the theory solvers.
// It owns every solver (EUF, LA, BV, FP, arrays, NA at indices 0 to 5),
// routes atoms and assigned literals to the solvers interested in them,
// runs their checks in index order, translates conflicts, implications and
// lemmas into SAT literals, and answers model values and proofs.
//
// The SAT engine calls the virtual operations only; a manager built with the
// default constructor has no solvers and stands for a manager without
// theories (the SAT engine's tests derive their doubles from it).
class TheoryManager {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  using Stats = std::vector<
      std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

  // Per-solver counters.
  struct TSBasicStats {
    std::uint64_t total_calls = 0;
    std::uint64_t complete_calls = 0;
    std::uint64_t conflicts = 0;
    std::uint64_t implications = 0;
    std::uint64_t explanations = 0;
  };

  // A live lemma: its solver (null for the cardinality checker) and the
  // solver's data.
  struct TLemmaInfo {
    TheorySolver* solver = nullptr;
    void* data = nullptr;
  };

  static constexpr std::size_t EUF = 0, LA = 1, BV = 2, FP = 3, ARR = 4, NA = 5;

  TheoryManager(Configuration::Theory* config, TermManager* mgr,
                DpllSolver* dpll);
  TheoryManager(const TheoryManager&) = delete;
  TheoryManager& operator=(const TheoryManager&) = delete;
  virtual ~TheoryManager();

  // Bit v is clear exactly when SAT variable v stands for a theory atom; a
  // variable beyond the end stands for none.
  std::vector<bool> non_theory_vars;
  bool is_theory_var(int v) const {
    return static_cast<std::size_t>(v) < non_theory_vars.size() &&
           !non_theory_vars[v];
  }

  // --- registry and wiring ---
  // The first enabled solver of that name, or null.
  TheorySolver* get_tsolver(const char* name) const;
  TheorySolver* get_solver(std::size_t i) const { return solvers[i]; }
  bool is_enabled(std::size_t i) const {
    return i < enabled.size() && enabled[i] != 0;
  }
  std::size_t num_solvers() const { return solvers.size(); }
  EufSolverInterface* get_euf_solver() const;
  CardinalityChecker* get_cardinality_checker() const {
    return cardinality_checker;
  }
  TheoryEqPropagator* get_eq_propagator() const { return eq_propagator; }
  void set_logger(Logger* l);
  void set_termination_test(const TerminationTest* t);
  void set_polarity_checker(PolarityChecker* p);
  void set_classifier(itp::AtomClassifier* c);
  // A log line of section "TMANAGER", started with "TMANAGER - ".
  Logger& log(int level);

  // --- atoms, levels and backtrack points ---
  virtual void tell_atom(const Term_* t, int var);
  // Called for the newest variable first.
  virtual void retract_atom(const Term_* t, int var);
  virtual void new_decision_level();
  virtual void cancel_until(int level);
  virtual void push_backtrack_point();
  virtual void pop_backtrack_point();

  // --- checks and conflicts ---
  // Passes an assigned literal to the solvers interested in its atom, unless
  // `filter` and the ghost or pure test drop it.
  virtual void do_assume(dpll::Lit l, bool filter);
  virtual void check_approx();
  virtual void check_complete();
  virtual bool conflict() const { return conflict_solver != -1; }
  // Literals that are all true on the trail and jointly inconsistent.
  virtual void get_conflict(std::vector<dpll::Lit>& out);
  virtual dpll::proof::TheoryProof* get_conflict_proof();

  // --- implications ---
  // lit_Undef when none is left.
  virtual dpll::Lit get_next_implied();
  // True literals that imply `l`, for a literal get_next_implied returned.
  virtual bool get_explanation(dpll::Lit l, bool required,
                               std::vector<dpll::Lit>& out);
  virtual dpll::proof::TheoryProof* get_implied_proof(dpll::Lit l);

  // --- lemmas ---
  virtual bool has_lemmas();
  // The lemma's id; `keep`: tell the ghost filter; `permanent`: keep the
  // clause among the problem clauses.
  virtual unsigned get_lemma(std::vector<dpll::Lit>& out, bool* keep,
                             bool* permanent);
  virtual dpll::proof::TheoryProof* get_lemma_proof(unsigned id);
  virtual void retract_lemma(unsigned id);

  // --- final check and models ---
  // On a full Boolean model: a level to backtrack to, or -1.
  virtual int boolean_model_found();
  virtual void build_model();
  // With `keep_repair`, the cardinality repair stays for the next build: the
  // array model computer builds within the final check, before the SAT
  // engine builds the model it hands out.
  void build_model(bool keep_repair);
  void do_build_model();
  // The model that the last Boolean model's cardinality check would have
  // built, for a SAT engine that reads it without calling build_model.
  void build_deferred_model();
  // The value of `t`; `t` itself when no solver knows it.
  const Term_* get_model_value(const Term_* t);
  // The value from the solvers other than EUF; null when none.
  const Term_* do_get_model_value(const Term_* t);

  // --- proofs, interpolation, statistics ---
  ExternalProof* get_external_proof(ProofManager* pm,
                                    dpll::proof::TheoryProof* tp);
  const Term_* get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                      dpll::proof::TheoryProof* tp);
  std::pair<dpll::proof::TheoryProof*, dpll::proof::TheoryProof*>
  split_mixed_proof(itp::TheoryAtomClassifier* c, dpll::proof::TheoryProof* tp,
                    itp::EqItpMap& map);
  // A chain split into one over A-side equalities (each mixed link replaced
  // by its A half) and one over the B halves, null when the start proof
  // needs no B part. `map` gains the splits made on the way.
  std::pair<proof::Proof*, proof::Proof*> split_theory_combination_mixed_proof(
      itp::TheoryAtomClassifier* c, proof::TheoryCombinationChain* chain,
      itp::EqItpMap& map);
  // The start proof's interpolant, conjoined with the interpolants of the
  // B-coloured links and disjoined with those of the A-coloured ones.
  const Term_* get_theory_combination_interpolant(
      itp::TheoryAtomClassifier* c, proof::TheoryCombinationChain* chain);
  Stats get_stats() const;

  // --- optimisation hooks ---
  virtual bool optimization_set(opt::OptSearch* s) {
    (void)s;
    return false;
  }
  virtual void optimization_unset() {}
  virtual void optimization_is_sat(
      std::vector<opt::OptSearch*>::iterator first,
      std::vector<opt::OptSearch*>::iterator last) {
    (void)first;
    (void)last;
  }

  // Writes the theory step (¬implied ∧ lits, or ¬lits for a clause) as an
  // SMT-LIB 2 file "tlemma_<n>.smt2"; only when lemma dumping is on.
  void dump_tlemma(TheoryLit implied, const std::vector<TheoryLit>& lits,
                   bool is_clause);

  // Owner groups of a term: bit 0 the EUF group, bit 1 the others.
  struct TSolverIndexSet {
    std::uint16_t mask = 0;
    std::uint16_t count = 0;
  };
  // One entry of the undo trail of theory-combination information.
  struct TCombUndoFrame {
    enum Kind : std::uint8_t {
      ATOM_MARK = 0,
      ADD_INTERFACE_TERM = 1,
      ADD_OWNER = 2,
      ADD_ARG_POS = 3,
      ADD_CONST_EQ = 4,
    };
    Kind kind;
    const Term_* term = nullptr;
    const Symbol* symbol = nullptr;
    std::int64_t value = 0;  // variable, owner or argument position
  };
  // Hash and equality of argument positions (symbol, index).
  struct ArgPos_hash_eq {
    std::size_t operator()(const std::pair<const Symbol*, int>& p) const;
    bool operator()(const std::pair<const Symbol*, int>& a,
                    const std::pair<const Symbol*, int>& b) const {
      return a == b;
    }
  };
  using ArgPosSet = hsh::HashSet<std::pair<const Symbol*, int>, ArgPos_hash_eq,
                                 ArgPos_hash_eq>;

  // Interface terms: the terms shared between the EUF group and the other
  // solvers, collected from each new theory atom.
  void update_interface_terms(const Term_* atom);
  void undo_theory_combination_info(const Term_* atom, int var);
  const hsh::HashSet<const Term_*>& get_interface_terms() const {
    return iface_terms;
  }
  // Candidate pairs: (a, b) when the two may be equated, else (null, null).
  std::pair<const Term_*, const Term_*> do_create_interface_equality(
      const Term_* a, const Term_* b);

  // The unordered pairs of distinct candidate terms that may be equated
  // (do_create_interface_equality), each once, with the term met first in
  // the candidate set first. The set must not change during the walk.
  class InterfaceEqIterator {
   public:
    using Pair = std::pair<const Term_*, const Term_*>;
    using SetIter = hsh::HashSet<const Term_*>::const_iterator;

    InterfaceEqIterator(TheoryManager* tm, bool end);
    const Pair& operator*() const { return current; }
    InterfaceEqIterator& operator++() {
      adjust();
      return *this;
    }
    bool operator==(const InterfaceEqIterator& o) const {
      return outer == o.outer && inner == o.inner;
    }
    bool operator!=(const InterfaceEqIterator& o) const {
      return !(*this == o);
    }

   private:
    // Moves to the next admissible pair, or to the end.
    void adjust();

    TheoryManager* tm;
    const hsh::HashSet<const Term_*>* candidates;
    SetIter outer;
    SetIter inner;
    Pair current{nullptr, nullptr};
  };
  InterfaceEqIterator interface_eq_begin() { return {this, false}; }
  InterfaceEqIterator interface_eq_end() { return {this, true}; }
  // Whether members of the EUF classes of a and b occur as the same
  // argument of the same function.
  bool check_same_args(const Term_* a, const Term_* b);
  // Equalities between candidates that another solver's model equates;
  // true when one of them has no SAT variable yet.
  bool get_interface_eqs_model(std::vector<const Term_*>& out,
                               int ignore_groups);
  bool tell_interface_equality_to_classifier(int var, const Term_* e);
  // Gives the canonical equality of `eq` (returned) a side in `c`: by its
  // SAT variable, else by the term status of it or of its arguments.
  const Term_* classify_exchanged_equality(itp::TheoryAtomClassifier* c,
                                           const TheoryEq* eq);
  // Interface-equality generation on a full Boolean model: a level to
  // backtrack to or -1; `created` tells whether atoms were made.
  int generate_interface_equalities(bool* created);

  const TSBasicStats& get_basic_stats(std::size_t i) const { return stats[i]; }

 protected:
  friend class TManagerModelComputer;

  // A manager without solvers, for doubles of the SAT engine's tests.
  TheoryManager();

  TheoryLit tlit_of(dpll::Lit l) const;
  dpll::Lit lit_of(TheoryLit tl) const;
  // `out` becomes the SAT literals of tlit_buf, in order.
  void lits_of_buf(std::vector<dpll::Lit>& out) const;
  // The ghost and pure tests of an assigned literal: true drops it.
  bool filtered_out(dpll::Lit l, TheoryLit tl) const;
  // The interface-term walk of one atom: which owner groups meet in each
  // subterm, recorded on the manager's tables and its undo trail.
  class InterfaceTermDetector {
   public:
    explicit InterfaceTermDetector(TheoryManager* tm) : tm(tm) {}
    // Starts a walk: empties the walk's lists, marks the trail, and refills
    // the groups from the enabled solvers.
    void init();
    // The visitor callback: 2 descends into the arguments, 1 skips them.
    int visit(const Term_* t, bool pre);
    // Lets ownership flow across constant equalities, along chains of any
    // length.
    void update_const_eqs();

    TheoryManager* tm;
    // Terms that became interface terms in this walk, in discovery order.
    std::vector<const Term_*> new_terms;
    std::vector<const Term_*> walk_const_eqs;
    std::size_t trail_mark = 0;
    // Group 0: the EUF extensions; group 1: the other solvers.
    std::vector<TheorySolver*> groups[2];
    // Skip the terms that a live walk visited: see `walked`.
    bool prune = false;

   private:
    bool as_constant(const Term_* t);
    // The first solver of the group that accepts `t`, or null.
    TheorySolver* accepting(int group, const Term_* t) {
      if (keep_accepted) {
        const unsigned k = known_answer(group, t);
        if (k != 0) return k == 1 ? nullptr : groups[group][k - 2];
      }
      return ask_group(group, t);
    }
    // The kept answer of the group for `t` (see `accepted`), or 0.
    unsigned known_answer(int group, const Term_* t) const {
      const std::uint64_t head = t->get_symbol()->get_id();
      if (head < accepted_by_head.size()) {
        const unsigned k = accepted_by_head[head] >> 4 * group & 15;
        if (k != 0) return k;
      }
      const std::uint64_t id = t->get_id();
      return id < accepted.size() ? accepted[id] >> 4 * group & 15 : 0;
    }
    TheorySolver* ask_group(int group, const Term_* t);
    // Whether a term is alien to a solver depends on the term alone, so the
    // answer of each group is kept by term id while the groups stay the
    // same, group g in bits 4g to 4g + 3: 0 not asked, 1 no solver, k + 2
    // the group's k-th solver. Not kept when the solvers log their answers.
    std::vector<std::uint8_t> accepted;
    // The same by head symbol id, for the terms that are not equalities
    // whose answer came from solvers that decide by the head alone: the
    // first `by_head[g]` solvers of group g.
    std::vector<std::uint8_t> accepted_by_head;
    std::size_t by_head[2] = {0, 0};
    std::vector<TheorySolver*> new_groups[2];  // scratch of init()
    // What the walk asks of a head symbol, by symbol id: `head_known` once
    // filled, with the recognisers that hold.
    enum HeadKind : std::uint8_t {
      head_known = 1,
      head_equality = 2,
      head_ite = 4,
      head_constant_like = 8
    };
    std::vector<std::uint8_t> heads;
    std::uint8_t head_kind(const Symbol* s) {
      const std::uint64_t id = s->get_id();
      return id < heads.size() && heads[id] != 0 ? heads[id]
                                                 : fill_head_kind(s);
    }
    std::uint8_t fill_head_kind(const Symbol* s);

   public:
    // The walk when `prune` is set: the same visits in the same order as the
    // term visitor's, without entering a walked term at all.
    void walk_pruned(const Term_* atom);

   private:
    std::vector<const Term_*> stack;
    bool keep_accepted = false;
    // The walk logs at level 4.
    bool verbose = false;
    void add_interface_term(const Term_* t);
    // Sets the owner bit; the number of owners after.
    int add_owner(const Term_* t, int bit) {
      const std::uint64_t id = t->get_id();
      if (prune && id < walk_owners.size() && (walk_owners[id] >> bit & 1) != 0)
        return std::popcount(walk_owners[id]);
      return set_owner(t, bit);
    }
    // add_owner through `term_owners`.
    int set_owner(const Term_* t, int bit);

   public:
    // The owner bits of `term_owners` by term id, kept while only walks set
    // them (`owners_outside_walks` is clear): a pruned walk tests a bit that
    // is set already without a lookup.
    std::vector<std::uint8_t> walk_owners;

   private:
    void add_const_eq(const Term_* e);
  };
  // The candidates in set order, and the admissible pairs of them.
  void note_both_polarities(const Term_* e);
  // Starts a scan of the pairs of `cand_vec`: the argument positions of
  // each candidate's EUF class are gathered when a pair first needs them,
  // and `same_args_at(i, j)` answers check_same_args for candidates i and j.
  void reset_candidate_args();
  bool same_args_at(std::size_t i, std::size_t j);
  bool scan_interface_pairs(std::vector<const Term_*>& out, int ignore_groups);
  bool add_selected_pair(std::vector<const Term_*>& out, const Term_* a,
                         const Term_* b, int ignore_groups, bool* found);

  Configuration::Theory* config = nullptr;
  TermManager* mgr = nullptr;
  DpllSolver* dpll = nullptr;
  Logger* logger = nullptr;
  bool owns_logger = false;
  const TerminationTest* termination_test = nullptr;
  PolarityChecker* polarity_checker = nullptr;
  TheoryEqPropagator* eq_propagator = nullptr;
  std::vector<TheorySolver*> solvers;
  std::vector<std::uint8_t> enabled;
  // Per SAT variable, bit i: solver i took the variable's atom.
  std::vector<std::uint32_t> atom_solvers;
  int conflict_solver = -1;
  std::vector<TheoryLit> tlit_buf;
  std::uint64_t implied_cursor = 0;
  hsh::HashMap<TheoryLit, std::uint64_t> implied_by;
  std::uint32_t next_lemma_id = 1;
  std::vector<std::uint32_t> free_lemma_ids;
  TheorySolver* lemma_solver = nullptr;
  hsh::HashMap<std::uint64_t, TLemmaInfo> lemmas;
  int tlemma_counter = 1;
  hsh::HashSet<const Term_*> iface_terms;
  hsh::HashSet<int> ie_vars;
  bool creating_ie = false;
  bool dirty = true;
  // A Boolean model whose theory model was left to build_deferred_model.
  bool model_deferred = false;
  // The terms visited by the interface-term walks of the told atoms, in
  // visit order, with the length of the list at each atom's mark. While
  // only walks set owner bits, a term's count reaches 2 only where it is
  // made an interface term, so visiting a walked term again changes
  // nothing and its sub-terms are skipped. `walked` is by term id.
  std::vector<std::uint8_t> walked;
  std::vector<const Term_*> walked_trail;
  std::vector<std::size_t> walked_marks;
  // The model computer set an owner bit outside a walk.
  bool owners_outside_walks = false;
  std::uint64_t ie_batch_limit = 0;
  std::vector<TCombUndoFrame> tcomb_trail;
  hsh::HashSet<const Term_*> candidate_terms;
  hsh::HashMap<const Term_*, TSolverIndexSet> term_owners;
  hsh::HashMap<const Term_*, ArgPosSet> arg_positions;
  // Of one scan: the candidates in set order; per candidate its ids of
  // (symbol, position) pairs, ascending, in `cand_arg_ids`, and a mask with
  // bit id % 64 of each, exact while there are at most 64 ids.
  struct CandidateArgs {
    std::uint64_t mask = 0;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool done = false;
  };
  const CandidateArgs& candidate_args(std::size_t i);
  std::vector<const Term_*> cand_vec;
  std::vector<CandidateArgs> cand_args;
  std::vector<std::uint32_t> cand_arg_ids;
  hsh::HashMap<std::pair<const Symbol*, int>, std::uint32_t, ArgPos_hash_eq,
               ArgPos_hash_eq>
      arg_ids;
  // The positions by id, and per id the last candidate that had it.
  std::vector<std::pair<const Symbol*, int>> arg_id_keys;
  std::vector<std::uint32_t> arg_id_stamp;
  std::uint32_t arg_id(const std::pair<const Symbol*, int>& pos);
  // The lists of candidate indices by model value of the model-based
  // selection, kept between calls; the first `value_lists_used` are live.
  std::vector<std::vector<std::uint32_t>> value_lists;
  std::size_t value_lists_used = 0;
  hsh::HashMap<const Term_*, std::size_t> value_index;
  // Per candidate of that selection: its congruence class and its value
  // under the solver being compared; the first candidate of each class met.
  std::vector<const Term_*> cand_class;
  std::vector<const Term_*> cand_value;
  hsh::HashMap<const Term_*, std::uint32_t> class_anchor;
  // Classes already met in one value list: the list's stamp.
  hsh::HashMap<const Term_*, std::uint64_t> class_seen;
  std::uint64_t class_stamp = 0;
  hsh::HashSet<const Term_*> const_eqs;
  hsh::HashMap<const Term_*, hsh::HashSet<const Term_*>> const_eqs_by_constant;
  InterfaceTermDetector iface_detector{this};
  // Visits each distinct subterm once per walk, with its own marks.
  TermVisitor<InterfaceTermDetector> iface_visitor{&iface_detector, true};
  std::vector<TSBasicStats> stats;
  std::uint64_t necessary_ie_count = 0;
  std::uint64_t extra_ie_count = 0;
  itp::AtomClassifier* classifier = nullptr;
  CardinalityChecker* cardinality_checker = nullptr;
  // Shared bit-vector and floating-point terms; null unless both theories
  // and "theory.fp.bv_combination_enabled" are on.
  FpBvDpllCombination* fpbv_combination = nullptr;
  TManagerModelComputer* arr_model_computer = nullptr;
};

}  // namespace drvk
