#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/terms/hashmap.h"
#include "engine/theory/bv/aig.h"
#include "tests/engine/theory/bv/aigtestsinks.h"

namespace drvk {
namespace {

using Aig = AigManager::Aig;
using bv::BvLit;
using bv::testing::SatSink;

// The label side of a conversion: every new label is a fresh atom of the
// target sink, recorded in order.
struct LabelSink {
  bv::ClauseSink* sink;
  hsh::HashMap<std::uint64_t, BvLit>* labels;
  BvLit result = bv::l_undef;
  std::vector<Aig> order;

  bool has_label(Aig e) const { return labels->find(e) != labels->end(); }
  BvLit label(Aig e) const { return labels->find(e)->second; }
  void set_label(Aig e) {
    (*labels)[e] = sink->new_atom();
    order.push_back(e);
  }
  void add_literal(Aig e, bool negated) {
    const BvLit l = labels->find(e)->second;
    sink->lits.push_back(negated ? -l : l);
  }
};

struct Fixture {
  Configuration cfg;
  DpllSolver sat{&cfg.dpll, nullptr};
  SatSink target{&sat};
  hsh::HashMap<std::uint64_t, BvLit> labels;
  AigManager m;

  BvLit convert(Aig root, bool cut_based, std::vector<Aig>* order = nullptr) {
    LabelSink s{&target, &labels, bv::l_undef, {}};
    if (cut_based)
      m.aig2cnf_ls(root, s);
    else
      m.aig2cnf_tseitin(root, s);
    if (order != nullptr) *order = s.order;
    return s.result;
  }
  BvLit label(Aig node) { return labels.find(node)->second; }

