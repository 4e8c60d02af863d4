#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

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
  const TNNeighbors* next;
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

// Free lists of arrays by power-of-two size, for the arrays of the
// networks that every search state copies. The arrays are cut from slabs
// of 64 KiB: a request of a kilobyte or more makes the system allocator
// sort every chunk freed since the last one, and a search makes millions.
// Arrays above 16 KiB come from the heap. The slabs go back to the system
// once no array is in use.
class ArrayPool {
 public:
  static ArrayPool& instance() {
    static ArrayPool* pool = new ArrayPool;
    return *pool;
  }
  static constexpr unsigned kMinShift = 6, kMaxShift = 14, kSlabShift = 16;
  // The size class of `bytes`, or kMaxShift + 1 for the heap.
  static unsigned size_class(std::size_t bytes) {
    if (bytes <= (std::size_t(1) << kMinShift)) return kMinShift;
    return std::min<unsigned>(kMaxShift + 1, std::bit_width(bytes - 1));
  }
  void* get(std::size_t bytes) {
    unsigned c = size_class(bytes);
    if (c > kMaxShift) return ::operator new(bytes);
    Free*& head = free_[c - kMinShift];
    if (head == nullptr) refill(c);
    ++live_;
    Free* f = head;
    head = f->next;
    return f;
  }
  void put(void* p, std::size_t bytes) {
    unsigned c = size_class(bytes);
    if (c > kMaxShift) {
      ::operator delete(p);
      return;
    }
    Free* f = static_cast<Free*>(p);
    f->next = free_[c - kMinShift];
    free_[c - kMinShift] = f;
    if (--live_ == 0) release();
  }

 private:
  struct Free {
    Free* next;
  };
  void refill(unsigned c) {
    constexpr std::size_t slab = std::size_t(1) << kSlabShift;
    slabs_.emplace_back(new unsigned char[slab]);
    unsigned char* at = slabs_.back().get();
    std::size_t size = std::size_t(1) << c;
    Free*& head = free_[c - kMinShift];
    for (std::size_t off = slab; off >= size; off -= size) {
      Free* f = reinterpret_cast<Free*>(at + off - size);
      f->next = head;
      head = f;
    }
  }
  void release() {
    slabs_.clear();
    for (Free*& head : free_) head = nullptr;
  }
  Free* free_[kMaxShift - kMinShift + 1] = {};
  std::size_t live_ = 0;
  std::vector<std::unique_ptr<unsigned char[]>> slabs_;
};

// A growable array in the ArrayPool, with what the networks use of a
// vector. Copying trivially copyable elements is one block move.
template <typename V>
class PoolArray {
 public:
  using const_iterator = const V*;

  PoolArray() = default;
  // A copy of `other` with room for `slack` more elements.
  PoolArray(const PoolArray& other, std::size_t slack) {
    reserve(other.size_ + slack);
    std::uninitialized_copy(other.begin(), other.end(), data_);
    size_ = other.size_;
  }
  PoolArray(PoolArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  PoolArray(const PoolArray&) = delete;
  PoolArray& operator=(const PoolArray&) = delete;
  ~PoolArray() {
    std::destroy(begin(), end());
    if (data_ != nullptr) ArrayPool::instance().put(data_, bytes(capacity_));
  }
  void swap(PoolArray& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
  }

  V* data() { return data_; }
  const V* data() const { return data_; }
  const V* begin() const { return data_; }
  const V* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  V& operator[](std::size_t i) { return data_[i]; }
  const V& operator[](std::size_t i) const { return data_[i]; }
  const V& back() const { return data_[size_ - 1]; }

  V& emplace_back() {
    if (size_ == capacity_) reserve(std::max<std::size_t>(8, 2 * capacity_));
    return *new (data_ + size_++) V();
  }
  // Inserts `v` before `at`.
  void insert(const_iterator at, const V& v) {
    std::size_t k = static_cast<std::size_t>(at - data_);
    if (size_ == capacity_) reserve(std::max<std::size_t>(8, 2 * capacity_));
    if (k == size_) {
      new (data_ + size_) V(v);
    } else {
      new (data_ + size_) V(std::move(data_[size_ - 1]));
      std::move_backward(data_ + k, data_ + size_ - 1, data_ + size_);
      data_[k] = v;
    }
    ++size_;
  }

 private:
  static std::size_t bytes(std::size_t n) { return n * sizeof(V); }
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    V* to = static_cast<V*>(ArrayPool::instance().get(bytes(n)));
    if (data_ != nullptr) {
      std::uninitialized_move(begin(), end(), to);
      std::destroy(begin(), end());
      ArrayPool::instance().put(data_, bytes(capacity_));
    }
    data_ = to;
    capacity_ = n;
  }

