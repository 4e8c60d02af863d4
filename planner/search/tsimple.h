#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "planner/search/classical_action.h"
#include "planner/search/heuristic.h"
#include "planner/search/hlandmarks.h"
#include "planner/search/hmax.h"
#include "planner/search/planner.h"
#include "planner/search/search_state.h"
#include "planner/search/state_codes.h"
#include "planner/search/state_table.h"

namespace vesko {

class POTPlan;

// A tree of keys whose nodes remember whether a key sequence ending there
// was recorded. The nodes are numbered, the root 0, and each edge (node,
// key) is one entry of a hash table, so a record allocates no node of its
// own.
template <class Key>
class Trie {
 public:
  // Records the sequence; true when it was not recorded before.
  template <class It>
  bool insert(It begin, It end) {
    std::size_t node = 0;
    for (It it = begin; it != end; ++it) {
      auto [edge, fresh] = children_.try_emplace(Edge{node, *it}, seen_.size());
      if (fresh) seen_.push_back(0);
      node = edge->second;
    }
    bool fresh = !seen_[node];
    seen_[node] = 1;
    return fresh;
  }
  void clear() {
    children_.clear();
    seen_.assign(1, 0);
  }

 private:
  struct Edge {
    std::size_t node;
    Key key;
    bool operator==(const Edge& o) const {
      return node == o.node && key == o.key;
    }
  };
  struct EdgeHash {
    std::size_t operator()(const Edge& e) const {
      std::size_t h = std::hash<std::size_t>()(e.node);
      auto mix = [&h](std::size_t v) {
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      };
      if constexpr (requires { e.key.first; e.key.second; }) {
        mix(std::hash<std::decay_t<decltype(e.key.first)>>()(e.key.first));
        mix(std::hash<std::decay_t<decltype(e.key.second)>>()(e.key.second));
      } else {
        mix(std::hash<Key>()(e.key));
      }
      return h;
    }
  };
  std::unordered_map<Edge, std::size_t, EdgeHash> children_;
  std::vector<char> seen_ = std::vector<char>(1, 0);
};

// A set of 64-bit keys other than ~0, by open addressing with linear
// probing.
class KeySet {
 public:
  // True when `key` was not in before.
  bool insert(std::uint64_t key) {
    if (2 * (size_ + 1) > keys_.size()) grow();
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key) return false;
      if (keys_[i] == kEmpty) {
        keys_[i] = key;
        ++size_;
        return true;
      }
    }
  }
  void clear() {
    keys_.clear();
    size_ = 0;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  std::size_t home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> 32) &
           mask_;
  }
  void grow() {
    std::vector<std::uint64_t> old(keys_.empty() ? 1024 : 2 * keys_.size(),
                                   kEmpty);
    old.swap(keys_);
    mask_ = keys_.size() - 1;
    for (std::uint64_t key : old) {
      if (key == kEmpty) continue;
      std::size_t i = home(key);
      while (keys_[i] != kEmpty) i = (i + 1) & mask_;
      keys_[i] = key;
    }
  }
  std::vector<std::uint64_t> keys_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

