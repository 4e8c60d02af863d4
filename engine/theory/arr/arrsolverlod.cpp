// Arrays by lemmas on demand: registration, the assumption trail, the lemma
// queues and model values. The check lives in arrsolverlodcheck.cpp.
//
// Registration keeps, per atom, what the check needs: the atoms that contain
// each read (for its decision level), the writes over each array, the
// constant base of each write chain, and for each array equality a witness
// index with its two reads, whose extensionality lemma
//   (a = b) or (not (read a w) = (read b w))
// is handed out once. Each write's lemma (read (write a k e) k) = e is handed
// out when the write is first seen. Nothing is undone by backtracking except
// the trail; registrations follow tell_atom and retract_atom.
#include "engine/theory/arr/arrsolverlod.h"

#include <ostream>

#include "engine/proofs/proof.h"
#include "engine/terms/termvisitor.h"
#include "engine/theory/arr/arrmodelcomputer.h"
#include "engine/theory/arr/arrsolver.h"
#include "engine/theory/euf/eufproof.h"
#include "engine/theory/euf/eufsolverinterface.h"
#include "engine/utils/logger.h"

namespace drvk::arr {

namespace {

void append_term(std::string& s, const Term_* t) {
  if (t == nullptr) {
    s += "X";
    return;
  }
  s += t->to_shallow_str();
  s += " (";
  s += std::to_string(t->get_id());
  s += ") ";
}

// Switches the term manager's simplification off for a scope.
struct NoSimplification {
  TermManager* m;
  bool saved;
  explicit NoSimplification(TermManager* m)
      : m(m), saved(m->simplification_enabled) {
    m->simplification_enabled = false;
  }
  // Restores the saved value instead of true, so scopes can nest and every return path leaves the
  // manager as it was found.
  ~NoSimplification() { m->simplification_enabled = saved; }
};

}  // namespace

std::string ArraySolverLOD::ToCheck::to_str() const {
  std::string s = "[r:";
  append_term(s, read);
  s += " c:";
  append_term(s, current);
  s += " p:";
  append_term(s, prev);
  s += " t: ";
  switch (kind) {
    case UP:
      s += "UP";
      break;
    case DOWN:
      s += "DOWN";
      break;
    case EQ:
      s += "EQ";
      break;
    default:
      s += "INIT";
      break;
  }
  s += " ]";
  return s;
}

std::ostream& operator<<(std::ostream& os, const ArraySolverLOD::ToCheck& x) {
  return os << x.to_str();
}

// Registers (mode 0) or removes (mode 1) the array terms of one atom, after
// their arguments; the arguments of a term if-then-else are not entered.
class ArraySolverLOD::ArrTermVisitor {
 public:
  ArrTermVisitor(ArraySolverLOD* s, ArrVisitMode mode, const Term_* atom)
      : solver(s), mode(mode), atom(atom) {}
  int visit(const Term_* t, bool pre) {
    // Nothing is registered on the way down. The work happens on the second call, when the
    // arguments are done, because a write copies the constant base of the array below it.
    if (pre) return solver->mgr->is_term_ite(t->get_symbol()) ? 1 : 2;
    if (mode == ARR_VISIT_TELL) {
      // One array term anywhere in the atom is enough for the result to be true, and later terms
      // cannot clear it.
      result |= solver->do_tell_array_term(t, atom);
    } else {
      solver->do_remove_array_term(t, atom);
    }
    return 2;
  }
  ArraySolverLOD* solver;
  ArrVisitMode mode;
  const Term_* atom;
  bool result = false;
};

ArraySolverLOD::ArraySolverLOD(Configuration::Theory::Arr* config,
                               TermManager* mgr, EufSolverInterface* e)
    : config(config), mgr(mgr), logger(new Logger()), euf(e), local_euf(mgr) {
  // With the EUF theory disabled, e is replaced by a private EUF solver with its own
  // configuration. From then on own_euf makes this class forward atoms, levels and backtracking to
  // it; otherwise the shared solver gets these from elsewhere.
  if (!config->theory->euf.enabled) {
    own_euf = true;
    euf = new EufSolverInterface(&euf_config.theory.euf, mgr);
  }
}

ArraySolverLOD::~ArraySolverLOD() {
  // A lemma proof that was never fetched is still held here and has to be released. The model
  // builder is owned as well, the model computer is not.
  if (lemma_proof != nullptr) lemma_proof->release();
  delete model_builder;
  if (own_euf) delete euf;
  if (own_logger) delete logger;
}

void ArraySolverLOD::set_logger(Logger* l) {
  if (own_logger) delete logger;
  own_logger = false;
  logger = l;
}

Logger& ArraySolverLOD::log(int level) {
  (*logger)("ARR") << loglevel(level);
  return *logger;
}

bool ArraySolverLOD::is_array_type(const Type* t) const {
  return t->get_num_components() == 3 &&
         t->get_component(0) == mgr->get_array_base_type();
}

bool ArraySolverLOD::is_array_equality(const Term_* t) const {
  const Type* ty = nullptr;
  return mgr->is_equality(t->get_symbol(), &ty) && ty != nullptr &&
         is_array_type(ty);
}

bool ArraySolverLOD::proofs_on() const {
  return config->theory->config->proof_generation;
}

// ---------------------------------------------------------------------------
// Registration

const Term_* ArraySolverLOD::make_witness_index(const Type* index_type,
                                                const Term_* atom) {
  // The cache ties one witness to each equality, so registration, removal and the extensionality
  // proof all use the same index. Removing the atom leaves the entry, and telling it again brings
  // the old witness back. For an atom with id 57 the name is .array_witness57, or a fresh unique
  // symbol if that name is taken.
  auto it = witnesses.find(atom);
  if (it != witnesses.end()) return it->second;
  const std::string name = ".array_witness" + std::to_string(atom->get_id());
  const Symbol* s = mgr->get_signature()->get_symbol(name.c_str()) == nullptr
                        ? mgr->make_symbol(name, index_type)
                        : mgr->make_unique_symbol(name, index_type);
  const Term_* w = mgr->make_constant(s);
  witnesses[atom] = w;
  return w;
}

bool ArraySolverLOD::is_witness_read(const Term_* r, const Term_* w) const {
  return mgr->is_array_read(r->get_symbol()) && r->get_child(1) == w;
}

// Returns true for a newly registered array equality or write, and for each read, constant array
// and array-typed constant or if-then-else. A repeated equality or write gives false, as do
// function applications, which only have their array arguments counted.
bool ArraySolverLOD::do_tell_array_term(const Term_* t, const Term_* atom) {
  const Symbol* s = t->get_symbol();
  if (is_array_equality(t)) {
    // A second registration stops here, otherwise the extensionality lemma would be queued twice.
    if (!array_eqs.insert(t).second) return false;
    // Removal rebuilds the witness reads to find their keys in witness_reads, so both places must
    // build them under the same setting.
    NoSimplification off(mgr);
    const Term_* w =
        make_witness_index(t->get_child(0)->get_type()->get_component(1), t);
    const Term_* ra = make_read(mgr, t->get_child(0), w);
    const Term_* rb = make_read(mgr, t->get_child(1), w);
    const Term_* q = mgr->make_equal(rb, ra);
    // A read of a constant array is its element, which is no witness read.
    for (const Term_* r : {ra, rb})
      if (is_witness_read(r, w)) witness_reads[r] = t;
    // Stored as the pair of read equality and array equality; get_lemma negates the first and
    // keeps the second positive.
    pending_ext.emplace_back(q, t);
    if (model_computer != nullptr) model_computer->notify(w);
    return true;
  }
  if ((mgr->is_constant(s) || mgr->is_term_ite(s)) &&
      is_array_type(t->get_type())) {
    return true;
  }
  if (mgr->is_array_write(s)) {
    if (writes.find(t) != writes.end()) return false;
    const Term_* a = t->get_child(0);
    // The write is booked on the atom that registers it first, and do_remove_array_term ignores
    // the write for other atoms.
    writes[t] = atom;
    write_parents[a].insert(t);
    pending_writes.push_back(t);
    if (model_computer != nullptr) model_computer->notify(t->get_child(1));
    // Works because arguments come first. For (write (write C i e) j f) over a constant array C, C
    // is its own base, the inner write copies it and the outer write copies it from the inner one.
    auto cb = const_base.find(a);
    if (cb != const_base.end()) {
      const Term_* base = cb->second;
      const_base[t] = base;
    }
    return true;
  }
  if (mgr->is_array_read(s)) {
    auto it = read_parents.find(t);
    // Done only for the first atom with this read, so an array index counts once per read, however
    // many atoms contain it. This matches removal, which lowers the count when the last atom is
    // gone.
    if (it == read_parents.end()) {
      if (model_computer != nullptr) model_computer->notify(t->get_child(1));
      // An array index is a function argument of the read.
      if (is_array_type(t->get_child(1)->get_type()))
        ++function_args[t->get_child(1)];
    }
    read_parents[t].insert(atom);
    return true;
  }
  if (mgr->is_array_const(s)) {
    ++const_count[t];
    const_base[t] = t;
    if (model_computer != nullptr) model_computer->notify(t->get_child(0));
    return true;
  }
  if (t->get_arity() > 0 && mgr->is_uninterpreted_function(s)) {
    for (std::size_t k = 0; k < t->get_arity(); ++k) {
      const Term_* x = t->get_child(k);
      // Counted per argument position: f(a, a) adds 2 for a, and removal takes 1 off at each
      // position, so the entry disappears at the second one.
      if (is_array_type(x->get_type())) ++function_args[x];
    }
  }
  return false;
}

// Takes back what do_tell_array_term entered, with the same case order. Terms that are not
// registered are skipped, and a lemma still queued for a removed term is left for
// pop_backtrack_point to drop.
void ArraySolverLOD::do_remove_array_term(const Term_* t, const Term_* atom) {
  const Symbol* s = t->get_symbol();
  if (is_array_equality(t)) {
    if (array_eqs.find(t) == array_eqs.end()) return;
    NoSimplification off(mgr);
    const Term_* w =
        make_witness_index(t->get_child(0)->get_type()->get_component(1), t);
    for (const Term_* side : {t->get_child(0), t->get_child(1)}) {
      const Term_* r = make_read(mgr, side, w);
      if (is_witness_read(r, w)) witness_reads.erase(r);
    }
    array_eqs.erase(t);
  } else if (mgr->is_array_write(s)) {
    auto it = writes.find(t);
    if (it == writes.end() || it->second != atom) return;
    const Term_* a = t->get_child(0);
    auto wp = write_parents.find(a);
    if (wp != write_parents.end()) {
      wp->second.erase(t);
      // Empty sets are dropped, so an array has an entry in write_parents only while some
      // registered write is over it.
      if (wp->second.empty()) write_parents.erase(a);
    }
    writes.erase(t);
    const_base.erase(t);
  } else if (mgr->is_array_read(s)) {
    auto it = read_parents.find(t);
    if (it == read_parents.end()) return;
    it->second.erase(atom);
    // Another atom still contains the read, so the read and the count for its index must stay.
    if (!it->second.empty()) return;
    read_parents.erase(t);
    auto fa = function_args.find(t->get_child(1));
    if (fa != function_args.end() && --fa->second == 0)
      function_args.erase(t->get_child(1));
  } else if (mgr->is_array_const(s)) {
    auto it = const_count.find(t);
    if (it == const_count.end()) return;
    if (--it->second == 0) {
      const_count.erase(t);
      const_base.erase(t);
    }
  } else if (t->get_arity() > 0 && mgr->is_uninterpreted_function(s)) {
    for (std::size_t k = 0; k < t->get_arity(); ++k) {
      auto it = function_args.find(t->get_child(k));
      if (it != function_args.end() && --it->second == 0) {
        function_args.erase(t->get_child(k));
      }
    }
  }
}

TellResult ArraySolverLOD::tell_atom(const Term_* atom) {
  // The own EUF solver sees every atom, as the EUF theory would.
  if (own_euf) euf->tell_atom(atom);
  ArrTermVisitor v(this, ARR_VISIT_TELL, atom);
  TermVisitor<ArrTermVisitor> walk(&v, true, &atom_marks);
  walk.visit(atom, true);
  told_atoms.insert(atom);
  TellResult r;
  r.owned = v.result;
  // The engine wants to hear of every atom's assignment, even of one without array terms; only
  // owned depends on what the walk found.
  r.interested = true;
  return r;
}

void ArraySolverLOD::retract_atom(const Term_* atom) {
  if (own_euf) euf->retract_atom(atom);
  ArrTermVisitor v(this, ARR_VISIT_REMOVE, atom);
  TermVisitor<ArrTermVisitor> walk(&v, true, &atom_marks);
  walk.visit(atom, true);
  told_atoms.erase(atom);
}

// ---------------------------------------------------------------------------
// Trail and backtracking

bool ArraySolverLOD::assume(TheoryLit l) {
  // All literals go on the trail, but the private EUF solver is given array equalities only at
  // this point.
  trail.push_back(l);
  if (own_euf && is_array_equality(l.atom())) euf->assume(l);
  return true;
}

void ArraySolverLOD::new_decision_level() {
  // The undefined literal marks where a level begins, which lets cancel_until find the boundary
  // without a separate list of positions.
  trail.push_back(tlit_Undef);
  ++num_levels;
  if (own_euf) euf->new_decision_level();
}

void ArraySolverLOD::cancel_until(int level) {
  lemma.clear();
  if (own_euf) euf->cancel_until(level);
  // A negative level means the same as 0: all levels go, but literals below the first marker stay.
  // With trail [p, #, q, #, r], where # is the marker, level 1 leaves [p, #, q] and level 0 leaves
  // [p].
  const std::uint64_t keep = level < 0 ? 0 : static_cast<std::uint64_t>(level);
  while (num_levels > keep) {
    while (!trail.empty()) {
      const TheoryLit l = trail.back();
      trail.pop_back();
      if (l == tlit_Undef) break;
    }
    --num_levels;
  }
}

void ArraySolverLOD::push_backtrack_point() {
  // Remembers how many lemmas had been handed out, so that the matching pop can tell which ones
  // came later.
  handed_marks.emplace_back(handed_writes.size(), handed_ext.size());
  if (own_euf) euf->push_backtrack_point();
}

// Cleans the queues of lemmas whose terms are gone and queues again those handed out since the
// matching push. Both steps look at the registration tables, so atoms to be dropped must be
// retracted before this call.
void ArraySolverLOD::pop_backtrack_point() {
  read_list.clear();
  lemma.clear();
  // Write lemmas of writes no longer registered are not needed.
  std::size_t n = 0;
  for (const Term_* w : pending_writes) {
    // Compacts in place: n never runs ahead of the element being read, so no unread entry is
    // overwritten.
    if (writes.find(w) != writes.end()) pending_writes[n++] = w;
  }
  pending_writes.resize(n);
  for (std::size_t k = 0; k < pending_ext.size();) {
    if (array_eqs.find(pending_ext[k].second) == array_eqs.end()) {
      // The last entry moves into the gap and k stays, because the moved entry has not been tested
      // yet. The order of the queue is not kept.
      pending_ext[k] = pending_ext.back();
      pending_ext.pop_back();
    } else {
      ++k;
    }
  }
  if (!handed_marks.empty()) {
    // The two sizes are copied, since the next line destroys the element they come from.
    const auto [nw, ne] = handed_marks.back();
    handed_marks.pop_back();
    // With a mark of 2 and 5 writes handed out, entries 2, 3 and 4 are looked at again, and the
    // list is then cut back to 2 so that an outer mark stays valid.
    for (std::size_t k = nw; k < handed_writes.size(); ++k)
      if (writes.find(handed_writes[k]) != writes.end())
        pending_writes.push_back(handed_writes[k]);
    for (std::size_t k = ne; k < handed_ext.size(); ++k)
      if (array_eqs.find(handed_ext[k].second) != array_eqs.end())
        pending_ext.push_back(handed_ext[k]);
    handed_writes.resize(nw);
    handed_ext.resize(ne);
  }
  if (own_euf) euf->pop_backtrack_point();
}

void ArraySolverLOD::get_conflict(std::vector<TheoryLit>& out) {
  euf->get_conflict(out);
}

// ---------------------------------------------------------------------------
// Lemmas

bool ArraySolverLOD::has_lemmas() const {
  return !pending_writes.empty() || !pending_ext.empty() ||
         !refinement_lemmas.empty();
}

void ArraySolverLOD::log_lits(Logger& lg, const std::vector<TheoryLit>& lits) {
  lg << "[ ";
  for (TheoryLit l : lits) lg << outtlit{mgr, l} << " ";
  lg << "]";
}

// Serves write lemmas first, then extensionality, then refinement lemmas. Call it only while
// has_lemmas is true, because the last branch takes the front of its queue without a test.
LemmaRecord ArraySolverLOD::get_lemma(std::vector<TheoryLit>& out) {
  out.clear();
  const bool verbose = logger->get_verbosity() >= 4;
  if (!pending_writes.empty()) {
    const Term_* w = pending_writes.back();
    pending_writes.pop_back();
    // Without an open backtrack point no pop can ask for the lemma again, so it is not recorded.
    if (!handed_marks.empty()) handed_writes.push_back(w);
    const Term_* k = w->get_child(1);
    const Term_* q = mgr->make_equal(make_read(mgr, w, k), w->get_child(2));
    out.push_back(TheoryLit(q, false));
    ++num_write_lemmas;
    if (verbose) {
      log(4) << "Generate Write Lemma: " << outtlit{mgr, out[0]} << " ==> "
             << q->get_id() << " .." << endlog;
    }
    if (proofs_on()) set_lemma_proof(new WriteProof(w, k));
  } else if (!pending_ext.empty()) {
    const auto [q, t] = pending_ext.back();
    pending_ext.pop_back();
    if (!handed_marks.empty()) handed_ext.emplace_back(q, t);
    // The flag true means negated, so the two literals form the clause "the reads at the witness
    // differ, or the arrays are equal".
    out.push_back(TheoryLit(q, true));
    out.push_back(TheoryLit(t, false));
    ++num_ext_lemmas;
    if (verbose) {
      Logger& lg = log(4);
      lg << "Generate Ext Lemm: ";
      log_lits(lg, out);
      lg << " ==> " << q->get_id() << ", " << t->get_id() << " .." << endlog;
    }
    if (proofs_on()) {
      set_lemma_proof(
          new ExtProof(t->get_child(0), t->get_child(1), witnesses[t]));
    }
  } else {
    // Refinement lemmas leave in the order they were queued, unlike the other two kinds, which are
    // taken from the back.
    out = std::move(refinement_lemmas.front());
    refinement_lemmas.pop_front();
    ++num_refinement_lemmas;
    if (verbose) {
      Logger& lg = log(4);
      lg << "Generate Refinement Lemma: ";
      log_lits(lg, out);
      lg << " .." << endlog;
    }
    if (proofs_on()) set_lemma_proof(new RoWProof(out));
  }
  LemmaRecord rec;
  // The data is a running number dressed as a pointer; it identifies the lemma and must never be
  // dereferenced.
  rec.data =
      reinterpret_cast<void*>(static_cast<std::uintptr_t>(next_lemma_id));
  ++next_lemma_id;
  rec.flags = 1;
  return rec;
}

proof::Proof* ArraySolverLOD::get_lemma_proof(void* key) {
  (void)key;
  // There is a single slot and the key is ignored: the proof is that of the latest lemma, it
  // passes to the caller, and a second call returns null.
  proof::Proof* p = lemma_proof;
  lemma_proof = nullptr;
  return p;
}

void ArraySolverLOD::set_lemma_proof(proof::Proof* p) {
  // A proof nobody fetched is released here before the slot is reused, otherwise it would leak.
  if (lemma_proof != nullptr) lemma_proof->release();
  lemma_proof = p;
}

// ---------------------------------------------------------------------------
// Models

bool ArraySolverLOD::build_internal_model() {
  // Values and visit marks must be cleared together. A mark left from the last model could make
  // the evaluator skip a term whose value is no longer stored.
  model_values.clear();
  std::fill(eval_visited.begin(), eval_visited.end(), false);
  return model_computer != nullptr && model_computer->compute();
}

const Term_* ArraySolverLOD::compute_model_value(const Term_* t) {
  // Without a model computer there is no interpretation, so each term stands for itself.
  if (model_computer == nullptr) return t;
  auto it = model_values.find(t);
  if (it != model_values.end()) return it->second;
  // A term the congruence engine knows has the value the model gives its
  // class, also when that value is the term itself; rebuilding it over the
  // values of its arguments would tell apart terms of one class.
  if (euf->get_solver()->find_node(t) != nullptr) {
    // A null value is not cached; the term then falls through to the evaluator below.
    if (const Term_* v = (*model_computer)(t)) {
      model_values[t] = v;
      return v;
    }
  }
  ModelEvaluator ev(mgr, model_values, model_computer);
  TermVisitor<ModelEvaluator> walk(&ev, true, &eval_visited);
  walk.visit(t, false);
  it = model_values.find(t);
  // The evaluator leaves its results in model_values; a term it stored nothing for is returned
  // unchanged.
  return it != model_values.end() ? it->second : t;
}

void ArraySolverLOD::build_model() {
  if (model_builder != nullptr) model_builder->build_model();
}

// Indices and elements of uninterpreted sorts take the values that the
// array values are made of.
const Term_* ArraySolverLOD::get_model_value(const Term_* t) {
  if (model_builder == nullptr) return nullptr;
  if (const Term_* v = model_builder->get_value(t)) return v;
  return model_builder->get_abstract_value(t);
}

TheorySolver::Stats ArraySolverLOD::get_stats() const {
  return {{"write lemmas added", std::to_string(num_write_lemmas)},
          {"ext lemmas added", std::to_string(num_ext_lemmas)},
          {"refinement lemmas added", std::to_string(num_refinement_lemmas)},
          {"euf conflicts", std::to_string(num_euf_conflicts)}};
}

}  // namespace drvk::arr
