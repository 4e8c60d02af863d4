/*
 * Searches forward, best first, through the states of a planning problem and turns the action
 * sequence it finds into a partially ordered temporal plan. Construction rewrites the problem
 * through a chain of compilers, numbers its fluent references as slots, sorts its conditions and
 * compiles the actions into slot tests and effects. The solve loop pops a node, picks candidate
 * actions from an index of those tests, makes their successors and queues the new ones. Making a
 * successor leaves the slots it wrote in shared scratch vectors, so the node must be packed and
 * hashed before the next is made.
 */
#include "planner/search/tsimple.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <map>
#include <new>
#include <tuple>
#include <unordered_set>

#include "planner/compilers/basic_transformer.h"
#include "planner/compilers/flattener.h"
#include "planner/compilers/forall_compiler.h"
#include "planner/compilers/free_var_params_compiler.h"
#include "planner/compilers/grounder.h"
#include "planner/compilers/grounding_helpers.h"
#include "planner/compilers/set_compiler.h"
#include "planner/compilers/temporal_uncertainty_compiler.h"
#include "planner/compilers/to_nnf.h"
#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/log.h"
#include "planner/model/problem_instance.h"
#include "planner/model/simulated_effect.h"
#include "planner/model/to_dnf.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/search/hadd.h"

namespace vesko::tsimple {

// ---------------------------------------------------------------------------
// Heuristic variants

double HMax::operator()(const vesko::SearchState& state) {
  double h = vesko::HMax::operator()(state);
  // Both values pass through unweighted: 0 stays 0, and -1 must stay negative because the search
  // drops a node whose heuristic is below zero.
  if (h == 0.0 || h == -1.0) return h;
  const auto& node = static_cast<const SearchState&>(state);
  ExpressionEvaluator evaluator(env_, interpretation(), state);
  model::ExpressionFactory& f = env_.expression_factory();
  unsigned long holding = 0;
  for (Node* g : goals())
    if (f.get_boolean_constant(evaluator(g))) ++holding;
  // Counts the goals that do not hold plus the landmarks not yet achieved. With 2 goals of which 1
  // holds, and 1 landmark still open, this is 2 + 1 - 0 - 1 = 2, so a base value of 3 becomes 203
  // and the count outweighs small differences in the base value.
  unsigned long n = goals().size() + landmarks_.size() -
                    node.achieved_landmarks().size() - holding;
  return h + 100.0 * static_cast<double>(n);
}

// Takes ownership of the initial state and frees it as soon as its values are read, so
// initialize() works from the value map alone. The caller must not use the pointer afterwards.
HLandmarks::HLandmarks(Environment& env, const Interpretation& interpretation,
                       const Dnf& goals,
                       const std::vector<ClassicalAction>& actions,
                       SearchState* initial)
    : vesko::HLandmarks(env, interpretation, goals, actions) {
  std::unique_ptr<SearchState> owned(initial);
  ValueMap values = fluents_value(*owned);
  owned.reset();
  initialize(values);
}

bool HLandmarks::is_initial_state(const vesko::SearchState& state) const {
  return static_cast<const SearchState&>(state).parent() == nullptr;
}

// Looks up the list stored for the parent by set_reached and returns it as a set. The result
// refers to a member that the next call for another parent's list overwrites, so it must not be
// kept across calls.
const std::set<Node*>& HLandmarks::parent_reached(
    const vesko::SearchState& state) const {
  // Siblings are evaluated in a row: the set is rebuilt only for another
  // list, which the copy kept of it stops from being freed and reused.
  auto it = reached_.find(static_cast<const SearchState&>(state).parent());
  // A parent without an entry, or a state without a parent, is treated as having a null list,
  // which gives an empty set.
  const Reached none;
  const Reached& list = it != reached_.end() ? it->second : none;
  if (list == parent_list_) return parent_reached_;
  // The key is dropped before the set changes, so that a throw while filling it cannot leave a
  // partial set filed under the old list.
  parent_list_.reset();
  parent_reached_.clear();
  if (list) parent_reached_.insert(list->begin(), list->end());
  parent_list_ = list;
  return parent_reached_;
}

// Stores the reached nodes of a state for its children to find. A child that reached the same
// nodes as its parent shares the parent's vector, which saves memory and also lets parent_reached
// recognise the list by pointer and skip the rebuild.
void HLandmarks::set_reached(const vesko::SearchState& state,
                             std::set<Node*>& reached) {
  const auto& node = static_cast<const SearchState&>(state);
  Reached& slot = reached_[&node];
  auto parent = reached_.find(node.parent());
  // The vectors were copied from sets of the same type, so both sequences are in the same order
  // and can be compared element by element.
  if (parent != reached_.end() && parent->second->size() == reached.size() &&
      std::equal(reached.begin(), reached.end(), parent->second->begin())) {
    slot = parent->second;
    return;
  }
  slot = std::make_shared<const std::vector<Node*>>(reached.begin(),
                                                    reached.end());
}

// ---------------------------------------------------------------------------
// Construction

namespace {

// The start anchor is accepted as it is; other times count as zero only when they simplify to the
// constant 0.
bool is_zero_time(Environment& env, Node* t) {
  model::ExpressionFactory& f = env.expression_factory();
  if (f.is_start_anchor(t)) return true;
  model::ExpressionSimplifier simplify(env);
  return f.is_zero(simplify(t));
}

// Writes nothing when the level is above the reporting level or no stream is set. The arguments
// are evaluated by the caller even then, so costly ones need their own level check at the call.
template <class... Args>
void log(LogLevel level, const Args&... args) {
  if (Log::reporting_level_ < level || Log::stream_ == nullptr) return;
  Log line(level);
  ((*Log::stream_ << args), ...);
}

// Values that are not numeric constants give false, so a duration that depends on the state is not
// taken for negative here.
bool is_negative(model::ExpressionFactory& f, Node* v) {
  if (f.is_integer_constant(v)) return f.get_integer_constant(v) < 0;
  return f.is_rational_constant(v) && f.get_rational_constant(v) < 0;
}

// Whether the action's duration is a negative constant: no step of it can
// be scheduled.
bool negative_duration(Environment& env, const model::ActionImpl& action) {
  model::ExpressionFactory& f = env.expression_factory();
  // The first expression that sets or equates the duration decides, and later ones are not looked
  // at. A duration that does not simplify to a constant keeps the action; make_successor then
  // checks it in each state.
  for (Node* x : action.expressions())
    if ((f.is_assign(x) || f.is_equals(x)) && f.is_duration_anchor(x->child(0)))
      return is_negative(f, model::ExpressionSimplifier(env)(x->child(1)));
  return false;
}

}  // namespace

TSimplePlanner::TSimplePlanner(
    Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem,
    unsigned long width, HeuristicCallback custom_heuristic)
    : TSimplePlanner(env, std::move(problem), width,
                     std::move(custom_heuristic), nullptr) {}

// Builds the planner in dependent steps: compilers replace the problem, slots and goals are read
// from the result, action views are made over it, and the heuristic may then prune those views.
// Compiling the actions comes last, because a compiled action is found by the position of its view
// in actions_. A non-null Shared lets planners over the same compiled problem reuse views,
// compiled actions and the dense index.
TSimplePlanner::TSimplePlanner(
    Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem,
    unsigned long width, HeuristicCallback custom_heuristic, Shared* shared)
    : Planner(env, std::move(problem)),
      tuples_(std::make_shared<Trie<std::pair<unsigned long, Node*>>>()),
      width_(width) {
  true_ = env_.expression_factory().make_boolean_constant(true);
  false_ = env_.expression_factory().make_boolean_constant(false);
  bool custom = static_cast<bool>(custom_heuristic);
  apply_compilers(custom);
  collect_goals_and_slots();
  std::string name = env_.configuration().get_string_value("tsimple-heuristic");
  auto make_views = [this](std::vector<ClassicalAction>& out) {
    for (const auto& [n, a] : problem_->actions())
      if (!negative_duration(env_, *a)) out.emplace_back(problem_, a);
  };
  if (shared == nullptr) {
    make_views(actions_);
  } else {
    // The test compares the compiled problem, not the one passed in. For a different problem the
    // views are replaced and whatever was derived from the old ones is dropped with them.
    if (shared->problem != problem_) {
      // Made apart, so that a throw leaves the shared set as it was.
      std::vector<ClassicalAction> views;
      make_views(views);
      shared->actions = std::move(views);
      shared->compiled.reset();
      shared->hmax_index = std::make_shared<vesko::HMax::DenseIndex>();
      shared->problem = problem_;
    }
    actions_ = shared->actions;
  }

  model::ExpressionFactory& f = env_.expression_factory();
  if (custom) {
    heuristic_ = std::make_shared<HCustom>(env_, interpretation_,
                                           std::move(custom_heuristic));
  } else if (name == "blind") {
  } else if (name == "hadd" || name == "hff") {
    model::ToDNF dnf(env_);
    Dnf goal_dnf = dnf(f.make_and(goals_));
    std::shared_ptr<HAdd> h =
        name == "hadd"
            ? std::make_shared<HAdd>(env_, interpretation_, goal_dnf, actions_)
            : std::make_shared<HFF>(env_, interpretation_, goal_dnf, actions_);
    // The heuristic that guides the search sees only the goals, while the one used for pruning may
    // get a stricter target.
    heuristic_ = h;
    // Pruning looks at the landmarks too: the goal test requires them.
    std::shared_ptr<HAdd> pruning = h;
    if (!landmarks_.empty()) {
      std::vector<Node*> all = goals_;
      for (Node* l : landmarks_) all.push_back(model::ToNNF(env_)(l));
      pruning = std::make_shared<HAdd>(env_, interpretation_,
                                       dnf(f.make_and(all)), actions_);
    }
    // Evaluating the initial state fills the pruning heuristic's reachable and useful actions, so
    // this must run before they are read. The state is needed only for that and is freed at the
    // end of the branch.
    std::unique_ptr<SearchState> initial(initial_state());
    (*pruning)(*initial, true);
    const auto& reachable = pruning->reachable();
    auto useful = pruning->useful_actions();
    // The views kept are those made above, in the same order.
    std::size_t kept = 0;
    // Compacts the views in place and in order, dropping those that are not both reachable and
    // useful. If views 0, 2 and 3 of 5 stay, view 2 moves to position 1, view 3 to position 2, and
    // the tail from position 3 is erased. A view already in its place is not moved onto itself.
    for (std::size_t i = 0; i < actions_.size(); ++i) {
      const auto& a = actions_[i].action();
      if (!reachable.count(a) || !useful.count(a)) continue;
      if (kept != i) actions_[kept] = std::move(actions_[i]);
      ++kept;
    }
    actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(kept),
                   actions_.end());
  } else if (name == "hlandmarks") {
    model::ToDNF dnf(env_);
    Dnf goal_dnf = dnf(f.make_and(goals_));
    // The raw pointer from initial_state() is handed over here; the HLandmarks constructor frees
    // it.
    heuristic_ = std::make_shared<HLandmarks>(env_, interpretation_, goal_dnf,
                                              actions_, initial_state());
  } else if (name == "hmax") {
    auto h = std::make_shared<HMax>(env_, interpretation_, goals_, landmarks_,
                                    actions_);
    // Over the shared views, which hmax keeps all of.
    if (shared != nullptr) h->share_dense_index(shared->hmax_index);
    heuristic_ = h;
  } else {
    throw InternalError("Heuristic not implemented!");
  }
  // The heuristic keeps all views or drops some, alike for one problem.
  if (shared != nullptr && actions_.size() == shared->actions.size()) {
    if (shared->compiled == nullptr) shared->compiled = compile_all();
    compiled_ = shared->compiled;
  } else {
    compiled_ = compile_all();
  }
  stages_.lap("heuristics");
}

