// Translation of planning expressions into formulas of the SMT layer.
//
// A condition at time τ is read in the state in effect just before τ: state
// k - 1 when t(k - 1) < τ ≤ t(k), state 0 when τ is t(0). An effect at τ
// happens at the step k with t(k) = τ and sets its target at k from the
// state of k - 1. Intervals are cut into the steps that start inside them;
// with the abstract step a condition that starts after t(h - 1) holds when
// its expression holds at the last step or when a fluent it reads may still
// change after the horizon.

#include "planner/smt/smt_walker.h"

#include <algorithm>

#include "planner/compilers/grounding_helpers.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/log.h"
#include "planner/model/type_checker.h"
#include "planner/model/types.h"
#include "planner/smt/formula.h"
#include "planner/smt/smt.h"

namespace vesko {

// The base class keeps one formula per visited node, and that formula holds only for the steps
// fixed here, so a node needed at another step has to be translated through planner_.to_smt and
// not by this walker. The planner and the factory are kept by reference and must outlive the
// walker. A null action means that the expression belongs to the problem.
ToSmtWalker::ToSmtWalker(Environment& env, SmtPlanner& planner,
                         smt::SmtFactory& factory,
                         std::shared_ptr<model::ActionImpl> action,
                         unsigned long step, unsigned long start_step,
                         unsigned long arg_step, unsigned long horizon,
                         bool abstract)
    : ExpressionWalker(env),
      planner_(planner),
      ef_(env.expression_factory()),
      free_vars_(env),
      f_(factory),
      action_(std::move(action)),
      step_(step),
      start_step_(start_step),
      arg_step_(arg_step),
      horizon_(horizon),
      abstract_(abstract) {}

ToSmtWalker::~ToSmtWalker() = default;

namespace {
// The widest range of a dividend whose integer quotient is encoded.
constexpr long kMaxDivisionSpan = 1 << 16;
}  // namespace

template <class Make>
Node* ToSmtWalker::fold(Node* e, Make make) const {
  // Starts from child 0, so the caller must handle an expression without children first. Children
  // a, b, c give make(make(a, b), c).
  Node* acc = child(e, 0);
  for (std::size_t i = 1; i < e->arity(); ++i) acc = make(acc, child(e, i));
  return acc;
}

// Moves both the value step and the argument step to k but leaves the start step alone, so
// parameters, start and duration still refer to the same occurrence.
Node* ToSmtWalker::at(Node* e, unsigned long k) const {
  return planner_.to_smt(action_, e, k, start_step_, k, horizon_, abstract_);
}

Node* ToSmtWalker::read_at(Node* e, unsigned long k) const {
  return planner_.with_defined(at(e, k));
}

Node* ToSmtWalker::with_defined(Node* formula,
                                std::initializer_list<Node*> read) const {
  std::vector<Node*> parts{formula};
  // The conditions cover only the translations listed in `read`; the body of a timed expression
  // gets its own through read_at. When nothing has to be required, the formula is returned as it
  // is, without a conjunction around it.
  for (Node* r : read)
    if (Node* condition = r == nullptr ? nullptr : planner_.defined(r))
      parts.push_back(condition);
  return parts.size() == 1 ? formula : f_.make_and(parts);
}

Node* ToSmtWalker::at_start(Node* e) const {
  return planner_.to_smt(action_, e, start_step_, start_step_, start_step_,
                         horizon_, abstract_);
}

Node* ToSmtWalker::walk_and(Node* e) const {
  // fold needs a first child, so the empty conjunction is built from an empty list. The empty
  // disjunction, product (1) and sum (0) below are separate cases for the same reason.
  if (e->arity() == 0) return f_.make_and(std::vector<Node*>{});
  return fold(e, [&](Node* a, Node* b) { return f_.make_and(a, b); });
}
Node* ToSmtWalker::walk_or(Node* e) const {
  if (e->arity() == 0) return f_.make_or(std::vector<Node*>{});
  return fold(e, [&](Node* a, Node* b) { return f_.make_or(a, b); });
}
Node* ToSmtWalker::walk_times(Node* e) const {
  if (e->arity() == 0) return f_.make_rational_constant(rational(1));
  return fold(e, [&](Node* a, Node* b) { return f_.make_times(a, b); });
}
Node* ToSmtWalker::walk_plus(Node* e) const {
  if (e->arity() == 0) return f_.make_rational_constant(rational(0));
  return fold(e, [&](Node* a, Node* b) { return f_.make_plus(a, b); });
}
Node* ToSmtWalker::walk_not(Node* e) const { return f_.make_not(child(e, 0)); }
Node* ToSmtWalker::walk_imply(Node* e) const {
  return f_.make_imply(child(e, 0), child(e, 1));
}
Node* ToSmtWalker::walk_iff(Node* e) const {
  return f_.make_iff(child(e, 0), child(e, 1));
}
Node* ToSmtWalker::walk_equals(Node* e) const {
  return f_.make_equals(child(e, 0), child(e, 1));
}
Node* ToSmtWalker::walk_lt(Node* e) const {
  return f_.make_lt(child(e, 0), child(e, 1));
}
Node* ToSmtWalker::walk_le(Node* e) const {
  return f_.make_le(child(e, 0), child(e, 1));
}
Node* ToSmtWalker::walk_gt(Node* e) const {
  return f_.make_gt(child(e, 0), child(e, 1));
}
Node* ToSmtWalker::walk_ge(Node* e) const {
  return f_.make_ge(child(e, 0), child(e, 1));
}
// An integer divided by an integer is the quotient truncated toward zero, as
// the planner computes it everywhere else. By a constant q that is a step
// function of the dividend: its value at the dividend's lower bound plus a
// step at each threshold up to its upper bound.
Node* ToSmtWalker::walk_div(Node* e) const {
  Node* a = child(e, 0);
  Node* b = child(e, 1);
  auto& types = env().type_checker();
  auto dividend = types(e->child(0));
  // The step function is built only for an integer dividend over a nonzero constant integer; every
  // other pair goes to the factory's own division. The sign test also keeps q from being zero in
  // the quotients computed below.
  if (!dividend->is_integer() || !types(e->child(1))->is_integer() ||
      !f_.is_rational_constant(b) || f_.get_rational_constant(b).sign() == 0)
    return f_.make_div(a, b);
  const integer q = f_.get_rational_constant(b).numerator();
  const auto& bounds = static_cast<const model::IntegerTypeBase&>(*dividend);
  // The loop below visits each value of the dividend's range, so both bounds must exist and may
  // lie at most 65536 apart. Anything wider is refused here, before any term is built.
  if (!bounds.has_lower_bound() || !bounds.has_upper_bound() ||
      bounds.upper_bound() - bounds.lower_bound() > integer(kMaxDivisionSpan)) {
    InternalError err("Integer division needs a dividend of bounded range: ");
    err << print_expression(e);
    throw err;
  }
  auto number = [&](const integer& v) {
    return f_.make_rational_constant(rational(v));
  };
  const integer& low = bounds.lower_bound();
  // For a dividend in [-3, 4] and q = 2 the first term is -3 / 2 = -1. The quotient then rises by
  // 1 at t = -1, 2 and 4, which gives -1 + [a ≥ -1] + [a ≥ 2] + [a ≥ 4]. A dividend of 3 passes
  // two thresholds and yields 1; one of -3 passes none and yields -1.
  std::vector<Node*> terms{number(low / q)};
  for (integer t = low + 1; t <= bounds.upper_bound(); ++t) {
    // With a negative q the steps are negative and the sum descends. Values of t at which the
    // quotient stays the same add no term, so the sum grows with the number of distinct quotients
    // and not with the range.
    const integer step = t / q - (t - 1) / q;
    if (step != 0)
      terms.push_back(
          f_.make_ite(f_.make_ge(a, number(t)), number(step), number(0)));
  }
  return terms.size() == 1 ? terms[0] : f_.make_plus(terms);
}
Node* ToSmtWalker::walk_minus(Node* e) const {
  return f_.make_minus(child(e, 0), child(e, 1));
}

Node* ToSmtWalker::walk_sqrt(Node*) const {
  throw InternalError("Sqrt operator is not supported");
}
Node* ToSmtWalker::walk_in(Node*) const {
  throw InternalError("Set operators are not supported");
}
Node* ToSmtWalker::walk_subset(Node*) const {
  throw InternalError("Set operators are not supported");
}
Node* ToSmtWalker::walk_union(Node*) const {
  throw InternalError("Set operators are not supported");
}
Node* ToSmtWalker::walk_intersection(Node*) const {
  throw InternalError("Set operators are not supported");
}
Node* ToSmtWalker::walk_difference(Node*) const {
  throw InternalError("Set operators are not supported");
}
Node* ToSmtWalker::walk_increase(Node*) const {
  throw InternalError("Increase operator is not supported");
}
Node* ToSmtWalker::walk_decrease(Node*) const {
  throw InternalError("Decrease operator is not supported");
}
Node* ToSmtWalker::walk_time(Node*) const {
  throw InternalError("#t is not supported");
}
Node* ToSmtWalker::walk_dot(Node*) const {
  throw InternalError("The model is assumed to be flat");
}
Node* ToSmtWalker::walk_forall(Node*) const {
  throw InternalError("Forall is not supported");
}
Node* ToSmtWalker::walk_set_constant(Node*) const {
  throw InternalError("Sets are not supported");
}
Node* ToSmtWalker::walk_unresolved_symbol(Node*) const {
  throw InternalError("The model is assumed to be resolved");
}
Node* ToSmtWalker::walk_label_reference(Node*) const {
  throw InternalError("Label is not supported");
}
Node* ToSmtWalker::walk_action_status_is(Node*) const {
  throw InternalError("Action status is not supported");
}

// Intervals and containment have no formula of their own: the timed methods below take the
// interval node apart and translate its bounds themselves. The null results are never combined
// into a formula there, and with_defined skips nulls.
Node* ToSmtWalker::walk_in_assign(Node*) const { return nullptr; }
Node* ToSmtWalker::walk_interval(Node*) const { return nullptr; }
Node* ToSmtWalker::walk_contains(Node*) const { return nullptr; }

Node* ToSmtWalker::walk_true(Node*) const {
  return f_.make_boolean_constant(true);
}
Node* ToSmtWalker::walk_false(Node*) const {
  return f_.make_boolean_constant(false);
}
Node* ToSmtWalker::walk_rational_constant(Node* e) const {
  return f_.make_rational_constant(ef_.get_rational_constant(e));
}
Node* ToSmtWalker::walk_integer_constant(Node* e) const {
  return f_.make_rational_constant(rational(ef_.get_integer_constant(e)));
}

Node* ToSmtWalker::walk_assign(Node* e) const {
  // Step 0 has no predecessor, so it reads its own state; without the test the unsigned
  // subtraction would wrap around.
  unsigned long before = step_ == 0 ? 0 : step_ - 1;
  Node* value = planner_.to_smt(action_, e->child(1), before, start_step_,
                                before, horizon_, abstract_);
  // The children's memoized formulas can't be used, as the two sides belong to different steps.
  // For f(x) := g at step 3, f is taken at step 3 while both x and g are read at step 2, so an
  // effect that changes x at the same instant doesn't redirect the assignment.
  Node* target = planner_.to_smt(action_, e->child(0), step_, start_step_,
                                 before, horizon_, abstract_);
  return f_.make_equals(target, value);
}

Node* ToSmtWalker::walk_start(Node*) const {
  // Without an action the start is the constant 0, not the time variable of a step; with one it is
  // the time of the occurrence's start step.
  if (action_ == nullptr) return f_.make_rational_constant(rational(0));
  return planner_.t(start_step_);
}

Node* ToSmtWalker::walk_end(Node*) const {
  if (action_ != nullptr)
    return f_.make_plus(planner_.t(start_step_),
                        planner_.dur(action_, start_step_));
  // The end of the plan is the time of the last step h - 1, or t(h) when the abstract step stands
  // after it.
  return planner_.t(abstract_ ? horizon_ : horizon_ - 1);
}

Node* ToSmtWalker::walk_duration(Node*) const {
  return planner_.dur(action_, start_step_);
}

Node* ToSmtWalker::walk_fluent_reference(Node* e) const {
  auto fl = ef_.get_fluent_from_reference(e);
  if (e->arity() == 0) {
    Node* v = planner_.fluent(fl, step_);
    // A fluent without parameters has a single value, so any entry in either list concerns that
    // value. A read of one that is never set is recorded with the condition false; one that may be
    // set later is recorded with the condition that it was set by step_. with_defined later adds
    // such conditions to the enclosing formula.
    const SmtPlanner::UnsetTuples& unset = planner_.unset_tuples(fl, abstract_);
    if (!unset.never.empty())
      planner_.record_read(v, f_.make_boolean_constant(false), {});
    else if (!unset.later.empty())
      planner_.record_read(v, planner_.set_by(fl, 0, step_), {});
    return v;
  }
  // The arguments are read at arg_step_ and the value at step_. The two differ for the target of
  // an assignment, whose arguments come from the state before the effect.
  std::vector<Node*> args;
  for (Node* a : *e)
    args.push_back(planner_.to_smt(action_, a, arg_step_, start_step_,
                                   arg_step_, horizon_, abstract_));
  return planner_.fluent_encoding(fl, args, step_, abstract_);
}

Node* ToSmtWalker::walk_constant_reference(Node* e) const {
  auto c = ef_.get_constant_from_reference(e);
  auto uninitialized = [&]() {
    InvalidParameterError err("Found uninitialized constant in the model: ");
    err << print_expression(e);
    return err;
  };
  std::shared_ptr<model::FunctionValueImpl> table = c->value();
  Node* result = nullptr;
  if (!c->has_parameters()) {
    if (table == nullptr || table->default_value() == nullptr)
      throw uninitialized();
    result = (*this)(table->default_value());
  } else {
    if (table == nullptr || !table->has_assignments()) throw uninitialized();
    std::vector<Node*> args;
    for (Node* a : *e)
      args.push_back(planner_.to_smt(action_, a, arg_step_, start_step_,
                                     arg_step_, horizon_, abstract_));
    using Entry = const std::pair<const std::vector<Node*>, Node*>*;
    // The entries are pointers into the table's own map, which `table` keeps alive until the
    // method returns. Sorting by ids and not by addresses keeps the shape of the formula
    // independent of the map's iteration order and of where nodes are allocated.
    std::vector<Entry> entries;
    for (const auto& entry : table->assignments()) entries.push_back(&entry);
    // Fewer arguments first (the default leads); ties by the argument ids.
    std::sort(entries.begin(), entries.end(), [](Entry a, Entry b) {
      if (a->first.size() != b->first.size())
        return a->first.size() < b->first.size();
      for (std::size_t i = 0; i < a->first.size(); ++i)
        if (a->first[i]->id() != b->first[i]->id())
          return a->first[i]->id() < b->first[i]->id();
      return false;
    });
    // Each entry wraps the result so far, so the last one is tested first. With a default of 0, a
    // -> 5 and b -> 7, an argument x gives ite(b = x, 7, ite(a = x, 5, 0)), apart from the
    // innermost test, which is trivial. The first entry's value fills both of its branches and
    // thus ends the chain. In a table without a default, an argument that matches no entry would
    // also get that value, which is why the read is recorded below.
    for (Entry entry : entries) {
      std::vector<Node*> tests;
      for (std::size_t i = 0; i < entry->first.size() && i < args.size(); ++i)
        tests.push_back(f_.make_equals((*this)(entry->first[i]), args[i]));
      Node* value = (*this)(entry->second);
      result = f_.make_ite(f_.make_and(tests), value,
                           result == nullptr ? value : result);
    }
    if (planner_.has_unset_tuples(c)) {
      // Defined when some entry matches the arguments.
      std::vector<Node*> matches;
      bool matched = false;
      for (std::size_t m = 0; m < entries.size() && !matched; ++m) {
        std::vector<Node*> tests;
        bool differs = false;
        for (std::size_t i = 0; i < entries[m]->first.size() &&
                                i < args.size() && !differs;
             ++i) {
          Node* key = (*this)(entries[m]->first[i]);
          // Two constants are compared by address, which relies on equal constants being one node.
          // Unequal ones rule the entry out and equal ones need no test; only the remaining pairs
          // become equalities.
          if (f_.is_constant(key) && f_.is_constant(args[i]))
            differs = key != args[i];
          else
            tests.push_back(f_.make_equals(key, args[i]));
        }
        if (differs) continue;
        // An entry without any test left matches for certain, so the value always exists and
        // nothing is recorded. The default has no arguments and sorts first, so it ends the loop
        // at once. For keys a and b, the argument c leaves no match and records false, while a
        // parameter x records a = x or b = x.
        matched = tests.empty();
        matches.push_back(f_.make_and(tests));
      }
      if (!matched)
        planner_.record_read(result,
                             matches.empty() ? f_.make_boolean_constant(false)
                                             : f_.make_or(matches),
                             args);
    }
  }
  if (Log::reporting_level_ >= DEBUG) {
    Log line(DEBUG);
    *Log::stream_ << "FF Constant: " << print_expression(e) << " -> "
                  << smt::print_formula(result);
  }
  return result;
}

Node* ToSmtWalker::walk_parameter_reference(Node* e) const {
  // Parameters are tied to the start step of the occurrence, so they have the same value at
  // whatever step the surrounding expression is read.
  return planner_.parameter(action_, ef_.get_parameter_from_reference(e),
                            start_step_);
}

Node* ToSmtWalker::walk_instance_reference(Node* e) const {
  return planner_.instance(ef_.get_instance_from_reference(e));
}

// ---- Timed expressions ----

Node* ToSmtWalker::walk_temporal_expression(Node* e) const {
  Node* interval = e->child(0);
  Node* inner = e->child(1);
  Node* assignment = first_assignment(ef_, inner);
  // An assignment makes the expression an effect unless its target is the duration anchor. Such an
  // assignment limits the action's duration and goes through the condition path.
  Node* result;
  if (assignment != nullptr && !ef_.is_duration_anchor(assignment->child(0)))
    result = timed_effect(interval, inner);
  else if (ef_.is_contains(interval))
    result = timed_contains(interval, inner);
  else
    result = timed_condition(interval, inner);
  // By now read_at and with_defined have put the conditions of the inner reads into the result,
  // each under the step where it applies.
  planner_.record_guarded(result);
  return result;
}

Node* ToSmtWalker::timed_effect(Node* interval, Node* e) const {
  if (!ef_.is_point_interval(interval))
    throw InternalError("Effects on non-point intervals are not supported");
  Node* tau = planner_.to_smt(action_, interval->child(0), step_, start_step_,
                              arg_step_, horizon_, abstract_);
  std::vector<Node*> cases;
  // One of the steps from the start step on has to fall exactly at tau and carry the effect there.
  // The disjunction thereby forces the plan to have a step at the time of the effect. The abstract
  // step adds one way out: the effect lies after the last step t(h - 1).
  for (unsigned long k = start_step_; k < horizon_; ++k)
    cases.push_back(
        f_.make_and(f_.make_equals(planner_.t(k), tau), read_at(e, k)));
  if (abstract_) {
    Node* late = planner_.to_smt(action_, interval->child(0), step_,
                                 start_step_, arg_step_, horizon_, true);
    cases.push_back(f_.make_lt(planner_.t(horizon_ - 1), late));
  }
  return with_defined(f_.make_or(cases), {tau});
}

Node* ToSmtWalker::timed_contains(Node* contains, Node* e) const {
  if (abstract_)
    throw InternalError("Unsupported abstract step encoding with contains");
  if (contains->arity() > 1 && contains->child(1) != nullptr)
    throw InternalError("Unsupported contains with duration");
  Node* interval = contains->child(0);
  if (ef_.is_point_interval(interval))
    throw InternalError(
        "Malformed problem, no condition can be contained in a single-point "
        "interval.");
  Node* lo = at_start(interval->child(0));
  Node* hi = at_start(interval->child(1));
  if (!ef_.is_closed_interval(interval))
    throw InternalError("Unsupported contains on non-closed intervals");
  unsigned long h = horizon_;
  Node* within = f_.make_ge(planner_.t(h - 1), hi);
  std::vector<Node*> o1, o2;
  // Finds the state in effect at lo itself, which is that of k - 1. Starting at 1 keeps k - 1 from
  // wrapping around; lo = t(0) has its own case below.
  for (unsigned long k = std::max(start_step_, 1UL); k < h; ++k)
    o1.push_back(f_.make_and(f_.make_lt(planner_.t(k - 1), lo),
                             f_.make_ge(planner_.t(k), lo), read_at(e, k - 1)));
  // A step inside the interval brings its new state into effect just after t(k), so it counts only
  // when t(k) < hi. With steps at 0, 4 and 10 and the interval [4, 10], o1 offers state 0 and o2
  // offers state 1; state 2 starts after 10 and is not offered.
  for (unsigned long k = start_step_; k < h; ++k)
    o2.push_back(f_.make_and(f_.make_lt(planner_.t(k), hi),
                             f_.make_ge(planner_.t(k), lo), read_at(e, k)));
  return with_defined(
      f_.make_or(f_.make_and(within, f_.make_or(o1)),
                 f_.make_and(within, f_.make_or(o2)),
                 f_.make_and(f_.make_equals(lo, planner_.t(0)), read_at(e, 0))),
      {lo, hi});
}

Node* ToSmtWalker::timed_condition(Node* interval, Node* e) const {
  unsigned long h = horizon_;
  // The loop over k reads t(k - 1) and state k - 1, so it can't start below 1 even when the
  // occurrence starts at step 0.
  unsigned long first = std::max(start_step_, 1UL);
  Node* lo = at_start(interval->child(0));
  Node* hi = nullptr;
  std::vector<Node*> a1, a2;
  // Only the kind of the lower end matters. A step at hi changes the state just after hi, so
  // closed and right-open intervals read the same states, as do open and left-open ones. A point
  // counts as closed and leaves hi null, which must not reach a comparison.
  bool point = ef_.is_point_interval(interval);
  bool closed_start = point || ef_.is_closed_interval(interval) ||
                      ef_.is_right_open_interval(interval);
  if (!point && !closed_start && !ef_.is_open_interval(interval) &&
      !ef_.is_left_open_interval(interval))
    throw InternalError("Unreachable code: unexpected type of interval found");
  if (!point) hi = at_start(interval->child(1));
  // An interval open at its start whose bounds meet holds no instant.
  Node* nonempty = closed_start ? nullptr : f_.make_lt(lo, hi);
  for (unsigned long k = first; k < h; ++k) {
    Node* before = planner_.t(k - 1);
    Node* now = planner_.t(k);
    // The comparisons swap strictness with the lower end. If step 1 happens at 4, an interval
    // closed at 4 still begins in state 0, since 0 < 4 ≤ t(1). One open at 4 begins just after the
    // step and so in state 1, found at k = 2 by t(1) ≤ 4 < t(2).
    Node* in_step =
        closed_start
            ? f_.make_and(f_.make_lt(before, lo), f_.make_ge(now, lo))
            : f_.make_and(nonempty, f_.make_le(before, lo), f_.make_gt(now, lo));
    a1.push_back(f_.make_imply(in_step, read_at(e, k - 1)));
  }
  if (!point) {
    for (unsigned long k = start_step_; k < h; ++k) {
      Node* now = planner_.t(k);
      Node* starts = closed_start ? f_.make_ge(now, lo) : f_.make_gt(now, lo);
      // Every step that happens inside the interval and before hi brings in a state that is in
      // effect for part of it, so the condition must hold in that state too. A point has no such
      // steps.
      a2.push_back(
          f_.make_imply(f_.make_and(f_.make_lt(now, hi), starts), read_at(e, k)));
    }
  }
  // A closed interval that starts at t(0) matches no k above, because t(k - 1) < lo fails for each
  // of them. An interval open at t(0) is matched at k = 1, where the lower comparison isn't
  // strict, so its results leave z out.
  Node* z = f_.make_imply(f_.make_equals(lo, planner_.t(0)), read_at(e, 0));
  Node* A1 = f_.make_and(a1);
  Node* A2 = f_.make_and(a2);
  auto done = [&](Node* formula) { return with_defined(formula, {lo, hi}); };
  if (!abstract_) {
    // The clauses above are implications and would hold vacuously for an interval beyond the last
    // step. This requires the steps to reach the end of the interval, or the instant itself for a
    // point.
    Node* within = f_.make_ge(planner_.t(h - 1), point ? lo : hi);
    if (point) return done(f_.make_and(within, A1, z));
    if (closed_start) return done(f_.make_and(within, A1, A2, z));
    return done(f_.make_and(within, A1, A2));
  }
  // With the abstract step the interval may reach past t(h - 1), so `within` is not required. This
  // clause takes over when the interval starts after the last step.
  Node* x = abstract_clause(lo, e);
  bool empty = a1.empty() || (!point && a2.empty());
  if (point) return done(empty ? f_.make_and(z, x) : f_.make_and(A1, z, x));
  if (closed_start)
    return done(empty ? f_.make_and(z, x) : f_.make_and(A1, A2, z, x));
  x = f_.make_imply(nonempty, x);
  return done(empty ? x : f_.make_and(A1, A2, x));
}

Node* ToSmtWalker::abstract_clause(Node* lo, Node* e) const {
  unsigned long h = horizon_;
  // For a condition that reads x the clause says: if t(h - 1) < lo, the condition holds at step h
  // - 1 or x may still be modified. One modifiable fluent is enough to satisfy it, whatever value
  // the condition would need.
  std::vector<Node*> w{read_at(e, h - 1)};
  for (Node* ref : free_vars_(e)) {
    auto fl = ef_.get_fluent_from_reference(ref);
    if (!fl->has_parameters()) {
      w.push_back(planner_.mod_fluent(fl));
      continue;
    }
    // The arguments of the reference may themselves change after the horizon, so each ground tuple
    // of the fluent counts and not just the one read at the last step.
    for (const auto& tuple : planner_.ground_tuples(fl))
      w.push_back(planner_.mod_fluent_function(fl, tuple));
  }
  return f_.make_imply(f_.make_lt(planner_.t(h - 1), lo), f_.make_or(w));
}

}  // namespace vesko
