#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/la/solver.h"
#include "engine/utils/numbers.h"

namespace drvk {
class TerminationTest;
}

namespace drvk::laz {

// Splits x into an integer part q (returned) and a fraction f = x - q left
// in x; q is truncated toward zero, so f has the sign of x.
QNumber self_decompose(QNumber& x);

// An integer linear equation: sum of coefficient * x(variable) + constant
// = 0, entries sorted by ascending variable. A negative variable -k is the
// marker of input equation k: the coefficients on markers say how the input
// equations entered a derived one. An entry may hold 0; all operations
// except to_str and structural equality treat it as absent. The `basic`
// field of the base is unused.
class Equation : public la::Equation {
 public:
  using VarCoeff = std::pair<int, QNumber>;

  Equation() = default;
  explicit Equation(const la::Equation& e) : la::Equation(e) {}

  static const QNumber coeff_zero;

  bool has_const() const { return constant.sign() != 0; }
  bool is_empty() const { return entries.empty() && !has_const(); }
  const QNumber& get_coeff(int var) const;

  // Adds c * x(var), merging with var's entry; an entry that sums to 0 is
  // removed, a zero c is ignored.
  void add_var(const QNumber& c, int var);
  void add_const(const QNumber& c) { constant += c; }
  void mult(const QNumber& k);

  // this := this + c * def, c being var's coefficient here; def holds var
  // with coefficient -1, so var disappears.
  void substitute_var(int var, const Equation& def);
  // this := this + k * other.
  void comb_with(const Equation& other, const QNumber& k);
  // this := k1 * this + k2 * other.
  void comb_with(const QNumber& k1, const Equation& other, const QNumber& k2);

  std::string to_str() const;
};

std::ostream& operator<<(std::ostream& os, const Equation& e);

// Hash and structural equality of equations (a zero entry counts).
struct Equation_hash_eq {
  size_t operator()(const Equation& e) const;
  bool operator()(const Equation& a, const Equation& b) const;
};

// Hands out and takes back fresh integer variables.
class FreshVarProvider {
 public:
  virtual ~FreshVarProvider() = default;
  virtual int new_var() = 0;
  virtual void free_var(int var) = 0;
};

// Decides whether a set of integer equations has an integer solution by
// eliminating one variable at a time and keeps the solved form. Incremental
// systems process each equation when it is added and take equations back
// in stack order; non-incremental ones are filled after a reset and solved
// by one check().
class DiophantineSystem {
 public:
  struct HeapElem {
    QNumber coeff;
    int var;
    int eq_id;
  };

  DiophantineSystem(FreshVarProvider* fresh_vars, bool incremental);

  // Adds eq under id (>= 1); false when the system is now infeasible.
  bool add_equation(int id, const Equation& eq);
  bool check();
  // Takes back the most recent input equation and everything derived since;
  // returns its id. Incremental systems only.
  int pop_equation();
  int get_last_added_equation() const;
  bool has_equation(int id) const {
    return equations_.find(id) != equations_.end();
  }
  size_t size() const { return equations_.size(); }
  bool has_substitution(int var) const {
    return substituted_vars_.find(var) != substituted_vars_.end();
  }
  bool is_artificial_var(int var, bool use_model) const;

  // Rewrites eq with the current substitutions into *out, divided by the gcd
  // g of its coefficients (stored in *gcd when given); the markers go to
  // *ids (and their coefficients to *coeffs when given). True when anything
  // was substituted.
  bool apply_substitution(const Equation& eq, Equation* out,
                          std::vector<int>* ids, QNumber* gcd,
                          std::vector<QNumber>* coeffs);
  // Appends the input equations (and multipliers) of the failed equation.
  void get_unsat_proof(std::vector<int>* ids, std::vector<QNumber>* coeffs);

  // Snapshot of the solved form read by the three model calls below.
  void build_model();
  // Adds to *out the value of var over variables the snapshot does not
  // eliminate; false, *out untouched, when it does not eliminate var.
  bool get_model_value(int var, Equation* out) const;
  bool apply_model(la::Equation& eq) const;

  void reset();
  void set_termination_test(const TerminationTest* t) { termination_test_ = t; }
  void dump_tableau(std::ostream& out) const;
  void dump_tableau() const;

  const Equation& conflict_equation() const { return conflict_equation_; }

 private:
  struct HeapLess {
    bool operator()(const HeapElem& a, const HeapElem& b) const;
  };

  bool do_check();
  Equation decompose(int var, Equation& eq, int* fresh);
  bool substitute(int var, int id, const Equation& def);
  static bool infeasible(const Equation& e);
  void push_var(const Equation& e, int id);
  void init_var_queue();
  bool do_apply_substitution(const Equation& eq, Equation* out) const;
  void substitute_to_fixpoint(Equation& w) const;
  void assert_ok(const Equation&) const {}
  void erase_equation(int id);

  FreshVarProvider* fresh_vars_;
  std::vector<int> fresh_trail_;
  hsh::HashSet<int> artificial_vars_;
  hsh::HashMap<int, Equation> equations_;
  hsh::HashMap<int, int> substituted_vars_;
  hsh::HashMap<int, int> substituted_eqs_;
  std::vector<HeapElem> var_queue_;
  Equation conflict_equation_;
  bool incremental_;
  std::vector<int> equations_stack_;
  size_t last_added_ = 0;
  hsh::HashMap<int, Equation> model_substitutions_;
  hsh::HashSet<int> model_artificial_vars_;
  const TerminationTest* termination_test_ = nullptr;
};

}  // namespace drvk::laz
