#pragma once

namespace vesko {

class Environment;

// Base of every object that belongs to a planner environment. The object
// does not own the environment, which outlives it.
class EnvObject {
 public:
  explicit EnvObject(Environment& env) : env_(env) {}
  virtual ~EnvObject() = default;

  Environment& env() const { return env_; }

 protected:
  Environment& env_;
};

}  // namespace vesko
