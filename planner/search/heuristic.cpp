#include "planner/search/heuristic.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>

#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/fluent.h"
#include "planner/model/numbers.h"
#include "planner/model/simulated_effect.h"
#include "planner/model/types.h"

namespace vesko {

namespace {

// The disjunct of least summed fact cost and that cost, of `n` disjuncts
// whose fact ids `facts(i)` gives as a [begin, end) pair; a fact of
// negative cost is unreached and rules its disjunct out. The cost is -1
// when every disjunct is ruled out.
template <class Facts>
std::pair<unsigned long, double> cheapest_disjunct(const double* costs,
                                                   std::size_t n, Facts facts) {
  double best = -1.0;
  unsigned long index = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto [begin, end] = facts(i);
    double sum = 0.0;
    bool reached = true;
    for (const int* p = begin; p != end; ++p) {
      const double c = costs[*p];
      if (c < 0) {
        reached = false;
        break;
      }
      sum += c;
    }
    if (!reached) continue;
    if (best == -1.0 || sum < best) {
      best = sum;
      index = i;
    }
  }
  return {index, best};
}

}  // namespace

double Heuristic::weight() const {
  return env_.configuration().get_float_value("weight");
}

double HCustom::operator()(const SearchState& state) {
  if (!callback_) throw std::bad_function_call();
  return callback_(&state, interpretation_);
}

// ---------------------------------------------------------------------------
// Additive and FF heuristics

HAdd::HAdd(Environment& env, const Interpretation& interpretation,
           const Dnf& goals, const std::vector<ClassicalAction>& actions)
    : Heuristic(env),
      goals_(goals),
      interpretation_(interpretation),
      actions_(actions) {
  model::ExpressionFactory& f = env_.expression_factory();
  true_id_ = fact_id(f.make_boolean_constant(true));
  auto ids = [this](const Dnf& dnf) {
    std::vector<std::vector<int>> out;
    for (const auto& disjunct : dnf) {
      out.emplace_back();
      for (Node* p : disjunct) out.back().push_back(fact_id(p));
    }
    return out;
  };
  goal_ids_ = ids(goals_);
  disjunct_start_.push_back(0);
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    const ClassicalAction& a = actions_[i];
    action_disjunct_.push_back(disjunct_start_.size() - 1);
    for (const auto& disjunct : a.dnf_condition()) {
      for (Node* p : disjunct) condition_facts_.push_back(fact_id(p));
      disjunct_start_.push_back(condition_facts_.size());
    }
    // Filed once per fact, the last entry being this action's.
    auto file = [&](Node* p) {
      std::vector<int>& list = by_fact_[fact_id(p)];
      if (list.empty() || list.back() != static_cast<int>(i))
        list.push_back(static_cast<int>(i));
    };
    if (a.predicates_conditions().empty())
      file(a.condition());
    else
      for (Node* p : a.predicates_conditions()) file(p);
    // The normal form may hold facts that no predicate condition is, such
    // as not(a) and not(b) of not(a and b); an action not reconsidered
    // when they get cheaper would keep a cost too high, or none at all.
    for (std::size_t d = action_disjunct_[i]; d + 1 < disjunct_start_.size();
         ++d)
      for (std::size_t k = disjunct_start_[d]; k < disjunct_start_[d + 1]; ++k)
        file(fact_nodes_[condition_facts_[k]]);
  }
  action_disjunct_.push_back(disjunct_start_.size() - 1);
  action_adds_.resize(actions_.size());
  adds_known_.assign(actions_.size(), 0);
}

void HAdd::index_disjuncts() {
  const std::size_t facts = fact_nodes_.size();
  const std::size_t disjuncts = disjunct_start_.size() - 1;
  fact_disjunct_start_.assign(facts + 1, 0);
  for (int p : condition_facts_) ++fact_disjunct_start_[p + 1];
  for (std::size_t p = 0; p < facts; ++p)
    fact_disjunct_start_[p + 1] += fact_disjunct_start_[p];
  fact_disjunct_.resize(condition_facts_.size());
  std::vector<std::size_t> next(fact_disjunct_start_.begin(),
                                fact_disjunct_start_.end() - 1);
  disjunct_action_.resize(disjuncts);
  disjunct_size_.resize(disjuncts);
  for (std::size_t a = 0; a < actions_.size(); ++a) {
    if (action_disjunct_[a] == action_disjunct_[a + 1])
      ready_actions_.push_back(static_cast<int>(a));
    for (std::size_t d = action_disjunct_[a]; d < action_disjunct_[a + 1];
         ++d) {
      disjunct_action_[d] = static_cast<int>(a);
      disjunct_size_[d] =
          static_cast<int>(disjunct_start_[d + 1] - disjunct_start_[d]);
      if (disjunct_size_[d] == 0)
        ready_disjuncts_.push_back(static_cast<int>(d));
      for (std::size_t k = disjunct_start_[d]; k < disjunct_start_[d + 1]; ++k)
        fact_disjunct_[next[condition_facts_[k]]++] = static_cast<int>(d);
    }
  }
  is_goal_.assign(facts, 0);
  for (const auto& disjunct : goal_ids_)
    for (int p : disjunct)
      if (!is_goal_[p]) {
        is_goal_[p] = 1;
        ++goal_facts_;
      }
  relevant_fact_.assign(facts, 0);
  for (std::size_t p = 0; p < facts; ++p)
    relevant_fact_[p] =
        is_goal_[p] || fact_disjunct_start_[p] != fact_disjunct_start_[p + 1];
  relevant_.assign(actions_.size(), AddRange{0, -1});
  goal_disjunct_start_.assign(facts + 1, 0);
  for (const auto& disjunct : goal_ids_)
    for (int p : disjunct) ++goal_disjunct_start_[p + 1];
  for (std::size_t p = 0; p < facts; ++p)
    goal_disjunct_start_[p + 1] += goal_disjunct_start_[p];
  goal_disjunct_.resize(goal_disjunct_start_[facts]);
  std::vector<std::size_t> goal_next(goal_disjunct_start_.begin(),
                                     goal_disjunct_start_.end() - 1);
  for (std::size_t g = 0; g < goal_ids_.size(); ++g)
    for (int p : goal_ids_[g])
      goal_disjunct_[goal_next[p]++] = static_cast<int>(g);
  seed_facts_ = facts;
  initial_.assign(facts, kUnreached);
  deviating_.assign(facts, 0);
  indexed_ = true;
}

void HAdd::index_relevant_adds(std::size_t action) {
  const std::size_t start = relevant_pool_.size();
  const std::size_t indexed = relevant_fact_.size();
  for (int p : added_ids(action))
    if (static_cast<std::size_t>(p) < indexed && relevant_fact_[p])
      relevant_pool_.push_back(p);
  relevant_[action] =
      AddRange{start, static_cast<long>(relevant_pool_.size() - start)};
}

std::pair<unsigned long, double> HAdd::condition_cost(
    std::size_t action) const {
  const std::size_t first = action_disjunct_[action];
  const std::size_t last = action_disjunct_[action + 1];
  if (first == last) return {0, 0.0};
  const int* facts = condition_facts_.data();
  return cheapest_disjunct(costs_.data(), last - first, [&](std::size_t i) {
    return std::pair{facts + disjunct_start_[first + i],
                     facts + disjunct_start_[first + i + 1]};
  });
}

int HAdd::fact_id(Node* p) {
  auto [it, fresh] = fact_ids_.emplace(p, static_cast<int>(fact_ids_.size()));
  if (fresh) {
    fact_nodes_.push_back(p);
    by_fact_.emplace_back();
    costs_.push_back(-1.0);
    support_action_.push_back(0);
    support_disjunct_.push_back(0);
    support_stamp_.push_back(0);
  }
  return it->second;
}

const std::vector<int>& HAdd::added_ids(std::size_t action) {
  if (!adds_known_[action]) {
    // Numbered in the order of the action's set of added facts.
    std::vector<int> ids;
    for (Node* p : actions_[action].predicates_added(false))
      ids.push_back(fact_id(p));
    action_adds_[action] = std::move(ids);
    adds_known_[action] = 1;
  }
  return action_adds_[action];
}

std::pair<unsigned long, double> HAdd::dense_cost(
    const std::vector<std::vector<int>>& dnf) const {
  if (dnf.empty()) return {0, 0.0};
  return cheapest_disjunct(costs_.data(), dnf.size(), [&](std::size_t i) {
    return std::pair{dnf[i].data(), dnf[i].data() + dnf[i].size()};
  });
}

std::pair<unsigned long, double> HAdd::cost(const CostTable& table,
                                            const Dnf& dnf) const {
  if (dnf.empty()) return {0, 0.0};
  double best = -1.0;
  unsigned long index = 0;
  for (unsigned long i = 0; i < dnf.size(); ++i) {
    double sum = 0.0;
    bool reached = true;
    for (Node* p : dnf[i]) {
      auto it = table.find(p);
      if (it == table.end()) {
        reached = false;
        break;
      }
      sum += it->second;
    }
    if (!reached) continue;
    if (best == -1.0 || sum < best) {
      best = sum;
      index = i;
    }
  }
  return {index, best};
}

