// The heuristic variants on temporal states: how the open actions of a
// state set the stage fluents of the relaxation.

#include "planner/temporal/tp_heuristics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "planner/compilers/temporally_aware_relaxer.h"
#include "planner/compilers/to_nnf.h"
#include "planner/model/errors.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/fluent.h"
#include "planner/model/model_factory.h"
#include "planner/model/to_dnf.h"
#include "planner/parsers/pddlparser.h"
#include "planner/temporal/event.h"
#include "planner/temporal/ftp.h"
#include "tests/planner/temporal/ftp_fixture.h"
#include "tests/planner/temporal/probe_planner.h"

namespace vesko::tp::testing {
namespace {

// `long` has three groups of events (start, start + 1, end), so three
// stage fluents; `short` has two.
const char* kProblem =
    "fluent boolean a := true;\n"
    "fluent boolean b := false;\n"
    "fluent boolean c := false;\n"
    "action long() { duration := 4; [start] a; [start + 1] b := true;\n"
    "  [end] c := true; };\n"
    "action short() { duration := 1; [start] b; [end] c := true; };\n"
    "[end] c;\n";

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    planner_ = std::make_unique<ProbePlanner>(env_, parse_anml(env_, kProblem));
    relaxer_ =
        std::make_unique<model::TemporallyAwareRelaxer>(planner_->problem());
    relaxed_ = relaxer_->output_problem();
    for (const auto& [name, a] : relaxed_->actions())
      actions_.emplace_back(relaxed_, a);
    for (const auto& [a, m] : relaxer_->get_new_fluent()) {
      if (a->name() == "long") long_ = a;
      if (a->name() == "short") short_ = a;
    }
    ASSERT_NE(long_, nullptr);
    ASSERT_EQ(stages().at(long_).size(), 3u);
    ASSERT_EQ(stages().at(short_).size(), 2u);
    goal_ = planner_->slot_fluent("c");
    ASSERT_NE(goal_, nullptr);
  }
  const StageMap& stages() { return relaxer_->get_new_fluent(); }
  Node* stage(const std::shared_ptr<model::ActionImpl>& a, unsigned long i) {
    return stages().at(a).at(i);
  }
  std::unique_ptr<PlainState> state(PlainState::Open open) {
    planner_->open = std::move(open);
    return std::unique_ptr<PlainState>(
        static_cast<PlainState*>(planner_->_initial_state()));
  }
  Dnf goal_dnf() {
    model::ToDNF to_dnf(env_);
    return to_dnf(goal_);
  }

  Environment env_;
  model::ExpressionFactory& f_ = env_.expression_factory();
  std::unique_ptr<ProbePlanner> planner_;
  std::unique_ptr<model::TemporallyAwareRelaxer> relaxer_;
  std::shared_ptr<model::ProblemInstanceImpl> relaxed_;
  std::vector<ClassicalAction> actions_;
  std::shared_ptr<model::ActionImpl> long_, short_;
  Node* goal_ = nullptr;
};

// The stage table is hashed by address; its fixed order is the actions'
// names.
TEST(StageOrder, FollowsTheActionNames) {
  Environment env;
  std::string text = "fluent boolean g := false;\n";
  const char* names[] = {"d", "b", "f", "a", "e", "c"};
  for (int i = 0; i < 6; ++i)
    text += std::string("action ") + names[i] +
            "() { duration := " + std::to_string(i + 2) + "; [start + " +
            std::to_string(i % 3) + "] g := true; [end] g := false; };\n";
  text += "[end] g;\n";
  ProbePlanner planner(env, parse_anml(env, text));
  model::TemporallyAwareRelaxer relaxer(planner.problem());
  relaxer.output_problem();
  std::vector<std::string> order;
  for (const auto* entry : in_stage_order(relaxer.get_new_fluent()))
    order.push_back(entry->first->name());
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
}

