/*
 * Turns the proof of an equality conflict into an interpolant between the A and B sides, and
 * splits conflicts over equalities that mix both. A proof tree is flattened into a graph of paths,
 * whose congruence edges point to the paths proving their arguments. The graph is then coloured,
 * cutting congruences that cross sides at shared terms, and formulas are built by walking runs of
 * one colour. The walks use caches keyed by path address, which must be emptied before those paths
 * die. Two private solvers rebuild proofs that are unusable as given; each use is bracketed by a
 * checkpoint and a backtrack.
 */
#include "engine/theory/euf/eufinterpolator.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/tclassifier.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufproof.h"
#include "engine/theory/euf/eufsolver.h"
#include "engine/theory/iesimplifier.h"

namespace drvk::euf {

using TAC = itp::TheoryAtomClassifier;
using Edge = Interpolator::EufItpEdge;
using Path = Interpolator::Path;

// A path can be the premise of several congruence edges, since a shared sub-proof is flattened
// once. Collecting the pointers in a set first makes sure that each path is deleted exactly once.
Interpolator::EufItpGraph::~EufItpGraph() {
  std::set<Path*> owned;
  if (path != nullptr) owned.insert(path);
  for (auto& e : parents)
    for (Path* p : e.second)
      if (p != nullptr) owned.insert(p);
  for (Path* p : owned) delete p;
}

// Both private solvers run with proof production on, because their results are read back as proof
// trees. They share the term manager with the main solver, so terms can pass between them
// unchanged.
Interpolator::Interpolator(TermManager* mgr, Solver* solver)
    : mgr_(mgr),
      solver_(solver),
      recompute_solver_(std::make_unique<Solver>(mgr)),
      split_solver_(std::make_unique<Solver>(mgr)) {
  for (Solver* s : {recompute_solver_.get(), split_solver_.get()}) {
    s->deduction_level = 0;
    s->proofs = true;
  }
}

// The caches go first because they are keyed by addresses of paths they mostly do not own;
// clearing compares and frees entries without following those keys.
Interpolator::~Interpolator() {
  clear_premise_cache();
  clear_factorization_cache();
}

namespace {

// Every subterm, not entering term if-then-else arguments.
void collect_subterms(const TermManager* mgr, const Term_* t,
                      std::unordered_set<const Term_*>& out) {
  std::vector<const Term_*> stack{t};
  while (!stack.empty()) {
    const Term_* u = stack.back();
    stack.pop_back();
    if (!out.insert(u).second) continue;
    // The if-then-else term itself is recorded, but its condition and branches are not, so a term
    // that occurs only inside one does not count as a subterm.
    if (mgr->is_term_ite(u->get_symbol())) continue;
    for (std::size_t i = 0; i < u->get_arity(); ++i)
      stack.push_back(u->get_child(i));
  }
}

// Calls on_hyp for each hypothesis below proof, each node once, depth
// first; the premises of a node are taken first to last when `in_order`,
// last to first otherwise. `bad_step` is the message for a node of any
// other kind.
template <class OnHyp>
void for_each_hyp(EqProof* proof, bool in_order, const char* bad_step,
                  OnHyp on_hyp) {
  std::vector<EqProof*> stack{proof};
  std::unordered_set<EqProof*> seen;
  // A chain may not miss a step; a congruence leaves out the proofs of
  // some arguments.
  auto push = [&](const auto& premises, bool skip_null) {
    auto one = [&](EqProof* q) {
      if (q != nullptr || !skip_null) stack.push_back(q);
    };
    if (in_order) {
      // The stack hands out the last pushed premise first, so pushing in reverse visits them first
      // to last.
      for (auto it = premises.rbegin(); it != premises.rend(); ++it) one(*it);
    } else {
      for (EqProof* q : premises) one(q);
    }
  };
  while (!stack.empty()) {
    EqProof* n = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second) continue;
    if (n == nullptr) throw Interpolator::error(bad_step);
    if (auto* h = dynamic_cast<EqHyp*>(n)) {
      on_hyp(h);
    } else if (auto* t = dynamic_cast<EqTrans*>(n)) {
      push(t->steps, false);
    } else if (auto* c = dynamic_cast<EqCongr*>(n)) {
      push(c->args, true);
    } else {
      throw Interpolator::error(bad_step);
    }
  }
}

}  // namespace

