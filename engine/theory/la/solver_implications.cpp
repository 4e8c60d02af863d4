// Bounds implied by a pushed bound or by a row's interval.

#include "engine/theory/la/solver.h"

#include <algorithm>

#include "engine/theory/la/laproof.h"
#include "engine/utils/logger.h"

namespace drvk::la {

namespace {

// From this many told constraints on a variable on, its implied
// constraints are found by bound in its tell index.
constexpr size_t kIndexFrom = 8;

}  // namespace

bool Solver::trivially_implied(const RangeConstraint& rc, int x,
                               bool upper) const {
  const VariableBounds::BoundElement& top = var_bounds_[x].top();
  if (!rc.inactive || rc.assumed || rc.implied) return false;
  if (upper) {
    return (rc.kind == RangeConstraint::UPPER &&
            cmp(top.upper, rc.bound) <= 0) ||
           (rc.kind == RangeConstraint::DISEQ && cmp(top.upper, rc.bound) < 0);
  }
  return (rc.kind == RangeConstraint::LOWER && cmp(top.lower, rc.bound) >= 0) ||
         (rc.kind == RangeConstraint::DISEQ && cmp(top.lower, rc.bound) > 0);
}

void Solver::index_tells(int x) {
  TellIndex& ti = tell_index_[x];
  if (ti.epoch == tell_epoch_[x]) return;
  ti.epoch = tell_epoch_[x];
  for (auto& list : ti.by_kind) list.clear();
  const std::vector<int>& told = var_constraints_[x];
  for (size_t i = 0; i < told.size(); ++i) {
    const int k = told[i];
    if (static_cast<size_t>(k) >= seen_.size()) seen_.resize(k + 1, 0);
    if (seen_[k]) continue;
    seen_[k] = 1;
    const RangeConstraint& rc = constraints_.at(k);
    if (rc.kind == RangeConstraint::EQUAL) continue;
    const int slot = rc.kind == RangeConstraint::LOWER   ? 0
                     : rc.kind == RangeConstraint::UPPER ? 1
                                                         : 2;
    ti.by_kind[slot].push_back({static_cast<int>(i), k, rc.bound});
  }
  for (int k : told) seen_[k] = 0;
  for (auto& list : ti.by_kind) {
    std::sort(list.begin(), list.end(), [](const Told& a, const Told& b) {
      const int c = cmp(a.bound, b.bound);
      return c < 0 || (c == 0 && a.pos < b.pos);
    });
  }
}

// x <= u implies every unpushed x <= c with u <= c and x != c with u < c;
// x >= l mirrors it. The new bound's constraint is the whole reason, and
// the implied constraints are recorded in telling order. When the bound
// this one tightens had all its implied constraints settled, only those
// between the two bounds are new; a variable with many told constraints
// (from eight on) finds them by bound in its tell index.
void Solver::try_trivial_implications(int id, int x, bool upper) {
  auto& elems = var_bounds_[x].elems;
  const unsigned long now = tell_epoch_[x] + 1;
  const std::vector<int>& told = var_constraints_[x];
  found_.clear();
  if (told.size() < kIndexFrom) {
    for (size_t i = 0; i < told.size(); ++i) {
      if (told[i] != id &&
          trivially_implied(constraints_.at(told[i]), x, upper)) {
        found_.emplace_back(static_cast<int>(i), told[i]);
      }
    }
  } else {
    index_tells(x);
    const VariableBounds::BoundElement& prev = elems[elems.size() - 2];
    const unsigned long was = prev.settled[upper];
    const bool settled = was == VariableBounds::kAlways || was == now;
    const DNumber& b = upper ? elems.back().upper : elems.back().lower;
    const DNumber& old = upper ? prev.upper : prev.lower;
    const TellIndex& ti = tell_index_[x];
    // Scans `list` from the first entry whose bound is not below (or,
    // with `past`, is above) `from`, in the direction of the looser
    // bounds, while the bound stays within `old` (strictly with `strict`).
    auto scan = [&](const std::vector<Told>& list, bool ascending, bool past,
                    bool strict) {
      if (ascending) {
        auto it =
            std::partition_point(list.begin(), list.end(), [&](const Told& e) {
              const int c = cmp(e.bound, b);
              return past ? c <= 0 : c < 0;
            });
        for (; it != list.end(); ++it) {
          if (settled) {
            const int c = cmp(it->bound, old);
            if (strict ? c >= 0 : c > 0) break;
          }
          found_.emplace_back(it->pos, it->id);
        }
      } else {
        auto it =
            std::partition_point(list.begin(), list.end(), [&](const Told& e) {
              const int c = cmp(e.bound, b);
              return past ? c < 0 : c <= 0;
            });
        while (it != list.begin()) {
          --it;
          if (settled) {
            const int c = cmp(it->bound, old);
            if (strict ? c <= 0 : c < 0) break;
          }
          found_.emplace_back(it->pos, it->id);
        }
      }
    };
    if (upper) {
      scan(ti.by_kind[1], true, false, true);  // u <= c (< old)
      scan(ti.by_kind[2], true, true, false);  // u < c (<= old)
    } else {
      scan(ti.by_kind[0], false, false, true);  // c <= l (old < c)
      scan(ti.by_kind[2], false, true, false);  // c < l (old <= c)
    }
    found_.erase(std::remove_if(found_.begin(), found_.end(),
                                [&](const std::pair<int, int>& e) {
                                  return e.second == id ||
                                         !trivially_implied(
                                             constraints_.at(e.second), x,
                                             upper);
                                }),
                 found_.end());
    std::sort(found_.begin(), found_.end());
  }
  elems.back().settled[upper] = now;
  for (const auto& [pos, k] : found_) {
    if (constraints_.at(k).implied) continue;  // told twice
    // An implied disequality holds as its upper half (x < c) below an
    // upper bound and as its lower half above a lower bound.
    const int side = constraints_.at(k).kind == RangeConstraint::DISEQ
                         ? (upper ? -1 : 1)
                         : 0;
    if (Logger* l = trace()) {
      *l << "try_trivial_implications: " << id << " -> " << k << endlog;
    }
    push_implication(k, constraint_stack_.size())->push_back(id);
    add_implication(
        k, proofs_enabled_ ? get_or_create_hyp_proof(id, !upper) : nullptr,
        side);
  }
}

std::vector<int>* Solver::push_implication(int c, unsigned long level) {
  if (num_implications_ < implications_.size()) {
    Implication& im = implications_[num_implications_];
    im.constraint = c;
    im.reason.clear();
    im.level = level;
  } else {
    implications_.push_back({c, {}, level});
  }
  return &implications_[num_implications_++].reason;
}

void Solver::add_implication(int c, proof::Proof* premise, int side) {
  constraints_.at(c).implied = true;
  if (proofs_enabled_)
    implication_proofs_.push_back(new LaCombImp(c, side, premise));
}

// The row x = sum a_j x_j bounds x by L = sum of a_j times the lower (a_j >
// 0) or the upper (a_j < 0) bound of x_j, and U the other way round; a told
// constraint on x that [L, U] entails follows from the bounds used.
void Solver::try_range_implications(int x) {
  // Most rows have an unbounded end on both sides; the bounds alone tell,
  // before the told constraints are read. The entries that showed it last
  // time are tried first, as the row may have changed since.
  const Row& row = rows_[x];
  const auto leaves_open = [&](const RowEntry& e, bool upper) {
    const VariableBounds::BoundElement& t = var_bounds_[e.var].top();
    return ((e.num.sign() > 0) == upper ? t.upper : t.lower).is_inf();
  };
  std::array<std::uint32_t, 2>& witness = range_witness_[x];
  // A witness that still holds settles its end; the scan seeks the other.
  bool lo_inf = witness[0] < row.size() && leaves_open(row[witness[0]], false);
  bool hi_inf = witness[1] < row.size() && leaves_open(row[witness[1]], true);
  if (lo_inf && hi_inf) return;
  for (std::uint32_t i = 0; i < row.size(); ++i) {
    const VariableBounds::BoundElement& t = var_bounds_[row[i].var].top();
    const bool pos = row[i].num.sign() > 0;
    if (!lo_inf && (pos ? t.lower : t.upper).is_inf()) {
      lo_inf = true;
      witness[0] = i;
    }
    if (!hi_inf && (pos ? t.upper : t.lower).is_inf()) {
      hi_inf = true;
      witness[1] = i;
    }
    if (lo_inf && hi_inf) return;
  }
  // Both finite ends, summed over the numerators, then divided by the
  // denominator; the told constraints are then read once.
  DNumber lo, hi;
  for (const RowEntry& e : rows_[x]) {
    const VariableBounds::BoundElement& t = var_bounds_[e.var].top();
    const bool pos = e.num.sign() > 0;
    if (!hi_inf) hi.add_mul(pos ? t.upper : t.lower, e.num);
    if (!lo_inf) lo.add_mul(pos ? t.lower : t.upper, e.num);
  }
  if (lo_inf) lo = DNumber::minus_inf();
  if (hi_inf) hi = DNumber::plus_inf();
  if (!is_one(dens_[x])) {
    const QNumber inv = dens_[x].inv();
    if (!lo_inf) lo = lo * inv;
    if (!hi_inf) hi = hi * inv;
  }
  // A row without entries makes x = 0, which no hypothesis proves.
  if (proofs_enabled_ && rows_[x].empty()) return;
  if (Logger* l = trace()) {
    *l << "try_range_implications, bounds on " << x << ": lower: " << lo
       << ", upper: " << hi << endlog;
  }
  const VariableBounds::BoundElement& top = var_bounds_[x].top();
  // The reason code by which [lo, hi] implies rc, 0 for none.
  const auto implied_code = [&](const RangeConstraint& rc) {
    if (!rc.inactive || rc.assumed || rc.implied) return 0;
    switch (rc.kind) {
      case RangeConstraint::LOWER:
        return cmp(lo, rc.bound) >= 0 ? 1 : 0;
      case RangeConstraint::UPPER:
        return cmp(hi, rc.bound) <= 0 ? 3 : 0;
      case RangeConstraint::EQUAL:
        return !proofs_enabled_ && cmp(lo, rc.bound) == 0 &&
                       cmp(hi, rc.bound) == 0
                   ? 2
                   : 0;
      case RangeConstraint::DISEQ:
        if (proofs_enabled_) return 0;
        if (cmp(lo, rc.bound) > 0 && cmp(lo, top.lower) <= 0) return 1;
        if (cmp(hi, rc.bound) < 0 && cmp(hi, top.upper) >= 0) return 3;
        return 0;
      default:
        return 0;
    }
  };
  const auto imply = [&](int c, int code) {
    std::vector<int>* reason = push_implication(c, constraint_stack_.size());
    proof::Proof* p = nullptr;
    build_range_implication_reason(x, code, *reason, &p);
    if (Logger* l = trace()) {
      *l << "try_range_implications, constraint " << c << " is implied by: ";
      for (int r : *reason) *l << r << " ";
      *l << "\nEquation used: " << row_equation(x).to_str(true)
         << "\ncur_l: " << top.lower << ", cur_u: " << top.upper
         << ", x_lower: " << lo << ", x_upper: " << hi << endlog;
    }
    add_implication(c, p);
  };
  // An equality follows only from lo = hi; the index holds none.
  const std::vector<int>& told = var_constraints_[x];
  if (told.size() < kIndexFrom || cmp(lo, hi) == 0) {
    for (int c : told) {
      const int code = implied_code(constraints_.at(c));
      if (code != 0) imply(c, code);
    }
    return;
  }
  // The bounds at or below lo, at or above hi, and the disequalities below
  // lo or above hi, in telling order.
  index_tells(x);
  const TellIndex& ti = tell_index_[x];
  found_.clear();
  const auto from_low = [&](const std::vector<Told>& list, bool strict) {
    for (const Told& e : list) {
      const int c = cmp(e.bound, lo);
      if (strict ? c >= 0 : c > 0) break;
      found_.emplace_back(e.pos, e.id);
    }
  };
  const auto from_high = [&](const std::vector<Told>& list, bool strict) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const int c = cmp(it->bound, hi);
      if (strict ? c <= 0 : c < 0) break;
      found_.emplace_back(it->pos, it->id);
    }
  };
  if (!lo.is_inf()) from_low(ti.by_kind[0], false);
  if (!hi.is_inf()) from_high(ti.by_kind[1], false);
  if (!proofs_enabled_) {
    if (!lo.is_inf() && cmp(lo, top.lower) <= 0) from_low(ti.by_kind[2], true);
    if (!hi.is_inf() && cmp(hi, top.upper) >= 0) from_high(ti.by_kind[2], true);
  }
  std::sort(found_.begin(), found_.end());
  found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
  for (const auto& [pos, c] : found_) {
    const int code = implied_code(constraints_.at(c));
    if (code != 0) imply(c, code);
  }
}