// Keeps compiled actions at the same positions as their views in actions_. The indices given by
// candidates and the pointer arithmetic in make_successor rely on this.
std::shared_ptr<const TSimplePlanner::Compiled> TSimplePlanner::compile_all()
    const {
  auto c = std::make_shared<Compiled>();
  c->actions.reserve(actions_.size());
  for (const ClassicalAction& a : actions_)
    c->actions.push_back(compile_action(a));
  index_first_tests(*c);
  return c;
}

// Arranges the actions in a tree by their leading slot tests. An action follows its conditions in
// order while each has a wanted value, and is listed at the node where that run stops. For action
// 0 with x = a, y = b and action 1 with x = a, the root branches on x, value a leads to node 1
// listing action 1, and node 1 branches on y, where b leads to node 2 listing action 0.
void TSimplePlanner::index_first_tests(Compiled& out) {
  std::vector<TestNode>& nodes = out.nodes;
  std::vector<TestBranch>& branches = out.branches;
  nodes.assign(1, TestNode{});
  branches.clear();
  // The branch of each node on each slot test, while building.
  std::map<std::tuple<std::uint32_t, std::size_t, bool>, std::uint32_t> branch_of;
  for (std::uint32_t i = 0; i < out.actions.size(); ++i) {
    std::uint32_t node = 0;
    // At a duration of 0 the action applies through other tests.
    if (out.actions[i].instant == nullptr)
      for (const Test& t : out.actions[i].conditions) {
        // The path ends at the first condition that a value comparison cannot decide. Later
        // conditions are not indexed, even simple ones, and are left to make_successor.
        if (t.want == nullptr) break;
        const bool equals = t.kind == Test::kEquals;
        // The new branch's number is the current size of branches, so the push below must happen
        // exactly when the entry is fresh.
        auto [it, fresh] =
            branch_of.try_emplace({node, t.slot, equals}, branches.size());
        if (fresh) {
          nodes[node].branches.push_back(it->second);
          branches.push_back({t.slot, equals, {}, {}});
        }
        TestBranch& b = branches[it->second];
        // Lists the actions that pass through this branch at whatever depth they end, so that
        // candidates can fall back on them when the slot's value decides nothing.
        b.all.push_back(i);
        auto child = std::lower_bound(
            b.children.begin(), b.children.end(), t.want,
            [](const auto& c, Node* v) { return c.first < v; });
        // Children stay sorted by the value's pointer, because lookups here and in candidates use
        // binary search. Nodes are referred to by number, since adding one may move the vector.
        if (child == b.children.end() || child->first != t.want) {
          const auto next = static_cast<std::uint32_t>(nodes.size());
          child = b.children.insert(child, {t.want, next});
          nodes.emplace_back();
        }
        node = child->second;
      }
    // An action with an instant form, or whose first condition has no wanted value, lands on the
    // root and is a candidate in each state.
    nodes[node].actions.push_back(i);
  }
}

// Collects the indices of actions whose indexed tests do not fail in the state, in ascending
// order. The result may include actions that do not apply, as make_successor tests the conditions
// in full. Although const, the method writes the scratch members chosen_ and pending_, so calls on
// one planner must not overlap.
void TSimplePlanner::candidates(const vesko::SearchState& s,
                                std::vector<std::uint32_t>& out) const {
  model::ExpressionFactory& f = env_.expression_factory();
  // An action may be listed along several paths: marked in a bit set,
  // they come out in ascending order without a sort.
  chosen_.assign((compiled_->actions.size() + 63) / 64, 0);
  auto mark = [this](const std::vector<std::uint32_t>& list) {
    for (std::uint32_t i : list) chosen_[i / 64] |= std::uint64_t{1} << (i % 64);
  };
  pending_.assign(1, 0);
  while (!pending_.empty()) {
    const TestNode& n = compiled_->nodes[pending_.back()];
    pending_.pop_back();
    mark(n.actions);
    for (std::uint32_t k : n.branches) {
      const TestBranch& b = compiled_->branches[k];
      Node* v = s.value(b.slot);
      // The test is decided by a Boolean value and, for an equality, by an
      // instance; other values are left to apply.
      const bool decided =
          v != nullptr &&
          (v == true_ || v == false_ || (b.equals && f.is_instance_reference(v)));
      // Skipping a branch is allowed only where quick_value would give 0 for the tests that want
      // another value. An unset or otherwise undecided slot therefore brings in the branch's whole
      // list.
      if (!decided) {
        mark(b.all);
        continue;
      }
      // When the value has no child, the tests on this branch all want something else, and the
      // actions below it are skipped together.
      auto child = std::lower_bound(
          b.children.begin(), b.children.end(), v,
          [](const auto& c, Node* x) { return c.first < x; });
      if (child != b.children.end() && child->first == v)
        pending_.push_back(child->second);
    }
  }
  out.clear();
  // Clearing the lowest set bit each round yields the indices in order. Action 70 was marked as
  // bit 6 of word 1 and comes back as 64 * 1 + 6 = 70.
  for (std::size_t w = 0; w < chosen_.size(); ++w)
    for (std::uint64_t bits = chosen_[w]; bits != 0; bits &= bits - 1)
      out.push_back(static_cast<std::uint32_t>(64 * w + std::countr_zero(bits)));
}

TSimplePlanner::~TSimplePlanner() = default;

