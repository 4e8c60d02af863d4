#pragma once

#include <string>

#include "engine/utils/exception.h"

namespace drvk {

// Polled by long-running components. The base test does nothing; a test
// that wants the work stopped throws `terminated`.
class TerminationTest {
 public:
  class terminated : public Exception {
   public:
    explicit terminated(const std::string& msg) : Exception(msg, true) {}
  };

  virtual ~TerminationTest() = default;
  virtual void operator()() const {}
};

}  // namespace drvk
