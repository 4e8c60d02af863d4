#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufsolver.h"
#include "engine/theory/theorylit.h"
#include "engine/theory/theorysolver.h"

namespace drvk {
class EufSolverInterface;
class Logger;
class TerminationTest;
namespace proof {
class Proof;
}
namespace itp {
class AtomClassifier;
}

namespace arr {

class ModelComputer;
class ModelBuilder;

// Arrays by lemmas on demand. At each complete check the engine evaluates
// every registered read in the model of the other theories and propagates it
// through the arrays that must agree with it: down from a write to its base,
// up from an array to the writes over it, and across the asserted array
// equalities (kept in a private congruence engine). Two reads that meet at
// one array with equal index values and different values, or a read of a
// constant array that differs from its element, give a refinement lemma
// built from the two propagation paths. Write lemmas and extensionality
// lemmas (over a fresh witness index per array equality) are handed out as
// their terms are registered. Only a conflict of the engine's own EUF solver
// (when the EUF theory is off) is reported as a conflict.
class ArraySolverLOD {
 public:
  enum Kind : std::int32_t { DOWN = 0, UP = 1, EQ = 2, INIT = 3 };

  // One step of a read's propagation: `read` has reached `current` from
  // `prev` (null for a start). An asserted array equality waiting in the
  // queue has the atom as `read` and no arrays.
  struct ToCheck {
    const Term_* read = nullptr;
    const Term_* current = nullptr;
    const Term_* prev = nullptr;
    Kind kind = INIT;
    std::string to_str() const;
  };

  ArraySolverLOD(Configuration::Theory::Arr* config, TermManager* mgr,
                 EufSolverInterface* euf);
  ArraySolverLOD(const ArraySolverLOD&) = delete;
  ArraySolverLOD& operator=(const ArraySolverLOD&) = delete;
  ~ArraySolverLOD();

  void set_logger(Logger* l);
  void set_termination_test(const TerminationTest* t) { termination_test = t; }
  void set_model_computer(ModelComputer* mc) { model_computer = mc; }
  void set_classifier(itp::AtomClassifier* c) { classifier = c; }
  void set_only_local_lemmas(bool b) { only_local_lemmas = b; }

  TellResult tell_atom(const Term_* atom);
  void retract_atom(const Term_* atom);
  bool assume(TheoryLit l);
  void new_decision_level();
  void cancel_until(int level);
  void push_backtrack_point();
  void pop_backtrack_point();
  // False only for a conflict of the engine's own EUF solver.
  bool check(bool approx);
  void get_conflict(std::vector<TheoryLit>& out);
  bool has_lemmas() const;
  // Requires has_lemmas(): write lemmas first, then extensionality, then
  // refinement lemmas.
  LemmaRecord get_lemma(std::vector<TheoryLit>& out);
  // The proof of the last lemma handed out (one reference for the caller),
  // then null; the key is not needed.
  proof::Proof* get_lemma_proof(void* key);
  void set_lemma_proof(proof::Proof* p);
  void retract_lemma(void* key) { (void)key; }
  void build_model();
  const Term_* get_model_value(const Term_* t);
  TheorySolver::Stats get_stats() const;

  // Registration of one term of `atom`, after its arguments.
  bool do_tell_array_term(const Term_* t, const Term_* atom);
  void do_remove_array_term(const Term_* t, const Term_* atom);

 private:
  // What an `ArrTermVisitor` does with the array terms of its atom.
  enum ArrVisitMode : std::int32_t { ARR_VISIT_TELL = 0, ARR_VISIT_REMOVE = 1 };
  class ArrTermVisitor;
  // Orders reads by ascending level in `levels` (a read without an entry
  // gets level 0), equal levels by ascending term identifier. No level (-1)
  // sorts before every level.
  struct TermLevelLt {
    hsh::HashMap<const Term_*, std::int32_t>* levels;
    bool operator()(const Term_* a, const Term_* b) const;
    // The same order over reads paired with their looked-up levels.
    bool operator()(const std::pair<std::int32_t, const Term_*>& x,
                    const std::pair<std::int32_t, const Term_*>& y) const;
  };

  Logger& log(int level);
  bool is_array_type(const Type* t) const;
  bool is_array_equality(const Term_* t) const;
  bool proofs_on() const;
  // The witness constant of an array equality: ".array_witness<id>" while
  // no other symbol holds that name, else a fresh name; always the same for
  // one atom.
  const Term_* make_witness_index(const Type* index_type, const Term_* atom);
  bool is_witness_read(const Term_* r, const Term_* w) const;
  bool build_internal_model();
  const Term_* compute_model_value(const Term_* t);
  const Term_* value(const Term_* t) { return compute_model_value(t); }
  void log_lits(Logger& lg, const std::vector<TheoryLit>& lits);