// Flattens the proof bottom-up: a hypothesis becomes a one-edge path, a chain the concatenation of
// its steps, and a congruence a one-edge path whose premises go into g->parents. Answers false,
// with g empty again, when a congruence uses a term that is no subterm of the allowed ones, so the
// caller can retry with another proof. On success g owns its path and every premise path.
bool Interpolator::do_make_graph(
    const Term_* atom, EqProof* proof, EufItpGraph* g,
    const std::unordered_set<const Term_*>* terms) {
  std::vector<EqProof*> stack{proof};
  std::unordered_map<EqProof*, Path*> done;
  std::set<Path*> kept;
  std::unordered_set<const Term_*> endpoints;
  std::vector<const Term_*> hyp_reasons;
  std::unordered_set<const Term_*> subterms;
  // Deletes the intermediate paths that were copied into longer ones. Whatever is in `kept`
  // belongs to the graph and must survive.
  auto cleanup = [&] {
    for (auto& d : done)
      if (kept.find(d.second) == kept.end()) delete d.second;
  };
  try {
    while (!stack.empty()) {
      // The node is only looked at here and is popped once its premises have paths. A node reached
      // twice before it was finished sits on the stack twice, and the second visit finds it done.
      EqProof* n = stack.back();
      if (done.find(n) != done.end()) {
        stack.pop_back();
        continue;
      }
      if (n == nullptr) throw error("Unrecognized proof step");
      if (auto* h = dynamic_cast<EqHyp*>(n)) {
        stack.pop_back();
        if (terms == nullptr) hyp_reasons.push_back(h->reason);
        // Each basic edge must belong to one side, so a mixed hypothesis cannot be interpolated
        // directly and has to be split beforehand. The colour is true for B and false for A.
        const TAC::status s = classifier_->classify_atom(h->reason);
        if (s == TAC::AB_MIXED || s == TAC::UNKNOWN)
          throw error("AB-mixed or UNKNOWN basic edge");
        const Edge e{h->left, h->right};
        g->colors[e] = TAC::is_B_colorable(s);
        done[n] = new Path{e};
      } else if (auto* t = dynamic_cast<EqTrans*>(n)) {
        bool pushed = false;
        for (EqProof* s : t->steps)
          if (done.find(s) == done.end()) {
            stack.push_back(s);
            pushed = true;
          }
        if (pushed) continue;
        stack.pop_back();
        auto* p = new Path;
        const Term_* end = t->left;
        for (EqProof* s : t->steps) {
          const Path& q = *done[s];
          if (q.empty()) continue;
          // Steps may be proved in either direction. With the chain standing at a and a step
          // stored as b -- a, the step is walked backwards with its edges flipped, which adds a --
          // b and moves the end to b.
          if (q.front().lhs == end) {
            p->insert(p->end(), q.begin(), q.end());
          } else {
            for (auto it = q.rbegin(); it != q.rend(); ++it)
              p->push_back({it->rhs, it->lhs});
          }
          end = p->back().rhs;
        }
        done[n] = p;
      } else if (auto* c = dynamic_cast<EqCongr*>(n)) {
        bool pushed = false;
        for (EqProof* a : c->args)
          if (a != nullptr && done.find(a) == done.end()) {
            stack.push_back(a);
            pushed = true;
          }
        if (pushed) continue;
        stack.pop_back();
        const Edge e{c->left, c->right};
        endpoints.insert(c->left);
        endpoints.insert(c->right);
        std::vector<Path*>& par = g->parents[e];
        for (EqProof* a : c->args) {
          Path* q = a != nullptr ? done[a] : nullptr;
          // A missing argument proof keeps its null slot, so that position i in the list still
          // speaks of argument i; the colouring relies on this when it splits a congruence.
          par.push_back(q);
          if (q != nullptr) kept.insert(q);
        }
        done[n] = new Path{e};
      } else {
        throw error("Unrecognized proof step");
      }
    }
    // Congruence endpoints must be subterms of the atom and the hypotheses
    // (or of `terms`).
    if (!endpoints.empty()) {
      if (terms == nullptr) {
        if (atom != nullptr) collect_subterms(mgr_, atom, subterms);
        for (const Term_* r : hyp_reasons) collect_subterms(mgr_, r, subterms);
      } else {
        for (const Term_* t : *terms) collect_subterms(mgr_, t, subterms);
      }
    }
  } catch (...) {
    // Emptying the graph and `kept` together lets cleanup delete every path built so far, without
    // leaving g pointers that its destructor would delete again.
    g->parents.clear();
    g->colors.clear();
    kept.clear();
    cleanup();
    throw;
  }
  // Runs after the walk because the set of permitted subterms is complete only when all hypotheses
  // have been seen.
  for (const Term_* t : endpoints) {
    if (subterms.find(t) == subterms.end()) {
      g->path = nullptr;
      g->parents.clear();
      g->colors.clear();
      kept.clear();
      cleanup();
      return false;
    }
  }
  g->path = done[proof];
  kept.insert(g->path);
  cleanup();
  return true;
}

// Proves the same equality afresh from the hypotheses of `proof` alone, in a solver that knows
// just those atoms and `atom`. `terms` receives these atoms, which the caller uses as the
// permitted vocabulary. The caller must release the result.
EqProof* Interpolator::recompute_proof(
    const Term_* atom, EqProof* proof,
    std::unordered_set<const Term_*>& terms) {
  Solver& s = *recompute_solver_;
  s.push_checkpoint();
  // Takes back everything told and pushed here on each way out, including exceptions, so the
  // solver starts empty the next time.
  struct Undo {
    Solver& s;
    ~Undo() { s.backtrack(1); }
  } undo{s};
  for_each_hyp(proof, false, "Unrecognized proof step", [&](EqHyp* h) {
    s.tell_atom(h->reason);
    s.push_constraint(h->reason, true);
    terms.insert(h->reason);
  });
  if (atom != nullptr) {
    if (s.find_node(atom) == nullptr) s.tell_atom(atom);
    terms.insert(atom);
  }
  reason_.clear();
  // If the hypotheses are consistent, the equality is explained directly. Otherwise they already
  // equate two different numbers, and the proof of that equation is used in place of the requested
  // one; other kinds of conflict are refused.
  if (s.check())
    return s.get_congruence_reason(proof->get_left(), proof->get_right(),
                                   reason_);
  bool needneg = false;
  EqProof* conflict = s.get_conflict(reason_, needneg);
  auto* num = dynamic_cast<EqNumericNeq*>(conflict);
  if (num == nullptr) {
    release_proof(conflict);
    throw error("impossible to build a suitable congruence graph!");
  }
  EqProof* inner = num->proof;
  // The inner proof is held by the conflict, so it needs its own reference before the conflict is
  // released.
  inner->retain();
  release_proof(conflict);
  return inner;
}

