// The temporal planner base: the compiler chain that brings a problem into
// the flat, ground form of the forward search, the heuristic set-up over
// the temporally aware relaxation, state evaluation and the search with
// the weak-equality fallback.

#include "planner/temporal/tp.h"

#include <algorithm>
#include <map>

#include "planner/compilers/basic_transformer.h"
#include "planner/compilers/contains_compiler.h"
#include "planner/compilers/empty_conditions_compiler.h"
#include "planner/compilers/flattener.h"
#include "planner/compilers/forall_compiler.h"
#include "planner/compilers/free_var_params_compiler.h"
#include "planner/compilers/grounder.h"
#include "planner/compilers/grounding_helpers.h"
#include "planner/compilers/partial_order_compiler.h"
#include "planner/compilers/set_compiler.h"
#include "planner/compilers/temporal_uncertainty_compiler.h"
#include "planner/compilers/temporally_aware_relaxer.h"
#include "planner/compilers/to_nnf.h"
#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/log.h"
#include "planner/model/problem_instance.h"
#include "planner/model/to_dnf.h"
#include "planner/plans/plan.h"
#include "planner/temporal/search_state.h"
#include "planner/temporal/static_pruning.h"
#include "planner/temporal/tp_heuristics.h"
#include "planner/timing/timing.h"

