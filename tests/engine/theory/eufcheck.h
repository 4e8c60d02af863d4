/*
 * Turns engine output into atom-and-polarity literals and checks it in two ways that share nothing
 * but that literal type. The closure does all its work in the constructor and afterwards just
 * answers queries. The replay descends a proof recursively and gathers hypotheses as it goes; the
 * free functions near the end then compare that collection with the literals the proof may use, so
 * the comparison has to come after a successful replay. Terms are compared by pointer, so
 * everything passed in must come from the same term manager.
 */
#pragma once

// Independent checks of the EUF engine's answers: a naive congruence
// closure recomputed from scratch, and a replay of proof nodes from their
// hypotheses.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/proofs/proofmanager.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufproof.h"
#include "engine/theory/euf/eufsolverinterface.h"

namespace drvk::euf {

// An asserted literal: an atom and its polarity.
struct Literal {
  const Term_* atom;
  bool positive;
  // Orders by term id, not address, so sets iterate in the same order from run to run and the
  // first offending hypothesis reported is stable. Distinct atoms need distinct ids, or a set
  // would merge them. For one atom the negated literal sorts first.
  bool operator<(const Literal& o) const {
    return atom != o.atom ? atom->get_id() < o.atom->get_id()
                          : positive < o.positive;
  }
};

// The engine's conflict or explanation output as literals: the first one
// negated when `needneg`; a (not x) term stands for x negated.
inline std::vector<Literal> to_literals(TermManager* m,
                                        const std::vector<const Term_*>& out,
                                        bool needneg) {
  std::vector<Literal> lits;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Term_* a = out[i];
    bool pos = !(i == 0 && needneg);
    // Strips nested negations, flipping the polarity once per layer. With `needneg`, a first entry
    // (not x) starts as false and flips once, giving x positive; a first entry x stays negative.
    while (a->get_symbol() == m->get_not_symbol()) {
      a = a->get_child(0);
      pos = !pos;
    }
    lits.push_back({a, pos});
  }
  return lits;
}

// Union-find over every subterm of the literals, closed under congruence
// by a fixpoint over all applications.
class NaiveClosure {
 public:
  // Registers all terms before the first unite, because unite looks both terms up with `at`, which
  // throws on an unknown one. Pass terms through `extra` when a later query concerns terms that
  // occur in none of the literals.
  NaiveClosure(TermManager* m, const std::vector<Literal>& lits,
               const std::vector<const Term_*>& extra = {})
      : m_(m) {
    for (const Term_* t : extra) add(t);
    add(m->get_true_term());
    add(m->get_false_term());
    for (const Literal& l : lits) add(l.atom);
    for (const Literal& l : lits) {
      const Term_* a = l.atom;
      // An equality atom plays two roles: it relates its sides, and it is itself a Boolean term
      // that may be an argument elsewhere. Hence the sides are merged or recorded as different
      // here, and the atom still joins a truth value below.
      if (m->is_equality(a->get_symbol())) {
        if (l.positive) {
          unite(a->get_child(0), a->get_child(1));
        } else {
          diseqs_.emplace_back(a->get_child(0), a->get_child(1));
        }
      }
      // Merging atoms with the truth constants lets congruence work on predicates: from p(a), not
      // p(b) and a = b, the closure puts true and false into one class.
      unite(a, l.positive ? m->get_true_term() : m->get_false_term());
    }
    // Repeats until a pass merges nothing. With a = b and the terms f(f(a)), f(f(b)) registered
    // outermost first, pass one merges f(a) with f(b), pass two merges the outer pair, and pass
    // three finds no change. Each merge removes one class, so the loop ends.
    for (bool changed = true; changed;) {
      changed = false;
      // Rebuilt in each pass, since a merge changes class roots and leaves keys made from the old
      // roots stale.
      std::map<std::pair<const Symbol*, std::vector<int>>, int> sig;
      for (std::size_t i = 0; i < terms_.size(); ++i) {
        const Term_* t = terms_[i];
        if (t->get_arity() == 0) continue;
        std::vector<int> args;
        for (const Term_* c : *t) args.push_back(find(index_.at(c)));
        auto [it, fresh] =
            sig.emplace(std::make_pair(t->get_symbol(), args), int(i));
        // A key already taken leads to an earlier term with the same symbol and argument classes.
        // The root comparison is what ends the fixpoint: without it, pairs already merged would
        // set `changed` again in each pass.
        if (!fresh && find(it->second) != find(int(i))) {
          parent_[find(int(i))] = find(it->second);
          changed = true;
        }
      }
    }
  }