// Tries the proof as it stands and only rebuilds it when a congruence leaves the vocabulary. The
// first attempt leaves g empty on failure, so the same graph can be filled by the second. The
// graph holds copies of the term pairs and not proof nodes, so the rebuilt proof can be released
// at once.
void Interpolator::make_graph(const Term_* atom, EqProof* proof,
                              EufItpGraph* g) {
  if (do_make_graph(atom, proof, g, nullptr)) return;
  std::unordered_set<const Term_*> terms;
  EqProof* p2 = recompute_proof(atom, proof, terms);
  bool ok = false;
  try {
    ok = do_make_graph(atom, p2, g, &terms);
  } catch (...) {
    release_proof(p2);
    throw;
  }
  release_proof(p2);
  if (!ok) throw error("impossible to build a suitable congruence graph!");
}

// ---- colouring ----

bool Interpolator::are_compatible(const Term_* a, const Term_* b) {
  const TAC::status sa = classifier_->classify(a, true);
  const TAC::status sb = classifier_->classify(b, true);
  if (sa == TAC::UNKNOWN || sb == TAC::UNKNOWN)
    throw error("UKNOWN reported by the classifier");
  // A mixed end can never be coloured, and an A-only end facing a B-only end has no common colour;
  // both cases make the caller split the congruence.
  if (sa == TAC::AB_MIXED || sb == TAC::AB_MIXED) return false;
  if (TAC::is_B_colorable(sa) && TAC::is_B_colorable(sb)) return true;
  return TAC::is_A_colorable(sa) && TAC::is_A_colorable(sb);
}

// Cuts p at its first left end that is shared, or that is a number the classifier does not know.
// For a -- b, b -- c, c -- d with only c shared, the prefix is the first two edges, the suffix is
// the third, and c is the answer. A cut at the very start leaves the prefix null; without a cut
// the suffix is null and the last term is answered. The caller owns both halves.
const Term_* Interpolator::split_AB_mixed_path(const Path* p, Path** prefix,
                                               Path** suffix) {
  *prefix = nullptr;
  *suffix = nullptr;
  for (std::size_t k = 0; k < p->size(); ++k) {
    const Term_* t = (*p)[k].lhs;
    const TAC::status s = classifier_->classify(t, true);
    if (s == TAC::AB_COMMON ||
        (s == TAC::UNKNOWN && mgr_->is_number(t->get_symbol()))) {
      if (k > 0)
        *prefix = new Path(p->begin(), p->begin() + static_cast<long>(k));
      *suffix = new Path(p->begin() + static_cast<long>(k), p->end());
      return t;
    }
  }
  *prefix = new Path(*p);
  return p->back().rhs;
}

// The middle term of a split congruence must keep the symbol and arguments it was given, or the
// edges to and from it would no longer be congruence steps. The raw term is therefore built with
// simplification off, and its simplified twin is remembered so that the finished interpolant can
// be rewritten.
const Term_* Interpolator::make_term_nosimpl(
    const Symbol* s, const std::vector<const Term_*>& args) {
  const Term_* simple = mgr_->make_term(s, args);
  const bool was = mgr_->simplification_enabled;
  mgr_->simplification_enabled = false;
  const Term_* raw;
  try {
    raw = mgr_->make_term(s, args);
  } catch (...) {
    // The flag is shared by all users of the term manager and has to be restored even when
    // building the term throws.
    mgr_->simplification_enabled = was;
    throw;
  }
  mgr_->simplification_enabled = was;
  if (raw != simple) nosimpl_terms_[raw] = simple;
  return raw;
}