  // The value of `e` when variable v (1 to 8) has bit v - 1 of `row`.
  bool eval(Aig e, unsigned row) const {
    std::function<bool(Aig)> f = [&](Aig x) -> bool {
      const AigManager::Aig_* n = m.get_node(x);
      bool v;
      if (AigManager::is_leaf(n)) {
        const auto idx = static_cast<std::int64_t>(n->left);
        v = idx == 0 || ((row >> (idx - 1)) & 1) != 0;
      } else {
        v = f(n->left) && f(n->right);
      }
      return AigManager::is_neg(x) != v;
    };
    return f(e);
  }
};

int depends(std::uint16_t t, int k) {
  for (int i = 0; i < 16; ++i)
    if (((t >> i) & 1) != ((t >> (i ^ (1 << k))) & 1)) return true;
  return false;
}

// Every entry of the cover table covers exactly the on-set of its truth
// table, and names only inputs the function depends on; the covers are
// minimal where that is plain.
TEST(AigCnf, CoverTableIsExact) {
  AigManager::SopTable table;
  AigManager::cnf_init_sop_data(table);
  ASSERT_EQ(table.size(), 65536u);
  std::size_t cubes = 0, most = 0;
  for (unsigned t = 0; t < 65536; ++t) {
    std::uint16_t covered = 0;
    for (unsigned char code : table[t]) {
      ASSERT_LT(code, 81) << "table " << t;
      unsigned c = code;
      std::uint16_t minterms = 0xFFFF;
      for (int k = 3; k >= 0; --k) {
        const unsigned d = c % 3;
        c /= 3;
        if (d == 2) continue;
        ASSERT_TRUE(depends(static_cast<std::uint16_t>(t), k))
            << "table " << t << " names input " << k;
        for (int i = 0; i < 16; ++i)
          if (static_cast<unsigned>((i >> k) & 1) != d)
            minterms &= static_cast<std::uint16_t>(~(1u << i));
      }
      covered |= minterms;
    }
    ASSERT_EQ(covered, t) << "table " << t;
    cubes += table[t].size();
    most = std::max(most, table[t].size());
  }
  EXPECT_TRUE(table[0].empty());
  EXPECT_EQ(table[0xFFFF], std::vector<unsigned char>{80});
  EXPECT_EQ(table[0xAAAA], std::vector<unsigned char>{53});  // leaf 0
  EXPECT_EQ(table[0x6996].size(), 8u);  // parity needs all its minterms
  EXPECT_EQ(most, 8u);
  EXPECT_LT(cubes, 65536u * 5);
}

// The gate structure of the Tseitin conversion: labels in order, clauses in
// order, and absorbed single-parent AND trees.
TEST(AigCnf, TseitinGates) {
  Fixture f;
  f.target.keep = true;
  const Aig x = f.m.aig_var(1), y = f.m.aig_var(2);
  const Aig xy = f.m.aig_and(x, y);
  std::vector<Aig> order;
  const BvLit n = f.convert(xy, false, &order);
  EXPECT_EQ(order, (std::vector<Aig>{x, y, xy}));
  const BvLit lx = f.label(x), ly = f.label(y);
  EXPECT_EQ(f.target.kept, (std::vector<std::vector<BvLit>>{
                               {-n, ly}, {-n, lx}, {n, -ly, -lx}}));
  // Labelled already: no clause; a complemented root is the negation.
  f.target.kept.clear();
  EXPECT_EQ(f.convert(xy ^ 1, false), -n);
  EXPECT_TRUE(f.target.kept.empty());

  // (x & y) & z with the inner AND used once: one gate of three inputs.
  Fixture g;
  g.target.keep = true;
  const Aig a = g.m.aig_var(1), b = g.m.aig_var(2), c = g.m.aig_var(3);
  g.convert(g.m.aig_and(g.m.aig_and(a, b), c), false);
  EXPECT_EQ(g.target.kept.size(), 4u);
  EXPECT_EQ(g.target.atoms, 4);
  // An inner AND used twice in the cone, or complemented, is a gate of its
  // own; the single-parent ones above it are absorbed.
  Fixture h;
  const Aig p = h.m.aig_var(1), q = h.m.aig_var(2), r = h.m.aig_var(3),
            s = h.m.aig_var(4);
  const Aig pq = h.m.aig_and(p, q);
  h.convert(h.m.aig_and(h.m.aig_and(pq, r), h.m.aig_and(pq, s)), false);
  EXPECT_EQ(h.target.atoms, 4 + 2);
  Fixture k;
  const Aig u = k.m.aig_var(1), v = k.m.aig_var(2), w = k.m.aig_var(3);
  k.convert(k.m.aig_and(k.m.aig_not(k.m.aig_and(u, v)), w), false);
  EXPECT_EQ(k.target.atoms, 3 + 2);
  // A variable root is labelled without a clause.
  const int before = g.target.clauses;
  const Aig z6 = g.m.aig_var(6);
  const BvLit lz = g.convert(z6, false);
  const BvLit l7 = g.convert(g.m.aig_var(7) ^ 1, false);
  EXPECT_EQ(l7, -g.label(g.m.aig_var(7)));
  EXPECT_EQ(lz, g.label(z6));
  EXPECT_EQ(g.target.clauses, before);
}

// An AND with a constant child, possible without rewriting: the constant
// node's literal is fixed, so the root is forced like the rewritten AND.
TEST(AigCnf, ConstantChildren) {
  for (bool cut_based : {false, true}) {
    Fixture f;
    const Aig x = f.m.aig_var(1);
    const BvLit zero = f.convert(f.m.aig_nosimpl_and(f.m.aig_false(), x),
                                 cut_based);
    const BvLit same = f.convert(f.m.aig_nosimpl_and(f.m.aig_true(), x),
                                 cut_based);
    const BvLit lx = f.label(x);
    EXPECT_FALSE(f.sat.solve({SatSink::lit(zero)}));
    EXPECT_FALSE(f.sat.solve({SatSink::lit(same), SatSink::lit(-lx)}));
    EXPECT_FALSE(f.sat.solve({SatSink::lit(-same), SatSink::lit(lx)}));
    EXPECT_TRUE(f.sat.solve({SatSink::lit(same)}));
  }
}

// Random graphs over six variables, with unrewritten ANDs and constant
// children among them, converted root by root into one SAT engine: under
// every input assignment the clauses force each root literal to the
// graph's value, in both conversions.
TEST(AigCnf, ConversionsDefineTheGraph) {
  std::mt19937_64 rng(17);
  for (bool cut_based : {false, true}) {
    for (int round = 0; round < 30; ++round) {
      Fixture f;
      std::vector<Aig> pool;
      for (int v = 1; v <= 6; ++v) pool.push_back(f.m.aig_var(v));
      pool.push_back(f.m.aig_true());
      auto grow = [&](int n) {
        for (int i = 0; i < n; ++i) {
          const Aig a = pool[rng() % pool.size()] ^ (rng() & 1);
          const Aig b = pool[rng() % pool.size()] ^ (rng() & 1);
          pool.push_back(rng() % 4 == 0 && a != b && a != (b ^ 1)
                             ? f.m.aig_nosimpl_and(a, b)
                             : f.m.aig_and(a, b));
        }
      };
      grow(40);
      std::vector<std::pair<Aig, BvLit>> roots;
      for (int r = 0; r < 4; ++r) {
        // The graph grows between conversions that share its nodes.
        if (r > 0) grow(8);
        const Aig root = pool[pool.size() - 1 - rng() % 12] ^ (rng() & 1);
        roots.push_back({root, f.convert(root, cut_based)});
        for (unsigned row = 0; row < 64; ++row) {
          std::vector<dpll::Lit> assume;
          for (int v = 1; v <= 6; ++v) {
            auto it = f.labels.find(f.m.aig_var(v));
            if (it == f.labels.end()) continue;
            const BvLit l =
                ((row >> (v - 1)) & 1) != 0 ? it->second : -it->second;
            assume.push_back(SatSink::lit(l));
          }
          ASSERT_TRUE(f.sat.solve(assume));
          for (const auto& [e, lit] : roots)
            ASSERT_EQ(f.target.value(lit), f.eval(e, row))
                << (cut_based ? "cut" : "tseitin") << " round " << round
                << " row " << row << " " << f.m.aig2str(e);
          for (const auto& [e, lit] : roots) {
            if (lit == bv::l_true || lit == bv::l_false) continue;
            assume.push_back(SatSink::lit(f.eval(e, row) ? -lit : lit));
            ASSERT_FALSE(f.sat.solve(assume)) << f.m.aig2str(e);
            assume.pop_back();
          }
        }
      }
    }
  }
}

// The cut-based conversion maps a function of few inputs to its covers:
// exclusive or costs four clauses where the gates cost nine; a node whose
// function is constant over its leaves gets one unit clause.
TEST(AigCnf, CutBasedMapping) {
  for (bool cut_based : {false, true}) {
    Fixture f;
    const Aig a = f.m.aig_var(1), b = f.m.aig_var(2);
    f.convert(f.m.aig_not(f.m.aig_iff(a, b)), cut_based);
    EXPECT_EQ(f.target.clauses, cut_based ? 4 : 9);
  }
  Fixture f;
  f.target.keep = true;
  const Aig x = f.m.aig_var(1), y = f.m.aig_var(2);
  const Aig zero = f.m.aig_nosimpl_and(x, f.m.aig_nosimpl_and(y, x ^ 1));
  const BvLit l = f.convert(zero, true);
  EXPECT_EQ(f.target.kept, (std::vector<std::vector<BvLit>>{{-l}}));

  using Cut = AigManager::Cut;
  auto cut = [&](std::vector<int> vars) {
    Cut c{0, 0, 0, {0, 0, 0, 0}};
    for (int v : vars) {
      const Aig e = f.m.aig_var(v);
      c.leaves[c.size++] = e;
      c.signature |= std::uint32_t{1} << (e % 32);
    }
    return c;
  };
  // Variables 1 to 6 were created in order, so higher numbers have
  // higher ids.
  for (int v = 3; v <= 6; ++v) f.m.aig_var(v);
  Cut out;
  EXPECT_FALSE(AigManager::merge_cuts(cut({5, 3, 1}), cut({6, 4, 2}), out));
  ASSERT_TRUE(AigManager::merge_cuts(cut({5, 3, 1}), cut({5, 4, 1}), out));
  ASSERT_EQ(out.size, 4);
  const int merged[4] = {5, 4, 3, 1};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(out.leaves[i], f.m.aig_var(merged[i])) << i;
}

}  // namespace
}  // namespace drvk
