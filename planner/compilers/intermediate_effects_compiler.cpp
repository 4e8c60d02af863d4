// A split action's expressions are placed cut by cut: at each time point
// t the piece that ends at t (E) and the one that starts there (S) receive
// what concerns them, rewritten into their own time frame (start and end
// anchors of the piece) and parameters. A condition over [l, u] lands on
// every piece between l and u over the piece's whole span; a piece end
// that coincides with l or u keeps the condition's openness there, every
// inner end is closed, so the condition is also required at the cut.

#include "planner/compilers/intermediate_effects_compiler.h"

#include "planner/compilers/plan_mapping.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/fluent.h"
#include "planner/model/log.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::model {
namespace {

// Prints all its arguments to the log stream in order through a fold over <<, so a call can mix
// strings and streamable values.
template <class... Parts>
void debug(const Parts&... parts) {
  // The null test has to come before the dereference below; with logging off or no stream set, a
  // call costs just this check.
  if (Log::reporting_level_ < DEBUG || Log::stream_ == nullptr) return;
  Log line(DEBUG);
  ((*Log::stream_ << parts), ...);
}

const char* kEffectBound =
    "The value of the point interval of an intermediate effect must be a "
    "constant!";
const char* kConditionBound =
    "The value of the bounds interval of an intermediate condition must be "
    "a constant!";

// Turns a literal node into a rational, widening integers. Anything else, even a sum of two
// literals, gives nullopt, so callers simplify the node first.
std::optional<rational> number(ExpressionFactory& ef, Node* n) {
  if (ef.is_integer_constant(n)) return rational(ef.get_integer_constant(n));
  if (ef.is_rational_constant(n)) return ef.get_rational_constant(n);
  return std::nullopt;
}

}  // namespace

// What place() needs to know about one cut. The pointers borrow from the running split() call and
// its loop entry, so a Cut must not outlive that iteration.
struct IntermediateEffectsCompiler::Cut {
  // i is the position of the cut counted from 1 and k the number of cuts, so i == 1 marks the
  // first cut and i == k the last. A single cut is both.
  std::size_t i, k;
  // t is the time of this cut and p that of the one before it, or 0 at the first cut; the ending
  // piece therefore covers [p, t].
  rational t, p;
  // The intermediate expressions that have a bound at t, matched by node pointer.
  const std::unordered_set<Node*>* filed;
  const ExpressionSubstituter* anchors;
  const ExpressionSimplifier* simplifier;
  const std::shared_ptr<ActionImpl>* action;
};

// The parameter and the member share a name and the parameter has been moved from, so the body
// must read this->epsilon.
IntermediateEffectsCompiler::IntermediateEffectsCompiler(
    const std::shared_ptr<ProblemInstanceImpl>& problem, rational epsilon)
    : BasicTransformer(problem), epsilon(std::move(epsilon)) {
  if (!(this->epsilon > rational(0))) {
    InternalError err("The time separation must be positive, not ");
    err << this->epsilon;
    throw err;
  }
}

IntermediateEffectsCompiler::~IntermediateEffectsCompiler() = default;

namespace {

// Takes the base name if it is free, else appends the counter and raises it until the result is
// unused. The counter is shared by all bases and isn't reset: with "f_s" and "f_s1" taken and the
// counter at 1, the next request for "f_s" gives "f_s2" and leaves the counter at 2.
const std::string& fresh(std::unordered_set<std::string>& used, int& counter,
                         const std::string& base) {
  std::string candidate = base;
  if (used.count(candidate) != 0) {
    candidate = base + std::to_string(counter);
    while (used.count(candidate) != 0)
      candidate = base + std::to_string(++counter);
  }
  // The name is reserved by the same call that returns it. References to elements of an
  // unordered_set survive rehashing, so the result stays valid while the set lives and the name
  // isn't erased.
  return *used.insert(candidate).first;
}

}  // namespace

