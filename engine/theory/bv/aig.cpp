// And-inverter graph with structural hashing and three-level rewriting.
//
// Level 1 handles constants and repeated operands, level 2 the two-level
// rules (contradiction, subsumption, idempotence, resolution), level 3
// substitutes an operand by the complement of one of its children when the
// other operand makes the remaining child redundant; level 3 always shrinks
// an operand, so `aig_and` loops over the levels until one answers.
// Children are ordered by node id, so the commuted AND finds the same
// record.
#include "engine/theory/bv/aig.h"

#include <ostream>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace drvk {

// The constant is the first record and gets id 1, so TRUE is edge 2 and FALSE, its complement,
// edge 3. Its key (0, 0) is also that of aig_var(0), which therefore returns true_edge.
AigManager::AigManager() {
  const Aig_* c = insert(Aig_{0, 0, 0});
  true_edge = edge_of(c);
  false_edge = aig_not(true_edge);
}

// The id in `r` is ignored, since lookup compares children only. A new record takes next_id and
// the same position in nodes_, which starts with one unused entry; the two must advance together,
// or get_node would return another node. nodes_ holds addresses of stored records, so these must
// stay put while the store grows.
const AigManager::Aig_* AigManager::insert(const Aig_& r) {
  auto res = store.insert(Aig_{0, r.left, r.right});
  if (res.second) {
    res.first->id = next_id++;
    nodes_.push_back(&*res.first);
  }
  return &*res.first;
}

AigManager::Aig AigManager::aig_var(int index) {
  // Sign extension keeps negative indices distinct: -1 becomes 64 one bits, and aig2str gets it
  // back from the low 32.
  const auto left =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(index));
  return edge_of(insert(Aig_{0, left, 0}));
}

AigManager::Aig AigManager::aig_nosimpl_and(Aig a, Aig b) {
  if (get_id(b) < get_id(a)) std::swap(a, b);
  return edge_of(insert(Aig_{0, a, b}));
}

// The tests of `r` rely on 0 not being an edge. After a level 3 step the changed pair starts again
// at level 1. For a = x & y and b = ~a, level 3 turns b into ~x, and level 2 of the next round
// finds the contradiction and returns FALSE.
AigManager::Aig AigManager::aig_and(Aig a, Aig b) {
  for (;;) {
    if (Aig r = simplify_1(a, b)) return r;
    if (Aig r = simplify_2(a, b)) return r;
    if (!simplify_3(a, b)) return aig_nosimpl_and(a, b);
  }
}

// Builds (c & t) | (~c & e) by De Morgan. With t TRUE and e FALSE, x is FALSE and y is c, so the
// result folds back to c without a new node.
AigManager::Aig AigManager::aig_ite(Aig c, Aig t, Aig e) {
  const Aig x = aig_and(aig_not(c), e);
  const Aig y = aig_and(c, t);
  return aig_not(aig_and(aig_not(y), aig_not(x)));
}

// For a == b the terms x and y become ~a and a; their complements contradict each other, so the
// result is TRUE.
AigManager::Aig AigManager::aig_iff(Aig a, Aig b) {
  const Aig x = aig_and(aig_not(a), aig_not(b));
  const Aig y = aig_and(a, b);
  return aig_not(aig_and(aig_not(y), aig_not(x)));
}

void AigManager::aig_get_components(Aig e, bool* neg, const Aig_** node,
                                    Aig* left_edge, const Aig_** left_node,
                                    bool* left_neg, Aig* right_edge,
                                    const Aig_** right_node,
                                    bool* right_neg) const {
  const Aig_* n = get_node(e);
  *neg = is_neg(e);
  *node = n;
  // A leaf's `left` is a variable index, not an edge, so it must not reach get_node.
  if (is_leaf(n)) {
    *left_edge = e;
    *left_node = n;
    *left_neg = *neg;
    *right_edge = 0;
    *right_node = nullptr;
    *right_neg = false;
  } else {
    *left_edge = n->left;
    *left_node = get_node(n->left);
    *left_neg = is_neg(n->left);
    *right_edge = n->right;
    *right_node = get_node(n->right);
    *right_neg = is_neg(n->right);
  }
}

