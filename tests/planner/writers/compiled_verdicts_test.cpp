// A plan's verdict on a problem equals its forward-mapped plan's verdict on
// the compiled problem, for the compilers that remove quantifiers, empty
// conditions and uncertain point orders. Each table holds valid and invalid
// plans, so agreement is not vacuous.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/compilers/empty_conditions_compiler.h"
#include "planner/compilers/forall_compiler.h"
#include "planner/compilers/partial_order_compiler.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/problem_instance.h"
#include "planner/parsers/anmlparser.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/plans/ttp_parser.h"
#include "planner/writers/tt_validation.h"

namespace vesko::testing {
namespace {

using Problem = std::shared_ptr<model::ProblemInstanceImpl>;
using Make = std::function<std::shared_ptr<model::BasicTransformer>(Problem)>;

// One compiler with one problem and several plans. The plans are written against the uncompiled
// problem, and the verdict beside each must come out on both sides of the compilation.
struct Fixture {
  const char* name;
  Make make;
  const char* problem;
  std::vector<std::pair<const char*, bool>> plans;  // text, verdict
};

// Wraps the constructor of C in a Make, so fixtures can name a compiler by type alone. C must be
// constructible from just the problem.
template <class C>
Make make() {
  return [](Problem p) { return std::make_shared<C>(p); };
}

TEST(CompiledVerdicts, EqualBeforeAndAfterCompiling) {
  // Durations pick the compiled variant. In the second fixture [start + 2, end] is empty at
  // duration 1.5, so a spoiled p does no harm, while at 3 it covers 2 to 3 and fails. In the
  // third, start + 2 and end - 1 fall at 2 and 3 for duration 4, at 2 and 1 for duration 2, and
  // together at 2 for duration 3.
  const Fixture fixtures[] = {
      {"forall",
       make<model::ForallCompiler>(),
       "type Room;\ninstance Room a, b;\n"
       "fluent boolean clean(Room r);\n"
       "[start] { clean(a) := false; clean(b) := false; };\n"
       "action wipe(Room r) { duration := 1; [end] clean(r) := true; };\n"
       "action check() { duration := 1;"
       " [start] forall(Room r) { clean(r); }; };\n"
       "[end] forall(Room r) { clean(r); };\n",
       {{"0: wipe(a) [1]\n0: wipe(b) [1]\n", true},
        {"0: wipe(a) [1]\n", false},
        {"0: wipe(a) [1]\n0: wipe(b) [1]\n1.5: check() [1]\n", true},
        {"0: wipe(a) [1]\n1.5: check() [1]\n2: wipe(b) [1]\n", false}}},
      {"empty conditions",
       make<model::EmptyConditionsCompiler>(),
       "fluent boolean p := true;\nfluent boolean done := false;\n"
       "action a() { duration >= 1; duration <= 4; [start + 2, end] p;"
       " [end] done := true; };\n"
       "action spoil() { duration := 1; [end] p := false; };\n"
       "[end] done;\n",
       {{"0: a() [1]\n", true},
        {"0: a() [3]\n", true},
        {"0: spoil() [1]\n0: a() [3]\n", false},
        {"0: spoil() [1]\n0: a() [1.5]\n", true},
        {"0: a() [5]\n", false}}},
      {"partial order",
       make<model::PartialOrderCompiler>(),
       "fluent boolean q := false;\nfluent boolean r := false;\n"
       "action a() { duration >= 1; duration <= 5; [start + 2] q := true;"
       " [end - 1] r := true; };\n"
       "action after() { duration := 1; [start] q and r; };\n"
       "[end] q and r;\n",
       {{"0: a() [4]\n", true},
        {"0: a() [2]\n", true},
        {"0: a() [3]\n", true},
        {"0: a() [6]\n", false},
        {"0: a() [4]\n2.5: after() [1]\n", false},
        {"0: a() [4]\n3.5: after() [1]\n", true}}},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    Environment env;
    std::istringstream in(f.problem);
    Problem original = AnmlParser(env).parse(in);
    // The same compiler object yields the problem and later maps the plans, so mapped steps refer
    // to the actions of that very output.
    auto compiler = f.make(original);
    Problem compiled = compiler->output_problem();
    TTValidator before(env, original), after(env, compiled);
    for (const auto& [text, verdict] : f.plans) {
      std::istringstream plan_text(text);
      // Plan text names the original actions, so it is parsed against the original problem and
      // reaches the compiled one only through map_forward.
      auto plan = TTPParser(env, original).parse(plan_text);
      EXPECT_EQ(before.check_validity(plan), verdict) << text;
      // A duration that no variant admits is refused by the mapping itself.
      bool compiled_verdict = false;
      // When the mapping throws, compiled_verdict stays false. That agrees with a plan expected to
      // be invalid, such as a() [5] against an upper bound of 4, and fails the test for a plan
      // expected to be valid.
      try {
        compiled_verdict = after.check_validity(compiler->map_forward(plan));
      } catch (const InternalError& e) {
        EXPECT_FALSE(verdict) << text << e.what();
      }
      EXPECT_EQ(compiled_verdict, verdict) << text;
    }
  }
}

}  // namespace
}  // namespace vesko::testing
