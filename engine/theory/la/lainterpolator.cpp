// Interpolation of linear-arithmetic proofs.
//
// A proof is a tree of Farkas combinations: hypotheses (bounds of the
// simplex), positive combinations of two sub-proofs, implied bounds and
// disequality splits. Its root sums to 0 <= c with c < 0 (or c = 0 with a
// negative epsilon part). Every node gets the A-part of its combination:
// the summaries e >= 0 of its A-coloured hypotheses, B-coloured ones
// contributing the zero summary. Since the B-part of the root sum holds no
// A-local variable, neither does the A-part, so the A-part at the root is
// implied by A and contradicts B: the interpolant. Mode 1 keeps several
// summaries, merging two only when they share a variable that is not known
// to B, so that each one is over shared variables; mode 2 interpolates B
// against A and negates.
//
// The walk is iterative with one cached list per node. Lists point into
// the proof's coefficients and into equations owned here, which are freed
// together when the query ends.

#include "engine/theory/la/lainterpolator.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "engine/config/configuration.h"
#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/externalproof.h"
#include "engine/proofs/proofmanager.h"
#include "engine/proofs/tclassifier.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/iesimplifier.h"
#include "engine/theory/la/lainterpolator_shared.h"
#include "engine/theory/la/laitpmapper.h"
#include "engine/theory/la/laproof.h"
#include "engine/theory/la/termmapper.h"
#include "engine/theory/laz/lazsolver.h"
#include "engine/utils/scopedflag.h"

