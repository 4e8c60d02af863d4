#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/fp/fpdecdepmanager.h"
#include "engine/theory/fp/fpicdomain.h"
#include "engine/theory/fp/fpictrail.h"

namespace drvk::fp {

// Chooses the next split of the interval search: rule out NaN, then an
// infinite end, then split at zero, then cut at the midpoint, taking the
// terms in the decision order.
class FpIntervalDecisionHeuristic {
 public:
  FpIntervalDecisionHeuristic(FpIntervalDomain& domain, FpBoundsTrail& trail,
                              FpDecDepManager& deps)
      : domain_(domain), trail_(trail), deps_(deps) {}

  bool singleton(const Term_* t);
  IEEEFloat pick_mid_point(const Term_* t);
  // A new decision, or the domain's top when every term is a single value.
  const FpBoundElement* decide();

  // The generator of the midpoint choices: 48-bit linear congruential,
  // from 42.
  std::uint64_t next_random();

 private:
  FpIntervalDomain& domain_;
  FpBoundsTrail& trail_;
  FpDecDepManager& deps_;
  std::uint64_t seed_ = 42;
  std::vector<const Term_*> candidates_;
  FpBoundElement last_;
};

// One bound under relaxation: its best value so far, and the candidates,
// each undoing one tightening of the bound on the trail (the back one the
// most recent), after the farthest limit at the front.
class FpIntervalSearchFrame : public FpBoundElement {
 public:
  FpIntervalSearchFrame(bool lower, const Term_* term, const IEEEFloat& v);

  void set_max_limit(const IEEEFloat& v) { max_limit = v; }
  void set_max_limit_inf();
  // Whether the front limit is the unlimited end; after fix_limits.
  bool max_limit_inf() const;
  void push_limit(int position, const IEEEFloat& v);
  // Turns the recorded trail values into candidates: with pairs (p1, x1)
  // ... (pk, xk) and M = max_limit they become (-1, M), (p1, M), (p2, x1),
  // ..., (pk, x(k-1)).
  void fix_limits();
  std::string to_str() const;

  // The frame whose next candidate undoes the later trail entry is larger.
  bool operator<(const FpIntervalSearchFrame& o) const {
    return limits.back().first < o.limits.back().first;
  }

  IEEEFloat max_limit;
  std::deque<std::pair<int, IEEEFloat>> limits;
  int budget = 0;

 private:
  IEEEFloat unlimited() const;
};

// Lists the search frames of conflict generalisation from the trail, and
// counts the trail entries made without any decision.
class FpIntervalChoiceHeuristic {
 public:
  FpIntervalChoiceHeuristic(FpIntervalDomain& domain, FpBoundsTrail& trail)
      : domain_(domain), trail_(trail) {}

  void set_root_trail_size(std::size_t n) { root_size_ = n; }
  std::size_t root_trail_size() const { return root_size_; }
  // One frame per bound on the trail of a term that `elem` has an
  // interval for; the vector is the heuristic's, valid until the next call.
  std::vector<FpIntervalSearchFrame>& get_search_candidates(
      const FpValueElement& elem);

 private:
  FpIntervalDomain& domain_;
  FpBoundsTrail& trail_;
  std::size_t root_size_ = 0;
  std::vector<FpIntervalSearchFrame> frames_;
  hsh::HashMap<TheoryLit, FpIntervalSearchFrame> frame_map_;
  hsh::HashSet<TheoryLit> root_keys_;
};

}  // namespace drvk::fp
