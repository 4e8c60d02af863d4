// The formulas of one horizon: time order, the problem's and the actions'
// statements, explanatory frame axioms (a value changes between steps k - 1
// and k only when exactly one effect on it falls on t(k)), and either the
// end-of-plan bounds or, with the abstract step, the modification and
// density formulas.

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "planner/compilers/grounding_helpers.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/fluent.h"
#include "planner/model/problem_instance.h"
#include "planner/smt/smt.h"
#include "planner/smt/solver.h"

namespace vesko {

// `h` must be at least 1, since `h - 1` is unsigned and names the last concrete step. The calls
// below are ordered: the frame axioms fill step_events_ and step_causes_ for the later formulas,
// and type_constraints_ is read last.
void SmtPlanner::encode(unsigned long h, SolverPtr& solver,
                        model::ExpressionSimplifier& simplifier,
                        bool abstract) {
  model::ExpressionFactory& ef = env_.expression_factory();
  // The last step that gets a time point and action starts. For h = 3 it is 2 in the plain
  // encoding, giving t(0) < t(1) < t(2), and 3 in the abstract one, which adds t(2) < t(3).
  unsigned long last = abstract ? h : h - 1;
  for (unsigned long i = 0; i < last; ++i)
    solver->add_assertion(factory_.make_lt(t(i), t(i + 1)));
  // Timed statements guard their reads inside.
  auto guarded = [&](Node* statement, Node* formula) {
    return ef.is_temporal_expression(statement) ? formula
                                                : with_defined(formula);
  };
  for (Node* s : problem_->expressions()) {
    Node* simplified = simplifier(s);
    solver->add_assertion(guarded(
        simplified, to_smt(nullptr, simplified, 0, 0, 0, h, abstract)));
  }
  for (const auto& [name, a] : problem_->actions()) {
    for (unsigned long i = 1; i <= last; ++i) {
      std::vector<Node*> statements;
      for (Node* s : a->expressions()) {
        Node* simplified = simplifier(s);
        Node* formula = to_smt(a, simplified, i, i, i, h, abstract);
        // Before the abstract step anything may have happened: its reads
        // stay free.
        statements.push_back(i == h ? formula : guarded(simplified, formula));
      }
      // The statements bind only if the occurrence is chosen, so an action not started at step i
      // leaves its parameters and duration at that step unconstrained here.
      solver->add_assertion(
          factory_.make_imply(action(a, i), factory_.make_and(statements)));
    }
  }
  // This must run before the next two calls and before the density formula: it rebuilds the causes
  // and events of this horizon, which would otherwise still be those of the previous one.
  encode_frame_axioms(h, solver, abstract);
  encode_set_axioms(h, solver, abstract);
  if (separate_interference_) encode_interference(h, solver, abstract);
  if (!abstract) {
    // Without an abstract step, each chosen occurrence has to end strictly before t(h - 1). An
    // occurrence starting at h - 1 itself would therefore need a negative duration.
    for (const auto& [name, a] : problem_->actions())
      for (unsigned long i = 1; i < h; ++i)
        solver->add_assertion(factory_.make_imply(
            action(a, i),
            factory_.make_lt(factory_.make_plus(t(i), dur(a, i)), t(h - 1))));
    for (Node* s : problem_->expressions()) {
      if (!ef.is_temporal_expression(s)) continue;
      // A timed statement of the problem must also fit into the horizon, so one bound of its
      // interval is placed strictly before t(h - 1). A point at the end of the plan needs no bound
      // and is skipped.
      Node* interval = s->child(0);
      Node* bound;
      if (ef.is_point_interval(interval)) {
        bound = interval->child(0);
        if (ef.is_end_anchor(bound)) continue;
      } else {
        // Picks the later bound that is not the end of the plan. An interval from 3 to 7 yields 7
        // < t(h - 1), while one from 5 to the end yields 5 < t(h - 1).
        bound = ef.is_end_anchor(interval->child(1)) ? interval->child(0)
                                                     : interval->child(1);
      }
      solver->add_assertion(factory_.make_lt(
          to_smt(nullptr, bound, 0, 0, 0, h, false), t(h - 1)));
    }
  } else {
    // The plain encoding asserts its end-of-plan bounds outright. Here they only become part of
    // concrete_goal_, which has to be set before the density formula negates it.
    encode_mod_formula(h, solver, true);
    encode_concrete_goal(h, simplifier);
    encode_density_formula(h, solver);
  }
  // Variables are made on demand during all the steps above, and typed ones leave their constraint
  // in this list, so asserting it earlier would miss some. The list is not emptied here, so
  // variables cached from an earlier horizon bring their constraints into this solver too.
  for (Node* c : type_constraints_) solver->add_assertion(c);
}

// Builds the conjunction but asserts nothing, so a model may leave it false. It collects the same
// bounds that the plain encoding imposes, plus the conditions required at the end of the plan, and
// replaces the formula of the previous horizon.
void SmtPlanner::encode_concrete_goal(unsigned long h,
                                      model::ExpressionSimplifier& simplifier) {
  model::ExpressionFactory& ef = env_.expression_factory();
  std::vector<Node*> conditions;
  for (Node* s : problem_->expressions()) {
    if (!ef.is_temporal_expression(s)) continue;
    Node* interval = s->child(0);
    if (!ef.is_point_interval(interval)) {
      Node* bound = ef.is_end_anchor(interval->child(1)) ? interval->child(0)
                                                         : interval->child(1);
      conditions.push_back(
          factory_.make_lt(to_smt(nullptr, bound, 0, 0, 0, h, true), t(h - 1)));
    } else if (ef.is_end_anchor(interval->child(0))) {
      // A condition at the end of the plan is evaluated at the last concrete step, h - 1, instead
      // of the abstract step h. Its reads must have values there, or the plan does not count as
      // complete.
      conditions.push_back(with_defined(
          to_smt(nullptr, simplifier(s->child(1)), h - 1, 0, h - 1, h, true)));
    } else {
      conditions.push_back(factory_.make_lt(
          to_smt(nullptr, interval->child(0), 0, 0, 0, h, true), t(h - 1)));
    }
  }
  // Only starts at concrete steps are looked at; an occurrence at the abstract step h does not
  // affect this formula.
  for (const auto& [name, a] : problem_->actions())
    for (unsigned long i = 1; i < h; ++i)
      conditions.push_back(factory_.make_imply(
          action(a, i),
          factory_.make_lt(factory_.make_plus(t(i), dur(a, i)), t(h - 1))));
  concrete_goal_ = factory_.make_and(conditions);
}

// The cause of effect `e` at step k for an occurrence started at j (j is k
// for a start-anchored effect, 0 for an effect of the problem): argument
// tests against the tuple's translated `values`, t(k) = time, and the
// occurrence. Null when a constant argument differs from the tuple's value.
// `parts` keeps the translations that do not depend on the tuple, made when
// first needed.
Node* SmtPlanner::frame_cause(const Effect& e, const std::vector<Node*>* values,
                              CauseParts& parts, unsigned long k,
                              unsigned long j, unsigned long h, bool abstract) {
  std::vector<Node*> conditions;
  if (values != nullptr) {
    // The first call makes the slots, all null, and later calls for other tuples find them filled.
    // An early return leaves the remaining slots null, which named_tuple() reports as kOpen.
    parts.arguments.resize(values->size());
    for (std::size_t i = 0; i < values->size(); ++i) {
      Node* g = (*values)[i];
      Node*& arg = parts.arguments[i];
      // Arguments are translated at step k - 1, so they take the values that hold just before the
      // change, even when the effect alters a fluent that its own arguments read.
      if (arg == nullptr)
        arg = to_smt(e.action, e.arguments[i], k - 1, j, k - 1, h, abstract);
      // Two constants are settled here by comparing node addresses: equal ones add no condition,
      // different ones rule the effect out for this tuple. Any other pair becomes an equality for
      // the solver to decide.
      if (factory_.is_constant(g) && factory_.is_constant(arg)) {
        if (g != arg) return nullptr;
      } else {
        conditions.push_back(factory_.make_equals(g, arg));
      }
    }
  }
  // The cached time test depends on k and j, so one CauseParts may be reused across tuples but not
  // across steps or start steps.
  if (parts.time == nullptr) {
    Node* x = e.action == nullptr
                  ? to_smt(nullptr, e.time, k, 0, k, h, abstract)
                  : to_smt(e.action, e.time, k, j, k, h, abstract);
    parts.time = factory_.make_equals(t(k), x);
  }
  conditions.push_back(parts.time);
  if (e.action != nullptr) conditions.push_back(action(e.action, j));
  if (values == nullptr) {
    // Without arguments: the time test alone, or a two-operand conjunction.
    if (conditions.size() == 1) return conditions[0];
    return factory_.make_and(conditions[1], conditions[0]);
  }
  return factory_.make_and(conditions);
}

namespace {

// Both markers lie at the top of the index range, so they cannot be mistaken for the index of a
// real tuple.
constexpr std::size_t kOpen = SIZE_MAX;
constexpr std::size_t kNoTuple = SIZE_MAX - 1;

}  // namespace

// The index of the tuple that translated `arguments` name: kOpen while one
// is not translated or not a constant, kNoTuple when no tuple has them.
std::size_t SmtPlanner::named_tuple(const GroundTuples& table,
                                    const std::vector<Node*>& arguments) const {
  std::size_t m = 0;
  // Openness is checked for all arguments before any lookup, so kOpen wins even if another
  // argument is a constant outside its domain.
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (arguments[i] == nullptr || !factory_.is_constant(arguments[i]))
      return kOpen;
  // The index is a mixed-radix number whose first digit varies fastest. With domains of 2 and 3
  // values the strides are 1 and 2, so the digits (1, 2) give 1 * 1 + 2 * 2 = 5, the last of six
  // tuples.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    auto d = table.digits[i].find(arguments[i]);
    if (d == table.digits[i].end()) return kNoTuple;
    m += d->second * table.strides[i];
  }
  return m;
}

