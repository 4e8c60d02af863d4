#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "engine/terms/hashtable.h"

namespace drvk {
namespace hsh {

// A map from keys to values over the engine's hash table. The key inside a
// stored pair is never changed; `second` may be changed in place.
template <class K, class V, class Hash = hash<K>,
          class Equal = std::equal_to<K>>
class HashMap
    : public Hashtable<std::pair<K, V>, GetKey_pair<K, V>, K, Hash, Equal> {
  using Base = Hashtable<std::pair<K, V>, GetKey_pair<K, V>, K, Hash, Equal>;

 public:
  using mapped_type = V;
  using Base::Base;

  // The value of `k`, added as V() when absent. The growth check runs first,
  // also when the key is present, so every iterator of the map is invalid
  // afterwards; the reference stays valid until the entry leaves the map.
  V& operator[](const K& k) {
    this->maybe_grow();
    const std::uint64_t idx = this->bucket_of(k);
    for (auto* b = this->get_buckets()[idx]; b != nullptr; b = b->next) {
      if (Equal()(b->value.first, k)) return b->value.second;
    }
    auto* node = this->new_Bucket(std::pair<K, V>(k, V()));
    this->link(idx, node);
    return node->value.second;
  }
};

// A set of keys over the engine's hash table.
template <class T, class Hash = hash<T>, class Equal = std::equal_to<T>>
class HashSet : public Hashtable<T, GetKey_identity<T>, T, Hash, Equal> {
  using Base = Hashtable<T, GetKey_identity<T>, T, Hash, Equal>;

 public:
  using Base::Base;
};

}  // namespace hsh

// A set that counts occurrences: an element leaves only when it has been
// erased as often as it was inserted. Iteration visits (element, count)
// pairs, each distinct element once.
template <class T, class Hash = hsh::hash<T>, class Equal = std::equal_to<T>>
class HashMultiSet {
  using Map = hsh::HashMap<T, unsigned long, Hash, Equal>;

 public:
  using Iter = typename Map::Iter;
  using ConstIter = typename Map::ConstIter;
  using iterator = Iter;
  using const_iterator = ConstIter;

  // Adds one occurrence of `x`; the flag is true when `x` was absent.
  std::pair<Iter, bool> insert(const T& x) {
    auto r = map_.insert(std::pair<T, unsigned long>(x, 0));
    const unsigned long old = r.first->second++;
    return {r.first, old == 0};
  }

  // Removes one occurrence; returns 1 when `x` was present, else 0.
  std::size_t erase(const T& x) {
    if (map_.empty()) return 0;
    auto it = map_.find(x);
    if (it == map_.end()) return 0;
    if (it->second > 1) {
      --it->second;
      return 1;
    }
    return map_.erase(x);
  }

  Iter find(const T& x) { return map_.find(x); }
  ConstIter find(const T& x) const { return map_.find(x); }
  Iter begin() { return map_.begin(); }
  Iter end() { return map_.end(); }
  ConstIter begin() const { return map_.begin(); }
  ConstIter end() const { return map_.end(); }

  // Number of distinct elements.
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  std::size_t bucket_count() const { return map_.bucket_count(); }
  void clear(bool fresh_buckets = false) { map_.clear(fresh_buckets); }

 private:
  Map map_;
};

}  // namespace drvk
