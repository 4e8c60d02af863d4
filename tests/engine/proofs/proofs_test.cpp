// The proof simplifier, printable proofs and the unsat-core store, on proofs
// of random unsatisfiable CNFs.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "engine/proofs/prooflitset.h"
#include "engine/proofs/proofmanager.h"
#include "engine/proofs/proofsimplifier.h"
#include "engine/proofs/unsatcore.h"
#include "engine/theory/la/laproof.h"
#include "tests/engine/proofs/fixture.h"

namespace drvk::testing {
namespace {

namespace dp = dpll::proof;
using dpll::Lit;

// Each clause has three literals drawn independently, so a variable can occur twice in a clause,
// even with both signs. The sign comes from a second draw. A fixed seed gives the same formulas on
// each run, which keeps the counts asserted at the end of the callers stable.
std::vector<std::vector<int>> random_cnf(std::mt19937& rng, int n, int m) {
  std::vector<std::vector<int>> out;
  for (int i = 0; i < m; ++i) {
    std::vector<int> c;
    for (int k = 0; k < 3; ++k) {
      const int v = 1 + static_cast<int>(rng() % n);
      c.push_back(rng() % 2 ? v : -v);
    }
    out.push_back(c);
  }
  return out;
}

// Leaves and resolution steps of a proof DAG.
void shape(proof::Proof* root, std::set<proof::Proof*>& leaves, int& steps) {
  // A DAG shares premises, so a node reached along two paths must count once. Without this set the
  // step count would be that of the unfolded tree, which can be exponentially larger.
  std::set<proof::Proof*> seen;
  std::vector<proof::Proof*> todo{root};
  // The step count restarts here while leaves only grows, so callers pass an empty set.
  steps = 0;
  while (!todo.empty()) {
    proof::Proof* p = todo.back();
    todo.pop_back();
    if (!seen.insert(p).second) continue;
    // Anything that is not a resolution chain counts as a leaf and is not entered.
    if (auto* c = dynamic_cast<dp::BooleanResolutionChain*>(p)) {
      todo.push_back(c->start);
      for (auto& st : c->steps) {
        todo.push_back(st.second);
        ++steps;
      }
    } else {
      leaves.insert(p);
    }
  }
}

TEST(ProofLitSet, CopyOnWrite) {
  proof::ProofLitSet a;
  EXPECT_TRUE(a.empty());
  EXPECT_FALSE(a.find(Lit(0, false)));
  a.clear();
  for (int v : {5, 1, 3}) a.insert(Lit(v, false));
  // Copying shares the storage; the split comes with the first change that really alters one of
  // the sets.
  proof::ProofLitSet b = a;
  EXPECT_TRUE(b.shares_with(a));
  b.insert(Lit(3, false));  // present: still shared
  b.erase(Lit(9, false));   // absent: still shared
  EXPECT_TRUE(b.shares_with(a));
  b.insert(Lit(2, false));
  EXPECT_FALSE(b.shares_with(a));
  // The insertion of 2 went into b's own copy: a is still {1, 3, 5} while b is {1, 2, 3, 5}.
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(b.size(), 4u);
  proof::ProofLitSet e;
  // Inserting into an empty set takes over the other set's storage instead of copying its
  // elements.
  e.insert(a);
  EXPECT_TRUE(e.shares_with(a));
  proof::ProofLitSet o;
  o.insert(Lit(1, false));
  proof::ProofLitSet x = b;
  // The second argument is a literal that survives the intersection if x has it. Here x is {1, 2,
  // 3, 5} and lacks 7, so only the common 1 remains.
  x.intersect(o, Lit(7, false));  // keep is above everything in o
  EXPECT_EQ(x.size(), 1u);
  x = b;
  // Now x does contain the kept literal, so 5 stays beside the common 1 although o lacks it.
  x.intersect(o, Lit(5, false));
  EXPECT_EQ(std::vector<Lit>(x.begin(), x.end()),
            (std::vector<Lit>{Lit(1, false), Lit(5, false)}));
  x = b;
  // With an empty operand nothing is common, and the kept 2 is all that is left.
  x.intersect(proof::ProofLitSet(), Lit(2, false));
  EXPECT_EQ(x.size(), 1u);
  EXPECT_TRUE(x.find(Lit(2, false)));
}

// A refutation nested n deep: {b0}, then per i a chain resolving the clause
// {bi} of the chain below with {~bi, bi+1}, and last {bn} with {~bn}.
proof::Proof* deep_refutation(int n) {
  auto hyp = [](std::vector<Lit> lits) {
    return new dp::ClauseHyp(dpll::Clause_new(false, 0, lits, false, false));
  };
  proof::Proof* p = hyp({Lit(0, false)});
  for (int i = 0; i <= n; ++i) {
    // The proof so far becomes the start of the new chain, not a step of it, so the depth grows by
    // one with each round.
    auto* c = new dp::BooleanResolutionChain(p);
    if (i < n)
      c->add_to_chain(Lit(i, true), hyp({Lit(i, true), Lit(i + 1, false)}));
    else
      c->add_to_chain(Lit(i, true), hyp({Lit(i, true)}));
    p = c;
  }
  return p;
}

// Proofs far deeper than the stack are walked and freed without recursion:
// the replay, the unsat core, the printable proof and the
// release of a resolution proof and of a theory proof.
TEST(DeepProofs, WalkedAndFreedOnASmallStack) {
  const int n = 200000;
  // The literals run from b0 to bn, which takes n + 1 variables.
  BoolWorld w(n + 1);
  proof::Proof* root = deep_refutation(n);
  on_small_stack([&] {
    EXPECT_TRUE(w.dpll->check_unsat_proof(root, nullptr));
    {
      // The inner scopes end the life of the core and of the proof manager before the root they
      // were built from is released.
      CNFUnsatCoreStore core(root);
      // Each leaf clause belongs to the core: {b0}, the n binary clauses and {~bn}, so 200002 in
      // all.
      EXPECT_EQ(std::distance(core.begin(), core.end()), n + 2);
    }
    {
      ProofManager pm(&w.mgr, w.dpll.get(), nullptr, root);
      ASSERT_NE(pm.get(), nullptr);
      EXPECT_GT(pm.num_nodes(), static_cast<std::size_t>(n));
    }
    // The release happens inside the small-stack call on purpose: freeing one node per stack frame
    // would overflow at this depth.
    root->release();
    // The theory proof nests to the left, each combination holding the previous one as its first
    // premise. The lemma then takes it over, so releasing the lemma has to free a proof of nearly
    // n levels.
    proof::Proof* la = new la::LaHyp(0, 0);
    for (int i = 1; i < n; ++i)
      la = new la::LaComb(nullptr, la, nullptr, new la::LaHyp(i, 0));
    auto* lemma = new dp::TheoryLemma(
        dpll::Clause_new(false, 0, std::vector<Lit>{Lit(0, false)}, false,
                         false),
        new dp::TheoryProof(nullptr, la));
    lemma->release();
  });
}

TEST(ProofSimplifier, SimplifiedProofsReplayFromFewerLeaves) {
  std::mt19937 rng(7);
  int unsat = 0, shrunk = 0;
  // With 150 clauses over 30 variables the ratio is 5, above the known threshold of about 4.27 for
  // random 3-SAT. Most rounds should therefore be unsatisfiable, which the minimum of 20 at the
  // end relies on.
  for (int round = 0; round < 60; ++round) {
    const auto cnf = random_cnf(rng, 30, 150);
    BoolWorld w(30);
    for (const auto& c : cnf) w.add(c);
    if (w.dpll->solve()) continue;
    ++unsat;
    proof::Proof* root = w.dpll->get_unsat_proof();
    std::set<proof::Proof*> leaves, sleaves;
    int steps = 0, ssteps = 0;
    shape(root, leaves, steps);
    proof::ProofSimplifier s;
    // The result is either root itself, when there was nothing to gain, or a new proof. The caller
    // owns a reference in both cases, hence the release at the end of the round without a test for
    // identity.
    proof::Proof* simple = s.simplify(root);
    // The replay comes first, since fewer steps mean nothing if the smaller proof no longer
    // derives the empty clause.
    ASSERT_TRUE(w.dpll->check_unsat_proof(simple, nullptr)) << "round " << round;
    shape(simple, sleaves, ssteps);
    EXPECT_LE(ssteps, steps);
    // Leaves are compared by address: the simplifier has to reuse the original leaf nodes, not
    // make equal copies.
    for (proof::Proof* l : sleaves) EXPECT_TRUE(leaves.count(l));
    if (simple != root) {
      ++shrunk;
      // Every new chain has one step.
      std::vector<proof::Proof*> todo{simple};
      std::set<proof::Proof*> seen;
      while (!todo.empty()) {
        auto* c = dynamic_cast<dp::BooleanResolutionChain*>(todo.back());
        todo.pop_back();
        // The cast gives null for a leaf, which ends the walk on that path. The set keeps shared
        // chains from being visited again.
        if (c == nullptr || !seen.insert(c).second) continue;
        EXPECT_EQ(c->steps.size(), 1u);
        todo.push_back(c->start);
        todo.push_back(c->steps[0].second);
      }
    }
    simple->release();
  }
  EXPECT_GE(unsat, 20);
  // Without this the loop above could pass with each proof returned unchanged, and the one-step
  // check would never run.
  EXPECT_GT(shrunk, 0);
}

// A leaf of an unknown kind met late in the rebuild fails the simplification
// and leaves every node of the proof with the references it had.
TEST(ProofSimplifier, FailedRebuildKeepsTheReferenceCounts) {
  std::mt19937 rng(7);
  int failed = 0;
  for (int round = 0; round < 60 && failed < 5; ++round) {
    const auto cnf = random_cnf(rng, 30, 150);
    BoolWorld w(30);
    for (const auto& c : cnf) w.add(c);
    if (w.dpll->solve()) continue;
    proof::Proof* root = w.dpll->get_unsat_proof();
    {
      // A trial run filters out proofs that come back unchanged, because the failure below is only
      // of interest when new nodes have been built by then. Its result is released before the
      // counts are taken, so it does not distort them.
      proof::ProofSimplifier probe;
      proof::Proof* simple = probe.simplify(root);
      const bool changed = simple != root;
      simple->release();
      if (!changed) continue;
    }
    std::set<proof::Proof*> leaves;
    int steps = 0;
    shape(root, leaves, steps);
    std::map<proof::Proof*, std::uint32_t> counts;
    // Counts are taken before top exists; they must be the same once top is gone.
    for (proof::Proof* l : leaves) counts[l] = l->refcount();
    // The unknown leaf is the first premise, rebuilt after the second.
    root->retain();
    auto* top = new dp::BooleanResolutionChain(new la::LaHyp(0, 0));
    top->add_to_chain(Lit(0, false), root);
    proof::ProofSimplifier s;
    EXPECT_THROW(s.simplify(top), Exception);
    top->release();
    // A half-built node that was not released on the way out of the exception would still hold its
    // premises, and a leaf below it would show a higher count here.
    for (proof::Proof* l : leaves) EXPECT_EQ(l->refcount(), counts[l]);
    ++failed;
  }
  EXPECT_GT(failed, 0);
}

TEST(ProofSimplifier, EngineHandsOutTheSimplifiedProof) {
  std::mt19937 rng(11);
  int seen = 0;
  for (int round = 0; round < 30; ++round) {
    const auto cnf = random_cnf(rng, 25, 125);
    // Both engines get the same clauses in the same order, so that their proofs can be compared;
    // only the second one simplifies.
    BoolWorld plain(25), simple(25, true, true);
    for (const auto& c : cnf) {
      plain.add(c);
      simple.add(c);
    }
    if (plain.dpll->solve()) continue;
    ASSERT_FALSE(simple.dpll->solve());
    proof::Proof* p = simple.dpll->get_unsat_proof();
    // The same address on a second request shows that the engine keeps the simplified proof.
    EXPECT_EQ(simple.dpll->get_unsat_proof(), p);  // simplified once
    EXPECT_TRUE(simple.dpll->check_unsat_proof(p, nullptr));
    std::set<proof::Proof*> l1, l2;
    int s1, s2;
    // shape sets the step counts itself, so s1 and s2 need no initial value.
    shape(plain.dpll->get_unsat_proof(), l1, s1);
    shape(p, l2, s2);
    EXPECT_LE(s2, s1);
    ++seen;
  }
  EXPECT_GT(seen, 5);
}

TEST(ProofManager, ExportsTheSatLayerRules) {
  // The first two clauses resolve to {2}, the last two to {-2}. No clause is a unit, so the
  // refutation needs real resolution steps.
  BoolWorld w(3);
  w.add({1, 2});
  w.add({-1, 2});
  w.add({-2, 3});
  w.add({-2, -3});
  ASSERT_FALSE(w.dpll->solve());
  proof::Proof* root = w.dpll->get_unsat_proof();
  ProofManager pm(&w.mgr, w.dpll.get(), nullptr, root);
  ExternalProof* e = pm.get();
  ASSERT_NE(e, nullptr);
  // The node count is kept to show that a second get returns the stored proof without making a
  // node.
  const std::size_t made = pm.num_nodes();
  EXPECT_EQ(pm.get(), e);
  EXPECT_EQ(pm.num_nodes(), made);
  EXPECT_STREQ(e->get_name(), "res-chain");
  // Ids are handed out as nodes are made and premises come before their conclusion, so the root
  // has the highest.
  EXPECT_EQ(e->get_id(), made);  // the root is made last
  // Ids run 1..n without gaps; leaves are shared per term.
  std::set<std::size_t> ids;
  std::map<const Term_*, ExternalProof*> leaf_of;
  std::vector<ExternalProof*> todo{e};
  std::set<ExternalProof*> seen;
  while (!todo.empty()) {
    ExternalProof* n = todo.back();
    todo.pop_back();
    if (!seen.insert(n).second) continue;
    ids.insert(n->get_id());
    if (n->is_term()) {
      // A term node carries no rule name and has no children, and asking for one yields null.
      EXPECT_EQ(n->get_name(), nullptr);
      EXPECT_EQ(n->get_arity(), 0u);
      EXPECT_EQ(n->get_child(0), nullptr);
      // The first node seen for a term is stored; a later node for that term must be the same
      // object.
      auto [it, fresh] = leaf_of.emplace(n->get_term(), n);
      EXPECT_TRUE(fresh || it->second == n);
      continue;
    }
    const std::string rule = n->get_name();
    EXPECT_TRUE(rule == "res-chain" || rule == "clause-hyp") << rule;
    if (rule == "res-chain") {
      // The children are the start premise followed by pairs of pivot and premise. Two steps give
      // arity 5, with pivots at 1 and 3.
      EXPECT_EQ(n->get_arity() % 2, 1u);
      for (std::size_t i = 1; i < n->get_arity(); i += 2) {
        EXPECT_TRUE(n->get_child(i)->is_term());
        // A pivot is always the atom itself.
        EXPECT_NE(n->get_child(i)->get_term()->get_symbol(),
                  w.mgr.get_not_symbol());
      }
    }
    EXPECT_EQ(n->get_child(n->get_arity()), nullptr);
    for (std::size_t i = 0; i < n->get_arity(); ++i) todo.push_back(n->get_child(i));
  }
  // As many distinct ids as nodes made, with 1 the smallest and the node count the largest, leaves
  // no room for a gap.
  EXPECT_EQ(ids.size(), made);
  EXPECT_EQ(*ids.begin(), 1u);
  EXPECT_EQ(*ids.rbegin(), made);
}

// ---- unsat cores ----

struct CoreWorld : BoolWorld {
  std::unique_ptr<UnsatCoreStore> store;
  std::map<const Term_*, std::vector<int>> clause_of;
  // Not set back on a pop, so a formula added later cannot get the name, and with it the term, of
  // a removed one.
  int next = 0;
  dpll::Clause* last = nullptr;  // the clause of the last formula

