#pragma once

#include <cstdlib>
#include <iostream>
#include <string>

namespace fuzz {

// A fault found by a fuzz target: says what, then aborts, so that the
// fuzzer keeps the input.
[[noreturn]] inline void finding(const std::string& what) {
  std::cerr << "fuzz finding: " << what << std::endl;
  std::abort();
}

}  // namespace fuzz