// Rebuilds `in` as a graph of new paths in which every edge has one colour, premises before the
// paths that use them. Basic edges and congruences within one side are copied. A congruence across
// sides becomes two: with x in A, y in B and premise x -- m -- y over a shared m, f(x) -- f(y)
// turns into f(x) -- f(m) and f(m) -- f(y), justified by x -- m and m -- y.
bool Interpolator::make_colored(EufItpGraph& in, EufItpGraph* out) {
  std::unordered_map<const Path*, Path*> M;
  std::set<Path*> kept;
  std::vector<const Path*> stack{in.path};
  while (!stack.empty()) {
    const Path* p = stack.back();
    if (M.find(p) != M.end()) {
      stack.pop_back();
      continue;
    }
    bool pushed = false;
    for (const Edge& e : *p) {
      auto it = in.parents.find(e);
      if (it == in.parents.end()) continue;
      for (Path* q : it->second)
        if (q != nullptr && M.find(q) == M.end()) {
          stack.push_back(q);
          pushed = true;
        }
    }
    if (pushed) continue;
    stack.pop_back();
    auto* np = new Path;
    for (const Edge& e : *p) {
      auto it = in.parents.find(e);
      if (it == in.parents.end()) {
        np->push_back(e);
        out->colors[e] = in.colors[e];
        continue;
      }
      const Term_* a = e.lhs;
      const Term_* b = e.rhs;
      if (are_compatible(a, b)) {
        np->push_back(e);
        // The same edge can occur on several paths; the premises recorded first are kept for all
        // of them.
        if (out->parents.find(e) == out->parents.end()) {
          std::vector<Path*>& par = out->parents[e];
          for (Path* q : it->second) {
            Path* m = q != nullptr ? M[q] : nullptr;
            par.push_back(m);
            if (m != nullptr) kept.insert(m);
          }
        }
        // Both ends have to be B-colourable for a B edge; otherwise are_compatible has established
        // that both are A-colourable.
        out->colors[e] = TAC::is_B_colorable(classifier_->classify(a, true)) &&
                         TAC::is_B_colorable(classifier_->classify(b, true));
        continue;
      }
      const std::vector<Path*>& par = it->second;
      std::vector<const Term_*> mid(a->get_arity());
      std::vector<Path*> lefts(a->get_arity(), nullptr),
          rights(a->get_arity(), nullptr);
      for (std::size_t i = 0; i < a->get_arity(); ++i) {
        Path* q = i < par.size() ? par[i] : nullptr;
        // Without a premise the argument is carried over from the left term unchanged, and neither
        // half needs a justification for it.
        if (q == nullptr) {
          mid[i] = a->get_child(i);
          continue;
        }
        Path* mq = M[q];
        Path *l, *r;
        mid[i] = split_AB_mixed_path(mq, &l, &r);
        // The premise may run from the argument of b to that of a. For y -- m -- x the prefix is y
        // -- m, although it belongs to the right half, so the two are exchanged to keep `lefts`
        // between a and the middle term.
        if (mq->empty() || mq->front().lhs != a->get_child(i)) std::swap(l, r);
        lefts[i] = l;
        rights[i] = r;
      }
      const Term_* c = make_term_nosimpl(a->get_symbol(), mid);
      const Edge e1{a, c}, e2{c, b};
      for (auto [edge, halves] :
           {std::pair{e1, &lefts}, std::pair{e2, &rights}}) {
        if (out->parents.find(edge) == out->parents.end()) {
          out->parents[edge] = *halves;
          for (Path* h : *halves)
            if (h != nullptr) kept.insert(h);
        } else {
          // An equal edge already has its premises, so these fresh halves have no owner and are
          // freed here.
          for (Path* h : *halves) delete h;
        }
      }
      np->push_back(e1);
      np->push_back(e2);
      out->colors[e1] = TAC::is_B_colorable(classifier_->classify(a, true));
      out->colors[e2] = TAC::is_B_colorable(classifier_->classify(b, true));
    }
    M[p] = np;
  }
  out->path = M[in.path];
  kept.insert(out->path);
  // Paths that were only read to be cut into halves, or whose edge already had premises, are not
  // referenced by the new graph.
  for (auto& m : M)
    if (kept.find(m.second) == kept.end()) delete m.second;
  return true;
}

// ---- interpolants ----

const Term_* Interpolator::path_to_term(const Path* p) {
  if (p->empty()) return mgr_->get_true_term();
  const Term_* a = p->front().lhs;
  const Term_* b = p->back().rhs;
  if (a->get_type() == mgr_->get_bool_type()) return mgr_->make_iff(a, b);
  return make_interface_equality(mgr_, a, b);
}

Interpolator::Factorization* Interpolator::find_in_factorization_cache(
    const Path* p) {
  auto it = factorization_cache_.find(p);
  return it == factorization_cache_.end() ? nullptr : it->second.get();
}

Interpolator::Factorization* Interpolator::store_in_factorization_cache(
    const Path* p) {
  return (factorization_cache_[p] = std::make_unique<Factorization>()).get();
}

// The runs are owned by run_paths_ and pointed to by the factorizations, so the two are emptied
// together. Entries must not outlive their paths, because a later path at the same address would
// find the old result.
void Interpolator::clear_factorization_cache() {
  factorization_cache_.clear();
  run_paths_.clear();
}

Interpolator::PremiseSet* Interpolator::find_in_premise_cache(const Path* p) {
  auto it = premise_cache_.find(p);
  return it == premise_cache_.end() ? nullptr : it->second.get();
}

Interpolator::PremiseSet* Interpolator::store_in_premise_cache(const Path* p) {
  return (premise_cache_[p] = std::make_unique<PremiseSet>()).get();
}

void Interpolator::clear_premise_cache() { premise_cache_.clear(); }

// Cuts p into maximal runs of one colour. Colours A A B A give three runs, covering edges 0-1, 2
// and 3. A path of a single colour gets one entry with a null pointer, meaning p itself, and an
// empty path gets none. Callers must test for the single entry before following a pointer. The
// returned reference stays valid while other paths are cached, since each result has its own
// allocation.
const Interpolator::Factorization& Interpolator::get_factorization(
    EufItpGraph& g, const Path* p) {
  if (Factorization* cached = find_in_factorization_cache(p)) return *cached;
  Factorization* f = store_in_factorization_cache(p);
  if (!p->empty()) {
    std::size_t start = 0;
    bool col = color_of(g, (*p)[0]);
    auto close = [&](std::size_t end) {
      if (start == 0 && end == p->size()) {
        f->emplace_back(nullptr, col);
        return;
      }
      run_paths_.push_back(
          std::make_unique<Path>(p->begin() + static_cast<long>(start),
                                 p->begin() + static_cast<long>(end)));
      f->emplace_back(run_paths_.back().get(), col);
    };
    for (std::size_t i = 1; i < p->size(); ++i) {
      const bool c = color_of(g, (*p)[i]);
      if (c != col) {
        close(i);
        start = i;
        col = c;
      }
    }
    close(p->size());
  }
  return *f;
}

