#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "planner/model/node.h"
#include "planner/search/all_values_evaluator.h"
#include "planner/search/classical_action.h"
#include "planner/search/search_state.h"

namespace vesko {

namespace model {
class ExpressionFactory;
}  // namespace model

// The relaxed layers of AllValuesEvaluator and HMax's rule of one action
// over boolean references, dense: each reference numbered, with the values
// it can take as bits; the same sets whenever every condition, effect and
// asked expression is a boolean expression over the initial references.
class BooleanLayers {
 public:
  // Numbers the initial references and files the actions; false when the
  // dense form does not apply. With `any_self` an effect that assigns a
  // fluent its own reference takes the values the action adds; with
  // `stored_targets` an effect's target is its key.
  bool build(model::ExpressionFactory& f, const std::vector<Node*>& initial,
             std::vector<ClassicalAction>& actions, bool any_self,
             bool stored_targets);
  // A term for `e`, -1 when it is not a boolean expression over initial
  // references or is nested deeper than kMaxDepth.
  int term(Node* e) { return term(e, 0); }
  // Starts from one value set, or one value, per initial reference; false
  // when they fall outside the dense form. `count` is the values held.
  bool start(const RelaxedValues& initial, unsigned long& count);
  bool start(const ValueMap& initial, unsigned long& count);
  // Or starts with no value and adds them one by one.
  void start() { restart(); }
  // Or starts from the values the last run begun so started from, each
  // initial reference changed where `set` gives it another value; the
  // first such run, and one after any other start, begins with none and
  // returns false.
  bool resume();
  void set(int reference, bool value) {
    const unsigned char b = value ? kCanBeTrue : kCanBeFalse;
    if (layer0_[reference] == b) return;
    layer0_[reference] = b;
    bits_[reference] = b;
    if (!scan_all_ && !changed_mark_[reference]) {
      changed_mark_[reference] = 1;
      changed_.push_back(reference);
    }
  }
  std::size_t initial_references() const { return initial_references_; }
  // The number of an initial reference, -1 for any other node.
  int reference(Node* r) const {
    auto it = reference_ids_.find(r);
    return it == reference_ids_.end() ||
                   static_cast<std::size_t>(it->second) >= initial_references_
               ? -1
               : it->second;
  }
  void add(int reference, bool value) {
    bits_[reference] |= value ? kCanBeTrue : kCanBeFalse;
  }
  unsigned long values() const;
  bool can_be_true(int term) const { return bits(term) & kCanBeTrue; }
  // One layer: every action whose condition can be true adds its effects'
  // values; returns the number of values gained.
  unsigned long step();
  // Lets a step stop as soon as every term can be true, when each is a
  // literal or a conjunction of them: the values then held are not all
  // the layer's, and only a restart follows.
  void stop_at(const std::vector<int>& terms);
  // Whether the last step stopped so.
  bool stopped() const { return stopped_; }
  // Lets the runs from now on note, for candidate_since, the layer in
  // which each action first could apply.
  void note_candidates() { note_candidates_ = true; }
  // The layer (from 0) from which the action's condition could be true in
  // this run, or -1.
  int candidate_since(std::size_t action) const {
    return candidate_stamp_[action] == run_ ? candidate_since_[action] : -1;
  }

 private:
  static constexpr unsigned char kCanBeTrue = 1, kCanBeFalse = 2, kHeld = 3;
  // bits_ keeps the values gained in the current layer two bits up.
  static constexpr unsigned char kGained = kHeld << 2;
  // An effect code: its target shifted by kTargetShift, then for a
  // constant effect of one value b the mask b * kSpread, which meets a
  // reference's bits where b is held or gained; else kOther with the
  // constant's bits, or none for a value read from a term.
  static constexpr unsigned kTargetShift = 5;
  static constexpr std::uint32_t kSpread = 0x5, kOther = 0x10;
  enum class Op : unsigned char { kConstant, kReference, kNot, kAnd, kOr };
  struct Term {
    Op op;
    unsigned char bits;  // of a constant
    int arg;             // the reference, or the first operand in operands_
    int count;           // operands
    // For a conjunction or disjunction of references and their negations:
    // its operands again in literals_ from here, as 2 * reference + 1 when
    // negated; else -1. Read without a call per operand.
    int literals = -1;
  };
  struct Effect {
    int target;
    // A term, or -1 for the values in any_bits: those the action adds, or
    // a constant's.
    int value;
    unsigned char any_bits;
  };
  // The terms are built and read by recursion; a deeper expression is left
  // to the general evaluation, which has no such bound.
  static constexpr int kMaxDepth = 2000;
  int term(Node* e, int depth);
  int reference_id(Node* r);
  // The id of an initial reference, or -1 for any other node.
  int initial_id(Node* r) const;
  unsigned char bits(int term) const;
  // The bits of a reference, swapped when the literal negates it.
  unsigned char literal_bits(int literal) const {
    const unsigned char b = bits_[literal >> 1] & kHeld;
    if (!(literal & 1)) return b;
    return static_cast<unsigned char>(((b & kCanBeTrue) ? kCanBeFalse : 0) |
                                      ((b & kCanBeFalse) ? kCanBeTrue : 0));
  }
  void restart();

