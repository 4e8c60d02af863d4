// Plans one PDDL problem with the SMT-based planner, or sweeps a folder of
// temporal PDDL domains.
//
//   smt_plan DOMAIN PROBLEM [MAX_HORIZON]
//     runs the horizon loop of the planner step by step and prints, per
//     horizon, the seconds spent encoding (building formulas), converting
//     and asserting them into the engine, solving, the engine's
//     ":cnf-clauses" and its answer; then the plan, whether it validates
//     when printed with "rational-precision" true and read back, the time to
//     the first plan, the makespan and the peak resident size.
//   smt_plan --optimal DOMAIN PROBLEM [MAX_HORIZON]
//     the optimal horizon loop on the problem as ANML with a makespan
//     metric: per horizon the answer, the optimum of t(h - 1) and whether
//     the concrete goal holds; then the plan as above.
//   smt_plan --sweep FOLDER [SECONDS] [--ftp] [--horizons] [--domains RE]
//     runs itself on every instance-N.pddl of every domain folder (whose
//     name matches RE) in a child with a time limit (120 s by default) and
//     prints per instance the time to the first plan, the horizon reached,
//     the validator's verdict, the child's peak resident size and how it
//     ended (done, timeout, signal N, exit N), then the
//     solved count per domain with the last horizon of each unsolved
//     instance. --horizons adds the child's lines per horizon; with --ftp
//     the ftp planner runs beside it on the same instance and limit: its
//     time to the first plan, makespan and the horizon that a plan with
//     its happenings needs (ftp-h). Exits 1 when a plan does not
//     validate. Every form takes -o NAME=VALUE, an engine option set on
//     every horizon's engine.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/model/anml_printer.h"
#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/model/expression_simplifier.h"
#include "planner/model/log.h"
#include "planner/parsers/anmlparser.h"
#include "planner/parsers/pddlparser.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/plans/ttp_parser.h"
#include "planner/smt/dravik.h"
#include "planner/smt/formula.h"
#include "planner/smt/smt.h"
#include "planner/temporal/ftp.h"
#include "planner/writers/tt_validation.h"
#include "tests/planner/smt/recording_solver.h"
#include "tests/planner/temporal/child_output.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Engine options given with -o NAME=VALUE, set on every horizon's engine
// and passed on to the sweep's children.
vesko::smt::DrvkSolver::EngineOptions engine_options;
std::vector<std::string> option_args;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::shared_ptr<vesko::model::ProblemInstanceImpl> parse(
    vesko::Environment& env, const std::string& domain,
    const std::string& problem) {
  std::istringstream in(read_file(domain) + "\n" + read_file(problem));
  in.unsetf(std::ios::skipws);
  return vesko::PddlParser(env).parse(in);
}

long peak_kb() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::string clauses(drvk_env env) {
  char* stats = drvk_get_search_stats(env);
  if (stats == nullptr) return "?";
  std::string text(stats);
  drvk_free(stats);
  std::smatch m;
  if (std::regex_search(text, m, std::regex(":cnf-clauses ([0-9]+)")))
    return m[1];
  return "?";
}

// Whether `plan`, printed exactly and read back, validates against `p`.
bool validates(vesko::Environment& env,
               std::shared_ptr<vesko::model::ProblemInstanceImpl>& p,
               const vesko::TimeTriggeredPlan& plan) {
  env.configuration().set_value("rational-precision", true);
  std::stringstream text;
  plan.print(text);
  auto back = vesko::TTPParser(env, p).parse(text);
  return vesko::TTValidator(env, p).check_validity(back);
}

vesko::rational makespan(const vesko::TimeTriggeredPlan& plan) {
  vesko::rational m(0);
  for (const auto& [t, steps] : plan.steps)
    for (const auto& s : steps) m = std::max(m, s->start_time + s->duration);
  return m;
}

// The plan of the compiled problem mapped back through the compilers.
std::shared_ptr<vesko::Plan> mapped_back(vesko::SmtPlanner& planner,
                                         std::shared_ptr<vesko::Plan> plan) {
  for (auto it = planner.compilers().rbegin();
       it != planner.compilers().rend(); ++it)
    plan = (*it)->map_back(plan);
  return plan;
}