// The fluent is read only when suffix is null, which is why split() may pass a null fluent along
// with a suffix.
const std::string& IntermediateEffectsCompiler::get_fluent_fresh_name(
    const std::shared_ptr<FluentImpl>& fluent, const char* suffix) {
  return fresh(used_fluent_names, fluent_name_counter,
               suffix == nullptr ? fluent->name() : std::string("f_") + suffix);
}

const std::string& IntermediateEffectsCompiler::get_action_fresh_name(
    const std::shared_ptr<ActionImpl>& action, const char* suffix) {
  return fresh(
      used_action_names, action_name_counter,
      suffix == nullptr ? action->name() : action->name() + "_" + suffix);
}

// Replaces the anchors by their values, simplifies, and reads off the literal. With a duration of
// 10, a bound of end - 3 becomes 10 - 3 and then 7. A bound that still depends on something after
// simplification gives nullopt, which the callers turn into an error.
std::optional<rational> IntermediateEffectsCompiler::value(
    Node* bound, const ExpressionSubstituter& anchors,
    const ExpressionSimplifier& simplifier) const {
  return number(input_problem_->env().expression_factory(),
                simplifier(anchors(bound)));
}

// Collects the cuts of an action, each with the expressions that caused it, and fills anchors and
// duration for the caller. The map orders the cuts by time, which split() relies on, and merges
// equal times: with a duration of 10, start + 7 and end - 3 share the entry for 7.
IntermediateEffectsCompiler::TimePoints
IntermediateEffectsCompiler::time_points(
    const std::shared_ptr<ActionImpl>& action, NodeMap& anchors,
    Node*& duration, const ExpressionSimplifier& simplifier) const {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  anchors = {{ef.make_start_anchor(), ef.make_rational_constant(rational(0))}};
  duration = nullptr;
  for (Node* e : action->expressions()) {
    Node* v = ef.assigned_duration(e);
    if (v == nullptr) continue;
    // A second duration assignment is refused even if it has the same value, since the end anchor
    // can stand for one value only.
    if (duration != nullptr)
      throw InternalError(
          "Found two different duration assignments for the same action!");
    duration = v;
    anchors[ef.make_end_anchor()] = v;
  }
  // Built after the loop above because the end anchor gets its value there; bounds relative to the
  // end could not be evaluated earlier.
  ExpressionSubstituter substitute(env, anchors, {}, false);
  TimePoints points;
  auto is_anchor = [&](Node* b) {
    return ef.is_start_anchor(b) || ef.is_end_anchor(b);
  };
  for (Node* x : action->intermediate_expressions()) {
    Node* interval = x->child(0);
    Node* body = x->child(1);
    // An assignment happens at a single instant, so just the first bound is read and the
    // expression is filed once.
    if (ef.is_assign(body)) {
      auto t = value(interval->child(0), substitute, simplifier);
      if (!t) throw InternalError(kEffectBound);
      points[*t].insert(x);
      continue;
    }
    // A condition may be filed under two times, one for each bound that isn't a bare anchor. The
    // arity test covers point intervals, which have a single child. Bare anchors need no cut, as
    // they are already ends of the first or last piece.
    for (std::size_t b = 0; b < interval->arity() && b < 2; ++b) {
      Node* bound = interval->child(b);
      if (is_anchor(bound)) continue;
      auto t = value(bound, substitute, simplifier);
      if (!t) throw InternalError(kConditionBound);
      points[*t].insert(x);
    }
  }
  // A time point must lie within the action.
  std::optional<rational> length;
  // length stays empty when the duration is missing or doesn't simplify to a number; then only the
  // lower limit is checked, and the message names "duration" in place of a figure.
  if (duration != nullptr) length = number(ef, simplifier(duration));
  for (const auto& [t, filed] : points) {
    // Both limits are inclusive: with a duration of 10, the times 0 and 10 pass while 11 is
    // refused.
    if (t < rational(0) || (length && t > *length)) {
      InternalError err("The time point ");
      err << t << " of action " << action->name() << " lies outside [0, ";
      if (length)
        err << *length;
      else
        err << "duration";
      err << "]";
      throw err;
    }
  }
  return points;
}

