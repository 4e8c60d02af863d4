// The theory interface, with a small theory of "no two neighbouring atoms
// true" over a chain of atoms, checked against cadical on the same clauses
// plus the theory's constraints written as clauses.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "engine/api/externaldpllinterface.h"
#include "engine/dpll/externaldpllenginehook.h"
#include "engine/theory/theorymanager.h"
#include "tests/engine/dpll/cnf.h"
#include "tests/engine/dpll/harness.h"

namespace drvk::dpll::testing {
namespace {

const Term_* atom_term(int i) {
  // Only the first word of a term (its id) is read, by the hash.
  static std::uint64_t ids[256] = {};
  ids[i] = static_cast<std::uint64_t>(i) + 1;
  return reinterpret_cast<const Term_*>(&ids[i]);
}

// Atoms 0..n-1 are SAT variables 0..n-1; the theory forbids two neighbours
// both true. It reports conflicts, implies the negations of the neighbours
// of a true atom, or hands out the constraint as lemmas.
class ChainTheory : public TheoryManager {
 public:
  enum Style { CONFLICTS, EAGER_IMPLY, LAZY_IMPLY, LEMMAS };

  ChainTheory(int n, Style s) : n_(n), style_(s) {}

  void tell_atom(const Term_*, int var) override {
    if (non_theory_vars.size() <= static_cast<std::size_t>(var))
      non_theory_vars.resize(var + 1, true);
    if (var < n_) non_theory_vars[var] = false;
  }
  void retract_atom(const Term_*, int) override {}
  void new_decision_level() override { marks_.push_back(trail_.size()); }
  void cancel_until(int level) override {
    while (static_cast<int>(marks_.size()) > level) {
      std::size_t m = marks_.back();
      marks_.pop_back();
      while (trail_.size() > m) {
        int var = trail_.back().var();
        value_.erase(var);
        trail_.pop_back();
        for (auto it = explanations_.begin(); it != explanations_.end();)
          it = it->second.var() == var ? explanations_.erase(it) : ++it;
      }
    }
    implied_.clear();
    conflict_.clear();
  }
  void do_assume(Lit l, bool) override {
    ++assumed;
    if (value_.count(l.var()) != 0) return;
    value_[l.var()] = !l.sign();
    trail_.push_back(l);
    if (!l.sign() && (style_ == EAGER_IMPLY || style_ == LAZY_IMPLY)) {
      for (int w : {l.var() - 1, l.var() + 1})
        if (w >= 0 && w < n_) implied_.push_back({Lit(w, true), l});
    }
  }
  void check_approx() override { find_conflict(); }
  void check_complete() override { find_conflict(); }
  bool conflict() const override { return !conflict_.empty(); }
  void get_conflict(std::vector<Lit>& out) override { out = conflict_; }
  Lit get_next_implied() override {
    if (implied_.empty()) return lit_Undef;
    auto [l, why] = implied_.front();
    implied_.erase(implied_.begin());
    // The first explanation stays: a later one may be assigned after l.
    explanations_.emplace(l.code(), why);
    return l;
  }
  bool get_explanation(Lit l, bool required, std::vector<Lit>& out) override {
    out.clear();
    if (style_ == LAZY_IMPLY && !required) return false;
    if (required && throw_at > 0 && --throw_at == 0)
      throw Exception("explanation failed", true);
    out.push_back(explanations_.at(l.code()));
    return true;
  }
  bool has_lemmas() override { return !lemmas_.empty(); }
  unsigned get_lemma(std::vector<Lit>& out, bool* ghost, bool* perm) override {
    out = lemmas_.back();
    lemmas_.pop_back();
    *ghost = false;
    *perm = true;
    return ++handles;
  }

  int assumed = 0;
  unsigned handles = 0;
  // The required explanation that throws (counting from 1); 0 for none.
  int throw_at = 0;

