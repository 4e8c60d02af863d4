/*
 * Gives every expression node a value that is either an ordinary rewritten node or a map from
 * elements to membership conditions, built from the values already memoized for its children. Set
 * constants and references to replaced fluents or constants start the maps, and union,
 * intersection and difference combine them. Membership, subset, equality and assignment turn maps
 * back into a single ordinary node. An element missing from a map counts as false, so two operands
 * need not have the same keys. Apart from a set constant passed as an argument, a set where an
 * ordinary value is needed, or the reverse, raises InternalError.
 */
#include "planner/compilers/set_expressions.h"

#include "planner/compilers/finite_domain.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"

namespace vesko::model {

using Elements = std::unordered_map<Node*, Node*>;

ExpressionSetCompiler::ExpressionSetCompiler(
    Environment& env, const FluentReplacements& fluents,
    const ConstantReplacements& constants, const ProblemInstanceImpl& problem)
    : ExpressionWalker(env),
      simplifier_(env),
      fluent_map_(fluents),
      constant_map_(constants),
      problem_(problem) {}

ExpressionSetCompiler::~ExpressionSetCompiler() = default;

void ExpressionSetCompiler::unable(Node* e) const {
  throw InternalError("Set compiler is not able to handle this expression: ")
      << print_expression(e);
}

std::vector<Node*> ExpressionSetCompiler::arguments(Node* e) const {
  std::vector<Node*> args;
  args.reserve(e->arity());
  for (Node* c : *e) {
    // A null expression marks a child that came out as a set. The exception below tests the
    // original child, because a set-valued fluent has a null expression too and must still fail.
    Node* r = memoized_value(c).expression;
    // A set constant passed as a value (of a set-typed parameter) stays.
    if (r == nullptr && env_.expression_factory().is_set_constant(c)) r = c;
    if (r == nullptr) unable(e);  // a set where a value is expected
    args.push_back(r);
  }
  return args;
}

ExpressionForSet ExpressionSetCompiler::rebuild(Node* e) const {
  return leaf(env_.expression_factory().make_with_children(e, arguments(e)));
}

// Combines two operands at a time from the left, so a + b + c becomes (a + b) + c. A single
// operand is returned as itself and a node without children stays unchanged.
ExpressionForSet ExpressionSetCompiler::fold(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  const std::vector<Node*> args = arguments(e);
  if (args.empty()) return leaf(e);
  Node* r = args[0];
  for (std::size_t k = 1; k < args.size(); ++k)
    r = f.is_times(e) ? f.make_times(r, args[k]) : f.make_plus(r, args[k]);
  return leaf(r);
}

// The result refers into the memoized value of the child, so a caller that needs to change it
// works on a copy, as walk_union does.
const Elements& ExpressionSetCompiler::set_child(Node* e, std::size_t i) const {
  const ExpressionForSet& v = memoized_value(e->child(i));
  if (v.expression != nullptr) unable(e);
  return v.elements;
}

Node* ExpressionSetCompiler::condition(const Elements& m, Node* e) const {
  auto it = m.find(e);
  return it == m.end() ? env_.expression_factory().make_boolean_constant(false)
                       : it->second;
}

std::vector<Node*> ExpressionSetCompiler::element_domain(
    const std::vector<std::shared_ptr<ParameterImpl>>& params) const {
  return domain_values(env_, problem_, params.at(0)->type());
}

// Keys are compared as nodes, so an element must stand for one fixed value; a parameter could turn
// out equal to another key. The set {1, 2} becomes 1: true, 2: true, and the empty set an empty
// map.
ExpressionForSet ExpressionSetCompiler::walk_set_constant(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  ExpressionForSet r;
  for (Node* c : *e) {
    if (!f.is_constant(c) && !f.is_instance_reference(c)) unable(e);
    r.elements.emplace(c, f.make_boolean_constant(true));
  }
  return r;
}

// With a domain of a and b, S(x) becomes a: g(a, x), b: g(b, x). The null put in front of the
// arguments is only a slot that the loop overwrites for each element.
ExpressionForSet ExpressionSetCompiler::walk_fluent_reference(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  std::vector<Node*> args = arguments(e);
  auto fluent = f.get_fluent_from_reference(e);
  auto found = fluent_map_.find(fluent);
  if (found == fluent_map_.end())
    return leaf(f.make_fluent_reference(fluent, args));
  const auto& g = found->second;
  ExpressionForSet r;
  args.insert(args.begin(), nullptr);
  for (Node* item : element_domain(g->parameters())) {
    args[0] = item;
    r.elements.emplace(item, f.make_fluent_reference(g, args));
  }
  return r;
}

// Expands like a fluent reference. The conditions stay references to the Boolean constant; its
// values are not looked up here.
ExpressionForSet ExpressionSetCompiler::walk_constant_reference(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  std::vector<Node*> args = arguments(e);
  auto constant = f.get_constant_from_reference(e);
  auto found = constant_map_.find(constant);
  if (found == constant_map_.end())
    return leaf(f.make_constant_reference(constant, args));
  const auto& g = found->second;
  ExpressionForSet r;
  args.insert(args.begin(), nullptr);
  for (Node* item : element_domain(g->parameters())) {
    args[0] = item;
    r.elements.emplace(item, f.make_constant_reference(g, args));
  }
  return r;
}

// Copying the left map keeps the elements that only it has. For 1: p united with 1: q, 2: r the
// result is 1: q or p, 2: r.
ExpressionForSet ExpressionSetCompiler::walk_union(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  const Elements& a = set_child(e, 0);
  const Elements& b = set_child(e, 1);
  ExpressionForSet r;
  r.elements = a;
  for (const auto& [el, cb] : b)
    r.elements[el] = simplify(f.make_or(cb, condition(a, el)));
  return r;
}

// Walking the left keys is enough, since an element missing there cannot be in the result. One
// missing on the right stays as a key with a false condition.
ExpressionForSet ExpressionSetCompiler::walk_intersection(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  const Elements& a = set_child(e, 0);
  const Elements& b = set_child(e, 1);
  ExpressionForSet r;
  for (const auto& [el, ca] : a)
    r.elements.emplace(el, simplify(f.make_and(ca, condition(b, el))));
  return r;
}

ExpressionForSet ExpressionSetCompiler::walk_difference(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  const Elements& a = set_child(e, 0);
  const Elements& b = set_child(e, 1);
  ExpressionForSet r;
  for (const auto& [el, ca] : a)
    r.elements.emplace(el,
                       simplify(f.make_and(ca, f.make_not(condition(b, el)))));
  return r;
}

// The element itself serves as the lookup key, so a value outside the domain of the set gives
// plain false.
ExpressionForSet ExpressionSetCompiler::walk_in(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  Node* x = e->child(0);
  if (!f.is_constant(x) && !f.is_instance_reference(x)) unable(e);
  return leaf(condition(set_child(e, 1), x));
}

// Elements found only on the right need no conjunct. One found only on the left, with condition p,
// gives p implies false, so it must be absent.
ExpressionForSet ExpressionSetCompiler::walk_subset(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  const Elements& a = set_child(e, 0);
  const Elements& b = set_child(e, 1);
  std::vector<Node*> conjuncts;
  for (const auto& [el, ca] : a)
    conjuncts.push_back(simplify(f.make_imply(ca, condition(b, el))));
  return leaf(f.make_and(conjuncts));
}

ExpressionForSet ExpressionSetCompiler::walk_equals(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  Node* left = memoized_value(e->child(0)).expression;
  if (left != nullptr) {
    Node* right = memoized_value(e->child(1)).expression;
    if (right == nullptr) unable(e);
    return leaf(f.make_equals(left, right));
  }
  const Elements& a = set_child(e, 0);
  const Elements& b = set_child(e, 1);
  Node* no = f.make_boolean_constant(false);
  std::vector<Node*> conjuncts;
  for (const auto& [el, ca] : a)
    conjuncts.push_back(simplify(f.make_iff(ca, condition(b, el))));
  // The loop above covers the left keys, and this one the elements only the right has: 1: p
  // against 1: q, 2: r gives (p iff q) and not r. A left key whose condition is already false
  // passes the test too, which only repeats its constraint.
  for (const auto& [el, cb] : b)
    if (condition(a, el) == no) conjuncts.push_back(f.make_not(cb));
  return leaf(f.make_and(conjuncts));
}

// A set target has a key for each element of its domain, so elements missing from the assigned
// value are set to false and do not keep their old state.
ExpressionForSet ExpressionSetCompiler::walk_assign(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  Node* target = memoized_value(e->child(0)).expression;
  if (target != nullptr) {
    Node* value = memoized_value(e->child(1)).expression;
    if (value == nullptr) unable(e);
    return leaf(f.make_assign(target, value));
  }
  const Elements& a = set_child(e, 0);
  const Elements& b = set_child(e, 1);
  std::vector<Node*> conjuncts;
  for (const auto& [el, ref] : a) {
    // An element whose condition is its own reference would be assigned to itself and is left out.
    // For S := S union {a} only g(a) := true remains.
    Node* c = condition(b, el);
    if (c != ref) conjuncts.push_back(f.make_assign(ref, c));
  }
  return leaf(f.make_and(conjuncts));
}

// Applies to ordinary targets only; one that came out as a set is rejected before the rebuild.
ExpressionForSet ExpressionSetCompiler::walk_increase(Node* e) const {
  if (memoized_value(e->child(0)).expression == nullptr)
    throw InternalError("");
  return rebuild(e);
}

ExpressionForSet ExpressionSetCompiler::walk_decrease(Node* e) const {
  return walk_increase(e);
}

ExpressionForSet ExpressionSetCompiler::walk_forall(Node*) const {
  throw InternalError("");
}

}  // namespace vesko::model