// Starts a piece with a reserved name, an empty body and its own parameter objects, in the order
// of the action's parameters. Each expression moved into the piece must go through renaming, or it
// would still refer to the parameters of the input action.
IntermediateEffectsCompiler::Piece IntermediateEffectsCompiler::make_piece(
    const std::shared_ptr<ActionImpl>& action, const char* suffix) {
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  Piece piece;
  piece.name = get_action_fresh_name(action, suffix);
  for (const auto& p : action->parameters()) {
    piece.parameters.push_back(
        std::make_shared<ParameterImpl>(p->name(), p->type()));
    piece.renaming[ef.make_parameter_reference(p)] =
        ef.make_parameter_reference(piece.parameters.back());
  }
  return piece;
}

// Fills both pieces that meet at one cut. The starting piece of this cut is the ending piece of
// the next, so most span conditions are added to a piece when it ends. The last piece has no later
// cut, hence the extra additions to starting when last is true. Cuts must be visited in time
// order, once each, or conditions would be missing or doubled.
void IntermediateEffectsCompiler::place(const Cut& cut, Piece& ending,
                                        Piece& starting) const {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  const auto& action = *cut.action;
  ExpressionSubstituter re(env, ending.renaming, {}, false);
  ExpressionSubstituter rs(env, starting.renaming, {}, false);
  Node* start = ef.make_start_anchor();
  Node* end = ef.make_end_anchor();
  // Builds a condition over the whole of a piece, from its own start to its own end, with the
  // given openness at each side.
  auto over = [&](bool lower_open, bool upper_open, Node* body) {
    Node* i = lower_open && upper_open ? ef.make_open_interval(start, end)
              : lower_open             ? ef.make_left_open_interval(start, end)
              : upper_open             ? ef.make_right_open_interval(start, end)
                                       : ef.make_closed_interval(start, end);
    return ef.make_temporal_expression(i, body);
  };
  auto at = [&](Node* anchor, Node* body) {
    return ef.make_temporal_expression(ef.make_point_interval(anchor), body);
  };
  auto bound_value = [&](Node* b) {
    auto v = value(b, *cut.anchors, *cut.simplifier);
    if (!v) throw InternalError(kConditionBound);
    return *v;
  };
  const bool first = cut.i == 1;
  const bool last = cut.i == cut.k;
  for (Node* x : action->expressions()) {
    if (!ef.is_temporal_expression(x)) {
      // The durations of the pieces add up to that of the action. For a duration of 10 cut at 3
      // and 7, the first cut gives 3, the second gives 7 - 3 = 4 to the ending piece and 10 - 7 =
      // 3 to the last one.
      if (Node* v = ef.assigned_duration(x)) {
        Node* d = first ? ef.make_rational_constant(cut.t)
                        : (*cut.simplifier)(
                              ef.make_minus(ef.make_rational_constant(cut.t),
                                            ef.make_rational_constant(cut.p)));
        // The value needs no renaming because it is built from the constants t and p. The last
        // piece's value below does, since it contains the action's own duration expression.
        ending.body.push_back(ef.make_assign(ef.make_duration_anchor(), d));
        if (last)
          starting.body.push_back(ef.make_assign(
              ef.make_duration_anchor(),
              (*cut.simplifier)(
                  rs(ef.make_minus(v, ef.make_rational_constant(cut.t))))));
      } else if (first) {
        // Untimed conditions and effects hold at the action's start.
        ending.body.push_back(re(x));
      }
      continue;
    }
    Node* interval = x->child(0);
    Node* body = x->child(1);
    Node* l0 = interval->child(0);
    Node* l1 = interval->arity() > 1 ? interval->child(1) : nullptr;
    const bool point = ef.is_point_interval(interval);
    const bool lower_open =
        ef.is_open_interval(interval) || ef.is_left_open_interval(interval);
    const bool upper_open =
        ef.is_open_interval(interval) || ef.is_right_open_interval(interval);
    // Increases and decreases at a point happen once, like assignments.
    const bool effect =
        ef.is_assign(body) ||
        (point && (ef.is_increase(body) || ef.is_decrease(body)));
    if (effect) {
      // Effects at the bare anchors keep their interval: the start of the action is the start of
      // the first piece, and its end the end of the last piece.
      if (ef.is_start_anchor(l0)) {
        if (first) ending.body.push_back(re(x));
      } else if (ef.is_end_anchor(l0)) {
        if (last) starting.body.push_back(rs(x));
      } else if (cut.filed->count(x) != 0) {
        starting.body.push_back(rs(at(start, body)));
      }
      continue;
    }
    if (point) {
      if (ef.is_start_anchor(l0)) {
        if (first) ending.body.push_back(re(x));
      } else if (ef.is_end_anchor(l0)) {
        if (last) starting.body.push_back(rs(x));
      } else if (bound_value(l0) == cut.t) {
        // A point condition at the cut is checked by both pieces, at the end of one and at the
        // start of the other, because these two events don't have to fall on the same instant.
        ending.body.push_back(re(at(end, body)));
        starting.body.push_back(rs(at(start, body)));
      }
      continue;
    }
    // These two flags sort the remaining conditions by which bounds are bare anchors: both, the
    // start, the end, or neither. The branches differ in whether the ending or the starting piece
    // receives the condition.
    const bool from_start = ef.is_start_anchor(l0);
    const bool to_end = l1 != nullptr && ef.is_end_anchor(l1);
    if (from_start && to_end) {
      // Over the whole action: the action's own ends keep their openness,
      // the cut points are closed.
      ending.body.push_back(re(over(first && lower_open, false, body)));
      if (last) starting.body.push_back(rs(over(false, upper_open, body)));
      continue;
    }
    // Runs from the action's start to an inner bound u, which is itself a cut, so no piece is
    // covered in part. With cuts at 3 and 7, (start, start + 7) puts (start, end] on the first
    // piece and [start, end) on the second; the third lies past u and gets nothing.
    if (from_start) {
      const rational u = bound_value(l1);
      Node* placed = nullptr;
      if (u == cut.t)
        placed = first ? x : over(false, upper_open, body);
      else if (u > cut.t)
        placed = over(first && lower_open, false, body);
      if (placed == nullptr) continue;
      // The first piece may receive x with its original interval, so the bound l1 has to be
      // rewritten to the end anchor along with the parameters.
      NodeMap map = ending.renaming;
      map[l1] = end;
      ExpressionSubstituter rewrite(env, map, {}, true);
      ending.body.push_back(rewrite(placed));
      continue;
    }
    // The mirror case fills the starting piece, because the pieces concerned are those that begin
    // at l or later. With cuts at 3 and 7, (start + 3, end) puts (start, end] on the second piece
    // at the first cut and [start, end) on the third at the last cut.
    if (to_end) {
      const rational l = bound_value(l0);
      Node* placed = nullptr;
      if (l == cut.t)
        placed = last ? x : over(lower_open, false, body);
      else if (l < cut.t)
        placed = over(false, last && upper_open, body);
      if (placed == nullptr) continue;
      // The inner bound becomes the start of the piece first; the parameters are renamed
      // afterwards by rs.
      ExpressionSubstituter rewrite(env, {{l0, start}}, {}, false);
      starting.body.push_back(rs(rewrite(placed)));
      continue;
    }
    const rational l = bound_value(l0);
    const rational u = bound_value(l1);
    // Both bounds are cuts, so the piece [p, t] is either inside [l, u] or not covered. With cuts
    // at 2, 5 and 8 and the condition [start + 2, start + 8), the piece up to 2 is skipped since 2
    // > 0, [2, 5] gets a closed span and [5, 8] one open at its end.
    if (l > cut.p || u < cut.t) continue;
    Node* placed =
        l == cut.p && u == cut.t
            ? x
            : over(l == cut.p && lower_open, u == cut.t && upper_open, body);
    NodeMap map = ending.renaming;
    map[l0] = start;
    map[l1] = end;
    ExpressionSubstituter rewrite(env, map, {}, true);
    ending.body.push_back(rewrite(placed));
  }
}

