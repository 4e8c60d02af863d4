/*
 * Turns the SAT values of a term's bits into a constant term. A query first asks the bit-blaster
 * for the term's bits and folds them into a number; a term without bits is handed to a bottom-up
 * walk, whose visitor calls back into the same reader with recursion off, so that walks do not
 * nest. The visitor stores each finished value in one map, from which parents pick up the values
 * of their arguments. The buffers for bits and bit values are members, overwritten by each read.
 */
#include "engine/theory/bv/bveagermodelevaluator.h"

#include <cstdlib>

#include "engine/dpll/dpllsolver.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"
#include "engine/theory/bv/eagerclausesink.h"
#include "engine/utils/numbers.h"
#include "engine/utils/scopedflag.h"

namespace drvk::bv::eager {

int EagerBVModelEvaluator::bit_value(BvLit b, bool from_model) const {
  // The constants must be sorted out first, since only other literals encode a variable, as its
  // number plus 2 with the sign for polarity. So -5 is variable 3 negated: if that variable is
  // true, the result is 0. An unassigned variable gives 0 under either sign.
  if (b == l_true) return 1;
  if (b == l_false || b == l_undef) return 0;
  const lbool v = sink_->value(std::abs(b) - 2, from_model);
  if (v == l_Undef) return 0;
  return (v == l_True) != (b < 0) ? 1 : 0;
}

const Term_* EagerBVModelEvaluator::operator()(const Term_* t, bool recurse,
                                               bool from_model,
                                               bool any_type) {
  const Type* ty = t->get_type();
  std::uint64_t e = 0, m = 0;
  const bool is_bv = mgr_->is_bv_type(ty);
  const bool is_fp = !is_bv && any_type && mgr_->is_fp_type(ty, &e, &m);
  const bool is_rm = !is_bv && !is_fp && any_type &&
                     ty == mgr_->get_fprounding_type();
  if (!is_bv && !is_fp && !is_rm) return nullptr;
  const auto value = [&](BvLit b) { return bit_value(b, from_model); };
  values_.clear();
  if (bb_->get_bits(t, bits_)) {
    for (BvLit b : bits_) values_.push_back(value(b));
  } else if (!is_bv || !bb_->get_open_bit_values(t, value, values_)) {
    // The walk's visitor passes `recurse` as false and descends by itself; with true, each inner
    // term would start a walk of its own.
    if (recurse && !bb_->is_terminal(t))
      return evaluate_with_current_model(t, from_model);
    return mgr_->is_number(t->get_symbol()) ? t : nullptr;
  }
  QNumber v(0);
  const std::size_t n = values_.size();
  // Below 63 bits the value stays under 2^62, so the cast to a 64-bit long cannot turn it
  // negative.
  if (n < 63) {
    // Fits a machine word: no big-number arithmetic per bit.
    std::uint64_t u = 0;
    // Bit 0 is the least significant, hence the walk from the top: values 1, 0, 1, 1 give 1, 3, 6
    // and finally 13.
    for (std::size_t i = n; i-- > 0;) u = (u << 1) | (values_[i] == 1 ? 1 : 0);
    v = QNumber(static_cast<long>(u));
  } else {
    for (std::size_t i = n; i-- > 0;) {
      v += v;
      if (values_[i] == 1) v += 1L;
    }
  }
  if (is_bv) return mgr_->make_bv_number(v, n);
  if (is_rm) {
    // Only the patterns 0 to 3 name a rounding mode; a larger one yields null, as if the term had
    // no value.
    if (v == QNumber(0)) return mgr_->make_fprounding_even();
    if (v == QNumber(1)) return mgr_->make_fprounding_zero();
    if (v == QNumber(2)) return mgr_->make_fprounding_plus_inf();
    if (v == QNumber(3)) return mgr_->make_fprounding_minus_inf();
    return nullptr;
  }
  return mgr_->make_fp_bits_number(v, e, m);
}

const Term_* EagerBVModelEvaluator::bool_leaf_value(const Term_* t,
                                                    bool from_model) {
  BvLit b = l_undef;
  if (bb_->get_bits(t, bits_) && bits_.size() == 1) {
    b = bits_[0];
  } else {
    const int var = sink_->get_dpll()->proxy_for_term(t);
    if (var < 0) return nullptr;
    b = var + 2;
  }
  // Unlike `bit_value`, which reads an unassigned variable as 0, this reports no value at all, so
  // an open Boolean is not taken for false. Constants skip the test because they have no variable
  // to look up.
  if (b != l_true && b != l_false &&
      sink_->value(std::abs(b) - 2, from_model) == l_Undef)
    return nullptr;
  return bit_value(b, from_model) == 1 ? mgr_->get_true_term()
                                       : mgr_->get_false_term();
}

const Term_* EagerBVModelEvaluator::evaluate_with_current_model(
    const Term_* t, bool from_model) {
  // Rebuilding relies on the simplifier to fold an operator over constant arguments into a
  // constant, so it has to be on during the walk, whatever the caller's setting.
  ScopedFlag simplify(mgr_->simplification_enabled, true);
  // A value depends only on the term and the model (a root is a bit-vector
  // term, read alike as a root and as an argument), so held values serve
  // every walk; a failed walk leaves only values it completed.
  hsh::HashMap<const Term_*, const Term_*> own;
  hsh::HashMap<const Term_*, const Term_*>& cache =
      held_ != nullptr ? *held_ : own;
  EvaluatorVisitor cb(this, &cache, from_model, t);
  TermVisitor<EvaluatorVisitor> walk(&cb, true);
  walk.visit(t, true);
  if (cb.failed()) return nullptr;
  auto it = cache.find(t);
  return it == cache.end() ? nullptr : it->second;
}

int EagerBVModelEvaluator::EvaluatorVisitor::visit(const Term_* t, bool pre) {
  if (pre) {
    if (cache_->find(t) != cache_->end()) return 1;
    // The root is read from bits only if it is a bit-vector; its sub-terms may also be
    // floating-point or rounding-mode terms. A root of another sort is therefore computed from its
    // arguments.
    if (const Term_* v = (*ev_)(t, false, from_model_, t != root_)) {
      (*cache_)[t] = v;
      return 1;
    }
    if (!ev_->bb_->is_terminal(t)) return 2;
    // A leaf that was never bit-blasted: a bit-vector counts as zero, a
    // Boolean takes the value of its literal; any other leaf has no value,
    // and neither has the whole term.
    std::uint64_t w = 0;
    TermManager* mgr = ev_->mgr_;
    if (mgr->is_bv_type(t->get_type(), &w)) {
      (*cache_)[t] = mgr->make_bv_number(0, w);
      return 1;
    }
    if (t->get_type() == mgr->get_bool_type()) {
      if (const Term_* v = ev_->bool_leaf_value(t, from_model_)) {
        (*cache_)[t] = v;
        return 1;
      }
    }
    failed_ = true;
    return 0;
  }
  // On the way back up, a term that already got its value before its arguments were visited keeps
  // it.
  if (cache_->find(t) != cache_->end()) return 2;
  args_.clear();
  for (const Term_* c : *t) {
    auto it = cache_->find(c);
    if (it == cache_->end()) {
      failed_ = true;
      return 0;
    }
    args_.push_back(it->second);
  }
  (*cache_)[t] = make_value_term(ev_->mgr_, ev_->div_by_zero_mode_,
                                 t->get_symbol(), args_);
  return 2;
}

}  // namespace drvk::bv::eager
