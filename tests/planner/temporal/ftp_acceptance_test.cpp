// The ftp planner end to end through the C interface: the temporal PDDL
// corpus with the default options and with each option set, every plan
// replayed by the validator, and bad input refused with a message.
//
// Each corpus instance runs in a child process with a time and a memory
// limit, so an instance that runs away fails alone. By default the first
// two instances of each domain are planned; with
// VESKO_FTP_CORPUS=all in the environment (the CTest label "long") all of
// them are.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/planner/temporal/child_output.h"
#include "vesko/api/vesko"

namespace vesko::tp::testing {
namespace {

namespace fs = std::filesystem;

std::string last_error() {
  const char* text = vesko_get_last_error_message();
  return text == nullptr ? "" : text;
}

struct Instance {
  std::string domain_name, domain, problem;
  int number;
};

// The corpus in domain order, each domain's instances by number.
std::vector<Instance> corpus(int per_domain) {
  std::vector<Instance> out;
  std::vector<fs::path> domains;
  for (const auto& d : fs::directory_iterator(VESKO_SHARED_DATA "/pddl"))
    if (d.is_directory()) domains.push_back(d.path());
  std::sort(domains.begin(), domains.end());
  for (const auto& d : domains) {
    std::vector<Instance> mine;
    for (const auto& f : fs::directory_iterator(d)) {
      std::string name = f.path().filename().string();
      std::smatch m;
      if (!std::regex_match(name, m, std::regex("instance-([0-9]+)\\.pddl")))
        continue;
      mine.push_back({d.filename().string(), (d / "domain.pddl").string(),
                      f.path().string(), std::stoi(m[1])});
    }
    std::sort(mine.begin(), mine.end(),
              [](const Instance& a, const Instance& b) {
                return a.number < b.number;
              });
    if (per_domain > 0 && static_cast<int>(mine.size()) > per_domain)
      mine.resize(per_domain);
    out.insert(out.end(), mine.begin(), mine.end());
  }
  return out;
}

bool all_instances() {
  const char* v = std::getenv("VESKO_FTP_CORPUS");
  return v != nullptr && std::string(v) == "all";
}

// One environment per run, released with everything made from it.
class Session {
 public:
  Session() : env_(vesko_env_new()) {}
  ~Session() {
    if (plan_.repr != nullptr) vesko_ttplan_destroy(plan_);
    if (problem_.repr != nullptr) vesko_problem_destroy(problem_);
    vesko_env_destroy(env_);
  }
  vesko_env env() { return env_; }
  void option(const std::string& name, const std::string& value) {
    if (name == "ftp-heuristic") {
      std::vector<std::string> names;
      std::stringstream in(value);
      for (std::string n; std::getline(in, n, '+');) names.push_back(n);
      std::vector<const char*> texts;
      for (const auto& n : names) texts.push_back(n.c_str());
      ASSERT_EQ(
          vesko_env_set_vector_string_option(env_, name.c_str(), texts.data(),
                                             static_cast<int>(texts.size())),
          0);
    } else if (value == "true" || value == "false") {
      ASSERT_EQ(
          vesko_env_set_boolean_option(env_, name.c_str(), value == "true"), 0);
    } else {
      ASSERT_EQ(
          vesko_env_set_integer_option(env_, name.c_str(), std::stoi(value)),
          0);
    }
  }
  bool parse(const Instance& i) {
    problem_ = vesko_parse_pddl(env_, i.domain.c_str(), i.problem.c_str());
    return problem_.repr != nullptr;
  }
  bool parse_anml_text(const std::string& text) {
    std::string path = ::testing::TempDir() + "ftp_acceptance.anml";
    std::ofstream(path) << text;
    problem_ = vesko_parse_anml(env_, path.c_str());
    std::remove(path.c_str());
    return problem_.repr != nullptr;
  }
  // Plans; the seconds it took.
  double plan(double (*heuristic)(vesko_classical_state, vesko_interpretation,
                                  void*) = nullptr) {
    if (plan_.repr != nullptr) vesko_ttplan_destroy(plan_);
    vesko_reset_error_message();
    auto start = std::chrono::steady_clock::now();
    plan_ = heuristic == nullptr ? vesko_do_ftp_planning(problem_)
                                 : vesko_do_ftp_planning_with_custom_heuristic(
                                       problem_, heuristic, nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         start)
        .count();
  }
  bool found() const { return plan_.repr != nullptr; }
  int validate() { return vesko_ttplan_validate(problem_, plan_); }
  std::string text() {
    char* s = vesko_ttplan_get_string(plan_);
    std::string out = s == nullptr ? "" : s;
    free(s);
    return out;
  }

