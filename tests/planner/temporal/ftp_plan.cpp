// Plans one PDDL problem with the ftp planner, or times the planner on a
// folder of temporal PDDL domains.
//
//   ftp_plan DOMAIN PROBLEM [-o key=value]...
//     prints the plan, whether it validates, the time to the first plan,
//     the makespan, the number of states expanded and each stage's times
//     and peak resident size, parsing first. A list option takes
//     names joined by '+' (ftp-heuristic=hadd+hff).
//   ftp_plan --bench FOLDER [SECONDS] [-o key=value]...
//     runs itself on every instance-N.pddl of every domain folder in a
//     child process with a time limit (60 s by default) and prints, grouped
//     by domain in instance order, the time to the first plan, the child's
//     processor time, the makespan, the states expanded (at the limit, the
//     last count the search logged), states per processor second, the
//     child's peak resident size, the grounder's processor time and the
//     time before the first expansion over it; then per instance each
//     stage's processor time and the peak resident size when it ended.
//     An instance unsolved at the limit is run once more through the
//     heuristic set-up only, without the search, so that its stages and
//     set-up figures are shown too.
//     Processor time is the fair measure on a shared machine. A child may
//     take 4 GiB of address space; one that needs more is reported out of
//     memory.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/log.h"
#include "planner/parsers/pddlparser.h"
#include "planner/plans/time_triggered_plan.h"
#include "planner/search/stage_clock.h"
#include "planner/temporal/ftp.h"
#include "planner/writers/tt_validation.h"
#include "tests/planner/temporal/child_output.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw vesko::InvalidParameterError("cannot read ") << path;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void set_option(vesko::Configuration& c, const std::string& assignment) {
  auto eq = assignment.find('=');
  if (eq == std::string::npos)
    throw vesko::InvalidParameterError("expected key=value, got ")
        << assignment;
  std::string key = assignment.substr(0, eq);
  std::string value = assignment.substr(eq + 1);
  if (key == "ftp-heuristic") {
    std::vector<std::string> names;
    std::stringstream in(value);
    for (std::string n; std::getline(in, n, '+');)
      if (!n.empty()) names.push_back(n);
    c.set_value(key, names);
  } else if (value == "true" || value == "false") {
    c.set_value(key, value == "true");
  } else if (key == "weight") {
    c.set_value(key, std::stod(value));
  } else if (!value.empty() &&
             value.find_first_not_of("-0123456789") == std::string::npos) {
    c.set_value(key, static_cast<std::int64_t>(std::stoll(value)));
  } else {
    c.set_value(key, value);
  }
}

// The planner's construction and heuristic set-up, without the search.
class SetUpOnly : public vesko::tp::ftp::FtpPlanner {
 public:
  using FtpPlanner::FtpPlanner;

 protected:
  std::shared_ptr<vesko::Plan> _solve(bool) override { return nullptr; }
};

