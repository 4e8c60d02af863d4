#include "engine/theory/bv/aig.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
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
  m.aig_get_components(n(x), &neg, &node, &le, &lnode, &lneg, &re, &rnode,
                       &rneg);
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

namespace drvk {
namespace {

// A small reader of ASCII AIGER text with one output: the inputs and the
// AND lines by literal.
struct AigerText {
  unsigned max_var = 0, inputs = 0, ands = 0;
  std::vector<unsigned> input_lits;
  unsigned output = 0;
  std::vector<std::array<unsigned, 3>> and_lines;

  bool parse(const std::string& text) {
    std::istringstream in(text);
    std::string magic;
    unsigned latches = 0, outputs = 0;
    if (!(in >> magic >> max_var >> inputs >> latches >> outputs >> ands))
      return false;
    if (magic != "aag" || latches != 0 || outputs != 1) return false;
    input_lits.resize(inputs);
    for (unsigned& l : input_lits) in >> l;
    in >> output;
    and_lines.resize(ands);
    for (auto& a : and_lines) in >> a[0] >> a[1] >> a[2];
    return static_cast<bool>(in) && max_var == inputs + ands;
  }
  // The value of literal `l` when input i (in file order) has bit i of row.
  bool eval(unsigned l, unsigned row) const {
    std::vector<int> value(2 * (max_var + 1), -1);
    value[0] = 0;
    value[1] = 1;
    for (unsigned i = 0; i < inputs; ++i) {
      value[input_lits[i]] = (row >> i) & 1;
      value[input_lits[i] + 1] = 1 - value[input_lits[i]];
    }
    for (const auto& a : and_lines) {
      // Children are defined before their parents.
      EXPECT_GE(value[a[1]], 0);
      EXPECT_GE(value[a[2]], 0);
      value[a[0]] = value[a[1]] & value[a[2]];
      value[a[0] + 1] = 1 - value[a[0]];
    }
    return value[l] == 1;
  }
};

// Random cones written as AIGER and read back: the lines mirror the graph
// node for node, and the circuit computes the root's function on every
// input vector.
TEST(AigManager, AigerRoundTrip) {
  std::mt19937_64 rng(29);
  for (int round = 0; round < 40; ++round) {
    AigManager m;
    std::vector<Aig> pool;
    for (int v = 1; v <= 5; ++v) pool.push_back(m.aig_var(v));
    pool.push_back(m.aig_true());
    for (int i = 0; i < 25; ++i) {
      const Aig a = pool[rng() % pool.size()] ^ (rng() & 1);
      const Aig b = pool[rng() % pool.size()] ^ (rng() & 1);
      pool.push_back(rng() % 3 == 0 ? m.aig_nosimpl_and(a, b)
                                    : m.aig_and(a, b));
    }
    const Aig root = pool.back() ^ (rng() & 1);
    std::ostringstream out;
    m.aig2aiger(root, out);
    AigerText text;
    ASSERT_TRUE(text.parse(out.str())) << out.str();
    // Match literals to edges from the output down.
    std::map<unsigned, Aig> edge_of;
    std::map<unsigned, const std::array<unsigned, 3>*> line_of;
    for (const auto& a : text.and_lines) line_of[a[0]] = &a;
    std::vector<std::pair<unsigned, Aig>> todo{{text.output, root}};
    while (!todo.empty()) {
      auto [lit, e] = todo.back();
      todo.pop_back();
      const AigManager::Aig_* n = m.get_node(e);
      if (n == m.get_node(m.aig_true())) {
        ASSERT_EQ(lit, AigManager::is_neg(e) ? 0u : 1u);
        continue;
      }
      ASSERT_EQ(lit & 1, AigManager::is_neg(e) ? 1u : 0u);
      auto [it, fresh] = edge_of.insert({lit & ~1u, e & ~Aig{1}});
      ASSERT_EQ(it->second, e & ~Aig{1}) << out.str();
      if (!fresh || AigManager::is_leaf(n)) continue;
      ASSERT_EQ(line_of.count(lit & ~1u), 1u) << out.str();
      const auto& line = *line_of[lit & ~1u];
      todo.push_back({line[1], n->left});
      todo.push_back({line[2], n->right});
    }
    EXPECT_EQ(edge_of.size(), text.max_var);
    for (unsigned row = 0; row < (1u << text.inputs); ++row) {
      // Input i of the text is the variable matched to its literal.
      unsigned vars = 0;
      for (unsigned i = 0; i < text.inputs; ++i) {
        const auto idx = static_cast<std::int64_t>(
            m.get_node(edge_of.at(text.input_lits[i]))->left);
        if ((row >> i) & 1) vars |= 1u << (idx - 1);
      }
      ASSERT_EQ(text.eval(text.output, row),
                ((truth_table(m, root, 5) >> vars) & 1) != 0)
          << out.str();
    }
  }
}

}  // namespace
}  // namespace drvk

namespace drvk {
namespace {

// The text of random cones, of a constant root and of an AND with a
// constant child is accepted by an external AIGER reader.
TEST(AigManager, AigerTextIsReadByYosys) {
  if (std::system("yosys -V > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "yosys is not installed";
  std::mt19937_64 rng(31);
  AigManager m;
  std::vector<Aig> pool;
  for (int v = 1; v <= 6; ++v) pool.push_back(m.aig_var(v));
  for (int i = 0; i < 60; ++i) {
    const Aig a = pool[rng() % pool.size()] ^ (rng() & 1);
    const Aig b = pool[rng() % pool.size()] ^ (rng() & 1);
    pool.push_back(m.aig_and(a, b));
  }
  const Aig roots[] = {pool.back(), pool[pool.size() - 2] ^ 1, m.aig_false(),
                       m.aig_nosimpl_and(m.aig_true(), pool[0])};
  std::string script;
  std::vector<std::string> paths;
  for (const Aig root : roots) {
    char path[] = "/tmp/aig_yosys_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::ostringstream text;
    m.aig2aiger(root, text);
    ASSERT_EQ(write(fd, text.str().data(), text.str().size()),
              static_cast<ssize_t>(text.str().size()));
    close(fd);
    paths.push_back(path);
    script += "design -reset; read_aiger " + paths.back() + "; ";
  }
  const int status =
      std::system(("yosys -q -p '" + script + "' > /dev/null 2>&1").c_str());
  for (const std::string& p : paths) std::remove(p.c_str());
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace drvk
