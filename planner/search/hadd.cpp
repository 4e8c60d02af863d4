#include "planner/search/hadd.h"

#include <time.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>

#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/fluent.h"
#include "planner/model/simulated_effect.h"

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

HAdd::HAdd(Environment& env, const Interpretation& interpretation,
           Dnf goals, std::vector<ClassicalAction> actions)
    : Heuristic(env),
      goals_(std::move(goals)),
      interpretation_(interpretation),
      actions_(std::move(actions)) {
  model::ExpressionFactory& f = env_.expression_factory();
  true_ = f.make_boolean_constant(true);
  false_ = f.make_boolean_constant(false);
  true_id_ = fact_id(true_);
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
      const int fact = fact_id(p);
      if (last_filed_[fact] == static_cast<int>(i)) return;
      last_filed_[fact] = static_cast<int>(i);
      filed_.emplace_back(fact, static_cast<int>(i));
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
  adds_at_.assign(actions_.size(), AddRange{0, -1});
}

void HAdd::index_disjuncts() {
  const std::size_t facts = fact_nodes_.size();
  const std::size_t disjuncts = disjunct_start_.size() - 1;
  fact_disjunct_start_.assign(facts + 1, 0);
  for (int p : condition_facts_) ++fact_disjunct_start_[p + 1];
  for (std::size_t p = 0; p < facts; ++p)
    fact_disjunct_start_[p + 1] += fact_disjunct_start_[p];
  fact_disjunct_.resize(condition_facts_.size());
  std::vector<std::uint32_t> next(fact_disjunct_start_.begin(),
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
  zero_seeds_.assign((facts + 63) / 64, 0);
  deviating_.assign(facts, 0);
  indexed_ = true;
}

void HAdd::index_relevant_adds(std::size_t action) {
  const std::size_t at = relevant_pool_.size();
  relevant_pool_.push_back(0);
  const std::size_t indexed = relevant_fact_.size();
  const auto [first, last] = added_ids(action);
  for (const int* p = first; p != last; ++p)
    if (static_cast<std::size_t>(*p) < indexed && relevant_fact_[*p])
      relevant_pool_.push_back(*p);
  const auto count = static_cast<std::int32_t>(relevant_pool_.size() - at - 1);
  relevant_pool_[at] = count;
  relevant_[action] = AddRange{static_cast<std::uint32_t>(at + 1), count};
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
  const auto node = static_cast<std::size_t>(p->id());
  if (node < fact_by_node_.size() && fact_by_node_[node] >= 0)
    return fact_by_node_[node];
  // With room for an eighth more nodes: facts made one by one, each a new
  // node, would otherwise grow it once each.
  if (node >= fact_by_node_.size()) {
    const std::size_t nodes =
        std::max(node + 1, env_.expression_factory().node_count());
    fact_by_node_.resize(nodes + nodes / 8, -1);
  }
  const int id = static_cast<int>(fact_nodes_.size());
  fact_by_node_[node] = id;
  fact_nodes_.push_back(p);
  last_filed_.push_back(-1);
  costs_.push_back(-1.0);
  support_action_.push_back(0);
  support_disjunct_.push_back(0);
  support_stamp_.push_back(0);
  return id;
}

void HAdd::number_added(std::size_t action) {
  // Numbered in the order of the action's set of added facts.
  static thread_local std::vector<Node*> added;
  actions_[action].added_facts(false, added);
  const std::size_t at = adds_pool_.size();
  for (Node* p : added) adds_pool_.push_back(fact_id(p));
  adds_at_[action] = AddRange{static_cast<std::uint32_t>(at),
                              static_cast<std::int32_t>(added.size())};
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
  // Over ground references, whose arguments are values, the walk is spared.
  if (f.is_ground_reference(p) ||
      (f.is_not(p) && f.is_ground_reference(p->child(0))) ||
      (f.is_equals(p) && f.is_ground_reference(p->child(0)) &&
       f.is_instance_reference(p->child(1))))
    return true;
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
  if (v == true_) {
    if (s.holds < 0) s.holds = fact_id(s.fluent);
    return s.holds;
  }
  if (v == false_) {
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

void HAdd::seed_slots(const SearchState& state) {
  const std::size_t size = state.size();
  if (slot_seeds_valid_ && size > 0 && seeds_state_.size() == size) {
    // Only the slots whose values changed can give other facts; a fact
    // met for the first time is at one of them, so the facts are numbered
    // in the same order as slot by slot.
    seeds_changed_.clear();
    state.each_changed_slot(seeds_state_, [&](std::size_t i, Node*) {
      if (slot_at_[i] >= 0) seeds_changed_.push_back(slot_at_[i]);
      return true;
    });
    std::sort(seeds_changed_.begin(), seeds_changed_.end());
    slot_seeds_valid_ = false;
    bool kept = true;
    for (int i : seeds_changed_) {
      const int p = value_fact(slots_[i], state.value(slots_[i].index));
      // A slot of numbers has no fact: the places of the others move.
      if ((p < 0) != (seed_at_[i] < 0)) {
        kept = false;
        break;
      }
      if (p >= 0) slot_seeds_[seed_at_[i]] = p;
    }
    if (kept) {
      seeds_state_ = state;
      slot_seeds_valid_ = true;
      return;
    }
  }
  slot_seeds_valid_ = false;
  if (slot_at_.size() != size) {
    slot_at_.assign(size, -1);
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].index < size)
        slot_at_[slots_[i].index] = static_cast<int>(i);
  }
  slot_seeds_.clear();
  seed_at_.assign(slots_.size(), -1);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    Node* v = state.value(s.index);
    // Most values are Booleans whose facts are numbered already.
    int p = v == true_ ? s.holds : v == false_ ? s.fails : -1;
    if (p < 0) p = value_fact(s, v);
    if (p < 0) continue;
    seed_at_[i] = static_cast<int>(slot_seeds_.size());
    slot_seeds_.push_back(p);
  }
  seeds_state_ = state;
  slot_seeds_valid_ = true;
}

void HAdd::seed_costs(const SearchState& state,
                      ExpressionEvaluator& evaluator) {
  model::ExpressionFactory& f = env_.expression_factory();
  seed_slots(state);
  for (int p : slot_seeds_) costs_[p] = 0.0;
  changed_.insert(changed_.end(), slot_seeds_.begin(), slot_seeds_.end());
  for (std::size_t i = 0; i < complex_facts_.size(); ++i)
    seed(complex_ids_[i],
         f.get_boolean_constant(evaluator(complex_facts_[i])) ? 0.0 : 1.0);
}

