#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "planner/compilers/grounding_helpers.h"
#include "planner/model/node.h"

namespace vesko {

class Environment;

namespace model {
class ActionImpl;
class InstanceImpl;
class ProblemInstanceImpl;
struct SimulatedEffectImpl;
class TypeBase;
}  // namespace model

// The instantaneous view of one ground action for state-space search: its
// conditions (a list, their conjunction and its disjunctive normal form),
// the atoms of the conditions, one assignment per ground fluent reference
// (of a start/end pair the end one), its simulated effects and unit cost.
class ClassicalAction {
 public:
  // One effect per assigned reference, in the order a hash map keyed by
  // the references lists them: the heuristics' ties follow it.
  using EffectEntry = std::pair<Node*, std::shared_ptr<Effect>>;
  using EffectMap = std::span<const EffectEntry>;
  // A list of conditions or facts, which the view owns.
  using Facts = std::span<Node* const>;

  // Throws InternalError for an action with parameters, a timed
  // expression over the duration, and conflicting assignments. With
  // `instant` the view is that of a duration of 0, as it is for an action
  // whose duration is the constant 0.
  ClassicalAction(std::shared_ptr<model::ProblemInstanceImpl> problem,
                  std::shared_ptr<model::ActionImpl> action,
                  bool instant = false);
  // Room for what many views keep (shapes, effect records and entries,
  // disjuncts), taken in chunks that the views share.
  class Room;
  // The view of an action that is not made, without parameters or
  // simulated effects: its statements, as the action would list them, and
  // its name for the errors. The statements are read here only; the view
  // takes what it keeps from `room` where it can.
  ClassicalAction(std::shared_ptr<model::ProblemInstanceImpl> problem,
                  Facts statements, std::string_view name, Room& room);

  // Null for a view made from statements.
  std::shared_ptr<model::ActionImpl> action() const { return action_; }
  // The action's name; that of a view made from statements lives as long
  // as the name given.
  std::string_view name() const { return name_; }
  // Whether this is the view of a duration of 0 made on request.
  bool instant() const { return instant_; }
  double cost() const { return 1.0; }
  Node* condition() const { return shape_->condition; }
  // Empty when the action has no condition. Each disjunct lists its facts
  // once, in the order a hash set made of them lists them (ties follow it).
  const std::span<const Facts>& dnf_condition() const {
    return shape_->dnf_condition;
  }
  Facts conditions() const { return shape_->conditions; }
  Facts predicates_conditions() const { return shape_->predicates_conditions; }
  const EffectMap& effects() const { return shape_->effects; }
  // None for a view made from statements.
  const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>&
  simulated_effects() const {
    return *simulated_;
  }

  // The facts applying the action can make true: boolean references and
  // their negations, and equalities of references with values (of every
  // type when `all_types`, else only of user types). Cached once non-empty.
  std::unordered_set<Node*>& predicates_added(bool all_types);
  // The facts of predicates_added(all_types) in the order it lists them,
  // into `out`; nothing is kept.
  void added_facts(bool all_types, std::vector<Node*>& out) const;

 private:
  // What the constructor finds never changes, so copies share it: the
  // heuristics each copy the ground actions, which may be many.
  struct Shape {
    Shape() = default;
    // The lists point into `few` or `nodes`.
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    // A copy of `list` that the lists can point into: in `few` when it fits
    // there, which spares most views an allocation.
    Node* const* keep(const std::vector<Node*>& list);
    Node* condition = nullptr;
    // The conditions, their leaves, then each disjunct's facts.
    static constexpr std::size_t kFew = 12;
    Node* few[kFew];
    std::vector<Node*> nodes;
    Facts conditions, predicates_conditions;
    // In `disjuncts` and `entries`, or in the room the shape came from.
    std::span<const Facts> dnf_condition;
    EffectMap effects;
    std::vector<Facts> disjuncts;
    std::vector<EffectEntry> entries;
    // Whether every effect assigns a ground reference of a Boolean fluent
    // and none is simulated, found where the references are at hand.
    bool ground_booleans = false;
  };
  // Finds the shape of the action of `statements` and `simulated`.
  void build(Facts statements,
             const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>&
                 simulated);
  // The same for a step of the relaxation: conditions and assignments at
  // its end only. False, with nothing built, for statements of another
  // form, which build() takes.
  bool build_step(Facts statements, Room& room);
  // Sets the shape's condition, its lists and its normal form from the
  // conditions and their leaves; the disjuncts go into `room` when it has
  // room for them.
  static void set_condition(Environment& env, Shape& shape,
                            const std::vector<Node*>& conditions,
                            const std::vector<Node*>& leaves,
                            Room* room = nullptr);
  // The facts of predicates_added in the order they are put in its set,
  // repeats included, into `out`.
  void added_sequence(bool all_types, std::vector<Node*>& out) const;

  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  Environment* env_;
  std::shared_ptr<model::ActionImpl> action_;
  std::string_view name_;
  const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>* simulated_;
  std::shared_ptr<const Shape> shape_;
  bool instant_ = false;
  std::unordered_set<Node*> predicates_added_;
  // Whether an empty result was computed for the flag false, true.
  bool none_added_[2] = {false, false};
};

class ClassicalAction::Room {
 public:
  // Makes room for a shape with `effects` effect records and entries, in
  // the current chunk or a fresh one; then the shape and its parts below,
  // each owned by the chunk it lies in.
  void reserve(std::size_t effects);
  std::shared_ptr<Shape> shape();
  // The records, as a pointer that keeps their block alive, and the
  // entries.
  std::pair<std::shared_ptr<Effect>, EffectEntry*> effects(std::size_t n);
  // Null when the chunk has no room for `n` more disjuncts.
  Facts* disjuncts(std::size_t n);

 private:
  // Sized once, so that what the views point into never moves. The
  // entries own the records, so these lie apart.
  struct Chunk {
    explicit Chunk(std::size_t records);
    // Shapes are never moved, which a vector of them would ask for.
    std::unique_ptr<Shape[]> shapes;
    std::vector<EffectEntry> entries;
    std::vector<Facts> disjuncts;
    std::size_t shapes_used = 0, entries_used = 0, disjuncts_used = 0;
  };
  static constexpr std::size_t kShapes = 256, kEffects = 1024;
  std::shared_ptr<Chunk> chunk_;
  std::shared_ptr<std::vector<Effect>> records_;
};

}  // namespace vesko