namespace {

// A fact a state makes true through its values alone: a reference, its
// negation, or a reference equal to an instance, over at most one fluent.
bool is_simple_fact(model::ExpressionFactory& f, model::ExpressionFreeVars& fv,
                    Node* p) {
  if (fv(p).size() > 1) return false;
  if (f.is_fluent_reference(p)) return true;
  if (f.is_not(p)) return f.is_fluent_reference(p->child(0));
  return f.is_equals(p) && f.is_fluent_reference(p->child(0)) &&
         f.is_instance_reference(p->child(1));
}

}  // namespace

void HAdd::prepare_seeding() {
  model::ExpressionFactory& f = env_.expression_factory();
  for (const auto& [fluent, slot] : interpretation_)
    slots_.push_back(Slot{slot, fluent, -1, -1, {}});
  model::ExpressionFreeVars free_vars(env_);
  std::unordered_set<Node*> seen;
  auto note = [&](Node* p) {
    if (!is_simple_fact(f, free_vars, p) && seen.insert(p).second)
      complex_facts_.push_back(p);
  };
  for (const ClassicalAction& a : actions_)
    for (Node* p : a.predicates_conditions()) note(p);
  for (const auto& disjunct : goals_)
    for (Node* p : disjunct) note(p);
  for (Node* p : complex_facts_) complex_ids_.push_back(fact_id(p));
  prepared_ = true;
}

int HAdd::value_fact(Slot& s, Node* v) {
  model::ExpressionFactory& f = env_.expression_factory();
  if (v == nullptr)
    throw InternalError("Found an uninitialized fluent: ")
        << print_expression(s.fluent);
  if (v == f.make_boolean_constant(true)) {
    if (s.holds < 0) s.holds = fact_id(s.fluent);
    return s.holds;
  }
  if (v == f.make_boolean_constant(false)) {
    if (s.fails < 0) s.fails = fact_id(f.make_not(s.fluent));
    return s.fails;
  }
  if (!f.is_instance_reference(v)) return -1;
  for (const auto& [value, fact] : s.equals)
    if (value == v) return fact;
  const int id = fact_id(f.make_equals(s.fluent, v));
  s.equals.emplace_back(v, id);
  return id;
}

void HAdd::seed_costs(const SearchState& state,
                      ExpressionEvaluator& evaluator) {
  model::ExpressionFactory& f = env_.expression_factory();
  for (Slot& s : slots_) {
    const int p = value_fact(s, state.value(s.index));
    if (p >= 0) seed(p, 0.0);
  }
  for (std::size_t i = 0; i < complex_facts_.size(); ++i)
    seed(complex_ids_[i],
         f.get_boolean_constant(evaluator(complex_facts_[i])) ? 0.0 : 1.0);
}

void HAdd::seed_changes(const SearchState& state,
                        ExpressionEvaluator& evaluator) {
  model::ExpressionFactory& f = env_.expression_factory();
  if (last_values_.size() != slots_.size())
    last_values_.assign(slots_.size(), nullptr);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Node* v = state.value(slots_[i].index);
    Node*& last = last_values_[i];
    if (v == last) continue;
    const int now = value_fact(slots_[i], v);
    if (last != nullptr) {
      const int before = value_fact(slots_[i], last);
      if (before >= 0) reseed(before, kUnreached);
    }
    if (now >= 0) reseed(now, 0.0);
    last = v;
  }
  for (std::size_t i = 0; i < complex_facts_.size(); ++i)
    reseed(complex_ids_[i],
           f.get_boolean_constant(evaluator(complex_facts_[i])) ? 0.0 : 1.0);
}

void HAdd::reseed(int p, double cost) {
  if (static_cast<std::size_t>(p) >= seed_facts_ || initial_[p] == cost) return;
  initial_[p] = cost;
  if (based_ && !deviating_[p]) {
    deviating_[p] = 1;
    deviations_.push_back(p);
  }
  if (repairing_) {
    rescan(p);
    queue_if_inconsistent(p);
  }
}

HAdd::CostTable HAdd::initial_predicates_cost(const SearchState& state,
                                              ExpressionEvaluator& evaluator) {
  if (!prepared_) prepare_seeding();
  std::fill(costs_.begin(), costs_.end(), -1.0);
  changed_.clear();
  seed_costs(state, evaluator);
  CostTable table;
  for (int p : changed_) table[fact_nodes_[p]] = costs_[p];
  changed_.clear();
  return table;
}

void HAdd::start_evaluation(const SearchState& state) {
  // A new stamp invalidates the supporters of earlier evaluations.
  ++stamp_;
  if (!prepared_) prepare_seeding();
  ExpressionEvaluator evaluator(env_, interpretation_, state);
  std::fill(costs_.begin(), costs_.end(), -1.0);
  changed_.clear();
  seed_costs(state, evaluator);
}

