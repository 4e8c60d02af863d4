/*
 * Defines the cost as a sum of circuit outputs, with one or more circuits per weight. Clauses
 * enter and leave through do_push_soft_clause and do_pop_soft_clause, which must mirror each
 * other. new_circuit extends sum, and has_pending_push joins sum and the circuits' pending terms
 * into one definition. push and pop save and restore sum to match.
 */
#include "engine/opt/pbcompositesum.h"

#include <cassert>
#include <string>

#include "engine/opt/cardconstr.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/seqcounter.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

std::uint64_t PBCompositeSum::circuit_counter = 0;

bool PBCompositeSum::ByValue::operator()(const Term_* a, const Term_* b) const {
  QNumber x(0), y(0);
  mgr->is_number(a->get_symbol(), &x);
  mgr->is_number(b->get_symbol(), &y);
  // Different terms of equal value stay separate keys, and the id gives them a fixed order.
  if (x == y) return a->get_id() < b->get_id();
  return x < y;
}

PBCompositeSum::PBCompositeSum(OptEnvironment* e, const Term_* c)
    : PBSum(e, c),
      circuits(ByValue{mgr}),
      encoding(e->get_config()->asoft_encoding),
      limit(static_cast<std::size_t>(e->get_config()->asoft_circuit_limit)),
      split(limit != 0 && encoding == 1) {}

PBCompositeSum::~PBCompositeSum() {
  for (auto& [w, list] : circuits)
    for (Circuit* c : list) delete c;
}

void PBCompositeSum::assert_soft_formula(const Term_* formula, const Term_* w) {
  const Term_ *label, *not_label, *v, *def;
  if (do_assert_soft_formula(formula, w, label, not_label, v, def))
    env->assert_formula(def);
}

void PBCompositeSum::do_push_soft_clause(const SoftClause& c) {
  PBSum::do_push_soft_clause(c);
  const auto& [label, w] = c;
  if (label == mgr->get_true_term()) return;
  std::vector<Circuit*>& list = circuits[w];
  // The size is tested before the insertion: with a limit of 3 a fourth input still goes in, and
  // the fifth opens a new counter.
  if (list.empty() || (split && list.back()->size() > limit))
    list.push_back(new_circuit(w));
  // The input is the negated label, since violated formulas are what the circuit counts.
  list.back()->push_clause(mgr->make_not(label));
}

void PBCompositeSum::do_pop_soft_clause(const SoftClause& c) {
  PBSum::do_pop_soft_clause(c);
  const auto& [label, w] = c;
  if (label == mgr->get_true_term()) return;
  std::vector<Circuit*>& list = circuits[w];
  assert(!list.empty());
  list.back()->pop_clause();
  if (list.back()->is_empty()) {
    // The output of the deleted circuit stays in sum until pop sets the earlier sum back.
    delete list.back();
    list.pop_back();
  }
}

Circuit* PBCompositeSum::new_circuit(const Term_* w) {
  const Term_* o = mgr->make_constant(mgr->make_unique_symbol(
      ".pb_circ_" + std::to_string(circuit_counter++), w->get_type()));
  env->protect_term(o);
  Circuit* c = encoding == 1 ? static_cast<Circuit*>(new SeqCounter(env, o, w))
                             : new CardConstr(env, o, w);
  sum = sum == nullptr ? o : mgr->make_plus(sum, o);
  return c;
}

bool PBCompositeSum::has_pending_push(const Term_*& t) {
  if (sum == nullptr) {
    t = mgr->make_equal(cost, zero);
    return true;
  }
  t = mgr->make_equal(cost, sum);
  for (auto& [w, list] : circuits)
    for (Circuit* c : list) {
      const Term_* x;
      if (c->has_pending_push(x)) t = mgr->make_and(t, x);
    }
  return true;
}

void PBCompositeSum::push() {
  PBSum::push();
  // Levels opened while sum is null save nothing. They lie below those that do, so an empty stack
  // in pop means the sum was null.
  if (sum != nullptr) saved_sums.push_back(sum);
}

void PBCompositeSum::pop() {
  PBSum::pop();
  if (saved_sums.empty()) {
    sum = nullptr;
  } else {
    sum = saved_sums.back();
    saved_sums.pop_back();
  }
}

}  // namespace drvk::opt
