#include "planner/model/log.h"

#include <cstdio>
#include <ctime>
#include <ostream>

namespace vesko {

std::ostream* Log::stream_ = nullptr;
int32_t Log::reporting_level_ = ERROR;

Log::Log(LogLevel level) : level_(level) {
  if (stream_ == nullptr) return;
  // Lines come in bursts: the prefix of the second of the last line is
  // kept, since converting and formatting the time costs more than writing
  // a short line.
  struct Stamp {
    std::time_t at = 0;
    bool made = false;
    char prefix[64];
  };
  thread_local Stamp stamp;
  const std::time_t now = std::time(nullptr);
  if (!stamp.made || now != stamp.at) {
    std::tm local{};
    localtime_r(&now, &local);
    // Formatted apart from the stream, so that its flags (hex, width) do
    // not change the prefix.
    std::snprintf(stamp.prefix, sizeof stamp.prefix,
                  "- %d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec);
    stamp.at = now;
    stamp.made = true;
  }
  *stream_ << stamp.prefix << to_string(level_) << ": ";
}

Log::~Log() {
  if (stream_ == nullptr) return;
  try {
    *stream_ << stream_->widen('\n');
    stream_->flush();
  } catch (...) {
    // A log line never ends the caller.
  }
}

const std::string& Log::to_string(LogLevel level) {
  static const std::string names[] = {"NONE", "ERROR", "WARNING",
                                      "INFO", "DEBUG", "TRACE"};
  return names[level];
}

void WarningManager::warn(const std::string& text) {
  if (Log::reporting_level_ >= WARNING && Log::stream_ != nullptr) {
    Log line(WARNING);
    *Log::stream_ << text;
  }
  warnings_.push_back(text);
}

}  // namespace vesko
