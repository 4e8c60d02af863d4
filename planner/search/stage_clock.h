#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vesko {

// The stages a planner went through before and during its search: what
// each took in wall and processor time, and the process's peak and current
// resident size when it ended. The peak is the process's high-water mark
// so far, so the stage that first reaches a figure is the one that set it.
struct StageRecord {
  std::string name;
  double seconds = 0;
  double cpu_seconds = 0;
  long peak_kb = 0;
  long resident_kb = 0;
};

class StageClock {
 public:
  // The first stage starts now.
  StageClock();

  // Ends the running stage under `name` and starts the next. A stage
  // named as an earlier one adds its times to that one's.
  void lap(const std::string& name);
  // Starts the next stage now, dropping the time since the last lap.
  void restart();
  const std::vector<StageRecord>& stages() const { return stages_; }
  // One INFO line per stage: "Stage NAME: S s (processor P s), peak M MB,
  // resident R MB".
  void log() const;

 private:
  std::chrono::steady_clock::time_point wall_;
  double cpu_ = 0;
  std::vector<StageRecord> stages_;
};

}  // namespace vesko
