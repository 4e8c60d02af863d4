#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "planner/model/environment.h"
#include "planner/model/errors.h"

namespace vesko::testing {

// Feeds one fuzz input to a front end. Every planner error is an expected
// outcome; anything else (a crash, a leak, another exception) is a finding.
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
  } catch (const VeskoError&) {
  }
  return 0;
}

}  // namespace vesko::testing
