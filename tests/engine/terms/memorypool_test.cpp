/*
 * Checks the block pool and the object pool through what a caller can see: the addresses handed
 * out and get_chunk_size(), which gives the block count of the next chunk to be made. A change in
 * that number therefore shows that an alloc() had to open a new chunk. ObjectPool is checked for
 * running constructors and destructors around the same reuse of slots.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "engine/terms/memorypool.h"

namespace drvk {
namespace {

TEST(MemoryPool, ChunkSizesGrowAndCap) {
  MemoryPool<16> pool(16, 2.0f, 8192);
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < 12; ++i) {
    sizes.push_back(pool.get_chunk_size());
    // The count is read once, before the first alloc() opens the chunk and moves get_chunk_size()
    // on, so the loop uses up exactly that chunk.
    for (std::uint64_t k = pool.get_chunk_size(); k > 0; --k) pool.alloc();
  }
  EXPECT_EQ(sizes, (std::vector<std::uint64_t>{16, 32, 64, 128, 256, 512, 1024,
                                               2048, 4096, 8192, 8192, 8192}));
  EXPECT_EQ(std::accumulate(sizes.begin(), sizes.begin() + 10, 0ull), 16368u);

  // Growth arithmetic is single precision and truncating.
  MemoryPool<8> a(3, 1.5f, 0), b(3, 2.0f, 0), c(1024, 1.0f, 0);
  a.alloc();
  b.alloc();
  c.alloc();
  // 3 * 1.5 is 4.5, cut to 4. The third argument 0 sets no upper limit, as the 6 below shows.
  EXPECT_EQ(a.get_chunk_size(), 4u);
  EXPECT_EQ(b.get_chunk_size(), 6u);
  EXPECT_EQ(c.get_chunk_size(), 1024u);
}

TEST(MemoryPool, FirstChunkServesSixteenBlocksInAddressOrder) {
  MemoryPool<24> pool(16, 2.0f, 8192);
  std::vector<char*> blocks;
  for (int i = 0; i < 16; ++i)
    blocks.push_back(static_cast<char*>(pool.alloc()));
  for (int i = 1; i < 16; ++i) EXPECT_EQ(blocks[i] - blocks[i - 1], 24);
  EXPECT_EQ(pool.get_chunk_size(), 32u);
  pool.alloc();  // the 17th makes the second chunk
  EXPECT_EQ(pool.get_chunk_size(), 64u);
}

TEST(MemoryPool, ReleasedBlocksComeBackLastInFirstOut) {
  MemoryPool<16> pool(4, 2.0f, 0);
  void* b1 = pool.alloc();
  void* b2 = pool.alloc();
  void* b3 = pool.alloc();
  pool.release(b1);
  pool.release(b2);
  pool.release(b3);
  EXPECT_EQ(pool.alloc(), b3);
  EXPECT_EQ(pool.alloc(), b2);
  EXPECT_EQ(pool.alloc(), b1);
  // Everything released and taken again made no new chunk.
  pool.alloc();  // the fourth block of the first chunk
  EXPECT_EQ(pool.get_chunk_size(), 8u);
}

TEST(ObjectPool, ConstructsAndDestroys) {
  struct Counted {
    static int& live() {
      static int n = 0;
      return n;
    }
    std::vector<int> v;
    Counted() { ++live(); }
    explicit Counted(std::size_t n) : v(n) { ++live(); }
    ~Counted() { --live(); }
  };
  {
    ObjectPool<Counted> pool(1024, 1.0f, 0);
    Counted* a = pool.alloc();
    Counted* b = pool.alloc<std::size_t>(3);
    EXPECT_EQ(b->v.size(), 3u);
    EXPECT_EQ(Counted::live(), 2);
    pool.release(a);
    EXPECT_EQ(Counted::live(), 1);
    // The slot of a is reused and constructed again, so two objects live until b is released.
    EXPECT_EQ(pool.alloc(), a);
    pool.release(b);
  }
  // Objects still handed out are not destroyed with the pool.
  EXPECT_EQ(Counted::live(), 1);
}

}  // namespace
}  // namespace drvk
