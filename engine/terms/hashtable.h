#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/terms/hash.h"
#include "engine/terms/memorypool.h"

namespace drvk::hsh {

// Bucket counts of every table, in ascending order.
inline constexpr std::uint64_t primes[28] = {
    31ul,         73ul,         151ul,       313ul,       643ul,
    1291ul,       2593ul,       5233ul,      10501ul,     21013ul,
    42073ul,      84181ul,      168451ul,    337219ul,    674701ul,
    1349473ul,    2699299ul,    5398891ul,   10798093ul,  21596719ul,
    43193641ul,   86387383ul,   172775299ul, 345550609ul, 691101253ul,
    1382202559ul, 2764405229ul, 4294867387ul};

// The engine's chained hash table. Every keyed table of the engine is an
// instance of it, usually through HashMap or HashSet (hashmap.h).
//
// Iteration order is part of the contract: buckets in ascending index,
// chains from head to tail. Insertion links at the chain head; growth (when
// the load exceeds 0.7 at the start of an insertion) visits the old chains
// in that order and relinks every node at the head of its new chain. The
// order is thus a function of the key hashes and of the operations applied,
// never of node addresses. Nodes never move while they are stored, so
// references to values survive growth; iterators do not.
template <class Value, class GetKey, class Key, class Hash = hash<Key>,
          class Equal = std::equal_to<Key>>
class Hashtable {
 public:
  struct Bucket {
    Bucket* next;
    Value value;
  };

 private:
  static constexpr std::size_t node_size =
      (sizeof(Bucket) + alignof(void*) - 1) / alignof(void*) * alignof(void*);
  static_assert(alignof(Bucket) <= alignof(void*), "pool blocks are 8-aligned");
  using Pool = MemoryPool<node_size>;

  template <bool Const>
  class IterT {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const Value&, Value&>;
    using pointer = std::conditional_t<Const, const Value*, Value*>;

    IterT() = default;
    IterT(const std::vector<Bucket*>* buckets, std::uint64_t index,
          Bucket* node)
        : buckets_(buckets),
          num_buckets_(buckets->size()),
          index_(index),
          node_(node) {}
    template <bool C = Const, class = std::enable_if_t<C>>
    IterT(const IterT<false>& o)  // NOLINT: iterator to const_iterator
        : buckets_(o.buckets_),
          num_buckets_(o.num_buckets_),
          index_(o.index_),
          node_(o.node_) {}

    reference operator*() const { return node_->value; }
    pointer operator->() const { return &node_->value; }

    IterT& operator++() {
      node_ = node_->next;
      if (node_ == nullptr) adjust();
      return *this;
    }
    IterT operator++(int) {
      IterT r = *this;
      ++*this;
      return r;
    }

    // Moves an iterator without a node to the first node of the next
    // non-empty bucket, or to the end.
    void adjust() {
      if (node_ != nullptr) return;
      ++index_;
      if (index_ >= num_buckets_) return;
      for (; index_ < num_buckets_; ++index_) {
        Bucket* b = (*buckets_)[index_];
        if (b != nullptr) {
          node_ = b;
          return;
        }
      }
      index_ = num_buckets_;
    }

    friend bool operator==(const IterT& a, const IterT& b) {
      return a.node_ == b.node_;
    }

   private:
    friend class Hashtable;
    friend class IterT<!Const>;

    const std::vector<Bucket*>* buckets_ = nullptr;
    std::uint64_t num_buckets_ = 0;
    std::uint64_t index_ = 0;
    Bucket* node_ = nullptr;
  };

 public:
  using Iter = IterT<false>;
  using ConstIter = IterT<true>;
  using iterator = Iter;
  using const_iterator = ConstIter;
  using value_type = Value;
  using key_type = Key;

  Hashtable() : Hashtable(Hash(), Equal()) {}
  explicit Hashtable(const Hash& h, const Equal& e = Equal())
      : pool_(16, 2.0f, 8192),
        hasher_(h),
        equal_(e),
        buckets_(primes[0]),
        grow_at_(grow_threshold(primes[0])) {}

