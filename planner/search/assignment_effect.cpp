/*
 * Extracts fluent assignments from effect expressions and rewrites boolean expressions so that
 * negation stands only in front of atoms. The two parts are independent; the second carries a
 * polarity flag down the expression and caches results per node and polarity.
 */
#include "planner/search/assignment_effect.h"

#include <unordered_map>

#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"

namespace vesko::search {

// Null means the expression is no fluent effect: either no assignment, or one that sets the
// duration. An assignment to any other target throws, as does one over an interval that is not a
// point.
std::shared_ptr<AssignmentEffect> effect_of(
    model::ExpressionFactory& f, Node* e,
    std::shared_ptr<model::ActionImpl> action) {
  Node* x = e;
  Node* time = nullptr;
  if (f.is_temporal_expression(e)) {
    x = e->child(1);
    if (!f.is_assign(x) || f.is_duration_anchor(x->child(0))) return nullptr;
    Node* interval = e->child(0);
    if (!f.is_point_interval(interval))
      throw InternalError("Found an effect over a non-punctual interval");
    time = interval->child(0);
  } else {
    if (!f.is_assign(e) || f.is_duration_anchor(e->child(0))) return nullptr;
    // An assignment without a time takes effect at the start.
    time = f.make_start_anchor();
  }
  Node* target = x->child(0);
  if (!f.is_fluent_reference(target))
    throw InternalError("Found an unknown effect kind: ")
        << print_expression(e);
  return std::make_shared<AssignmentEffect>(AssignmentEffect{
      time, f.get_fluent_from_reference(target), x->child(1), std::move(action),
      std::vector<Node*>(target->begin(), target->end())});
}

namespace {

class Nnf {
 public:
  explicit Nnf(model::ExpressionFactory& f) : f_(f) {}

  // Gives the form of `e`, or of its negation when `negated` is set.
  Node* convert(Node* e, bool negated) {
    auto key = std::make_pair(e, negated);
    auto it = memo_.find(key);
    if (it != memo_.end()) return it->second;
    Node* r = compute(e, negated);
    // Without the memo, nested equivalences would double the work at each level, since each
    // converts its children in both polarities.
    memo_.emplace(key, r);
    return r;
  }

 private:
  struct KeyHash {
    std::size_t operator()(const std::pair<Node*, bool>& k) const {
      // Doubling leaves the low bit for the polarity, so both forms of one node hash differently.
      return std::hash<Node*>()(k.first) * 2 + k.second;
    }
  };

  std::vector<Node*> children(Node* e, bool negated) {
    std::vector<Node*> out;
    for (Node* c : *e) out.push_back(convert(c, negated));
    return out;
  }

  Node* compute(Node* e, bool negated) {
    if (f_.is_not(e)) return convert(e->child(0), !negated);
    if (f_.is_and(e) || f_.is_or(e)) {
      // Negation swaps the connective and passes on to the children: not (a and b) becomes (not a)
      // or (not b).
      bool conjunction = f_.is_and(e) != negated;
      std::vector<Node*> ops = children(e, negated);
      return conjunction ? f_.make_and(ops) : f_.make_or(ops);
    }
    if (f_.is_imply(e)) {
      Node* a = convert(e->child(0), !negated);
      Node* b = convert(e->child(1), negated);
      // not(a -> b) is a and not b.
      return negated ? f_.make_and(convert(e->child(0), false), b)
                     : f_.make_or(a, b);
    }
    if (f_.is_iff(e)) {
      Node* a = convert(e->child(0), false);
      Node* b = convert(e->child(1), false);
      Node* na = convert(e->child(0), true);
      Node* nb = convert(e->child(1), true);
      return negated ? f_.make_or(f_.make_and(a, nb), f_.make_and(na, b))
                     : f_.make_or(f_.make_and(a, b), f_.make_and(na, nb));
    }
    if (f_.is_boolean_constant(e) && negated)
      return f_.make_boolean_constant(!f_.get_boolean_constant(e));
    // Anything else is an atom; its children are not visited.
    return negated ? f_.make_not(e) : e;
  }

  model::ExpressionFactory& f_;
  std::unordered_map<std::pair<Node*, bool>, Node*, KeyHash> memo_;
};

}  // namespace

Node* negation_normal_form(model::ExpressionFactory& factory, Node* e) {
  // The memo lasts for this one conversion.
  return Nnf(factory).convert(e, false);
}

}  // namespace vesko::search