  // The check and the lemmas it builds.
  void assign_term_levels(const std::vector<const Term_*>& terms);
  bool check_queue();
  void conflict_init_status(const Term_* t1, const Term_* t2);
  void conflict_add_reason(const ToCheck& x, const Term_* i, const Term_* j);
  void conflict_add_index_equality(const Term_* j, const Term_* i);
  void conflict_add_index_disequality(const Term_* k, const Term_* i,
                                      const Term_* j);
  void conflict_add_array_equalities(const std::vector<const Term_*>& atoms);
  void conflict_add_read_equality(const Term_* r1, const Term_* r2);
  // Appends a literal unless the lemma holds it already.
  void add_lit(TheoryLit l);
  void finish_lemma();
  // Narrows the lemma's groups by those of `atom`; false when none is left.
  bool narrow_groups(const Term_* atom);
  std::size_t shared_groups(const Term_* atom) const;
  void read_every_index(const Term_* k, const Term_* m);
  void linked_default_lemmas();
  void shared_base_lemmas(const std::vector<std::array<const Term_*, 3>>& loose);
  // Registers the equality of two function arguments of different classes
  // that the array model would give one value, so that its extensionality
  // lemma makes them differ; true when it did.
  bool separate_function_args();

  Configuration::Theory::Arr* config;
  TermManager* mgr;
  ModelComputer* model_computer = nullptr;
  Logger* logger;
  bool own_logger = true;
  const TerminationTest* termination_test = nullptr;
  hsh::HashMap<const Term_*, hsh::HashMap<const Term_*, ToCheck>> read_table;
  hsh::HashMap<const Term_*, hsh::HashSet<const Term_*>> write_parents;
  hsh::HashMap<const Term_*, const Term_*> witness_reads;
  hsh::HashMap<const Term_*, hsh::HashSet<const Term_*>> read_parents;
  std::vector<const Term_*> read_list;
  hsh::HashMap<const Term_*, const Term_*> writes;
  std::vector<const Term_*> pending_writes;
  hsh::HashSet<const Term_*> array_eqs;
  hsh::HashMap<const Term_*, const Term_*> model_values;
  std::vector<bool> eval_visited;
  hsh::HashSet<const Term_*> index_eqs;
  hsh::HashSet<const Term_*> told_atoms;
  // Marks of the atom walks, kept between walks (each walk clears its own).
  std::vector<bool> atom_marks;
  hsh::HashMap<const Term_*, std::uint64_t> const_count;
  hsh::HashMap<const Term_*, const Term_*> const_base;
  hsh::HashMap<const Term_*, std::int32_t> levels;
  std::vector<std::pair<const Term_*, const Term_*>> pending_ext;
  std::vector<TheoryLit> trail;
  std::uint64_t num_levels = 0;
  std::deque<ToCheck> queue;
  Configuration euf_config;
  EufSolverInterface* euf;
  bool own_euf = false;
  euf::Solver local_euf;
  std::vector<TheoryLit> lemma;
  std::vector<const Term_*> reasons;
  std::deque<std::vector<TheoryLit>> refinement_lemmas;
  std::int32_t lemma_status = 0;
  hsh::HashSet<int> lemma_groups;
  std::uint64_t next_lemma_id = 1;
  ModelBuilder* model_builder = nullptr;
  itp::AtomClassifier* classifier = nullptr;
  bool only_local_lemmas = false;
  proof::Proof* lemma_proof = nullptr;
  std::uint64_t num_write_lemmas = 0;
  std::uint64_t num_ext_lemmas = 0;
  std::uint64_t num_refinement_lemmas = 0;
  std::uint64_t num_euf_conflicts = 0;
  // The literals of the lemma being built, so none is added twice.
  hsh::HashSet<TheoryLit> lemma_lits;
  // Arrays that are arguments of uninterpreted functions, with counts.
  hsh::HashMap<const Term_*, std::uint32_t> function_args;
  // Decision levels of the trail's atoms by term identifier, valid where
  // the stamp is the current one; the reads of a check with their levels.
  std::vector<std::pair<std::uint32_t, std::int32_t>> atom_levels;
  std::uint32_t level_stamp = 0;
  std::vector<std::pair<std::int32_t, const Term_*>> leveled_reads;
  // Witness constants by array equality, kept for the engine's life.
  hsh::HashMap<const Term_*, const Term_*> witnesses;
  // Write and extensionality lemmas handed out while a backtrack point was
  // open, with the sizes of both lists at each open point. Popping the point
  // takes the clauses over its variables away, so the lemmas whose terms are
  // still registered go back to their queues.
  std::vector<const Term_*> handed_writes;
  std::vector<std::pair<const Term_*, const Term_*>> handed_ext;
  std::vector<std::pair<std::size_t, std::size_t>> handed_marks;
};

std::ostream& operator<<(std::ostream& os, const ArraySolverLOD::ToCheck& x);

}  // namespace arr
}  // namespace drvk
