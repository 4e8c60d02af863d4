#include "planner/model/log.h"

#include <ctime>
#include <iomanip>
#include <ostream>

namespace vesko {

std::ostream* Log::stream_ = nullptr;
int32_t Log::reporting_level_ = ERROR;

Log::Log(LogLevel level) : level_(level) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::ostream& os = *stream_;
  const char fill = os.fill('0');
  os << "- " << local.tm_year + 1900 << '/' << std::setw(2) << local.tm_mon + 1
     << '/' << std::setw(2) << local.tm_mday << ' ' << std::setw(2)
     << local.tm_hour << ':' << std::setw(2) << local.tm_min << ':'
     << std::setw(2) << local.tm_sec;
  os.fill(fill);
  os << ' ' << to_string(level_) << ": ";
}

Log::~Log() {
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
