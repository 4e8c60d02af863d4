#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/utils/exception.h"

namespace drvk {

class Term_;
class TermManager;
class DpllSolver;
class TheoryManager;
class PolarityChecker;
class TerminationTest;
class Logger;

// The model of one satisfiable check, reference-counted (1 when made).
//
// Building the store copies nothing; `compute` (the light stage) reads the
// SAT assignment of the problem atoms once, after which the store reads no
// solver component again, so it stays usable after the environment has
// moved on. The store refuses every query once the environment has
// collected the terms it refers to.
class ModelStore {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  enum State { FRESH = 0, COMPUTED = 1, COMPLETE = 2 };

  // Iterates (terminal, value) pairs of the asserted formulas.
  class ModelIterator {
   public:
    ModelIterator(ModelStore* store, std::size_t pos)
        : store_(store), pos_(pos) {}
    const std::pair<const Term_*, const Term_*>& operator*();
    const std::pair<const Term_*, const Term_*>* operator->() {
      return &**this;
    }
    ModelIterator& operator++() {
      ++pos_;
      return *this;
    }
    friend bool operator==(const ModelIterator& a, const ModelIterator& b) {
      return a.pos_ == b.pos_;
    }

   private:
    ModelStore* store_;
    std::size_t pos_;
    std::pair<const Term_*, const Term_*> current_{nullptr, nullptr};
  };

  // `theory_manager` null asks for a Boolean-only model. `terms_alive` is
  // the owner's validity flag (may be null: always valid).
  ModelStore(TermManager* mgr, DpllSolver* dpll, TheoryManager* theory_manager,
             PolarityChecker* polarity, std::shared_ptr<bool> terms_alive);
  ~ModelStore();
  ModelStore(const ModelStore&) = delete;
  ModelStore& operator=(const ModelStore&) = delete;

  void retain() { ++refcount_; }
  // Drops one reference and deletes the store at 0.
  void release() {
    if (--refcount_ == 0) delete this;
  }
  std::uint32_t refcount() const { return refcount_; }

  void set_logger(Logger* l);
  void set_termination_test(const TerminationTest* t) { termination_ = t; }
  void add_formula(const Term_* f) { formulas_.push_back(f); }
  // The light stage; once, on a fresh store.
  void compute();
  State get_state() const { return state_; }

  const Term_* get_value(const Term_* t);
  ModelIterator begin();
  ModelIterator end();
  // Whether every asserted formula holds.
  bool debug_check();

 private:
  void check_valid() const;
  void init_iter_terminals();

  std::uint32_t refcount_ = 1;
  TermManager* mgr_;
  DpllSolver* dpll_;
  TheoryManager* theory_manager_;
  PolarityChecker* polarity_;
  const TerminationTest* termination_ = nullptr;
  Logger* logger_;
  bool owns_logger_;
  std::shared_ptr<bool> terms_alive_;
  State state_ = FRESH;
  std::vector<const Term_*> formulas_;
  std::vector<const Term_*> iter_terminals_;
  bool iter_ready_ = false;
  hsh::HashMap<const Term_*, const Term_*> model_values_;
};

}  // namespace drvk
