#include "planner/writers/tt_validation.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>

#include "planner/compilers/basic_transformer.h"
#include "planner/compilers/flattener.h"
#include "planner/compilers/forall_compiler.h"
#include "planner/compilers/grounder.h"
#include "planner/compilers/grounding_helpers.h"
#include "planner/compilers/set_compiler.h"
#include "planner/compilers/temporal_uncertainty_compiler.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/log.h"
#include "planner/model/node.h"
#include "planner/model/problem_instance.h"
#include "planner/model/simulated_effect.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/search/search_state.h"

namespace vesko {

namespace {

constexpr unsigned long kDigits = 5;

rational round5(const rational& x) { return round(x, kDigits); }

// The value of a time expression: a rational or integer constant.
rational time_value(model::ExpressionFactory& ef, Node* t) {
  if (ef.is_rational_constant(t)) return ef.get_rational_constant(t);
  return rational(ef.get_integer_constant(t));
}

bool left_closed(model::ExpressionFactory& ef, Node* interval) {
  return ef.is_closed_interval(interval) || ef.is_right_open_interval(interval);
}

// The condition event of `body` over `interval`, its bounds rounded.
Event interval_event(model::ExpressionFactory& ef, Node* interval, Node* body,
                     unsigned long digits) {
  Event ev;
  ev.expression = body;
  if (ef.is_point_interval(interval)) {
    ev.start = ev.end = round(time_value(ef, interval->child(0)), digits);
    return ev;
  }
  ev.start = round(time_value(ef, interval->child(0)), digits);
  ev.end = round(time_value(ef, interval->child(1)), digits);
  ev.start_included = left_closed(ef, interval);
  return ev;
}

// The condition event of temporal expression `c`; over a contains the event
// is met by the body holding once within the contained interval.
Event condition_event(model::ExpressionFactory& ef, Node* c,
                      unsigned long digits) {
  Node* interval = c->child(0);
  const bool contains = ef.is_contains(interval);
  if (contains) {
    if (interval->arity() > 1)
      throw InternalError("Unsupported contains with duration");
    interval = interval->child(0);
  }
  Event ev = interval_event(ef, interval, c->child(1), digits);
  ev.is_contains = contains;
  return ev;
}

bool debug_on() {
  return Log::reporting_level_ >= DEBUG && Log::stream_ != nullptr;
}

template <class... Parts>
void debug(const Parts&... parts) {
  if (!debug_on()) return;
  Log line(DEBUG);
  ((*Log::stream_ << parts), ...);
}

// What a message names for the condition of `ev`.
print_expression shown(const Event& ev) {
  return print_expression(ev.source ? ev.source : ev.expression);
}

// What one step reads and changes at one instant: its conditions there
// (points, and intervals closed there on the left; PDDL closes no interval
// on the right) and its effects there.
struct Happening {
  rational time;
  std::size_t step;
  std::unordered_set<Node*> touched;
  std::unordered_set<Node*> changed;
};

// Adds to `out` the happenings of the step whose events are `events`.
void add_happenings(Environment& env, std::size_t step,
                    const std::vector<Event>& events, std::size_t first,
                    std::vector<Happening>& out) {
  auto& ef = env.expression_factory();
  model::ExpressionFreeVars fluents(env);
  std::map<rational, Happening> at;
  auto of = [&](const rational& t) -> Happening& {
    auto [it, fresh] = at.try_emplace(t);
    it->second.time = t;
    it->second.step = step;
    return it->second;
  };
  auto reads = [&](Happening& h, Node* e) {
    for (Node* n : fluents(e))
      if (ef.is_fluent_reference(n)) h.touched.insert(n);
  };
  for (std::size_t i = first; i < events.size(); ++i) {
    const Event& ev = events[i];
    if (ev.simulated_effect) {
      Happening& h = of(ev.start);
      for (Node* f : ev.simulated_effect->fluents) {
        h.changed.insert(f);
        reads(h, f);
      }
    } else if (ev.is_effect) {
      Happening& h = of(ev.start);
      h.changed.insert(ev.fluent);
      reads(h, ev.fluent);
      reads(h, ev.expression);
    } else if (ev.start_included && !ev.is_contains) {
      reads(of(ev.start), ev.expression);
    }
  }
  for (auto& [t, h] : at) out.push_back(std::move(h));
}

// A fluent that one of two happenings changes and the other touches, or
// null.
Node* interference(const Happening& a, const Happening& b) {
  Node* found = nullptr;
  auto look = [&](const Happening& x, const Happening& y) {
    for (Node* f : x.changed)
      if (y.touched.count(f) != 0 &&
          (found == nullptr || f->id() < found->id()))
        found = f;
  };
  look(a, b);
  look(b, a);
  return found;
}

std::string step_text(const TimeTriggeredStep& step) {
  std::ostringstream out;
  if (step.instance) out << step.instance->name() << ".";
  out << step.action->name() << "(";
  for (std::size_t i = 0; i < step.parameters.size(); ++i)
    out << (i > 0 ? ", " : "") << print_expression(step.parameters[i]);
  out << ")";
  return out.str();
}

// The duration that `action` fixes (`duration := u`): u, or null.
Node* fixed_duration(model::ExpressionFactory& ef,
                     const model::ActionImpl& action) {
  for (Node* x : action.expressions())
    if (Node* v = ef.assigned_duration(x)) return v;
  return nullptr;
}

// The state just before `time`: the initial values with the effects of
// `initial` (the problem's timed effects) and of `events` that come earlier
// applied, instant by instant, each value read before its instant.
// Simulated effects and an effect that does not fold are left out: the
// replay judges them. Each call rescans the events.
ValidationState state_before(Environment& env, const ValidationState& start,
                             const std::vector<Event>& initial,
                             const std::vector<Event>& events,
                             const rational& time) {
  auto& ef = env.expression_factory();
  std::vector<const Event*> effects;
  for (const auto* list : {&initial, &events})
    for (const Event& ev : *list)
      if (ev.is_effect && !ev.simulated_effect && ev.start < time)
        effects.push_back(&ev);
  std::stable_sort(
      effects.begin(), effects.end(),
      [](const Event* a, const Event* b) { return a->start < b->start; });
  ValidationState state = start;
  ValidationState pending;
  DurSimplifier eval(env, &state);
  auto folded = [&](Node* v) { return ef.is_value(v); };
  for (std::size_t i = 0; i < effects.size(); ++i) {
    const Event& ev = *effects[i];
    Node* f = ev.fluent;
    if (f->arity() > 0) {
      std::vector<Node*> args;
      for (Node* a : *f) args.push_back(eval(a));
      if (!std::all_of(args.begin(), args.end(), folded)) continue;
      f = ef.make_fluent_reference(ef.get_fluent_from_reference(f), args);
    }
    if (Node* v = eval(ev.expression); folded(v)) pending[f] = v;
    if (i + 1 == effects.size() || effects[i + 1]->start != ev.start) {
      for (const auto& [g, v] : pending) state[g] = v;
      pending.clear();
      eval.clear_memoization();
    }
  }
  return state;
}

// Whether `value` is a value of a parameter of `type`: an instance of the
// user type or of one of its subtypes, a truth value, or a number within
// the bounds of a numeric type (a whole one for an integer type). Values of
// other kinds are left to the replay.
bool is_value_of(model::ExpressionFactory& ef, Node* value,
                 const std::shared_ptr<model::TypeBase>& type) {
  switch (type->kind()) {
    case model::TypeBase::BOOLEAN:
      return ef.is_boolean_constant(value);
    case model::TypeBase::INTEGER:
      if (ef.is_rational_constant(value) &&
          ef.get_rational_constant(value).denominator() != integer(1))
        return false;
      [[fallthrough]];
    case model::TypeBase::RATIONAL:
      return (ef.is_integer_constant(value) ||
              ef.is_rational_constant(value)) &&
             check_domain(ef, value, type);
    case model::TypeBase::USER_DEFINED:
      return ef.is_instance_reference(value) &&
             model::is_instance_of(*ef.get_instance_from_reference(value),
                                   type);
    default:
      return true;
  }
}

// Whether a step can be replayed as its action: it starts within the
// problem's time line, which begins at 0, and gives each of the action's
// parameters one value of its type. Logs why not.
bool fits_its_action(model::ExpressionFactory& ef,
                     const TimeTriggeredStep& step) {
  const rational start = round5(step.start_time);
  if (start < rational(0)) {
    debug("Step ", step_text(step), " starts at time ", start,
          ", before the problem starts!");
    return false;
  }
  const auto& params = step.action->parameters();
  if (step.parameters.size() != params.size()) {
    debug("Step ", step_text(step), " at time ", start, ": ",
          step.action->name(), " takes ", params.size(), " parameters, not ",
          step.parameters.size(), "!");
    return false;
  }
  for (std::size_t i = 0; i < params.size(); ++i)
    if (!is_value_of(ef, step.parameters[i], params[i]->type())) {
      debug("Step ", step_text(step), " at time ", start, ": parameter ", i + 1,
            " of ", step.action->name(), " takes a value of type ",
            params[i]->type()->reference_name(), ", not ",
            print_expression(step.parameters[i]), "!");
      return false;
    }
  return true;
}

[[noreturn]] void not_constant(Node* e, Node* value) {
  InvalidParameterError err("Unable to simplify to a constant! ");
  err << print_expression(e) << " -> " << print_expression(value);
  throw err;
}

}  // namespace

bool event_cmp(const Event& a, const Event& b) {
  if (a.start != b.start) return a.start < b.start;
  if (a.start_included != b.start_included) return !a.start_included;
  return !a.is_effect && b.is_effect;
}

rational round(const rational& x) { return round(x, 0); }

integer ceil(const rational& x) {
  // Truncating division toward zero, then up by one when a positive
  // remainder was cut off.
  integer t = x.numerator() / x.denominator();
  return rational(t) < x ? t + integer(1) : t;
}

void fill_initial_state(const std::shared_ptr<model::ProblemInstanceImpl>& p,
                        rational makespan, unsigned long digits,
                        ValidationState& state, std::vector<Event>& events) {
  Environment& env = p->env();
  auto& ef = env.expression_factory();
  Node* zero = ef.make_rational_constant(rational(0));
  model::ExpressionSimplifier simplify(env);
  const model::ExpressionSubstituter::NodeMap none;

  std::vector<Node*> conditions;
  {
    model::ExpressionSubstituter at_start(env, {{ef.make_start_anchor(), zero}},
                                          none, false);
    for (Node* e : p->expressions()) {
      Node* s = simplify(at_start(e));
      auto effect = get_effect(ef, s, nullptr);
      if (!effect) {
        conditions.push_back(s);
        continue;
      }
      Node* f = ef.make_fluent_reference(effect->fluent, effect->arguments);
      Node* t = effect->time;
      if (ef.is_zero(t)) {
        // An initial value may read the values set before it, in statement
        // order.
        Node* v = effect->value;
        if (!ef.is_value(v))
          v = DurSimplifier(env, &state)(v);
        state[f] = v;
      } else if (ef.is_rational_constant(t) || ef.is_integer_constant(t)) {
        Event ev;
        ev.start = ev.end = round(time_value(ef, t), digits);
        ev.expression = effect->value;
        ev.fluent = f;
        ev.is_effect = true;
        makespan = std::max(makespan, ev.start);
        events.push_back(ev);
      } else {
        InvalidParameterError err("Unsupported timing for expression: ");
        err << print_expression(e);
        throw err;
      }
    }
  }

  model::ExpressionSubstituter at_bounds(
      env,
      {{ef.make_start_anchor(), zero},
       {ef.make_end_anchor(),
        ef.make_rational_constant(makespan + rational(1))}},
      none, false);
  for (Node* g : conditions) {
    Node* c = simplify(at_bounds(g));
    if (!ef.is_temporal_expression(c)) {
      Event ev;
      ev.start = ev.end = rational(0);
      ev.expression = c;
      events.push_back(ev);
      continue;
    }
    events.push_back(condition_event(ef, c, digits));
  }
}

// --- DurSimplifier ----------------------------------------------------------

DurSimplifier::DurSimplifier(Environment& env, const Bindings* bindings)
    : ExpressionSimplifier(env), bindings_(bindings), tolerance_(1e-5) {}

DurSimplifier::~DurSimplifier() = default;

bool DurSimplifier::on_duration(Node* e) const {
  auto& ef = env().expression_factory();
  return ef.is_duration_anchor(e->child(0)) ||
         ef.is_duration_anchor(e->child(1));
}

Node* DurSimplifier::walk_equals(Node* e) const {
  if (!on_duration(e)) return ExpressionSimplifier::walk_equals(e);
  auto& ef = env().expression_factory();
  Node* a = e->child(0);
  Node* b = e->child(1);
  return (*this)(ef.make_and(ef.make_le(a, b), ef.make_ge(a, b)));
}

Node* DurSimplifier::walk_le(Node* e) const {
  if (!on_duration(e)) return ExpressionSimplifier::walk_le(e);
  auto& ef = env().expression_factory();
  Node* tol = ef.make_rational_constant(tolerance_);
  return (*this)(ef.make_lt(e->child(0), ef.make_plus(e->child(1), tol)));
}

Node* DurSimplifier::walk_ge(Node* e) const {
  if (!on_duration(e)) return ExpressionSimplifier::walk_ge(e);
  auto& ef = env().expression_factory();
  Node* tol = ef.make_rational_constant(tolerance_);
  return (*this)(ef.make_gt(e->child(0), ef.make_minus(e->child(1), tol)));
}

Node* DurSimplifier::walk_assign(Node* e) const { return walk_equals(e); }

void DurSimplifier::do_memoize_value(Node* n, Node* v) const {
  auto it = bindings_->find(v);
  ExpressionSimplifier::do_memoize_value(
      n, it == bindings_->end() ? v : it->second);
}

// --- TTValidator ------------------------------------------------------------

TTValidator::TTValidator(Environment& env,
                         std::shared_ptr<model::ProblemInstanceImpl> p)
    : EnvObject(env),
      problem_(std::move(p)),
      no_moving_targets_(problem_->no_moving_targets()) {
  auto apply = [this](std::shared_ptr<model::BasicTransformer> compiler) {
    problem_ = compiler->output_problem();
    compilers_.push_back(std::move(compiler));
  };
  if (!model::is_flat(*problem_))
    apply(std::make_shared<model::Flattener>(problem_));
  if (problem_->has_forall())
    apply(std::make_shared<model::ForallCompiler>(problem_));
  if (problem_->has_temporal_uncertainty())
    apply(std::make_shared<model::TemporalUncertaintyCompiler>(problem_));
  if (problem_->has_sets()) {
    if (!problem_->is_ground(true))
      apply(std::make_shared<model::Grounder>(problem_, false, true));
    apply(std::make_shared<model::SetCompiler>(problem_));
  }
  if (problem_->has_continuous_change())
    throw InternalError("Continuous change is not supported!");
  if (problem_->has_processes())
    throw InternalError("Processes are not supported!");
}

TTValidator::~TTValidator() = default;

bool TTValidator::check_validity(
    std::shared_ptr<TimeTriggeredPlan> plan) const {
  auto& ef = env().expression_factory();
  for (const auto& [time, steps] : plan->steps)
    for (const auto& step : steps)
      if (!fits_its_action(ef, *step)) return false;
  for (const auto& compiler : compilers_) plan = compiler->map_forward(plan);

  // Events of the steps. Events copy their rationals when the vector
  // grows, so room for all of them is made first.
  std::vector<Event> events;
  std::size_t expected = 0;
  for (const auto& [time, steps] : plan->steps)
    for (const auto& step : steps)
      expected += step->action->expressions().size() +
                  step->action->simulated_effects().size();
  events.reserve(expected + problem_->expressions().size());
  rational makespan(0);
  // The initial values and timed effects, made when a duration needs them.
  std::optional<std::pair<ValidationState, std::vector<Event>>> initial;
  std::vector<Happening> happenings;
  std::vector<const TimeTriggeredStep*> step_of;
  for (const auto& [time, steps] : plan->steps) {
    for (const auto& step : steps) {
      const std::size_t first_event = events.size();
      const rational s = round5(step->start_time);
      const auto& action = step->action;
      DurSimplifier::Bindings bindings{
          {ef.make_start_anchor(), ef.make_rational_constant(s)}};
      const auto& params = action->parameters();
      for (std::size_t i = 0; i < params.size() && i < step->parameters.size();
           ++i)
        bindings[ef.make_parameter_reference(params[i])] = step->parameters[i];
      // A step without a duration (of an action whose duration the plan
      // does not choose, such as an uncertain one, compiled to its upper
      // bound) takes the duration its action fixes.
      // A duration that reads fluents takes their values just before the
      // start, where the replay checks it.
      rational d = step->duration;
      if (!step->has_duration) {
        if (Node* fixed = fixed_duration(ef, *action)) {
          auto number = [&](Node* v) {
            return ef.is_rational_constant(v) || ef.is_integer_constant(v);
          };
          Node* v = DurSimplifier(env(), &bindings)(fixed);
          if (!number(v)) {
            if (!initial) {
              initial.emplace();
              fill_initial_state(problem_, rational(0), kDigits,
                                 initial->first, initial->second);
            }
            ValidationState before = state_before(
                env(), initial->first, initial->second, events, s);
            v = DurSimplifier(env(), &before)(v);
          }
          if (number(v)) d = time_value(ef, v);
        }
      }
      const rational e = s + d;
      makespan = std::max(makespan, e);
      bindings[ef.make_duration_anchor()] = ef.make_rational_constant(d);
      bindings[ef.make_end_anchor()] = ef.make_rational_constant(e);
      DurSimplifier simp(env(), &bindings);

      for (Node* x : action->expressions()) {
        auto effect = get_effect(ef, x, action);
        if (!effect) {
          Node* c = simp(x);
          if (!ef.is_temporal_expression(c)) {
            Event ev;
            ev.start = ev.end = s;
            ev.expression = c;
            if (ef.is_boolean_constant(c)) ev.source = x;
            events.push_back(ev);
            continue;
          }
          Event ev = condition_event(ef, c, kDigits);
          if (ef.is_boolean_constant(ev.expression)) ev.source = x->child(1);
          makespan = std::max(makespan, ev.end);
          events.push_back(ev);
          continue;
        }
        std::vector<Node*> args;
        for (Node* a : effect->arguments) args.push_back(simp(a));
        Event ev;
        ev.fluent = ef.make_fluent_reference(effect->fluent, args);
        ev.start = ev.end = round5(time_value(ef, simp(effect->time)));
        ev.expression = simp(effect->value);
        ev.is_effect = true;
        makespan = std::max(makespan, ev.start);
        events.push_back(ev);
      }

      for (const auto& se : action->simulated_effects()) {
        rational t = time_value(ef, simp(model::time_point(*se)));
        makespan = std::max(makespan, t);
        auto bound = std::make_shared<model::SimulatedEffectImpl>();
        bound->timing = se->timing;
        for (Node* f : se->fluents) bound->fluents.push_back(simp(f));
        bound->function = [function = se->function, values = step->parameters](
                              const SearchState* state,
                              const std::unordered_map<Node*, std::size_t>& map,
                              const std::vector<Node*>&) {
          return function(state, map, values);
        };
        Event ev;
        ev.start = ev.end = round5(t);
        ev.simulated_effect = std::move(bound);
        ev.is_effect = true;
        events.push_back(ev);
      }
      if (no_moving_targets_) {
        add_happenings(env(), step_of.size(), events, first_event, happenings);
        step_of.push_back(step.get());
      }
    }
  }

  // No two steps interfere at one instant.
  std::stable_sort(
      happenings.begin(), happenings.end(),
      [](const Happening& a, const Happening& b) { return a.time < b.time; });
  for (std::size_t i = 0; i < happenings.size(); ++i)
    for (std::size_t j = i + 1;
         j < happenings.size() && happenings[j].time == happenings[i].time;
         ++j) {
      const Happening& a = happenings[i];
      const Happening& b = happenings[j];
      if (a.step == b.step) continue;
      if (Node* f = interference(a, b)) {
        debug("Mutex violation at time ", a.time, ": ",
              step_text(*step_of[a.step]), " and ", step_text(*step_of[b.step]),
              " interfere on ", print_expression(f), "!");
        return false;
      }
    }

  ValidationState state;
  fill_initial_state(problem_, makespan, kDigits, state, events);

  std::unordered_map<Node*, std::size_t> index;
  for (const auto& [fluent, value] : state) index.emplace(fluent, index.size());
  // Exact rational comparisons divide, and a sort makes n log n of them, so
  // events are ordered by their start as the nearest double first: the
  // conversion is monotone, so distinct doubles order their rationals, and
  // only equal ones need the exact comparison.
  std::vector<double> keys;
  keys.reserve(events.size());
  for (const Event& ev : events) keys.push_back(static_cast<double>(ev.start));
  std::vector<std::size_t> order(events.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) {
                     if (keys[a] != keys[b]) return keys[a] < keys[b];
                     return event_cmp(events[a], events[b]);
                   });