// Finds the B paths that the A part of `root` rests on. A B path is its own premise; an A path
// takes those of the paths proving its congruences; a path of mixed colours takes those of its
// runs. A-coloured basic edges add nothing, so an A path made only of these has an empty set.
const Interpolator::PremiseSet& Interpolator::get_B_premise_set(
    EufItpGraph& g, const Path* root) {
  std::vector<const Path*> stack{root};
  while (!stack.empty()) {
    const Path* p = stack.back();
    if (find_in_premise_cache(p) != nullptr) {
      stack.pop_back();
      continue;
    }
    const Factorization& F = get_factorization(g, p);
    std::vector<const Path*> needed;
    bool self = false;
    if (F.size() == 1 && F[0].second) {
      self = true;
    } else if (F.size() == 1) {
      for (const Edge& e : *p) {
        auto it = g.parents.find(e);
        if (it == g.parents.end()) continue;
        for (Path* q : it->second)
          if (q != nullptr) needed.push_back(q);
      }
    } else {
      for (const auto& run : F) needed.push_back(run.first);
    }
    bool missing = false;
    for (const Path* q : needed)
      if (find_in_premise_cache(q) == nullptr) {
        stack.push_back(q);
        missing = true;
      }
    if (missing) continue;
    stack.pop_back();
    PremiseSet* set = store_in_premise_cache(p);
    if (self) {
      set->push_back(p);
    } else {
      // Two premises can rest on the same B path; it is listed once, in the order of first
      // discovery, so the formulas built from the list do not repeat it.
      std::unordered_set<const Path*> in;
      for (const Path* q : needed)
        for (const Path* r : *find_in_premise_cache(q))
          if (in.insert(r).second) set->push_back(r);
    }
  }
  return *find_in_premise_cache(root);
}

// The A side's contribution for an A path: if the equalities of its B premises hold, so does the
// equality of its ends. With no premises this comes down to the path's own equality.
const Term_* Interpolator::get_A_justification(EufItpGraph& g, const Path* p) {
  const Term_* C = mgr_->get_true_term();
  for (const Path* r : get_B_premise_set(g, p))
    C = mgr_->make_and(C, path_to_term(r));
  return mgr_->make_or(mgr_->make_not(C), path_to_term(p));
}

// Builds the interpolant for a refuted disequality on the B side by collecting what A contributes
// to `root`. For x -- m in A followed by m -- y in B, both basic, the A run contributes the
// equality of x and m and the B run contributes true, so the result is just that equality. Results
// are memoised by path, as premises may be shared.
const Term_* Interpolator::get_B_interpolant(EufItpGraph& g, const Path* root) {
  std::unordered_map<const Path*, const Term_*> memo;
  std::vector<const Path*> stack{root};
  while (!stack.empty()) {
    const Path* p = stack.back();
    if (memo.find(p) != memo.end()) {
      stack.pop_back();
      continue;
    }
    const Factorization& F = get_factorization(g, p);
    std::vector<const Path*> needed;
    const Term_* I = mgr_->get_true_term();
    if (F.size() == 1 && F[0].second) {
      // B can derive this path itself once its congruence premises hold, so only their
      // interpolants are needed.
      for (const Edge& e : *p) {
        auto it = g.parents.find(e);
        if (it == g.parents.end()) continue;
        for (Path* q : it->second)
          if (q != nullptr) needed.push_back(q);
      }
    } else if (F.size() == 1) {
      // The justification assumes the B premises, and these may in turn use A facts deeper down,
      // so their own interpolants are joined to it.
      needed = get_B_premise_set(g, p);
      I = get_A_justification(g, p);
    } else {
      for (const auto& run : F) needed.push_back(run.first);
    }
    bool missing = false;
    for (const Path* q : needed)
      if (memo.find(q) == memo.end()) {
        stack.push_back(q);
        missing = true;
      }
    if (missing) continue;
    stack.pop_back();
    for (const Path* q : needed) I = mgr_->make_and(I, memo[q]);
    memo[p] = I;
  }
  return memo[root];
}

// Handles a disequality on the A side. Everything from the first to the last B edge forms the
// middle, and the A edges around it are prefix and suffix. For colours A B A B A the bounds are 1
// and 3, so the middle covers edges 1 to 3. A knows the outer ends differ, so given the B premises
// of prefix and suffix it refutes the equality of the middle's ends.
const Term_* Interpolator::get_A_interpolant(EufItpGraph& g) {
  const Path* P = g.path;
  if (P->empty())
    return mgr_->make_and(get_B_interpolant(g, P),
                          mgr_->make_not(path_to_term(P)));
  const long n = static_cast<long>(P->size());
  long i0 = n, i1 = -1;
  for (long i = 0; i < n; ++i) {
    if (color_of(g, (*P)[i])) {
      if (i0 == n) i0 = i;
      i1 = i;
    }
  }
  // With B edges at both ends there is no outer A part, and A's disequality is directly about the
  // ends of the path.
  if (i0 == 0 && i1 == n - 1)
    return mgr_->make_and(get_B_interpolant(g, P),
                          mgr_->make_not(path_to_term(P)));
  // These local paths serve as cache keys below although they die on return; get_interpolant
  // empties the caches before any further lookup.
  Path prefix, middle, suffix;
  if (i1 < 0) {
    prefix = *P;
  } else {
    prefix.assign(P->begin(), P->begin() + i0);
    middle.assign(P->begin() + i0, P->begin() + i1 + 1);
    suffix.assign(P->begin() + i1 + 1, P->end());
  }
  const Term_* Im =
      middle.empty() ? mgr_->get_true_term() : get_B_interpolant(g, &middle);
  const Term_* Ip = mgr_->get_true_term();
  const Term_* Ep = mgr_->get_true_term();
  for (const Path* part : {&prefix, &suffix}) {
    if (part->empty()) continue;
    for (const Path* r : get_B_premise_set(g, part)) {
      Ip = mgr_->make_and(Ip, get_B_interpolant(g, r));
      Ep = mgr_->make_and(Ep, path_to_term(r));
    }
  }
  // Without B edges the middle is empty and its term is true, so the last disjunct is false and
  // the clause says that the B premises cannot all hold.
  return mgr_->make_and(
      Im,
      mgr_->make_and(Ip, mgr_->make_or(mgr_->make_not(Ep),
                                       mgr_->make_not(path_to_term(&middle)))));
}

