#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include "planner/model/environment.h"
#include "planner/model/errors.h"

namespace vesko::testing {

// Feeds one fuzz input to a front end. An exception derived from
// std::exception is an expected outcome (the C interface reports each by
// its text); anything else (a crash, a leak, a hang) is a finding.
// The environment is renewed now and then, since its node cache only grows.
template <class Parser>
int fuzz_one(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<Environment> env;
  static unsigned uses = 0;
  if (!env || ++uses % 512 == 0) env = std::make_unique<Environment>();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    Parser parser(*env);
    parser.parse(in);
  } catch (const std::exception&) {
  }
  return 0;
}

}  // namespace vesko::testing
