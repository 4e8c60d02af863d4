// The SMT-based planner on small problems: construction, the encoding
// variables and their names, the translation of expressions, the horizon
// loop and the plans it returns (every one checked by the validator).

#include "planner/smt/smt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "planner/model/action.h"
#include "planner/model/anml_printer.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/log.h"
#include "planner/model/problem_instance.h"
#include "planner/parsers/pddlparser.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/smt/dravik.h"
#include "planner/smt/formula.h"
#include "planner/smt/solver.h"
#include "planner/temporal/ftp.h"
#include "planner/writers/tt_validation.h"
#include "tests/planner/parsers/parse_helpers.h"
#include "tests/planner/smt/engine_oracle.h"
#include "tests/planner/smt/recording_solver.h"

namespace vesko {
namespace {

using smt::print_formula;

// make_b needs the a that make_a sets at its end, make_c needs b, and the goal needs c, so a plan
// has at least three steps. No action resets a, so the [all] condition of make_c holds once make_a
// has ended.
const char* kChain = R"(
fluent boolean a := false;
fluent boolean b := false;
fluent boolean c := false;
action make_a() { duration := 1; [end] a := true; };
action make_b() { duration := 2; [start] a; [end] b := true; };
action make_c() { duration := 3; [start] b; [all] a; [end] c := true; };
[end] c;
)";

// Collects the log lines written while it lives.
class LogCapture {
 public:
  // Both log settings are static, so a capture redirects logging for the whole process. The old
  // values are saved in the initialiser list, before the body overwrites them. Nested captures
  // have to end in reverse order of creation, or a stale stream pointer would be put back.
  explicit LogCapture(int level)
      : stream_(Log::stream_), level_(Log::reporting_level_) {
    Log::stream_ = &out;
    Log::reporting_level_ = level;
  }
  // Runs before the member `out` is destroyed, so the log stream does not point at a dead buffer.
  ~LogCapture() {
    Log::stream_ = stream_;
    Log::reporting_level_ = level_;
  }
  // Cuts away whatever precedes the match on its line, so a test can compare whole strings without
  // knowing the logger's prefix. The result keeps the order of writing and is empty when nothing
  // matches.
  std::vector<std::string> lines_with(const std::string& text) const {
    std::vector<std::string> found;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
      auto at = line.find(text);
      if (at != std::string::npos) found.push_back(line.substr(at));
    }
    return found;
  }
  std::ostringstream out;

 private:
  std::ostream* stream_;
  int level_;
};

// Tests call make() or solve() first, since action(), fluent() and ref() go through planner_.
// Members are destroyed in reverse order, so the planner goes first and the environment, which it
// was built on, last.
class SmtPlannerTest : public ::testing::Test {
 protected:
  // Replaces both the problem and the planner, so a reference returned by an earlier call dangles
  // afterwards. If the planner's constructor throws, problem_ already holds the new problem while
  // planner_ keeps its old value.
  SmtPlanner& make(const std::string& text) {
    problem_ = testing::parse_anml(env_, text);
    planner_ = std::make_unique<SmtPlanner>(env_, problem_);
    return *planner_;
  }
  // The bound is set before the planner is built and is exclusive: with 10, the horizons tried are
  // 2 to 9. A null result means that no plan was found, or that the plan is not a
  // TimeTriggeredPlan, because the cast yields null for both.
  std::shared_ptr<TimeTriggeredPlan> solve(const std::string& text,
                                           int max_horizon = 10) {
    env_.configuration().set_value("smt-max-horizon",
                                   std::int64_t{max_horizon});
    auto plan = make(text).solve();
    return std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
  }
  // Checks against problem_, the problem of the latest make() or solve(), so a plan has to be
  // validated before the next one is parsed. A null plan counts as invalid instead of reaching the
  // validator.
  bool validates(const std::shared_ptr<TimeTriggeredPlan>& plan) {
    return plan != nullptr && TTValidator(env_, problem_).check_validity(plan);
  }
  std::string print(Node* n) {
    std::ostringstream out;
    out << print_formula(n);
    return out.str();
  }
  // An empty result stands for "nothing was thrown", which OptimalModeTakesSoftFormulas relies on.
  // Exceptions not derived from std::exception pass through.
  template <class F>
  std::string error_of(F f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  std::shared_ptr<model::ActionImpl> action(const std::string& name) {
    return planner_->problem()->actions().at(name);
  }
  std::shared_ptr<model::FluentImpl> fluent(const std::string& name) {
    return planner_->problem()->fluents().at(name);
  }
  // Gives the instance as a model expression, the form in which fluent_function() takes its
  // arguments. fluent_encoding() takes translated arguments instead, which come from
  // SmtPlanner::instance() or parameter().
  Node* ref(const std::string& instance) {
    return env_.expression_factory().make_instance_reference(
        planner_->problem()->instances().at(instance));
  }

  Environment env_;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
  std::unique_ptr<SmtPlanner> planner_;
};

TEST_F(SmtPlannerTest, RefusesProcessesAndContinuousChange) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"fluent boolean a := false;\n"
       "process p() { [start] a := true; };\n[end] a;\n",
       "InternalError: Processes are not supported!"},
      {"fluent float x := 0;\n"
       "action p() { duration := 2; [all] x == #t; };\n[end] x == 0;\n",
       "InternalError: Continuous change is not supported!"},
  };
  // make() just constructs the planner, so the refusal has to come from the constructor, before
  // any solving.
  for (const auto& c : cases)
    EXPECT_EQ(error_of([&] { make(c.text); }), c.error) << c.text;
}