// Prints the plan with exact times, its verdict and makespan, the time to
// it and the peak resident size; 0 with a plan, 2 without.
int report(vesko::Environment& env,
           std::shared_ptr<vesko::model::ProblemInstanceImpl>& p,
           const std::shared_ptr<vesko::Plan>& plan, double seconds) {
  auto tt = std::dynamic_pointer_cast<vesko::TimeTriggeredPlan>(plan);
  if (tt == nullptr) {
    std::printf("no plan\n");
  } else {
    std::printf("plan:\n");
    env.configuration().set_value("rational-precision", true);
    tt->print(std::cout);
    std::cout.flush();
    std::printf("valid: %s\n", validates(env, p, *tt) ? "yes" : "no");
    std::printf("makespan: %.6f\n", static_cast<double>(makespan(*tt)));
  }
  std::printf("time to first plan: %.3f s\npeak: %ld kB\n", seconds,
              peak_kb());
  return tt == nullptr ? 2 : 0;
}

// The planner's non-optimal horizon loop, timed phase by phase.
int plan_one(const std::string& domain, const std::string& problem,
             unsigned long max_horizon) {
  vesko::Environment env;
  auto p = parse(env, domain, problem);
  auto start = Clock::now();
  vesko::SmtPlanner planner(env, p);
  vesko::model::ExpressionSimplifier simplifier(env);
  std::shared_ptr<vesko::Plan> plan;
  for (unsigned long h = 2; h < max_horizon && plan == nullptr; ++h) {
    auto recording =
        std::make_shared<vesko::smt::testing::RecordingSolver>(env);
    std::shared_ptr<vesko::smt::SmtSolver> as_solver = recording;
    auto t0 = Clock::now();
    planner.encode(h, as_solver, simplifier, false);
    double encode = since(t0);
    auto solver =
        std::make_shared<vesko::smt::DrvkSolver>(env, planner.factory(), false,
                                                 engine_options);
    t0 = Clock::now();
    for (vesko::Node* f : recording->assertions) solver->add_assertion(f);
    double convert = since(t0);
    t0 = Clock::now();
    vesko::smt::SmtResult answer = solver->solve();
    double solve = since(t0);
    std::printf(
        "horizon %lu encode %.3f convert %.3f solve %.3f clauses %s %s\n", h,
        encode, convert, solve, clauses(solver->engine()).c_str(),
        answer == vesko::smt::SAT     ? "sat"
        : answer == vesko::smt::UNSAT ? "unsat"
                                      : "unknown");
    std::fflush(stdout);
    if (answer != vesko::smt::SAT) continue;
    std::shared_ptr<vesko::smt::SmtSolver> s = solver;
    plan = mapped_back(planner, planner.build_plan(h, s));
  }
  return report(env, p, plan, since(start));
}

// The problem as ANML text with a makespan metric, read back.
std::shared_ptr<vesko::model::ProblemInstanceImpl> with_makespan(
    vesko::Environment& env, const std::string& domain,
    const std::string& problem) {
  vesko::Environment pddl;
  std::ostringstream text;
  text << parse(pddl, domain, problem)
       << "\n:: (\"metric\", \"minimize-makespan\");\n";
  std::istringstream in(text.str());
  in.unsetf(std::ios::skipws);
  return vesko::AnmlParser(env).parse(in);
}

// The planner's optimal horizon loop on the ANML form of a problem with a
// makespan metric, horizon by horizon: the engine's answer, the optimum of
// t(h - 1) and whether the concrete goal holds; then the plan, its verdict
// and makespan.
int optimal_one(const std::string& domain, const std::string& problem,
                unsigned long max_horizon) {
  vesko::Environment env;
  auto p = with_makespan(env, domain, problem);
  auto start = Clock::now();
  vesko::SmtPlanner planner(env, p);
  vesko::smt::SmtFactory& f = planner.factory();
  vesko::model::ExpressionSimplifier simplifier(env);
  std::shared_ptr<vesko::Plan> plan;
  for (unsigned long h = 2; h < max_horizon && plan == nullptr; ++h) {
    std::shared_ptr<vesko::smt::SmtOptimizer> optimizer =
        std::make_shared<vesko::smt::DrvkSolver>(env, f, true, engine_options);
    std::shared_ptr<vesko::smt::SmtSolver> solver = optimizer;
    auto t0 = Clock::now();
    bool abstract =
        planner.encode_optimization_objectives(h, optimizer, simplifier);
    planner.encode(h, solver, simplifier, abstract);
    double encode = since(t0);
    t0 = Clock::now();
    vesko::smt::SmtResult answer = solver->solve();
    std::printf("horizon %lu encode %.3f solve %.3f %s", h, encode, since(t0),
                answer == vesko::smt::SAT     ? "sat"
                : answer == vesko::smt::UNSAT ? "unsat"
                                              : "unknown");
    if (answer != vesko::smt::SAT) {
      std::printf("\n");
      break;
    }
    std::ostringstream last;
    last << vesko::smt::print_formula(solver->get_value(planner.t(h - 1)));
    bool complete = f.is_true(solver->get_value(planner.concrete_goal()));
    std::printf(" t(h-1) %s concrete %s\n", last.str().c_str(),
                complete ? "yes" : "no");
    std::fflush(stdout);
    if (!complete) continue;
    plan = mapped_back(planner, planner.build_plan(h, solver));
  }
  return report(env, p, plan, since(start));
}