  V* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A few constraint nodes that one network made, with a counted hold on the
// block that it made before or was copied from. Lists only grow, so a
// network reaches every node of every block on its chain, and the chain is
// exactly what keeps its nodes alive: a copy takes one hold on the chain
// instead of one per list, and gives it back with one release.
template <typename T>
class TNBlock {
 public:
  using Node = TNNeighbors<T>;
  static constexpr unsigned kNodes = 6;

  // A new block on top of `parent`, whose hold it takes over.
  static TNBlock* make(TNBlock* parent) {
    void* at = BlockPool<sizeof(TNBlock)>::instance().get();
    return new (at) TNBlock(parent);
  }
  static void hold(TNBlock* b) {
    if (b != nullptr) ++b->refs_;
  }
  // Drops a hold; the last frees the block, and so on down the chain, in a
  // loop.
  static void release(TNBlock* b) {
    while (b != nullptr && --b->refs_ == 0) {
      TNBlock* parent = b->parent_;
      b->~TNBlock();
      BlockPool<sizeof(TNBlock)>::instance().put(b);
      b = parent;
    }
  }

  bool full() const { return used_ == kNodes; }
  // Requires !full().
  const Node* add(unsigned id, const Bound<T>& bound, const Node* next) {
    return new (slot(used_++)) Node{id, bound, next};
  }

 private:
  explicit TNBlock(TNBlock* parent) : parent_(parent) {}
  ~TNBlock() {
    if constexpr (!std::is_trivially_destructible_v<Node>)
      for (unsigned i = 0; i < used_; ++i)
        std::launder(reinterpret_cast<Node*>(slot(i)))->~Node();
  }
  void* slot(unsigned i) { return nodes_ + i * sizeof(Node); }

  TNBlock* parent_;
  unsigned refs_ = 1;
  unsigned used_ = 0;
  alignas(Node) unsigned char nodes_[kNodes * sizeof(Node)];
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
// use, never taken back. `ids` and `keys` are for reading; lookups go
// through an open-addressing index of the same keys, since a search asks
// for ids by the million.
template <typename K, typename Hash = TNKeyHash<K>>
struct TNInterpreter {
  unsigned next_id = 0;
  std::unordered_map<K, unsigned, Hash> ids;
  std::unordered_map<unsigned, K> keys;

  // The id of `key`, numbering it when it is new.
  unsigned get_id(const K& key) {
    if (2 * (next_id + 1) > slots_.size()) grow();
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.id == kEmpty) {
        unsigned id = next_id++;
        slot.key = key;
        slot.id = id;
        ids.emplace(key, id);
        keys.emplace(id, key);
        return id;
      }
      if (slot.key == key) return slot.id;
    }
  }

