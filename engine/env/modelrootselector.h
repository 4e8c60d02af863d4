#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/terms/term.h"
#include "engine/theory/euf/eufsolver.h"

namespace drvk {

class Symbol;
class TermManager;

// Chooses the root of every merge in the model store's congruence closure:
// values represent their classes (the oldest value when two meet), then a
// term represents the terms built over it, then the lighter term, the term
// of a number symbol, of an abstract value, of an interpreted symbol, and
// finally of the older symbol.
class ModelRootSelector : public euf::EqRootSelector {
 public:
  ModelRootSelector(TermManager* mgr, euf::Solver* solver)
      : mgr_(mgr), solver_(solver) {}
  // On return `r` is the new root and `o` the node merged into it.
  void operator()(euf::EqNode*& r, euf::EqNode*& o) override;
  // Whether `a` is the better representative.
  bool is_smaller(const Term_* a, const Term_* b);
  std::uint32_t weight(const Term_* t) {
    const std::uint64_t id = t->get_id();
    if (id < weights_.size() && weights_[id] != 0)
      return static_cast<std::uint32_t>(weights_[id]);
    return compute_weight(t);
  }
  // Whether `x` occurs in `y`, arguments read through their
  // representatives; `cache` is -1 (unknown), 0 or 1.
  bool occurs(const Term_* x, const Term_* y, int& cache);
  bool is_interpreted(const Symbol* s) const;
  const TermManager* get_term_manager() const { return mgr_; }
  // While a sort runs the classes stay as they are, so the walks of
  // `occurs` may remember what they learnt until `end_sort`.
  void begin_sort();
  void end_sort();
  // Sorts `v` in the order of `Model_lt`, between `begin_sort` and
  // `end_sort`: what a comparison reads of one term alone is read once per
  // element, before the sort, and the comparisons and the walks they run
  // are those of a sort with `Model_lt`.
  void sort(std::vector<const Term_*>& v);

 private:
  // An argument of a term read through its representative, with its id
  // and whether it has no arguments itself.
  struct Arg {
    const Term_* term;
    std::uint64_t id : 63;
    std::uint64_t leaf : 1;
  };
  // The scratch of the walks, by term id: a term is in a set when its
  // field holds the set's stamp, so a new set is a new stamp. One cache
  // line each.
  struct alignas(64) Slot {
    std::uint32_t expanded = 0;
    std::uint32_t dead = 0;
    std::uint32_t alive = 0;
    std::uint32_t args_stamp = 0;
    std::uint32_t reach_stamp = 0;
    std::uint32_t seen = 0;
    std::uint64_t first_arg = 0;  // in args_
    std::uint64_t reach = 0;
    // The reach labels of the current sort (valid when label_stamp is the
    // sort's label stamp): the depth-first index and low link while the
    // term's component is open, then the component's finishing number, the
    // least finishing number it reaches and its level (the longest chain
    // of components it reaches).
    std::uint32_t label_stamp = 0;
    std::uint32_t index = 0;
    std::uint32_t low = 0;
    std::uint32_t post = 0;
    std::uint32_t lo = 0;
    std::uint32_t level = 0;
  };
  static_assert(sizeof(Slot) == 64, "a slot is one cache line");

  // The slots by term id, in blocks that never move: growing copies
  // nothing and keeps less than a block beyond the largest id asked for.
  class SlotTable {
   public:
    Slot& operator[](std::uint64_t id) {
      return blocks_[id >> kBits][id & kMask];
    }
    const Slot& operator[](std::uint64_t id) const {
      return blocks_[id >> kBits][id & kMask];
    }
    std::uint64_t size() const { return blocks_.size() << kBits; }
    void grow(std::uint64_t id) {
      while (size() <= id) blocks_.emplace_back(new Slot[kMask + 1]);
    }
    template <class F>
    void each(F f) {
      for (auto& b : blocks_)
        for (std::size_t i = 0; i <= kMask; ++i) f(b[i]);
    }

   private:
    static constexpr unsigned kBits = 15;
    static constexpr std::uint64_t kMask = (std::uint64_t{1} << kBits) - 1;
    std::vector<std::unique_ptr<Slot[]>> blocks_;
  };