// A set of unordered pairs of distinct atoms, numbered from 0. A pair
// whose higher atom b is below the dense limit is one bit, at b(b-1)/2
// plus the lower atom: the rows grow at the end as atoms are numbered, in
// blocks that never move. Pairs over higher atoms go to a KeySet.
class AtomPairs {
 public:
  explicit AtomPairs(std::uint32_t dense_atoms = 1u << 16)
      : dense_atoms_(dense_atoms) {}
  // True when the pair was not in before.
  bool insert(std::uint32_t a, std::uint32_t b) {
    assert(a != b);
    if (a > b) std::swap(a, b);
    if (b >= dense_atoms_) return rest_.insert(std::uint64_t{a} << 32 | b);
    const std::uint64_t i = std::uint64_t{b} * (b - 1) / 2 + a;
    if (i / 64 >= blocks_.size() * kBlockWords) grow(i / 64);
    std::uint64_t& w = word_of(i);
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    const bool fresh = (w & bit) == 0;
    w |= bit;
    return fresh;
  }
  // Inserts the pair of `a` with each of the `n` atoms at `others`, none
  // of them `a`; true when one was new.
  bool insert_all(std::uint32_t a, const std::uint32_t* others,
                  std::size_t n) {
    if (a >= dense_atoms_) {
      bool fresh = false;
      for (std::size_t k = 0; k < n; ++k) fresh = insert(a, others[k]) || fresh;
      return fresh;
    }
    const std::uint64_t row = std::uint64_t{a} * (a - 1) / 2;
    // Row a's last bit lies below every bit of a higher row.
    if ((row + a) / 64 >= blocks_.size() * kBlockWords) grow((row + a) / 64);
    std::uint64_t missing = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t x = others[k];
      std::uint64_t i = row + x;
      if (x > a) {
        if (x >= dense_atoms_) {
          missing |= rest_.insert(std::uint64_t{a} << 32 | x) ? 1 : 0;
          continue;
        }
        i = std::uint64_t{x} * (x - 1) / 2 + a;
        if (i / 64 >= blocks_.size() * kBlockWords) grow(i / 64);
      }
      std::uint64_t& w = word_of(i);
      const std::uint64_t bit = std::uint64_t{1} << (i % 64);
      missing |= ~w & bit;
      w |= bit;
    }
    return missing != 0;
  }
  void clear() {
    blocks_.clear();
    rest_.clear();
  }

 private:
  static constexpr std::size_t kBlockWords = std::size_t{1} << 16;
  // Bits per block, as a shift.
  static constexpr int kBlockBits = 22;
  // The word of bit i, which must be in the blocks.
  std::uint64_t& word_of(std::uint64_t i) {
    return blocks_[i >> kBlockBits][(i / 64) & (kBlockWords - 1)];
  }
  void grow(std::uint64_t word) {
    while (blocks_.size() * kBlockWords <= word)
      blocks_.push_back(std::make_unique<std::uint64_t[]>(kBlockWords));
  }
  std::uint32_t dense_atoms_;
  std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;
  KeySet rest_;
};

namespace tsimple {

// A node of the tsimple search: a state with one f slot, its parent, the
// action that reached it, the landmarks met on its path and the number of
// goals that hold in it.
class SearchState : public vesko::SearchState {
 public:
  explicit SearchState(std::size_t slots) : vesko::SearchState(slots, 1) {}
  // The copy has no record of its own.
  SearchState(const SearchState& other)
      : vesko::SearchState(other),
        parent_(other.parent_),
        last_action_(other.last_action_),
        achieved_landmarks_(other.achieved_landmarks_),
        achieved_goals_(other.achieved_goals_) {}

  std::shared_ptr<model::ActionImpl> last_action() const {
    return last_action_;
  }
  void set_last_action(std::shared_ptr<model::ActionImpl> a) {
    last_action_ = std::move(a);
  }
  SearchState* parent() const { return parent_; }
  void set_parent(SearchState* p) { parent_ = p; }
  const std::set<unsigned long>& achieved_landmarks() const {
    return achieved_landmarks_;
  }
  void set_landmark_achieved(unsigned long i) { achieved_landmarks_.insert(i); }
  unsigned long achieved_goals() const { return achieved_goals_; }
  void set_achieved_goals(unsigned long n) { achieved_goals_ = n; }

  // While a search holds the node: the record of its values in the
  // search's StateCodes, and the hash of those values, kept while the node
  // itself holds no slot.
  std::uint32_t record() const { return record_; }
  std::uint64_t values_hash() const { return values_hash_; }
  // Fetches the node's record number for a look-up to come.
  void prefetch_record() const { __builtin_prefetch(&record_); }
  void set_record(std::uint32_t r, std::uint64_t hash) {
    record_ = r;
    values_hash_ = hash;
  }

 private:
  SearchState* parent_ = nullptr;
  std::shared_ptr<model::ActionImpl> last_action_;
  std::set<unsigned long> achieved_landmarks_;
  unsigned long achieved_goals_ = 0;
  std::uint32_t record_ = StateCodes::kNone;
  std::uint64_t values_hash_ = 0;
};

// The open and closed sets' view of the nodes: the hash of their values
// and the equality of their records.
struct RecordKey {
  const StateCodes* codes = nullptr;
  std::uint64_t hash(const SearchState& s) const { return s.values_hash(); }
  bool equal(const SearchState& a, const SearchState& b) const {
    return codes->equal(a.record(), b.record());
  }
};
using StateSet = StateTable<SearchState, RecordKey>;

// The max heuristic with 100 added per goal that does not hold and per
// landmark the path has not met.
class HMax : public vesko::HMax {
 public:
  HMax(Environment& env, const Interpretation& interpretation,
       const std::vector<Node*>& goals, const std::vector<Node*>& landmarks,
       const std::vector<ClassicalAction>& actions)
      : vesko::HMax(env, interpretation, goals, actions),
        landmarks_(landmarks) {
    from_slots_ = true;
  }
  double operator()(const vesko::SearchState& state) override;

