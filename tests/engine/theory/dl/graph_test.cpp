// The difference-logic constraint graph on raw edges: incremental checks
// against Bellman-Ford from scratch, conflict cycles, potentials, lemma
// learning from two similar cycles, statistics.

#include "engine/theory/dl/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/la/termmapper.h"

namespace drvk::dl {
namespace {

la::DNumber w(long r, long d = 0) {
  return la::DNumber(QNumber(r), QNumber(d));
}

// Whether the edges have a negative cycle: Bellman-Ford from a virtual
// source joined to every node by weight 0.
bool negative_cycle(const std::vector<Edge>& edges, int num_nodes) {
  std::vector<la::DNumber> d(num_nodes);
  for (int round = 0; round <= num_nodes; ++round) {
    bool changed = false;
    for (const Edge& e : edges) {
      la::DNumber cand = d[e.from] + e.weight;
      if (cand < d[e.to]) {
        d[e.to] = cand;
        changed = true;
      }
    }
    if (!changed) return false;
  }
  return true;
}

class GraphTest : public ::testing::Test {
 protected:
  GraphTest() : mapper(&m) {}

  Configuration cfg;
  TermManager m;
  la::LinearTermMapper mapper;
};

TEST_F(GraphTest, SmallCycles) {
  const struct {
    const char* name;
    std::vector<Edge> edges;  // constraint i + 1 holds edges[i]
    bool consistent;
  } cases[] = {
      {"negative self-loop", {{3, 3, w(-1), 1}}, false},
      {"zero self-loop", {{3, 3, w(0), 1}}, true},
      {"cycle of weight 0",
       {{1, 2, w(2), 1}, {2, 3, w(-5), 2}, {3, 1, w(3), 3}},
       true},
      // x - y < 0 and y - x <= 0
      {"cycle of weight -delta", {{1, 2, w(0, -1), 1}, {2, 1, w(0), 2}}, false},
      {"through the zero node", {{0, 1, w(5), 1}, {1, 0, w(-6), 2}}, false},
  };
  for (const auto& c : cases) {
    Graph g(&cfg.theory.la, &mapper, &m);
    EXPECT_TRUE(g.check(false)) << "nothing queued";
    for (size_t i = 0; i < c.edges.size(); ++i) {
      const int id = static_cast<int>(i) + 1;
      g.tell_edge(id,
                  Edge(c.edges[i].from, c.edges[i].to, c.edges[i].weight, id));
      g.push_edge(id);
    }
    EXPECT_EQ(g.check(false), c.consistent) << c.name;
    EXPECT_FALSE(g.has_negative_cycle(g.saved_potentials())) << c.name;
    if (!c.consistent) {
      // The cycle starts with the failing edge, the last one pushed, which
      // stays queued; popping takes it out of the queue.
      EXPECT_EQ(g.cur_conflict().front() / 2, static_cast<int>(c.edges.size()))
          << c.name;
      EXPECT_EQ(g.unchecked_edges().size(), 1u) << c.name;
      g.pop_edge(static_cast<int>(c.edges.size()));
      EXPECT_TRUE(g.unchecked_edges().empty()) << c.name;
      EXPECT_TRUE(g.check(false)) << c.name;
    }
  }
}

TEST_F(GraphTest, EqualityPushesBothEdges) {
  Graph g(&cfg.theory.la, &mapper, &m);
  // x1 - x2 = 0 and x2 - x1 <= -1
  g.tell_bi_edge(1, Edge(2, 1, w(0), 1), Edge(1, 2, w(0), 1));
  g.tell_edge(2, Edge(1, 2, w(-1), 2));
  g.push_edge(1);
  EXPECT_EQ(g.unchecked_edges(), (std::vector<int>{2, 3}));
  EXPECT_TRUE(g.check(false));
  g.push_edge(2);
  EXPECT_FALSE(g.check(false));
  std::vector<int> ids = {99};
  g.get_conflict_set(&ids);
  EXPECT_EQ(ids, (std::vector<int>{2, 1}));
  g.pop_edge(2);
  g.pop_edge(1);
  g.retract_edge(2);
  EXPECT_FALSE(g.is_recorded(4));
  // A retracted constraint no longer names the cycles: its id comes back.
  EXPECT_TRUE(g.cur_conflict().empty());
}

// An active edge told again under its id is relaxed with its new weight:
// x2 -> x1 of -1 lowers x1, and x1 -> x2, told again as -3 while active,
// then closes the cycle (with the weight 5 it was pushed with, it would
// not).
TEST_F(GraphTest, AnActiveEdgeToldAgainRelaxesWithItsNewWeight) {
  Graph g(&cfg.theory.la, &mapper, &m);
  g.tell_edge(1, Edge(1, 2, w(5), 1));
  g.push_edge(1);
  ASSERT_TRUE(g.check(false));
  g.tell_edge(1, Edge(1, 2, w(-3), 1));
  g.tell_edge(2, Edge(2, 1, w(-1), 2));
  g.push_edge(2);
  EXPECT_FALSE(g.check(false));
  EXPECT_EQ(g.cur_conflict(), (std::vector<int>{4, 2}));
}

// The relaxation queues edges, not nodes: a node lowered while its edges
// still wait queues them again. Here x5 drops three times (via x2, x3 and
// x4); its second batch of edges, already waiting, takes x6 to -7 before
// x7's edge is relaxed, so x6 -> x1 closes the cycle. Queueing each node
// once would scan x5 late and close it through x7 -> x1 instead.
TEST_F(GraphTest, RelaxationQueuesTheEdgesOfEveryDrop) {
  Graph g(&cfg.theory.la, &mapper, &m);
  const Edge edges[] = {{2, 3, w(0), 1}, {2, 5, w(5), 2}, {2, 4, w(0), 3},
                        {3, 5, w(4), 4}, {4, 5, w(3), 5}, {5, 6, w(0), 6},
                        {5, 7, w(0), 7}, {6, 1, w(6), 8}, {7, 1, w(5), 9},
                        {1, 2, w(-10), 10}};
  for (const Edge& e : edges) {
    g.tell_edge(e.id, e);
    g.push_edge(e.id);
    EXPECT_EQ(g.check(false), e.id != 10) << e.id;
  }
  std::vector<int> ids;
  g.get_conflict_set(&ids);
  EXPECT_EQ(ids, (std::vector<int>{10, 3, 5, 6, 8}));
}

// Random pushes, checks, pops and retractions in stack order: the verdict
// of each check is that of Bellman-Ford on the pushed edges, the committed
// potentials respect every active edge, and each conflict is a closed
// cycle of pushed edges, starting with a queued one, whose exact weight is
// below 0. Half the rounds mix in weights too large for the integer path.
TEST_F(GraphTest, RandomChecksAgreeWithBellmanFord) {
  std::mt19937 rng(5);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  int conflicts = 0, passes = 0;
  for (int round = 0; round < 60; ++round) {
    const int num_nodes = 2 + pick(7);
    Graph g(&cfg.theory.la, &mapper, &m);
    std::vector<int> stack;  // pushed constraint ids
    std::vector<bool> told(40, false);
    auto edges_of = [&](int c) {
      std::vector<Edge> out;
      for (int e : {2 * c, 2 * c + 1}) {
        if (g.is_recorded(e)) out.push_back(g.get_edge(e));
      }
      return out;
    };
    for (int step = 0; step < 80; ++step) {
      const int k = pick(10);
      if (k < 3 && !stack.empty()) {
        const int n = 1 + pick(static_cast<int>(stack.size()));
        for (int i = 0; i < n; ++i) {
          g.pop_edge(stack.back());
          stack.pop_back();
        }
        continue;
      }
      if (k == 3) {
        // Retract a told, unpushed constraint.
        const int c = 1 + pick(39);
        if (told[c] &&
            std::find(stack.begin(), stack.end(), c) == stack.end()) {
          g.retract_edge(c);
          told[c] = false;
        }
        continue;
      }
      int c = 1 + pick(39);
      if (std::find(stack.begin(), stack.end(), c) != stack.end()) continue;
      if (!told[c] || pick(3) == 0) {
        if (told[c]) g.retract_edge(c);
        const int u = pick(num_nodes), v = pick(num_nodes);
        la::DNumber wt = w(pick(11) - 5, -pick(2));
        // Odd rounds tell a few weights beyond machine-integer sums now
        // and then: the graph moves its potentials to delta-rationals in
        // the middle of the round.
        if (round % 2 == 1 && pick(8) == 0) {
          wt = wt + w((pick(2) * 2 - 1) * (1L << 41));
        }
        if (pick(4) == 0) {
          g.tell_bi_edge(c, Edge(u, v, wt, c), Edge(v, u, -wt, c));
        } else {
          g.tell_edge(c, Edge(u, v, wt, c));
        }
        told[c] = true;
      }
      stack.push_back(c);
      g.push_edge(c);
      if (pick(3) == 0) continue;  // several pushes in one check
      std::vector<Edge> pushed;
      for (int x : stack) {
        for (const Edge& e : edges_of(x)) pushed.push_back(e);
      }
      const std::vector<int> queued = g.unchecked_edges();
      const bool ok = g.check(false);
      EXPECT_EQ(ok, !negative_cycle(pushed, num_nodes)) << round << "/" << step;
      EXPECT_FALSE(g.has_negative_cycle(g.saved_potentials()));
      if (ok) {
        ++passes;
        continue;
      }
      ++conflicts;
      const std::vector<int>& cyc = g.cur_conflict();
      ASSERT_FALSE(cyc.empty());
      EXPECT_NE(std::find(queued.begin(), queued.end(), cyc.front()),
                queued.end());
      la::DNumber sum;
      for (size_t i = 0; i < cyc.size(); ++i) {
        const Edge e = g.get_edge(cyc[i]);
        EXPECT_EQ(e.to, g.get_edge(cyc[(i + 1) % cyc.size()]).from);
        EXPECT_NE(std::find(stack.begin(), stack.end(), cyc[i] / 2),
                  stack.end());
        sum += e.weight;
      }
      EXPECT_TRUE(sum < la::DNumber()) << sum;
      // The search backtracks past the failing constraint.
      while (!stack.empty()) {
        const int top = stack.back();
        g.pop_edge(top);
        stack.pop_back();
        if (top == cyc.front() / 2) break;
      }
    }
  }
  EXPECT_GT(conflicts, 100);
  EXPECT_GT(passes, 100);
}

// The check as written: a queue of edge ids, every out-edge of a dropped
// node appended again even while queued, and a full copy of the
// potentials per check.
struct PlainGraph {
  std::map<int, Edge> edges;          // by edge id
  std::vector<std::vector<int>> out;  // active out-edges, activation order
  std::vector<la::DNumber> pot;
  std::vector<int> pred, unchecked, conflict;