void HAdd::seed_changes(const SearchState& state,
                        ExpressionEvaluator& evaluator) {
  model::ExpressionFactory& f = env_.expression_factory();
  const std::size_t size = state.size();
  if (last_values_.size() < size) {
    last_values_.resize(size, nullptr);
    slot_position_.assign(size, -1);
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].index < size)
        slot_position_[slots_[i].index] = static_cast<int>(i);
  }
  if (last_chunks_.size() < state.chunks()) last_chunks_.resize(state.chunks());
  // One pass over the chunks that are not the ones last seen finds the
  // slots that changed; they are reseeded in the order of slots_.
  changed_slots_.clear();
  const std::size_t n = std::min(size, last_values_.size());
  constexpr std::size_t kChunk = SearchState::kChunk;
  for (std::size_t c = 0; c * kChunk < n; ++c) {
    const SearchState::ChunkRef& chunk = state.chunk(c);
    if (chunk.same(last_chunks_[c])) continue;
    Node* const* values = chunk.values();
    const std::size_t first = c * kChunk;
    for (std::size_t k = first, end = std::min(n, first + kChunk); k < end;
         ++k)
      if (values[k - first] != last_values_[k] && slot_position_[k] >= 0)
        changed_slots_.push_back(slot_position_[k]);
    if (logging_) undo_chunks_.emplace_back(c, last_chunks_[c]);
    last_chunks_[c] = chunk;
  }
  std::sort(changed_slots_.begin(), changed_slots_.end());
  for (int i : changed_slots_) {
    Slot& slot = slots_[i];
    Node* v = state.value(slot.index);
    Node*& last = last_values_[slot.index];
    if (logging_) undo_values_.emplace_back(slot.index, last);
    const int now = value_fact(slot, v);
    if (last != nullptr) {
      const int before = value_fact(slot, last);
      if (before >= 0) reseed(before, kUnreached);
    }
    if (now >= 0) reseed(now, 0.0);
    last = v;
  }
  for (std::size_t i = 0; i < complex_facts_.size(); ++i)
    reseed(complex_ids_[i],
           f.get_boolean_constant(evaluator(complex_facts_[i])) ? 0.0 : 1.0);
}

void HAdd::set_initial(int p, double cost) {
  initial_[p] = cost;
  const std::uint64_t bit = std::uint64_t{1} << (p % 64);
  if (cost == 0.0)
    zero_seeds_[p / 64] |= bit;
  else
    zero_seeds_[p / 64] &= ~bit;
  if (based_ && !deviating_[p]) {
    deviating_[p] = 1;
    deviations_.push_back(p);
  }
}

void HAdd::reseed(int p, double cost) {
  if (static_cast<std::size_t>(p) >= seed_facts_ || initial_[p] == cost) return;
  if (logging_) undo_seeds_.emplace_back(p, initial_[p]);
  set_initial(p, cost);
  if (!repairing_) return;
  // A run of walks reads nothing of the repair: its records of the fact
  // catch up when it next runs.
  if (walk_run_) {
    if (lagging_.size() < seed_facts_) lagging_.resize(seed_facts_, 0);
    if (!lagging_[p]) {
      lagging_[p] = 1;
      lagging_facts_.push_back(p);
    }
    return;
  }
  rescan(p);
  queue_if_inconsistent(p);
}

void HAdd::catch_up_repair() {
  if (lagging_facts_.empty()) return;
  // What the anchor puts back leaves these records as they are now, which
  // is as the anchor has them.
  const bool logging = logging_;
  logging_ = false;
  for (int p : lagging_facts_) {
    lagging_[p] = 0;
    rescan(p);
    queue_if_inconsistent(p);
  }
  lagging_facts_.clear();
  logging_ = logging;
}

HAdd::CostTable HAdd::initial_predicates_cost(const SearchState& state,
                                              ExpressionEvaluator& evaluator) {
  if (!prepared_) prepare_seeding();
  std::fill(costs_.begin(), costs_.end(), -1.0);
  costs_listed_ = false;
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
  // Only the facts the last evaluation reached are put back to unreached,
  // unless it threw while seeding.
  if (costs_listed_)
    for (int p : written_) costs_[p] = -1.0;
  else
    std::fill(costs_.begin(), costs_.end(), -1.0);
  written_.clear();
  costs_listed_ = false;
  odd_seeds_ = false;
  changed_.clear();
  seed_costs(state, evaluator);
  written_.assign(changed_.begin(), changed_.end());
  costs_listed_ = true;
}

double HAdd::operator()(const SearchState& state, bool record) {
  if (record || repair_declined_) return evaluate_by_cost(state, record);
  if (goals_.empty()) return 0.0;
  if (trial_left_ == 0) {
    if (run_left_ > 0) {
      --run_left_;
      if (use_repair_) return watched_repair(state);
      walk_run_ = true;
      try {
        const double h = evaluate_by_cost(state, false);
        walk_run_ = false;
        return h;
      } catch (...) {
        walk_run_ = false;
        throw;
      }
    }
    trial_left_ = kTrial;
    repair_seconds_ = walk_seconds_ = 0;
  }
  const double start = thread_seconds();
  const double h = evaluate_by_repair(state);
  const double repaired = thread_seconds();
  // The walk of the same state starts from the repair's seeds.
  undo_next_ = false;
  evaluate_by_cost(state, false);
  const double walked = thread_seconds();
  if (trial_left_ <= kTrial - kWarmUp) {
    repair_seconds_ += repaired - start;
    walk_seconds_ += walked - repaired;
  }
  if (--trial_left_ == 0) {
    const bool repair_won = kMargin * repair_seconds_ <= walk_seconds_;
    run_ = repair_won == use_repair_ ? std::min(2 * run_, kLongestRun) : kRun;
    use_repair_ = repair_won;
    run_left_ = run_;
    run_evaluations_ = samples_ = 0;
    sampled_seconds_ = 0;
  }
  return h;
}

