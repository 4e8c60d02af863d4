#pragma once

#include <unordered_map>

#include "engine/terms/hashmap.h"
#include "engine/theory/la/termmapper.h"
#include "engine/theory/theorylit.h"

namespace drvk {
class Term_;
class TermManager;
class TheoryEq;
}  // namespace drvk

namespace drvk::la {

// The interpolator's view of constraints, literals, variables and terms.
// Ids above 0 are those of the LA solver; 0 means none; -1 is the epsilon
// variable and, separately, the zero constraint; -2, -3, ... are fake
// variables and fake constraints, counted apart.
class ItpLinearTermMapper {
 public:
  virtual ~ItpLinearTermMapper() = default;
  virtual LinearTerm linear_term(int c) = 0;
  virtual LinearTerm make_linear(TheoryLit l) = 0;
  virtual int to_constraint(TheoryLit l) = 0;
  virtual TheoryLit to_lit(int c) = 0;
  virtual const Term_* to_term(int v) = 0;
  virtual int to_variable(const Term_* t, bool allow_fake) = 0;
  virtual int new_fake_constraint(TheoryLit l) = 0;
  virtual int get_fake_variable(const Term_* t) = 0;
  virtual int get_epsilon_var() const = 0;
  virtual int get_zero_constraint() const = 0;
};

// Forwards to the LA solver's term mapper and adds fake variables for
// terms it never mapped, fake constraints for literals it never saw, and
// the interface equalities that the adapter assumed under ids of its own.
// Fake ids live as long as the mapper.
class LaItpMapper : public ItpLinearTermMapper {
 public:
  using TeqMap = std::unordered_map<int, TheoryEq*>;

  // None is owned; `teq_map` is the adapter's table from the constraint id
  // of an assumed interface equality to that equality.
  LaItpMapper(TermManager* mgr, LinearTermMapper* lmapper,
              const TeqMap& teq_map);

  // The relation of a constraint as the simplex bounds it: a single
  // variable with coefficient 1 (a x op b is read as x op' b/a), or the
  // row of its slack. Throws Interpolator::error for an unknown id.
  LinearTerm linear_term(int c) override;
  LinearTerm make_linear(TheoryLit l) override;
  int to_constraint(TheoryLit l) override;
  TheoryLit to_lit(int c) override;
  const Term_* to_term(int v) override;
  int to_variable(const Term_* t, bool allow_fake) override;
  int new_fake_constraint(TheoryLit l) override;
  int get_fake_variable(const Term_* t) override;
  int get_epsilon_var() const override { return -1; }
  int get_zero_constraint() const override { return -1; }

 private:
  TermManager* mgr_;
  LinearTermMapper* lmapper_;
  const TeqMap& teq_map_;
  int next_fake_constraint_ = -2;
  int next_fake_var_ = -2;
  hsh::HashMap<int, const Term_*> fake_var_terms_;
  hsh::HashMap<const Term_*, int> fake_vars_;
  hsh::HashMap<int, TheoryLit> fake_constraint_lits_;
  hsh::HashMap<TheoryLit, int> fake_constraints_;
};

}  // namespace drvk::la
