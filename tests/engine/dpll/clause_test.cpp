#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/clause.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/heap.h"
#include "engine/dpll/reallocvector.h"

// AddressSanitizer aborts on impossible allocations instead of failing them.
#if defined(__SANITIZE_ADDRESS__)
#define CLAUSE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLAUSE_TEST_ASAN 1
#endif
#endif

#if !defined(CLAUSE_TEST_ASAN)
// While armed (counter at 0 or above), the realloc call numbered
// realloc_fail_at fails; every other call goes to the C library.
namespace {
long realloc_calls = -1;
long realloc_fail_at = 0;
}  // namespace
extern "C" void* __libc_realloc(void* p, std::size_t n) noexcept;
extern "C" void* realloc(void* p, std::size_t n) noexcept {
  if (realloc_calls >= 0 && ++realloc_calls == realloc_fail_at) return nullptr;
  return __libc_realloc(p, n);
}
#endif

namespace drvk::dpll {
namespace {

std::string str(const Clause& c) {
  std::ostringstream out;
  out << c;
  return out.str();
}

TEST(Clause, TextForm) {
  std::vector<Lit> lits{Lit(3, true), Lit(4, false)};
  Clause* c = Clause_new(false, 12, lits, true, true);
  EXPECT_EQ(str(*c), "C12LT(~3 4 S:A L:-1 lrnt:1)");
  release(c);
  Clause* e = Clause_new(false, -1, std::vector<Lit>{}, false, false);
  EXPECT_EQ(str(*e), "C-1( S:A L:-1 lrnt:0)");
  release(e);
  Clause* x = Clause_new(true, 7, lits, false, false);
  x->set_state(CLAUSE_LOCKED);
  x->set_tag(5);
  EXPECT_EQ(str(*x), "C7(~3 4 S:L L:5 lrnt:0)");
  release(x);
  std::ostringstream l;
  l << Lit::from_code(7) << ' ' << Lit::from_code(6);
  EXPECT_EQ(l.str(), "~3 3");
}

TEST(Clause, LayoutFieldsAreIndependent) {
  std::vector<Lit> lits{Lit(0, false), Lit(33, true), Lit(2, false)};
  // Ids beyond 31 bits survive: clause counters never wrap.
  const std::int64_t id = (std::int64_t{1} << 40) + 5;
  Clause* c = Clause_new(true, id, lits, false, true);
  EXPECT_EQ(c->id(), id);
  EXPECT_EQ(c->size(), 3u);
  EXPECT_EQ(c->refcount(), 1u);
  EXPECT_TRUE(c->theory());
  EXPECT_FALSE(c->learnt());
  EXPECT_EQ(c->signature(), (1u << 0) | (1u << 1) | (1u << 2));
  EXPECT_EQ(c->tag(), -1);
  c->set_glue(300);
  EXPECT_EQ(c->glue(), 255u);
  c->set_queued_mark(true);
  c->set_state(CLAUSE_DROPPED);
  EXPECT_EQ(c->state(), CLAUSE_DROPPED);
  EXPECT_TRUE(c->queued_mark());
  c->retain();
  EXPECT_EQ(c->refcount(), 2u);
  EXPECT_TRUE(c->theory());
  c->remove_lit_at(1);
  EXPECT_EQ(c->size(), 2u);
  EXPECT_EQ((*c)[1], Lit(2, false));
  EXPECT_EQ(c->id(), id);
  EXPECT_EQ(c->state(), CLAUSE_DROPPED);
  EXPECT_EQ(c->refcount(), 2u);
  release(c);
  release(c);
}

TEST(Clause, SizeLimit) {
  std::vector<Lit> lits(MAX_CLAUSE_SIZE, Lit(0, false));
  Clause* c = Clause_new(false, 0, lits, true, false);
  EXPECT_EQ(c->size(), MAX_CLAUSE_SIZE);
  release(c);
  lits.push_back(Lit(1, false));
  try {
    Clause_new(false, 0, lits, true, false);
    FAIL() << "no size error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "max clause size exceeded (size: 16777216, max: 16777215)");
  }
}

// Blocks handed out by the arena never overlap while live, whatever mix of
// sizes is freed and reused (small ones by size, large ones split).
TEST(Clause, ArenaReusesBlocksWithoutOverlap) {
  std::mt19937 rng(3);
  std::vector<Clause*> live;
  std::vector<std::vector<Lit>> want;
  auto make = [&](std::uint32_t n) {
    std::vector<Lit> lits;
    for (std::uint32_t i = 0; i < n; ++i)
      lits.push_back(Lit(static_cast<Var>(rng() % 1000), (rng() & 1) != 0));
    Clause* c = Clause_new((rng() & 1) != 0, static_cast<std::int64_t>(rng()),
                           lits, false, false);
    EXPECT_EQ(ClauseArena::at(ClauseArena::ref_of(c)), c);
    live.push_back(c);
    want.push_back(lits);
  };
  const std::uint32_t sizes[] = {0, 1, 2, 3, 5, 17, 120, 300, 2000};
  for (int round = 0; round < 2000; ++round) {
    if (!live.empty() && rng() % 3 == 0) {
      std::size_t k = rng() % live.size();
      release(live[k]);
      live[k] = live.back();
      live.pop_back();
      want[k] = want.back();
      want.pop_back();
    }
    make(sizes[rng() % std::size(sizes)]);
  }
  for (std::size_t k = 0; k < live.size(); ++k) {
    ASSERT_EQ(std::vector<Lit>(live[k]->begin(), live[k]->end()), want[k]);
    EXPECT_EQ(live[k]->refcount(), 1u);
    release(live[k]);
  }
}

// Once the process runs threads, blocks made and freed from several of them
// at once never overlap.
TEST(Clause, ArenaIsSharedBetweenThreads) {
  auto work = [](Var mine, int* bad) {
    std::mt19937 rng(static_cast<unsigned>(mine));
    std::vector<Clause*> live;
    auto intact = [mine](const Clause* c) {
      return std::all_of(c->begin(), c->end(),
                         [mine](Lit l) { return l == Lit(mine, false); });
    };
    for (int round = 0; round < 20000; ++round) {
      if (!live.empty() && rng() % 2 == 0) {
        std::size_t k = rng() % live.size();
        if (!intact(live[k])) ++*bad;
        release(live[k]);
        live[k] = live.back();
        live.pop_back();
        continue;
      }
      std::vector<Lit> lits(rng() % 9, Lit(mine, false));
      live.push_back(Clause_new(false, round, lits, false, false));
    }
    for (Clause* c : live) {
      if (!intact(c)) ++*bad;
      release(c);
    }
  };
  int bad[4] = {};
  std::vector<std::thread> threads;
  for (Var t = 0; t < 4; ++t) threads.emplace_back(work, t, &bad[t]);
  for (std::thread& t : threads) t.join();
  for (int b : bad) EXPECT_EQ(b, 0);
}

// Live blocks past the first reservation (tens of megabytes) keep their
// places and contents while the range grows under them, whether large or
// small blocks fill it, and the process maps far less than a whole range of
// references.
TEST(Clause, ArenaGrowsInPlace) {
  auto mapped_kb = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7));
    return 0ull;
  };
  for (Var n : {4000, 3}) {
    std::vector<Lit> lits;
    for (Var v = 0; v < n; ++v) lits.push_back(Lit(v, v % 3 == 0));
    std::vector<Clause*> live;
    Clause* first = Clause_new(false, 0, lits, false, false);
    const std::uint64_t used = ClauseArena::bytes_used();
    live.push_back(first);
    while (ClauseArena::bytes_used() < used + (std::uint64_t{96} << 20))
      live.push_back(Clause_new(false, static_cast<std::int64_t>(live.size()),
                                lits, false, false));
#if defined(__SANITIZE_ADDRESS__)
    (void)mapped_kb;  // the sanitizer's shadow mappings count in the size
#else
    EXPECT_LT(mapped_kb(), 4ull << 20);
#endif
    for (std::size_t k = 0; k < live.size(); k += 97) {
      ASSERT_EQ(ClauseArena::at(ClauseArena::ref_of(live[k])), live[k]);
      ASSERT_EQ(live[k]->id(), static_cast<std::int64_t>(k));
      ASSERT_EQ(std::vector<Lit>(live[k]->begin(), live[k]->end()), lits);
    }
    for (Clause* c : live) release(c);
  }
}

