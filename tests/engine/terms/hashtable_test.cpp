/*
 * Tests the hash map, hash set and multiset together with the hash functions behind them, down to
 * the order of iteration. A simple model built from standard lists is driven with the same random
 * operations as the real map, and sizes, bucket counts and contents must agree. The other tests
 * fix single rules with small numbers: when the table grows, how chains are relinked, which
 * addresses stay valid and what survives a copy that throws. Many expected values follow from key
 * modulo bucket count, starting at 31 buckets and going on to 73.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/dpll/lit.h"
#include "engine/terms/hashmap.h"

namespace drvk {
namespace {

using IntMap = hsh::HashMap<int, int>;
using IntSet = hsh::HashSet<int>;

// Works for sets and maps alike. The branch has to be constexpr, because v.first would not compile
// for the plain int elements of a set.
template <class C>
std::vector<int> keys_of(const C& c) {
  std::vector<int> out;
  for (const auto& v : c) {
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, int>) {
      out.push_back(v);
    } else {
      out.push_back(v.first);
    }
  }
  return out;
}

// An independent model of the table's documented behaviour: prime bucket
// counts, growth at load > 0.7 before each insertion, head insertion, growth
// relinking old chains in order at the new chain heads.
class ModelTable {
 public:
  ModelTable() : buckets_(31) {}

  // The quotient is formed in float and compared as double, since the table's rounding has to be
  // matched exactly. With 31 buckets, 21 entries give 0.677 and stay, 22 give 0.710 and grow.
  void grow_check() {
    if (static_cast<double>(static_cast<float>(size_) /
                            static_cast<float>(buckets_.size())) <= 0.7) {
      return;
    }
    std::uint64_t n = buckets_.size();
    for (std::uint64_t p : hsh::primes) {
      if (p > n) {
        n = p;
        break;
      }
    }
    std::vector<std::list<std::pair<int, int>>> fresh(n);
    for (auto& chain : buckets_) {
      // Chains are walked from the head and pushed to the front, so two keys that land in the same
      // new bucket swap their relative order.
      for (auto& kv : chain) fresh[bucket(kv.first, n)].push_front(kv);
    }
    buckets_.swap(fresh);
  }
  // Negative keys are sign-extended first, so -1 becomes the largest 64-bit value before the
  // modulo is taken.
  static std::uint64_t bucket(int k, std::uint64_t n) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(k)) % n;
  }
  std::pair<int, int>* find(int k) {
    for (auto& kv : buckets_[bucket(k, buckets_.size())]) {
      if (kv.first == k) return &kv;
    }
    return nullptr;
  }
  bool insert(int k, int v) {
    // Growth comes before the lookup, so even inserting a key that is present can enlarge the
    // table.
    grow_check();
    if (find(k) != nullptr) return false;
    buckets_[bucket(k, buckets_.size())].push_front({k, v});
    ++size_;
    return true;
  }
  int& index(int k) {
    grow_check();
    if (auto* kv = find(k)) return kv->second;
    auto& chain = buckets_[bucket(k, buckets_.size())];
    chain.push_front({k, 0});
    ++size_;
    return chain.front().second;
  }
  std::size_t erase(int k) {
    auto& chain = buckets_[bucket(k, buckets_.size())];
    for (auto it = chain.begin(); it != chain.end(); ++it) {
      if (it->first == k) {
        chain.erase(it);
        --size_;
        return 1;
      }
    }
    return 0;
  }
  // The buckets themselves are kept, so a cleared table does not return to 31.
  void clear() {
    for (auto& c : buckets_) c.clear();
    size_ = 0;
  }
  // Lists buckets in ascending order and each chain from its head, which is the order the real
  // table must iterate in.
  std::vector<std::pair<int, int>> items() const {
    std::vector<std::pair<int, int>> out;
    for (auto& c : buckets_) out.insert(out.end(), c.begin(), c.end());
    return out;
  }
  std::size_t bucket_count() const { return buckets_.size(); }
  std::size_t size() const { return size_; }

 private:
  std::vector<std::list<std::pair<int, int>>> buckets_;
  std::size_t size_ = 0;
};

std::vector<std::pair<int, int>> items_of(const IntMap& m) {
  return std::vector<std::pair<int, int>>(m.begin(), m.end());
}

TEST(Hashtable, RandomOperationsMatchTheModel) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    IntMap m;
    ModelTable model;
    // The narrow range makes keys repeat often and so exercises hits and erasures; the wide one
    // lets the table become larger. Both include negative keys.
    const int key_range = round % 2 == 0 ? 300 : 5000;
    std::uniform_int_distribution<int> key(-key_range / 10, key_range);
    for (int step = 0; step < 3000; ++step) {
      const int op = static_cast<int>(rng() % 100);
      const int k = key(rng);
      if (op < 45) {
        EXPECT_EQ(m.insert({k, step}).second, model.insert(k, step));
      } else if (op < 65) {
        m[k] += 1;
        model.index(k) += 1;
      } else if (op < 90) {
        EXPECT_EQ(m.erase(k), model.erase(k));
      } else if (op < 92) {
        m.clear();
        model.clear();
      } else if (op < 95) {
        // The table is emptied and restored from its copy while the model is left alone, so the
        // copy has to preserve bucket count and chain order too.
        IntMap copy(m);
        m = IntMap();
        m = copy;
      } else {
        auto it = m.find(k);
        auto* kv = model.find(k);
        // This one is an ASSERT because the code below dereferences the iterator and must not run
        // if only one side found the key.
        ASSERT_EQ(it == m.end(), kv == nullptr);
        if (kv != nullptr) {
          EXPECT_EQ(it->second, kv->second);
        }
      }
      ASSERT_EQ(m.size(), model.size());
      ASSERT_EQ(m.bucket_count(), model.bucket_count());
    }
    // The loop compares only counts after each step; the full order is compared once per round.
    EXPECT_EQ(items_of(m), model.items());
  }
}

TEST(Hashtable, NewTableIsEmptyAndFindDoesNotHash) {
  struct CountingHash {
    // The counter sits in a function because a local class can't have a static data member.
    static int& calls() {
      static int n = 0;
      return n;
    }
    std::size_t operator()(int k) const {
      ++calls();
      return static_cast<std::size_t>(k);
    }
  };
  hsh::HashSet<int, CountingHash> s;
  EXPECT_EQ(s.bucket_count(), 31u);
  EXPECT_TRUE(s.begin() == s.end());
  EXPECT_TRUE(s.find(3) == s.end());
  // Neither construction nor a lookup in an empty table may call the hash function.
  EXPECT_EQ(CountingHash::calls(), 0);
}

TEST(Hashtable, IterationOrderExamples) {
  IntSet s;
  for (int k : {40, 9, 5}) s.insert(k);
  // 40 and 9 both fall into bucket 9 of 31. The later insertion goes to the head, so 9 comes
  // before 40, and 5 comes first from its lower bucket.
  EXPECT_EQ(keys_of(s), (std::vector<int>{5, 9, 40}));

  IntSet t;
  t.insert(1);
  // 2264 is 1 modulo 31 and also modulo 73, so it shares a chain with 1 both before and after the
  // growth.
  t.insert(2264);
  EXPECT_EQ(keys_of(t), (std::vector<int>{2264, 1}));
  for (int k = 100; t.bucket_count() == 31; ++k) t.insert(k);
  EXPECT_EQ(t.bucket_count(), 73u);
  std::vector<int> order = keys_of(t);
  auto pos = [&](int k) {
    return std::find(order.begin(), order.end(), k) - order.begin();
  };
  // Relinking has reversed the shared chain, so 1 now precedes 2264.
  EXPECT_LT(pos(1), pos(2264));
}

TEST(Hashtable, GrowthHappensAtTheStartOfAnInsertionCall) {
  IntSet s;
  // The last of these insertions starts with 21 entries, still under the limit, so the table ends
  // up with 22 entries in 31 buckets.
  for (int k = 0; k < 22; ++k) s.insert(k);
  EXPECT_EQ(s.bucket_count(), 31u);
  auto r = s.insert(5);  // present, still grows first
  EXPECT_FALSE(r.second);
  EXPECT_EQ(*r.first, 5);
  EXPECT_EQ(s.bucket_count(), 73u);
  EXPECT_EQ(s.size(), 22u);

  IntMap m;
  for (int k = 0; k < 21; ++k) m[k] = k;
  m[0];
  EXPECT_EQ(m.bucket_count(), 31u);
  m[21] = 21;
  // This call already starts with 22 entries, so ref is bound after the growth it triggers, and
  // the later lookups must leave the element in place.
  int& ref = m[3];
  m[3];  // 22 entries: grows even though 3 is present
  EXPECT_EQ(m.bucket_count(), 73u);
  EXPECT_EQ(m.size(), 22u);
  EXPECT_EQ(&ref, &m[3]);
  EXPECT_EQ(ref, 3);

  // Bucket counts never go back down.
  IntSet big;
  for (int k = 0; big.bucket_count() < 313; ++k) big.insert(k);
  big.clear();
  big.clear(true);
  EXPECT_EQ(big.bucket_count(), 313u);
  // 219 / 313 is just below 0.7, so this many keys fit without growing.
  for (int k = 0; k < 219; ++k) big.insert(k);
  EXPECT_EQ(big.bucket_count(), 313u);
}

// The growth count of every bucket count is the first count whose float
// load exceeds 0.7, up to the last prime, where float quotients round.
TEST(Hashtable, GrowthCountIsTheFirstCountOverTheLoad) {
  // Repeats the load test with the same float and double conversions, as exact arithmetic could
  // disagree for large counts.
  auto over = [](std::uint64_t n, std::uint64_t b) {
    return static_cast<double>(static_cast<float>(n) / static_cast<float>(b)) >
           0.7;
  };
  for (std::uint64_t b : hsh::primes) {
    const std::uint64_t t = IntSet::grow_threshold(b);
    SCOPED_TRACE(b);
    ASSERT_GT(t, 0u);
    // The threshold must be the exact turning point: one entry fewer stays within the load. The
    // assertion above keeps t - 1 from wrapping below zero.
    EXPECT_FALSE(over(t - 1, b));
    EXPECT_TRUE(over(t, b));
    // The load only grows with the count.
    for (std::uint64_t n = t > 600 ? t - 600 : 0; n < t + 600; ++n)
      ASSERT_EQ(over(n, b), n >= t) << n;
  }
  EXPECT_EQ(IntSet::grow_threshold(31), 22u);
}

TEST(Hashtable, InsertNeverOverwritesAndEraseReusesTheNode) {
  IntMap m;
  m.insert({1, 10});
  auto r = m.insert({1, 20});
  EXPECT_FALSE(r.second);
  EXPECT_EQ(r.first->second, 10);
  EXPECT_EQ(m.erase(2), 0u);
  // The address is kept only for comparison; the element it points to is erased in the next line.
  const auto* old = &*m.find(1);
  EXPECT_EQ(m.erase(1), 1u);
  EXPECT_EQ(m.size(), 0u);
  auto r2 = m.insert({7, 70});
  // The node freed by the erase serves the next insertion, even though the new key belongs to
  // another bucket.
  EXPECT_EQ(&*r2.first, old);
}

TEST(Hashtable, EraseWhileIteratingByAdvancingFirst) {
  IntSet s;
  for (int k = 0; k < 100; ++k) s.insert(k);
  for (auto it = s.begin(); it != s.end();) {
    const int k = *it;
    // The iterator has to leave the element before it is erased, as its node is released then.
    // Erasing must not disturb iterators to other elements.
    ++it;
    if (k % 3 != 0) s.erase(k);
  }
  // The multiples of 3 from 0 to 99 are 34 keys.
  EXPECT_EQ(s.size(), 34u);
  for (int k : s) EXPECT_EQ(k % 3, 0);
}

TEST(Hashtable, CopyKeepsOrderAndAssignmentDestroysOldValues) {
  IntSet s;
  for (int k = 0; k < 500; k += 7) s.insert(k);
  // Every third key is removed again, leaving 48 of 72, so the copied chains have gaps and are not
  // just the result of plain insertions.
  for (int k = 0; k < 500; k += 21) s.erase(k);
  IntSet c(s);
  EXPECT_EQ(c.bucket_count(), s.bucket_count());
  EXPECT_EQ(keys_of(c), keys_of(s));

  // Assigning over a non-empty table releases what it held.
  struct Counted {
    static int& live() {
      static int n = 0;
      return n;
    }
    int k;
    explicit Counted(int v) : k(v) { ++live(); }
    // Declaring the copy constructor suppresses the implicit move, so every new object is counted.
    Counted(const Counted& o) : k(o.k) { ++live(); }
    ~Counted() { --live(); }
  };
  {
    hsh::HashMap<int, Counted> a, b;
    for (int k = 0; k < 10; ++k) a.insert({k, Counted(k)});
    b.insert({100, Counted(100)});
    EXPECT_EQ(Counted::live(), 11);
    a = b;
    // The ten old values of a are gone; what lives is the value in b and its copy in a.
    EXPECT_EQ(Counted::live(), 2);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a.find(100)->second.k, 100);
    EXPECT_TRUE(a.find(3) == a.end());
  }
  EXPECT_EQ(Counted::live(), 0);
}

TEST(Hashtable, ThrowingCopiesLeaveTheTableIntact) {
  struct Fragile {
    static int& budget() {
      static int n = 1000;
      return n;
    }
    std::vector<int> payload{1, 2, 3};
    Fragile() = default;
    Fragile(const Fragile& o) : payload(o.payload) {
      // The budget is the number of copies that may still succeed; the one after that throws.
      if (--budget() < 0) throw std::runtime_error("copy failed");
    }
  };
  hsh::HashMap<int, Fragile> m;
  for (int k = 0; k < 50; ++k) m[k];
  Fragile::budget() = 0;
  EXPECT_THROW(m.insert({100, Fragile()}), std::runtime_error);
  // The failed insertion must leave neither an entry nor a changed size behind.
  EXPECT_EQ(m.size(), 50u);
  EXPECT_TRUE(m.find(100) == m.end());
  // The map holds 50 values, so copying it fails at the 21st, with part of the new table already
  // built.
  Fragile::budget() = 20;
  using FragileMap = hsh::HashMap<int, Fragile>;
  EXPECT_THROW(FragileMap{m}, std::runtime_error);
  Fragile::budget() = 1000;
  FragileMap copy(m);
  EXPECT_EQ(copy.size(), 50u);
  // The source map is still usable: a default value with three numbers is added and then extended
  // to four.
  m[100].payload.push_back(4);
  EXPECT_EQ(m.find(100)->second.payload.size(), 4u);
}

TEST(Hashtable, NestedMapsCopyDeeply) {
  hsh::HashMap<int, hsh::HashMap<int, int>> outer;
  outer[1][2] = 3;
  EXPECT_EQ(outer[5].bucket_count(), 31u);
  auto copy = outer;
  copy[1][4] = 5;
  // Adding key 4 to the copy's inner map must not show up in the original, so inner tables can't
  // be shared.
  EXPECT_EQ(outer[1].size(), 1u);
  EXPECT_EQ(copy[1].size(), 2u);
}

TEST(Hashtable, DefaultValuesOfOperatorIndex) {
  hsh::HashMap<int, std::vector<int>> mv;
  EXPECT_TRUE(mv[3].empty());
  hsh::HashMap<int, const int*> mp = {};
  // A missing key gets a value-initialised element, so the pointer is null and not indeterminate,
  // and reading it adds the entry.
  EXPECT_EQ(mp[3], nullptr);
  EXPECT_EQ(mp.size(), 1u);
}

TEST(KeyHashing, Examples) {
  const struct {
    const char* text;
    // Each step multiplies the hash by 5 and adds the next character: 97, then 97 * 5 + 98 = 583,
    // then 583 * 5 + 99 = 3014. The byte 0xff counts as -1 and therefore sets all bits.
    std::size_t hash;
  } strings[] = {{"abc", 3014}, {"a", 97}, {"", 0}, {"\xff", ~std::size_t{0}}};
  for (const auto& c : strings) {
    EXPECT_EQ(hsh::hash<const char*>()(c.text), c.hash) << c.text;
    EXPECT_EQ(hsh::hash<std::string>()(c.text), c.hash) << c.text;
  }
  EXPECT_EQ(hsh::hash<int>()(-1), ~std::size_t{0});
  EXPECT_EQ(hsh::hash<unsigned>()(7u), 7u);

  hsh::HashSet<std::string> s;
  s.insert("abc");
  EXPECT_EQ(keys_of(hsh::HashSet<int>()).size(), 0u);
  // "a", NUL, "b" hashes like "a" but is another key.
  const std::string with_nul("a\0b", 3);
  // Hashing stops at the NUL but equality compares the whole string, so both keys are kept below
  // despite the equal hash.
  EXPECT_EQ(hsh::hash<std::string>()(with_nul), 97u);
  s.insert("a");
  s.insert(with_nul);
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(3014u % 31, 7u);

  struct Rec {
    std::uint64_t e, m;
    std::uint64_t hash() const { return (e << 32) | m; }
  };
  // Hasher uses the type's own hash() member, here with 5 in the upper half and 11 in the lower.
  EXPECT_EQ(Hasher<Rec>()(Rec{5, 11}), (5ull << 32) + 11);

  // SAT literals hash to their code, sign-extended.
  EXPECT_EQ(Hasher<dpll::Lit>()(dpll::Lit(3, true)), 7u);
  EXPECT_EQ(Hasher<dpll::Lit>()(dpll::Lit::from_code(-1)), ~std::size_t{0});
  hsh::HashSet<dpll::Lit, Hasher<dpll::Lit>> lits;
  lits.insert(dpll::Lit(3, true));
  EXPECT_FALSE(lits.insert(dpll::Lit(3, true)).second);
  EXPECT_TRUE(lits.find(dpll::Lit(3, false)) == lits.end());
}

TEST(HashMultiSet, CountsOccurrences) {
  HashMultiSet<int> ms;
  EXPECT_EQ(ms.erase(1), 0u);
  EXPECT_TRUE(ms.insert(1).second);
  // The second member tells whether the element is new, not whether it was counted; the count
  // rises in both cases.
  EXPECT_FALSE(ms.insert(1).second);
  auto it = ms.insert(1).first;
  EXPECT_EQ(it->second, 3u);
  ms.insert(2);
  std::vector<std::pair<int, unsigned long>> seen(ms.begin(), ms.end());
  EXPECT_EQ(seen, (std::vector<std::pair<int, unsigned long>>{{1, 3}, {2, 1}}));
  // Each erase takes away one occurrence and returns 1. The entry disappears when its count
  // reaches zero, after which erase returns 0.
  EXPECT_EQ(ms.erase(1), 1u);
  EXPECT_EQ(ms.erase(1), 1u);
  EXPECT_EQ(ms.find(1)->second, 1u);
  EXPECT_EQ(ms.erase(1), 1u);
  EXPECT_TRUE(ms.find(1) == ms.end());
  EXPECT_EQ(ms.erase(1), 0u);
  // The size is the number of different elements, not of occurrences; only 2 is left.
  EXPECT_EQ(ms.size(), 1u);
}

}  // namespace
}  // namespace drvk
