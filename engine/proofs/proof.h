#pragma once

#include <cstdint>
#include <new>
#include <vector>

namespace drvk::proof {

// Base of every proof node: reference-counted, 1 when made; whoever drops
// the last reference destroys the node.
class Proof {
 public:
  Proof() = default;
  Proof(const Proof&) = delete;
  Proof& operator=(const Proof&) = delete;
  virtual ~Proof() = default;

  std::uint32_t refcount() const { return refcount_; }
  void retain() { ++refcount_; }
  // Drops one reference and deletes the node at 0.
  void release() {
    if (--refcount_ == 0) destroy(this);
  }

 private:
  // Nodes whose last reference goes while another node is being deleted
  // (a destructor releasing its children) wait in a queue that the
  // outermost call empties, so a deep proof needs no deep stack.
  static void destroy(Proof* p) {
    thread_local std::vector<Proof*> queue;
    thread_local bool draining = false;
    if (draining) {
      try {
        queue.push_back(p);
      } catch (const std::bad_alloc&) {
        delete p;  // no memory to queue it: deleted here
      }
      return;
    }
    draining = true;
    delete p;
    while (!queue.empty()) {
      Proof* q = queue.back();
      queue.pop_back();
      delete q;
    }
    // The queue of a very wide proof is not kept.
    if (queue.capacity() > 4096) std::vector<Proof*>().swap(queue);
    draining = false;
  }

  std::uint32_t refcount_ = 1;
};

}  // namespace drvk::proof