void Solver::build_range_implication_reason(int x, int code,
                                            std::vector<int>& reason,
                                            proof::Proof** proof) {
  reason.clear();
  std::vector<std::pair<QNumber, proof::Proof*>> pairs;
  auto collect = [&](int j, const RowEntry& e, bool lower) {
    const int elem = lower ? find_lower_elem(j) : find_upper_elem(j);
    if (std::find(reason.begin(), reason.end(), elem) == reason.end()) {
      reason.push_back(elem);
    }
    if (proofs_enabled_) {
      const QNumber a = coeff(x, e);
      pairs.emplace_back(a.sign() < 0 ? a.neg() : a,
                         get_or_create_hyp_proof(elem, lower));
    }
  };
  for (const auto& [j, p] : places_by_var(x)) {
    const RowEntry& e = rows_[x][p];
    const VariableBounds::BoundElement& t = var_bounds_[j].top();
    const bool pos = e.num.sign() > 0;  // the denominator is positive
    if (code != 3) {  // the ends that make L
      if (pos) {
        collect(j, e, true);
      } else if (!t.upper.is_inf()) {
        collect(j, e, false);
      }
    }
    if (code != 1) {  // the ends that make U
      if (pos) {
        collect(j, e, false);
      } else if (!t.lower.is_inf()) {
        collect(j, e, true);
      }
    }
  }
  if (!proofs_enabled_ || pairs.empty()) return;
  proof::Proof* p;
  if (pairs.size() == 1) {
    auto& [c, h] = pairs[0];
    if (c == QNumber(1)) {
      p = h;
    } else {
      // c * h as two halves, both coefficients staying positive.
      const QNumber half = c / QNumber(2);
      h->retain();
      p = new LaComb(&half, h, &half, h, 0, 0, 0);
    }
  } else {
    p = new LaComb(&pairs[0].first, pairs[0].second, &pairs[1].first,
                   pairs[1].second, 0, 0, 0);
    for (size_t i = 2; i < pairs.size(); ++i) {
      p = new LaComb(nullptr, p, &pairs[i].first, pairs[i].second, 0, 0, 0);
    }
  }
  *proof = p;
}

}  // namespace drvk::la
