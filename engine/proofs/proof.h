#pragma once

#include <cstdint>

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
    if (--refcount_ == 0) delete this;
  }

 private:
  std::uint32_t refcount_ = 1;
};

}  // namespace drvk::proof