// Turns an action with k cuts into k + 1 pieces, k clips and 3k flags, all appended to lists. It
// walks the cuts in time order with one open piece in current, which is completed and emitted at
// each cut. points must not be empty: without a cut, the sole piece would have no body and would
// be recorded as auxiliary.
void IntermediateEffectsCompiler::split(
    const std::shared_ptr<ActionImpl>& action, const TimePoints& points,
    const NodeMap& anchors, const ExpressionSimplifier& simplifier,
    Lists& lists) {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  ExpressionSubstituter anchor_values(env, anchors, {}, false);
  // Makes new parameter objects on each call, so that the clip and each flag own theirs instead of
  // sharing those of the input action.
  auto copies = [&]() {
    std::vector<std::shared_ptr<ParameterImpl>> out;
    for (const auto& p : action->parameters())
      out.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
    return out;
  };
  auto flag_of =
      [&](const std::shared_ptr<FluentImpl>& f,
          const std::vector<std::shared_ptr<ParameterImpl>>& params) {
        std::vector<Node*> args;
        for (const auto& p : params)
          args.push_back(ef.make_parameter_reference(p));
        return ef.make_fluent_reference(f, args);
      };
  Node* start = ef.make_point_interval(ef.make_start_anchor());
  Node* end = ef.make_point_interval(ef.make_end_anchor());
  auto set = [&](Node* when, Node* ref, bool v) {
    return ef.make_temporal_expression(
        when, ef.make_assign(ref, ef.make_boolean_constant(v)));
  };
  Piece current = make_piece(action, "s");
  rational previous(0);
  std::size_t i = 0;
  for (const auto& [t, filed] : points) {
    ++i;
    std::string clip_name = get_action_fresh_name(action, "c");
    auto clip_params = copies();
    Piece next = make_piece(action, "e");
    // Flags belong to one cut and take the parameters of the action, so cuts and executions with
    // different arguments don't disturb each other.
    std::shared_ptr<FluentImpl> flags[3];
    const char* suffixes[3] = {"s", "c", "e"};
    for (int f = 0; f < 3; ++f) {
      flags[f] = mf.make_fluent(get_fluent_fresh_name(nullptr, suffixes[f]),
                                mf.make_boolean_type(), {}, copies());
      // added_fluents lets back_post_condition() recognise the flags later and remove them from
      // the post-conditions of a plan.
      lists.fluents.push_back(flags[f]);
      added_fluents.insert(flags[f]);
    }
    const auto& [end_flag, clip_flag, start_flag] = flags;
    if (!action->has_parameters())
      for (const auto& f : flags)
        lists.expressions.push_back(set(start, flag_of(f, {}), false));
    // The ending piece reports its end through the end flag, and the condition below lets it end
    // only while the clip flag is true.
    current.body.push_back(
        set(end, flag_of(end_flag, current.parameters), true));
    current.body.push_back(ef.make_temporal_expression(
        end, flag_of(clip_flag, current.parameters)));
    Node* clip_ref = flag_of(clip_flag, clip_params);
    // The clip raises its flag at its start and can finish only if both pieces have reported, so
    // neither event can be left out. It then clears all three flags, so that the same action can
    // be executed again with the same arguments.
    std::vector<Node*> clip_body{
        ef.make_assign(ef.make_duration_anchor(),
                       ef.make_rational_constant(rational(2) * epsilon)),
        set(start, clip_ref, true),
        set(end, flag_of(end_flag, clip_params), false),
        set(end, clip_ref, false),
        set(end, flag_of(start_flag, clip_params), false),
        ef.make_temporal_expression(
            ef.make_open_interval(ef.make_start_anchor(), ef.make_end_anchor()),
            clip_ref),
        ef.make_temporal_expression(
            end, ef.make_and(flag_of(end_flag, clip_params),
                             flag_of(start_flag, clip_params))),
    };
    auto clip = mf.make_action(clip_name, {}, action->is_process(), clip_params,
                               clip_body, {});
    lists.actions.push_back(clip);
    // Clips map to their input action as auxiliary, so plan mapping recognises them without making
    // a step from them.
    auxiliary_input_actions[clip] = action;
    // The starting piece does the same at its start: it reports through the start flag and needs
    // the clip flag to be true.
    next.body.push_back(set(start, flag_of(start_flag, next.parameters), true));
    next.body.push_back(ef.make_temporal_expression(
        start, flag_of(clip_flag, next.parameters)));
    // previous must still hold the earlier cut here; it moves on to t at the end of the iteration.
    Cut cut{i,      points.size(),  t,           previous,
            &filed, &anchor_values, &simplifier, &action};
    // Has to run before the action is made from current.body, as it adds the remaining expressions
    // of that piece. next stays open and receives its own at the following cut.
    place(cut, current, next);
    auto piece = mf.make_action(current.name, {}, action->is_process(),
                                current.parameters, current.body, {});
    // The first piece goes into input_actions and later ones into auxiliary_input_actions. As the
    // first piece starts together with the action, its step stands for the whole execution when a
    // plan is mapped back.
    lists.actions.push_back(piece);
    (i == 1 ? input_actions : auxiliary_input_actions)[piece] = action;
    current = std::move(next);
    previous = t;
  }
  // The piece after the last cut is already complete: place() gave it its duration and conditions
  // when that cut was handled.
  auto last = mf.make_action(current.name, {}, action->is_process(),
                             current.parameters, current.body, {});
  lists.actions.push_back(last);
  auxiliary_input_actions[last] = action;
}