  // Identical pointers are equal even when unregistered. Two different terms count as unequal if
  // either is missing from the closure, so false can also mean that the closure never saw the
  // term.
  bool equal(const Term_* a, const Term_* b) const {
    if (a == b) return true;
    auto x = index_.find(a), y = index_.find(b);
    return x != index_.end() && y != index_.end() &&
           find(x->second) == find(y->second);
  }

  bool consistent() const {
    if (equal(m_->get_true_term(), m_->get_false_term())) return false;
    for (auto& [a, b] : diseqs_)
      if (equal(a, b)) return false;
    // Maps each class root to the first numeral found in the class. Asserting x = 2 and x = 3 puts
    // both numerals in one class, and the second one met differs from the recorded value.
    std::map<int, QNumber> numeral;
    for (std::size_t i = 0; i < terms_.size(); ++i) {
      QNumber v;
      if (!m_->is_number(terms_[i]->get_symbol(), &v)) continue;
      auto [it, fresh] = numeral.emplace(find(int(i)), v);
      if (!fresh && !(it->second == v)) return false;
    }
    return true;
  }

 private:
  void add(const Term_* t) {
    std::vector<const Term_*> todo{t};
    while (!todo.empty()) {
      const Term_* x = todo.back();
      todo.pop_back();
      // Shared subterms can be pushed several times; this test gives each one a single index.
      if (index_.count(x) != 0) continue;
      // The index is the term's position in both `terms_` and `parent_`, so the three containers
      // must grow together. A new entry is its own parent, which marks a root.
      index_[x] = int(terms_.size());
      terms_.push_back(x);
      parent_.push_back(int(parent_.size()));
      for (const Term_* c : *x) todo.push_back(c);
    }
  }
  // Does no path compression, which lets the const queries call it.
  int find(int i) const {
    while (parent_[i] != i) i = parent_[i];
    return i;
  }
  void unite(const Term_* a, const Term_* b) {
    // Links root to root. If both terms are already in one class, the root is just assigned to
    // itself.
    parent_[find(index_.at(a))] = find(index_.at(b));
  }

  TermManager* m_;
  std::vector<const Term_*> terms_;
  std::map<const Term_*, int> index_;
  std::vector<int> parent_;
  std::vector<std::pair<const Term_*, const Term_*>> diseqs_;
};

// Replays a proof node: the equality it proves and the hypotheses it uses.
class ProofReplay {
 public:
  explicit ProofReplay(TermManager* m) : m_(m) {}

