#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "planner/model/node.h"
#include "planner/model/numbers.h"
#include "planner/plans/temporal_network.h"

namespace vesko {

namespace model {
class ExpressionFactory;
}

// The duration bounds of an action: the lower bound starts at (0, not
// strict); the upper bound is absent until a constraint sets one, and
// `has_upper` says so, so that every number, negative ones included, is a
// real bound.
struct DurationBounds {
  Bound<rational> lower{rational(0), false};
  Bound<rational> upper{rational(0), false};
  bool has_upper = false;
};

// Splits a time point into its anchor and offset: (true, c) is start + c,
// (false, c) is end - c. Accepted forms, tested in this order: start,
// start + c, end - c, end, and a constant c alone (as start + c), where c is
// an integer or rational constant. Anything else raises InternalError (a sum
// or difference with fewer than two operands says so in the text).
std::pair<bool, rational> timing(model::ExpressionFactory& f, Node* e);

// `timing` of each time expression, worked out once; the results stay
// where they are while the table lives.
class Timings {
 public:
  explicit Timings(model::ExpressionFactory& f) : f_(f) {}
  const std::pair<bool, rational>& operator()(Node* time) {
    auto it = timings_.find(time);
    if (it == timings_.end()) it = timings_.emplace(time, timing(f_, time)).first;
    return it->second;
  }

 private:
  model::ExpressionFactory& f_;
  std::unordered_map<Node*, std::pair<bool, rational>> timings_;
};

// Tightens `bounds` by a duration constraint: a conjunction of, or one of,
// duration <= c, < c, >= c, > c, = c (equality or assignment), the duration
// anchor first. Bounds only tighten; at an equal value a strict bound
// replaces a non-strict one. Any other constraint raises InternalError with
// the printed constraint; the operands of a conjunction before it keep their
// effect. Contradictory constraints are not detected here.
void update_duration_bound(model::ExpressionFactory& f, Node* e,
                           DurationBounds& bounds);

// The constraint that `bounds` stand for, over the duration anchor: the
// equality duration = v when both bounds are v and not strict, else the
// conjunction of the lower constraint and, when there is one, the upper.
Node* update_duration_expression(model::ExpressionFactory& f,
                                 const DurationBounds& bounds);

// The few times of one action in ascending order, each with the
// conditions and the effects placed there. Cleared, it keeps its lists for
// the next action.
template <typename T>
class ActionTimes {
 public:
  struct Entry {
    rational time;
    std::vector<T> conditions, effects;
  };

  // The entry at `time`, made when missing; valid until the next call.
  Entry& at(const rational& time) {
    std::size_t k = 0;
    while (k < used_ && entries_[k].time < time) ++k;
    if (k == used_ || entries_[k].time != time) {
      if (used_ == entries_.size()) entries_.emplace_back();
      // The spare entry at the end moves into place, by swaps that copy no
      // number.
      for (std::size_t j = used_; j > k; --j) {
        entries_[j].time.swap(entries_[j - 1].time);
        entries_[j].conditions.swap(entries_[j - 1].conditions);
        entries_[j].effects.swap(entries_[j - 1].effects);
      }
      entries_[k].time = time;
      ++used_;
    }
    return entries_[k];
  }
  const Entry* begin() const { return entries_.data(); }
  const Entry* end() const { return entries_.data() + used_; }
  void clear() {
    for (std::size_t k = 0; k < used_; ++k) {
      entries_[k].conditions.clear();
      entries_[k].effects.clear();
    }
    used_ = 0;
  }

 private:
  std::vector<Entry> entries_;
  std::size_t used_ = 0;
};

}  // namespace vesko