// The stage of `long` that is true with k events left (0: at rest).
TEST_F(StageTest, OpenInstancesMoveTheirActionsStage) {
  HAdd hadd(env_, stages(), planner_->fluent_index(), goal_dnf(), actions_);
  HMax hmax(env_, stages(), planner_->fluent_index(), {goal_}, actions_);
  Node* t = f_.make_boolean_constant(true);
  Node* fl = f_.make_boolean_constant(false);
  const struct {
    unsigned long left;  // 0: no open instance
    unsigned long true_stage;
  } cases[] = {{0, 1}, {1, 3}, {2, 2}, {3, 1}};
  for (const auto& c : cases) {
    PlainState::Open open;
    if (c.left != 0) open[long_] = c.left;
    auto s = state(open);
    ExpressionEvaluator evaluator(env_, planner_->fluent_index(), *s);
    auto table = hadd.initial_predicates_cost(*s, evaluator);
    RelaxedValues values = hmax.initial_assignments(*s);
    for (unsigned long i = 1; i <= 3; ++i) {
      Node* si = stage(long_, i);
      bool is_true = i == c.true_stage;
      // HAdd: the true stage costs 0; stage 1 of an open action is false.
      EXPECT_EQ(table.count(si) != 0, is_true) << c.left << " stage " << i;
      bool is_false = !is_true || (c.left != 0 && i == 1);
      EXPECT_EQ(table.count(f_.make_not(si)) != 0, is_false)
          << c.left << " stage " << i;
      // HMax only adds values: stage 1 keeps true.
      ValueSet want;
      if (i == 1) want.insert(t);
      if (i != 1) want.insert(fl);
      if (is_true) want.insert(t);
      EXPECT_EQ(values.at(si), want) << c.left << " stage " << i;
    }
    // `short` is at rest throughout.
    EXPECT_EQ(table.count(stage(short_, 1)), 1u);
    EXPECT_EQ(table.count(f_.make_not(stage(short_, 2))), 1u);
    EXPECT_EQ(HSize(env_)(*s), c.left == 0 ? 0.0 : 1.0);
  }
}

TEST_F(StageTest, UnknownActionsAndStagesAreInternalErrors) {
  HAdd hadd(env_, stages(), planner_->fluent_index(), goal_dnf(), actions_);
  HMax hmax(env_, stages(), planner_->fluent_index(), {goal_}, actions_);
  auto stranger =
      env_.model_factory()->make_action("stranger", {}, false, {}, {}, {});
  std::vector<PlainState::Open> opens(2);
  opens[0][stranger] = 1;
  opens[1][long_] = 4;  // more events left than `long` has stages
  for (const auto& open : opens) {
    auto s = state(open);
    ExpressionEvaluator evaluator(env_, planner_->fluent_index(), *s);
    EXPECT_THROW(hadd.initial_predicates_cost(*s, evaluator), InternalError);
    EXPECT_THROW(hmax.initial_assignments(*s), InternalError);
  }
}

TEST_F(StageTest, SubgoalsLeaveOutTheStageFluents) {
  // The goal names every stage at rest, as the planner's goal does.
  std::vector<Node*> goals{goal_};
  for (const auto& [a, m] : stages())
    for (const auto& [i, s] : m) goals.push_back(i == 1 ? s : f_.make_not(s));
  model::ToDNF to_dnf(env_);
  HAdd hadd(env_, stages(), planner_->fluent_index(),
            to_dnf(f_.make_and(goals)), actions_);
  model::ExpressionFreeVars free_vars(env_);
  auto subgoals = hadd.subgoals(free_vars);
  ASSERT_FALSE(subgoals.empty());
  for (const auto& fl : subgoals) EXPECT_EQ(fl->name(), "c");
  // The relevance pass still reaches both actions through their chains.
  auto s = state({});
  EXPECT_GT(hadd(*s, true), 0.0);
  EXPECT_EQ(hadd.useful_actions().size(), actions_.size());
}

