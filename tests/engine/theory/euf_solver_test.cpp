// The congruence-closure engine against a naive closure recomputed from
// scratch, its explanations and proofs replayed by an independent checker,
// and its edge cases.

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "engine/proofs/proofmanager.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/euf/eufsolver.h"
#include "tests/engine/theory/eufcheck.h"

namespace drvk::euf {
namespace {

// Terms over one sort: constants c0..c3, f(U), g(U, U), a predicate P(U).
struct World {
  TermManager m;
  const Type* u;
  const Symbol* f;
  const Symbol* g;
  const Symbol* p;
  std::vector<const Term_*> consts;
  std::vector<const Term_*> terms;  // every term of sort U, small depth

  World() {
    u = m.get_simple_type("U", false);
    f = m.make_symbol("f", m.get_function_type({u}, u));
    g = m.make_symbol("g", m.get_function_type({u, u}, u));
    p = m.make_symbol("P", m.get_function_type({u}, m.get_bool_type()));
    for (int i = 0; i < 4; ++i)
      consts.push_back(
          m.make_constant(m.make_symbol("c" + std::to_string(i), u)));
    terms = consts;
    for (const Term_* c : consts) terms.push_back(m.make_term(f, {c}));
    for (int i = 0; i < 4; ++i)
      terms.push_back(m.make_term(g, {consts[i], consts[(i + 1) % 4]}));
    terms.push_back(m.make_term(f, {terms[4]}));
    terms.push_back(m.make_term(g, {terms[5], consts[0]}));
  }
};

// A world with the theory solver over it and a seeded generator.
struct ModelWorld : World {
  explicit ModelWorld(unsigned seed)
      : euf(&cfg.theory.euf, &m), s(*euf.get_solver()), rng(seed) {}
  Configuration cfg;
  EufSolverInterface euf;
  Solver& s;
  std::mt19937 rng;
};

TEST(CongruenceClosure, RandomRunsAgreeWithNaiveClosure) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    World w;
    Solver s(&w.m);
    s.proofs = seed % 2 == 0;
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return rng() % n; };
    std::vector<std::vector<Literal>> levels(1);
    for (int step = 0; step < 60; ++step) {
      // A conflict is left by backtracking below it, as the search does.
      if (!s.check()) {
        if (levels.size() == 1) break;
        const std::size_t k = 1 + pick(levels.size() - 1);
        s.backtrack(k);
        levels.resize(levels.size() - k);
        continue;
      }
      const unsigned r = rng() % 10;
      if (r == 0) {
        s.push_checkpoint();
        levels.emplace_back();
        continue;
      }
      if (r == 1 && levels.size() > 1) {
        const std::size_t k = 1 + pick(levels.size() - 1);
        s.backtrack(k);
        levels.resize(levels.size() - k);
        continue;
      }
      const Term_* a = w.terms[pick(w.terms.size())];
      const Term_* b = w.terms[pick(w.terms.size())];
      const Term_* atom =
          pick(4) == 0 ? w.m.make_term(w.p, {a}) : w.m.make_equal(a, b);
      if (atom == w.m.get_true_term()) continue;
      const bool pos = pick(3) != 0;
      s.tell_atom(atom);
      s.push_constraint(atom, pos);
      levels.back().push_back({atom, pos});
      std::vector<Literal> all;
      for (auto& l : levels) all.insert(all.end(), l.begin(), l.end());
      NaiveClosure naive(&w.m, all);
      ASSERT_EQ(s.check(), naive.consistent()) << "seed " << seed;
      if (!s.check()) {
        std::vector<const Term_*> out;
        bool needneg = false;
        EqProof* pr = s.get_conflict(out, needneg);
        std::vector<Literal> conflict = to_literals(&w.m, out, needneg);
        EXPECT_FALSE(NaiveClosure(&w.m, conflict).consistent())
            << "seed " << seed << ": conflict set is consistent";

        if (s.proofs) {
          std::string why;
          EXPECT_TRUE(check_refutation(&w.m, pr, conflict, &why))
              << "seed " << seed << ": " << why;
          ProofManager pm;
          EXPECT_TRUE(check_external(&w.m, pr, &pm, &why)) << why;
          release_proof(pr);
        }
        continue;
      }
      // Classes and explanations of the pairs of told terms.
      for (int k = 0; k < 6; ++k) {
        const Term_* x = w.terms[pick(w.terms.size())];
        const Term_* y = w.terms[pick(w.terms.size())];
        if (s.find_node(x) == nullptr || s.find_node(y) == nullptr) continue;
        const bool same = s.get_representative(x) == s.get_representative(y);
        ASSERT_EQ(same, naive.equal(x, y)) << "seed " << seed;
        if (!same) continue;
        std::vector<const Term_*> out;
        EqProof* pr = s.get_congruence_reason(x, y, out);
        NaiveClosure why(&w.m, to_literals(&w.m, out, false), {x, y});
        EXPECT_TRUE(why.equal(x, y)) << "seed " << seed;

        if (s.proofs) {
          std::string msg;
          EXPECT_TRUE(check_equality(&w.m, pr, x, y,
                                     to_literals(&w.m, out, false), &msg))
              << msg;
          release_proof(pr);
        }
      }
    }
  }
}