 private:
  static constexpr unsigned kEmpty = ~0u;
  struct Slot {
    K key{};
    unsigned id = kEmpty;
  };
  // The first slot to probe: the hash spread by a Fibonacci multiply, its
  // top bits taken.
  std::size_t home(const K& key) const {
    auto h = static_cast<std::uint64_t>(Hash{}(key));
    return static_cast<std::size_t>((h * 0x9e3779b97f4a7c15ULL) >> shift_);
  }
  void grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    shift_ = 64;
    for (std::size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
    std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.id == kEmpty) continue;
      std::size_t i = home(s.key);
      while (slots_[i].id != kEmpty) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  unsigned shift_ = 64;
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
// by that much. Copies share their constraint nodes, and hold them all
// through the chain of blocks they were made in.
//
// A point has a slot, given in the order the network meets it, and its time
// and constraint list sit at that slot in one array: the check, which reads a
// time per constraint it follows, indexes them directly, and only add_le
// looks ids up. Copies keep the slots, so the nodes they share name their
// other point by slot. A network is used with one interpreter throughout.
template <typename K, typename T, typename Hash = TNKeyHash<K>>
class TemporalNetwork {
  template <typename V>
  using Array = detail::PoolArray<V>;
  // The index from ids to slots, in ascending id: plain pairs, so a copy
  // is one block move.
  struct IdSlot {
    unsigned id;
    unsigned slot;
  };
  using SlotIndex = Array<IdSlot>;
  // A point's earliest time, its newest constraint, the greatest slot that
  // its list names (a point above that has no constraint from here, which
  // spares the walk for a point just added), its id, and a bit for every
  // slot its list names, taken modulo 64 (a slot whose bit is clear has no
  // constraint from here either).
  struct Point {
    T time{0};
    const TNNeighbors<T>* list = nullptr;
    unsigned reach = 0;
    unsigned id = 0;
    std::uint64_t names = 0;
  };
  static std::uint64_t name_bit(unsigned slot) {
    return std::uint64_t(1) << (slot & 63);
  }

 public:
  using Interpreter = TNInterpreter<K, Hash>;
  using Solution = std::unordered_map<K, T, Hash>;

  T epsilon;
  T threshold;
  bool consistent = true;

  // The earliest times as (id, time) pairs in ascending id.
  class Times {
   public:
    class iterator {
     public:
      std::pair<unsigned, const T&> operator*() const {
        return {at_->id, (*points_)[at_->slot].time};
      }
      // The slot of the point, for the calls that take slots.
      unsigned slot() const { return at_->slot; }
      iterator& operator++() {
        ++at_;
        return *this;
      }
      bool operator==(const iterator& o) const { return at_ == o.at_; }
      bool operator!=(const iterator& o) const { return at_ != o.at_; }

     private:
      friend class Times;
      iterator(typename SlotIndex::const_iterator at,
               const Array<Point>* points)
          : at_(at), points_(points) {}
      typename SlotIndex::const_iterator at_;
      const Array<Point>* points_;
    };
    iterator begin() const { return {net_.slots_.begin(), &net_.points_}; }
    iterator end() const { return {net_.slots_.end(), &net_.points_}; }
    std::size_t size() const { return net_.slots_.size(); }
    bool empty() const { return net_.slots_.empty(); }

   private:
    friend class TemporalNetwork;
    explicit Times(const TemporalNetwork& net) : net_(net) {}
    const TemporalNetwork& net_;
  };

  explicit TemporalNetwork(T eps)
      : epsilon(eps), threshold(eps / T(100)), consistent(true) {}
  // A copy has room for a few more points, which the copies of a search
  // state always get.
  TemporalNetwork(const TemporalNetwork& other)
      : epsilon(other.epsilon),
        threshold(other.threshold),
        consistent(other.consistent),
        slots_(other.slots_, kSlack),
        points_(other.points_, kSlack),
        blocks_(other.blocks_) {
    Block::hold(blocks_);
  }
  TemporalNetwork(TemporalNetwork&& other) noexcept
      : epsilon(std::move(other.epsilon)),
        threshold(std::move(other.threshold)),
        consistent(other.consistent),
        slots_(std::move(other.slots_)),
        points_(std::move(other.points_)),
        blocks_(std::exchange(other.blocks_, nullptr)),
        own_block_(std::exchange(other.own_block_, false)) {
    std::copy(std::begin(other.recent_), std::end(other.recent_), recent_);
    next_recent_ = other.next_recent_;
  }
  TemporalNetwork& operator=(TemporalNetwork other) noexcept {
    swap(other);
    return *this;
  }
  ~TemporalNetwork() { Block::release(blocks_); }