TEST_F(SmtPlannerTest, VariablesAreCachedAndNamedInjectively) {
  SmtPlanner& p = make(R"(
type robot;
type place;
instance robot r1, r_2;
instance place x, x_1;
fluent place pos(robot r);
fluent boolean a_b := false;
fluent boolean a(place p);
fluent integer[0, 10] level := 0;
action go(robot r, place to) { duration := 5; [end] pos(r) := to; };
action wait() { duration := level + 1; };
[end] pos(r1) == x_1;
)");
  smt::SmtFactory& f = p.factory();
  // Time starts at the constant 0, so step 0 needs no time variable. The comparison is by node
  // address: asking the factory for an equal constant gives the same node.
  EXPECT_EQ(p.t(0), f.make_rational_constant(rational(0)));
  EXPECT_EQ(print(p.t(1)), "t_1");
  EXPECT_EQ(p.t(1), p.t(1));
  // An underscore inside an instance name is written as `$_`, which sets it apart from the
  // underscores that separate the parts: r_2 at step 4 ends in `r$_2_4`.
  EXPECT_EQ(print(p.fluent_function(fluent("pos"), {ref("r1")}, 4)),
            "fluent_pos_r1_4");
  EXPECT_EQ(print(p.fluent_function(fluent("pos"), {ref("r_2")}, 4)),
            "fluent_pos_r$_2_4");
  // Keys that plain concatenation would merge stay apart.
  const struct {
    // The requests are wrapped in functions so that the variables are made in the loop, one pair
    // at a time, and not while the table is being built.
    std::function<Node*()> one, other;
  } distinct[] = {
      {[&] { return p.fluent(fluent("a_b"), 1); },
       [&] { return p.fluent_function(fluent("a"), {ref("x")}, 1); }},
      {[&] { return p.fluent_function(fluent("a"), {ref("x_1")}, 1); },
       [&] { return p.fluent_function(fluent("a"), {ref("x")}, 11); }},
      {[&] { return p.mod_fluent(fluent("a_b")); },
       [&] { return p.mod_fluent_function(fluent("a"), {ref("x")}); }},
  };
  for (const auto& c : distinct) {
    Node* one = c.one();
    Node* other = c.other();
    EXPECT_NE(one, other) << print(one) << " " << print(other);
  }
  EXPECT_EQ(p.mod_fluent(fluent("a_b")), p.mod_fluent(fluent("a_b")));
  // A constant duration is no variable; a computed one is.
  EXPECT_EQ(p.dur(action("go"), 3), f.make_rational_constant(rational(5)));
  EXPECT_EQ(print(p.dur(action("wait"), 2)), "dur_wait_2");
  // A bounded integer fluent brings its range once.
  std::size_t before = p.type_constraints().size();
  // The first request for level at step 2 adds the range constraint; the second finds the cached
  // variable and must add none, or the size would be before + 2.
  Node* level = p.fluent(fluent("level"), 2);
  p.fluent(fluent("level"), 2);
  ASSERT_EQ(p.type_constraints().size(), before + 1);
  EXPECT_EQ(print(p.type_constraints().back()),
            "((fluent_level_2 >= 0) & (fluent_level_2 <= 10))");
  EXPECT_EQ(f.get_variable_type(level), f.integer_type());
  // A user-type parameter's domain holds only when its action occurs.
  Node* to = p.parameter(action("go"), action("go")->parameters()[1], 2);
  // Instances are encoded as numbers that run on across types: the two places, declared after the
  // two robots, are 2 and 3. The guard action_go_2 leaves the parameter free at steps where the
  // action does not occur.
  EXPECT_EQ(print(to), "param_go_to_2");
  EXPECT_EQ(print(p.type_constraints().back()),
            "(action_go_2 -> ((param_go_to_2 == 2) | (param_go_to_2 == 3)))");
}

