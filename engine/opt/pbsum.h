#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/theory/theorylit.h"
#include "engine/utils/numbers.h"

namespace drvk {
class Term_;
class Type;
class TermManager;
}  // namespace drvk

namespace drvk::opt {

class OptEnvironment;

// The weighted soft formulas of one cost term. Each soft formula f of
// weight w contributes w to the cost when f is false. The base checks the
// formulas and weights, names a label per soft formula, keeps the list of
// (label, weight) pairs with push marks and the bounds of the sum; the
// subclasses encode the sum and hand out the definition of the cost term
// as their pending push.
class PBSum {
 public:
  using SoftClause = std::pair<const Term_*, const Term_*>;
  using SoftClauses = std::vector<SoftClause>;

  PBSum(OptEnvironment* env, const Term_* cost);
  virtual ~PBSum() = default;
  PBSum(const PBSum&) = delete;
  PBSum& operator=(const PBSum&) = delete;

  virtual bool is_empty() const = 0;
  virtual void push();
  virtual void assert_soft_formula(const Term_* formula,
                                   const Term_* weight) = 0;
  virtual void pop();
  // Sets `t` to the definition of the cost term.
  virtual bool has_pending_push(const Term_*& t) = 0;
  virtual bool has_pending_assumptions(std::vector<TheoryLit>& lits) = 0;
  virtual const Term_* get_lower() const;
  virtual const Term_* get_upper() const;
  virtual SoftClauses::const_iterator begin() const {
    return soft_clauses.begin();
  }
  virtual SoftClauses::const_iterator end() const { return soft_clauses.end(); }
  virtual SoftClauses::const_reverse_iterator rbegin() const {
    return soft_clauses.rbegin();
  }
  virtual SoftClauses::const_reverse_iterator rend() const {
    return soft_clauses.rend();
  }

 protected:
  // Checks the formula and the weight (throws Environment::error); answers
  // false when the soft formula changes nothing (weight 0, or the true
  // formula), else makes its weight variable, label and label definition
  // and records (label, weight).
  virtual bool do_assert_soft_formula(const Term_* formula, const Term_* weight,
                                      const Term_*& label,
                                      const Term_*& not_label,
                                      const Term_*& weight_var,
                                      const Term_*& definition);
  virtual void do_push_soft_clause(const SoftClause& c);
  virtual void do_pop_soft_clause(const SoftClause& c);
  virtual void do_check_clause_type(const Term_* formula);
  virtual void do_check_weight_type(const Term_* weight);
  virtual bool is_zero_weight(const Term_* w) const;
  virtual bool is_negative_weight(const Term_* w) const;
  virtual bool is_positive_weight(const Term_* w) const;

  QNumber weight_value(const Term_* w) const;

  OptEnvironment* env;
  TermManager* mgr;
  const Term_* zero;
  const Term_* minus_one;
  const Term_* cost;
  const Type* sum_type;
  SoftClauses soft_clauses;
  std::vector<std::uint64_t> marks;
  bool reduce_vars;
  bool bidirection;
  bool prefer_pbterms;
  QNumber lower;
  QNumber upper;

 private:
  static std::uint64_t counter;
};

}  // namespace drvk::opt