double HAdd::evaluate(const SearchState& state, bool record) {
  if (record || repair_declined_) return evaluate_by_cost(state, record);
  if (goals_.empty()) return 0.0;
  if (trial_left_ == 0) {
    if (run_left_ > 0) {
      --run_left_;
      return use_repair_ ? evaluate_by_repair(state)
                         : evaluate_by_cost(state, false);
    }
    trial_left_ = kTrial;
    repair_seconds_ = walk_seconds_ = 0;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const double h = evaluate_by_repair(state);
  const auto repaired = Clock::now();
  evaluate_by_cost(state, false);
  const auto walked = Clock::now();
  if (trial_left_ <= kTrial - kWarmUp) {
    repair_seconds_ += std::chrono::duration<double>(repaired - start).count();
    walk_seconds_ += std::chrono::duration<double>(walked - repaired).count();
  }
  if (--trial_left_ == 0) {
    use_repair_ = repair_seconds_ <= walk_seconds_;
    run_ = use_repair_ ? kRun : std::min(2 * run_, kLongestRun);
    run_left_ = run_;
  }
  return h;
}

double HAdd::evaluate_by_repair(const SearchState& state) {
  if (goals_.empty()) return 0.0;
  ++stamp_;
  if (!prepared_) prepare_seeding();
  if (!repairing_ && !repair_declined_) index_repair();
  if (!repair_declined_) {
    ExpressionEvaluator evaluator(env_, interpretation_, state);
    seed_changes(state, evaluator);
    const double h = propagate_changes();
    if (!repair_declined_) return h;
  }
  repairing_ = false;
  return evaluate_by_cost(state, false);
}

double HAdd::evaluate_by_cost(const SearchState& state, bool record) {
  if (goals_.empty()) return 0.0;
  ++stamp_;
  if (!prepared_) prepare_seeding();
  if (!indexed_) index_disjuncts();
  ExpressionEvaluator evaluator(env_, interpretation_, state);
  seed_changes(state, evaluator);
  const double h = propagate_by_cost(record);
  if (!walk_overflowed_) return h;
  start_evaluation(state);
  return propagate_in_passes(record);
}

double HAdd::evaluate_in_passes(const SearchState& state, bool record) {
  if (goals_.empty()) return 0.0;
  start_evaluation(state);
  return propagate_in_passes(record);
}

// Knuth's generalisation of Dijkstra's walk to the cost equations: a
// disjunct is costed once its last fact is final, and an action offers its
// cost plus that sum to the facts it adds. Every cost is a sum of unit
// action costs and seeds of 0 or 1, so the walk can sum whole numbers, the
// values are those of the passes, and the queue can be a bucket per whole
// cost (a heap above kBuckets).
double HAdd::propagate_by_cost(bool record) {
  if (record) recorded_stamp_.resize(actions_.size(), 0);
  if (!based_) take_base();
  if (++walk_ == 0) {
    for (Count& c : counts_) c.stamp = 0;
    walk_ = 1;
  }
  const unsigned walk = walk_;
  walk_overflowed_ = false;
  for (auto& bucket : buckets_) bucket.clear();
  overflow_.clear();
  int* costs = walk_costs_.data();
  Count* counts = counts_.data();
  const int* base_missing = base_missing_.data();
  // The walk's steps are inlined: calls would cost as much as their work.
  auto count_of = [&](int d) __attribute__((always_inline))->Count& {
    Count& c = counts[d];
    if (c.stamp != walk) {
      c.stamp = walk;
      c.missing = base_missing[d];
      c.summed = 0;
    }
    return c;
  };
  auto cheaper = std::greater<std::pair<int, int>>();
  auto push = [&](int n, int p) __attribute__((always_inline)) {
    if (n < kBuckets) {
      const auto i = static_cast<std::size_t>(n);
      if (i >= buckets_.size()) buckets_.resize(i + 1);
      buckets_[i].push_back(p);
    } else {
      written_.push_back(p);
      overflow_.emplace_back(n, p);
      std::push_heap(overflow_.begin(), overflow_.end(), cheaper);
    }
  };
  auto offer = [&](int ai, int condition) __attribute__((always_inline)) {
    if (record && recorded_stamp_[ai] != stamp_) {
      recorded_stamp_[ai] = stamp_;
      reachable_.insert(actions_[ai].action());
    }
    const int n = static_cast<int>(actions_[ai].cost()) + condition;
    const auto [first, last] = relevant_adds(ai);
    for (const int* k = first; k != last; ++k) {
      // Unreached (-1) reads as the largest.
      int& cost = costs[*k];
      if (static_cast<unsigned>(cost) <= static_cast<unsigned>(n)) continue;
      cost = n;
      push(n, *k);
    }
  };
  // The base facts held at 0 are counted in the template already; the
  // seeds that differ from the base are queued, and base facts not held at
  // 0 are given back to their disjuncts.
  int goals_left = base_goals_left_;
  std::size_t kept = 0;
  for (int p : deviations_) {
    const double c = initial_[p];
    if (c == base_cost(p)) {
      deviating_[p] = 0;
      continue;
    }
    deviations_[kept++] = p;
    if (in_base_[p]) {
      if (is_goal_[p]) ++goals_left;
      for (std::size_t k = fact_disjunct_start_[p];
           k < fact_disjunct_start_[p + 1]; ++k)
        ++count_of(fact_disjunct_[k]).missing;
    }
    if (c == kUnreached) {
      costs[p] = -1;
    } else {
      costs[p] = static_cast<int>(c);
      push(static_cast<int>(c), p);
    }
  }
  deviations_.resize(kept);
  for (int d : base_ready_)
    if (counts[d].stamp != walk || counts[d].missing == 0)
      offer(counts[d].action, 0);
  for (int a : ready_actions_) offer(a, 0);
  for (int d : ready_disjuncts_) offer(disjunct_action_[d], 0);
  // Makes p final at cost c; false once every goal fact is final and
  // nothing is recorded, or a sum grows too large.
  auto settle = [&](int c, int p) __attribute__((always_inline)) {
    if (c != costs[p]) return true;
    if (is_goal_[p] && --goals_left == 0 && !record) return false;
    for (std::size_t k = fact_disjunct_start_[p];
         k < fact_disjunct_start_[p + 1]; ++k) {
      const int d = fact_disjunct_[k];
      Count& count = count_of(d);
      count.summed += c;
      if (count.summed >= kLargest) {
        walk_overflowed_ = true;
        return false;
      }
      if (--count.missing == 0) offer(count.action, count.summed);
    }
    return true;
  };
  bool going = record || goals_left > 0;
  // An offer costs at least one more than the fact that made it, so a
  // bucket is not added to while it is walked.
  for (std::size_t i = 0; going && i < buckets_.size(); ++i)
    for (std::size_t k = 0; going && k < buckets_[i].size(); ++k)
      going = settle(static_cast<int>(i), buckets_[i][k]);
  while (going && !overflow_.empty()) {
    std::pop_heap(overflow_.begin(), overflow_.end(), cheaper);
    const auto [c, p] = overflow_.back();
    overflow_.pop_back();
    going = settle(c, p);
  }
  // Facts not final yet are none of the goal's, or the walk ran dry.
  const auto [k, h] = walked_goal_cost();
  best_goal_ = k;
  auto restore = [&](int p) { costs[p] = in_base_[p] ? 0 : -1; };
  for (const auto& bucket : buckets_)
    for (int p : bucket) restore(p);
  for (int p : written_) restore(p);
  for (int p : deviations_) restore(p);
  written_.clear();
  return h;
}

std::pair<unsigned long, double> HAdd::walked_goal_cost() {
  const std::size_t n = goal_ids_.size();
  if (n == 0) return {0, 0.0};
  goal_walked_.assign(n, 0.0);
  const int* costs = walk_costs_.data();
  // Base facts cost 0 unless they are seeded otherwise now.
  for (std::size_t g = 0; g < n; ++g)
    for (std::size_t k = goal_rest_start_[g]; k < goal_rest_start_[g + 1];
         ++k) {
      const int c = costs[goal_rest_[k]];
      goal_walked_[g] =
          c < 0 || goal_walked_[g] < 0 ? -1.0 : goal_walked_[g] + c;
    }
  for (int p : deviations_) {
    if (!in_base_[p] || !is_goal_[p]) continue;
    const int c = costs[p];
    for (std::size_t k = goal_disjunct_start_[p];
         k < goal_disjunct_start_[p + 1]; ++k) {
      double& sum = goal_walked_[goal_disjunct_[k]];
      sum = c < 0 || sum < 0 ? -1.0 : sum + c;
    }
  }
  double best = -1.0;
  unsigned long index = 0;
  for (std::size_t g = 0; g < n; ++g)
    if (goal_walked_[g] >= 0 && (best == -1.0 || goal_walked_[g] < best)) {
      best = goal_walked_[g];
      index = g;
    }
  return {index, best};
}

void HAdd::take_base() {
  const std::size_t indexed = seed_facts_;
  in_base_.assign(indexed, 0);
  base_missing_.assign(disjunct_size_.begin(), disjunct_size_.end());
  base_goals_left_ = goal_facts_;
  for (std::size_t i = 0; i < indexed; ++i) {
    if (initial_[i] != 0.0) continue;
    const int p = static_cast<int>(i);
    in_base_[p] = 1;
    base_.push_back(p);
    if (is_goal_[p]) --base_goals_left_;
    for (std::size_t k = fact_disjunct_start_[p];
         k < fact_disjunct_start_[p + 1]; ++k) {
      const int d = fact_disjunct_[k];
      if (--base_missing_[d] == 0 && disjunct_size_[d] > 0)
        base_ready_.push_back(d);
    }
  }
  for (std::size_t i = 0; i < indexed; ++i)
    if (initial_[i] != base_cost(static_cast<int>(i))) {
      deviating_[i] = 1;
      deviations_.push_back(static_cast<int>(i));
    }
  counts_.resize(disjunct_size_.size());
  for (std::size_t d = 0; d < counts_.size(); ++d)
    counts_[d] = Count{0, 0, 0, disjunct_action_[d]};
  walk_costs_.resize(indexed);
  for (std::size_t i = 0; i < indexed; ++i)
    walk_costs_[i] = in_base_[i] ? 0 : -1;
  goal_rest_start_.assign(1, 0);
  for (const auto& disjunct : goal_ids_) {
    for (int p : disjunct)
      if (!in_base_[p]) goal_rest_.push_back(p);
    goal_rest_start_.push_back(goal_rest_.size());
  }
  based_ = true;
}

void HAdd::index_repair() {
  if (!indexed_) index_disjuncts();
  const std::size_t repair_facts = seed_facts_;
  repair_facts_.assign(repair_facts, RepairFact{kUnreached, kUnreached, 0});
  achievers_.assign(repair_facts, {});
  achieving_.assign(actions_.size(), 0);
  repair_disjuncts_.clear();
  for (int size : disjunct_size_)
    repair_disjuncts_.push_back(RepairDisjunct{size, 0.0});
  goal_missing_.clear();
  for (const auto& disjunct : goal_ids_)
    goal_missing_.push_back(static_cast<int>(disjunct.size()));
  goal_sum_.assign(goal_ids_.size(), 0.0);
  condition_now_.resize(actions_.size());
  for (std::size_t a = 0; a < actions_.size(); ++a) {
    condition_now_[a] = condition_value(static_cast<int>(a));
    if (condition_now_[a] == kUnreached) continue;
    achieving_[a] = 1;
    const auto [first, last] = relevant_adds(a);
    for (const int* q = first; q != last; ++q)
      achievers_[*q].push_back(static_cast<int>(a));
  }
  goal_by_value_.assign(1, 0);
  goal_top_ = 0;
  goal_unreached_ = goal_facts_;
  for (std::size_t p = 0; p < repair_facts; ++p) {
    rescan(static_cast<int>(p));
    queue_if_inconsistent(static_cast<int>(p));
  }
  repairing_ = true;
}

double HAdd::condition_value(int action) const {
  const std::size_t first = action_disjunct_[action];
  const std::size_t last = action_disjunct_[action + 1];
  if (first == last) return 0.0;
  double best = kUnreached;
  for (std::size_t d = first; d < last; ++d) {
    const RepairDisjunct& r = repair_disjuncts_[d];
    if (r.missing == 0 && r.sum < best) best = r.sum;
  }
  return best;
}

void HAdd::rescan(int p) {
  double best = initial_[p];
  int count = best == kUnreached ? 0 : 1;
  for (int a : achievers_[p]) {
    const double c = condition_now_[a];
    if (c == kUnreached) continue;
    const double o = c + actions_[a].cost();
    if (o < best) {
      best = o;
      count = 1;
    } else if (o == best) {
      ++count;
    }
  }
  repair_facts_[p].offer = best;
  repair_facts_[p].offered_by = count;
}

void HAdd::queue_if_inconsistent(int p) {
  const RepairFact& f = repair_facts_[p];
  if (f.value == f.offer) return;
  const double least = std::min(f.value, f.offer);
  if (least >= kBuckets) {
    repair_declined_ = true;
    return;
  }
  const auto key = static_cast<std::size_t>(least);
  if (key >= pending_.size()) pending_.resize(key + 1);
  pending_[key].push_back(p);
  lowest_pending_ = std::min(lowest_pending_, key);
}

void HAdd::set_value(int p, double v) {
  const double old = repair_facts_[p].value;
  repair_facts_[p].value = v;
  if (is_goal_[p]) {
    if (old == kUnreached)
      --goal_unreached_;
    else
      --goal_by_value_[static_cast<std::size_t>(old)];
    if (v == kUnreached) {
      ++goal_unreached_;
    } else {
      const auto at = static_cast<std::size_t>(v);
      if (at >= goal_by_value_.size()) goal_by_value_.resize(at + 1, 0);
      ++goal_by_value_[at];
      goal_top_ = std::max(goal_top_, at);
    }
  }
  auto move = [&](int& missing, double& sum) {
    if (old == kUnreached)
      --missing;
    else
      sum -= old;
    if (v == kUnreached)
      ++missing;
    else
      sum += v;
  };
  const std::size_t indexed = fact_disjunct_start_.size() - 1;
  if (static_cast<std::size_t>(p) < indexed) {
    for (std::size_t k = fact_disjunct_start_[p];
         k < fact_disjunct_start_[p + 1]; ++k) {
      const int d = fact_disjunct_[k];
      RepairDisjunct& r = repair_disjuncts_[d];
      const bool complete = r.missing == 0;
      move(r.missing, r.sum);
      if (!complete && r.missing != 0) continue;
      const int a = disjunct_action_[d];
      const double before = condition_now_[a];
      const double now = condition_value(a);
      if (now == before) continue;
      condition_now_[a] = now;
      const double cost = actions_[a].cost();
      const auto [first, last] = relevant_adds(a);
      if (!achieving_[a]) {
        achieving_[a] = 1;
        for (const int* q = first; q != last; ++q) achievers_[*q].push_back(a);
      }
      // Offers tied with the best are counted, so that the best changes
      // only when it goes down or its last maker goes up.
      const double was = before == kUnreached ? kUnreached : before + cost;
      const double is = now == kUnreached ? kUnreached : now + cost;
      for (const int* i = first; i != last; ++i) {
        const int q = *i;
        RepairFact& f = repair_facts_[q];
        if (is < f.offer) {
          f.offer = is;
          f.offered_by = 1;
        } else if (is == f.offer && is != kUnreached) {
          ++f.offered_by;
          continue;
        } else if (was == f.offer && --f.offered_by == 0) {
          rescan(q);
        } else {
          continue;
        }
        queue_if_inconsistent(q);
      }
    }
  }
  for (std::size_t k = goal_disjunct_start_[p]; k < goal_disjunct_start_[p + 1];
       ++k) {
    const int g = goal_disjunct_[k];
    move(goal_missing_[g], goal_sum_[g]);
  }
}

// The fixpoint of the last state repaired, as for the shortest paths of a
// graph whose edge costs changed: a fact whose offer is below its value
// takes the offer, one whose offer is above it is made unreached and
// queued again by its offer, cheapest first. An action costs at least one
// more than the facts of its condition, so a fact is never queued below
// the bucket walked.
double HAdd::propagate_changes() {
  while (!repair_declined_) {
    while (lowest_pending_ < pending_.size() &&
           pending_[lowest_pending_].empty())
      ++lowest_pending_;
    if (lowest_pending_ == pending_.size()) break;
    while (goal_top_ > 0 && goal_by_value_[goal_top_] == 0) --goal_top_;
    if (goal_unreached_ == 0 && goal_top_ < lowest_pending_) break;
    const auto key = static_cast<double>(lowest_pending_);
    const int p = pending_[lowest_pending_].back();
    pending_[lowest_pending_].pop_back();
    const double v = repair_facts_[p].value, o = repair_facts_[p].offer;
    // Stale entries: the fact was settled, or queued again by another key.
    if (v == o || std::min(v, o) != key) continue;
    if (o < v) {
      set_value(p, o);
    } else {
      set_value(p, kUnreached);
      queue_if_inconsistent(p);
    }
  }
  double best = -1.0;
  unsigned long index = 0;
  for (std::size_t g = 0; g < goal_ids_.size(); ++g)
    if (goal_missing_[g] == 0 && (best == -1.0 || goal_sum_[g] < best)) {
      best = goal_sum_[g];
      index = g;
    }
  best_goal_ = index;
  return best;
}

double HAdd::propagate_in_passes(bool record) {
  // An evaluation that threw may have left actions marked.
  if (collected_.size() != actions_.size() || !collected_clean_)
    collected_.assign(actions_.size(), 0);
  collected_clean_ = false;
  std::vector<char>& collected = collected_;
  while (true) {
    batch_.clear();
    auto collect = [&](int fact) {
      for (int a : by_fact_[fact])
        if (!collected[a]) {
          collected[a] = 1;
          batch_.push_back(a);
        }
    };
    collect(true_id_);
    for (int p : changed_) collect(p);
    changed_.clear();
    touched_.clear();
    ++stamp_;
    // Costs found in this pass, seen by the next one only.
    for (int ai : batch_) {
      collected[ai] = 0;
      auto [k, cond] = condition_cost(ai);
      if (cond == -1.0) continue;
      ClassicalAction& a = actions_[ai];
      if (record) reachable_.insert(a.action());
      double n = a.cost() + cond;
      const std::vector<int>& added = added_ids(ai);
      if (next_stamp_.size() < costs_.size()) {
        next_stamp_.resize(costs_.size(), 0);
        next_.resize(costs_.size(), 0.0);
      }
      for (int p : added) {
        bool wins;
        if (next_stamp_[p] == stamp_)
          wins = next_[p] > n;
        else
          wins = costs_[p] < 0 || costs_[p] > n;
        if (!wins) continue;
        if (next_stamp_[p] != stamp_) touched_.push_back(p);
        next_stamp_[p] = stamp_;
        next_[p] = n;
        support_action_[p] = ai;
        support_disjunct_[p] = k;
        support_stamp_[p] = stamp_;
        changed_.push_back(p);
      }
    }
    for (int p : touched_) costs_[p] = next_[p];
    if (changed_.empty()) {
      collected_clean_ = true;
      auto [k, h] = dense_cost(goal_ids_);
      best_goal_ = k;
      return h;
    }
  }
}

double HAdd::relaxed_plan_size(unsigned long first) {
  stack_.assign(goal_ids_[best_goal_].begin(), goal_ids_[best_goal_].end());
  in_plan_.resize(actions_.size(), 0);
  expanded_.resize(costs_.size(), 0);
  double total = 0.0;
  while (!stack_.empty()) {
    int p = stack_.back();
    stack_.pop_back();
    // Only supporters written by this evaluation count; a fact expands to
    // the same supporters each time, so once is enough.
    if (support_stamp_[p] < first || expanded_[p] >= first) continue;
    expanded_[p] = first;
    int a = support_action_[p];
    if (in_plan_[a] < first) {
      in_plan_[a] = first;
      total += actions_[a].cost();
    }
    if (action_disjunct_[a] != action_disjunct_[a + 1]) {
      const std::size_t d = action_disjunct_[a] + support_disjunct_[p];
      stack_.insert(stack_.end(), condition_facts_.begin() + disjunct_start_[d],
                    condition_facts_.begin() + disjunct_start_[d + 1]);
    }
  }
  return total;
}

std::vector<std::shared_ptr<model::FluentImpl>> HAdd::subgoals(
    model::ExpressionFreeVars& free_vars) {
  model::ExpressionFactory& f = env_.expression_factory();
  std::vector<std::shared_ptr<model::FluentImpl>> out;
  for (const auto& disjunct : goals_)
    for (Node* g : disjunct)
      for (Node* r : free_vars(g))
        if (f.is_fluent_reference(r))
          out.push_back(f.get_fluent_from_reference(r));
  return out;
}

std::unordered_set<std::shared_ptr<model::ActionImpl>> HAdd::useful_actions() {
  model::ExpressionFactory& f = env_.expression_factory();
  model::ExpressionFreeVars free_vars(env_);
  // The actions that write each fluent, in action order, indexed once.
  std::unordered_map<model::FluentImpl*, std::vector<std::size_t>> writers;
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    const ClassicalAction& a = actions_[i];
    for (const auto& [key, e] : a.effects())
      writers[e->fluent.get()].push_back(i);
    for (const auto& s : a.simulated_effects())
      for (Node* t : s->fluents)
        writers[f.get_fluent_from_reference(t).get()].push_back(i);
  }
  std::deque<model::FluentImpl*> queue;
  std::unordered_set<model::FluentImpl*> queued;
  auto note = [&](Node* r) {
    model::FluentImpl* g = f.get_fluent_from_reference(r).get();
    if (queued.insert(g).second) queue.push_back(g);
  };
  // A value, or a ground reference or its negation, reads what it shows;
  // anything else goes through the walker.
  auto is_value = [&](Node* e) {
    return f.is_constant(e) || f.is_instance_reference(e);
  };
  auto enqueue = [&](Node* e) {
    if (is_value(e)) return;
    Node* r = f.is_not(e) ? e->child(0) : e;
    if (f.is_fluent_reference(r) &&
        std::all_of(r->begin(), r->end(), is_value)) {
      note(r);
      return;
    }
    for (Node* v : free_vars(e))
      if (f.is_fluent_reference(v)) note(v);
  };
  for (const auto& fl : subgoals(free_vars))
    if (queued.insert(fl.get()).second) queue.push_back(fl.get());
  std::unordered_set<std::shared_ptr<model::ActionImpl>> result;
  auto everything = [&] {
    for (const ClassicalAction& a : actions_) result.insert(a.action());
    return result;
  };
  while (!queue.empty()) {
    model::FluentImpl* fl = queue.front();
    queue.pop_front();
    auto it = writers.find(fl);
    if (it == writers.end()) continue;
    for (std::size_t i : it->second) {
      const ClassicalAction& a = actions_[i];
      if (result.count(a.action())) continue;
      for (const auto& disjunct : a.dnf_condition())
        for (Node* p : disjunct) enqueue(p);
      // What the new values and the written references depend on matters
      // as much as the conditions.
      for (const auto& [key, e] : a.effects()) {
        enqueue(e->value);
        for (Node* arg : e->arguments) enqueue(arg);
      }
      // A simulated effect reads what it likes.
      if (!a.simulated_effects().empty()) return everything();
      result.insert(a.action());
    }
  }
  return result;
}