  // An element of `sort`: the term and what its comparisons read of it
  // alone.
  struct Keyed {
    const Term_* term;
    std::uint32_t weight;  // of non-values
    std::uint8_t flags;
    // In a sort by weight: for non-values, the keys of the first two
    // symbols of the term written in prefix form; for values, their order
    // (numbers first, then by id).
    std::uint64_t lead;
    const Term_* prefetch_target() const { return term; }
  };
  enum : std::uint8_t {
    kEquality = 1,
    kValue = 2,
    kNumber = 4,
    kIte = 8,
  };
  bool keyed_less(const Keyed& x, const Keyed& y);
  // Whether the elements hold neither equalities nor if-then-else terms and
  // every argument on the walks' paths from a non-value element, read
  // through its representative, is lighter than its term. A term then
  // occurs only in heavier ones, and `keyed_less` is `weight_less`: a strict
  // total order, so that any sort gives its one result.
  bool weight_ordered(const std::vector<Keyed>& keyed);
  // Within the values or within the non-values (which come after them): by
  // weight (0 for values), lead and `symbol_order`.
  bool weight_less(const Keyed& x, const Keyed& y) const {
    if (x.weight != y.weight) return x.weight < y.weight;
    if (x.lead != y.lead) return x.lead < y.lead;
    return symbol_order(x.term, y.term);
  }
  // Fills the leads; those of the non-values stay 0 when a symbol
  // identifier is too large for its key, which leaves each pair of equal
  // weight to `symbol_order`.
  void set_leads(std::vector<Keyed>& keyed) const;
  // The last tie-breaks of `is_smaller`, past the weights.
  bool symbol_order(const Term_* a, const Term_* b) const;
  // `symbol_order` reads two terms' symbols in prefix form, each symbol
  // ordered by its class and identifier: the lexicographic order of their
  // keys, class above identifier.
  static constexpr unsigned kKeyBits = 30;
  std::uint32_t symbol_key(const Symbol* s) const {
    return symbol_class(s) << kKeyBits | static_cast<std::uint32_t>(s->get_id());
  }
  // The order of symbols there, before their identifiers: numbers, abstract
  // values, interpreted symbols, the rest. Remembered by symbol identifier.
  unsigned symbol_class(const Symbol* s) const;

  bool is_value(const Term_* t) const;
  // The weight of `t` and of the terms under it that have none yet.
  std::uint32_t compute_weight(const Term_* t);
  // Takes the next dead stamp, clearing the memory fields of every slot
  // when the stamps wrap around.
  void next_dead_stamp();
  bool walk_outside_sort(const Term_* x, const Term_* y);
  // Outside a sort, the memory of the failed walks since the last reset:
  // the terms they expanded are dead (with the dead field and stamp) and
  // every term they met is seen. A dead term reaches no target at or above
  // the floor (the newest target of those walks) that is not seen: a walk
  // with a higher floor expands less, and met all it could reach. A merge
  // that takes a seen term's class into another one changes the arguments
  // of dead terms, and an undone merge or deleted node may too; both end
  // the memory, as does a target that it does not cover.
  bool memo_dead(std::uint64_t id) const {
    return has_stamp(id, &Slot::dead, dead_stamp_);
  }
  void see(std::uint64_t id) { slot(id).seen = dead_stamp_; }
  bool memo_covers(const Term_* x) const {
    const euf::Solver::Stats& st = solver_->get_stats();
    return memo_ && x->get_id() >= memo_floor_ &&
           !has_stamp(x->get_id(), &Slot::seen, dead_stamp_) &&
           st.merges_undone == memo_undone_ &&
           st.nodes_deleted == memo_deleted_;
  }
  void reset_memo(const Term_* x);
  Slot& slot(std::uint64_t id) {
    if (id >= slots_.size()) slots_.grow(id);
    return slots_[id];
  }
  bool has_stamp(std::uint64_t id, std::uint32_t Slot::*field,
                 std::uint32_t stamp) const {
    return id < slots_.size() && slots_[id].*field == stamp;
  }
  // Takes the next stamp of `field`, clearing the field of every slot when
  // the stamps wrap around.
  void next_stamp(std::uint32_t Slot::*field, std::uint32_t& stamp);
  // Whether the current walk of `occurs` expanded u already; the second
  // marks u and answers false when it was.
  bool is_expanded(std::uint64_t id) const {
    return has_stamp(id, &Slot::expanded, walk_);
  }
  bool first_expansion(std::uint64_t id) {
    if (is_expanded(id)) return false;
    slot(id).expanded = walk_;
    return true;
  }
  // The argument `c` read through its representative.
  const Term_* argument(const Term_* c) const;
  // In a sort: the arguments of u read through their representatives, read
  // once per term, kept until the next sort and ordered newest first, so
  // that a walk reads only those newer than its target.
  const Arg* arguments(const Term_* u, std::size_t& n);
  bool walk(const Term_* x, const Term_* y);
  // Marks the terms expanded from trail entry `at` up to the source as
  // leading to the target.
  void mark_alive(std::uint32_t at);
  bool is_dead(std::uint64_t id) const {
    return dead_target_ != nullptr && has_stamp(id, &Slot::dead, dead_stamp_);
  }
  bool is_alive(std::uint64_t id) const {
    return dead_target_ != nullptr &&
           has_stamp(id, &Slot::alive, dead_stamp_);
  }