namespace drvk::la {

namespace {

// A conflict without a proof comes from the difference-logic solver, which
// makes none.
std::string type_name(const proof::Proof* p) {
  if (p == nullptr)
    return "none (the difference-logic solver of \"theory.la.dl_enabled\" "
           "gives its conflicts no proof; switch it off to interpolate)";
  // typeid of the dereferenced pointer names the node's dynamic class. The demangled string is
  // malloc'ed, hence the free below, which also accepts the null of a failed call; the raw name
  // then stands in.
  const char* raw = typeid(*p).name();
  int status = 0;
  char* d = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string s = status == 0 && d != nullptr ? d : raw;
  std::free(d);
  return s;
}

bool is_strict(LinearTerm::op op) {
  // NE counts as strict because a disequality enters a proof as one of its halves, sum < b or sum
  // > b.
  return op == LinearTerm::LT || op == LinearTerm::NE || op == LinearTerm::GT;
}

const QNumber& one() {
  static const QNumber q(1);
  return q;
}

}  // namespace

Interpolator::Interpolator(TermManager* mgr, Solver* solver,
                           ItpLinearTermMapper* mapper, Mode mode,
                           bool use_floor)
    : mgr_(mgr),
      solver_(solver),
      mapper_(mapper),
      mode_(mode),
      use_floor_(use_floor),
      epsilon_var_(mapper->get_epsilon_var()),
      zero_constr_(mapper->get_zero_constraint()) {}

Interpolator::~Interpolator() {
  // The split cache may hold references to zero_proof_ besides the one that is dropped last here.
  clear_cache();
  clear_split_cache();
  if (zero_proof_ != nullptr) zero_proof_->release();
}

// ---------------------------------------------------------------------------
// Equations

void Interpolator::add_equation(Equation& dst, const QNumber& k,
                                const Equation& src) {
  // dst += k * src. The two must be different objects, since add_var inserts into and erases from
  // dst while src is walked. Variables that cancel leave no entry.
  for (const auto& [v, a] : src.entries) dst.add_var(k * a, v);
  dst.constant += k * src.constant;
}

void Interpolator::sub_equation(Equation& dst, const Equation& src) {
  add_equation(dst, QNumber(-1), src);
}

void Interpolator::mult(Equation& e, const QNumber& k) {
  if (k.sign() == 0) {
    e.entries.clear();
    e.constant = QNumber(0);
    return;
  }
  for (auto& [v, a] : e.entries) a *= k;
  e.constant *= k;
}

std::string Interpolator::to_str(const Equation& e) {
  std::ostringstream os;
  bool first = true;
  for (const auto& [v, a] : e.entries) {
    if (!first) os << " + ";
    first = false;
    os << a << "*x" << v;
  }
  if (!(e.constant.sign() == 0) || first) {
    if (!first) os << " + ";
    os << e.constant;
  }
  return os.str();
}

Equation* Interpolator::new_equation() {
  // Lives until clear_cache, so the lists of the walk can hold it as a plain pointer.
  owned_equations_.push_back(new Equation());
  return owned_equations_.back();
}

const QNumber* Interpolator::new_coeff(const QNumber& q) {
  owned_coeffs_.push_back(q);
  // The address of the stored element is handed out, so owned_coeffs_ must not move its elements
  // as it grows.
  return &owned_coeffs_.back();
}

// ---------------------------------------------------------------------------
// Caches

Interpolator::CoeffList* Interpolator::find_in_cache(proof::Proof* p) const {
  auto it = proof_cache_.find(p);
  // Null means that the node is still to be done; the handlers decide from it whether to push a
  // premise.
  return it == proof_cache_.end() ? nullptr : it->second;
}

Interpolator::CoeffList* Interpolator::store_in_cache(proof::Proof* p) {
  CoeffList*& slot = proof_cache_[p];
  if (slot == nullptr) slot = new CoeffList();
  return slot;
}

void Interpolator::clear_cache() {
  // The lists point to the equations and coefficients without owning them, so everything goes in
  // one step. No list or summary pointer from a query may be used after this.
  for (auto& e : proof_cache_) delete e.second;
  proof_cache_.clear();
  for (CoeffList* l : owned_lists_) delete l;
  owned_lists_.clear();
  for (Equation* e : owned_equations_) delete e;
  owned_equations_.clear();
  owned_coeffs_.clear();
  laz_tvars_.clear();
  side_conditions_.clear();
}

LaHyp* Interpolator::get_zero_proof() {
  // One hypothesis 0 >= 0 serves every place that needs an empty part. This object keeps its own
  // reference, so users take theirs through ref().
  if (zero_proof_ == nullptr) zero_proof_ = new LaHyp(zero_constr_, 0);
  return zero_proof_;
}

// ---------------------------------------------------------------------------
// Lookups

int Interpolator::classify(const Term_* t) const {
  // A colour recorded for the atom as a whole wins, which is how atoms registered by
  // split_mixed_proof keep their side. Only without one is the term itself classified.
  const TAC::status s = classifier_->classify_atom(t);
  if (s != TAC::UNKNOWN) return s;
  return classifier_->classify(t, false);
}

TheoryLit Interpolator::to_lit(int c) {
  // Inside a branch-and-bound proof the ids of the branches are resolved from laz_bb_lits_ first.
  // linear_term looks in the same order, so the literal and the relation of an id agree.
  if (in_bb_)
    if (auto it = laz_bb_lits_.find(c); it != laz_bb_lits_.end())
      return it->second;
  return mapper_->to_lit(c);
}

LinearTerm Interpolator::linear_term(int c) {
  if (in_bb_)
    if (auto it = laz_bb_lits_.find(c); it != laz_bb_lits_.end())
      return mapper_->make_linear(it->second);
  return mapper_->linear_term(c);
}

const Term_* Interpolator::lit_term(TheoryLit l) const {
  return l.negated() ? mgr_->make_not(l.atom()) : l.atom();
}

Equation* Interpolator::get_as_rhs(int c, int k) {
  // The address of zero_ marks an empty summary: get_comb and the merging of lists test for that
  // pointer.
  if (is_zero_constr(c)) return &zero_;
  const LinearTerm lt = linear_term(c);
  // k picks the half of an equality or disequality: -1 reads sum <= b, any other value sum >= b.
  // Other relations ignore it. So x <= 3 gives 3 - x, and x > 3 gives x - 3 - epsilon.
  const bool eq_like = lt.op_ == LinearTerm::EQ || lt.op_ == LinearTerm::NE;
  const bool upper = lt.op_ == LinearTerm::LT || lt.op_ == LinearTerm::LE ||
                     (eq_like && k == -1);
  Equation* e = new_equation();
  // upper: b - sum >= 0; lower: sum - b >= 0.
  for (const auto& [v, a] : lt.equation.entries)
    e->add_var(upper ? a.neg() : a, v);
  e->constant = upper ? lt.bound : lt.bound.neg();
  if (is_strict(lt.op_)) e->add_var(QNumber(-1), epsilon_var_);
  return e;
}

Equation* Interpolator::get_comb(const QNumber* c1, Equation* e1,
                                 const QNumber* c2, Equation* e2) {
  // Puts a non-zero operand first, so that the copy and the scaling below work on it and zero_ can
  // be skipped as the second. A null coefficient counts as 1.
  if (e1 == &zero_) {
    c1 = c2;
    e1 = e2;
    c2 = nullptr;
    e2 = &zero_;
  }
  Equation* r = new_equation();
  r->entries = e1->entries;
  r->constant = e1->constant;
  if (c1 != nullptr) mult(*r, *c1);
  if (e2 != &zero_) add_equation(*r, c2 != nullptr ? *c2 : one(), *e2);
  return r;
}

const Term_* Interpolator::build_leq_term(const Equation& e,
                                          bool as_comparison) {
  // d keeps the sign of epsilon, which never appears in the term itself: x - 3 - epsilon >= 0
  // becomes not (x - 3 <= 0).
  int d = 0;
  bool only_eps = !e.entries.empty();
  const Term_* t = nullptr;
  {
    // Sums keep the shape they are built in.
    ScopedFlag no_simplify(mgr_->simplification_enabled, false);
    for (const auto& [v, a] : e.entries) {
      if (v == epsilon_var_) {
        d = a.sign();
        continue;
      }
      only_eps = false;
      const Term_* x = mapper_->to_term(v);
      if (x == nullptr) throw error("unknown variable in LA Equation");
      const Term_* s = mgr_->make_times(mgr_->make_number(a), x);
      t = t == nullptr ? s : mgr_->make_plus(t, s);
    }
    if (!(e.constant.sign() == 0)) {
      const Term_* n = mgr_->make_number(e.constant);
      t = t == nullptr ? n : mgr_->make_plus(t, n);
    }
  }
  if (t == nullptr && d == 0)
    return as_comparison ? mgr_->get_true_term() : mgr_->make_number(0);
  // With no variable but epsilon the truth can be read off: 0 - epsilon >= 0 and -2 - epsilon >= 0
  // are false, 2 + epsilon >= 0 is true. A constant and epsilon of opposite signs go on to the
  // general case.
  if (only_eps) {
    const int c = e.constant.sign();
    if (c == 0) return d == -1 ? mgr_->get_false_term() : mgr_->get_true_term();
    if (c < 0 && d == -1) return mgr_->get_false_term();
    if (c > 0 && d == 1) return mgr_->get_true_term();
  }
  if (d == -1) return mgr_->make_not(mgr_->make_leq(t, mgr_->make_number(0)));
  return as_comparison ? mgr_->make_leq(mgr_->make_number(0), t) : t;
}

Interpolator::CoeffList Interpolator::combine_from_back(CoeffList w) {
  // Folds the list from its end into a single sum. Each result carries a null coefficient because
  // the factors are already multiplied in; a list of one element comes back with its factor still
  // beside it.
  while (w.size() >= 2) {
    auto last = w.back();
    w.pop_back();
    auto prev = w.back();
    w.pop_back();
    w.emplace_back(nullptr,
                   get_comb(last.first, last.second, prev.first, prev.second));
  }
  return w;
}

Equation* Interpolator::build_equation(const CoeffList& l) {
  const CoeffList w = combine_from_back(l);
  Equation* r = new_equation();
  if (w.empty()) return r;
  r->entries = w[0].second->entries;
  r->constant = w[0].second->constant;
  // Needed for a list of one element, whose factor combine_from_back leaves unapplied.
  if (w[0].first != nullptr) mult(*r, *w[0].first);
  return r;
}

void Interpolator::collect_vars(const Term_* t, VarSet& s) {
  collect_seen_.clear();
  collect_stack_.clear();
  collect_stack_.push_back(t);
  while (!collect_stack_.empty()) {
    const Term_* u = collect_stack_.back();
    collect_stack_.pop_back();
    if (!collect_seen_.insert(u).second) continue;
    // An uninterpreted application is collected itself, and its arguments are still walked below.
    // s is only added to, so over a walk it gathers the terms of the B atoms met so far.
    if (!mgr_->is_interpreted(u->get_symbol())) s.insert(u);
    for (const Term_* c : *u) collect_stack_.push_back(c);
  }
}

// ---------------------------------------------------------------------------
// Lists

const Interpolator::CoeffList* Interpolator::scaled(const CoeffList& l,
                                                    const QNumber* k) {
  // A factor of 1 costs no copy. Otherwise just the coefficients change and the equations are
  // shared: k = 2 turns {3, e} and {null, f} into {6, e} and {2, f}.
  if (k == nullptr || *k == one()) return &l;
  auto* out = new CoeffList();
  owned_lists_.push_back(out);
  for (const auto& [c, e] : l)
    out->emplace_back(new_coeff(c != nullptr ? *k * *c : *k), e);
  return out;
}

void Interpolator::combine_eq_coeff_lists(const CoeffList& l1,
                                          const CoeffList& l2, CoeffList& out,
                                          const VarSet& b_vars) {
  using Tab = std::vector<std::pair<Equation*, const QNumber*>>;
  std::map<int, Tab> vars;
  Tab consts;
  auto put = [](Tab& t, Equation* e, const QNumber* c) {
    for (auto& x : t)
      if (x.first == e) {
        x.second = c;
        return;
      }
    t.emplace_back(e, c);
  };
  auto record = [&](Equation* e, const QNumber* c) {
    if (e->entries.empty()) {
      // Without variables a summary can never take part in a merge, so it is set aside; zero_ adds
      // nothing and is dropped.
      if (e != &zero_) put(consts, e, c);
      return;
    }
    for (const auto& en : e->entries) put(vars[en.first], e, c);
  };
  auto drop = [&](Equation* e) {
    for (const auto& en : e->entries) {
      // A summary is listed under each of its variables, so it has to leave all of them before its
      // merged form is recorded.
      Tab& t = vars[en.first];
      t.erase(std::remove_if(t.begin(), t.end(),
                             [e](const auto& x) { return x.first == e; }),
              t.end());
    }
  };
  for (const auto& [c, e] : l1) record(e, c);
  for (const auto& [c, e] : l2) record(e, c);

  // Repeats until a full pass merges nothing, as a sum brings together the variables of both
  // operands and may now share one with a third summary.
  for (bool merged = true; merged;) {
    merged = false;
    for (auto it = vars.begin(); it != vars.end(); ++it) {
      const int x = it->first;
      // Epsilon only marks strictness, so having it in common is no reason to merge.
      if (x == epsilon_var_ || it->second.size() < 2) continue;
      // A variable of b_vars may stay in the interpolant. With x - y and z - x, an x outside
      // b_vars forces the sum z - y, while a known x does not. b_vars holds just what the walk has
      // collected so far.
      if (const Term_* t = mapper_->to_term(x);
          t != nullptr && b_vars.find(t) != b_vars.end())
        continue;
      // Taken by value, since drop erases these very elements.
      const auto [e1, c1] = it->second[0];
      const auto [e2, c2] = it->second[1];
      Equation* n = get_comb(c1, e1, c2, e2);
      drop(e1);
      drop(e2);
      // The new sum gets a null coefficient because c1 and c2 are already in it. Its variables are
      // keys of the map already, so recording it adds no key during the iteration.
      record(n, nullptr);
      merged = true;
    }
  }

  // Undoes the listing per variable: a summary with three variables is found three times and put
  // out once.
  hsh::HashSet<Equation*> seen;
  for (const auto& [x, t] : vars)
    for (const auto& [e, c] : t)
      if (seen.insert(e).second) out.emplace_back(c, e);
  for (const auto& [e, c] : consts)
    if (seen.insert(e).second) out.emplace_back(c, e);
  // Keeps the list non-empty, which build_term_from_eq_list needs to read w[0].
  if (out.empty()) out.emplace_back(nullptr, &zero_);
}

const Term_* Interpolator::build_term_from_eq_list(const CoeffList& l) {
  if (mode_ == 1 && laz_tvars_.empty()) {
    const Term_* r = mgr_->get_true_term();
    // The factor c is left out: for a positive factor, c*e >= 0 says the same as e >= 0.
    for (const auto& [c, e] : l)
      r = mgr_->make_and(r, build_leq_term(*e, true));
    return r;
  }
  // In the other cases all summaries are added into a single inequality, also in mode 1 once
  // laz_tvars_ is filled.
  const CoeffList w = combine_from_back(l);
  return build_laz_term(w[0].second);
}

// ---------------------------------------------------------------------------
// The walk

void Interpolator::unknown_rule(const char* what, proof::Proof* p) const {
  throw error(std::string(what) + type_name(p));
}

const Term_* Interpolator::get_interpolant(TAC* c, proof::Proof* p) {
  // Declared before Reset so that it is destroyed after it: classifier_ is null again before the
  // flipped classifier goes away, also when an error is thrown.
  std::unique_ptr<TAC> flipped;
  classifier_ = c;
  if (mode_ == 2) {
    flipped = std::make_unique<TAC>(c->flip());
    classifier_ = flipped.get();
  }
  struct Reset {
    TAC*& c;
    ~Reset() { c = nullptr; }
  } reset{classifier_};
  const Term_* i;
  if (auto* bb = dynamic_cast<laz::LaZInternalBBProof*>(p)) {
    in_bb_ = true;
    i = do_get_laz_bb_interpolant(bb);
  } else {
    // Turns off the branch lookup, so that entries left in laz_bb_lits_ cannot shadow an ordinary
    // id.
    in_bb_ = false;
    i = do_get_interpolant(p);
  }
  return mode_ == 2 ? mgr_->make_not(i) : i;
}

const Term_* Interpolator::do_get_interpolant(proof::Proof* root) {
  clear_cache();
  to_process_.clear();
  VarSet s;
  const Term_* result = nullptr;
  // These four kinds are answered directly as a root; the walk below has no handler for them.
  if (auto* sl = dynamic_cast<LaEqSplitLemma*>(root)) {
    result = get_interpolant_from_split_lemma(sl);
  } else if (auto* eq = dynamic_cast<laz::LaZEqSubProof*>(root)) {
    result = get_interpolant_from_laz_eqproof(eq);
  } else if (auto* bl = dynamic_cast<laz::LaZBBLemma*>(root)) {
    result = get_interpolant_from_laz_bb_lemma(bl);
  } else if (auto* ul = dynamic_cast<LaUnitLemma*>(root)) {
    result = get_interpolant_from_unit_lemma(ul->lit);
  } else {
    to_process_.push_back(root);
    while (!to_process_.empty()) {
      // A node stays on the stack until its premises have lists: its handler pushes what is
      // missing and returns, and is called again later.
      proof::Proof* p = to_process_.back();
      if (p != nullptr && find_in_cache(p) != nullptr) {
        to_process_.pop_back();
        continue;
      }
      if (auto* c = dynamic_cast<LaComb*>(p)) {
        handle_comb(c, s);
      } else if (auto* h = dynamic_cast<LaHyp*>(p)) {
        handle_hyp(h, s);
      } else if (auto* ci = dynamic_cast<LaCombImp*>(p)) {
        handle_comb_imp(ci, s);
      } else if (auto* n = dynamic_cast<LaNeq*>(p)) {
        handle_neq(n);
      } else if (auto* f = dynamic_cast<LaFakeHyp*>(p)) {
        handle_fakehyp(f, s);
      } else if (auto* t = dynamic_cast<laz::LaZTighteningProof*>(p)) {
        if (use_floor_) {
          handle_tightproof_floor(t, s);
        } else {
          handle_tightproof(t, s);
        }
      } else {
        unknown_rule("Unrecognized proof rule: ", p);
      }
    }
    // Only a LaNeq root ends the walk without a list of its own, which the static_cast below
    // relies on.
    if (CoeffList* l = find_in_cache(root)) {
      result = build_term_from_eq_list(*l);
    } else {
      auto* n = static_cast<LaNeq*>(root);
      const Term_* i1 = build_term_from_eq_list(*find_in_cache(n->premise_lt));
      const Term_* i2 = build_term_from_eq_list(*find_in_cache(n->premise_gt));
      const TheoryLit lit = to_lit(n->cid);
      if (lit == tlit_Undef) throw error("unmapped neq in a LaNeq rule");
      const int st = classify(lit.atom());
      // If the disequality is B's, A implies both interpolants and B contradicts one of them in
      // either half, hence the conjunction. If it is A's, A only knows that one of the halves
      // holds, hence the disjunction. An atom colourable by both is taken as B's.
      if (b_colourable(st)) {
        result = mgr_->make_and(i1, i2);
      } else if (a_colourable(st)) {
        result = mgr_->make_or(i1, i2);
      } else {
        throw error("AB-mixed neq in a LaNeq rule");
      }
    }
    if (!side_conditions_.empty()) {
      const Term_* c = mgr_->get_true_term();
      for (Equation* e : side_conditions_)
        c = mgr_->make_and(c, build_leq_term(*e, true));
      result = mgr_->make_or(mgr_->make_not(c), result);
    }
  }
  // The terms are built by now, so the lists can go. After an error they stay until the next
  // query, which clears them first.
  clear_cache();
  return result;
}

void Interpolator::handle_hyp(LaHyp* h, VarSet& s) {
  to_process_.pop_back();
  Equation* e = &zero_;
  if (!is_zero_constr(h->cid)) {
    const TheoryLit lit = to_lit(h->cid);
    if (lit == tlit_Undef) throw error("unknown constraint in LaHyp");
    const int st = classify(lit.atom());
    if (b_colourable(st)) {
      // A B hypothesis adds nothing to the A part, but its terms are recorded as known to B, which
      // lets summaries that share them stay separate.
      collect_vars(lit.atom(), s);
    } else if (a_colourable(st)) {
      e = get_as_rhs(h->cid, h->side);
    } else {
      throw error("AB-mixed term in LaHyp");
    }
  }
  store_in_cache(h)->emplace_back(nullptr, e);
}

void Interpolator::handle_fakehyp(LaFakeHyp* f, VarSet& s) {
  to_process_.pop_back();
  const TheoryLit lit = to_lit(f->cid);
  if (lit == tlit_Undef) throw error("unknown constraint in LaFakeHyp");
  const int st = classify(lit.atom());
  Equation* e = &zero_;
  if (b_colourable(st)) {
    collect_vars(lit.atom(), s);
  } else if (a_colourable(st)) {
    e = f->itp_equation.get();
  } else {
    throw error("AB-mixed term in LaFakeHyp");
  }
  store_in_cache(f)->emplace_back(nullptr, e);
}

void Interpolator::handle_neq(LaNeq* n) {
  // Only a root disequality is interpolated: the walk keeps no list for it.
  if (to_process_.size() != 1)
    throw error("Unrecognized proof rule: LaNeq below the root");
  CoeffList* l1 = find_in_cache(n->premise_lt);
  CoeffList* l2 = find_in_cache(n->premise_gt);
  if (l1 != nullptr && l2 != nullptr) {
    // Popped without a list; do_get_interpolant combines the lists of the two premises itself.
    to_process_.pop_back();
    return;
  }
  if (l1 == nullptr) to_process_.push_back(n->premise_lt);
  if (l2 == nullptr) to_process_.push_back(n->premise_gt);
}

void Interpolator::handle_comb(LaComb* c, VarSet& s) {
  CoeffList* l1 = find_in_cache(c->premise1);
  CoeffList* l2 = find_in_cache(c->premise2);
  if (l1 == nullptr) {
    to_process_.push_back(c->premise1);
    if (l2 == nullptr) to_process_.push_back(c->premise2);
    return;
  }
  if (l2 == nullptr) {
    to_process_.push_back(c->premise2);
    return;
  }
  to_process_.pop_back();
  // Every entry of a side is scaled by the node's coefficient for it.
  const CoeffList* s1 = scaled(*l1, c->coeff1.get());
  const CoeffList* s2 = scaled(*l2, c->coeff2.get());
  CoeffList* out = store_in_cache(c);
  combine_eq_coeff_lists(*s1, *s2, *out, s);
}

void Interpolator::handle_comb_imp(LaCombImp* ci, VarSet& s) {
  CoeffList* l = find_in_cache(ci->premise);
  if (l == nullptr) {
    to_process_.push_back(ci->premise);
    return;
  }
  to_process_.pop_back();
  // The combination refutes the negation of the implied literal.
  const TheoryLit lit = to_lit(ci->cid);
  if (lit == tlit_Undef) throw error("unkonwn constraint in LaCombImp");
  const int st = classify(lit.atom());
  Equation* e = &zero_;
  if (b_colourable(st)) {
    collect_vars(lit.atom(), s);
  } else if (a_colourable(st)) {
    // The implied literal holds as one half (side k); its negation is
    // read as the opposite half.
    e = get_as_rhs(mapper_->to_constraint(~lit), -ci->side);
  } else {
    throw error("AB-mixed term in LaCombImp");
  }
  const CoeffList neg{{nullptr, e}};
  CoeffList* out = store_in_cache(ci);
  combine_eq_coeff_lists(neg, *l, *out, s);
}

const Term_* Interpolator::get_interpolant_from_split_lemma(LaEqSplitLemma* l) {
  // The conflict is {not s_eq, s_1, s_2}.
  auto side = [&](const Term_* t) {
    const int st = classify(t);
    // A is asked first here, unlike for hypotheses, so an atom colourable by both counts as A's.
    if (a_colourable(st)) return true;
    if (b_colourable(st)) return false;
    throw error("AB-mixed term in LaEqSplitLemma");
  };
  const bool aeq = side(l->eq_term), a1 = side(l->le_term),
             a2 = side(l->ge_term);
  // The bits say which members lie in A. Key 2 has only le there, so le itself is the answer. Key
  // 6 has not eq and le in A, which imply not ge, and that contradicts B's ge.
  const int key = (aeq ? 4 : 0) | (a1 ? 2 : 0) | (a2 ? 1 : 0);
  switch (key) {
    case 7:
      return mgr_->get_false_term();
    case 6:
      return mgr_->make_not(l->ge_term);
    case 5:
      return mgr_->make_not(l->le_term);
    case 4:
      return mgr_->make_not(l->eq_term);
    case 3:
      return l->eq_term;
    case 2:
      return l->le_term;
    case 1:
      return l->ge_term;
    default:
      return mgr_->get_true_term();
  }
}

const Term_* Interpolator::get_interpolant_from_unit_lemma(TheoryLit l) {
  // The conflict is the negation of a literal that holds by itself: false
  // when it lies in A, true otherwise.
  return a_colourable(classify(l.atom())) ? mgr_->get_false_term()
                                          : mgr_->get_true_term();
}

// ---------------------------------------------------------------------------
// External proofs

ExternalProof* Interpolator::get_external_proof(ProofManager* pm,
                                                proof::Proof* root) {
  in_bb_ = dynamic_cast<laz::LaZInternalBBProof*>(root) != nullptr;
  // The simplex reads a one-variable relation a x op b as the bound
  // x op' b/a, which proofs combine; the printed steps use the atom's own
  // relation, so a factor on such a hypothesis is divided by |a| and the
  // side of an equality turns with the sign of a.
  struct Reading {
    QNumber scale{1};
    bool flip = false;
  };
  // For 2*x <= 6 the simplex bound is x <= 3, so a factor 3 on that bound is printed as 3/2 on the
  // atom. For -2*x = 6, side 1 of x = -3 is side -1 of the atom.
  auto reading = [&](int c) {
    Reading r;
    const TheoryLit l = is_zero_constr(c) ? tlit_Undef : to_lit(c);
    // The zero constraint and unmapped ids keep scale 1 and no flip, as do forms of several
    // variables.
    if (l == tlit_Undef) return r;
    const LinearTerm raw = mapper_->make_linear(l);
    if (raw.equation.entries.size() == 1) {
      const QNumber& a = raw.equation.entries[0].second;
      r.scale = (a.sign() < 0 ? a.neg() : a).inv();
      r.flip = a.sign() < 0;
    }
    return r;
  };
  auto factor = [&](const QNumber* c, proof::Proof* child) {
    QNumber q = c != nullptr ? *c : LaComb::one;
    // Only a hypothesis directly below needs the correction; a combination has corrected its own
    // hypotheses already.
    if (auto* h = dynamic_cast<LaHyp*>(child)) q *= reading(h->cid).scale;
    return pm->get_term_proof(mgr_->make_number(q));
  };
  auto lit_leaf = [&](TheoryLit l) { return pm->get_term_proof(lit_term(l)); };
  auto hyp_node = [&](TheoryLit l, int k, bool flip) {
    // Side 0 means a relation with a single reading; otherwise the side goes in front of the
    // literal.
    if (k == 0) {
      ExternalProof* ch[] = {lit_leaf(l)};
      return pm->new_ExternalProof("la-hyp", 1, ch);
    }
    ExternalProof* ch[] = {
        pm->get_term_proof(mgr_->make_number(QNumber(flip ? -k : k))),
        lit_leaf(l)};
    return pm->new_ExternalProof("la-hyp-eq", 2, ch);
  };
  std::vector<proof::Proof*> stack{root};
  while (!stack.empty()) {
    proof::Proof* p = stack.back();
    // A missing sub-proof makes the whole answer null, and so does an unmapped literal or a node
    // kind without a case below, such as LaFakeHyp.
    if (p == nullptr) return nullptr;
    if (pm->find_in_cache(p) != nullptr) {
      stack.pop_back();
      continue;
    }
    proof::Proof* subs[2] = {nullptr, nullptr};
    if (auto* bb = dynamic_cast<laz::LaZInternalBBProof*>(p)) {
      subs[0] = bb->left;
      subs[1] = bb->right;
      // The branch literals must be known before the sub-proofs are converted, since the
      // hypotheses in these resolve their ids through to_lit.
      if ((subs[0] != nullptr && pm->find_in_cache(subs[0]) == nullptr) ||
          (subs[1] != nullptr && pm->find_in_cache(subs[1]) == nullptr)) {
        map_laz_bb_tlit(bb->left_id, bb->left_term);
        map_laz_bb_tlit(bb->right_id, bb->right_term);
      }
    } else if (auto* c = dynamic_cast<LaComb*>(p)) {
      subs[0] = c->premise1;
      subs[1] = c->premise2;
    } else if (auto* ci = dynamic_cast<LaCombImp*>(p)) {
      subs[0] = ci->premise;
    } else if (auto* n = dynamic_cast<LaNeq*>(p)) {
      subs[0] = n->premise_lt;
      subs[1] = n->premise_gt;
    }
    bool ready = true;
    // Pushed in reverse, so the first premise is on top and is converted first. The node itself
    // remains below them and is looked at again.
    for (int i = 1; i >= 0; --i)
      if (subs[i] != nullptr && pm->find_in_cache(subs[i]) == nullptr) {
        stack.push_back(subs[i]);
        ready = false;
      }
    if (!ready) continue;
    stack.pop_back();
    ExternalProof* e = nullptr;
    if (auto* h = dynamic_cast<LaHyp*>(p)) {
      const TheoryLit l = to_lit(h->cid);
      if (l == tlit_Undef) return nullptr;
      e = hyp_node(l, h->side, reading(h->cid).flip);
    } else if (auto* c = dynamic_cast<LaComb*>(p)) {
      ExternalProof* ch[] = {
          factor(c->coeff1.get(), c->premise1), pm->find_in_cache(c->premise1),
          factor(c->coeff2.get(), c->premise2), pm->find_in_cache(c->premise2)};
      e = pm->new_ExternalProof("la-comb", 4, ch);
    } else if (auto* ci = dynamic_cast<LaCombImp*>(p)) {
      const TheoryLit l = to_lit(ci->cid);
      if (l == tlit_Undef) return nullptr;
      // The implied literal holds as side k; its negation is refuted as
      // the other side, through an uncached hypothesis.
      const Reading r = reading(mapper_->to_constraint(~l));
      // Written as a plain combination: the negated literal with its scale, then the premise with
      // factor 1 or, if it is itself a hypothesis, with its scale.
      ExternalProof* ch[] = {pm->get_term_proof(mgr_->make_number(r.scale)),
                             hyp_node(~l, -ci->side, r.flip),
                             factor(nullptr, ci->premise),
                             pm->find_in_cache(ci->premise)};
      e = pm->new_ExternalProof("la-comb", 4, ch);
    } else if (auto* n = dynamic_cast<LaNeq*>(p)) {
      const TheoryLit l = to_lit(n->cid);
      if (l == tlit_Undef) return nullptr;
      ExternalProof* ch[] = {lit_leaf(l), pm->find_in_cache(n->premise_lt),
                             pm->find_in_cache(n->premise_gt)};
      e = pm->new_ExternalProof("la-neq", 3, ch);
    } else if (auto* s = dynamic_cast<LaEqSplitLemma*>(p)) {
      ExternalProof* ch[] = {pm->get_term_proof(s->eq_term),
                             pm->get_term_proof(s->le_term),
                             pm->get_term_proof(s->ge_term)};
      e = pm->new_ExternalProof("la-spliteq", 3, ch);
    } else if (auto* u = dynamic_cast<LaUnitLemma*>(p)) {
      ExternalProof* ch[] = {lit_leaf(u->lit)};
      e = pm->new_ExternalProof("la-unit", 1, ch);
    } else if (auto* bb = dynamic_cast<laz::LaZInternalBBProof*>(p)) {
      const TheoryLit l = to_lit(bb->left_id), r = to_lit(bb->right_id);
      if (l == tlit_Undef || r == tlit_Undef) return nullptr;
      ExternalProof* ch[] = {lit_leaf(l), pm->find_in_cache(bb->left),
                             lit_leaf(r), pm->find_in_cache(bb->right)};
      e = pm->new_ExternalProof("la-branch-and-bound", 4, ch);
    } else if (auto* bl = dynamic_cast<laz::LaZBBLemma*>(p)) {
      if (bl->lit1 == tlit_Undef || bl->lit2 == tlit_Undef) return nullptr;
      std::vector<ExternalProof*> ch{lit_leaf(bl->lit1), lit_leaf(bl->lit2)};
      if (bl->lit3 != tlit_Undef) ch.push_back(lit_leaf(bl->lit3));
      e = pm->new_ExternalProof("la-branch-and-bound-lemma", ch.size(),
                                ch.data());
    } else if (auto* dq = dynamic_cast<laz::LaZEqSubProof*>(p)) {
      std::vector<ExternalProof*> ch;
      // Children alternate between factor and literal, so two constraints give c0, l0, c1, l1.
      for (std::size_t i = 0; i < dq->constraints.size(); ++i) {
        const TheoryLit l = to_lit(dq->constraints[i]);
        if (l == tlit_Undef) return nullptr;
        ch.push_back(pm->get_term_proof(mgr_->make_number(dq->coeffs[i])));
        ch.push_back(lit_leaf(l));
      }
      e = pm->new_ExternalProof("la-dioph", ch.size(), ch.data());
    } else if (auto* t = dynamic_cast<laz::LaZTighteningProof*>(p)) {
      // The divisor, each premise with its factor, and last the constraint
      // that fixes the reading of the equality premises, with factor 1.
      std::vector<ExternalProof*> ch{
          pm->get_term_proof(mgr_->make_number(t->divisor))};
      for (std::size_t i = 0; i < t->ids.size(); ++i) {
        const TheoryLit l = to_lit(t->ids[i]);
        if (l == tlit_Undef) return nullptr;
        // The last id does not read coeffs, so coeffs may be one shorter than ids.
        ch.push_back(pm->get_term_proof(mgr_->make_number(
            i + 1 < t->ids.size() ? t->coeffs[i] : QNumber(1))));
        ch.push_back(lit_leaf(l));
      }
      e = pm->new_ExternalProof("la-tight", ch.size(), ch.data());
    } else {
      return nullptr;
    }
    pm->store_in_cache(p, e);
  }
  return pm->find_in_cache(root);
}

// ---------------------------------------------------------------------------
// Debugging aids

std::string Interpolator::coefflist_to_str(const CoeffList& l) const {
  std::ostringstream os;
  for (const auto& [c, e] : l) {
    os << "{ ";
    if (c != nullptr) {
      os << *c;
    } else {
      os << "<NULL>";
    }
    os << ", " << to_str(*e) << " }";
  }
  return os.str();
}

void Interpolator::debug_dump(LaProof* p) {
  do_debug_dump(p, 0);
  std::cout << "\n" << std::flush;
}

void Interpolator::do_debug_dump(LaProof* p, int depth) {
  std::ostream& os = std::cout;
  // Recursive, with one call per proof level, and a shared sub-proof is printed at each place that
  // uses it.
  os << std::string(static_cast<std::size_t>(depth), ' ');
  auto sub = [&](proof::Proof* q) {
    do_debug_dump(dynamic_cast<LaProof*>(q), depth + 1);
  };
  auto rhs_text = [&](int c, int k) {
    // The summary is made just for printing and is taken back out of owned_equations_, unless
    // get_as_rhs gave zero_, which adds nothing there.
    const std::size_t n = owned_equations_.size();
    Equation* e = get_as_rhs(c, k);
    const std::string s = to_str(*e);
    if (owned_equations_.size() > n && owned_equations_.back() == e) {
      delete e;
      owned_equations_.pop_back();
    }
    return s;
  };
  if (p == nullptr) {
    os << "(UNKNOWN: " << static_cast<const void*>(p) << ")";
  } else if (auto* h = dynamic_cast<LaHyp*>(p)) {
    os << "(LAHYP: " << h->cid << " " << h->side << " -> "
       << rhs_text(h->cid, h->side);
    // Without a classifier, as outside a query, the literal and its colour are left out.
    const TheoryLit l = classifier_ != nullptr && !is_zero_constr(h->cid)
                            ? to_lit(h->cid)
                            : tlit_Undef;
    if (l != tlit_Undef) {
      os << " " << outtlit{mgr_, l} << " "
         << TAC::to_str(classifier_->classify(l.atom(), false));
    }
    os << ")";
  } else if (auto* c = dynamic_cast<LaComb*>(p)) {
    os << "(LACOMB: " << (c->coeff1 ? *c->coeff1 : LaComb::one) << " "
       << (c->coeff2 ? *c->coeff2 : LaComb::one) << "\n";
    sub(c->premise1);
    os << "\n";
    sub(c->premise2);
    os << ")";
  } else if (auto* t = dynamic_cast<laz::LaZTighteningProof*>(p)) {
    os << "(LATIGHTHYP: " << (t->ids.empty() ? -1 : t->ids.back()) << " ";
    for (std::size_t i = 0; i < t->coeffs.size() && i < t->ids.size(); ++i)
      os << t->coeffs[i] << "*" << t->ids[i] << " ";
    os << ")";
  } else if (auto* ci = dynamic_cast<LaCombImp*>(p)) {
    os << "(LACOMBIMP: " << ci->cid << " " << ci->side << " -> "
       << rhs_text(ci->cid, ci->side) << "\n";
    sub(ci->premise);
    os << ")";
  } else if (auto* n = dynamic_cast<LaNeq*>(p)) {
    os << "(LANEQ: " << n->cid << "\n";
    sub(n->premise_lt);
    os << "\n";
    sub(n->premise_gt);
    os << ")";
  } else if (auto* f = dynamic_cast<LaFakeHyp*>(p)) {
    os << "(LAFAKEHYP: " << f->cid << " " << f->side << " "
       << to_str(*f->itp_equation) << ")";
  } else {
    os << "(UNKNOWN: " << static_cast<const void*>(p) << ")";
  }
  os << std::flush;
}

void Interpolator::debug_dump_interpolation_check(proof::Proof* p,
                                                  const Term_* itp) {
  // Gathers A and B as conjunctions of literals that the proof uses. classify reads classifier_,
  // so this must run while a classifier is set.
  const Term_* a = mgr_->get_true_term();
  const Term_* b = mgr_->get_true_term();
  auto add = [&](TheoryLit l) {
    if (l == tlit_Undef) return;
    const int st = classify(l.atom());
    if (b_colourable(st)) {
      b = mgr_->make_and(b, lit_term(l));
    } else if (a_colourable(st)) {
      a = mgr_->make_and(a, lit_term(l));
    }
  };
  std::vector<proof::Proof*> stack{p};
  hsh::HashSet<proof::Proof*> seen;
  while (!stack.empty()) {
    proof::Proof* q = stack.back();
    stack.pop_back();
    if (q == nullptr || !seen.insert(q).second) continue;
    if (auto* h = dynamic_cast<LaHyp*>(q)) {
      if (!is_zero_constr(h->cid)) add(to_lit(h->cid));
    } else if (auto* ci = dynamic_cast<LaCombImp*>(q)) {
      add(~to_lit(ci->cid));
      stack.push_back(ci->premise);
    } else if (auto* c = dynamic_cast<LaComb*>(q)) {
      stack.push_back(c->premise1);
      stack.push_back(c->premise2);
    } else if (auto* t = dynamic_cast<laz::LaZTighteningProof*>(q)) {
      for (int cid : t->ids) add(to_lit(cid));
    } else if (auto* f = dynamic_cast<LaFakeHyp*>(q)) {
      add(to_lit(f->cid));
    } else if (auto* n = dynamic_cast<LaNeq*>(q)) {
      const TheoryLit l = to_lit(n->cid);
      // The hypothesis of this rule is the disequality, so the atom goes in negated whatever the
      // sign of l.
      if (l != tlit_Undef) add(TheoryLit(l.atom(), true));
      stack.push_back(n->premise_lt);
      stack.push_back(n->premise_gt);
    } else if (auto* s = dynamic_cast<LaEqSplitLemma*>(q)) {
      const int st = classify(s->eq_term);
      if (b_colourable(st)) {
        b = mgr_->get_false_term();
      } else if (a_colourable(st)) {
        a = mgr_->get_false_term();
      }
    }
  }
  const unsigned n = dump_count_++;
  auto write = [&](const char* pattern, const Term_* f, bool check) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, n);
    std::ofstream out(name);
    Configuration::Printer config;
    SmtLib2TermPrinter printer(mgr_, &config, "QF_LRA", "");
    printer.print_formula(out, f);
    if (check) out << "(check-sat)\n";
  };
  // Unsatisfiable exactly when a implies itp; the next file is the check that itp contradicts b.
  // That itp uses shared symbols only is not tested.
  write("la_a_imp_itp.%03u.smt2", mgr_->make_and(a, mgr_->make_not(itp)), true);
  write("la_b_and_itp.%03u.smt2", mgr_->make_and(b, itp), true);
  write("la_a.%03u.smt2", a, false);
  write("la_b.%03u.smt2", b, false);
  write("la_itp.%03u.smt2", itp, false);
}

