#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "planner/model/node.h"
#include "planner/search/classical_action.h"
#include "planner/search/heuristic.h"
#include "planner/search/search_state.h"

namespace vesko {

namespace model {
class ActionImpl;
class ExpressionFreeVars;
class FluentImpl;
}  // namespace model

// Entries keyed by address, open-addressed in a table at most half full;
// an empty entry holds `none`. Sized for `expected` keys, it doubles when
// `add` passes half of it.
template <class K, class V>
class AddressTable {
 public:
  AddressTable(std::size_t expected, V none) : none_(none) {
    std::size_t n = 16;
    while (n < 2 * expected) n *= 2;
    resize(n);
  }
  // The entry of `key`, or the empty one where it would go.
  std::pair<K*, V>& entry(K* key) {
    for (std::size_t i = std::hash<K*>()(key) >> 4;; ++i) {
      std::pair<K*, V>& e = entries_[i & mask_];
      if (e.first == key || e.first == nullptr) return e;
    }
  }
  // Fills `empty`, the entry that entry(key) gave; entries given before
  // are void after.
  void add(std::pair<K*, V>& empty, K* key, V value) {
    empty = {key, value};
    if (2 * ++size_ > entries_.size()) grow();
  }

 private:
  void grow();
  void resize(std::size_t n) {
    entries_.assign(n, {nullptr, none_});
    mask_ = n - 1;
  }

  std::size_t mask_;
  std::size_t size_ = 0;
  V none_;
  std::vector<std::pair<K*, V>> entries_;
};

template <class K, class V>
void AddressTable<K, V>::grow() {
  std::vector<std::pair<K*, V>> old;
  old.swap(entries_);
  resize(2 * old.size());
  for (const auto& e : old)
    if (e.first != nullptr) entry(e.first) = e;
}

// Additive relaxed cost: a fact costs its cheapest achiever's condition
// plus one, a conjunction the sum of its facts, a disjunction its cheapest
// disjunct; -1 when no goal disjunct is reached. Also serves action pruning:
// `reachable` after a recording evaluation, and `useful_actions`.
class HAdd : public Heuristic {
 public:
  using CostTable = std::unordered_map<Node*, double>;
  static constexpr double kUnreached = std::numeric_limits<double>::infinity();

  // Takes the goals and the actions by value: a caller done with them
  // moves them in.
  HAdd(Environment& env, const Interpretation& interpretation, Dnf goals,
       std::vector<ClassicalAction> actions);

  double operator()(const SearchState& state) override {
    return (*this)(state, false);
  }
  // The value of the fixpoint. With every action filed under each fact of
  // its normal form the passes reach the least fixpoint of the cost
  // equations. With `record` the walk finds it; without, the walk or the
  // repair, whichever has been faster on the latest states.
  double operator()(const SearchState& state, bool record);
  // The cheapest-first walk, each fact expanded once, from the seeds that
  // differ from the first state walked; without `record` it stops once
  // every goal fact has its final cost.
  double evaluate_by_cost(const SearchState& state, bool record);
  // The repair of the fixpoint of the state it last evaluated where this
  // state's initial costs differ.
  double evaluate_by_repair(const SearchState& state);
  // The passes alone: the same value, with the supporters of the last
  // lowering of each fact written.
  double evaluate_in_passes(const SearchState& state, bool record);
  // When the repair evaluates: repairs the fixpoint to `parent` and keeps
  // it as the anchor; each later evaluation's changes to the repair are
  // logged and undone before the next one, so a successor's repair starts
  // from its parent instead of from its sibling.
  void expanding(const SearchState& parent) override;
  // How readily each pass of the passes takes its order of actions from
  // the lists of the facts that changed instead of from the filings of the
  // actions they touched: 0 never, infinity always. Either way the order,
  // and so every value and supporter, is the same.
  void set_list_weight(double weight) { list_weight_ = weight; }