TEST(CongruenceClosure, ListenerHearsDerivedEqualitiesOnly) {
  struct Recorder : EqPropagator {
    std::vector<std::pair<const Term_*, const Term_*>> seen;
    void propagate(const Term_* a, const Term_* b, unsigned long) override {
      seen.emplace_back(a, b);
    }
  } rec;
  World w;
  Solver s(&w.m);
  s.set_eq_propagator(&rec);
  const Term_* a = w.consts[0];
  const Term_* b = w.consts[1];
  const Term_* c = w.consts[2];
  const Term_* fa = w.m.make_term(w.f, {a});
  const Term_* fc = w.m.make_term(w.f, {c});
  s.tell_atom(w.m.make_equal(fa, b));
  s.tell_atom(fc);
  s.push_constraint(w.m.make_equal(fa, b), true);
  s.tell_atom(w.m.make_equal(a, c));
  s.push_constraint(w.m.make_equal(a, c), true);
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(std::set<const Term_*>({rec.seen[0].first, rec.seen[0].second}),
            std::set<const Term_*>({fa, fc}));
  EXPECT_EQ(s.get_representative(fc), s.get_representative(b));
}

TEST(CongruenceClosure, NumeralsRootAndConflictWithoutReason) {
  TermManager m;
  const Type* u = m.get_int_type();
  Solver s(&m);
  const Term_* x = m.make_constant(m.make_symbol("x", u));
  const Term_* y = m.make_constant(m.make_symbol("y", u));
  const Term_* five = m.make_number(5);
  const Term_* e1 = m.make_equal(x, five);
  const Term_* e2 = m.make_equal(y, x);
  s.tell_atom(e1);
  s.tell_atom(e2);
  s.push_constraint(e2, true);
  s.push_constraint(e1, true);
  EXPECT_EQ(s.get_representative(y), five);
  const Term_* e3 = m.make_equal(y, m.make_number(2));
  s.tell_atom(e3);
  s.push_constraint(e3, true);
  ASSERT_FALSE(s.check());
  std::vector<const Term_*> out;
  bool needneg = true;
  s.get_conflict(out, needneg);
  EXPECT_FALSE(needneg);
  EXPECT_EQ(std::set<const Term_*>(out.begin(), out.end()),
            std::set<const Term_*>({e1, e2, e3}));
}