// The side of the disequality decides which construction runs: on B the plain collection of A's
// contributions, on A the variant that also negates an equality. For two distinct numbers there is
// no disequality atom, so B is chosen when both numbers are B-colourable and A otherwise.
const Term_* Interpolator::get_interpolant(itp::TheoryAtomClassifier* c,
                                           EqProof* proof) {
  classifier_ = c;
  nosimpl_terms_.clear();
  const Term_* atom = nullptr;
  EqProof* inner = nullptr;
  bool on_B = false;
  if (proof == nullptr) throw error("unrecognized proof");
  if (auto* neq = dynamic_cast<EqNeq*>(proof)) {
    const TAC::status s = c->classify_atom(neq->reason);
    if (s == TAC::AB_MIXED || s == TAC::UNKNOWN)
      throw error("AB-mixed term in get_interpolant");
    on_B = TAC::is_B_colorable(s);
    atom = neq->reason;
    inner = neq->proof;
  } else if (auto* num = dynamic_cast<EqNumericNeq*>(proof)) {
    on_B = TAC::is_B_colorable(c->classify(num->t1, true)) &&
           TAC::is_B_colorable(c->classify(num->t2, true));
    inner = num->proof;
  } else if (dynamic_cast<EqNumericRel*>(proof) != nullptr) {
    throw error("EqNumericRel unsupported");
  } else {
    throw error("unrecognized proof");
  }
  EufItpGraph G, G2;
  make_graph(atom, inner, &G);
  make_colored(G, &G2);
  // Building the graphs allocates paths that may reuse old addresses, so stale entries are dropped
  // before the first lookup. The clearing after the walk comes before G2 frees its paths.
  clear_premise_cache();
  clear_factorization_cache();
  const Term_* I;
  try {
    I = on_B ? get_B_interpolant(G2, G2.path) : get_A_interpolant(G2);
  } catch (...) {
    clear_premise_cache();
    clear_factorization_cache();
    throw;
  }
  clear_premise_cache();
  clear_factorization_cache();
  // Replaces the unsimplified middle terms by their simplified twins, so they do not leak into the
  // result.
  if (!nosimpl_terms_.empty()) {
    std::vector<const Term_*> from, to;
    for (const auto& e : nosimpl_terms_) {
      from.push_back(e.first);
      to.push_back(e.second);
    }
    I = mgr_->substitute(I, from, to);
    nosimpl_terms_.clear();
  }
  return I;
}

// ---- splitting AB-mixed proofs ----
//
// A conflict over a mixed equality x = y (x of one side, y of the other) is
// re-derived in a private engine from its hypotheses, split ones replaced by
// their halves. Walking the coloured path of that proof from the A-side term
// a towards b, the first B-colourable term c is shared; a = c then follows
// from A-side facts and b = c from B-side ones, so the conflict becomes one
// over a = c (A) and one over b = c (B).

void Interpolator::extract_constraints(EqProof* proof,
                                       std::vector<const Term_*>& atoms) {
  std::unordered_set<const Term_*> have(atoms.begin(), atoms.end());
  for_each_hyp(proof, true, "unexpected proof step in extract_constraints",
               [&](EqHyp* h) {
                 if (have.insert(h->reason).second) atoms.push_back(h->reason);
               });
}