  // The index of the cheapest reached disjunct and its cost; (0, -1) when
  // none is reached and (0, 0) for no disjunct.
  std::pair<unsigned long, double> cost(const CostTable& table,
                                        const Dnf& dnf) const;
  // The initial cost table of the state: what `seed_costs` fixes, as a
  // table.
  virtual CostTable initial_predicates_cost(const SearchState& state,
                                            ExpressionEvaluator& evaluator);
  virtual std::vector<std::shared_ptr<model::FluentImpl>> subgoals(
      model::ExpressionFreeVars& free_vars);
  // The lifted actions that can contribute to the goals, followed back
  // through the fluents their conditions, effect values and effect
  // arguments read.
  std::unordered_set<std::shared_ptr<model::ActionImpl>> useful_actions();
  // The same by action index: 1 for an action that can contribute.
  std::vector<char> useful_flags();
  // The actions that a recording evaluation reached, as a set and by
  // action index.
  std::unordered_set<std::shared_ptr<model::ActionImpl>>& reachable();
  const std::vector<char>& reached() const { return reached_; }

 protected:
  // Fixes the initial costs of the state's facts with `seed`: 0 for a fact
  // the values make true, 0 or 1 for a complex fact by its truth. Called
  // with every cost unreached; overriders add their own facts after the
  // base's.
  virtual void seed_costs(const SearchState& state,
                          ExpressionEvaluator& evaluator);
  void seed(int fact, double cost) {
    costs_[fact] = cost;
    changed_.push_back(fact);
    if (cost != 0.0 && cost != 1.0) odd_seeds_ = true;
  }
  // For the walk and the repair: gives with `reseed` the initial costs
  // (kUnreached for none) that differ from those of the state it was last
  // called on. Overriders add their own facts after the base's.
  virtual void seed_changes(const SearchState& state,
                            ExpressionEvaluator& evaluator);
  // Keep and give back what an overrider of seed_changes holds of the
  // state it last saw, for the anchor of `expanding`.
  virtual void keep_anchor_seeds() {}
  virtual void restore_anchor_seeds() {}
  void reseed(int fact, double cost);
  // Sets a fact's initial cost and what follows from it for the walk,
  // without the repair.
  void set_initial(int fact, double cost);
  // The facts numbered densely; the evaluation works on these numbers.
  int fact_id(Node* p);
  std::pair<const int*, const int*> added_ids(std::size_t action) {
    if (adds_at_[action].count < 0) number_added(action);
    const int* first = adds_pool_.data() + adds_at_[action].start;
    return {first, first + adds_at_[action].count};
  }
  // Numbers the facts the action adds, for added_ids.
  void number_added(std::size_t action);
  std::pair<unsigned long, double> dense_cost(
      const std::vector<std::vector<int>>& dnf) const;
  // dense_cost of an action's condition.
  std::pair<unsigned long, double> condition_cost(std::size_t action) const;
  // The number of distinct actions met following back, from the cheapest
  // goal disjunct, the supporters written since stamp `first`.
  double relaxed_plan_size(unsigned long first);
  // Hands `take` each fluent reference the goals read, in goal order: a
  // ground reference or its negation the reference itself, any other goal
  // the fluent references among its free variables.
  void goal_references(model::ExpressionFreeVars& free_vars,
                       const std::function<void(Node*)>& take);

  Dnf goals_;
  unsigned long best_goal_ = 0;
  Interpretation interpretation_;
  std::vector<ClassicalAction> actions_;
  std::vector<char> reached_;
  std::unordered_set<std::shared_ptr<model::ActionImpl>> reachable_;

