/*
 * Checks and records the weighted soft formulas of one cost term and keeps running bounds of their
 * sum. A subclass calls do_assert_soft_formula, which validates, makes the label and weight
 * variable, and hands the pair to do_push_soft_clause; the subclass then asserts its encoding.
 * push() marks the length of the list and pop() undoes the pairs past the last mark, so the bounds
 * must change by the same cases in both directions.
 */
#include "engine/opt/pbsum.h"

#include <string>

#include "engine/opt/optenvironment.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

std::uint64_t PBSum::counter = 0;

// zero and minus_one are made through mgr, so the class must keep mgr declared ahead of them.
PBSum::PBSum(OptEnvironment* e, const Term_* c)
    : env(e),
      mgr(e->get_term_manager()),
      zero(mgr->make_number(0)),
      minus_one(mgr->make_number(-1)),
      cost(c),
      sum_type(c->get_type()) {
  const std::uint32_t flags = e->get_config()->asoft_flags;
  reduce_vars = (flags & Configuration::ASOFT_REDUCE_VARS) != 0;
  bidirection = (flags & Configuration::ASOFT_BIDIRECTIONAL) != 0;
  prefer_pbterms = (flags & Configuration::ASOFT_PREFER_PBTERMS) != 0;
}

const Term_* PBSum::get_lower() const { return mgr->make_number(lower); }
const Term_* PBSum::get_upper() const { return mgr->make_number(upper); }

void PBSum::push() { marks.push_back(soft_clauses.size()); }

void PBSum::pop() {
  if (marks.empty()) return;
  const std::size_t m = marks.back();
  // With a mark of 2 and five pairs, indices 4, 3 and 2 are undone before the resize discards
  // them, because their weights are needed to restore the bounds.
  for (std::size_t i = soft_clauses.size(); i > m; --i)
    do_pop_soft_clause(soft_clauses[i - 1]);
  soft_clauses.resize(m);
  marks.pop_back();
}

void PBSum::do_check_clause_type(const Term_* formula) {
  if (!mgr->is_subtype(formula->get_type(), mgr->get_bool_type()))
    throw Environment::error(
        "assert_soft: soft clause must be of Boolean type");
}

void PBSum::do_check_weight_type(const Term_* weight) {
  if (!mgr->is_subtype(weight->get_type(), mgr->get_real_type()))
    throw Environment::error(
        "assert_soft: all weights must be of Real or Int type");
  // An Int cost given the weight 1.5 turns sum_type to Real, and later Int weights do not turn it
  // back.
  if (!mgr->is_subtype(weight->get_type(), sum_type))
    sum_type = mgr->get_real_type();
  if (!mgr->is_number(weight->get_symbol()))
    throw Environment::error("assert_soft: weight must be a constant value");
}

QNumber PBSum::weight_value(const Term_* w) const {
  QNumber v(0);
  mgr->is_number(w->get_symbol(), &v);
  return v;
}

bool PBSum::is_zero_weight(const Term_* w) const {
  return weight_value(w).sign() == 0;
}
bool PBSum::is_negative_weight(const Term_* w) const {
  return weight_value(w).sign() < 0;
}
bool PBSum::is_positive_weight(const Term_* w) const {
  return weight_value(w).sign() >= 0;
}

bool PBSum::do_assert_soft_formula(const Term_* formula, const Term_* weight,
                                   const Term_*& label, const Term_*& not_label,
                                   const Term_*& weight_var,
                                   const Term_*& definition) {
  do_check_clause_type(formula);
  do_check_weight_type(weight);
  // The output arguments stay unset on this path, so a caller must stop on false.
  if (is_zero_weight(weight) || formula == mgr->get_true_term()) return false;
  // The counter steps here, before the label reads it: the first soft formula asks for .pb_w_0
  // and, if it needs a label of its own, .pb_b_1.
  weight_var = mgr->make_constant(mgr->make_unique_symbol(
      ".pb_w_" + std::to_string(counter++), weight->get_type()));
  if (reduce_vars || formula == mgr->get_false_term() ||
      formula->get_arity() == 0) {
    label = formula;
    not_label = mgr->make_not(formula);
    definition = mgr->get_true_term();
  } else {
    label = mgr->make_constant(mgr->make_unique_symbol(
        ".pb_b_" + std::to_string(counter), mgr->get_bool_type()));
    not_label = mgr->make_not(label);
    definition = mgr->make_or(not_label, formula);
    // Without the second half a true formula leaves its label free to be false.
    if (bidirection)
      definition = mgr->make_and(definition,
                                 mgr->make_or(label, mgr->make_not(formula)));
  }
  if (prefer_pbterms) {
    const Term_* t = label;
    if (t->get_symbol() == mgr->get_not_symbol()) t = t->get_child(0);
    if (t->get_arity() == 0 && t != mgr->get_true_term() &&
        t != mgr->get_false_term() && mgr->is_constant(t->get_symbol()))
      env->add_preferred_for_branching(t, l_Undef);
  }
  do_push_soft_clause({label, weight});
  return true;
}

void PBSum::do_push_soft_clause(const SoftClause& c) {
  const auto& [label, w] = c;
  if (label == mgr->get_true_term()) return;
  const QNumber v = weight_value(w);
  // A false label costs its weight in every case, so both bounds move: weights 3 and -2 give -2 to
  // 3, and a false formula of weight 5 makes that 3 to 8.
  if (label == mgr->get_false_term()) {
    lower += v;
    upper += v;
  } else if (v.sign() >= 0) {
    upper += v;
  } else {
    lower += v;
  }
  soft_clauses.push_back(c);
}

void PBSum::do_pop_soft_clause(const SoftClause& c) {
  const auto& [label, w] = c;
  if (label == mgr->get_true_term()) return;
  const QNumber v = weight_value(w);
  if (label == mgr->get_false_term()) {
    lower -= v;
    upper -= v;
  } else if (v.sign() >= 0) {
    upper -= v;
  } else {
    lower -= v;
  }
}

}  // namespace drvk::opt