  Times times() const { return Times(*this); }
  // The earliest time of `id`, or null when the network has no such point.
  const T* time_of(unsigned id) const {
    auto it = find(id);
    return it == slots_.end() ? nullptr : &points_[it->slot].time;
  }
  // The newest constraint t(id) - t(other) <= bound, whose `next` leads to
  // the older ones from `id`; empty when there is none. Nodes name the
  // other point by its slot.
  const TNNeighbors<T>* constraints_from(unsigned id) const {
    auto it = find(id);
    return it == slots_.end() ? nullptr : points_[it->slot].list;
  }

  // Gives `id` the time 0 unless it already has a time.
  void add_time_point(unsigned id) { slot(id); }

  // Records t(x) - t(y) <= b unless an equal or tighter bound from x to y is
  // recorded; returns whether the constraints changed. Points new to the
  // network get the time 0.
  bool add_constraint(unsigned x, unsigned y, const Bound<T>& b) {
    unsigned sx = slot(x);
    return record(sx, slot(y), b);
  }

  // Raises times to satisfy t(x) - t(y) <= b, which add_constraint has just
  // recorded; false when the constraints contradict each other.
  bool incremental_check(unsigned x, unsigned y, const Bound<T>& b) const {
    auto sx = find(x), sy = find(y);
    if (sx == slots_.end() || sy == slots_.end())
      throw std::out_of_range("no such time point");
    return check(sx->slot, sy->slot, b);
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
    auto sa = find(ia);
    auto sb = find(ib);
    if (sa == slots_.end() || sb == slots_.end()) {
      TemporalNetwork copy(*this);
      copy.add_le(interp, a, b, v);
      return copy.consistent;
    }
    return admits_le_at(sa->slot, sb->slot, v);
  }
  // admits_le between the points at slots x and y.
  bool admits_le_at(unsigned x, unsigned y, const T& v) const {
    if (!consistent) return false;
    Bound<T> bound{v, false};
    if (!is_tighter(x, y, bound)) return true;
    // The rises are made in place, logged, and taken back.
    auto& undo = trial_undo();
    undo.clear();
    auto raise = [&](unsigned s, const T& t) {
      undo.emplace_back(s, points_[s].time);
      points_[s].time = t;
    };
    bool admitted = propagate(raise, x, y, bound, true);
    for (std::size_t i = undo.size(); i-- > 0;)
      points_[undo[i].first].time = std::move(undo[i].second);
    return admitted;
  }

  // The number of points, and the earliest time and the id of the point at
  // `slot`.
  std::size_t slot_count() const { return points_.size(); }
  const T& time_at(unsigned slot) const { return points_[slot].time; }
  unsigned id_at(unsigned slot) const { return points_[slot].id; }

  // A point at slot `slot` and a time it must not pass.
  struct Watch {
    unsigned slot;
    T level;
  };
  // Whether raising slot y to `to` raises, along the constraints, a watched
  // point above its level by more than the tolerance of `extra + 1` more
  // constraints than the chain that raises it. If those `extra` constraints
  // lead back from that point to y, with a weight at least its level's
  // distance below `to`, the chain and they form a cycle that no network
  // within the tolerance satisfies: adding them makes any copy inconsistent.
  // The rises are made in place and taken back; one that goes on past a few
  // rounds of the points answers false.
  bool rise_passes(unsigned y, const T& to, const Watch* watch,
                   std::size_t watches, unsigned extra) const {
    Point* p = points_.data();
    if (!consistent || !(to - p[y].time > threshold)) return false;
    // The log of the rises, each slot with its time before, is also their
    // queue. No chain is longer than the rises made before its end.
    auto& log = trial_undo();
    log.clear();
    auto raise = [&](unsigned s, const T& t) {
      log.emplace_back(s, p[s].time);
      p[s].time = t;
      for (std::size_t i = 0; i < watches; ++i)
        if (watch[i].slot == s &&
            t - watch[i].level > T(log.size() + extra) * threshold)
          return true;
      return false;
    };
    bool passes = raise(y, to);
    const std::size_t budget = 4 * points_.size() + 64;
    for (std::size_t head = 0; !passes && head < log.size() && head < budget;
         ++head) {
      unsigned u = log[head].first;
      for (const Node* n = p[u].list; n != nullptr; n = n->next) {
        T cu = p[u].time - n->bound.value;
        if (!(cu - p[n->id].time > threshold)) continue;
        if ((passes = raise(n->id, cu))) break;
      }
    }
    for (std::size_t i = log.size(); i-- > 0;)
      p[log[i].first].time = std::move(log[i].second);
    return passes;
  }