// The value of a fluent applied to translated arguments, built the plain
// way: every tuple in order, each requesting its variable; a constant
// argument that differs drops the tuple, arguments that all equal the tuple
// return its variable at once, the first tuple is the final else branch.
Node* plain_chain(SmtPlanner& p, const SmtPlanner::FluentPtr& f,
                  const std::vector<Node*>& args, unsigned long step) {
  smt::SmtFactory& sf = p.factory();
  Node* result = nullptr;
  for (const auto& g : p.ground_tuples(f)) {
    // The variable is requested before the tuple is tested, because the request itself adds the
    // range constraint. Even a dropped tuple therefore leaves its constraint, and the caller
    // compares these lists in order.
    Node* v = p.fluent_function(f, g, step);
    if (result == nullptr) {
      // The first tuple is taken without comparing it to the arguments, so arguments that match no
      // tuple yield its variable. With 7 as the robot, all later tuples are dropped and this value
      // is returned.
      result = v;
      continue;
    }
    std::vector<Node*> conditions;
    bool dropped = false;
    for (std::size_t i = 0; i < g.size() && !dropped; ++i) {
      Node* value = p.to_smt(nullptr, g[i], 0, 0, 0, 0, false);
      // Two constants are decided here by node address, without an equation in the formula. For
      // the arguments (r2, to, true), a tuple with r1 or false is dropped, while one with r2 and
      // true keeps a single equation on `to`.
      if (sf.is_constant(args[i]) && sf.is_constant(value))
        dropped = args[i] != value;
      else
        conditions.push_back(sf.make_equals(args[i], value));
    }
    if (dropped) continue;
    // Reached without conditions when all arguments are constants equal to the tuple. Returning
    // here also means that later tuples request no variable, which shows in the list of
    // constraints.
    if (conditions.empty()) return v;
    // Each new test wraps the chain built so far, so the last tuple kept is the outermost test and
    // the first tuple the innermost value.
    result = sf.make_ite(sf.make_and(conditions), v, result);
  }
  // Null when the fluent has no ground tuple.
  return result;
}

TEST_F(SmtPlannerTest, FluentValuesMatchThePlainChain) {
  const char* text = R"(
type robot;
type place;
instance robot r1, r2;
instance place x, y, z;
fluent integer[0, 3] load(robot r, place p, boolean b);
action go(robot r, place to) { duration := 1; [end] load(r, to, true) := 1; };
[end] load(r1, x, true) == 1;
)";
  SmtPlanner& fast = make(text);
  // A second planner on the same environment and problem: it accepts the same fluents, actions and
  // instances but collects its own type constraints, so the two lists can be compared.
  SmtPlanner plain(env_, problem_);
  // Each case in turn on both planners: the same formula and the same
  // variables made in the same order (each brings its range constraint).
  auto go = action("go");
  const struct {
    const char* name;
    // The arguments are built anew for each planner, because the nodes belong to the planner that
    // made them. Building a parameter may add a domain constraint, and it then does so in both
    // planners at the same point.
    std::function<std::vector<Node*>(SmtPlanner&)> args;
    unsigned long step;
  } cases[] = {
      {"a middle tuple",
       [&](SmtPlanner& p) {
         return std::vector<Node*>{p.instance(problem_->instances().at("r2")),
                                   p.instance(problem_->instances().at("y")),
                                   p.factory().make_boolean_constant(false)};
       },
       2},
      {"the first tuple",
       [&](SmtPlanner& p) {
         return std::vector<Node*>{p.instance(problem_->instances().at("r1")),
                                   p.instance(problem_->instances().at("x")),
                                   p.factory().make_boolean_constant(true)};
       },
       2},
      {"no tuple",
       [&](SmtPlanner& p) {
         return std::vector<Node*>{p.factory().make_rational_constant(7),
                                   p.instance(problem_->instances().at("x")),
                                   p.factory().make_boolean_constant(true)};
       },
       3},
      {"constants and a parameter",
       [&](SmtPlanner& p) {
         return std::vector<Node*>{p.instance(problem_->instances().at("r2")),
                                   p.parameter(go, go->parameters()[1], 1),
                                   p.factory().make_boolean_constant(true)};
       },
       1},
      {"parameters",
       [&](SmtPlanner& p) {
         return std::vector<Node*>{p.parameter(go, go->parameters()[0], 1),
                                   p.parameter(go, go->parameters()[1], 1),
                                   p.factory().make_boolean_constant(true)};
       },
       3},
      {"a late tuple",
       [&](SmtPlanner& p) {
         return std::vector<Node*>{p.instance(problem_->instances().at("r2")),
                                   p.instance(problem_->instances().at("z")),
                                   p.factory().make_boolean_constant(false)};
       },
       1},
  };
  // The constraints are compared as text, since the two planners' nodes are not the same objects.
  auto constraints = [&](SmtPlanner& p) {
    std::vector<std::string> out;
    for (Node* c : p.type_constraints()) out.push_back(print(c));
    return out;
  };
  // Both planners keep their variables from case to case, so the lists of constraints grow and the
  // order of the cases matters. The cases at a step already used also test that known variables
  // bring no second constraint.
  for (const auto& c : cases) {
    std::vector<Node*> args = c.args(fast);
    std::string got =
        print(fast.fluent_encoding(fluent("load"), args, c.step, false));
    // Asking again with the same arguments must give the same formula. Any constraint added by
    // this repeat would make the comparison with the plain planner fail below, as that one is
    // asked once.
    EXPECT_EQ(print(fast.fluent_encoding(fluent("load"), args, c.step, false)),
              got)
        << c.name;
    EXPECT_EQ(got,
              print(plain_chain(plain, fluent("load"), c.args(plain), c.step)))
        << c.name;
    EXPECT_EQ(constraints(fast), constraints(plain)) << c.name;
  }
}

