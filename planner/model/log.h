#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vesko {

enum LogLevel : int32_t {
  NONE = 0,
  ERROR = 1,
  WARNING = 2,
  INFO = 3,
  DEBUG = 4,
  TRACE = 5,
};

// One log line. A log statement reads:
//
//   if (Log::reporting_level_ >= INFO) {
//     Log line(INFO);
//     *Log::stream_ << "grounded " << n << " actions";
//   }
//
// The constructor writes the prefix "- yyyy/mm/dd hh:mm:ss LEVEL: " in local
// time; the destructor ends the line and flushes.
class Log {
 public:
  explicit Log(LogLevel level);
  virtual ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // "NONE", "ERROR", "WARNING", "INFO", "DEBUG" or "TRACE".
  static const std::string& to_string(LogLevel level);

  // Where lines go; null until a caller sets it.
  static std::ostream* stream_;
  // The highest level that is written.
  static int32_t reporting_level_;

 private:
  LogLevel level_;
};

// The warnings of one environment, in the order they were raised.
class WarningManager {
 public:
  // Logs `text` as a WARNING line when the reporting level admits it, then
  // keeps it at any level.
  void warn(const std::string& text);

  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  std::vector<std::string> warnings_;
};

}  // namespace vesko
