// The temporal planner base: its compiler chain, the heuristics it builds
// from the options, state evaluation and the weak-equality fallback.

#include "planner/temporal/tp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "planner/compilers/empty_conditions_compiler.h"
#include "planner/compilers/free_var_params_compiler.h"
#include "planner/compilers/grounder.h"
#include "planner/compilers/partial_order_compiler.h"
#include "planner/model/configuration.h"
#include "planner/model/log.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/temporal/static_pruning.h"
#include "planner/temporal/tp_heuristics.h"
#include "tests/planner/temporal/probe_planner.h"

namespace vesko::tp::testing {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The kind of heuristic in each slot: "custom", "blind", "hsize", "hff",
// "hadd", "hlandmarks" or "hmax".
std::vector<std::string> slot_kinds(const TpPlanner& p) {
  std::vector<std::string> out;
  for (const auto& h : p.heuristics()) {
    Heuristic* x = h.get();
    if (x == nullptr)
      out.push_back("blind");
    else if (dynamic_cast<HCustom*>(x))
      out.push_back("custom");
    else if (dynamic_cast<HSize*>(x))
      out.push_back("hsize");
    else if (dynamic_cast<HFF*>(x))
      out.push_back("hff");
    else if (dynamic_cast<HAdd*>(x))
      out.push_back("hadd");
    else if (dynamic_cast<HLandmarks*>(x))
      out.push_back("hlandmarks");
    else if (dynamic_cast<HMax*>(x))
      out.push_back("hmax");
    else
      out.push_back(typeid(*x).name());
  }
  return out;
}

class TpPlannerTest : public ::testing::Test {
 protected:
  std::unique_ptr<ProbePlanner> planner(HeuristicCallback custom = nullptr) {
    auto p = parse_anml(env_, read_file(VESKO_TEST_DATA "/search/chain.anml"));
    return std::make_unique<ProbePlanner>(env_, p, std::move(custom));
  }
  void heuristics(std::vector<std::string> names) {
    env_.configuration().set_value("ftp-heuristic", names);
  }
  Environment env_;
};

TEST_F(TpPlannerTest, HeuristicSlotsFollowOneOrderWhateverTheOption) {
  HeuristicCallback constant = [](const vesko::SearchState*,
                                  const Interpretation&) { return 4.0; };
  const struct {
    std::vector<std::string> names;
    bool custom;
    std::vector<std::string> slots;
  } cases[] = {
      {{"hadd"}, false, {"hadd"}},
      {{"hmax", "hadd"}, false, {"hadd", "hmax"}},
      {{"hadd", "hadd"}, false, {"hadd"}},
      {{}, false, {}},
      {{"blind"}, false, {"blind"}},
      {{"hsize", "blind"}, true, {"custom", "blind", "hsize"}},
      {{}, true, {"custom"}},
      {{"hmax", "hlandmarks", "hadd", "hff", "hsize", "blind", "rlvalue"},
       false,
       {"blind", "hsize", "hff", "hadd", "hlandmarks", "hmax"}},
  };
  for (const auto& c : cases) {
    heuristics(c.names);
    auto p = planner(c.custom ? constant : nullptr);
    p->initialize_heuristic();
    EXPECT_EQ(slot_kinds(*p), c.slots)
        << ::testing::PrintToString(c.names) << " custom " << c.custom;
    EXPECT_EQ(p->heuristic_slots(), std::max<std::size_t>(1, c.slots.size()));
  }
}

TEST_F(TpPlannerTest, StatesGetWeightedValuesAndDeadEndsAreDropped) {
  double answer = 0;
  HeuristicCallback custom = [&](const vesko::SearchState*,
                                 const Interpretation&) { return answer; };
  heuristics({"blind"});
  env_.configuration().set_value("weight", 0.25);
  auto p = planner(custom);
  p->initialize_heuristic();
  const struct {
    double h;
    bool kept;
    double f0;
  } cases[] = {
      {6.0, true, 0.75 * 2 + 0.25 * 6},
      {-2.0, true, 0.75 * 2 + 0.25 * -2},  // only -1 marks a dead end
      {-1.0, false, 0},
  };
  for (const auto& c : cases) {
    answer = c.h;
    SearchState* s = p->_initial_state();
    s->set_g(2.0);
    ASSERT_EQ(p->set_heuristics(s), c.kept) << c.h;
    if (!c.kept) continue;  // the state was deleted
    EXPECT_DOUBLE_EQ(s->f(0), c.f0);
    EXPECT_DOUBLE_EQ(s->f(1), 2.0);  // blind
    delete s;
  }
  // No heuristic at all: f = g in the one slot.
  heuristics({});
  auto q = planner();
  q->initialize_heuristic();
  SearchState* s = q->_initial_state();
  s->set_g(3.0);
  EXPECT_TRUE(q->set_heuristics(s));
  EXPECT_EQ(s->f(0), 3.0);
  delete s;
}

TEST_F(TpPlannerTest, WeakEqualityFallsBackOnceToTheFullSearch) {
  std::ostringstream log;
  std::ostream* old_stream = Log::stream_;
  int old_level = Log::reporting_level_;
  Log::stream_ = &log;
  Log::reporting_level_ = INFO;
  auto plan = std::make_shared<TimeTriggeredPlan>(env_);
  const struct {
    bool weak, weak_finds;
    std::vector<bool> calls;
    bool logged;
  } cases[] = {
      {false, false, {false}, false},
      {true, true, {true}, false},
      {true, false, {true, false}, true},
  };
  for (const auto& c : cases) {
    log.str("");
    env_.configuration().set_value("weak-equality", c.weak);
    auto p = planner();
    if (c.weak_finds) p->weak_plan = plan;
    p->strong_plan = plan;
    EXPECT_EQ(p->solve(), plan);
    EXPECT_EQ(p->calls, c.calls);
    EXPECT_EQ(log.str().find("INFO: Weak Equality detected unsolvability. "
                             "Resorting to tree-search!") != std::string::npos,
              c.logged)
        << log.str();
  }
  Log::stream_ = old_stream;
  Log::reporting_level_ = old_level;
}

TEST_F(TpPlannerTest, CompilerChainAddsOnlyWhatTheProblemNeeds) {
  auto p = planner();
  ASSERT_EQ(p->chain().size(), 3u);
  EXPECT_NE(dynamic_cast<model::FreeVarParamsCompiler*>(p->chain()[0].get()),
            nullptr);
  EXPECT_NE(dynamic_cast<model::EmptyConditionsCompiler*>(p->chain()[1].get()),
            nullptr);
  EXPECT_NE(dynamic_cast<model::PartialOrderCompiler*>(p->chain()[2].get()),
            nullptr);
  EXPECT_EQ(p->actions().size(), 5u);
  EXPECT_EQ((*p->actions().begin())->name(), "count");

  auto lifted = parse_anml(env_,
                           "type T; instance T a, b;\n"
                           "fluent boolean done(T t);\n"
                           "[start] { done(a) := false; done(b) := false; };\n"
                           "action work(T t) { duration := 1;\n"
                           "  [end] done(t) := true; };\n"
                           "[end] done(a) and done(b);\n");
  ProbePlanner q(env_, lifted);
  ASSERT_EQ(q.chain().size(), 4u);
  EXPECT_NE(dynamic_cast<model::Grounder*>(q.chain()[1].get()), nullptr);
  EXPECT_EQ(q.actions().size(), 2u);
}

TEST_F(TpPlannerTest, ReachabilityKeepsOnlyUsefulActions) {
  // `idle` writes nothing the goal needs and `never` waits for a fact that
  // nothing makes: both go, the actions on some way to the goal stay.
  auto problem = parse_anml(
      env_, read_file(VESKO_TEST_DATA "/search/chain.anml") +
                "fluent boolean z := false;\n"
                "fluent boolean w := false;\n"
                "action idle() { duration := 1; [end] z := true; };\n"
                "action never() { duration := 1; [start] w;\n"
                "  [end] c := true; };\n");
  heuristics({"hadd"});
  ProbePlanner p(env_, problem);
  // `never` can never run, so it is gone before the search already.
  EXPECT_EQ(p.actions().size(), 6u);
  p.initialize_heuristic();
  std::vector<std::string> kept;
  for (const auto& a : p.actions()) kept.push_back(a->name());
  EXPECT_EQ(kept, (std::vector<std::string>{"count", "jump", "make_a", "make_b",
                                            "make_c"}));
  // Without an initial state the set stays as it is.
  ProbePlanner q(env_, problem);
  q.inconsistent = true;
  q.initialize_heuristic();
  EXPECT_EQ(q.actions().size(), 6u);
}

// A search that runs only the actions the relaxation reaches loses the ones
// that can never run before the compilers after the grounder, or after them
// when they make variants; another search keeps them.
TEST_F(TpPlannerTest, ActionsThatCanNeverRunLeaveOnlyWhenTheSearchDropsThem) {
  const std::string base =
      read_file(VESKO_TEST_DATA "/search/chain.anml") +
      "fluent boolean w := false;\n"
      "fluent boolean z := false;\n"
      "type T; instance T p, q;\n"
      "action never(T t) { duration := 1; [start] w; [end] c := true; };\n";
  // With a condition over [start + 2, end] and a duration that may be
  // shorter, the empty conditions compiler makes variants.
  const std::string variants =
      "action late(T t) { duration >= 1; duration <= 3;\n"
      "  [start + 2, end] a; [end] z := true; };\n";
  const struct {
    std::vector<std::string> names;
    std::int64_t diamond;
    std::string extra;
    bool dropped;
  } cases[] = {
      {{"hadd"}, -1, "", true},
      {{"hff", "blind"}, -1, "", true},
      {{"hadd"}, -1, variants, true},
      {{"hadd", "hmax"}, -1, "", false},
      {{"hadd"}, 0, "", false},
  };
  for (const auto& c : cases) {
    Environment env;
    env.configuration().set_value("ftp-heuristic", c.names);
    // Every case names an additive heuristic: the search runs without
    // `never` in the end.
    env.configuration().set_value("ftp-diamond", c.diamond);
    ProbePlanner p(env, parse_anml(env, base + c.extra));
    std::size_t never = 0, late = 0;
    for (const auto& a : p.actions()) {
      never += a->name().rfind("never", 0) == 0;
      late += a->name().rfind("late", 0) == 0;
    }
    EXPECT_EQ(never, c.dropped ? 0u : 2u) << c.names[0] << c.extra;
    if (!c.extra.empty()) { EXPECT_GT(late, 2u); }
    // A first try that falls back shows no stage twice.
    std::set<std::string> stages;
    for (const StageRecord& r : p.stages())
      EXPECT_TRUE(stages.insert(r.name).second) << r.name << c.extra;
    // What the search runs is the same either way.
    p.initialize_heuristic();
    for (const auto& a : p.actions())
      EXPECT_NE(a->name().rfind("never", 0), 0u) << c.names[0];
  }
}

// Whatever the heuristic, an action that can never run is refused for what
// the compilers after the grounder refuse: under "hmax" it meets them, under
// "hadd" it leaves before them and gets their checks alone.
TEST_F(TpPlannerTest, ActionsThatCanNeverRunMeetTheCompilersChecks) {
  const std::string base =
      "fluent boolean w := false;\n"
      "fluent boolean g := false;\n"
      "action reach() { duration := 1; [end] g := true; };\n"
      "[end] g;\n";
  const struct {
    std::string action;
    bool costs;
    std::string error;
  } cases[] = {
      {"action never() { duration := 2; [start] w; [start + 1, end + 1] g; };",
       false,
       "InternalError: Durative conditions must have the form: [start + c1, "
       "start + c2], [start + c1, end - c2] or [end - c1, end - c2] with "
       "c1>=0 and c2>=0"},
      {"action never() { duration >= 2 or duration <= 1; [start] w; };", false,
       "InternalError: Duration disjunctions not supported!"},
      {"action never() { duration <= 0; [start] w; [start + 1] g := true;\n"
       "  [end - 1] g; };",
       false, "InternalError: Zero-duration action not allowed!"},
      // A missing action cost cannot reach them: a problem with a metric
      // stops at the free-variable-parameters compiler.
      {"action never() { duration := 1; [start] w; };", true,
       "InternalError: The free var params compiler does not support "
       "metrics"},
  };
  for (const auto& c : cases)
    for (const char* heuristic : {"hmax", "hadd"}) {
      Environment env;
      env.configuration().set_value("ftp-heuristic",
                                    std::vector<std::string>{heuristic});
      auto problem = parse_anml(env, base + c.action);
      if (c.costs) {
        // Only `reach` has a cost.
        auto m = std::make_shared<model::MinimizeActionCost>();
        m->costs.emplace(problem->actions().at("reach"),
                         env.expression_factory().make_integer_constant(1));
        problem->add_metric(m);
      }
      std::string error = "no error";
      try {
        ProbePlanner p(env, problem);
      } catch (const std::exception& e) {
        error = e.what();
      }
      EXPECT_EQ(error, c.error) << heuristic << ": " << c.action;
    }
}

// An action is left out of the relaxation only when a timed condition of it
// reads a fluent that nothing writes, against its initial value.
TEST_F(TpPlannerTest, ActionsThatCanNeverRunAreFound) {
  const std::string base =
      "fluent boolean w := false;\n"
      "fluent boolean v := true;\n"
      "fluent boolean g := false;\n"
      "action reach() { duration := 1; [end] g := true; };\n"
      "[end] g;\n";
  const struct {
    std::string extra;
    bool dropped;
  } cases[] = {
      {"action a() { duration := 1; [start] w; [end] g := true; };", true},
      {"action a() { duration := 1; [all] not v; [end] g := true; };", true},
      {"action a() { duration := 1; [end] w and g; [end] g := true; };", true},
      // The initial value makes the condition true.
      {"action a() { duration := 1; [start] not w; [end] g := true; };",
       false},
      // Another action, or a timed assignment of the problem, writes w.
      {"action a() { duration := 1; [start] w; [end] g := true; };\n"
       "action b() { duration := 1; [end] w := true; };",
       false},
      {"action a() { duration := 1; [start] w; [end] g := true; };\n"
       "[5] w := true;",
       false},
  };
  for (const auto& c : cases) {
    Environment env;
    // A search that keeps every action.
    env.configuration().set_value("ftp-heuristic",
                                  std::vector<std::string>{"hmax"});
    ProbePlanner p(env, parse_anml(env, base + c.extra));
    auto live = without_static_dead_actions(p.problem());
    EXPECT_EQ(live->actions().count("a"), c.dropped ? 0u : 1u) << c.extra;
    EXPECT_EQ(live->actions().count("reach"), 1u);
    EXPECT_EQ(live == p.problem(), !c.dropped);
  }
}

}  // namespace
}  // namespace vesko::tp::testing
