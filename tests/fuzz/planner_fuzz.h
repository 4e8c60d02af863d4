#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "planner/model/anml_printer.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/problem_instance.h"
#include "tests/fuzz/fuzz_finding.h"

namespace fuzz {

inline std::unique_ptr<vesko::Environment>& planner_env_slot() {
  static std::unique_ptr<vesko::Environment> env;
  return env;
}

// Starts an input of a problem target: renews the planner environment now
// and then, since its node cache only grows. Called first, so that no
// problem of an input outlives its environment.
inline void next_input() {
  static unsigned inputs = 0;
  if (!planner_env_slot() || ++inputs % 256 == 0)
    planner_env_slot() = std::make_unique<vesko::Environment>();
}

// The planner environment of the current input.
inline vesko::Environment& planner_env() { return *planner_env_slot(); }

// Runs `body` and returns the text of the error it raised, when the error
// is one that the planner reports for bad input: its own errors and those
// of the number library, which pass through unchanged. An exception of any
// other kind propagates.
template <class Body>
std::optional<std::string> planner_error(Body&& body) {
  try {
    body();
  } catch (const vesko::VeskoError& e) {
    return e.what();
  } catch (const std::runtime_error& e) {  // unreadable number, overflow
    return e.what();
  } catch (const std::domain_error& e) {  // zero denominator
    return e.what();
  } catch (const std::out_of_range& e) {  // integer beyond 32 bits
    return e.what();
  }
  return std::nullopt;
}

// Reads `text` with `Parser` as the C interface reads a file. A planner
// error gives a null problem when `must_read` is false and is a finding
// otherwise.
template <class Parser>
std::shared_ptr<vesko::model::ProblemInstanceImpl> read_problem(
    const std::string& text, bool must_read) {
  std::istringstream in(text);
  in.unsetf(std::ios::skipws);
  std::shared_ptr<vesko::model::ProblemInstanceImpl> problem;
  const auto error =
      planner_error([&] { problem = Parser(planner_env()).parse(in); });
  if (error && must_read)
    finding("the print does not read back (" + *error + "):\n" + text);
  return problem;
}

inline std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// `problem` printed by `print` must read back with `Parser` and print
// again, to the same lines in some order when `same_lines` (a printer that
// renames does not; a reader may keep statements in another order). `print`
// may refuse a problem with a planner error (a feature its language lacks).
template <class Parser, class Print>
void check_round_trip(
    const std::shared_ptr<vesko::model::ProblemInstanceImpl>& problem,
    bool same_lines, Print print) {
  std::string first;
  if (planner_error([&] { first = print(problem); })) return;
  auto again = read_problem<Parser>(first, true);
  std::string second;
  if (const auto error = planner_error([&] { second = print(again); }))
    finding("the problem read back does not print (" + *error + "):\n" + first);
  if (same_lines && sorted_lines(second) != sorted_lines(first))
    finding("the print of the print differs:\n" + first + "\n----\n" + second);
}

// The problem as ANML text.
inline std::string anml_text(
    const std::shared_ptr<vesko::model::ProblemInstanceImpl>& problem) {
  std::ostringstream out;
  out << problem;
  return out.str();
}

}  // namespace fuzz
