#pragma once

#include <cstring>
#include <iostream>

#include "engine/terms/hashmap.h"

namespace drvk {

// Level of the message being built: `log << loglevel(2) << ...`.
struct loglevel {
  explicit loglevel(int l) : level(l) {}
  int level;
};
// Ends the current message with a newline and a flush.
struct EndLog {};
// Flushes and ends the current message without a newline.
struct FlushLog {};
// Mutes the rest of the current message unless the output is a terminal.
struct TTYLog {};

inline constexpr EndLog endlog{};
inline constexpr FlushLog flushlog{};
inline constexpr TTYLog ttylog{};

// The engine's diagnostic channel. A message names its section, sets its
// level, inserts values and ends with `endlog`:
//
//   log("DPLL") << loglevel(1) << "restarts: " << n << endlog;
//
// It is written when its section is enabled and 0 <= level <= verbosity; a
// message that does not pass formats nothing. On a terminal an optional
// one-character spinner shares the current line with the messages.
class Logger {
 public:
  struct StrEq {
    bool operator()(const char* a, const char* b) const {
      return std::strcmp(a, b) == 0;
    }
  };

  Logger();
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  int get_verbosity() const { return verbosity_; }
  void set_verbosity(int v) { verbosity_ = v; }
  // The destination, not owned; the standard output at first.
  std::ostream* get_stream() const { return out_; }
  void set_stream(std::ostream* out) { out_ = out; }

  // Starts a message of `section`; the level is left as it is.
  Logger& operator()(const char* section) {
    suppressed_ = !section_enabled(section);
    return *this;
  }

  Logger& operator<<(const loglevel& l) {
    if (level_ >= 0) level_ = l.level;
    return *this;
  }
  Logger& operator<<(const EndLog&);
  Logger& operator<<(const FlushLog&);
  Logger& operator<<(const TTYLog&);

  template <class T>
  Logger& operator<<(const T& value) {
    if (passes()) {
      clear_interactive_progress();
      *out_ << value;
    }
    return *this;
  }

  // Returns to the start of the line after a spinner frame, on terminals.
  void clear_interactive_progress();

  void enable_section(const char* name);
  void disable_section(const char* name);
  void enable_all_sections(bool on) { all_sections_ = on; }
  // True for the empty name, with all sections on, or for an enabled name.
  bool section_enabled(const char* name) const;

  void enable_interactive_progress(bool on) { interactive_ = on; }
  bool interactive_progress_enabled() const { return interactive_; }
  // Draws the next spinner frame at the start of the line, on terminals.
  void show_interactive_progress();

 private:
  bool passes() const {
    return !suppressed_ && level_ >= 0 && level_ <= verbosity_;
  }

  int verbosity_ = 0;
  int level_ = 0;
  std::ostream* out_;
  hsh::HashSet<char*, hsh::hash<char*>, StrEq> sections_;
  bool suppressed_ = false;
  bool all_sections_ = false;
  bool interactive_ = false;
  bool pending_cr_ = false;
  char spinner_[4] = {'-', '\\', '|', '/'};
  int spinner_index_ = 0;
};

}  // namespace drvk