TEST_F(SmtPlannerTest, TranslatesExpressions) {
  SmtPlanner& p = make(R"(
fluent boolean a := false;
fluent boolean b := false;
fluent boolean c := false;
constant integer k := 5;
action act() { duration := 1; [start] a; };
[end] a and b and c;
)");
  model::ExpressionFactory& ef = env_.expression_factory();
  Node* a = ef.make_fluent_reference(fluent("a"), {});
  Node* b = ef.make_fluent_reference(fluent("b"), {});
  Node* c = ef.make_fluent_reference(fluent("c"), {});
  // Translates outside any action with the three step arguments at 1, so fluents are read at step
  // 1. The horizon h matters for the end anchor, and `abstract` moves that anchor one step
  // further.
  auto tr = [&](Node* e, unsigned long h = 3, bool abstract = false) {
    return print(p.to_smt(nullptr, e, 1, 1, 1, h, abstract));
  };
  EXPECT_EQ(tr(ef.make_and(std::vector<Node*>{a, b, c})),
            "((fluent_a_1 & fluent_b_1) & fluent_c_1)");
  // Numbers share one form: the integer 3 and the rational 3 must become the same node.
  EXPECT_EQ(p.to_smt(nullptr, ef.make_integer_constant(integer(3)), 0, 0, 0, 3,
                     false),
            p.to_smt(nullptr, ef.make_rational_constant(rational(3)), 0, 0, 0,
                     3, false));
  // Outside an action, the end is the time of the last step, h - 1: with h = 3 that is t_2. With
  // the abstract step included it is t_3.
  EXPECT_EQ(tr(ef.make_end_anchor()), "t_2");
  EXPECT_EQ(tr(ef.make_end_anchor(), 3, true), "t_3");
  EXPECT_EQ(tr(ef.make_start_anchor()), "0");
  EXPECT_EQ(
      print(p.to_smt(action("act"), ef.make_end_anchor(), 2, 2, 2, 4, false)),
      "(t_2 + 1)");
  // An assignment at step 0 reads its value at step 0 as well.
  EXPECT_EQ(print(p.to_smt(nullptr, ef.make_assign(a, b), 0, 0, 0, 3, false)),
            "(fluent_a_0 == fluent_b_0)");
  // After step 0, the assigned fluent is taken at the step of the effect and the value one step
  // before: a at step 2 gets b of step 1. This lets an effect such as level := level + 2 refer to
  // the old value.
  EXPECT_EQ(print(p.to_smt(nullptr, ef.make_assign(a, b), 2, 0, 2, 3, false)),
            "(fluent_a_2 == fluent_b_1)");
  auto k = planner_->problem()->constants().at("k");
  EXPECT_EQ(tr(ef.make_constant_reference(k, {})), "5");
  EXPECT_EQ(error_of([&] {
              tr(ef.make_sqrt(a, ef.make_integer_constant(integer(2))));
            }),
            "InternalError: Sqrt operator is not supported");
}

TEST_F(SmtPlannerTest, HorizonBoundsAndLogLines) {
  const struct {
    int max_horizon;
    // Horizons start at 2 and stay below the maximum, so a maximum of 5 tries 2, 3 and 4, which
    // makes three log lines. At 2 or less, negative values included, the loop does not run and the
    // result is null.
    std::size_t horizons;
  } cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}};
  // Without metrics the optimal loop is the plain one.
  for (bool optimal : {false, true})
    for (const auto& c : cases) {
      env_.configuration().set_value("smt-optimal", optimal);
      // A new capture for each case keeps the lines of earlier runs out of the count.
      LogCapture log(INFO);
      // A start, an end effect and the goal after it: horizon 4 at least.
      auto plan = solve(R"(
fluent boolean a := false;
action make_a() { duration := 1; [end] a := true; };
[end] a;
)",
                        c.max_horizon);
      auto lines = log.lines_with("[SMTPlanner] ");
      ASSERT_EQ(lines.size(), c.horizons) << c.max_horizon << optimal;
      if (c.horizons > 0) {
        EXPECT_EQ(lines[0], "[SMTPlanner] h: 2");
      }
      EXPECT_EQ(plan != nullptr, c.max_horizon == 5) << c.max_horizon;
      if (plan != nullptr) { EXPECT_TRUE(validates(plan)); }
    }
}