TEST(CongruenceClosure, PredicateConflictLeadsWithTheFalseAtom) {
  World w;
  Solver s(&w.m);
  const Term_* pa = w.m.make_term(w.p, {w.consts[0]});
  const Term_* pb = w.m.make_term(w.p, {w.consts[1]});
  const Term_* ab = w.m.make_equal(w.consts[0], w.consts[1]);
  for (const Term_* t : {pa, pb, ab}) s.tell_atom(t);
  s.push_constraint(pa, false);
  s.push_constraint(pb, true);
  s.push_constraint(ab, true);
  ASSERT_FALSE(s.check());
  std::vector<const Term_*> out;
  bool needneg = false;
  s.get_conflict(out, needneg);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], pa);
  EXPECT_TRUE(needneg);
  EXPECT_EQ(std::set<const Term_*>(out.begin() + 1, out.end()),
            std::set<const Term_*>({pb, ab}));
}

// A Boolean argument asserted false and merged by congruence: the
// explanation must carry the atom negated.
TEST(CongruenceClosure, FalseArgumentsExplainNegated) {
  TermManager m;
  m.bool_args_forbidden = false;
  const Type* u = m.get_simple_type("U", false);
  const Type* b = m.get_bool_type();
  const Term_* x = m.make_constant(m.make_symbol("x", u));
  const Symbol* q = m.make_symbol("Q", m.get_function_type({u}, b));
  const Symbol* h = m.make_symbol("h", m.get_function_type({b}, u));
  const Term_* qx = m.make_term(q, {x});
  const Term_* hq = m.make_term(h, {qx});
  const Term_* hf = m.make_term(h, {m.get_false_term()});
  const Term_* e = m.make_equal(hq, hf);
  Solver s(&m);
  s.tell_atom(qx);
  s.tell_atom(e);
  s.push_constraint(e, false);
  ASSERT_TRUE(s.check());
  s.push_constraint(qx, false);
  ASSERT_FALSE(s.check());
  std::vector<const Term_*> out;
  bool needneg = false;
  s.get_conflict(out, needneg);
  EXPECT_FALSE(NaiveClosure(&m, to_literals(&m, out, needneg)).consistent());
  EXPECT_NE(std::find(out.begin(), out.end(), m.make_not(qx)), out.end());
}

TEST(CongruenceClosure, KeptAtomsAreToldAgainAfterBacktracking) {
  World w;
  for (bool keep : {false, true}) {
    Solver s(&w.m);
    s.keep_told = keep;
    s.push_checkpoint();
    const Term_* atom = w.m.make_equal(w.terms[4], w.consts[1]);
    s.tell_atom(atom);
    s.backtrack(1);
    EXPECT_EQ(s.find_node(atom) != nullptr, keep);
  }
  Solver s(&w.m);
  s.keep_told = true;
  s.set_backtrack_keep_told_checkpoint_limit(1);
  s.push_checkpoint();
  const Term_* atom = w.m.make_equal(w.terms[5], w.consts[2]);
  s.tell_atom(atom);
  s.backtrack(1);
  EXPECT_EQ(s.find_node(atom), nullptr);  // waits for its level
  s.set_backtrack_keep_told_checkpoint_limit(0);
  s.push_checkpoint();
  EXPECT_EQ(s.find_node(atom), nullptr);  // forgotten with the lower limit
  // The entries left by the first lowering are gone: an atom of a later
  // level, pending where they stood, is forgotten by the next lowering too.
  s.set_backtrack_keep_told_checkpoint_limit(1);
  const Term_* later = w.m.make_equal(w.terms[6], w.consts[3]);
  s.tell_atom(later);
  s.backtrack(1);
  EXPECT_EQ(s.find_node(later), nullptr);
  s.set_backtrack_keep_told_checkpoint_limit(0);
  s.push_checkpoint();
  EXPECT_EQ(s.find_node(later), nullptr);
}

