#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesko {

// The open and closed sets of one search in one table: each distinct state
// once, by value (its hash and equality), marked open or closed. Open
// addressing with linear probing over (hash, state) pairs: a look-up reads
// a state only when the hashes match, and a successor costs one probe for
// both sets. The table does not own the states.
//
// The states' hash and equality, by default their own; a search that keeps
// its states' values in another form gives its own `Key` with the same
// two calls, which must agree with those of the values.
template <class State>
struct StateValueKey {
  std::uint64_t hash(const State& s) const { return s.hash(); }
  bool equal(const State& a, const State& b) const { return a == b; }
};

// `State` is aligned to at least 2: the mark is the low bit of the pointer.
template <class State, class Key = StateValueKey<State>>
class StateTable {
 public:
  enum class Status { kAbsent, kOpen, kClosed };

  StateTable() = default;
  explicit StateTable(Key key) : key_(key) {}

  // The mark of the state equal to `s`.
  Status find(const State* s) const {
    if (slots_.empty()) return Status::kAbsent;
    const std::uint64_t h = key_.hash(*s);
    for (std::size_t i = home(h);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.state == 0) return Status::kAbsent;
      if (slot.hash == h && key_.equal(*state(slot), *s))
        return (slot.state & kClosedBit) ? Status::kClosed : Status::kOpen;
    }
  }
  // Look-ups to come read less from memory once these fetched it: the
  // home slot of `s`, then the first state filed under the hash of `s`
  // (null when none is), which `probe` gives without testing equality.
  void prefetch(const State* s) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home(key_.hash(*s))]);
  }
  const State* probe(const State* s) const {
    if (slots_.empty()) return nullptr;
    const std::uint64_t h = key_.hash(*s);
    for (std::size_t i = home(h);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.state == 0) return nullptr;
      if (slot.hash == h) return state(slot);
    }
  }
  // Adds `s` open unless an equal state is in; that one's mark otherwise.
  Status insert_open(State* s) { return insert(s, false); }
  // Marks closed the state equal to `s`, adding `s` closed when none is in;
  // the mark it had before.
  Status close(State* s) {
    Slot* slot = locate(s);
    if (slot == nullptr) return insert(s, true);
    const bool closed = slot->state & kClosedBit;
    if (!closed) {
      slot->state |= kClosedBit;
      ++closed_;
    }
    return closed ? Status::kClosed : Status::kOpen;
  }
  // Removes the state equal to `s`, if any.
  void erase(const State* s) {
    Slot* found = locate(s);
    if (found == nullptr) return;
    if (found->state & kClosedBit) --closed_;
    --size_;
    // Shifts back the run after the hole: linear probing keeps no marks
    // of removed entries.
    std::size_t i = static_cast<std::size_t>(found - slots_.data());
    for (std::size_t j = (i + 1) & mask_; slots_[j].state != 0;
         j = (j + 1) & mask_) {
      const std::size_t k = home(slots_[j].hash);
      // Entry j may fill the hole unless its home lies cyclically in (i, j].
      const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (!stays) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
  }
  // Calls `f` on every state, in no particular order.
  template <class F>
  void for_each(F f) const {
    for (const Slot& slot : slots_)
      if (slot.state != 0) f(state(slot));
  }
  void clear() {
    slots_.clear();
    mask_ = 0;
    size_ = closed_ = 0;
  }
  std::size_t size() const { return size_; }
  std::size_t closed() const { return closed_; }

 private:
  static constexpr std::uintptr_t kClosedBit = 1;
  struct Slot {
    std::uint64_t hash = 0;
    std::uintptr_t state = 0;  // 0 for an empty slot
  };
  static State* state(const Slot& slot) {
    return reinterpret_cast<State*>(slot.state & ~kClosedBit);
  }
  // The state hash multiplied by 2^64 / golden ratio, high bits first: the
  // state hash's own low bits vary little between neighbouring states.
  std::size_t home(std::uint64_t h) const {
    return static_cast<std::size_t>((h * 0x9e3779b97f4a7c15ULL) >> shift_) &
           mask_;
  }
  Slot* locate(const State* s) {
    if (slots_.empty()) return nullptr;
    const std::uint64_t h = key_.hash(*s);
    for (std::size_t i = home(h);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.state == 0) return nullptr;
      if (slot.hash == h && key_.equal(*state(slot), *s)) return &slot;
    }
  }
  Status insert(State* s, bool closed) {
    assert((reinterpret_cast<std::uintptr_t>(s) & kClosedBit) == 0);
    if (2 * (size_ + 1) > slots_.size()) grow();
    const std::uint64_t h = key_.hash(*s);
    std::size_t i = home(h);
    for (;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.state == 0) break;
      if (slot.hash == h && key_.equal(*state(slot), *s))
        return (slot.state & kClosedBit) ? Status::kClosed : Status::kOpen;
    }
    slots_[i] = Slot{h, reinterpret_cast<std::uintptr_t>(s) |
                            (closed ? kClosedBit : 0)};
    ++size_;
    if (closed) ++closed_;
    return Status::kAbsent;
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    const std::size_t capacity = old.empty() ? 1024 : 2 * old.size();
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
    for (const Slot& slot : old) {
      if (slot.state == 0) continue;
      std::size_t i = home(slot.hash);
      while (slots_[i].state != 0) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  Key key_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
  std::size_t size_ = 0, closed_ = 0;
};

}  // namespace vesko