// With `set_up_only` the search is not run: only the stages before it are
// printed.
// With `progress` the planner's log goes to the standard error as it is
// written, so the count survives a child killed at the time limit.
int plan_one(const std::string& domain, const std::string& problem,
             const std::vector<std::string>& options, bool progress,
             bool set_up_only) {
  vesko::Environment env;
  for (const auto& o : options) set_option(env.configuration(), o);
  vesko::StageClock parsing;
  std::istringstream in(read_file(domain) + "\n" + read_file(problem));
  in.unsetf(std::ios::skipws);
  vesko::PddlParser parser(env);
  auto p = parser.parse(in);
  parsing.lap("parse");
  std::vector<vesko::StageRecord> stages = parsing.stages();

  // The planner's INFO lines carry the count of states expanded: the
  // progress line every 1000 and the final line at a goal.
  std::ostringstream log;
  vesko::Log::stream_ = &log;
  if (progress) vesko::Log::stream_ = &std::cerr;
  vesko::Log::reporting_level_ = vesko::INFO;
  // The time to the first plan ends when the planner returns it; the
  // planner's destruction is not part of it.
  auto start = std::chrono::steady_clock::now();
  std::shared_ptr<vesko::Plan> plan;
  double seconds = 0;
  {
    std::unique_ptr<vesko::tp::ftp::FtpPlanner> planner =
        set_up_only
            ? std::make_unique<SetUpOnly>(env, p, nullptr)
            : std::make_unique<vesko::tp::ftp::FtpPlanner>(env, p, nullptr);
    plan = planner->solve();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                            start)
                  .count();
    stages.insert(stages.end(), planner->stages().begin(),
                  planner->stages().end());
  }
  vesko::Log::stream_ = nullptr;
  vesko::Log::reporting_level_ = vesko::NONE;
  unsigned long expanded = 0;
  std::string lines = log.str();
  std::regex count("States expanded: ([0-9]+)");
  for (auto it = std::sregex_iterator(lines.begin(), lines.end(), count);
       it != std::sregex_iterator(); ++it)
    expanded = std::stoul((*it)[1]);

  auto print_stages = [&] {
    for (const auto& r : stages)
      std::cout << "stage " << r.name << ": " << std::fixed
                << std::setprecision(3) << r.seconds << " s, processor "
                << r.cpu_seconds << " s, peak " << std::setprecision(1)
                << r.peak_kb / 1024.0 << " MB\n";
  };
  if (set_up_only) {
    print_stages();
    return 0;
  }
  auto tt = std::dynamic_pointer_cast<vesko::TimeTriggeredPlan>(plan);
  if (tt == nullptr) {
    std::cout << "no plan\n";
  } else {
    std::cout << "plan:\n";
    tt->print(std::cout);
    vesko::TTValidator validator(env, p);
    std::cout << "valid: " << (validator.check_validity(tt) ? "yes" : "no")
              << "\n";
  }
  vesko::rational makespan(0);
  if (tt != nullptr)
    for (const auto& [t, steps] : tt->steps)
      for (const auto& s : steps)
        makespan = std::max(makespan, s->start_time + s->duration);
  std::cout << "time to first plan: " << std::fixed << std::setprecision(3)
            << seconds << " s\n";
  std::cout << "makespan: "
            << (tt == nullptr ? -1.0 : static_cast<double>(makespan)) << "\n";
  std::cout << "states expanded: " << expanded << "\n";
  print_stages();
  return tt == nullptr ? 2 : 0;
}

// The address space a child may take, so that a search that outgrows the
// machine stops instead of crowding the processes beside it.
constexpr rlim_t kMemoryCap = rlim_t(4) << 30;

struct Stage {
  std::string name;
  double cpu_seconds = 0, peak_mb = 0;
};

struct Figures {
  bool solved = false, valid = false, timed_out = false, out_of_memory = false;
  double seconds = 0, cpu_seconds = 0, makespan = 0;
  unsigned long expanded = 0;
  long peak_kb = 0;
  std::vector<Stage> stages;
  // Processor time of the grounder and of everything before the search's
  // first expansion, parsing included; negative when not reported.
  double ground_seconds = -1, before_search_seconds = -1;
};

