// Deeply nested problem text through the C interface: what the readers take
// is grounded, planned, validated and written without exhausting the call
// stack. The work runs on a thread with a small stack, so that a stage that
// recursed once per level of nesting would overflow it at these depths.

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

namespace fs = std::filesystem;

// Runs `work` on a thread whose stack is `bytes` long.
void on_small_stack(std::size_t bytes, std::function<void()> work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto run = [](void* w) -> void* {
    (*static_cast<std::function<void()>*>(w))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// "(a and (a and ... a))", `depth` conjunctions deep.
std::string nested(int depth, const std::string& a) {
  std::string s;
  for (int k = 0; k < depth; ++k) s += "(" + a + " and ";
  s += a;
  s.append(depth, ')');
  return s;
}

class DeepNesting : public ApiTest {
 protected:
  ~DeepNesting() override { fs::remove(path_); }

  // A problem whose action condition and goal are `depth` levels deep.
  vesko_problem read(int depth) {
    std::ofstream(path_) << "type R;\n"
                            "instance R r1, r2;\n"
                            "fluent boolean p(R r);\n"
                            "fluent boolean q(R r);\n"
                            "[start] p(r1) := true;\n"
                            "[start] p(r2) := true;\n"
                            "[start] q(r1) := false;\n"
                            "[start] q(r2) := false;\n"
                            "action go(R r) {\n"
                            "  duration := 1;\n"
                            "  [start] "
                         << nested(depth, "p(r)")
                         << ";\n"
                            "  [end] q(r) := true;\n"
                            "};\n"
                            "[end] "
                         << nested(depth, "q(r1)") << ";\n";
    return keep(vesko_parse_anml(env, path_.c_str()), vesko_problem_destroy);
  }

  // 1 when the planner's plan is valid.
  int valid(vesko_problem p, vesko_ttplan plan) {
    if (vesko_ttplan_is_error(plan)) return -2;
    keep(plan, vesko_ttplan_destroy);
    return vesko_ttplan_validate(p, plan);
  }
  int valid(vesko_problem p, vesko_potplan plan) {
    if (vesko_potplan_is_error(plan)) return -2;
    keep(plan, vesko_potplan_destroy);
    return valid(p, vesko_ttplan_from_potplan(plan));
  }

  const std::string path_ =
      (fs::temp_directory_path() /
       ("deep_nesting_" + std::to_string(getpid()) + ".anml"))
          .string();
};

TEST_F(DeepNesting, EveryStageTakesWhatTheReaderTakes) {
  on_small_stack(1 << 20, [&] {
    vesko_problem p = read(30000);
    ASSERT_FALSE(vesko_problem_is_error(p)) << last_error();
    EXPECT_EQ(valid(p, vesko_do_ftp_planning(p)), 1) << last_error();
    EXPECT_EQ(valid(p, vesko_do_tsimple_planning(p)), 1) << last_error();
    EXPECT_EQ(valid(p, vesko_do_iw_planning(p)), 1) << last_error();
    vesko_problem g = vesko_problem_ground(p, 1, 1);
    EXPECT_FALSE(vesko_problem_is_error(g)) << last_error();
    keep(g, vesko_problem_destroy);
    const std::string pddl = take(vesko_problem_get_pddl(p));
    EXPECT_NE(pddl.find("(and(p ?"), std::string::npos) << pddl.substr(0, 400);
    const std::string ltl = take(vesko_problem_get_ltl(p));
    EXPECT_NE(ltl.find("LTLSPEC"), std::string::npos) << last_error();
  });
}

// The search's compiled tests and dense layers stop at 2000 levels and
// leave deeper conjunctions to the evaluator: the plans on either side of
// that depth are found and valid.
TEST_F(DeepNesting, StateSpaceSearchAcrossItsCompiledDepth) {
  for (int depth : {1998, 1999, 2000, 2001, 2002}) {
    vesko_problem p = read(depth);
    ASSERT_FALSE(vesko_problem_is_error(p)) << last_error();
    EXPECT_EQ(valid(p, vesko_do_tsimple_planning(p)), 1) << depth;
    EXPECT_EQ(valid(p, vesko_do_iw_planning(p)), 1) << depth;
    EXPECT_EQ(valid(p, vesko_do_ftp_planning(p)), 1) << depth;
  }
}

}  // namespace
}  // namespace vesko::api::testing