  // The fact of each node by its id, -1 for none.
  std::vector<int> fact_by_node_;
  std::vector<Node*> fact_nodes_;
  // The actions' conditions in normal form, flat: the disjuncts of action a
  // are action_disjunct_[a] up to action_disjunct_[a + 1], and the facts of
  // disjunct d are condition_facts_[disjunct_start_[d]] up to the start of
  // d + 1.
  std::vector<int> condition_facts_;
  std::vector<std::size_t> disjunct_start_;
  std::vector<std::size_t> action_disjunct_;
  // The facts each action adds, numbered, from adds_at_[a].start in
  // adds_pool_; a count of -1 until they are found.
  struct AddRange {
    std::uint32_t start;
    std::int32_t count;
  };
  std::vector<AddRange> adds_at_;
  std::vector<int> adds_pool_;
  std::vector<std::vector<int>> goal_ids_;
  // The actions to reconsider when a fact's cost changes: (fact, action)
  // as filed, each action once under a fact, and the action filed last
  // under each fact (-1 for none).
  std::vector<std::pair<int, int>> filed_;
  std::vector<int> last_filed_;
  int true_id_ = 0;
  // Costs of the current evaluation, -1 for unreached; with costs_listed_
  // the facts not unreached are all in written_ (some more than once).
  std::vector<double> costs_;
  std::vector<int> written_;
  bool costs_listed_ = false;
  // A seed other than 0 or 1 was made since the evaluation started.
  bool odd_seeds_ = true;
  // The supporter of each fact (action, disjunct), valid when its stamp is
  // the current evaluation's.
  std::vector<int> support_action_;
  std::vector<unsigned long> support_disjunct_;
  std::vector<unsigned long> support_stamp_;
  unsigned long stamp_ = 0;
  // The facts whose cost changed in the last pass (first: the seeded ones).
  std::vector<int> changed_;

 private:
  // One slot of the interpretation with the facts its values make true:
  // f, not(f), and f = o for each instance o met so far.
  struct Slot {
    std::size_t index;
    Node* fluent;
    int holds = -1, fails = -1;
    std::vector<std::pair<Node*, int>> equals;
  };
  void prepare_seeding();
  // The fact that a slot's value makes true, -1 for a number.
  int value_fact(Slot& slot, Node* value);
  // Brings slot_seeds_ to the state: what seed_costs seeds of the slots.
  void seed_slots(const SearchState& state);
  // Clears the costs and seeds them from the state.
  void start_evaluation(const SearchState& state);
  double propagate_in_passes(bool record);
  double propagate_by_cost(bool record);
  void index_disjuncts();
  // Takes the facts the current seeds hold at 0 as the base.
  void take_base();
  double propagate_changes();
  void index_repair();
  struct RepairAction;
  // The repair's cost of an action's condition, unreached as kUnreached.
  [[gnu::always_inline]] inline double condition_value(
      const RepairAction& action) const;
  // The relevant adds of an action, for the repair.
  std::pair<const int*, const int*> repair_adds(RepairAction& action,
                                                std::size_t index) {
    if (action.adds_count < 0) {
      const auto [first, last] = relevant_adds(index);
      action.adds_start =
          static_cast<std::uint32_t>(first - relevant_pool_.data());
      action.adds_count = static_cast<std::int32_t>(last - first);
      if (action.adds_count <= kInlineAdds)
        std::copy(first, last, action.adds);
    }
    const int* first = action.adds_count <= kInlineAdds
                           ? action.adds
                           : relevant_pool_.data() + action.adds_start;
    return {first, first + action.adds_count};
  }
  // Sets the value of a fact and passes the change on to the disjuncts
  // that hold it and to the facts their actions add.
  void set_value(int p, double v);
  // Recomputes the best offer for a fact from its initial cost and its
  // achievers, and how many of them make it.
  void rescan(int p);
  // Rescans and queues the facts reseeded during a run of walks.
  void catch_up_repair();
  [[gnu::always_inline]] inline void queue_if_inconsistent(int p);
  // The facts an action adds that some condition or the goal holds: the
  // others weigh in nowhere.
  std::pair<const int*, const int*> relevant_adds(std::size_t action) {
    if (relevant_[action].count < 0) index_relevant_adds(action);
    const int* first = relevant_pool_.data() + relevant_[action].start;
    return {first, first + relevant_[action].count};
  }
  void index_relevant_adds(std::size_t action);
  // The initial cost of a fact in the base, as the seeds give it.
  double base_cost(int p) const { return in_base_[p] ? 0.0 : kUnreached; }
  // dense_cost of the goal after a walk: over the facts outside the base
  // and the base facts seeded otherwise (walk_goals_), from the walk's
  // costs (`none` for unreached).
  template <class Cost>
  std::pair<unsigned long, double> walked_goal_cost(const Cost* costs,
                                                    int none);

