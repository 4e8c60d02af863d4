// The relaxation heuristics on temporal states. The relaxed problem cuts
// every action into a cycle of instantaneous steps chained by stage
// fluents; a temporal state says which stage each open action is in, and
// these variants feed that into their classical bases through the bases'
// hooks for the initial facts (HAdd, HFF), the initial value sets (HMax)
// and the fluent values (HLandmarks).

#include "planner/temporal/tp_heuristics.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <vector>

#include "planner/compilers/grounding_helpers.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/simulated_effect.h"
#include "planner/temporal/search_state.h"

namespace vesko::tp {

namespace {

const SearchState& temporal(const vesko::SearchState& state) {
  return static_cast<const SearchState&>(state);
}

// The stage fluent an open instance with `left` events to go is in, and
// stage 1 of the same action.
std::pair<Node*, Node*> open_stage(const StageMap& stages,
                                   const std::shared_ptr<model::ActionImpl>& a,
                                   unsigned long left) {
  auto it = stages.find(a);
  if (it == stages.end()) throw InternalError("");
  const auto& m = it->second;
  unsigned long n = m.size();
  auto current = m.find(n + 1 - left);
  auto first = m.find(1);
  if (left > n || current == m.end() || first == m.end())
    throw InternalError("");
  return {current->second, first->second};
}

}  // namespace

std::vector<const StageMap::value_type*> in_stage_order(
    const StageMap& stages) {
  std::vector<std::pair<std::uint64_t, const StageMap::value_type*>> keyed;
  keyed.reserve(stages.size());
  for (const auto& entry : stages) {
    std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
    for (const auto& [i, s] : entry.second) first = std::min(first, s->id());
    keyed.emplace_back(first, &entry);
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
    return x.first < y.first;
  });
  std::vector<const StageMap::value_type*> out;
  out.reserve(keyed.size());
  for (const auto& [first, entry] : keyed) out.push_back(entry);
  return out;
}

void append_stage_goals(const StageMap& stages, model::ExpressionFactory& f,
                        std::vector<Node*>& goals) {
  // A stage fluent's reference and its negation are simple and in negation
  // normal form already.
  std::vector<std::pair<unsigned long, Node*>> numbered;
  for (const auto* entry : in_stage_order(stages)) {
    numbered.assign(entry->second.begin(), entry->second.end());
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [i, s] : numbered)
      goals.push_back(i == 1 ? s : f.make_not(s));
  }
}

// ---------------------------------------------------------------------------
// HAdd and HFF

HAdd::HAdd(Environment& env, const StageMap& stages,
           const Interpretation& interpretation, Dnf goals,
           std::vector<ClassicalAction> actions)
    : vesko::HAdd(env, interpretation, std::move(goals), std::move(actions)) {
  model::ExpressionFactory& f = env_.expression_factory();
  // In a fixed order, so that the stage facts are numbered and seeded alike
  // on every run.
  const auto order = in_stage_order(stages);
  // Every action's block of ids, all unset, sized at once.
  std::size_t ids = 0, count = 0;
  for (const auto* entry : order) {
    ids += 2 * (entry->second.size() + 1);
    count += entry->second.size();
  }
  stage_ids_.assign(ids, -1);
  rest_at_.assign(ids / 2, -1);
  rest_.reserve(count);
  by_action_.reserve(order.size());
  std::size_t next = 0;
  for (const auto* entry : order) {
    const auto& [a, m] = *entry;
    ActionStages& st = by_action_[a.get()];
    st.ids = static_cast<std::uint32_t>(next);
    st.count = static_cast<std::uint32_t>(m.size());
    st.rest = static_cast<std::uint32_t>(rest_.size());
    next += 2 * (m.size() + 1);
    for (const auto& [i, s] : m) {
      int holds = fact_id(s), fails = fact_id(f.make_not(s));
      if (i <= m.size()) {
        stage_ids_[st.ids + 2 * i] = holds;
        stage_ids_[st.ids + 2 * i + 1] = fails;
        rest_at_[st.ids / 2 + i] = static_cast<int>(rest_.size());
      }
      rest_.push_back({holds, fails, i == 1});
    }
  }
}

const HAdd::ActionStages& HAdd::stages_of(model::ActionImpl* a) const {
  auto it = by_action_.find(a);
  if (it == by_action_.end()) throw InternalError("");
  return it->second;
}

std::pair<int, int> HAdd::open_facts(const ActionStages& st,
                                     unsigned long left) const {
  const unsigned long n = st.count;
  if (left > n || n == 0 || holds(st, n + 1 - left) < 0 || fails(st, 1) < 0)
    throw InternalError("");
  return {holds(st, n + 1 - left), fails(st, 1)};
}