// The relevance closure over the stage heuristic, here and on a PDDL
// instance whose relaxation has a few hundred step actions.
TEST_F(StageTest, UsefulActionsFollowTheGoalChains) {
  auto same = [&](HAdd& h) { return h.useful_actions().size(); };
  HAdd hadd(env_, stages(), planner_->fluent_index(), goal_dnf(), actions_);
  EXPECT_EQ(same(hadd), actions_.size());

  // A PDDL instance, and a problem with an action that no goal needs.
  auto closure = [&](std::shared_ptr<model::ProblemInstanceImpl> problem,
                     Environment& env, const char* goal_text) {
    ProbePlanner planner(env, problem);
    model::TemporallyAwareRelaxer relaxer(planner.problem());
    auto relaxed = relaxer.output_problem();
    std::vector<ClassicalAction> actions;
    for (const auto& [name, a] : relaxed->actions())
      actions.emplace_back(relaxed, a);
    Node* goal = planner.slot_fluent(goal_text);
    EXPECT_NE(goal, nullptr);
    model::ToDNF to_dnf(env);
    HAdd h(env, relaxer.get_new_fluent(), planner.fluent_index(),
           to_dnf(env.expression_factory().make_and({goal})), actions);
    return std::make_pair(same(h), actions.size());
  };
  Environment pddl_env;
  std::string dir = VESKO_SHARED_DATA "/pddl/match-cellar-temporal/";
  std::ifstream d(dir + "domain.pddl"), p(dir + "instance-1.pddl");
  std::stringstream text;
  text << d.rdbuf() << "\n" << p.rdbuf();
  std::istringstream in(text.str());
  in.unsetf(std::ios::skipws);
  PddlParser parser(pddl_env);
  auto [found, all] = closure(parser.parse(in), pddl_env, "mended(fuse0)");
  EXPECT_EQ(found, all);
  Environment anml_env;
  auto [some, total] = closure(
      parse_anml(anml_env, std::string(kProblem) +
                               "fluent boolean z := false;\n"
                               "action idle() { duration := 1; [end] z := "
                               "true; };\n"),
      anml_env, "c");
  EXPECT_GT(some, 0u);
  EXPECT_LT(some, total);
}

TEST_F(StageTest, FfCountsDistinctSupportersOfTheRelaxedPlan) {
  HFF hff(env_, stages(), planner_->fluent_index(), goal_dnf(), actions_);
  HAdd hadd(env_, stages(), planner_->fluent_index(), goal_dnf(), actions_);
  // At rest: c needs the end step of `long`, which needs its first step.
  auto rest = state({});
  double ff = hff(*rest);
  EXPECT_GE(ff, 2.0);
  EXPECT_LE(ff, hadd(*rest));
  // With `long` one event from its end, one step remains.
  auto late = state({{long_, 1}});
  EXPECT_EQ(hff(*late), 1.0);
  // A state where the goal holds costs nothing.
  auto done = state({});
  done->override_slot(planner_->fluent_index().at(goal_),
                      f_.make_boolean_constant(true));
  EXPECT_EQ(hff(*done), 0.0);
}

// An ftp state over the probe's initial values with the given to-do lists.
std::unique_ptr<ftp::SearchState<double>> ftp_state(
    ProbePlanner& p, ftp::TodoLists todo) {
  std::unique_ptr<SearchState> plain(p._initial_state());
  auto s = std::make_unique<ftp::SearchState<double>>(
      plain->assignments().size(), 1,
      make_event_network<double>(rational(1, 100)));
  for (std::size_t i = 0; i < plain->assignments().size(); ++i)
    s->override_slot(i, plain->value(i));
  s->todo_ = std::move(todo);
  return s;
}

