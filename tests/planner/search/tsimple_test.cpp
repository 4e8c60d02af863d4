/*
 * Solves small planning problems with TSimplePlanner and IWPlanner and judges the outcome against
 * GroundChecker, known shortest lengths, a second planner or an exact error message. The usual
 * path is run(): it puts the heuristic's name into the environment's configuration, parses the
 * text into problem_, solves, and returns the plan, which the test checks against that same
 * problem_. Other tests build a planner themselves to reach its states, actions, goals and stages,
 * or build the problem through the model factory. Configuration values stay in the fixture's
 * environment until overwritten, so they are set before the planner that needs them is built. The
 * last test stands apart and compares the AtomPairs table with a std::set.
 */
#include "planner/search/tsimple.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <utility>

#include "planner/model/errors.h"
#include "planner/model/log.h"
#include "planner/model/model_factory.h"
#include "planner/model/simulated_effect.h"
#include "planner/model/to_dnf.h"
#include "planner/search/iw.h"
#include "tests/planner/search/search_fixture.h"

namespace vesko::testing {
namespace {

// Values for the "tsimple-heuristic" setting. Tests that loop over this list also compare an entry
// with "blind" by its text, so the spelling matters in both places.
const char* kHeuristics[] = {"blind", "hadd", "hff", "hmax", "hlandmarks"};

// Solvable ground problems, each with its shortest plan length.
struct Solvable {
  // Entries are also picked by position: index 1 and 2 in the goal-counting test, index 2 in the
  // stage test, and the last one in the IW width test. Inserting, reordering or appending entries
  // changes what those tests solve.
  const char* name;
  std::string text;
  // Numeric feed needs 3 steps: inc_y twice brings y to 2, then set_x gives x = 2 + 1 = 3, while
  // noise only reaches x = 2. The rooms need 4: go12, go23, go31, go12, since back returns to r2
  // without having visited r1.
  int shortest;
} const kSolvable[] = {
    {"chain", read_file(VESKO_TEST_DATA "/search/chain.anml"), 3},
    // x reads y, so the actions that raise y feed the goal on x.
    {"numeric feed",
     "fluent integer [0, 10] y := 0;\n"
     "fluent integer [0, 10] x := 0;\n"
     "action inc_y() { duration := 1; [end] y := y + 1; };\n"
     "action set_x() { duration := 1; [end] x := y + 1; };\n"
     "action noise() { duration := 1; [start] x < 2; [end] x := 2; };\n"
     "[end] x == 3;\n",
     3},
    // Objects of a user type and a fluent over them.
    {"user types",
     "type Room;\n"
     "instance Room r1, r2, r3;\n"
     "fluent Room at;\n"
     "fluent boolean visited(Room r);\n"
     "[start] { at := r1; visited(r1) := false; visited(r2) := false;\n"
     "  visited(r3) := false; };\n"
     "action go12() { duration := 1; [start] at == r1; [end] at := r2;\n"
     "  [end] visited(r2) := true; };\n"
     "action go23() { duration := 1; [start] at == r2; [end] at := r3;\n"
     "  [end] visited(r3) := true; };\n"
     "action go31() { duration := 1; [start] at == r3; [end] at := r1;\n"
     "  [end] visited(r1) := true; };\n"
     "action back() { duration := 2; [start] at == r3; [end] at := r2; };\n"
     "[end] visited(r3) and visited(r1) and at == r2;\n",
     4},
};

// Googletest builds a new fixture for each test, so settings do not leak between tests, but they
// do carry over between the runs inside one test.
class TSimpleTest : public ::testing::Test {
 protected:
  // Replaces problem_ on each call, so a plan has to be checked before the next run. The iw flag
  // chooses IWPlanner; otherwise TSimplePlanner gets 0 as its third argument, where the width
  // tests pass 1 or 2.
  std::shared_ptr<POTPlan> run(const std::string& text, const char* heuristic,
                               bool iw = false) {
    env_.configuration().set_value("tsimple-heuristic", heuristic);
    problem_ = parse_anml(env_, text);
    std::shared_ptr<Plan> plan;
    if (iw)
      plan = iw::IWPlanner(env_, problem_).solve();
    else
      plan = tsimple::TSimplePlanner(env_, problem_, 0, nullptr).solve();
    // A null result stays null through the cast, which is how callers see that no plan was found.
    return std::dynamic_pointer_cast<POTPlan>(plan);
  }
  // Parsing, construction and solving share one try block, so the message comes back whichever of
  // them throws. If nothing throws, the text "no error" makes a comparison with an expected
  // message fail readably.
  std::string failure(const std::string& text,
                      HeuristicCallback custom = nullptr) {
    try {
      auto p = parse_anml(env_, text);
      tsimple::TSimplePlanner(env_, p, 0, custom).solve();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }

  // Declared before problem_, so it is destroyed after the problem that was parsed in it.
  Environment env_;
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
};

// Validity is asked of every heuristic, but length only of blind search, because a plan found with
// another heuristic may be longer and still be right.
TEST_F(TSimpleTest, EveryHeuristicAndIwFindValidPlansAndBlindIsOptimal) {
  for (const auto& c : kSolvable) {
    for (const char* h : kHeuristics) {
      auto plan = run(c.text, h);
      ASSERT_NE(plan, nullptr) << c.name << " " << h;
      // Built from the problem that run() has just parsed, so the plan and the checker speak of
      // the same actions and fluents.
      GroundChecker checker(problem_);
      EXPECT_TRUE(checker.valid(*plan)) << c.name << " " << h;
      if (std::string(h) == "blind") {
        // Tests the table itself: the checker works out the shortest length on its own, so a wrong
        // number in kSolvable is told apart from a planner that returns too long a plan.
        EXPECT_EQ(checker.shortest_plan(), c.shortest) << c.name;
        EXPECT_EQ(static_cast<int>(plan->size()), c.shortest) << c.name;
      }
    }
    auto plan = run(c.text, "hmax", true);
    ASSERT_NE(plan, nullptr) << c.name << " IW";
    EXPECT_TRUE(GroundChecker(problem_).valid(*plan)) << c.name << " IW";
  }
}

// Runs one full solve and then reads the stage records the planner kept.
TEST_F(TSimpleTest, StagesAreTimedInOrder) {
  env_.configuration().set_value("tsimple-heuristic", "hadd");
  problem_ = parse_anml(env_, kSolvable[2].text);
  tsimple::TSimplePlanner planner(env_, problem_, 0, nullptr);
  ASSERT_NE(planner.solve(), nullptr);
  std::vector<std::string> names;
  // Holds the previous stage's peak; starting from 0 lets the first record pass the comparison.
  long peak = 0;
  for (const StageRecord& r : planner.stages()) {
    names.push_back(r.name);
    EXPECT_GE(r.seconds, 0);
    EXPECT_GE(r.cpu_seconds, 0);
    // The peak is the process's high-water mark: it never falls.
    EXPECT_GE(r.peak_kb, peak);
    EXPECT_GT(r.resident_kb, 0);
    peak = r.peak_kb;
  }
  // The whole list is compared, so adding, dropping, renaming or reordering a stage fails here.
  EXPECT_EQ(names, (std::vector<std::string>{"free-variable parameters",
                                             "heuristics", "search", "plan"}));
}

TEST_F(TSimpleTest, GoalSerializationKeepsPlansValid) {
  // Stays on for all the runs below, since they share env_. Only validity is checked, not the
  // plan's length.
  env_.configuration().set_value("tsimple-goals-serialization", true);
  for (const auto& c : kSolvable)
    for (const char* h : kHeuristics) {
      auto plan = run(c.text, h);
      ASSERT_NE(plan, nullptr) << c.name << " " << h;
      EXPECT_TRUE(GroundChecker(problem_).valid(*plan)) << c.name << " " << h;
    }
}

// An exhausted search must end with a null plan rather than an exception or an invalid plan.
TEST_F(TSimpleTest, UnsolvableProblemsGiveNoPlanWithEveryHeuristicAndIw) {
  const std::string cases[] = {
      // Nothing makes c true.
      "fluent boolean a := false;\nfluent boolean c := false;\n"
      "action make_a() { duration := 1; [end] a := true; };\n[end] c;\n",
      // The counter would pass its bound.
      "fluent integer [0, 3] n := 0;\n"
      "action inc() { duration := 1; [end] n := n + 1; };\n[end] n == 4;\n",
      // A start condition that is false.
      "fluent boolean a := false;\n"
      "action make_a() { duration := 1; [end] a := true; };\n"
      "[start] a;\n[end] a;\n",
  };
  // In the counter case n can climb to 3, but the next inc would write 4, outside [0, 3], so the
  // goal n == 4 stays out of reach. In the last case make_a sets a only at its end, too late for
  // the condition at the start.
  for (const auto& text : cases) {
    for (const char* h : kHeuristics)
      EXPECT_EQ(run(text, h), nullptr) << h << "\n" << text;
    EXPECT_EQ(run(text, "hmax", true), nullptr) << text;
    // Confirms with the checker that the problem really has no plan, which it reports as -1. It
    // reads the problem_ left by the IW run just above.
    EXPECT_EQ(GroundChecker(problem_).shortest_plan(), -1) << text;
  }
}

// No step can have a negative duration: the action that reaches the goal
// is then of no use, whether its duration is a constant or read from the
// state; the same action with k at 3 plans.
TEST_F(TSimpleTest, AnActionOfNegativeDurationNeverSteps) {
  // K and D are placeholders for k's initial value and the duration. The search for them is
  // case-sensitive and takes the first match, so the template must hold no other capital K or D.
  const std::string body =
      "fluent boolean p := false;\nfluent integer [-10, 10] k := K;\n"
      "action a() { duration := D; [start] not p; [end] p := true; };\n"
      "[end] p;\n";
  auto problem = [&](const std::string& d, const std::string& k) {
    std::string text = body;
    text.replace(text.find('K'), 1, k);
    text.replace(text.find('D'), 1, d);
    return text;
  };
  // The durations are -5, then 0 - 1/2 = -1/2, which is negative without being a whole number,
  // then k with k := -3, which is known only from the state.
  for (const auto& text :
       {problem("-5", "0"), problem("0 - 1/2", "0"), problem("k", "-3")}) {
    for (const char* h : kHeuristics)
      EXPECT_EQ(run(text, h), nullptr) << h << "\n" << text;
    EXPECT_EQ(run(text, "hmax", true), nullptr) << text;
  }
  // The counterpart that must succeed: with k := 3 the same action lasts 3 and reaches p, so the
  // null plans above come from the sign and not from the way the duration is written.
  auto plan = run(problem("k", "3"), "blind");
  ASSERT_NE(plan, nullptr);
  EXPECT_TRUE(GroundChecker(problem_).valid(*plan));
}

// make_a alone reaches the end goal a, but then b would never have held. A valid plan therefore
// also needs make_b, and b may be false again at the end.
TEST_F(TSimpleTest, LandmarksMustBeMetOnThePath) {
  std::string text =
      "fluent boolean a := false;\nfluent boolean b := false;\n"
      "action make_a() { duration := 1; [end] a := true; };\n"
      "action make_b() { duration := 1; [end] b := true; };\n"
      "action undo_b() { duration := 1; [end] b := false; };\n"
      "[all] contains b;\n[end] a;\n";
  for (const char* h : kHeuristics) {
    auto plan = run(text, h);
    ASSERT_NE(plan, nullptr) << h;
    EXPECT_TRUE(GroundChecker(problem_).valid(*plan)) << h;
  }
}

// The landmark heuristic reads each state's values starting from those of
// the state it evaluated before; over more than one chunk of slots, in an
// order that jumps between branches, it must give what reading every
// value through the map gives.
TEST_F(TSimpleTest, LandmarkValuesDoNotDependOnTheEvaluationOrder) {
  // Large enough that the state's slots exceed one chunk, which is asserted below. The goals name
  // o0, o350 and o699, so they lie at the start, the middle and the end of the objects.
  const int n = 700;
  std::ostringstream text;
  text << "type Obj;\ninstance Obj";
  for (int i = 0; i < n; ++i) text << (i ? ", o" : " o") << i;
  text << ";\nfluent boolean on(Obj o);\nfluent boolean ready := false;\n"
       << "[start] {";
  for (int i = 0; i < n; ++i) text << " on(o" << i << ") := false;";
  text << " };\n"
       << "action prepare() { duration := 1; [end] ready := true; };\n"
       << "action put(Obj o) { duration := 1; [start] ready;\n"
       << "  [start] not on(o); [end] on(o) := true; };\n"
       << "action take(Obj o) { duration := 1; [start] on(o);\n"
       << "  [end] on(o) := false; [end] ready := false; };\n"
       << "[end] on(o0) and on(o" << n / 2 << ") and on(o" << n - 1 << ");\n";
  env_.configuration().set_value("tsimple-heuristic", "hlandmarks");
  problem_ = parse_anml(env_, text.str());
  tsimple::TSimplePlanner planner(env_, problem_, 0, nullptr);
  // The cast to a reference throws if the planner was built with a different heuristic, so the
  // setting has to be made before the constructor runs.
  auto& h = dynamic_cast<tsimple::HLandmarks&>(*planner.heuristic());
  // Without this the test could pass while both sides read through the map.
  ASSERT_TRUE(h.dense());
  struct ByMap : tsimple::HLandmarks {
    using tsimple::HLandmarks::HLandmarks;
    // Refusing the dense path makes this copy look values up through the map, which gives the
    // reference answer.
    bool start_dense(const vesko::SearchState&) override { return false; }
  };
  model::ToDNF dnf(env_);
  ByMap oracle(env_, planner.interpretation(),
               dnf(env_.expression_factory().make_and(planner.goals())),
               planner.actions(), planner.initial_state());
  // Both sides must start from the same landmarks; otherwise a difference in value would say
  // nothing about how the values were read.
  ASSERT_EQ(h.landmarks(), oracle.landmarks());
  auto& actions = const_cast<std::vector<ClassicalAction>&>(planner.actions());
  // Owns every state made, so parents stay alive while later steps branch from them.
  std::vector<std::unique_ptr<tsimple::SearchState>> kept;
  kept.emplace_back(planner.initial_state());
  ASSERT_GT(kept.back()->size(), SearchState::kChunk);
  EXPECT_EQ(h(*kept.back()), oracle(*kept.back()));
  // A fixed seed makes the walk the same on each run, so a failing step number can be reproduced.
  std::mt19937 random(7);
  std::set<double> seen;
  for (int step = 0; step < 400; ++step) {
    // Points at the state itself, not at the vector's element, so it stays valid when kept grows
    // in the loop below.
    tsimple::SearchState* s = kept[random() % kept.size()].get();
    ExpressionEvaluator evaluator(env_, planner.interpretation(), *s);
    // Some siblings in a row, then another branch.
    for (int tries = 0, made = 0; tries < 40 && made < 3; ++tries) {
      ClassicalAction& a = actions[random() % actions.size()];
      tsimple::SearchState* c = planner.apply(a, s, evaluator);
      if (c == nullptr) continue;
      kept.emplace_back(c);
      ++made;
      // h is called on states in the order they are made, so its previous state is sometimes a
      // sibling and sometimes from a distant branch.
      const double value = h(*c);
      ASSERT_EQ(value, oracle(*c)) << "step " << step;
      seen.insert(value);
    }
  }
  // Guards against a walk on which the heuristic hardly changes, where equal values would prove
  // little.
  EXPECT_GT(seen.size(), 2u);
}

// The states are chained by hand in a fixed order, so the ordering that build_plan derives can be
// checked without depending on what the search would choose.
TEST_F(TSimpleTest, ReadersOfAReferenceAreOrderedBeforeItsLaterWriter) {
  // Step 1 reads h(oa), step 2 writes h(ob), step 3 writes h(oa).
  problem_ = parse_anml(
      env_,
      "type Obj;\ninstance Obj oa, ob;\n"
      "fluent boolean h(Obj o);\nfluent boolean q := false;\n"
      "[start] { h(oa) := false; h(ob) := false; };\n"
      "action r1() { duration := 1; [start] not h(oa); [end] q := true; };\n"
      "action w2() { duration := 1; [end] h(ob) := true; };\n"
      "action w3() { duration := 1; [start] h(ob); [end] h(oa) := true; };\n"
      "[end] q and h(oa);\n");
  env_.configuration().set_value("tsimple-heuristic", "blind");
  tsimple::TSimplePlanner planner(env_, problem_, 0, nullptr);
  // Finds the ground action by name and throws if there is none, so a misspelt name ends the test
  // at once.
  auto action = [&](const std::string& name) -> ClassicalAction& {
    for (auto& a : const_cast<std::vector<ClassicalAction>&>(planner.actions()))
      if (a.action()->name() == name) return a;
    throw std::logic_error(name);
  };
  std::vector<std::unique_ptr<tsimple::SearchState>> path;
  path.emplace_back(planner.initial_state());
  for (const char* name : {"r1", "w2", "w3"}) {
    // An evaluator is tied to one state, so each step needs a new one for the state it starts
    // from.
    ExpressionEvaluator evaluator(env_, planner.interpretation(), *path.back());
    path.emplace_back(
        planner.apply(action(name), path.back().get(), evaluator));
    ASSERT_NE(path.back(), nullptr) << name;
  }
  auto plan = planner.build_plan(*path.back());
  auto steps = plan->ordered_steps();
  ASSERT_EQ(steps.size(), 3u);
  // w3 writes h(oa), which r1 read as false, so r1 must come first; w3 also reads h(ob), which w2
  // makes true. w2 itself touches nothing that r1 uses, so it has no predecessor, although it was
  // applied second.
  EXPECT_EQ(plan->predecessors(steps[2]).count(steps[0]), 1u);
  EXPECT_EQ(plan->predecessors(steps[2]).count(steps[1]), 1u);
  EXPECT_TRUE(plan->predecessors(steps[1]).empty());
  EXPECT_TRUE(GroundChecker(problem_).valid(*plan));
}

// Builds the problem through the model factory, so the duration reaches the planner as an equality
// and not as an assignment.
TEST_F(TSimpleTest, DurationsStatedAsEqualitiesAreEvaluatedInTheStartState) {
  // The front end for PDDL keeps (= ?duration e) as an equality.
  auto& f = env_.expression_factory();
  auto& mf = *env_.model_factory();
  auto d = mf.make_fluent("d", mf.make_integer_type(), {}, {});
  auto done = mf.make_fluent("done", mf.make_boolean_type(), {}, {});
  Node* dr = f.make_fluent_reference(d, {});
  Node* doner = f.make_fluent_reference(done, {});
  auto at = [&](Node* t, Node* e) {
    return f.make_temporal_expression(f.make_point_interval(t), e);
  };
  auto act =
      mf.make_action("work", {}, false, {},
                     {f.make_equals(f.make_duration_anchor(), dr),
                      at(f.make_end_anchor(),
                         f.make_assign(doner, f.make_boolean_constant(true)))},
                     {});
  // d starts at 7 and no action changes it, so the single step must last exactly 7.
  auto problem = mf.make_problem_instance(
      {act}, {d, done}, {}, {}, {},
      {f.make_assign(dr, f.make_integer_constant(7)),
       f.make_assign(doner, f.make_boolean_constant(false)),
       at(f.make_end_anchor(), doner)},
      {}, {});
  env_.configuration().set_value("tsimple-heuristic", "hff");
  auto plan = std::dynamic_pointer_cast<POTPlan>(
      tsimple::TSimplePlanner(env_, problem, 0, nullptr).solve());
  ASSERT_NE(plan, nullptr);
  ASSERT_EQ(plan->size(), 1u);
  EXPECT_EQ(plan->ordered_steps()[0]->duration, rational(7));
}

// The last two entries are refused because a custom heuristic is given, so they pass one, while
// the first three are refused without it.
TEST_F(TSimpleTest, UnsupportedProblemsAreRefusedWithTheirMessages) {
  auto constant = [](const SearchState*, const Interpretation&) { return 1.0; };
  struct Case {
    std::string text;
    bool custom;
    std::string message;
  } cases[] = {
      {"fluent integer x := 0;\nprocess p() { [all] x := 1; };\n[end] x == 1;",
       false, "InternalError: Processes are not supported!"},
      {"fluent float x := 0.0;\naction a() { duration := 1; [end] x := #t; };\n"
       "[end] x > 1;",
       false, "InternalError: Continuous change is not supported!"},
      {"fluent integer x := 0;\n[5] x := 1;\n[end] x == 1;", false,
       "InternalError: Search planner does not support TILs!"},
      {"type T;\ninstance T t1;\nfluent set(T) s;\n[end] true;", true,
       "InternalError: Custom heuristic is not supported in problems with "
       "sets!"},
      {"type T with { fluent boolean b; };\n[end] true;", true,
       "InternalError: Custom heuristic is not supported in non-flat "
       "problems!"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure(c.text, c.custom ? HeuristicCallback(constant) : nullptr),
              c.message)
        << c.text;
  // Set after the loop, so that the cases above run with the default heuristic.
  env_.configuration().set_value("tsimple-heuristic", "nonsense");
  EXPECT_EQ(failure("[end] true;"),
            "InternalError: Heuristic not implemented!");
}

TEST_F(TSimpleTest, CustomHeuristicsSteerTheSearchAndMarkDeadEnds) {
  std::string text = read_file(VESKO_TEST_DATA "/search/chain.anml");
  problem_ = parse_anml(env_, text);
  int calls = 0;
  Node* c_ref = nullptr;
  // Built only for its interpretation, which is searched for the reference to fluent c; it is
  // never solved.
  tsimple::TSimplePlanner blind(env_, problem_, 0, nullptr);
  for (auto& [ref, slot] : blind.interpretation())
    if (env_.expression_factory().get_fluent_from_reference(ref)->name() == "c")
      c_ref = ref;
  ASSERT_NE(c_ref, nullptr);
  Node* t = env_.expression_factory().make_boolean_constant(true);
  auto unmet = [&](const SearchState* s, const Interpretation& i) {
    ++calls;
    // Compares node addresses, which works because equal constants are the same node in the
    // environment. States where c holds get 0 and the rest 1, which draws the search towards c.
    return s->value(i, c_ref) == t ? 0.0 : 1.0;
  };
  auto plan = tsimple::TSimplePlanner(env_, problem_, 0, unmet).solve();
  ASSERT_NE(plan, nullptr);
  EXPECT_GT(calls, 0);
  EXPECT_TRUE(GroundChecker(problem_).valid(dynamic_cast<POTPlan&>(*plan)));
  // A negative estimate marks a dead end. Here every state gets one, so the search must give up on
  // a problem that the previous solve has shown to be solvable.
  auto dead = [](const SearchState*, const Interpretation&) { return -1.0; };
  EXPECT_EQ(tsimple::TSimplePlanner(env_, problem_, 0, dead).solve(), nullptr);
}

// Every node the search evaluates carries the number of goals that hold in
// it: goals its action made true or false, and goals that no one slot's
// value decides.
TEST_F(TSimpleTest, NodesCountTheGoalsThatHoldInThem) {
  // go, back, go is a plan: the first go sets n to 1, back makes visited(r1) true but visited(r2)
  // false again, and the second go restores visited(r2) and brings n to 2. The count of goals that
  // hold therefore has to fall as well as rise.
  const std::string rooms =
      "type Room;\n"
      "instance Room r1, r2;\n"
      "fluent Room at;\n"
      "fluent boolean visited(Room r);\n"
      "fluent integer [0, 5] n;\n"
      "[start] { at := r1; visited(r1) := false; visited(r2) := false;\n"
      "  n := 0; };\n"
      "action go() { duration := 1; [start] at == r1; [end] at := r2;\n"
      "  [end] visited(r2) := true; [end] n := n + 1; };\n"
      "action back() { duration := 1; [start] at == r2; [end] at := r1;\n"
      "  [end] visited(r1) := true; [end] visited(r2) := false; };\n"
      "[end] visited(r1);\n"
      "[end] visited(r2);\n"
      "[end] at == r2;\n"
      "[end] n >= 2;\n";
  for (const std::string& text : {rooms, kSolvable[1].text, kSolvable[2].text}) {
    problem_ = parse_anml(env_, text);
    // The callback needs the planner's goals, but is itself an argument to its constructor. It
    // captures this pointer by reference, and the pointer is filled in before solve() starts
    // evaluating states.
    const tsimple::TSimplePlanner* planner = nullptr;
    int nodes = 0;
    auto count = [&](const SearchState* s, const Interpretation& i) {
      ExpressionEvaluator evaluator(env_, i, *s);
      unsigned long holding = 0;
      for (Node* g : planner->goals())
        if (env_.expression_factory().get_boolean_constant(evaluator(g)))
          ++holding;
      // Recounts the goals from scratch and compares with the number stored in the node. The cast
      // holds because the states handed to the callback are the planner's own.
      EXPECT_EQ(static_cast<const tsimple::SearchState*>(s)->achieved_goals(),
                holding);
      ++nodes;
      return 1.0;
    };
    tsimple::TSimplePlanner search(env_, problem_, 0, count);
    planner = &search;
    EXPECT_NE(search.solve(), nullptr);
    EXPECT_GT(nodes, 3);
  }
}

TEST_F(TSimpleTest, SimulatedEffectsGiveOneValuePerTarget) {
  auto& f = env_.expression_factory();
  auto& mf = *env_.model_factory();
  auto b = mf.make_boolean_type();
  auto x = mf.make_fluent("x", b, {}, {});
  auto y = mf.make_fluent("y", b, {}, {});
  Node* xr = f.make_fluent_reference(x, {});
  Node* yr = f.make_fluent_reference(y, {});
  Node* t = f.make_boolean_constant(true);
  Node* fl = f.make_boolean_constant(false);
  int calls = 0;
  // Makes an effect on x and y at the action's end that returns the given list. The list is
  // captured by copy because the callback outlives this call, the counter by reference so that
  // calls are counted across it.
  auto effect = [&](std::vector<Node*> values) {
    return std::make_shared<model::SimulatedEffectImpl>(
        model::SimulatedEffectImpl{
            f.make_point_interval(f.make_end_anchor()),
            {xr, yr},
            [&calls, values](const SearchState*, const Interpretation&,
                             const std::vector<Node*>&) {
              ++calls;
              return values;
            }});
  };
  // x and y start false and must both be true at the end, so one step of sim is enough when its
  // first two values are true.
  auto solve = [&](std::vector<Node*> values) {
    auto act = mf.make_action(
        "sim", {}, false, {},
        {f.make_assign(f.make_duration_anchor(), f.make_integer_constant(1))},
        {effect(values)});
    auto problem = mf.make_problem_instance(
        {act}, {x, y}, {}, {}, {},
        {f.make_assign(xr, fl), f.make_assign(yr, fl),
         f.make_temporal_expression(f.make_point_interval(f.make_end_anchor()),
                                    f.make_and(xr, yr))},
        {}, {});
    env_.configuration().set_value("tsimple-heuristic", "blind");
    return tsimple::TSimplePlanner(env_, problem, 0, nullptr).solve();
  };
  // Three values for two targets are accepted, and the first two are the ones used: were the
  // trailing false given to y, the goal could not be met.
  auto plan = solve({t, t, fl});
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->size(), 1u);
  EXPECT_GT(calls, 0);
  try {
    // Too few values must raise an error that names the action and both counts. If no exception
    // comes, the next line records the failure.
    solve({t});
    ADD_FAILURE() << "no error";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(),
                 "InternalError: A simulated effect of action sim returned 1 "
                 "values for 2 fluents");
  }
}

TEST_F(TSimpleTest, IwStopsOnceAWidthPrunedNothing) {
  std::ostringstream log;
  // The log's stream and level are static and outlive this test. They are put back before log goes
  // out of scope, or later messages would go to a destroyed stream.
  std::ostream* old_stream = Log::stream_;
  int old_level = Log::reporting_level_;
  Log::stream_ = &log;
  Log::reporting_level_ = INFO;
  // Unsolvable, with far more ground fluents than widths worth trying; width
  // 1 drops no successor, so no wider search can find more.
  std::string text =
      "fluent boolean c := false;\nfluent boolean a := false;\n"
      "action make_a() { duration := 1; [start] not a; [end] a := true; };\n";
  // These twelve fluents are not touched by the action; together with a and c they make 14 ground
  // fluents.
  for (int k = 0; k < 12; ++k)
    text += "fluent boolean f" + std::to_string(k) + " := false;\n";
  text += "[end] c;\n";
  // Applying make_a makes a true for the first time, so width 1 keeps that state, and from there
  // nothing applies.
  EXPECT_EQ(run(text, "blind", true), nullptr);
  Log::stream_ = old_stream;
  Log::reporting_level_ = old_level;
  std::string out = log.str();
  EXPECT_NE(out.find("Start IW(1)"), std::string::npos);
  EXPECT_EQ(out.find("Start IW(2)"), std::string::npos) << out;
}

// Going round the rooms revisits values each slot has held, so width 1
// finds nothing; IW then searches width 2, and its plan is that of a
// planner built for width 2.
TEST_F(TSimpleTest, IwSearchesTheNextWidthAsAFreshPlannerWould) {
  // At width 1 the plan breaks at its fourth step: after go12, go23 and go31, a second go12 only
  // sets at := r2 and visited(r2) := true, both seen after the first step. At width 2 the pair of
  // at == r2 with visited(r1) true is new, so the state is kept.
  const Solvable& rooms = kSolvable[std::size(kSolvable) - 1];
  for (const char* h : kHeuristics) {
    std::ostringstream log;
    std::ostream* old_stream = Log::stream_;
    int old_level = Log::reporting_level_;
    Log::stream_ = &log;
    Log::reporting_level_ = INFO;
    auto plan = run(rooms.text, h, true);
    // Restored before the assertions, because a failing ASSERT leaves the function at once.
    Log::stream_ = old_stream;
    Log::reporting_level_ = old_level;
    ASSERT_NE(plan, nullptr) << h;
    EXPECT_NE(log.str().find("Start IW(2)"), std::string::npos) << h;
    EXPECT_TRUE(GroundChecker(problem_).valid(*plan)) << h;
    tsimple::TSimplePlanner fresh(env_, parse_anml(env_, rooms.text), 2,
                                  nullptr);
    auto expected = std::dynamic_pointer_cast<POTPlan>(fresh.solve());
    ASSERT_NE(expected, nullptr) << h;
    std::ostringstream got, want;
    // Plans are compared by their printed text, since the two come from separately parsed problems
    // and share no steps.
    plan->print(got);
    expected->print(want);
    EXPECT_EQ(got.str(), want.str()) << h;
  }
}

// What planners share is of one problem: a planner of another problem
// given it plans as one on its own, with every heuristic.
TEST_F(TSimpleTest, PlannersSharingWhatTheyMakePlanAsFreshOnes) {
  for (const char* h : kHeuristics) {
    env_.configuration().set_value("tsimple-heuristic", h);
    // One store for each heuristic, handed on through all the problems in turn, so that anything
    // left over from the previous problem would show up as a difference.
    tsimple::TSimplePlanner::Shared shared;
    for (const auto& c : kSolvable) {
      auto problem = parse_anml(env_, c.text);
      tsimple::TSimplePlanner with(env_, problem, 1, nullptr, &shared);
      tsimple::TSimplePlanner fresh(env_, problem, 1, nullptr);
      auto got = std::dynamic_pointer_cast<POTPlan>(with.solve());
      auto want = std::dynamic_pointer_cast<POTPlan>(fresh.solve());
      // Width 1 may find no plan, as with the rooms; the two planners must then agree on that as
      // well.
      ASSERT_EQ(got == nullptr, want == nullptr) << c.name << " " << h;
      if (got == nullptr) continue;
      std::ostringstream a, b;
      got->print(a);
      want->print(b);
      EXPECT_EQ(a.str(), b.str()) << c.name << " " << h;
      // Equal counts show that sharing left the search itself unchanged, not just its result.
      EXPECT_EQ(with.expansions(), fresh.expansions()) << c.name << " " << h;
    }
  }
}

// Width 2's pair table against a set of pairs, one pair at a time and an
// atom with several, with the dense rows ending inside the atoms drawn, so
// pairs fall on both sides of the limit, and rows met out of order.
TEST(AtomPairsTest, AnswersAsASetOfUnorderedPairsOnBothSidesOfTheDenseLimit) {
  // With atoms 0 to 80, limit 0 gives no dense rows, 40 cuts through the range, and 65536 lies
  // above even the far atom 60000. The limit also serves as the seed.
  for (std::uint32_t limit : {0u, 1u, 40u, 1u << 16}) {
    AtomPairs pairs(limit);
    std::set<std::pair<std::uint32_t, std::uint32_t>> oracle;
    std::mt19937 random(limit);
    std::uniform_int_distribution<std::uint32_t> atom(0, 80);
    // The second round starts after clear(), so a pair that survived clearing would be reported as
    // known while the set calls it new.
    for (int round = 0; round < 2; ++round) {
      for (int k = 0; k < 20000; ++k) {
        std::uint32_t a = atom(random), b = atom(random);
        if (a == b) continue;
        // minmax puts the smaller atom first, so (7, 3) and (3, 7) are one entry. The 81 atoms
        // form only 81 * 80 / 2 = 3240 pairs, so 20000 draws yield many repeats as well as new
        // pairs.
        const bool fresh = oracle.insert(std::minmax(a, b)).second;
        ASSERT_EQ(pairs.insert(a, b), fresh) << limit << " " << a << " " << b;
      }
      // An atom with a list of others, lower and higher.
      for (int k = 0; k < 2000; ++k) {
        const std::uint32_t a = atom(random);
        std::vector<std::uint32_t> others;
        bool fresh = false;
        // List lengths run from 0 to 6. An empty list must report nothing new, and the same atom
        // may occur twice in a list.
        for (int n = k % 7; n > 0; --n) {
          const std::uint32_t b = atom(random);
          if (b == a) continue;
          others.push_back(b);
          // The insertion stands to the left of ||, so it runs even when an earlier pair was
          // already new; the other way round, the set would miss pairs.
          fresh = oracle.insert(std::minmax(a, b)).second || fresh;
        }
        ASSERT_EQ(pairs.insert_all(a, others.data(), others.size()), fresh)
            << limit << " " << a;
      }
      // A far atom lands in a later block of the dense rows.
      EXPECT_EQ(pairs.insert(3, 60000), oracle.insert({3, 60000}).second);
      // The same pair with its atoms swapped must already be known.
      EXPECT_FALSE(pairs.insert(60000, 3));
      pairs.clear();
      oracle.clear();
    }
  }
}

}  // namespace
}  // namespace vesko::testing