TEST(ReallocVector, GrowthAndFill) {
  ReallocVector<int> v;
  v.push_back(1);
  EXPECT_EQ(v.capacity(), 2u);
  v.push_back(2);
  v.push_back(3);
  EXPECT_EQ(v.capacity(), 3u);  // (2 * 3 + 1) / 2
  v.resize(10, -7);
  EXPECT_EQ(v.size(), 10u);
  EXPECT_EQ(v[9], -7);
  EXPECT_EQ(v[2], 3);
  v.resize(1);
  EXPECT_GE(v.capacity(), 10u);
  // A size whose byte count would overflow throws before realloc, and
  // keeps the old contents.
  for (std::uint64_t n : {std::uint64_t{1} << 62, ~std::uint64_t{0}}) {
    EXPECT_THROW(v.resize(n), std::bad_alloc) << n;
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], 1);
  }
#ifndef CLAUSE_TEST_ASAN
  // So does a block realloc cannot give.
  EXPECT_THROW(v.resize(std::uint64_t{1} << 59), std::bad_alloc);
  EXPECT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0], 1);
#endif
}

// Growth follows the rule step by step and keeps every element, from the
// first small block to blocks of tens of kilobytes; a shrunk vector that
// grows again keeps its prefix, and a moved-from vector is empty.
TEST(ReallocVector, GrowthKeepsContents) {
  ReallocVector<std::uint64_t> v;
  std::uint64_t expected_cap = 0;
  for (std::uint64_t i = 0; i < 5000; ++i) {
    if (v.size() == expected_cap)
      expected_cap = std::max<std::uint64_t>(2, (expected_cap * 3 + 1) / 2);
    v.push_back(i * 7919);
    ASSERT_EQ(v.capacity(), expected_cap) << "at size " << v.size();
  }
  for (std::uint64_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], i * 7919);
  v.resize(3);
  v.resize(9000, 1);
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(v[i], i * 7919);
  EXPECT_EQ(v[3], 1u);
  EXPECT_EQ(v[8999], 1u);
  ReallocVector<std::uint64_t> w(std::move(v));
  w.push_back(5);
  EXPECT_EQ(w[9000], 5u);
  EXPECT_EQ(v.size(), 0u);
}

