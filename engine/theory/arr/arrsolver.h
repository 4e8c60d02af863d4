#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/proofs/proof.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/arr/arrlemmaproofs.h"
#include "engine/theory/theorylit.h"
#include "engine/theory/theorysolver.h"

namespace drvk {
class Logger;
class TerminationTest;
class PolarityChecker;
namespace euf {
class Solver;
}
namespace itp {
class AtomClassifier;
}

namespace arr {

class ModelComputer;
class ModelBuilder;

// The read of `a` at `i`, never rewritten; over a constant array its value.
const Term_* make_read(TermManager* mgr, const Term_* a, const Term_* i);

// Lazy instantiation of the array axioms over the congruence classes of
// the EUF engine: the solver watches the array terms of the told atoms and
// queues, as theory lemmas, the axiom instances that the current classes
// violate (write, constant array, read over write, extensionality). It never
// reports a conflict itself.
class Solver {
 public:
  struct Lemma {
    std::vector<TheoryLit> lits;
    proof::Proof* proof = nullptr;
    const Term_* key = nullptr;
  };
  struct ExtLemma {
    ExtLemma() = default;
    ExtLemma(const Term_* x, const Term_* y);
    const Term_* a = nullptr;
    const Term_* b = nullptr;
    bool operator==(const ExtLemma& o) const { return a == o.a && b == o.b; }
  };
  struct ExtLemma_hash {
    std::size_t operator()(const ExtLemma& e) const;
  };
  struct WriteEdge {
    const Term_* prev = nullptr;
    const Term_* write = nullptr;
    bool to_base = false;
  };
  // One class of the weak-equivalence search: what the search looks at in
  // it, in class order, with the representatives it compares, gathered on
  // the first visit of a search round while the classes stand still; and
  // the edge by which the current search reached it.
  struct ClassView {
    // A read over a member (`index` its index's representative) or a
    // constant array (`index` null); `value` is the representative of the
    // read or of the constant's value.
    struct Found {
      const Term_* term;
      const Term_* index;
      const Term_* value;
      bool is_const;
    };
    // A write edge to the class numbered `to` through `write`, whose index
    // has the representative `index`.
    struct Step {
      std::uint32_t to;
      const Term_* write;
      const Term_* index;
      bool to_base;
    };
    // Each member with the ends of its entries in `found` and `steps`.
    struct Member {
      const Term_* term;
      std::uint32_t found_end;
      std::uint32_t steps_end;
    };
    const Term_* rep = nullptr;
    bool built = false;
    std::vector<Member> members;
    std::vector<Found> found;
    std::vector<Step> steps;
    // Reached by the search numbered `stamp` from class `prev` (none for
    // the start) through `edge`.
    std::uint32_t stamp = 0;
    std::uint32_t prev = 0;
    WriteEdge edge;
  };
  static constexpr std::uint32_t no_view = ~std::uint32_t{0};

  using TermMultiSet = HashMultiSet<const Term_*>;
  using TermSet = hsh::HashSet<const Term_*>;

  Solver(Configuration::Theory::Arr* config, TermManager* mgr,
         euf::Solver* euf);
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;
  ~Solver();

  void set_logger(Logger* l);
  void set_termination_test(const TerminationTest* t) { termination_test = t; }
  void set_polarity_checker(const PolarityChecker* p) { polarity_checker = p; }
  void set_classifier(itp::AtomClassifier* c) { classifier = c; }
  void set_model_computer(ModelComputer* mc) { model_computer = mc; }
  void set_only_local_lemmas(bool b) { only_local_lemmas = b; }
  void set_ready(bool b) { ready = b; }

  Logger& log(int level, const char* section = "ARR");

  bool tell_atom(const Term_* atom);
  bool retract_atom(const Term_* atom);
  // Queues lemmas of at most one kind; always true (consistent).
  bool check(bool approx);
  bool has_lemmas() const { return !lemma_queue.empty(); }
  LemmaRecord get_lemma(std::vector<TheoryLit>& out);
  proof::Proof* get_last_lemma_proof();
  void retract_lemma(const Term_* key);
  bool equal_in_model(const Term_* a, const Term_* b);
  void build_abstract_model();
  void build_model();
  const Term_* get_model_value(const Term_* t);
  TheorySolver::Stats get_stats() const;
  void debug_dump() const;

  // Registration of one term after its children; true when relevant. A
  // term that stays registered (`fresh` or `last` false) is only logged.
  bool do_tell_term(const Term_* t, bool fresh = true);
  bool do_remove_term(const Term_* t, bool last = true);

 private:
  class ArrTermVisitor;