TEST_F(StageTest, LandmarksSeeStagesAndKeepWhatEachPathReached) {
  Event e1(EventKind::EFFECT, nullptr, long_, nullptr, 1, false, nullptr);
  Event e2(EventKind::END_ACTION, nullptr, long_, nullptr, 2, false, nullptr);
  Event plan_end;  // a plan-level list is no action's
  auto* initial = ftp_state(*planner_, {}).release();
  HLandmarks h(env_, stages(), planner_->fluent_index(), goal_dnf(), actions_,
               initial);
  Node* t = f_.make_boolean_constant(true);
  Node* fl = f_.make_boolean_constant(false);
  const struct {
    ftp::TodoLists todo;
    unsigned long true_stage;
  } cases[] = {
      {{}, 1},
      {{{{&e2, 3}}}, 3},
      {{{{&e1, 2}, {&e2, 3}}, {{&plan_end, 0}}}, 2},
  };
  // Through the base, as its evaluation asks for them.
  const vesko::HLandmarks& base = h;
  std::set<double> roots;
  for (const auto& c : cases) {
    auto s = ftp_state(*planner_, c.todo);
    ValueMap values = base.fluents_value(*s);
    roots.insert(h(*s));
    for (unsigned long i = 1; i <= 3; ++i)
      EXPECT_EQ(values.at(stage(long_, i)), i == c.true_stage ? t : fl)
          << c.true_stage << " stage " << i;
    EXPECT_EQ(values.at(stage(short_, 1)), t);
  }
  // Root states that differ only in their open stages differ in value.
  EXPECT_GT(roots.size(), 1u);
  // The reached sets follow the paths.
  auto root = ftp_state(*planner_, {});
  EXPECT_TRUE(h.is_initial_state(*root));
  auto child = std::make_unique<ftp::SearchState<double>>(*root);
  child->add_to_path({&e1, 2});
  EXPECT_FALSE(h.is_initial_state(*child));
  auto grandchild = std::make_unique<ftp::SearchState<double>>(*child);
  grandchild->add_to_path({&e2, 3});
  std::set<Node*> first{stage(long_, 1)}, second{stage(long_, 2)};
  h.set_reached(*child, first);
  EXPECT_EQ(h.parent_reached(*grandchild), first);
  h.set_reached(*child, second);
  EXPECT_EQ(h.parent_reached(*grandchild), second);
  // A sibling with the same parent path reads the same set.
  auto sibling = std::make_unique<ftp::SearchState<double>>(*child);
  sibling->add_to_path({&e2, 4});
  EXPECT_EQ(h.parent_reached(*sibling), second);
  // The evaluation runs on a state with a path.
  EXPECT_GE(h(*grandchild), 0.0);
}

// The ground views of the relaxed steps keep the normal forms that the
// negation and disjunctive normal form walkers give their conditions, and
// copies share what they found.
TEST(RelaxedSteps, NormalFormsMatchTheWalkers) {
  const struct {
    const char* domain;  // null: the text below
    int instance;
  } cases[] = {{"match-cellar-temporal", 1}, {"crew-planning-temporal", 1},
               {"satellite-time", 1},        {"floor-tile-temporal", 1},
               {"parking-temporal", 1},      {nullptr, 0}};
  const char* mixed =
      "type Room;\ninstance Room r1, r2;\nfluent Room at := r1;\n"
      "fluent boolean a := true;\nfluent boolean b := false;\n"
      "fluent integer [0, 5] n := 0;\n"
      "action go() { duration := 1; [start] r1 == at and n < 3;\n"
      "  [end] at := r2; };\n"
      "action pick() { duration := 1; [start] a or b; [end] b := true; };\n"
      "action drop() { duration := 1; [start] not (a and b);\n"
      "  [end] a := false; };\n"
      "action tick() { duration := 1; [start] a and not b and n >= 0;\n"
      "  [end] n := n + 1; };\n"
      "[end] at == r2;\n";
  for (const auto& c : cases) {
    Environment env;
    ProbePlanner planner(env, c.domain == nullptr
                                  ? parse_anml(env, mixed)
                                  : vesko::testing::parse_pddl_instance(
                                        env, c.domain, c.instance));
    model::TemporallyAwareRelaxer relaxer(planner.problem());
    auto relaxed = relaxer.output_problem();
    model::ToNNF nnf(env);
    model::ToDNF to_dnf(env);
    std::size_t steps = 0;
    for (const auto& [name, a] : relaxed->actions()) {
      ClassicalAction step(relaxed, a);
      ClassicalAction copy = step;
      EXPECT_EQ(&copy.dnf_condition(), &step.dnf_condition());
      model::DnfForm want;
      if (!step.conditions().empty()) want = to_dnf(nnf(step.condition()));
      model::DnfForm got;
      for (const auto& d : step.dnf_condition()) {
        got.emplace_back(d.begin(), d.end());
        EXPECT_EQ(got.back().size(), d.size()) << name;
      }
      ASSERT_EQ(got, want) << c.domain << " " << name;
      // The added facts are listed in their set's order, which the
      // heuristics' ties follow.
      for (bool all_types : {false, true}) {
        ClassicalAction fresh(relaxed, a);
        const auto& set = fresh.predicates_added(all_types);
        std::vector<Node*> added;
        step.added_facts(all_types, added);
        EXPECT_EQ(added, std::vector<Node*>(set.begin(), set.end())) << name;
      }
      ++steps;
    }
    EXPECT_GT(steps, 0u) << c.instance;
  }
}