  // The anchor of `expanding`: while `logging_`, every write to the
  // repair's records and to the seeds is logged with the value it
  // replaced, and `undo_to_anchor` puts them back, newest first. What only
  // grows (the achievers of a fact, the adds found, the bucket count, the
  // deviations noted) is left as it is: it holds for the anchor too.
  void undo_to_anchor();
  // Ends the anchor without undoing: the records then hold the state last
  // evaluated.
  void drop_anchor();
  void clear_undo_logs();
  [[gnu::always_inline]] void log(double& x) {
    if (logging_) undo_doubles_.push({&x, x});
  }
  [[gnu::always_inline]] void log(int& x) {
    if (logging_) undo_ints_.push({&x, x});
  }
  // A log of plain entries that only grows until it is cleared. Its room
  // is the size of `entries_`, so a push is a test and a store, inlined
  // where the repair takes it; growth is out of line.
  template <class T>
  class UndoLog {
   public:
    [[gnu::always_inline]] void push(const T& entry) {
      if (size_ == entries_.size()) [[unlikely]]
        grow();
      entries_[size_++] = entry;
    }
    void clear() { size_ = 0; }
    // Newest first.
    auto rbegin() const { return std::make_reverse_iterator(end()); }
    auto rend() const { return std::make_reverse_iterator(begin()); }

   private:
    const T* begin() const { return entries_.data(); }
    const T* end() const { return entries_.data() + size_; }
    [[gnu::noinline]] void grow() {
      entries_.resize(std::max<std::size_t>(64, 2 * entries_.size()));
    }
    std::vector<T> entries_;
    std::size_t size_ = 0;
  };
  // emplace_back with the growth out of line: the repair's steps that
  // append stay small enough to be inlined where they are taken.
  template <class T, class... Args>
  [[gnu::always_inline]] static void append(std::vector<T>& v,
                                            Args&&... args) {
    if (v.size() != v.capacity()) [[likely]]
      v.emplace_back(std::forward<Args>(args)...);
    else
      grow_append(v, std::forward<Args>(args)...);
  }
  template <class T, class... Args>
  [[gnu::noinline]] static void grow_append(std::vector<T>& v,
                                            Args&&... args) {
    v.emplace_back(std::forward<Args>(args)...);
  }
  // `dirty_`: an evaluation ran since the anchor was set or put back;
  // `undo_next_` false: the next evaluation is of the same state.
  bool logging_ = false, dirty_ = false, undo_next_ = true;
  // The anchor's repair goes on past the goal: what it leaves queued each
  // successor's repair would walk again.
  bool settle_all_ = false;
  UndoLog<std::pair<double*, double>> undo_doubles_;
  UndoLog<std::pair<int*, int>> undo_ints_;
  // (bucket, fact) of a fact taken from a bucket, (bucket, -1) of one put
  // in it; (index, count) of the goal counts by value; (fact, initial
  // cost); (slot, value); (chunk, hold).
  UndoLog<std::pair<std::size_t, int>> undo_pending_, undo_goal_counts_;
  std::vector<std::pair<int, double>> undo_seeds_;
  std::vector<std::pair<std::size_t, Node*>> undo_values_;
  std::vector<std::pair<std::size_t, SearchState::ChunkRef>> undo_chunks_;
  std::size_t anchor_goal_top_ = 0, anchor_lowest_pending_ = 0;
  int anchor_goal_unreached_ = 0;
  unsigned long anchor_best_goal_ = 0;

