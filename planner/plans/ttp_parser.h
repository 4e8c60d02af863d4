#pragma once

#include <iosfwd>
#include <memory>

#include "planner/model/env_object.h"

namespace vesko {

class TimeTriggeredPlan;

namespace model {
class ProblemInstanceImpl;
}

// Reads the text form of a time-triggered plan against a problem: one step
// line per step (the format TimeTriggeredPlan::print writes; a line without
// a bracketed duration is a step without one), blank lines and lines of
// white space followed by ";" and a comment. Actions, objects and instance
// parameters are looked up by name in the problem.
class TTPParser : public EnvObject {
 public:
  TTPParser(Environment& env,
            std::shared_ptr<model::ProblemInstanceImpl>& problem);
  ~TTPParser() override;

  // Reads `in` to its end. Throws ParserError, whose text ends with the
  // number of the first bad line, and returns no partial plan. An integer
  // parameter beyond 32 bits throws std::out_of_range.
  std::shared_ptr<TimeTriggeredPlan> parse(std::istream& in);

 private:
  std::shared_ptr<model::ProblemInstanceImpl> problem_;
};

}  // namespace vesko
