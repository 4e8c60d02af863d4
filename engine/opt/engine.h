#pragma once

#include <functional>
#include <vector>

namespace drvk {
class TermManager;
class ModelStore;
}  // namespace drvk

namespace drvk::opt {

class OptEnvironment;
class OptSearch;

// Told by the optimising environment of its checks and, outside an
// optimisation, of every assertion, objective, soft formula, push and pop.
class OptNotify {
 public:
  virtual ~OptNotify() = default;
  virtual void notify_check() {}
  virtual void notify_assert_formula() {}
  virtual void notify_assert_objective() {}
  virtual void notify_assert_soft_formula() {}
  virtual void notify_push_backtrack_point() {}
  virtual void notify_pop_backtrack_point() {}
};

// An optimisation engine: runs on a range of searches, in priority order,
// and answers 1 (the searches hold their results), 0 (unsatisfiable) or -1
// (unknown, disabled or incomplete).
class Engine : public OptNotify {
 public:
  using iterator = std::vector<OptSearch*>::iterator;

  explicit Engine(OptEnvironment* env);

  virtual void reset();
  // Whether this engine optimises the single objective at `it`.
  virtual bool should_handle(iterator it) {
    (void)it;
    return false;
  }
  virtual int check(iterator begin, iterator end) = 0;
  virtual int check(iterator it) { return check(it, it + 1); }

 protected:
  OptEnvironment* env;
  TermManager* mgr;
};

// Runs `search` inside a backtrack point and answers its answer. When an
// error escapes, `undo` runs (told whether it was an interruption, which
// also marks the environment interrupted), the backtrack points are popped
// back to the entry depth, and the error is raised again.
int run_in_backtrack_point(OptEnvironment* env,
                           const std::function<void(bool)>& undo,
                           const std::function<int()>& search);

// Base of the lexicographic engines.
class LexEngine : public Engine {
 public:
  using Engine::Engine;
};

// An engine that keeps one model of its own: a counted reference, or none.
class SavedModel {
 public:
  SavedModel() = default;
  ~SavedModel() { reset(); }
  SavedModel(const SavedModel&) = delete;
  SavedModel& operator=(const SavedModel&) = delete;

  void reset();
  // Keeps `store` (may be null) in place of the saved one.
  void save(ModelStore* store);
  // Installs the saved model as the environment's model.
  void restore(OptEnvironment* env);
  bool empty() const { return store_ == nullptr; }

 private:
  ModelStore* store_ = nullptr;
};

}  // namespace drvk::opt
