#include "planner/compilers/temporally_aware_relaxer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "planner/compilers/problem_parts.h"
#include "planner/compilers/to_nnf.h"
#include "planner/model/action.h"
#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_payload.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/model_factory.h"
#include "planner/model/problem_instance.h"
#include "planner/model/scopes.h"
#include "planner/model/simulated_effect.h"
#include "planner/timing/timing.h"

namespace vesko::model {

namespace {

// Bodies grouped by interval node, groups in the order first met. An action
// has few intervals, so they are searched in turn. Cleared, it keeps its
// lists for the next action.
class Groups {
 public:
  using Group = std::pair<Node*, std::vector<Node*>>;

  void add(Node* interval, Node* body) {
    for (std::size_t k = 0; k < used_; ++k)
      if (groups_[k].first == interval) {
        groups_[k].second.push_back(body);
        return;
      }
    if (used_ == groups_.size())
      groups_.emplace_back(nullptr, std::vector<Node*>()).second.reserve(4);
    Group& fresh = groups_[used_++];
    fresh.first = interval;
    fresh.second.push_back(body);
  }
  const Group* begin() const { return groups_.data(); }
  const Group* end() const { return groups_.data() + used_; }
  void clear() {
    for (std::size_t k = 0; k < used_; ++k) groups_[k].second.clear();
    used_ = 0;
  }

