#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "planner/model/env_object.h"

namespace vesko {

// A plan of some kind; receivers tell the kinds apart by a dynamic type test
// on the pointer, never by the text of kind(). Plans travel as
// std::shared_ptr<Plan> and must not outlive their environment.
class Plan : public EnvObject {
 public:
  explicit Plan(Environment& env) : EnvObject(env) {}
  ~Plan() override = default;

  // The number of steps.
  virtual std::uint64_t size() const = 0;
  // A name of the kind of plan, for people.
  virtual std::string kind() const = 0;
  // Writes the plan's text form to `out` and returns `out`.
  virtual std::ostream& print(std::ostream& out) const = 0;
};

}  // namespace vesko