double HFF::operator()(const SearchState& state) {
  unsigned long first = stamp_ + 1;
  double h = evaluate_in_passes(state, false);
  if (h == 0.0 || h == -1.0) return h;
  return relaxed_plan_size(first);
}

// ---------------------------------------------------------------------------
// All-values evaluator

namespace {

bool is_number_pair_integer(model::ExpressionFactory& f, Node* a, Node* b) {
  return f.is_integer_constant(a) && f.is_integer_constant(b);
}

rational number(model::ExpressionFactory& f, Node* v) {
  if (f.is_rational_constant(v)) return f.get_rational_constant(v);
  return rational(f.get_integer_constant(v));
}

[[noreturn]] void reject(const char* text) {
  throw InvalidParameterError(text);
}

}  // namespace

model::ExpressionFactory& AllValuesEvaluator::factory() const {
  return env_.expression_factory();
}

template <class Op>
ValueSet AllValuesEvaluator::pairwise(Node* e, bool boolean, Op op) const {
  const ValueSet& a = memoized_value(e->child(0));
  const ValueSet& b = memoized_value(e->child(1));
  ValueSet out;
  for (Node* x : a)
    for (Node* y : b) {
      out.insert(op(x, y));
      if (boolean && out.size() == 2) return out;
    }
  return out;
}

