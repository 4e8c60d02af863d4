/*
 * Estimates the distance from a state to the goals by counting relaxed layers, in which values are
 * added to fluents and not taken away. operator() first tries to index the problem as boolean
 * layers and remembers the outcome; when that fails, or a state holds a value that does not fit,
 * layers_of_value_sets does the same count over sets of values. Both start from the values of the
 * state, add what applicable actions can produce, and end when the goals can be true, nothing
 * grows or a cap is reached. assignments returns the sets themselves instead of a count.
 */
#include "planner/search/hmax.h"

#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/fluent.h"
#include "planner/model/simulated_effect.h"

namespace vesko {

// The interpretation is held by reference and must outlive the heuristic, while goals and actions
// are copied; reads_ is later indexed by position in that copy.
HMax::HMax(Environment& env, const Interpretation& interpretation,
           const std::vector<Node*>& goals,
           const std::vector<ClassicalAction>& actions)
    : Heuristic(env),
      interpretation_(interpretation),
      goals_(goals),
      actions_(actions) {}

// Two distinct values of a boolean expression must include true, so only smaller sets need the
// lookup: {false, true} passes, {false} and the empty set fail.
bool HMax::can_be_true(AllValuesEvaluator& evaluator, Node* e) const {
  const ValueSet& s = evaluator(e);
  if (s.size() > 1) return true;
  return s.count(env_.expression_factory().make_boolean_constant(true)) != 0;
}

// Each expression is tested by itself, so p and not p both pass once p holds both values. An empty
// list passes.
bool HMax::can_be_true(AllValuesEvaluator& evaluator,
                       const std::vector<Node*>& es) const {
  for (Node* e : es)
    if (!can_be_true(evaluator, e)) return false;
  return true;
}

// Sets only gain values, so an unchanged sum between two passes means that no set changed. {true}
// and {false, true} give 3.
unsigned long HMax::get_num_assignments(const RelaxedValues& values) const {
  unsigned long n = 0;
  for (const auto& [k, s] : values) n += s.size();
  return n;
}

// Each fluent starts with exactly one value. Callers take state.size() as the first count to
// compare with, which matches when every slot has one fluent.
RelaxedValues HMax::initial_assignments(const SearchState& state) {
  RelaxedValues out;
  for (const auto& [fluent, slot] : interpretation_) {
    Node* v = state.value(slot);
    if (v == nullptr)
      throw InternalError("Found an uninitialized fluent: ")
          << print_expression(fluent);
    out[fluent] = {v};
  }
  return out;
}

namespace {

// Marks a simulated-effect target as able to take every value the action's
// added predicates allow.
void add_any_value(model::ExpressionFactory& f, ClassicalAction& action,
                   Node* target, RelaxedValues& into) {
  // The lookup creates the entry even when no predicate mentions the target; such an empty set
  // adds 0 to the count.
  ValueSet& set = into[target];
  for (Node* p : action.predicates_added(true)) {
    if (p == target) {
      set.insert(f.make_boolean_constant(true));
    } else if (f.is_not(p) && p->child(0) == target) {
      set.insert(f.make_boolean_constant(false));
    } else if (f.is_equals(p) && p->child(0) == target) {
      set.insert(p->child(1));
    }
  }
}

}  // namespace

// Reads through `evaluator` and writes to `target`, which may be the very sets the evaluator was
// built over (assignments) or a separate layer (layers_of_value_sets).
void HMax::apply_relaxed(ClassicalAction& action, AllValuesEvaluator& evaluator,
                         RelaxedValues& target, bool self_as_any,
                         bool stored_targets) {
  model::ExpressionFactory& f = env_.expression_factory();
  if (!can_be_true(evaluator, action.condition())) return;
  for (const auto& [key, e] : action.effects()) {
    // The test is on node identity: it catches an effect that writes a fluent back to itself,
    // whose plain evaluation would add nothing new.
    if (self_as_any && e->value == key) {
      add_any_value(f, action, key, target);
      continue;
    }
    // A set of its own, so pruning by the fluent's type does not touch what the evaluator holds.
    ValueSet values = evaluator(e->value);
    prune_impossible_values(f, values, e->fluent->type());
    if (!e->fluent->has_parameters() || stored_targets) {
      Node* ref = e->fluent->has_parameters()
                      ? key
                      : f.make_fluent_reference(e->fluent, {});
      target[ref].insert(values.begin(), values.end());
      continue;
    }
    // The arguments can themselves have several values, so the effect may hit several ground
    // references. With {a, b} and {c} both (a, c) and (b, c) receive all the values.
    std::vector<ValueSet> args;
    for (std::size_t i = 0; i < e->arguments.size(); ++i) {
      args.push_back(evaluator(e->arguments[i]));
      prune_impossible_values(f, args.back(),
                              e->fluent->parameters()[i]->type());
    }
    for (const auto& tuple : cartesian_product(args))
      target[f.make_fluent_reference(e->fluent, tuple)].insert(values.begin(),
                                                               values.end());
  }
  for (const auto& s : action.simulated_effects())
    for (Node* t : s->fluents) add_any_value(f, action, t, target);
}

// Actions write into the sets being read, so a pass may already use values added earlier in the
// same pass. Passes here are therefore not layers to be counted.
RelaxedValues HMax::assignments(const SearchState& state) {
  RelaxedValues r = initial_assignments(state);
  unsigned long previous = state.size();
  if (previous == 0) return r;
  for (unsigned long pass = 0; pass < kMaxPasses; ++pass) {
    AllValuesEvaluator evaluator(env_, r);
    if (can_be_true(evaluator, goals_)) return r;
    for (ClassicalAction& a : actions_)
      apply_relaxed(a, evaluator, r, false, false);
    unsigned long n = get_num_assignments(r);
    if (n == previous || n > kMaxValues) return r;
    previous = n;
  }
  return r;
}

// Records whole fluents, not ground references, because an argument may evaluate to different
// objects as sets grow. Simulated effects need no entry: what add_any_value adds depends on the
// action alone.
void HMax::index_reads() {
  model::ExpressionFactory& f = env_.expression_factory();
  model::ExpressionFreeVars free_vars(env_);
  reads_.assign(actions_.size(), {});
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    const ClassicalAction& a = actions_[i];
    std::unordered_set<model::FluentImpl*> seen;
    auto note = [&](Node* e) {
      for (Node* r : free_vars(e))
        if (f.is_fluent_reference(r) &&
            seen.insert(f.get_fluent_from_reference(r).get()).second)
          reads_[i].push_back(f.get_fluent_from_reference(r).get());
    };
    note(a.condition());
    for (const auto& [key, e] : a.effects()) {
      note(e->value);
      for (Node* arg : e->arguments) note(arg);
    }
  }
}

