#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vesko::model {

// The order in which a fresh std::unordered_set of pointers (or map keyed by
// them), hashed by std::hash and compared by address, lists its keys,
// without its nodes: the same bucket counts, taken from the container's own
// rehash policy, and the same links, kept in arrays that are reused from one
// fill to the next. Where an order is fixed as that of such a container,
// this keeps it at a fraction of the cost.
class PointerHashOrder {
 public:
  PointerHashOrder() { clear(); }

  // Empty, as a default-made container is, or as one made from a range of
  // keys with a bucket hint of 0 (`from_range`).
  void clear(bool from_range = false) {
    entries_.resize(1);
    entries_[0].next = kEnd;
    const Start& start = starts()[from_range];
    policy_ = start.policy;
    // Mostly the table has not grown since the last fill.
    if (buckets_.size() == start.buckets)
      std::fill(buckets_.begin(), buckets_.end(), kEmpty);
    else
      buckets_.assign(start.buckets, kEmpty);
  }

  // Adds `key` unless present. Gives its entry (1 for the first key added,
  // and so on) and whether it was added.
  template <class T>
  std::pair<std::uint32_t, bool> insert(T* key) {
    return insert(static_cast<void*>(key), std::hash<T*>()(key));
  }
  // The same, for a key whose hash code is `code`.
  std::pair<std::uint32_t, bool> insert(void* key, std::size_t code) {
    std::size_t bucket = code % buckets_.size();
    if (const std::uint32_t before = buckets_[bucket]; before != kEmpty)
      for (std::uint32_t p = entries_[before].next;
           p != kEnd && entries_[p].bucket == bucket; p = entries_[p].next)
        if (entries_[p].key == key) return {p, false};
    // The policy asks for more buckets only past its next resize.
    if (size() + 1 > policy_._M_state()) {
      const auto [grow, count] =
          policy_._M_need_rehash(buckets_.size(), size(), 1);
      if (grow) {
        rehash(count);
        bucket = code % count;
      }
    }
    const auto node = static_cast<std::uint32_t>(entries_.size());
    Entry& e = entries_.emplace_back();
    e.key = key;
    e.code = code;
    e.bucket = static_cast<std::uint32_t>(bucket);
    // At the front of its bucket; an empty bucket's key goes first.
    if (const std::uint32_t before = buckets_[bucket]; before != kEmpty) {
      e.next = entries_[before].next;
      entries_[before].next = node;
    } else {
      e.next = entries_[0].next;
      entries_[0].next = node;
      if (e.next != kEnd) buckets_[entries_[e.next].bucket] = node;
      buckets_[bucket] = 0;
    }
    return {node, true};
  }

  std::size_t size() const { return entries_.size() - 1; }
  // The entries in the container's order.
  std::uint32_t first() const { return entries_[0].next; }
  std::uint32_t after(std::uint32_t entry) const {
    return entries_[entry].next;
  }
  static constexpr std::uint32_t kEnd = 0;
  void* key(std::uint32_t entry) const { return entries_[entry].key; }

 private:
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};

  // The policy and bucket count of an empty container, made either way.
  // Its first key makes it grow, to the same count every time, and an
  // empty table relinks nothing: so it starts grown when the policy then
  // lets a first key in without asking again.
  struct Start {
    std::__detail::_Prime_rehash_policy policy;
    std::size_t buckets = 1;
  };
  static const Start* starts() {
    static const Start made[2] = {start(false), start(true)};
    return made;
  }
  static Start start(bool from_range) {
    Start s;
    if (from_range) s.buckets = std::max(s.buckets, s.policy._M_next_bkt(0));
    Start grown = s;
    const auto [grow, count] = grown.policy._M_need_rehash(s.buckets, 0, 1);
    if (grow) grown.buckets = count;
    return grown.policy._M_state() >= 1 ? grown : s;
  }

  // Relinks every entry over `count` buckets, in list order, as the
  // container does.
  void rehash(std::size_t count) {
    spare_.assign(count, kEmpty);
    std::uint32_t p = entries_[0].next;
    entries_[0].next = kEnd;
    std::size_t first_bucket = 0;
    while (p != kEnd) {
      Entry& e = entries_[p];
      const std::uint32_t later = e.next;
      const std::size_t bucket = e.code % count;
      e.bucket = static_cast<std::uint32_t>(bucket);
      if (spare_[bucket] == kEmpty) {
        e.next = entries_[0].next;
        entries_[0].next = p;
        spare_[bucket] = 0;
        if (e.next != kEnd) spare_[first_bucket] = p;
        first_bucket = bucket;
      } else {
        e.next = entries_[spare_[bucket]].next;
        entries_[spare_[bucket]].next = p;
      }
      p = later;
    }
    buckets_.swap(spare_);
  }

  // Entry 0 stands before the first key; `next` links the entries in order.
  struct Entry {
    void* key = nullptr;
    std::size_t code = 0;
    std::uint32_t next = kEnd;
    std::uint32_t bucket = 0;
  };
  std::vector<Entry> entries_;
  // Each bucket's entry before its first key, or kEmpty.
  std::vector<std::uint32_t> buckets_, spare_;
  std::__detail::_Prime_rehash_policy policy_;
};

}  // namespace vesko::model