  explicit PlainGraph(int num_nodes)
      : out(num_nodes), pot(num_nodes), pred(num_nodes, -1) {}
  void push(int c) {
    unchecked.push_back(2 * c);
    if (edges.count(2 * c + 1) != 0) unchecked.push_back(2 * c + 1);
  }
  void pop(int c) {
    for (int e = 2 * c + 1; e >= 2 * c; --e) {
      auto it = edges.find(e);
      if (it == edges.end()) continue;
      if (std::find(unchecked.begin(), unchecked.end(), e) != unchecked.end()) {
        unchecked.erase(std::remove(unchecked.begin(), unchecked.end(), e),
                        unchecked.end());
        continue;
      }
      out[it->second.from].pop_back();
      if (pred[it->second.to] == e) pred[it->second.to] = -1;
    }
  }
  bool check() {
    for (size_t i = 0; i < unchecked.size(); ++i) {
      if (!check_edge(unchecked[i])) {
        unchecked.erase(unchecked.begin(),
                        unchecked.begin() + static_cast<long>(i));
        return false;
      }
    }
    unchecked.clear();
    return true;
  }
  bool check_edge(int e) {
    const int src = edges.at(e).from;
    std::vector<la::DNumber> cur = pot;
    std::deque<int> queue{e};
    while (!queue.empty()) {
      const int id = queue.front();
      queue.pop_front();
      const Edge& x = edges.at(id);
      la::DNumber cand = cur[x.from] + x.weight;
      if (!(cand < cur[x.to])) continue;
      cur[x.to] = cand;
      pred[x.to] = id;
      if (x.to == src) {
        conflict = {id};
        for (int n = x.from; n != src; n = edges.at(pred[n]).from) {
          conflict.push_back(pred[n]);
        }
        std::reverse(conflict.begin(), conflict.end());
        return false;
      }
      for (int next : out[x.to]) queue.push_back(next);
    }
    pot = cur;
    out[src].push_back(e);
    return true;
  }
};

// Random pushes, checks and pops on dense graphs: each check answers as
// the plain check does, with the same cycle and the same committed
// potentials. Odd rounds mix in weights beyond machine-integer sums.
TEST_F(GraphTest, ChecksFollowThePlainEdgeQueue) {
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  int conflicts = 0;
  for (int round = 0; round < 300; ++round) {
    const int num_nodes = 5 + pick(8);
    const int num_constraints = 40 + pick(40);
    Graph g(&cfg.theory.la, &mapper, &m);
    PlainGraph plain(num_nodes);
    for (int c = 1; c <= num_constraints; ++c) {
      const int u = pick(num_nodes), v = pick(num_nodes);
      // Mostly positive weights and now and then a deep negative one: long
      // cascades of drops that reach nodes by several paths.
      la::DNumber wt = w(pick(7) == 0 ? -5 - pick(15) : pick(10), -pick(2));
      if (round % 2 == 1 && pick(10) == 0) wt = wt + w(1L << 41);
      const Edge e1(u, v, wt, c), e2(v, u, -wt, c);
      if (pick(5) == 0) {
        g.tell_bi_edge(c, e1, e2);
        plain.edges[2 * c + 1] = e2;
      } else {
        g.tell_edge(c, e1);
      }
      plain.edges[2 * c] = e1;
    }
    std::vector<int> stack;
    for (int step = 0; step < 300; ++step) {
      if (pick(6) == 0 && !stack.empty()) {
        for (int n = 1 + pick(static_cast<int>(stack.size())); n > 0; --n) {
          g.pop_edge(stack.back());
          plain.pop(stack.back());
          stack.pop_back();
        }
        continue;
      }
      const int c = 1 + pick(num_constraints);
      if (std::find(stack.begin(), stack.end(), c) != stack.end()) continue;
      stack.push_back(c);
      g.push_edge(c);
      plain.push(c);
      if (pick(3) == 0) continue;
      const bool ok = g.check(false);
      ASSERT_EQ(ok, plain.check()) << round << "/" << step;
      const std::vector<la::DNumber>& pot = g.saved_potentials();
      for (int n = 0; n < num_nodes; ++n) {
        if (g.var_is_known(n)) {
          EXPECT_EQ(pot[n], plain.pot[n]) << n;
        }
      }
      if (ok) continue;
      ++conflicts;
      ASSERT_EQ(g.cur_conflict(), plain.conflict) << round << "/" << step;
      EXPECT_EQ(g.unchecked_edges(), plain.unchecked);
    }
  }
  EXPECT_GT(conflicts, 200);
}

// Two cycles of four edges, d -> a -> b shared, parting at b and meeting
// again at d: b -> c -> d weighs 2, b -> e -> d weighs 2 + 1; the cycles
// weigh -2 and -1.
class LemmaTest : public GraphTest {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 5; ++i) {
      const Term_* t = m.make_constant(
          m.make_symbol("v" + std::to_string(i), m.get_real_type()));
      mapper.set_variable(i, t);
    }
    // a=1 b=2 c=3 d=4 e=5
    add(1, 1, 2, 1);
    add(2, 2, 3, 1);
    add(3, 3, 4, 1);
    add(4, 4, 1, -5);
    add(5, 2, 5, 2);
    add(6, 5, 4, 1);
    add(7, 3, 5, 9);  // not on a cycle
  }
  // Constraint c: edge u -> v of weight k, the atom v_v - v_u <= k.
  void add(int c, int u, int v, long k) {
    edges.emplace_back(u, v, w(k), c);
    const Term_* atom =
        m.make_leq(m.make_plus(mapper.term(v),
                               m.make_times(m.make_number(-1), mapper.term(u))),
                   m.make_number(QNumber(k)));
    mapper.map_constr_to_lit(c, TheoryLit(atom, false));
  }
  void conflict(Graph& g, const std::vector<int>& cs) {
    for (int c : cs) g.push_edge(c);
    EXPECT_FALSE(g.check(false));
    for (size_t i = cs.size(); i-- > 0;) g.pop_edge(cs[i]);
  }
  Graph make() {
    Graph g(&cfg.theory.la, &mapper, &m);
    for (const Edge& e : edges) g.tell_edge(e.id, e);
    return g;
  }
  std::vector<Edge> edges;
};