// Runs once, while dense_ is unknown. The state only supplies the references; one goal or fluent
// without a non-negative index settles the answer as kNo for later states too.
void HMax::index_dense(const SearchState& state) {
  if (shared_index_ != nullptr && shared_index_->made) {
    const DenseIndex& index = *shared_index_;
    dense_layers_ = index.layers;
    goal_terms_ = index.goal_terms;
    slot_references_ = index.slot_references;
    dense_ = index.dense ? Dense::kYes : Dense::kNo;
    return;
  }
  RelaxedValues c = initial_assignments(state);
  std::vector<Node*> references;
  for (const auto& [r, values] : c) references.push_back(r);
  bool dense = dense_layers_.build(env_.expression_factory(), references,
                                   actions_, true, false);
  for (Node* g : goals_) {
    if (!dense) break;
    goal_terms_.push_back(dense_layers_.term(g));
    dense = goal_terms_.back() >= 0;
  }
  for (const auto& [fluent, slot] : interpretation_) {
    if (!dense) break;
    slot_references_.emplace_back(slot, dense_layers_.reference(fluent));
    dense = slot_references_.back().second >= 0;
  }
  dense_ = dense ? Dense::kYes : Dense::kNo;
  // The layer in which the goals can be true is the count: the rest of
  // it adds nothing to the answer.
  if (dense) dense_layers_.stop_at(goal_terms_);
  // Stored after stop_at, so copies carry the stopping goals as well. A failed attempt is shared
  // too, which spares the others the same work.
  if (shared_index_ != nullptr)
    *shared_index_ =
        DenseIndex{true, dense, dense_layers_, goal_terms_, slot_references_};
}

// Values are compared by node identity with the two boolean constants. On false some values may
// already be in the layers, so the caller must call start() before using them again.
bool HMax::dense_initial(const SearchState& state) {
  model::ExpressionFactory& f = env_.expression_factory();
  Node* t = f.make_boolean_constant(true);
  Node* fl = f.make_boolean_constant(false);
  for (const auto& [slot, r] : slot_references_) {
    Node* v = state.value(slot);
    if (v != t && v != fl) return false;
    dense_layers_.add(r, v == t);
  }
  return true;
}