int ftp_one(const std::string& domain, const std::string& problem) {
  vesko::Environment env;
  auto p = parse(env, domain, problem);
  auto start = Clock::now();
  std::shared_ptr<vesko::Plan> plan;
  {
    vesko::tp::ftp::FtpPlanner planner(env, p, nullptr);
    plan = planner.solve();
  }
  auto tt = std::dynamic_pointer_cast<vesko::TimeTriggeredPlan>(plan);
  if (tt == nullptr) return 2;
  std::set<vesko::rational> times;
  for (const auto& [t, steps] : tt->steps)
    for (const auto& s : steps) times.insert({t, t + s->duration});
  std::printf("time to first plan: %.3f s\nmakespan: %.3f\n", since(start),
              static_cast<double>(makespan(*tt)));
  // Time 0, at which no action starts, its start and end times and a time
  // after them: the horizon that the SMT planner needs for a plan with these
  // happenings.
  std::printf("horizon needed: %zu\n", times.size() + 2);
  return 0;
}

constexpr rlim_t kMemoryCap = rlim_t(4) << 30;

// How a child ended: "done", "timeout" (killed at the limit), "signal N",
// "exit N" or "not started".
std::string ending(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status) <= 2
               ? "done"
               : "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return WTERMSIG(status) == SIGALRM
               ? "timeout"
               : "signal " + std::to_string(WTERMSIG(status));
  return "?";
}