// Pushes and pops across block boundaries, checked cell by cell against a
// plain vector: positions stay exact and reused blocks hold the new cells.
TEST(CongruenceClosure, UndoStackKeepsPositionsAcrossBlocks) {
  const std::size_t n = Solver::UndoStack::block_cells;
  Solver::UndoStack st;
  std::vector<std::uintptr_t> model;
  std::uintptr_t next = 1;
  auto push = [&](std::size_t k) {
    for (; k > 0; --k, ++next) {
      st.push_back(Solver::undo_cell::nodes(Solver::MERGE,
                                            static_cast<NodeIx>(next), 0, 0));
      model.push_back(next);
    }
  };
  auto pop_to = [&](std::size_t size) {
    while (model.size() > size) {
      ASSERT_EQ(st.back().a, model.back());
      st.pop_back();
      model.pop_back();
    }
  };
  push(3 * n + 5);
  pop_to(n);
  push(1);  // the 1623rd cell, in the kept second block
  pop_to(n - 1);
  push(2 * n);
  pop_to(0);
  EXPECT_TRUE(st.empty());
  push(n + 1);
  ASSERT_EQ(st.size(), model.size());
  for (std::size_t i = 0; i < model.size(); ++i)
    EXPECT_EQ(st.at(i).a, model[i]) << i;
}

// A solver that drops the cells of its base level runs in step with one
// that keeps them: the same positions, listener calls, classes and
// statistics, through checkpoints and backtracking above the base.
TEST(CongruenceClosure, DroppedBaseCellsChangeNothingAboveTheBase) {
  struct Recorder : EqPropagator {
    std::vector<std::tuple<const Term_*, const Term_*, unsigned long>> calls;
    void propagate(const Term_* a, const Term_* b, unsigned long pos) override {
      calls.emplace_back(a, b, pos);
    }
  };
  for (unsigned seed = 1; seed <= 60; ++seed) {
    World w;
    Solver kept(&w.m), dropped(&w.m);
    dropped.keep_base_cells = false;
    Recorder rk, rd;
    kept.set_eq_propagator(&rk);
    dropped.set_eq_propagator(&rd);
    std::mt19937 rng(seed);
    std::size_t level = 0;
    for (int step = 0; step < 80; ++step) {
      const unsigned r = rng() % 8;
      if (r == 0 || !kept.check()) {
        if (level == 0) {
          if (!kept.check()) break;
        } else {
          const std::size_t k = 1 + rng() % level;
          kept.backtrack(k);
          dropped.backtrack(k);
          level -= k;
          continue;
        }
      }
      if (r == 1) {
        kept.push_checkpoint();
        dropped.push_checkpoint();
        ++level;
        continue;
      }
      const Term_* a = w.terms[rng() % w.terms.size()];
      const Term_* b = w.terms[rng() % w.terms.size()];
      const Term_* atom = w.m.make_equal(a, b);
      if (atom == w.m.get_true_term()) continue;
      const bool pos = rng() % 3 != 0;
      for (Solver* s : {&kept, &dropped}) {
        s->tell_atom(atom);
        s->push_constraint(atom, pos);
      }
      ASSERT_EQ(kept.check(), dropped.check()) << "seed " << seed;
      ASSERT_EQ(kept.undo_size(), dropped.undo_size()) << "seed " << seed;
      ASSERT_EQ(rk.calls, rd.calls) << "seed " << seed;
      for (const Term_* t : w.terms)
        ASSERT_EQ(kept.get_representative(t), dropped.get_representative(t))
            << "seed " << seed;
      const Solver::Stats& x = kept.get_stats();
      const Solver::Stats& y = dropped.get_stats();
      ASSERT_EQ(
          std::tie(x.nodes_created, x.nodes_deleted, x.merges, x.merges_undone),
          std::tie(y.nodes_created, y.nodes_deleted, y.merges, y.merges_undone))
          << "seed " << seed;
    }
  }
}