TEST_F(SmtPlannerTest, PlansValidate) {
  const struct {
    const char* name;
    const char* text;
    // The fewest actions that reach the goal, used as a lower bound. In "numeric", level goes 0,
    // 2, 4, hence two; in "timed fact", the [5] effect belongs to the problem and is not counted
    // as a plan step.
    std::size_t steps;
  } cases[] = {
      {"chain", kChain, 3},
      {"one step",
       "fluent boolean a := false;\n"
       "action make_a() { duration := 1; [end] a := true; };\n"
       "[end] a;\n",
       1},
      {"no goal", "fluent boolean a := false;\n", 0},
      {"goal holds", "fluent boolean a := true;\n[end] a;\n", 0},
      {"numeric", R"(
fluent integer[0, 10] level := 0;
action fill() { duration := 2; [start] level < 9; [end] level := level + 2; };
[end] level >= 4;
)",
       2},
      {"timed fact", R"(
fluent boolean open := false;
fluent boolean done := false;
[5] open := true;
action work() { duration := 1; [start] open; [end] done := true; };
[end] done;
)",
       1},
  };
  for (const auto& c : cases) {
    auto plan = solve(c.text);
    ASSERT_NE(plan, nullptr) << c.name;
    // Nothing keeps the encoding from adding a useless step.
    if (c.steps == 0)
      EXPECT_EQ(plan->size(), 0u) << c.name;
    else
      EXPECT_GE(plan->size(), c.steps) << c.name;
    EXPECT_TRUE(validates(plan)) << c.name;
  }
  // The one action that sets a also needs a at its start, so it can never begin and every horizon
  // below 5 fails.
  EXPECT_EQ(solve(R"(
fluent boolean a := false;
action noop() { duration := 1; [start] a; [end] a := true; };
[end] a;
)",
                  5),
            nullptr);
}

// An integer divided by an integer is truncated toward zero, as the
// validator and the search planners compute it; by a rational it is exact.
TEST_F(SmtPlannerTest, IntegerDivisionTruncatesTowardZero) {
  // The bounds on n matter: integer division is refused for a dividend without a bounded range, as
  // the last part of the test shows. The three placeholders are filled in from the table.
  const std::string base =
      "fluent integer [-7, 7] n := %d;\n"
      "fluent boolean done := false;\n"
      "action halve() { duration := 1; [end] n := n / %q; };\n"
      "action check() { duration := 1; [start] %c; [end] done := true; };\n"
      "[end] done;\n";
  const struct {
    int start;
    const char* divisor;
    const char* condition;
    // Whether some number of halvings, possibly none, makes the condition true. "n == 1" needs one
    // from 3, while "n / 3 == -1" holds at once for -5. From -5, division by 2 gives -2, -1, 0 and
    // so misses -3.
    bool solvable;
  } cases[] = {
      {3, "2", "n / 2 > 1", false},    // 3 / 2 is 1
      {3, "2", "n / 2.0 > 1", true},   // 3 / 2.0 is 3/2
      {3, "2", "n == 1", true},        // one halving: 1
      {3, "2", "n == 0", true},        // two: 1 / 2 is 0
      {-5, "-2", "n == 2", true},      // -5 / -2 is 2
      {-5, "2", "n / 3 == -1", true},  // -5 / 3 is -1
      {-5, "2", "n == -3", false},     // -5 / 2 is -2, then -1, 0
      {7, "3", "n == 2", true},        // 7 / 3 is 2
  };
  for (const auto& c : cases) {
    // Works on a copy, so that the placeholders are still there for the next case.
    std::string text = base;
    text.replace(text.find("%d"), 2, std::to_string(c.start));
    text.replace(text.find("%q"), 2, c.divisor);
    text.replace(text.find("%c"), 2, c.condition);
    auto plan = solve(text, 8);
    EXPECT_EQ(plan != nullptr, c.solvable) << text;
    if (plan != nullptr) EXPECT_TRUE(validates(plan)) << text;
  }
  const std::string refusal = error_of([&] {
    solve(
        "fluent integer n := 3;\n"
        "fluent boolean done := false;\n"
        "action go() { duration := 1; [start] n / 2 == 1;"
        " [end] done := true; };\n"
        "[end] done;\n");
  });
  // Looks for part of the message, so the surrounding text may change without breaking the test.
  EXPECT_NE(refusal.find("Integer division needs a dividend of bounded range"),
            std::string::npos)
      << refusal;
}

TEST_F(SmtPlannerTest, ActionsOverEmptyTypesDoNotBlockThePlan) {
  // `ghost` can never apply; the problem is solved by `work`.
  auto plan = solve(R"(
type nothing;
type thing;
instance thing t1;
fluent boolean seen(nothing n);
fluent boolean done := false;
action ghost(nothing n) { duration := 1; [start] not seen(n); [end] seen(n) := true; };
action work(thing t) { duration := 1; [end] done := true; };
[end] done;
)");
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->size(), 1u);
  EXPECT_TRUE(validates(plan));
}