  // The two sides proved by `p`, or false with `why` set.
  bool prove(EqProof* p, const Term_** l, const Term_** r) {
    if (auto* h = dynamic_cast<EqHyp*>(p)) {
      const Term_* a = h->reason;
      // Sets make the comparison ignore orientation. A hypothesis may state an equality atom's two
      // sides, or the atom joined with true or false; the first two forms record the atom as
      // positive, the last as negated.
      const std::set<const Term_*> sides{h->left, h->right};
      if (m_->is_equality(a->get_symbol()) &&
          sides == std::set<const Term_*>{a->get_child(0), a->get_child(1)}) {
        hyps.insert({a, true});
      } else if (sides == std::set<const Term_*>{a, m_->get_true_term()}) {
        hyps.insert({a, true});
      } else if (sides == std::set<const Term_*>{a, m_->get_false_term()}) {
        hyps.insert({a, false});
      } else {
        return fail("hypothesis does not state its reason");
      }
      *l = h->left;
      *r = h->right;
      return true;
    }
    if (auto* t = dynamic_cast<EqTrans*>(p)) {
      // Steps may be used in either direction. From a to c with steps b = a and b = c, the cursor
      // goes from a to b by the first step's right side, then to c. With no steps, the final check
      // accepts just identical ends.
      const Term_* cur = t->left;
      for (EqProof* s : t->steps) {
        const Term_* x;
        const Term_* y;
        if (!prove(s, &x, &y)) return false;
        if (cur == x) {
          cur = y;
        } else if (cur == y) {
          cur = x;
        } else {
          return fail("transitivity steps do not chain");
        }
      }
      if (cur != t->right) return fail("transitivity ends elsewhere");
      *l = t->left;
      *r = t->right;
      return true;
    }
    if (auto* c = dynamic_cast<EqCongr*>(p)) {
      if (c->left->get_symbol() != c->right->get_symbol() ||
          c->args.size() != c->left->get_arity())
        return fail("congruence of different applications");
      for (std::size_t i = 0; i < c->args.size(); ++i) {
        const Term_* a = c->left->get_child(i);
        const Term_* b = c->right->get_child(i);
        // A null entry stands for an argument that needs no proof because both applications hold
        // the very same term there.
        if (c->args[i] == nullptr) {
          if (a != b) return fail("congruence skips different arguments");
          continue;
        }
        const Term_* x;
        const Term_* y;
        if (!prove(c->args[i], &x, &y)) return false;
        if (std::set<const Term_*>{x, y} != std::set<const Term_*>{a, b})
          return fail("congruence argument proves another equality");
      }
      *l = c->left;
      *r = c->right;
      return true;
    }
    return fail("unexpected proof node");
  }

  // Whether `p` derives a contradiction.
  bool refute(EqProof* p) {
    const Term_* x;
    const Term_* y;
    if (auto* n = dynamic_cast<EqNeq*>(p)) {
      if (!prove(n->proof, &x, &y)) return false;
      const std::set<const Term_*> got{x, y};
      // With no `rhs`, the reason is an equality atom taken as false, and the subproof must show
      // its two sides equal.
      if (n->rhs == nullptr) {
        if (got != std::set<const Term_*>{n->reason->get_child(0),
                                          n->reason->get_child(1)})
          return fail("disequality proof proves another equality");
      } else if (got != std::set<const Term_*>{n->reason, n->rhs}) {
        return fail("negated atom proof proves another equality");
      }
      // The negated atom is itself a premise of the contradiction, so it must be found in the
      // conflict set like the hypotheses of the subproof.
      hyps.insert({n->reason, false});
      return true;
    }
    if (auto* n = dynamic_cast<EqNumericNeq*>(p)) {
      if (n->proof == nullptr || !prove(n->proof, &x, &y)) return false;
      QNumber a, b;
      // Two numerals with different values contradict each other without any further premise, so
      // no hypothesis is added beyond those of the subproof.
      if (!m_->is_number(n->t1->get_symbol(), &a) ||
          !m_->is_number(n->t2->get_symbol(), &b) || a == b)
        return fail("numerals are not distinct");
      if (std::set<const Term_*>{x, y} != std::set<const Term_*>{n->t1, n->t2})
        return fail("numeral proof proves another equality");
      return true;
    }
    return fail("not a refutation");
  }

  // Grows across calls and is never cleared, so use a new replay object for each proof.
  std::set<Literal> hyps;
  std::string why;

 private:
  // Callers return as soon as a nested call fails, so the innermost reason is the one that
  // survives.
  bool fail(const std::string& w) {
    why = w;
    return false;
  }
  TermManager* m_;
};

// Checks inclusion in one direction: allowed literals that the proof leaves unused are accepted,
// so this says nothing about minimality. Polarity counts, so x does not match an allowed (not x).
inline bool uses_only(const std::set<Literal>& hyps,
                      const std::vector<Literal>& allowed, std::string* why) {
  std::set<Literal> ok(allowed.begin(), allowed.end());
  for (const Literal& h : hyps) {
    if (ok.count(h) == 0) {
      *why = "hypothesis " + h.atom->to_shallow_str() +
             (h.positive ? "" : " (negated)") + " is not in the set";
      return false;
    }
  }
  return true;
}