void HAdd::changing_facts(const ActionStages& st, unsigned long left,
                          const int* positions, std::size_t n,
                          std::vector<int>& out) const {
  out.clear();
  unsigned long current = 0;
  if (left > 0) {
    const auto [holds, first] = open_facts(st, left);
    out.push_back(holds);
    out.push_back(first);
    current = st.count + 1 - left;
  }
  for (std::size_t k = 0; k < n; ++k) {
    const Stage& s = rest_[positions[k]];
    const bool taken =
        left > 0 && (positions[k] == rest_at_[st.ids / 2 + current] ||
                     positions[k] == rest_at_[st.ids / 2 + 1]);
    if (!taken) out.push_back(s.first ? s.holds : s.fails);
  }
}

void HAdd::seed_costs(const vesko::SearchState& state,
                      ExpressionEvaluator& evaluator) {
  vesko::HAdd::seed_costs(state, evaluator);
  temporal(state).open_sizes(open_now_);
  for (const auto& [a, left] : open_now_) {
    const ActionStages& st = stages_of(a);
    if (left == 0) throw InternalError("");
    const auto [current, first] = open_facts(st, left);
    seed(current, 0.0);
    seed(first, 0.0);
  }
  for (const Stage& st : rest_)
    if (costs_[st.holds] < 0 && costs_[st.fails] < 0)
      seed(st.first ? st.holds : st.fails, 0.0);
}

void HAdd::seed_changes(const vesko::SearchState& state,
                        ExpressionEvaluator& evaluator) {
  temporal(state).open_sizes(open_now_);
  // Every open action is checked before anything changes.
  open_now_stages_.clear();
  for (const auto& [a, left] : open_now_) {
    if (left == 0) throw InternalError("");
    const ActionStages& st = stages_of(a);
    open_facts(st, left);
    open_now_stages_.push_back(&st);
  }
  vesko::HAdd::seed_changes(state, evaluator);
  // Every stage at rest, in stage order.
  if (!stages_seeded_) {
    for (const Stage& s : rest_) reseed(s.first ? s.holds : s.fails, 0.0);
    stages_seeded_ = true;
  }
  // An action's stage facts with `from` and with `to` events left differ
  // only in its stage 1 and the stages it is in: the facts of those, in
  // the order of the full lists, are compared.
  auto move = [&](const ActionStages& st, unsigned long from,
                  unsigned long to) {
    int positions[3];
    std::size_t n = 0;
    // Kept ascending.
    auto note = [&](unsigned long stage) {
      const int at = rest_at_[st.ids / 2 + stage];
      if (at < 0) return;
      std::size_t k = n;
      for (; k > 0 && positions[k - 1] >= at; --k)
        if (positions[k - 1] == at) return;
      for (std::size_t i = n; i > k; --i) positions[i] = positions[i - 1];
      positions[k] = at;
      ++n;
    };
    if (from > 0 && from <= st.count) note(st.count + 1 - from);
    if (to > 0 && to <= st.count) note(st.count + 1 - to);
    if (st.count > 0) note(1);
    changing_facts(st, from, positions, n, before_);
    changing_facts(st, to, positions, n, after_);
    auto in = [](const std::vector<int>& v, int p) {
      return std::find(v.begin(), v.end(), p) != v.end();
    };
    for (int p : before_)
      if (!in(after_, p)) reseed(p, kUnreached);
    for (int p : after_)
      if (!in(before_, p)) reseed(p, 0.0);
  };
  // Few actions are open at once: the lists are searched in place.
  auto left_in = [](const OpenList& list, model::ActionImpl* a) {
    for (const auto& [b, left] : list)
      if (b == a) return left;
    return 0ul;
  };
  for (std::size_t i = 0; i < open_now_.size(); ++i) {
    const auto& [a, left] = open_now_[i];
    const unsigned long before = left_in(open_, a);
    if (before != left) move(*open_now_stages_[i], before, left);
  }
  for (std::size_t i = 0; i < open_.size(); ++i) {
    const auto& [a, left] = open_[i];
    if (left_in(open_now_, a) == 0) move(*open_stages_[i], left, 0);
  }
  open_.swap(open_now_);
  open_stages_.swap(open_now_stages_);
}

std::vector<std::shared_ptr<model::FluentImpl>> HAdd::subgoals(
    model::ExpressionFreeVars& free_vars) {
  model::ExpressionFactory& f = env_.expression_factory();
  // The base's subgoals less those of stage fluents. A stage fluent has no
  // parameters, so its one reference is its stage fact's node: they are
  // marked by node id.
  std::vector<char> stage(f.node_count(), 0);
  for (const Stage& s : rest_) stage[fact_nodes_[s.holds]->id()] = 1;
  std::vector<std::shared_ptr<model::FluentImpl>> out;
  goal_references(free_vars, [&](Node* r) {
    if (r->id() >= stage.size() || !stage[r->id()])
      out.push_back(f.get_fluent_from_reference(r));
  });
  return out;
}