TEST_F(SmtPlannerTest, SubtypeArgumentsReadTheirOwnValues) {
  // `lit(s1)` is false at the start, `lit(b1)` true: a plan must light s1.
  auto plan = solve(R"(
type base;
type sub < base;
instance base b1;
instance sub s1;
fluent boolean lit(base x);
action light(base x) { duration := 1; [end] lit(x) := true; };
[start] lit(b1) := true;
[start] lit(s1) := false;
[end] lit(s1);
)");
  ASSERT_NE(plan, nullptr);
  // A single step is required before the first one is read below. Lighting b1 would be useless, as
  // it is lit from the start.
  ASSERT_EQ(plan->size(), 1u);
  EXPECT_TRUE(validates(plan));
  auto step = plan->steps.begin()->second.front();
  EXPECT_EQ(env_.expression_factory()
                .get_instance_from_reference(step->parameters[0])
                ->name(),
            "s1");
}

TEST_F(SmtPlannerTest, NumericParametersKeepTheirType) {
  auto plan = solve(R"(
fluent float level := 0;
action put(integer[0, 3] n, float[0.5, 0.5] q) { duration := 1; [end] level := n + q; };
[end] level == 2.5;
)");
  ASSERT_NE(plan, nullptr);
  ASSERT_EQ(plan->size(), 1u);
  EXPECT_TRUE(validates(plan));
  model::ExpressionFactory& ef = env_.expression_factory();
  auto step = plan->steps.begin()->second.front();
  ASSERT_TRUE(ef.is_integer_constant(step->parameters[0]));
  EXPECT_EQ(ef.get_integer_constant(step->parameters[0]), integer(2));
  ASSERT_TRUE(ef.is_rational_constant(step->parameters[1]));
  EXPECT_EQ(ef.get_rational_constant(step->parameters[1]), rational(1, 2));
}

TEST_F(SmtPlannerTest, PddlProblemsKeepInterferingHappeningsApart) {
  // drop deletes p at its start; use reads p at its start.
  const char* text = R"(
fluent boolean p := true;
fluent boolean da := false;
fluent boolean db := false;
action use() { duration := 1; [start] p; [end] da := true; };
action drop() { duration := 1; [start] p := false; [end] db := true; };
[end] da;
[end] db;
)";
  for (bool pddl : {false, true}) {
    // The flag changes the problem itself, so each setting gets its own environment, problem and
    // planner.
    Environment env;
    auto problem = testing::parse_anml(env, text);
    problem->set_no_moving_targets(pddl);
    SmtPlanner planner(env, problem);
    model::ExpressionSimplifier simplifier(env);
    auto solver = planner.factory().make_smt_solver(false);
    // Horizon 6 has room for four separate happenings, the start and end of both actions, besides
    // the first and last step.
    planner.encode(6, solver, simplifier, false);
    auto& actions = planner.problem()->actions();
    // Forces both actions to start at step 1. Without the flag, use still reads the p that held
    // before drop's effect; with it, reading and deleting p at one moment is forbidden, so no
    // model is left.
    solver->add_assertion(
        planner.factory().make_and(planner.action(actions.at("use"), 1),
                                   planner.action(actions.at("drop"), 1)));
    EXPECT_EQ(solver->solve(), pddl ? smt::UNSAT : smt::SAT) << pddl;
    env.configuration().set_value("smt-max-horizon", std::int64_t{8});
    // The added assertion lives in the solver above, not in the planner, so a plan is still found
    // with the flag set: use can start before drop.
    auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(planner.solve());
    ASSERT_NE(plan, nullptr);
    EXPECT_TRUE(TTValidator(env, problem).check_validity(plan)) << pddl;
  }
}

TEST_F(SmtPlannerTest, OptimalModeMinimisesTheFinalValue) {
  env_.configuration().set_value("smt-optimal", true);
  // Each action alone meets the goal at the first horizon with a plan.
  auto plan = solve(R"(
fluent integer[0, 20] level := 0;
action huge() { duration := 1; [end] level := level + 9; };
action big() { duration := 1; [end] level := level + 6; };
action small() { duration := 1; [end] level := level + 3; };
[end] level >= 1;
:: ("metric", "minimize", level);
)");
  ASSERT_NE(plan, nullptr);
  EXPECT_TRUE(validates(plan));
  // Recomputes the final level from the actions in the plan instead of trusting a reported
  // optimum. The start value is 0, so small alone gives 3.
  integer level(0);
  unsigned long happenings = 0;
  for (const auto& [time, steps] : plan->steps)
    for (const auto& step : steps) {
      const std::string& name = step->action->name();
      level += name == "huge"  ? integer(9)
               : name == "big" ? integer(6)
                               : integer(3);
      happenings += 2;
    }
  EXPECT_EQ(level, integer(3));
  // No plan of the same horizon ends lower: the encoding with the bound
  // "below the optimum" is unsatisfiable.
  unsigned long h = happenings + 2;
  for (unsigned long k = 2; k <= h; ++k) {
    // A new solver for each horizon, as the assertions of one would otherwise constrain the next.
    auto solver = planner_->factory().make_smt_solver(false);
    model::ExpressionSimplifier simplifier(env_);
    planner_->encode(k, solver, simplifier, false);
    // The final value is the one at step k - 1, the last step of horizon k. Level starts at 0,
    // below 3, so the check is unsatisfiable only because encode() also demands the goal.
    Node* last = planner_->fluent(fluent("level"), k - 1);
    solver->add_assertion(planner_->factory().make_lt(
        last, planner_->factory().make_rational_constant(rational(3))));
    EXPECT_EQ(solver->solve(), smt::UNSAT) << k;
  }
}

