#pragma once

namespace drvk {

class Term_;
class TermManager;
class TerminationTest;

namespace na {

// The inner, purely linear problem of the non-linear solver's abstraction
// check, on the outer term manager. The solver environment installs the
// factory; without it the check is skipped.
class LinearCheck {
 public:
  using Factory = LinearCheck* (*)(TermManager*);

  virtual ~LinearCheck() = default;
  virtual void reset() = 0;
  virtual void assert_formula(const Term_* f) = 0;
  // 1 satisfiable, 0 unsatisfiable, -1 unknown.
  virtual int check(const TerminationTest* t) = 0;
  // The value of `t` in the model of the last satisfiable check, or null.
  virtual const Term_* get_value(const Term_* t) = 0;

  static Factory factory;
};

}  // namespace na
}  // namespace drvk