double HFF::operator()(const vesko::SearchState& state) {
  unsigned long first = stamp_ + 1;
  double h = evaluate_in_passes(state, false);
  if (h == 0.0 || h == -1.0) return h;
  return relaxed_plan_size(first);
}

// ---------------------------------------------------------------------------
// HMax

HMax::HMax(Environment& env, const StageMap& stages,
           const Interpretation& interpretation,
           const std::vector<Node*>& goals,
           const std::vector<ClassicalAction>& actions)
    : vesko::HMax(env, interpretation, goals, actions), stages(stages) {
  for (const auto& [a, m] : stages) stage_count_ += m.size();
}

RelaxedValues HMax::initial_assignments(const vesko::SearchState& state) {
  model::ExpressionFactory& f = env_.expression_factory();
  RelaxedValues values = vesko::HMax::initial_assignments(state);
  Node* t = f.make_boolean_constant(true);
  Node* fl = f.make_boolean_constant(false);
  for (const auto& [a, m] : stages)
    for (const auto& [i, s] : m) values[s].insert(i == 1 ? t : fl);
  for (const auto& [a, left] : temporal(state).todo_sizes())
    values[open_stage(stages, a, left).first].insert(t);
  return values;
}

bool HMax::dense_initial(const vesko::SearchState& state) {
  if (!vesko::HMax::dense_initial(state)) return false;
  if (rest_.size() != stage_count_) {
    std::vector<std::pair<int, bool>> rest;
    for (const auto& [a, m] : stages)
      for (const auto& [i, s] : m) {
        const int r = dense_layers_.reference(s);
        if (r < 0) return false;
        rest.emplace_back(r, i == 1);
      }
    rest_ = std::move(rest);
  }
  for (const auto& [r, value] : rest_) dense_layers_.add(r, value);
  for (const auto& [a, left] : temporal(state).todo_sizes()) {
    const int r = dense_layers_.reference(open_stage(stages, a, left).first);
    if (r < 0) return false;
    dense_layers_.add(r, true);
  }
  return true;
}

// ---------------------------------------------------------------------------
// HLandmarks

namespace {

const std::shared_ptr<ftp::StatePath>& path_of(
    const vesko::SearchState& state) {
  return static_cast<const ftp::SearchState<double>&>(state).path_;
}

}  // namespace

HLandmarks::HLandmarks(Environment& env, const StageMap& stages,
                       const Interpretation& interpretation, const Dnf& goals,
                       const std::vector<ClassicalAction>& actions,
                       SearchState* initial)
    : vesko::HLandmarks(env, interpretation, goals, actions), stages(stages) {
  std::unique_ptr<SearchState> owned(initial);
  ValueMap values = fluents_value(*owned);
  owned.reset();
  initialize(values);
}

HLandmarks::~HLandmarks() = default;

ValueMap HLandmarks::fluents_value(const vesko::SearchState& state) const {
  model::ExpressionFactory& f = env_.expression_factory();
  ValueMap values = vesko::HLandmarks::fluents_value(state);
  Node* t = f.make_boolean_constant(true);
  Node* fl = f.make_boolean_constant(false);
  for (const auto& [a, m] : stages)
    for (const auto& [i, s] : m) values[s] = i == 1 ? t : fl;
  // An action is open in one instance at most, so its to-do length is the
  // length of that instance's list.
  for (const auto& [a, left] : temporal(state).todo_sizes()) {
    auto [current, first] = open_stage(stages, a, left);
    values[current] = t;
    values[first] = fl;
  }
  return values;
}

bool HLandmarks::is_initial_state(const vesko::SearchState& state) const {
  return path_of(state) == nullptr;
}

const std::set<Node*>& HLandmarks::parent_reached(
    const vesko::SearchState& state) const {
  static const std::set<Node*> none;
  const auto& path = path_of(state);
  if (path == nullptr) return none;
  auto it = reached_by_path.find(path->parent());
  return it == reached_by_path.end() ? none : it->second;
}

void HLandmarks::set_reached(const vesko::SearchState& state,
                             std::set<Node*>& reached) {
  reached_by_path[path_of(state)] = reached;
}

// ---------------------------------------------------------------------------
// HSize

double HSize::operator()(const vesko::SearchState& state) {
  return static_cast<double>(temporal(state).open_actions());
}

}  // namespace vesko::tp