// A small instance of the shared satellite domain: calibrate while pointing
// at the calibration target, turn and take one image.
const char* kSmallSatellite = R"(
(define (problem sat-small) (:domain satellite)
(:objects satellite0 - satellite instrument0 - instrument thermograph0 - mode
          GroundStation2 Phenomenon6 - direction)
(:init (supports instrument0 thermograph0)
       (calibration_target instrument0 GroundStation2)
       (on_board instrument0 satellite0) (power_avail satellite0)
       (pointing satellite0 GroundStation2))
(:goal (have_image Phenomenon6 thermograph0)))
)";

// The ANML text of a PDDL problem of the shared satellite domain.
std::string satellite_anml(const std::string& problem) {
  std::ifstream domain(VESKO_SHARED_DATA
                       "/pddl/satellite-time-simple/domain.pddl");
  std::stringstream text;
  // If the domain file cannot be read, inserting its empty buffer sets the fail bit on `text`; the
  // problem is then not appended either and the parser gets empty input.
  text << domain.rdbuf() << "\n" << problem;
  // This environment is local, since just the printed text leaves the function; the caller parses
  // it again in its own.
  Environment env;
  std::istringstream in(text.str());
  // Keeps white space in the input, as formatted character extraction would skip it and run the
  // tokens together.
  in.unsetf(std::ios::skipws);
  auto p = PddlParser(env).parse(in);
  std::ostringstream out;
  out << p;
  return out.str();
}

TEST_F(SmtPlannerTest, OptimalModeMinimisesTheActionCount) {
  env_.configuration().set_value("smt-optimal", true);
  LogCapture log(INFO);
  auto plan = solve(satellite_anml(kSmallSatellite) +
                        ":: (\"metric\", \"minimize-action-cost\", 1);\n",
                    20);
  ASSERT_NE(plan, nullptr);
  EXPECT_TRUE(validates(plan));
  std::size_t cost = plan->size();
  EXPECT_EQ(cost, 4u);
  // Brute force over horizons: no plan of up to a few steps more than the
  // last horizon tried has fewer actions.
  unsigned long last = log.lines_with("[SMTPlanner] h: ").size() + 1;
  smt::SmtFactory& f = planner_->factory();
  model::ExpressionSimplifier simplifier(env_);
  for (unsigned long k = 2; k <= last + 2; ++k) {
    auto solver = f.make_smt_solver(false);
    planner_->encode(k, solver, simplifier, false);
    std::vector<Node*> starts;
    for (const auto& [name, a] : problem_->actions())
      for (unsigned long i = 1; i < k; ++i)
        starts.push_back(f.make_ite(planner_->action(a, i),
                                    f.make_rational_constant(rational(1)),
                                    f.make_rational_constant(rational(0))));
    solver->add_assertion(f.make_lt(f.make_plus(starts),
                                    f.make_rational_constant(rational(cost))));
    EXPECT_EQ(solver->solve(), smt::UNSAT) << k;
  }
}

TEST_F(SmtPlannerTest, OptimalModeEndsWhenTheAbstractStepIsUnsatisfiable) {
  env_.configuration().set_value("smt-optimal", true);
  const char* metrics[] = {":: (\"metric\", \"minimize-makespan\");",
                           ":: (\"metric\", \"minimize-action-cost\", 1);"};
  for (const char* metric : metrics) {
    LogCapture log(INFO);
    // Nothing makes b true: no horizon can change it, not even after the
    // last concrete step.
    auto plan = solve(std::string(R"(
fluent boolean a := false;
fluent boolean b := false;
action make_a() { duration := 1; [end] a := true; };
[end] b;
)") + metric + "\n",
                      10);
    EXPECT_EQ(plan, nullptr);
    // The maximum of 10 would allow horizons up to 9, so stopping after the first shows that the
    // search ended on the proof and not on the bound.
    EXPECT_EQ(log.lines_with("[SMTPlanner] "),
              (std::vector<std::string>{
                  "[SMTPlanner] h: 2",
                  "[SMTPlanner] The formula with the abstract step is "
                  "unsatisfiable: problem unsolvable."}))
        << metric;
  }
}

