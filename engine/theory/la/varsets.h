#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace drvk::la {

// A set of variables as a list with membership flags: inserting and
// clearing cost O(1) per member and allocate nothing once grown.
class VarList {
 public:
  [[gnu::always_inline]] void insert(int v) {
    if (static_cast<size_t>(v) >= in_.size()) [[unlikely]] {
      grow(v);
    } else if (in_[v]) {
      return;
    }
    in_[v] = 1;
    list_.push_back(v);
  }
  bool empty() const { return list_.empty(); }
  size_t size() const { return list_.size(); }
  std::vector<int>::const_iterator begin() const { return list_.begin(); }
  std::vector<int>::const_iterator end() const { return list_.end(); }
  void clear() {
    for (int v : list_) in_[v] = 0;
    list_.clear();
  }
  // The members, ascending; a list long against the flags reads them in
  // order instead of sorting.
  void sorted(std::vector<int>& out) const {
    out.clear();
    if (list_.size() * 16 < in_.size()) {
      out.assign(list_.begin(), list_.end());
      std::sort(out.begin(), out.end());
      return;
    }
    for (size_t v = 0; v < in_.size(); ++v) {
      if (in_[v]) out.push_back(static_cast<int>(v));
    }
  }
  // Drops every member for which drop(v) holds.
  template <class Drop>
  void erase_if(Drop drop) {
    size_t k = 0;
    for (int v : list_) {
      if (drop(v)) {
        in_[v] = 0;
      } else {
        list_[k++] = v;
      }
    }
    list_.resize(k);
  }

 private:
  [[gnu::noinline]] void grow(int v) { in_.resize(v + 1, 0); }
  std::vector<int> list_;
  std::vector<char> in_;
};

// A set of ids of either sign as flags, ids being small counters: tests
// cost no hashing.
class IdSet {
 public:
  bool count(int id) const {
    const std::vector<char>& f = id < 0 ? neg_ : pos_;
    const size_t i = slot(id);
    return i < f.size() && f[i] != 0;
  }
  // Adds id; false when it was present.
  bool insert(int id) {
    std::vector<char>& f = id < 0 ? neg_ : pos_;
    const size_t i = slot(id);
    if (i >= f.size()) f.resize(i + 1, 0);
    if (f[i]) return false;
    f[i] = 1;
    return true;
  }
  void erase(int id) {
    std::vector<char>& f = id < 0 ? neg_ : pos_;
    const size_t i = slot(id);
    if (i < f.size()) f[i] = 0;
  }

 private:
  static size_t slot(int id) {
    return id < 0 ? static_cast<size_t>(-(id + 1)) : static_cast<size_t>(id);
  }
  std::vector<char> pos_;  // ids 0, 1, ...
  std::vector<char> neg_;  // ids -1, -2, ...
};

}  // namespace drvk::la
