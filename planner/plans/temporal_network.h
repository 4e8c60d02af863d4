#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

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

namespace detail {

// Free lists of equal-sized blocks. A search makes and frees constraint
// nodes by the million, all of one size; the blocks go back to the system
// once none is in use. Like the rest of the module, the pool serves one
// call at a time; it is never destroyed, so networks that outlive static
// destruction can still be freed.
template <std::size_t Size>
class BlockPool {
 public:
  static BlockPool& instance() {
    static BlockPool* pool = new BlockPool;
    return *pool;
  }
  void* get() {
    if (free_ == nullptr) refill();
    Block* b = free_;
    free_ = b->next;
    ++live_;
    return b;
  }
  void put(void* p) {
    Block* b = static_cast<Block*>(p);
    b->next = free_;
    free_ = b;
    if (--live_ == 0) release();
  }

 private:
  union Block {
    Block* next;
    alignas(std::max_align_t) unsigned char bytes[Size];
  };
  // Chunks double from 32 blocks up to 8192, so a network of a few
  // constraints costs little and a search few system allocations.
  void refill() {
    std::size_t n = chunk_blocks_;
    if (chunk_blocks_ < 8192) chunk_blocks_ *= 2;
    chunks_.push_back(std::unique_ptr<Block[]>(new Block[n]));
    Block* chunk = chunks_.back().get();
    for (std::size_t i = n; i-- > 0;) {
      chunk[i].next = free_;
      free_ = &chunk[i];
    }
  }
  void release() {
    chunks_.clear();
    free_ = nullptr;
    chunk_blocks_ = 32;
  }