  Hashtable(const Hashtable& other)
      : pool_(16, 2.0f, 8192),
        hasher_(other.hasher_),
        equal_(other.equal_),
        buckets_(other.buckets_.size()),
        grow_at_(other.grow_at_) {
    try {
      copy_chains(other);
    } catch (...) {
      destroy_all();
      throw;
    }
    num_elements_ = other.num_elements_;
  }

  // Destroys the elements held so far, then copies the source's chains in
  // their order, so the copy iterates like the source.
  Hashtable& operator=(const Hashtable& other) {
    if (this == &other) return *this;
    destroy_all();
    num_elements_ = 0;
    buckets_.assign(other.buckets_.size(), nullptr);
    grow_at_ = other.grow_at_;
    try {
      copy_chains(other);
    } catch (...) {
      destroy_all();
      throw;
    }
    num_elements_ = other.num_elements_;
    return *this;
  }

  // Destroys the values in iteration order. Values without a destructor are
  // not visited: the pool releases their chunks whole.
  ~Hashtable() {
    if constexpr (!std::is_trivially_destructible_v<Value>) destroy_all();
  }

  std::size_t size() const { return num_elements_; }
  bool empty() const { return num_elements_ == 0; }
  std::size_t bucket_count() const { return buckets_.size(); }

  Iter find(const Key& k) {
    std::uint64_t idx;
    Bucket* n = lookup(k, idx);
    return n == nullptr ? end() : Iter(&buckets_, idx, n);
  }
  ConstIter find(const Key& k) const {
    std::uint64_t idx;
    Bucket* n = lookup(k, idx);
    return n == nullptr ? end() : ConstIter(&buckets_, idx, n);
  }

  // Links a copy of `v` unless its key is present; an insertion never
  // overwrites. The flag tells whether a node was added.
  std::pair<Iter, bool> insert(const Value& v) {
    std::uint64_t idx;
    Bucket* n;
    bool added = do_insert(v, idx, n);
    return {Iter(&buckets_, idx, n), added};
  }

  // The worker of insert(): reports the bucket index and the node instead of
  // an iterator.
  bool do_insert(const Value& v, std::uint64_t& idx, Bucket*& node) {
    maybe_grow();
    const Key& k = GetKey()(v);
    idx = bucket_of(k);
    for (Bucket* b = buckets_[idx]; b != nullptr; b = b->next) {
      if (equal_(GetKey()(b->value), k)) {
        node = b;
        return false;
      }
    }
    node = new_Bucket(v);
    link(idx, node);
    return true;
  }

  // A node from the pool holding a copy of `v`, not linked.
  Bucket* new_Bucket(const Value& v) {
    void* mem = pool_.alloc();
    Bucket* b = static_cast<Bucket*>(mem);
    try {
      b->next = nullptr;
      new (&b->value) Value(v);
    } catch (...) {
      pool_.release(mem);
      throw;
    }
    return b;
  }

  // Removes the element with key `k`; returns 1, or 0 when absent.
  std::size_t erase(const Key& k) {
    const std::uint64_t idx = bucket_of(k);
    Bucket* prev = nullptr;
    for (Bucket* b = buckets_[idx]; b != nullptr; prev = b, b = b->next) {
      if (!equal_(GetKey()(b->value), k)) continue;
      if (prev == nullptr) {
        buckets_[idx] = b->next;
      } else {
        prev->next = b->next;
      }
      --num_elements_;
      free_node(b);
      return 1;
    }
    return 0;
  }

  // Removes every element; the bucket count stays. With `fresh_buckets` the
  // bucket array is also reallocated.
  void clear(bool fresh_buckets = false) {
    if (num_elements_ != 0) {
      for (auto& head : buckets_) {
        for (Bucket* b = head; b != nullptr;) {
          Bucket* next = b->next;
          free_node(b);
          b = next;
        }
        head = nullptr;
      }
    }
    if (fresh_buckets) {
      std::vector<Bucket*> fresh(buckets_.size(), nullptr);
      buckets_.swap(fresh);
    }
    num_elements_ = 0;
  }

