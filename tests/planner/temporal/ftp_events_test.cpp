// The events that the ftp planner builds from a compiled problem: plan
// level, per action, and the sets of actions that may open together.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/configuration.h"
#include "planner/model/errors.h"
#include "planner/model/expression_printer.h"
#include "planner/model/log.h"
#include "planner/model/simulated_effect.h"
#include "planner/temporal/ftp.h"
#include "tests/planner/temporal/ftp_fixture.h"

namespace vesko::tp::ftp {
namespace {

class FtpEventsTest : public ::testing::Test {
 protected:
  std::unique_ptr<FtpPlanner> planner(const std::string& text) {
    problem_ = testing::parse_anml(env_, text);
    if (edit_) edit_(*problem_);
    return std::make_unique<FtpPlanner>(env_, problem_, nullptr);
  }
  static std::string print(const Event* e) {
    std::ostringstream os;
    os << *e;
    return os.str();
  }
  std::string text(Node* n) {
    std::ostringstream os;
    os << print_expression(n);
    return os.str();
  }
  // Per event its kind's initial and number, "(" for an opening and ")"
  // for a closing event, e.g. "E0 C2( C3)".
  static std::string summary(const std::vector<Event*>& events) {
    std::ostringstream os;
    for (Event* e : events) {
      std::ostringstream kind;
      kind << e->kind();
      if (os.tellp() > 0) os << " ";
      os << (e->kind() == EventKind::SIMULATED_EFFECT ? "S"
                                                      : kind.str().substr(0, 1))
         << e->pos();
      if (e->is_start_durative()) os << "(";
      if (e->start_time_point() != nullptr) os << ")";
    }
    return os.str();
  }
  ActionPtr action(FtpPlanner& p, const std::string& name) {
    return p.problem()->actions().at(name);
  }

