// Finite sorts in the equality model. The congruence closure treats every
// sort as unbounded, so a model it accepts may hold more classes of a
// finite sort than the sort has values. The repair merges each class of an
// overfull sort with the value another solver gives it, and succeeds only
// when afterwards no sort holds more classes than values. Otherwise each
// class of a small sort is forced to one of the sort's values; when the
// values cannot be enumerated or the sort is large, one lemma says that two
// of the classes are equal.

#include "engine/theory/cardinalitychecker.h"

#include <algorithm>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufsolver.h"
#include "engine/theory/iesimplifier.h"
#include "engine/utils/logger.h"

namespace drvk {

// Decides whether the classes of the congruence engine fit their finite sorts, and keeps either a
// set of equalities or a queue of clauses as the outcome. check() counts classes, tries the merges
// under a checkpoint that it takes back, and turns to lemmas if they fail. After a success the
// equalities wait in fix_eqs under model_fixed; begin_build_model() asserts them again and
// end_build_model() undoes that, so the two must be paired. Clauses leave through get_lemma(), and
// inst_trail with inst_marks ties the instantiated terms to backtrack points.
CardinalityChecker::CardinalityChecker(euf::Solver* engine)
    : engine(engine), mgr(engine->get_term_manager()), logger(new Logger()) {}

CardinalityChecker::~CardinalityChecker() {
  if (owns_logger) delete logger;
}

// The caller keeps ownership of `l`, which must outlive its use here; just the logger made by the
// constructor is ever deleted.
void CardinalityChecker::set_logger(Logger* l) {
  if (owns_logger) delete logger;
  owns_logger = false;
  logger = l;
}

Logger& CardinalityChecker::log(int level) {
  (*logger)("CARDINALITY") << loglevel(level);
  return *logger;
}

// Shrinks the trail to the size noted at the matching push: with mark 3 and five entries, the last
// two become open to instantiation again. Without a mark it does nothing.
void CardinalityChecker::pop_backtrack_point() {
  if (inst_marks.empty()) return;
  const std::size_t m = inst_marks.back();
  inst_marks.pop_back();
  while (inst_trail.size() > m) {
    instantiated.erase(inst_trail.back());
    inst_trail.pop_back();
  }
}

const Term_* CardinalityChecker::get_value(const Term_* t) {
  for (TheorySolver* s : sources)
    if (const Term_* v = s->get_model_value(t)) return v;
  return t;
}

// For width 2 and n = 4 this gives 0, 1, 2, 3. `n` must not exceed the number of values of the
// sort. An `out` left empty tells the lemma code that it cannot enumerate.
void CardinalityChecker::create_numbers(const Type* sort, unsigned long n,
                                        std::vector<const Term_*>& out) {
  out.reserve(n);
  std::uint64_t w = 0;
  if (!mgr->is_bv_type(sort, &w)) return;
  for (unsigned long i = 0; i < n; ++i)
    out.push_back(mgr->make_bv_number(QNumber(static_cast<long>(i)), w));
}

std::vector<CardinalityChecker::Sort> CardinalityChecker::count_sorts(
    const std::vector<const Term_*>& reps) const {
  std::vector<Sort> occ;
  // Holds positions in `occ`, not pointers, because push_back may move the entries.
  hsh::HashMap<const Type*, std::size_t> index;
  for (const Term_* r : reps) {
    const Type* t = r->get_type();
    if (t == mgr->get_bool_type() || !mgr->is_finite_domain_type(t)) continue;
    auto it = index.find(t);
    if (it == index.end()) {
      index[t] = occ.size();
      occ.push_back({t, 1});
    } else {
      ++occ[it->second].count;
    }
  }
  return occ;
}

bool CardinalityChecker::too_many(const Sort& s) const {
  QNumber c;
  mgr->is_finite_domain_type(s.type, &c);
  // Strict, since a full sort is still fine: four classes of a 2-bit sort pass, five do not.
  return c < QNumber(static_cast<long>(s.count));
}

bool CardinalityChecker::check(const std::function<void()>& build_values) {
  std::vector<const Term_*> reps;
  engine->get_all_representatives(&reps);
  log(2) << "Number of representants = " << reps.size() << endlog;
  const std::vector<Sort> occ = count_sorts(reps);
  if (build_values && std::any_of(occ.begin(), occ.end(), [this](const Sort& s) {
        return too_many(s);
      }))
    build_values();
  // With no overfull sort this succeeds at once, with an empty set of equalities and no
  // checkpoint.
  if (do_check_fix_euf_model(reps, occ)) return false;
  return do_check_generate_lemmas(reps, occ);
}

// A trial run: the merges are undone on every path, and what survives a success is the list of
// equalities and the flag.
bool CardinalityChecker::do_check_fix_euf_model(
    const std::vector<const Term_*>& reps, const std::vector<Sort>& occ) {
  model_fixed = false;
  const bool saved_keep = engine->keep_told;
  euf::EqPropagator* saved_prop = engine->get_eq_propagator();
  engine->keep_told = false;
  engine->set_eq_propagator(nullptr);
  // Restores the engine's settings on every return. The backtracking before each return thus still
  // runs with the propagator detached.
  struct Restore {
    euf::Solver* e;
    bool keep;
    euf::EqPropagator* prop;
    ~Restore() {
      e->keep_told = keep;
      e->set_eq_propagator(prop);
    }
  } restore{engine, saved_keep, saved_prop};
  // Only the congruence engine changes below: the solvers' models stay.
  struct Hold {
    const std::vector<TheorySolver*>& ss;
    explicit Hold(const std::vector<TheorySolver*>& s) : ss(s) {
      for (TheorySolver* t : ss) t->hold_model_values(true);
    }
    ~Hold() {
      for (TheorySolver* t : ss) t->hold_model_values(false);
    }
  } hold{sources};
  std::vector<const Term_*> eqs;
  bool opened = false;
  for (const Sort& s : occ) {
    log(2) << "MAXCARD[" << s.type->to_str() << "] = " << s.count << endlog;
    if (!too_many(s)) continue;
    log(2) << "   Spells trouble" << endlog;
    // One checkpoint covers all overfull sorts, so a single backtrack(1) removes every merge.
    if (!opened) {
      engine->push_checkpoint();
      opened = true;
    }
    for (const Term_* r : reps) {
      if (r->get_type() != s.type) continue;
      const Term_* v = get_value(r);
      // No source has a value for this class, so it stays unmerged and still counts below.
      if (v == r) continue;
      const Term_* e = make_interface_equality(mgr, r, v);
      eqs.push_back(e);
      if (engine->find_node(e) == nullptr) engine->tell_atom(e);
      engine->push_constraint(e, true);
    }
    if (!engine->check()) {
      engine->backtrack(1);
      return false;
    }
  }
  if (opened) {
    // The repair holds only when every sort now fits its values.
    std::vector<const Term_*> now;
    // Counts afresh over all sorts: classes without a value remain, and a value term new to the
    // engine can add a class even to a sort that fitted before.
    engine->get_all_representatives(&now);
    bool fits = true;
    for (const Sort& s : count_sorts(now)) fits = fits && !too_many(s);
    engine->backtrack(1);
    if (!fits) return false;
  }
  model_fixed = true;
  fix_eqs = std::move(eqs);
  return true;
}

// Builds one clause over all pairs of classes: three classes a, b, c give a = b, a = c, b = c. The
// size grows quadratically, n(n-1)/2 literals at most.
void CardinalityChecker::add_pigeonhole(const std::vector<const Term_*>& reps,
                                        const Type* t) {
  std::vector<const Term_*> rs;
  for (const Term_* r : reps)
    if (r->get_type() == t) rs.push_back(r);
  std::vector<TheoryLit> lemma;
  log(2) << "   Clause [ ";
  for (std::size_t i = 0; i < rs.size(); ++i) {
    for (std::size_t j = i + 1; j < rs.size(); ++j) {
      const Term_* e = make_interface_equality(mgr, rs[i], rs[j]);
      if (e == mgr->get_true_term()) return;
      // Terms known to differ cannot satisfy the clause, so the literal is left out.
      if (e == mgr->get_false_term()) continue;
      *logger << e->get_id() << " ";
      lemma.emplace_back(e, false);
    }
  }
  *logger << "] " << lemma.size() << endlog;
  pending.push_back(std::move(lemma));
}

bool CardinalityChecker::do_check_generate_lemmas(
    const std::vector<const Term_*>& reps, const std::vector<Sort>& occ) {
  bool added = false;
  for (const Sort& s : occ) {
    log(2) << "MAXCARD[" << s.type->to_str() << "] = " << s.count << endlog;
    if (too_many(s)) {
      log(2) << "   Spells trouble" << endlog;
      QNumber c;
      mgr->is_finite_domain_type(s.type, &c);
      std::vector<const Term_*> values;
      // The bound is strict: a 7-bit sort with 128 values is enumerated, while an 8-bit one with
      // 256 gets the pairwise clause.
      if (c < QNumber(static_cast<long>(small_limit))) {
        log(2) << "Special case" << endlog;
        create_numbers(s.type, static_cast<unsigned long>(c.get_long()),
                       values);
      }
      if (values.empty()) {
        // No values to enumerate: two of the classes must be equal.
        add_pigeonhole(reps, s.type);
        added = true;
      } else {
        for (const Term_* r : reps) {
          if (r->get_type() != s.type) continue;
          // A numeral is already one of the values, so its clause would say nothing.
          if (mgr->is_number(r->get_symbol())) continue;
          // A term gets its clause once until its backtrack point is popped; the trail entry below
          // is what lets the pop find it.
          if (!instantiated.insert(r).second) continue;
          inst_trail.push_back(r);
          log(2) << "forcing instantiation of " << r->to_shallow_str()
                 << endlog;
          std::vector<TheoryLit> lemma;
          bool trivial = false;
          for (const Term_* w : values) {
            const Term_* e = make_interface_equality(mgr, r, w);
            // One true equality satisfies the whole clause, so it is not queued.
            if (e == mgr->get_true_term()) {
              trivial = true;
              break;
            }
            if (e != mgr->get_false_term()) lemma.emplace_back(e, false);
          }
          if (!trivial) pending.push_back(std::move(lemma));
        }
        added = true;
      }
    }
    log(2) << "Added " << pending.size() << " clauses" << endlog;
  }
  return added;
}

void CardinalityChecker::begin_build_model() {
  // end_build_model() tests the same flag before backtracking, so model_fixed must not change
  // between the two calls, or checkpoints get out of step.
  if (!model_fixed) return;
  engine->push_checkpoint();
  const bool saved_keep = engine->keep_told;
  euf::EqPropagator* saved_prop = engine->get_eq_propagator();
  engine->keep_told = false;
  engine->set_eq_propagator(nullptr);
  for (const Term_* e : fix_eqs) {
    if (engine->find_node(e) == nullptr) engine->tell_atom(e);
    engine->push_constraint(e, true);
  }
  engine->keep_told = saved_keep;
  engine->set_eq_propagator(saved_prop);
}

// With `keep` the merges are undone but the equalities stay for another begin_build_model();
// without it, later builds add nothing until check() finds a new repair.
void CardinalityChecker::end_build_model(bool keep) {
  const bool saved_keep = engine->keep_told;
  engine->keep_told = false;
  if (model_fixed) engine->backtrack(1);
  engine->keep_told = saved_keep;
  if (keep) return;
  model_fixed = false;
  fix_eqs.clear();
}

// Hands out clauses in the order they were queued. Call it only while has_lemmas() holds, as
// front() on an empty deque is undefined.
LemmaRecord CardinalityChecker::get_lemma(std::vector<TheoryLit>& out) {
  out = std::move(pending.front());
  pending.pop_front();
  LemmaRecord rec;
  rec.flags = lemma_keep | lemma_no_interface_terms;
  return rec;
}

proof::Proof* CardinalityChecker::get_lemma_proof(void* data) {
  (void)data;
  return new proof::Proof();
}

const Term_* CardinalityChecker::get_theory_interpolant(
    itp::TheoryAtomClassifier* c, proof::Proof* p) {
  (void)c;
  (void)p;
  throw error("interpolation not supported for cardinality constraints");
}

}  // namespace drvk