void SmtPlanner::encode_frame_axioms(unsigned long h, SolverPtr& solver,
                                     bool abstract) {
  model::ExpressionFactory& ef = env_.expression_factory();
  // Entry 0 stays empty, because changes are explained from step 1 on. Both containers describe
  // one horizon only.
  step_events_.assign(h, {});
  step_causes_.clear();
  // Records the causes as events of step k and asserts what may explain the change. The
  // implication runs one way: a cause may hold while the value stays the same.
  auto axiom = [&](Node* changed, std::vector<Cause>& causes, unsigned long k) {
    for (const Cause& c : causes) step_events_[k].push_back(c.formula);
    // With nothing that could change it, the value is simply carried over from step k - 1.
    if (causes.empty()) {
      solver->add_assertion(factory_.make_not(changed));
      return;
    }
    if (causes.size() == 1) {
      solver->add_assertion(factory_.make_imply(changed, causes[0].formula));
      return;
    }
    std::vector<Node*> formulas;
    for (const Cause& c : causes) formulas.push_back(c.formula);
    solver->add_assertion(
        factory_.make_imply(changed, factory_.make_or(formulas)));
    // Each pair of causes is excluded whether or not the value changes, so two effects cannot meet
    // on one tuple at one step even when they write the same value. Three causes give three such
    // assertions.
    for (std::size_t a = 0; a < formulas.size(); ++a)
      for (std::size_t b = a + 1; b < formulas.size(); ++b)
        solver->add_assertion(
            factory_.make_not(factory_.make_and(formulas[a], formulas[b])));
  };
  static const std::vector<std::shared_ptr<Effect>> kNoEffects;
  // The occurrences whose effects on a fluent may explain a change at step
  // k, in the order of the effects and then of the start steps, each with
  // the translations it shares across tuples.
  struct Candidate {
    const Effect* effect;
    unsigned long j;
    CauseParts parts;
  };
  auto candidates_of = [&](const std::vector<std::shared_ptr<Effect>>& effects,
                           unsigned long k) {
    std::vector<Candidate> out;
    for (const auto& e : effects) {
      // An effect at the start of an action can fall on t(k) only for the occurrence starting at
      // k. Other action effects may belong to an earlier start, so at k = 3 they yield candidates
      // for j = 1, 2 and 3.
      if (e->action == nullptr)
        out.push_back({e.get(), 0, {}});
      else if (ef.is_start_anchor(e->time))
        out.push_back({e.get(), k, {}});
      else
        for (unsigned long j = 1; j <= k; ++j) out.push_back({e.get(), j, {}});
    }
    return out;
  };
  auto causes_of = [&](std::vector<Candidate>& candidates,
                       const std::vector<Node*>* values, unsigned long k) {
    std::vector<Cause> causes;
    for (Candidate& c : candidates) {
      Node* cause =
          frame_cause(*c.effect, values, c.parts, k, c.j, h, abstract);
      if (cause != nullptr)
        causes.push_back({cause, c.effect->action.get(), c.j});
    }
    return causes;
  };
  for (const auto& [name, f] : problem_->fluents()) {
    std::size_t tuples = f->has_parameters() ? ground_tuples(f).size() : 1;
    auto& recorded = step_causes_[f.get()];
    // Indexed by tuple and then by step. Fluents without effects get their empty lists too, which
    // lets encode_set_axioms() use at(); a fluent without parameters uses tuple 0.
    recorded.assign(tuples, std::vector<std::vector<Cause>>(h));
    auto found = fluent_effects_.find(f.get());
    const auto& effects =
        found == fluent_effects_.end() ? kNoEffects : found->second;
    for (unsigned long k = 1; k < h; ++k) {
      std::vector<Candidate> candidates = candidates_of(effects, k);
      if (!f->has_parameters()) {
        Node* changed = factory_.make_not(
            factory_.make_equals(fluent(f, k - 1), fluent(f, k)));
        std::vector<Cause> causes = causes_of(candidates, nullptr, k);
        axiom(changed, causes, k);
        recorded[0][k] = std::move(causes);
        continue;
      }
      // A candidate whose arguments all translated to constants can only
      // explain the tuple they name, and translates nothing more: it waits
      // for that tuple alone. The others are tried on every tuple.
      const GroundTuples& table = ground_tuple_table(f, abstract);
      // Holds the candidates still to be tried on every tuple, at first all of them. After each
      // tuple a candidate stays here, moves to one entry of `waiting`, or is dropped.
      std::vector<std::size_t> open(candidates.size());
      for (std::size_t c = 0; c < open.size(); ++c) open[c] = c;
      std::unordered_map<std::size_t, std::vector<std::size_t>> waiting;
      static const std::vector<std::size_t> kNone;
      for (std::size_t g = 0; g < table.tuples.size(); ++g) {
        Node* changed = factory_.make_not(factory_.make_equals(
            tuple_variable(f, g, k - 1), tuple_variable(f, g, k)));
        auto w = waiting.find(g);
        const std::vector<std::size_t>& named =
            w == waiting.end() ? kNone : w->second;
        std::vector<Cause> causes;
        std::vector<std::size_t> still_open;
        auto o = open.begin();
        auto n = named.begin();
        // Walks both lists together, taking the smaller index at their heads. A candidate is never
        // in both, which matters because a cause listed twice would be excluded against itself.
        while (o != open.end() || n != named.end()) {
          bool from_open = n == named.end() || (o != open.end() && *o < *n);
          std::size_t c = from_open ? *o++ : *n++;
          Candidate& cand = candidates[c];
          Node* cause = frame_cause(*cand.effect, &table.values[g], cand.parts,
                                    k, cand.j, h, abstract);
          if (cause != nullptr)
            causes.push_back({cause, cand.effect->action.get(), cand.j});
          // A waiting candidate has now met the one tuple it names and is finished.
          if (!from_open) continue;
          // Checked after the attempt, since that is what translates the arguments. If the named
          // tuple is g or an earlier one, it was already tried while the candidate was open.
          // Adding only to later tuples also keeps `named` unchanged during the walk, and growing
          // the map does not move its vectors.
          std::size_t m = named_tuple(table, cand.parts.arguments);
          if (m == kOpen)
            still_open.push_back(c);
          else if (m != kNoTuple && m > g)
            waiting[m].push_back(c);
        }
        open = std::move(still_open);
        axiom(changed, causes, k);
        recorded[g][k] = std::move(causes);
      }
    }
  }
}