// `p` refutes the conflict set, using only its literals.
inline bool check_refutation(TermManager* m, EqProof* p,
                             const std::vector<Literal>& conflict,
                             std::string* why) {
  ProofReplay r(m);
  if (!r.refute(p)) {
    *why = r.why;
    return false;
  }
  return uses_only(r.hyps, conflict, why);
}

// `p` proves x = y from the literals.
inline bool check_equality(TermManager* m, EqProof* p, const Term_* x,
                           const Term_* y, const std::vector<Literal>& lits,
                           std::string* why) {
  ProofReplay r(m);
  const Term_* l;
  const Term_* rr;
  if (!r.prove(p, &l, &rr)) {
    *why = r.why;
    return false;
  }
  // Accepts the equality in either orientation.
  if (std::set<const Term_*>{l, rr} != std::set<const Term_*>{x, y}) {
    *why = "proves another equality";
    return false;
  }
  return uses_only(r.hyps, lits, why);
}

// The printable proof of `p` has the shape and rule names of `p`.
inline bool check_external(TermManager* m, EqProof* p, ProofManager* pm,
                           std::string* why) {
  // The interface receives a pointer into this object, so it is declared first and thus destroyed
  // last.
  Configuration cfg;
  EufSolverInterface iface(&cfg.theory.euf, m);
  ExternalProof* top = iface.get_external_proof(pm, p);
  // Walks both trees in lockstep; a pair is pushed once its parents' rule name and child count
  // have matched.
  std::vector<std::pair<EqProof*, ExternalProof*>> todo{{p, top}};
  while (!todo.empty()) {
    auto [q, e] = todo.back();
    todo.pop_back();
    if (e == nullptr) {
      *why = "no printable proof";
      return false;
    }
    const auto& ch = e->get_children();
    // Tests the range before indexing, so callers may ask about a child that does not exist.
    auto leaf = [&](std::size_t i, const Term_* t) {
      return i < ch.size() && ch[i]->is_term() && ch[i]->get_term() == t;
    };
    // Stays false for a node type that none of the branches below recognises.
    bool ok = false;
    if (auto* h = dynamic_cast<EqHyp*>(q)) {
      ok = e->get_rule() == "euf-hyp" && ch.size() == 1 && leaf(0, h->reason);
    } else if (auto* t = dynamic_cast<EqTrans*>(q)) {
      ok = e->get_rule() == "euf-trans" && ch.size() == t->steps.size();
      for (std::size_t i = 0; ok && i < ch.size(); ++i)
        todo.emplace_back(t->steps[i], ch[i]);
    } else if (auto* c = dynamic_cast<EqCongr*>(q)) {
      ok = e->get_rule() == "euf-congr" && ch.size() == c->args.size();
      for (std::size_t i = 0; ok && i < ch.size(); ++i) {
        // The printed form fills a skipped argument with the true constant, which keeps child
        // positions aligned with argument positions.
        if (c->args[i] == nullptr) {
          ok = leaf(i, m->get_true_term());
        } else {
          todo.emplace_back(c->args[i], ch[i]);
        }
      }
    } else if (auto* n = dynamic_cast<EqNeq*>(q)) {
      ok = e->get_rule() == "euf-neq" && ch.size() == 2 && leaf(0, n->reason);
      if (ok) todo.emplace_back(n->proof, ch[1]);
    } else if (auto* n = dynamic_cast<EqNumericNeq*>(q)) {
      ok = e->get_rule() == "euf-numneq" && ch.size() == 3 && leaf(0, n->t1) &&
           leaf(1, n->t2);
      if (ok) todo.emplace_back(n->proof, ch[2]);
    }
    if (!ok) {
      *why = "printable node " + e->get_rule() + " does not match";
      return false;
    }
  }
  return true;
}

}  // namespace drvk::euf