// Builds the output problem. Input names are reserved first, then the actions are split or copied,
// and the collected lists are assembled at the end. Problems that aren't flat, have metrics or
// have simulated effects are refused with an error.
void IntermediateEffectsCompiler::do_computation() {
  require_flat(*input_problem_,
               "The compile away intermediate effects phase can be only "
               "applied to flattened models!");
  if (!input_problem_->metrics().empty())
    throw InternalError(
        "The intermediate effects compiler does not support metrics");
  debug("Intermediate effects compiler started!");
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  ExpressionSimplifier simplifier(env);
  // Reserving the input names before any piece or flag is named keeps the generated names from
  // clashing with an action or fluent handled later.
  for (const auto& [n, f] : input_problem_->fluents())
    get_fluent_fresh_name(f, nullptr);
  for (const auto& [n, a] : input_problem_->actions())
    get_action_fresh_name(a, nullptr);

  debug(
      "--> Re-introduce the top-level types, instances, fluents and "
      "constants");
  Lists lists;
  // The input fluents go in first; split() appends its flags to the same list.
  for (const auto& [n, f] : input_problem_->fluents())
    lists.fluents.push_back(f);
  std::vector<std::shared_ptr<ConstantImpl>> constants;
  for (const auto& [n, c] : input_problem_->constants()) constants.push_back(c);
  std::vector<std::shared_ptr<InstanceImpl>> instances;
  for (const auto& [n, i] : input_problem_->instances()) instances.push_back(i);
  std::vector<std::shared_ptr<UserTypeImpl>> user_types;
  for (const auto& [n, t] : input_problem_->user_types())
    user_types.push_back(t);

  debug("--> Re-introduce the actions compiling away the intermediate effects");
  for (const auto& [name, a] : input_problem_->actions()) {
    if (!a->simulated_effects().empty())
      throw InternalError(
          "ICE compiler cannot be applied to problem with simulated effects");
    NodeMap anchors;
    Node* duration = nullptr;
    auto points = time_points(a, anchors, duration, simplifier);
    if (!points.empty()) {
      split(a, points, anchors, simplifier, lists);
      continue;
    }
    // An action without cuts is copied under its own name with new parameters, and its expressions
    // are renamed to match. The copy is recorded in input_actions, so its steps map back one to
    // one.
    std::vector<std::shared_ptr<ParameterImpl>> params;
    NodeMap renaming;
    for (const auto& p : a->parameters()) {
      params.push_back(std::make_shared<ParameterImpl>(p->name(), p->type()));
      renaming[ef.make_parameter_reference(p)] =
          ef.make_parameter_reference(params.back());
    }
    ExpressionSubstituter rename(env, renaming, {}, false);
    std::vector<Node*> body;
    for (Node* e : a->expressions()) body.push_back(rename(e));
    auto copy = mf.make_action(name, {}, a->is_process(), params, body, {});
    lists.actions.push_back(copy);
    input_actions[copy] = a;
  }

  debug("--> Re-introduce all the expressions");
  for (Node* e : input_problem_->expressions()) lists.expressions.push_back(e);
  std::vector<std::pair<Node*, Node*>> orderings(
      input_problem_->labels_orderings().begin(),
      input_problem_->labels_orderings().end());
  // Constants, instances and user types are handed over as the same objects; the output problem
  // shares them with the input.
  output_problem_ = mf.make_problem_instance(
      lists.actions, lists.fluents, constants, instances, user_types,
      lists.expressions, orderings, {}, input_problem_->no_moving_targets());
  debug("Intermediate effects compiling completed!");
}

