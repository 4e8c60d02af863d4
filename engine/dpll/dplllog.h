#pragma once

#include <iostream>
#include <set>
#include <string>

namespace drvk::dpll {

// The section logger the SAT engine writes to: a line is shown when its
// section is enabled and its level is at most the verbosity. Stands in for
// the engine's logger until that is available to this area.
class Logger {
 public:
  Logger() = default;
  Logger(std::ostream* out, int verbosity) : out_(out), verbosity_(verbosity) {}

  int verbosity() const { return verbosity_; }
  void set_verbosity(int v) { verbosity_ = v; }
  // An empty set of enabled sections enables every section.
  void enable_section(const std::string& name) { enabled_.insert(name); }
  bool section_enabled(const std::string& name) const {
    return enabled_.empty() || enabled_.count(name) != 0;
  }
  bool shows(const std::string& section, int level) const {
    return out_ != nullptr && level >= 0 && level <= verbosity_ &&
           section_enabled(section);
  }
  std::ostream& stream() { return *out_; }

 private:
  std::ostream* out_ = nullptr;
  int verbosity_ = 0;
  std::set<std::string> enabled_;
};

// One log line; writes nothing when the line is not shown, and ends the line
// with a newline and a flush when it goes out of scope.
class LogLine {
 public:
  explicit LogLine(std::ostream* out) : out_(out) {}
  LogLine(const LogLine&) = delete;
  LogLine(LogLine&& o) noexcept : out_(o.out_) { o.out_ = nullptr; }
  ~LogLine() {
    if (out_ != nullptr) *out_ << std::endl;
  }
  template <class T>
  LogLine& operator<<(const T& v) {
    if (out_ != nullptr) *out_ << v;
    return *this;
  }
  bool shown() const { return out_ != nullptr; }

 private:
  std::ostream* out_;
};

}  // namespace drvk::dpll