TEST_F(LemmaTest, PartingCyclesGiveShortAndLongLemmas) {
  Graph g = make();
  conflict(g, {1, 2, 3, 4});
  EXPECT_FALSE(g.has_lemmas());  // no earlier conflict
  conflict(g, {1, 5, 6, 4});
  EXPECT_EQ(g.num_tlemma_searches(), 1u);
  EXPECT_EQ(g.num_short_tlemmas(), 2u);
  EXPECT_EQ(g.num_long_tlemmas(), 1u);
  std::vector<std::string> texts;
  while (g.has_lemmas()) {
    const Graph::Lemma l = g.get_next_lemma();
    std::string t;
    for (const Term_* d : l.second) t += d->to_str() + " | ";
    texts.push_back(t);
    // The derived edge comes last: v4 - v2 <= 3 for both parted paths.
  }
  ASSERT_EQ(texts.size(), 3u);
  std::ostringstream stats;
  g.print_stats(stats);
  EXPECT_NE(stats.str().find("DL - Avg. Short TLemmas for search: 2.00\n"),
            std::string::npos);

  // With filtering, the same pair learns nothing new.
  cfg.theory.la.dl_filter_tlemmas = true;
  Graph f = make();
  for (int twice = 0; twice < 2; ++twice) {
    conflict(f, {1, 2, 3, 4});
    conflict(f, {1, 5, 6, 4});
  }
  EXPECT_EQ(f.num_short_tlemmas(), 2u);
  EXPECT_EQ(f.num_long_tlemmas(), 1u);
  // Three searches: the first learns, the other two only count.
  EXPECT_EQ(f.num_dup_short_tlemmas(), 4u);
  EXPECT_EQ(f.num_dup_long_tlemmas(), 2u);
}

