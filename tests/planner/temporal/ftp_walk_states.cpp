// Prints the states that the ftp search evaluates along seeded random walks
// over one PDDL problem, for a check of the heuristic by another program.
//
//   ftp_walk_states DOMAIN PROBLEM STATES SEED
//
// First one line per action the search may open:
//   ACTION <name> ;; <expression> ;; <expression> ...
// then one line per evaluated state, every successor of every state on the
// walks, in the order the search evaluates them:
//   STATE g=<g> f=<f> true: <fluent> ... | open: <action>=<events left> ...
// The fluents listed are the boolean ones that hold. A walk steps to a
// random successor and starts again from the initial state at a goal, at a
// state without successors or after kWalkLength steps.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_free_vars.h"
#include "planner/model/expression_printer.h"
#include "planner/parsers/pddlparser.h"
#include "planner/temporal/ftp.h"
#include "tests/planner/temporal/ftp_walk.h"

namespace {

using vesko::tp::ftp::SearchState;
using vesko::tp::ftp::each_successor;

constexpr int kWalkLength = 80;

// The planner with its heuristics built as a search builds them.
class WalkPlanner : public vesko::tp::ftp::FtpPlanner {
 public:
  using FtpPlanner::FtpPlanner;
  void build_heuristics() { initialize_heuristic(); }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void print_state(vesko::Environment& env, const WalkPlanner& planner,
                 const SearchState<double>& s) {
  auto& f = env.expression_factory();
  std::cout << "STATE g=" << s.g() << " f=" << s.f(0) << " true:";
  for (const auto& [ref, slot] : planner.fluent_index()) {
    vesko::Node* v = s.value(slot);
    if (v != nullptr && f.is_boolean_constant(v) && f.get_boolean_constant(v))
      std::cout << " " << vesko::print_expression(ref);
  }
  std::cout << " | open:";
  for (const auto& [action, left] : s.todo_sizes())
    std::cout << " " << action->name() << "=" << left;
  std::cout << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: ftp_walk_states DOMAIN PROBLEM STATES SEED\n";
    return 1;
  }
  vesko::Environment env;
  std::istringstream in(read_file(argv[1]) + "\n" + read_file(argv[2]));
  in.unsetf(std::ios::skipws);
  vesko::PddlParser parser(env);
  auto problem = parser.parse(in);
  WalkPlanner planner(env, problem, nullptr);
  planner.build_heuristics();
  for (const auto& a : planner.actions()) {
    std::cout << "ACTION " << a->name();
    for (vesko::Node* e : a->expressions())
      std::cout << " ;; " << vesko::print_expression(e);
    std::cout << "\n";
  }

  const long wanted = std::atol(argv[3]);
  std::mt19937 random(static_cast<unsigned>(std::atol(argv[4])));
  vesko::model::ExpressionFreeVars walker(env);
  long printed = 0;
  while (printed < wanted) {
    SearchState<double>* first = planner.initial_state<double>();
    if (first == nullptr || !planner.set_heuristics(first)) return 1;
    std::unique_ptr<SearchState<double>> s(first);
    print_state(env, planner, *s);
    ++printed;
    for (int step = 0; step < kWalkLength && printed < wanted; ++step) {
      if (s->todo_.empty() && s->active_conditions_.empty()) break;
      std::vector<std::unique_ptr<SearchState<double>>> next;
      auto keep = [&](SearchState<double>* r) {
        if (r == nullptr) return;
        print_state(env, planner, *r);
        ++printed;
        next.emplace_back(r);
      };
      each_successor(planner, s.get(), walker, keep);
      if (next.empty()) break;
      s = std::move(next[random() % next.size()]);
    }
  }
  return 0;
}