  std::vector<Slot> slots_;
  // The facts the slots' values make true in slots_ order, one per slot
  // that has one, as of seeds_state_ while valid; the place of each slot's
  // fact among them (-1 for a slot of numbers); the position in slots_ of
  // each state index (-1 for none).
  bool slot_seeds_valid_ = false;
  SearchState seeds_state_ = SearchState(0, 0);
  std::vector<int> slot_seeds_, seed_at_, slot_at_, seeds_changed_;
  // The Boolean constants, which the factory makes once.
  Node* true_ = nullptr;
  Node* false_ = nullptr;
  // The facts whose cost a state fixes by their truth, and their numbers.
  std::vector<Node*> complex_facts_;
  std::vector<int> complex_ids_;
  bool prepared_ = false;
  bool collected_clean_ = false;
  std::vector<char> collected_;
  std::vector<double> next_;
  std::vector<unsigned long> next_stamp_;
  std::vector<int> batch_, stack_;
  // The passes: the actions filed under each fact flat, in filing order;
  // the actions whose condition holds with nothing reached (no disjunct, or
  // an empty one); per evaluation, each disjunct's count of unreached facts
  // and the sum of the others' costs, what each action last offered, and
  // the facts reached, valid when stamped with the evaluation.
  void index_passes();
  bool passes_indexed_ = false;
  std::vector<std::uint32_t> by_condition_start_;
  std::vector<int> by_condition_;
  std::vector<char> always_complete_;
  // Each action's places in by_condition_ (filings_ from filing_start_[a]
  // on) and the fact of each place; by fact, the round of changes it was
  // last ranked in and its rank there; by action, the round it was last
  // touched in. See propagate_in_passes.
  std::vector<std::uint32_t> filing_start_, filings_;
  // By fact, the actions filed under it that hold with nothing reached.
  std::vector<std::uint32_t> open_filed_start_;
  std::vector<int> open_filed_;
  std::vector<int> filed_fact_;
  std::vector<std::pair<unsigned, unsigned>> fact_rank_;
  // The facts from this number on are filed under no action.
  std::size_t ranked_facts_ = 0;
  // A pass reads the changed facts' lists of actions instead of the
  // touched actions' filings when the lists are at most list_weight_ times
  // the filings, counted as filings_per_action_ per touched action.
  double list_weight_ = 3.0;
  static constexpr std::size_t kFewTouched = 64;
  double filings_per_action_ = 1.0;
  std::vector<unsigned> touched_round_;
  unsigned pass_round_ = 0;
  std::vector<int> touched_;
  std::vector<std::uint64_t> places_, places_scratch_;
  struct PassDisjunct {
    unsigned stamp;
    int missing;
    double sum;
  };
  struct PassOffer {
    unsigned stamp;
    double cost;
  };
  // The disjuncts' counts once the seeds are in, kept from the seeds of
  // the evaluation before and brought to the current ones by the facts
  // seeded otherwise: most states share most of their seeds. By fact its
  // seed there (kUnreached for none); the facts seeded; by action the
  // number of its disjuncts the seeds complete, the actions with one, and
  // the place of each among them.
  struct SeedCount {
    int missing;
    double sum;
  };
  // A disjunct's counts in this evaluation and with the seeds alone side
  // by side: its first change in an evaluation reads both.
  struct alignas(32) DisjunctCounts {
    PassDisjunct pass;
    SeedCount seed;
  };
  std::vector<DisjunctCounts> disjunct_counts_;
  // Brings the counts to the seeds in changed_; true when every seed is a
  // whole number.
  bool seed_passes();
  int fractional_seeds_ = 0;
  std::vector<double> seed_cost_;
  std::vector<int> seeded_list_, next_seeded_;
  std::vector<unsigned> seed_stamp_;
  unsigned seed_round_ = 0;
  std::vector<int> seed_complete_, complete_at_, seed_completed_;
  bool seeds_exact_ = false;
  std::vector<PassOffer> pass_offers_;
  std::vector<unsigned> reached_stamp_;
  unsigned pass_evaluation_ = 0;
  std::vector<unsigned long> in_plan_, expanded_;

