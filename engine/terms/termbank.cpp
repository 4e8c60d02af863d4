// The term bank hash-conses term nodes. A request builds its candidate node
// in pool storage first, so the table's hash and equality work on the node
// itself; a hit gives the storage straight back. Nodes of arity 0 to 3 come
// from one fixed-chunk pool per arity, larger ones from the heap. Removal
// unlinks terms parents first (descending identifiers), because looking a
// term up reads its children.

#include "engine/terms/termbank.h"

#include <cstdlib>
#include <new>

#include "engine/terms/sort.h"

namespace drvk {

namespace {

bool term_remove_lt(const Term_* a, const Term_* b) {
  return a->get_id() > b->get_id();
}

}  // namespace

std::size_t TermBank::Term_hash::operator()(const Term_* t) const {
  std::uint64_t h = t->get_symbol()->get_id();
  for (const Term_* c : *t) h ^= (h << 6) + (h >> 2) + c->get_id();
  return h;
}

// Children are stored terms of this bank, one node per identifier: equal
// identifiers are equal pointers, so the children themselves are not read.
bool TermBank::Term_eq::operator()(const Term_* a, const Term_* b) const {
  if (a->get_symbol() != b->get_symbol()) return false;
  const std::size_t n = a->get_arity();
  for (std::size_t i = 0; i < n; ++i) {
    if (a->get_child(i) != b->get_child(i)) return false;
  }
  return true;
}

TermBank::TermBank()
    : pool0_(1024, 1.0f, 0),
      pool1_(1024, 1.0f, 0),
      pool2_(1024, 1.0f, 0),
      pool3_(1024, 1.0f, 0) {}

// Nodes of the pools go with their pools: only the heap nodes are freed one
// by one, and the walk over the table is skipped when there are none.
TermBank::~TermBank() {
  if (heap_nodes_ == 0) return;
  for (Term_* t : terms_)
    if (t->get_arity() > 3) std::free(t);
}

Term_* TermBank::alloc_node(std::size_t arity) {
  switch (arity) {
    case 0:
      return static_cast<Term_*>(pool0_.alloc());
    case 1:
      return static_cast<Term_*>(pool1_.alloc());
    case 2:
      return static_cast<Term_*>(pool2_.alloc());
    case 3:
      return static_cast<Term_*>(pool3_.alloc());
    default: {
      Term_* t = reinterpret_cast<Term_*>(
          xmalloc<char>(sizeof(Term_) + arity * sizeof(void*)));
      ++heap_nodes_;
      return t;
    }
  }
}

void TermBank::free_node(Term_* t) {
  switch (t->get_arity()) {
    case 0:
      pool0_.release(t);
      break;
    case 1:
      pool1_.release(t);
      break;
    case 2:
      pool2_.release(t);
      break;
    case 3:
      pool3_.release(t);
      break;
    default:
      std::free(t);
      --heap_nodes_;
  }
}

const Term_* TermBank::make_term(const Symbol* s, const Term_* const* args) {
  const std::size_t n = s->get_arity();
  Term_* t = new (alloc_node(n)) Term_(0, s);
  for (std::size_t i = 0; i < n; ++i) t->set_child(i, args[i]);
  std::uint64_t idx;
  TermSet::Bucket* node;
  bool added;
  try {
    added = terms_.do_insert(t, idx, node);
  } catch (...) {
    free_node(t);
    throw;
  }
  if (!added) {
    free_node(t);
    return node->value;
  }
  t->id_ = next_id_++;
  return t;
}

std::size_t TermBank::remove_unseen(const std::vector<bool>& seen) {
  std::vector<Term_*> doomed;
  std::uint64_t max_id = 0;
  for (Term_* t : terms_) {
    const std::uint64_t id = t->get_id();
    if (id < seen.size() && seen[id]) {
      if (id > max_id) max_id = id;
    } else {
      doomed.push_back(t);
    }
  }
  // Parents before children: the lookup of a term reads its children.
  sortimpl::sort(doomed.data(), static_cast<std::uint64_t>(doomed.size()),
                 term_remove_lt);
  for (Term_* t : doomed) {
    terms_.erase(t);
    free_node(t);
  }
  next_id_ = max_id + 1;
  return doomed.size();
}

}  // namespace drvk
