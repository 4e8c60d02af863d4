// Plans one PDDL problem with the tsimple or the IW planner and prints what
// a change of their implementation must not change.
//
//   search_plan DOMAIN PROBLEM SEARCH
//   search_plan DOMAIN PROBLEM HEURISTIC STATES SEED
//
// SEARCH is a "tsimple-heuristic" name (blind, hadd, hff, hmax,
// hlandmarks) or iw: prints the plan and the states each search explored.
// The second form plans nothing: it prints the tsimple heuristic's value
// of STATES states met along seeded random walks from the initial state,
// every successor of every state on a walk in action order.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/model/log.h"
#include "planner/parsers/pddlparser.h"
#include "planner/plans/plan.h"
#include "planner/search/iw.h"
#include "planner/search/search_state.h"
#include "planner/search/tsimple.h"

namespace {

constexpr int kWalkLength = 60;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void walk(vesko::Environment& env, vesko::tsimple::TSimplePlanner& planner,
          long wanted, unsigned seed) {
  using vesko::tsimple::SearchState;
  const auto& h = planner.heuristic();
  std::mt19937 random(seed);
  // The planner's own actions, which it applies through their compiled form.
  auto& actions =
      const_cast<std::vector<vesko::ClassicalAction>&>(planner.actions());
  // Every state stays alive, so no address is reused: a heuristic may key
  // on a state's parent.
  std::vector<std::unique_ptr<SearchState>> kept;
  long printed = 0;
  auto print = [&](const SearchState& s) {
    std::cout << "h " << (h == nullptr ? 0.0 : (*h)(s)) << "\n";
    ++printed;
  };
  while (printed < wanted) {
    kept.emplace_back(planner.initial_state());
    SearchState* s = kept.back().get();
    print(*s);
    for (int step = 0; step < kWalkLength && printed < wanted; ++step) {
      std::vector<SearchState*> next;
      vesko::ExpressionEvaluator evaluator(env, planner.interpretation(), *s);
      for (auto& a : actions) {
        if (printed >= wanted) break;
        SearchState* c = planner.apply(a, s, evaluator);
        if (c == nullptr) continue;
        kept.emplace_back(c);
        next.push_back(c);
        print(*c);
      }
      if (next.empty() || planner.check(*s)) break;
      s = next[random() % next.size()];
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::cerr << "usage: search_plan DOMAIN PROBLEM SEARCH [STATES SEED]\n";
    return 1;
  }
  try {
    vesko::Environment env;
    std::string search = argv[3];
    env.configuration().set_value("tsimple-heuristic",
                                  search == "iw" ? "hmax" : search);
    std::istringstream in(read_file(argv[1]) + "\n" + read_file(argv[2]));
    in.unsetf(std::ios::skipws);
    vesko::PddlParser parser(env);
    auto problem = parser.parse(in);

    std::ostringstream log;
    vesko::Log::stream_ = &log;
    vesko::Log::reporting_level_ = vesko::DEBUG;
    std::shared_ptr<vesko::Plan> plan;
    long walk_states = argc == 6 ? std::atol(argv[4]) : 0;
    if (search == "iw") {
      vesko::iw::IWPlanner planner(env, problem);
      plan = planner.solve();
    } else {
      vesko::tsimple::TSimplePlanner planner(env, problem, 0, nullptr);
      if (walk_states > 0) {
        vesko::Log::stream_ = nullptr;
        walk(env, planner, walk_states,
             static_cast<unsigned>(std::atol(argv[5])));
        return 0;
      }
      plan = planner.solve();
    }
    vesko::Log::stream_ = nullptr;
    vesko::Log::reporting_level_ = vesko::NONE;
    std::string lines = log.str();
    std::regex explored("Explored ([0-9]+) states");
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), explored);
         it != std::sregex_iterator(); ++it)
      std::cout << "explored: " << (*it)[1] << "\n";
    if (plan == nullptr) {
      std::cout << "no plan\n";
    } else {
      std::cout << "plan:\n";
      plan->print(std::cout);
      std::cout << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cout << "error: " << e.what() << "\n";
    return 1;
  }
}
