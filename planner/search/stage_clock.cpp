/*
 * Splits a planner run into consecutive named stages by reading the wall clock, the process's
 * resource usage and its resident size at each boundary. Each lap charges the differences since
 * the previous reading to one record, then makes its own reading the next start. Records stay in
 * order of first use, and the log prints them in that order.
 */
#include "planner/search/stage_clock.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "planner/model/log.h"

namespace vesko {

namespace {

// Processor seconds so far, and the peak resident size in KB.
double usage(long* peak_kb) {
  struct rusage ru {};
  if (getrusage(RUSAGE_SELF, &ru) != 0) {
    if (peak_kb != nullptr) *peak_kb = 0;
    return 0;
  }
  if (peak_kb != nullptr) *peak_kb = ru.ru_maxrss;
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The second field of /proc/self/statm, in pages, read without a stdio
// stream.
long resident_kb() {
  static const long page_kb = sysconf(_SC_PAGESIZE) / 1024;
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  // The read left one byte free for this terminator, which strtol needs to stop within the buffer.
  text[got] = '\0';
  char* end = nullptr;
  std::strtol(text, &end, 10);
  if (end == text) return 0;
  const char* second = end;
  // Parsing resumes where the first field ended. With 4096-byte pages, 2560 pages give 10240 KB.
  const long resident = std::strtol(second, &end, 10);
  return end == second ? 0 : resident * page_kb;
}

}  // namespace

StageClock::StageClock() { restart(); }

void StageClock::restart() {
  wall_ = std::chrono::steady_clock::now();
  cpu_ = usage(nullptr);
}

void StageClock::lap(const std::string& name) {
  auto now = std::chrono::steady_clock::now();
  long peak = 0;
  double cpu = usage(&peak);
  auto it = std::find_if(stages_.begin(), stages_.end(),
                         [&](const StageRecord& r) { return r.name == name; });
  if (it == stages_.end()) {
    it = stages_.insert(stages_.end(), StageRecord{});
    it->name = name;
  }
  // Laps of 2 s and 3 s under one name total 5 s, whereas the two sizes below are overwritten by
  // the latest lap's.
  it->seconds += std::chrono::duration<double>(now - wall_).count();
  it->cpu_seconds += cpu - cpu_;
  it->peak_kb = peak;
  it->resident_kb = resident_kb();
  // Reusing the reading from the top leaves no gap: the time spent in this call counts towards the
  // next stage.
  wall_ = now;
  cpu_ = cpu;
}

void StageClock::log() const {
  if (Log::reporting_level_ < INFO || Log::stream_ == nullptr) return;
  for (const StageRecord& r : stages_) {
    // Formatted as one piece: a stream's fixed notation costs several
    // thousand instructions a figure.
    char figures[160];
    std::snprintf(figures, sizeof figures,
                  ": %.3f s (processor %.3f s), peak %.1f MB, resident %.1f MB",
                  r.seconds, r.cpu_seconds, r.peak_kb / 1024.0,
                  r.resident_kb / 1024.0);
    Log line(INFO);
    *Log::stream_ << "Stage " << r.name << figures;
  }
}

}  // namespace vesko