  // The earliest time of every point, keyed by the keys `interp` gave them.
  Solution get_min_makespan_solution(Interpreter& interp) const {
    if (!consistent) throw TemporalNetworkIsUnsat("");
    Solution result;
    result.reserve(slots_.size());
    for (const auto& [id, time] : times()) {
      auto it = interp.keys.find(id);
      if (it == interp.keys.end()) throw InternalError("");
      result[it->second] = time;
    }
    return result;
  }

  // Requires t(a) - t(b) <= v. Once inconsistent, the network ignores new
  // constraints.
  void add_le(Interpreter& interp, const K& a, const K& b, const T& v) {
    unsigned x = slot_of(interp, a);
    add_le_at(x, slot_of(interp, b), v);
  }
  // The slot of `key`, numbered in `interp` and made with the time 0 when
  // new, as add_le finds it. Copies keep it, so a caller may remember it
  // for the copies too.
  unsigned slot_of(Interpreter& interp, const K& key) {
    return point(interp, key);
  }
  // slot_of for a key this network does not hold yet, which the memo of
  // recent keys cannot answer: it is only told the new slot. A key it
  // holds after all gets its slot back as from slot_of.
  unsigned slot_of_new(Interpreter& interp, const K& key) {
    unsigned s = slot(interp.get_id(key));
    remember(key, s);
    return s;
  }
  // add_le between the points at slots x and y.
  void add_le_at(unsigned x, unsigned y, const T& v) {
    Bound<T> bound{v, false};
    if (consistent && record(x, y, bound)) consistent = check(x, y, bound);
  }

 private:
  static constexpr std::size_t kSlack = 8;
  using Node = TNNeighbors<T>;
  using Block = detail::TNBlock<T>;

  void swap(TemporalNetwork& o) noexcept {
    using std::swap;
    swap(epsilon, o.epsilon);
    swap(threshold, o.threshold);
    swap(consistent, o.consistent);
    slots_.swap(o.slots_);
    points_.swap(o.points_);
    swap(blocks_, o.blocks_);
    swap(own_block_, o.own_block_);
    for (unsigned i = 0; i < kRecent; ++i) swap(recent_[i], o.recent_[i]);
    swap(next_recent_, o.next_recent_);
  }

  // The slot of `key`, numbered in `interp` and made with the time 0 when
  // new. The keys asked for last are remembered, since a search constrains
  // one new point against many others in a row; a remembered key is
  // numbered already.
  unsigned point(Interpreter& interp, const K& key) {
    for (const Recent& r : recent_)
      if (r.known && r.key == key) return r.slot;
    unsigned s = slot(interp.get_id(key));
    remember(key, s);
    return s;
  }
  void remember(const K& key, unsigned s) {
    recent_[next_recent_] = Recent{key, s, true};
    next_recent_ = (next_recent_ + 1) % kRecent;
  }

