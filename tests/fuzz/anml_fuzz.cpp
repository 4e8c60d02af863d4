// Fuzz target: bytes into the ANML reader; what it reads is printed as ANML,
// read back and printed again to the same lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "planner/parsers/anmlparser.h"
#include "tests/fuzz/planner_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::next_input();
  auto problem = fuzz::read_problem<vesko::AnmlParser>(
      std::string(reinterpret_cast<const char*>(data), size), false);
  if (problem)
    fuzz::check_round_trip<vesko::AnmlParser>(problem, true, fuzz::anml_text);
  return 0;
}
