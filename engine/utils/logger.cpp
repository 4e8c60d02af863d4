/*
 * Filters, writes and ends diagnostic messages on a stream the logger does not own. Text is
 * written only while the section is enabled and the level lies between 0 and the verbosity. Either
 * terminator resets level and suppression, so the next message starts afresh. The enabled section
 * names are heap copies owned by the set.
 */
#include "engine/utils/logger.h"

#include "engine/utils/terminal.h"

namespace drvk {

Logger::Logger() : out_(&std::cout) {}

Logger::~Logger() {
  for (char* name : sections_) delete[] name;
}

Logger& Logger::operator<<(const EndLog&) {
  if (passes()) {
    *out_ << '\n';
    out_->flush();
    if (interactive_) pending_cr_ = true;
  }
  level_ = 0;
  suppressed_ = false;
  return *this;
}

Logger& Logger::operator<<(const FlushLog&) {
  if (passes()) out_->flush();
  level_ = 0;
  suppressed_ = false;
  return *this;
}

Logger& Logger::operator<<(const TTYLog&) {
  // A level of -1 fails `passes` and makes later `loglevel` inserts do nothing, so the mute lasts
  // until the message ends.
  if (!is_terminal(*out_)) level_ = -1;
  return *this;
}

void Logger::clear_interactive_progress() {
  if (!pending_cr_) return;
  if (is_terminal(*out_)) *out_ << '\r';
  pending_cr_ = false;
}

void Logger::enable_section(const char* name) {
  char* key = const_cast<char*>(name);
  if (sections_.find(key) != sections_.end()) return;
  size_t len = std::strlen(name);
  char* copy = new char[len + 1];
  std::memcpy(copy, name, len + 1);
  try {
    sections_.insert(copy);
  } catch (...) {
    delete[] copy;
    throw;
  }
}

void Logger::disable_section(const char* name) {
  auto it = sections_.find(const_cast<char*>(name));
  if (it == sections_.end()) return;
  char* stored = *it;
  // The set compares characters, so the stored copy must stay alive until the erase is done.
  sections_.erase(stored);
  delete[] stored;
}

bool Logger::section_enabled(const char* name) const {
  if (all_sections_ || name[0] == '\0') return true;
  return sections_.find(const_cast<char*>(name)) != sections_.end();
}

void Logger::show_interactive_progress() {
  if (!interactive_ || !is_terminal(*out_)) return;
  *out_ << '\r' << spinner_[spinner_index_++];
  out_->flush();
  if (spinner_index_ > 3) spinner_index_ = 0;
}

}  // namespace drvk
