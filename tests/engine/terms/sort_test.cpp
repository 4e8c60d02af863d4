/*
 * Pins down the exact order sortimpl::sort leaves, ties included, and not just that the result is
 * sorted. To make ties visible, tagged() pairs each key with its starting index, key_lt ignores
 * that index, and tags() reads it back after the sort. The random inputs use fixed seeds, so a
 * failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "engine/terms/sort.h"

namespace drvk {
namespace {

// Elements compared by key only; the tag shows where ties end up.
using Item = std::pair<int, int>;
bool key_lt(const Item& a, const Item& b) { return a.first < b.first; }

std::vector<Item> tagged(const std::vector<int>& keys) {
  std::vector<Item> v;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    v.push_back({keys[i], static_cast<int>(i)});
  }
  return v;
}

std::vector<int> tags(const std::vector<Item>& v) {
  std::vector<int> out;
  for (const auto& x : v) out.push_back(x.second);
  return out;
}

TEST(Sort, TinyArraysDoNotCallTheComparator) {
  int calls = 0;
  auto cmp = [&](int a, int b) {
    ++calls;
    return a < b;
  };
  std::vector<int> one{5};
  sortimpl::sort(one.data(), std::uint64_t{0}, cmp);
  sortimpl::sort(one.data(), std::uint64_t{1}, cmp);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(one[0], 5);
}

TEST(Sort, SelectionIsNotStable) {
  auto v = tagged({1, 1, 0});  // x1, x2, y
  // The smallest element y is swapped with x1 at the front, which carries x1 behind x2.
  sortimpl::sort(v.data(), v.size(), key_lt);
  EXPECT_EQ(tags(v), (std::vector<int>{2, 1, 0}));
}

TEST(Sort, EquivalentElements) {
  auto v16 = tagged(std::vector<int>(16, 0));
  sortimpl::sort(v16.data(), v16.size(), key_lt);
  std::vector<int> reversed(16);
  for (int i = 0; i < 16; ++i) reversed[i] = 15 - i;
  EXPECT_EQ(tags(v16), reversed);

  // Swapping mirrored pairs reverses all 32 tags to 31..0; doing the same in each half of 16 gives
  // 16..31, then 0..15.
  auto v32 = tagged(std::vector<int>(32, 0));
  sortimpl::sort(v32.data(), v32.size(), key_lt);
  std::vector<int> halves;
  for (int i = 16; i < 32; ++i) halves.push_back(i);
  for (int i = 0; i < 16; ++i) halves.push_back(i);
  EXPECT_EQ(tags(v32), halves);
}

TEST(Sort, DepthZeroIsTheLibraryHeapSort) {
  std::mt19937 rng(3);
  for (int n : {16, 17, 40, 257}) {
    std::vector<int> keys(n);
    // Five distinct keys force many ties, and the pairs are compared whole below, so tied elements
    // must also match the library's places.
    for (int& k : keys) k = static_cast<int>(rng() % 5);
    auto ours = tagged(keys);
    auto lib = ours;
    sortimpl::do_sort(ours.data(), ours.size(), key_lt, 0);
    std::make_heap(lib.begin(), lib.end(), key_lt);
    std::sort_heap(lib.begin(), lib.end(), key_lt);
    EXPECT_EQ(ours, lib) << n;
  }
}

TEST(Sort, RandomInputsComeOutSortedPermutations) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = rng() % 600;
    // Every third round draws from 0 to 3 only, to get many equal values.
    const int range = round % 3 == 0 ? 4 : 100000;
    std::vector<int> v(n);
    for (int& x : v) x = static_cast<int>(rng() % range);
    auto in = v;
    sortimpl::sort(v.data(), v.size(), [](int a, int b) { return a < b; });
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_TRUE(std::is_permutation(v.begin(), v.end(), in.begin()));
  }
  // Inputs ordered to defeat the pivot still end sorted (heap sort fallback).
  std::vector<int> organ;
  for (int i = 0; i < 2000; ++i) organ.push_back(i % 2 == 0 ? i : 4000 - i);
  auto in = organ;
  sortimpl::sort(organ.data(), organ.size(), std::greater<int>());
  EXPECT_TRUE(std::is_sorted(organ.begin(), organ.end(), std::greater<int>()));
  EXPECT_TRUE(std::is_permutation(organ.begin(), organ.end(), in.begin()));
}

TEST(Sort, InconsistentComparatorStaysInBounds) {
  std::mt19937 rng(5);
  std::vector<int> v(300);
  for (int i = 0; i < 300; ++i) v[i] = i;
  auto in = v;
  // Irreflexive and deterministic, but not an order.
  auto odd = [](int a, int b) { return a != b && ((a * 31 + b * 17) % 7) < 3; };
  // It accepts both (1, 6) and (6, 1): 31 + 102 = 133 and 186 + 17 = 203 are multiples of 7. No
  // order can be expected, but a scan past the ends could bring in foreign values.
  sortimpl::sort(v.data(), v.size(), odd);
  EXPECT_TRUE(std::is_permutation(v.begin(), v.end(), in.begin()));
}

}  // namespace
}  // namespace drvk
