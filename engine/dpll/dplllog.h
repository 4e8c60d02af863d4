#pragma once

#include "engine/utils/logger.h"

namespace drvk::dpll {

// One line of the engine's section logger: nothing is written when the
// line is not shown, and the line ends (newline and flush) when this goes
// out of scope.
class LogLine {
 public:
  explicit LogLine(Logger* l) : logger_(l) {}
  LogLine(const LogLine&) = delete;
  LogLine(LogLine&& o) noexcept : logger_(o.logger_) { o.logger_ = nullptr; }
  ~LogLine() {
    if (logger_ != nullptr) *logger_ << endlog;
  }
  template <class T>
  LogLine& operator<<(const T& v) {
    if (logger_ != nullptr) *logger_ << v;
    return *this;
  }

 private:
  Logger* logger_;
};

}  // namespace drvk::dpll