// The model of the theory solver against the engine's classes when it was
// built: every told term's value is of its class, a class of one term is
// its own value and class, only representatives have classes, and later
// merges and backtracking change none of it.
TEST(CongruenceClosure, ModelTablesKeepTheClassesOfTheirBuild) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    ModelWorld w(seed);
    std::vector<const Term_*> told;
    hsh::HashSet<const Term_*> relevant;
    for (const Term_* t : w.terms) {
      if (w.rng() % 4 == 0) continue;
      w.s.tell_atom(t);
      told.push_back(t);
      if (w.rng() % 3 == 0) relevant.insert(t);
    }
    const int merges = static_cast<int>(w.rng() % 6);
    for (int k = 0; k < merges; ++k) {
      const Term_* e = w.m.make_equal(told[w.rng() % told.size()],
                                      told[w.rng() % told.size()]);
      if (e == w.m.get_true_term()) continue;
      w.s.tell_atom(e);
      w.s.push_constraint(e, true);
    }
    w.euf.build_model(relevant);
    std::vector<const Term_*> known, unknown;
    for (const Term_* t : w.terms)
      (w.s.find_node(t) != nullptr ? known : unknown).push_back(t);
    std::map<const Term_*, std::vector<const Term_*>> classes;
    std::map<const Term_*, const Term_*> reps;
    for (const Term_* t : known) {
      w.s.get_congruence_class(t, classes[t]);
      reps[t] = w.s.get_representative(t);
    }
    auto check = [&]() {
      for (const Term_* t : known) {
        const Term_* v = w.euf.get_model_value(t);
        ASSERT_NE(v, nullptr);
        const std::vector<const Term_*>& cls = classes[t];
        EXPECT_NE(std::find(cls.begin(), cls.end(), v), cls.end());
        if (cls.size() == 1) {
          EXPECT_EQ(v, t);
        }
        const std::vector<const Term_*>* mc =
            w.euf.get_model_congruence_class(t);
        if (reps[t] == t) {
          ASSERT_NE(mc, nullptr);
          EXPECT_EQ(*mc, cls);
        } else {
          EXPECT_EQ(mc, nullptr);
        }
      }
      for (const Term_* t : unknown) {
        EXPECT_EQ(w.euf.get_model_value(t), nullptr);
        EXPECT_EQ(w.euf.get_model_congruence_class(t), nullptr);
      }
    };
    check();
    w.s.push_checkpoint();
    const Term_* e = w.m.make_equal(known.front(), w.terms.back());
    if (e != w.m.get_true_term()) {
      w.s.tell_atom(e);
      w.s.push_constraint(e, true);
    }
    check();
    w.s.backtrack(1);
    check();
  }
}

// Rebuilds of the model on one theory solver, between merges and
// backtracking, each against its own classes: the chosen value follows the
// choice rule over the class in order, and nothing stays from an earlier
// build (a term that left a class, a representative that stopped being one).
TEST(CongruenceClosure, ModelRebuildsLeaveNothingOfEarlierBuilds) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    ModelWorld w(seed);
    hsh::HashSet<const Term_*> relevant;
    for (const Term_* t : w.terms) {
      w.s.tell_atom(t);
      if (w.rng() % 3 == 0) relevant.insert(t);
    }
    auto is_rel = [&](const Term_* t) {
      return relevant.find(t) != relevant.end();
    };
    auto choose = [&](const std::vector<const Term_*>& cls) {
      const Term_* v = cls.front();
      for (const Term_* m : cls) {
        if (is_rel(v) && v->get_arity() == 0) break;
        if (is_rel(m) != is_rel(v)) {
          if (is_rel(m)) v = m;
        } else if (v->get_arity() != 0 &&
                   (m->get_arity() == 0 ||
                    (w.m.is_term_ite(m->get_symbol()) &&
                     !w.m.is_term_ite(v->get_symbol())))) {
          v = m;
        }
      }
      return v;
    };
    unsigned depth = 0;
    for (int round = 0; round < 6; ++round) {
      if (depth > 0 && w.rng() % 2 == 0) {
        const unsigned back = 1 + w.rng() % depth;
        w.s.backtrack(back);
        depth -= back;
      } else {
        w.s.push_checkpoint();
        ++depth;
        for (int k = static_cast<int>(w.rng() % 4); k >= 0; --k) {
          const Term_* a = w.terms[w.rng() % w.terms.size()];
          const Term_* b = w.terms[w.rng() % w.terms.size()];
          const Term_* e = w.m.make_equal(a, b);
          if (e == w.m.get_true_term()) continue;
          w.s.tell_atom(e);
          w.s.push_constraint(e, true);
        }
      }
      w.euf.build_model(relevant);
      std::vector<const Term_*> cls;
      for (const Term_* t : w.terms) {
        const Term_* r = w.s.get_representative(t);
        w.s.get_congruence_class(r, cls);
        EXPECT_EQ(w.euf.get_model_value(t), choose(cls))
            << seed << " " << round;
        const std::vector<const Term_*>* mc =
            w.euf.get_model_congruence_class(t);
        if (r == t) {
          ASSERT_NE(mc, nullptr);
          EXPECT_EQ(*mc, cls);
        } else {
          EXPECT_EQ(mc, nullptr) << seed << " " << round;
        }
      }
    }
  }
}