struct ByKey {
  const std::vector<double>* key;
  bool operator()(int a, int b) const {
    return (*key)[a] > (*key)[b] || ((*key)[a] == (*key)[b] && a < b);
  }
};

TEST(Heap, OrderTiesAndFilter) {
  std::vector<double> act(6, 0.0);
  Heap<ByKey> h(ByKey{&act});
  for (int v : {4, 2, 5, 0, 3}) h.insert(v);
  EXPECT_EQ(h[0], 0);  // equal activities: smallest variable first
  act[5] = 2.0;
  h.decrease(5);
  EXPECT_EQ(h[0], 5);
  h.filter([](int v) { return v % 2 == 0; });
  EXPECT_FALSE(h.in_heap(5));
  EXPECT_FALSE(h.in_heap(3));
  EXPECT_EQ(h.index_of(3), NO_IDX);
  for (std::uint64_t i = 0; i < h.size(); ++i) EXPECT_EQ(h.index_of(h[i]), i);
  std::vector<int> order;
  while (!h.empty()) order.push_back(h.remove_min());
  EXPECT_EQ(order, (std::vector<int>{0, 2, 4}));
  EXPECT_FALSE(h.in_heap(1));
  // Filtering out every variable leaves an empty heap and every position
  // absent, including variables past the end of the position array.
  for (int v : {1, 3, 5}) h.insert(v);
  h.filter([](int) { return false; });
  EXPECT_TRUE(h.empty());
  for (int v = 0; v < 8; ++v) EXPECT_EQ(h.index_of(v), NO_IDX) << v;
}