  // The cheapest-first walk. The disjuncts of each fact: fact_disjunct_
  // from fact_disjunct_start_[p] to the start of p + 1, for the facts
  // numbered when indexing (later facts are in no condition); the action
  // of each disjunct, its size, and the actions and disjuncts with nothing
  // to wait for.
  bool indexed_ = false;
  // The initial cost of each fact numbered when indexing (kUnreached for
  // none) in the state seed_changes last saw, and, once the base is taken,
  // the facts whose initial cost may differ from the base's.
  std::size_t seed_facts_ = 0;
  std::vector<double> initial_;
  // The facts whose initial cost is 0, as bits: far fewer cache lines than
  // the facts themselves.
  std::vector<std::uint64_t> zero_seeds_;
  bool zero_seed(int p) const {
    return (zero_seeds_[p / 64] >> (p % 64)) & 1;
  }
  std::vector<int> deviations_;
  std::vector<char> deviating_;
  // The goal disjuncts of each fact, flat as fact_disjunct_.
  std::vector<std::size_t> goal_disjunct_start_;
  std::vector<int> goal_disjunct_;
  std::vector<std::uint32_t> fact_disjunct_start_;
  std::vector<int> fact_disjunct_;
  std::vector<int> disjunct_action_;
  std::vector<int> disjunct_size_;
  std::vector<int> ready_actions_, ready_disjuncts_;
  std::vector<char> is_goal_, relevant_fact_;
  // Where each action's relevant adds are in relevant_pool_, which holds
  // their count just before them; a count of -1 until they are found.
  std::vector<AddRange> relevant_;
  std::vector<int> relevant_pool_;
  int goal_facts_ = 0;
  // Per evaluation, in whole numbers: facts still missing and cost summed
  // so far, by disjunct, valid when stamped with the walk (else the base's
  // count and 0); the cost of each fact; the stamp at which an action was
  // recorded; the facts to make final by whole cost. A cost of kUnwalked or
  // more, a sum that reaches kLargest, or a disjunct of more facts than a
  // count holds leaves the value to the passes.
  static constexpr int kBuckets = 1 << 16;
  static constexpr int kLargest = 1 << 30;
  static constexpr std::uint16_t kUnwalked = 0xffff;
  // The base: facts that the first state walked holds at 0. Each walk
  // starts from the counts with every base fact final (base_missing_) and
  // gives back the base facts its own seeds do not hold at 0; most states
  // share most of them (the stages at rest, among others). base_ready_
  // holds the disjuncts the base alone completes. Between walks the costs
  // are those of the base, and a walk sets only the seeds that differ from
  // it and restores what it wrote.
  // What a walk reads of a disjunct at once, four to a line of the cache:
  // in `live` its count (low 16 bits), its sum (next 32) and its stamp,
  // the walk's number modulo 2^16 (high 16), so that a fact's cost is
  // taken in with one addition once the stamp is checked; then where its
  // action's relevant adds start in relevant_pool_ (0 until they are
  // found) and the base's count. The actions with no disjunct have a
  // record each too.
  // The walk's footprint is most of its cost: the records and the costs
  // are kept small.
  struct alignas(16) Count {
    std::uint64_t live;
    std::uint32_t adds;
    std::uint16_t base_missing, unused;
  };
  static_assert(sizeof(Count) == 16);
  // The action of a disjunct's record, the records of the actions with no
  // disjunct following the disjuncts'.
  int record_action(std::size_t d) const {
    return d < disjunct_action_.size()
               ? disjunct_action_[d]
               : ready_actions_[d - disjunct_action_.size()];
  }
  // The same in eight bytes, for an instance with at most 2^16 records
  // and no disjunct of 255 facts: `live` holds the count (low 8 bits), the
  // sum (next 16) and the stamp, the walk's number modulo 256 (high 8);
  // `packed` holds the start of the relevant adds in the narrow pool (low
  // 24 bits) and the base's count (high 8). The costs
  // then take a byte each, so no sum outgrows its 16 bits; a cost of
  // kSmallUnwalked or more leaves the value to the passes and the walks to
  // the wide records from the next one on.
  struct alignas(8) SmallCount {
    std::uint32_t live;
    std::uint32_t packed;
  };
  static_assert(sizeof(SmallCount) == 8);
  static constexpr std::uint32_t kAddsMask = (1u << 24) - 1;
  static constexpr std::uint8_t kSmallUnwalked = 0xff;
  struct WideWalk;
  // F numbers the facts in the narrow pool.
  template <class F>
  struct NarrowWalk;
  // A walk that records has code of its own: the evaluations the search
  // makes never record.
  template <class W, bool record>
  double walk();
  // The number of each record, by disjunct and then by action with no
  // disjunct, as the walk meets them: the disjuncts of a fact outside the
  // base, fact by fact, lie together. Sets record_actions_ to match.
  std::vector<int> number_records();
  void build_wide_records();
  void build_narrow_records();
  // The records that the base completes and those with nothing to wait
  // for (actions with no disjunct, then empty disjuncts), as numbered by
  // `record_of`.
  void ready_lists(const std::vector<int>& record_of);
  bool based_ = false, walk_overflowed_ = false, walk_unfit_ = false;
  // narrow_outgrown_: a cost outgrew a byte in a walk that stops at the
  // goal, or the adds what a narrow record points into; the walks are wide
  // from the next one on.
  bool narrow_ = false, narrow_outgrown_ = false;
  // More than 2^16 facts: the narrow pool numbers them in 32 bits.
  bool long_facts_ = false;
  unsigned walk_ = 0;
  // A walk that threw left costs off the base: the next one puts them all
  // back first.
  bool walk_dirty_ = false;
  std::vector<int> base_ready_, base_missing_;
  std::vector<int> base_ready_records_, ready_records_;
  // The wide records, and the facts' records, as fact_disjunct_ holds the
  // disjuncts; the action of each record, of either width.
  std::vector<Count> counts_;
  std::vector<int> wide_disjunct_, record_actions_;
  // The narrow records; the facts' records; the narrow pool of relevant
  // adds, those outside the base first, each list after three counts: of
  // those outside, of all, and of those the walk takes in (all for a list
  // the walk opened, else those outside), in 16 bits or, with long_facts_,
  // in 32; where the lists of the records that add each base fact start,
  // as (start, next entry) from first_base_achiever_ (-1 ends); the lists
  // opened.
  std::vector<SmallCount> small_counts_;
  std::vector<std::uint16_t> small_disjunct_, small_pool_;
  std::vector<std::uint32_t> small_pool_long_;
  std::vector<std::uint8_t> small_costs_;
  std::vector<std::pair<std::uint32_t, int>> base_achievers_;
  std::vector<int> first_base_achiever_;
  std::vector<std::uint32_t> opened_lists_;
  // A fact is pushed only when its cost goes down, so the entry that
  // matches its cost is the one that makes it final. kUnwalked for
  // unreached.
  std::vector<std::uint16_t> walk_costs_;
  std::vector<char> in_base_;
  // The facts of each goal disjunct outside the base, flat by disjunct,
  // and the sums of the disjuncts after a walk; the goal facts outside the
  // base, each once, and per walk those with the goal facts of the base
  // it does not hold at 0.
  std::vector<int> goal_rest_, goal_outside_, walk_goals_;
  std::vector<std::size_t> goal_rest_start_;
  std::vector<double> goal_walked_;
  // Buckets from buckets_used_ on are empty.
  std::vector<std::vector<int>> buckets_;
  std::size_t buckets_used_ = 0;