TEST(CongruenceClosure, ConsistentProofRequestRaisesInsteadOfEnding) {
  World w;
  Solver s(&w.m);
  s.proofs = true;
  const Term_* e = w.m.make_equal(w.consts[0], w.consts[1]);
  EXPECT_THROW(s.get_proof({e}), Solver::error);
  EXPECT_TRUE(s.check());
}

// f^n(a) = f^n(b) from a = b nests n congruences; explaining it, and
// freeing its proof, must not depend on the depth of the machine stack.
// Runs on a 1 MiB stack.
TEST(CongruenceClosure, DeepCongruenceChainsExplainIteratively) {
  struct Job {
    bool ok = false;
    std::size_t reasons = 0;
  } job;
  auto body = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    World w;
    Solver s(&w.m);
    s.proofs = true;
    const Term_* a = w.consts[0];
    const Term_* b = w.consts[1];
    const Term_* fa = a;
    const Term_* fb = b;
    for (int i = 0; i < 100000; ++i) {
      fa = w.m.make_term(w.f, {fa});
      fb = w.m.make_term(w.f, {fb});
    }
    const Term_* goal = w.m.make_equal(fa, fb);
    const Term_* ab = w.m.make_equal(a, b);
    s.tell_atom(goal);
    s.tell_atom(ab);
    s.push_constraint(ab, true);
    std::vector<const Term_*> out;
    EqProof* p = s.get_congruence_reason(fa, fb, out);
    j->ok =
        p != nullptr && s.get_representative(fa) == s.get_representative(fb);
    release_proof(p);
    j->reasons = out.size() == 1 && out[0] == ab ? 1 : 0;
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, body, &job), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(job.ok);
  EXPECT_EQ(job.reasons, 1u);
}

// A graph past the first node chunks and the small pair tables: a merge
// that makes two long chains congruent, its undoing and the merge again,
// with each chain term's class checked at every step.
TEST(CongruenceClosure, LargeGraphsMergeUndoAndMergeAgain) {
  World w;
  Solver s(&w.m);
  std::vector<const Term_*> fa{w.consts[0]}, fb{w.consts[1]};
  for (int i = 0; i < 60000; ++i) {
    fa.push_back(w.m.make_term(w.f, {fa.back()}));
    fb.push_back(w.m.make_term(w.f, {fb.back()}));
  }
  s.tell_atom(w.m.make_equal(fa.back(), fb.back()));
  const Term_* ab = w.m.make_equal(fa[0], fb[0]);
  s.tell_atom(ab);
  auto classes = [&](bool merged) {
    for (std::size_t i = 0; i < fa.size(); ++i) {
      if ((s.get_representative(fa[i]) == s.get_representative(fb[i])) !=
          merged)
        return false;
      if (i > 0 &&
          s.get_representative(fa[i]) == s.get_representative(fa[i - 1]))
        return false;
    }
    return true;
  };
  EXPECT_TRUE(classes(false));
  for (int round = 0; round < 2; ++round) {
    s.push_checkpoint();
    s.push_constraint(ab, true);
    ASSERT_TRUE(s.check());
    EXPECT_TRUE(classes(true)) << "round " << round;
    s.backtrack(1);
    EXPECT_TRUE(classes(false)) << "round " << round;
  }
  EXPECT_EQ(s.get_stats().merges, s.get_stats().merges_undone);
}

