#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "engine/utils/exception.h"

namespace drvk {

// A vector of trivially copyable elements grown with realloc by a factor of
// 1.5. Shrinking never frees memory. Growth failure throws std::bad_alloc
// and keeps the old contents, as does a size too large to address.
template <class T>
class ReallocVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  ReallocVector() = default;
  ReallocVector(const ReallocVector&) = delete;
  ReallocVector& operator=(const ReallocVector&) = delete;
  ReallocVector(ReallocVector&& o) noexcept
      : data_(o.data_), size_(o.size_), cap_(o.cap_) {
    o.data_ = nullptr;
    o.size_ = o.cap_ = 0;
  }
  ReallocVector& operator=(ReallocVector&& o) noexcept {
    if (this != &o) {
      std::free(data_);
      data_ = o.data_;
      size_ = o.size_;
      cap_ = o.cap_;
      o.data_ = nullptr;
      o.size_ = o.cap_ = 0;
    }
    return *this;
  }
  ~ReallocVector() { std::free(data_); }

  std::uint64_t size() const { return size_; }
  std::uint64_t capacity() const { return cap_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::uint64_t i) { return data_[i]; }
  const T& operator[](std::uint64_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void push_back(const T& v) {
    if (size_ == cap_) {
      T copy = v;  // v may live inside the block being moved
      grow_to(next_capacity(cap_));
      data_[size_++] = copy;
      return;
    }
    data_[size_++] = v;
  }
  // push_back for a vector known to have room: size() < capacity().
  void push_back_within_capacity(const T& v) { data_[size_++] = v; }
  void pop_back() { --size_; }
  void shrink(std::uint64_t n) { size_ -= n; }
  void clear() { size_ = 0; }

  // Grows to `n` elements filled with `fill`, or cuts down to `n`.
  void resize(std::uint64_t n, const T& fill = T()) {
    if (n <= size_) {
      size_ = n;
      return;
    }
    if (n > MAX_SIZE) throw std::bad_alloc();
    if (n > cap_) {
      std::uint64_t c = cap_;
      if (c == 0) {
        c = n < 2 ? 2 : n;
      } else {
        while (c < n) c = next_capacity(c);
      }
      grow_to(c);
    }
    for (std::uint64_t i = size_; i < n; ++i) data_[i] = fill;
    size_ = n;
  }

  // Makes room for `n` elements; the size stays.
  void reserve(std::uint64_t n) {
    if (n <= cap_) return;
    if (n > MAX_SIZE) throw std::bad_alloc();
    grow_to(n);
  }

  // Grows to `n` elements, with the capacity that pushing them one at a
  // time would reach. The new elements are not written: the caller writes
  // them before anything reads them.
  void grow_as_pushed(std::uint64_t n) {
    if (n <= size_) return;
    if (n > MAX_SIZE) throw std::bad_alloc();
    if (n > cap_) {
      std::uint64_t c = cap_;
      do c = next_capacity(c);
      while (c < n);
      grow_to(c);
    }
    size_ = n;
  }

  // Frees the storage.
  void release() {
    std::free(data_);
    data_ = nullptr;
    size_ = cap_ = 0;
  }

 private:
  static std::uint64_t next_capacity(std::uint64_t c) {
    std::uint64_t n = (c * 3 + 1) / 2;
    return n < 2 ? 2 : n;
  }
  void grow_to(std::uint64_t c) {
    if (c > MAX_SIZE) {
      if (cap_ == MAX_SIZE) throw std::bad_alloc();
      c = MAX_SIZE;
    }
    data_ = xrealloc<T>(data_, c);
    cap_ = c;
  }

  // Far beyond any block realloc can give; keeps the growth arithmetic and
  // the byte count from overflowing.
  static constexpr std::uint64_t MAX_SIZE =
      (std::uint64_t{1} << 62) / sizeof(T);

  T* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t cap_ = 0;
};

}  // namespace drvk