 private:
  const std::vector<Node*>& landmarks_;
};

// The landmark heuristic over tsimple nodes: the accepted landmarks of every
// evaluated node, found again through the node's parent.
class HLandmarks : public vesko::HLandmarks {
 public:
  // Takes ownership of `initial`, whose values fix the landmark graph.
  HLandmarks(Environment& env, const Interpretation& interpretation,
             const Dnf& goals, const std::vector<ClassicalAction>& actions,
             SearchState* initial);
  bool is_initial_state(const vesko::SearchState& state) const override;
  const std::set<Node*>& parent_reached(
      const vesko::SearchState& state) const override;
  void set_reached(const vesko::SearchState& state,
                   std::set<Node*>& reached) override;
  // The values are those of the slots.
  bool start_dense(const vesko::SearchState& state) override {
    return start_dense_from_slots(state);
  }

 private:
  // A node's accepted landmarks in order; a node that accepts none beyond
  // its parent's shares them.
  using Reached = std::shared_ptr<const std::vector<Node*>>;
  std::unordered_map<const SearchState*, Reached> reached_;
  // The set parent_reached last gave and the list it was made from.
  mutable std::set<Node*> parent_reached_;
  mutable Reached parent_list_;
};

// Weighted best-first search over complete states, optionally pruned by a
// novelty test of width k; returns partial-order plans.
class TSimplePlanner : public Planner {
  struct Compiled;

 public:
  // What a planner makes of its compiled problem alone, whatever its
  // width: the views of the problem's actions in its order and, once a
  // planner kept them all, their compiled form. Planners of one problem
  // share it.
  struct Shared {
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    std::vector<ClassicalAction> actions;
    std::shared_ptr<const Compiled> compiled;
    // The max heuristic's dense index over those views.
    std::shared_ptr<vesko::HMax::DenseIndex> hmax_index;
  };

  TSimplePlanner(Environment& env,
                 std::shared_ptr<model::ProblemInstanceImpl> problem,
                 unsigned long width, HeuristicCallback custom_heuristic);
  // As above; with `shared`, takes what it holds when it is of the
  // compiled problem, else makes it and keeps it there.
  TSimplePlanner(Environment& env,
                 std::shared_ptr<model::ProblemInstanceImpl> problem,
                 unsigned long width, HeuristicCallback custom_heuristic,
                 Shared* shared);
  ~TSimplePlanner() override;

  std::string name() const override { return "TSimple"; }
  std::shared_ptr<Plan> solve() override;
  // A new node holding the initial state; the caller owns it.
  SearchState* initial_state();
  // The goal test: every goal holds and every landmark was met.
  bool check(const SearchState& node) const;
  bool add_all_tuple_combinations(const vesko::SearchState& node,
                                  unsigned long k, unsigned long i, Node* v);
  bool is_applicable(ClassicalAction& action, ExpressionEvaluator& evaluator);
  SearchState* apply(ClassicalAction& action, SearchState* node,
                     ExpressionEvaluator& evaluator);
  std::shared_ptr<POTPlan> build_plan(SearchState& goal);

  const std::vector<Node*>& goals() const { return goals_; }
  const std::vector<Node*>& landmarks() const { return landmarks_; }
  const std::vector<ClassicalAction>& actions() const { return actions_; }
  const Interpretation& interpretation() const { return interpretation_; }
  const std::shared_ptr<Heuristic>& heuristic() const { return heuristic_; }
  // Whether the novelty test dropped a successor that the search had not
  // met otherwise, in any search so far. When a width drops none, the
  // search saw every state a search without the test would have seen.
  bool novelty_pruned() const { return novelty_pruned_; }
  unsigned long expansions() const { return expansions_; }

 private:
  void apply_compilers(bool custom);
  // apply's successor; without `values` it may hold no values of its own,
  // to be read as `node` changed in written_.
  SearchState* make_successor(ClassicalAction& action, SearchState* node,
                              ExpressionEvaluator& evaluator, bool values);
  void collect_goals_and_slots();