// Tables of 4 MiB and more grow in place. Two chains of 150K terms grow
// the table that far twice; then every argument list is found again (P of
// each chain term makes only its own node, and the last one its list) and
// every signature too (the
// chains' ends become congruent when their constants are made equal).
TEST(CongruenceClosure, TablesGrownInPlaceKeepEveryEntry) {
  World w;
  Solver s(&w.m);
  std::vector<const Term_*> fa{w.consts[0]}, fb{w.consts[1]};
  for (int i = 0; i < 150000; ++i) {
    fa.push_back(w.m.make_term(w.f, {fa.back()}));
    fb.push_back(w.m.make_term(w.f, {fb.back()}));
  }
  s.tell_atom(fa.back());
  s.tell_atom(fb.back());
  const std::uint64_t made = s.get_stats().nodes_created;
  for (const Term_* t : fa) s.tell_atom(w.m.make_term(w.p, {t}));
  // The symbol P too.
  EXPECT_EQ(s.get_stats().nodes_created, made + fa.size() + 2);
  const Term_* ab = w.m.make_equal(fa[0], fb[0]);
  s.tell_atom(ab);
  s.push_constraint(ab, true);
  ASSERT_TRUE(s.check());
  EXPECT_EQ(s.get_representative(fa.back()), s.get_representative(fb.back()));
}

// Reserving room first, small (a new table) and large (a mapped table
// resized in place by more than double), changes no node and no merge.
TEST(CongruenceClosure, ReservedTablesKeepEveryEntry) {
  World w;
  std::vector<const Term_*> chains[2];
  for (int k = 0; k < 2; ++k) {
    const Term_* t = w.consts[k];
    for (int i = 0; i < 150000; ++i)
      chains[k].push_back(t = w.m.make_term(w.f, {t}));
  }
  const Term_* eq = w.m.make_equal(w.consts[0], w.consts[1]);
  Solver plain(&w.m), reserved(&w.m);
  reserved.reserve(1000);
  for (Solver* s : {&plain, &reserved}) s->tell_atom(chains[0].back());
  reserved.reserve(3000000);
  for (Solver* s : {&plain, &reserved}) {
    s->tell_atom(chains[1].back());
    s->tell_atom(eq);
    s->push_constraint(eq, true);
    ASSERT_TRUE(s->check());
  }
  for (std::size_t i = 0; i < chains[0].size(); i += 997) {
    for (Solver* s : {&plain, &reserved})
      ASSERT_EQ(s->get_representative(chains[0][i]),
                s->get_representative(chains[1][i]))
          << i;
    EXPECT_EQ(plain.get_representative(chains[0][i]),
              reserved.get_representative(chains[0][i]));
  }
  EXPECT_EQ(plain.get_stats().nodes_created,
            reserved.get_stats().nodes_created);
  EXPECT_EQ(plain.get_stats().merges, reserved.get_stats().merges);
}

