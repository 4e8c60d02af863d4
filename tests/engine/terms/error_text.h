#pragma once

#include <functional>
#include <string>

#include "engine/utils/exception.h"

namespace drvk::test_support {

// The message of the engine error that `f` throws, or "<no error>".
inline std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace drvk::test_support
