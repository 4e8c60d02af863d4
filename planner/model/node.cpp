// The node cache. A node is one block (header and child slots) so that
// making a node costs one allocation; the cache hashes the payload address
// with the children's ids, never walking below the children, and keeps each
// entry's hash code so that growing the table does not rehash nodes.
//
// Blocks come from an arena owned by the cache: nodes live as long as the
// cache anyway, and a request answered by an existing node gives its fresh
// block straight back to the next request. The table is one flat array of
// (hash code, node) slots with linear probing, so that a request reads one
// slot run and, on a matching code, one node. A node-based hash set with
// blocks from the general heap made every request chase three or four
// pointers to scattered entries and the destruction walk every entry; on
// expression sets larger than the processor caches that cost grew with
// the set and dominated the readers.
#include "planner/model/node.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <type_traits>

namespace vesko {

namespace {

// Chunks grow from kFirstChunk to kLastChunk bytes, so that a small cache
// stays small.
constexpr std::size_t kFirstChunk = 1024;
constexpr std::size_t kLastChunk = std::size_t{2} << 20;

// Memory from kHugeFrom bytes on is mapped on its own, aligned on a huge
// page and offered huge pages: a large cache touches a few large pages
// instead of thousands of small ones, and its table's random probes miss
// the address translation less. Mapped pages come zeroed.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeFrom = kHugePage;

void* huge_mapping(std::size_t bytes) {
  const std::size_t span = bytes + kHugePage;
  void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<char*>(m);
  const std::size_t lead =
      (kHugePage - reinterpret_cast<std::uintptr_t>(base) % kHugePage) %
      kHugePage;
  if (lead != 0) munmap(base, lead);
  if (span - lead > bytes) munmap(base + lead + bytes, span - lead - bytes);
  madvise(base + lead, bytes, MADV_HUGEPAGE);
  return base + lead;
}

// Memory of `bytes` bytes, mapped when large.
void* obtain(std::size_t bytes) {
  return bytes >= kHugeFrom ? huge_mapping(bytes) : ::operator new(bytes);
}

void give_back(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes >= kHugeFrom)
    munmap(block, bytes);
  else
    ::operator delete(block);
}

}  // namespace

Payload::~Payload() = default;

NodeArena::~NodeArena() {
  for (const auto& [c, size] : chunks_) give_back(c, size);
  for (void* b : large_) ::operator delete(b);
}

void* NodeArena::allocate_new(std::size_t bytes) {
  if (bytes > kLargeBlock) {
    large_.reserve(large_.size() + 1);
    void* block = ::operator new(bytes);
    large_.push_back(block);
    return block;
  }
  chunk_size_ =
      chunk_size_ == 0 ? kFirstChunk : std::min(2 * chunk_size_, kLastChunk);
  const std::size_t size = std::max(chunk_size_, bytes);
  chunks_.reserve(chunks_.size() + 1);
  char* chunk = static_cast<char*>(obtain(size));
  chunks_.emplace_back(chunk, size);
  next_ = chunk;
  end_ = chunk + size;
  void* block = next_;
  next_ += bytes;
  return block;
}

void NodeArena::release_large(void* block) {
  if (!large_.empty() && large_.back() == block) {
    large_.pop_back();
    ::operator delete(block);
  }
}

NodeManager::NodeManager()
    : next_id_(0),
      slots_(nullptr),
      capacity_(0),
      shift_(64),
      size_(0),
      grow_at_(0) {}

// The arena frees the node blocks when it goes.
NodeManager::~NodeManager() { give_back(slots_, capacity_ * sizeof(Slot)); }

static_assert(std::is_trivially_destructible_v<Node>);

// A new array of `capacity` free slots, a multiple of four. A mapped one
// comes zeroed; else cleared four slots a round: plain stores, under three
// instructions a slot, where one slot a round took six.
NodeManager::Slot* NodeManager::free_slots(std::size_t capacity) {
  const std::size_t bytes = capacity * sizeof(Slot);
  Slot* slots = static_cast<Slot*>(obtain(bytes));
  if (bytes >= kHugeFrom) return slots;
  for (std::size_t i = 0; i < capacity; i += 4) {
    slots[i] = Slot{0, nullptr};
    slots[i + 1] = Slot{0, nullptr};
    slots[i + 2] = Slot{0, nullptr};
    slots[i + 3] = Slot{0, nullptr};
  }
  return slots;
}

// Doubles the table, placing every entry by its stored code. The new array
// is obtained first, so a failure leaves the table as it was.
void NodeManager::grow() {
  const std::size_t capacity = capacity_ == 0 ? 64 : 2 * capacity_;
  Slot* slots = free_slots(capacity);
  Slot* old = slots_;
  const std::size_t old_capacity = capacity_;
  slots_ = slots;
  capacity_ = capacity;
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  // At most three quarters full.
  grow_at_ = capacity / 4 * 3;
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < old_capacity; ++i) {
    if (old[i].node == nullptr) continue;
    std::size_t j = home_slot(old[i].hash);
    while (slots[j].node != nullptr) j = (j + 1) & mask;
    slots[j] = old[i];
  }
  give_back(old, old_capacity * sizeof(Slot));
}

Node* NodeManager::cache_node(Node* fresh) {
  const uint64_t hash = NodeHash()(fresh);
  if (size_ >= grow_at_) {
    try {
      grow();
    } catch (...) {
      release(fresh);
      throw;
    }
  }
  const std::size_t mask = capacity_ - 1;
  for (std::size_t i = home_slot(hash);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.node == nullptr) {
      slot = Slot{hash, fresh};
      ++size_;
      fresh->id_ = next_id_++;
      uint64_t kinds = fresh->payload_->kind_bits();
      if (fresh->payload_->shows_children())
        for (Node* c : *fresh)
          if (c != nullptr) kinds |= c->kinds_;
      fresh->kinds_ = kinds;
      return fresh;
    }
    if (slot.hash == hash && NodeEquality()(slot.node, fresh)) {
      release(fresh);
      return slot.node;
    }
  }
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

}  // namespace vesko