ValueSet AllValuesEvaluator::walk_and(Node* e) const {
  model::ExpressionFactory& f = factory();
  if (e->arity() == 0) return {f.make_boolean_constant(true)};
  bool all_true = true;
  for (Node* c : *e) {
    bool some_true = false;
    for (Node* v : memoized_value(c)) {
      bool b = f.get_boolean_constant(v);
      some_true = some_true || b;
      all_true = all_true && b;
    }
    if (!some_true) return {f.make_boolean_constant(false)};
  }
  if (all_true) return {f.make_boolean_constant(true)};
  return {f.make_boolean_constant(true), f.make_boolean_constant(false)};
}

ValueSet AllValuesEvaluator::walk_or(Node* e) const {
  model::ExpressionFactory& f = factory();
  if (e->arity() == 0) return {f.make_boolean_constant(false)};
  bool any_true = false;
  for (Node* c : *e) {
    bool all_true = true;
    for (Node* v : memoized_value(c)) {
      bool b = f.get_boolean_constant(v);
      all_true = all_true && b;
      any_true = any_true || b;
    }
    if (all_true) return {f.make_boolean_constant(true)};
  }
  if (!any_true) return {f.make_boolean_constant(false)};
  return {f.make_boolean_constant(true), f.make_boolean_constant(false)};
}

ValueSet AllValuesEvaluator::walk_not(Node* e) const {
  model::ExpressionFactory& f = factory();
  Node* t = f.make_boolean_constant(true);
  ValueSet out;
  for (Node* v : memoized_value(e->child(0))) {
    out.insert(v == t ? f.make_boolean_constant(false) : t);
    if (out.size() == 2) break;
  }
  return out;
}

ValueSet AllValuesEvaluator::walk_imply(Node* e) const {
  model::ExpressionFactory& f = factory();
  Node* t = f.make_boolean_constant(true);
  Node* fl = f.make_boolean_constant(false);
  return pairwise(e, true,
                  [&](Node* a, Node* b) { return a == t && b != t ? fl : t; });
}

ValueSet AllValuesEvaluator::walk_iff(Node* e) const {
  model::ExpressionFactory& f = factory();
  return pairwise(e, true, [&](Node* a, Node* b) {
    return f.make_boolean_constant(a == b);
  });
}

ValueSet AllValuesEvaluator::walk_equals(Node* e) const {
  model::ExpressionFactory& f = factory();
  return pairwise(e, true, [&](Node* a, Node* b) {
    if (a == b) return f.make_boolean_constant(true);
    bool mixed = (f.is_integer_constant(a) && f.is_rational_constant(b)) ||
                 (f.is_rational_constant(a) && f.is_integer_constant(b));
    if (mixed) return f.make_boolean_constant(number(f, a) == number(f, b));
    return f.make_boolean_constant(false);
  });
}

#define VESKO_COMPARISON(name, op)                                        \
  ValueSet AllValuesEvaluator::name(Node* e) const {                      \
    model::ExpressionFactory& f = factory();                              \
    return pairwise(e, true, [&](Node* a, Node* b) {                      \
      if (is_number_pair_integer(f, a, b))                                \
        return f.make_boolean_constant(f.get_integer_constant(a)          \
                                           op f.get_integer_constant(b)); \
      return f.make_boolean_constant(number(f, a) op number(f, b));       \
    });                                                                   \
  }
VESKO_COMPARISON(walk_lt, <)
VESKO_COMPARISON(walk_le, <=)
VESKO_COMPARISON(walk_gt, >)
VESKO_COMPARISON(walk_ge, >=)
#undef VESKO_COMPARISON

namespace {

Node* arithmetic(model::ExpressionFactory& f, Node* a, Node* b, char op) {
  if (is_number_pair_integer(f, a, b)) {
    const integer& x = f.get_integer_constant(a);
    const integer& y = f.get_integer_constant(b);
    switch (op) {
      case '+':
        return f.make_integer_constant(x + y);
      case '-':
        return f.make_integer_constant(x - y);
      case '*':
        return f.make_integer_constant(x * y);
      default:
        return f.make_integer_constant(x / y);
    }
  }
  rational x = number(f, a), y = number(f, b);
  switch (op) {
    case '+':
      return f.make_rational_constant(x + y);
    case '-':
      return f.make_rational_constant(x - y);
    case '*':
      return f.make_rational_constant(x * y);
    default:
      return f.make_rational_constant(x / y);
  }
}

}  // namespace

ValueSet AllValuesEvaluator::walk_minus(Node* e) const {
  model::ExpressionFactory& f = factory();
  return pairwise(e, false,
                  [&](Node* a, Node* b) { return arithmetic(f, a, b, '-'); });
}

ValueSet AllValuesEvaluator::walk_div(Node* e) const {
  model::ExpressionFactory& f = factory();
  return pairwise(e, false,
                  [&](Node* a, Node* b) { return arithmetic(f, a, b, '/'); });
}

ValueSet AllValuesEvaluator::walk_plus(Node* e) const {
  model::ExpressionFactory& f = factory();
  ValueSet running{f.make_integer_constant(integer(0))};
  for (Node* c : *e) {
    ValueSet next;
    for (Node* r : running)
      for (Node* s : memoized_value(c)) next.insert(arithmetic(f, r, s, '+'));
    running = std::move(next);
  }
  return running;
}

ValueSet AllValuesEvaluator::walk_times(Node* e) const {
  model::ExpressionFactory& f = factory();
  ValueSet running{f.make_integer_constant(integer(1))};
  for (Node* c : *e) {
    ValueSet next;
    for (Node* r : running)
      for (Node* s : memoized_value(c)) next.insert(arithmetic(f, r, s, '*'));
    running = std::move(next);
  }
  return running;
}

ValueSet AllValuesEvaluator::walk_sqrt(Node* e) const {
  model::ExpressionFactory& f = factory();
  unsigned long digits =
      static_cast<unsigned long>(f.get_integer_constant(e->child(1)));
  ValueSet out;
  for (Node* v : memoized_value(e->child(0))) {
    double root = std::sqrt(static_cast<double>(number(f, v)));
    out.insert(f.make_rational_constant(round(rational(root), digits)));
  }
  return out;
}

ValueSet AllValuesEvaluator::walk_fluent_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(e);
  if (e->arity() == 0) {
    auto it = assignments_.find(e);
    if (it == assignments_.end())
      throw InvalidParameterError("Missing value for fluent: ")
          << fluent->name();
    return it->second;
  }
  std::vector<ValueSet> args;
  for (std::size_t i = 0; i < e->arity(); ++i) {
    args.push_back(memoized_value(e->child(i)));
    prune_impossible_values(f, args.back(), fluent->parameters()[i]->type());
  }
  ValueSet out;
  for (const auto& tuple : cartesian_product(args)) {
    Node* g = f.make_fluent_reference(fluent, tuple);
    auto it = assignments_.find(g);
    if (it == assignments_.end())
      throw InvalidParameterError("Missing value for fluent function: ")
          << print_expression(g);
    out.insert(it->second.begin(), it->second.end());
  }
  return out;
}

