#include "planner/search/stage_clock.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <ostream>

#include "planner/model/log.h"

namespace vesko {

namespace {

double cpu_seconds() {
  struct rusage ru {};
  if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long peak_kb() {
  struct rusage ru {};
  return getrusage(RUSAGE_SELF, &ru) == 0 ? ru.ru_maxrss : 0;
}

// The second field of /proc/self/statm, in pages.
long resident_kb() {
  std::FILE* in = std::fopen("/proc/self/statm", "r");
  if (in == nullptr) return 0;
  long size = 0, resident = 0;
  int read = std::fscanf(in, "%ld %ld", &size, &resident);
  std::fclose(in);
  return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

}  // namespace

StageClock::StageClock() { restart(); }

void StageClock::restart() {
  wall_ = std::chrono::steady_clock::now();
  cpu_ = cpu_seconds();
}

void StageClock::lap(const std::string& name) {
  auto now = std::chrono::steady_clock::now();
  double cpu = cpu_seconds();
  auto it = std::find_if(stages_.begin(), stages_.end(),
                         [&](const StageRecord& r) { return r.name == name; });
  if (it == stages_.end()) {
    it = stages_.insert(stages_.end(), StageRecord{});
    it->name = name;
  }
  it->seconds += std::chrono::duration<double>(now - wall_).count();
  it->cpu_seconds += cpu - cpu_;
  it->peak_kb = peak_kb();
  it->resident_kb = resident_kb();
  wall_ = now;
  cpu_ = cpu;
}

void StageClock::log() const {
  if (Log::reporting_level_ < INFO || Log::stream_ == nullptr) return;
  for (const StageRecord& r : stages_) {
    Log line(INFO);
    *Log::stream_ << std::fixed << std::setprecision(3) << "Stage " << r.name
                  << ": " << r.seconds << " s (processor " << r.cpu_seconds
                  << " s), peak " << std::setprecision(1)
                  << r.peak_kb / 1024.0 << " MB, resident "
                  << r.resident_kb / 1024.0 << " MB";
    Log::stream_->unsetf(std::ios::floatfield);
    *Log::stream_ << std::setprecision(6);
  }
}

}  // namespace vesko