TEST_F(SmtPlannerTest, OptimalModeMinimisesTheMakespan) {
  // One resource: b waits for a; the shortest plan ends at 5.
  const std::string text = R"(
fluent boolean free := true;
fluent boolean a_done := false;
fluent boolean b_done := false;
action do_a() { duration := 3; [start] free; [start] free := false;
                [end] free := true; [end] a_done := true; };
action do_b() { duration := 2; [start] free; [start] a_done;
                [start] free := false; [end] free := true;
                [end] b_done := true; };
[end] b_done;
)";
  SmtPlanner& p = make(text + ":: (\"metric\", \"minimize-makespan\");\n");
  smt::SmtFactory& f = p.factory();
  model::ExpressionSimplifier simplifier(env_);
  std::shared_ptr<TimeTriggeredPlan> plan;
  unsigned long h = 2;
  Node* optimum = nullptr;
  // Drives the horizon loop by hand, because the test needs the solver's value of t(h - 1) and the
  // horizon at which the plan was found.
  for (; h < 12 && plan == nullptr; ++h) {
    auto solver = f.make_smt_solver(true);
    auto optimizer = std::dynamic_pointer_cast<smt::SmtOptimizer>(solver);
    ASSERT_TRUE(p.encode_optimization_objectives(h, optimizer, simplifier));
    p.encode(h, solver, simplifier, true);
    ASSERT_EQ(solver->solve(), smt::SAT) << h;
    // With the abstract step the formula is satisfiable even when the goal is reached only beyond
    // the concrete steps. Such a model gives no plan, so the next horizon is tried.
    if (!f.is_true(solver->get_value(p.concrete_goal()))) continue;
    optimum = solver->get_value(p.t(h - 1));
    plan = p.build_plan(h, solver);
  }
  ASSERT_NE(plan, nullptr);
  // The loop increments h once more after a plan is found: a plan at 6 leaves it at 7. The checks
  // below need the horizon of the plan.
  --h;
  // The optimum of t(h - 1) over strict bounds is not attained: the engine
  // answers a model within its epsilon of the infimum 5, and the
  // happenings between lie far enough apart for the validator.
  EXPECT_TRUE(validates(plan));
  ASSERT_EQ(plan->size(), 2u);
  auto a = plan->steps.begin()->second.front();
  auto b = plan->steps.rbegin()->second.front();
  EXPECT_EQ(a->action->name(), "do_a");
  EXPECT_EQ(b->action->name(), "do_b");
  // do_b has to start strictly after do_a ends, so the makespan exceeds 3 + 2 = 5. The last step
  // lies later still, which is why t(h - 1) is larger than the makespan.
  EXPECT_GT(b->start_time, a->start_time + a->duration);
  rational makespan = b->start_time + b->duration;
  EXPECT_GT(makespan, rational(5));
  EXPECT_LT(makespan, f.get_rational_constant(optimum));
  EXPECT_LE(f.get_rational_constant(optimum), rational(5001, 1000));
  // ftp, which takes no metric, keeps its happenings a plan epsilon
  // apart: never shorter.
  Environment ftp_env;
  auto ftp = std::dynamic_pointer_cast<TimeTriggeredPlan>(
      tp::ftp::FtpPlanner(ftp_env, testing::parse_anml(ftp_env, text), nullptr)
          .solve());
  ASSERT_NE(ftp, nullptr);
  rational ftp_makespan(0);
  for (const auto& [time, steps] : ftp->steps)
    for (const auto& step : steps)
      ftp_makespan = std::max(ftp_makespan, step->start_time + step->duration);
  EXPECT_LE(makespan, ftp_makespan);
  // The same encoding with the bound at the infimum has no model, by the
  // engine and by z3 on its assertions.
  auto drvk = std::make_shared<smt::DrvkSolver>(env_, f, false);
  std::shared_ptr<smt::SmtSolver> solver = drvk;
  p.encode(h, solver, simplifier, true);
  solver->add_assertion(
      f.make_le(p.t(h - 1), f.make_rational_constant(rational(5))));
  EXPECT_EQ(solver->solve(), smt::UNSAT);
  if (smt::testing::have_z3()) {
    std::size_t count = 0;
    // The caller owns the returned array. It is copied into a vector and released at once, before
    // the script is built. The check is skipped where z3 is not installed.
    drvk_term* asserted = drvk_get_asserted_formulas(drvk->engine(), &count);
    ASSERT_NE(asserted, nullptr);
    std::vector<drvk_term> formulas(asserted, asserted + count);
    drvk_free(asserted);
    EXPECT_EQ(
        smt::testing::z3_answer(smt::testing::script(drvk->engine(), formulas)),
        "unsat");
  }
}

TEST_F(SmtPlannerTest, OptimalModeTakesSoftFormulas) {
  env_.configuration().set_value("smt-optimal", true);
  // A makespan metric goes through soft formulas, which the engine takes.
  std::string error = error_of([&] {
    solve(R"(
fluent boolean a := false;
action make_a() { duration := 1; [end] a := true; };
[end] a;
:: ("metric", "minimize-makespan");
)");
  });
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace vesko