// The same order, declared total: removing the top takes the path to a
// leaf first, and must leave every heap as the plain move down does.
struct ByKeyTotal : ByKey {
  static constexpr bool total = true;
};

TEST(Heap, TotalOrderRemovalKeepsTheLayout) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    const int n = 1 + round * 13;
    // Few distinct keys, so that most comparisons fall to the tie-break.
    std::vector<double> key(static_cast<std::size_t>(n), 0.0);
    Heap<ByKey> plain(ByKey{&key});
    Heap<ByKeyTotal> fast(ByKeyTotal{{&key}});
    for (int step = 0; step < 40 * n; ++step) {
      const int v = static_cast<int>(rng() % static_cast<unsigned>(n));
      switch (rng() % 3) {
        case 0:
          if (!plain.in_heap(v)) {
            plain.insert(v);
            fast.insert(v);
          }
          break;
        case 1:
          key[static_cast<std::size_t>(v)] += static_cast<double>(rng() % 3);
          if (plain.in_heap(v)) {
            plain.decrease(v);
            fast.decrease(v);
          }
          break;
        default:
          if (!plain.empty()) {
            ASSERT_EQ(plain.remove_min(), fast.remove_min());
          }
      }
      ASSERT_EQ(plain.size(), fast.size());
      for (std::uint64_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(plain[i], fast[i]) << "round " << round << " step " << step;
        ASSERT_EQ(fast.index_of(fast[i]), i);
      }
      ASSERT_EQ(plain.in_heap(v), fast.in_heap(v));
    }
  }
}

// The heap's claim to hold 0 .. size() - 1 at their own positions, which
// lets a reset of the order keep the heap as it is, is never made for
// another layout, whatever the changes; truncating keeps it true.
TEST(Heap, IdentityClaimMatchesTheLayout) {
  std::mt19937 rng(11);
  const int n = 40;
  std::vector<double> key(n, 0.0);
  Heap<ByKeyTotal> h(ByKeyTotal{{&key}});
  auto identity = [&] {
    for (std::uint64_t i = 0; i < h.size(); ++i)
      if (h[i] != static_cast<int>(i) || h.index_of(h[i]) != i) return false;
    for (int v = static_cast<int>(h.size()); v < n; ++v)
      if (h.in_heap(v)) return false;
    return true;
  };
  for (int step = 0; step < 20000; ++step) {
    const int v = static_cast<int>(rng() % n);
    switch (rng() % 8) {
      case 0:
      case 1:
        // Mostly the next variable, as creation inserts it.
        if (rng() % 2 == 0 && static_cast<int>(h.size()) < n &&
            !h.in_heap(static_cast<int>(h.size())))
          h.insert(static_cast<int>(h.size()));
        else if (!h.in_heap(v))
          h.insert(v);
        break;
      case 2:
        if (h.in_heap(v)) {
          key[static_cast<std::size_t>(v)] += 1.0;
          h.decrease(v);
        }
        break;
      case 3:
        if (!h.empty()) h.remove_min();
        break;
      case 4:
        if (rng() % 8 == 0) h.filter([&](int x) { return x % 3 != 0; });
        break;
      case 5:
        if (h.is_identity()) h.truncate_identity(h.size() - h.size() / 3);
        break;
      default:
        if (rng() % 16 == 0) {
          h.clear();
          std::fill(key.begin(), key.end(), 0.0);
        }
    }
    ASSERT_TRUE(!h.is_identity() || identity()) << "step " << step;
  }
  // The claim is kept where a reset of the order needs it.
  h.clear();
  std::fill(key.begin(), key.end(), 0.0);
  for (int v = 0; v < n; ++v) h.insert(v);
  EXPECT_TRUE(h.is_identity());
  h.truncate_identity(n / 2);
  EXPECT_TRUE(h.is_identity());
  EXPECT_TRUE(identity());
  EXPECT_EQ(h.size(), static_cast<std::uint64_t>(n / 2));
}