ValueSet AllValuesEvaluator::walk_constant_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  std::shared_ptr<model::ConstantImpl> constant =
      f.get_constant_from_reference(e);
  std::shared_ptr<model::FunctionValueImpl> table = constant->value();
  auto unknown = [&]() {
    return InvalidParameterError("Unknown value for constant: ")
           << constant->name();
  };
  if (table == nullptr) throw unknown();
  if (e->arity() == 0) {
    Node* d = table->default_value();
    if (d == nullptr) throw unknown();
    return {d};
  }
  std::vector<ValueSet> args;
  for (std::size_t i = 0; i < e->arity(); ++i) {
    args.push_back(memoized_value(e->child(i)));
    prune_impossible_values(f, args.back(), constant->parameters()[i]->type());
  }
  ValueSet out;
  for (const auto& tuple : cartesian_product(args)) {
    Node* v = table->assignment(tuple);
    if (v == nullptr) v = table->default_value();
    if (v == nullptr) throw unknown();
    out.insert(v);
  }
  return out;
}

#define VESKO_REJECT(name, text) \
  ValueSet AllValuesEvaluator::name(Node*) const { reject(text); }
VESKO_REJECT(walk_in, "Trying to evaluate a set in expression")
VESKO_REJECT(walk_subset, "Trying to evaluate a set subset expression")
VESKO_REJECT(walk_union, "Trying to evaluate a set union expression")
VESKO_REJECT(walk_intersection,
             "Trying to evaluate a set intersection expression")
VESKO_REJECT(walk_difference, "Trying to evaluate a set difference expression")
VESKO_REJECT(walk_assign, "Trying to evaluate an assign expression")
VESKO_REJECT(walk_increase, "Trying to evaluate an increase expression")
VESKO_REJECT(walk_decrease, "Trying to evaluate an decrease expression")
VESKO_REJECT(walk_in_assign, "Trying to evaluate an in-assign expression")
VESKO_REJECT(walk_interval, "Trying to evaluate an interval expression")
VESKO_REJECT(walk_temporal_expression,
             "Trying to evaluate a temporal expression")
VESKO_REJECT(walk_start, "Trying to evaluate a start expression")
VESKO_REJECT(walk_end, "Trying to evaluate an end expression")
VESKO_REJECT(walk_duration, "Trying to evaluate a duration expression")
VESKO_REJECT(walk_time, "Trying to evaluate a #t expression")
VESKO_REJECT(walk_set_constant, "Trying to evaluate a set constant expression")
VESKO_REJECT(walk_dot, "Trying to evaluate a dot expression")
VESKO_REJECT(walk_forall, "Trying to evaluate a forall expression")
VESKO_REJECT(walk_unresolved_symbol,
             "Trying to evaluate an unresolved symbol expression")
VESKO_REJECT(walk_parameter_reference,
             "Trying to evaluate a parameter reference")
VESKO_REJECT(walk_label_reference, "Trying to evaluate a label expression")
VESKO_REJECT(walk_contains, "Trying to evaluate a contains expression")
VESKO_REJECT(walk_action_status_is,
             "Trying to evaluate an action status is expression")
#undef VESKO_REJECT

void prune_impossible_values(model::ExpressionFactory& f, ValueSet& set,
                             const std::shared_ptr<model::TypeBase>& type) {
  if (!type->is_integer() && !type->is_rational()) return;
  for (auto it = set.begin(); it != set.end();) {
    if (check_domain(f, *it, type))
      ++it;
    else
      it = set.erase(it);
  }
}

// ---------------------------------------------------------------------------
// Max heuristic

HMax::HMax(Environment& env, const Interpretation& interpretation,
           const std::vector<Node*>& goals,
           const std::vector<ClassicalAction>& actions)
    : Heuristic(env),
      interpretation_(interpretation),
      goals_(goals),
      actions_(actions) {}

bool HMax::can_be_true(AllValuesEvaluator& evaluator, Node* e) const {
  const ValueSet& s = evaluator(e);
  if (s.size() > 1) return true;
  return s.count(env_.expression_factory().make_boolean_constant(true)) != 0;
}

bool HMax::can_be_true(AllValuesEvaluator& evaluator,
                       const std::vector<Node*>& es) const {
  for (Node* e : es)
    if (!can_be_true(evaluator, e)) return false;
  return true;
}

unsigned long HMax::get_num_assignments(const RelaxedValues& values) const {
  unsigned long n = 0;
  for (const auto& [k, s] : values) n += s.size();
  return n;
}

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