// ---------------------------------------------------------------------------
// Splitting of mixed proofs
//
// A root disequality on an AB-mixed equality a = b is cut into an A part
// and a B part: a = t and b = t replace it, t being the shared term that the
// A part's sum gives for a. Later proofs that use a = b as a hypothesis get
// it as the combination of fake hypotheses on a = t and b = t.

namespace {

proof::Proof* ref(proof::Proof* p) {
  // Proof nodes are counted by reference: a cached node that is also put below a new one needs a
  // further reference, because clear_split_cache releases the cached one.
  if (p != nullptr) p->retain();
  return p;
}

}  // namespace

// For a root disequality on a mixed equality the pair is the A part and the B part. For other
// roots the first is the rewritten proof, with fake hypotheses in place of equalities from map,
// and the second stays null. The caller owns the references.
std::pair<proof::Proof*, proof::Proof*> Interpolator::split_mixed_proof(
    TAC* c, LaProof* root, itp::EqItpMap& map) {
  classifier_ = c;
  struct Reset {
    TAC*& c;
    ~Reset() { c = nullptr; }
  } reset{classifier_};
  clear_cache();
  clear_split_cache();
  to_process_.clear();
  bool split = false;
  TheoryLit root_lit = tlit_Undef;
  LaHyp* h1 = nullptr;
  LaHyp* h2 = nullptr;
  const QNumber* q1 = nullptr;
  const QNumber* q2 = nullptr;
  auto* neq = dynamic_cast<LaNeq*>(root);
  if (neq != nullptr) {
    root_lit = to_lit(neq->cid);
    const int st =
        root_lit == tlit_Undef ? TAC::UNKNOWN : classify(root_lit.atom());
    if (st == TAC::UNKNOWN) throw error("atom unknown to the classifier");
    const Term_* atom = root_lit.atom();
    if (st == TAC::AB_MIXED) {
      if (!mgr_->is_equality(atom->get_symbol()))
        throw error("Only AB-mixed equalities can be split");
      split = true;
    } else if (classifier_->classify_atom(atom) == TAC::UNKNOWN) {
      if (b_colourable(st)) {
        classifier_->add_B_atom(atom);
      } else {
        classifier_->add_A_atom(atom);
      }
    }
    // premise_gt ends on top and is walked first, so h1 is the root hypothesis met below gt and h2
    // the one below lt. The code after the loop relies on this pairing: s1 goes with h2 and q2, s2
    // with h1 and q1.
    to_process_.push_back(neq->premise_lt);
    to_process_.push_back(neq->premise_gt);
  } else {
    to_process_.push_back(root);
  }

  if (!split && map.size() == 0) {
    // Nothing changes in the sub-proofs, so they are entered as done. No sum is stored, since none
    // is read without a split.
    for (proof::Proof* p : to_process_) split_cache_[p].first = ref(p);
    to_process_.clear();
  }
  while (!to_process_.empty()) {
    proof::Proof* p = to_process_.back();
    if (p != nullptr && split_cache_.find(p) != split_cache_.end()) {
      to_process_.pop_back();
      continue;
    }
    if (auto* cb = dynamic_cast<LaComb*>(p)) {
      if (split) {
        // Looks for the factor on a root hypothesis. On the first visit h1 and h2 may still be
        // unset; the visit after the premises are done finds them.
        for (int side = 0; side < 2; ++side) {
          proof::Proof* sub = side == 0 ? cb->premise1 : cb->premise2;
          const QNumber* q = side == 0 ? cb->coeff1.get() : cb->coeff2.get();
          if (sub == h2) {
            q2 = q;
          } else if (sub == h1) {
            q1 = q;
          }
        }
      }
      split_mixed_handle_comb(cb, split);
    } else if (auto* h = dynamic_cast<LaHyp*>(p)) {
      if (split && !is_zero_constr(h->cid)) {
        const TheoryLit l = to_lit(h->cid);
        if (l != tlit_Undef && l.atom() == root_lit.atom()) {
          if (h1 == nullptr) {
            h1 = h;
          } else {
            h2 = h;
          }
        }
      }
      split_mixed_handle_hyp(h, root_lit, split, map);
    } else if (auto* f = dynamic_cast<LaFakeHyp*>(p)) {
      split_mixed_handle_fakehyp(f, split);
    } else if (auto* ci = dynamic_cast<LaCombImp*>(p)) {
      split_mixed_handle_comb_imp(ci, split, map);
    } else {
      unknown_rule("Unexpected proof rule to split: ", p);
    }
  }

  std::pair<proof::Proof*, proof::Proof*> result{nullptr, nullptr};
  if (split) {
    if (h1 == nullptr || h2 == nullptr)
      throw error("Unexpected proof rule to split: the disequality is unused");
    SplitData& s1 = split_cache_[neq->premise_lt];
    SplitData& s2 = split_cache_[neq->premise_gt];
    const Term_* atom = root_lit.atom();
    const Term_* a = atom->get_child(1);
    const Term_* b = atom->get_child(0);
    // Puts A's term in a and B's in b, as the first part speaks of a and the second of b.
    if (b_colourable(classify(a))) std::swap(a, b);
    const LinearTerm lt = linear_term(h2->cid);
    Equation ea, eb;
    // o says that the relation reads b - a op 0; otherwise it is taken as a - b. Negating one
    // expression makes ea + eb the linear form itself, -a + b or a - b.
    const bool o = make_linear_exprs(a, b, lt, ea, eb);
    mult(o ? ea : eb, QNumber(-1));
    // The sums are rewritten below: work on copies of them.
    for (SplitData* sd : {&s1, &s2}) {
      for (Equation** e : {&sd->first_sum, &sd->second_sum}) {
        // A sum may be zero_ or belong to a fake hypothesis, and neither may change; a null sum
        // becomes the empty form.
        Equation* copy = new_equation();
        if (*e != nullptr) *copy = **e;
        *e = copy;
      }
    }
    // Brings the root hypothesis to factor 1, so that the rest can be balanced against ea and eb.
    // A null factor already is 1.
    if (q2 != nullptr) {
      mult(*s1.first_sum, q2->inv());
      mult(*s1.second_sum, q2->inv());
    }
    if (q1 != nullptr) {
      mult(*s2.first_sum, q1->inv());
      mult(*s2.second_sum, q1->inv());
    }
    // Accounts for the root hypothesis, whose share split_mixed_handle_hyp left at zero; each side
    // is reduced by its own term.
    sub_equation(*s1.first_sum, ea);
    sub_equation(*s2.first_sum, ea);
    sub_equation(*s1.second_sum, eb);
    sub_equation(*s2.second_sum, eb);
    // With o, ea is -a, so the difference is a plus the rest of A's sum and serves as t. Without o
    // it is the rest minus a, hence the factor -1 below.
    const Term_* t = build_leq_term(*s1.first_sum, false);
    if (!o) t = mgr_->make_times(mgr_->make_number(-1), t);
    auto [fa1, fb1] = make_fake_hyp(a, b, t, h2, *s1.first_sum, *s1.second_sum);
    // The gt half also uses the sums of s1, as t was built from them; h1 supplies the side.
    auto [fa2, fb2] = make_fake_hyp(a, b, t, h1, *s1.first_sum, *s1.second_sum);
    const int ca = fa1->cid, cb = fb1->cid;
    // Each half adds a fake hypothesis on a = t to A's share of the sub-proof. The fake hypotheses
    // are new and are handed over, while the cached proofs need ref().
    result.first =
        new LaNeq(ca, new LaComb(nullptr, fa1, nullptr, ref(s1.first), 0, 0, 0),
                  new LaComb(nullptr, fa2, nullptr, ref(s2.first), 0, 0, 0));
    result.second = new LaNeq(
        cb, new LaComb(nullptr, fb1, nullptr, ref(s1.second), 0, 0, 0),
        new LaComb(nullptr, fb2, nullptr, ref(s2.second), 0, 0, 0));
    map.insert(atom, itp::EqItpInfo{a, b, t});
    // make_interface_equality fixes the order of the sides, so these are the same atoms as in
    // make_fake_hyp.
    classifier_->add_A_atom(make_interface_equality(mgr_, a, t));
    classifier_->add_B_atom(make_interface_equality(mgr_, b, t));
  } else if (neq != nullptr) {
    result.first = new LaNeq(neq->cid, ref(split_cache_[neq->premise_lt].first),
                             ref(split_cache_[neq->premise_gt].first));
  } else {
    result.first = ref(split_cache_[root].first);
  }
  // The results hold references of their own, so the cached ones can be released.
  clear_split_cache();
  clear_cache();
  return result;
}