AigManager::Aig AigManager::simplify_1(Aig a, Aig b) const {
  // Levels 2 and 3 do not look for equal operands; without this test a & a would be hashed as a
  // node of its own.
  if (a == b) return b;
  if (a == false_edge || b == false_edge) return false_edge;
  if (a == true_edge) return b;
  if (b == true_edge) return a;
  return 0;
}

namespace {

// The operand view of the rewriting rules: mark, leaf flag and children.
struct Operand {
  std::uint64_t e, x, y;
  bool neg, leaf;
  Operand(const AigManager& m, std::uint64_t edge) : e(edge) {
    const auto* n = m.get_node(edge);
    neg = AigManager::is_neg(edge);
    leaf = AigManager::is_leaf(n);
    // Edges start at 2, so neither 0 nor its complement 1 matches an operand. Two leaves would
    // still match each other as 0 == 0, so rules that compare children with children test `leaf`
    // first.
    x = leaf ? 0 : n->left;
    y = leaf ? 0 : n->right;
  }
};

inline std::uint64_t neg_of(std::uint64_t e) { return e ^ 1; }

}  // namespace

AigManager::Aig AigManager::simplify_2(Aig ea, Aig eb) const {
  const Operand a(*this, ea), b(*this, eb);
  // x, y: children of a; u, v: children of b.
  const Aig x = a.x, y = a.y, u = b.x, v = b.y;
  if (!a.neg) {
    // a and ~a (a = x & y and b = ~x) -> false
    if (a.leaf ? ea == neg_of(eb) : (x == neg_of(eb) || y == neg_of(eb))) {
      return false_edge;
    }
    if (b.neg) {
      if (!a.leaf && !b.leaf &&
          (u == neg_of(x) || u == neg_of(y) || v == neg_of(x) ||
           v == neg_of(y))) {
        return ea;  // (x & y) & ~(~x & v) -> x & y
      }
      if (a.leaf && !b.leaf && (u == neg_of(ea) || v == neg_of(ea))) {
        return ea;  // a & ~(~a & v) -> a
      }
      if (!a.leaf && (x == eb || y == eb)) return ea;  // (x & b) & b
      return 0;
    }
  } else if (b.neg) {
    if (a.leaf || b.leaf) return 0;
    // ~(x & y) & ~(x & ~y) -> ~x
    if (u == x && v == neg_of(y)) return neg_of(x);
    // Children are sorted by id, so the shared child may stand on either side; these tests cover
    // the other orders of the same resolution.
    if (v == x && u == neg_of(y)) return neg_of(x);
    if (v == neg_of(x) && u == y) return neg_of(y);
    if (u == neg_of(x) && v == y) return neg_of(y);
    return 0;
  }
  // b is positive.
  if (b.leaf ? eb == neg_of(ea) : (u == neg_of(ea) || v == neg_of(ea))) {
    return false_edge;
  }
  if (a.neg) {
    if (b.leaf) {
      // ~(~b & y) & b -> b: b makes the inner AND false.
      if (!a.leaf && (x == neg_of(eb) || y == neg_of(eb))) return eb;
      return 0;
    }
    // b = u & v falsifies a child of a, so ~(x & y) holds whenever b does.
    if (!a.leaf && (x == neg_of(u) || x == neg_of(v) || y == neg_of(u) ||
                    y == neg_of(v))) {
      return eb;
    }
    if (u == ea || v == ea) return eb;
    return 0;
  }
  if (!a.leaf && !b.leaf &&
      (x == neg_of(u) || x == neg_of(v) || y == neg_of(u) || y == neg_of(v))) {
    return false_edge;
  }
  if (!a.leaf && (x == eb || y == eb)) return ea;
  if (!b.leaf && (u == ea || v == ea)) return eb;
  return 0;
}