  bool is_array_type(const Type* t) const;
  bool proofs_on() const;
  void poll() const;
  bool add_read(const Term_* a, const Term_* r);
  bool add_write(const Term_* a, const Term_* w);
  bool remove_read(const Term_* a, const Term_* r);
  bool remove_write(const Term_* a, const Term_* w);
  const Term_* rep(const Term_* t) const;
  void class_members(const Term_* t, std::vector<const Term_*>& out) const;
  void get_congruence_reason(const Term_* a, const Term_* b,
                             std::vector<const Term_*>& out);
  bool are_local_compatible(const Term_* t1, const Term_* t2,
                            const Term_** t2p);
  bool are_local_compatible(const Term_* t1, const Term_* t2, const Term_** t1p,
                            const Term_** t2p);
  bool compatible(const Term_* a, const Term_* b) const;
  const Term_* ext_witness(const Term_* eq, const Type* index_type);

  Lemma write_lemma(const Term_* w, const Term_* j);
  Lemma const_lemma(const Term_* e1, const Term_* e2);
  // The lemma of equal defaults: the premises (array equalities along a
  // path) imply e2. Its proof is its clause, as for read-over-write lemmas.
  Lemma defaults_lemma(const std::vector<const Term_*>& premises,
                       const Term_* e2);
  // Equal arrays whose defaults come from constant arrays, one through the
  // class of a write chain's base: (t = y) and (b = m) imply equal defaults.
  bool generate_const_chain_lemmas(std::vector<const Term_*>& members);
  // A write chain y over base b in the class of t, a constant-based array.
  struct LooseChain {
    const Term_* t;
    const Term_* y;
    const Term_* b;
  };
  bool generate_shared_base_lemmas(const std::vector<LooseChain>& loose);
  bool read_every_index(const std::vector<const Term_*>& chains);
  bool generate_linked_default_lemmas();
  Lemma row_lemma(const Term_* w, const Term_* k);
  Lemma ext_lemma(const ExtLemma& p);
  bool generate_write_lemmas();
  bool generate_const_lemmas();
  bool generate_row_lemmas();
  bool check_propagate_read(const Term_* r);
  // Numbers the class of representative `x` for the current round.
  std::uint32_t view_id(const Term_* x);
  const ClassView& class_view(std::uint32_t id);
  void clear_views();
  // Starts a search at class `id`; answers the search's stamp.
  std::uint32_t start_search(std::uint32_t id);
  // Queues the classes first reached through the write edges out of class
  // `x` whose index is not `ri`.
  void follow_steps(std::uint32_t x, const Term_* ri, bool logged);
  // Tells the model builder every class that r reaches.
  void reach_classes(const Term_* r);
  bool add_row_lemma(std::uint32_t x, const Term_* found, const Term_* r);
  // (= a b) for the indices of a read-over-write path, built once: the
  // paths of later lemmas cross the same writes again.
  const Term_* index_equality(const Term_* a, const Term_* b);
  bool generate_row_lemmas_frugal();
  bool generate_row_lemmas_frugal(const Term_* w, const Term_* x,
                                  TermSet& seen);
  bool generate_ext_lemmas();
  bool generate_ext_lemmas(hsh::HashSet<ExtLemma, ExtLemma_hash>& done,
                           bool second);
  void compute_bowtie_relation();
  const Term_* bowtie_representative(const Term_* t) const;
  bool can_ignore_ext_lemma(const Term_* ra, const Term_* rb);
  bool find_witness(const Term_* ra, const Term_* rb);
  // The reads over the class of representative `r`, each with its index's
  // representative, ordered by that representative; gathered once per
  // extensionality round, while the classes stand still.
  struct IndexedRead {
    const Term_* index;
    const Term_* read;
  };
  const std::vector<IndexedRead>& class_reads(const Term_* r);
  bool have_different_elem(const std::vector<const Term_*>& a,
                           const std::vector<const Term_*>& b, const Term_* s);
  bool occurs_in_class(const Term_* x, const Term_* t);
  // Forgets app as an application with the array argument x.
  void remove_uf_arg(const Term_* x, const Term_* app);
  bool check_ext_arg_condition(const Term_* ra, const Term_* rb);
  TheoryLit pos(const Term_* atom) const { return TheoryLit(atom, false); }
  TheoryLit neg(const Term_* atom) const { return TheoryLit(atom, true); }

