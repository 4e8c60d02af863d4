// Fuzz target: bytes (a domain followed by its problem) into the PDDL
// reader; what it reads is printed as PDDL (with names of its own), read
// back and printed again.
#include <sstream>

#include "planner/parsers/pddlparser.h"
#include "planner/writers/pddl21.h"
#include "tests/fuzz/planner_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  return fuzz::problem_round_trip<vesko::PddlParser>(
      data, size, false, [](const auto& problem) {
        vesko::PddlPrinter printer(problem, "pddldomain", "pddlproblem");
        std::ostringstream out;
        printer.print_domain(out);
        out << "\n";
        printer.print_problem(out);
        return out.str();
      });
}