  Block* free_ = nullptr;
  std::size_t live_ = 0;
  std::size_t chunk_blocks_ = 32;
  std::vector<std::unique_ptr<Block[]>> chunks_;
};

// Allocates single objects from the pool of their size, arrays from the
// heap.
template <typename U>
struct PoolAllocator {
  using value_type = U;
  PoolAllocator() = default;
  template <typename V>
  PoolAllocator(const PoolAllocator<V>&) {}
  U* allocate(std::size_t n) {
    if (n == 1) return static_cast<U*>(BlockPool<sizeof(U)>::instance().get());
    return static_cast<U*>(::operator new(n * sizeof(U)));
  }
  void deallocate(U* p, std::size_t n) {
    if (n == 1)
      BlockPool<sizeof(U)>::instance().put(p);
    else
      ::operator delete(p);
  }
  template <typename V>
  bool operator==(const PoolAllocator<V>&) const {
    return true;
  }
  template <typename V>
  bool operator!=(const PoolAllocator<V>&) const {
    return false;
  }
};

}  // namespace detail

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
  // A copy has room for a few more points, which the copies of a search
  // state always get.
  TemporalNetwork(const TemporalNetwork& other)
      : epsilon(other.epsilon),
        threshold(other.threshold),
        consistent(other.consistent) {
    times.reserve(other.times.size() + kSlack);
    times.insert(boost::container::ordered_unique_range, other.times.begin(),
                 other.times.end());
    neighbours.reserve(other.neighbours.size() + kSlack);
    neighbours.insert(boost::container::ordered_unique_range,
                      other.neighbours.begin(), other.neighbours.end());
  }
  TemporalNetwork(TemporalNetwork&&) = default;
  TemporalNetwork& operator=(const TemporalNetwork&) = default;
  TemporalNetwork& operator=(TemporalNetwork&&) = default;

  // Gives `id` the time 0 unless it already has a time.
  void add_time_point(unsigned id) { times.emplace(id, T(0)); }

  // Records t(x) - t(y) <= b unless an equal or tighter bound from x to y is
  // recorded; returns whether the constraints changed.
  bool add_constraint(unsigned x, unsigned y, const Bound<T>& b) {
    auto it = neighbours.find(x);
    if (it == neighbours.end()) {
      neighbours.emplace(x, make_node(y, b, nullptr));
      return true;
    }
    if (!is_tighter(it->second.get(), y, b)) return false;
    it->second = make_node(y, b, std::move(it->second));
    return true;
  }

  // Raises times to satisfy t(x) - t(y) <= b, which add_constraint has just
  // recorded; false when the constraints contradict each other.
  bool incremental_check(unsigned x, unsigned y, const Bound<T>& b) const {
    return propagate([this](unsigned id) -> T& { return times[id]; }, x, y, b,
                     false);
  }

  // Whether the network would stay consistent if t(a) - t(b) <= v were
  // added: the verdict of add_le on a copy, reached without copying and
  // without changing this network (keys new to `interp` are numbered as
  // add_le numbers them).
  bool admits_le(Interpreter& interp, const K& a, const K& b,
                 const T& v) const {
    unsigned ia = interp.get_id(a);
    unsigned ib = interp.get_id(b);
    if (!consistent) return false;
    Bound<T> bound{v, false};
    auto it = neighbours.find(ia);
    if (it != neighbours.end() && !is_tighter(it->second.get(), ib, bound))
      return true;
    // The rises go to a scratch copy of the times; a point without a time
    // reads as 0, as add_le would have made it.
    auto& scratch = trial_times();
    scratch.assign(times.size(), T(0));
    for (std::size_t i = 0; i < times.size(); ++i)
      scratch[i] = (times.begin() + i)->second;
    auto& extra = trial_extra();
    extra.clear();
    auto time_of = [&](unsigned id) -> T& {
      auto t = times.find(id);
      if (t != times.end()) return scratch[t - times.begin()];
      return extra.emplace(id, T(0)).first->second;
    };
    return propagate(time_of, ia, ib, bound, true);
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

 private:
  static constexpr std::size_t kSlack = 8;
  using Node = TNNeighbors<T>;

  static std::shared_ptr<Node> make_node(unsigned y, const Bound<T>& b,
                                         std::shared_ptr<Node> next) {
    return std::allocate_shared<Node>(detail::PoolAllocator<Node>(),
                                      Node{y, b, std::move(next)});
  }

  // Whether b is tighter than the newest bound from the list's owner to y
  // (or there is none): the newest node for y is always the tightest.
  static bool is_tighter(const Node* head, unsigned y, const Bound<T>& b) {
    for (const Node* n = head; n != nullptr; n = n->next.get()) {
      if (n->id != y) continue;
      const Bound<T>& old = n->bound;
      if (old.value == b.value && old.strict == b.strict) return false;
      if (old.value < b.value) return false;
      if (old.value == b.value && old.strict && !b.strict) return false;
      return true;
    }
    return true;
  }

  // Raises y to t(x) - b and the rises on, first in first out. With
  // `unrecorded`, the constraint x -> y is not in x's list and is tried
  // ahead of it, where add_constraint would have put it.
  template <typename TimeOf>
  bool propagate(TimeOf&& time_of, unsigned x, unsigned y, const Bound<T>& b,
                 bool unrecorded) const {
    T c = time_of(x) - b.value;
    if (!(c - time_of(y) > threshold)) return true;
    time_of(y) = c;
    auto& queue = fifo();
    queue.clear();
    queue.push_back(y);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      unsigned u = queue[head];
      if (unrecorded && u == x && time_of(x) - b.value - time_of(y) > threshold)
        return false;
      auto it = neighbours.find(u);
      if (it == neighbours.end()) continue;
      for (const Node* n = it->second.get(); n != nullptr; n = n->next.get()) {
        T cu = time_of(u) - n->bound.value;
        T& tv = time_of(n->id);
        if (!(cu - tv > threshold)) continue;
        if (u == x && n->id == y && n->bound.value == b.value) return false;
        tv = cu;
        queue.push_back(n->id);
      }
    }
    return true;
  }

  // Scratch buffers reused by every check: the module serves one call at a
  // time.
  static std::vector<unsigned>& fifo() {
    static std::vector<unsigned> queue;
    return queue;
  }
  static std::vector<T>& trial_times() {
    static std::vector<T> scratch;
    return scratch;
  }
  static std::unordered_map<unsigned, T>& trial_extra() {
    static std::unordered_map<unsigned, T> extra;
    return extra;
  }
};

}  // namespace vesko
