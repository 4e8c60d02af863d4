/*
 * Picks the next split of the interval search and, for conflict generalisation, lists the looser
 * values that a bound on the trail can fall back to. decide() reads the current intervals from the
 * trail and returns a bound stored in the domain, remembering a copy so that midpoint splits
 * rotate through the terms. A search frame is filled from the newest trail entry to the oldest,
 * then gets its farthest limit, and fix_limits() must come last because it shifts that limit into
 * the list.
 */
#include "engine/theory/fp/fpicheuristics.h"

#include <sstream>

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
  // The mask keeps the state below 2^48. With this odd multiplier and increment the lowest bit
  // merely alternates, so decide() drops the low 16 bits before using a draw.
  seed_ = (seed_ * 25214903917ULL + 11) & ((std::uint64_t{1} << 48) - 1);
  return seed_;
}

const FpBoundElement* FpIntervalDecisionHeuristic::decide() {
  candidates_.clear();
  const std::vector<const Term_*>& order = deps_.order();
  const std::size_t split = deps_.independent_end();
  for (std::size_t i = 0; i < split; ++i)
    if (!singleton(order[i])) candidates_.push_back(order[i]);
  // Terms past the independent prefix get a turn once that prefix holds just single values.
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
      // NaN packs below -inf, so "at least -inf" excludes NaN and nothing else.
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
      // The new value is +0: the split is x >= +0 against x <= -0, so the two zeros are parted.
      value = IEEEFloat(i->lower().fmt, IEEEFloat::ROUND_EVEN);
    }
  }
  if (term == nullptr) {
    const std::size_t m = candidates_.size();
    std::size_t pos = m;
    if (last_.term() != nullptr)
      for (std::size_t k = 0; k < m; ++k)
        if (candidates_[k] == last_.term()) {
          // With candidates {a, b, c} and c decided last, (2 + 1) % 3 gives a.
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

// ---- Search frames ----

FpIntervalSearchFrame::FpIntervalSearchFrame(bool lower, const Term_* term,
                                             const IEEEFloat& v)
    : FpBoundElement(term, lower, v), max_limit(unlimited()) {}

IEEEFloat FpIntervalSearchFrame::unlimited() const {
  IEEEFloat u = value;
  if (is_lower())
    u.self_nan();
  else
    u.self_inf(false);
  return u;
}

void FpIntervalSearchFrame::set_max_limit_inf() { max_limit = unlimited(); }

bool FpIntervalSearchFrame::max_limit_inf() const {
  const IEEEFloat& f = limits.front().second;
  return is_lower() ? f.is_nan() : (f.is_inf() && !f.get_sign());
}

void FpIntervalSearchFrame::push_limit(int position, const IEEEFloat& v) {
  limits.emplace_front(position, v);
  max_limit = v;
}

void FpIntervalSearchFrame::fix_limits() {
  limits.emplace_front(-1, unlimited());
  limits.front().second = max_limit;
  // Runs from the back so that each value is read before it is overwritten: entries (5, 1.0), (9,
  // 2.0) with limit 0.0 become (-1, 0.0), (5, 0.0), (9, 1.0).
  for (std::size_t i = limits.size() - 1; i >= 1; --i)
    limits[i].second = limits[i - 1].second;
}

std::string FpIntervalSearchFrame::to_str() const {
  std::ostringstream out;
  out << "S[";
  print(out);
  if (!limits.empty())
    out << ", " << limits.back().second.to_str() << ", "
        << limits.back().first;
  out << ", " << limits.size() << ", " << budget << "]";
  return out.str();
}

std::vector<FpIntervalSearchFrame>&
FpIntervalChoiceHeuristic::get_search_candidates(const FpValueElement& elem) {
  root_keys_.clear();
  frame_map_.clear();
  // Newest first: the first entry met for a bound is its tightest and becomes the frame's value.
  for (std::size_t i = trail_.size(); i-- > 0;) {
    const FpBoundElement* e = trail_.bounds[i];
    if (elem.find(e->term()) == elem.end()) continue;
    auto it = frame_map_.find(e->lit);
    if (it == frame_map_.end())
      it = frame_map_
               .insert({e->lit, FpIntervalSearchFrame(e->is_lower(), e->term(),
                                                      e->value)})
               .first;
    if (i >= root_size_) {
      it->second.push_limit(static_cast<int>(i + 1), e->value);
    } else if (root_keys_.insert(e->lit).second) {
      // Below the root size just the newest value counts as the limit; older ones are weaker.
      it->second.set_max_limit(e->value);
    }
  }
  frames_.clear();
  for (const auto& [key, frame] : frame_map_) {
    frames_.push_back(frame);
    if (root_keys_.find(key) == root_keys_.end())
      frames_.back().set_max_limit_inf();
    frames_.back().fix_limits();
  }
  return frames_;
}

}  // namespace drvk::fp