  // Replay.
  DurSimplifier eval(env(), &state);
  ValidationState pending;
  std::vector<const Event*> active;
  rational now(0);

  auto truth = [&](Node* condition) {
    Node* v = eval(condition);
    if (!ef.is_boolean_constant(v)) not_constant(condition, v);
    return ef.get_boolean_constant(v);
  };
  // Judges an active condition on the current state, logging a violation;
  // a contains condition that is met leaves the list.
  enum class Verdict { holds, met, violated };
  auto judge = [&](const Event* c) {
    bool holds = truth(c->expression);
    if (!c->is_contains && !holds) {
      debug("Durative Condition ", shown(*c), " is violated at time ", c->end);
      return Verdict::violated;
    }
    if (c->is_contains && holds) {
      debug("Contains condition ", print_expression(c->expression),
            " satisfied at time ", now);
      return Verdict::met;
    }
    return Verdict::holds;
  };
  // Applies the assignments of `now` when time moves on. The new state
  // holds from just after `now`, so an interval that goes on past `now`
  // must hold in it, and a contains condition may be met in it; an interval
  // ending at `now` was judged on the state before.
  auto apply_pending = [&](bool last) -> bool {
    if (pending.empty() && !last) return true;
    for (const auto& [f, v] : pending) state[f] = v;
    eval.clear_memoization();
    pending.clear();
    std::size_t kept = 0;
    for (const Event* c : active) {
      if (c->end > now) {
        Verdict v = judge(c);
        if (v == Verdict::violated) return false;
        if (v == Verdict::met) continue;
      }
      active[kept++] = c;
    }
    active.resize(kept);
    return true;
  };
  // The fluent an effect assigns; an argument without a value names none.
  auto ground = [&](Node* f) {
    if (f->arity() == 0) return f;
    std::vector<Node*> args;
    for (Node* a : *f) {
      Node* v = eval(a);
      if (!ef.is_value(v))
        not_constant(a, v);
      args.push_back(v);
    }
    return ef.make_fluent_reference(ef.get_fluent_from_reference(f), args);
  };
  auto assign = [&](Node* f, Node* v) {
    if (pending.count(f) != 0) {
      debug("Double effect on ", print_expression(f), " at the same time!");
      return false;
    }
    // A value outside the numeric bounds of the fluent's type is no state
    // of the problem, as the planners see it.
    if (!check_domain(ef, v, ef.get_fluent_from_reference(f)->type())) {
      debug("Value ", print_expression(v), " of ", print_expression(f),
            " is out of its bounds!");
      return false;
    }
    debug("Assigning ", print_expression(f), " := ", print_expression(v));
    pending[f] = v;
    return true;
  };

