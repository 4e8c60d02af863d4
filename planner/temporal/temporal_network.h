#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "planner/model/numbers.h"
#include "planner/plans/temporal_network.h"

namespace vesko::tp {

class Event;

// One instant of a search path: an event and the index that tells apart
// its occurrences. Start and end of the plan use index 0.
using TimePoint = std::pair<Event*, std::uint64_t>;

// The numbering of time points that every network of one planner shares,
// double or rational, so a key has the same id in all of them.
using TimePointInterpreter = TNInterpreter<TimePoint>;

// The network of one search state over time points: T is double during the
// search and rational for the exact replay of a found path.
template <typename T>
using EventNetwork = TemporalNetwork<TimePoint, T>;

template <typename T>
using EventSchedule = typename EventNetwork<T>::Solution;

// The value of `r` in T: the nearest double, or `r` itself.
template <typename T>
T from_rational(const rational& r);

template <>
inline double from_rational<double>(const rational& r) {
  return static_cast<double>(r);
}

template <>
inline rational from_rational<rational>(const rational& r) {
  return r;
}

// A new empty, consistent network whose quantum is `epsilon` and whose
// tolerance is epsilon / 100, both computed exactly and then converted to
// T, so the double and the rational network of a planner agree on them.
template <typename T>
std::shared_ptr<EventNetwork<T>> make_event_network(const rational& epsilon) {
  auto tn = std::make_shared<EventNetwork<T>>(from_rational<T>(epsilon));
  tn->threshold = from_rational<T>(epsilon / rational(100));
  return tn;
}

}  // namespace vesko::tp