  // A condition in a form that reads a slot directly when it is a ground
  // reference, its negation or its equality with an object; any other
  // condition goes through the evaluator. Both give the same answers.
  struct Test {
    enum Kind : unsigned char {
      kGeneric,
      kTrue,
      kFalse,
      kEquals,
      kAnd,
      // A slot compared with an integer constant (`value`).
      kLess,
      kLessEqual,
      kGreater,
      kGreaterEqual,
      kNumberEquals,
    };
    Node* expression;
    std::size_t slot;
    Node* value;
    Kind kind;
    std::vector<Test> children;  // of a conjunction
    // For kTrue, kFalse and kEquals: the value that passes. Any other
    // Boolean, or instance for kEquals, fails without the evaluator.
    Node* want = nullptr;
  };
  struct CompiledEffect {
    Node* reference;
    const Effect* effect;
    // The value when it is a constant, else null.
    Node* constant;
    // For a value slot + integer constant: the slot and the constant.
    std::size_t addend_slot;
    Node* addend;
    // The slot of a reference over values, else no_slot.
    std::size_t slot;
    // The fluent's type, held here: reading it through the fluent takes a
    // hold per effect applied.
    std::shared_ptr<model::TypeBase> type;
  };
  struct CompiledAction {
    std::vector<Test> conditions;
    std::vector<CompiledEffect> effects;
    // The duration read from the state where it may be 0 and something
    // happens before the end, else null: at 0 both ends are one instant,
    // not the view's one end after the other, and `instant` applies.
    Node* instant_duration = nullptr;
    // The duration read from the state, else null: where it is negative
    // the action does not apply.
    Node* state_duration = nullptr;
    std::shared_ptr<const ClassicalAction> instant_action;
    std::shared_ptr<const CompiledAction> instant;
  };
  static constexpr std::size_t no_slot = static_cast<std::size_t>(-1);

  // Tests are compiled, read and freed by recursion over conjunctions; one
  // nested deeper than kMaxTestDepth stays a generic test, which the
  // evaluator reads without such a bound.
  static constexpr int kMaxTestDepth = 2000;
  Test compile_test(Node* e, int depth = 0) const;
  std::vector<Test> compile_tests(ClassicalAction::Facts es) const;
  CompiledAction compile_action(const ClassicalAction& a) const;
  // The slot of a reference whose arguments are all values, else no_slot.
  std::size_t fixed_slot(Node* reference) const;
  bool holds(const Test& t, const vesko::SearchState& s,
             ExpressionEvaluator& evaluator) const;
  // holds' answer for a slot test that its value decides, 1 or 0; else -1.
  int quick(const Test& t, const vesko::SearchState& s) const;
  // The same for a test with `want`, its slot holding `v`.
  int quick_value(const Test& t, Node* v) const;
  // 1 true, 0 false, -1 when the folded value is not a boolean constant.
  int truth(const Test& t, const vesko::SearchState& s,
            ExpressionEvaluator& evaluator) const;
  unsigned long count_holding(const std::vector<Test>& tests,
                              const vesko::SearchState& s,
                              ExpressionEvaluator& evaluator) const;