  TermManager* mgr_;
  euf::Solver* solver_;
  std::vector<const Term_*> stack_;
  // By term id; 0 while unknown.
  std::vector<std::uint64_t> weights_;
  SlotTable slots_;
  // The stamp of the walk of `occurs` that expanded each term: a new walk
  // takes the next stamp, whatever the size of the last one.
  std::uint32_t walk_ = 0;

  bool memo_ = false;
  std::uint64_t memo_floor_ = 0;
  std::uint64_t memo_undone_ = 0;
  std::uint64_t memo_deleted_ = 0;

  // Memory of the current sort, for the last target asked about (a
  // partition asks about its pivot again and again): a walk that does not
  // find the target leaves the terms it expanded dead, none of them leads
  // to it; one that finds it leaves the terms on its way there alive. Both
  // take a new stamp with each new target.
  bool sorting_ = false;
  // The classes of the symbols met, plus one; 0 while unknown.
  mutable std::vector<std::uint8_t> classes_;
  const Term_* dead_target_ = nullptr;
  std::uint32_t dead_stamp_ = 0;
  // The walk's stack, and the terms it expanded, with the entry of the
  // term that stacked each, and for each stacked term that entry.
  std::vector<Arg> walk_stack_;
  std::vector<const Term_*> trail_;
  std::vector<std::uint32_t> up_;
  std::vector<std::uint32_t> from_;
  std::vector<Arg> args_;

  // Also while a sort runs: for a source walked again with another target
  // (a partition's pivot), what it reaches: for each term, the largest
  // least id of the terms a path from the source expands before reaching
  // it, over the paths that expand only terms above the floor. Then x
  // occurs in the source exactly when that id is above x's, for any x not
  // below the floor.
  bool reaches(const Term_* x) const;
  void build_reach(const Term_* y, std::uint64_t floor);
  // Reach labels over the sort's graph (terms to their arguments read
  // through their representatives), by strongly connected components in
  // the order they finish: when y reaches x, x's component finishes no
  // later than y's, the least finishing number y reaches is at most x's,
  // and x's component is y's or at a lower level. A target that fails
  // this is in no walk from y, whatever the walk prunes. Labelled from
  // each new source, so a source labelled already reaches only labelled
  // terms.
  void label(const Term_* y);
  bool labelled(std::uint64_t id) const {
    return has_stamp(id, &Slot::label_stamp, label_stamp_);
  }
  // Whether the labels leave open that u reaches target (ids, both
  // labelled).
  bool may_reach(std::uint64_t u, std::uint64_t target) const {
    const Slot& a = slots_[u];
    const Slot& b = slots_[target];
    return b.post <= a.post && a.lo <= b.lo &&
           (a.post == b.post || b.level < a.level);
  }
  struct Frame {
    const Term_* term;
    std::size_t next;
    std::size_t n;
  };
  std::vector<Frame> frames_;
  std::vector<const Term_*> open_;
  std::uint32_t label_stamp_ = 0;
  std::uint32_t dfs_count_ = 0;
  std::uint32_t post_count_ = 0;
  std::uint32_t sort_stamp_ = 0;
  const Term_* recent_[2] = {nullptr, nullptr};
  const Term_* reach_source_ = nullptr;
  std::uint64_t reach_floor_ = 0;
  std::uint32_t reach_stamp_ = 0;
  std::vector<std::pair<std::uint64_t, const Term_*>> heap_;
};

// The order of class representatives and terminals in the complete stage:
// non-equalities before equalities, then the representative order.
struct Model_lt {
  ModelRootSelector* selector;
  bool operator()(const Term_* a, const Term_* b) const;
};

}  // namespace drvk
