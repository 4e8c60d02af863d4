/*
 * Keeps distinct literals in a sorted vector behind a pointer with a share count. Copying a set
 * copies the pointer and adds one share; a method that edits shared elements first calls
 * detach_repr, so the other holders keep their old view. A null pointer stands for the empty set,
 * so a default set needs no allocation. The count is a plain integer, so sets that share elements
 * must stay in one thread.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/dpll/lit.h"

namespace drvk::proof {

// A sorted set of SAT literals whose elements are shared between copies and
// copied only when a shared set changes.
class ProofLitSet {
 public:
  using iterator = std::vector<dpll::Lit>::iterator;
  using const_iterator = std::vector<dpll::Lit>::const_iterator;

  ProofLitSet() = default;
  ProofLitSet(const ProofLitSet& o) : repr_(o.repr_) {
    if (repr_ != nullptr) ++repr_->shares;
  }
  ProofLitSet& operator=(const ProofLitSet& o) {
    // Equal pointers cover self-assignment too; without this test, a set assigned to itself would
    // drop its own elements before copying them.
    if (repr_ == o.repr_) return *this;
    drop();
    repr_ = o.repr_;
    if (repr_ != nullptr) ++repr_->shares;
    return *this;
  }
  ~ProofLitSet() { drop(); }

  void swap(ProofLitSet& o) { std::swap(repr_, o.repr_); }
  bool empty() const { return repr_ == nullptr || repr_->lits.empty(); }
  std::size_t size() const { return repr_ == nullptr ? 0 : repr_->lits.size(); }
  // For a null pointer, begin and end use the same static vector, so the pair still forms a valid
  // empty range.
  const_iterator begin() const { return repr_ ? repr_->lits.cbegin() : none().cbegin(); }
  const_iterator end() const { return repr_ ? repr_->lits.cend() : none().cend(); }
  // Two sets share one representation (for tests of the sharing).
  bool shares_with(const ProofLitSet& o) const { return repr_ == o.repr_; }

  bool find(dpll::Lit l) const {
    if (repr_ == nullptr) return false;
    auto it = std::lower_bound(repr_->lits.begin(), repr_->lits.end(), l);
    return it != repr_->lits.end() && *it == l;
  }

  void insert(dpll::Lit l) {
    if (repr_ == nullptr) {
      repr_ = new Repr{{l}, 1};
      return;
    }
    if (find(l)) return;
    detach_repr();
    auto& v = repr_->lits;
    v.insert(std::lower_bound(v.begin(), v.end(), l), l);
  }

  void insert(const ProofLitSet& o) {
    if (empty()) {
      *this = o;
      return;
    }
    if (o.empty()) return;
    detach_repr();
    std::vector<dpll::Lit> merged;
    merged.reserve(repr_->lits.size() + o.repr_->lits.size());
    std::set_union(repr_->lits.begin(), repr_->lits.end(), o.repr_->lits.begin(),
                   o.repr_->lits.end(), std::back_inserter(merged));
    repr_->lits.swap(merged);
  }

  void erase(dpll::Lit l) {
    if (!find(l)) return;
    detach_repr();
    auto& v = repr_->lits;
    v.erase(std::lower_bound(v.begin(), v.end(), l));
  }

  // Keeps the elements that `o` holds or that equal `keep`.
  void intersect(const ProofLitSet& o, dpll::Lit keep) {
    detach_repr();
    auto& v = repr_->lits;
    // One pass over two sorted ranges: oi only moves forward, and out never passes i, so kept
    // elements are packed in place. With {1, 3, 5}, o = {3, 4} and keep = 5, the 3 stays through o
    // and the 5 through keep, which gives {3, 5}.
    const_iterator oi = o.begin(), oe = o.end();
    std::size_t out = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const dpll::Lit x = v[i];
      while (oi != oe && *oi < x) ++oi;
      if ((oi != oe && *oi == x) || x == keep) v[out++] = x;
    }
    v.resize(out);
  }

  void clear() {
    if (empty()) return;
    detach_repr();
    repr_->lits.clear();
  }

  // Makes the representation private; true when a new one was made.
  bool detach_repr() {
    if (repr_ == nullptr) {
      repr_ = new Repr{{}, 1};
      return true;
    }
    if (repr_->shares == 1) return false;
    // The count is above 1 here, so the old elements still have a holder after this set gives up
    // its share.
    --repr_->shares;
    repr_ = new Repr{repr_->lits, 1};
    return true;
  }

 private:
  struct Repr {
    std::vector<dpll::Lit> lits;
    std::uint64_t shares;
  };
  static const std::vector<dpll::Lit>& none() {
    static const std::vector<dpll::Lit> empty;
    return empty;
  }
  void drop() {
    if (repr_ != nullptr && --repr_->shares == 0) delete repr_;
    repr_ = nullptr;
  }

  Repr* repr_ = nullptr;
};

}  // namespace drvk::proof