// A merge in a large table re-keys the use list of one side in batches:
// lists of sizes around the batch size, with entries that find a partner,
// entries that do not and entries already congruent to another, all take
// their classes, above the base level and at it. A chain of 150K terms
// makes the table large first.
TEST(CongruenceClosure, UseListsAroundTheBatchSizeRekeyFully) {
  World w;
  Solver s(&w.m);
  const Term_* chain = w.consts[0];
  for (int i = 0; i < 150000; ++i) chain = w.m.make_term(w.f, {chain});
  s.tell_atom(chain);
  for (int n : {1, 15, 16, 17, 31, 32, 33, 50}) {
    const std::string tag = "." + std::to_string(n);
    auto fresh = [&](const std::string& name) {
      return w.m.make_constant(w.m.make_symbol(name + tag, w.u));
    };
    const Term_* a = fresh("a");
    const Term_* b = fresh("b");
    const Term_* c = fresh("c");
    std::vector<const Term_*> ga, gb, lone;
    for (int i = 0; i < n; ++i) {
      const Term_* d = fresh("d" + std::to_string(i));
      ga.push_back(w.m.make_term(w.g, {a, d}));
      gb.push_back(w.m.make_term(w.g, {b, d}));
      if (i % 3 == 0)
        lone.push_back(w.m.make_term(w.g, {b, fresh("e" + std::to_string(i))}));
    }
    // g(b, c) and g(b, d0) congruent before the merge.
    const Term_* bc = w.m.make_term(w.g, {b, c});
    const Term_* cd = w.m.make_equal(c, ga[0]->get_child(1));
    const Term_* ab = w.m.make_equal(a, b);
    for (const Term_* t : ga) s.tell_atom(w.m.make_term(w.f, {t}));
    for (const Term_* t : gb) s.tell_atom(w.m.make_term(w.f, {t}));
    for (const Term_* t : lone) s.tell_atom(t);
    s.tell_atom(bc);
    s.tell_atom(cd);
    s.tell_atom(ab);
    // Classes of a and b longer than the lists: 40 and 45 constants
    // without uses each.
    std::vector<const Term_*> xs, ys, members;
    for (int i = 0; i < 45; ++i) {
      const Term_* x = fresh("x" + std::to_string(i));
      const Term_* y = fresh("y" + std::to_string(i));
      if (i < 40) xs.push_back(w.m.make_equal(a, x));
      ys.push_back(w.m.make_equal(b, y));
      members.push_back(y);
      if (i < 40) members.push_back(x);
    }
    for (const auto* eqs : {&xs, &ys})
      for (const Term_* e : *eqs) s.tell_atom(e);
    auto assert_classes = [&] {
      s.push_constraint(cd, true);
      for (const auto* eqs : {&xs, &ys})
        for (const Term_* e : *eqs) s.push_constraint(e, true);
      ASSERT_EQ(s.get_representative(bc), s.get_representative(gb[0]));
    };
    auto merged_as_expected = [&](const char* where) {
      ASSERT_TRUE(s.check()) << where;
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(s.get_representative(ga[i]), s.get_representative(gb[i]))
            << where << " n " << n << " i " << i;
        EXPECT_EQ(s.get_representative(w.m.make_term(w.f, {ga[i]})),
                  s.get_representative(w.m.make_term(w.f, {gb[i]})))
            << where << " n " << n << " i " << i;
        if (i > 0) {
          EXPECT_NE(s.get_representative(ga[i]),
                    s.get_representative(ga[i - 1]));
        }
      }
      EXPECT_EQ(s.get_representative(bc), s.get_representative(ga[0]));
      for (const Term_* t : lone) {
        for (const Term_* u : ga)
          EXPECT_NE(s.get_representative(t), s.get_representative(u));
      }
      for (const Term_* t : members)
        EXPECT_EQ(s.get_representative(t), s.get_representative(a))
            << where << " n " << n << " " << t->to_str();
    };
    s.push_checkpoint();
    assert_classes();
    for (int round = 0; round < 2; ++round) {
      s.push_checkpoint();
      s.push_constraint(ab, true);
      merged_as_expected("above the base");
      s.backtrack(1);
      for (std::size_t i = 0; i < members.size(); i += 2)
        EXPECT_NE(s.get_representative(members[i]), s.get_representative(a));
      for (int i = 0; i < n; ++i)
        EXPECT_NE(s.get_representative(ga[i]), s.get_representative(gb[i]));
    }
    s.backtrack(1);
    // At the base level the merge drops the old keys as it re-keys.
    assert_classes();
    s.push_constraint(ab, true);
    merged_as_expected("at the base");
  }
}

}  // namespace
}  // namespace drvk::euf
