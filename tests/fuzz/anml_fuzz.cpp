// Fuzz target: bytes into the ANML reader; what it reads is printed as ANML,
// read back and printed again to the same text.
#include <sstream>

#include "planner/model/anml_printer.h"
#include "planner/parsers/anmlparser.h"
#include "tests/fuzz/planner_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  return fuzz::problem_round_trip<vesko::AnmlParser>(data, size, true,
                                                     [](const auto& problem) {
                                                       std::ostringstream out;
                                                       out << problem;
                                                       return out.str();
                                                     });
}