// Removes the conjuncts that concern the added flags, which the input problem doesn't have. A null
// post-condition stays null, and one made up of flags alone ends as a conjunction of no operands.
Node* IntermediateEffectsCompiler::back_post_condition(Node* post) const {
  if (post == nullptr) return nullptr;
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  std::vector<Node*> conjuncts;
  if (ef.is_and(post))
    conjuncts.assign(post->begin(), post->end());
  else
    conjuncts.push_back(post);
  // Each operand names a fluent first (an operand that does not raises the
  // factory's error); a leaf operand is kept as it is.
  std::vector<Node*> kept;
  for (Node* c : conjuncts) {
    if (c->arity() > 0 &&
        added_fluents.count(ef.get_fluent_from_reference(c->child(0))) != 0)
      continue;
    kept.push_back(c);
  }
  return ef.make_and(kept);
}

// Time-triggered plans are mapped step by step. Partial-order plans take two passes: the first
// makes the steps, the second carries over the orderings, because an edge needs the images of both
// its ends.
std::shared_ptr<Plan> IntermediateEffectsCompiler::map_back(
    std::shared_ptr<Plan> plan) const {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  ExpressionSimplifier simplifier(env);
  const char* unknown =
      "Found an action that is unknown to the intermediate effects compiler!";
  // The simplified duration of an input action, or null without one. Both
  // plan kinds read it simplified, so duration := 2 + 8 maps back to 10 and
  // not to 0 (a step shorter than its action would make the plan invalid).
  // A step of an action that this compiler did not make, and the auxiliary
  // steps of an action executed more than once, are errors rather than
  // steps dropped or orderings moved onto another execution.
  auto duration_of = [&](const std::shared_ptr<ActionImpl>& a) -> Node* {
    for (Node* e : a->expressions())
      if (Node* v = ef.assigned_duration(e)) return simplifier(v);
    return nullptr;
  };
  if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
      tt != nullptr && std::dynamic_pointer_cast<POTPlan>(plan) == nullptr) {
    auto out = std::make_shared<TimeTriggeredPlan>(plan->env());
    for (const auto& [time, list] : tt->steps)
      for (const auto& s : list) {
        auto found = input_actions.find(s->action);
        if (found == input_actions.end()) {
          if (auxiliary_input_actions.count(s->action) != 0) continue;
          throw InternalError(unknown);
        }
        // The step gets the duration of the input action, not that of its first piece: for an
        // action of 10 cut at 3, the plan holds a step of 3 and the result one of 10. Without a
        // duration it stays 0.
        rational d(0);
        if (Node* v = duration_of(found->second))
          if (auto n = number(ef, v)) d = *n;
        out->steps[time].push_back(std::make_shared<TimeTriggeredStep>(
            time, found->second, s->parameters, d,
            back_post_condition(s->post_condition), nullptr));
      }
    return out;
  }
  auto pot = std::dynamic_pointer_cast<POTPlan>(plan);
  if (pot == nullptr)
    throw InternalError(
        "Unknown plan kind to be converted by intermediate effects compiler");
  auto out = std::make_shared<POTPlan>(plan->env());
  std::unordered_map<POTPlan::StepPtr, POTPlan::StepPtr> images;
  std::unordered_map<std::shared_ptr<ActionImpl>, POTPlan::StepPtr> executions;
  std::unordered_map<std::shared_ptr<ActionImpl>, int> counts;
  for (const auto& s : pot->ordered_steps()) {
    auto found = input_actions.find(s->action);
    // Auxiliary steps are passed over here without an error; steps of unknown actions are reported
    // by image_of() in the second pass.
    if (found == input_actions.end()) continue;
    const auto& a = found->second;
    Node* post = back_post_condition(s->post_condition);
    // Ids run from 1 in plan order, which needs the size to be read before the step is inserted.
    const std::uint64_t id = out->steps.size() + 1;
    POTPlan::StepPtr made;
    if (Node* d = duration_of(a)) {
      auto n = number(ef, d);
      if (!n) {
        InternalError err("Found a duration assignment forbidden: ");
        err << print_expression(d);
        throw err;
      }
      made = std::make_shared<POTStep>(id, s->delay, a, s->parameters, *n, post,
                                       nullptr);
    } else {
      made = std::make_shared<POTStep>(id, s->delay, a, s->parameters, post,
                                       nullptr);
    }
    out->steps.insert(made);
    // Indexing creates the entry, so a step that ends up without any ordering is still present in
    // the precedences.
    out->precedences[made];
    images[s] = made;
    // Holds the latest execution of each action, which is unambiguous only while counts is 1;
    // image_of() checks that before reading it.
    executions[a] = made;
    ++counts[a];
  }
  // The image of a step; null for an action of neither table.
  auto image_of = [&](const POTPlan::StepPtr& s) -> POTPlan::StepPtr {
    // Steps with an image of their own are found by the step itself, so repeated executions of a
    // copied action stay distinct.
    auto own = images.find(s);
    if (own != images.end()) return own->second;
    auto aux = auxiliary_input_actions.find(s->action);
    if (aux == auxiliary_input_actions.end()) return nullptr;
    // An auxiliary step names its action but not the execution it belongs to, so two executions
    // leave no way to choose between them.
    if (counts[aux->second] > 1) {
      InternalError err("A step of ");
      err << s->action->name() << " cannot be told apart between the "
          << counts[aux->second] << " executions of " << aux->second->name();
      throw err;
    }
    auto e = executions.find(aux->second);
    return e == executions.end() ? s : e->second;
  };
  for (const auto& s : pot->ordered_steps()) {
    auto target = image_of(s);
    if (target == nullptr) throw InternalError(unknown);
    for (const auto& p : pot->predecessors(s)) {
      auto source = image_of(p);
      // Orderings among the pieces and clips of one execution collapse onto the same step and are
      // dropped, as they would make it precede itself. An ordering from a later piece of a to a
      // step of b becomes one from a to b.
      if (source == nullptr || source == target) continue;
      out->add_precedence(source, target);
    }
  }
  return out;
}

BasicTransformer::Step IntermediateEffectsCompiler::map_back(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>,
    std::vector<Node*>) const {
  throw InternalError("Not supported!");
}

// This overload and the next throw without reading their arguments, so plans can't be carried from
// the input problem to the output problem through this class.
std::vector<BasicTransformer::ForwardStep>
IntermediateEffectsCompiler::map_forward(std::shared_ptr<InstanceImpl>,
                                         std::shared_ptr<ActionImpl>,
                                         std::vector<Node*>) const {
  throw InternalError("Not supported!");
}

std::shared_ptr<TimeTriggeredPlan> IntermediateEffectsCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan>) const {
  throw InternalError("Not supported!");
}

}  // namespace vesko::model