// Runs an ftp search with the heuristic `name` behind a host heuristic
// that hands the heuristic and each state the search evaluates to `check`
// until it answers false; the host's -1 then cuts the search short.
template <class H, class Check>
void on_searched_states(const char* domain, int instance, const char* name,
                        Check check) {
  Environment env;
  env.configuration().set_value("ftp-heuristic",
                                std::vector<std::string>{name});
  auto problem = vesko::testing::parse_pddl_instance(env, domain, instance);
  ftp::FtpPlanner* planner = nullptr;
  auto host = [&](const vesko::SearchState* s, const Interpretation&) {
    auto* h = dynamic_cast<H*>(planner->heuristics().at(1).get());
    EXPECT_NE(h, nullptr) << domain;
    return h != nullptr && check(*h, *s) ? 0.0 : -1.0;
  };
  ftp::FtpPlanner p(env, problem, host);
  planner = &p;
  p.solve();
}

// The repair of the last fixpoint and the cheapest-first walk, early stop
// included, in either order, against the passes on the states an ftp search
// evaluates, in the search's order. The search anchors the repair on each
// state it expands, so the successors' repairs start from their parent and
// are undone after each evaluation; in the second round only the repair
// and the search's own evaluation run, as in a plain search.
TEST(AdditiveWalk, ValuesMatchThePassesOnSearchedStates) {
  const struct {
    const char* domain;
    int instance;
    bool search_only;
  } cases[] = {{"match-cellar-temporal", 1, false},
               {"crew-planning-temporal", 1, false},
               {"satellite-time-simple", 2, false},
               {"floor-tile-temporal", 1, false},
               {"match-cellar-temporal", 1, true},
               {"crew-planning-temporal", 1, true},
               {"parking-temporal", 1, true}};
  for (const auto& c : cases) {
    int evaluated = 0, dead_ends = 0;
    on_searched_states<HAdd>(
        c.domain, c.instance, "hadd",
        [&](HAdd& h, const vesko::SearchState& s) {
          if (evaluated >= 300) return false;
          ++evaluated;
          if (c.search_only) {
            const double repaired = h.evaluate_by_repair(s);
            const double passes = h.evaluate_in_passes(s, false);
            EXPECT_EQ(repaired, passes) << c.domain << " state " << evaluated;
            dead_ends += passes == -1.0;
            return true;
          }
          // The walk and the repair share what changed since the last
          // state; each takes it first on every other state.
          const bool walk_first = evaluated % 2 == 0;
          const double first_walk =
              walk_first ? h.evaluate_by_cost(s, false) : 0;
          const double repaired = h.evaluate_by_repair(s);
          const double either = h(s, false);
          const double walk =
              walk_first ? first_walk : h.evaluate_by_cost(s, false);
          const double recorded = h(s, true);
          const double passes = h.evaluate_in_passes(s, false);
          EXPECT_EQ(repaired, passes) << c.domain << " state " << evaluated;
          EXPECT_EQ(either, passes) << c.domain << " state " << evaluated;
          EXPECT_EQ(walk, passes) << c.domain << " state " << evaluated;
          EXPECT_EQ(recorded, passes) << c.domain << " state " << evaluated;
          dead_ends += passes == -1.0;
          return true;
        });
    EXPECT_GT(evaluated, 20) << c.domain;
    EXPECT_LT(dead_ends, evaluated) << c.domain;
  }
}

