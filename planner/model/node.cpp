// The node cache. A node is one block (header and child slots) so that
// making a node costs one allocation; the cache hashes the payload address
// with the children's ids, never walking below the children, and keeps each
// entry's hash code so that growing the table does not rehash nodes.
//
// Blocks and cache entries come from an arena owned by the cache: nodes
// live as long as the cache anyway, and a request answered by an existing
// node gives its fresh block straight back to the next request. With a
// block and an entry per node from the general heap, a large expression
// set spent most of its time in the allocator and scattered nodes made in
// sequence over the whole heap.
#include "planner/model/node.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace vesko {

namespace {

// Chunks grow from kFirstChunk to kLastChunk bytes, so that a small cache
// stays small; a block above kLargeBlock gets an allocation of its own.
constexpr std::size_t kFirstChunk = 1024;
constexpr std::size_t kLastChunk = std::size_t{1} << 20;
constexpr std::size_t kLargeBlock = 4096;

std::size_t round_up(std::size_t bytes) {
  constexpr std::size_t a = alignof(void*);
  return (bytes + a - 1) / a * a;
}

}  // namespace

Payload::~Payload() = default;

NodeArena::~NodeArena() {
  for (void* c : chunks_) ::operator delete(c);
  for (void* b : large_) ::operator delete(b);
}

void* NodeArena::allocate(std::size_t bytes) {
  bytes = round_up(bytes);
  if (bytes > kLargeBlock) {
    large_.reserve(large_.size() + 1);
    void* block = ::operator new(bytes);
    large_.push_back(block);
    return block;
  }
  if (static_cast<std::size_t>(end_ - next_) < bytes) {
    chunk_size_ =
        chunk_size_ == 0 ? kFirstChunk : std::min(2 * chunk_size_, kLastChunk);
    const std::size_t size = std::max(chunk_size_, bytes);
    chunks_.reserve(chunks_.size() + 1);
    char* chunk = static_cast<char*>(::operator new(size));
    chunks_.push_back(chunk);
    next_ = chunk;
    end_ = chunk + size;
  }
  void* block = next_;
  next_ += bytes;
  return block;
}

void NodeArena::release(void* block, std::size_t bytes) {
  bytes = round_up(bytes);
  if (bytes > kLargeBlock) {
    if (!large_.empty() && large_.back() == block) {
      large_.pop_back();
      ::operator delete(block);
    }
    return;
  }
  if (static_cast<char*>(block) + bytes == next_)
    next_ = static_cast<char*>(block);
}

NodeManager::NodeManager()
    : next_id_(0), cache_(NodeArenaAllocator<Node*>(&arena_)) {}

// The arena frees the blocks when it goes, after the cache's entries.
NodeManager::~NodeManager() = default;

Node* NodeManager::alloc(Payload* payload, unsigned long arity) {
  void* block = arena_.allocate(sizeof(Node) + arity * sizeof(Node*));
  return new (block) Node(payload, arity);
}

static_assert(std::is_trivially_destructible_v<Node>);

void NodeManager::release(Node* n) {
  arena_.release(n, sizeof(Node) + n->arity() * sizeof(Node*));
}

Node* NodeManager::cache_node(Node* fresh) {
  std::pair<decltype(cache_)::iterator, bool> found;
  try {
    found = cache_.insert(fresh);
  } catch (...) {
    release(fresh);
    throw;
  }
  if (!found.second) {
    release(fresh);
    return *found.first;
  }
  fresh->id_ = next_id_++;
  return fresh;
}

Node* NodeManager::make_node(Payload* p) { return cache_node(alloc(p, 0)); }

Node* NodeManager::make_node(Payload* p, Node* a) {
  Node* n = alloc(p, 1);
  n->mutable_children()[0] = a;
  return cache_node(n);
}

Node* NodeManager::make_node(Payload* p, Node* a, Node* b) {
  Node* n = alloc(p, 2);
  Node** c = n->mutable_children();
  c[0] = a;
  c[1] = b;
  return cache_node(n);
}

Node* NodeManager::make_node(Payload* p, Node* a, Node* b, Node* c) {
  Node* n = alloc(p, 3);
  Node** s = n->mutable_children();
  s[0] = a;
  s[1] = b;
  s[2] = c;
  return cache_node(n);
}

Node* NodeManager::make_node(Payload* p, Node* a, Node* b, Node* c, Node* d) {
  Node* n = alloc(p, 4);
  Node** s = n->mutable_children();
  s[0] = a;
  s[1] = b;
  s[2] = c;
  s[3] = d;
  return cache_node(n);
}

// h = payload address; for each child: h ^= (h >> 2) + (h << 6) +
// 0x9e3779b9 + id(child), a null child counting as id 0.
std::size_t NodeManager::NodeHash::operator()(const Node* n) const {
  uint64_t h = reinterpret_cast<uintptr_t>(n->payload());
  for (Node* c : *n) {
    const uint64_t id = c == nullptr ? 0 : c->id();
    h ^= (h >> 2) + (h << 6) + 0x9e3779b9 + id;
  }
  return static_cast<std::size_t>(h);
}

bool NodeManager::NodeEquality::operator()(const Node* a, const Node* b) const {
  if (a == b) return true;
  if (a->payload() != b->payload() || a->arity() != b->arity()) return false;
  for (uint64_t i = 0; i < a->arity(); ++i)
    if (a->child(i) != b->child(i)) return false;
  return true;
}

}  // namespace vesko