 private:
  void find_conflict() {
    conflict_.clear();
    for (int i = 0; i + 1 < n_; ++i) {
      auto a = value_.find(i), b = value_.find(i + 1);
      if (a != value_.end() && b != value_.end() && a->second && b->second) {
        if (style_ == LEMMAS) {
          if (emitted_.insert(i).second)
            lemmas_.push_back({Lit(i, true), Lit(i + 1, true)});
        } else {
          conflict_ = {Lit(i, false), Lit(i + 1, false)};
        }
        return;
      }
    }
  }

  int n_;
  Style style_;
  std::map<int, bool> value_;
  std::vector<Lit> trail_;
  std::vector<std::size_t> marks_;
  std::vector<std::pair<Lit, Lit>> implied_;
  std::map<int, Lit> explanations_;
  std::vector<Lit> conflict_;
  std::vector<std::vector<Lit>> lemmas_;
  std::set<int> emitted_;
};

TEST(Theory, ChainTheoryAgreesWithClauses) {
  int proofs_checked = 0;
  for (int style = 0; style < 4; ++style) {
    for (int round = 0; round < 6; ++round) {
      const int n = 30;
      Cnf cnf = random_ksat(n, 90 + 4 * round, 3, 900 + round);
      Cnf full = cnf;
      for (int i = 0; i + 1 < n; ++i) full.add({-(i + 1), -(i + 2)});
      int expected = cadical_verdict(full);
      // Odd rounds log proofs: theory clauses enter them as leaves.
      const bool proofs = round % 2 == 1;
      Loaded l(0, 0, proofs);
      ChainTheory theory(n, static_cast<ChainTheory::Style>(style));
      l.solver->set_theory_manager(&theory);
      for (int i = 0; i < n; ++i) {
        int v = -1;
        l.solver->make_proxy(atom_term(i), &v);
        ASSERT_EQ(v, i);
      }
      for (const auto& c : cnf.clauses) l.add(c);
      bool sat = l.solver->solve();
      SCOPED_TRACE("style " + std::to_string(style) + " round " +
                   std::to_string(round));
      if (expected >= 0) {
        ASSERT_EQ(sat ? 10 : 20, expected);
      }
      if (sat) {
        bool all = false;
        std::vector<bool> m = l.model(n, &all);
        EXPECT_TRUE(all);
        EXPECT_TRUE(satisfies(full, m));
      } else if (proofs) {
        EXPECT_TRUE(
            l.solver->check_unsat_proof(l.solver->get_unsat_proof(), nullptr));
        ++proofs_checked;
      }
      EXPECT_GT(theory.assumed, 0);
    }
  }
  EXPECT_GT(proofs_checked, 0);
}

// An explanation that throws inside conflict analysis leaves no reference
// behind (the sanitizer build finds the leak) and no mark that spoils the
// next search: solved again, the answer and the proof are right.
TEST(Theory, ThrowingExplanationLeavesTheSolverClean) {
  int thrown = 0;
  for (int round = 0; round < 8; ++round) {
    const int n = 30;
    Cnf cnf = random_ksat(n, 100 + 4 * round, 3, 1700 + round);
    Cnf full = cnf;
    for (int i = 0; i + 1 < n; ++i) full.add({-(i + 1), -(i + 2)});
    const int expected = cadical_verdict(full);
    const bool proofs = round % 2 == 0;
    Loaded l(0, 0, proofs);
    ChainTheory theory(n, ChainTheory::LAZY_IMPLY);
    l.solver->set_theory_manager(&theory);
    for (int i = 0; i < n; ++i) {
      int v = -1;
      l.solver->make_proxy(atom_term(i), &v);
    }
    for (const auto& c : cnf.clauses) l.add(c);
    SCOPED_TRACE("round " + std::to_string(round));
    theory.throw_at = 1 + round;
    try {
      l.solver->solve();
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "explanation failed");
      ++thrown;
    }
    theory.throw_at = 0;
    const bool sat = l.solver->solve();
    if (expected >= 0) {
      ASSERT_EQ(sat ? 10 : 20, expected);
    }
    if (sat) {
      bool all = false;
      EXPECT_TRUE(satisfies(full, l.model(n, &all)));
    } else if (proofs) {
      EXPECT_TRUE(
          l.solver->check_unsat_proof(l.solver->get_unsat_proof(), nullptr));
    }
  }
  EXPECT_GE(thrown, 4);
}

// The same at level 0: x1 holds, so the theory implies ~x0 and ~x2, lazily,
// and {x0 x2} fails; the proof of that conflict asks for the explanations.
// The clauses stay unsatisfiable (before, the next search answered sat),
// with no proof, or one that replays.
TEST(Theory, ThrowingExplanationAtLevelZero) {
  for (int first : {1, 2}) {
    Loaded l(0, 0, true);
    ChainTheory theory(3, ChainTheory::LAZY_IMPLY);
    l.solver->set_theory_manager(&theory);
    for (int i = 0; i < 3; ++i) {
      int v = -1;
      l.solver->make_proxy(atom_term(i), &v);
    }
    l.add({2});
    l.add({1, 3});
    theory.throw_at = first;
    EXPECT_THROW(l.solver->solve(), Exception) << first;
    theory.throw_at = 0;
    EXPECT_FALSE(l.solver->solve()) << first;
    drvk::proof::Proof* p = l.solver->get_unsat_proof();
    if (p != nullptr) {
      EXPECT_TRUE(l.solver->check_unsat_proof(p, nullptr));
    }
  }
}

// A theory whose conflict is empty: the clauses are unsatisfiable whatever
// is assigned.
class EmptyConflictTheory : public TheoryManager {
 public:
  void tell_atom(const Term_*, int var) override {
    non_theory_vars.resize(var + 1, false);
  }
  void retract_atom(const Term_*, int) override {}
  void do_assume(Lit, bool) override {}
  void check_approx() override { fired = true; }
  bool conflict() const override { return fired; }
  void get_conflict(std::vector<Lit>& out) override { out.clear(); }
  bool fired = false;
};

TEST(Theory, EmptyConflictMeansUnsatisfiable) {
  Loaded l;
  EmptyConflictTheory t;
  l.solver->set_theory_manager(&t);
  int v = -1;
  l.solver->make_proxy(atom_term(0), &v);
  l.vars(2);
  l.add({1, 2});
  EXPECT_FALSE(l.solver->solve());
  EXPECT_EQ(l.solver->get_unsat_level(), 0);
}

// Implies a fixed list of literals, each explained by `because` (empty for
// a theory fact).
class ImplyingTheory : public TheoryManager {
 public:
  void tell_atom(const Term_*, int var) override {
    non_theory_vars.resize(var + 1, false);
  }
  void retract_atom(const Term_*, int) override {}
  void do_assume(Lit, bool) override {}
  Lit get_next_implied() override {
    if (next >= queue.size()) return lit_Undef;
    return queue[next++];
  }
  bool get_explanation(Lit, bool, std::vector<Lit>& out) override {
    out = because;
    return true;
  }
  void cancel_until(int level) override {
    if (level == 0) next = queue.size();
  }
  std::vector<Lit> queue;
  std::vector<Lit> because;
  std::size_t next = 0;
};

TEST(Theory, ImpliedLiteralsAlreadyAssigned) {
  // x0 is true at level 0; the theory implies x0 (already true, skipped)
  // and ~x0 with the empty explanation: a level-0 conflict.
  Loaded l;
  ImplyingTheory t;
  l.solver->set_theory_manager(&t);
  int v = -1;
  l.solver->make_proxy(atom_term(0), &v);
  l.solver->make_proxy(atom_term(1), &v);
  l.add({1});
  t.queue = {Lit(0, false)};
  EXPECT_TRUE(l.solver->solve());
  EXPECT_EQ(l.solver->get_model_value(0), l_True);
  t.queue = {Lit(0, false), Lit(0, true)};
  t.next = 0;
  EXPECT_FALSE(l.solver->solve());
}

TEST(Theory, UnitReasonIsRecordedNotWatched) {
  // An empty explanation yields a one-literal reason: the literal is
  // enqueued with it, and the clause is never attached.
  Loaded l;
  ImplyingTheory t;
  l.solver->set_theory_manager(&t);
  int v = -1;
  l.solver->make_proxy(atom_term(0), &v);
  l.solver->make_proxy(atom_term(1), &v);
  l.add({-1, 2});
  t.queue = {Lit(0, false)};
  EXPECT_TRUE(l.solver->solve());
  EXPECT_EQ(l.solver->get_model_value(0), l_True);
  EXPECT_EQ(l.solver->get_model_value(1), l_True);
  for (Clause* c : l.solver->learnt_list()) {
    if (c->size() == 1) {
      EXPECT_TRUE(l.solver->watchers_of(~(*c)[0]).empty());
    }
  }
}

// A solver that lets the test sort literals as theory clauses are sorted.
struct TheorySortProbe : DpllSolver {
  using DpllSolver::DpllSolver;
  using DpllSolver::sort_theory_clause;
};

TEST(Theory, ClauseLiteralsSortUnassignedFirstThenNewestFirst) {
  // Checked against an order read off the trail: unassigned literals by
  // code, then assigned ones from the newest trail position back, repeats
  // and both polarities included.
  Configuration cfg;
  TheorySortProbe s(&cfg.dpll, nullptr);
  std::mt19937 rng(11);
  for (int v = 0; v < 40; ++v) s.new_var();
  for (int k = 0; k < 60; ++k) {
    std::vector<Lit> c;
    for (int j = 0; j < 3; ++j)
      c.push_back(Lit(static_cast<int>(rng() % 40), (rng() & 1) != 0));
    s.add_clause_inplace(c, false, false);
  }
  ASSERT_EQ(s.solve_limited({}, 0, 0, 0, true), l_True);
  for (int v = 0; v < 20; ++v) s.new_var();
  std::vector<int> pos(60, -1);
  for (std::size_t i = 0; i < s.get_trail().size(); ++i)
    pos[s.get_trail()[i].var()] = static_cast<int>(i);
  for (int round = 0; round < 200; ++round) {
    std::vector<Lit> lits;
    const int n = static_cast<int>(rng() % 40);
    for (int j = 0; j < n; ++j)
      lits.push_back(Lit(static_cast<int>(rng() % 60), (rng() & 1) != 0));
    std::vector<Lit> expected = lits;
    std::stable_sort(expected.begin(), expected.end(), [&](Lit a, Lit b) {
      const bool ua = pos[a.var()] < 0, ub = pos[b.var()] < 0;
      if (ua != ub) return ua;
      if (pos[a.var()] != pos[b.var()]) return pos[a.var()] > pos[b.var()];
      return a.code() < b.code();
    });
    s.sort_theory_clause(lits);
    ASSERT_EQ(lits, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace drvk::dpll::testing

namespace drvk::dpll::testing {
namespace {

// An external engine for the hook: keeps the clauses it is sent and
// solves them with a private engine, then reports the model through the
// call-backs and obeys their answers.
class FakeExternalEngine : public ExternalDpllInterface {
 public:
  bool add_clause(std::vector<int>& lits, bool, bool) override {
    std::vector<int> c(lits.begin(), lits.end() - 1);  // drop the 0
    clauses.push_back(c);
    return true;
  }
  bool solve(std::vector<int>& assumptions, std::vector<int>&) override {
    ++solves;
    for (int iter = 0; iter < 10000; ++iter) {
      Loaded inner;
      inner.vars(vars);
      for (auto& c : clauses) inner.add(c);
      std::vector<Lit> as;
      for (int a : assumptions)
        if (a != 0) as.push_back(to_lit(a));
      if (!inner.solver->solve(as)) return false;
      model.assign(vars, 0);
      events->inform_hook_of_new_level();
      for (int v = 0; v < vars; ++v) {
        bool t = inner.solver->get_model_value(v) == l_True;
        model[v] = t ? 1 : -1;
        events->inform_hook_of_assignment(t ? v + 1 : -(v + 1));
      }
      std::vector<int> out;
      int r = events->no_conflict_ater_bcp(out);
      if (r == 2) {
        out.clear();
        r = events->model_found(out);
        if (r == 2) return true;
      }
      if (r == 0) add_clause(out, false, false);
      events->inform_hook_of_backtrack(0);
    }
    ADD_FAILURE() << "external engine did not converge";
    return false;
  }
  int model_value(int var) override { return model[var - 1]; }
  void set_decision_var(int, bool) override {}
  void set_frozen(int var, bool b) override { frozen[var] = b; }
  int new_var(bool, bool) override { return ++vars; }
  void enqueue_assignment(int lit) override {
    std::vector<int> reason;
    events->ask_hook_for_theory_reason(lit, reason);
    EXPECT_EQ(reason.front(), lit);
    add_clause(reason, false, false);
  }
  void remove_clauses_containing(int var) override {
    clauses.erase(std::remove_if(clauses.begin(), clauses.end(),
                                 [var](const std::vector<int>& c) {
                                   for (int l : c)
                                     if (std::abs(l) == var) return true;
                                   return false;
                                 }),
                  clauses.end());
  }
  void reset_interface() override {}
  void set_callback_sink(DpllCallbackEvents* e) override { events = e; }

  DpllCallbackEvents* events = nullptr;
  std::vector<std::vector<int>> clauses;
  std::vector<int> model;
  std::map<int, bool> frozen;
  int vars = 0;
  int solves = 0;
};

TEST(ExternalHook, ChainTheoryThroughAnExternalEngine) {
  for (int style : {ChainTheory::CONFLICTS, ChainTheory::EAGER_IMPLY,
                    ChainTheory::LEMMAS}) {
    for (int round = 0; round < 4; ++round) {
      const int n = 16;
      Cnf cnf = random_ksat(n, 40 + 6 * round, 3, 1300 + round);
      Cnf full = cnf;
      for (int i = 0; i + 1 < n; ++i) full.add({-(i + 1), -(i + 2)});
      Configuration cfg;
      ExternalDpllEngineHook hook(&cfg.dpll, nullptr);
      FakeExternalEngine engine;
      hook.set_dpll_engine_interface(&engine);
      ChainTheory theory(n, static_cast<ChainTheory::Style>(style));
      hook.set_theory_manager(&theory);
      for (int i = 0; i < n; ++i) {
        int v = -1;
        hook.make_proxy(atom_term(i), &v);
      }
      for (const auto& c : cnf.clauses) {
        std::vector<Lit> lits;
        for (int d : c) lits.push_back(to_lit(d));
        hook.add_clause_inplace(lits, false, false);
      }
      bool sat = hook.solve(std::vector<Lit>{});
      int expected = cadical_verdict(full);
      if (expected >= 0) {
        EXPECT_EQ(sat ? 10 : 20, expected);
      }
      if (sat) {
        hook.build_model();
        std::vector<bool> m(n);
        for (int v = 0; v < n; ++v) m[v] = hook.get_model_value(v) == l_True;
        EXPECT_TRUE(satisfies(full, m));
      }
    }
  }
}

TEST(ExternalHook, BacktrackPointsAndAssumptions) {
  Configuration cfg;
  ExternalDpllEngineHook hook(&cfg.dpll, nullptr);
  FakeExternalEngine engine;
  hook.set_dpll_engine_interface(&engine);
  for (int i = 0; i < 3; ++i) hook.new_var();
  EXPECT_TRUE(engine.frozen[1]);
  hook.set_frozen(0, false);
  EXPECT_FALSE(engine.frozen[1]);
  int a = hook.push_backtrack_point();
  std::vector<Lit> c{Lit(0, false)};
  hook.add_clause_inplace(c, false, false);
  // The clause carries the negated activation literal.
  ASSERT_EQ(engine.clauses.size(), 1u);
  EXPECT_NE(
      std::find(engine.clauses[0].begin(), engine.clauses[0].end(), -(a + 1)),
      engine.clauses[0].end());
  EXPECT_FALSE(hook.solve(std::vector<Lit>{Lit(0, true)}));
  EXPECT_FALSE(engine.frozen[1]);  // the assumption's freeze is undone
  hook.pop_backtrack_point();
  EXPECT_TRUE(engine.clauses.empty());
  EXPECT_TRUE(hook.solve(std::vector<Lit>{Lit(0, true)}));

  Configuration proofs;
  proofs.proof_generation = true;
  EXPECT_THROW(ExternalDpllEngineHook(&proofs.dpll, nullptr), Exception);
}

}  // namespace
}  // namespace drvk::dpll::testing

namespace drvk::dpll::testing {
namespace {

// Permanent theory lemmas, the preprocessor and backtrack points together:
// random push / add / solve / pop with the chain theory, against cadical
// on the active clauses plus the chain constraint.
TEST(Theory, LemmasWithPreprocessorAndBacktrackPoints) {
  for (int mode = 0; mode <= 2; ++mode) {
    for (int style : {ChainTheory::CONFLICTS, ChainTheory::LEMMAS,
                      ChainTheory::LAZY_IMPLY}) {
      std::mt19937 rng(31 * mode + style);
      const int n = 24;
      Loaded l(mode);
      // Theory clauses are also kept in the stored-lemma list in mode 1.
      l.cfg->dpll.store_tlemmas = mode == 1;
      ChainTheory theory(n, static_cast<ChainTheory::Style>(style));
      l.solver->set_theory_manager(&theory);
      for (int i = 0; i < n; ++i) {
        int v = -1;
        l.solver->make_proxy(atom_term(i), &v);
      }
      l.vars(n + 8);  // Boolean variables the preprocessor may eliminate
      std::vector<std::vector<std::vector<int>>> frames(1);
      for (int step = 0; step < 30; ++step) {
        unsigned op = rng() % 10;
        if (op < 5) {
          std::vector<int> c;
          std::set<int> used;
          while (c.size() < 3) {
            int v = static_cast<int>(rng() % (n + 8)) + 1;
            if (!used.insert(v).second) continue;
            c.push_back(rng() % 2 ? v : -v);
          }
          l.add(c);
          frames.back().push_back(c);
        } else if (op < 7) {
          l.solver->push_backtrack_point();
          frames.emplace_back();
        } else if (op < 8 && frames.size() > 1) {
          l.solver->pop_backtrack_point();
          frames.pop_back();
        } else {
          Cnf active;
          active.num_vars = n + 8;
          for (auto& fr : frames)
            for (auto& c : fr) active.add(c);
          for (int i = 0; i + 1 < n; ++i) active.add({-(i + 1), -(i + 2)});
          bool sat = l.solver->solve();
          int expected = cadical_verdict(active);
          SCOPED_TRACE("mode " + std::to_string(mode) + " style " +
                       std::to_string(style) + " step " + std::to_string(step));
          if (expected >= 0) {
            ASSERT_EQ(sat ? 10 : 20, expected);
          }
          if (sat) {
            bool all = false;
            std::vector<bool> m = l.model(n + 8, &all);
            EXPECT_TRUE(all);
            EXPECT_TRUE(satisfies(active, m));
          }
        }
      }
    }
  }
}

// Adds its clauses during the first complete check, as a bit-blaster does
// for a term it meets only then.
class LateClauseTheory : public TheoryManager {
 public:
  LateClauseTheory(DpllSolver* s, std::vector<std::vector<int>> cs)
      : solver_(s), clauses_(std::move(cs)) {}
  void tell_atom(const Term_*, int) override {}
  void retract_atom(const Term_*, int) override {}
  void do_assume(Lit, bool) override {}
  void check_complete() override {
    if (done_) return;
    done_ = true;
    for (const auto& c : clauses_) {
      std::vector<Lit> lits;
      for (int d : c) lits.push_back(to_lit(d));
      solver_->add_clause_inplace(lits, false, true);
    }
  }
  int boolean_model_found() override { return -1; }
  void build_model() override {}

 private:
  DpllSolver* solver_;
  std::vector<std::vector<int>> clauses_;
  bool done_ = false;
};

// Clauses made during the search, false or unit under the assignment, over
// a backtrack point whose clauses over e, a, b they make unsatisfiable.
// Where propagation decides everything at the point's level, a late clause
// is false there. Where decisions on further variables (two parity
// constraints, clauses enough for preprocessing to run) come first, e has
// been eliminated and a late clause is unit over it: applying it
// backtracks to level 0, and the search must assume the backtrack point
// again before it decides (else the activation literal is an ordinary
// decision that a conflict sets false).
TEST(Theory, LateClausesUnderABacktrackPoint) {
  struct Case {
    int vars;
    std::vector<std::vector<int>> pushed, late;
  };
  const std::vector<Case> cases{
      {3, {{1, 2}, {-1, 3}, {-2}}, {{-1, -3}}},
      {9,
       {{1, 2}, {-1, 3}, {4, 5, 6}, {-4, -5, 6}, {4, -5, -6}, {-4, 5, -6},
        {7, 8, 9}, {-7, -8, 9}, {7, -8, -9}, {-7, 8, -9}},
       {{-1, -3}, {-2}}},
  };
  for (int mode = 0; mode <= 2; ++mode) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " case " +
                   std::to_string(k));
      Loaded l(mode);
      l.vars(cases[k].vars);
      for (int v = 1; v < cases[k].vars; ++v) l.solver->set_frozen(v, true);
      LateClauseTheory theory(l.solver.get(), cases[k].late);
      l.solver->set_theory_manager(&theory);
      l.solver->push_backtrack_point();
      for (const auto& c : cases[k].pushed) l.add(c);
      EXPECT_FALSE(l.solver->solve());
      l.solver->pop_backtrack_point();
      EXPECT_TRUE(l.solver->solve());
    }
  }
}

// Under a backtrack point, gives a fresh variable y as a permanent lemma of
// its own and then forbids it together with the fact x; it gives the lemma
// again only once told that the lemma is gone.
class RetractedLemmaTheory : public TheoryManager {
 public:
  explicit RetractedLemmaTheory(DpllSolver* s) : solver_(s) {}
  void tell_atom(const Term_*, int) override {}
  void retract_atom(const Term_*, int) override {}
  void do_assume(Lit, bool) override {}
  void check_approx() override {
    if (given_ || !solver_->is_true(Lit(0, false))) return;
    given_ = pending_ = true;
    y_ = solver_->new_var();
  }
  void check_complete() override {
    conflict_ = given_ && static_cast<std::size_t>(y_) < solver_->next_var() &&
                solver_->is_true(Lit(0, false)) && solver_->is_true(Lit(y_, false));
  }
  bool conflict() const override { return conflict_; }
  void get_conflict(std::vector<Lit>& out) override {
    out = {Lit(0, false), Lit(y_, false)};
  }
  bool has_lemmas() override { return pending_; }
  unsigned get_lemma(std::vector<Lit>& out, bool* ghost, bool* perm) override {
    pending_ = false;
    out = {Lit(y_, false)};
    *ghost = false;
    *perm = true;
    return 1;
  }
  void retract_lemma(unsigned) override { given_ = false; }
  void cancel_until(int) override { conflict_ = false; }

 private:
  DpllSolver* solver_;
  int y_ = -1;
  bool given_ = false, pending_ = false, conflict_ = false;
};

// A lemma of a backtrack point that the preprocessor set aside (satisfied
// and the reason of y) goes with the point; the theory must hear of it, or
// it never gives the lemma again and the next check misses the conflict.
TEST(Theory, PoppedLemmasAreRetracted) {
  for (int mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Loaded l(mode);
    // x, and two parity constraints that make the clauses outnumber the
    // variables, as preprocessing needs.
    l.vars(7);
    for (int v = 1; v < 7; ++v) l.solver->set_frozen(v, true);
    RetractedLemmaTheory theory(l.solver.get());
    l.solver->set_theory_manager(&theory);
    for (const auto& c : std::vector<std::vector<int>>{
             {1}, {2, 3, 4}, {-2, -3, 4}, {2, -3, -4}, {-2, 3, -4},
             {5, 6, 7}, {-5, -6, 7}, {5, -6, -7}, {-5, 6, -7}})
      l.add(c);
    for (int round = 0; round < 2; ++round) {
      l.solver->push_backtrack_point();
      EXPECT_FALSE(l.solver->solve()) << "round " << round;
      l.solver->pop_backtrack_point();
    }
  }
}

}  // namespace
}  // namespace drvk::dpll::testing

namespace drvk::dpll::testing {
namespace {

// Explains an implication as a congruence-closure engine does: from the
// state in which it made it, so everything it was told after the
// implication is undone, and a level whose start lies above it is gone.
// Implies y from x; w and q together are a conflict.
class ForgetfulTheory : public TheoryManager {
 public:
  static constexpr int x = 0, y = 1, w = 2, q = 3;