  // The repair keeps the fixpoint of the last state it evaluated: the
  // value of each fact, the best that its initial cost and its achievers
  // offer now, and its initial cost; a fact whose two differ is queued by
  // the smaller, in buckets of whole costs (every cost is a sum of unit
  // action costs and initial costs of 0 or 1). Each disjunct of a
  // condition or of the goal keeps its count of unreached facts and the
  // sum of the others, each action its condition's cost. A value of
  // kBuckets or more would need as many buckets: the repair then gives up
  // for good and leaves every evaluation to the walk.
  bool repairing_ = false, repair_declined_ = false;
  // What the repair reads of a fact, a disjunct or an action at once: the
  // fixpoint touches few of each, far apart. A fact keeps the first of its
  // achievers (the actions whose condition was ever reached; others offer
  // nothing) and their number; the others are in more_achievers_.
  struct RepairFact {
    double value, offer;
    int offered_by;
    int first_achiever;
    int achievers;
  };
  std::vector<std::vector<int>> more_achievers_;
  void add_achiever(int fact, int action) {
    RepairFact& f = repair_facts_[fact];
    if (f.achievers++ == 0)
      f.first_achiever = action;
    else
      more_achievers_[fact].push_back(action);
  }
  struct RepairDisjunct {
    int missing;
    double sum;
  };
  // An action's condition cost now, its disjuncts (the first one in the
  // record, the others in repair_disjuncts_), and its relevant adds (a
  // count of -1 until they are found): in the record when they are few,
  // else in relevant_pool_ from adds_start. One cache line.
  static constexpr int kInlineAdds = 5;
  struct alignas(64) RepairAction {
    double now;
    RepairDisjunct first;
    std::uint32_t first_disjunct, last_disjunct;
    std::uint32_t adds_start;
    std::int32_t adds_count;
    bool achieving;
    int adds[kInlineAdds];
  };
  static_assert(sizeof(RepairAction) == 64);
  RepairDisjunct& repair_disjunct(RepairAction& action, std::size_t d) {
    return d == action.first_disjunct ? action.first : repair_disjuncts_[d];
  }
  std::vector<RepairFact> repair_facts_;
  std::vector<RepairDisjunct> repair_disjuncts_;
  std::vector<RepairAction> repair_actions_;
  std::vector<int> goal_missing_;
  std::vector<double> goal_sum_;
  // The value of each slot, by its index in the state, in the state whose
  // seeds seed_changes last gave; the walk and the repair share them. The
  // chunks of that state, held so that a chunk seen again is known to hold
  // the same values. The position in slots_ of each index (-1 for none),
  // and the positions of the slots that changed.
  std::vector<Node*> last_values_;
  std::vector<SearchState::ChunkRef> last_chunks_;
  std::vector<int> slot_position_, changed_slots_;
  std::vector<std::vector<int>> pending_;
  // While a run of walks evaluates, the facts it reseeds are noted here
  // and rescanned when the repair next runs.
  bool walk_run_ = false;
  std::vector<char> lagging_;
  std::vector<int> lagging_facts_;
  std::size_t lowest_pending_ = 0;
  // The goal facts by whole value, the highest value held, and how many
  // are unreached. Once none is and every value is below the bucket
  // walked, the rest of the queue cannot change them (a queued goal fact
  // waits at or below its value): it waits for the next evaluation.
  std::vector<int> goal_by_value_;
  std::size_t goal_top_ = 0;
  int goal_unreached_ = 0;