  model::ExpressionFactory* factory_ = nullptr;
  std::unordered_map<Node*, int> reference_ids_;
  std::size_t initial_references_ = 0;
  std::vector<Term> terms_;
  std::vector<int> operands_;
  std::vector<int> literals_;
  std::vector<int> condition_terms_;
  std::vector<std::size_t> effect_start_;
  std::vector<Effect> effects_;
  // The actions reading each reference through their effect values and,
  // for conditions not counted below, their conditions, flat by reference.
  std::vector<std::size_t> reader_start_;
  std::vector<int> readers_;
  // A condition that is a literal or a conjunction of them, nested or
  // with true operands, is not evaluated again: it can be true once each
  // literal can, which stays so within a run. Its literals in
  // counted_literals_ from counted_start_ (-1 for a condition evaluated as
  // a term), counted_size_ of them; waiting_ holds how many cannot be true
  // yet, found at layer 0 and lowered as values are gained through the
  // actions watching each literal, flat by literal.
  // Appends the literals of such a term; false for any other term.
  bool conjoined_literals(int term);
  std::vector<int> counted_literals_, counted_start_, counted_size_;
  std::vector<std::size_t> watch_start_;
  std::vector<int> watchers_;
  // The values at layer 0 of the last run and the counts they give.
  std::vector<unsigned char> initial_bits_;
  std::vector<int> initial_waiting_;
  // A run's counts, copied from initial_waiting_ at its layer 0.
  std::vector<int> waiting_;
  // The actions layer 0 looks at, as bits: those whose condition is
  // evaluated, and the counted ones that wait on no literal at layer 0.
  std::vector<std::uint64_t> evaluated_bits_, ready_bits_;
  void set_ready(int action, bool ready) {
    const std::uint64_t bit = std::uint64_t{1} << (action % 64);
    if (ready)
      ready_bits_[action / 64] |= bit;
    else
      ready_bits_[action / 64] &= ~bit;
  }
  void start_waiting();
  // Brings the counts in line with the layer-0 values of reference r.
  void start_waiting(std::size_t r);
  // For resume: the layer-0 values of the last run it began, the
  // references that gained values since, and those whose layer-0 values
  // changed since the counts last followed them (all when scan_all_).
  bool resumable_ = false;
  std::vector<unsigned char> layer0_;
  std::vector<int> touched_;
  std::vector<int> changed_;
  std::vector<char> changed_mark_;
  bool scan_all_ = true;
  // The stop terms' literals, and how often each literal is among them.
  std::vector<int> stop_literals_, stop_count_;
  bool stopped_ = false;
  // Per reference the values held (kHeld), with kGained.
  std::vector<unsigned char> bits_;
  // Per slot of an action's effects, its effect's code. An action's
  // effects that add a value lie first, up to live_end_; which effect lies
  // in each slot.
  std::vector<std::uint32_t> effect_codes_;
  std::vector<int> effect_at_;
  std::vector<std::size_t> live_end_;
  // Actions none of whose read references gained a value in the last
  // layer add what they added before, and are not looked at again. An
  // action is on the list being made when its stamp is listing_.
  std::vector<std::uint32_t> listed_;
  std::uint32_t listing_ = 0;
  std::vector<int> dirty_list_, next_dirty_, targets_;
  int layer_ = 0;
  unsigned long run_ = 0;
  bool note_candidates_ = false;
  std::vector<unsigned long> candidate_stamp_;
  std::vector<int> candidate_since_;
};

}  // namespace vesko