// Needs the causes recorded by encode_frame_axioms() for the same horizon. Tuples that no effect
// can set are left out, as their status cannot change.
void SmtPlanner::encode_set_axioms(unsigned long h, SolverPtr& solver,
                                   bool abstract) {
  for (const auto& [name, f] : problem_->fluents()) {
    const UnsetTuples& unset = unset_tuples(f, abstract);
    if (unset.later.empty()) continue;
    const auto& causes = step_causes_.at(f.get());
    for (std::size_t g : unset.later)
      for (unsigned long k = 1; k < h; ++k) {
        std::vector<Node*> set;
        // Step 0 is left out because set_by() is false there. If the only cause is at step 2, the
        // variable is false at 1, equals that cause at 2, and keeps its value from 3 on.
        if (k > 1) set.push_back(set_by(f, g, k - 1));
        for (const Cause& c : causes[g][k]) set.push_back(c.formula);
        solver->add_assertion(
            factory_.make_iff(set_by(f, g, k), factory_.make_or(set)));
      }
  }
}

// An effect at step k excludes every other occurrence that reads its
// fluent at t(k): one starting at k that reads it at its start, one ending
// at t(k) that reads it at its end. Two effects on one fluent at one step
// are already excluded by the frame axioms.
void SmtPlanner::encode_interference(unsigned long h, SolverPtr& solver,
                                     bool abstract) {
  model::ExpressionFactory& ef = env_.expression_factory();
  for (const Read& r : reads_) {
    auto f = ef.get_fluent_from_reference(r.reference);
    auto it = step_causes_.find(f.get());
    if (it == step_causes_.end()) continue;
    // One empty tuple, so that a fluent without parameters passes through the loops once, with
    // index 0 matching its entry in step_causes_.
    static const std::vector<std::vector<Node*>> kNoArguments{{}};
    const auto& tuples = f->has_parameters() ? ground_tuples(f) : kNoArguments;
    for (unsigned long k = 1; k < h; ++k) {
      for (std::size_t g = 0; g < tuples.size(); ++g) {
        const std::vector<Cause>& causes = it->second[g][k];
        if (causes.empty()) continue;
        // A read at the start concerns only the occurrence starting at k. A read at the end may
        // belong to any start up to k, and the time test below then selects those that end exactly
        // at t(k).
        for (unsigned long j = r.at_end ? 1 : k; j <= k; ++j) {
          std::vector<Node*> parts;
          bool ruled_out = false;
          for (std::size_t i = 0; i < tuples[g].size() && !ruled_out; ++i) {
            Node* value = to_smt(nullptr, tuples[g][i], 0, 0, 0, h, abstract);
            // The arguments of the read are taken at step k - 1, as those of the effects are in
            // frame_cause(), so both sides name their tuple from the state before the change.
            Node* arg = to_smt(r.action, r.reference->child(i), k - 1, j, k - 1,
                               h, abstract);
            if (factory_.is_constant(value) && factory_.is_constant(arg))
              ruled_out = value != arg;
            else
              parts.push_back(factory_.make_equals(value, arg));
          }
          if (ruled_out) continue;
          parts.push_back(action(r.action, j));
          if (r.at_end)
            parts.push_back(factory_.make_equals(
                factory_.make_plus(t(j), dur(r.action, j)), t(k)));
          Node* read = factory_.make_and(parts);
          for (const Cause& c : causes) {
            // Effects of the problem itself are exempt, and so is the occurrence's own effect on
            // what it reads. Another occurrence of the same action, with a different start step,
            // is still excluded.
            if (c.action == nullptr ||
                (c.action == r.action.get() && c.start_step == j))
              continue;
            solver->add_assertion(
                factory_.make_not(factory_.make_and(c.formula, read)));
          }
        }
      }
    }
  }
}

