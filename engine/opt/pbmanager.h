#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/opt/engine.h"
#include "engine/opt/pbsum.h"

namespace drvk {
class Term_;
class Symbol;
class TermManager;
}  // namespace drvk

namespace drvk::opt {

// Groups the soft formulas by id: each id names a cost term, a rational
// constant, whose pseudo-Boolean sum defines it as the total weight of the
// violated soft formulas of that id. The definitions are asserted by
// push(), in a backtrack point of the manager's own that is innermost while
// open; any change of the environment (assertion, soft formula, push, pop)
// closes it, so the next check asserts them again from the sums' state.
class PBManager : public OptNotify {
 public:
  using SoftClauseIter = PBSum::SoftClauses::const_iterator;
  using SoftClauseRIter = PBSum::SoftClauses::const_reverse_iterator;

  // The id of the soft formulas asserted without one.
  static constexpr const char* default_id = ".soft";

  explicit PBManager(OptEnvironment* env);
  ~PBManager() override;
  PBManager(const PBManager&) = delete;
  PBManager& operator=(const PBManager&) = delete;

  void notify_assert_formula() override { pop(); }
  void notify_assert_soft_formula() override { pop(); }
  void notify_push_backtrack_point() override;
  void notify_pop_backtrack_point() override;

  // Forgets every group and frees the cost symbols it declared.
  virtual void reset();
  // Asserts the pending definitions of the sums, unless already in force.
  virtual void push();
  virtual void assert_soft_formula(const Term_* formula, const Term_* weight,
                                   const std::string& id);
  // Withdraws what push() asserted.
  virtual void pop();
  // Withdraws the definitions when their backtrack point is the innermost
  // one; answers whether it did.
  bool withdraw_innermost();
  // Asserts the pending definitions at the environment's current level.
  void assert_definitions();
  // The definition of `cost` as the sum of the weights of the false
  // clauses, from a sum of its own that is thrown away; what adding the
  // clauses asserted stays. Null when there is no definition.
  virtual const Term_* make_circuit(const std::vector<const Term_*>& clauses,
                                    const std::vector<const Term_*>& weights,
                                    const Term_* cost);
  // Whether `t` is the cost term of a group.
  virtual bool is_tracked_pseudo_boolean(const Term_* t) const;
  // The (label, weight) pairs of the group of `t`, in insertion order;
  // throws when `t` is not a cost term.
  virtual SoftClauseIter softclauses_begin(const Term_* t) const;
  virtual SoftClauseIter softclauses_end(const Term_* t) const;
  virtual SoftClauseRIter softclauses_rbegin(const Term_* t) const;
  virtual SoftClauseRIter softclauses_rend(const Term_* t) const;
  virtual void notify_push_minimize() {}
  virtual void notify_push_maximize() {}
  virtual void notify_push_minmax() {}
  virtual void notify_push_maxmin() {}

 private:
  struct Group {
    const Term_* cost;
    std::unique_ptr<PBSum> sum;
    // The cost symbol, when the manager declared it (else null: the
    // caller's symbol is never freed).
    const Symbol* own_symbol;
    // The number of open backtrack points when the group was made: only a
    // pop of a point opened before it can drop the group.
    std::size_t level;
  };

  std::unique_ptr<PBSum> make_sum(const Term_* cost) const;
  const PBSum& sum_of(const Term_* t) const;
  void drop(Group& g);
  // Asserts each sum's pending definition; with `open_point`, inside the
  // manager's own backtrack point, opened before the first one.
  void assert_pending(bool open_point);
  // Runs `work` with the environment's optimising flag set.
  template <class F>
  void quietly(F&& work);

  OptEnvironment* env;
  TermManager* mgr;
  // By cost-term identifier, so that the definitions come in a fixed order.
  std::map<std::uint64_t, Group> table;
  bool pushed = false;
  std::size_t pushed_depth = 0;
  // The environment's backtrack points notified and not yet popped.
  std::size_t level = 0;
};

}  // namespace drvk::opt
