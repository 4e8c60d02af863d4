// The LTL encoding of a temporal planning problem.
//
// A trace is a sequence of states, each at the time T of its own. Time
// starts at 0 and grows strictly until it reaches the end of time E, a
// positive constant; from then on nothing changes. Each step before E
// changes a fluent or a running flag, so the trace lists exactly the
// instants at which something happens. An action runs from the state at
// which it starts (T = S) to the one at which it ends (T = S + D); its
// conditions are read in the state just before their time point (and, over
// an interval, in each running state before its end), its effects show in
// the state at their time, and a fluent changes only where one of its
// causes is at that time. The SMV model states the negation of the whole
// formula, so that a counterexample is a plan.

#include "planner/writers/ltl_encoder.h"

#include <ostream>
#include <utility>

#include "planner/compilers/basic_transformer.h"
#include "planner/compilers/flattener.h"
#include "planner/compilers/forall_compiler.h"
#include "planner/compilers/grounder.h"
#include "planner/compilers/set_compiler.h"
#include "planner/compilers/temporal_uncertainty_compiler.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/writers/variable.h"

namespace vesko::ltl {

namespace {

// Words of the model language; a state variable never takes one as its
// name.
const char* const kKeywords[] = {
    "MODULE",   "VAR",        "IVAR",       "FROZENVAR", "DEFINE",
    "ASSIGN",   "INIT",       "TRANS",      "INVAR",     "COMPUTE",
    "FAIRNESS", "JUSTICE",    "COMPASSION", "CONSTANTS", "ISA",
    "PRED",     "PREDICATES", "MIRROR",     "NAME",      "TRUE",
    "FALSE",    "boolean",    "integer",    "real",      "word",
    "array",    "of",         "process",    "self",      "signed",
    "unsigned", "init",       "next",       "case",      "esac",
    "mod",      "in",         "union",      "xor",       "xnor",
    "bool",     "toint",      "count",      "extend",    "resize",
    "sizeof",   "swconst",    "uwconst",    "word1",     "abs",
    "max",      "min",        "floor",      "typeof",    "READ",
    "WRITE",    "CONSTARRAY", "X",          "G",         "F",
    "U",        "V",          "Y",          "Z",         "H",
    "O",        "S",          "T",          "A",         "E",
    "W",        "AF",         "AG",         "AX",        "AU",
    "EF",       "EG",         "EX",         "EU",        "ABF",
    "ABG",      "EBF",        "EBG",        "BU",        "MIN",
    "MAX"};

// `base`, or the first of base_0, base_1, ... not in `used`; the name
// returned is added to `used`.
std::string get_fresh_variable_name(std::string base,
                                    std::unordered_set<std::string>& used) {
  std::string candidate = base;
  for (unsigned long n = 0; used.count(candidate) != 0; ++n)
    candidate = base + "_" + std::to_string(n);
  used.insert(candidate);
  return candidate;
}

[[noreturn]] void contains_unsupported() {
  LtlEncoderError err;
  err << "'contains' is not supported.";
  throw err;
}

}  // namespace

// The order matters: the compilers first rewrite the problem, and only then are the action
// translators, variables and tables made, so that they refer to the names of the final problem.
// The encode methods read these tables and make no variables of their own.
LtlEncoder::LtlEncoder(Environment& env,
                       std::shared_ptr<model::ProblemInstanceImpl> problem)
    : env_(env),
      problem_(std::move(problem)),
      expression_factory_(env.expression_factory()),
      problem_translator_(env, *this, nullptr) {
  // Reserved before any variable is named, so a fluent called next is declared as next_0.
  for (const char* k : kKeywords) used_names_.insert(k);
  // The property sections: the section this writer prints without its
  // logic prefix, and with each prefix the language knows.
  const std::string section = std::string("LTLSPEC").substr(3);
  // The suffix is SPEC, so this reserves SPEC, CTLSPEC, LTLSPEC, PSLSPEC and INVARSPEC.
  for (const char* logic : {"", "CTL", "LTL", "PSL", "INVAR"})
    used_names_.insert(logic + section);

  auto apply = [this](std::unique_ptr<model::BasicTransformer> compiler) {
    // The output replaces the problem, so each test below looks at the result of the steps before
    // it.
    problem_ = compiler->output_problem();
  };
  if (!model::is_flat(*problem_))
    apply(std::make_unique<model::Flattener>(problem_));
  if (problem_->has_forall())
    apply(std::make_unique<model::ForallCompiler>(problem_));
  if (problem_->has_temporal_uncertainty())
    apply(std::make_unique<model::TemporalUncertaintyCompiler>(problem_));
  if (!problem_->is_ground(false))
    apply(std::make_unique<model::Grounder>(problem_, true, true));
  if (problem_->has_sets())
    apply(std::make_unique<model::SetCompiler>(problem_));
  if (problem_->has_continuous_change())
    throw InternalError("Continuous change is not supported!");
  if (problem_->has_processes())
    throw InternalError("Processes are not supported!");

  for (const auto& [name, action] : problem_->actions())
    action_translators_[name] =
        std::make_shared<AnmlToLtl>(env_, *this, action);

  auto& mf = *env_.model_factory();
  for (const auto& [name, fluent] : problem_->fluents()) {
    auto type = fluent->type();
    Node* v = nullptr;
    // A fluent of a user-defined type holds the number of an instance, as given out in
    // instance_values_ below, so its variable is an integer.
    if (type->is_user_defined()) {
      v = variable(name, mf.make_integer_type());
    } else if (type->is_integer()) {
      v = variable(name, type);
      const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
      // Either side may be missing. A type with the range 0 to 10 gives v >= 0 and v <= 10;
      // encode_domain puts these under G so that they hold in each state.
      if (t.has_lower_bound())
        bound_constraints_.push_back(factory_.make_ge(
            v, factory_.make_integer_constant(t.lower_bound())));
      if (t.has_upper_bound())
        bound_constraints_.push_back(factory_.make_le(
            v, factory_.make_integer_constant(t.upper_bound())));
    } else if (type->is_rational()) {
      v = variable(name, type);
      const auto& t = static_cast<const model::RationalTypeBase&>(*type);
      if (t.has_lower_bound())
        bound_constraints_.push_back(factory_.make_ge(
            v, factory_.make_rational_constant(t.lower_bound())));
      if (t.has_upper_bound())
        bound_constraints_.push_back(factory_.make_le(
            v, factory_.make_rational_constant(t.upper_bound())));
    } else if (type->is_boolean()) {
      v = variable(name, type);
    } else {
      LtlEncoderError err;
      err << "Fluent type not supported";
      throw err;
    }
    fluent_vars_[name] = v;
  }

  for (const auto& [name, action] : problem_->actions()) {
    actions_by_name_[name] = action;
    // Fluents were named first, so when a fluent and an action are both called move, the action's
    // flag becomes move_0 if that is free. Lookups go by the action's own name and are not
    // affected.
    action_vars_[name] = variable(name, mf.make_boolean_type());
    start_vars_[name] =
        variable("start_" + name + "__", mf.make_rational_type());
    duration_vars_[name] =
        variable("duration_" + name + "__", mf.make_rational_type());
  }
  time_var_ = variable("t__", mf.make_rational_type());
  end_of_time_var_ = variable("end_of_time__", mf.make_rational_type());

  // One count runs over the instances of all types, so two instances never share a number: three
  // instances get 0, 1 and 2.
  std::size_t number = 0;
  for (const auto& [name, instance] : problem_->instances())
    instance_values_[name] = factory_.make_integer_constant(integer(number++));

  // Assignments are indexed by fluent for encode_tils and encode_frame_condition; expressions with
  // an empty name stay out.
  for (Node* e : problem_->expressions()) {
    std::string f = assigned_fluent(e);
    if (!f.empty()) problem_assignments_[f].push_back(e);
  }
  // The action is kept beside the assignment because time and value must be translated by that
  // action's own translator.
  for (const auto& [name, action] : problem_->actions())
    for (Node* e : action->expressions()) {
      std::string f = assigned_fluent(e);
      if (!f.empty()) action_assignments_[f].emplace_back(action, e);
    }
}

LtlEncoder::~LtlEncoder() = default;

Node* LtlEncoder::variable(const std::string& base,
                           std::shared_ptr<model::TypeBase> type) {
  return factory_.make_variable_reference(factory_.make_variable(
      get_fresh_variable_name(base, used_names_), std::move(type)));
}

// Gives the name of the fluent that e assigns, or an empty string for anything else: a condition,
// an assignment to the duration, or one over an interval that is not a point. An assignment
// without a time counts too.
std::string LtlEncoder::assigned_fluent(Node* e) const {
  auto& ef = expression_factory_;
  if (ef.is_temporal_expression(e)) {
    if (!ef.is_point_interval(e->child(0))) return {};
    e = e->child(1);
  }
  if (!ef.is_assign(e) || !ef.is_fluent_reference(e->child(0))) return {};
  return ef.get_fluent_from_reference(e->child(0))->name();
}

// An expression without a time is placed at the start anchor, which is S for an action and 0 for
// the problem.
std::pair<Node*, Node*> LtlEncoder::timed(Node* e) const {
  auto& ef = expression_factory_;
  if (ef.is_temporal_expression(e)) return {e->child(0), e->child(1)};
  return {ef.make_point_interval(ef.make_start_anchor()), e};
}

// Expects an expression for which assigned_fluent gave a name: child 0 of the interval is then the
// time point, and child 1 of the body the assigned value.
std::pair<Node*, Node*> LtlEncoder::time_and_value(const AnmlToLtl& w,
                                                   Node* e) const {
  auto [interval, body] = timed(e);
  return {w(interval->child(0)), w(body->child(1))};
}

void LtlEncoder::add_condition(const AnmlToLtl& w, Node* running,
                               Node* interval, Node* body,
                               std::vector<Node*>& out) {
  auto& ef = expression_factory_;
  auto& f = factory_;
  Node* T = time_var_;
  Node* A = running;
  if (ef.is_contains(interval)) contains_unsupported();
  const bool point = ef.is_point_interval(interval);
  const bool closed_left = !point && (ef.is_closed_interval(interval) ||
                                      ef.is_right_open_interval(interval));
  const bool open_left = !point && (ef.is_open_interval(interval) ||
                                    ef.is_left_open_interval(interval));
  if (!point && !closed_left && !open_left) return;
  Node* t1 = w(interval->child(0));
  Node* b = w(body);
  // With t1 = 5 and states at 3 and 5, the step from 3 crosses t1 (3 < 5 and 5 >= 5), so b is read
  // at 3, before the effects at 5 show. next(t1) and the t1 under X both take their values from
  // the state that the step reaches.
  if (point || closed_left) {
    // Read in the state before the trace reaches t1.
    out.push_back(f.make_g(
        f.make_imply(f.make_and({f.make_x(A), f.make_lt(T, f.make_next(t1)),
                                 f.make_x(f.make_ge(T, t1))}),
                     b)));
  } else {
    // An open left end shifts the comparisons. With t1 = 5 and states at 3, 5 and 7, the step from
    // 3 does not count (5 > 5 fails) but the step from 5 does, so b is read at 5, with the effects
    // of that time in place.
    out.push_back(f.make_g(
        f.make_imply(f.make_and({f.make_x(A), f.make_le(T, f.make_next(t1)),
                                 f.make_x(f.make_gt(T, t1))}),
                     b)));
  }
  if (point) return;
  // In every running state within the interval; the upper end is
  // excluded, since the state reached there may hold its end effects.
  Node* t2 = w(interval->child(1));
  Node* lower = closed_left ? f.make_ge(T, t1) : f.make_gt(T, t1);
  out.push_back(
      f.make_g(f.make_imply(f.make_and({A, lower, f.make_lt(T, t2)}), b)));
}

// Builds the rules of the clock, the type bounds, the still part after E and progress on each
// step, then the run, conditions and effects of each action. Conjuncts without a temporal operator
// speak of the first state only.
Node* LtlEncoder::encode_domain() {
  auto& ef = expression_factory_;
  auto& f = factory_;
  Node* T = time_var_;
  Node* E = end_of_time_var_;
  Node* zero = f.make_rational_constant(rational(0));
  std::vector<Node*> l;
  l.push_back(f.make_equals(T, zero));
  l.push_back(f.make_g(f.make_equals(E, f.make_next(E))));
  l.push_back(f.make_gt(E, zero));
  // Nothing forces a state exactly at E: with E = 8 a step may go from 7 to 9, so the rules below
  // have to test T >= E and not T = E.
  l.push_back(
      f.make_g(f.make_imply(f.make_lt(T, E), f.make_lt(T, f.make_next(T)))));
  for (Node* b : bound_constraints_) l.push_back(f.make_g(b));

  std::vector<Node*> frozen;
  for (const auto& [name, v] : fluent_vars_)
    frozen.push_back(f.make_equals(v, f.make_next(v)));
  // This also keeps running states before E. S equals the time of the start, which is above 0, and
  // stays the same while the action runs, so a running state with T >= E would contradict S = 0.
  for (const auto& [name, s] : start_vars_)
    frozen.push_back(f.make_equals(s, zero));
  for (const auto& [name, d] : duration_vars_)
    frozen.push_back(f.make_equals(d, zero));
  frozen.push_back(f.make_equals(T, f.make_next(T)));
  l.push_back(f.make_g(f.make_imply(f.make_ge(T, E), f.make_and(frozen))));

  std::vector<Node*> changes;
  for (const auto& [name, v] : fluent_vars_)
    changes.push_back(f.make_not(f.make_equals(v, f.make_next(v))));
  for (const auto& [name, a] : action_vars_)
    changes.push_back(f.make_not(f.make_equals(a, f.make_next(a))));
  // With E = 8, a step from 3 to 5 has to change a fluent or a flag, while a step from 5 to 8 need
  // not, as its target is not before E.
  l.push_back(
      f.make_g(f.make_imply(f.make_x(f.make_lt(T, E)), f.make_or(changes))));

  // With no action running in the first state, each start is a step from not A to A, which the
  // rules below look for.
  for (const auto& [name, a] : action_vars_) l.push_back(f.make_not(a));

  for (const auto& [name, action] : actions_by_name_) {
    const AnmlToLtl& w = *action_translators_.at(name);
    Node* A = action_vars_.at(name);
    Node* S = start_vars_.at(name);
    Node* D = duration_vars_.at(name);
    // The test is X(A), so the step into the first running state is covered too. Conditions at the
    // start, including those on the duration, are read in the state before it and need the run's S
    // and D there.
    l.push_back(f.make_g(f.make_imply(
        f.make_x(A), f.make_and({f.make_equals(f.make_next(D), D),
                                 f.make_equals(f.make_next(S), S)}))));
    // A start at T = 2 with D = 3 sets S = 2 and demands a state with T = 5 after which A is
    // false. U is strong, so that state has to come. With D = 0 the start state itself can be the
    // one.
    l.push_back(f.make_g(f.make_imply(
        f.make_and(f.make_not(A), f.make_x(A)),
        f.make_and(f.make_x(f.make_equals(S, T)),
                   f.make_x(f.make_u(
                       A, f.make_and(f.make_x(f.make_not(A)),
                                     f.make_equals(T, f.make_plus(S, D)))))))));
    for (Node* e : action->expressions()) {
      auto [interval, body] = timed(e);
      if (ef.is_assign(body)) {
        // An assignment to the duration becomes the equation of D and the value, read on the step
        // that crosses its time. Assignments to a fluent at a point are taken from
        // action_assignments_ after this loop.
        if (!ef.is_duration_anchor(body->child(0))) continue;
        Node* t = w(interval->child(0));
        l.push_back(f.make_g(
            f.make_imply(f.make_and({f.make_x(A), f.make_lt(T, f.make_next(t)),
                                     f.make_x(f.make_ge(T, t))}),
                         w(body))));
        continue;
      }
      add_condition(w, A, interval, body, l);
    }
  }

  for (const auto& [fluent, assignments] : action_assignments_) {
    Node* V = fluent_vars_.at(fluent);
    for (const auto& [action, e] : assignments) {
      const AnmlToLtl& w = *action_translators_.at(action->name());
      Node* A = action_vars_.at(action->name());
      auto [t, v] = time_and_value(w, e);
      // The trace needs a state exactly at the effect's time, with V = v in it: a start at 2 with
      // an effect at start + 1 asks for a state at T = 3.
      l.push_back(f.make_g(f.make_imply(
          f.make_and(f.make_not(A), f.make_x(A)),
          f.make_x(f.make_u(
              A, f.make_and(f.make_equals(T, t), f.make_equals(V, v)))))));
    }
  }
  return f.make_and(l);
}

// A step that changes a fluent needs one cause, and just one, at the time the step reaches.
// skip_problem_assignments leaves the problem's own assignments out of the causes.
Node* LtlEncoder::encode_frame_condition(bool skip_problem_assignments) {
  auto& f = factory_;
  Node* T = time_var_;
  std::vector<Node*> result;
  for (const auto& [name, fluent] : problem_->fluents()) {
    Node* V = fluent_vars_.at(name);
    std::vector<Node*> causes;
    if (!skip_problem_assignments) {
      auto it = problem_assignments_.find(name);
      // Assignments at time 0 enter here too, but their cause X(T = 0) is never true, since T is
      // above 0 after the first state. Initial values thus explain no change.
      if (it != problem_assignments_.end())
        for (Node* e : it->second)
          causes.push_back(f.make_x(
              f.make_equals(T, time_and_value(problem_translator_, e).first)));
    }
    auto it = action_assignments_.find(name);
    if (it != action_assignments_.end())
      for (const auto& [action, e] : it->second) {
        const AnmlToLtl& w = *action_translators_.at(action->name());
        causes.push_back(
            f.make_x(f.make_and(action_vars_.at(action->name()),
                                f.make_equals(T, time_and_value(w, e).first))));
      }
    std::vector<Node*> p{f.make_or(causes)};
    // Three causes give one disjunction and three exclusions. These stand on the right of the
    // implication, so two causes may coincide on a step that leaves V as it is.
    for (std::size_t i = 0; i < causes.size(); ++i)
      for (std::size_t j = i + 1; j < causes.size(); ++j)
        p.push_back(f.make_not(f.make_and(causes[i], causes[j])));
    result.push_back(f.make_g(f.make_imply(
        f.make_not(f.make_equals(V, f.make_next(V))), f.make_and(p))));
  }
  return f.make_and(result);
}

Node* LtlEncoder::encode_tils() {
  auto& ef = expression_factory_;
  auto& f = factory_;
  const AnmlToLtl& w = problem_translator_;
  std::vector<Node*> l;
  for (const auto& [fluent, assignments] : problem_assignments_) {
    Node* V = fluent_vars_.at(fluent);
    for (Node* e : assignments) {
      if (!ef.is_temporal_expression(e)) {
        l.push_back(f.make_equals(V, w(e->child(1))));
        continue;
      }
      Node* t = e->child(0)->child(0);
      Node* v = w(e->child(1)->child(1));
      // A time written as 0 or as the start anchor means the first state, so a plain equation is
      // enough.
      if (ef.is_zero(t) || ef.is_start_anchor(t)) {
        l.push_back(f.make_equals(V, v));
        continue;
      }
      // An assignment at 5 gives E > 5 and a state with T = 5 and V = v. The strict comparison
      // puts that state before the part in which the fluents are frozen.
      l.push_back(f.make_gt(end_of_time_var_, w(t)));
      l.push_back(f.make_f(
          f.make_and(f.make_equals(time_var_, w(t)), f.make_equals(V, v))));
    }
  }
  return f.make_and(l);
}

// Encodes the problem's conditions much as add_condition does for an action, but without a running
// flag; assignments are left to encode_tils.
Node* LtlEncoder::encode_goals() {
  auto& ef = expression_factory_;
  auto& f = factory_;
  const AnmlToLtl& w = problem_translator_;
  Node* T = time_var_;
  Node* E = end_of_time_var_;
  Node* zero = f.make_rational_constant(rational(0));
  std::vector<Node*> l;
  for (Node* g : problem_->expressions()) {
    if (!ef.is_temporal_expression(g)) {
      // A condition without a time holds initially, as the validator
      // checks it at time 0.
      if (!ef.is_assign(g)) l.push_back(w(g));
      continue;
    }
    Node* interval = g->child(0);
    Node* body = g->child(1);
    if (ef.is_assign(body)) continue;
    if (ef.is_contains(interval))
      throw LtlEncoderError("'contains' is not supported.");
    const bool point = ef.is_point_interval(interval);
    const bool closed_left = !point && (ef.is_closed_interval(interval) ||
                                        ef.is_right_open_interval(interval));
    const bool open_left = !point && (ef.is_open_interval(interval) ||
                                      ef.is_left_open_interval(interval));
    if (!point && !closed_left && !open_left) continue;
    Node* t1 = w(interval->child(0));
    Node* b = w(body);
    // E may not lie before the goal's time, or before the right end of its interval, so that the
    // trace covers it.
    if (point) {
      l.push_back(f.make_ge(E, t1));
    } else {
      l.push_back(f.make_ge(E, w(interval->child(1))));
    }
    // For a goal at the end of the problem t1 is E: with states at 5 and E = 8, b is read at 5,
    // the last state before E.
    if (point || closed_left) {
      l.push_back(f.make_g(f.make_imply(
          f.make_and(f.make_lt(T, t1), f.make_x(f.make_ge(T, t1))), b)));
    } else {
      l.push_back(f.make_g(f.make_imply(
          f.make_and(f.make_le(T, t1), f.make_x(f.make_gt(T, t1))), b)));
    }
    if (!point) {
      Node* t2 = w(interval->child(1));
      Node* lower = closed_left ? f.make_ge(T, t1) : f.make_gt(T, t1);
      l.push_back(
          f.make_g(f.make_imply(f.make_and(lower, f.make_lt(T, t2)), b)));
    }
    // No step crosses t1 = 0, because the first state is already at 0; b is read in that state
    // instead.
    if (point || closed_left)
      l.push_back(f.make_g(f.make_imply(
          f.make_and(f.make_equals(T, t1), f.make_equals(T, zero)), b)));
  }
  return f.make_and(l);
}

Node* LtlEncoder::encode_problem() {
  Node* goals = encode_goals();
  Node* tils = encode_tils();
  return factory_.make_and(tils, goals);
}

// The variables were made in the constructor, so they can be declared before the formula is built.
// An exception from the encode methods comes after the declarations have gone to out.
void LtlEncoder::print_smv_planning_model(std::ostream& out) {
  out << "MODULE main" << std::endl;
  out << "VAR" << std::endl;
  auto declare = [&](Node* v, const char* suffix) {
    out << "  " << print_ltl_expression(v) << suffix << std::endl;
  };
  declare(time_var_, " : real;");
  declare(end_of_time_var_, " : real;");
  for (const auto& [name, a] : action_vars_) declare(a, " : boolean;");
  for (const auto& [name, s] : start_vars_) declare(s, " : real;");
  for (const auto& [name, d] : duration_vars_) declare(d, " : real;");
  for (const auto& [name, v] : fluent_vars_) {
    // The type is taken from the variable and not from the fluent: for a user-defined type the
    // variable was made an integer.
    auto type = factory_.get_variable_from_reference(v)->type();
    declare(v, type->is_boolean()    ? " : boolean;"
               : type->is_rational() ? " : real;"
                                     : " : integer;");
  }
  out << "LTLSPEC" << std::endl;
  Node* domain = encode_domain();
  Node* problem = encode_problem();
  // Passing false keeps the problem's timed assignments among the causes; without them, a change
  // that encode_tils asks for at time 5 would need an action's effect at that same time.
  Node* frame = encode_frame_condition(false);
  out << print_ltl_expression(
             factory_.make_not(factory_.make_and({domain, problem, frame})))
      << ";" << std::endl;
}

}  // namespace vesko::ltl
