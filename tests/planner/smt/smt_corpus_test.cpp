// The SMT-based planner on the shared temporal PDDL domains: the smallest
// instance of each domain, planned through the C interface, its plan
// printed with exact times, read back and validated; and one horizon's
// assertions judged by z3 against the engine's answer and model.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/environment.h"
#include "planner/model/expression_simplifier.h"
#include "planner/parsers/pddlparser.h"
#include "planner/smt/dravik.h"
#include "planner/smt/smt.h"
#include "tests/planner/smt/engine_oracle.h"
#include "vesko/api/vesko"

namespace vesko {
namespace {

namespace fs = std::filesystem;

// The macro must expand to a string literal, since it is joined with "/pddl" at compile time.
const fs::path kData = VESKO_SHARED_DATA "/pddl";

// The domains whose smallest instance is planned in seconds; the others run
// under the label "long" (VESKO_SMT_CORPUS=all).
const std::set<std::string> kFast = {
    "match-cellar-temporal",
    "satellite-time",
    "satellite-time-simple",
};

struct Instance {
  std::string domain_name, domain, problem;
};

// Gives one entry per domain folder, sorted by path because directory iteration has no specified
// order. A folder without an instance file is left out.
std::vector<Instance> smallest_instances() {
  std::vector<Instance> out;
  std::vector<fs::path> domains;
  for (const auto& d : fs::directory_iterator(kData))
    if (d.is_directory()) domains.push_back(d.path());
  std::sort(domains.begin(), domains.end());
  for (const auto& d : domains) {
    fs::path best;
    for (const auto& f : fs::directory_iterator(d)) {
      std::string name = f.path().filename().string();
      if (name.rfind("instance-", 0) != 0) continue;
      // Size in bytes stands for difficulty. The comparison is strict, so of two files of equal
      // size the one met first stays.
      if (best.empty() || fs::file_size(f.path()) < fs::file_size(best))
        best = f.path();
    }
    if (!best.empty())
      out.push_back(
          {d.filename().string(), (d / "domain.pddl").string(), best.string()});
  }
  return out;
}

std::string last_error() {
  const char* text = vesko_get_last_error_message();
  return text == nullptr ? "" : text;
}

TEST(SmtCorpus, SmallestInstancesValidate) {
  // Just the presence of the variable is tested, so any value switches the full corpus on.
  bool all = std::getenv("VESKO_SMT_CORPUS") != nullptr;
  int planned = 0;
  for (const auto& i : smallest_instances()) {
    if (!all && kFast.count(i.domain_name) == 0) continue;
    SCOPED_TRACE(i.problem);
    vesko_env env = vesko_env_new();
    // Times must print as exact fractions: a rounded time could make the plan that is read back
    // miss a constraint that the planned one meets.
    ASSERT_EQ(vesko_env_set_boolean_option(env, "rational-precision", 1), 0);
    vesko_problem p =
        vesko_parse_pddl(env, i.domain.c_str(), i.problem.c_str());
    ASSERT_NE(p.repr, nullptr) << last_error();
    // Clears what parsing may have left, so that a message shown after a failed planning call
    // belongs to that call.
    vesko_reset_error_message();
    vesko_ttplan plan = vesko_do_smt_planning(p, 100);
    ASSERT_NE(plan.repr, nullptr) << last_error();
    char* text = vesko_ttplan_get_string(plan);
    std::string path = ::testing::TempDir() + "smt_corpus_plan.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is parsed below.
    std::ofstream(path) << text;
    free(text);
    vesko_ttplan back = vesko_parse_ttplan(p, path.c_str());
    ASSERT_NE(back.repr, nullptr) << last_error();
    EXPECT_EQ(vesko_ttplan_validate(p, back), 1);
    std::remove(path.c_str());
    // Handles go in the reverse order of their creation: both plans before the problem, and the
    // environment last.
    vesko_ttplan_destroy(back);
    vesko_ttplan_destroy(plan);
    vesko_problem_destroy(p);
    vesko_env_destroy(env);
    ++planned;
  }
  // Without this check a data folder with no matching domain would pass without planning anything.
  EXPECT_GT(planned, 0);
}

TEST(SmtCorpus, HorizonsAgreeWithZ3) {
  if (!smt::testing::have_z3()) GTEST_SKIP() << "z3 is not installed";
  fs::path dir = kData / "satellite-time-simple";
  Environment env;
  std::ifstream domain(dir / "domain.pddl"), problem(dir / "instance-1.pddl");
  std::stringstream text;
  text << domain.rdbuf() << "\n" << problem.rdbuf();
  std::istringstream in(text.str());
  // Formatted character reads skip whitespace by default, which would run neighbouring tokens
  // together.
  in.unsetf(std::ios::skipws);
  auto p = PddlParser(env).parse(in);
  SmtPlanner planner(env, p);
  model::ExpressionSimplifier simplifier(env);
  int sat = 0, unsat = 0;
  // Goes up until the first satisfiable horizon. Each horizon gets a new engine, while the planner
  // and its factory are shared by all of them.
  for (unsigned long h = 2; h < 40 && sat == 0; ++h) {
    auto drvk =
        std::make_shared<smt::DrvkSolver>(env, planner.factory(), false);
    // A second handle on the same object: encode takes the base type, and `drvk` is kept because
    // engine() is needed later.
    std::shared_ptr<smt::SmtSolver> solver = drvk;
    planner.encode(h, solver, simplifier, false);
    smt::SmtResult answer = solver->solve();
    // UNKNOWN has to stop the test here, as the comparison below would otherwise count it as
    // "unsat".
    ASSERT_NE(answer, smt::UNKNOWN) << h;
    drvk_env engine = drvk->engine();
    std::size_t count = 0;
    drvk_term* asserted = drvk_get_asserted_formulas(engine, &count);
    ASSERT_NE(asserted, nullptr);
    // The returned array belongs to the caller; its terms are copied out before it is freed.
    std::vector<drvk_term> formulas(asserted, asserted + count);
    drvk_free(asserted);
    // Neither an empty answer, when z3 cannot be run, nor a timeout equals "sat" or "unsat", so
    // both fail the check.
    EXPECT_EQ(smt::testing::z3_answer(smt::testing::script(engine, formulas)),
              answer == smt::SAT ? "sat" : "unsat")
        << "horizon " << h;
    if (answer == smt::UNSAT) {
      ++unsat;
      continue;
    }
    ++sat;
    // The engine's model, every constant fixed, satisfies the assertions.
    drvk_model_iterator it = drvk_create_model_iterator(engine);
    ASSERT_NE(it.repr, nullptr);
    drvk_term t, value;
    while (drvk_model_iterator_next(it, &t, &value) == 0) {
      // Boolean constants are tied to their value by an equivalence, all others by an equality.
      // Added to the assertions, these leave z3 a single candidate to check, and a wrong model
      // value turns its answer to "unsat".
      bool boolean = drvk_is_bool_type(engine, drvk_term_get_type(t)) == 1;
      formulas.push_back(boolean ? drvk_make_iff(engine, t, value)
                                 : drvk_make_equal(engine, t, value));
    }
    drvk_destroy_model_iterator(it);
    EXPECT_EQ(smt::testing::z3_answer(smt::testing::script(engine, formulas)),
              "sat")
        << "the model of horizon " << h;
  }
  EXPECT_EQ(sat, 1);
  // At least one horizon must be refuted, so that both verdicts have been compared with z3.
  EXPECT_GT(unsat, 0);
}

}  // namespace
}  // namespace vesko
