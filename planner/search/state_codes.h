#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "planner/model/node.h"
#include "planner/search/search_state.h"

namespace vesko {

// The values of the states a search holds, packed: each slot's value is
// its number among the values met in that slot so far, in a field of the
// same width for every slot, and a state is one record of such fields.
// Two states hold equal values exactly when their records are equal.
//
// The width starts at one bit and doubles, up to 32, when a slot meets
// more values than it can number; every record is then widened in place,
// so a record keeps its number for its whole life.
class StateCodes {
 public:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  explicit StateCodes(std::size_t slots);

  // A new record of the values of `s`, which has the store's slot count.
  std::uint32_t pack(const SearchState& s);
  // A new record of record `from` but in `changed`, whose slots take the
  // values of `s`.
  std::uint32_t pack_changed(std::uint32_t from, const SearchState& s,
                             const std::vector<unsigned long>& changed);
  // The same with `values[k]` in slot `changed[k]`, each slot listed once.
  std::uint32_t pack_changed(std::uint32_t from,
                             const std::vector<unsigned long>& changed,
                             const std::vector<Node*>& values);
  // Gives `s`, which may hold no slot, the values of record `r`.
  void unpack(std::uint32_t r, SearchState& s);
  bool equal(std::uint32_t a, std::uint32_t b) const {
    const std::uint64_t* x = record(a);
    const std::uint64_t* y = record(b);
    for (std::size_t k = 0; k < words_; ++k)
      if (x[k] != y[k]) return false;
    return true;
  }
  // Fetches record `r` for a comparison to come.
  void prefetch(std::uint32_t r) const { __builtin_prefetch(record(r)); }
  // Record `r` may be given out again.
  void release(std::uint32_t r) { free_.push_back(r); }
  unsigned width() const { return width_; }

 private:
  std::uint64_t* record(std::uint32_t r) { return data_.data() + r * words_; }
  const std::uint64_t* record(std::uint32_t r) const {
    return data_.data() + r * words_;
  }
  // The number of `v` in slot `i`, numbering it when new; widens the
  // records when the number needs it.
  std::uint32_t number(std::size_t i, Node* v) {
    // Most slots hold one of two values.
    const std::vector<Node*>& values = values_[i];
    if (!values.empty() && values[0] == v) return 0;
    if (values.size() > 1 && values[1] == v) return 1;
    return number_slow(i, v);
  }
  std::uint32_t number_slow(std::size_t i, Node* v);
  template <class Value>
  std::uint32_t pack_from(std::uint32_t from,
                          const std::vector<unsigned long>& changed,
                          Value value);
  std::uint32_t allocate() {
    if (free_.empty()) {
      const auto r = static_cast<std::uint32_t>(data_.size() / words_);
      data_.resize(data_.size() + words_, 0);
      return r;
    }
    const std::uint32_t r = free_.back();
    free_.pop_back();
    std::fill_n(record(r), words_, 0);
    return r;
  }
  void put(std::uint64_t* rec, std::size_t i, std::uint32_t code) const {
    const std::size_t bit = i * width_;
    std::uint64_t& word = rec[bit / 64];
    const unsigned shift = bit % 64;
    word = (word & ~(mask_ << shift)) | (std::uint64_t{code} << shift);
  }
  std::uint32_t get(const std::uint64_t* rec, std::size_t i) const {
    const std::size_t bit = i * width_;
    return static_cast<std::uint32_t>((rec[bit / 64] >> (bit % 64)) & mask_);
  }
  void widen();

  std::size_t slots_;
  unsigned width_ = 1;
  std::uint64_t mask_ = 1;
  std::size_t words_;
  std::vector<std::uint64_t> data_;
  std::vector<std::uint32_t> free_;
  // Per slot, its values by number, and past a few of them an index.
  std::vector<std::vector<Node*>> values_;
  // Per slot its values numbered 0 and 1, null while unnumbered: one-bit
  // records read them alone.
  std::vector<Node*> first_two_;
  std::vector<std::unordered_map<Node*, std::uint32_t>> index_;
  // The numbers of a state being packed.
  std::vector<std::uint32_t> codes_;
  // The values of a state being unpacked.
  std::vector<Node*> unpacked_;
};

}  // namespace vesko