double HAdd::watched_repair(const SearchState& state) {
  if (++run_evaluations_ % kSample != 0) return evaluate_by_repair(state);
  const double start = thread_seconds();
  const double h = evaluate_by_repair(state);
  sampled_seconds_ += thread_seconds() - start;
  if (++samples_ == kSamples) {
    const double walk = walk_seconds_ / (kTrial - kWarmUp);
    if (sampled_seconds_ > kMargin * walk * kSamples) {
      run_left_ = 0;
      run_ = kRun / 2;
    }
    samples_ = 0;
    sampled_seconds_ = 0;
  }
  return h;
}

double HAdd::thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double HAdd::evaluate_by_repair(const SearchState& state) {
  if (goals_.empty()) return 0.0;
  undo_to_anchor();
  ++stamp_;
  if (!prepared_) prepare_seeding();
  if (!repairing_ && !repair_declined_) index_repair();
  if (!repair_declined_) {
    catch_up_repair();
    ExpressionEvaluator evaluator(env_, interpretation_, state);
    seed_changes(state, evaluator);
    const double h = propagate_changes();
    if (!repair_declined_) return h;
  }
  drop_anchor();
  repairing_ = false;
  return evaluate_by_cost(state, false);
}

double HAdd::evaluate_by_cost(const SearchState& state, bool record) {
  if (goals_.empty()) return 0.0;
  undo_to_anchor();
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

void HAdd::take_base() {
  const std::size_t indexed = seed_facts_;
  in_base_.assign(indexed, 0);
  base_missing_.assign(disjunct_size_.begin(), disjunct_size_.end());
  for (std::size_t i = 0; i < indexed; ++i) {
    if (initial_[i] != 0.0) continue;
    const int p = static_cast<int>(i);
    in_base_[p] = 1;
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
  const std::size_t disjuncts = disjunct_size_.size();
  const std::size_t records = disjuncts + ready_actions_.size();
  int largest = 0;
  for (int size : disjunct_size_) largest = std::max(largest, size);
  walk_unfit_ = largest >= kUnwalked;
  narrow_ = records <= 0x10000 && largest < 0xff;
  long_facts_ = indexed > 0x10000;
  if (narrow_)
    build_narrow_records();
  else
    build_wide_records();
  goal_rest_start_.assign(1, 0);
  for (const auto& disjunct : goal_ids_) {
    for (int p : disjunct)
      if (!in_base_[p]) goal_rest_.push_back(p);
    goal_rest_start_.push_back(goal_rest_.size());
  }
  for (std::size_t p = 0; p < indexed; ++p)
    if (is_goal_[p] && !in_base_[p])
      goal_outside_.push_back(static_cast<int>(p));
  based_ = true;
}

std::vector<int> HAdd::number_records() {
  const std::size_t facts = seed_facts_;
  const std::size_t disjuncts = disjunct_size_.size();
  const std::size_t records = disjuncts + ready_actions_.size();
  std::vector<int> record_of(records, -1);
  int next = 0;
  for (std::size_t p = 0; p < facts; ++p) {
    if (in_base_[p]) continue;
    for (std::size_t k = fact_disjunct_start_[p];
         k < fact_disjunct_start_[p + 1]; ++k)
      if (record_of[fact_disjunct_[k]] < 0)
        record_of[fact_disjunct_[k]] = next++;
  }
  for (int& r : record_of)
    if (r < 0) r = next++;
  record_actions_.resize(records);
  for (std::size_t d = 0; d < records; ++d)
    record_actions_[static_cast<std::size_t>(record_of[d])] = record_action(d);
  return record_of;
}

void HAdd::build_wide_records() {
  const std::size_t disjuncts = disjunct_size_.size();
  const std::vector<int> record_of = number_records();
  counts_.assign(record_of.size(), Count{0, 0, 0, 0});
  for (std::size_t d = 0; d < disjuncts; ++d)
    counts_[static_cast<std::size_t>(record_of[d])].base_missing =
        static_cast<std::uint16_t>(base_missing_[d]);
  wide_disjunct_.resize(fact_disjunct_.size());
  for (std::size_t k = 0; k < fact_disjunct_.size(); ++k)
    wide_disjunct_[k] = record_of[fact_disjunct_[k]];
  walk_costs_.resize(seed_facts_);
  for (std::size_t i = 0; i < seed_facts_; ++i)
    walk_costs_[i] = in_base_[i] ? 0 : kUnwalked;
  ready_lists(record_of);
}

void HAdd::ready_lists(const std::vector<int>& record_of) {
  const std::size_t disjuncts = disjunct_size_.size();
  base_ready_records_.clear();
  for (int d : base_ready_) base_ready_records_.push_back(record_of[d]);
  ready_records_.clear();
  for (std::size_t a = 0; a < ready_actions_.size(); ++a)
    ready_records_.push_back(record_of[disjuncts + a]);
  for (int d : ready_disjuncts_) ready_records_.push_back(record_of[d]);
}

void HAdd::build_narrow_records() {
  const std::size_t facts = seed_facts_;
  const std::size_t disjuncts = disjunct_size_.size();
  const std::vector<int> record_of = number_records();
  small_counts_.assign(record_of.size(), SmallCount{0, 0});
  for (std::size_t d = 0; d < disjuncts; ++d)
    small_counts_[static_cast<std::size_t>(record_of[d])].packed =
        static_cast<std::uint32_t>(base_missing_[d]) << 24;
  small_costs_.resize(facts);
  for (std::size_t i = 0; i < facts; ++i)
    small_costs_[i] = in_base_[i] ? 0 : kSmallUnwalked;
  first_base_achiever_.assign(facts, -1);
  opened_lists_.clear();
  small_disjunct_.resize(fact_disjunct_.size());
  for (std::size_t k = 0; k < fact_disjunct_.size(); ++k)
    small_disjunct_[k] = static_cast<std::uint16_t>(record_of[fact_disjunct_[k]]);
  ready_lists(record_of);
}

void HAdd::index_repair() {
  if (!indexed_) index_disjuncts();
  const std::size_t repair_facts = seed_facts_;
  repair_facts_.assign(repair_facts,
                       RepairFact{kUnreached, kUnreached, 0, 0, 0});
  more_achievers_.assign(repair_facts, {});
  repair_disjuncts_.clear();
  for (int size : disjunct_size_)
    repair_disjuncts_.push_back(RepairDisjunct{size, 0.0});
  goal_missing_.clear();
  for (const auto& disjunct : goal_ids_)
    goal_missing_.push_back(static_cast<int>(disjunct.size()));
  goal_sum_.assign(goal_ids_.size(), 0.0);
  repair_actions_.clear();
  for (std::size_t a = 0; a < actions_.size(); ++a) {
    const std::size_t first = action_disjunct_[a], last = action_disjunct_[a + 1];
    repair_actions_.push_back(RepairAction{
        kUnreached,
        RepairDisjunct{first < last ? disjunct_size_[first] : 0, 0.0},
        static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
        0, -1, false, {}});
  }
  for (std::size_t a = 0; a < actions_.size(); ++a) {
    RepairAction& ra = repair_actions_[a];
    ra.now = condition_value(ra);
    if (ra.now == kUnreached) continue;
    ra.achieving = true;
    const auto [first, last] = repair_adds(ra, a);
    for (const int* q = first; q != last; ++q)
      add_achiever(*q, static_cast<int>(a));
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

double HAdd::condition_value(const RepairAction& action) const {
  const std::size_t first = action.first_disjunct;
  const std::size_t last = action.last_disjunct;
  if (first == last) return 0.0;
  double best = kUnreached;
  for (std::size_t d = first; d < last; ++d) {
    const RepairDisjunct& r = d == first ? action.first : repair_disjuncts_[d];
    if (r.missing == 0 && r.sum < best) best = r.sum;
  }
  return best;
}

void HAdd::rescan(int p) {
  double best = initial_[p];
  int count = best == kUnreached ? 0 : 1;
  RepairFact& f = repair_facts_[p];
  auto consider = [&](int a) {
    const double c = repair_actions_[a].now;
    if (c == kUnreached) return;
    const double o = c + actions_[a].cost();
    if (o < best) {
      best = o;
      count = 1;
    } else if (o == best) {
      ++count;
    }
  };
  if (f.achievers > 0) consider(f.first_achiever);
  if (f.achievers > 1)
    for (int a : more_achievers_[p]) consider(a);
  log(f.offer);
  log(f.offered_by);
  f.offer = best;
  f.offered_by = count;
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
  append(pending_[key], p);
  if (logging_) undo_pending_.push({key, -1});
  lowest_pending_ = std::min(lowest_pending_, key);
}

void HAdd::set_value(int p, double v) {
  const double old = repair_facts_[p].value;
  log(repair_facts_[p].value);
  repair_facts_[p].value = v;
  if (is_goal_[p]) {
    auto count = [&](std::size_t at) -> int& {
      if (logging_) undo_goal_counts_.push({at, goal_by_value_[at]});
      return goal_by_value_[at];
    };
    if (old == kUnreached)
      --goal_unreached_;
    else
      --count(static_cast<std::size_t>(old));
    if (v == kUnreached) {
      ++goal_unreached_;
    } else {
      const auto at = static_cast<std::size_t>(v);
      if (at >= goal_by_value_.size()) goal_by_value_.resize(at + 1, 0);
      ++count(at);
      goal_top_ = std::max(goal_top_, at);
    }
  }
  auto move = [&](int& missing, double& sum) __attribute__((always_inline)) {
    log(missing);
    log(sum);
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
      const int a = disjunct_action_[d];
      RepairAction& ra = repair_actions_[a];
      RepairDisjunct& r = repair_disjunct(ra, d);
      const bool complete = r.missing == 0;
      move(r.missing, r.sum);
      if (!complete && r.missing != 0) continue;
      const double before = ra.now;
      const double now = condition_value(ra);
      if (now == before) continue;
      log(ra.now);
      ra.now = now;
      const double cost = actions_[a].cost();
      const auto [first, last] = repair_adds(ra, a);
      if (!ra.achieving) {
        ra.achieving = true;
        for (const int* q = first; q != last; ++q) add_achiever(*q, a);
      }
      // Offers tied with the best are counted, so that the best changes
      // only when it goes down or its last maker goes up.
      const double was = before == kUnreached ? kUnreached : before + cost;
      const double is = now == kUnreached ? kUnreached : now + cost;
      for (const int* i = first; i != last; ++i) {
        const int q = *i;
        // A fact seeded at 0 keeps 0: every offer is at least one.
        if (zero_seed(q)) continue;
        RepairFact& f = repair_facts_[q];
        if (is < f.offer) {
          log(f.offer);
          log(f.offered_by);
          f.offer = is;
          f.offered_by = 1;
        } else if (is == f.offer && is != kUnreached) {
          log(f.offered_by);
          ++f.offered_by;
          continue;
        } else if (was == f.offer) {
          log(f.offered_by);
          if (--f.offered_by != 0) continue;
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
  const bool far =
      repair_actions_.size() * sizeof(RepairAction) > (std::size_t{1} << 20);
  while (!repair_declined_) {
    while (lowest_pending_ < pending_.size() &&
           pending_[lowest_pending_].empty())
      ++lowest_pending_;
    if (lowest_pending_ == pending_.size()) break;
    while (goal_top_ > 0 && goal_by_value_[goal_top_] == 0) --goal_top_;
    if (!settle_all_ && goal_unreached_ == 0 && goal_top_ < lowest_pending_)
      break;
    const auto key = static_cast<double>(lowest_pending_);
    std::vector<int>& bucket = pending_[lowest_pending_];
    const int p = bucket.back();
    bucket.pop_back();
    // The records of the fact after next in the bucket are fetched ahead
    // when the actions' records outgrow the nearer caches.
    if (far && bucket.size() >= 2) {
      const auto q = static_cast<std::size_t>(bucket[bucket.size() - 2]);
      __builtin_prefetch(repair_facts_.data() + q);
      if (q + 1 < fact_disjunct_start_.size() &&
          fact_disjunct_start_[q] < fact_disjunct_start_[q + 1])
        __builtin_prefetch(
            repair_actions_.data() +
            disjunct_action_[fact_disjunct_[fact_disjunct_start_[q]]]);
    }
    if (logging_) undo_pending_.push({lowest_pending_, p});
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

namespace {

// Sorts keys of a rank in the high half and a place in the low one.
// Many keys are packed to the bits their halves use and sorted eleven bits
// at a time, which costs a few passes instead of a comparison sort's log n.
void sort_places(std::vector<std::uint64_t>& keys,
                 std::vector<std::uint64_t>& scratch) {
  constexpr std::size_t kFew = 256;
  if (keys.size() < kFew) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  std::uint64_t high = 0, low = 0;
  for (std::uint64_t k : keys) {
    high |= k >> 32;
    low |= k & 0xffffffffu;
  }
  const int low_bits = std::bit_width(low);
  const int bits = low_bits + std::bit_width(high);
  if (bits > 48) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  for (std::uint64_t& k : keys) k = (k >> 32) << low_bits | (k & 0xffffffffu);
  scratch.resize(keys.size());
  std::uint64_t* from = keys.data();
  std::uint64_t* to = scratch.data();
  const std::size_t n = keys.size();
  constexpr int kDigit = 11;
  constexpr std::uint64_t kMask = (1u << kDigit) - 1;
  for (int shift = 0; shift < bits; shift += kDigit) {
    std::uint32_t count[kMask + 2] = {};
    for (std::size_t i = 0; i < n; ++i)
      ++count[((from[i] >> shift) & kMask) + 1];
    for (std::uint64_t d = 0; d <= kMask; ++d) count[d + 1] += count[d];
    for (std::size_t i = 0; i < n; ++i)
      to[count[(from[i] >> shift) & kMask]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys.data()) std::copy_n(from, n, keys.data());
  const std::uint64_t low_mask = (std::uint64_t{1} << low_bits) - 1;
  for (std::uint64_t& k : keys) k = (k >> low_bits) << 32 | (k & low_mask);
}

}  // namespace

double HAdd::propagate_in_passes(bool record) {
  // An evaluation that threw may have left actions marked.
  if (collected_.size() != actions_.size() || !collected_clean_)
    collected_.assign(actions_.size(), 0);
  collected_clean_ = false;
  std::vector<char>& collected = collected_;
  if (record) reached_.resize(actions_.size(), 0);
  if (!indexed_) index_disjuncts();
  if (!passes_indexed_) index_passes();
  if (++pass_evaluation_ == 0) {
    for (DisjunctCounts& r : disjunct_counts_) r.pass.stamp = 0;
    for (PassOffer& o : pass_offers_) o.stamp = 0;
    std::fill(reached_stamp_.begin(), reached_stamp_.end(), 0u);
    pass_evaluation_ = 1;
  }
  const unsigned evaluation = pass_evaluation_;
  // The facts that changed last are ranked in their order, and the
  // actions that one of them completed or lowered a complete disjunct of
  // are touched; both stamped with the round of changes.
  unsigned round = 0;
  touched_.clear();
  auto touch = [&](int a) {
    if (touched_round_[a] == round) return;
    touched_round_[a] = round;
    append(touched_, a);
  };
  auto next_round = [&]() {
    if (++pass_round_ == 0) {
      std::fill(touched_round_.begin(), touched_round_.end(), 0u);
      for (auto& r : fact_rank_) r.first = 0;
      pass_round_ = 1;
    }
    round = pass_round_;
    for (std::size_t i = 0; i < changed_.size(); ++i) {
      const auto p = static_cast<std::size_t>(changed_[i]);
      // A fact filed nowhere is never looked up by its rank.
      if (p >= ranked_facts_ || fact_rank_[p].first == round) continue;
      fact_rank_[p] = {round, static_cast<unsigned>(i)};
      // An action that holds with nothing reached has no disjunct to
      // touch it: it is touched by every fact it is filed under.
      for (std::uint32_t k = open_filed_start_[p]; k < open_filed_start_[p + 1];
           ++k)
        touch(open_filed_[k]);
    }
  };
  const std::size_t indexed = fact_disjunct_start_.size() - 1;
  // The facts still unreached of each disjunct and the sum of the others'
  // costs (its size and 0 when not stamped with this evaluation), kept as
  // the costs change: an action none of whose disjuncts is complete costs
  // nothing to pass over, and one with a complete disjunct reads the sums.
  // The sums are exact while every cost is a whole number, which unit
  // action costs and whole seeds make sure of; else the conditions are
  // summed afresh.
  DisjunctCounts* counts = disjunct_counts_.data();
  // A disjunct's record in this evaluation: the seeds' until it changes.
  auto missing = [&](std::size_t d) {
    return counts[d].pass.stamp == evaluation ? counts[d].pass.missing
                                              : counts[d].seed.missing;
  };
  auto sum = [&](std::size_t d) {
    return counts[d].pass.stamp == evaluation ? counts[d].pass.sum
                                              : counts[d].seed.sum;
  };
  const int* const fact_disjunct = fact_disjunct_.data();
  const int* const disjunct_action = disjunct_action_.data();
  // Fact p goes from `before` (negative: unreached) to `now`.
  auto move = [&](int p, double before, double now) {
    if (static_cast<std::size_t>(p) >= indexed) return;
    if (before < 0) {
      if (reached_stamp_[p] == evaluation) return;
      reached_stamp_[p] = evaluation;
    }
    // One loop per kind of move: the test is not made per disjunct.
    // The bounds and arrays are read once: the writes in the loop could
    // otherwise be taken to change them.
    auto each = [&](auto step) __attribute__((always_inline)) {
      const int* k = fact_disjunct + fact_disjunct_start_[p];
      const int* const end = fact_disjunct + fact_disjunct_start_[p + 1];
      for (; k != end; ++k) {
        const int d = *k;
        PassDisjunct& r = counts[d].pass;
        if (r.stamp != evaluation) {
          r.stamp = evaluation;
          r.missing = counts[d].seed.missing;
          r.sum = counts[d].seed.sum;
        }
        step(r);
        if (r.missing == 0) touch(disjunct_action[d]);
      }
    };
    if (before < 0) {
      each([now](PassDisjunct& r) __attribute__((always_inline)) {
        --r.missing;
        r.sum += now;
      });
    } else {
      const double by = now - before;
      each([by](PassDisjunct& r)
               __attribute__((always_inline)) { r.sum += by; });
    }
  };
  const std::size_t* const action_disjunct = action_disjunct_.data();
  auto completes = [&](std::size_t a) {
    if (always_complete_[a]) return true;
    for (std::size_t d = action_disjunct[a]; d < action_disjunct[a + 1]; ++d)
      if (missing(d) == 0) return true;
    return false;
  };
  // The seeds complete what they completed in the evaluation before but
  // for the facts seeded otherwise.
  next_round();
  const bool whole = seed_passes();
  for (int a : seed_completed_) touch(a);
  // The cheapest complete disjunct, the first of equal sums, as
  // condition_cost finds it.
  auto summed_cost = [&](std::size_t a) -> std::pair<unsigned long, double> {
    const std::size_t first = action_disjunct_[a];
    const std::size_t last = action_disjunct_[a + 1];
    if (first == last) return {0, 0.0};
    double best = -1.0;
    unsigned long index = 0;
    for (std::size_t d = first; d < last; ++d) {
      if (missing(d) != 0) continue;
      const double summed = sum(d);
      if (best == -1.0 || summed < best) {
        best = summed;
        index = d - first;
      }
    }
    return {index, best};
  };
  while (true) {
    // The actions filed under the constant true, then those filed under
    // the facts that changed, in their order, each at its first place:
    // of the latter, an action not touched offers what it offered before,
    // so only the touched ones are placed, by the first changed fact they
    // are filed under and their place among its actions.
    batch_.clear();
    if (static_cast<std::size_t>(true_id_) + 1 < by_condition_start_.size())
      for (std::uint32_t k = by_condition_start_[true_id_];
           k < by_condition_start_[true_id_ + 1]; ++k) {
        const int a = by_condition_[k];
        if (!collected[a]) {
          collected[a] = 1;
          append(batch_, a);
        }
      }
    // The same order comes from the lists of the changed facts, read in
    // their order, each touched action taken at its first place: when the
    // lists are short beside the touched actions' filings, that spares the
    // filings and the sort.
    // Few touched actions sort at little cost: the lists are not counted.
    const double most =
        touched_.size() < kFewTouched && std::isfinite(list_weight_)
            ? -1.0
            : list_weight_ * static_cast<double>(touched_.size()) *
                  filings_per_action_;
    double listed = 0;
    for (std::size_t i = 0; i < changed_.size() && listed <= most; ++i) {
      const auto p = static_cast<std::size_t>(changed_[i]);
      if (p < fact_rank_.size())
        listed += by_condition_start_[p + 1] - by_condition_start_[p];
    }
    if (listed <= most) {
      for (std::size_t i = 0; i < changed_.size(); ++i) {
        const auto p = static_cast<std::size_t>(changed_[i]);
        if (p >= fact_rank_.size() ||
            fact_rank_[p] != std::pair{round, static_cast<unsigned>(i)})
          continue;
        for (std::uint32_t k = by_condition_start_[p];
             k < by_condition_start_[p + 1]; ++k) {
          const int a = by_condition_[k];
          if (touched_round_[a] != round || collected[a]) continue;
          // Taken: the pass below clears the mark.
          collected[a] = 1;
          append(batch_, a);
        }
      }
    } else {
      places_.clear();
      for (int a : touched_) {
        if (collected[a]) continue;
        std::uint64_t first = ~std::uint64_t{0};
        for (std::uint32_t k = filing_start_[a]; k < filing_start_[a + 1];
             ++k) {
          const std::uint32_t at = filings_[k];
          const auto& rank = fact_rank_[filed_fact_[at]];
          if (rank.first == round)
            first = std::min(first, std::uint64_t{rank.second} << 32 | at);
        }
        places_.push_back(first);
      }
      sort_places(places_, places_scratch_);
      for (std::uint64_t place : places_)
        batch_.push_back(by_condition_[place & 0xffffffffu]);
    }
    touched_.clear();
    changed_.clear();
    ++stamp_;
    // Costs found in this pass, seen by the next one only. The records of
    // the actions a few places on are fetched ahead: a pass may take most
    // actions, each far from the last.
    constexpr std::size_t kFetchAhead = 4;
    const std::size_t taken = batch_.size();
    for (std::size_t j = 0; j < taken; ++j) {
      if (j + 2 * kFetchAhead < taken) {
        const int later = batch_[j + 2 * kFetchAhead];
        __builtin_prefetch(action_disjunct + later);
        __builtin_prefetch(adds_at_.data() + later);
      }
      if (j + kFetchAhead < taken) {
        const int next = batch_[j + kFetchAhead];
        __builtin_prefetch(counts + action_disjunct[next]);
        __builtin_prefetch(pass_offers_.data() + next);
        __builtin_prefetch(adds_pool_.data() + adds_at_[next].start);
      }
      const int ai = batch_[j];
      collected[ai] = 0;
      if (!completes(ai)) continue;
      auto [k, cond] = whole ? summed_cost(ai) : condition_cost(ai);
      if (cond == -1.0) continue;
      ClassicalAction& a = actions_[ai];
      if (record) reached_[ai] = 1;
      double n = a.cost() + cond;
      // Costs only go down: an action offering what it offered before in
      // this evaluation lowers nothing.
      PassOffer& offer = pass_offers_[ai];
      if (offer.stamp == evaluation && offer.cost == n) continue;
      offer = PassOffer{evaluation, n};
      const auto [first, last] = added_ids(ai);
      if (next_stamp_.size() < costs_.size()) {
        next_stamp_.resize(costs_.size(), 0);
        next_.resize(costs_.size(), 0.0);
      }
      // Read once per action (finding its adds may number new facts): the
      // writes below could otherwise be taken to move them.
      const unsigned long stamp = stamp_;
      unsigned long* const next_stamp = next_stamp_.data();
      double* const next = next_.data();
      const double* const costs = costs_.data();
      int* const support_action = support_action_.data();
      unsigned long* const support_disjunct = support_disjunct_.data();
      unsigned long* const support_stamp = support_stamp_.data();
      for (const int* at = first; at != last; ++at) {
        const int p = *at;
        bool wins;
        if (next_stamp[p] == stamp)
          wins = next[p] > n;
        else
          wins = costs[p] < 0 || costs[p] > n;
        if (!wins) continue;
        // Listed once: a fact lowered again collects nothing new.
        if (next_stamp[p] != stamp) append(changed_, p);
        next_stamp[p] = stamp;
        next[p] = n;
        support_action[p] = ai;
        support_disjunct[p] = k;
        support_stamp[p] = stamp;
      }
    }
    next_round();
    for (int p : changed_) {
      if (costs_[p] < 0) append(written_, p);
      move(p, costs_[p], next_[p]);
      costs_[p] = next_[p];
    }
    if (changed_.empty()) {
      collected_clean_ = true;
      auto [k, h] = dense_cost(goal_ids_);
      best_goal_ = k;
      return h;
    }
  }
}

bool HAdd::seed_passes() {
  const std::size_t indexed = fact_disjunct_start_.size() - 1;
  if (++seed_round_ == 0) {
    std::fill(seed_stamp_.begin(), seed_stamp_.end(), 0u);
    seed_round_ = 1;
  }
  if (!seeds_exact_) {
    // Afresh: nothing seeded.
    for (std::size_t d = 0; d < disjunct_counts_.size(); ++d)
      disjunct_counts_[d].seed = SeedCount{disjunct_size_[d], 0.0};
    seed_cost_.assign(indexed, kUnreached);
    seeded_list_.clear();
    seed_complete_.assign(actions_.size(), 0);
    complete_at_.assign(actions_.size(), -1);
    seed_completed_.clear();
    fractional_seeds_ = 0;
  }
  // Unset until the counts are those of this evaluation's seeds, in whole
  // numbers: sums of other costs are summed afresh.
  seeds_exact_ = false;
  auto fractional = [](double c) {
    return c != kUnreached && c != std::floor(c) ? 1 : 0;
  };
  auto complete = [&](int a, bool now) {
    if (now ? seed_complete_[a]++ != 0 : --seed_complete_[a] != 0) return;
    if (now) {
      complete_at_[a] = static_cast<int>(seed_completed_.size());
      seed_completed_.push_back(a);
      return;
    }
    const int last = seed_completed_.back();
    seed_completed_[complete_at_[a]] = last;
    complete_at_[last] = complete_at_[a];
    seed_completed_.pop_back();
    complete_at_[a] = -1;
  };
  DisjunctCounts* const counts = disjunct_counts_.data();
  const int* const fact_disjunct = fact_disjunct_.data();
  const int* const disjunct_action = disjunct_action_.data();
  // Fact p's seed goes from `before` to `now` (kUnreached: none).
  auto shift = [&](int p, double before, double now) {
    fractional_seeds_ += fractional(now) - fractional(before);
    seed_cost_[p] = now;
    // One loop per kind of shift: the tests are not made per disjunct.
    // The bounds and arrays are read once, as in the passes.
    auto each = [&](auto step) __attribute__((always_inline)) {
      const int* k = fact_disjunct + fact_disjunct_start_[p];
      const int* const end = fact_disjunct + fact_disjunct_start_[p + 1];
      for (; k != end; ++k) {
        const int d = *k;
        SeedCount& c = counts[d].seed;
        const bool was = c.missing == 0;
        step(c);
        if (was != (c.missing == 0)) complete(disjunct_action[d], !was);
      }
    };
    if (before == kUnreached) {
      each([now](SeedCount& c) __attribute__((always_inline)) {
        --c.missing;
        c.sum += now;
      });
    } else if (now == kUnreached) {
      each([before](SeedCount& c) __attribute__((always_inline)) {
        ++c.missing;
        c.sum -= before;
      });
    } else {
      const double by = now - before;
      each([by](SeedCount& c) __attribute__((always_inline)) { c.sum += by; });
    }
  };
  next_seeded_.clear();
  for (int p : changed_) {
    if (static_cast<std::size_t>(p) >= indexed || seed_stamp_[p] == seed_round_)
      continue;
    seed_stamp_[p] = seed_round_;
    next_seeded_.push_back(p);
    if (seed_cost_[p] != costs_[p]) shift(p, seed_cost_[p], costs_[p]);
  }
  for (int p : seeded_list_)
    if (seed_stamp_[p] != seed_round_) shift(p, seed_cost_[p], kUnreached);
  seeded_list_.swap(next_seeded_);
  // The facts in no condition are seeded too; seeds of 0 and 1 are
  // whole, and only another seed makes them worth a look.
  bool whole = fractional_seeds_ == 0;
  for (std::size_t i = 0; odd_seeds_ && whole && i < changed_.size(); ++i) {
    const int p = changed_[i];
    if (static_cast<std::size_t>(p) < indexed) continue;
    const double c = costs_[p];
    whole = c == 0.0 || c == 1.0 || c == std::floor(c);
  }
  seeds_exact_ = fractional_seeds_ == 0;
  return whole;
}

void HAdd::index_passes() {
  const std::size_t facts = fact_nodes_.size();
  by_condition_start_.assign(facts + 1, 0);
  for (const auto& [fact, a] : filed_) ++by_condition_start_[fact + 1];
  for (std::size_t p = 0; p < facts; ++p)
    by_condition_start_[p + 1] += by_condition_start_[p];
  by_condition_.resize(filed_.size());
  std::vector<std::uint32_t> next(by_condition_start_.begin(),
                                  by_condition_start_.end() - 1);
  for (const auto& [fact, a] : filed_) by_condition_[next[fact]++] = a;
  // Each action's places in by_condition_, and the fact of each place.
  filed_fact_.resize(filed_.size());
  filing_start_.assign(actions_.size() + 1, 0);
  for (std::size_t p = 0; p < facts; ++p)
    for (std::uint32_t k = by_condition_start_[p];
         k < by_condition_start_[p + 1]; ++k) {
      filed_fact_[k] = static_cast<int>(p);
      ++filing_start_[by_condition_[k] + 1];
    }
  for (std::size_t a = 0; a < actions_.size(); ++a)
    filing_start_[a + 1] += filing_start_[a];
  filings_.resize(filed_.size());
  std::vector<std::uint32_t> at(filing_start_.begin(), filing_start_.end() - 1);
  for (std::uint32_t k = 0; k < by_condition_.size(); ++k)
    filings_[at[by_condition_[k]]++] = k;
  fact_rank_.assign(facts, {0u, 0u});
  ranked_facts_ = 0;
  for (const auto& [fact, a] : filed_)
    ranked_facts_ = std::max(ranked_facts_, static_cast<std::size_t>(fact) + 1);
  filings_per_action_ = actions_.empty()
                            ? 1.0
                            : static_cast<double>(filed_.size()) /
                                  static_cast<double>(actions_.size());
  touched_round_.assign(actions_.size(), 0);
  always_complete_.assign(actions_.size(), 0);
  for (std::size_t a = 0; a < actions_.size(); ++a) {
    bool open = action_disjunct_[a] == action_disjunct_[a + 1];
    for (std::size_t d = action_disjunct_[a]; d < action_disjunct_[a + 1]; ++d)
      open = open || disjunct_size_[d] == 0;
    always_complete_[a] = open;
  }
  open_filed_start_.assign(facts + 1, 0);
  open_filed_.clear();
  for (std::size_t p = 0; p < facts; ++p) {
    for (std::uint32_t k = by_condition_start_[p];
         k < by_condition_start_[p + 1]; ++k)
      if (always_complete_[by_condition_[k]])
        open_filed_.push_back(by_condition_[k]);
    open_filed_start_[p + 1] = static_cast<std::uint32_t>(open_filed_.size());
  }
  disjunct_counts_.assign(disjunct_size_.size(),
                          DisjunctCounts{{0, 0, 0.0}, {0, 0.0}});
  seed_stamp_.assign(fact_disjunct_start_.size() - 1, 0);
  seeds_exact_ = false;
  pass_offers_.assign(actions_.size(), PassOffer{0, 0.0});
  reached_stamp_.assign(fact_disjunct_start_.size() - 1, 0);
  passes_indexed_ = true;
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
  std::size_t literals = 0;
  for (const auto& disjunct : goals_) literals += disjunct.size();
  out.reserve(literals);
  goal_references(free_vars, [&](Node* r) {
    out.push_back(f.get_fluent_from_reference(r));
  });
  return out;
}

void HAdd::goal_references(model::ExpressionFreeVars& free_vars,
                           const std::function<void(Node*)>& take) {
  model::ExpressionFactory& f = env_.expression_factory();
  for (const auto& disjunct : goals_)
    for (Node* g : disjunct) {
      // A ground reference or its negation reads what it shows.
      Node* r = f.is_not(g) ? g->child(0) : g;
      if (f.is_ground_reference(r)) {
        take(r);
        continue;
      }
      for (Node* v : free_vars(g))
        if (f.is_fluent_reference(v)) take(v);
    }
}

std::unordered_set<std::shared_ptr<model::ActionImpl>>& HAdd::reachable() {
  reachable_.clear();
  for (std::size_t i = 0; i < reached_.size(); ++i)
    if (reached_[i]) reachable_.insert(actions_[i].action());
  return reachable_;
}

std::unordered_set<std::shared_ptr<model::ActionImpl>> HAdd::useful_actions() {
  const std::vector<char> useful = useful_flags();
  std::unordered_set<std::shared_ptr<model::ActionImpl>> result;
  result.reserve(
      static_cast<std::size_t>(std::count(useful.begin(), useful.end(), 1)));
  for (std::size_t i = 0; i < actions_.size(); ++i)
    if (useful[i]) result.insert(actions_[i].action());
  return result;
}

std::vector<char> HAdd::useful_flags() {
  model::ExpressionFactory& f = env_.expression_factory();
  model::ExpressionFreeVars free_vars(env_);
  // The fluents written, numbered as first met, in a table open-addressed
  // by address, and each reference's number by node id: -2 not looked up
  // yet, -1 a fluent no action writes. The steps of a relaxation write
  // about one fluent each of their own, and many writes share a fluent:
  // room for twice that keeps the runs short.
  AddressTable<model::FluentImpl, int> numbers(2 * actions_.size(), -1);
  int fluents_written = 0;
  std::vector<int> by_node(f.node_count(), -2);
  auto number_of = [&](Node* r, model::FluentImpl* fluent, bool write)
                       __attribute__((always_inline)) {
    const auto id = static_cast<std::size_t>(r->id());
    if (id >= by_node.size()) by_node.resize(id + 1, -2);
    int& n = by_node[id];
    if (n >= 0 || (n == -1 && !write)) return n;
    if (fluent == nullptr) fluent = f.get_fluent_from_reference(r).get();
    auto& s = numbers.entry(fluent);
    if (s.first == nullptr && write)
      numbers.add(s, fluent, n = fluents_written++);
    else
      n = s.second;
    return n;
  };
  // The actions that write each fluent, in action order, as one list by
  // fluent number.
  std::vector<std::pair<int, int>> writes;
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    const ClassicalAction& a = actions_[i];
    const int ai = static_cast<int>(i);
    for (const auto& [key, e] : a.effects())
      writes.emplace_back(number_of(key, e->fluent.get(), true), ai);
    for (const auto& s : a.simulated_effects())
      for (Node* t : s->fluents)
        writes.emplace_back(number_of(t, nullptr, true), ai);
  }
  const std::size_t fluents = static_cast<std::size_t>(fluents_written);
  std::vector<std::size_t> start(fluents + 1, 0);
  for (const auto& [n, a] : writes) ++start[n + 1];
  for (std::size_t n = 0; n < fluents; ++n) start[n + 1] += start[n];
  std::vector<int> writers(writes.size());
  {
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (const auto& [n, a] : writes) writers[next[n]++] = a;
  }
  // Read from its front; what is read stays in it. A fluent that no action
  // writes leads nowhere, so it is never queued.
  std::vector<int> queue;
  std::vector<char> queued(fluents, 0);
  auto queue_number = [&](int n) {
    if (n < 0 || queued[n]) return;
    queued[n] = 1;
    queue.push_back(n);
  };
  auto note = [&](Node* r) { queue_number(number_of(r, nullptr, false)); };
  // A value, or a ground reference or its negation, reads what it shows;
  // anything else goes through the walker. An expression met again reads
  // the same fluents.
  std::vector<char> read(f.node_count(), 0);
  auto enqueue = [&](Node* e) {
    const auto id = static_cast<std::size_t>(e->id());
    if (id >= read.size()) read.resize(id + 1, 0);
    if (read[id]) return;
    read[id] = 1;
    if (f.is_value(e)) return;
    Node* r = f.is_not(e) ? e->child(0) : e;
    if (f.is_ground_reference(r)) {
      note(r);
      return;
    }
    for (Node* v : free_vars(e))
      if (f.is_fluent_reference(v)) note(v);
  };
  for (const auto& fl : subgoals(free_vars))
    queue_number(numbers.entry(fl.get()).second);
  // Actions are marked by index; an action met twice reads the same
  // fluents again, which changes nothing.
  std::vector<char> taken(actions_.size(), 0);
  auto everything = [&] { return std::vector<char>(actions_.size(), 1); };
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const int n = queue[head];
    for (std::size_t k = start[n]; k < start[n + 1]; ++k) {
      const int i = writers[k];
      if (taken[i]) continue;
      const ClassicalAction& a = actions_[i];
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
      taken[i] = 1;
    }
  }
  return taken;
}

double HFF::operator()(const SearchState& state) {
  unsigned long first = stamp_ + 1;
  double h = evaluate_in_passes(state, false);
  if (h == 0.0 || h == -1.0) return h;
  return relaxed_plan_size(first);
}

}  // namespace vesko
