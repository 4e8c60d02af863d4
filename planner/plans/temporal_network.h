#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

#include <boost/container/flat_map.hpp>

#include "planner/model/errors.h"

namespace vesko {

// An upper bound on a difference of two times: less than `value` when
// `strict`, else less than or equal. Of two bounds on the same difference the
// smaller value is tighter; on equal values the strict one is.
template <typename T>
struct Bound {
  T value;
  bool strict;
};

// One node of a persistent constraint list: t(owner) - t(id) <= bound. Nodes
// are never changed once made, so lists are shared between network copies.
template <typename T>
struct TNNeighbors {
  unsigned id;
  Bound<T> bound;
  std::shared_ptr<TNNeighbors<T>> next;
};

// Hash of a time-point key. Pairs of a pointer (raw or shared) and a small
// value mix the value into the address; other keys use std::hash.
template <typename K>
struct TNKeyHash {
  std::size_t operator()(const K& key) const { return std::hash<K>{}(key); }
};

namespace detail {
inline std::uint64_t tn_mix(std::uint64_t h, std::uint64_t v) {
  return h ^ (v + 0x9e3779b9ULL + (h << 6) + (h >> 2));
}
}  // namespace detail

template <typename P, typename V>
struct TNKeyHash<std::pair<P*, V>> {
  std::size_t operator()(const std::pair<P*, V>& key) const {
    auto h =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.first));
    return static_cast<std::size_t>(
        detail::tn_mix(h, static_cast<std::uint64_t>(key.second)));
  }
};

template <typename P, typename V>
struct TNKeyHash<std::pair<std::shared_ptr<P>, V>> {
  std::size_t operator()(const std::pair<std::shared_ptr<P>, V>& key) const {
    auto h = static_cast<std::uint64_t>(
        reinterpret_cast<std::uintptr_t>(key.first.get()));
    return static_cast<std::size_t>(
        detail::tn_mix(h, static_cast<std::uint64_t>(key.second)));
  }
};

// Two-way numbering of time-point keys: ids 0, 1, 2, ... in order of first
// use, never taken back.
template <typename K, typename Hash = TNKeyHash<K>>
struct TNInterpreter {
  unsigned next_id = 0;
  std::unordered_map<K, unsigned, Hash> ids;
  std::unordered_map<unsigned, K> keys;

  // The id of `key`, numbering it when it is new.
  unsigned get_id(const K& key) {
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    unsigned id = next_id++;
    ids.emplace(key, id);
    keys.emplace(id, key);
    return id;
  }
};

// A simple temporal network: difference constraints t(a) - t(b) <= v between
// time points, checked incrementally as each is added, with every point kept
// at its earliest non-negative time (the schedule of minimum makespan).
//
// Times start at 0 and only rise. Adding t(x) - t(y) <= v raises y to
// t(x) - v when needed and propagates the rise first in, first out along the
// constraint lists; when the rise comes back to the new constraint the
// network has a positive cycle and is inconsistent. Rises of at most
// `threshold` (epsilon / 100) are not made, so a constraint may be violated
// by that much. Copies share their constraint nodes.
template <typename K, typename T, typename Hash = TNKeyHash<K>>
class TemporalNetwork {
 public:
  using Interpreter = TNInterpreter<K, Hash>;
  using Solution = std::unordered_map<K, T, Hash>;

  T epsilon;
  T threshold;
  bool consistent = true;
  mutable boost::container::flat_map<unsigned, T> times;
  boost::container::flat_map<unsigned, std::shared_ptr<TNNeighbors<T>>>
      neighbours;

  explicit TemporalNetwork(T eps)
      : epsilon(eps), threshold(eps / T(100)), consistent(true) {}

  // Gives `id` the time 0 unless it already has a time.
  void add_time_point(unsigned id) { times.emplace(id, T(0)); }

  // Records t(x) - t(y) <= b unless an equal or tighter bound from x to y is
  // recorded; returns whether the constraints changed.
  bool add_constraint(unsigned x, unsigned y, const Bound<T>& b) {
    auto it = neighbours.find(x);
    if (it == neighbours.end()) {
      neighbours.emplace(
          x, std::make_shared<TNNeighbors<T>>(TNNeighbors<T>{y, b, nullptr}));
      return true;
    }
    for (auto* n = it->second.get(); n != nullptr; n = n->next.get()) {
      if (n->id != y) continue;
      const Bound<T>& old = n->bound;
      if (old.value == b.value && old.strict == b.strict) return false;
      if (old.value < b.value) return false;
      if (old.value == b.value && old.strict && !b.strict) return false;
      break;
    }
    it->second =
        std::make_shared<TNNeighbors<T>>(TNNeighbors<T>{y, b, it->second});
    return true;
  }

  // Raises times to satisfy t(x) - t(y) <= b, which add_constraint has just
  // recorded; false when the constraints contradict each other.
  bool incremental_check(unsigned x, unsigned y, const Bound<T>& b) const {
    T c = times[x] - b.value;
    if (!(c - times[y] > threshold)) return true;
    times[y] = c;
    std::deque<unsigned> queue{y};
    while (!queue.empty()) {
      unsigned u = queue.front();
      queue.pop_front();
      auto it = neighbours.find(u);
      if (it == neighbours.end()) continue;
      for (auto* n = it->second.get(); n != nullptr; n = n->next.get()) {
        T cu = times[u] - n->bound.value;
        if (!(cu - times[n->id] > threshold)) continue;
        if (u == x && n->id == y && n->bound.value == b.value) return false;
        times[n->id] = cu;
        queue.push_back(n->id);
      }
    }
    return true;
  }

  // The earliest time of every point, keyed by the keys `interp` gave them.
  Solution get_min_makespan_solution(Interpreter& interp) const {
    if (!consistent) throw TemporalNetworkIsUnsat("");
    Solution result;
    result.reserve(times.size());
    for (const auto& [id, time] : times) {
      auto it = interp.keys.find(id);
      if (it == interp.keys.end()) throw InternalError("");
      result[it->second] = time;
    }
    return result;
  }

  // Requires t(a) - t(b) <= v. Once inconsistent, the network ignores new
  // constraints.
  void add_le(Interpreter& interp, const K& a, const K& b, const T& v) {
    unsigned ia = interp.get_id(a);
    unsigned ib = interp.get_id(b);
    add_time_point(ia);
    add_time_point(ib);
    Bound<T> bound{v, false};
    if (consistent && add_constraint(ia, ib, bound))
      consistent = incremental_check(ia, ib, bound);
  }
};

}  // namespace vesko