namespace vesko::tp {

namespace {

// The disjunctive normal form of the conjunction of `goals`. A goal that is
// a fluent reference or its negation is its own single disjunct, so it
// joins every disjunct of the other goals' form directly: the stage goals
// number in the thousands on large problems, and the walker's product
// would copy the growing disjunct once per operand.
Dnf goal_dnf(Environment& env, const std::vector<Node*>& goals) {
  model::ExpressionFactory& f = env.expression_factory();
  std::vector<Node*> literals, rest;
  for (Node* g : goals) {
    bool literal = f.is_fluent_reference(g) ||
                   (f.is_not(g) && f.is_fluent_reference(g->child(0)));
    (literal ? literals : rest).push_back(g);
  }
  model::ToDNF to_dnf(env);
  Dnf dnf = to_dnf(f.make_and(rest));
  for (auto& disjunct : dnf) disjunct.insert(literals.begin(), literals.end());
  return dnf;
}

}  // namespace

TpPlanner::TpPlanner(Environment& env,
                     const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                     HeuristicCallback custom_heuristic)
    : TpPlanner(env, problem, std::move(custom_heuristic), false) {}

TpPlanner::TpPlanner(Environment& env,
                     const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                     HeuristicCallback custom_heuristic, bool every_action)
    : Planner(env, problem), custom_heuristic_(std::move(custom_heuristic)) {
  // Only a search that runs the relaxation's reachable actions alone may
  // lose the others; a set of actions opened together may hold any.
  apply_transformers(
      !every_action && searches_reachable_actions_only() &&
      env_.configuration().get_integer_value("ftp-diamond") < 0);
  // The problem lists its actions in name order, the order of the set: each
  // goes in at the end.
  for (const auto& [name, a] : problem_->actions())
    actions_.insert(actions_.end(), a);
}

TpPlanner::~TpPlanner() = default;

namespace {

// Appends to `dead` the actions of `full` that `live`, which keeps some of
// them, does not: both list their actions in name order.
void dead_of(const model::ProblemInstanceImpl& full,
             const model::ProblemInstanceImpl& live,
             std::vector<std::shared_ptr<model::ActionImpl>>& dead) {
  auto kept = live.actions().begin();
  for (const auto& [name, a] : full.actions()) {
    if (kept != live.actions().end() && kept->first == name)
      ++kept;
    else
      dead.push_back(a);
  }
}

// Whether `out` holds exactly the actions of `in`.
bool same_actions(const model::ProblemInstanceImpl& in,
                  const model::ProblemInstanceImpl& out) {
  if (in.actions().size() != out.actions().size()) return false;
  auto o = out.actions().begin();
  for (const auto& [name, a] : in.actions())
    if ((o++)->second != a) return false;
  return true;
}

}  // namespace

void TpPlanner::apply_transformers(bool drop_dead) {
  bool custom = static_cast<bool>(custom_heuristic_);
  auto apply = [this](const char* name,
                      std::shared_ptr<model::BasicTransformer> c) {
    problem_ = c->output_problem();
    compilers_.push_back(std::move(c));
    stages_.lap(name);
  };
  if (!model::is_flat(*problem_)) {
    if (custom)
      throw InternalError(
          "Custom heuristic is not supported in non-flat problems!");
    apply("flattener", std::make_shared<model::Flattener>(problem_));
  }
  if (problem_->has_forall())
    apply("forall", std::make_shared<model::ForallCompiler>(problem_));
  apply("free-variable parameters", std::make_shared<model::FreeVarParamsCompiler>(problem_));
  if (problem_->has_temporal_uncertainty())
    apply("temporal uncertainty", std::make_shared<model::TemporalUncertaintyCompiler>(problem_));
  if (!problem_->is_ground(true)) {
    bool prune =
        !env_.configuration().get_boolean_value("disable-prune-actions");
    auto grounder = std::make_shared<model::Grounder>(problem_, false, prune);
    auto ground = grounder->output_problem();
    if (!ground->is_ground(true))
      throw InternalError("Not able to ground the problem!");
    problem_ = ground;
    compilers_.push_back(std::move(grounder));
    stages_.lap("grounder");
  }
  // The two compilers that follow work action by action; when they carry
  // every action over unchanged, the dead actions may leave first, and the
  // result is the same problem without them. Else they leave after. The
  // dead actions get the two compilers' checks all the same, so that what
  // the compilers refuse stays refused.
  if (drop_dead && !problem_->has_sets() && !problem_->has_contains() &&
      !problem_->has_continuous_change() && !problem_->has_processes()) {
    std::shared_ptr<model::ProblemInstanceImpl> full = problem_;
    std::shared_ptr<model::ProblemInstanceImpl> live =
        without_static_dead_actions(full);
    stages_.lap("dead actions");
    if (live == full) {
      // Nothing is dead: the chain goes on, and the whole problem is scanned
      // again only when the two compilers changed an action.
      apply("empty conditions", std::make_shared<model::EmptyConditionsCompiler>(problem_));
      apply("partial order", std::make_shared<model::PartialOrderCompiler>(problem_));
      if (same_actions(*full, *problem_))
        dead_actions_dropped_ = true;
      else
        drop_dead_actions();
      return;
    }
    std::vector<std::shared_ptr<model::ActionImpl>> dead;
    dead_of(*full, *live, dead);
    const std::size_t kept = compilers_.size();
    // A dead action that the empty conditions compiler would change
    // changes every action's name, and one of its variants may run.
    bool same = model::EmptyConditionsCompiler(full).check(dead);
    if (same) {
      problem_ = live;
      apply("empty conditions", std::make_shared<model::EmptyConditionsCompiler>(problem_));
      same = same_actions(*live, *problem_);
    }
    if (same) {
      model::PartialOrderCompiler(full).check(dead);
      apply("partial order", std::make_shared<model::PartialOrderCompiler>(problem_));
      same = same_actions(*live, *problem_);
    }
    if (same) {
      dead_actions_ = std::move(dead);
      problem_ = live;
      dead_actions_dropped_ = true;
      return;
    }
    compilers_.resize(kept);
    problem_ = full;
  }
  if (problem_->has_sets()) {
    if (custom)
      throw InternalError(
          "Custom heuristic is not supported in problems with sets!");
    apply("sets", std::make_shared<model::SetCompiler>(problem_));
  }
  if (problem_->has_contains())
    apply("contains", std::make_shared<model::ContainsCompiler>(problem_));
  apply("empty conditions", std::make_shared<model::EmptyConditionsCompiler>(problem_));
  apply("partial order", std::make_shared<model::PartialOrderCompiler>(problem_));
  if (problem_->has_continuous_change())
    throw InternalError("Continuous change is not supported!");
  if (problem_->has_processes())
    throw InternalError("Processes are not supported!");
  if (drop_dead) drop_dead_actions();
}

void TpPlanner::drop_dead_actions() {
  std::shared_ptr<model::ProblemInstanceImpl> live =
      without_static_dead_actions(problem_);
  dead_of(*problem_, *live, dead_actions_);
  problem_ = live;
  dead_actions_dropped_ = true;
  stages_.lap("dead actions");
}

// Whether the search runs only on the actions that the relaxation reaches
// and that no other heuristic reads: then the relaxation may leave out the
// actions that can never run.
bool TpPlanner::searches_reachable_actions_only() const {
  if (custom_heuristic_) return false;
  const auto& listed =
      env_.configuration().get_vector_string_value("ftp-heuristic");
  bool additive = false;
  for (const std::string& n : listed) {
    if (n == "hadd" || n == "hff")
      additive = true;
    else if (n != "blind" && n != "hsize")
      return false;
  }
  return additive;
}

void TpPlanner::initialize_heuristic() {
  heuristics_.clear();
  const auto& listed =
      env_.configuration().get_vector_string_value("ftp-heuristic");
  std::set<std::string> names(listed.begin(), listed.end());
  auto named = [&](const char* n) { return names.count(n) != 0; };

  if (custom_heuristic_)
    heuristics_.push_back(
        std::make_shared<HCustom>(env_, fluent_index_, custom_heuristic_));
  if (named("blind")) heuristics_.push_back(nullptr);
  if (named("hsize")) heuristics_.push_back(std::make_shared<HSize>(env_));

  bool additive = named("hadd") || named("hff");
  if (!additive && !named("hmax") && !named("hlandmarks")) return;

  model::ExpressionFactory& f = env_.expression_factory();
  model::ToNNF nnf(env_);
  model::ExpressionSimplifier simplify(env_);
  // The relaxation of the actions that can run: the others would stay
  // unreached, and the search drops the unreached ones below.
  std::shared_ptr<model::ProblemInstanceImpl> live =
      searches_reachable_actions_only() && !dead_actions_dropped_
          ? without_static_dead_actions(problem_)
          : problem_;
  // The heuristics read the relaxation's actions and statements only; its
  // problem is not built. The relaxer keeps the chain fluents alive.
  relaxer_ = std::make_unique<model::TemporallyAwareRelaxer>(live);
  model::TemporallyAwareRelaxer& relaxer = *relaxer_;
  const auto& relaxed_statements = relaxer.relaxed_expressions();
  stages_.lap("relaxation");

  // The goals of the relaxation: the problem's conditions at the end of the
  // plan, then every stage fluent at rest.
  std::vector<Node*> goals;
  for (Node* e : relaxed_statements) {
    Node* a = first_assignment(f, e);
    if (a != nullptr && !f.is_duration_anchor(a->child(0))) continue;
    if (!f.is_temporal_expression(e)) continue;
    Node* interval = e->child(0);
    if (!f.is_point_interval(interval) || !f.is_end_anchor(interval->child(0)))
      continue;
    goals.push_back(simplify(nnf(e->child(1))));
  }
  const StageMap& stages = relaxer.get_new_fluent();
  append_stage_goals(stages, f, goals);

  // The relaxation has the objects of `live`, so the actions read their
  // types' values there. No action is made for a step.
  std::vector<ClassicalAction> relaxed_actions;
  const std::size_t steps = relaxer.step_count();
  relaxed_actions.reserve(steps);
  ClassicalAction::Room room;
  for (std::size_t i = 0; i < steps; ++i)
    relaxed_actions.emplace_back(live, relaxer.step_statements(i),
                                 relaxer.step_name(i), room);

  if (additive) {
    Dnf dnf = goal_dnf(env_, goals);
    std::shared_ptr<HAdd> pruning;
    // The last heuristic to take the actions takes the vector itself.
    const bool kept = named("hlandmarks") || named("hmax");
    if (named("hff")) {
      auto actions = named("hadd") || kept ? relaxed_actions
                                           : std::move(relaxed_actions);
      auto goals = named("hadd") ? dnf : std::move(dnf);
      pruning = std::make_shared<HFF>(env_, stages, fluent_index_,
                                      std::move(goals), std::move(actions));
      heuristics_.push_back(pruning);
    }
    if (named("hadd")) {
      auto actions = kept ? relaxed_actions : std::move(relaxed_actions);
      pruning = std::make_shared<HAdd>(env_, stages, fluent_index_,
                                       std::move(dnf), std::move(actions));
      heuristics_.push_back(pruning);
    }
    std::unique_ptr<SearchState> initial(_initial_state());
    if (initial != nullptr) {
      (*pruning)(*initial, true);
      // By the steps' places in the relaxation's list, which the
      // heuristics keep.
      const std::vector<char>& reached = pruning->reached();
      const std::vector<char> useful = pruning->useful_flags();
      actions_.clear();
      for (const auto& [name, a] : problem_->actions()) {
        const auto list = relaxer.steps_of(a.get());
        // An action the relaxation does not know is kept, unless it can
        // never run: nothing says it cannot help.
        if (list.empty()) {
          if (live->actions().count(name) != 0)
            actions_.insert(actions_.end(), a);
          continue;
        }
        bool any_useful = false, all_reachable = true;
        for (const std::size_t i : list) {
          any_useful = any_useful || useful[i];
          all_reachable = all_reachable && i < reached.size() && reached[i];
        }
        if (any_useful && all_reachable) actions_.insert(actions_.end(), a);
      }
    }
  }
  if (named("hlandmarks")) {
    Dnf dnf = goal_dnf(env_, goals);
    SearchState* initial = _initial_state();
    // Without an initial state there is no plan to guide towards; the slot
    // stays blind so that the slot order holds.
    if (initial == nullptr)
      heuristics_.push_back(nullptr);
    else
      heuristics_.push_back(std::make_shared<HLandmarks>(
          env_, stages, fluent_index_, dnf, relaxed_actions, initial));
  }
  if (named("hmax"))
    heuristics_.push_back(std::make_shared<HMax>(env_, stages, fluent_index_,
                                                 goals, relaxed_actions));
}

bool TpPlanner::set_heuristics(SearchState* state) {
  double g = state->g();
  if (heuristics_.empty()) {
    state->set_f(g, 0);
    return true;
  }
  if (!store_f(*state, [&](std::size_t, Heuristic& h) { return h(*state); })) {
    delete state;
    return false;
  }
  return true;
}

void TpPlanner::check_problem_conditions() const {
  model::ExpressionFactory& f = env_.expression_factory();
  auto at = [&](Node* bound, bool start) {
    auto [from_start, offset] = timing(f, bound);
    return from_start == start && offset == 0;
  };
  for (Node* e : problem_->expressions()) {
    Node* a = first_assignment(f, e);
    if (a != nullptr && !f.is_duration_anchor(a->child(0))) continue;
    if (!f.is_temporal_expression(e)) continue;
    Node* interval = e->child(0);
    if (f.is_contains(interval)) continue;
    if (f.is_point_interval(interval)) {
      if (at(interval->child(0), false) || at(interval->child(0), true))
        continue;
    } else if ((f.is_closed_interval(interval) ||
                f.is_right_open_interval(interval)) &&
               at(interval->child(0), true)) {
      continue;
    }
    throw InternalError(
        "Search planner supports problem conditions only at the start or "
        "the end: ")
        << print_expression(e);
  }
}

std::shared_ptr<Plan> TpPlanner::solve() {
  check_problem_conditions();
  stages_.restart();
  initialize_heuristic();
  stages_.lap("heuristics");
  bool weak = env_.configuration().get_boolean_value("weak-equality");
  std::shared_ptr<Plan> plan = _solve(weak);
  if (weak && plan == nullptr) {
    if (Log::reporting_level_ >= INFO && Log::stream_ != nullptr) {
      Log line(INFO);
      *Log::stream_ << "Weak Equality detected unsolvability. Resorting to "
                       "tree-search!";
    }
    plan = _solve(false);
  }
  stages_.log();
  return plan;
}

}  // namespace vesko::tp