  // Which of the repair and the walk evaluates without `record`: both run
  // on kTrial states in turn, timed in processor time after the first
  // kWarmUp (the repair catches up with the states it missed), and the
  // faster one takes the next run of states: kRun after the other one won,
  // twice the last run (up to kLongestRun) after the same one won again.
  // The walk's cost changes little from state to state, the repair's a
  // lot: the repair wins only by kMargin, and every kSample-th evaluation
  // of its run is timed; once kSamples of them average over kMargin times
  // the walk's trial cost, a new trial starts. The values are the same
  // either way.
  static constexpr int kTrial = 32, kWarmUp = 8, kRun = 1024,
                       kLongestRun = 32 * kRun, kSample = 16, kSamples = 8;
  static constexpr double kMargin = 1.25;
  int trial_left_ = kTrial, run_left_ = 0, run_ = kRun / 2;
  // The processor time of this thread: time the thread waits does not
  // count for either.
  static double thread_seconds();
  // A repair evaluation of the run, timed when its turn comes.
  double watched_repair(const SearchState& state);
  bool use_repair_ = true;
  double repair_seconds_ = 0, walk_seconds_ = 0;
  int run_evaluations_ = 0, samples_ = 0;
  double sampled_seconds_ = 0;
};

// The number of distinct actions of the relaxed plan that follows the
// additive evaluation's supporters back from the cheapest goal disjunct.
class HFF : public HAdd {
 public:
  using HAdd::HAdd;
  using HAdd::operator();
  double operator()(const SearchState& state) override;
};

}  // namespace vesko
