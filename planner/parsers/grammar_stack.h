#pragma once

#include <cstdlib>
#include <vector>

namespace vesko {

// The blocks of a generated parser's stack once it outgrows its first 200
// entries. The parser frees a block when it moves to a larger one and when
// it returns; a parse that throws (every error does) leaves its block
// here, and the owner frees it.
class GrammarStack {
 public:
  GrammarStack() { blocks_.reserve(4); }
  GrammarStack(const GrammarStack&) = delete;
  GrammarStack& operator=(const GrammarStack&) = delete;
  ~GrammarStack() {
    for (void* b : blocks_) std::free(b);
  }

  // Null when the memory is exhausted.
  void* allocate(std::size_t bytes) {
    void* block = std::malloc(bytes);
    if (block == nullptr) return nullptr;
    try {
      blocks_.push_back(block);
    } catch (...) {
      std::free(block);
      return nullptr;
    }
    return block;
  }
  void release(void* block) {
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
      if (*it == block) {
        blocks_.erase(it);
        break;
      }
    }
    std::free(block);
  }

 private:
  std::vector<void*> blocks_;  // two at most: the old one while it is copied
};

}  // namespace vesko