// Runs this program on one instance in a child process.
Figures run_child(const char* self, const std::string& domain,
                  const std::string& problem, unsigned limit,
                  const std::vector<std::string>& options,
                  bool set_up_only = false) {
  int out[2];
  if (pipe(out) != 0) throw vesko::InternalError("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    alarm(limit);
    struct rlimit cap {
      kMemoryCap, kMemoryCap
    };
    setrlimit(RLIMIT_AS, &cap);
    std::vector<const char*> argv{self, set_up_only ? "--set-up" : "--progress",
                                  domain.c_str(), problem.c_str()};
    for (const auto& o : options) {
      argv.push_back("-o");
      argv.push_back(o.c_str());
    }
    argv.push_back(nullptr);
    execv(self, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(out[1]);
  std::string text = vesko::testing::drain(out[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Figures f;
  f.peak_kb = usage.ru_maxrss;
  f.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  f.timed_out = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
  std::smatch m;
  if (std::regex_search(text, m, std::regex("time to first plan: ([0-9.]+)")))
    f.seconds = std::stod(m[1]);
  if (std::regex_search(text, m, std::regex("makespan: (-?[0-9.]+)")))
    f.makespan = std::stod(m[1]);
  std::regex count("[Ss]tates expanded: ([0-9]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), count);
       it != std::sregex_iterator(); ++it)
    f.expanded = std::max(f.expanded, std::stoul((*it)[1]));
  std::regex stage(
      "stage ([a-z() 0-9-]+): [0-9.]+ s, processor ([0-9.]+) s, peak "
      "([0-9.]+) MB");
  double before = 0;
  bool searching = false;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), stage);
       it != std::sregex_iterator(); ++it) {
    Stage st{(*it)[1], std::stod((*it)[2]), std::stod((*it)[3])};
    if (st.name == "grounder") f.ground_seconds = st.cpu_seconds;
    if (st.name == "search") searching = true;
    if (!searching) before += st.cpu_seconds;
    f.stages.push_back(st);
  }
  if (searching || set_up_only) f.before_search_seconds = before;
  f.out_of_memory = text.find("out of memory") != std::string::npos;
  f.solved = text.find("plan:\n") != std::string::npos;
  f.valid = text.find("valid: yes") != std::string::npos;
  return f;
}

int bench(const char* self, const std::string& folder, unsigned limit,
          const std::vector<std::string>& options) {
  std::vector<fs::path> domains;
  for (const auto& d : fs::directory_iterator(folder))
    if (d.is_directory()) domains.push_back(d.path());
  std::sort(domains.begin(), domains.end());
  int unsolved = 0, slow = 0, total = 0;
  std::printf("%-26s %4s %9s %8s %10s %10s %9s %9s %8s %8s %s\n", "domain",
              "inst", "first(s)", "cpu(s)", "makespan", "expanded",
              "states/s", "peak(MB)", "ground", "pre/gnd", "");
  for (const auto& d : domains) {
    std::vector<std::pair<int, fs::path>> instances;
    for (const auto& f : fs::directory_iterator(d)) {
      std::smatch m;
      std::string name = f.path().filename().string();
      if (std::regex_match(name, m, std::regex("instance-([0-9]+)\\.pddl")))
        instances.emplace_back(std::stoi(m[1]), f.path());
    }
    std::sort(instances.begin(), instances.end());
    for (const auto& [n, path] : instances) {
      Figures f = run_child(self, (d / "domain.pddl").string(), path.string(),
                            limit, options);
      ++total;
      if (!f.solved && f.before_search_seconds < 0) {
        Figures s = run_child(self, (d / "domain.pddl").string(), path.string(),
                              limit, options, true);
        f.stages = s.stages;
        f.ground_seconds = s.ground_seconds;
        f.before_search_seconds = s.before_search_seconds;
      }
      const char* note = f.timed_out       ? "time out"
                         : f.out_of_memory ? "out of memory"
                         : !f.solved       ? "no plan"
                         : !f.valid        ? "INVALID"
                                           : "";
      if (!f.solved || !f.valid) ++unsolved;
      if (f.solved && f.seconds >= 10) ++slow;
      double rate = f.cpu_seconds > 0 ? f.expanded / f.cpu_seconds : 0;
      // The grounder's processor time and the time before the first
      // expansion as a multiple of it.
      char ground[32] = "-", ratio[32] = "-";
      if (f.ground_seconds >= 0)
        std::snprintf(ground, sizeof ground, "%.3f", f.ground_seconds);
      if (f.ground_seconds > 0 && f.before_search_seconds >= 0)
        std::snprintf(ratio, sizeof ratio, "%.2f",
                      f.before_search_seconds / f.ground_seconds);
      std::printf("%-26s %4d %9.3f %8.2f %10.3f %10lu %9.0f %9.1f %8s %8s %s\n",
                  d.filename().c_str(), n, f.seconds, f.cpu_seconds, f.makespan,
                  f.expanded, rate, f.peak_kb / 1024.0, ground, ratio, note);
      if (!f.stages.empty()) {
        std::printf("%31s", "stages (s/MB):");
        for (const auto& st : f.stages)
          std::printf(" %s %.3f/%.0f;", st.name.c_str(), st.cpu_seconds,
                      st.peak_mb);
        std::printf("\n");
      }
      std::fflush(stdout);
    }
  }
  std::printf("%d instances, %d unsolved or invalid, %d first plans >= 10 s\n",
              total, unsolved, slow);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> options;
    std::vector<std::string> files;
    bool timing = false, progress = false, set_up_only = false;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if (a == "-o" && i + 1 < argc)
        options.push_back(argv[++i]);
      else if (a == "--bench")
        timing = true;
      else if (a == "--progress")
        progress = true;
      else if (a == "--set-up")
        set_up_only = true;
      else
        files.push_back(a);
    }
    if (timing && (files.size() == 1 || files.size() == 2))
      return bench(argv[0], files[0],
                   files.size() == 2 ? std::stoul(files[1]) : 60, options);
    if (timing || files.size() != 2) {
      std::cerr
          << "usage: ftp_plan DOMAIN PROBLEM [-o key=value]...\n"
             "       ftp_plan --bench FOLDER [SECONDS] [-o key=value]...\n";
      return 1;
    }
    return plan_one(files[0], files[1], options, progress, set_up_only);
  } catch (const std::bad_alloc&) {
    std::cout << "out of memory\n";
    return 3;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