// Runs the compilers in a fixed order, each on the output of the one before, and records them so
// that solve can map the plan back. Steps whose feature is absent are skipped, except the one for
// free-variable parameters, which runs on each problem.
void TSimplePlanner::apply_compilers(bool custom) {
  auto apply = [this](const char* name,
                      std::shared_ptr<model::BasicTransformer> c) {
    // The output is taken before the pointer is moved into compilers_; swapping these lines would
    // dereference an empty pointer.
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
  if (!problem_->is_ground(true))
    apply("grounder", std::make_shared<model::Grounder>(problem_, false, true));
  if (problem_->has_sets()) {
    if (custom)
      throw InternalError(
          "Custom heuristic is not supported in problems with sets!");
    apply("sets", std::make_shared<model::SetCompiler>(problem_));
  }
  // These checks come after the compilers, so they judge the problem the search will really work
  // on.
  if (problem_->has_continuous_change())
    throw InternalError("Continuous change is not supported!");
  if (problem_->has_processes())
    throw InternalError("Processes are not supported!");
}

// Makes two passes over the problem's expressions. The first sorts the conditions: contained ones
// become landmarks, those at the end become goals, and those at the start or without a time become
// initial conditions. The second gives each initially assigned fluent reference a slot. The tests
// are compiled only after that, since fixed_slot looks the slots up.
void TSimplePlanner::collect_goals_and_slots() {
  model::ExpressionFactory& f = env_.expression_factory();
  model::ExpressionSimplifier simplify(env_);
  for (Node* e : problem_->expressions()) {
    Node* a = first_assignment(f, e);
    // Assignments to anything but the duration are left to the second pass, which reads them as
    // initial values.
    if (a != nullptr && !f.is_duration_anchor(a->child(0))) continue;
    if (!f.is_temporal_expression(e)) {
      initial_conditions_.push_back(e);
      continue;
    }
    Node* interval = e->child(0);
    Node* body = e->child(1);
    if (f.is_contains(interval)) {
      landmarks_.push_back(body);
    } else if (f.is_point_interval(interval) &&
               f.is_end_anchor(interval->child(0))) {
      goals_.push_back(simplify(model::ToNNF(env_)(body)));
    } else if (f.is_point_interval(interval) &&
               is_zero_time(env_, interval->child(0))) {
      initial_conditions_.push_back(body);
    } else {
      throw InternalError(
          "Search planner supports problem conditions only at the start or "
          "the end: ")
          << print_expression(e);
    }
  }
  for (Node* e : problem_->expressions()) {
    std::shared_ptr<Effect> r = get_effect(f, e, nullptr);
    if (r == nullptr) continue;
    if (!is_zero_time(env_, r->time))
      throw InternalError("Search planner does not support TILs!");
    std::vector<Node*> args;
    for (Node* arg : r->arguments) args.push_back(simplify(arg));
    Node* ref = f.make_fluent_reference(r->fluent, args);
    // The size is read before the insertion, so slots run from 0 without gaps. References p, q, p
    // give p slot 0 and q slot 1, and the repeated p changes nothing.
    interpretation_.emplace(ref, interpretation_.size());
  }
  goal_tests_ = compile_tests(goals_);
  goals_on_slot_.assign(interpretation_.size(), {});
  // A goal with a wanted value can change only when its one slot is written, so it is filed under
  // that slot. The others may depend on several slots and are recounted for a successor.
  for (std::uint32_t i = 0; i < goal_tests_.size(); ++i) {
    if (goal_tests_[i].want != nullptr)
      goals_on_slot_[goal_tests_[i].slot].push_back(i);
    else
      other_goals_.push_back(i);
  }
  landmark_tests_ = compile_tests(landmarks_);
}

// Finds the slot of a reference whose arguments are constants within the parameter types. Anything
// else, including a reference that was never given a slot, returns no_slot, and callers then fall
// back on the evaluator.
std::size_t TSimplePlanner::fixed_slot(Node* reference) const {
  model::ExpressionFactory& f = env_.expression_factory();
  if (!f.is_fluent_reference(reference)) return no_slot;
  auto fluent = f.get_fluent_from_reference(reference);
  for (std::size_t i = 0; i < reference->arity(); ++i) {
    Node* a = reference->child(i);
    bool value = f.is_instance_reference(a) || f.is_boolean_constant(a) ||
                 f.is_integer_constant(a) || f.is_rational_constant(a);
    if (!value || !check_domain(f, a, fluent->parameters()[i]->type()))
      return no_slot;
  }
  auto it = interpretation_.find(reference);
  return it == interpretation_.end() ? no_slot : it->second;
}

// Turns a condition into a test on one slot where its form allows. For example, x <= 3 becomes
// kLessEqual with value 3 and no wanted value, while the negation of p becomes kFalse and wants
// the constant false. A constant must be on the right to be recognised, so 3 == x stays generic.
TSimplePlanner::Test TSimplePlanner::compile_test(Node* e, int depth) const {
  model::ExpressionFactory& f = env_.expression_factory();
  Test t{e, no_slot, nullptr, Test::kGeneric, {}};
  if (f.is_and(e) && e->arity() > 0) {
    // Past the depth limit the nested conjunction is left generic and goes to the evaluator as a
    // whole, which bounds the recursion here and in truth.
    if (depth == kMaxTestDepth) return t;
    t.kind = Test::kAnd;
    for (Node* c : *e) t.children.push_back(compile_test(c, depth + 1));
    // Returns before the slot check below, which would otherwise make the conjunction generic
    // because it has no slot of its own.
    return t;
  }
  if (f.is_fluent_reference(e)) {
    t.slot = fixed_slot(e);
    t.kind = Test::kTrue;
  } else if (f.is_not(e) && f.is_fluent_reference(e->child(0))) {
    t.slot = fixed_slot(e->child(0));
    t.kind = Test::kFalse;
  } else if (f.is_equals(e) && f.is_fluent_reference(e->child(0)) &&
             (f.is_instance_reference(e->child(1)) ||
              f.is_boolean_constant(e->child(1)))) {
    t.slot = fixed_slot(e->child(0));
    t.value = e->child(1);
    t.kind = Test::kEquals;
  } else if ((f.is_lt(e) || f.is_le(e) || f.is_gt(e) || f.is_ge(e) ||
              f.is_equals(e)) &&
             f.is_fluent_reference(e->child(0)) &&
             f.is_integer_constant(e->child(1))) {
    t.slot = fixed_slot(e->child(0));
    t.value = e->child(1);
    t.kind = f.is_lt(e)   ? Test::kLess
             : f.is_le(e) ? Test::kLessEqual
             : f.is_gt(e) ? Test::kGreater
             : f.is_ge(e) ? Test::kGreaterEqual
                          : Test::kNumberEquals;
  }
  if (t.slot == no_slot) t.kind = Test::kGeneric;
  // Only the kinds that a pointer comparison can settle get a wanted value. Elsewhere it stays
  // null, which tells quick, the action index and the goal counting not to use the short cut.
  if (t.kind == Test::kTrue || t.kind == Test::kFalse)
    t.want = f.make_boolean_constant(t.kind == Test::kTrue);
  else if (t.kind == Test::kEquals)
    t.want = t.value;
  return t;
}

// The tests keep the order of the expressions, so a test's index is also the index of its goal or
// landmark. Landmarks are marked as achieved by that index.
std::vector<TSimplePlanner::Test> TSimplePlanner::compile_tests(
    ClassicalAction::Facts es) const {
  std::vector<Test> out;
  out.reserve(es.size());
  for (Node* e : es) out.push_back(compile_test(e));
  return out;
}

namespace {

// The duration as the plan reads it from the state where a step starts, or
// null when it is a constant.
Node* state_duration(Environment& env, const model::ActionImpl& action) {
  model::ExpressionFactory& f = env.expression_factory();
  Node* first = nullptr;
  for (Node* x : action.expressions())
    if ((f.is_assign(x) || f.is_equals(x)) &&
        f.is_duration_anchor(x->child(0))) {
      first = x;
      break;
    }
  if (first == nullptr) return nullptr;
  // The first expression on the duration decides whether it is constant. The value returned is the
  // unsimplified one of the first assignment, to be evaluated in the state.
  Node* v = model::ExpressionSimplifier(env)(first->child(1));
  if (f.is_rational_constant(v) || f.is_integer_constant(v)) return nullptr;
  for (Node* x : action.expressions())
    if (f.is_assign(x) && f.is_duration_anchor(x->child(0)))
      return x->child(1);
  return nullptr;
}

// Whether the timed expression reads otherwise at a duration of 0: it
// happens before the end (an effect other than at the end, or a condition
// at a time other than the two ends), or it is a condition over an
// interval open at its start, which then holds no instant.
bool before_end(model::ExpressionFactory& f, Node* x) {
  // An effect at the start gives true and one at the end gives false. A condition over the closed
  // interval from start to end gives false, and the same condition with an open start gives true.
  if (!f.is_temporal_expression(x)) return false;
  Node* interval = x->child(0);
  if (f.is_point_interval(interval) && f.is_assign(x->child(1)))
    return !f.is_end_anchor(interval->child(0));
  if (f.is_open_interval(interval) || f.is_left_open_interval(interval))
    return true;
  for (Node* t : *interval)
    if (!f.is_start_anchor(t) && !f.is_end_anchor(t)) return true;
  return false;
}

}  // namespace

// Prepares a view for fast application: its conditions become tests, and its effects get slots and
// constants where these are known beforehand. If the duration depends on the state and some
// expression reads otherwise at duration 0, a second form for that case is compiled along with it.
TSimplePlanner::CompiledAction TSimplePlanner::compile_action(
    const ClassicalAction& a) const {
  model::ExpressionFactory& f = env_.expression_factory();
  CompiledAction c;
  c.conditions = compile_tests(a.conditions());
  // An instant view gets no state duration, which ends the recursion below after one level and
  // also spares the instant form the check for a negative duration.
  Node* d = a.instant() ? nullptr : state_duration(env_, *a.action());
  c.state_duration = d;
  if (d != nullptr) {
    const auto& xs = a.action()->expressions();
    if (std::any_of(xs.begin(), xs.end(),
                    [&](Node* x) { return before_end(f, x); })) {
      c.instant_duration = d;
      // The instant view is kept beside its compiled form because the compiled effects refer to
      // its effects by raw pointer.
      c.instant_action =
          std::make_shared<const ClassicalAction>(problem_, a.action(), true);
      c.instant = std::make_shared<const CompiledAction>(
          compile_action(*c.instant_action));
    }
  }
  c.effects.reserve(a.effects().size());
  for (const auto& [ref, e] : a.effects()) {
    Node* v = e->value;
    bool constant = f.is_boolean_constant(v) || f.is_integer_constant(v) ||
                    f.is_rational_constant(v) || f.is_instance_reference(v);
    CompiledEffect ce{};
    ce.reference = ref;
    ce.effect = e.get();
    ce.type = e->fluent->type();
    ce.constant = constant ? v : nullptr;
    ce.slot = fixed_slot(ref);
    ce.addend_slot = no_slot;
    ce.addend = nullptr;
    // Recognises a fluent plus an integer in either order, so that x + 5 and 5 + x are both
    // computed without the evaluator. The addend stays null when the fluent has no fixed slot, so
    // a non-null addend implies a usable slot.
    if (f.is_plus(v) && v->arity() == 2) {
      Node* x = v->child(0);
      Node* y = v->child(1);
      if (f.is_integer_constant(x)) std::swap(x, y);
      if (f.is_fluent_reference(x) && f.is_integer_constant(y)) {
        ce.addend_slot = fixed_slot(x);
        ce.addend = ce.addend_slot == no_slot ? nullptr : y;
      }
    }
    c.effects.push_back(ce);
  }
  return c;
}

// Returns 1 or 0 for a decided test and -1 when the result is not a Boolean constant. The slot's
// value is tried first; an unset value or one of an unexpected kind falls through to the
// evaluator.
int TSimplePlanner::truth(const Test& t, const vesko::SearchState& s,
                          ExpressionEvaluator& evaluator) const {
  model::ExpressionFactory& f = env_.expression_factory();
  if (t.kind == Test::kAnd) {
    // Every operand is folded, as the evaluator would.
    int result = 1;
    for (const Test& c : t.children) {
      int r = truth(c, s, evaluator);
      // A false operand wins over an undecided one, whichever comes first: results 1, -1, 0 fold
      // to 0, and 1, -1, 1 fold to -1. There is no early exit, so evaluating a later operand can
      // still throw.
      if (r == 0 || (r == -1 && result == 1)) result = r;
    }
    return result;
  }
  Node* v = t.kind == Test::kGeneric ? nullptr : s.value(t.slot);
  if (v != nullptr) {
    // The factory makes each Boolean constant once.
    bool boolean = v == true_ || v == false_;
    switch (t.kind) {
      case Test::kTrue:
        if (boolean) return v == true_;
        break;
      case Test::kFalse:
        if (boolean) return v == false_;
        break;
      case Test::kEquals:
        if (v == t.value) return 1;
        // Boolean constants and instances are compared by pointer, so a different one settles the
        // equality as false. Other values go to the evaluator.
        if (boolean || f.is_instance_reference(v)) return 0;
        break;
      default:
        // Two integers compare as integers, as the simplifier does.
        if (f.is_integer_constant(v)) {
          const integer& a = f.get_integer_constant(v);
          const integer& b = f.get_integer_constant(t.value);
          switch (t.kind) {
            case Test::kLess:
              return a < b;
            case Test::kLessEqual:
              return a <= b;
            case Test::kGreater:
              return a > b;
            case Test::kGreaterEqual:
              return a >= b;
            default:
              return a == b;
          }
        }
        break;
    }
  }
  Node* r = evaluator(t.expression);
  return f.is_boolean_constant(r) ? f.get_boolean_constant(r) : -1;
}

// Decides a test by pointer comparison alone, returning 1, 0 or -1 for undecided. It evaluates
// nothing, so callers try it before holds.
inline int TSimplePlanner::quick(const Test& t,
                                 const vesko::SearchState& s) const {
  return t.want == nullptr ? -1 : quick_value(t, s.value(t.slot));
}

// Kept apart from quick so that count_written_goals can test a value that no state stores yet. The
// test must have a wanted value. An unset slot gives -1, not 0.
inline int TSimplePlanner::quick_value(const Test& t, Node* v) const {
  if (v == t.want) return 1;
  if (v == true_ || v == false_) return 0;
  if (t.kind == Test::kEquals && v != nullptr &&
      env_.expression_factory().is_instance_reference(v))
    return 0;
  return -1;
}

// Gives a plain yes or no. If truth cannot decide, the evaluated expression is passed to
// get_boolean_constant, so a result that is not Boolean is treated as in is_applicable.
bool TSimplePlanner::holds(const Test& t, const vesko::SearchState& s,
                           ExpressionEvaluator& evaluator) const {
  const int q = quick(t, s);
  if (q != -1) return q == 1;
  int r = truth(t, s, evaluator);
  if (r != -1) return r == 1;
  return env_.expression_factory().get_boolean_constant(
      evaluator(t.expression));
}

unsigned long TSimplePlanner::count_holding(
    const std::vector<Test>& tests, const vesko::SearchState& s,
    ExpressionEvaluator& evaluator) const {
  unsigned long n = 0;
  for (const Test& t : tests) {
    const int q = quick(t, s);
    if (q == 1 || (q == -1 && holds(t, s, evaluator))) ++n;
  }
  return n;
}

// Records which single-slot goals hold in the node being expanded, once per expansion, so that
// successors need to look only at what changed. If one of these goals cannot be decided quickly
// there is no base, and callers count in another way.
bool TSimplePlanner::has_goal_base() {
  if (goal_base_ != GoalBase::kUnknown) return goal_base_ == GoalBase::kYes;
  // The answer is set to no first, so that the early return below leaves it in place and further
  // successors of this node do not repeat the work.
  goal_base_ = GoalBase::kNo;
  goal_held_.assign(goal_tests_.size(), 0);
  goal_base_held_ = 0;
  for (std::size_t i = 0; i < goal_tests_.size(); ++i) {
    // Goals without a wanted value keep 0 here. They add nothing to the base, so count_goals can
    // subtract their entry like the others.
    if (goal_tests_[i].want == nullptr) continue;
    const int q = quick(goal_tests_[i], *goal_node_);
    if (q == -1) return false;
    goal_held_[i] = static_cast<char>(q);
    goal_base_held_ += static_cast<unsigned long>(q);
  }
  goal_base_ = GoalBase::kYes;
  return true;
}

// Corrects the base count by the goals that may have changed. It needs written_ to describe this
// successor and the base to belong to its parent.
unsigned long TSimplePlanner::count_goals(const SearchState& next,
                                          ExpressionEvaluator& evaluator) {
  // The one-slot goals on unwritten slots hold as in the base; the rest
  // are counted in goal order, as count_holding would.
  recount_.assign(other_goals_.begin(), other_goals_.end());
  for (unsigned long s : written_)
    recount_.insert(recount_.end(), goals_on_slot_[s].begin(),
                    goals_on_slot_[s].end());
  std::sort(recount_.begin(), recount_.end());
  recount_.erase(std::unique(recount_.begin(), recount_.end()), recount_.end());
  // Each recounted goal is taken out at its base value and put back at its new one. From a base of
  // 3, a goal that stops holding gives 2, and another that starts to hold gives 3 again.
  // Subtracting first cannot underflow, as the base includes what is removed.
  unsigned long n = goal_base_held_;
  for (std::uint32_t i : recount_) {
    const Test& t = goal_tests_[i];
    n -= static_cast<unsigned long>(goal_held_[i]);
    const int q = quick(t, next);
    if (q == 1 || (q == -1 && holds(t, next, evaluator))) ++n;
  }
  return n;
}

// Counts the successor's goals from the parent's base and the written values alone, before any
// successor exists. It returns -1 if the base is for another node, if some goal has no single
// slot, or if a written value cannot be decided quickly.
long TSimplePlanner::count_written_goals(const SearchState* node) {
  if (goal_node_ != node || !other_goals_.empty() || !has_goal_base())
    return -1;
  unsigned long n = goal_base_held_;
  recount_.clear();
  for (unsigned long s : written_)
    recount_.insert(recount_.end(), goals_on_slot_[s].begin(),
                    goals_on_slot_[s].end());
  for (std::uint32_t i : recount_) {
    const Test& t = goal_tests_[i];
    const auto at = std::find(written_.begin(), written_.end(), t.slot);
    const int q = quick_value(t, written_values_[at - written_.begin()]);
    if (q == -1) return -1;
    // The difference is unsigned and wraps when a goal stops holding, but the sum wraps back: 3 +
    // (0 - 1) gives 2.
    n += static_cast<unsigned long>(q) -
         static_cast<unsigned long>(goal_held_[i]);
  }
  return static_cast<long>(n);
}

// Builds the state from the problem's initial assignments and hands it to the caller, who must
// free it. Landmarks and goals that hold at once are recorded here, because the search reads those
// counts and does not recompute them.
SearchState* TSimplePlanner::initial_state() {
  model::ExpressionFactory& f = env_.expression_factory();
  auto node = std::make_unique<SearchState>(interpretation_.size());
  {
    ExpressionEvaluator evaluator(env_, interpretation_, *node);
    for (Node* e : problem_->expressions()) {
      std::shared_ptr<Effect> r = get_effect(f, e, nullptr);
      if (r == nullptr) continue;
      if (!f.is_start_anchor(r->time) && !f.is_zero(evaluator(r->time)))
        throw InternalError("Search planner does not support TILs!");
      std::vector<Node*> args;
      for (Node* arg : r->arguments) args.push_back(evaluator(arg));
      node->set_value(interpretation_, f.make_fluent_reference(r->fluent, args),
                      evaluator(r->value));
    }
  }
  // Made only after the values are set, so that goals and landmarks are judged on the finished
  // state.
  ExpressionEvaluator evaluator(env_, interpretation_, *node);
  for (unsigned long i = 0; i < landmarks_.size(); ++i)
    if (f.get_boolean_constant(evaluator(landmarks_[i])))
      node->set_landmark_achieved(i);
  unsigned long holding = 0;
  for (Node* g : goals_)
    if (f.get_boolean_constant(evaluator(g))) ++holding;
  node->set_achieved_goals(holding);
  node->set_g(0);
  // The constructor and solve may both build an initial state. Recording it again adds nothing,
  // because the atoms or tuples are already known by then.
  if (width_ != 0 && !env_.configuration().get_boolean_value(
                         "iw-disable-tuple-computation-in-initial-states"))
    record_tuples(*node);
  return node.release();
}

// ---------------------------------------------------------------------------
// Novelty

std::uint32_t TSimplePlanner::atom(std::size_t slot, Node* v) {
  if (slot_atoms_.size() <= slot) slot_atoms_.resize(slot + 1);
  auto& atoms = slot_atoms_[slot];
  for (const auto& [value, id] : atoms)
    if (value == v) return id;
  atoms.emplace_back(v, atoms_);
  return atoms_++;
}

// Forgets what has been seen but keeps the atom numbers, so that parent_atoms_ remains valid.
void TSimplePlanner::clear_tuples() {
  tuples_->clear();
  seen_atoms_.clear();
  seen_pairs_.clear();
  recorded_atoms_.clear();
  slot_paired_.clear();
}

// Marks the tuples of a state as seen. For width 2 it only stores the state's atoms, and pairs are
// added slot by slot once pair_slot asks for them, which avoids pairing slots that no action
// writes.
void TSimplePlanner::record_tuples(const vesko::SearchState& node) {
  if (width_ != 2) {
    add_all_tuple_combinations(node, width_, 0, nullptr);
    return;
  }
  if (node.size() < 2) return;
  std::vector<std::uint32_t> atoms(node.size());
  for (std::size_t j = 0; j < node.size(); ++j)
    atoms[j] = atom(j, node.value(j));
  // A state already recorded would add no pair, so it is skipped.
  if (std::find(recorded_atoms_.begin(), recorded_atoms_.end(), atoms) !=
      recorded_atoms_.end())
    return;
  recorded_atoms_.push_back(std::move(atoms));
  // The slots asked about already take the new state's pairs now.
  const std::vector<std::uint32_t>& last = recorded_atoms_.back();
  for (std::size_t j = 0; j < last.size() && j < slot_paired_.size(); ++j)
    if (slot_paired_[j]) add_slot_pairs(last, j, last[j]);
}

// Adds the pairs of one slot for the states recorded so far, at most once until the tuples are
// cleared. States recorded later add theirs in record_tuples, because the slot is then marked.
void TSimplePlanner::pair_slot(std::size_t i) {
  if (slot_paired_.size() <= i) slot_paired_.resize(i + 1, 0);
  if (slot_paired_[i]) return;
  slot_paired_[i] = 1;
  for (const std::vector<std::uint32_t>& atoms : recorded_atoms_)
    if (i < atoms.size()) add_slot_pairs(atoms, i, atoms[i]);
}

// Pairs atom a, which stands in slot i, with the atoms of the other slots and tells whether a pair
// was new. With atoms 4, 7, 9 and i = 1, it pairs 7 with 4 and then 7 with 9. Both parts must be
// inserted, so the first result is stored rather than used to skip the second call.
bool TSimplePlanner::add_slot_pairs(const std::vector<std::uint32_t>& atoms,
                                    std::size_t i, std::uint32_t a) {
  const bool before = seen_pairs_.insert_all(a, atoms.data(), i);
  return seen_pairs_.insert_all(a, atoms.data() + i + 1,
                                atoms.size() - i - 1) ||
         before;
}

bool TSimplePlanner::add_atom_tuples(const std::vector<std::uint32_t>& atoms,
                                     std::size_t i, std::uint32_t a) {
  if (width_ == 1) {
    if (seen_atoms_.size() <= a) seen_atoms_.resize(a + 1, 0);
    const bool fresh = !seen_atoms_[a];
    seen_atoms_[a] = 1;
    return fresh;
  }
  // The recorded states' pairs must be in before this one is tested, or a pair the initial state
  // already had would count as new.
  pair_slot(i);
  return add_slot_pairs(atoms, i, a);
}

// Inserts tuples of k slots and returns whether one was new. Without v these are the tuples of the
// whole state; with v only those that contain slot i, holding v there. Widths 1 and 2 use the atom
// tables, larger ones the trie.
bool TSimplePlanner::add_all_tuple_combinations(const vesko::SearchState& node,
                                                unsigned long k,
                                                unsigned long i, Node* v) {
  unsigned long n = node.size();
  unsigned long m = k;
  if (v != nullptr) {
    // Checked before the subtraction, which would wrap around on these unsigned counts.
    if (n == 0 || k == 0) return false;
    n -= 1;
    m -= 1;
  }
  if (m > n) return false;
  if (k == width_ && (k == 1 || k == 2)) {
    std::vector<std::uint32_t> atoms(node.size());
    for (std::size_t j = 0; j < node.size(); ++j)
      atoms[j] = atom(j, j == i && v != nullptr ? v : node.value(j));
    if (v != nullptr) return add_atom_tuples(atoms, i, atom(i, v));
    // Every tuple of the state once: each atom with those of the slots
    // after it, the recorded states' pairs being in first.
    if (k == 2)
      for (std::size_t j = 0; j < node.size(); ++j) pair_slot(j);
    bool fresh = false;
    for (std::size_t j = 0; j < node.size(); ++j) {
      if (k == 1) {
        // The call stands on the left of the or, so it runs even when something new was already
        // found. The other way round, later atoms would not be marked as seen.
        fresh = add_atom_tuples(atoms, j, atoms[j]) || fresh;
        continue;
      }
      fresh = seen_pairs_.insert_all(atoms[j], atoms.data() + j + 1,
                                     node.size() - j - 1) ||
              fresh;
    }
    return fresh;
  }
  std::vector<unsigned long> positions(m);
  for (unsigned long p = 0; p < m; ++p) positions[p] = p;
  std::vector<std::pair<unsigned long, Node*>> tuple;
  tuple.reserve(k);
  bool fresh = false;
  while (true) {
    tuple.clear();
    bool placed = v == nullptr;
    for (unsigned long c : positions) {
      // Positions number the slots without slot i, so those from i on are shifted by one. With 4
      // slots, k = 3 and i = 1, positions 0,1 then 0,2 then 1,2 stand for slots 0,2 then 0,3 then
      // 2,3.
      unsigned long slot = (v != nullptr && c >= i) ? c + 1 : c;
      if (!placed && slot > i) {
        // Puts slot i in its sorted place, so the same set of slots gives the same sequence in the
        // trie. Slots 0 and 2 with i = 1 give 0, 1, 2. If slot i is the largest, it is added after
        // the loop.
        tuple.emplace_back(i, v);
        placed = true;
      }
      tuple.emplace_back(slot, node.value(slot));
    }
    if (!placed) tuple.emplace_back(i, v);
    if (tuples_->insert(tuple.begin(), tuple.end())) fresh = true;
    // Next combination in lexicographic order.
    long p = static_cast<long>(m) - 1;
    while (p >= 0 && positions[p] >= n - m + static_cast<unsigned long>(p)) --p;
    if (p < 0) break;
    // Raises the rightmost position that is below its limit and resets those after it. For n = 3
    // and m = 2 the positions go 0,1 then 0,2 then 1,2, after which p reaches -1 and the loop
    // ends; p is signed for that reason.
    ++positions[p];
    for (unsigned long q = p + 1; q < m; ++q)
      positions[q] = positions[q - 1] + 1;
  }
  return fresh;
}

// ---------------------------------------------------------------------------
// Successors

bool TSimplePlanner::is_applicable(ClassicalAction& action,
                                   ExpressionEvaluator& evaluator) {
  model::ExpressionFactory& f = env_.expression_factory();
  try {
    for (Node* c : action.conditions())
      if (!f.get_boolean_constant(evaluator(c))) return false;
  } catch (const OutOfBoundsValue&) {
    return false;
  }
  return true;
}

// Asks for a successor with its own values, so the caller can read the state returned. The result
// is null when the action does not apply, and is otherwise the caller's to free.
SearchState* TSimplePlanner::apply(ClassicalAction& action, SearchState* node,
                                   ExpressionEvaluator& evaluator) {
  return make_successor(action, node, evaluator, true);
}

// Makes the state reached by an action, or returns null if the action does not apply, an effect
// fails or the novelty test rejects the state. The evaluator must read the parent node. On return,
// written_ and written_values_ describe this successor until the next call, and keep reads them.
// With values set to false, the result may be a node that stores no values.
SearchState* TSimplePlanner::make_successor(ClassicalAction& action,
                                            SearchState* node,
                                            ExpressionEvaluator& evaluator,
                                            bool values) {
  // The planner's own actions come compiled; others are compiled here.
  std::unique_ptr<CompiledAction> local;
  const CompiledAction* compiled = nullptr;
  if (!actions_.empty() && &action >= actions_.data() &&
      &action < actions_.data() + actions_.size()) {
    // The address gives the position, which is why actions_ and the compiled actions must stay in
    // step.
    compiled = &compiled_->actions[&action - actions_.data()];
  } else {
    local = std::make_unique<CompiledAction>(compile_action(action));
    compiled = local.get();
  }
  model::ExpressionFactory& f = env_.expression_factory();
  try {
    // When the duration is 0 in this state, the instant form supplies the conditions and effects
    // from here on.
    if (compiled->instant_duration != nullptr &&
        f.is_zero(evaluator(compiled->instant_duration)))
      compiled = compiled->instant.get();
    for (const Test& t : compiled->conditions) {
      const int q = quick(t, *node);
      if (q == 0 || (q == -1 && !holds(t, *node, evaluator))) return nullptr;
    }
    if (compiled->state_duration != nullptr &&
        is_negative(f, evaluator(compiled->state_duration)))
      return nullptr;
  } catch (const OutOfBoundsValue&) {
    return nullptr;
  }
  written_.clear();
  written_values_.clear();
  // The values are computed from the parent, so an effect does not see what an earlier one wrote.
  // They are gathered first and put into a state only once no effect has failed.
  for (const CompiledEffect& ce : compiled->effects) {
    Node* ref = ce.reference;
    const Effect& e = *ce.effect;
    Node* v = ce.constant;
    if (v == nullptr && ce.addend != nullptr) {
      Node* base = node->value(ce.addend_slot);
      if (base != nullptr && f.is_integer_constant(base))
        v = f.make_integer_constant(f.get_integer_constant(base) +
                                    f.get_integer_constant(ce.addend));
    }
    // Stands before the try block, so an exception from evaluating the value reaches the caller,
    // while failures in the block below make the result null.
    if (v == nullptr) v = evaluator(e.value);
    try {
      if (!f.is_fluent_reference(ref))
        throw InternalError("Found an effect over an unknown fluent");
      const std::shared_ptr<model::FluentImpl>& fluent = e.fluent;
      const model::TypeBase& type = *ce.type;
      // The value is checked against the fluent's bounds before it is stored. For a fluent between
      // 0 and 10, a base of 10 with an addend of 1 gives 11, and the action yields no successor.
      if (type.is_integer()) {
        const auto& t = static_cast<const model::IntegerTypeBase&>(type);
        if (f.is_integer_constant(v)) {
          const integer& q = f.get_integer_constant(v);
          if ((t.has_lower_bound() && q < t.lower_bound()) ||
              (t.has_upper_bound() && q > t.upper_bound()))
            throw OutOfBoundsValue("");
        } else {
          const rational& q = f.get_rational_constant(v);
          if ((t.has_lower_bound() && q < rational(t.lower_bound())) ||
              (t.has_upper_bound() && q > rational(t.upper_bound())))
            throw OutOfBoundsValue("");
        }
      } else if (type.is_rational() && !check_domain(f, v, ce.type)) {
        throw OutOfBoundsValue("");
      }
      std::size_t slot = ce.slot;
      // The reference depends on the state, so its arguments are evaluated in the parent and the
      // resulting reference is looked up.
      if (slot == no_slot) {
        Node* g = ref;
        if (ref->arity() != 0) {
          std::vector<Node*> args;
          args.reserve(ref->arity());
          for (Node* a : *ref) args.push_back(evaluator(a));
          g = f.make_fluent_reference(fluent, args);
        }
        auto it = interpretation_.find(g);
        if (it == interpretation_.end())
          throw InternalError("Found an unexpected fluent: ")
              << print_expression(g);
        slot = it->second;
      }
      // A later effect on a slot overrides an earlier one.
      auto at = std::find(written_.begin(), written_.end(), slot);
      if (at == written_.end()) {
        written_.push_back(slot);
        written_values_.push_back(v);
      } else {
        written_values_[at - written_.begin()] = v;
      }
    } catch (const std::bad_alloc&) {
      // Running out of memory is no failed effect.
      throw;
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  // The successor's values are read through the written slots alone where
  // its goals are counted from them and nothing else reads it: it then
  // holds none of its own.
  const bool own_values = values || !action.simulated_effects().empty() ||
                          !landmark_tests_.empty() ||
                          node->record() == StateCodes::kNone;
  const long written_goals = own_values ? -1 : count_written_goals(node);
  std::unique_ptr<SearchState> next;
  if (written_goals >= 0) {
    // Size 0 marks a node without values; keep and solve recognise it by that. The return skips
    // landmarks and the novelty test, which is in order because the caller allows this form only
    // for width 0 and there are no landmark tests here.
    next = std::make_unique<SearchState>(0);
    next->set_last_action(action.action());
    next->set_parent(node);
    next->set_g(node->g() + 1.0);
    next->set_achieved_goals(static_cast<unsigned long>(written_goals));
    return next.release();
  }
  next = std::make_unique<SearchState>(*node);
  for (std::size_t k = 0; k < written_.size(); ++k)
    next->override_slot(written_[k], written_values_[k]);
  // Simulated effects are computed from the parent and applied over the ordinary ones. Their slots
  // are not added to written_, so wherever the short cuts through written_ are used, the code
  // first checks that there are no simulated effects.
  for (const auto& s : action.simulated_effects()) {
    std::vector<Node*> values = s->function(node, interpretation_, {});
    if (values.size() < s->fluents.size())
      throw InternalError("A simulated effect of action ")
          << action.action()->name() << " returned " << values.size()
          << " values for " << s->fluents.size() << " fluents";
    for (std::size_t i = 0; i < s->fluents.size(); ++i)
      next->override_value(interpretation_, s->fluents[i], values[i]);
  }
  next->set_last_action(action.action());
  next->set_parent(node);
  next->set_g(node->g() + 1.0);
  {
    ExpressionEvaluator successor(env_, interpretation_, *next);
    for (unsigned long i = 0; i < landmark_tests_.size(); ++i) {
      const int q = quick(landmark_tests_[i], *next);
      if (q == 1 || (q == -1 && holds(landmark_tests_[i], *next, successor)))
        next->set_landmark_achieved(i);
    }
    // The base is used only if it belongs to this parent and written_ tells the full change;
    // otherwise the goals are counted afresh.
    next->set_achieved_goals(
        goal_node_ == node && action.simulated_effects().empty() &&
                has_goal_base()
            ? count_goals(*next, successor)
            : count_holding(goal_tests_, *next, successor));
  }
  // Keeps the successor only if a written slot takes part in a tuple not seen before. An action
  // that writes nothing therefore yields nothing new.
  if (width_ != 0) {
    bool novel = false;
    if ((width_ == 1 || width_ == 2) && action.simulated_effects().empty()) {
      // The successor's atoms are its parent's but in the written slots.
      if (!(atoms_of_ == *node)) {
        // The parent's atoms are kept between calls, since siblings share a parent, and rebuilt
        // when the parent's state differs from the one stored.
        atoms_of_ = *node;
        parent_atoms_.resize(node->size());
        for (std::size_t j = 0; j < node->size(); ++j)
          parent_atoms_[j] = atom(j, node->value(j));
      }
      // The written slots are changed together before tuples are formed, so that tuples joining
      // two written slots use both new values. Afterwards the parent's atoms are put back for the
      // next sibling.
      for (unsigned long s : written_) parent_atoms_[s] = atom(s, next->value(s));
      for (unsigned long s : written_)
        novel = add_atom_tuples(parent_atoms_, s, parent_atoms_[s]) || novel;
      for (unsigned long s : written_) parent_atoms_[s] = atom(s, node->value(s));
    } else {
      for (unsigned long s : written_)
        novel = add_all_tuple_combinations(*next, width_, s, next->value(s)) ||
                novel;
    }
    // Once one such successor was seen, the others need no look-up.
    if (!novel) {
      if (!novelty_pruned_) {
        bool known = false;
        // Finds out whether the rejected state was already in the search. The look-up needs a
        // record, so one is packed for it and released again. A state that was not known means the
        // pruning lost something, which novelty_pruned_ remembers.
        if (states_ != nullptr) {
          keep(*next, action.simulated_effects().empty() ? node : nullptr);
          known = states_->find(next.get()) != StateSet::Status::kAbsent;
          forget(*next);
        }
        novelty_pruned_ = !known;
      }
      return nullptr;
    }
  }
  return next.release();
}

// ---------------------------------------------------------------------------
// Search

void TSimplePlanner::keep(SearchState& node, const SearchState* parent) {
  // A node without values is its parent changed in the written slots.
  const bool written = node.size() == 0 && parent != nullptr &&
                       parent->record() != StateCodes::kNone;
  const std::uint32_t r =
      written
          ? codes_->pack_changed(parent->record(), written_, written_values_)
      : parent != nullptr && parent->record() != StateCodes::kNone
          ? codes_->pack_changed(parent->record(), node, written_)
          : codes_->pack(node);
  if (parent == nullptr) {
    node.set_record(r, node.hash());
    return;
  }
  // The hashing data of the parent is taken once and reused for its successors. The parent must
  // still hold its values at that point.
  if (prefix_of_ != parent) {
    prefix_.take(*parent);
    prefix_of_ = parent;
  }
  // Must agree with the full hash used above for a node without a parent, since equal states
  // hashed either way have to meet in the same set.
  node.set_record(r, written ? prefix_.hash(written_, written_values_)
                             : prefix_.hash(node, written_));
}

// Gives the record back to the store. Resetting it to kNone makes a second call harmless.
void TSimplePlanner::forget(SearchState& node) {
  if (node.record() == StateCodes::kNone) return;
  codes_->release(node.record());
  node.set_record(StateCodes::kNone, 0);
}

// Tests the goals in full and requires each landmark to have been achieved. Unlike the counting,
// it throws when a goal does not evaluate to a Boolean, naming the expression.
bool TSimplePlanner::check(const SearchState& node) const {
  ExpressionEvaluator evaluator(env_, interpretation_, node);
  for (const Test& t : goal_tests_) {
    int r = truth(t, node, evaluator);
    if (r == -1)
      throw InternalError("Unreachable code, a condition evaluates to ")
          << print_expression(evaluator(t.expression));
    if (r == 0) return false;
  }
  return node.achieved_landmarks().size() == landmarks_.size();
}

namespace {

// An entry of the open list: the node with its f value beside it, so that
// the heap compares without reading the nodes.
struct Queued {
  double f;
  SearchState* node;
};

// The standard heap functions keep the largest element on top, so comparing with greater-than
// brings the smallest f to the front.
bool later(const Queued& a, const Queued& b) { return a.f > b.f; }

// Undoes f = w * h + (1 - w) * g for the log. With w = 0.8, g = 10 and f = 6 it gives (6 - 2) /
// 0.8 = 5. At weight 0 the heuristic left no trace in f, so 0 is returned.
double back_to_h(const SearchState& s, double w) {
  return w == 0.0 ? 0.0 : (s.f(0) - (1.0 - w) * s.g()) / w;
}

}  // namespace

// Runs the search and returns the plan for the original problem, or null when the open list runs
// out. The state set owns the nodes, open and closed, while the open list only points at them.
// Closed nodes must stay alive, because their descendants reach them as parents.
std::shared_ptr<Plan> TSimplePlanner::solve() {
  model::ExpressionFactory& f = env_.expression_factory();
  stages_.restart();
  log(DEBUG, "Start Tsimple");
  log(DEBUG, "Goals ", goals_.size());
  log(DEBUG, "Landmarks ", landmarks_.size());

  // The nodes the search holds keep their values as records, but the node
  // being expanded and the successor being made.
  using Status = StateSet::Status;
  std::vector<Queued> open;
  StateCodes codes(interpretation_.size());
  StateSet states(RecordKey{&codes});
  std::vector<std::uint32_t> applicable;
  states_ = &states;
  codes_ = &codes;
  // Clears the members that point to locals of this call on each way out, exceptions included. It
  // is declared after the locals and so runs before they are destroyed.
  struct Detach {
    TSimplePlanner* p;
    ~Detach() {
      p->states_ = nullptr;
      p->codes_ = nullptr;
      p->goal_node_ = nullptr;
      p->prefix_of_ = nullptr;
    }
  } detach{this};
  expansions_ = 0;
  // Without the novelty test, making a successor reads nothing that the
  // look-ups and heuristic of the others change: a node's successors are
  // made first, then taken in order, their table lines fetched between.
  // Not with simulated effects, whose callers' code would see the heuristic
  // run after every successor is made; an error in making one surfaces
  // after the ones made before it are taken, as it would without batching.
  const bool batch =
      width_ == 0 &&
      std::all_of(actions_.begin(), actions_.end(),
                  [](const auto& a) { return a.simulated_effects().empty(); });
  std::vector<std::unique_ptr<SearchState>> made;
  std::vector<const SearchState*> matches;
  auto release_all = [&]() {
    made.clear();
    // Open nodes are in the set as well, so deleting the set's nodes covers them and the open list
    // is merely cleared. Records need no release, as their store ends with this call.
    states.for_each([](SearchState* s) { delete s; });
    states.clear();
    open.clear();
  };

  std::unique_ptr<SearchState> initial(initial_state());
  {
    // Conditions the problem states at its start must hold there.
    ExpressionEvaluator evaluator(env_, interpretation_, *initial);
    for (Node* c : initial_conditions_)
      if (!f.get_boolean_constant(evaluator(c))) {
        log(DEBUG, "No Plan Exists!");
        return nullptr;
      }
  }
  double w = 0.0, h = 0.0;
  if (heuristic_ != nullptr) {
    h = (*heuristic_)(*initial);
    w = heuristic_->weight();
  }
  initial->set_f(w * h, 0);
  log(INFO, "Initial H=", h);
  // The record and hash must exist before the insertion, which looks nodes up by them. From the
  // insertion on, the set owns the node.
  keep(*initial, nullptr);
  open.push_back({initial->f(0), initial.get()});
  states.insert_open(initial.release());

  try {
    while (!open.empty()) {
      std::pop_heap(open.begin(), open.end(), later);
      SearchState* s = open.back().node;
      open.pop_back();
      // When an equal state is closed already, this node brings nothing new and is freed with its
      // record.
      if (states.close(s) == Status::kClosed) {
        forget(*s);
        delete s;
        continue;
      }
      // Nodes lose their values when they are queued, so these are restored from the record for
      // expansion.
      if (s->size() == 0) codes.unpack(s->record(), *s);
      ++expansions_;
      if (expansions_ % 1000 == 0) {
        log(INFO, "Current depth: ", s->g(), ", Open size: ", open.size(),
            ", Closed size: ", states.closed(), ", Ratio: ",
            static_cast<double>(open.size()) /
                static_cast<double>(states.closed()),
            ", H: ", back_to_h(*s, w));
        // Checked here as well as in log, because the printed state would otherwise be built even
        // when it is not shown.
        if (Log::reporting_level_ >= TRACE)
          log(TRACE, "Current state:\n",
              print_expression(s->as_expression(interpretation_, f, 0)));
      }
      // Every node counted its goals when it was made: the goal test runs
      // only where all of them hold.
      if (s->achieved_goals() == goal_tests_.size() && check(*s)) {
        log(INFO, "Final depth: ", s->g(), ", Open size: ", open.size(),
            ", Closed size: ", states.closed(), ", Ratio: ",
            static_cast<double>(open.size()) /
                static_cast<double>(states.closed()),
            ", H: ", back_to_h(*s, w));
        log(DEBUG, "Plan Found!");
        log(DEBUG, "Explored ", expansions_, " states");
        stages_.lap("search");
        // Plan extraction evaluates durations and prints states along the path, so the values
        // dropped by the ancestors are restored first.
        for (SearchState* p = s; p != nullptr; p = p->parent())
          if (p->size() == 0) codes.unpack(p->record(), *p);
        // The plan is built before release_all, which deletes the nodes it is read from.
        std::shared_ptr<Plan> plan = build_plan(*s);
        release_all();
        // Undone in reverse: if the flattener ran before the grounder, the grounder maps the plan
        // back first and the flattener last.
        for (auto it = compilers_.rbegin(); it != compilers_.rend(); ++it)
          plan = (*it)->map_back(plan);
        stages_.lap("plan");
        stages_.log();
        return plan;
      }
      if (env_.configuration().get_boolean_value(
              "tsimple-goals-serialization") &&
          s->parent() != nullptr &&
          s->achieved_goals() > s->parent()->achieved_goals()) {
        // Once a node holds more goals than its parent, the search commits to it. The other open
        // nodes are dropped from the set too, so their states may be reached again from here, and
        // the novelty tables start over. Open nodes were not expanded, so no remaining node has
        // them as parent.
        clear_tuples();
        for (const Queued& o : open) {
          // Erased before forget, since the set compares nodes by the record that forget releases.
          states.erase(o.node);
          forget(*o.node);
          delete o.node;
        }
        open.clear();
        if (width_ != 0 &&
            !env_.configuration().get_boolean_value(
                "iw-disable-tuple-computation-in-initial-states"))
          record_tuples(*s);
      }
      ExpressionEvaluator evaluator(env_, interpretation_, *s);
      candidates(*s, applicable);
      // From here on, goal counts and hash prefixes refer to this parent. Both caches are reset so
      // that nothing from the previous expansion is reused.
      goal_node_ = s;
      goal_base_ = GoalBase::kUnknown;
      prefix_of_ = nullptr;
      auto add = [&](std::unique_ptr<SearchState> c) {
        // The look-up comes before the heuristic, so that a known state costs no evaluation.
        if (states.find(c.get()) != Status::kAbsent) {
          forget(*c);
          return;
        }
        const double hc = heuristic_ != nullptr ? (*heuristic_)(*c) : 0.0;
        // A negative heuristic marks a dead end. NaN is dropped too, because it compares false
        // with everything and would spoil the heap's order.
        if (hc < 0 || std::isnan(hc)) {
          forget(*c);
          return;
        }
        c->set_f(w * hc + (1.0 - w) * c->g(), 0);
        open.push_back({c->f(0), c.get()});
        std::push_heap(open.begin(), open.end(), later);
        states.insert_open(c.get());
        // The values are dropped only now, after the heuristic has read them. Ownership has passed
        // to the set by then.
        c.release()->drop_values();
      };
      made.clear();
      std::exception_ptr failed;
      for (std::uint32_t i : applicable) {
        std::unique_ptr<SearchState> c;
        try {
          // A heuristic or the novelty test reads the successor's values, so they are requested
          // whenever one of the two is in use.
          c.reset(make_successor(actions_[i], s, evaluator,
                                 heuristic_ != nullptr || width_ != 0));
        } catch (...) {
          if (!batch) throw;
          // The loop stops at the failing action, but the successors made so far are still queued
          // before the error is thrown again.
          failed = std::current_exception();
          break;
        }
        if (c == nullptr) continue;
        // Must follow directly, before the next make_successor overwrites the written slots.
        // Successors with simulated effects are packed whole, since written_ does not list those
        // changes.
        keep(*c, actions_[i].simulated_effects().empty() ? s : nullptr);
        if (!batch) {
          add(std::move(c));
          continue;
        }
        states.prefetch(c.get());
        made.push_back(std::move(c));
      }
      matches.clear();
      for (const auto& c : made) {
        matches.push_back(states.probe(c.get()));
        if (matches.back() != nullptr) matches.back()->prefetch_record();
      }
      for (const SearchState* m : matches)
        if (m != nullptr) codes.prefetch(m->record());
      // Taken one by one in action order, so that when two siblings reach the same state the
      // second finds the first already in the set.
      for (auto& c : made) add(std::move(c));
      made.clear();
      if (failed) std::rethrow_exception(failed);
      goal_node_ = nullptr;
      // The successors are made, so the node needs only its record from now on.
      s->drop_values();
    }
  } catch (...) {
    release_all();
    throw;
  }
  // With a width set, an exhausted search does not prove that there is no plan: the novelty test
  // may have dropped states, which novelty_pruned_ records.
  log(DEBUG, "No Plan Exists!");
  log(DEBUG, "Explored ", expansions_, " states");
  release_all();
  stages_.lap("search");
  stages_.log();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Plan extraction

std::shared_ptr<POTPlan> TSimplePlanner::build_plan(SearchState& goal) {
  model::ExpressionFactory& f = env_.expression_factory();
  auto plan = std::make_shared<POTPlan>(env_);
  std::vector<SearchState*> path;
  SearchState* previous = &goal;
  for (SearchState* s = &goal; s != nullptr; s = s->parent()) {
    if (s->last_action() == nullptr) {
      previous = s;
      break;
    }
    path.push_back(s);
  }
  std::reverse(path.begin(), path.end());

  std::vector<POTPlan::StepPtr> steps;
  std::vector<std::unordered_set<model::FluentImpl*>> written;
  std::vector<std::unordered_set<Node*>> read;
  model::ExpressionFreeVars free_vars(env_);
  int i = 0;
  for (SearchState* s : path) {
    std::shared_ptr<model::ActionImpl> a = s->last_action();
    std::unordered_set<Node*> reads;
    auto add_reads = [&](Node* e) {
      for (Node* r : free_vars(e))
        if (f.is_fluent_reference(r)) reads.insert(r);
    };
    // The duration: a constant one first, else evaluated where the step
    // starts. PDDL keeps durations as equalities, so both forms count.
    auto is_duration = [&](Node* x) {
      return (f.is_assign(x) || f.is_equals(x)) &&
             f.is_duration_anchor(x->child(0));
    };
    bool known = false;
    rational d;
    for (Node* x : a->expressions()) {
      if (!is_duration(x)) continue;
      model::ExpressionSimplifier simplify(env_);
      Node* v = simplify(x->child(1));
      if (f.is_rational_constant(v)) {
        d = f.get_rational_constant(v);
        known = true;
      } else if (f.is_integer_constant(v)) {
        d = rational(f.get_integer_constant(v));
        known = true;
      }
      // Only the first duration expression is considered. If it is not constant, the same one is
      // evaluated below in the preceding state.
      break;
    }
    if (!known) {
      ExpressionEvaluator evaluator(env_, interpretation_, *previous);
      Node* x = nullptr;
      for (Node* e : a->expressions())
        if (is_duration(e)) {
          x = e;
          break;
        }
      if (x == nullptr) throw InternalError("Actions duration not specified!");
      // A duration that reads fluents makes the step depend on their last writers, like a
      // condition would.
      add_reads(x->child(1));
      Node* v = evaluator(x->child(1));
      if (f.is_integer_constant(v))
        d = rational(f.get_integer_constant(v));
      else if (f.is_rational_constant(v))
        d = f.get_rational_constant(v);
      else
        throw InternalError("Actions duration not specified!");
    }
    Node* post = s->as_expression(interpretation_, f, i);
    POTPlan::StepPtr step =
        plan->add_step(rational(0), a, {}, d, post, nullptr);
    ClassicalAction view(problem_, a);
    add_reads(view.condition());
    std::unordered_set<model::FluentImpl*> writes;
    // Orders this step after the latest earlier writer of the same fluent, whatever the arguments.
    // One edge is enough, because writers form a chain: if steps 0, 1 and 2 write it, 1 follows 0
    // and 2 follows 1. Readers are not chained, so each gets its own edge.
    auto order_write = [&](Node* k) {
      model::FluentImpl* fl = f.get_fluent_from_reference(k).get();
      writes.insert(fl);
      for (std::size_t j = steps.size(); j-- > 0;)
        if (written[j].count(fl)) {
          plan->add_precedence(steps[j], step);
          break;
        }
      // Every earlier reader of the very reference, however far back.
      for (std::size_t j = 0; j < steps.size(); ++j)
        if (read[j].count(k)) plan->add_precedence(steps[j], step);
    };
    for (const auto& [k, e] : view.effects()) {
      order_write(k);
      add_reads(e->value);
    }
    for (const auto& sim : view.simulated_effects())
      for (Node* k : sim->fluents) order_write(k);
    // A read needs only the latest earlier writer of the fluent, as the writers before it are
    // already ordered.
    for (Node* r : reads) {
      model::FluentImpl* fl = f.get_fluent_from_reference(r).get();
      for (std::size_t j = steps.size(); j-- > 0;)
        if (written[j].count(fl)) {
          plan->add_precedence(steps[j], step);
          break;
        }
    }
    // Added after the orderings are made, so that a step is not compared with itself. The three
    // vectors share their indices.
    steps.push_back(step);
    written.push_back(std::move(writes));
    read.push_back(std::move(reads));
    ++i;
    previous = s;
  }
  return plan;
}

}  // namespace vesko::tsimple