 private:
  vesko_env env_;
  vesko_problem problem_{nullptr};
  vesko_ttplan plan_{nullptr};
};

// What a child reports of one run: solved, seconds, validator verdict,
// then the error text (no plan) or the plan text (invalid plan) as the rest.
struct Outcome {
  bool found = false;
  double seconds = 0;
  int valid = 0;
  std::string text;
};

// The address space a child may take: a search that outgrows it gets no
// plan instead of crowding the machine. Sanitizer builds reserve far more
// than they use, so they run uncapped.
#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t kMemoryCap = 0;
#else
constexpr rlim_t kMemoryCap = rlim_t(4) << 30;
#endif

// Plans one instance in a child process that the time limit kills; the
// failure to report, if any, else the outcome.
std::string run_in_child(
    const Instance& i,
    const std::vector<std::pair<std::string, std::string>>& options,
    unsigned limit, Outcome& outcome) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(out[0]);
    alarm(limit);
    if (kMemoryCap != 0) {
      struct rlimit cap {
        kMemoryCap, kMemoryCap
      };
      setrlimit(RLIMIT_AS, &cap);
    }
    std::ostringstream report;
    // An exception must not carry the child back into the test's loop.
    try {
      Session run;
      for (const auto& [k, v] : options) run.option(k, v);
      if (!run.parse(i)) {
        report << "0 0 0 parse: " << last_error();
      } else {
        double seconds = run.plan();
        if (!run.found()) {
          report << "0 " << seconds << " 0 " << last_error();
        } else {
          int valid = run.validate();
          report << "1 " << seconds << " " << valid << " "
                 << (valid == 1 ? "" : run.text());
        }
      }
    } catch (...) {
      _exit(1);
    }
    std::string text = report.str();
    for (std::size_t at = 0; at < text.size();) {
      ssize_t n = write(out[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(out[1]);
    _exit(0);
  }
  close(out[1]);
  std::string text = vesko::testing::drain(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
    return "no plan within " + std::to_string(limit) + " s";
  if (WIFSIGNALED(status))
    return "the planner died of signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
    return "the planner stopped without an answer";
  std::istringstream in(text);
  int found = 0;
  in >> found >> outcome.seconds >> outcome.valid;
  outcome.found = found == 1;
  in.get();
  std::getline(in, outcome.text, '\0');
  return "";
}

using Names = std::set<std::pair<std::string, int>>;

// Plans every instance with the given options, each in a child process
// killed after the time limit. ftp solves only part of the corpus within a
// minute, so a run may reach the limit, or the memory cap, unless
// `required` names its instance; every plan must validate, and a search
// that ends must end with a plan, since every instance is solvable.
// Returns the number solved.
int solve_all(const std::vector<Instance>& instances,
              const std::vector<std::pair<std::string, std::string>>& options,
              unsigned limit, const Names& required = {}) {
  int solved = 0;
  for (const auto& i : instances) {
    SCOPED_TRACE(i.domain_name + " instance " + std::to_string(i.number));
    Outcome run;
    std::string failure = run_in_child(i, options, limit, run);
    bool may_fail = required.count({i.domain_name, i.number}) == 0;
    if (may_fail && failure == "no plan within " + std::to_string(limit) + " s")
      continue;
    if (!failure.empty()) {
      ADD_FAILURE() << failure;
      continue;
    }
    // "ftp-diamond" refuses to enumerate too many sets of actions, and a
    // search that outgrows the memory cap ends like one out of time.
    if (may_fail && !run.found &&
        (run.text.find(" sets of actions; bound their size") !=
             std::string::npos ||
         run.text == "std::bad_alloc"))
      continue;
    EXPECT_TRUE(run.found) << "no plan: " << run.text;
    EXPECT_LT(run.seconds, limit);
    if (run.found) {
      EXPECT_EQ(run.valid, 1) << run.text;
      ++solved;
    }
  }
  return solved;
}

// The instances the defaults solve in seconds.
TEST(FtpCorpus, DefaultOptionsSolveAndValidate) {
  const Names fast = {{"crew-planning-temporal", 1},
                      {"match-cellar-temporal", 1},
                      {"parking-temporal", 1},
                      {"parking-temporal", 2},
                      {"peg-solitaire-temporal", 1},
                      {"peg-solitaire-temporal", 2},
                      {"satellite-time", 1},
                      {"satellite-time", 2},
                      {"satellite-time-simple", 1},
                      {"satellite-time-simple", 2}};
  solve_all(corpus(all_instances() ? 0 : 2), {}, 60, fast);
}

// Each option set changes one setting of the defaults. No set solves
// match-cellar-2014 instance 1 (20 fuses) in 150 s, and without
// "simultaneity" and "weak-equality" the heuristics other than "hadd" reach
// the limit even on satellite-time-simple instance 1, so a set must solve
// some first instance, and only when it searches with "hadd".
TEST(FtpCorpus, EveryOptionSetPlansTheFirstInstances) {
  if (all_instances()) GTEST_SKIP() << "the default run covers this";
  const std::vector<std::vector<std::pair<std::string, std::string>>> sets = {
      {{"weak-equality", "true"}},
      {{"simultaneity", "true"}},
      {{"ftp-deordering", "true"}},
      {{"ftp-diamond", "1"}},
      {{"ftp-diamond", "2"}},
      {{"ftp-heuristic", "hff"}},
      {{"ftp-heuristic", "hmax"}},
      {{"ftp-heuristic", "hlandmarks"}},
      {{"ftp-heuristic", "hsize"}},
      {{"ftp-heuristic", "hadd+hff"}},
      {{"ftp-deordering-plan", "true"}},
  };
  for (const auto& options : sets) {
    std::string name;
    for (const auto& [k, v] : options) name += k + "=" + v + " ";
    SCOPED_TRACE(name);
    int solved = solve_all(corpus(1), options, 60);
    if (name.find("ftp-heuristic") == std::string::npos ||
        name.find("hadd") != std::string::npos) {
      EXPECT_GT(solved, 0);
    }
  }
}

double zero(vesko_classical_state, vesko_interpretation, void*) { return 0; }
double dead_end(vesko_classical_state, vesko_interpretation, void*) {
  return -1;
}

// Problems the planner refuses, each with its message; nothing crashes and
// nothing is planned.
TEST(FtpInput, UnsupportedProblemsAreRefusedWithTheirReason) {
  const struct {
    const char* what;
    std::string text;
    bool custom;
    const char* message;
  } cases[] = {
      {"non-flat with a custom heuristic",
       "type Robot with { fluent boolean busy; };\n"
       "instance Robot r;\n"
       "action go() { duration := 1; [end] r.busy := true; };\n"
       "[end] r.busy;\n",
       true,
       "InternalError: Custom heuristic is not supported in non-flat "
       "problems!"},
      {"a parameter without a finite domain",
       "fluent integer x := 0;\n"
       "action put(integer n) { duration := 1; [end] x := n; };\n"
       "[end] x == 3;\n",
       false, "InternalError: Not able to ground the problem!"},
      {"sets with a custom heuristic",
       "type T; instance T a;\n"
       "fluent set(T) s;\n"
       "fluent boolean done := false;\n"
       "action go() { duration := 1; [end] done := true; };\n"
       "[end] done;\n",
       true,
       "InternalError: Custom heuristic is not supported in problems "
       "with sets!"},
      {"continuous change",
       "fluent boolean d := false;\n"
       "action go() { duration := 1; [start] #t >= 0; [end] d := true; };\n"
       "[end] d;\n",
       false, "InternalError: Continuous change is not supported!"},
      {"a process",
       "fluent boolean d := false;\n"
       "process p() { [start] d := true; };\n"
       "[end] d;\n",
       false, "InternalError: Processes are not supported!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session run;
    ASSERT_TRUE(run.parse_anml_text(c.text)) << last_error();
    run.plan(c.custom ? zero : nullptr);
    EXPECT_FALSE(run.found());
    EXPECT_EQ(last_error(), c.message);
  }
}

TEST(FtpInput, BoundsThatAreNotConstantOffsetsAreErrors) {
  Session run;
  ASSERT_TRUE(run.parse_anml_text(
      "fluent boolean d := false;\n"
      "action go() { duration := 4; [start + (1 + 1)] d := true; };\n"
      "[end] d;\n"));
  run.plan();
  EXPECT_FALSE(run.found());
  EXPECT_EQ(last_error().rfind("InternalError: ", 0), 0u) << last_error();
}

// A duration read from a fluent: the instance whose value the problem
// leaves undefined cannot start; the other one makes the plan. The
// condition over the open interval makes a variant for duration 0.
TEST(FtpInput, DurationsReadFromFluents) {
  Session run;
  ASSERT_TRUE(run.parse_anml_text(
      "type T; instance T a, b;\n"
      "fluent integer len(T t);\n"
      "[start] len(a) := 3;\n"
      "fluent boolean ready := true;\n"
      "fluent boolean done := false;\n"
      "action go(T t) { duration := len(t); (start, end) ready;\n"
      "  [end] done := true; };\n"
      "[end] done;\n"))
      << last_error();
  run.plan();
  ASSERT_TRUE(run.found()) << last_error();
  EXPECT_EQ(run.validate(), 1) << run.text() << last_error();
  EXPECT_NE(run.text().find("go(a) [3]"), std::string::npos) << run.text();
}

// No plan is no error: the handle is null and no message is stored.
TEST(FtpInput, NoPlanLeavesNoMessage) {
  auto first = corpus(1);
  auto it = std::find_if(first.begin(), first.end(), [](const Instance& i) {
    return i.domain_name == "match-cellar-2014";
  });
  ASSERT_NE(it, first.end());
  {
    Session run;
    ASSERT_TRUE(run.parse(*it));
    run.plan(dead_end);
    EXPECT_FALSE(run.found());
    EXPECT_EQ(last_error(), "");
  }
  // Without a free hand no fuse can be mended.
  std::ifstream in(it->problem);
  std::stringstream s;
  s << in.rdbuf();
  std::string text =
      std::regex_replace(s.str(), std::regex("\\(handfree\\)"), "");
  ASSERT_NE(text, s.str());
  std::string path = ::testing::TempDir() + "ftp_unsolvable.pddl";
  std::ofstream(path) << text;
  Instance unsolvable = *it;
  unsolvable.problem = path;
  Session run;
  ASSERT_TRUE(run.parse(unsolvable)) << last_error();
  run.plan();
  std::remove(path.c_str());
  EXPECT_FALSE(run.found()) << run.text();
  EXPECT_EQ(last_error(), "");
}

// Planning again and again in one environment keeps working; the sanitizer
// build reports any leak.
TEST(FtpInput, RepeatedPlanningInOneEnvironment) {
  std::ifstream in(VESKO_TEST_DATA "/search/chain.anml");
  std::stringstream text;
  text << in.rdbuf();
  Session run;
  ASSERT_TRUE(run.parse_anml_text(text.str())) << last_error();
  for (int k = 0; k < 20; ++k) {
    vesko_reset_error_message();
    vesko_ttplan plan = vesko_do_ftp_planning_with_custom_heuristic(
        vesko_problem{nullptr}, zero, nullptr);
    EXPECT_TRUE(vesko_ttplan_is_error(plan));
    EXPECT_FALSE(last_error().empty());
    run.plan(k % 2 == 0 ? nullptr : zero);
    ASSERT_TRUE(run.found()) << last_error();
    EXPECT_EQ(run.validate(), 1) << run.text();
  }
}

}  // namespace
}  // namespace vesko::tp::testing
