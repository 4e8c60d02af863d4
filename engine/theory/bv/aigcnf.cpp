// Cut enumeration, cut choice and the cover table of the cut-based
// conversion.
//
// Cuts hold at most four leaves, so a cut's function is a 16-bit truth
// table; moving a variable between positions is a chain of adjacent
// exchanges, each three masks and two shifts. The cost of a cut is the
// number of clauses its covers produce (ten per cube) plus, for every leaf,
// the leaf's own cost shared among its parents, so logic that many nodes
// use is paid for once.
#include "engine/terms/sort.h"
#include "engine/theory/bv/aig.h"

namespace drvk {

namespace {

using Cut = AigManager::Cut;

// Exchanges variables k and k + 1 of a truth table.
std::uint16_t swap_adjacent(std::uint16_t t, int k) {
  // Rows where both variables agree stay, and the other two rows of each group trade places. For k
  // = 0, 0xAAAA (variable 0) becomes 0xCCCC (variable 1). k must be 0 to 2.
  switch (k) {
    case 0:
      return (t & 0x9999) | ((t << 1) & 0x4444) | ((t >> 1) & 0x2222);
    case 1:
      return (t & 0xC3C3) | ((t << 2) & 0x3030) | ((t >> 2) & 0x0C0C);
    default:
      return (t & 0xF00F) | ((t << 4) & 0x0F00) | ((t >> 4) & 0x00F0);
  }
}

bool depends_on(std::uint16_t t, int k) {
  // Compares the half of the table where variable k is 0 with the half where it is 1, shifted into
  // line. 0xAAAA depends on variable 0 (0 against 0x5555) but not on variable 1 (0x2222 on both
  // sides).
  switch (k) {
    case 0:
      return (t & 0x5555) != ((t & 0xAAAA) >> 1);
    case 1:
      return (t & 0x3333) != ((t & 0xCCCC) >> 2);
    case 2:
      return (t & 0x0F0F) != ((t & 0xF0F0) >> 4);
    default:
      return (t & 0x00FF) != ((t & 0xFF00) >> 8);
  }
}

bool contains(const Cut& c, std::uint64_t leaf) {
  for (int i = 0; i < c.size; ++i)
    if (c.leaves[i] == leaf) return true;
  return false;
}

// Every leaf of `small` is a leaf of `big`.
bool leaves_subset(const Cut& small, const Cut& big) {
  for (int i = 0; i < small.size; ++i)
    if (!contains(big, small.leaves[i])) return false;
  return true;
}

// `c`'s table over the leaves of `out`, which include c's leaves.
std::uint16_t expand(const Cut& out, const Cut& c, std::uint16_t t) {
  int pos[4];
  // One forward pass suffices because both leaf lists decrease in id. A leaf of `c` missing from
  // `out` would send k past the end.
  for (int j = 0, k = 0; j < c.size; ++j) {
    while (out.leaves[k] != c.leaves[j]) ++k;
    pos[j] = k;
  }
  // The highest variable moves first, so each one passes only through vacant positions. With c
  // over {9, 4} and out over {9, 7, 4}, variable 1 moves to position 2 and 0x8888 becomes 0xA0A0.
  for (int j = c.size; j-- > 0;)
    for (int k = j; k < pos[j]; ++k) t = swap_adjacent(t, k);
  return t;
}

}  // namespace

AigManager::~AigManager() = default;

void AigManager::find_parents(std::vector<Aig>& stack, Aig root,
                              ParentMap& parents) {
  NodeMap<char>& visited = visited_;
  visited.reset(nodes_.size());
  parents.reset(nodes_.size());
  stack.clear();
  stack.push_back(root);
  // Creates the root's entry. No node in its cone has it as a child, so the count stays 0.
  parents[root] = 0;
  while (!stack.empty()) {
    // Dropping the mark makes an edge and its complement count as one node.
    const Aig n = stack.back() & ~Aig{1};
    stack.pop_back();
    // Expanding a node once keeps its two child slots from being counted again for each path that
    // reaches it.
    if (!visited.insert(n)) continue;
    const Aig_* node = get_node(n);
    if (is_leaf(node)) continue;
    stack.push_back(node->left);
    stack.push_back(node->right);
    ++parents[node->left];
    ++parents[node->right];
  }
}

void AigManager::cnf_init_sop_data(SopTable& table) {
  unsigned char reverse[256];
  // 255 marks characters that stand for no cube code.
  for (unsigned char& r : reverse) r = 255;
  for (unsigned v = 0; v < 81; ++v)
    reverse[static_cast<unsigned char>(aigsopdata::translation_table[v])] =
        static_cast<unsigned char>(v);
  if (table.capacity() < 65600) table.reserve(65600);
  // Truth table 0 is constant false and has no cubes, so its empty entry is added here; the text
  // supplies the entries from 1 on.
  table.emplace_back();
  std::vector<unsigned char> current;
  // `current` is not cleared between pieces, so an entry may run from one piece into the next. A
  // space ends an entry, and a space straight after another gives an empty cover.
  for (const char* const* piece = aigsopdata::data; *piece != nullptr;
       ++piece) {
    for (const char* c = *piece; *c != '\0'; ++c) {
      if (*c == ' ') {
        table.push_back(current);
        current.clear();
      } else {
        current.push_back(reverse[static_cast<unsigned char>(*c)]);
      }
    }
  }
}

// The table never changes once unpacked, so every manager shares one:
// unpacking costs about as much as mapping a small cone. The cut choice
// reads only the cover sizes, kept in a table small enough for the cache.
const AigManager::SopTable& AigManager::get_sop_data() {
  if (sop_data == nullptr) {
    static const SopTable shared = [] {
      SopTable t;
      cnf_init_sop_data(t);
      return t;
    }();
    // Built from `shared`, so it must be initialised after it. Neither static changes afterwards,
    // which keeps the pointers stored below valid for every manager.
    static const std::vector<std::uint8_t> sizes = [] {
      std::vector<std::uint8_t> n(shared.size());
      for (std::size_t t = 0; t < shared.size(); ++t)
        n[t] = static_cast<std::uint8_t>(shared[t].size());
      return n;
    }();
    sop_data = &shared;
    sop_sizes_ = sizes.data();
  }
  return *sop_data;
}

// Forms the union of two leaf sets, or returns false when it exceeds four leaves. The table in
// `out` is not meaningful yet; it has to be computed with cut_compute_truth_table.
bool AigManager::merge_cuts(const Cut& a0, const Cut& b0, Cut& out) {
  const Cut& a = a0.size >= b0.size ? a0 : b0;
  const Cut& b = a0.size >= b0.size ? b0 : a0;
  // A full cut has no room for another leaf, so the other must lie within it. Signatures reject
  // most mismatches cheaply, but different leaves can share a bit, so the leaves are compared as
  // well.
  if (a.size == 4) {
    if (b.size == 4) {
      if (a.signature != b.signature) return false;
      for (int i = 0; i < 4; ++i)
        if (a.leaves[i] != b.leaves[i]) return false;
    } else if ((b.signature & ~a.signature) != 0 || !leaves_subset(b, a)) {
      return false;
    }
    out = a;
    return true;
  }
  int i = 0, j = 0, k = 0;
  // Merges two decreasing lists and takes a common leaf once: {9, 4} and {7, 4} give {9, 7, 4}.
  // The order must hold, as expand depends on it.
  while (i < a.size || j < b.size) {
    std::uint64_t next;
    if (j >= b.size ||
        (i < a.size && get_id(a.leaves[i]) > get_id(b.leaves[j]))) {
      next = a.leaves[i++];
    } else if (i >= a.size || get_id(b.leaves[j]) > get_id(a.leaves[i])) {
      next = b.leaves[j++];
    } else {
      next = a.leaves[i++];
      ++j;
    }
    // This would be a fifth leaf. `out` is already partly written, so a caller must not use it
    // after false.
    if (k == 4) return false;
    out.leaves[k++] = next;
  }
  out.size = static_cast<std::int16_t>(k);
  out.signature = a.signature | b.signature;
  out.truth_table = 0;
  return true;
}

std::uint16_t AigManager::cut_compute_truth_table(const Cut& out, const Cut& c0,
                                                  bool neg0, const Cut& c1,
                                                  bool neg1) {
  // A complemented child edge inverts the whole table before it is spread over the leaves of
  // `out`, where the two tables are ANDed row by row.
  const std::uint16_t t0 =
      neg0 ? static_cast<std::uint16_t>(~c0.truth_table) : c0.truth_table;
  const std::uint16_t t1 =
      neg1 ? static_cast<std::uint16_t>(~c1.truth_table) : c1.truth_table;
  return expand(out, c0, t0) & expand(out, c1, t1);
}

// Drops leaves that the function does not depend on; true means the cut changed.
bool AigManager::cut_minimize_support(Cut& cut, bool allow_empty) {
  bool dep[4];
  int kept = 0;
  for (int k = 0; k < cut.size; ++k) {
    dep[k] = depends_on(cut.truth_table, k);
    if (dep[k]) ++kept;
  }
  if (kept == cut.size) return false;
  // A constant function keeps its leaves unless the caller accepts a cut of size 0.
  if (kept == 0 && !allow_empty) return false;
  std::uint16_t t = cut.truth_table;
  int free_pos = 0;
  std::uint32_t sig = 0;
  for (int k = 0; k < cut.size; ++k) {
    if (!dep[k]) continue;
    // The positions passed over belong to dropped variables, so the kept leaves stay in decreasing
    // order. 0xA0A0 over {9, 7, 4} ignores leaf 7 and becomes 0x8888 over {9, 4}.
    for (int p = k; p > free_pos; --p) t = swap_adjacent(t, p - 1);
    cut.leaves[free_pos] = cut.leaves[k];
    sig |= std::uint32_t{1} << (cut.leaves[free_pos] % 32);
    ++free_pos;
  }
  cut.truth_table = t;
  cut.size = static_cast<std::int16_t>(kept);
  cut.signature = sig;
  return true;
}

// True means that a listed cut already uses a subset of c's leaves, which makes `c` redundant.
// Along the way, listed cuts that strictly contain c's leaves are removed; `c` itself is not
// added.
bool AigManager::filter_cut(const Cut& c, CutList& list) {
  for (std::size_t i = 0; i < list.size();) {
    const Cut& d = list[i];
    if (d.size <= c.size && (d.signature & ~c.signature) == 0) {
      if (d.size == 0 || leaves_subset(d, c)) return true;
    } else if (d.size > c.size && (c.signature & ~d.signature) == 0 &&
               leaves_subset(c, d)) {
      // The last cut fills the gap, so `i` stays put to examine it too. The list order is not
      // preserved.
      list[i] = list.back();
      list.pop_back();
      continue;
    }
    ++i;
  }
  return false;
}

// Costs the cone bottom-up and swaps the cheapest cut of each node into entry 0 of its list, where
// get_nodes_in_mapping reads it.
void AigManager::compute_best_cuts(std::vector<Aig>& stack, Aig root,
                                   CutMap& cuts, ParentMap& parents,
                                   const SopTable& table) {
  CostMap& costs = costs_;
  costs.reset(nodes_.size());
  // The compact sizes describe only the shared table; with another table the covers are measured
  // directly.
  const std::uint8_t* sizes = &table == sop_data ? sop_sizes_ : nullptr;
  stack.clear();
  stack.push_back(root & ~Aig{1});
  while (!stack.empty()) {
    const Aig n = stack.back();
    if (costs.contains(n)) {
      stack.pop_back();
      continue;
    }
    const Aig_* node = get_node(n);
    CutList& cl = cuts[n];
    const std::size_t count = cl.size();
    // A node whose list holds a single cut is treated like an input: it costs nothing and the walk
    // does not go below it.
    if (is_leaf(node) || count == 1) {
      costs[n] = 0;
      stack.pop_back();
      continue;
    }
    const Aig l = node->left & ~Aig{1}, r = node->right & ~Aig{1};
    bool pushed = false;
    if (!costs.contains(l)) {
      stack.push_back(l);
      pushed = true;
    }
    if (!costs.contains(r)) {
      stack.push_back(r);
      pushed = true;
    }
    // The node stays on the stack until both children have costs. Reading costs[leaf] too early
    // would create an entry of 0 and mark that node as done.
    if (pushed) continue;
    stack.pop_back();
    Cut* list = cl.data();
    auto cubes = [&](std::uint16_t t) -> std::uint32_t {
      return sizes != nullptr ? sizes[t] : table[t].size();
    };
    std::size_t best = 0;
    std::uint32_t best_cost = 0, best_shared = 0;
    // Entry 0 is not a candidate, so best == 0 can mean that nothing has been chosen yet.
    for (std::size_t i = 1; i < count; ++i) {
      const Cut& c = list[i];
      // One cube for the function and two for its complement cost 30.
      std::uint32_t cost =
          10 * (cubes(c.truth_table) +
                cubes(static_cast<std::uint16_t>(~c.truth_table)));
      std::uint32_t shared = 0;
      if (c.size == 0) {
        if (best == 0 || cost < best_cost) {
          best = i;
          best_cost = cost;
          best_shared = 0;
        }
        continue;
      }
      for (int k = 0; k < c.size; ++k) {
        const Aig leaf = c.leaves[k];
        const int refs = parents[leaf];
        shared += static_cast<std::uint32_t>(refs);
        const std::uint32_t lc = costs[leaf];
        // A leaf of cost 30 with three parents adds 10; the division rounds down. Zero references
        // would divide by zero, so the full cost is taken.
        cost += refs == 0 ? lc : lc / static_cast<std::uint32_t>(refs);
      }
      // On equal cost the cut whose leaves have more references in total wins.
      if (best == 0 || cost < best_cost ||
          (cost == best_cost && best_shared < shared)) {
        best = i;
        best_cost = cost;
        best_shared = shared;
      }
    }
    std::swap(list[0], list[best]);
    costs[n] = best_cost;
  }
}

// Collects the nodes that need clauses by stepping from each node straight to the leaves of its
// chosen cut; nodes inside a cut are skipped unless another cut uses them as a leaf.
void AigManager::get_nodes_in_mapping(std::vector<Aig>& stack, Aig root,
                                      CutMap& cuts, ParentMap& parents,
                                      std::vector<Aig>& out) {
  (void)parents;
  NodeMap<char>& visited = visited_;
  visited.reset(nodes_.size());
  stack.clear();
  stack.push_back(root & ~Aig{1});
  while (!stack.empty()) {
    const Aig n = stack.back();
    stack.pop_back();
    // Graph leaves need no definition. The visited test also ends the walk at a node whose chosen
    // cut is the node itself.
    if (is_leaf(get_node(n)) || !visited.insert(n)) continue;
    out.push_back(n);
    const Cut& c = cuts[n].front();
    for (int k = 0; k < c.size; ++k) stack.push_back(c.leaves[k]);
  }
  // Children have smaller ids than their parents, so decreasing order puts a node before the
  // leaves of its cut.
  sortimpl::sort(out.data(), out.size(), &AigManager::RevAigId_lt);
}

}  // namespace drvk