// What a child printed, or the empty text; the child is killed at `limit`.
std::string run_child(const char* self, const char* mode,
                      const std::string& domain, const std::string& problem,
                      unsigned limit, long* peak, std::string* how) {
  *how = "not started";
  int out[2];
  if (pipe(out) != 0) return "";
  pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return "";
  }
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    alarm(limit);
    struct rlimit cap {
      kMemoryCap, kMemoryCap
    };
    setrlimit(RLIMIT_AS, &cap);
    std::vector<const char*> argv = {self, mode, domain.c_str(),
                                     problem.c_str()};
    for (const auto& o : option_args) argv.push_back(o.c_str());
    argv.push_back(nullptr);
    execv(self, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(out[1]);
  std::string text = vesko::testing::drain(out[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  *peak = usage.ru_maxrss;
  *how = ending(status);
  return text;
}

std::string field(const std::string& text, const char* pattern) {
  std::smatch m;
  std::string last;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
       it != std::sregex_iterator(); ++it)
    last = (*it)[1];
  return last;
}

int sweep(const char* self, const std::string& folder, unsigned limit, bool ftp,
          bool horizons, const std::string& only) {
  std::vector<fs::path> domains;
  std::regex wanted(only);
  for (const auto& d : fs::directory_iterator(folder))
    if (d.is_directory() &&
        std::regex_search(d.path().filename().string(), wanted))
      domains.push_back(d.path());
  std::sort(domains.begin(), domains.end());
  bool invalid = false;
  std::printf("%-24s %4s %9s %9s %7s %6s %9s %-9s %9s %10s %5s\n", "domain",
              "inst", "first(s)", "span", "horizon", "valid", "peak(MB)", "end",
              "ftp(s)", "ftp-span", "ftp-h");
  std::vector<std::string> summary;
  for (const auto& d : domains) {
    std::vector<std::pair<int, fs::path>> instances;
    for (const auto& f : fs::directory_iterator(d)) {
      std::smatch m;
      std::string name = f.path().filename().string();
      if (std::regex_match(name, m, std::regex("instance-([0-9]+)\\.pddl")))
        instances.emplace_back(std::stoi(m[1]), f.path());
    }
    std::sort(instances.begin(), instances.end());
    int solved = 0;
    std::string unsolved;
    for (const auto& [n, path] : instances) {
      long peak = 0, ftp_peak = 0;
      std::string dom = (d / "domain.pddl").string();
      std::string how, ftp_how;
      std::string text =
          run_child(self, "--one", dom, path.string(), limit, &peak, &how);
      std::string horizon = field(text, "horizon ([0-9]+)");
      bool found = text.find("plan:\n") != std::string::npos;
      bool valid = text.find("valid: yes") != std::string::npos;
      invalid |= found && !valid;
      solved += found;
      if (!found)
        unsolved +=
            " " + std::to_string(n) + "(h " + horizon + ", " + how + ")";
      std::string first =
          found ? field(text, "time to first plan: ([0-9.]+)") : "-";
      std::string span = found ? field(text, "makespan: ([0-9.]+)") : "-";
      std::string ftp_first = "-", ftp_span = "-", ftp_horizon = "-";
      if (ftp) {
        std::string f = run_child(self, "--ftp-one", dom, path.string(), limit,
                                  &ftp_peak, &ftp_how);
        if (!field(f, "makespan: ([0-9.]+)").empty()) {
          ftp_first = field(f, "time to first plan: ([0-9.]+)");
          ftp_span = field(f, "makespan: ([0-9.]+)");
          ftp_horizon = field(f, "horizon needed: ([0-9]+)");
        }
      }
      std::printf("%-24s %4d %9s %9s %7s %6s %9ld %-9s %9s %10s %5s\n",
                  d.filename().c_str(), n, first.c_str(), span.c_str(),
                  horizon.c_str(), found ? (valid ? "yes" : "NO") : "-",
                  peak / 1024, how.c_str(), ftp_first.c_str(),
                  ftp_span.c_str(), ftp_horizon.c_str());
      if (horizons) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
          if (line.rfind("horizon ", 0) == 0)
            std::printf("    %s\n", line.c_str());
      }
      std::fflush(stdout);
    }
    summary.push_back(
        d.filename().string() + ": " + std::to_string(solved) + "/" +
        std::to_string(instances.size()) + " solved" +
        (unsolved.empty() ? "" : "; unsolved (last horizon):" + unsolved));
  }
  for (const auto& s : summary) std::printf("%s\n", s.c_str());
  return invalid ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto eq = i + 1 < argc ? std::string(argv[i + 1]).find('=')
                           : std::string::npos;
    if (a == "-o" && eq != std::string::npos) {
      std::string o = argv[++i];
      engine_options.emplace_back(o.substr(0, eq), o.substr(eq + 1));
      option_args.insert(option_args.end(), {"-o", o});
    } else {
      args.push_back(a);
    }
  }
  if (args.size() >= 2 && args[0] == "--sweep") {
    unsigned limit = 120;
    bool ftp = false, horizons = false;
    std::string only = ".";
    for (std::size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--ftp")
        ftp = true;
      else if (args[i] == "--horizons")
        horizons = true;
      else if (args[i] == "--domains" && i + 1 < args.size())
        only = args[++i];
      else
        limit = static_cast<unsigned>(std::stoul(args[i]));
    }
    return sweep(argv[0], args[1], limit, ftp, horizons, only);
  }
  if (args.size() == 3 && args[0] == "--one")
    return plan_one(args[1], args[2], 1000);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "--optimal")
    return optimal_one(args[1], args[2],
                       args.size() == 4 ? std::stoul(args[3]) : 100);
  if (args.size() == 3 && args[0] == "--ftp-one")
    return ftp_one(args[1], args[2]);
  if (args.size() == 2 || args.size() == 3)
    return plan_one(args[0], args[1],
                    args.size() == 3 ? std::stoul(args[2]) : 100);
  std::fprintf(stderr,
               "usage: smt_plan DOMAIN PROBLEM [MAX_HORIZON] [-o NAME=VALUE]...\n"
               "       smt_plan --optimal DOMAIN PROBLEM [MAX_HORIZON]\n"
               "       smt_plan --sweep FOLDER [SECONDS] [--ftp] [--horizons]\n"
               "                [--domains RE] [-o NAME=VALUE]...\n");
  return 1;
}
