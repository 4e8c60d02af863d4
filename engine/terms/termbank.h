#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/memorypool.h"
#include "engine/terms/term.h"

namespace drvk {

// The hash-consing store of the term nodes of one term manager. make_term
// returns the stored node equal to the request (same head, same children)
// or stores a new one with the next identifier. The hash reads only
// identifiers, so the table order never depends on addresses.
class TermBank {
 public:
  // h = symbol id; per child h ^= (h << 6) + (h >> 2) + child id.
  struct Term_hash {
    std::size_t operator()(const Term_* t) const;
  };
  // Same head symbol and children of equal identifiers (the same nodes).
  struct Term_eq {
    bool operator()(const Term_* a, const Term_* b) const;
  };
  using TermSet = hsh::HashSet<Term_*, Term_hash, Term_eq>;

  TermBank();
  ~TermBank();
  TermBank(const TermBank&) = delete;
  TermBank& operator=(const TermBank&) = delete;

  // `args` holds as many children as `s` has arguments (not read for
  // arity 0). No type checking.
  const Term_* make_term(const Symbol* s, const Term_* const* args);

  std::size_t size() const { return terms_.size(); }
  TermSet::ConstIter begin() const { return terms_.begin(); }
  TermSet::ConstIter end() const { return terms_.end(); }

  // Removes every term whose identifier is not marked in `seen` (an
  // identifier past its end counts as unmarked) and returns how many. The
  // marks must be closed under children. The next identifier becomes one
  // above the largest survivor.
  std::size_t remove_unseen(const std::vector<bool>& seen);

 private:
  Term_* alloc_node(std::size_t arity);
  void free_node(Term_* t);

  MemoryPool<sizeof(Term_)> pool0_;
  MemoryPool<sizeof(Term_) + 1 * sizeof(void*)> pool1_;
  MemoryPool<sizeof(Term_) + 2 * sizeof(void*)> pool2_;
  MemoryPool<sizeof(Term_) + 3 * sizeof(void*)> pool3_;
  TermSet terms_;
  std::uint64_t next_id_ = 1;
  // Nodes of arity above 3 (heap storage) that are allocated.
  std::size_t heap_nodes_ = 0;
};

}  // namespace drvk