  void tell_atom(const Term_*, int var) override {
    if (non_theory_vars.size() <= static_cast<std::size_t>(var))
      non_theory_vars.resize(var + 1, true);
    non_theory_vars[var] = false;
  }
  void retract_atom(const Term_*, int) override {}
  void new_decision_level() override { marks_.push_back(told_.size()); }
  void cancel_until(int level) override {
    while (static_cast<int>(marks_.size()) > level) {
      told_.resize(std::min(told_.size(), marks_.back()));
      marks_.pop_back();
    }
    conflict_ = false;
  }
  void do_assume(Lit l, bool) override {
    told_.push_back(l);
    if (l == Lit(x, false) && implied_at_ < 0) pending_ = true;
  }
  void check_approx() override { check_complete(); }
  void check_complete() override {
    conflict_ = holds(Lit(w, false)) && holds(Lit(q, false));
  }
  bool conflict() const override { return conflict_; }
  void get_conflict(std::vector<Lit>& out) override {
    out = {Lit(w, false), Lit(q, false)};
  }
  Lit get_next_implied() override {
    if (!pending_) return lit_Undef;
    pending_ = false;
    implied_at_ = static_cast<std::int64_t>(told_.size());
    return Lit(y, false);
  }
  bool get_explanation(Lit, bool required, std::vector<Lit>& out) override {
    if (!required) return false;
    ++explained;
    const auto at = static_cast<std::size_t>(implied_at_);
    told_.resize(std::min(told_.size(), at));
    while (!marks_.empty() && marks_.back() > at) marks_.pop_back();
    out = {Lit(x, false)};
    return true;
  }