// Defines the modification variables by equivalence, so one is true exactly when a listed cause
// holds, and the solver cannot set it freely. A fluent or tuple without causes rests on an empty
// disjunction.
void SmtPlanner::encode_mod_formula(unsigned long h, SolverPtr& solver,
                                    bool abstract) {
  model::ExpressionFactory& ef = env_.expression_factory();
  // An effect's causes are the same for every tuple it counts for; they are
  // made when a tuple first needs them.
  std::unordered_map<const Effect*, std::vector<Node*>> made;
  auto effect_causes = [&](const Effect& e) -> const std::vector<Node*>& {
    auto it = made.find(&e);
    if (it != made.end()) return it->second;
    std::vector<Node*> causes;
    if (e.action == nullptr) {
      Node* x = to_smt(nullptr, e.time, 0, 0, 0, h, abstract);
      // A timed effect of the problem counts only when it lies strictly after the last concrete
      // step.
      causes.push_back(factory_.make_gt(x, t(h - 1)));
    } else {
      // Runs up to and including h, so occurrences placed in the abstract step count as well.
      for (unsigned long j = 1; j <= h; ++j) {
        Node* x = to_smt(e.action, e.time, 0, j, 0, h, abstract);
        causes.push_back(factory_.make_and(
            action(e.action, j),
            factory_.make_gt(factory_.make_plus(t(j), x), t(h - 1))));
      }
    }
    // The returned reference stays valid while further effects are added, because an unordered_map
    // does not move its elements when it grows.
    return made.emplace(&e, std::move(causes)).first->second;
  };
  auto causes_of = [&](const FluentPtr& f, const std::vector<Node*>* tuple) {
    std::vector<Node*> causes;
    auto it = fluent_effects_.find(f.get());
    if (it == fluent_effects_.end()) return causes;
    for (const auto& e : it->second) {
      bool ruled_out = false;
      // Compares the untranslated arguments, so only differing constants rule an effect out. An
      // effect on f(a) is skipped for the tuple b, but one whose argument is an action parameter
      // counts for every tuple of f.
      for (std::size_t i = 0; tuple != nullptr && i < tuple->size(); ++i)
        ruled_out = ruled_out || (ef.is_constant(e->arguments[i]) &&
                                  ef.is_constant((*tuple)[i]) &&
                                  e->arguments[i] != (*tuple)[i]);
      if (ruled_out) continue;
      const std::vector<Node*>& mine = effect_causes(*e);
      causes.insert(causes.end(), mine.begin(), mine.end());
    }
    return causes;
  };
  for (const auto& [name, f] : problem_->fluents()) {
    if (!f->has_parameters()) {
      solver->add_assertion(factory_.make_iff(
          mod_fluent(f), factory_.make_or(causes_of(f, nullptr))));
      continue;
    }
    for (const auto& g : ground_tuples(f))
      solver->add_assertion(factory_.make_iff(
          mod_fluent_function(f, g), factory_.make_or(causes_of(f, &g))));
  }
}

// Unless the plan is already complete at h - 1, each step from 1 to h - 1 must hold an effect or
// an action start. Idle steps are thus allowed only in models where concrete_goal_ holds. Relies
// on step_events_ and concrete_goal_ being those of this horizon.
void SmtPlanner::encode_density_formula(unsigned long h, SolverPtr& solver) {
  std::vector<Node*> steps;
  for (unsigned long k = 1; k < h; ++k) {
    // Works on a copy, so the action starts are not added to the recorded events.
    std::vector<Node*> d = step_events_[k];
    for (const auto& [name, a] : problem_->actions()) d.push_back(action(a, k));
    steps.push_back(factory_.make_or(d));
  }
  solver->add_assertion(factory_.make_imply(factory_.make_not(concrete_goal_),
                                            factory_.make_and(steps)));
}

}  // namespace vesko