  Iter begin() {
    Iter it(&buckets_, 0, buckets_[0]);
    it.adjust();
    return it;
  }
  Iter end() { return Iter(&buckets_, buckets_.size(), nullptr); }
  ConstIter begin() const {
    ConstIter it(&buckets_, 0, buckets_[0]);
    it.adjust();
    return it;
  }
  ConstIter end() const {
    return ConstIter(&buckets_, buckets_.size(), nullptr);
  }

  // The least element count whose load over `buckets` buckets, as a float
  // quotient, exceeds 0.7. The load only grows with the count, so the load
  // test is a comparison with this count.
  static std::uint64_t grow_threshold(std::uint64_t buckets) {
    auto over = [buckets](std::uint64_t n) {
      return static_cast<double>(static_cast<float>(n) /
                                 static_cast<float>(buckets)) > 0.7;
    };
    std::uint64_t lo = 0, hi = buckets;  // the load of `buckets` is 1
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      if (over(mid)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  }

 protected:
  // Growth check run at the start of every insertion: when the load exceeds
  // 0.7, move to the next prime and relink every node.
  void maybe_grow() {
    if (num_elements_ >= grow_at_) grow();
  }

  std::uint64_t bucket_of(const Key& k) const {
    return static_cast<std::uint64_t>(hasher_(k)) % buckets_.size();
  }

  // The node of key `k`, or null; `idx` receives its bucket.
  Bucket* lookup(const Key& k, std::uint64_t& idx) const {
    if (num_elements_ == 0) return nullptr;
    idx = bucket_of(k);
    for (Bucket* b = buckets_[idx]; b != nullptr; b = b->next) {
      if (equal_(GetKey()(b->value), k)) return b;
    }
    return nullptr;
  }

  void link(std::uint64_t idx, Bucket* node) {
    node->next = buckets_[idx];
    buckets_[idx] = node;
    ++num_elements_;
  }

  std::vector<Bucket*>& get_buckets() { return buckets_; }

 private:
  void grow() {
    const std::uint64_t cur = buckets_.size();
    const std::uint64_t* p =
        std::lower_bound(std::begin(primes), std::end(primes), cur + 1);
    const std::uint64_t n = p == std::end(primes) ? primes[27] : *p;
    std::vector<Bucket*> fresh(n, nullptr);  // the old array stays on failure
    for (Bucket* head : buckets_) {
      for (Bucket* b = head; b != nullptr;) {
        Bucket* next = b->next;
        const std::uint64_t i =
            static_cast<std::uint64_t>(hasher_(GetKey()(b->value))) % n;
        b->next = fresh[i];
        fresh[i] = b;
        b = next;
      }
    }
    buckets_.swap(fresh);
    grow_at_ = grow_threshold(n);
  }

  void free_node(Bucket* b) {
    b->value.~Value();
    pool_.release(b);
  }

  // Gives every bucket a copy of the source chain, in the same order. On an
  // exception the chains copied so far stay linked (num_elements_ unset).
  void copy_chains(const Hashtable& other) {
    for (std::size_t i = 0; i < other.buckets_.size(); ++i) {
      Bucket* tail = nullptr;
      for (Bucket* s = other.buckets_[i]; s != nullptr; s = s->next) {
        Bucket* b = new_Bucket(s->value);
        if (tail == nullptr) {
          buckets_[i] = b;
        } else {
          tail->next = b;
        }
        tail = b;
      }
    }
  }

  void destroy_all() {
    for (auto& head : buckets_) {
      for (Bucket* b = head; b != nullptr;) {
        Bucket* next = b->next;
        free_node(b);
        b = next;
      }
      head = nullptr;
    }
  }

  Pool pool_;
  Hash hasher_;
  Equal equal_;
  std::vector<Bucket*> buckets_;
  std::uint64_t num_elements_ = 0;
  std::uint64_t grow_at_;  // grow_threshold of the bucket count
};

}  // namespace drvk::hsh