// Answers the conflict and a null second part when nothing mixed has to be split, or else an
// A-side and a B-side conflict. Hypotheses that `map` records as split earlier are replaced by
// their halves, and a new split is added to it. The caller owns a reference to each returned
// proof.
std::pair<proof::Proof*, proof::Proof*> Interpolator::split_mixed_proof(
    itp::TheoryAtomClassifier* c, EqProof* proof, itp::EqItpMap& map) {
  classifier_ = c;
  split_constraints_.clear();
  nosimpl_terms_.clear();
  EqNeq* neq = dynamic_cast<EqNeq*>(proof);
  bool mixed = false;
  if (proof == nullptr) throw error("unkown proof step");
  if (neq != nullptr) {
    const TAC::status s = c->classify(neq->reason, false);
    if (s == TAC::UNKNOWN)
      throw error("UNKNOWN status returned by the classifier");
    mixed = s == TAC::AB_MIXED;
    if (mixed && !mgr_->is_equality(neq->reason->get_symbol()))
      throw error("only equalities can be split");
    // A disequality on one side whose atom is not yet registered is assigned to that side, so that
    // a later interpolation can classify it.
    if (!mixed && c->classify_atom(neq->reason) == TAC::UNKNOWN) {
      if (TAC::is_B_colorable(s))
        c->add_B_atom(neq->reason);
      else
        c->add_A_atom(neq->reason);
    }
    extract_constraints(neq->proof, split_constraints_);
  } else if (auto* num = dynamic_cast<EqNumericNeq*>(proof)) {
    extract_constraints(num->proof, split_constraints_);
  } else {
    throw error("unkown proof step");
  }
  if (!mixed) {
    bool recorded = false;
    for (const Term_* t : split_constraints_)
      recorded = recorded || map.find(t) != nullptr;
    // No hypothesis was split earlier, so the proof can stand as it is; the extra reference makes
    // ownership the same as for a newly built one.
    if (!recorded) {
      proof->retain();
      return {proof, nullptr};
    }
  }

  Solver& s = *split_solver_;
  s.push_checkpoint();
  struct Undo {
    Solver& s;
    ~Undo() { s.backtrack(1); }
  } undo{s};
  auto tell = [&s](const Term_* t) {
    if (s.find_node(t) == nullptr) s.tell_atom(t);
  };
  // All terms are told before the first constraint is pushed. A split hypothesis x = y enters as
  // its two ends and the shared term, and is then asserted as two equalities through that term.
  for (const Term_* t : split_constraints_) {
    if (const itp::EqItpInfo* r = map.find(t)) {
      tell(r->a);
      tell(r->b);
      tell(r->common);
    } else {
      tell(t);
    }
  }
  for (const Term_* t : split_constraints_) {
    if (const itp::EqItpInfo* r = map.find(t)) {
      const itp::EqItpInfo rec = *r;
      s.push_constraint(rec.a, rec.common, true);
      s.push_constraint(rec.b, rec.common, true);
    } else {
      s.push_constraint(t, true);
    }
  }
  const bool consistent = s.check();
  // The disequality is only told, not asserted: its sides must be nodes for the explanation below,
  // while the conflict with it is expressed by the EqNeq built around that explanation.
  if (neq != nullptr) tell(neq->reason);
  if (!consistent) {
    // The hypotheses of a mixed conflict must be consistent by themselves. Otherwise there would
    // be no equality to split, whereas an unmixed conflict may end as a clash of two numbers.
    if (mixed) throw error("unexpected conflict in splitting a proof");
    reason_.clear();
    bool needneg = false;
    EqProof* conflict = s.get_conflict(reason_, needneg);
    if (dynamic_cast<EqNumericNeq*>(conflict) == nullptr) {
      release_proof(conflict);
      throw error("unexpected conflict in splitting a proof");
    }
    return {conflict, nullptr};
  }
  if (neq == nullptr) throw error("unexpected conflict in splitting a proof");
  reason_.clear();
  EqProof* p =
      s.get_congruence_reason(neq->get_left(), neq->get_right(), reason_);
  if (!mixed) return {new EqNeq(neq->reason, p, neq->rhs), nullptr};

  EufItpGraph G, G2;
  try {
    make_graph(neq->reason, p, &G);
    make_colored(G, &G2);
  } catch (...) {
    release_proof(p);
    throw;
  }
  // The coloured graph has its own paths, so the proof is no longer needed.
  release_proof(p);
  const Term_* x = neq->reason->get_child(0);
  const Term_* y = neq->reason->get_child(1);
  const bool x_on_B = TAC::is_B_colorable(c->classify(x, true));
  const Term_* a = x_on_B ? y : x;
  const Term_* b = x_on_B ? x : y;
  const Path& P = *G2.path;
  const Term_* common = nullptr;
  // The path may start at either side, so it is read from the A end in both cases. For x -- u -- m
  // -- y with x in A, the right ends u and m are tried in turn and m is taken; stored the other
  // way round, the left ends are tried from the back.
  if (!P.empty() && P.front().lhs == a) {
    for (const Edge& e : P)
      if (TAC::is_B_colorable(c->classify(e.rhs, true))) {
        common = e.rhs;
        break;
      }
  } else {
    for (auto it = P.rbegin(); it != P.rend(); ++it)
      if (TAC::is_B_colorable(c->classify(it->lhs, true))) {
        common = it->lhs;
        break;
      }
  }
  if (common == nullptr)
    throw error("no shared term between the sides of a mixed equality");
  const Term_* eqA = make_interface_equality(mgr_, a, common);
  const Term_* eqB = make_interface_equality(mgr_, b, common);
  // Recorded so that later proofs using this equality as a hypothesis are rebuilt with the two
  // halves.
  map.insert(neq->reason, {a, b, common});
  // The shared term can be one that colouring created, which the solver has not met; it has to be
  // a node before it can be explained.
  tell(common);
  reason_.clear();
  EqProof* pA = s.get_congruence_reason(a, common, reason_);
  reason_.clear();
  EqProof* pB = s.get_congruence_reason(b, common, reason_);
  auto* NA = new EqNeq(eqA, pA, nullptr);
  auto* NB = new EqNeq(eqB, pB, nullptr);
  // The new equalities get their sides here, which lets the two conflicts be interpolated later
  // without being seen as mixed.
  c->add_A_atom(eqA);
  c->add_B_atom(eqB);
  return {NA, NB};
}

// ---- debug output ----

void Interpolator::dump_edge(const EufItpEdge& e, std::ostream& out) const {
  out << "(" << mgr_->to_shallow_str_literal(e.lhs) << " -- "
      << mgr_->to_shallow_str_literal(e.rhs) << ")";
}

std::ostream& Interpolator::dump_path(const Path* p, std::ostream& out) const {
  out << "[ ";
  if (p != nullptr)
    for (const Edge& e : *p) {
      dump_edge(e, out);
      out << " ";
    }
  return out << "]";
}

void Interpolator::dump_graph(const EufItpGraph& g, std::ostream& out) const {
  out << "BEGIN GRAPH\n";
  dump_path(g.path, out) << "\nPARENTS\n";
  for (const auto& [e, paths] : g.parents) {
    dump_edge(e, out);
    out << " := {\n";
    for (const Path* p : paths) {
      out << "    ";
      dump_path(p, out) << "\n";
    }
    out << "  }\n";
  }
  out << "EDGE COLORS\n";
  for (const auto& [e, color] : g.colors) {
    dump_edge(e, out);
    out << " " << (color ? "B" : "A") << "\n";
  }
  out << "END GRAPH" << std::endl;
}

