#include "planner/compilers/empty_conditions_compiler.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "planner/compilers/problem_parts.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/timing/timing.h"

namespace vesko::model {

namespace {

[[noreturn]] void shape_error() {
  throw InternalError("")
      << "Durative conditions must have the form: "
      << "[start + c1, start + c2], [start + c1, end - c2] or "
      << "[end - c1, end - c2] with c1>=0 and c2>=0";
}

// The offset c of `anchor` + c (plus) or `anchor` - c (minus).
bool offset_of(ExpressionFactory& f, Node* t, bool plus, rational& c) {
  if (plus ? !f.is_plus(t) : !f.is_minus(t)) return false;
  // The simplifier leaves start + 0 as a sum of the anchor alone.
  if (plus && t->arity() == 1 && f.is_start_anchor(t->child(0))) {
    c = rational(0);
    return true;
  }
  if (t->arity() != 2) return false;
  Node* anchor = t->child(0);
  if (plus ? !f.is_start_anchor(anchor) : !f.is_end_anchor(anchor))
    return false;
  Node* k = t->child(1);
  if (f.is_integer_constant(k))
    c = rational(f.get_integer_constant(k));
  else if (f.is_rational_constant(k))
    c = f.get_rational_constant(k);
  else
    return false;
  if (c < rational(0)) shape_error();
  return true;
}

// The operands of `e`, nested conjunctions opened, in order.
std::vector<Node*> conjuncts(ExpressionFactory& f, Node* e) {
  std::vector<Node*> out;
  std::vector<Node*> stack{e};
  while (!stack.empty()) {
    Node* c = stack.back();
    stack.pop_back();
    if (!f.is_and(c)) {
      out.push_back(c);
      continue;
    }
    for (std::size_t i = c->arity(); i-- > 0;) stack.push_back(c->child(i));
  }
  return out;
}

}  // namespace

EmptyConditionsCompiler::~EmptyConditionsCompiler() = default;

void EmptyConditionsCompiler::do_computation() {
  compile(input_actions(), true);
}

bool EmptyConditionsCompiler::check(
    const std::vector<std::shared_ptr<ActionImpl>>& actions) {
  return compile(actions, false);
}

bool EmptyConditionsCompiler::compile(
    const std::vector<std::shared_ptr<ActionImpl>>& input, bool make) {
  const ProblemInstanceImpl& p = *input_problem_;
  Environment& env = p.env();
  ExpressionFactory& f = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  require_flat(p, "This phase can be only applied to flattened models!");
  if (make) reserve_names(p);
  // Named references rather than a structured binding: lambdas nested two
  // deep use them, which not every compiler allows for a binding.
  ProblemParts parts = problem_parts(p, "Multiple MINIMIZE_ACTION_COST metric");
  auto& fluents = parts.fluents;
  auto& constants = parts.constants;
  auto& instances = parts.instances;
  auto& user_types = parts.user_types;
  auto& costs = parts.costs;
  auto& metrics = parts.metrics;

  ExpressionSimplifier simplify(env);
  CheckContainsWalker has_duration(env, kDurationAnchor);
  CheckContainsWalker has_or(env, kOr);
  CheckContainsWalker has_fluent(env, kFluentReference);
  Node* start = f.make_start_anchor();
  Node* end = f.make_end_anchor();
  Node* dur = f.make_duration_anchor();
  auto r = [&](const rational& v) { return f.make_rational_constant(v); };
  bool changed = false;
  std::vector<std::shared_ptr<ActionImpl>> actions;
  std::unordered_map<std::shared_ptr<ActionImpl>, Node*> new_costs;

  // What the conditions of one action come to, before any variant is made.
  // Its variants depend on its duration constraints and on the intervals of
  // its conditions that the duration may empty, which `shape` lists.
  struct Split {
    std::shared_ptr<ActionImpl> action;
    std::vector<Node*> kept, durations;
    // The conditions that hold only over durations above a threshold, with
    // their threshold, in the action's order.
    std::vector<std::pair<const rational*, Node*>> above;
    std::vector<Node*> shape;
  };
  // The conditions of `above` by threshold, in increasing order.
  auto thresholds_of = [](const Split& split) {
    std::map<rational, std::vector<Node*>> thresholds;
    for (const auto& [d, e] : split.above) thresholds[*d].push_back(e);
    return thresholds;
  };
  // What a durative condition's interval comes to: it holds over some time
  // whatever the duration, over none, or only over durations above d. Worked
  // out once per interval, which the ground actions of one action share.
  enum class Span { kKept, kEmpty, kThreshold };
  // A check gives the interval as written, which is simplified here.
  std::unordered_map<Node*, std::pair<Span, rational>> spans;
  auto span_of = [&](Node* written) -> const std::pair<Span, rational>& {
    auto found = spans.find(written);
    if (found != spans.end()) return found->second;
    Node* interval = make ? written : simplify(written);
    if (interval->arity() != 2) shape_error();
    Node* l = interval->child(0);
    Node* u = interval->child(1);
    if (l == start) l = f.make_plus(start, f.make_integer_constant(0));
    if (u == end) u = f.make_minus(end, f.make_integer_constant(0));
    // Open at one end or both: the bounds must differ.
    const bool closed = f.is_closed_interval(interval);
    rational c1, c2;
    std::pair<Span, rational> span{Span::kKept, rational(0)};
    if (offset_of(f, l, true, c1) && offset_of(f, u, true, c2)) {
      if (!(closed ? c1 <= c2 : c1 < c2)) span.first = Span::kEmpty;
    } else if (offset_of(f, l, true, c1) && offset_of(f, u, false, c2)) {
      span = {Span::kThreshold, c1 + c2};
    } else if (offset_of(f, l, false, c1) && offset_of(f, u, false, c2)) {
      if (!(closed ? c1 >= c2 : c1 > c2)) span.first = Span::kEmpty;
    } else {
      shape_error();
    }
    return spans.emplace(written, std::move(span)).first->second;
  };
  auto split_of = [&](const std::shared_ptr<ActionImpl>& a, Split& split) {
    split.action = a;
    std::vector<Node*>& kept = split.kept;
    std::vector<Node*>& durations = split.durations;
    if (make) kept.reserve(a->expressions().size());
    for (Node* e0 : a->expressions()) {
      // A check reads no kept statement, and simplifying rebuilds a timed
      // statement over its simplified interval and body: there it reads
      // the interval alone.
      const bool timed = f.is_temporal_expression(e0);
      if (!make && !timed && !has_duration(e0)) continue;
      Node* e = make || !timed ? simplify(e0) : e0;
      if (!f.is_temporal_expression(e)) {
        if (!has_duration(e)) {
          kept.push_back(e);
        } else if (has_or(e)) {
          throw InternalError("Duration disjunctions not supported!");
        } else {
          durations.push_back(
              f.is_assign(e) ? f.make_equals(e->child(0), e->child(1)) : e);
        }
        continue;
      }
      Node* interval = e->child(0);
      if (f.is_point_interval(interval) || f.is_assign(e->child(1))) {
        if (make) kept.push_back(e);
        continue;
      }
      const auto& [span, d] = span_of(interval);
      if (span == Span::kKept) {
        if (make) kept.push_back(e);
      } else if (span == Span::kEmpty) {
        changed = true;
      } else {
        split.above.emplace_back(&d, e);
        split.shape.push_back(interval);
      }
    }
    split.shape.reserve(split.shape.size() + 1 + durations.size());
    split.shape.push_back(nullptr);
    split.shape.insert(split.shape.end(), durations.begin(), durations.end());
  };

  // What a variant's duration constraint allows. A constraint that reads a
  // fluent (duration = f(x)) bounds nothing here: the range comes from the
  // constant constraints alone, and the variant keeps the other one as
  // written, checked when it starts. Worked out once per constraint: the
  // ground variants of one action share theirs.
  struct Bounded {
    DurationBounds bounds;
    std::vector<Node*> by_state;
    bool feasible = false;
  };
  std::unordered_map<Node*, Bounded> bounded_cache;
  auto bounded = [&](Node* condition) -> const Bounded& {
    auto found = bounded_cache.find(condition);
    if (found != bounded_cache.end()) return found->second;
    Bounded b;
    for (Node* c : conjuncts(f, condition)) {
      if (has_fluent(c))
        b.by_state.push_back(c);
      else
        update_duration_bound(f, c, b.bounds);
    }
    const DurationBounds& d = b.bounds;
    b.feasible = !d.has_upper || d.lower.value < d.upper.value ||
                 (d.lower.value == d.upper.value && !d.lower.strict &&
                  !d.upper.strict);
    return bounded_cache.emplace(condition, std::move(b)).first->second;
  };

  auto cost_of = [&, &costs = costs](
                     const std::shared_ptr<ActionImpl>& a) -> Node* {
    auto found = costs->costs.find(a);
    if (found == costs->costs.end())
      throw InternalError("The following action does not have a cost: ")
          << a->name();
    return found->second;
  };

  // The variants of one action: how many, and whether one is made for a
  // threshold. A dry pass makes nothing: it only finds whether anything
  // changes, so that an unchanged problem keeps its actions without copying
  // each of them first.
  auto make_variants = [&](const Split& split, bool dry) {
    const std::shared_ptr<ActionImpl>& a = split.action;
    const std::vector<Node*>& kept = split.kept;
    const std::vector<Node*>& durations = split.durations;
    std::size_t made_count = 0;
    bool threshold_made = false;
    // Makes a variant over fresh parameters; `constraint` null makes the
    // plain copy, which keeps its duration constraints as they are.
    auto make_variant = [&, &costs = costs](Node* constraint,
                                            const std::vector<Node*>& conds,
                                            bool threshold) {
      std::vector<std::shared_ptr<ParameterImpl>> params;
      ExpressionSubstituter::NodeMap rebind;
      if (!dry)
        for (const auto& q : a->parameters()) {
          params.push_back(
              std::make_shared<ParameterImpl>(q->name(), q->type()));
          rebind.emplace(f.make_parameter_reference(q),
                         f.make_parameter_reference(params.back()));
        }
      std::optional<ExpressionSubstituter> substitute;
      if (!dry) substitute.emplace(env, rebind, ExpressionSubstituter::NodeMap{},
                                   false);
      auto renamed = [&](Node* e) { return dry ? e : (*substitute)(e); };
      std::vector<Node*> exprs;
      if (!dry)
        for (Node* c : conds) exprs.push_back((*substitute)(c));
      Node* condition = f.make_boolean_constant(true);
      if (constraint != nullptr) {
        condition = renamed(constraint);
        const Bounded& b = bounded(condition);
        if (!b.feasible) return;
        if (!dry) {
          exprs.push_back(update_duration_expression(f, b.bounds));
          exprs.insert(exprs.end(), b.by_state.begin(), b.by_state.end());
        }
      }
      ++made_count;
      threshold_made = threshold_made || threshold;
      if (dry) return;
      auto made = mf.make_action(get_action_fresh_name(a), {}, a->is_process(),
                                 params, exprs, a->simulated_effects());
      actions.push_back(made);
      new_to_old_.emplace(made, a);
      old_to_new_[a].emplace_back(made, condition);
      if (costs != nullptr)
        new_costs.emplace(made, (*substitute)(cost_of(a)));
    };

    if (split.above.empty()) {
      std::vector<Node*> conds = kept;
      conds.insert(conds.end(), durations.begin(), durations.end());
      make_variant(nullptr, conds, false);
    } else {
      Node* all = f.make_and(durations);
      Node* lower = nullptr;
      std::vector<Node*> carried;
      auto with_lower = [&](Node* x) {
        return lower == nullptr ? f.make_and(all, x)
                                : f.make_and({all, lower, x});
      };
      auto joined =
          [&](std::initializer_list<const std::vector<Node*>*> lists) {
            std::vector<Node*> out;
            for (const auto* l : lists)
              out.insert(out.end(), l->begin(), l->end());
            return out;
          };
      for (const auto& [d, conditions] : thresholds_of(split)) {
        std::vector<Node*> open, closed;
        for (Node* c : conditions)
          (f.is_closed_interval(c->child(0)) ? closed : open).push_back(c);
        if (closed.empty()) {
          make_variant(with_lower(f.make_le(dur, r(d))),
                       joined({&kept, &carried}), true);
          carried.insert(carried.end(), open.begin(), open.end());
          lower = f.make_gt(dur, r(d));
        } else if (open.empty()) {
          make_variant(with_lower(f.make_lt(dur, r(d))),
                       joined({&kept, &carried}), true);
          carried.insert(carried.end(), closed.begin(), closed.end());
          lower = f.make_ge(dur, r(d));
        } else {
          make_variant(with_lower(f.make_lt(dur, r(d))),
                       joined({&kept, &carried}), true);
          make_variant(f.make_and(all, f.make_equals(dur, r(d))),
                       joined({&kept, &carried, &closed}), true);
          carried.insert(carried.end(), closed.begin(), closed.end());
          carried.insert(carried.end(), open.begin(), open.end());
          lower = f.make_gt(dur, r(d));
        }
      }
      make_variant(f.make_and(all, lower), joined({&kept, &carried}), false);
    }
    return std::pair{made_count, threshold_made};
  };
  // Actions of one shape vary alike: the first split of a shape is kept
  // for the shape's dry pass.
  struct DryRun {
    Split first;
    bool done = false;
    std::pair<std::size_t, bool> result;
  };
  std::map<std::vector<Node*>, DryRun> dry_runs;
  auto run_of = [&](const Split& split) -> DryRun& {
    auto [run, fresh] = dry_runs.try_emplace(split.shape);
    if (fresh) run->second.first = split;
    return run->second;
  };
  auto dry_run = [&](DryRun& run, const std::shared_ptr<ActionImpl>& a) {
    if (!run.done) {
      run.result = make_variants(run.first, true);
      run.done = true;
    }
    const auto [made_count, threshold_made] = run.result;
    if (made_count >= 2 || threshold_made) changed = true;
    if (made_count > 0 && costs != nullptr) cost_of(a);
  };
  // One split serves every action in turn.
  Split split;
  auto split_again = [&](const std::shared_ptr<ActionImpl>& a) {
    split.kept.clear();
    split.durations.clear();
    split.above.clear();
    split.shape.clear();
    split_of(a, split);
  };
  // A check keeps no split.
  if (!make) {
    for (const auto& a : input) {
      split_again(a);
      dry_run(run_of(split), a);
    }
    return !changed;
  }
  // The compilation splits every action before its dry pass, so that the
  // errors come in the same order. Only when something changes are the
  // splits made again and kept, which makes no node: the simplifier and
  // the spans remember theirs.
  std::vector<DryRun*> runs;
  runs.reserve(input.size());
  for (const auto& a : input) {
    split_again(a);
    runs.push_back(&run_of(split));
  }
  for (std::size_t i = 0; i < input.size(); ++i) dry_run(*runs[i], input[i]);
  if (changed) {
    std::vector<Split> splits;
    splits.reserve(input.size());
    for (const auto& a : input) split_of(a, splits.emplace_back());
    for (const Split& s : splits) {
      old_to_new_[s.action];
      make_variants(s, false);
    }
  }

  // Unchanged, every action is carried over, and the tables list none.
  if (!changed) {
    actions.clear();
    new_to_old_.clear();
    old_to_new_.clear();
    new_costs.clear();
    for (const auto& [name, a] : p.actions()) {
      actions.push_back(a);
      if (costs != nullptr) {
        auto found = costs->costs.find(a);
        if (found != costs->costs.end()) new_costs.emplace(a, found->second);
      }
    }
  }
  if (!changed && keep_input_problem(actions)) return true;
  if (costs != nullptr) {
    auto m = std::make_shared<MinimizeActionCost>();
    m->costs = new_costs;
    metrics.push_back(m);
  }
  std::vector<Node*> expressions(p.expressions().begin(),
                                 p.expressions().end());
  std::vector<std::pair<Node*, Node*>> orderings(p.labels_orderings().begin(),
                                                 p.labels_orderings().end());
  output_problem_ = mf.make_problem_instance(
      actions, fluents, constants, instances, user_types, expressions,
      orderings, metrics, input_problem_->no_moving_targets());
  return !changed;
}

}  // namespace vesko::model