  Environment env_;
  model::ExpressionFactory& f_ = env_.expression_factory();
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  std::function<void(model::ProblemInstanceImpl&)> edit_;
};

TEST_F(FtpEventsTest, PlanLevelEventsAndFluentIndex) {
  auto p = planner(R"(
fluent boolean z := true;
fluent boolean f := true;
fluent boolean g;
fluent boolean h := false;
[10] g := true;
[end] f;
[start, end] h == false;
[end - 5] z;
[end - 10] z;
[2] g := false;
)");
  // Slots follow the printed references; g has no initial value.
  EXPECT_EQ(p->fluent_index().size(), 3u);
  std::vector<std::string> by_slot(3);
  for (const auto& [ref, slot] : p->fluent_index()) by_slot[slot] = text(ref);
  EXPECT_EQ(by_slot, (std::vector<std::string>{"f", "h", "z"}));

  // Effects are numbered first, then conditions in the order of their
  // printed intervals; a two-bound interval takes two numbers.
  // "[10]" prints before "[2]"; the lists are in time order, conditions
  // first at one time.
  EXPECT_EQ(summary(p->global_events()), "C4( E1 E0");
  EXPECT_EQ(summary(p->global_end_events()), "C2 C3 C5) C6");
  EXPECT_EQ(print(p->global_events()[0]),
            "(CONDITION, [all] ((h == false)), start)");
  EXPECT_EQ(p->global_end_events()[2]->start_time_point(),
            p->global_events()[0]);
  EXPECT_EQ(print(p->start_plan_event()), "(START_PLAN)");
  EXPECT_EQ(print(p->end_plan_event()), "(END_PLAN)");
  EXPECT_EQ(p->start_plan_event()->kind(), EventKind::START_PLAN);
  EXPECT_EQ(p->end_plan_event()->kind(), EventKind::END_PLAN);
}

TEST_F(FtpEventsTest, ActionEventsInTimeLineOrder) {
  // Duration 3 to 5 is split into the variants a0 (= 3) and a1 (> 3).
  auto p = planner(R"(
fluent boolean x := false;
fluent boolean y := false;
fluent boolean z := false;
action a() {
  duration >= 3; duration <= 5;
  [start] x;
  [start + 0] y;
  [start + 2] z := true;
  [end - 1] y;
  [all] x;
  (start, end] z;
  [end] y := true;
  [end] x := false;
};
action b() { [start] x; [start] z := true; [end] y; };
[end] y;
)");
  // Effects first, then conditions by printed interval: (all], [(end - 1)],
  // [(start + 0)], [all]; the condition at the start anchor makes no event,
  // the one at start + 0 does. The end of the variant with duration 3
  // orders end - 1 before start + 2 at time 2, conditions first; with
  // ordering duration 4 it comes after.
  auto a0 = action(*p, "a0");
  EXPECT_EQ(summary(p->action_events(a0)), "C6 C7( C3( C5 E1 C4) C8) E2");
  EXPECT_EQ(summary(p->action_events(action(*p, "a1"))),
            "C6 C7( C3( E1 C5 C4) C8) E2");
  EXPECT_EQ(print(p->start_end_events(a0).first),
            "(START_ACTION, [start] (x and x), a0)");
  EXPECT_EQ(print(p->start_end_events(a0).second), "(END_ACTION, a0)");
  const auto& bounds = p->duration_bounds().at(a0);
  EXPECT_EQ(bounds.lower.value, rational(3));
  EXPECT_EQ(bounds.upper.value, rational(3));
  EXPECT_EQ(p->duration_constraints().count(a0), 0u);

  // Without offsets the constraints stay for the opening to evaluate.
  auto b = action(*p, "b");
  EXPECT_EQ(summary(p->action_events(b)), "E1 C2");
  EXPECT_EQ(p->duration_bounds().count(b), 0u);
  EXPECT_EQ(p->duration_constraints().count(b), 1u);
}

TEST_F(FtpEventsTest, HalfOpenWholeActionIntervalsSortAsAll) {
  // "[all)" sorts before "[end]", so the interval's two events take the
  // first numbers.
  auto p = planner(R"(
fluent boolean x := true;
fluent boolean y := true;
fluent boolean z := false;
action c() { duration := 2; [start, end) x; [end] y; [end] z := true; };
[end] z;
)");
  EXPECT_EQ(summary(p->action_events(action(*p, "c"))), "C2( C3) C4 E1");
}

TEST_F(FtpEventsTest, BadTimesAndEffectsRaise) {
  const struct {
    const char* name;
    const char* text;
    const char* message;
  } cases[] = {
      {"unsupported bound",
       "action a() { duration := 2; [start + (1 + 1)] x; };",
       "InternalError: "},
      {"sum at plan level", "[5 + 5] x := true;", "InternalError: "},
      {"effect over an interval", "[2, 4] x := true;",
       "InternalError: Found an effect over a non-punctual interval"},
      // The validator refuses any plan that runs it.
      {"two assignments at one time",
       "action a() { duration := 2; [end] x := true; [end] x := false; };",
       "InternalError: Found two contradicting effects of the same action at "
       "the same time: in action a"},
  };
  for (const auto& c : cases) {
    std::string message = "no error";
    try {
      planner(std::string("fluent boolean x := false;\n") + c.text);
    } catch (const InternalError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << c.name;
  }
}

// Sets as "{A,B}" in name order, in the order the planner lists them.
std::string sets_of(const FtpPlanner& p) {
  std::string out;
  for (const auto& set : p.openable_sets()) {
    std::vector<std::string> names;
    for (const auto& a : set) names.push_back(a->name());
    std::sort(names.begin(), names.end());
    out += "{";
    for (std::size_t i = 0; i < names.size(); ++i)
      out += (i ? "," : "") + names[i];
    out += "}";
  }
  return out;
}

TEST_F(FtpEventsTest, OpenableSetsOfPairwiseNonMutexActions) {
  const char* kFree = R"(
fluent boolean p := false;
fluent boolean q := false;
fluent boolean r := false;
action A() { duration := 1; [start] p := true; };
action B() { duration := 1; [start] q := true; };
action C() { duration := 1; [start] r := true; };
[end] p;
)";
  const struct {
    const char* name;
    long diamond;
    const char* text;
    const char* sets;
  } cases[] = {
      {"off", -1, kFree, ""},
      {"singletons", 1, kFree, "{C}{B}{A}"},
      {"any size", 0, kFree, "{C}{B}{B,C}{A}{A,C}{A,B}{A,B,C}"},
      {"pairs", 2, kFree, "{C}{B}{B,C}{A}{A,C}{A,B}"},
      // A and B assign p at their start; C reads it there, which is no
      // interference, and C's effect at start + 1 meets none.
      {"A and B mutex", 0, R"(
fluent boolean p := false;
fluent boolean r := false;
action A() { duration := 2; [start] p := true; };
action B() { duration := 2; [start] p := false; };
action C() { duration := 2; [start] p; [start + 1] p := true; [end] r := true; };
[end] r;
)",
       "{C}{B}{B,C}{A}{A,C}"},
  };
  for (const auto& c : cases) {
    Environment env;
    env.configuration().set_value("ftp-diamond", c.diamond);
    auto problem = testing::parse_anml(env, c.text);
    FtpPlanner planner(env, problem, nullptr);
    EXPECT_EQ(sets_of(planner), c.sets) << c.name;
  }
}

// B's condition over its interval never holds. The additive heuristic
// relaxes only the actions that can run, so no set may open B: the search
// failed on the first state with B open.
TEST_F(FtpEventsTest, OpenableSetsLeaveOutActionsThatCanNeverRun) {
  const char* text = R"(
fluent boolean never := false;
fluent boolean g := false;
action A() { duration := 2; [end] g := true; };
action B() { duration := 4; (all) never; };
[end] g;
)";
  for (long diamond : {0L, 2L}) {
    env_.configuration().set_value("ftp-diamond", diamond);
    auto p = planner(text);
    EXPECT_EQ(sets_of(*p), "{A}") << diamond;
    auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(p->solve());
    ASSERT_NE(plan, nullptr) << diamond;
    EXPECT_EQ(plan->size(), 1u) << diamond;
  }
}

TEST_F(FtpEventsTest, DiamondLogsItsBranchingAndRefusesTooManySets) {
  std::ostringstream log;
  auto* stream = Log::stream_;
  auto level = Log::reporting_level_;
  Log::stream_ = &log;
  Log::reporting_level_ = INFO;
  env_.configuration().set_value("ftp-diamond", 0);
  planner(R"(
fluent boolean p := false;
action A() { duration := 1; [start] p := true; };
[end] p;
)");
  Log::stream_ = stream;
  Log::reporting_level_ = level;
  EXPECT_NE(log.str().find("INFO:  -> FTP Diamond is enabled!\n"),
            std::string::npos);
  EXPECT_NE(log.str().find("INFO:  -> The compressed branching factor for "
                           "action opening will be 1.\n"),
            std::string::npos)
      << log.str();

  // 17 independent actions make 2^17 - 1 sets.
  std::string text = "fluent boolean g := false;\n";
  for (int k = 0; k < 17; ++k) {
    std::string n = std::to_string(k);
    text += "fluent boolean p" + n + " := false;\naction a" + n +
            "() { duration := 1; [start] p" + n + " := true; };\n";
  }
  EXPECT_THROW(planner(text + "[end] g;"), InternalError);
}

}  // namespace
}  // namespace vesko::tp::ftp
