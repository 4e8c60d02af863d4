// Fuzz target: bytes (a domain followed by its problem) into the PDDL
// reader. What it reads is printed as PDDL (with names of its own), read
// back and printed again; and printed as ANML, read back by the ANML reader
// and printed again to the same lines.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "planner/parsers/anmlparser.h"
#include "planner/parsers/pddlparser.h"
#include "planner/writers/pddl21.h"
#include "tests/fuzz/planner_fuzz.h"

namespace {

std::string pddl_text(
    const std::shared_ptr<vesko::model::ProblemInstanceImpl>& problem) {
  vesko::PddlPrinter printer(problem, "pddldomain", "pddlproblem");
  std::ostringstream out;
  printer.print_domain(out);
  out << "\n";
  printer.print_problem(out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::next_input();
  auto problem = fuzz::read_problem<vesko::PddlParser>(
      std::string(reinterpret_cast<const char*>(data), size), false);
  if (!problem) return 0;
  fuzz::check_round_trip<vesko::AnmlParser>(problem, true, fuzz::anml_text);
  fuzz::check_round_trip<vesko::PddlParser>(problem, false, pddl_text);
  return 0;
}
