/*
 * Builds reference-counted resolution proofs for interval reasoning, whose leaves are asserted
 * literals and bound lemmas. An analysis starts with begin_proof, collects steps through
 * add_marking_proof and add_res_proof, and is folded into current_ by end_proof; notify_redundant
 * may then extend the result before set_proof or set_unsat_proof takes it over. Bounds are all
 * written as x >= c or its negation, so that an upper and a lower bound can cancel as pivots.
 * References move along with the steps, which is why several containers are cleared without a
 * release. The diagnostics replay the resolutions and write the lemmas out for an external solver.
 */
#include "engine/theory/fp/fpicproof.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufproof.h"

namespace drvk::fp {

// ---- Nodes ----

void FpIntervalProof::debug_dump_rec(std::ostream& out, int indent,
                                     bool terms) const {
  (void)out;
  (void)indent;
  (void)terms;
}

void FpIntervalProof::debug_dump(bool terms) const {
  debug_dump_rec(std::cout, 0, terms);
  std::cout << std::endl;
}

// Releases a subtree without recursing. The outermost call owns the worklist; destructors that run
// inside x->release() come back here and only push their children. A chain of 100000 nested
// resolutions therefore needs constant stack depth.
void FpIntervalProof::release_child(proof::Proof* p) {
  // While one release runs, the children of nodes it destroys wait here.
  static thread_local std::vector<proof::Proof*>* queue = nullptr;
  if (p == nullptr) return;
  if (queue != nullptr) {
    queue->push_back(p);
    return;
  }
  std::vector<proof::Proof*> q{p};
  queue = &q;
  while (!q.empty()) {
    proof::Proof* x = q.back();
    q.pop_back();
    x->release();
  }
  // Must be reset before q goes out of scope, or the next call on this thread would push into a
  // dead vector.
  queue = nullptr;
}

FpIntervalRes::~FpIntervalRes() {
  release_child(premise);
  for (auto& [pivot, p] : steps) release_child(p);
}

// This child is an EUF proof, which has its own release function and does not go through the
// worklist above.
FpRoundingEqProof::~FpRoundingEqProof() { euf::release_proof(proof); }

FpIntervalSymbolicRounding::~FpIntervalSymbolicRounding() {
  release_child(proof);
}

namespace {

std::string lit_text(const FpBoundLit& l, bool terms) {
  return terms ? l.to_term_str() : l.to_str();
}

}  // namespace

void FpIntervalHyp::debug_dump_rec(std::ostream& out, int indent,
                                   bool terms) const {
  out << std::string(indent, ' ') << "(HYP "
      << lit_text(FpBoundLit::of(lit), terms) << ")";
}

void FpIntervalLemma::debug_dump_rec(std::ostream& out, int indent,
                                     bool terms) const {
  out << std::string(indent, ' ') << "(LEMMA";
  // The first literal tells the two lemma kinds apart: a lemma from a theory literal has that
  // literal, with no variable, in front, while a lemma between two bounds starts with a bound.
  if (!lits.empty() && lits[0].var != nullptr) out << "-BOUNDS";
  for (const FpBoundLit& l : lits) out << " " << lit_text(l, terms);
  out << ")";
}

void FpIntervalRes::debug_dump_rec(std::ostream& out, int indent,
                                   bool terms) const {
  out << std::string(indent, ' ') << "(RES\n";
  premise->debug_dump_rec(out, indent + 1, terms);
  for (const auto& [pivot, p] : steps) {
    out << " " << lit_text(pivot, terms) << "\n";
    p->debug_dump_rec(out, indent + 1, terms);
  }
  out << ")";
}

// ---- Literals ----

TheoryLit FpBoundLit::to_lit(TermManager* tm) const {
  if (var == nullptr) {
    TheoryLit l(bound_term(), negated());
    return l;
  }
  const Term_* c = bound_term();
  QNumber bits;
  if (!tm->is_number(c->get_symbol(), &bits)) bits = QNumber();
  std::uint64_t e = 0, m = 0;
  tm->is_fp_type(c->get_type(), &e, &m);
  const IEEEFloat f = IEEEFloat::from_bits(bits, IEEEFloat::format(e, m));
  const Term_* r;
  // NaN sits below -oo in the bound order, so x >= NaN holds for every x.
  if (f.is_nan()) {
    r = tm->get_true_term();
  } else {
    const Term_* z = tm->make_fp_bits_number(QNumber(), e, m);
    // The IEEE comparison treats both zeros as equal, so 0 <= x already admits -0 and +0, which is
    // exactly x >= -0.
    if (f.is_zero() && f.get_sign()) {
      r = tm->make_fp_le(z, var);
    } else if (f.is_zero()) {
      // In the bound order -0 is below +0, so x >= +0 must exclude -0 explicitly. Term equality
      // does this because it tells the two zeros apart.
      IEEEFloat nz = f;
      nz.set_sign(true);
      r = tm->make_and(
          tm->make_fp_le(z, var),
          tm->make_not(tm->make_equal(
              var, tm->make_fp_bits_number(nz.get_bits(), e, m))));
    } else {
      r = tm->make_fp_le(c, var);
    }
  }
  // The negation goes around the whole atom. That keeps NaN right: not (1 <= x) is true for NaN,
  // which the order places below 1.
  return TheoryLit(r, negated());
}

std::string FpBoundLit::to_str() const {
  std::ostringstream out;
  if (var != nullptr) {
    if (negated()) out << "~";
    out << "[" << var->get_id() << " >= " << bound_term()->get_id() << "]";
  } else if (bound == 0) {
    out << "tlit_Undef";
  } else {
    if (negated()) out << "~";
    out << bound_term()->get_id();
  }
  return out.str();
}

std::string FpBoundLit::to_term_str() const {
  // The "<" printed here is that of the bound order, so it includes NaN, unlike the IEEE
  // comparison.
  if (var != nullptr)
    return "[" + var->to_str() + (negated() ? " < " : " >= ") +
           bound_term()->to_str() + "]";
  if (bound == 0) return "tlit_Undef";
  return (negated() ? "~" : "") + bound_term()->to_str();
}

// Strict order used to sort clauses: negated literals first, then literals without a variable,
// then by variable id and bound id. Using ids and not addresses keeps the order independent of
// memory layout.
bool Lemma_lt(const FpBoundLit& x, const FpBoundLit& y) {
  if (x.negated() != y.negated()) return x.negated();
  if (x.var != y.var) {
    if (x.var == nullptr) return true;
    if (y.var == nullptr) return false;
    return x.var->get_id() < y.var->get_id();
  }
  const Term_* a = x.bound_term();
  const Term_* b = y.bound_term();
  if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
  return a->get_id() < b->get_id();
}

void debug_out_litlist(const std::vector<FpBoundLit>& lits) {
  for (const FpBoundLit& l : lits) std::cout << l.to_str() << " ";
  std::cout << std::endl;
}

// ---- Manager ----

std::size_t FpIntervalProofManager::LemmaHash::operator()(
    const FpIntervalLemma* l) const {
  std::uint64_t h = 0;
  // The position of a literal affects the hash, and LemmaEq compares in order too, so equal lemmas
  // are shared only if they are built in the same order.
  for (const FpBoundLit& b : l->lits)
    h ^= (h << 6) + (h >> 2) + static_cast<std::uint64_t>(b.bound) +
         (b.var != nullptr ? static_cast<std::uint64_t>(b.var->get_id()) << 32
                           : 0);
  return static_cast<std::size_t>(h);
}

// Compares contents and not addresses, which lets a newly built lemma find its stored twin.
bool FpIntervalProofManager::LemmaEq::operator()(
    const FpIntervalLemma* a, const FpIntervalLemma* b) const {
  return a->lits == b->lits;
}

FpIntervalProofManager::FpIntervalProofManager(TermManager* tm,
                                               FpIntervalDomain* domain)
    : tm_(tm), domain_(domain) {}

// Each holder has a reference of its own, so a node shared by several of them goes away with the
// last release, in whatever order these run.
FpIntervalProofManager::~FpIntervalProofManager() {
  if (unsat_proof_ != nullptr) unsat_proof_->release();
  if (current_ != nullptr) current_->release();
  for (auto& [c, p] : constraint_proofs_) p->release();
  for (auto& [i, steps] : pending_markings_)
    for (auto& s : steps) s.second->release();
  for (FpIntervalLemma* l : lemma_cache_) l->release();
}

// Brings a bound into the form x >= c. A lower bound x >= 3 stays as it is. An upper bound x <= 1
// in single precision becomes the negation of x >= 1 + 2^-23, so it is the exact complement of the
// lower bound that starts just above it.
FpBoundLit FpIntervalProofManager::make_pivot_lit(
    const FpBoundElement* const& e, bool negate) {
  IEEEFloat v = e->value;
  bool neg = negate;
  if (e->is_lower()) {
    // Resets the value to a single NaN, so that different payloads do not yield different
    // literals.
    if (v.is_nan()) v.self_nan();
  } else {
    // x <= v is not x >= the value just above v; every NaN is one value.
    neg = !negate;
    // An upper bound of NaN admits only NaN, and the next value in the order is -oo.
    if (v.is_nan())
      v.self_inf(true);
    else
      v.packed_next(true);
  }
  const Term_* c = tm_->make_fp_bits_number(v.get_bits(), v.fmt.exp_width,
                                            v.fmt.mant_width);
  return FpBoundLit(e->term(), c, neg);
}

// Takes ownership of l and returns a reference that the caller owns. A new lemma ends up with two
// references, one for the cache until the manager dies and one for the caller. On a hit the
// duplicate is deleted and the stored lemma gets one more reference.
FpIntervalProof* FpIntervalProofManager::cached(FpIntervalLemma* l) {
  auto it = lemma_cache_.find(l);
  if (it != lemma_cache_.end()) {
    delete l;
    (*it)->retain();
    return *it;
  }
  lemma_cache_.insert(l);
  l->retain();
  return l;
}

// The clause "not a, or b", which says that a implies b. For a: x >= 3 and b: x >= 1 it is ~[x >=
// 3] or [x >= 1]. The caller must pass the tighter bound first; nothing here checks it.
FpIntervalProof* FpIntervalProofManager::new_tlemma(
    const FpBoundElement* const& a, const FpBoundElement* const& b) {
  return cached(new FpIntervalLemma({make_pivot_lit(a, true),
                                     make_pivot_lit(b, false)}));
}

FpIntervalProof* FpIntervalProofManager::new_tlemma(
    const FpBoundElement* const& b,
    const std::vector<const FpBoundElement*>& premises,
    const FpTLitConstraint* c) {
  std::vector<FpBoundLit> lits;
  lits.reserve(premises.size() + 2);
  // The literal and the premises enter negated, so the clause reads: if c and all premises hold,
  // then b holds.
  lits.push_back(FpBoundLit::of(~c->lit));
  for (const FpBoundElement* p : premises)
    lits.push_back(make_pivot_lit(p, true));
  // For a conflict there is no conclusion to add; the clause then says that the premises
  // contradict the literal.
  if (b != &domain_->bottom) lits.push_back(make_pivot_lit(b, false));
  // Sorting makes the cache independent of the order of the premises. The theory literal is left
  // in front, where the dump looks for it.
  std::sort(lits.begin() + 1, lits.end(), Lemma_lt);
  return cached(new FpIntervalLemma(std::move(lits)));
}

// Takes over the caller's references to p and q without retaining them. The pivot must occur
// negated in the clause of p and plain in the clause of q.
FpIntervalProof* FpIntervalProofManager::new_res(FpIntervalProof* p,
                                                 FpBoundLit pivot,
                                                 FpIntervalProof* q) {
  auto* r = new FpIntervalRes(p);
  r->steps.emplace_back(pivot, q);
  return r;
}

// A theory literal is its own hypothesis. For other constraints the proof in current_ moves into
// the map, so the analysis that derived the clause must have ended before this call.
void FpIntervalProofManager::set_proof(const FpConstraint& c) {
  FpIntervalProof* p;
  if (const auto* t = dynamic_cast<const FpTLitConstraint*>(&c)) {
    p = new FpIntervalHyp(t->lit);
  } else {
    p = current_;
    current_ = nullptr;
  }
  auto it = constraint_proofs_.find(&c);
  if (it != constraint_proofs_.end()) {
    if (it->second != nullptr) it->second->release();
    it->second = p;
  } else {
    constraint_proofs_[&c] = p;
  }
}

// Returns a borrowed pointer, or null if nothing is recorded. A caller that builds it into another
// proof must retain it first.
FpIntervalProof* FpIntervalProofManager::get_proof(
    const FpConstraint* c) const {
  auto it = constraint_proofs_.find(c);
  return it == constraint_proofs_.end() ? nullptr : it->second;
}

void FpIntervalProofManager::begin_proof() {
  // The previous analysis handed its steps on; markings not yet used and
  // an unconsumed proof are dropped.
  chain_.clear();
  for (auto& [i, steps] : pending_markings_)
    for (auto& s : steps) s.second->release();
  pending_markings_.clear();
  if (current_ != nullptr) current_->release();
  current_ = nullptr;
}

void FpIntervalProofManager::add_marking_proof(
    unsigned long index, const FpBoundElement* const& stronger,
    const FpBoundElement* const& weaker) {
  const FpBoundLit w = make_pivot_lit(weaker, false);
  // Different bounds can normalize to the same literal. A lemma "not l, or l" would change
  // nothing, and debug_check_unsat_proof rejects a step whose side clause holds the negated pivot.
  if (make_pivot_lit(stronger, false) == w) return;
  // One step per position and weaker bound: the chain holds ~weaker once,
  // and the steps recorded later take the stronger one on to the final
  // marking. A step at another position stands in for nothing here.
  std::vector<Step>& steps = pending_markings_[index];
  for (const Step& s : steps)
    if (s.first == w) return;
  steps.emplace_back(w, new_tlemma(stronger, weaker));
}

void FpIntervalProofManager::add_res_proof(
    unsigned long index, const FpBoundElement* const& asserted,
    const FpBoundElement* const& resolved, const FpConstraint& reason,
    const std::vector<const FpBoundElement*>& premises) {
  const bool is_conflict = resolved == &domain_->bottom;
  // The conflict opens the chain, and end_proof takes the first entry as the premise without
  // reading its pivot.
  const FpBoundLit pivot =
      is_conflict ? boundlit_Undef : make_pivot_lit(resolved, false);
  FpIntervalProof* p;
  if (const auto* t = dynamic_cast<const FpTLitConstraint*>(&reason)) {
    FpIntervalProof* h = get_proof(&reason);
    // new_res consumes a reference, while the map has to keep its own.
    h->retain();
    p = new_res(new_tlemma(resolved, premises, t), FpBoundLit::of(t->lit), h);
  } else {
    p = get_proof(&reason);
    p->retain();
    if (!is_conflict) {
      // The clause proof derives the asserted bound, but the chain may need the weaker resolved
      // one. If x >= 3 was asserted and x >= 1 is resolved, the lemma ~[x >= 3] or [x >= 1]
      // bridges the two.
      const FpBoundLit q = make_pivot_lit(asserted, false);
      if (q != pivot) p = new_res(new_tlemma(asserted, resolved), q, p);
    }
  }
  // Markings of this position must come before the step that resolves it. If the chain holds ~[x
  // >= 1] and the pivot is x >= 3, the marking first turns it into ~[x >= 3]; without that the
  // pivot would not be found.
  auto it = pending_markings_.find(index);
  if (it != pending_markings_.end()) {
    for (const Step& s : it->second) chain_.push_back(s);
    pending_markings_.erase(index);
  }
  chain_.emplace_back(pivot, p);
}

// Folds the chain into current_. The chain must not be empty, so a conflict step has to be
// recorded first.
void FpIntervalProofManager::end_proof() {
  if (current_ != nullptr) current_->release();
  current_ = nullptr;
  // Markings of positions never resolved, newest position first.
  std::vector<unsigned long> left;
  for (const auto& [i, steps] : pending_markings_) left.push_back(i);
  // Sorting through reverse iterators gives descending positions, and it makes the proof
  // independent of the hash map's iteration order.
  std::sort(left.rbegin(), left.rend());
  for (unsigned long i : left)
    for (const Step& s : pending_markings_[i]) chain_.push_back(s);
  // Cleared without a release because the references now belong to the chain.
  pending_markings_.clear();
  // A lone entry is used directly, which avoids a resolution node without steps.
  if (chain_.size() == 1) {
    current_ = chain_[0].second;
  } else {
    auto* r = new FpIntervalRes(chain_[0].second);
    r->steps.assign(chain_.begin() + 1, chain_.end());
    current_ = r;
  }
  chain_.clear();
}

// Replaces a literal of the derived clause by one it implies. From x >= 3 or x >= 1, dropping x >=
// 3 in favour of x >= 1 leaves just x >= 1. It needs a proof in current_, whose reference passes
// to the new node.
void FpIntervalProofManager::notify_redundant(
    const FpBoundElement* const& dropped, const FpBoundElement* const& kept) {
  current_ = new_res(new_tlemma(dropped, kept), make_pivot_lit(dropped, false),
                     current_);
}

void FpIntervalProofManager::set_unsat_proof() {
  if (unsat_proof_ != nullptr) unsat_proof_->release();
  unsat_proof_ = current_;
  current_ = nullptr;
}

// ---- Diagnostics ----

void FpIntervalProofManager::debug_sort_for_check(
    std::vector<FpBoundLit>& lits) {
  // Sorted and free of duplicates, two clauses are equal as vectors exactly when they hold the
  // same literals.
  std::sort(lits.begin(), lits.end(), Lemma_lt);
  lits.erase(std::unique(lits.begin(), lits.end()), lits.end());
}

bool FpIntervalProofManager::debug_check_unsat_proof(
    FpIntervalProof* root, std::vector<FpBoundLit>* expected) {
  using Clause = std::vector<FpBoundLit>;
  // Memoizes the clause of each node, so shared subproofs are computed once. Hypotheses and lemmas
  // are taken as given; only the resolution steps are checked.
  hsh::HashMap<const FpIntervalProof*, Clause> derived;
  auto report = [&](const Clause* got) {
    std::cout << "ERROR, expected: ";
    if (expected != nullptr)
      debug_out_litlist(*expected);
    else
      std::cout << "<empty>";
    std::cout << ", GOT: ";
    if (got != nullptr)
      debug_out_litlist(*got);
    else
      std::cout << "<empty>";
    std::cout << std::endl;
    return false;
  };
  std::vector<FpIntervalProof*> stack{root};
  while (!stack.empty()) {
    FpIntervalProof* p = stack.back();
    // A node can be pushed by several parents before its clause is known, so later copies are just
    // popped.
    if (derived.find(p) != derived.end()) {
      stack.pop_back();
      continue;
    }
    if (auto* h = dynamic_cast<FpIntervalHyp*>(p)) {
      derived[p] = {FpBoundLit::of(h->lit)};
      stack.pop_back();
      continue;
    }
    if (auto* l = dynamic_cast<FpIntervalLemma*>(p)) {
      Clause c = l->lits;
      debug_sort_for_check(c);
      derived[p] = std::move(c);
      stack.pop_back();
      continue;
    }
    auto* r = static_cast<FpIntervalRes*>(p);
    bool ready = true;
    if (derived.find(r->premise) == derived.end()) {
      stack.push_back(r->premise);
      ready = false;
    }
    for (auto& [pivot, q] : r->steps)
      if (derived.find(q) == derived.end()) {
        stack.push_back(q);
        ready = false;
      }
    // The node stays on the stack and is visited again once its children above it are done.
    if (!ready) continue;
    // A copy, because the steps rewrite c while other parents may still need the premise's clause.
    Clause c = derived[r->premise];
    for (auto& [pivot, q] : r->steps) {
      const Clause& d = derived[q];
      Clause out;
      bool seen = false;
      for (const FpBoundLit& l : c) {
        // The running clause must hold the negated pivot and not the plain one; the side clause
        // must be the reverse. With pivot p, {~p, a} and {p, b} give {a, b}.
        if (l == pivot) return report(nullptr);
        if (l == ~pivot) {
          seen = true;
          continue;
        }
        out.push_back(l);
      }
      if (!seen) return report(nullptr);
      seen = false;
      for (const FpBoundLit& l : d) {
        if (l == ~pivot) return report(nullptr);
        if (l == pivot) {
          seen = true;
          continue;
        }
        out.push_back(l);
      }
      if (!seen) return report(nullptr);
      debug_sort_for_check(out);
      c = std::move(out);
    }
    derived[p] = std::move(c);
    stack.pop_back();
  }
  const Clause& got = derived[root];
  // Without an expected clause the proof has to be a refutation, so the root must derive the empty
  // clause.
  if (expected == nullptr) return got.empty() ? true : report(&got);
  // Sorts the caller's vector in place.
  debug_sort_for_check(*expected);
  return *expected == got ? true : report(&got);
}

// Writes each distinct lemma below root to its own file in the working directory, numbered in
// traversal order; existing files of the same name are overwritten.
void FpIntervalProofManager::debug_dump_lemmas(FpIntervalProof* root) {
  std::vector<FpIntervalLemma*> lemmas;
  hsh::HashSet<const FpIntervalProof*> seen;
  std::vector<FpIntervalProof*> stack{root};
  while (!stack.empty()) {
    FpIntervalProof* p = stack.back();
    stack.pop_back();
    if (!seen.insert(p).second) continue;
    if (auto* l = dynamic_cast<FpIntervalLemma*>(p)) {
      lemmas.push_back(l);
    } else if (auto* r = dynamic_cast<FpIntervalRes*>(p)) {
      stack.push_back(r->premise);
      for (auto& [pivot, q] : r->steps) stack.push_back(q);
    }
  }
  for (std::size_t n = 0; n < lemmas.size(); ++n) {
    // False is the neutral start of a disjunction, so a lemma without literals becomes plain
    // false.
    const Term_* f = tm_->get_false_term();
    for (const FpBoundLit& b : lemmas[n]->lits) {
      const TheoryLit l = b.to_lit(tm_);
      f = tm_->make_or(f, l.negated() ? tm_->make_not(l.atom()) : l.atom());
    }
    std::ofstream out("iclemma_" + std::to_string(n) + ".smt2",
                      std::ios::trunc);
    if (!out) continue;
    out << ";; lemma: " << static_cast<const void*>(lemmas[n]) << "\n";
    SmtLib2TermPrinter printer(tm_, nullptr, "", "", false);
    // The negated lemma is asserted, so a solver that answers unsat confirms the lemma as valid,
    // and a model is a counterexample.
    printer.print_formula(out, tm_->make_not(f));
    out << "(check-sat)\n";
  }
}

}  // namespace drvk::fp