  int explained = 0;

 private:
  bool holds(Lit l) const {
    return std::find(told_.begin(), told_.end(), l) != told_.end();
  }

  std::vector<Lit> told_;
  std::vector<std::size_t> marks_;
  std::int64_t implied_at_ = -1;
  bool pending_ = false, conflict_ = false;
};

// Under a backtrack point, x holds, the theory implies y and y gives w. A
// failed assumption not-w must not have the theory explain y: the
// activation level stays for the next check, which needs the theory to
// still hold w when q joins it. A proof of the failure needs y's reason:
// the theory is then told the activation level again.
TEST(Theory, AFinalConflictKeepsTheTheoryStateOfTheActivationLevels) {
  for (bool proofs : {false, true}) {
    SCOPED_TRACE(proofs ? "with proofs" : "without proofs");
    Loaded l(0, 0, proofs);
    ForgetfulTheory theory;
    l.solver->set_theory_manager(&theory);
    for (int i = 0; i < 4; ++i) {
      int v = -1;
      l.solver->make_proxy(atom_term(i), &v);
      ASSERT_EQ(v, i);
    }
    l.solver->push_backtrack_point();
    l.add({ForgetfulTheory::x + 1});
    l.add({-(ForgetfulTheory::y + 1), ForgetfulTheory::w + 1});
    EXPECT_FALSE(l.solver->solve({Lit(ForgetfulTheory::w, true)}));
    EXPECT_EQ(l.solver->get_final_conflict(),
              std::vector<Lit>{Lit(ForgetfulTheory::w, false)});
    EXPECT_EQ(theory.explained, proofs ? 1 : 0);
    l.add({ForgetfulTheory::q + 1});
    EXPECT_FALSE(l.solver->solve());
  }
}

}  // namespace
}  // namespace drvk::dpll::testing
