#pragma once

#include <cstdint>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/euf/eufsolver.h"

namespace drvk {

class Term_;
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
  std::uint32_t weight(const Term_* t);
  // Whether `x` occurs in `y`, arguments read through their
  // representatives; `cache` is -1 (unknown), 0 or 1.
  bool occurs(const Term_* x, const Term_* y, int& cache);
  bool is_interpreted(const Symbol* s) const;
  const TermManager* get_term_manager() const { return mgr_; }
  // While a sort runs the classes stay as they are, so the walks of
  // `occurs` may remember what they learnt until `end_sort`.
  void begin_sort();
  void end_sort();

 private:
  bool is_value(const Term_* t) const;
  // Whether the current walk of `occurs` expanded u already; the second
  // marks u and answers false when it was.
  bool is_expanded(const Term_* u) const;
  bool first_expansion(const Term_* u);
  // The argument `c` read through its representative.
  const Term_* argument(const Term_* c) const;
  bool walk(const Term_* x, const Term_* y);
  bool is_dead(const Term_* u) const;
  bool is_alive(const Term_* u) const;
  // Marks the terms expanded from trail entry `at` up to the source as
  // leading to the target.
  void mark_alive(std::uint32_t at);

  TermManager* mgr_;
  euf::Solver* solver_;
  std::vector<const Term_*> stack_;
  hsh::HashMap<const Term_*, std::uint32_t> weights_;
  // The stamp of the walk of `occurs` that expanded each term, by term id:
  // a new walk takes the next stamp, whatever the size of the last one.
  std::vector<std::uint32_t> expanded_;
  std::uint32_t walk_ = 0;

  // Memory of the current sort, for the last target asked about (a
  // partition asks about its pivot again and again): a walk that does not
  // find the target leaves the terms it expanded dead, none of them leads
  // to it; one that finds it leaves the terms on its way there alive. Both
  // tables take a new stamp with each new target.
  bool sorting_ = false;
  const Term_* dead_target_ = nullptr;
  std::uint32_t dead_stamp_ = 0;
  std::vector<std::uint32_t> dead_;
  std::vector<std::uint32_t> alive_;
  // The terms expanded by the current walk, with the entry of the term
  // that stacked each, and for each stacked term that entry.
  std::vector<const Term_*> trail_;
  std::vector<std::uint32_t> up_;
  std::vector<std::uint32_t> from_;

  // Also while a sort runs: the argument read of each term, by term id;
  // and, for a source walked again with another target (a partition's
  // pivot), what it reaches: for each term, the largest least id of the
  // terms a path from the source expands before reaching it, over the
  // paths that expand only terms above the floor. Then x occurs in the
  // source exactly when that id is above x's, for any x not below the floor.
  const Term_* cached_argument(const Term_* c);
  bool reaches(const Term_* x) const;
  void build_reach(const Term_* y, std::uint64_t floor);
  std::uint32_t sort_stamp_ = 0;
  std::vector<std::uint32_t> arg_stamp_;
  std::vector<const Term_*> arg_;
  const Term_* recent_[2] = {nullptr, nullptr};
  const Term_* reach_source_ = nullptr;
  std::uint64_t reach_floor_ = 0;
  std::uint32_t reach_stamp_ = 0;
  std::vector<std::uint32_t> reach_set_;
  std::vector<std::uint64_t> reach_;
  std::vector<std::pair<std::uint64_t, const Term_*>> heap_;
};

// The order of class representatives and terminals in the complete stage:
// non-equalities before equalities, then the representative order.
struct Model_lt {
  ModelRootSelector* selector;
  bool operator()(const Term_* a, const Term_* b) const;
};

}  // namespace drvk