// True means that one operand was replaced and the pair must be tried again; on false both are
// unchanged.
bool AigManager::simplify_3(Aig& ea, Aig& eb) const {
  const Operand a(*this, ea), b(*this, eb);
  const Aig x = a.x, y = a.y, u = b.x, v = b.y;
  if (a.neg && !a.leaf) {
    // ~(x & y) & y -> ~x & y
    if (y == eb) {
      ea = neg_of(x);
      return true;
    }
    if (x == eb) {
      ea = neg_of(y);
      return true;
    }
    if (!b.neg) {
      if (b.leaf) return false;
      // ~(x & y) & (y & v) -> ~x & (y & v), since b implies y.
      if (y == u || y == v) {
        ea = neg_of(x);
        return true;
      }
      if (x == u || x == v) {
        ea = neg_of(y);
        return true;
      }
      return false;
    }
  } else if (!b.neg) {
    return false;
  }
  if (b.leaf) return false;
  // The mirrored rules, with b the negated AND: a & ~(u & a) -> a & ~u. They also apply when a is
  // negated.
  if (v == ea) {
    eb = neg_of(u);
    return true;
  }
  if (u == ea) {
    eb = neg_of(v);
    return true;
  }
  if (a.neg || a.leaf) return false;
  if (v == x || v == y) {
    eb = neg_of(u);
    return true;
  }
  if (u == x || u == y) {
    eb = neg_of(v);
    return true;
  }
  return false;
}

std::string AigManager::aig2str(Aig e) const {
  std::ostringstream out;
  // Explicit stack of pending texts: an edge to print, or a literal string.
  struct Item {
    Aig e;
    const char* text;
  };
  // Parts are pushed in reverse, so that they pop in print order: the complement of v1 & v2 gives
  // "(not (and v1 v2))". The constant prints as v0.
  std::vector<Item> stack{{e, nullptr}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    if (it.text != nullptr) {
      out << it.text;
      continue;
    }
    const Aig_* n = get_node(it.e);
    if (is_neg(it.e)) {
      out << "(not ";
      stack.push_back({0, ")"});
      stack.push_back({it.e ^ 1, nullptr});
    } else if (is_leaf(n)) {
      out << 'v' << static_cast<std::int32_t>(n->left & 0xffffffffu);
    } else {
      out << "(and ";
      stack.push_back({0, ")"});
      stack.push_back({n->right, nullptr});
      stack.push_back({0, " "});
      stack.push_back({n->left, nullptr});
    }
  }
  return out.str();
}

// Numbers nodes in post-order, right child first. For v1 & v2, v2 gets 1, v1 gets 2 and the AND 3,
// which gives the header "aag 3 2 0 1 1", inputs 2 and 4, output 6 and the gate "6 4 2".
void AigManager::aig2aiger(Aig e, std::ostream& out) const {
  const Aig_* constant = get_node(true_edge);
  std::unordered_map<const Aig_*, std::uint64_t> number;
  std::vector<const Aig_*> inputs, ands;
  std::vector<const Aig_*> stack{get_node(e)};
  std::uint64_t next = 1;
  while (!stack.empty()) {
    const Aig_* n = stack.back();
    // A shared node can be on the stack more than once; later copies are dropped here.
    if (n == constant || number.count(n) != 0) {
      stack.pop_back();
      continue;
    }
    if (is_leaf(n)) {
      stack.pop_back();
      inputs.push_back(n);
      number[n] = next++;
      continue;
    }
    const Aig_* l = get_node(n->left);
    const Aig_* r = get_node(n->right);
    const bool l_done = l == constant || number.count(l) != 0;
    const bool r_done = r == constant || number.count(r) != 0;
    if (!l_done) stack.push_back(l);
    if (!r_done) stack.push_back(r);
    // An AND stays on the stack until both children have numbers, so `ands` lists children before
    // their parents.
    if (l_done && r_done) {
      stack.pop_back();
      ands.push_back(n);
      number[n] = next++;
    }
  }
  auto lit = [&](Aig edge) -> std::uint64_t {
    const Aig_* n = get_node(edge);
    // AIGER's literal 0 is false, while the node here is TRUE, so the unmarked edge becomes 1.
    if (n == constant) return is_neg(edge) ? 0 : 1;
    return 2 * number[n] + (is_neg(edge) ? 1 : 0);
  };
  out << "aag " << number.size() << ' ' << inputs.size() << " 0 1 "
      << ands.size() << '\n';
  for (const Aig_* n : inputs) out << 2 * number[n] << '\n';
  out << lit(e) << '\n';
  for (const Aig_* n : ands) {
    out << 2 * number[n] << ' ' << lit(n->left) << ' ' << lit(n->right) << '\n';
  }
}

}  // namespace drvk