void Interpolator::split_mixed_handle_hyp(LaHyp* h, TheoryLit root_lit,
                                          bool split, itp::EqItpMap& map) {
  to_process_.pop_back();
  SplitData& s = split_cache_[h];
  if (h == zero_proof_) {
    s.first = ref(h);
    s.first_sum = &zero_;
    return;
  }
  const TheoryLit lit = to_lit(h->cid);
  if (lit == tlit_Undef) throw error("unknown constraint in LaHyp");
  if (root_lit != tlit_Undef && lit.atom() == root_lit.atom()) {
    if (split) {
      // The root equality is taken out of both parts; the fake hypotheses made at the end of
      // split_mixed_proof replace it.
      s = {ref(get_zero_proof()), ref(get_zero_proof()), &zero_, &zero_};
    } else {
      s.first = ref(h);
      s.first_sum = get_as_rhs(h->cid, h->side);
    }
    return;
  }
  if (const itp::EqItpInfo* info = map.find(lit.atom())) {
    // a = b can be replaced by a = t and b = t, but a disequality cannot be cut that way.
    if (lit.negated()) throw error("can't handle negated AB-mixed equality");
    Equation e;
    // The fake variable stands for the shared term with factor 1, so its two occurrences cancel
    // when the summaries are added.
    e.add_var(QNumber(1), mapper_->get_fake_variable(info->common));
    auto [f1, f2] = make_fake_hyp(info->a, info->b, info->common, h, e, e);
    if (split) {
      s = {f1, f2, f1->itp_equation.get(), f2->itp_equation.get()};
    } else {
      s.first_sum = get_comb(nullptr, f1->itp_equation.get(), nullptr,
                             f2->itp_equation.get());
      s.first = new LaComb(nullptr, f1, nullptr, f2, 0, 0, 0);
    }
    return;
  }
  const int st = classify(lit.atom());
  if (split) {
    if (b_colourable(st)) {
      // The side without the hypothesis gets the zero proof, so both parts keep the shape and the
      // factors of the combination being split.
      s = {ref(get_zero_proof()), ref(h), &zero_, get_as_rhs(h->cid, h->side)};
    } else if (a_colourable(st)) {
      s = {ref(h), ref(get_zero_proof()), get_as_rhs(h->cid, h->side), &zero_};
    } else {
      throw error("AB-mixed term not found in eq_itp map");
    }
    return;
  }
  if (st == TAC::AB_MIXED || st == TAC::UNKNOWN)
    throw error("AB-mixed term not found in eq_itp map");
  s.first = ref(h);
  s.first_sum = get_as_rhs(h->cid, h->side);
}

