// libFuzzer target: bytes into the ANML front end.

#include "planner/parsers/anmlparser.h"
#include "tests/planner/parsers/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  return vesko::testing::fuzz_one<vesko::AnmlParser>(data, size);
}
