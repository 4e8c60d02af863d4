// The conversions of and-inverter graphs to clauses, over any sink that
// offers the labels of nodes (see AigManager). Included by aig.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/bv/aig.h"

namespace drvk {

namespace aigsopdata {
// The packed cover table: the text pieces, read in order as one stream
// (ended by a null pointer), hold one character per cube and a space after
// each cover; character v of `translation_table` stands for cube code v.
extern const char* const data[];
extern const char* const translation_table;
}  // namespace aigsopdata

template <class Sink>
void AigManager::aig2cnf_tseitin(Aig root, Sink& sink) {
  ParentMap& parents = parents_;
  std::vector<Aig>& stack = stack_;
  find_parents(stack, root, parents);
  // Every label this call gives goes to a node of the cone.
  if constexpr (requires { sink.expect_labels(parents.size()); })
    sink.expect_labels(parents.size());
  auto single_parent = [&](Aig node) {
    const int* count = parents.find(node);
    return count == nullptr || *count <= 1;
  };
  std::vector<Aig> gather, inputs;
  stack.push_back(root);
  while (!stack.empty()) {
    const Aig n = stack.back() & ~Aig{1};
    if (sink.has_label(n)) {
      stack.pop_back();
      continue;
    }
    const Aig_* node = get_node(n);
    if (is_leaf(node)) {
      sink.set_label(n);
      // The constant node is fixed to true.
      if (n == true_edge) {
        sink.sink->lits.clear();
        sink.add_literal(n, false);
        sink.sink->add_clause();
      }
      continue;
    }
    // Ready when every input of the gate is labelled; unlabelled inputs go
    // on the stack first. The labelled edges met on the way are the inputs
    // of a ready gate, in the order of the input collection: a scan that
    // finds the gate ready walks the same tree that collection would.
    bool ready = true;
    inputs.clear();
    gather.clear();
    gather.push_back(node->left);
    gather.push_back(node->right);
    while (!gather.empty()) {
      const Aig c = gather.back();
      gather.pop_back();
      const Aig cn = c & ~Aig{1};
      if (sink.has_label(cn)) {
        inputs.push_back(c);
        continue;
      }
      const Aig_* cnode = get_node(cn);
      if (!is_neg(c) && !is_leaf(cnode) && single_parent(cn)) {
        gather.push_back(cnode->left);
        gather.push_back(cnode->right);
      } else {
        stack.push_back(c);
        ready = false;
      }
    }
    if (!ready) continue;
    sink.set_label(n);
    // n -> i for every input i
    for (const Aig i : inputs) {
      sink.sink->lits.clear();
      sink.add_literal(n, true);
      sink.add_literal(i & ~Aig{1}, is_neg(i));
      sink.sink->add_clause();
    }
    // (i1 & ... & ik) -> n
    sink.sink->lits.clear();
    sink.add_literal(n, false);
    for (const Aig i : inputs) sink.add_literal(i & ~Aig{1}, !is_neg(i));
    sink.sink->add_clause();
    stack.pop_back();
  }
  const Aig rn = root & ~Aig{1};
  const auto lit = sink.label(rn);
  sink.result = is_neg(root) ? -lit : lit;
}

template <class Sink>
void AigManager::aig2cnf_ls(Aig root, Sink& sink) {
  const SopTable& table = get_sop_data();
  ParentMap& parents = parents_;
  std::vector<Aig>& stack = stack_;
  find_parents(stack, root, parents);
  const std::size_t n_nodes = parents.size();
  if constexpr (requires { sink.expect_labels(n_nodes); })
    sink.expect_labels(n_nodes);
  const std::size_t max_cuts = n_nodes <= 100000    ? 10
                               : n_nodes <= 500000  ? 8
                               : n_nodes <= 1000000 ? 5
                                                    : 4;
  CutMap cuts;
  cuts[true_edge].push_back(Cut{0xFFFF, 0, 0, {0, 0, 0, 0}});

  // Enumeration, children before parents.
  stack.clear();
  stack.push_back(root & ~Aig{1});
  while (!stack.empty()) {
    const Aig n = stack.back();
    if (cuts.find(n) != cuts.end()) {
      stack.pop_back();
      continue;
    }
    const Aig_* node = get_node(n);
    if (is_leaf(node) || sink.has_label(n)) {
      cuts[n].push_back(unit_cut(n));
      stack.pop_back();
      continue;
    }
    const Aig l = node->left & ~Aig{1}, r = node->right & ~Aig{1};
    bool pushed = false;
    if (cuts.find(l) == cuts.end()) {
      stack.push_back(l);
      pushed = true;
    }
    if (cuts.find(r) == cuts.end()) {
      stack.push_back(r);
      pushed = true;
    }
    if (pushed) continue;
    stack.pop_back();
    CutList list;
    list.reserve(max_cuts);
    list.push_back(unit_cut(n));
    // The children's lists stay in place while n's is built aside.
    const CutList& lc = cuts.find(l)->second;
    const CutList& rc = cuts.find(r)->second;
    const std::size_t ln = lc.size(), rn = rc.size();
    const bool nl = is_neg(node->left), nr = is_neg(node->right);
    bool full = false;
    for (std::size_t i = 0; i < ln && !full; ++i) {
      for (std::size_t j = 0; j < rn; ++j) {
        Cut m;
        if (!merge_cuts(lc[i], rc[j], m) || filter_cut(m, list)) continue;
        m.truth_table = cut_compute_truth_table(m, lc[i], nl, rc[j], nr);
        if (cut_minimize_support(m, true)) filter_cut(m, list);
        list.push_back(m);
        if (list.size() >= max_cuts) {
          full = true;
          break;
        }
      }
    }
    cuts[n] = std::move(list);
  }

  compute_best_cuts(stack, root, cuts, parents, table);
  std::vector<Aig> mapped;
  get_nodes_in_mapping(stack, root, cuts, parents, mapped);

  auto clause_start = [&](Aig p, bool neg) {
    sink.sink->lits.clear();
    sink.add_literal(p, neg);
  };
  for (std::size_t idx = mapped.size(); idx-- > 0;) {
    const Aig p = mapped[idx];
    if (sink.has_label(p)) continue;
    sink.set_label(p);
    const Cut& c = cuts.find(p)->second.front();
    if (c.size == 0) {
      clause_start(p, c.truth_table == 0);
      sink.sink->add_clause();
      continue;
    }
    // Each cube of the cover of ~f implies ~p, each cube of f implies p.
    for (int group = 0; group < 2; ++group) {
      const std::uint16_t t = group == 0
                                  ? static_cast<std::uint16_t>(~c.truth_table)
                                  : c.truth_table;
      for (unsigned char code : table[t]) {
        clause_start(p, group == 0);
        unsigned v = code;
        for (int k = 3; k >= 0; --k) {
          const unsigned d = v % 3;
          v /= 3;
          if (d == 2) continue;
          if (!sink.has_label(c.leaves[k])) sink.set_label(c.leaves[k]);
          sink.add_literal(c.leaves[k], d == 1);
        }
        sink.sink->add_clause();
      }
    }
  }
  const Aig rn = root & ~Aig{1};
  if (!sink.has_label(rn)) {
    sink.set_label(rn);
    // The constant node is fixed to true.
    if (rn == true_edge) {
      clause_start(rn, false);
      sink.sink->add_clause();
    }
  }
  const auto lit = sink.label(rn);
  sink.result = is_neg(root) ? -lit : lit;
}

}  // namespace drvk