  Configuration::Theory::Arr* config;
  TermManager* term_manager;
  euf::Solver* euf;
  Logger* logger;
  bool owns_logger = true;
  const TerminationTest* termination_test = nullptr;
  ModelComputer* model_computer = nullptr;
  ModelBuilder* model_builder = nullptr;
  itp::AtomClassifier* classifier = nullptr;
  bool only_local_lemmas = false;
  bool ready = false;
  const PolarityChecker* polarity_checker = nullptr;
  TermMultiSet arrays;
  TermMultiSet writes;
  hsh::HashMap<const Term_*, TermMultiSet> reads;
  TermSet all_reads;
  hsh::HashMap<const Term_*, TermMultiSet> writes_by_base;
  hsh::HashMap<const Term_*, hsh::HashMap<const Term_*, int>> uf_args;
  hsh::HashMap<const Term_*, hsh::HashMap<const Term_*, int>> uf_args_by_rep;
  hsh::HashMap<const Term_*, const Term_*> bowtie_rep;
  TermMultiSet const_arrays;
  hsh::HashMap<const Term_*, const Term_*> const_base;
  hsh::HashSet<ExtLemma, ExtLemma_hash> ext_done;
  TermSet write_done;
  TermSet frugal_done;
  std::deque<Lemma> lemma_queue;
  proof::Proof* last_lemma_proof = nullptr;
  // The classes that the current search round has reached, by number: the
  // first `views_used`; the others keep their buffers for later rounds.
  std::vector<ClassView> views;
  std::uint32_t views_used = 0;
  // Scratch of class_view.
  ClassView view_scratch;
  std::vector<const Term_*> view_members;
  hsh::HashMap<const Term_*, std::uint32_t> view_ids;
  std::uint32_t search_stamp = 0;
  std::vector<std::uint32_t> search_queue;
  std::vector<const Term_*> reason_eqs;
  std::vector<const Term_*> index_eqs;
  struct TermPair_hash {
    std::size_t operator()(
        const std::pair<const Term_*, const Term_*>& p) const {
      return static_cast<std::size_t>((p.first->get_id() << 32) ^
                                      p.second->get_id());
    }
  };
  hsh::HashMap<std::pair<const Term_*, const Term_*>, const Term_*,
               TermPair_hash>
      index_equalities;
  std::uint64_t num_write_lemmas = 0;
  std::uint64_t num_row_lemmas = 0;
  std::uint64_t num_ext_lemmas = 0;
  std::uint64_t num_const_lemmas = 0;
  // Extensionality witnesses by equality; a name a user symbol already
  // holds is never reused for one.
  hsh::HashMap<const Term_*, const Term_*> witnesses;
  std::vector<bool> occurs_marks;
  // The lists of `class_reads` for the current round, by representative.
  hsh::HashMap<const Term_*, std::vector<IndexedRead>> class_read_lists;
  // Marks of the atom walks, kept between walks (each walk clears its own).
  std::vector<bool> atom_marks;
  // The registered terms: a term stays registered while a told atom or a
  // registered parent holds it, which is while a told atom contains it, so
  // its registration is made and undone once, and the walk of a new atom
  // does not enter the terms registered already. `refs` counts the atoms
  // and parents; `relevant`: the term or a term below it is relevant.
  struct Registration {
    std::uint32_t refs = 0;
    bool relevant = false;
  };
  hsh::HashMap<const Term_*, Registration> registered;
  // By term id: the term and every term below it (outside the branches of a
  // term if-then-else) are not relevant. That follows from the terms alone,
  // so it holds for good; such terms are neither registered nor entered.
  std::vector<std::uint8_t> irrelevant;
  bool is_irrelevant(const Term_* t) const {
    return t->get_id() < irrelevant.size() && irrelevant[t->get_id()] != 0;
  }
  void set_irrelevant(const Term_* t) {
    const std::uint64_t id = t->get_id();
    if (id >= irrelevant.size()) grow_irrelevant(id);
    irrelevant[id] = 1;
  }
  void grow_irrelevant(std::uint64_t id);
  // By symbol id, what the registration needs of a head symbol: bit 0 set
  // once known, bit 1 for a term if-then-else, bit 2 when a term with this
  // head can be relevant by its own head (an array output, a read, a write,
  // a constant array, an uninterpreted function).
  std::vector<std::uint8_t> symbol_kinds;
  std::uint8_t symbol_kind(const Symbol* s) {
    const std::uint64_t id = s->get_id();
    if (id < symbol_kinds.size() && symbol_kinds[id] != 0)
      return symbol_kinds[id];
    return new_symbol_kind(s);
  }
  std::uint8_t new_symbol_kind(const Symbol* s);
  // Whether `t` is not relevant by its head (of kind `k`) and its
  // arguments, when each argument is known to be relevant or not.
  bool irrelevant_by_kind(const Term_* t, std::uint8_t k) const {
    if ((k & 4) != 0) return false;
    if ((k & 2) != 0) return true;
    for (const Term_* c : *t)
      if (!is_irrelevant(c)) return false;
    return true;
  }
  bool irrelevant_by_head(const Term_* t) {
    return irrelevant_by_kind(t, symbol_kind(t->get_symbol()));
  }
  // The registration walk of a told atom without logging: the term
  // visitor's registrations in its order, entering no registered or
  // irrelevant term. Whether some term of the atom is relevant.
  bool register_unlogged(const Term_* atom);
  // A term before its arguments (0), or after them with its head's kind.
  std::vector<std::pair<const Term_*, std::uint8_t>> walk_stack;
  // The registration of `t` after its arguments, made once while held (only
  // logged when `logged` and registered already); whether `t` is relevant.
  bool register_term(const Term_* t, bool logged);
  hsh::HashSet<const Type*> model_sorts;
};

}  // namespace arr
}  // namespace drvk