std::string Interpolator::edge_to_str(const EufItpEdge& e) const {
  std::ostringstream out;
  dump_edge(e, out);
  return out.str();
}

std::string Interpolator::path_to_str(const Path* p) const {
  std::ostringstream out;
  dump_path(p, out);
  return out.str();
}

std::string Interpolator::graph_to_str(const EufItpGraph& g) const {
  std::ostringstream out;
  dump_graph(g, out);
  return out.str();
}

// Prints depth first without tracking visited nodes, so a shared sub-proof appears in full at each
// use. A missing argument proof prints as (REFL).
void Interpolator::print_proof(std::ostream& out, EqProof* root,
                               int indent) const {
  // Explicit stack: an entry is a node to open, or (node null, close) a
  // closing parenthesis owed to a node whose children are printed.
  struct Item {
    EqProof* node;
    int indent;
    bool close;
    bool first;
  };
  auto sides = [this](const EqProof* p) {
    return "<" + mgr_->to_shallow_str_literal(p->get_left()) + " : " +
           mgr_->to_shallow_str_literal(p->get_right()) + ">";
  };
  std::vector<Item> stack{{root, indent, false, true}};
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (it.close) {
      out << ")" << std::flush;
      continue;
    }
    if (!it.first) out << "\n";
    out << std::string(static_cast<std::size_t>(std::max(it.indent, 0)), ' ');
    EqProof* n = it.node;
    std::vector<EqProof*> kids;
    if (n == nullptr) {
      out << "(REFL)";
      continue;
    }
    if (auto* h = dynamic_cast<EqHyp*>(n)) {
      out << "(EQHYP: (= " << mgr_->to_shallow_str_literal(h->left) << " "
          << mgr_->to_shallow_str_literal(h->right) << "))" << std::flush;
      continue;
    }
    bool newline_first = true;
    if (auto* t = dynamic_cast<EqTrans*>(n)) {
      out << "(EQTRANS: " << sides(n);
      kids.assign(t->steps.begin(), t->steps.end());
    } else if (auto* c = dynamic_cast<EqCongr*>(n)) {
      out << "(EQCONGR: " << sides(n);
      kids = c->args;
    } else if (auto* q = dynamic_cast<EqNeq*>(n)) {
      out << "(EQNEQ: " << sides(n) << "\n";
      kids.push_back(q->proof);
      newline_first = false;
    } else if (auto* m = dynamic_cast<EqNumericNeq*>(n)) {
      out << "(EQNUMNEQ: " << sides(n) << "\n";
      kids.push_back(m->proof);
      newline_first = false;
    } else {
      out << "(UNKNOWN: " << static_cast<const void*>(n) << ")" << std::flush;
      continue;
    }
    // The closing parenthesis is pushed below the children and so is reached after the last of
    // them; the children go on in reverse to come off in order.
    stack.push_back({nullptr, 0, true, false});
    for (std::size_t i = kids.size(); i-- > 0;)
      stack.push_back(
          {kids[i], it.indent + 1, false, i == 0 && !newline_first});
  }
}

void Interpolator::do_dump_proof(EqProof* p, int indent) const {
  print_proof(std::cout, p, indent);
}

void Interpolator::dump_proof(EqProof* p) const {
  do_dump_proof(p, 0);
  std::cout << std::endl;
}

// Writes two formulas for an external solver: A with the negated interpolant, and B with the
// interpolant. Both must be unsatisfiable if the interpolant is right. It uses the classifier set
// by the preceding interpolation or split, and a literal that fits neither side is left out of
// both formulas.
void Interpolator::debug_dump_interpolation_check(EqProof* proof,
                                                  const Term_* itp) {
  std::vector<const Term_*> lits;
  if (auto* neq = dynamic_cast<EqNeq*>(proof)) {
    extract_constraints(neq->proof, lits);
    lits.push_back(mgr_->make_not(neq->reason));
  } else if (auto* num = dynamic_cast<EqNumericNeq*>(proof)) {
    extract_constraints(num->proof, lits);
  }
  const Term_* A = mgr_->get_true_term();
  const Term_* B = mgr_->get_true_term();
  for (const Term_* l : lits) {
    const Term_* atom = l;
    // The classifier works on atoms, so negations are peeled off for the lookup while the literal
    // itself goes into the formula.
    while (mgr_->get_tag(atom->get_symbol()) == SymbolTag::NOT)
      atom = atom->get_child(0);
    const TAC::status s = classifier_->classify_atom(atom);
    if (TAC::is_B_colorable(s))
      B = mgr_->make_and(B, l);
    else if (TAC::is_A_colorable(s))
      A = mgr_->make_and(A, l);
  }
  // One number serves both files of a call, so they can be paired: the seventh call writes the two
  // files numbered 007.
  static int counter = 0;
  ++counter;
  char name[64];
  auto write = [&](const char* pattern, const Term_* f) {
    std::snprintf(name, sizeof(name), pattern, counter);
    std::ofstream out(name, std::ios::trunc);
    SmtLib1TermPrinter printer(mgr_, nullptr, "QF_UF", "");
    printer.print_formula(out, f);
  };
  write("euf_a_imp_itp.%03d.smt", mgr_->make_and(A, mgr_->make_not(itp)));
  write("euf_b_and_itp.%03d.smt", mgr_->make_and(B, itp));
}

}  // namespace drvk::euf