  // The slot of `id`, made with the time 0 when the point is new. A point
  // numbered after every other one goes at the end of the index without a
  // search.
  unsigned slot(unsigned id) {
    if (slots_.empty() || slots_.back().id < id)
      return append(slots_.end(), id);
    auto it = lower_bound(id);
    return it != slots_.end() && it->id == id ? it->slot : append(it, id);
  }
  typename SlotIndex::const_iterator lower_bound(unsigned id) const {
    return std::lower_bound(
        slots_.begin(), slots_.end(), id,
        [](const IdSlot& e, unsigned v) { return e.id < v; });
  }
  typename SlotIndex::const_iterator find(unsigned id) const {
    auto it = lower_bound(id);
    return it != slots_.end() && it->id == id ? it : slots_.end();
  }
  unsigned append(typename SlotIndex::const_iterator at, unsigned id) {
    auto s = static_cast<unsigned>(points_.size());
    slots_.insert(at, IdSlot{id, s});
    points_.emplace_back().id = id;
    return s;
  }

  // Inlined: add_le_at calls it for every bound a step records.
  [[gnu::always_inline]] bool record(unsigned x, unsigned y,
                                     const Bound<T>& b) {
    if (!is_tighter(x, y, b)) return false;
    Point& p = points_[x];
    p.reach = p.list ? std::max(p.reach, y) : y;
    p.names |= name_bit(y);
    p.list = make_node(y, b, p.list);
    return true;
  }

  bool check(unsigned x, unsigned y, const Bound<T>& b) const {
    auto raise = [this](unsigned s, const T& t) { points_[s].time = t; };
    return propagate(raise, x, y, b, false);
  }

  // A node in this network's own block; a copy starts its own on top of
  // the blocks it shares.
  const Node* make_node(unsigned y, const Bound<T>& b, const Node* next) {
    if (!own_block_ || blocks_->full()) {
      blocks_ = Block::make(blocks_);
      own_block_ = true;
    }
    return blocks_->add(y, b, next);
  }

  // Whether b is tighter than the newest bound from x to y (or there is
  // none): the newest node for y is always the tightest.
  bool is_tighter(unsigned x, unsigned y, const Bound<T>& b) const {
    const Point& p = points_[x];
    if (!p.list || y > p.reach || (p.names & name_bit(y)) == 0) return true;
    for (const Node* n = p.list; n != nullptr; n = n->next) {
      if (n->id != y) continue;
      const Bound<T>& old = n->bound;
      if (old.value == b.value && old.strict == b.strict) return false;
      if (old.value < b.value) return false;
      if (old.value == b.value && old.strict && !b.strict) return false;
      return true;
    }
    return true;
  }

  // Raises slot y to t(x) - b and the rises on, first in first out, each
  // through `raise(slot, time)`. With `unrecorded`, the constraint x -> y
  // is not in x's list and is tried ahead of it, where add_constraint would
  // have put it.
  template <typename Raise>
  bool propagate(Raise&& raise, unsigned x, unsigned y, const Bound<T>& b,
                 bool unrecorded) const {
    // `raise` writes here; nothing reallocates
    const Point* p = points_.data();
    T c = p[x].time - b.value;
    if (!(c - p[y].time > threshold)) return true;
    raise(y, c);
    auto& queue = fifo();
    queue.clear();
    queue.push_back(y);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      unsigned u = queue[head];
      if (unrecorded && u == x && p[x].time - b.value - p[y].time > threshold)
        return false;
      for (const Node* n = p[u].list; n != nullptr; n = n->next) {
        T cu = p[u].time - n->bound.value;
        if (!(cu - p[n->id].time > threshold)) continue;
        if (u == x && n->id == y && n->bound.value == b.value) return false;
        raise(n->id, cu);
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
  static std::vector<std::pair<unsigned, T>>& trial_undo() {
    static std::vector<std::pair<unsigned, T>> undo;
    return undo;
  }

  SlotIndex slots_;         // id -> slot, in ascending id
  mutable Array<Point> points_;  // by slot
  // The newest block of the chain that holds every node of the lists, and
  // whether this network made it (else new nodes go in a block of its own).
  Block* blocks_ = nullptr;
  bool own_block_ = false;
  static constexpr unsigned kRecent = 4;
  struct Recent {
    K key{};
    unsigned slot = 0;
    bool known = false;
  };
  Recent recent_[kRecent];
  unsigned next_recent_ = 0;
};

}  // namespace vesko
