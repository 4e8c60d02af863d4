// The interpolation-local proof builder on random resolution proofs whose
// mixed atoms occur in theory lemmas only, replayed by an independent
// checker; and the proof-based interpolator over a stub theory that answers
// no interpolant or splits a lemma into one part.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/clause.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/ielocalproofbuilder.h"
#include "engine/proofs/interpolator.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/theorymanager.h"
#include "engine/theory/theorysolver.h"
#include "tests/engine/proofs/fixture.h"

namespace drvk::testing {
namespace {

namespace dp = dpll::proof;
using dpll::Lit;
using Chain = dp::BooleanResolutionChain;

// SAT variables 0..n-1 over equalities of sort U: the first `mixed` join an
// A constant with a B constant and are in no group; the others are A atoms
// (group 0) and B atoms (group 1), alternately.
struct MixWorld {
  Configuration cfg;
  TermManager mgr;
  std::unique_ptr<DpllSolver> dpll;
  itp::AtomClassifier c;
  std::vector<const Term_*> atoms;
  int mixed;

  MixWorld(int n, int mixed) : mixed(mixed) {
    cfg.proof_generation = true;
    dpll = std::make_unique<DpllSolver>(&cfg.dpll, &mgr);
    c.dpll = dpll.get();
    c.new_group_index();
    c.new_group_index();
    const Type* u = mgr.get_simple_type("U", false);
    auto k = [&](const std::string& s) {
      return mgr.make_constant(mgr.make_symbol(s, u));
    };
    for (int i = 0; i < n; ++i) {
      const std::string s = std::to_string(i);
      const Term_* e = i < mixed ? mgr.make_equal(k("a" + s), k("b" + s))
                       : i % 2   ? mgr.make_equal(k("a" + s), k("c"))
                                 : mgr.make_equal(k("b" + s), k("c"));
      int v = -1;
      dpll->make_proxy(e, &v);
      atoms.push_back(e);
      if (i >= mixed) c.add_atom(v, i % 2 ? 0 : 1);
    }
  }
  bool is_mixed(int var) const { return var < mixed; }
};

// The clause a node proves, checking every step; fails on a bad step.
struct Replay {
  std::map<proof::Proof*, std::set<int>> memo;
  std::string fault;
  static std::set<int> leaf(const dpll::Clause* c) {
    std::set<int> s;
    for (Lit l : *c) s.insert(l.code());
    return s;
  }
  // Iterative: a derivation of 20000 steps outgrows a sanitized stack.
  const std::set<int>& operator()(proof::Proof* root) {
    std::vector<proof::Proof*> todo{root};
    while (!todo.empty()) {
      proof::Proof* p = todo.back();
      if (memo.count(p)) {
        todo.pop_back();
        continue;
      }
      std::set<int> s;
      if (auto* h = dynamic_cast<dp::ClauseHyp*>(p)) {
        s = leaf(h->clause);
      } else if (auto* t = dynamic_cast<dp::TheoryLemma*>(p)) {
        s = leaf(t->clause);
      } else if (auto* c = dynamic_cast<Chain*>(p)) {
        const std::size_t pending = todo.size();
        if (!memo.count(c->start)) todo.push_back(c->start);
        for (const auto& step : c->steps)
          if (!memo.count(step.second)) todo.push_back(step.second);
        if (todo.size() != pending) continue;
        s = memo[c->start];
        for (const auto& [l, q] : c->steps) {
          std::set<int> r = memo[q];
          if (!r.count(l.code()) || !s.count((~l).code())) fault = "bad step";
          r.erase(l.code());
          s.erase((~l).code());
          s.insert(r.begin(), r.end());
        }
      } else {
        fault = "unknown node";
      }
      todo.pop_back();
      memo[p] = std::move(s);
    }
    return memo[root];
  }
};

// Steps on mixed atoms only in chains of such steps with a positive pivot
// over theory lemmas and such chains; no mixed step elsewhere.
bool ie_local(proof::Proof* root, const MixWorld& w, std::string& why) {
  std::vector<proof::Proof*> todo{root};
  std::set<proof::Proof*> seen;
  while (!todo.empty()) {
    proof::Proof* p = todo.back();
    todo.pop_back();
    auto* c = dynamic_cast<Chain*>(p);
    if (c == nullptr || !seen.insert(c).second) continue;
    const bool local = w.is_mixed(c->steps.front().first.var());
    auto ok = [&](proof::Proof* q) {
      if (dynamic_cast<dp::TheoryLemma*>(q) != nullptr) return true;
      auto* qc = dynamic_cast<Chain*>(q);
      return qc != nullptr && w.is_mixed(qc->steps.front().first.var());
    };
    if (local && !ok(c->start))
      why = "an ie-local chain starts from a non-local node";
    for (const auto& [l, q] : c->steps) {
      if (w.is_mixed(l.var()) != local)
        why = "a chain mixes local and other steps";
      if (local && l.sign()) why = "a negative ie-local pivot";
      if (local && !ok(q)) why = "an ie-local step on a non-local premise";
    }
    todo.push_back(c->start);
    for (const auto& st : c->steps) todo.push_back(st.second);
  }
  return why.empty();
}

// A copy of the proof whose leaves with a mixed atom are theory lemmas.
proof::Proof* with_lemmas(proof::Proof* root, const MixWorld& w,
                          std::map<proof::Proof*, proof::Proof*>& done) {
  if (auto it = done.find(root); it != done.end()) {
    it->second->retain();
    return it->second;
  }
  proof::Proof* r;
  if (auto* h = dynamic_cast<dp::ClauseHyp*>(root)) {
    bool m = false;
    for (Lit l : *h->clause) m = m || w.is_mixed(l.var());
    h->clause->retain();
    r = m ? static_cast<proof::Proof*>(new dp::TheoryLemma(h->clause, nullptr))
          : new dp::ClauseHyp(h->clause);
  } else {
    auto* c = static_cast<Chain*>(root);
    auto* n = new Chain(with_lemmas(c->start, w, done));
    for (const auto& [l, q] : c->steps)
      n->add_to_chain(l, with_lemmas(q, w, done));
    r = n;
  }
  done[root] = r;  // the map's entry borrows the reference returned here
  return r;
}

TEST(IeLocalProofBuilder, RaisesMixedStepsToTheLeaves) {
  std::mt19937 rng(3);
  int unsat = 0, rewritten = 0;
  for (int round = 0; round < 80; ++round) {
    const int n = 10, mixed = 3;
    MixWorld w(n, mixed);
    std::vector<std::vector<Lit>> cnf;
    for (int i = 0; i < 50; ++i) {
      std::vector<Lit> cl;
      std::set<int> vars;
      // A clause holds mixed atoms only with others: the way theory
      // lemmas hold interface equalities.
      while (vars.size() < 3) vars.insert(rng() % n);
      for (int v : vars) cl.emplace_back(v, rng() % 2);
      cnf.push_back(cl);
      w.dpll->add_clause_inplace(cl, false, false);
    }
    if (w.dpll->solve()) continue;
    ++unsat;
    std::map<proof::Proof*, proof::Proof*> done;
    proof::Proof* orig = with_lemmas(w.dpll->get_unsat_proof(), w, done);
    auto* root = dynamic_cast<Chain*>(orig);
    ASSERT_NE(root, nullptr);
    Replay before;
    const std::set<int> goal = before(root);
    itp::IeLocalProofBuilder b(&w.c);
    Chain* local = b.make_ie_local(root);
    ASSERT_NE(local, nullptr);
    Replay after;
    const std::set<int>& got = after(local);
    EXPECT_EQ(after.fault, "") << round;
    for (int l : got) EXPECT_TRUE(goal.count(l)) << round;
    std::string why;
    EXPECT_TRUE(ie_local(local, w, why)) << round << ": " << why;
    // The input is unchanged.
    Replay again;
    EXPECT_EQ(again(root), goal);
    EXPECT_EQ(again.fault, "");
    if (local != root) ++rewritten;
    local->release();
    root->release();
  }
  EXPECT_GE(unsat, 20);
  EXPECT_GT(rewritten, 10);
}

// A step on a mixed atom above a long derivation of plain steps is raised
// to the leaves on a small stack. m is the mixed atom, a1..ak plain ones:
// from the lemma {~m a1} and the clauses {~ai ai+1} and {~ak} the chain
// derives {~m}, resolved with the lemma {m}.
TEST(IeLocalProofBuilder, RaisesPastADeepDerivationOnASmallStack) {
  const int k = 20000;
  MixWorld w(k + 1, 1);
  auto clause = [](std::vector<Lit> lits) {
    return dpll::Clause_new(false, 0, lits, false, false);
  };
  auto a = [](int i, bool neg) { return Lit(i, neg); };  // ai is variable i
  const Lit m(0, false);
  proof::Proof* n = new dp::TheoryLemma(clause({~m, a(1, false)}), nullptr);
  for (int i = 1; i <= k; ++i) {
    auto* c = new Chain(n);
    if (i < k)
      c->add_to_chain(a(i, true),
                      new dp::ClauseHyp(clause({a(i, true), a(i + 1, false)})));
    else
      c->add_to_chain(a(i, true), new dp::ClauseHyp(clause({a(i, true)})));
    n = c;
  }
  auto* root = new Chain(n);
  root->add_to_chain(m, new dp::TheoryLemma(clause({m}), nullptr));
  Replay before;
  ASSERT_TRUE(before(root).empty());
  Chain* local = nullptr;
  on_small_stack([&] {
    itp::IeLocalProofBuilder b(&w.c);
    local = b.make_ie_local(root);
  });
  ASSERT_NE(local, nullptr);
  Replay after;
  EXPECT_TRUE(after(local).empty());
  EXPECT_EQ(after.fault, "");
  std::string why;
  EXPECT_TRUE(ie_local(local, w, why)) << why;
  on_small_stack([&] {
    local->release();
    root->release();
  });
}

TEST(IeLocalProofBuilder, ProofWithoutMixedStepsComesBackAsIs) {
  MixWorld w(4, 1);
  auto hyp = [&](std::vector<Lit> c) {
    return new dp::ClauseHyp(dpll::Clause_new(false, 0, c, false, false));
  };
  auto* root = new Chain(hyp({Lit(1, false)}));
  root->add_to_chain(Lit(1, true), hyp({Lit(1, true)}));
  itp::IeLocalProofBuilder b(&w.c);
  const auto before = root->refcount();
  Chain* r = b.make_ie_local(root);
  EXPECT_EQ(r, root);
  EXPECT_EQ(root->refcount(), before + 1);
  r->release();
  // One step on a mixed atom with a negative pivot between two lemmas: a
  // new step with the premises swapped and the positive pivot.
  auto lemma = [&](std::vector<Lit> c) {
    return new dp::TheoryLemma(dpll::Clause_new(false, 0, c, false, false),
                               nullptr);
  };
  proof::Proof* pos = lemma({Lit(0, false)});
  proof::Proof* neg = lemma({Lit(0, true)});
  auto* m = new Chain(pos);
  m->add_to_chain(Lit(0, true), neg);
  Chain* s = b.make_ie_local(m);
  ASSERT_NE(s, m);
  EXPECT_EQ(s->start, neg);
  ASSERT_EQ(s->steps.size(), 1u);
  EXPECT_EQ(s->steps[0].first, Lit(0, false));
  EXPECT_EQ(s->steps[0].second, pos);
  s->release();
  m->release();
  root->release();
}

// A theory whose proofs carry the interpolant to answer (null for none) and
// which splits a lemma into that one part, recording the mixed equality.
struct Tag : proof::Proof {
  explicit Tag(const Term_* t) : term(t) {}
  const Term_* term;
};
struct StubTheory : TheorySolver {
  using TheorySolver::TheorySolver;
  const char* get_name() const override { return "stub"; }
  const Term_* split_eq = nullptr;
  itp::EqItpInfo info;
  const Term_* get_theory_interpolant(itp::TheoryAtomClassifier*,
                                      proof::Proof* p) override {
    return static_cast<Tag*>(p)->term;
  }
  std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier*, proof::Proof* p,
      itp::EqItpMap& map) override {
    map.insert(split_eq, info);
    return {new Tag(static_cast<Tag*>(p)->term), nullptr};
  }
};

TEST(ProofInterpolator, TheoryAnswersNoneOrOnePart) {
  MixWorld w(3, 1);
  TheoryManager tm(&w.cfg.theory, &w.mgr, w.dpll.get());
  tm.set_classifier(&w.c);
  StubTheory stub(&w.mgr);
  auto lemma = [&](std::vector<Lit> c, const Term_* itp) {
    return new dp::TheoryLemma(dpll::Clause_new(false, 0, c, false, false),
                               new dp::TheoryProof(&stub, new Tag(itp)));
  };
  const Term_* p =
      w.mgr.make_constant(w.mgr.make_symbol("p", w.mgr.get_bool_type()));
  const Term_* q =
      w.mgr.make_constant(w.mgr.make_symbol("q", w.mgr.get_bool_type()));
  w.c.set_A_groups({0});
  // A lemma without an interpolant is an error, not a loop.
  {
    auto* root = new Chain(new dp::ClauseHyp(
        dpll::Clause_new(false, 0, {Lit(1, true)}, false, false)));
    root->add_to_chain(Lit(1, false), lemma({Lit(1, false)}, nullptr));
    itp::Interpolator itp(w.dpll.get(), &tm, &w.c);
    try {
      itp.get_interpolant(root, itp::Interpolator::MCMILLAN);
      ADD_FAILURE() << "no error";
    } catch (const itp::Interpolator::error& e) {
      EXPECT_STREQ(e.what(), "no interpolant for a theory lemma");
    }
    root->release();
  }
  // An ie-local step whose lemma split into one part uses that part alone;
  // the mixed equality is read through its B-half, a B atom: conjunction.
  {
    const Term_* mixed_eq = w.atoms[0];
    stub.split_eq = mixed_eq;
    // The B-half (b2 = c) is the B atom 2.
    stub.info = {mixed_eq->get_child(0), w.atoms[2]->get_child(0),
                 w.atoms[2]->get_child(1)};
    auto* root = new Chain(lemma({Lit(0, true)}, p));
    root->add_to_chain(Lit(0, false), lemma({Lit(0, false)}, q));
    itp::Interpolator itp(w.dpll.get(), &tm, &w.c);
    EXPECT_EQ(itp.get_ie_local_interpolant(root), w.mgr.make_and(p, q));
    root->release();
  }
}

}  // namespace
}  // namespace drvk::testing