  CoreWorld(int n, int mode) : BoolWorld(n, mode == 1) {
    cfg.unsat_core_generation = mode;
    store = std::make_unique<UnsatCoreStore>(dpll.get());
  }
  // A formula that is one clause; a fresh constant names it.
  const Term_* assert_clause(const std::vector<int>& c) {
    const Term_* name = mgr.make_constant(
        mgr.make_symbol("f" + std::to_string(next++), mgr.get_bool_type()));
    clause_of[name] = c;
    const Term_* g = store->add_formula(name);
    std::vector<Lit> lits;
    // Signed numbers from 1 become literals from 0: 3 is Lit(2, false) and -3 is Lit(2, true).
    for (int d : c) lits.push_back(Lit(std::abs(d) - 1, d < 0));
    // The store returned a guarded form instead of the name. The negated label joins the clause,
    // which then constrains the search only while the label is assumed: {2} becomes {2, ~label}.
    if (g != name) {  // guarded by a label
      int v = -1;
      dpll->make_proxy(g->get_child(0)->get_child(0), &v);
      lits.push_back(Lit(v, true));
    }
    dpll::Clause* k = dpll->add_clause_inplace(lits, false, false);
    // The engine may return no clause, and then there is nothing to record.
    if (k != nullptr) store->add_clause(k);
    last = k;
    return name;
  }
  bool solve() {
    std::vector<Lit> assumptions;
    // The store supplies the labels to assume, so this has to run before the engine solves. It
    // also marks a new check, which keeps an earlier core from being reused.
    store->start_check(assumptions);
    return dpll->solve(assumptions);
  }
};

// Answers with every group it was given, after checking the layout.
struct AllGroups : BooleanUnsatCoreExtractor {
  // Lets a caller tell a stored core from one computed again.
  int calls = 0;
  std::vector<int> reply;  // used instead when not empty
  bool fail = false;
  bool operator()(const std::vector<std::vector<int>>& clauses,
                  const std::vector<int>& groups,
                  std::vector<int>& core) override {
    ++calls;
    EXPECT_EQ(clauses.size(), groups.size());
    int last = 0;
    for (std::size_t i = 0; i < clauses.size(); ++i) {
      EXPECT_TRUE(std::is_sorted(clauses[i].begin(), clauses[i].end()));
      // A new group number may exceed the highest so far by one at most: 1, 1, 2, 1, 3 is
      // accepted, while 1, 3 is not.
      EXPECT_LE(groups[i], last + 1);  // numbered by first appearance
      last = std::max(last, groups[i]);
      // Group 0 is left out of the answer, and a group with several clauses is named once.
      if (groups[i] > 0 && std::find(core.begin(), core.end(), groups[i]) == core.end())
        core.push_back(groups[i]);
    }
    if (!reply.empty()) core = reply;
    return !fail;
  }
};

// Tries all 2^n assignments, 256 for n = 8, independently of the engine. An empty set of clauses
// is satisfied by the first one, so an empty core counts as wrong.
bool unsat_by_enumeration(const std::vector<std::vector<int>>& cnf, int n) {
  for (unsigned mask = 0; mask < (1u << n); ++mask) {
    bool all = true;
    for (const auto& c : cnf) {
      bool sat = false;
      // Bit v - 1 of the mask is the value of variable v. Mask 5 makes 1 and 3 true and 2 false,
      // so the literal -2 holds: its bit is 0 and its sign is negative.
      for (int d : c) sat = sat || (((mask >> (std::abs(d) - 1)) & 1) == (d > 0));
      all = all && sat;
    }
    if (all) return false;
  }
  return true;
}

TEST(UnsatCoreStore, RandomPushPopCoresAreUnsatSubsets) {
  for (int mode : {1, 3, 4}) {  // 4: proof-based with the extractor
    std::mt19937 rng(100 + mode);
    int cores = 0;
    for (int round = 0; round < 40; ++round) {
      const int n = 8;
      CoreWorld w(n, mode == 4 ? 1 : mode);
      AllGroups ext;
      if (mode == 4) w.store->set_external_core_extractor(&ext);
      std::vector<const Term_*> live;
      std::vector<std::size_t> marks;
      for (int step = 0; step < 30; ++step) {
        // One draw in six pushes and one pops, if a level is open; otherwise a clause is asserted.
        // Store and engine must move together, or the store would keep formulas whose clauses are
        // gone.
        const int op = rng() % 6;
        if (op == 0) {
          w.store->push_backtrack_point();
          w.dpll->push_backtrack_point();
          // The number of live formulas at the push is what the matching pop cuts the list back
          // to.
          marks.push_back(live.size());
        } else if (op == 1 && !marks.empty()) {
          w.store->pop_backtrack_point();
          w.dpll->pop_backtrack_point();
          live.resize(marks.back());
          marks.pop_back();
        } else {
          std::vector<int> c;
          for (int k = 0; k < 2; ++k) {
            const int v = 1 + static_cast<int>(rng() % n);
            c.push_back(rng() % 2 ? v : -v);
          }
          live.push_back(w.assert_clause(c));
        }
        // A check runs after each fifth step, six per round; satisfiable ones have no core to look
        // at.
        if (step % 5 != 4 || w.solve()) continue;
        std::vector<std::vector<int>> core;
        for (auto it = w.store->begin(); it != w.store->end(); ++it) {
          ASSERT_NE(std::find(live.begin(), live.end(), *it), live.end())
              << "core holds a formula that is not asserted, mode " << mode;
          core.push_back(w.clause_of[*it]);
        }
        // Membership in the live list is not enough: the core's clauses have to be contradictory
        // on their own.
        EXPECT_TRUE(unsat_by_enumeration(core, n)) << "mode " << mode;
        ++cores;
      }
    }
    EXPECT_GT(cores, 10) << "mode " << mode;
  }
}

// A core answers the check it follows: a later check without a pop in
// between computes its own.
TEST(UnsatCoreStore, EachCheckHasItsOwnCore) {
  for (int mode : {1, 3}) {
    CoreWorld w(3, mode);
    const Term_* f0 = w.assert_clause({1});
    std::vector<Lit> a;
    w.store->start_check(a);
    // This assumption comes from the caller and stands for no formula. It contradicts f0, so the
    // core must name f0 alone.
    a.push_back(Lit(0, true));
    ASSERT_FALSE(w.dpll->solve(a));
    std::vector<const Term_*> first;
    for (auto it = w.store->begin(); it != w.store->end(); ++it)
      first.push_back(*it);
    EXPECT_EQ(first, std::vector<const Term_*>{f0}) << "mode " << mode;
    const Term_* f1 = w.assert_clause({2});
    const Term_* f2 = w.assert_clause({-2});
    // Without the extra assumption f0 plays no part, and the conflict now lies between f1 and f2.
    ASSERT_FALSE(w.solve());
    std::vector<const Term_*> core;
    for (auto it = w.store->begin(); it != w.store->end(); ++it)
      core.push_back(*it);
    // The order within a core is not relied on; f1 was made before f2 and so has the lower id.
    std::sort(core.begin(), core.end(),
              [](const Term_* x, const Term_* y) {
                return x->get_id() < y->get_id();
              });
    EXPECT_EQ(core, (std::vector<const Term_*>{f1, f2})) << "mode " << mode;
  }
}

// A clause two formulas recorded belongs to the newer one; when that one is
// popped, the older one has it again.
TEST(UnsatCoreStore, SharedClauseReturnsToTheOlderFormulaAtThePop) {
  CoreWorld w(2, 1);
  auto core = [&] {
    EXPECT_FALSE(w.solve());
    std::set<const Term_*> out(w.store->begin(), w.store->end());
    return out;
  };
  const Term_* older = w.assert_clause({1});
  dpll::Clause* shared = w.last;
  w.store->push_backtrack_point();
  w.dpll->push_backtrack_point();
  const Term_* newer = w.mgr.make_constant(
      w.mgr.make_symbol("again", w.mgr.get_bool_type()));
  w.store->add_formula(newer);
  // No new clause is made: the clause already recorded for the older formula is recorded again,
  // now for the newer one.
  w.store->add_clause(shared);
  const Term_* inner = w.assert_clause({-1});
  EXPECT_EQ(core(), (std::set<const Term_*>{newer, inner}));
  w.store->pop_backtrack_point();
  w.dpll->pop_backtrack_point();
  // The pop also removed the clause of inner, so a new contradiction is needed to get a second
  // core.
  const Term_* outer = w.assert_clause({-1});
  EXPECT_EQ(core(), (std::set<const Term_*>{older, outer}));
}

TEST(UnsatCoreStore, TrivialCoresLabelsAndFailures) {
  {
    CoreWorld w(2, 3);
    const Term_* f = w.mgr.get_false_term();
    w.store->add_formula(w.mgr.make_constant(
        w.mgr.make_symbol("g", w.mgr.get_bool_type())));
    w.store->push_backtrack_point();
    EXPECT_EQ(w.store->create_label()->get_symbol()->get_name(),
              std::string(".{uclbl}2"));
    w.store->add_formula(f);
    w.store->add_formula(w.mgr.get_true_term());
    // No check has run here. The asserted false term is a core by itself, and neither the constant
    // nor the true term joins it.
    std::vector<const Term_*> core(w.store->begin(), w.store->end());
    EXPECT_EQ(core, std::vector<const Term_*>{f});
    w.store->pop_backtrack_point();
    EXPECT_EQ(w.store->formulas().size(), 1u);
  }
  {
    CoreWorld w(2, 1);
    // With proofs switched off and no check made, there is no refutation to read a core from.
    w.cfg.proof_generation = false;
    w.assert_clause({1});
    try {
      w.store->begin();
      ADD_FAILURE() << "no error";
    } catch (const UnsatCoreStore::error& e) {
      EXPECT_EQ(e.get_msg(),
                "no unsatisfiability proof, impossible to compute unsat core");
    }
    // The failure is not remembered as an empty core.
    EXPECT_THROW(w.store->begin(), UnsatCoreStore::error);
  }
  // The two formulas form groups 1 and 2, so 0, -1 and 3 each lie outside the range an extractor
  // may answer with.
  for (std::vector<int> bad : {std::vector<int>{0}, {-1}, {3}}) {
    CoreWorld w(2, 1);
    AllGroups ext;
    ext.reply = bad;
    w.store->set_external_core_extractor(&ext);
    w.assert_clause({1});
    w.assert_clause({-1});
    ASSERT_FALSE(w.solve());
    EXPECT_THROW(w.store->begin(), UnsatCoreStore::error);
    ext.reply = {1, 2};
    // begin and end are evaluated in no fixed order, so either may be the call that computes the
    // core. The other one reuses it.
    std::vector<const Term_*> core(w.store->begin(), w.store->end());
    EXPECT_EQ(core.size(), 2u);
    w.store->end();
    EXPECT_EQ(ext.calls, 2);  // computed once after the failure
  }
}

}  // namespace
}  // namespace drvk::testing
