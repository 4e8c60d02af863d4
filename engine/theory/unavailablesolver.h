#pragma once

#include <string>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

// Base of the solvers of theories that this build does not contain. Such a
// solver owns nothing and finds every term alien, and telling it an atom
// that holds a term of its theory raises its error, so that no formula of
// that theory gets an answer that ignores the theory.
class UnavailableSolver : public TheorySolver {
 public:
  // `what` names the theory in the error: "<what> is not available in this
  // build".
  UnavailableSolver(TermManager* mgr, const char* name, const char* what)
      : TheorySolver(mgr), name_(name), what_(what) {}

  const char* get_name() const override { return name_; }

  TellResult tell_atom(const Term_* atom) override {
    std::vector<const Term_*> todo{atom};
    while (!todo.empty()) {
      const Term_* t = todo.back();
      todo.pop_back();
      if (!checked_.insert(t).second) continue;
      if (is_theory_term(t)) unavailable();
      for (const Term_* c : *t) todo.push_back(c);
    }
    return {};
  }
  void retract_atom(const Term_* atom) override { (void)atom; }
  void build_abstract_model() override {}
  lbool equal_in_model(const Term_* a, const Term_* b) override {
    (void)a;
    (void)b;
    return l_Undef;
  }
  bool is_alien(const Term_* t) override {
    (void)t;
    return true;
  }

 protected:
  // Whether one term node (not its arguments) belongs to the theory.
  virtual bool is_theory_term(const Term_* t) const = 0;
  [[noreturn]] void unavailable() const {
    error err(what_);
    err << " is not available in this build";
    throw err;
  }

 private:
  const char* name_;
  const char* what_;
  hsh::HashSet<const Term_*> checked_;
};

}  // namespace drvk
