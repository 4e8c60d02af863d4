#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/hashtable.h"

namespace drvk {

// An and-inverter graph: input variables and two-input AND nodes,
// hash-consed so that structurally equal nodes exist once, with negation on
// the edges. An edge is a node's id shifted left by one, with bit 0 as the
// complement mark; ids start at 1, so 0 is never an edge, and the low bits
// of edges vary from node to node (cut signatures hash them). Every AND passes
// three levels of local rewriting before it is hashed. The graph only grows;
// edges stay valid for the manager's lifetime. One thread.
class AigManager {
 public:
  using Aig = std::uint64_t;

  // A node record. An AND node keeps its children in `left` (the child with
  // the smaller id) and `right`; a leaf has `right` 0, and `left` holds a
  // variable's index (sign-extended) or 0 for the constant node.
  struct Aig_ {
    std::uint64_t id;
    std::uint64_t left;
    std::uint64_t right;
  };

  struct AigStore_HashEq {
    std::size_t operator()(const Aig_& a) const {
      return static_cast<std::size_t>((a.right << 32) + a.left);
    }
    bool operator()(const Aig_& a, const Aig_& b) const {
      return a.left == b.left && a.right == b.right;
    }
  };
  using AigStore = hsh::Hashtable<Aig_, hsh::GetKey_identity<Aig_>, Aig_,
                                  AigStore_HashEq, AigStore_HashEq>;

  AigManager();
  ~AigManager();
  AigManager(const AigManager&) = delete;
  AigManager& operator=(const AigManager&) = delete;

  Aig aig_true() const { return true_edge; }
  Aig aig_false() const { return false_edge; }
  static Aig aig_not(Aig e) { return e ^ 1; }
  // The leaf of variable `index`; index 0 is the constant node (TRUE).
  Aig aig_var(int index);
  Aig aig_and(Aig a, Aig b);
  // Hash-consing without rewriting; children ordered by node id.
  Aig aig_nosimpl_and(Aig a, Aig b);
  Aig aig_ite(Aig c, Aig t, Aig e);
  Aig aig_iff(Aig a, Aig b);

  const Aig_* get_node(Aig e) const { return nodes_[e >> 1]; }
  static std::uint64_t get_id(Aig e) { return e >> 1; }
  static bool is_neg(Aig e) { return (e & 1) != 0; }
  static bool is_leaf(const Aig_* n) { return n->right == 0; }

  // Splits `e` into its mark and node and the node's two children (edge,
  // node, mark each). For a leaf the left triple describes `e` itself and
  // the right one is 0, null, false.
  void aig_get_components(Aig e, bool* neg, const Aig_** node, Aig* left_edge,
                          const Aig_** left_node, bool* left_neg,
                          Aig* right_edge, const Aig_** right_node,
                          bool* right_neg) const;

  // Rewriting levels: 1 and 2 answer the result or 0; 3 replaces one
  // operand by the complement of one of its children and tells whether it
  // did.
  Aig simplify_1(Aig a, Aig b) const;
  Aig simplify_2(Aig a, Aig b) const;
  bool simplify_3(Aig& a, Aig& b) const;

  // Find-or-create of the record with `r`'s children.
  const Aig_* insert(const Aig_& r);

  // "(and l r)", "(not e)" and "v<index>"; shared nodes print at each use.
  std::string aig2str(Aig e) const;
  // The cone of `e` as ASCII AIGER text: every variable an input, `e` the
  // only output.
  void aig2aiger(Aig e, std::ostream& out) const;

  std::size_t get_num_nodes() const { return store.size(); }

  // ---- Conversion to clauses (aigcnf.h) ----
  //
  // Both conversions label every unlabelled node of the cone of `root`
  // through `sink`, emit the clauses that define the new labels and set
  // `sink.result` to the literal of `root`. A node labelled by an earlier
  // call is an input and is not clausified again. The sink offers
  // has_label(node), set_label(node), add_literal(node, negated),
  // label(node) (the literal of a labelled node), the target `sink` (a
  // bv::ClauseSink) and `result`.

  // One literal per gate: a maximal tree of uncomplemented, singly
  // referenced AND nodes is one multi-input AND.
  template <class Sink>
  void aig2cnf_tseitin(Aig root, Sink& sink);
  // Cut-based mapping: cuts of at most four leaves per node, one chosen per
  // node by the clauses it costs, each emitted through the sum-of-products
  // covers of its function and of the complement.
  template <class Sink>
  void aig2cnf_ls(Aig root, Sink& sink);

