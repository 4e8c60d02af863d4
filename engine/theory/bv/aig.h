#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "engine/terms/hashtable.h"

namespace drvk {

// An and-inverter graph: input variables and two-input AND nodes,
// hash-consed so that structurally equal nodes exist once, with negation on
// the edges. An edge is the address of a node record with bit 0 as the
// complement mark; 0 is never an edge. Every AND passes three levels of
// local rewriting before it is hashed. The graph only grows; edges stay
// valid for the manager's lifetime. One thread.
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

  Aig aig_true() const { return true_edge_; }
  Aig aig_false() const { return false_edge_; }
  static Aig aig_not(Aig e) { return e ^ 1; }
  // The leaf of variable `index`; index 0 is the constant node (TRUE).
  Aig aig_var(int index);
  Aig aig_and(Aig a, Aig b);
  // Hash-consing without rewriting; children ordered by node id.
  Aig aig_nosimpl_and(Aig a, Aig b);
  Aig aig_ite(Aig c, Aig t, Aig e);
  Aig aig_iff(Aig a, Aig b);

  static const Aig_* get_node(Aig e) {
    return reinterpret_cast<const Aig_*>(e & ~std::uint64_t{1});
  }
  static bool is_neg(Aig e) { return (e & 1) != 0; }
  static bool is_leaf(const Aig_* n) { return n->right == 0; }

  // Splits `e` into its mark and node and the node's two children (edge,
  // node, mark each). For a leaf the left triple describes `e` itself and
  // the right one is 0, null, false.
  static void aig_get_components(Aig e, bool* neg, const Aig_** node,
                                 Aig* left_edge, const Aig_** left_node,
                                 bool* left_neg, Aig* right_edge,
                                 const Aig_** right_node, bool* right_neg);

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

  std::size_t get_num_nodes() const { return store_.size(); }

 private:
  static Aig edge_of(const Aig_* n) { return reinterpret_cast<Aig>(n); }

  AigStore store_;
  std::uint64_t next_id_ = 1;
  Aig true_edge_;
  Aig false_edge_;
};

}  // namespace drvk