void HMax::apply_relaxed(ClassicalAction& action, AllValuesEvaluator& evaluator,
                         RelaxedValues& target, bool self_as_any,
                         bool stored_targets) {
  model::ExpressionFactory& f = env_.expression_factory();
  if (!can_be_true(evaluator, action.condition())) return;
  for (const auto& [key, e] : action.effects()) {
    if (self_as_any && e->value == key) {
      add_any_value(f, action, key, target);
      continue;
    }
    ValueSet values = evaluator(e->value);
    prune_impossible_values(f, values, e->fluent->type());
    if (!e->fluent->has_parameters() || stored_targets) {
      Node* ref = e->fluent->has_parameters()
                      ? key
                      : f.make_fluent_reference(e->fluent, {});
      target[ref].insert(values.begin(), values.end());
      continue;
    }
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

RelaxedValues HMax::assignments(const SearchState& state) {
  RelaxedValues r = initial_assignments(state);
  unsigned long previous = state.assignments().size();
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

void HMax::index_dense(const SearchState& state) {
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
}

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

double HMax::operator()(const SearchState& state) {
  if (goals_.empty()) return 0.0;
  if (dense_ == Dense::kUnknown) index_dense(state);
  if (dense_ == Dense::kNo) return layers_of_value_sets(state);
  dense_layers_.start();
  if (!dense_initial(state)) return layers_of_value_sets(state);
  unsigned long previous = state.assignments().size();
  if (previous == 0) return -1.0;
  unsigned long count = dense_layers_.values();
  double h = 0.0;
  while (true) {
    bool goals = true;
    for (int g : goal_terms_) goals = goals && dense_layers_.can_be_true(g);
    if (goals) return h;
    count += dense_layers_.step();
    h += 1.0;
    if (count == previous) return -1.0;
    if (h >= kMaxPasses || count > kMaxValues) return h;
    previous = count;
  }
}

// ---------------------------------------------------------------------------
// Dense boolean layers

int BooleanLayers::reference_id(Node* r) {
  return reference_ids_.emplace(r, static_cast<int>(reference_ids_.size()))
      .first->second;
}

int BooleanLayers::initial_id(Node* r) const {
  auto it = reference_ids_.find(r);
  if (it == reference_ids_.end() ||
      static_cast<std::size_t>(it->second) >= initial_references_)
    return -1;
  return it->second;
}

int BooleanLayers::term(Node* e) {
  model::ExpressionFactory& f = *factory_;
  auto add = [&](Term t) {
    terms_.push_back(t);
    return static_cast<int>(terms_.size() - 1);
  };
  if (e == f.make_boolean_constant(true))
    return add(Term{Op::kConstant, kCanBeTrue, 0, 0});
  if (e == f.make_boolean_constant(false))
    return add(Term{Op::kConstant, kCanBeFalse, 0, 0});
  if (f.is_fluent_reference(e)) {
    const int id = initial_id(e);
    return id < 0 ? -1 : add(Term{Op::kReference, 0, id, 0});
  }
  const bool is_not = f.is_not(e), is_and = f.is_and(e), is_or = f.is_or(e);
  if (!is_not && !is_and && !is_or) return -1;
  std::vector<int> operands;
  for (Node* c : *e) {
    const int t = term(c);
    if (t < 0) return -1;
    operands.push_back(t);
  }
  if (is_not) return add(Term{Op::kNot, 0, operands.at(0), 1});
  const int first = static_cast<int>(operands_.size());
  operands_.insert(operands_.end(), operands.begin(), operands.end());
  return add(Term{is_and ? Op::kAnd : Op::kOr, 0, first,
                  static_cast<int>(operands.size())});
}

// The value sets of AllValuesEvaluator, as bits.
unsigned char BooleanLayers::bits(int term) const {
  const Term& t = terms_[term];
  switch (t.op) {
    case Op::kConstant:
      return t.bits;
    case Op::kReference:
      return bits_[t.arg];
    case Op::kNot: {
      const unsigned char b = bits(t.arg);
      return static_cast<unsigned char>(((b & kCanBeTrue) ? kCanBeFalse : 0) |
                                        ((b & kCanBeFalse) ? kCanBeTrue : 0));
    }
    case Op::kAnd: {
      if (t.count == 0) return kCanBeTrue;
      bool all_true = true;
      for (int i = 0; i < t.count; ++i) {
        const unsigned char b = bits(operands_[t.arg + i]);
        if (!(b & kCanBeTrue)) return kCanBeFalse;
        all_true = all_true && !(b & kCanBeFalse);
      }
      return all_true ? kCanBeTrue : kCanBeTrue | kCanBeFalse;
    }
    case Op::kOr: {
      if (t.count == 0) return kCanBeFalse;
      bool any_true = false;
      for (int i = 0; i < t.count; ++i) {
        const unsigned char b = bits(operands_[t.arg + i]);
        if (b == kCanBeTrue) return kCanBeTrue;
        any_true = any_true || (b & kCanBeTrue);
      }
      return any_true ? kCanBeTrue | kCanBeFalse : kCanBeFalse;
    }
  }
  return 0;
}

bool BooleanLayers::build(model::ExpressionFactory& f,
                          const std::vector<Node*>& initial,
                          std::vector<ClassicalAction>& actions, bool any_self,
                          bool stored_targets) {
  factory_ = &f;
  for (Node* r : initial) {
    if (!f.is_fluent_reference(r) ||
        !f.get_fluent_from_reference(r)->type()->is_boolean() ||
        !std::all_of(r->begin(), r->end(),
                     [&](Node* a) { return f.is_instance_reference(a); }))
      return false;
    reference_id(r);
  }
  initial_references_ = reference_ids_.size();
  effect_start_.push_back(0);
  for (ClassicalAction& a : actions) {
    if (!a.simulated_effects().empty()) return false;
    condition_terms_.push_back(term(a.condition()));
    if (condition_terms_.back() < 0) return false;
    for (const auto& [key, e] : a.effects()) {
      if (!e->fluent->type()->is_boolean()) return false;
      for (Node* arg : e->arguments)
        if (!f.is_instance_reference(arg)) return false;
      // The targets of HMax's rule.
      const bool any = any_self && e->value == key;
      Node* target = any || (stored_targets && e->fluent->has_parameters())
                         ? key
                         : f.make_fluent_reference(e->fluent, e->arguments);
      Effect out{reference_id(target), -1, 0};
      if (any) {
        for (Node* p : a.predicates_added(true)) {
          if (p == key)
            out.any_bits |= kCanBeTrue;
          else if (f.is_not(p) && p->child(0) == key)
            out.any_bits |= kCanBeFalse;
          else if (f.is_equals(p) && p->child(0) == key)
            return false;
        }
      } else {
        out.value = term(e->value);
        if (out.value < 0) return false;
      }
      effects_.push_back(out);
    }
    effect_start_.push_back(effects_.size());
  }
  const std::size_t references = reference_ids_.size();
  std::vector<std::vector<int>> readers(references);
  std::vector<int> stack;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    stack.assign(1, condition_terms_[i]);
    for (std::size_t k = effect_start_[i]; k < effect_start_[i + 1]; ++k)
      if (effects_[k].value >= 0) stack.push_back(effects_[k].value);
    while (!stack.empty()) {
      const Term& t = terms_[stack.back()];
      stack.pop_back();
      if (t.op == Op::kReference) {
        auto& list = readers[t.arg];
        if (list.empty() || list.back() != static_cast<int>(i))
          list.push_back(static_cast<int>(i));
      } else if (t.op == Op::kNot) {
        stack.push_back(t.arg);
      } else if (t.op != Op::kConstant) {
        for (int k = 0; k < t.count; ++k) stack.push_back(operands_[t.arg + k]);
      }
    }
  }
  reader_start_.assign(1, 0);
  for (const auto& list : readers) {
    readers_.insert(readers_.end(), list.begin(), list.end());
    reader_start_.push_back(readers_.size());
  }
  bits_.assign(references, 0);
  next_bits_.assign(references, 0);
  dirty_.assign(actions.size(), 0);
  candidate_stamp_.assign(actions.size(), 0);
  candidate_since_.assign(actions.size(), 0);
  return true;
}

void BooleanLayers::restart() {
  std::fill(bits_.begin(), bits_.end(), 0);
  dirty_list_.clear();
  for (std::size_t i = 0; i < condition_terms_.size(); ++i)
    dirty_list_.push_back(static_cast<int>(i));
  layer_ = 0;
  ++run_;
}

bool BooleanLayers::start(const RelaxedValues& initial, unsigned long& count) {
  Node* t = factory_->make_boolean_constant(true);
  Node* fl = factory_->make_boolean_constant(false);
  if (initial.size() != initial_references_) return false;
  restart();
  count = 0;
  for (const auto& [r, values] : initial) {
    const int id = initial_id(r);
    if (id < 0) return false;
    for (Node* v : values) {
      if (v != t && v != fl) return false;
      bits_[id] |= v == t ? kCanBeTrue : kCanBeFalse;
    }
    count += values.size();
  }
  return true;
}

bool BooleanLayers::start(const ValueMap& initial, unsigned long& count) {
  Node* t = factory_->make_boolean_constant(true);
  Node* fl = factory_->make_boolean_constant(false);
  if (initial.size() != initial_references_) return false;
  restart();
  for (const auto& [r, v] : initial) {
    const int id = initial_id(r);
    if (id < 0 || (v != t && v != fl)) return false;
    bits_[id] = v == t ? kCanBeTrue : kCanBeFalse;
  }
  count = initial.size();
  return true;
}

unsigned long BooleanLayers::values() const {
  unsigned long n = 0;
  for (unsigned char b : bits_)
    n += (b & kCanBeTrue ? 1 : 0) + (b & kCanBeFalse ? 1 : 0);
  return n;
}

unsigned long BooleanLayers::step() {
  targets_.clear();
  for (int a : dirty_list_) {
    dirty_[a] = 0;
    if (!can_be_true(condition_terms_[a])) continue;
    if (candidate_stamp_[a] != run_) {
      candidate_stamp_[a] = run_;
      candidate_since_[a] = layer_;
    }
    for (std::size_t k = effect_start_[a]; k < effect_start_[a + 1]; ++k) {
      const Effect& e = effects_[k];
      const unsigned char b = e.value < 0 ? e.any_bits : bits(e.value);
      const unsigned char held = bits_[e.target] | next_bits_[e.target];
      if ((held | b) == held) continue;
      if (next_bits_[e.target] == 0) targets_.push_back(e.target);
      next_bits_[e.target] |= b;
    }
  }
  unsigned long gained = 0;
  next_dirty_.clear();
  for (int r : targets_) {
    const unsigned char fresh = next_bits_[r] & ~bits_[r];
    next_bits_[r] = 0;
    gained += (fresh & kCanBeTrue ? 1 : 0) + (fresh & kCanBeFalse ? 1 : 0);
    bits_[r] |= fresh;
    for (std::size_t k = reader_start_[r]; k < reader_start_[r + 1]; ++k)
      if (!dirty_[readers_[k]]) {
        dirty_[readers_[k]] = 1;
        next_dirty_.push_back(readers_[k]);
      }
  }
  dirty_list_.swap(next_dirty_);
  ++layer_;
  return gained;
}

double HMax::layers_of_value_sets(const SearchState& state) {
  if (goals_.empty()) return 0.0;
  RelaxedValues c = initial_assignments(state);
  unsigned long previous = state.assignments().size();
  if (previous == 0) return -1.0;
  model::ExpressionFactory& f = env_.expression_factory();
  if (reads_.size() != actions_.size()) index_reads();
  double h = 0.0;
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

// ---------------------------------------------------------------------------
// Landmark heuristic

HLandmarks::HLandmarks(Environment& env, const Interpretation& interpretation,
                       const Dnf& goals,
                       const std::vector<ClassicalAction>& actions)
    : Heuristic(env),
      interpretation_(interpretation),
      goals_(goals),
      actions_(actions) {}

bool HLandmarks::can_be_true(AllValuesEvaluator& evaluator, Node* e) const {
  const ValueSet& s = evaluator(e);
  if (s.size() > 1) return true;
  return s.count(env_.expression_factory().make_boolean_constant(true)) != 0;
}

bool HLandmarks::can_be_true(AllValuesEvaluator& evaluator,
                             const Dnf& dnf) const {
  for (const auto& conjunction : dnf) {
    bool all = true;
    for (Node* l : conjunction)
      if (!can_be_true(evaluator, l)) {
        all = false;
        break;
      }
    if (all) return true;
  }
  return false;
}

ValueMap HLandmarks::fluents_value(const SearchState& state) const {
  ValueMap out;
  for (const auto& [fluent, slot] : interpretation_)
    out[fluent] = state.value(slot);
  return out;
}

unsigned long HLandmarks::get_num_assignments(
    const RelaxedValues& values) const {
  unsigned long n = 0;
  for (const auto& [k, s] : values) n += s.size();
  return n;
}

std::vector<Node*> HLandmarks::landmarks_from_dnf(const Dnf& dnf) const {
  std::vector<std::vector<Node*>> columns;
  for (const auto& conjunction : dnf) {
    std::size_t i = 0;
    for (Node* l : conjunction) {
      if (columns.size() <= i)
        columns.push_back({l});
      else if (std::find(columns[i].begin(), columns[i].end(), l) ==
               columns[i].end())
        columns[i].push_back(l);
      ++i;
    }
  }
  std::vector<Node*> out;
  for (auto& column : columns)
    out.push_back(column.size() == 1
                      ? column[0]
                      : env_.expression_factory().make_or(column));
  return out;
}

std::vector<ClassicalAction> HLandmarks::first_achievers(
    Node* l, const ValueMap& values) {
  std::vector<ClassicalAction> result;
  if (dense_first_achievers(l, values, result)) return result;
  return first_achievers_by_value_sets(l, values);
}

bool HLandmarks::dense_first_achievers(Node* l, const ValueMap& values,
                                       std::vector<ClassicalAction>& result) {
  model::ExpressionFactory& f = env_.expression_factory();
  if (dense_ == Dense::kNo || values.empty()) return false;
  if (dense_ == Dense::kUnknown) {
    std::vector<Node*> references;
    for (const auto& [r, v] : values) references.push_back(r);
    dense_ = dense_layers_.build(f, references, actions_, false, true)
                 ? Dense::kYes
                 : Dense::kNo;
    if (dense_ == Dense::kNo) return false;
  }
  auto term = [&](Node* e) {
    auto it = landmark_terms_.find(e);
    if (it == landmark_terms_.end())
      it = landmark_terms_.emplace(e, dense_layers_.term(e)).first;
    return it->second;
  };
  const int goal = term(l);
  if (goal < 0) return false;
  for (Node* m : landmarks_)
    if (term(m) < 0) return false;
  unsigned long count = 0;
  if (!dense_layers_.start(values, count)) return false;
  unsigned long previous = values.size();
  for (unsigned long pass = 0; pass < HMax::kMaxPasses; ++pass) {
    if (dense_layers_.can_be_true(goal)) {
      // The candidates of the pass before: the actions whose condition
      // could be true then.
      const int before = static_cast<int>(pass) - 1;
      for (std::size_t i = 0; i < actions_.size(); ++i) {
        const int since = dense_layers_.candidate_since(i);
        if (since < 0 || since > before) continue;
        auto& added = actions_[i].predicates_added(true);
        bool adds = added.count(l) != 0;
        if (!adds && f.is_or(l))
          for (Node* op : *l) adds = adds || added.count(op) != 0;
        if (adds) result.push_back(actions_[i]);
      }
      break;
    }
    count += dense_layers_.step();
    if (count == previous || count > HMax::kMaxValues) break;
    previous = count;
  }
  for (Node* m : landmarks_)
    if (!dense_layers_.can_be_true(term(m))) orderings_.insert({l, m});
  return true;
}

std::vector<ClassicalAction> HLandmarks::first_achievers_by_value_sets(
    Node* l, const ValueMap& values) {
  model::ExpressionFactory& f = env_.expression_factory();
  RelaxedValues c;
  for (const auto& [k, v] : values) c[k] = {v};
  unsigned long previous = values.size();
  std::vector<ClassicalAction> result;
  // The relaxed application of the max heuristic, with stored targets.
  HMax relax(env_, interpretation_, {}, {});
  if (!values.empty()) {
    std::vector<ClassicalAction*> candidates;
    for (unsigned long pass = 0; pass < HMax::kMaxPasses; ++pass) {
      AllValuesEvaluator evaluator(env_, c);
      if (can_be_true(evaluator, l)) {
        for (ClassicalAction* a : candidates) {
          auto& added = a->predicates_added(true);
          bool adds = added.count(l) != 0;
          if (!adds && f.is_or(l))
            for (Node* op : *l) adds = adds || added.count(op) != 0;
          if (adds) result.push_back(*a);
        }
        break;
      }
      candidates.clear();
      for (ClassicalAction& a : actions_)
        if (can_be_true(evaluator, a.condition())) candidates.push_back(&a);
      RelaxedValues n;
      for (ClassicalAction* a : candidates)
        relax.apply_relaxed(*a, evaluator, n, false, true);
      for (auto& [k, s] : n) c[k].insert(s.begin(), s.end());
      unsigned long count = get_num_assignments(c);
      if (count == previous || count > HMax::kMaxValues) break;
      previous = count;
    }
  }
  AllValuesEvaluator evaluator(env_, c);
  Node* t = f.make_boolean_constant(true);
  for (Node* m : landmarks_)
    if (evaluator(m).count(t) == 0) orderings_.insert({l, m});
  return result;
}

namespace {

bool has_operand(Node* o, Node* x) {
  return std::find(o->begin(), o->end(), x) != o->end();
}

bool share_operand(Node* a, Node* b) {
  for (Node* x : *a)
    if (has_operand(b, x)) return true;
  return false;
}

}  // namespace

void HLandmarks::initialize(ValueMap& values) {
  indexed_ = static_cast<std::size_t>(-1);
  model::ExpressionFactory& f = env_.expression_factory();
  ExpressionEvaluatorFromMap evaluator(env_, values);
  Node* fl = f.make_boolean_constant(false);
  std::deque<Node*> queue;
  for (Node* g : landmarks_from_dnf(goals_)) {
    goal_landmarks_.push_back(g);
    queue.push_back(g);
    landmarks_.insert(g);
  }
  while (!queue.empty()) {
    Node* l = queue.front();
    queue.pop_front();
    if (evaluator(l) != fl) continue;
    std::vector<ClassicalAction> achievers = first_achievers(l, values);
    Dnf d;
    for (const ClassicalAction& a : achievers)
      d.insert(d.end(), a.dnf_condition().begin(), a.dnf_condition().end());
    for (Node* n : landmarks_from_dnf(d)) {
      if (evaluator(n) != fl) continue;
      bool fresh = true, dropped = false;
      std::vector<Node*> removed;
      for (Node* m : landmarks_) {
        if (m == n) fresh = false;
        bool n_or = f.is_or(n), m_or = f.is_or(m);
        if ((n_or && m_or && share_operand(n, m)) ||
            (n_or && !m_or && has_operand(n, m))) {
          dropped = true;
          break;
        }
        if (!n_or && m_or && has_operand(m, n)) removed.push_back(m);
      }
      if (dropped) continue;
      for (Node* m : removed) {
        landmarks_.erase(m);
        for (Node* x : landmarks_) {
          orderings_.erase({x, m});
          orderings_.erase({m, x});
        }
      }
      if (fresh) {
        queue.push_back(n);
        landmarks_.insert(n);
      }
      orderings_.insert({n, l});
    }
  }
}

void HLandmarks::index_orderings() {
  predecessors_.clear();
  successors_.clear();
  for (const auto& [x, y] : orderings_) {
    predecessors_[y].push_back(x);
    successors_[x].push_back(y);
  }
  goal_landmark_set_.clear();
  goal_landmark_set_.insert(goal_landmarks_.begin(), goal_landmarks_.end());
  indexed_ = orderings_.size();
}

double HLandmarks::operator()(const SearchState& state) {
  model::ExpressionFactory& f = env_.expression_factory();
  if (indexed_ != orderings_.size()) index_orderings();
  static const std::vector<Node*> none;
  auto listed = [](const auto& index, Node* m) -> const std::vector<Node*>& {
    auto it = index.find(m);
    return it == index.end() ? none : it->second;
  };
  ValueMap values = fluents_value(state);
  ExpressionEvaluatorFromMap evaluator(env_, values);
  Node* t = f.make_boolean_constant(true);
  Node* fl = f.make_boolean_constant(false);
  // With one value per reference the dense terms give the exact truth.
  unsigned long count = 0;
  bool dense = dense_ == Dense::kYes && dense_layers_.start(values, count);
  for (auto it = landmarks_.begin(); dense && it != landmarks_.end(); ++it)
    dense = landmark_terms_.count(*it) && landmark_terms_.at(*it) >= 0;
  auto holds = [&](Node* m) {
    return dense ? dense_layers_.can_be_true(landmark_terms_.at(m))
                 : evaluator(m) == t;
  };
  auto fails = [&](Node* m) {
    return dense ? !dense_layers_.can_be_true(landmark_terms_.at(m))
                 : evaluator(m) == fl;
  };
  std::set<Node*> reached;
  if (is_initial_state(state)) {
    for (Node* m : landmarks_)
      if (holds(m) && listed(predecessors_, m).empty()) reached.insert(m);
  } else {
    const std::set<Node*>& parent = parent_reached(state);
    reached = parent;
    for (Node* m : landmarks_) {
      if (!holds(m)) continue;
      bool ready = true;
      for (Node* x : listed(predecessors_, m))
        ready = ready && parent.count(x) != 0;
      if (ready) reached.insert(m);
    }
  }
  set_reached(state, reached);
  std::size_t missing = 0;
  for (Node* m : landmarks_)
    if (!reached.count(m)) ++missing;
  for (Node* x : reached) {
    if (!fails(x)) continue;
    bool needed = goal_landmark_set_.count(x) != 0;
    for (Node* b : listed(successors_, x)) needed = needed || !reached.count(b);
    if (needed) ++missing;
  }
  return static_cast<double>(missing);
}

}  // namespace vesko
