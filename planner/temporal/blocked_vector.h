/*
 * Stores a sequence in fixed-size blocks reached through a vector of block pointers, so growth
 * adds a block and may move the pointers but not the entries. An index splits into a block number
 * and a slot, and the iterators use the same split. Together with front, push_back and pop_back
 * they give the standard heap algorithms what they need. The blocks are uniquely owned, so the
 * container can be moved but not copied.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace vesko::tp::ftp {

// A sequence that grows by blocks of 2^kShift entries and never moves
// them. The search's open set holds tens of millions of entries; a vector
// that doubles would hold its old and new arrays at once. Random access
// through the iterators makes it a container for std::priority_queue.
template <typename T, unsigned kShift = 16>
class BlockedVector {
  static constexpr std::size_t kBlock = std::size_t{1} << kShift;
  static constexpr std::size_t kMask = kBlock - 1;
  using Blocks = std::vector<std::unique_ptr<T[]>>;

 public:
  using value_type = T;
  using size_type = std::size_t;
  using reference = T&;
  using const_reference = const T&;

  // Holds the address of the pointer array, not of the container. A push_back that adds a block
  // may reallocate that array and invalidate iterators, while references to entries stay valid.
  template <typename V, typename B>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = V*;
    using reference = V&;

    Iterator() = default;
    Iterator(B* blocks, std::size_t at) : blocks_(blocks), at_(at) {}

    // With kShift = 16, position 65538 is slot 2 of block 1.
    V& operator*() const { return blocks_[at_ >> kShift][at_ & kMask]; }
    V* operator->() const { return &**this; }
    V& operator[](difference_type n) const { return *(*this + n); }
    Iterator& operator++() { return ++at_, *this; }
    Iterator& operator--() { return --at_, *this; }
    Iterator operator++(int) { return {blocks_, at_++}; }
    Iterator operator--(int) { return {blocks_, at_--}; }
    Iterator& operator+=(difference_type n) { return at_ += n, *this; }
    Iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    // A negative n converts to unsigned and the sum wraps back to the right position: 5 + (-2)
    // gives 3.
    Iterator operator+(difference_type n) const { return {blocks_, at_ + n}; }
    Iterator operator-(difference_type n) const { return {blocks_, at_ - n}; }
    friend Iterator operator+(difference_type n, const Iterator& i) {
      return i + n;
    }
    // Both positions become signed first, so the distance from a later to an earlier iterator is
    // negative.
    difference_type operator-(const Iterator& o) const {
      return static_cast<difference_type>(at_) -
             static_cast<difference_type>(o.at_);
    }
    bool operator==(const Iterator& o) const { return at_ == o.at_; }
    auto operator<=>(const Iterator& o) const { return at_ <=> o.at_; }

   private:
    B* blocks_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = Iterator<T, std::unique_ptr<T[]>>;
  using const_iterator = Iterator<const T, const std::unique_ptr<T[]>>;

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return blocks_[i >> kShift][i & kMask]; }
  const T& operator[](std::size_t i) const {
    return blocks_[i >> kShift][i & kMask];
  }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  // Needs a nonempty sequence; size_ - 1 would wrap around at 0.
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  // Blocks stay once made, as a vector keeps its capacity.
  void push_back(const T& value) {
    // True only when every block is full, as at size 65536 with one block. After a pop_back the
    // existing slot is reused. New entries are default-initialised and then assigned, so T needs
    // both operations.
    if (size_ == blocks_.size() * kBlock)
      blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
    (*this)[size_++] = value;
  }
  // The entry isn't destroyed; it keeps what it owns until it is overwritten or its block is
  // freed.
  void pop_back() { --size_; }

  iterator begin() { return {blocks_.data(), 0}; }
  iterator end() { return {blocks_.data(), size_}; }
  const_iterator begin() const { return {blocks_.data(), 0}; }
  const_iterator end() const { return {blocks_.data(), size_}; }

 private:
  Blocks blocks_;
  std::size_t size_ = 0;
};

}  // namespace vesko::tp::ftp
