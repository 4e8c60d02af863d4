// The at-start conditions of the actions as tests of single values, and the
// index of the search's actions by the value their first test asks for;
// the same tests for the conditions of events, and the slot writes of
// their effects.
//
// Most at-start conditions are conjunctions of Boolean fluents, their
// negations and equalities of a fluent with an instance. Such a conjunct
// holds exactly when its slot has the wanted value node, and fails when the
// slot has another value of the same kind, so deciding it needs no
// evaluator. Any other value (an unset slot, a value of another kind) is
// left to the evaluator, which then gives the same verdict or error as
// without the tests.

#include <algorithm>
#include <bit>
#include <exception>
#include <memory>

#include "planner/compilers/grounding_helpers.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/temporal/ftp.h"

namespace vesko::tp::ftp {

namespace {

// The slot of a ground fluent reference whose arguments are instances:
// the evaluator reads that slot for it.
bool ground_slot(model::ExpressionFactory& f, const Interpretation& index,
                 Node* n, std::size_t& slot) {
  if (!f.is_fluent_reference(n)) return false;
  for (Node* c : *n)
    if (!f.is_instance_reference(c)) return false;
  auto it = index.find(n);
  if (it == index.end()) return false;
  slot = it->second;
  return true;
}

// Whether the conjunct `c` (not a conjunction) is a value test; appends it
// when it is one. A true constant is a conjunct without a test.
bool add_test(model::ExpressionFactory& f, const Interpretation& index, Node* c,
              std::vector<FtpPlanner::ValueTest>& tests) {
  std::size_t slot;
  if (f.is_boolean_constant(c)) return f.get_boolean_constant(c);
  if (ground_slot(f, index, c, slot)) {
    tests.push_back({slot, f.make_boolean_constant(true), false});
    return true;
  }
  if (f.is_not(c) && ground_slot(f, index, c->child(0), slot)) {
    tests.push_back({slot, f.make_boolean_constant(false), false});
    return true;
  }
  if (!f.is_equals(c)) return false;
  for (int side = 0; side < 2; ++side) {
    Node* value = c->child(1 - side);
    bool instance = f.is_instance_reference(value);
    if (!instance && !f.is_boolean_constant(value)) continue;
    if (!ground_slot(f, index, c->child(side), slot)) continue;
    tests.push_back({slot, value, instance});
    return true;
  }
  return false;
}

// Appends the tests of `condition`, in the evaluator's order; false at the
// first conjunct that is not a value test. Nested conjunctions are opened
// with a stack of their own, first operand on top.
bool add_tests(model::ExpressionFactory& f, const Interpretation& index,
               Node* condition, std::vector<FtpPlanner::ValueTest>& tests) {
  std::vector<Node*> pending{condition};
  while (!pending.empty()) {
    Node* c = pending.back();
    pending.pop_back();
    if (f.is_and(c)) {
      for (std::size_t i = c->arity(); i-- > 0;) pending.push_back(c->child(i));
    } else if (!add_test(f, index, c, tests)) {
      return false;
    }
  }
  return true;
}

}  // namespace

FtpPlanner::Verdict FtpPlanner::decide(const ValueTest& test,
                                       Node* value) const {
  if (value == test.value) return Verdict::kHolds;
  if (value == nullptr) return Verdict::kUnknown;
  auto& f = env_.expression_factory();
  bool same_kind = test.instance ? f.is_instance_reference(value)
                                 : f.is_boolean_constant(value);
  return same_kind ? Verdict::kFails : Verdict::kUnknown;
}

FtpPlanner::Verdict FtpPlanner::decide(const StartTests& tests,
                                       const vesko::SearchState& state) const {
  for (const ValueTest& t : tests.tests) {
    Verdict v = decide(t, state.value(t.slot));
    if (v != Verdict::kHolds) return v;
  }
  return Verdict::kHolds;
}

const FtpPlanner::StartTests& FtpPlanner::start_tests(const ActionPtr& a) {
  if (a.get() == last_start_tests_.first) return *last_start_tests_.second;
  auto it = start_tests_.find(a.get());
  if (it != start_tests_.end()) {
    last_start_tests_ = {a.get(), &it->second};
    return it->second;
  }
  auto& f = env_.expression_factory();
  StartTests t;
  t.complete = true;
  for (Node* c : at_start_conditions(a)) {
    if (!add_tests(f, fluent_index_, c, t.tests)) {
      t.complete = false;
      break;
    }
  }
  t.fixed_duration =
      duration_bounds_.count(a) != 0 || constant_bounds_.count(a) != 0;
  return start_tests_.emplace(a.get(), std::move(t)).first->second;
}

bool FtpPlanner::condition_holds(const tp::SearchState& state, Event* e) {
  Node* condition = e->expression()->child(1);
  auto it = condition_tests_.find(e);
  if (it == condition_tests_.end()) {
    ConditionTests t;
    t.complete = add_tests(env_.expression_factory(), fluent_index_,
                           condition, t.tests);
    it = condition_tests_.emplace(e, std::move(t)).first;
  }
  const ConditionTests& t = it->second;
  if (!t.complete) return check(env_, state, condition, fluent_index_);
  // Every conjunct is read, as the evaluator reads them all.
  bool all = true;
  for (const ValueTest& test : t.tests) {
    switch (decide(test, state.value(test.slot))) {
      case Verdict::kHolds:
        break;
      case Verdict::kFails:
        all = false;
        break;
      case Verdict::kUnknown:
        return check(env_, state, condition, fluent_index_);
    }
  }
  return all;
}

bool FtpPlanner::apply_effect(tp::SearchState& state, Event* e) {
  Node* effect = e->expression()->child(1);
  auto it = effect_writes_.find(e);
  if (it == effect_writes_.end()) {
    auto& f = env_.expression_factory();
    EffectWrites w;
    w.compiled = true;
    auto compile = [&](Node* assignment) {
      std::shared_ptr<Effect> x;
      try {
        x = get_effect(f, assignment, std::shared_ptr<model::ActionImpl>());
      } catch (const std::exception&) {
        // `apply` raises it again.
      }
      Node* v = x == nullptr ? nullptr : x->value;
      if (v == nullptr ||
          !(f.is_boolean_constant(v) || f.is_instance_reference(v) ||
            f.is_integer_constant(v) || f.is_rational_constant(v)))
        return false;
      for (Node* a : x->arguments)
        if (!f.is_instance_reference(a)) return false;
      auto slot = fluent_index_.find(f.make_fluent_reference(
          x->fluent, std::vector<Node*>(x->arguments)));
      if (slot == fluent_index_.end()) return false;
      // Past a value out of bounds `apply` reads nothing more.
      if (!w.in_bounds) return true;
      try {
        w.in_bounds = check_bounds(env_, x->fluent, v);
      } catch (const std::exception&) {
        return false;
      }
      for (auto& write : w.writes)
        if (write.first == slot->second) {
          write.second = v;
          return true;
        }
      w.writes.emplace_back(slot->second, v);
      return true;
    };
    if (f.is_and(effect)) {
      for (Node* c : *effect) w.compiled = w.compiled && compile(c);
    } else {
      w.compiled = compile(effect);
    }
    it = effect_writes_.emplace(e, std::move(w)).first;
  }
  const EffectWrites& w = it->second;
  if (!w.compiled) return apply(env_, state, effect, fluent_index_);
  if (!w.in_bounds) return false;
  for (const auto& [slot, v] : w.writes) state.override_slot(slot, v);
  return true;
}

FtpPlanner::OpeningIndex::OpeningIndex(
    FtpPlanner& planner, const std::vector<const ActionPtr*>& actions)
    : planner_(planner), marks_((actions.size() + 63) / 64, 0) {
  for (std::uint32_t i = 0; i < actions.size(); ++i) {
    const StartTests& t = planner.start_tests(*actions[i]);
    tests_.push_back(&t);
    if (t.tests.empty()) {
      untested_.push_back(i);
      continue;
    }
    const ValueTest& key = t.tests.front();
    auto group = std::find_if(groups_.begin(), groups_.end(), [&](auto& g) {
      return g.key.slot == key.slot && g.key.instance == key.instance;
    });
    if (group == groups_.end()) {
      groups_.push_back({key, {}, {}});
      group = groups_.end() - 1;
    }
    group->all.push_back(i);
    auto& buckets = group->buckets;
    auto b = std::find_if(buckets.begin(), buckets.end(),
                          [&](const Bucket& b) { return b.value == key.value; });
    if (b == buckets.end()) {
      buckets.push_back({key.value, {}});
      b = buckets.end() - 1;
    }
    b->actions.push_back(i);
  }
  for (auto& g : groups_)
    std::sort(g.buckets.begin(), g.buckets.end(),
              [](const Bucket& a, const Bucket& b) { return a.value < b.value; });
}

void FtpPlanner::OpeningIndex::candidates(
    const vesko::SearchState& state, std::vector<std::uint32_t>& out,
    std::vector<Verdict>* verdicts) const {
  // Each action is in one list at most: the lists chosen are marked in a
  // bit per action and read back in ascending order.
  auto mark = [&](const std::vector<std::uint32_t>& actions) {
    for (std::uint32_t i : actions)
      marks_[i >> 6] |= std::uint64_t{1} << (i & 63);
  };
  mark(untested_);
  for (const Group& g : groups_) {
    Node* value = state.value(g.key.slot);
    switch (planner_.decide(g.key, value)) {
      case Verdict::kUnknown:
        mark(g.all);
        break;
      default: {
        auto b = std::lower_bound(
            g.buckets.begin(), g.buckets.end(), value,
            [](const Bucket& b, Node* v) { return b.value < v; });
        if (b != g.buckets.end() && b->value == value) mark(b->actions);
      }
    }
  }
  out.clear();
  if (verdicts != nullptr) verdicts->clear();
  for (std::size_t w = 0; w < marks_.size(); ++w) {
    for (std::uint64_t bits = marks_[w]; bits != 0; bits &= bits - 1) {
      const auto i =
          static_cast<std::uint32_t>(64 * w + std::countr_zero(bits));
      Verdict v = planner_.decide(*tests_[i], state);
      if (v == Verdict::kFails) continue;
      out.push_back(i);
      if (verdicts != nullptr) verdicts->push_back(v);
    }
    marks_[w] = 0;
  }
}

}  // namespace vesko::tp::ftp
