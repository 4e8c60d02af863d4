// libFuzzer target: bytes into the PDDL front end.

#include "planner/parsers/pddlparser.h"
#include "tests/planner/parsers/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  return vesko::testing::fuzz_one<vesko::PddlParser>(data, size);
}
