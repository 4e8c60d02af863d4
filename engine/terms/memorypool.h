#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "engine/utils/exception.h"

namespace drvk {

// Fixed-size block allocator. Blocks are carved from chunks obtained from the
// system allocator; released blocks go on a last-in first-out free list and
// are reused before any new chunk is made. Memory goes back to the system
// only when the pool is destroyed.
//
// A chunk is a link word (the chunk made before it) followed by
// `chunk_size` blocks of `BlockSize` bytes. After each chunk the next chunk
// size is `chunk_size * growth` (single precision, truncated), capped at
// `max_chunk_size` unless that is 0. Blocks are aligned to 8 bytes.
template <std::size_t BlockSize, bool Flag = false>
class MemoryPool {
  static_assert(BlockSize >= sizeof(void*), "a free block holds a link");
  static_assert(BlockSize % alignof(void*) == 0, "blocks stay aligned");

 public:
  // Allocates nothing: a pool that is never used costs no chunk.
  MemoryPool(std::uint64_t first_chunk_size, float growth,
             std::uint64_t max_chunk_size)
      : chunk_size_(first_chunk_size),
        growth_(growth),
        max_chunk_size_(max_chunk_size) {}

  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  // Frees every chunk, newest first. Blocks still handed out become invalid.
  ~MemoryPool() {
    void* c = chunks_;
    while (c != nullptr) {
      void* prev = *static_cast<void**>(c);
      std::free(c);
      c = prev;
    }
  }

  // Returns `BlockSize` uninitialised bytes, never null; throws
  // std::bad_alloc when a needed chunk cannot be made (the pool is then
  // unchanged).
  void* alloc() {
    if (free_list_ == nullptr) free_list_ = grow_pool();
    void* b = free_list_;
    free_list_ = *static_cast<void**>(b);
    return b;
  }

  // Gives back a block taken from this pool; the next alloc() returns it.
  void release(void* block) {
    *static_cast<void**>(block) = free_list_;
    free_list_ = block;
  }

  // Makes one chunk and returns its first block; the blocks are chained in
  // ascending address order, the last one ends the chain. The free list is
  // not touched.
  void* grow_pool() {
    const std::uint64_t n = chunk_size_;
    char* chunk = xmalloc<char>(n * BlockSize + sizeof(void*));
    *reinterpret_cast<void**>(chunk) = chunks_;
    chunks_ = chunk;
    std::uint64_t next =
        static_cast<std::uint64_t>(static_cast<float>(n) * growth_);
    if (max_chunk_size_ != 0 && next > max_chunk_size_) next = max_chunk_size_;
    chunk_size_ = next;
    char* first = chunk + sizeof(void*);
    for (std::uint64_t i = 0; i + 1 < n; ++i) {
      *reinterpret_cast<void**>(first + i * BlockSize) =
          first + (i + 1) * BlockSize;
    }
    *reinterpret_cast<void**>(first + (n - 1) * BlockSize) = nullptr;
    return first;
  }

  // Number of blocks the next chunk will hold.
  std::uint64_t get_chunk_size() const { return chunk_size_; }

 private:
  std::uint64_t chunk_size_;
  float growth_;
  std::uint64_t max_chunk_size_;
  void* chunks_ = nullptr;
  void* free_list_ = nullptr;
};

// A memory pool of `sizeof(T)` blocks that constructs a T in each block it
// hands out and destroys it when the block comes back. Objects still handed
// out when the pool dies are not destroyed.
template <class T, bool Flag = false>
class ObjectPool {
  static constexpr std::size_t block_size =
      (sizeof(T) + alignof(void*) - 1) / alignof(void*) * alignof(void*);
  static_assert(alignof(T) <= alignof(void*), "pool blocks are 8-aligned");

 public:
  ObjectPool(std::uint64_t first_chunk_size, float growth,
             std::uint64_t max_chunk_size)
      : pool_(first_chunk_size, growth, max_chunk_size) {}

  T* alloc() {
    void* b = pool_.alloc();
    try {
      return new (b) T();
    } catch (...) {
      pool_.release(b);
      throw;
    }
  }

  template <class A>
  T* alloc(A a) {
    void* b = pool_.alloc();
    try {
      return new (b) T(std::move(a));
    } catch (...) {
      pool_.release(b);
      throw;
    }
  }

  void release(T* obj) {
    obj->~T();
    pool_.release(obj);
  }

  // An object of the pool that goes back to it when the owner is done, on
  // every exit path.
  struct Releaser {
    ObjectPool* pool;
    void operator()(T* obj) const { pool->release(obj); }
  };
  using Ptr = std::unique_ptr<T, Releaser>;

  template <class A>
  Ptr make(A a) {
    return Ptr(alloc(std::move(a)), Releaser{this});
  }

 private:
  MemoryPool<(block_size < sizeof(void*) ? sizeof(void*) : block_size), Flag>
      pool_;
};

}  // namespace drvk