 private:
  std::vector<Group> groups_;
  std::size_t used_ = 0;
};

// What the simplifier gives for a negation normal form of conjunctions,
// disjunctions and negations over fluent and instance references, without
// its walk: a one-operand connective is its operand, and a connective is
// made again only when an operand changed, operands worked out last first
// as the walk does, so the nodes are the walk's and are made in its order.
// Null for anything else (constants, comparisons, empty connectives, deep
// nesting), which goes to the simplifier.
constexpr std::uint64_t kPlainKinds =
    kind_bit(kAnd) | kind_bit(kOr) | kind_bit(kNot) |
    kind_bit(kFluentReference) | kind_bit(kInstanceReference);

Node* plain_simplified(ExpressionFactory& f, Node* n, unsigned depth = 0) {
  if ((n->kinds() & ~kPlainKinds) != 0 || depth > 32) return nullptr;
  const auto kind = node_kind(n);
  if (kind == kFluentReference || kind == kInstanceReference) return n;
  if (kind == kNot) {
    Node* c = plain_simplified(f, n->child(0), depth + 1);
    if (c == nullptr) return nullptr;
    return c == n->child(0) ? n : f.make_not(c);
  }
  const std::size_t m = n->arity();
  if (m == 0) return nullptr;
  Node* values[8];
  if (m > 8) return nullptr;
  bool same = true;
  for (std::size_t i = m; i-- > 0;) {
    values[i] = plain_simplified(f, n->child(i), depth + 1);
    if (values[i] == nullptr) return nullptr;
    same = same && values[i] == n->child(i);
  }
  if (m == 1) return values[0];
  if (same) return n;
  // The operands are all worked out by now: one list serves every call.
  static thread_local std::vector<Node*> kept;
  kept.assign(values, values + m);
  return kind == kAnd ? f.make_and(kept) : f.make_or(kept);
}

}  // namespace

TemporallyAwareRelaxer::TemporallyAwareRelaxer(
    const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

TemporallyAwareRelaxer::~TemporallyAwareRelaxer() = default;

const std::vector<std::shared_ptr<ActionImpl>>&
TemporallyAwareRelaxer::relaxed_actions() {
  relax();
  if (!actions_.empty() || order_.empty()) return actions_;
  const ProblemInstanceImpl& p = *input_problem_;
  ModelFactory& mf = *p.env().model_factory();
  std::vector<const std::shared_ptr<ActionImpl>*> inputs;
  inputs.reserve(p.actions().size());
  for (const auto& [name, a] : p.actions()) inputs.push_back(&a);
  std::vector<Node*> statements;
  actions_.reserve(order_.size());
  for (std::size_t place = 0; place < order_.size(); ++place) {
    const std::uint32_t origin = origin_[order_[place]];
    const auto listed = step_statements(place);
    statements.assign(listed.begin(), listed.end());
    actions_.push_back(
        mf.make_action(std::string(step_name(place)), {},
                       origin != kTimed && (*inputs[origin])->is_process(), {},
                       statements, {}));
  }
  new_action_.reserve(inputs.size());
  for (std::size_t o = 0; o < inputs.size(); ++o) {
    auto& steps = new_action_[*inputs[o]];
    for (std::uint32_t m = chain_start_[o]; m < chain_start_[o + 1]; ++m)
      steps.push_back(actions_[chain_places_[m]]);
  }
  return actions_;
}

std::size_t TemporallyAwareRelaxer::step_count() {
  relax();
  return order_.size();
}

std::span<Node* const> TemporallyAwareRelaxer::step_statements(
    std::size_t place) const {
  const std::uint32_t m = order_[place];
  return {statements_.data() + statement_start_[m],
          statements_.data() + statement_start_[m + 1]};
}

std::string_view TemporallyAwareRelaxer::made_name(std::size_t made) const {
  return std::string_view(names_).substr(
      name_start_[made], name_start_[made + 1] - name_start_[made]);
}

std::string_view TemporallyAwareRelaxer::step_name(std::size_t place) const {
  return made_name(order_[place]);
}

std::span<const std::uint32_t> TemporallyAwareRelaxer::steps_of(
    const ActionImpl* action) const {
  auto it = origin_of_.find(action);
  if (it == origin_of_.end()) return {};
  const std::uint32_t o = it->second;
  return {chain_places_.data() + chain_start_[o],
          chain_places_.data() + chain_start_[o + 1]};
}

const std::vector<Node*>& TemporallyAwareRelaxer::relaxed_expressions() {
  relax();
  return expressions_;
}

void TemporallyAwareRelaxer::do_computation() {
  relaxed_actions();
  const ProblemInstanceImpl& p = *input_problem_;
  ModelFactory& mf = *p.env().model_factory();
  ProblemParts parts = problem_symbols(p);
  parts.fluents.insert(parts.fluents.end(), chain_fluents_.begin(),
                       chain_fluents_.end());
  std::vector<std::pair<Node*, Node*>> orderings(p.labels_orderings().begin(),
                                                 p.labels_orderings().end());
  output_problem_ = mf.make_problem_instance(
      actions_, parts.fluents, parts.constants, parts.instances,
      parts.user_types, expressions_, orderings, {}, p.no_moving_targets());
}

void TemporallyAwareRelaxer::relax() {
  if (relaxed_) return;
  relaxed_ = true;
  const ProblemInstanceImpl& p = *input_problem_;
  Environment& env = p.env();
  ExpressionFactory& f = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  require_flat(p, "This phase can be only applied to flattened models!");
  reserve_names(p);
  const rational eps = rational_from_string(
      env.configuration().get_string_value("plan-epsilon"));
  ToNNF nnf(env);
  ExpressionSimplifier simplify(env);
  CheckContainsWalker has_duration(env, kDurationAnchor);
  std::vector<std::shared_ptr<FluentImpl>>& fluents = chain_fluents_;

  Node* at_start = f.make_point_interval(f.make_start_anchor());
  Node* at_end = f.make_point_interval(f.make_end_anchor());
  Node* dur = f.make_duration_anchor();
  auto is_effect = [&](Node* b) {
    return f.is_assign(b) || f.is_increase(b) || f.is_decrease(b);
  };
  rational duration(0);
  Node* duration_node = nullptr;
  // The duration the last list of duration constraints gave.
  std::vector<Node*> bounded_durations;
  rational bounded_duration(0);
  bool bounded_known = false;
  // The time of the last open lower bound, from its anchor, offset and
  // duration: ground actions of one action repeat it.
  bool open_start = false, open_known = false;
  rational open_offset(0), open_duration(0), open_at(0);
  // Buffers reused from action to action.
  std::string chain_name;
  std::vector<Node*> sets, tail, exprs, all, placed;
  Groups conditions, effects;
  std::vector<Node*> durations, chain;
  ActionTimes<Node*> events;
  const std::shared_ptr<TypeBase> boolean = mf.make_boolean_type();
  // Ground actions share their few time expressions.
  Timings timing_of(f);
  const rational zero(0), one(1);
  // The duration one past the last largest offset, for that offset.
  const rational* past_of = nullptr;
  rational past(0);
  rational difference(0);

  statement_start_.assign(1, 0);
  name_start_.assign(1, 0);
  // A step's statements as an action made of them would list them: by node
  // id, each once, sorted where they are kept. The lists are short.
  auto add_step = [&](const std::vector<Node*>& statements,
                      std::string_view step_name, std::uint32_t origin) {
    const std::size_t from = statements_.size();
    statements_.insert(statements_.end(), statements.begin(), statements.end());
    for (std::size_t i = from + 1; i < statements_.size(); ++i) {
      Node* e = statements_[i];
      std::size_t j = i;
      for (; j > from && statements_[j - 1]->id() > e->id(); --j)
        statements_[j] = statements_[j - 1];
      statements_[j] = e;
    }
    statements_.erase(
        std::unique(statements_.begin() + static_cast<std::ptrdiff_t>(from),
                    statements_.end()),
        statements_.end());
    statement_start_.push_back(static_cast<std::uint32_t>(statements_.size()));
    names_ += step_name;
    name_start_.push_back(static_cast<std::uint32_t>(names_.size()));
    origin_.push_back(origin);
  };
  // Each input action gets one entry in each table.
  new_fluent_.reserve(p.actions().size());
  origin_of_.reserve(p.actions().size());
  chain_start_.reserve(p.actions().size() + 1);
  std::uint32_t next_origin = 0;
  for (const auto& [name, a] : p.actions()) {
    const std::uint32_t origin = next_origin++;
    origin_of_.emplace(a.get(), origin);
    chain_start_.push_back(static_cast<std::uint32_t>(origin_.size()));
    conditions.clear();
    effects.clear();
    durations.clear();
    for (Node* e : a->expressions()) {
      if (!f.is_temporal_expression(e)) {
        if (has_duration(e)) durations.push_back(e);
        continue;
      }
      Node* interval = e->child(0);
      Node* body = e->child(1);
      if (!is_effect(body)) {
        if (has_duration(body))
          durations.push_back(body);
        else
          conditions.add(interval, body);
      } else if (f.is_point_interval(interval)) {
        // An effect that reads the duration stays an effect; only a
        // statement that sets the duration constrains it.
        if (f.is_duration_anchor(body->child(0)))
          durations.push_back(body);
        else
          effects.add(interval, body);
      }
    }

    const rational* max_start = &zero;
    const rational* max_end = &zero;
    auto note = [&](Node* t) {
      const auto& [at_s, c] = timing_of(t);
      const rational*& m = at_s ? max_start : max_end;
      if (c > *m) m = &c;
    };
    for (const auto& [interval, bodies] : effects)
      note(interval->child(0));
    for (const auto& s : a->simulated_effects()) note(time_point(*s));
    for (const auto& [interval, bodies] : conditions) {
      note(interval->child(0));
      if (!f.is_point_interval(interval)) note(interval->child(1));
    }
    const rational* d = &one;
    auto one_past = [&](const rational* m) {
      if (past_of != m) {
        past = *m + one;
        past_of = m;
      }
      return &past;
    };
    if (max_start->sign() > 0 && max_end->sign() > 0) {
      // Ground actions of one action come in a run and share their
      // duration constraints.
      if (!bounded_known || durations != bounded_durations) {
        DurationBounds bounds;
        for (Node* c : durations) update_duration_bound(f, c, bounds);
        bounded_duration =
            bounds.has_upper
                ? (bounds.lower.value + bounds.upper.value) / rational(2)
                : bounds.lower.value + rational(1);
        bounded_durations = durations;
        bounded_known = true;
      }
      d = &bounded_duration;
    } else if (max_start->sign() > 0) {
      d = one_past(max_start);
    } else if (max_end->sign() > 0) {
      d = one_past(max_end);
    }
    // Valid until the next call.
    auto offset = [&](Node* t) -> const rational& {
      const auto& [at_s, c] = timing_of(t);
      if (at_s) return c;
      difference = *d - c;
      return difference;
    };
    // Actions mostly share their duration: its constant is looked up once
    // per run of equal durations.
    if (duration_node == nullptr || *d != duration) {
      duration = *d;
      duration_node = f.make_rational_constant(*d);
    }
    // Only a body that reads the duration changes under the substitution.
    std::optional<ExpressionSubstituter> substituter;
    auto with_duration = [&](Node* b) {
      if (!has_duration(b)) return b;
      if (!substituter)
        substituter.emplace(env, ExpressionSubstituter::NodeMap{{dur, duration_node}},
                            ExpressionSubstituter::NodeMap{}, false);
      return (*substituter)(b);
    };

    events.clear();
    for (const auto& [interval, bodies] : effects) {
      placed.clear();
      for (Node* b : bodies) placed.push_back(with_duration(b));
      events.at(offset(interval->child(0)))
          .effects.push_back(
              f.make_temporal_expression(interval, f.make_and(placed)));
    }
    for (const auto& s : a->simulated_effects()) {
      placed.clear();
      for (Node* fl : s->fluents) placed.push_back(f.make_assign(fl, fl));
      events.at(offset(time_point(*s)))
          .effects.push_back(
              f.make_temporal_expression(s->timing, f.make_and(placed)));
    }
    for (const auto& [interval, bodies] : conditions) {
      Node* k = f.make_temporal_expression(interval, f.make_and(bodies));
      if (f.is_point_interval(interval)) {
        events.at(offset(interval->child(0))).conditions.push_back(k);
        continue;
      }
      Node* lower = interval->child(0);
      if (f.is_open_interval(interval) || f.is_left_open_interval(interval)) {
        const auto& [at_s, c] = timing_of(lower);
        if (!open_known || at_s != open_start || c != open_offset ||
            (!at_s && *d != open_duration)) {
          open_at = at_s ? c + eps : *d - (c - eps);
          open_start = at_s;
          open_offset = c;
          open_duration = *d;
          open_known = true;
        }
        events.at(open_at).conditions.push_back(k);
      } else {
        events.at(offset(lower)).conditions.push_back(k);
      }
      events.at(offset(interval->child(1))).conditions.push_back(k);
    }

    const bool idle_first = events.at(zero).conditions.empty();
    unsigned long n = idle_first ? 1 : 0;
    for (const auto& [at, checks, changes] : events) {
      if (!checks.empty()) n += at.sign() == 0 ? 1 : checks.size();
      n += changes.size();
    }
    auto& stage_table = new_fluent_[a];
    // chain[k] is chain fluent k's reference, also kept in the table.
    chain.assign(1, nullptr);
    for (unsigned long k = 1; k <= n; ++k) {
      chain_name.assign("_f_");
      chain_name += std::to_string(k);
      chain_name += '_';
      chain_name += a->name();
      fluents.push_back(mf.make_fluent(chain_name, boolean, {}, {}));
      chain.push_back(f.make_fluent_reference(fluents.back(), {}));
      stage_table[k] = chain.back();
    }
    unsigned long k = 1;
    // Step k sets stage k + 1 and clears the others: each of the 2n
    // statements is made once, when first needed.
    sets.assign(2 * n, nullptr);
    auto stage_statement = [&](unsigned long j, bool on) {
      Node*& e = sets[2 * (j - 1) + on];
      if (e == nullptr)
        e = f.make_temporal_expression(
            at_end,
            f.make_assign(chain[j % n + 1], f.make_boolean_constant(on)));
      return e;
    };
    // Step k of the statements in `tail`, which are made before its stage
    // statements.
    auto make_step = [&, &a = a]() {
      // Listed mostly in creation order, which the action keeps.
      exprs.assign(tail.begin(), tail.end());
      for (unsigned long j = 1; j <= n; ++j)
        exprs.push_back(stage_statement(j, j == k));
      add_step(exprs, get_action_fresh_name(a), origin);
      ++k;
    };
    auto require = [&](Node* condition) {
      Node* normal = nnf(condition);
      Node* simple = plain_simplified(f, normal);
      return f.make_temporal_expression(
          at_start, simple != nullptr ? simple : simplify(normal));
    };
    auto make_step_of = [&](Node* statement) {
      tail.assign(1, statement);
      make_step();
    };
    if (idle_first)
      make_step_of(f.make_temporal_expression(at_start, chain[k]));
    for (const auto& [at, checks, changes] : events) {
      if (!checks.empty() && at.sign() == 0) {
        all.assign(1, chain[k]);
        for (Node* c : checks) all.push_back(c->child(1));
        make_step_of(require(f.make_and(all)));
      } else {
        for (Node* c : checks)
          make_step_of(require(f.make_and(chain[k], c->child(1))));
      }
      for (Node* e : changes) {
        tail.assign(1, f.make_temporal_expression(at_start, chain[k]));
        Node* body = e->child(1);
        if (f.is_and(body)) {
          for (Node* c : *body)
            tail.push_back(f.make_temporal_expression(at_end, c));
        } else {
          tail.push_back(f.make_temporal_expression(at_end, body));
        }
        make_step();
      }
    }
  }

  const std::size_t steps = origin_.size();
  chain_start_.push_back(static_cast<std::uint32_t>(steps));
  std::vector<Node*>& expressions = expressions_;
  std::size_t t = 0;
  for (Node* e : p.expressions()) {
    const bool timed = f.is_temporal_expression(e) &&
                       f.is_assign(e->child(1)) &&
                       f.is_point_interval(e->child(0)) &&
                       !f.is_start_anchor(e->child(0)->child(0)) &&
                       !f.is_zero(e->child(0)->child(0));
    if (!timed) {
      expressions.push_back(e);
      continue;
    }
    exprs.assign(1, f.make_temporal_expression(at_end, e->child(1)));
    add_step(exprs, "_action_til_" + std::to_string(t++), kTimed);
  }
  sort_by_name(steps);
  // No step is made after these: the taken names go before the heuristics
  // fill the memory.
  release_names();
  // The places of the steps, which were made in chain order.
  chain_places_.resize(steps);
  for (std::size_t place = 0; place < order_.size(); ++place)
    if (order_[place] < steps)
      chain_places_[order_[place]] = static_cast<std::uint32_t>(place);
}

// A step's name is its action's name and a number, and the input's actions
// come in name order. The actions whose names start with a given one follow
// it in a run; the steps of two actions in different outermost runs compare
// as the actions do, and the steps of one outermost run share its first
// action's name, so they compare by what follows it: first by the next
// eight bytes as one number, then by the rest. So every comparison, and
// the order, is that of comparing the names. The timed-effect actions are
// merged in by name.
void TemporallyAwareRelaxer::sort_by_name(std::size_t steps) {
  const ProblemInstanceImpl& p = *input_problem_;
  std::vector<std::string_view> bases;
  bases.reserve(p.actions().size());
  for (const auto& [name, a] : p.actions()) bases.emplace_back(name);
  // run_end[i]: one past the last action whose name starts with action i's.
  std::vector<std::size_t> run_end(bases.size());
  for (std::size_t i = bases.size(); i-- > 0;) {
    std::size_t j = i + 1;
    while (j < bases.size() && bases[j].starts_with(bases[i])) j = run_end[j];
    run_end[i] = j;
  }
  // head[i]: the first action of the outermost run holding action i.
  std::vector<std::uint32_t> head(bases.size());
  for (std::size_t i = 0; i < bases.size(); i = run_end[i])
    for (std::size_t j = i; j < run_end[i]; ++j)
      head[j] = static_cast<std::uint32_t>(i);
  struct Key {
    std::uint64_t code;
    std::uint32_t head, index;
  };
  const std::size_t made = origin_.size();
  std::vector<std::string_view> names(made);
  std::vector<std::size_t> skip(steps);
  std::vector<Key> keys(steps);
  for (std::size_t i = 0; i < steps; ++i) {
    const std::string_view name = made_name(i);
    const std::uint32_t h = head[origin_[i]];
    const std::size_t from = bases[h].size();
    std::uint64_t code = 0;
    for (std::size_t b = 0; b < 8; ++b)
      code = code << 8 |
             (from + b < name.size()
                  ? static_cast<unsigned char>(name[from + b])
                  : 0);
    names[i] = name;
    skip[i] = std::min(from + 8, name.size());
    keys[i] = {code, h, static_cast<std::uint32_t>(i)};
  }
  auto before = [&](const Key& x, const Key& y) {
    if (x.code != y.code) return x.code < y.code;
    return names[x.index].substr(skip[x.index]) <
           names[y.index].substr(skip[y.index]);
  };
  // The steps come in the order of their actions, so the steps of one
  // outermost run lie together, in that run's order; each stretch is
  // sorted on its own. The steps of a single action carry increasing
  // numbers and are nearly in order already.
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t j = i + 1;
    while (j < keys.size() && keys[j].head == keys[i].head) ++j;
    const auto first = keys.begin() + static_cast<std::ptrdiff_t>(i);
    const auto last = keys.begin() + static_cast<std::ptrdiff_t>(j);
    if (run_end[keys[i].head] == keys[i].head + 1u) {
      for (auto k = first + 1; k < last; ++k)
        for (auto m = k; m > first && before(*m, *(m - 1)); --m)
          std::iter_swap(m, m - 1);
    } else {
      std::sort(first, last, before);
    }
    i = j;
  }
  std::vector<std::uint32_t>& order = order_;
  order.resize(made);
  for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
  if (keys.size() < made) {
    for (std::size_t i = keys.size(); i < made; ++i) {
      names[i] = made_name(i);
      order[i] = static_cast<std::uint32_t>(i);
    }
    auto by_name = [&](std::uint32_t x, std::uint32_t y) {
      return names[x] < names[y];
    };
    const auto timed = order.begin() + static_cast<std::ptrdiff_t>(keys.size());
    std::sort(timed, order.end(), by_name);
    std::inplace_merge(order.begin(), timed, order.end(), by_name);
  }
}

std::shared_ptr<Plan> TemporallyAwareRelaxer::map_back(
    std::shared_ptr<Plan>) const {
  throw InternalError("Map back not implemented!");
}

BasicTransformer::Step TemporallyAwareRelaxer::map_back(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
    std::vector<Node*>) const {
  throw InternalError("Map back not implemented!");
}

std::vector<BasicTransformer::ForwardStep> TemporallyAwareRelaxer::map_forward(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
    std::vector<Node*>) const {
  throw InternalError("Map forward not implemented!");
}

std::shared_ptr<TimeTriggeredPlan> TemporallyAwareRelaxer::map_forward(
    std::shared_ptr<TimeTriggeredPlan>) const {
  throw InternalError("Not supported!");
}

}  // namespace vesko::model
