#include "engine/theory/bv/aig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

namespace drvk {
namespace {

using Aig = AigManager::Aig;

// Truth table of `e` over variables 1..n (bit i of the row is variable
// i + 1), by evaluating the graph.
std::uint64_t truth_table(const AigManager& m, Aig e, int n) {
  std::uint64_t table = 0;
  for (int row = 0; row < (1 << n); ++row) {
    std::function<bool(Aig)> eval = [&](Aig x) -> bool {
      const AigManager::Aig_* node = m.get_node(x);
      bool v;
      if (AigManager::is_leaf(node)) {
        const auto idx = static_cast<std::int64_t>(node->left);
        v = idx == 0 ? true : ((row >> (idx - 1)) & 1) != 0;
      } else {
        v = eval(node->left) && eval(node->right);
      }
      return AigManager::is_neg(x) ? !v : v;
    };
    if (eval(e)) table |= std::uint64_t{1} << row;
  }
  return table;
}

TEST(AigManager, LocalRulesAndHashing) {
  AigManager m;
  const Aig T = m.aig_true(), F = m.aig_false();
  const Aig x = m.aig_var(1), y = m.aig_var(2);
  auto n = AigManager::aig_not;
  EXPECT_EQ(m.get_node(x)->id, 2u);
  EXPECT_EQ(F, n(T));
  EXPECT_EQ(m.aig_var(0), T);
  EXPECT_NE(m.aig_var(-1), T);

  const Aig xy = m.aig_and(x, y);
  const std::size_t nodes = m.get_num_nodes();
  EXPECT_EQ(m.aig_and(y, x), xy);
  EXPECT_EQ(m.aig_and(x, y), xy);
  EXPECT_EQ(m.get_num_nodes(), nodes);

  const struct {
    Aig got, want;
  } cases[] = {
      {m.aig_and(x, x), x},
      {m.aig_and(x, T), x},
      {m.aig_and(T, x), x},
      {m.aig_and(x, F), F},
      {m.aig_and(x, n(x)), F},
      {m.aig_and(xy, n(xy)), F},                        // level 3 then 2
      {m.aig_and(n(xy), n(m.aig_and(x, n(y)))), n(x)},  // resolution
      {m.aig_and(xy, x), xy},
      {m.aig_and(xy, n(m.aig_and(n(x), y))), xy},  // subsumption
      {m.aig_ite(T, x, y), x},
      {m.aig_ite(x, y, y), y},
      {m.aig_iff(x, x), T},
      {m.aig_iff(x, n(x)), F},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << m.aig2str(c.got);
  // ~(x & y) & y is rewritten to ~x & y.
  EXPECT_EQ(m.aig_and(n(xy), y), m.aig_nosimpl_and(n(x), y));

  EXPECT_EQ(m.aig2str(F), "(not v0)");
  const Aig v3 = m.aig_var(3);
  const Aig v4 = m.aig_var(4);
  EXPECT_EQ(m.aig2str(m.aig_and(v3, n(v4))), "(and v3 (not v4))");

  bool neg, lneg, rneg;
  const AigManager::Aig_ *node, *lnode, *rnode;
  Aig le, re;
  m.aig_get_components(n(x), &neg, &node, &le, &lnode, &lneg, &re,
                                 &rnode, &rneg);
  EXPECT_TRUE(neg);
  EXPECT_EQ(le, n(x));
  EXPECT_TRUE(lneg);
  EXPECT_EQ(re, 0u);
  EXPECT_EQ(rnode, nullptr);
}

// Every rewrite is a Boolean identity: random AND/NOT graphs over four
// variables evaluate like the same graph built without rewriting.
TEST(AigManager, RewritingKeepsTheFunction) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 200; ++round) {
    AigManager m;
    std::vector<Aig> pool, raw;
    for (int v = 1; v <= 4; ++v) {
      pool.push_back(m.aig_var(v));
      raw.push_back(pool.back());
    }
    pool.push_back(m.aig_true());
    raw.push_back(m.aig_true());
    for (int i = 0; i < 30; ++i) {
      const std::size_t a = rng() % pool.size(), b = rng() % pool.size();
      const bool na = rng() & 1, nb = rng() & 1;
      auto pick = [](Aig e, bool neg) { return neg ? e ^ 1 : e; };
      pool.push_back(m.aig_and(pick(pool[a], na), pick(pool[b], nb)));
      raw.push_back(m.aig_nosimpl_and(pick(raw[a], na), pick(raw[b], nb)));
      ASSERT_EQ(truth_table(m, pool.back(), 4), truth_table(m, raw.back(), 4))
          << m.aig2str(pool.back());
    }
  }
}

TEST(AigManager, AigerText) {
  AigManager m;
  const Aig x = m.aig_var(1), y = m.aig_var(2);
  const Aig xy = m.aig_and(x, y);
  const struct {
    Aig root;
    const char* text;
  } cases[] = {
      {xy, "aag 3 2 0 1 1\n2\n4\n6\n6 4 2\n"},
      {xy ^ 1, "aag 3 2 0 1 1\n2\n4\n7\n6 4 2\n"},
      {m.aig_true(), "aag 0 0 0 1 0\n1\n"},
      {m.aig_false(), "aag 0 0 0 1 0\n0\n"},
      // A constant child is written as a constant literal.
      {m.aig_nosimpl_and(m.aig_false(), x), "aag 2 1 0 1 1\n2\n4\n4 0 2\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    m.aig2aiger(c.root, out);
    EXPECT_EQ(out.str(), c.text);
  }
}

}  // namespace
}  // namespace drvk
