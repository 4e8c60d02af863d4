#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace vesko {

// Kind and leaf data of a node; made, interned and owned by the factory that
// asked for the node. The node cache compares payloads by address only.
class Payload {
 public:
  virtual ~Payload();

  // The kind bits a node of this payload contributes (see Node::kinds), and
  // whether its children's bits are added to them.
  uint64_t kind_bits() const { return kind_bits_; }
  bool shows_children() const { return shows_children_; }

 protected:
  Payload() = default;
  Payload(uint64_t kind_bits, bool shows_children)
      : kind_bits_(kind_bits), shows_children_(shows_children) {}

 private:
  uint64_t kind_bits_ = 0;
  bool shows_children_ = true;
};

// Immutable hash-consed node: a header followed inline by `arity` child
// pointers, in one allocation. Equal nodes of one cache are one object, so
// nodes are compared by pointer; a child's id is below its parent's.
class Node {
 public:
  Node(Payload* payload, unsigned long arity)
      : id_(0), payload_(payload), arity_(arity), kinds_(0) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Creation number within the node's cache, dense from 0.
  uint64_t id() const { return id_; }
  Payload* payload() const { return payload_; }
  uint64_t arity() const { return arity_; }
  // The payload's kind bits joined with those of every child, for payloads
  // that show their children: whether a kind occurs in the expression is
  // one test. Set when the node is cached.
  uint64_t kinds() const { return kinds_; }
  Node* child(std::size_t i) const { return children()[i]; }
  Node* const* children() const {
    return reinterpret_cast<Node* const*>(this + 1);
  }
  Node* const* begin() const { return children(); }
  Node* const* end() const { return children() + arity_; }

  // Child slots of a fresh node from NodeManager::alloc, before it is
  // cached.
  Node** mutable_children() { return reinterpret_cast<Node**>(this + 1); }

 private:
  friend class NodeManager;
  uint64_t id_;
  Payload* payload_;
  uint64_t arity_;
  uint64_t kinds_;
};

static_assert(sizeof(Node) % alignof(Node*) == 0);

// Bump allocator behind one node cache. Blocks are only given back all at
// once, when the arena is destroyed, except the most recent one, which
// `release` hands to the next request: a request answered by an existing
// node costs no heap traffic. Blocks are aligned for pointers.
class NodeArena {
 public:
  NodeArena() = default;
  ~NodeArena();
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  // Defined here so that the node cache's calls inline (they are most of
  // the cost of making a node).
  void* allocate(std::size_t bytes) {
    bytes = round_up(bytes);
    if (bytes > kLargeBlock || static_cast<std::size_t>(end_ - next_) < bytes)
      return allocate_new(bytes);
    void* block = next_;
    next_ += bytes;
    return block;
  }
  // Reuses `block` (of `bytes` bytes) if it is the most recent allocation;
  // otherwise it stays allocated until the arena is destroyed.
  void release(void* block, std::size_t bytes) {
    bytes = round_up(bytes);
    if (bytes > kLargeBlock)
      release_large(block);
    else if (static_cast<char*>(block) + bytes == next_)
      next_ = static_cast<char*>(block);
  }

 private:
  // A block above kLargeBlock bytes gets an allocation of its own.
  static constexpr std::size_t kLargeBlock = 4096;
  static std::size_t round_up(std::size_t bytes) {
    constexpr std::size_t a = alignof(void*);
    return (bytes + a - 1) / a * a;
  }
  // A large block, or a block from a new chunk; `bytes` is rounded.
  void* allocate_new(std::size_t bytes);
  void release_large(void* block);

  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t chunk_size_ = 0;
  // The chunks with their sizes.
  std::vector<std::pair<void*, std::size_t>> chunks_;
  // Blocks too large for a chunk, each on its own.
  std::vector<void*> large_;
};

// The node cache: returns one node object per (payload, children) pair and
// owns every node until it is destroyed.
class NodeManager {
 public:
  NodeManager();
  virtual ~NodeManager();
  NodeManager(const NodeManager&) = delete;
  NodeManager& operator=(const NodeManager&) = delete;

  // A fresh, uncached node with room for `arity` children. The caller fills
  // every child slot and hands the node to cache_node exactly once.
  Node* alloc(Payload* payload, unsigned long arity) {
    void* block = arena_.allocate(sizeof(Node) + arity * sizeof(Node*));
    return new (block) Node(payload, arity);
  }
  // The canonical node equal to `fresh`: an existing one (`fresh` is
  // released) or `fresh` itself, now with its id.
  Node* cache_node(Node* fresh);

  Node* make_node(Payload* p);
  Node* make_node(Payload* p, Node* a);
  Node* make_node(Payload* p, Node* a, Node* b);
  Node* make_node(Payload* p, Node* a, Node* b, Node* c);
  Node* make_node(Payload* p, Node* a, Node* b, Node* c, Node* d);

  std::size_t size() const { return size_; }

  // Structural hash: the payload address combined with the children's ids:
  // h = payload address; for each child: h ^= (h >> 2) + (h << 6) +
  // 0x9e3779b9 + id(child), a null child counting as id 0.
  struct NodeHash {
    std::size_t operator()(const Node* n) const {
      uint64_t h = reinterpret_cast<uintptr_t>(n->payload());
      for (Node* c : *n) {
        const uint64_t id = c == nullptr ? 0 : c->id();
        h ^= (h >> 2) + (h << 6) + 0x9e3779b9 + id;
      }
      return static_cast<std::size_t>(h);
    }
  };
  struct NodeEquality {
    bool operator()(const Node* a, const Node* b) const {
      if (a == b) return true;
      if (a->payload() != b->payload() || a->arity() != b->arity())
        return false;
      for (uint64_t i = 0; i < a->arity(); ++i)
        if (a->child(i) != b->child(i)) return false;
      return true;
    }
  };

 private:
  // An entry of the table: a cached node with its hash code; a null node
  // marks a free slot.
  struct Slot {
    uint64_t hash;
    Node* node;
  };

  void release(Node* n) {
    arena_.release(n, sizeof(Node) + n->arity() * sizeof(Node*));
  }
  // Fibonacci hashing: the high bits of the code times 2^64 / phi, so that
  // codes that differ in their low bits only (payload addresses) spread.
  std::size_t home_slot(uint64_t hash) const {
    return static_cast<std::size_t>((hash * 0x9e3779b97f4a7c15ULL) >> shift_);
  }
  static Slot* free_slots(std::size_t capacity);
  void grow();

  uint64_t next_id_;
  // The node blocks.
  NodeArena arena_;
  // Open addressing with linear probing over a power-of-two number of
  // slots, at most three quarters full.
  Slot* slots_;
  std::size_t capacity_;
  unsigned shift_;  // 64 - log2(capacity_)
  std::size_t size_;
  // The size at which the next node makes the table grow.
  std::size_t grow_at_;
};

}  // namespace vesko

// Node pointers hash to the node's id (0 for null), so that containers keyed
// by nodes behave the same in every run.
template <>
struct std::hash<vesko::Node*> {
  std::size_t operator()(const vesko::Node* n) const noexcept {
    return n == nullptr ? 0 : static_cast<std::size_t>(n->id());
  }
};

template <>
struct std::hash<const vesko::Node*> {
  std::size_t operator()(const vesko::Node* n) const noexcept {
    return n == nullptr ? 0 : static_cast<std::size_t>(n->id());
  }
};
