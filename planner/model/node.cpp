// The node cache. A node is one block (header and child slots) so that
// making a node costs one allocation; the cache hashes the payload address
// with the children's ids, never walking below the children, and keeps each
// entry's hash code so that growing the table does not rehash nodes.
#include "planner/model/node.h"

#include <new>

namespace vesko {

Payload::~Payload() = default;

NodeManager::NodeManager() : next_id_(0) {}

NodeManager::~NodeManager() {
  for (Node* n : cache_) release(n);
}

Node* NodeManager::alloc(Payload* payload, unsigned long arity) {
  void* block = ::operator new(sizeof(Node) + arity * sizeof(Node*));
  return new (block) Node(payload, arity);
}

void NodeManager::release(Node* n) {
  n->~Node();
  ::operator delete(static_cast<void*>(n));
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
