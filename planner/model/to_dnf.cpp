#include "planner/model/to_dnf.h"

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"

namespace vesko::model {

// and(c1, ..., cn): the product of the operands' forms, conjunct by
// conjunct, outer loop over the running form and inner loop over the next
// operand's form. The empty conjunction is the one empty conjunct.
DnfForm ToDNF::walk_and(Node* e) const {
  if (e->arity() == 0) return DnfForm(1);
  DnfForm current = memoized_value(e->child(0));
  for (std::size_t i = 1; i < e->arity(); ++i) {
    const DnfForm& next = memoized_value(e->child(i));
    // A single conjunct joins every conjunct in place: copying the running
    // conjuncts for each literal operand made long conjunctions quadratic.
    if (next.size() == 1) {
      for (auto& s : current) s.insert(next[0].begin(), next[0].end());
      continue;
    }
    DnfForm product;
    product.reserve(current.size() * next.size());
    for (const auto& s : current) {
      for (const auto& t : next) {
        product.push_back(s);
        product.back().insert(t.begin(), t.end());
      }
    }
    current = std::move(product);
  }
  return current;
}

DnfForm ToDNF::walk_or(Node* e) const {
  DnfForm r;
  for (Node* c : *e) {
    const DnfForm& f = memoized_value(c);
    r.insert(r.end(), f.begin(), f.end());
  }
  return r;
}

DnfForm ToDNF::walk_equals(Node* e) const {
  ExpressionFactory& f = env_.expression_factory();
  Node* a = e->child(0);
  Node* b = e->child(1);
  if (f.is_instance_reference(a) && f.is_fluent_reference(b))
    return literal(f.make_equals(b, a));
  return literal(e);
}

DnfForm ToDNF::unsupported(Node*) { throw InternalError("Not supported!"); }

}  // namespace vesko::model