void Interpolator::split_mixed_handle_fakehyp(LaFakeHyp* f, bool split) {
  to_process_.pop_back();
  // itp_equation stays owned by f; the reference taken on f keeps it alive as long as the cache
  // entry.
  SplitData& s = split_cache_[f];
  const TheoryLit lit = to_lit(f->cid);
  const int st = lit == tlit_Undef ? TAC::UNKNOWN : classify(lit.atom());
  if (split) {
    if (b_colourable(st)) {
      s = {ref(f), ref(f), &zero_, f->itp_equation.get()};
    } else if (a_colourable(st)) {
      s = {ref(f), ref(f), f->itp_equation.get(), &zero_};
    } else {
      throw error("AB-mixed term in a LaFakeHyp");
    }
    return;
  }
  if (st == TAC::AB_MIXED || st == TAC::UNKNOWN)
    throw error("AB-mixed term in a LaFakeHyp");
  s.first = ref(f);
  s.first_sum = f->itp_equation.get();
}

void Interpolator::split_mixed_handle_comb(LaComb* c, bool split) {
  auto e1 = split_cache_.find(c->premise1);
  auto e2 = split_cache_.find(c->premise2);
  const bool has1 = e1 != split_cache_.end(), has2 = e2 != split_cache_.end();
  if (!has1 || !has2) {
    if (!has1) to_process_.push_back(c->premise1);
    if (!has2) to_process_.push_back(c->premise2);
    return;
  }
  to_process_.pop_back();
  // Copied, because inserting into split_cache_ at the end may move its elements.
  const SplitData p1 = e1->second, p2 = e2->second;
  const QNumber* c1 = c->coeff1.get();
  const QNumber* c2 = c->coeff2.get();
  SplitData s;
  s.first = new LaComb(c1, ref(p1.first), c2, ref(p2.first), 0, 0, 0);
  // A null sum, as split_mixed_handle_comb_imp leaves it, counts as zero.
  s.first_sum = get_comb(c1, p1.first_sum != nullptr ? p1.first_sum : &zero_,
                         c2, p2.first_sum != nullptr ? p2.first_sum : &zero_);
  if (split) {
    s.second = new LaComb(c1, ref(p1.second), c2, ref(p2.second), 0, 0, 0);
    s.second_sum =
        get_comb(c1, p1.second_sum != nullptr ? p1.second_sum : &zero_, c2,
                 p2.second_sum != nullptr ? p2.second_sum : &zero_);
  }
  split_cache_[c] = s;
}

