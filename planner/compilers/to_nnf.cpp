#include "planner/compilers/to_nnf.h"

#include <array>
#include <vector>

#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/types.h"

namespace vesko::model {

namespace {

enum class Shape { kNot, kAnd, kOr, kImply, kIff, kAtom };

// Equalities count as equivalences when their first operand is Boolean.
bool is_boolean_term(const ExpressionFactory& f, Node* e) {
  if (f.is_fluent_reference(e))
    return f.get_fluent_from_reference(e)->type()->is_boolean();
  if (f.is_constant_reference(e))
    return f.get_constant_from_reference(e)->type()->is_boolean();
  return f.is_boolean_constant(e);
}

Shape shape_of(const ExpressionFactory& f, Node* e) {
  if (f.is_not(e)) return Shape::kNot;
  if (f.is_and(e)) return Shape::kAnd;
  if (f.is_or(e)) return Shape::kOr;
  if (f.is_imply(e)) return Shape::kImply;
  if (f.is_iff(e)) return Shape::kIff;
  if (f.is_equals(e) && e->arity() == 2 && is_boolean_term(f, e->child(0)))
    return Shape::kIff;
  return Shape::kAtom;
}

// Results per node, one slot per polarity (index 1 positive): an open
// addressing table keyed by node id, so that a conversion allocates only
// when the table grows.
class Memo {
 public:
  Memo() : slots_(64) {}

  std::array<Node*, 2>& operator[](Node* key) {
    if (4 * (size_ + 1) > 3 * slots_.size()) grow();
    Slot& s = find(key);
    if (s.key == nullptr) {
      s.key = key;
      ++size_;
    }
    return s.values;
  }
  std::array<Node*, 2>& at(Node* key) { return find(key).values; }

 private:
  struct Slot {
    Node* key = nullptr;
    std::array<Node*, 2> values{nullptr, nullptr};
  };

  Slot& find(Node* key) {
    const std::size_t mask = slots_.size() - 1;
    // Fibonacci hashing: the top bits of the product are the mixed ones.
    std::size_t i = (key->id() * 0x9E3779B97F4A7C15ull) >> shift_;
    while (slots_[i].key != nullptr && slots_[i].key != key) i = (i + 1) & mask;
    return slots_[i];
  }
  void grow() {
    --shift_;
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.key != nullptr) find(s.key) = s;
  }

  std::vector<Slot> slots_;
  unsigned shift_ = 64 - 6;  // 64 - log2(slots_.size())
  std::size_t size_ = 0;
};

class Converter {
 public:
  explicit Converter(ExpressionFactory& f) : f_(f) {}

  Node* run(Node* root, bool positive) {
    push(root, positive);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (!top.expanded) {
        // A pair queued twice before it was converted: done once already.
        if (slot(top.node, top.positive) != nullptr) {
          stack_.pop_back();
          continue;
        }
        top.expanded = true;
        if (expand(top.node, top.positive, top.shape)) continue;
      }
      const Frame done = top;
      stack_.pop_back();
      slot(done.node, done.positive) =
          build(done.node, done.positive, done.shape);
    }
    return slot(root, positive);
  }

 private:
  struct Frame {
    Node* node;
    bool positive;
    bool expanded;
    Shape shape;
  };

  Node*& slot(Node* e, bool positive) { return memo_[e][positive ? 1 : 0]; }
  Node* result(Node* e, bool positive) { return memo_.at(e)[positive ? 1 : 0]; }

  // Queues `e` unless it is converted already or queued.
  void push(Node* e, bool positive) {
    Node*& s = slot(e, positive);
    if (s != nullptr) return;
    const Shape shape = shape_of(f_, e);
    if (shape == Shape::kAtom) {
      s = positive ? e : f_.make_not(e);
      return;
    }
    stack_.push_back({e, positive, false, shape});
  }

  // Queues the operands that `e` needs; false when all are ready. Operands
  // are pushed last first, so they are converted in operand order.
  bool expand(Node* e, bool positive, Shape shape) {
    const std::size_t before = stack_.size();
    switch (shape) {
      case Shape::kNot:
        push(e->child(0), !positive);
        break;
      case Shape::kAnd:
      case Shape::kOr:
        for (std::size_t i = e->arity(); i-- > 0;) push(e->child(i), positive);
        break;
      case Shape::kImply:
        push(e->child(1), positive);
        push(e->child(0), !positive);
        break;
      case Shape::kIff:
        for (Node* c : {e->child(1), e->child(0)}) {
          push(c, false);
          push(c, true);
        }
        break;
      case Shape::kAtom:
        break;
    }
    return stack_.size() != before;
  }

  Node* build(Node* e, bool positive, Shape shape) {
    switch (shape) {
      case Shape::kNot:
        return result(e->child(0), !positive);
      case Shape::kAnd:
      case Shape::kOr: {
        std::vector<Node*> ops;
        ops.reserve(e->arity());
        for (Node* c : *e) ops.push_back(result(c, positive));
        return (shape == Shape::kAnd) == positive ? f_.make_and(ops)
                                                  : f_.make_or(ops);
      }
      case Shape::kImply:
        return positive ? f_.make_or(result(e->child(0), false),
                                     result(e->child(1), true))
                        : f_.make_and(result(e->child(0), true),
                                      result(e->child(1), false));
      case Shape::kIff: {
        Node* a = e->child(0);
        Node* b = e->child(1);
        return f_.make_or(f_.make_and(result(a, true), result(b, positive)),
                          f_.make_and(result(a, false), result(b, !positive)));
      }
      case Shape::kAtom:
        break;
    }
    return e;
  }

  ExpressionFactory& f_;
  Memo memo_;
  std::vector<Frame> stack_;
};

// Whether `e` is conjunctions and disjunctions over atoms and negated atoms:
// the walk would make each of its nodes again from the same operands, so
// it is its own normal form.
bool in_normal_form(const ExpressionFactory& f, Node* e) {
  static thread_local std::vector<Node*> stack;
  stack.assign(1, e);
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    switch (shape_of(f, n)) {
      case Shape::kAnd:
      case Shape::kOr:
        stack.insert(stack.end(), n->begin(), n->end());
        break;
      case Shape::kNot:
        if (shape_of(f, n->child(0)) != Shape::kAtom) return false;
        break;
      case Shape::kAtom:
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

Node* ToNNF::recursive_conversion(Node* e, bool positive) const {
  ExpressionFactory& f = env_.expression_factory();
  // An atom converts as the walk would convert it, without its table.
  if (shape_of(f, e) == Shape::kAtom) return positive ? e : f.make_not(e);
  if (positive && in_normal_form(f, e)) return e;
  return Converter(f).run(e, positive);
}

}  // namespace vesko::model