// Watches of a binary clause carry the tag; detaching keeps the order of
// the other watches.
TEST(Watches, AttachDetach) {
  Configuration cfg;
  DpllSolver s(&cfg.dpll, nullptr);
  for (int i = 0; i < 4; ++i) s.new_var();
  std::vector<Lit> a{Lit(0, false), Lit(1, false)};
  std::vector<Lit> b{Lit(0, false), Lit(2, false), Lit(3, false)};
  std::vector<Lit> c{Lit(0, false), Lit(3, true)};
  Clause* ca = s.add_clause_inplace(a, false, false);
  Clause* cb = s.add_clause_inplace(b, false, false);
  Clause* cc = s.add_clause_inplace(c, false, false);
  ASSERT_NE(ca, nullptr);
  ASSERT_NE(cb, nullptr);
  ASSERT_NE(cc, nullptr);
  // Every clause watches ~x0's list through x0.
  std::vector<Clause*> before = s.watchers_of(Lit(0, true));
  ASSERT_EQ(before.size(), 3u);
  s.detach_clause(*cb);
  std::vector<Clause*> after = s.watchers_of(Lit(0, true));
  EXPECT_EQ(after, (std::vector<Clause*>{ca, cc}));
  EXPECT_TRUE(s.watch_is_binary(Lit(0, true), 0));
  s.attach_clause(*cb);
}

// A run of attachments leaves every list as attaching clause by clause
// does, in order and capacity, whether the run is long against the number
// of lists or short; a unit in the run propagates over the watches of the
// clauses before it.
// Two solvers over the same variables, given the same clauses: `one`
// attaches them one by one, `run` as the test says.
struct SolverPair {
  explicit SolverPair(int vars) : vars(vars) {
    for (int i = 0; i < vars; ++i) {
      one.new_var();
      run.new_var();
    }
  }
  void add_both(const std::vector<Lit>& c) {
    std::vector<Lit> a = c, b = c;
    one.add_clause_inplace(a, false, false);
    run.add_clause_inplace(b, false, false);
  }
  // The two hold the same clauses in every watch list, in the same order.
  void expect_same_watchers() {
    for (int code = 0; code < 2 * vars; ++code) {
      const Lit l = Lit::from_code(code);
      std::vector<std::int64_t> a, b;
      for (Clause* c : one.watchers_of(l)) a.push_back(c->id());
      for (Clause* c : run.watchers_of(l)) b.push_back(c->id());
      ASSERT_EQ(a, b) << code;
    }
  }
  int vars;
  Configuration cfg;
  DpllSolver one{&cfg.dpll, nullptr}, run{&cfg.dpll, nullptr};
};

// Few variables with many clauses, and the other way round.
constexpr struct {
  int vars;
  int clauses;
} kAttachRunCases[] = {{30, 400}, {400, 30}};

TEST(Watches, AttachRunEndsAsAttachingOneByOne) {
  for (const auto& t : kAttachRunCases) {
    SCOPED_TRACE(t.vars);
    SolverPair p(t.vars);
    DpllSolver &one = p.one, &run = p.run;
    // Clauses already watched before the run, so that lists grow from
    // every capacity.
    std::mt19937 rng(11);
    auto random_clause = [&](int size) {
      std::vector<Lit> c;
      while (static_cast<int>(c.size()) < size) {
        const Lit l(static_cast<int>(rng() % (t.vars - 1)), (rng() & 1) != 0);
        if (std::find_if(c.begin(), c.end(),
                         [&](Lit m) { return m.var() == l.var(); }) == c.end())
          c.push_back(l);
      }
      return c;
    };
    auto add_both = [&](const std::vector<Lit>& c) { p.add_both(c); };
    for (int i = 0; i < t.clauses / 3; ++i) add_both(random_clause(2 + i % 3));
    run.begin_attach_run();
    run.begin_attach_run();
    for (int i = 0; i < t.clauses; ++i) {
      add_both(random_clause(2 + static_cast<int>(rng() % 3)));
      if (i == t.clauses / 2) {
        // x_last implies x_0, then the unit x_last.
        const int last = t.vars - 1;
        add_both({Lit(last, true), Lit(0, false)});
        add_both({Lit(last, false)});
        EXPECT_EQ(run.value(0), l_True);
      }
    }
    run.end_attach_run();
    run.end_attach_run();
    ASSERT_EQ(one.value(0), l_True);
    for (int code = 0; code < 2 * t.vars; ++code) {
      const Lit l = Lit::from_code(code);
      std::vector<std::int64_t> a, b;
      for (Clause* c : one.watchers_of(l)) a.push_back(c->id());
      for (Clause* c : run.watchers_of(l)) b.push_back(c->id());
      ASSERT_EQ(a, b) << code;
      for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(one.watch_is_binary(l, i), run.watch_is_binary(l, i));
      EXPECT_EQ(one.watch_capacity(l), run.watch_capacity(l)) << code;
    }
  }
}