void Interpolator::split_mixed_handle_comb_imp(LaCombImp* ci, bool split,
                                               itp::EqItpMap& map) {
  if (split) throw error("can't split a LaCombImp");
  auto e = split_cache_.find(ci->premise);
  if (e == split_cache_.end()) {
    to_process_.push_back(ci->premise);
    return;
  }
  to_process_.pop_back();
  const TheoryLit lit = to_lit(ci->cid);
  if (lit != tlit_Undef && map.find(lit.atom()) != nullptr)
    throw error("constraint implied by LaCombImp is in the EqItpMap");
  proof::Proof* sub = ref(e->second.first);
  split_cache_[ci].first = new LaCombImp(ci->cid, ci->side, sub);
}

// Cuts the half of h chosen by its side into a summary on a = t and one on b = t. When e stands
// for t, the two add up to the summary of h, with t cancelling.
std::pair<LaFakeHyp*, LaFakeHyp*> Interpolator::make_fake_hyp(
    const Term_* a, const Term_* b, const Term_* t, LaHyp* h,
    const Equation& e_first, const Equation& e_second) {
  const LinearTerm lt = linear_term(h->cid);
  Equation ea, eb;
  const bool o = make_linear_exprs(a, b, lt, ea, eb);
  const int ca = mapper_->new_fake_constraint(
      TheoryLit(make_interface_equality(mgr_, a, t), false));
  const int cb = mapper_->new_fake_constraint(
      TheoryLit(make_interface_equality(mgr_, b, t), false));
  const Equation& e = o ? e_first : e_second;
  auto* e1 = new Equation(e);
  auto* e2 = new Equation(e);
  // With o the form is b - a. Side -1 reads a - b >= 0 and is cut into a - t and t - b; side 1
  // reads b - a >= 0 and is cut into t - a and b - t. Without o the sides change places.
  if (o == (h->side < 0)) {
    mult(*e1, QNumber(-1));
    add_equation(*e1, QNumber(1), ea);
    sub_equation(*e2, eb);
  } else {
    sub_equation(*e1, ea);
    mult(*e2, QNumber(-1));
    add_equation(*e2, QNumber(1), eb);
  }
  // A half of a disequality is strict, and each of the two summaries is marked so.
  if (lt.op_ == LinearTerm::NE) {
    e1->add_var(QNumber(-1), epsilon_var_);
    e2->add_var(QNumber(-1), epsilon_var_);
  }
  return {new LaFakeHyp(ca, h->side, e1), new LaFakeHyp(cb, h->side, e2)};
}