TEST_F(LemmaTest, ARetractedConstraintLeavesTheOldCycle) {
  Graph g = make();
  conflict(g, {1, 2, 3, 4});
  // Constraint 3 goes and its id comes back as another edge: the old cycle
  // would no longer close.
  g.retract_edge(3);
  g.tell_edge(3, Edge(3, 5, w(0), 3));
  conflict(g, {1, 5, 6, 4});
  EXPECT_EQ(g.num_tlemma_searches(), 0u);
  EXPECT_FALSE(g.has_lemmas());
}

TEST_F(LemmaTest, SearchesNeedSimilarCyclesAndLemmaKinds) {
  // Cycles sharing one edge of four fall below the threshold 0.5.
  add(8, 2, 3, -2);
  add(9, 3, 1, 0);  // 1 -> 2 -> 3 -> 1: -1
  {
    Graph g = make();
    conflict(g, {1, 2, 3, 4});
    conflict(g, {1, 8, 9});
    EXPECT_EQ(g.num_tlemma_searches(), 0u);
  }
  cfg.theory.la.dl_tlemmas = 0;
  Graph g = make();
  conflict(g, {1, 2, 3, 4});
  conflict(g, {1, 5, 6, 4});
  EXPECT_EQ(g.num_tlemma_searches(), 0u);
  EXPECT_FALSE(g.has_lemmas());
  // Identical cycles have no node where they part: searched, nothing
  // learned.
  cfg.theory.la.dl_tlemmas = 3;
  Graph same = make();
  conflict(same, {1, 2, 3, 4});
  conflict(same, {1, 2, 3, 4});
  EXPECT_EQ(same.num_tlemma_searches(), 1u);
  EXPECT_FALSE(same.has_lemmas());

  std::ostringstream stats;
  same.print_stats(stats);
  EXPECT_EQ(stats.str(),
            "DL - Conflicts: 2\nDL - TLemma Searches: 1\nDL - Short TLemmas: "
            "0\nDL - Long TLemmas: 0\nDL - Dup Short TLemmas: 0\nDL - Dup Long "
            "TLemmas: 0\nDL - Avg. Searches for Conflicts: 0.50\nDL - Avg. "
            "Short TLemmas for search: 0.00\nDL - Avg. Long TLemmas for "
            "search: 0.00\n");
  Graph::Stats pairs;
  g.get_stats(pairs);
  ASSERT_EQ(pairs.size(), 6u);
  EXPECT_EQ(pairs[0],
            (std::pair<std::string, std::string>("dl conflicts", "2")));
}

}  // namespace
}  // namespace drvk::dl
