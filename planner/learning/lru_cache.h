#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

namespace vesko {

// Hash of a (shared object, index) key by the object's address, so equal
// but distinct objects are different keys.
struct SharedIndexHash {
  template <class T>
  std::size_t operator()(
      const std::pair<std::shared_ptr<T>, unsigned long>& key) const {
    auto p = static_cast<std::uint64_t>(
        reinterpret_cast<std::uintptr_t>(key.first.get()));
    std::uint64_t i = key.second;
    return p ^ (i + 0x9e3779b9ULL + (p << 6) + (p >> 2));
  }
};

// A map of at most `capacity` entries that forgets the least recently used
// one when a new entry would exceed it. Lookup, insertion and eviction take
// constant time: the list keeps the recency order, most recent first, and
// the hash map finds an entry's place in it.
template <class K, class V, class Hash = std::hash<K>>
class LRUCache {
 public:
  explicit LRUCache(unsigned long capacity) : capacity_(capacity) {}

  // Stores the pair as the most recently used entry, replacing the value of
  // a key already present; evicts the least recently used entry when the
  // cache then holds more than its capacity (with capacity 0, the new one).
  void put(const K& key, const V& value) {
    items_.emplace_front(key, value);
    auto it = positions_.find(key);
    if (it != positions_.end()) {
      items_.erase(it->second);
      it->second = items_.begin();
    } else {
      positions_.emplace(key, items_.begin());
    }
    if (positions_.size() > capacity_) {
      positions_.erase(items_.back().first);
      items_.pop_back();
    }
  }

  // The value of `key`, made the most recently used; null when absent.
  const V* get(const K& key) {
    auto it = positions_.find(key);
    if (it == positions_.end()) return nullptr;
    items_.splice(items_.begin(), items_, it->second);
    return &it->second->second;
  }

  unsigned long size() const { return positions_.size(); }
  unsigned long capacity() const { return capacity_; }

 private:
  std::list<std::pair<K, V>> items_;
  std::unordered_map<K, typename std::list<std::pair<K, V>>::iterator, Hash>
      positions_;
  unsigned long capacity_;
};

}  // namespace vesko