void Interpolator::add_to_linear(LinearTerm& lt, const Equation& e,
                                 bool negate) {
  // Adding x + 3 to an empty relation with bound 0 gives x with bound -3, since x + 3 op 0 is x op
  // -3.
  const QNumber k(negate ? -1 : 1);
  for (const auto& [v, a] : e.entries) lt.equation.add_var(k * a, v);
  // The constant moves to the right-hand side.
  lt.bound -= k * e.constant;
}

bool Interpolator::make_linear_exprs(const Term_* a, const Term_* b,
                                     const LinearTerm& lt, Equation& ea,
                                     Equation& eb) {
  do_make_linear_expr(a, ea);
  do_make_linear_expr(b, eb);
  LinearTerm l;
  // The relation of lt is copied, so the comparison comes down to entries and bound. True means
  // that lt is b - a op 0; on false the callers read it as a - b.
  l.op_ = lt.op_;
  l.bound = QNumber(0);
  add_to_linear(l, ea, true);
  add_to_linear(l, eb, false);
  return linear_equal(l, lt);
}

void Interpolator::do_make_linear_expr(const Term_* t, Equation& e) {
  // Each pending term carries the product of the factors above it: 2*(x + 3) becomes 2*x with
  // constant 6.
  std::vector<std::pair<const Term_*, QNumber>> todo{{t, QNumber(1)}};
  QNumber constant(0), q;
  while (!todo.empty()) {
    auto [u, k] = todo.back();
    todo.pop_back();
    // A term that already has a variable is used as that variable and not opened, even if it is a
    // sum; 0 means there is none.
    if (const int v = mapper_->to_variable(u, false); v != 0) {
      e.add_var(k, v);
      continue;
    }
    const Symbol* s = u->get_symbol();
    const SymbolTag::tag tag = mgr_->get_tag(s);
    if (tag == SymbolTag::PLUS) {
      for (const Term_* c : *u) todo.emplace_back(c, k);
    } else if (tag == SymbolTag::TIMES) {
      if (mgr_->is_number(u->get_child(0)->get_symbol(), &q)) {
        todo.emplace_back(u->get_child(1), k * q);
      } else if (mgr_->is_number(u->get_child(1)->get_symbol(), &q)) {
        todo.emplace_back(u->get_child(0), k * q);
      }
    } else if (mgr_->is_number(s, &q)) {
      constant += k * q;
    } else {
      e.add_var(k, mapper_->to_variable(u, true));
    }
  }
  if (!(constant.sign() == 0)) e.constant += constant;
}

bool Interpolator::linear_equal(const LinearTerm& l1, const LinearTerm& l2) {
  if (l1.equation.entries.size() != l2.equation.entries.size() ||
      l1.op_ != l2.op_ || !(l1.bound == l2.bound))
    return false;
  for (const auto& [v, a] : l1.equation.entries) {
    // Stored coefficients are not zero, so a variable missing from l2 leaves b at 0 and fails the
    // test. With equal sizes, going through l1 alone is enough.
    QNumber b(0);
    for (const auto& [w, c] : l2.equation.entries)
      if (w == v) b = c;
    if (!(a == b)) return false;
  }
  return true;
}

void Interpolator::clear_split_cache() {
  for (auto& e : split_cache_) {
    if (e.second.first != nullptr) e.second.first->release();
    if (e.second.second != nullptr) e.second.second->release();
  }
  split_cache_.clear();
}

}  // namespace drvk::la