#if !defined(CLAUSE_TEST_ASAN)
// A run whose watch lists cannot grow leaves every list as it was and its
// watches pending; propagation writes them later, so the lists end as
// attaching clause by clause gives them, whichever growth failed.
TEST(Watches, AttachRunSurvivesAFailedGrowth) {
  for (const auto& t : kAttachRunCases) {
    SCOPED_TRACE(t.vars);
    bool failed = true;
    for (long k = 1; failed; ++k) {
      SCOPED_TRACE(k);
      SolverPair p(t.vars);
      DpllSolver& run = p.run;
      std::mt19937 rng(5);
      auto add_both = [&] {
        const int a = static_cast<int>(rng() % t.vars);
        const int b = (a + 1 + static_cast<int>(rng() % (t.vars - 1))) % t.vars;
        p.add_both({Lit(a, (rng() & 1) != 0), Lit(b, (rng() & 1) != 0)});
      };
      for (int i = 0; i < t.clauses / 3; ++i) add_both();
      run.begin_attach_run();
      for (int i = 0; i < t.clauses; ++i) add_both();
      realloc_calls = 0;
      realloc_fail_at = k;
      failed = false;
      try {
        run.end_attach_run();
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      realloc_calls = -1;
      EXPECT_EQ(run.propagate(), nullptr);
      p.expect_same_watchers();
    }
  }
}
#endif

// At level 0 the intake keeps what do_add_clause keeps: the same clauses
// with the same ids and literals, watched alike, and the same assignment,
// for repeats, tautologies, satisfied and false literals, units and, last,
// the empty clause. Literals are DIMACS-style; 1 is true and 2 false
// throughout.
TEST(Intake, LevelZeroClausesAsDoAddClauseKeepsThem) {
  const std::vector<std::vector<int>> cases = {
      {3, 4},         {4, 3, 4},     {3, -3, 5}, {1, 5},
      {2, 5, 6},      {-6, 4, 3, 7}, {2, 7},     {6, 5, 4, 3, 7, -4},
      {-5, 6, 2, -1}, {2, -1},       {}};
  constexpr int vars = 8;
  Configuration cfg;
  DpllSolver fast(&cfg.dpll, nullptr), slow(&cfg.dpll, nullptr);
  for (int i = 0; i < vars; ++i) {
    fast.new_var();
    slow.new_var();
  }
  auto add = [&](const std::vector<int>& c) {
    std::vector<Lit> a;
    for (int d : c) a.push_back(Lit(std::abs(d) - 1, d < 0));
    std::vector<Lit> b = a;
    const std::size_t before = slow.problem_clauses().size();
    const bool kept = fast.add_clause_inplace(a, false, false) != nullptr;
    slow.do_add_clause(b);
    EXPECT_EQ(kept, slow.problem_clauses().size() > before);
  };
  add({1});
  add({-2});
  auto ids = [](const std::vector<Clause*>& cs) {
    std::vector<std::int64_t> out;
    for (const Clause* c : cs) out.push_back(c->id());
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    add(c);
    ASSERT_EQ(fast.problem_clauses().size(), slow.problem_clauses().size());
    for (std::size_t i = 0; i < fast.problem_clauses().size(); ++i) {
      const Clause& x = *fast.problem_clauses()[i];
      const Clause& y = *slow.problem_clauses()[i];
      EXPECT_EQ(str(x), str(y));
      EXPECT_EQ(x.signature(), y.signature());
    }
    EXPECT_EQ(fast.next_clause_id(), slow.next_clause_id());
    EXPECT_EQ(fast.get_unsat_level(), slow.get_unsat_level());
    for (int v = 0; v < vars; ++v) EXPECT_EQ(fast.value(v), slow.value(v));
    for (int code = 0; code < 2 * vars; ++code) {
      const Lit l = Lit::from_code(code);
      EXPECT_EQ(ids(fast.watchers_of(l)), ids(slow.watchers_of(l))) << code;
    }
  }
  EXPECT_EQ(fast.get_unsat_level(), 0);
}

// Clauses satisfied at level 0 leave every watch list, the others keep
// their order, whether they leave in one sweep or one by one: few clauses
// on many short lists go one by one, many on few lists in one sweep.
TEST(Watches, RemovingSatisfiedClausesKeepsTheOthersInOrder) {
  const struct {
    int pool;
    int satisfied;
    bool sweep;
  } cases[] = {{200, 40, false}, {20, 60, true}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.pool);
    Configuration cfg;
    DpllSolver s(&cfg.dpll, nullptr);
    for (int i = 0; i <= t.pool; ++i) s.new_var();
    const int unit = t.pool;  // the last variable: never watched
    std::mt19937 rng(7);
    std::vector<Clause*> doomed;
    std::vector<std::int64_t> doomed_ids;
    for (int i = 0; i < t.pool; ++i) {
      std::vector<Lit> c{Lit(i, false), Lit((i + 1) % t.pool, false),
                         Lit((i + 2) % t.pool, true)};
      ASSERT_NE(s.add_clause_inplace(c, false, false), nullptr);
      if (i < t.satisfied) {
        const int a = static_cast<int>(rng() % t.pool);
        const int b = (a + 1 + static_cast<int>(rng() % (t.pool - 1))) % t.pool;
        std::vector<Lit> d{Lit(a, (rng() & 1) != 0), Lit(b, (rng() & 1) != 0),
                           Lit(unit, false)};
        doomed.push_back(s.add_clause_inplace(d, false, false));
        ASSERT_NE(doomed.back(), nullptr);
        doomed_ids.push_back(doomed.back()->id());
      }
    }
    for (int i = t.pool; i < t.satisfied; ++i) {
      std::vector<Lit> d{Lit(i % t.pool, false), Lit((i + 3) % t.pool, true),
                         Lit(unit, false)};
      doomed.push_back(s.add_clause_inplace(d, false, false));
      ASSERT_NE(doomed.back(), nullptr);
      doomed_ids.push_back(doomed.back()->id());
    }
    EXPECT_EQ(s.bulk_detach_pays(doomed), t.sweep);
    auto ids_of = [&](Lit l) {
      std::vector<std::int64_t> ids;
      for (Clause* c : s.watchers_of(l)) ids.push_back(c->id());
      return ids;
    };
    std::vector<std::vector<std::int64_t>> expected;
    for (int code = 0; code < 2 * (t.pool + 1); ++code) {
      std::vector<std::int64_t> ids;
      for (std::int64_t id : ids_of(Lit::from_code(code)))
        if (std::find(doomed_ids.begin(), doomed_ids.end(), id) ==
            doomed_ids.end())
          ids.push_back(id);
      expected.push_back(ids);
    }
    std::vector<Lit> u{Lit(unit, false)};
    s.add_clause_inplace(u, false, false);
    ASSERT_TRUE(s.simplify());
    EXPECT_EQ(s.problem_clauses().size(), static_cast<std::size_t>(t.pool));
    for (int code = 0; code < 2 * (t.pool + 1); ++code)
      EXPECT_EQ(ids_of(Lit::from_code(code)), expected[code]) << code;
  }
}

}  // namespace
}  // namespace drvk::dpll
