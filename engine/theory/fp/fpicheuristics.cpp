#include "engine/theory/fp/fpicheuristics.h"

#include "engine/theory/fp/fpicutils.h"

namespace drvk::fp {

bool FpIntervalDecisionHeuristic::singleton(const Term_* t) {
  return trail_.get_interval(t)->singleton();
}

IEEEFloat FpIntervalDecisionHeuristic::pick_mid_point(const Term_* t) {
  const FpValueInterval* i = trail_.get_interval(t);
  return utils::pick_mid_avg(i->lower(), i->upper());
}

std::uint64_t FpIntervalDecisionHeuristic::next_random() {
  seed_ = (seed_ * 25214903917ULL + 11) & ((std::uint64_t{1} << 48) - 1);
  return seed_;
}

const FpBoundElement* FpIntervalDecisionHeuristic::decide() {
  candidates_.clear();
  const std::vector<const Term_*>& order = deps_.order();
  const std::size_t split = deps_.independent_end();
  for (std::size_t i = 0; i < split; ++i)
    if (!singleton(order[i])) candidates_.push_back(order[i]);
  if (candidates_.empty())
    for (std::size_t i = split; i < order.size(); ++i)
      if (!singleton(order[i])) candidates_.push_back(order[i]);
  if (candidates_.empty()) return &domain_.top;

  const Term_* term = nullptr;
  bool lower = true;
  IEEEFloat value;
  for (const Term_* t : candidates_) {
    const FpValueInterval* i = trail_.get_interval(t);
    if (i->get_nan() != l_False) {
      term = t;
      value = IEEEFloat(i->lower().fmt, IEEEFloat::ROUND_EVEN);
      value.self_inf(true);
      break;
    }
  }
  for (std::size_t k = 0; term == nullptr && k < candidates_.size(); ++k) {
    const FpValueInterval* i = trail_.get_interval(candidates_[k]);
    if (i->lower().is_inf()) {
      term = candidates_[k];
      value = i->lower();
      value.packed_next(true);
    } else if (i->upper().is_inf()) {
      term = candidates_[k];
      lower = false;
      value = i->upper();
      value.packed_next(false);
    }
  }
  for (std::size_t k = 0; term == nullptr && k < candidates_.size(); ++k) {
    const FpValueInterval* i = trail_.get_interval(candidates_[k]);
    if (i->lower().get_sign() != i->upper().get_sign()) {
      term = candidates_[k];
      value = IEEEFloat(i->lower().fmt, IEEEFloat::ROUND_EVEN);
    }
  }
  if (term == nullptr) {
    const std::size_t m = candidates_.size();
    std::size_t pos = m;
    if (last_.term() != nullptr)
      for (std::size_t k = 0; k < m; ++k)
        if (candidates_[k] == last_.term()) {
          pos = (k + 1) % m;
          break;
        }
    if (pos == m) pos = static_cast<std::uint32_t>(next_random() >> 16) % m;
    term = candidates_[pos];
    value = pick_mid_point(term);
    lower = ((next_random() >> 16) & 1) != 0;
    // A midpoint on the lower end would not split the interval.
    if (lower && packed_eq(value, trail_.get_interval(term)->lower()))
      lower = false;
  }
  const FpBoundElement* d = domain_.new_element(term, lower, value);
  last_ = *d;
  return d;
}

}  // namespace drvk::fp