  // A cut: the function of a node over at most four leaf nodes. Bit i of
  // `truth_table` is the value when leaf k has bit k of i; the leaves are
  // node edges in strictly decreasing id; `signature` ORs 1 << (leaf mod 32)
  // for a quick inclusion test.
  struct Cut {
    std::uint16_t truth_table;
    std::int16_t size;
    std::uint32_t signature;
    std::uint64_t leaves[4];
  };
  using CutList = std::vector<Cut>;

  // A map from the nodes of one conversion to values, indexed by node id.
  // `reset` forgets every entry in constant time (a new stamp), so the
  // manager keeps its tables from one conversion to the next and a small
  // cone in a large graph costs only its own nodes.
  template <class T>
  class NodeMap {
   public:
    // Makes room for nodes with ids below `ids` and empties the map.
    void reset(std::size_t ids) {
      if (slots_.size() < ids) slots_.resize(ids);
      if (++epoch_ == 0) {
        for (Slot& s : slots_) s.stamp = 0;
        epoch_ = 1;
      }
      size_ = 0;
    }
    bool contains(Aig e) const { return slots_[e >> 1].stamp == epoch_; }
    T* find(Aig e) { return contains(e) ? &slots_[e >> 1].value : nullptr; }
    // The entry of `e`'s node, created with T() when missing.
    T& operator[](Aig e) {
      Slot& s = slots_[e >> 1];
      if (s.stamp != epoch_) {
        s.stamp = epoch_;
        s.value = T();
        ++size_;
      }
      return s.value;
    }
    // Adds `e`'s node; false when it was there.
    bool insert(Aig e) {
      const std::size_t before = size_;
      (*this)[e];
      return size_ != before;
    }
    std::size_t size() const { return size_; }

   private:
    struct Slot {
      std::uint32_t stamp = 0;
      T value{};
    };
    std::vector<Slot> slots_;
    std::uint32_t epoch_ = 0;
    std::size_t size_ = 0;
  };

  using CutMap = hsh::HashMap<Aig, CutList>;
  // Keyed by node; the root's entry stands for the root edge.
  using ParentMap = NodeMap<int>;
  using CostMap = NodeMap<std::uint32_t>;
  // Entry t: the cubes of a cover of the on-set of truth table t, one code
  // 27 d0 + 9 d1 + 3 d2 + d3 each (dk: 0 leaf k false, 1 true, 2 absent).
  using SopTable = std::vector<std::vector<unsigned char>>;

  // Counts for every node of the cone the AND child slots that refer to it;
  // the root's entry is 0.
  void find_parents(std::vector<Aig>& stack, Aig root, ParentMap& parents);
  static void cnf_init_sop_data(SopTable& table);
  // The cover table, unpacked on the first use in the process.
  const SopTable& get_sop_data();
  static bool merge_cuts(const Cut& a, const Cut& b, Cut& out);
  static std::uint16_t cut_compute_truth_table(const Cut& out, const Cut& c0,
                                               bool neg0, const Cut& c1,
                                               bool neg1);
  static bool cut_minimize_support(Cut& cut, bool allow_empty);
  static bool filter_cut(const Cut& cut, CutList& list);
  void compute_best_cuts(std::vector<Aig>& stack, Aig root, CutMap& cuts,
                         ParentMap& parents, const SopTable& table);
  void get_nodes_in_mapping(std::vector<Aig>& stack, Aig root, CutMap& cuts,
                            ParentMap& parents, std::vector<Aig>& out);
  // The cut of `node` over itself.
  static Cut unit_cut(Aig node) {
    return Cut{0xAAAA, 1, std::uint32_t{1} << (node % 32), {node, 0, 0, 0}};
  }
  // Decreasing node id.
  static bool RevAigId_lt(Aig a, Aig b) { return get_id(a) > get_id(b); }

 private:
  static Aig edge_of(const Aig_* n) { return n->id << 1; }

  AigStore store;
  // Records by id; entry 0 is unused.
  std::vector<const Aig_*> nodes_{nullptr};
  std::uint64_t next_id = 1;
  Aig true_edge;
  Aig false_edge;
  const SopTable* sop_data = nullptr;
  // The number of cubes of each entry of the cover table.
  const std::uint8_t* sop_sizes_ = nullptr;
  // Work tables of the conversions, kept between calls.
  ParentMap parents_;
  CostMap costs_;
  NodeMap<char> visited_;
  std::vector<Aig> stack_;
};

}  // namespace drvk

#include "engine/theory/bv/aigcnf.h"