  std::vector<Node*> goals_;
  std::vector<Node*> landmarks_;
  // Untimed and start conditions of the problem, checked in the initial
  // state.
  std::vector<Node*> initial_conditions_;
  std::vector<ClassicalAction> actions_;
  Interpretation interpretation_;
  std::shared_ptr<Heuristic> heuristic_;
  std::shared_ptr<Trie<std::pair<unsigned long, Node*>>> tuples_;
  // Widths 1 and 2 record their tuples over atoms, the (slot, value)
  // pairs numbered as met: width 1 the atoms seen, width 2 the pairs of
  // atoms seen. Per slot its atoms.
  std::vector<std::vector<std::pair<Node*, std::uint32_t>>> slot_atoms_;
  std::uint32_t atoms_ = 0;
  std::uint32_t atom(std::size_t slot, Node* v);
  std::vector<char> seen_atoms_;
  AtomPairs seen_pairs_;
  void clear_tuples();
  // Whether the tuples with slot `i` at `v` in `node` hold a new one; the
  // other slots' atoms are in `atoms`.
  bool add_atom_tuples(const std::vector<std::uint32_t>& atoms,
                       std::size_t i, std::uint32_t a);
  // Records the tuples of a whole state, whose answer no caller reads. At
  // width 2 its pairs go in slot by slot, each when a test first asks
  // about the slot: every pair a test asks about holds the slot it asks
  // about, so the answers are those of recording them all at once. The
  // states so recorded by their atoms, and by slot whether its pairs are
  // in.
  void record_tuples(const vesko::SearchState& node);
  std::vector<std::vector<std::uint32_t>> recorded_atoms_;
  std::vector<char> slot_paired_;
  // Puts in the pairs of slot `i` in the recorded states.
  void pair_slot(std::size_t i);
  // Inserts the pairs of atom `a` at slot `i` with the other slots' atoms;
  // true when one was new.
  bool add_slot_pairs(const std::vector<std::uint32_t>& atoms, std::size_t i,
                      std::uint32_t a);
  // The atoms of the state whose successors apply makes, kept with a copy
  // of it, and of the successor being made.
  vesko::SearchState atoms_of_ = vesko::SearchState(0, 0);
  std::vector<std::uint32_t> parent_atoms_;
  // The compiled actions, by position in actions_, and the tree below.
  std::shared_ptr<const Compiled> compiled_;
  // The actions, by position, in a tree over the slot tests their
  // conditions open with, in their order: a node lists the actions whose
  // opening tests all led to it, and branches on the slot that some of
  // them test next, by the value the test asks for. Where the slot holds
  // another value that decides the test, those actions are not
  // applicable; where it holds one that does not, they are left to apply.
  // An action that may take its instant form opens with no test here.
  struct TestBranch {
    std::size_t slot;
    // Whether an instance decides the test, not only a Boolean.
    bool equals;
    // By wanted value, sorted by address; the nodes' positions.
    std::vector<std::pair<Node*, std::uint32_t>> children;
    // Every action below the branch.
    std::vector<std::uint32_t> all;
  };
  struct TestNode {
    std::vector<std::uint32_t> actions;
    std::vector<std::uint32_t> branches;
  };
  struct Compiled {
    std::vector<CompiledAction> actions;
    std::vector<TestNode> nodes;
    std::vector<TestBranch> branches;
  };
  std::shared_ptr<const Compiled> compile_all() const;
  static void index_first_tests(Compiled& c);
  // In ascending order, the actions that no opening test rules out in `s`.
  void candidates(const vesko::SearchState& s,
                  std::vector<std::uint32_t>& out) const;
  mutable std::vector<std::uint32_t> pending_;
  mutable std::vector<std::uint64_t> chosen_;
  // The Boolean constants, which the slot tests compare with.
  Node* true_ = nullptr;
  Node* false_ = nullptr;
  std::vector<Test> goal_tests_;
  // A successor's goals counted from the node being expanded, whose values
  // it keeps but in the written slots: the goals that test one slot for a
  // value, by slot, and the others. goal_node_ is that node; once a
  // successor asked, goal_base_ tells whether every one-slot goal was
  // decided by its value there, then which ones held, and how many.
  std::vector<std::vector<std::uint32_t>> goals_on_slot_;
  std::vector<std::uint32_t> other_goals_;
  const SearchState* goal_node_ = nullptr;
  enum class GoalBase : unsigned char { kUnknown, kYes, kNo };
  GoalBase goal_base_ = GoalBase::kUnknown;
  std::vector<char> goal_held_;
  unsigned long goal_base_held_ = 0;
  std::vector<std::uint32_t> recount_;
  // Whether the values of goal_node_ decide its one-slot goals; finds the
  // base once per node.
  bool has_goal_base();
  // count_holding's count for a successor of goal_node_ without simulated
  // effects, `written_` holding the slots its effects wrote.
  unsigned long count_goals(const SearchState& next,
                            ExpressionEvaluator& evaluator);
  // That count for a successor of `node` read from written_values_ alone,
  // -1 when a goal needs more.
  long count_written_goals(const SearchState* node);
  std::vector<Test> landmark_tests_;
  // The slots the effects of the successor being made write, each once,
  // and their values.
  std::vector<unsigned long> written_;
  std::vector<Node*> written_values_;
  // The open and closed sets of the running search, for the count above,
  // and the records of its nodes' values.
  const StateSet* states_ = nullptr;
  StateCodes* codes_ = nullptr;
  // Gives `node` its record and hash; `parent`, when given, is the node
  // being expanded, and `node` differs from it in the written slots alone.
  void keep(SearchState& node, const SearchState* parent);
  // The hash seeds of the node being expanded once a successor asked for
  // them, and that node.
  HashPrefix prefix_;
  const SearchState* prefix_of_ = nullptr;
  void forget(SearchState& node);
  unsigned long width_;
  bool novelty_pruned_ = false;
  unsigned long expansions_ = 0;
};

}  // namespace tsimple
}  // namespace vesko