// Each pass of the passes orders its actions from the touched actions'
// filings or from the changed facts' lists; the relaxed plans, which
// follow the supporters that order picks, are the same either way.
TEST(RelaxedPlan, PassOrdersGiveTheSameCountsOnSearchedStates) {
  const struct {
    const char* domain;
    int instance;
  } cases[] = {{"parking-temporal", 1},
               {"floor-tile-temporal", 1},
               {"crew-planning-temporal", 1},
               {"match-cellar-temporal", 1},
               {"satellite-time-simple", 2}};
  constexpr double kAlways = std::numeric_limits<double>::infinity();
  for (const auto& c : cases) {
    int evaluated = 0, differ = 0;
    std::set<double> counts;
    on_searched_states<HFF>(c.domain, c.instance, "hff",
                            [&](HFF& h, const vesko::SearchState& s) {
                              if (evaluated >= 200) return false;
                              ++evaluated;
                              h.set_list_weight(0);
                              const double filings = h(s);
                              h.set_list_weight(kAlways);
                              const double lists = h(s);
                              h.set_list_weight(3);
                              differ += filings != lists;
                              counts.insert(filings);
                              return true;
                            });
    EXPECT_GT(evaluated, 20) << c.domain;
    EXPECT_EQ(differ, 0) << c.domain;
    EXPECT_GT(counts.size(), 2u) << c.domain;
  }
}

// The layers over dense boolean values against those over the value sets,
// on the states an ftp search evaluates; satellite-time has numbers and
// takes the value sets.
TEST(MaxLayers, DenseValuesMatchTheValueSetsOnSearchedStates) {
  const struct {
    const char* domain;
    bool dense;
  } cases[] = {{"match-cellar-temporal", true},
               {"crew-planning-temporal", true},
               {"satellite-time-simple", true},
               {"satellite-time", false}};
  for (const auto& c : cases) {
    int evaluated = 0, dead_ends = 0;
    std::set<double> values;
    on_searched_states<HMax>(
        c.domain, 1, "hmax", [&](HMax& h, const vesko::SearchState& s) {
          if (evaluated >= 60) return false;
          ++evaluated;
          const double dense = h(s);
          EXPECT_EQ(h.dense(), c.dense) << c.domain;
          const double sets = h.layers_of_value_sets(s);
          EXPECT_EQ(dense, sets) << c.domain << " state " << evaluated;
          dead_ends += sets == -1.0;
          values.insert(sets);
          return true;
        });
    EXPECT_GT(evaluated, 20) << c.domain;
    EXPECT_LT(dead_ends, evaluated) << c.domain;
    EXPECT_GT(values.size(), 1u) << c.domain;
  }
}

// The first achievers of every landmark, and the orderings they record,
// over dense boolean values against the value sets, from the initial state
// of real problems; each takes the first turn on every other landmark.
TEST(LandmarkAchievers, DenseValuesMatchTheValueSets) {
  for (const char* domain : {"match-cellar-temporal", "crew-planning-temporal",
                             "satellite-time-simple"}) {
    std::size_t compared = 0;
    auto names = [](const std::vector<ClassicalAction>& actions) {
      std::vector<std::string> out;
      for (const auto& a : actions) out.emplace_back(a.name());
      return out;
    };
    on_searched_states<HLandmarks>(
        domain, 1, "hlandmarks",
        [&](HLandmarks& h, const vesko::SearchState& s) {
          EXPECT_TRUE(h.dense()) << domain;
          const ValueMap values = h.fluents_value(s);
          const std::set<Node*> landmarks = h.landmarks();
          for (Node* l : landmarks) {
            const bool dense_first = compared++ % 2 == 0;
            const auto before = h.orderings().size();
            auto first = dense_first
                             ? h.first_achievers(l, values)
                             : h.first_achievers_by_value_sets(l, values);
            const auto between = h.orderings().size();
            auto second = dense_first
                              ? h.first_achievers_by_value_sets(l, values)
                              : h.first_achievers(l, values);
            EXPECT_EQ(names(first), names(second)) << domain;
            EXPECT_EQ(h.orderings().size(), between) << domain;
            EXPECT_GE(between, before);
          }
          return false;
        });
    EXPECT_GT(compared, 5u) << domain;
  }
}

}  // namespace
}  // namespace vesko::tp::testing