  for (std::size_t i : order) {
    const Event& ev = events[i];
    if (ev.start != now) {
      if (!apply_pending(false)) return false;
      now = ev.start;
    }
    debug("Simulation Time: ", now);
    if (Log::reporting_level_ >= TRACE && Log::stream_ != nullptr) {
      for (const auto& [f, v] : state) {
        {
          Log line(TRACE);
          *Log::stream_ << "Current State:";
        }
        Log line(TRACE);
        *Log::stream_ << print_expression(f) << " := " << print_expression(v);
      }
    }

    if (ev.simulated_effect) {
      SearchState search_state(index.size(), 0);
      for (const auto& [f, v] : state) search_state.set_value(index, f, v);
      const auto& se = *ev.simulated_effect;
      std::vector<Node*> values = se.function(&search_state, index, {});
      if (values.size() < se.fluents.size()) {
        InternalError err("A simulated effect returned ");
        err << values.size() << " values for " << se.fluents.size()
            << " fluents";
        throw err;
      }
      for (std::size_t i = 0; i < se.fluents.size(); ++i)
        if (!assign(ground(se.fluents[i]), values[i])) return false;
    } else if (ev.is_effect) {
      Node* f = ground(ev.fluent);
      if (pending.count(f) != 0) {
        debug("Double effect on ", print_expression(f), " at the same time!");
        return false;
      }
      Node* v = eval(ev.expression);
      if (!ef.is_value(v))
        not_constant(ev.expression, v);
      if (!assign(f, v)) return false;
    } else if (ev.start == ev.end && !ev.is_contains) {
      // An interval open at its start that ends there holds no instant.
      if (ev.start_included && !truth(ev.expression)) {
        debug("Condition ", shown(ev), " is violated!");
        return false;
      }
    } else {
      active.push_back(&ev);
    }

    // Conditions over intervals, at every event time within them.
    std::size_t kept = 0;
    for (const Event* c : active) {
      if (now > c->end) {
        if (c->is_contains) {
          debug("Contains condition ", print_expression(c->expression),
                " is violated!");
          return false;
        }
        continue;
      }
      if (c->start_included || c->start < now) {
        Verdict v = judge(c);
        if (v == Verdict::violated) return false;
        if (v == Verdict::met) continue;
      }
      active[kept++] = c;
    }
    active.resize(kept);
  }

  // After the last event the state no longer changes: it is judged as after
  // every step, and a contains condition not met by then never is.
  if (!apply_pending(true)) return false;
  for (const Event* c : active) {
    if (!c->is_contains) continue;
    if (c->end > now && truth(c->expression)) continue;
    debug("Contains condition ", print_expression(c->expression),
          " is violated!");
    return false;
  }
  return true;
}

}  // namespace vesko