bool HMax::resume_dense(const SearchState& state) {
  model::ExpressionFactory& f = env_.expression_factory();
  Node* t = f.make_boolean_constant(true);
  Node* fl = f.make_boolean_constant(false);
  // Inverse of slot_references_, from slot to reference, rebuilt when the number of slots changes.
  if (slot_reference_.size() != state.size()) {
    slot_reference_.assign(state.size(), -1);
    for (const auto& [slot, r] : slot_references_) slot_reference_[slot] = r;
  }
  auto set = [&](std::size_t slot, Node* v) {
    if (v != t && v != fl) return false;
    dense_layers_.set(slot_reference_[slot], v == t);
    return true;
  };
  if (!dense_layers_.resume() || last_.size() != state.size()) {
    for (std::size_t i = 0; i < state.size(); ++i)
      if (!set(i, state.value(i))) return false;
  } else if (!state.each_changed_slot(last_, set)) {
    return false;
  }
  // Recorded only after every slot was accepted, since the next call applies just the differences
  // from last_.
  last_ = state;
  return true;
}

double HMax::operator()(const SearchState& state) {
  if (goals_.empty()) return 0.0;
  if (dense_ == Dense::kUnknown) index_dense(state);
  if (dense_ == Dense::kNo) return layers_of_value_sets(state);
  unsigned long count = 0;
  if (from_slots_) {
    if (!resume_dense(state)) {
      // The next run starts afresh.
      dense_layers_.start();
      // A size of 0 differs from any state with slots, which forces the next resume to set all of
      // them.
      last_ = SearchState(0, 0);
      return layers_of_value_sets(state);
    }
    // One value per initial reference.
    count = slot_references_.size();
  } else {
    dense_layers_.start();
    if (!dense_initial(state)) return layers_of_value_sets(state);
    count = dense_layers_.values();
  }
  unsigned long previous = state.size();
  if (previous == 0) return -1.0;
  double h = 0.0;
  while (true) {
    bool goals = true;
    // Tested before the first step, so a state that already meets the goals gets 0.
    for (int g : goal_terms_) goals = goals && dense_layers_.can_be_true(g);
    if (goals) return h;
    count += dense_layers_.step();
    h += 1.0;
    // Comes before the growth and cap tests because a layer that stopped may be cut short, and its
    // count then says nothing about a fixpoint.
    if (dense_layers_.stopped()) return h;
    // With 3 slots, a step adding 2 values gives 5 against 3 and goes on; a next step adding none
    // gives 5 against 5, a dead end.
    if (count == previous) return -1.0;
    if (h >= kMaxPasses || count > kMaxValues) return h;
    previous = count;
  }
}

double HMax::layers_of_value_sets(const SearchState& state) {
  if (goals_.empty()) return 0.0;
  RelaxedValues c = initial_assignments(state);
  unsigned long previous = state.size();
  if (previous == 0) return -1.0;
  model::ExpressionFactory& f = env_.expression_factory();
  if (reads_.size() != actions_.size()) index_reads();
  double h = 0.0;
  // New values are collected apart from c, so actions see only the previous layer. If one action
  // gives p and another needs p to give the goal, the result is 2; writing straight into c could
  // give 1.
  RelaxedValues n;
  // An action whose read fluents gained no value in the last layer adds
  // what it added before, which the sets already hold.
  grown_.clear();
  bool first = true;
  while (true) {
    AllValuesEvaluator evaluator(env_, c);
    if (can_be_true(evaluator, goals_)) return h;
    n.clear();
    for (std::size_t i = 0; i < actions_.size(); ++i) {
      // The first layer runs every action. One that reads no fluent is stale from then on and so
      // runs only once.
      bool stale = !first;
      for (model::FluentImpl* fl : reads_[i])
        stale = stale && grown_.count(fl) == 0;
      if (!stale) apply_relaxed(actions_[i], evaluator, n, true, false);
    }
    first = false;
    grown_.clear();
    for (auto& [k, s] : n) {
      ValueSet& into = c[k];
      const std::size_t before = into.size();
      into.insert(s.begin(), s.end());
      if (into.size() != before)
        grown_.insert(f.get_fluent_from_reference(k).get());
    }
    unsigned long count = get_num_assignments(c);
    h += 1.0;
    if (count == previous) return -1.0;
    // Unbounded fluents: give the layers reached, not a dead end.
    if (h >= kMaxPasses || count > kMaxValues) return h;
    previous = count;
  }
}

}  // namespace vesko
