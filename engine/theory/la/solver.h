#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/theory/la/dnumber.h"
#include "engine/theory/la/equation.h"
#include "engine/theory/la/rangeconstraint.h"
#include "engine/theory/la/variablebounds.h"
#include "engine/theory/la/varsets.h"
#include "engine/utils/numbers.h"

namespace drvk {
class Logger;
class TerminationTest;
namespace proof {
class Proof;
}
namespace opt {
class OptSearch;
}
}  // namespace drvk

namespace drvk::la {

// The general simplex over delta-rationals: equations define basic
// variables, told bound constraints are pushed and popped on a stack, and
// check() repairs the assignment by pivoting or reports a conflict as the
// ids of an infeasible subset of the pushed constraints.
class Solver {
 public:
  Solver(bool proofs, int verbosity);
  virtual ~Solver();
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  // Defines eq.basic as the sum of eq's entries; once per id. The basic
  // variable must not occur elsewhere yet.
  void tell_equation(int id, const Equation& eq);
  void tell_lower_bound(int id, int var, const DNumber& b) {
    do_tell_bound(id, var, b, RangeConstraint::LOWER);
  }
  void tell_equal_bound(int id, int var, const DNumber& b) {
    do_tell_bound(id, var, b, RangeConstraint::EQUAL);
  }
  void tell_upper_bound(int id, int var, const DNumber& b) {
    do_tell_bound(id, var, b, RangeConstraint::UPPER);
  }
  void tell_diseq_bound(int id, int var, const DNumber& b) {
    do_tell_bound(id, var, b, RangeConstraint::DISEQ);
  }
  void do_tell_bound(int id, int var, const DNumber& b, int kind);
  // Forgets a told, unpushed bound constraint.
  void retract_bound(int id);
  // Forgets equation id and removes var, which it defined, from the
  // tableau.
  void retract_equation(int id, int var);
  // The variables from `first` on whose terms were retracted: each one in
  // no row and under no bound goes back to 0, so that the term that takes
  // its index next starts there instead of at the old term's value. The
  // indices given back now lie below `end`; those from `end` on went back
  // to 0 when they were given back, or wait in `reset_owed_` while a row or
  // a bound still holds them.
  void reset_free_vars_from(int first, int end);

  // Asserts a told constraint; false on a conflict between two bounds of
  // one variable (conflict_ names both).
  bool push_constraint(int id);
  bool push_lower_bound(int id, const DNumber* bound, bool temporary);
  bool push_upper_bound(int id, const DNumber* bound, bool temporary);
  bool push_equal_bound(int id);
  bool push_diseq_bound(int id);
  // Puts (id, -1) on the constraint stack: an entry that asserts no bound
  // and that popping only removes.
  void add_equation(int id);
  // Undoes the top assertion and answers its id.
  int pop_constraint();
  size_t constraint_stack_size() const { return constraint_stack_.size(); }

  // Repairs the assignment; false with conflict_ set when the pushed
  // constraints have no solution. An approximate check leaves the
  // disequalities and the objective out.
  bool check(bool approx = false);
  // The entering variable for basic b, which must increase (or decrease):
  // an entry of b's row that can move the needed way within its bounds in
  // beta; before the greedy limit the one with the sparsest column, from
  // it on the smallest one (ties to the smaller). -1 when none can move.
  int get_nonbasic_for_pivoting(const std::vector<DNumber>& beta, int b,
                                bool increase, unsigned long iteration) const;
  // The conflict of basic b, whose value lies outside a bound while no
  // entry of its row can move it back: b's violated bound first, then the
  // bound each entry is stuck at, by variable; with proofs, their
  // combination by the row's coefficients.
  void build_conflict_set(int b, const DNumber& value,
                          const std::vector<DNumber>& beta);

  // Objective hooks. The plain simplex has no objective: attaching fails
  // and the others do nothing.
  // Attaches search `s` with the variable v that stands for its cost term.
  virtual bool optimization_set(opt::OptSearch* s, int v) {
    (void)s;
    (void)v;
    return false;
  }
  virtual bool optimization_unset() { return false; }
  // Hands the last optimum to the attached search.
  virtual bool optimization_store_optimum() { return false; }

  // The proof of the last conflict, with one reference for the caller;
  // null without proofs.
  proof::Proof* get_conflict_proof();
  // The hypothesis of a told constraint (for an equality or disequality
  // its lower or upper half), with one reference for the caller.
  proof::Proof* get_or_create_hyp_proof(int id, bool lower);
  // The proof of implication i, with one reference for the caller; null
  // without proofs.
  proof::Proof* get_implication_proof(size_t i);

  // Concrete rational values for every variable, after a successful check;
  // each equation of `nonzero` (its entries plus its constant) that is not
  // zero in the symbolic values stays non-zero, and variables of different
  // symbolic values get different values. Raises Exception when halving
  // delta finds none.
  void build_model(const std::vector<Equation>& nonzero = {});
  QNumber get_model_value(int var) const;

  // The symbolic value of var, zero for a variable without one.
  DNumber get_value(int var) const;
  // The model value of var; false for a variable without one.
  bool get_value(int var, QNumber* out) const;
  // The symbolic value of var, an eliminated one's from its equation;
  // false for a variable without one.
  bool get_abstract_value(int var, DNumber* out) const;
  // True when both variables have a symbolic value and the two are equal.
  bool are_equal(int x, int y) const;
  // The sum of beta's values times eq's coefficients, a variable beyond
  // beta counting as zero; skip_basic leaves eq.basic's entry out. The
  // constant of eq is never added.
  static DNumber eval_equation(const Equation& eq,
                               const std::vector<DNumber>& beta,
                               bool skip_basic);
  void clear_abstract_value_cache() {
    if (!abstract_cache_.empty()) abstract_cache_.clear();
  }
  void get_floor_value(int var, QNumber* out) const {
    *out = get_value(var).floor();
  }
  // Puts back the values of the last successful check, for a caller that
  // has popped every push made since: what those pushes and a failed check
  // moved goes.
  void restore_checked_values() { roll_back_values(); }

  // Sizes the tables and, with remove_unconstrained_, eliminates the
  // tableau variables that have no told constraint; runs once, at the
  // first push, check or backtrack point. Answers true.
  bool initialize();
  // Whether var's row was taken out of the tableau by eliminate_variables
  // and not restored since.
  bool is_eliminated(int var) const {
    return var >= 0 && static_cast<size_t>(var) < elim_index_.size() &&
           elim_index_[var] >= 0;
  }
  // The row var had when it was eliminated, as var = sum of the entries
  // (ascending); var must be eliminated.
  const Equation& get_eliminated_equation(int var) const {
    return elim_log_[static_cast<size_t>(elim_index_[var])];
  }
  // The eliminated variables, oldest elimination first.
  std::vector<int> eliminated_variables() const;
  // The variables that are not eliminated on which the value of the
  // eliminated var depends, through the equations of others.
  std::vector<int> elimination_support(int var) const;
  // False once an eliminated equation has a coefficient that is not an
  // integer.
  bool integral_eliminations() const { return integral_eliminations_; }
  // Basic variables plus variables that some row holds.
  size_t get_num_variables() const;
  // Turns the row of every listed variable into an eliminated equation: a
  // basic one directly, a non-basic one after pivoting it into the
  // shortest row that holds it (ties to the smaller basic variable).
  void eliminate_variables(const std::vector<int>& vars);
  // Restores var's eliminated equation as a row, first those of the
  // variables eliminated after it that it mentions (the latest first);
  // appends those to `out` when not null.
  void uneliminate(int var, std::vector<int>* out);
  // Called after rows were restored for `restored` and `basic`; the rows
  // get their values as they are added, so what is left is to widen the
  // default greedy threshold to the larger tableau, at the next check.
  void fix_after_uneliminate(int basic, const std::vector<int>& restored);
  bool has_diseqs() const { return !diseqs_.empty(); }
  // Gives each variable of model_relevant_vars_ that shares its value with
  // another one a value of its own, where its bounds and rows allow one
  // (an integer one for is_int(v), keeping the rows of its column integral
  // for those is_int names), and commits the values.
  template <class Test>
  void do_model_mutation(const Test& is_int);
  // Whether every variable of [begin, end) for which is_int holds has an
  // integer value.
  template <class Iter, class Test>
  bool beta_is_integral(Iter begin, Iter end, const Test& is_int) const {
    for (; begin != end; ++begin) {
      const DNumber& v = cur_beta_[*begin];
      if (is_int(*begin) &&
          (v.delta().sign() != 0 || !v.real().is_integer())) {
        return false;
      }
    }
    return true;
  }
  // Moves the values at least delta off the excluded values of the
  // asserted disequalities, leaving the bounds as they were.
  void adjust_model_for_disequalities();
  // The same at a distance that keeps the delta part of every non-zero
  // value of eqs; the temporary bounds that hold the values off stay in
  // force, their variables listed in `out`.
  void adjust_model_for_disequalities(const std::vector<Equation>& eqs,
                                      std::vector<int>& out);
  // The search: each disequality in turn, oldest first, on the side its
  // value is on and else on the other, by a temporary bound eps away from
  // the excluded value and an approximate check; a disequality with no
  // side left takes the one before it back to its other side.
  void adjust_model_for_disequalities(std::vector<int>& out,
                                      const DNumber& eps);
  // Constraint stack entries (id, variable or -1), bottom first; an
  // equality occupies two.
  std::vector<std::pair<int, int>>::const_iterator constraint_stack_begin()
      const {
    return constraint_stack_.begin();
  }
  std::vector<std::pair<int, int>>::const_iterator constraint_stack_end()
      const {
    return constraint_stack_.end();
  }
  // The distinct ids on the constraint stack, ascending.
  std::vector<int> get_constraints_on_stack() const;
  // Every variable of the tableau: the basic ones ascending, then those
  // that some row holds, ascending.
  std::vector<int> get_all_variables() const;
  // The row of basic variable b as (variable, coefficient), ascending.
  std::vector<std::pair<int, QNumber>> get_row(int b) const;
  // The column of j: (basic variable, its row's coefficient of j) for every
  // row that holds j, in no particular order.
  std::vector<std::pair<int, QNumber>> get_column(int j) const;
  // That row as an equation defining b.
  Equation row_equation(int b) const {
    Equation eq;
    eq.basic = b;
    eq.entries = get_row(b);
    return eq;
  }
  void get_lower_bound(int var, DNumber* out);
  void get_upper_bound(int var, DNumber* out);
  bool is_basic(int var) const {
    return var >= 0 && static_cast<size_t>(var) < basic_.size() &&
           basic_[var] != 0;
  }
  // Moves the non-basic x to v, keeping every row satisfied; the basic
  // variables of x's rows may leave their bounds.
  void update(int x, const DNumber& v);

  void set_termination_test(const TerminationTest* t) { termination_test_ = t; }
  // Where the trace lines go while verbosity_ is above 0; none without a
  // logger. Not owned.
  void set_logger(Logger* l) { logger_ = l; }

  int num_pivots() const { return num_pivots_; }

  // Tableau size and pivot count, as a text block and as (name, value)
  // pairs appended to `out`.
  void print_stats(std::ostream& out) const;
  void get_stats(std::vector<std::pair<std::string, std::string>>& out) const;
  // The whole state as text, for debugging; without a stream on standard
  // output.
  void dump_debug_status(std::ostream& out) const;
  void dump_debug_status() const;
  // The rows and bounds in force as an SMT-LIB 2 script; epsilon stands
  // for delta. Without a stream on standard output.
  void debug_dump_smtlib(std::ostream& out) const;
  void debug_dump_smtlib() const;
  bool has_eliminated_variables() const { return num_eliminated_ != 0; }

  // A told, unpushed constraint that the pushed ones imply, with the ids
  // it follows from; `level` is the constraint stack size below the push
  // that implied it.
  struct Implication {
    int constraint;
    std::vector<int> reason;
    size_t level;
  };
  // The first num_implications_ are the live implications, the owner
  // handing them out from implications_head_; the slots past them are kept
  // for reuse.
  std::vector<Implication> implications_;
  size_t num_implications_ = 0;
  size_t implications_head_ = 0;

  int verbosity_;
  bool in_conflict_ = false;
  int deduction_level_ = 0;
  // Iterations of a check that pick greedily before Bland's rule; 0 means
  // default_greedy_threshold_.
  unsigned long greedy_threshold_ = 0;
  // The default: at least 20, else the tableau variables that have told
  // constraints, raised when eliminated rows come back.
  unsigned long default_greedy_threshold_ = 20;
  // Whether initialize eliminates the variables without told constraints.
  bool remove_unconstrained_ = true;
  std::vector<int> conflict_;
  ConstraintTable constraints_;
  unsigned long num_pushed_ = 0;
  bool proofs_enabled_;
  // False from the first committed value that is not an integer on.
  bool all_values_integral_ = true;
  // The variables whose values the abstract model hands to the other
  // theories, which the integer layer's model mutation keeps apart.
  std::set<int> model_relevant_vars_;
  // Whether an equation of this id was told.
  bool has_equation(int id) const { return equation_ids_.count(id); }
  // Whether trace lines of `level` are written.
  bool trace_wanted(int level) const {
    return verbosity_ >= level && logger_ != nullptr;
  }

 protected:
  // Runs at the end of every complete check with its result.
  virtual void additional_optimization_steps(bool& result) { (void)result; }
  // Asked before the bound that holds `var` in a conflicting row joins the
  // conflict; `upper` names the bound, `positive` the coefficient's sign.
  virtual bool should_add_to_conflict(int var, bool upper, bool positive) {
    (void)var;
    (void)upper;
    (void)positive;
    return true;
  }
  // Asked as the disequality check ends with `result`: true puts back the
  // values of `snapshot` (taken when a disequality needed a check; null
  // when none did) and the changed variables of `saved_changed`; false
  // keeps the values that the check moved.
  virtual bool should_restore_beta(bool result, std::vector<DNumber>* snapshot,
                                   std::vector<int>& saved_changed) {
    (void)result;
    (void)snapshot;
    (void)saved_changed;
    return true;
  }
  // Told the delta that build_model chose; it may change it.
  virtual void set_delta_value(QNumber& delta) { (void)delta; }
  // check() without the objective hook.
  bool run_check(bool approx);
  // Makes the values of changed_vars_ the committed ones.
  void commit_values();
  // Puts the committed values back on changed_vars_. A restored
  // non-basic variable outside a bound pushed since moves onto it, and a
  // restored basic one is listed for repair.
  void roll_back_values();
  // Opens a pass over changed_vars_, in which first_in_pass(v) holds at
  // v's first listing only.
  void start_pass();
  bool first_in_pass(int v) {
    if (pass_seen_[v] == pass_) return false;
    pass_seen_[v] = pass_;
    return true;
  }

  // Starts a trace line under the section "LA", with `prefix`, when
  // verbosity_ is at least `level`; null when none is wanted.
  Logger* trace(int level = 1, const char* prefix = "LA - ") {
    return trace_wanted(level) ? start_trace(prefix) : nullptr;
  }
  Logger* start_trace(const char* prefix);
  // The rows, "ROWS:\n" and one "s: b <--> row" line each, then
  // "\nCOLS:\n".
  std::string tableau_text() const;

  [[noreturn]] static void internal_error(const char* what);
  // The one body of push_upper_bound and push_lower_bound.
  bool push_bound(int id, const DNumber* bound, bool temporary, bool upper);
  // A row entry knows its place in its variable's column and a column
  // entry its place in the row, so either side is removed in O(1). A row
  // holds integer numerators over one positive denominator (dens_), with
  // no common factor among them all, so a pivot rewrites rows by integer
  // multiply-adds.
  struct RowEntry {
    int var;
    int col_pos;
    QNumber num;
  };
  struct ColEntry {
    int row;
    int row_pos;
  };
  using Row = std::vector<RowEntry>;

  // The coefficient of j in the row of basic b; false when absent.
  bool coeff_of(int b, int j, QNumber* out) const;
  static bool is_one(const QNumber& q) {
    return q.fits_long() && q.get_long() == 1;
  }
  // The coefficient of entry e of b's row.
  QNumber coeff(int b, const RowEntry& e) const {
    const QNumber& d = dens_[b];
    return is_one(d) ? e.num : e.num / d;
  }
  // v += w * (the coefficient of entry e of b's row).
  [[gnu::always_inline]] void add_mul_coeff(DNumber& v, const DNumber& w, int b,
                                            const RowEntry& e) const {
    if (is_one(dens_[b])) {
      v.add_mul(w, e.num);
    } else {
      add_mul_fraction(v, w, b, e);
    }
  }
  // Sets b's row denominator, counting the rows whose is not 1.
  void set_den(int b, QNumber d) {
    fraction_rows_ += static_cast<size_t>(!is_one(d)) -
                      static_cast<size_t>(!is_one(dens_[b]));
    dens_[b] = std::move(d);
  }
  // add_mul_coeff for a row whose denominator is not 1.
  void add_mul_fraction(DNumber& v, const DNumber& w, int b,
                        const RowEntry& e) const;
  // Every basic variable, ascending.
  std::vector<int> basic_vars() const;
  // (variable, place) of each entry of b's row, by increasing variable, in
  // a scratch list that the next call reuses.
  const std::vector<std::pair<int, int>>& places_by_var(int b);
  // The basic variables whose rows hold j, ascending.
  std::vector<int> column_of(int j) const;
  // The number of rows that hold j.
  size_t column_size(int j) const {
    return static_cast<size_t>(j) < cols_.size() ? cols_[j].size() : 0;
  }

  void ensure_var(int var);
  // Moves every basic variable of x's column, other than `skip`, by d times
  // its coefficient of x, listing it as changed and for repair.
  void shift_column(int x, const DNumber& d, int skip);
  // Adds the row of eq.basic, which no row holds yet: eq's basic entries
  // are replaced by their rows; the value follows from the others. No
  // entry may be eliminated.
  void add_row(const Equation& eq);
  // Takes b's row out of the tableau; b stays non-basic with its value.
  void remove_row(int b);
  // The basic variable of the shortest row that holds the non-basic v, the
  // smaller one among rows as short; 0 when no row holds v.
  int shortest_row_with(int v) const;
  // Restores the eliminated variables among `seeds` and those their
  // equations need, the latest elimination first, appending them to out.
  void restore_eliminated(const std::vector<int>& seeds, std::vector<int>* out);
  // The eliminated variables reachable from `seeds` through eliminated
  // equations, skipping those `skip` names, the latest elimination first.
  // Orders eliminated variables latest elimination first.
  struct Unelim_lt {
    const std::vector<long>& index;
    bool operator()(int a, int b) const { return index[a] > index[b]; }
  };
  template <class Skip>
  void elimination_closure(const std::vector<int>& seeds, Skip skip,
                           std::vector<int>& out) const;
  VariableBounds& bounds_of(int var);
  // Whether var has a pushed bound; a variable without one is never out
  // of bounds, so moving it need not list it for repair.
  bool has_bounds(int var) const { return var_bounds_[var].elems.size() > 1; }
  bool below_lower(int var) const {
    return cmp(cur_beta_[var], var_bounds_[var].top().lower) < 0;
  }
  bool above_upper(int var) const {
    return cmp(cur_beta_[var], var_bounds_[var].top().upper) > 0;
  }
  // Exchanges basic b and non-basic x, moving b to v.
  void pivot_and_update(int b, int x, const DNumber& v);
  // With `shift`, also does shift_column(x, *shift, b) first, in the same
  // walk down x's column, so each row is fetched once.
  void pivot(int b, int x, const DNumber* shift = nullptr);
  // The iterations of a check before Bland's rule takes over.
  unsigned long greedy_limit() const {
    return greedy_threshold_ != 0 ? greedy_threshold_
                                  : default_greedy_threshold_;
  }
  // Raises default_greedy_threshold_ to the tableau's size when rows came
  // in since it was last raised.
  void raise_greedy_default();
  // The simplex on the pushed bounds, ignoring disequalities.
  bool check_bounds();
  // check_bounds() under the conflict flag: false at once while it is
  // set, which a failure sets and a success clears; initializes first.
  bool do_check();
  // Whether every asserted disequality can hold with the bounds: each one
  // whose variable sits on its excluded value, newest first, is tried
  // below and then above it. False with both sides' conflicts, each
  // constraint once in increasing order.
  bool do_check_disequalities();
  int find_lower_elem(int var) const;
  int find_upper_elem(int var) const;
  void pop_bounds_to(int var, int id);
  // Replaces the conflict proof, taking over the reference.
  void set_conflict_proof(proof::Proof* p);
  // Records the told constraints on x that the bounds in force imply after
  // constraint id tightened x's upper (or lower) bound.
  void try_trivial_implications(int id, int x, bool upper);
  // Whether told constraint k on x follows from x's bound on that side.
  bool trivially_implied(const RangeConstraint& rc, int x, bool upper) const;
  // Makes x's tell index current.
  void index_tells(int x);
  // Records the told constraints on the basic x that the interval its row
  // gives from the other variables' bounds implies.
  void try_range_implications(int x);
  // The constraints behind the lower (code 1), the upper (code 3) or both
  // (code 2) ends of that interval, and with proofs their combination.
  void build_range_implication_reason(int x, int code, std::vector<int>& reason,
                                      proof::Proof** proof);
  // A live implication record of c at stack size `level`, in a free slot
  // when there is one; its reason, empty, is for the caller to fill.
  std::vector<int>* push_implication(int c, unsigned long level);
  // Marks the recorded c implied; with proofs, by `premise` in the half
  // `side` of a disequality (0 otherwise).
  void add_implication(int c, proof::Proof* premise, int side = 0);

  // Appends j with numerator c to the row of b and b to j's column.
  void add_entry(int b, int j, QNumber c);
  // Divides b's numerators and denominator by their common factor, which
  // divides g.
  void reduce_row(int b, QNumber g);
  // reduce_row for a word-sized g; false, leaving the row as it was, when
  // an entry is not word-sized.
  bool reduce_small_row(int b, long g);
  // Removes the entry at position p of b's row from the row and its column.
  void remove_entry(int b, size_t p);
  // Removes that entry from the row alone, leaving its column entry.
  void remove_from_row(int b, size_t p);
  // Removes the entry at position cp of j's column from the column alone.
  void drop_from_column(int j, size_t cp);

  std::vector<Row> rows_;      // by basic variable
  std::vector<QNumber> dens_;  // row denominators, likewise
  size_t fraction_rows_ = 0;   // rows whose denominator is not 1
  std::vector<char> basic_;    // whether a variable is basic
  size_t num_rows_ = 0;
  std::vector<std::vector<ColEntry>> cols_;  // by non-basic variable
  // Scratch of pivot: per variable its position in the pivot row (-1
  // elsewhere), per position of that row the stamp of the last row that
  // held its variable, and the cancelled positions.
  std::vector<int> where_;
  std::vector<unsigned> hit_;
  unsigned stamp_ = 0;
  std::vector<int> zeros_;
  // Scratch of pivot: the (place, position in the new row) pairs of the
  // places a rewritten row shares with the new row.
  std::vector<std::pair<int, int>> shared_;
  // Scratch of pivot's walk over columns: per variable its index in the
  // pivot column (-1 elsewhere), and the (row index, place, position)
  // triples found, gathered and then grouped by row.
  struct HitPair {
    int r;
    int q;
    int i;
  };
  std::vector<int> xpos_;
  // Scratch of reduce_row: (end, divisor) of each run of entries divided
  // by one value of the factor.
  std::vector<std::pair<size_t, QNumber>> divisors_;
  // Scratch of reduce_small_row: the entries' quotients.
  std::vector<long> quotients_;
  std::vector<HitPair> pairs_;
  std::vector<HitPair> hits_;
  std::vector<size_t> hit_begin_;
  std::vector<size_t> hit_fill_;
  bool initialized_ = false;
  // Whether rows came in since default_greedy_threshold_ was last raised
  // to the tableau's size.
  bool recount_greedy_ = false;
  // Eliminated equations in the order of elimination, the variable in
  // `basic`; entries are never removed.
  std::vector<Equation> elim_log_;
  // Per variable, the place of its latest elimination in the log while it
  // is eliminated, else -1.
  std::vector<long> elim_index_;
  size_t num_eliminated_ = 0;
  bool integral_eliminations_ = true;
  // Values of eliminated variables, emptied whenever a value changes.
  mutable std::unordered_map<int, DNumber> abstract_cache_;
  mutable VarList closure_seen_;  // scratch of elimination_closure
  mutable QNumber fraction_;      // scratch of add_mul_fraction
  std::vector<VariableBounds> var_bounds_;
  std::vector<DNumber> cur_beta_;
  // The values of the last successful check; they differ from cur_beta_
  // only on changed_vars_ (which may repeat a variable).
  std::vector<DNumber> saved_beta_;
  std::vector<int> changed_vars_;
  // Given-back variables that a row or a bound still held (see
  // reset_free_vars_from).
  std::vector<int> reset_owed_;
  std::vector<int> restored_;  // scratch of roll_back_values
  // Fetches both cache lines that a number may span, ahead of its read.
  [[gnu::always_inline]] static void prefetch_number(const DNumber& v) {
    const char* p = reinterpret_cast<const char*>(&v);
    __builtin_prefetch(p);
    __builtin_prefetch(p + sizeof(DNumber) - 1);
  }
  // How far ahead a walk down a column fetches the rows it will rewrite:
  // their heads (and values, bounds) from further on, their entries nearer.
  static constexpr size_t kRowHeadsAhead = 8, kRowEntriesAhead = 4;
  // How far ahead pop_constraint fetches the entries it pops next.
  static constexpr size_t kPopAhead = 4;
  // Per variable, the last pass of commit_values or roll_back_values that
  // met it.
  std::vector<uint64_t> pass_seen_;
  uint64_t pass_ = 0;
  std::vector<DNumber> snapshot_;  // scratch of do_check_disequalities
  std::vector<int> adjust_bounds_;  // of adjust_model_for_disequalities()
  std::vector<int> model_bounds_;   // of build_model
  struct DNumberLess {
    bool operator()(const DNumber& a, const DNumber& b) const {
      return cmp(a, b) < 0;
    }
  };
  IdSet equation_ids_;
  std::vector<std::pair<int, int>> constraint_stack_;
  // The stack sizes at which each push_constraint began, so that
  // num_pushed_ counts those pushes only.
  std::vector<size_t> pushed_at_;
  // The positions of the add_equation entries in constraint_stack_.
  std::vector<size_t> equation_entries_;
  std::vector<int> diseqs_;
  // Per variable, its told bound constraints in telling order.
  std::vector<std::vector<int>> var_constraints_;
  // Per variable, a count of the tells and retractions on it.
  std::vector<unsigned long> tell_epoch_;
  // A variable's told lower, upper and disequality constraints, each
  // sorted by bound, as (first position in telling order, id, bound);
  // built for variables with many told constraints, at tell epoch `epoch`.
  // Every tell or retraction of one of them moves the epoch on, so the
  // bounds held here are the records' own.
  struct Told {
    int pos;
    int id;
    DNumber bound;
  };
  struct TellIndex {
    unsigned long epoch = VariableBounds::kAlways;
    std::vector<Told> by_kind[3];
  };
  std::vector<TellIndex> tell_index_;
  std::vector<char> seen_;  // scratch of index_tells, by constraint id
  std::vector<std::pair<int, int>> found_;  // scratch of implications
  std::vector<std::pair<int, int>> places_;  // scratch of places_by_var
  std::unordered_map<int, QNumber> model_;
  const TerminationTest* termination_test_ = nullptr;
  Logger* logger_ = nullptr;
  proof::Proof* conflict_proof_ = nullptr;
  // Hypotheses by id, the lower half of an equality or disequality under
  // the negated id; one reference each.
  std::unordered_map<int, proof::Proof*> hyp_proofs_;
  // One proof per live implication, owned.
  std::vector<proof::Proof*> implication_proofs_;
  // The repair's pivots; eliminations, retractions and optimisation steps
  // pivot the tableau uncounted.
  int num_pivots_ = 0;
  // Basic variables whose rows the next check examines for implications.
  VarList rows_to_check_;
  std::vector<int> sorted_rows_;  // scratch of run_check
  // Per row, the places of the entries that last left its lower and its
  // upper end unbounded; tried first, as the row may have changed since.
  std::vector<std::array<std::uint32_t, 2>> range_witness_;
  // Every basic variable outside its bounds, and others whose value or
  // bounds changed since they were last seen inside them.
  VarList out_of_bounds_;
};

// The range of each movable variable comes from its own bounds and the
// bounds of the basic variables of its column; values above and below
// every group are integers.
template <class Test>
void Solver::do_model_mutation(const Test& is_int) {
  auto exact_int = [](const DNumber& v) {
    return v.delta().sign() == 0 && v.real().is_integer();
  };
  auto movable = [&](int x) { return !is_basic(x) && !is_eliminated(x); };
  std::unordered_map<int, std::pair<DNumber, DNumber>> ranges;
  for (int x : model_relevant_vars_) {
    if (!movable(x) || static_cast<size_t>(x) >= cur_beta_.size()) continue;
    const DNumber b = cur_beta_[x];
    DNumber lo = DNumber::minus_inf(), hi = DNumber::plus_inf();
    auto lower = [&](const DNumber& v) {
      if (cmp(v, lo) > 0) lo = v;
    };
    auto upper = [&](const DNumber& v) {
      if (cmp(v, hi) < 0) hi = v;
    };
    for (const ColEntry& ce : cols_[x]) {
      const int y = ce.row;
      const QNumber a = coeff(y, rows_[y][ce.row_pos]);
      const VariableBounds::BoundElement& t = var_bounds_[y].top();
      if (t.lower.is_inf() && t.upper.is_inf()) continue;
      const QNumber inv = a.inv();
      if (!t.upper.is_inf()) {
        const DNumber v = b + (t.upper - cur_beta_[y]) * inv;
        a.sign() >= 0 ? upper(v) : lower(v);
      }
      if (!t.lower.is_inf()) {
        const DNumber v = b + (t.lower - cur_beta_[y]) * inv;
        a.sign() > 0 ? lower(v) : upper(v);
      }
    }
    const VariableBounds::BoundElement& own = var_bounds_[x].top();
    if (!own.lower.is_inf()) lower(own.lower);
    if (!own.upper.is_inf()) upper(own.upper);
    if (is_int(x)) {
      if (!lo.is_inf() && !exact_int(lo)) lo = DNumber(lo.floor() + QNumber(1));
      if (!hi.is_inf() && !exact_int(hi)) hi = DNumber(hi.floor());
    }
    ranges[x] = {lo, hi};
  }
  std::map<DNumber, std::set<int>, DNumberLess> groups;
  DNumber lowest = DNumber::plus_inf(), highest = DNumber::minus_inf();
  for (int x : model_relevant_vars_) {
    const DNumber v = get_value(x);
    groups[v].insert(x);
    if (cmp(v, lowest) < 0) lowest = v;
    if (cmp(v, highest) > 0) highest = v;
  }
  if (groups.empty()) return;
  lowest = DNumber(lowest.floor());
  highest = DNumber(highest.floor() + QNumber(1));
  bool changed = false;
  auto try_value = [&](int x, const DNumber& old, const DNumber& v) {
    update(x, v);
    bool ok = true;
    std::vector<int> basics;
    for (const ColEntry& ce : cols_[x]) {
      const int y = ce.row;
      basics.push_back(y);
      if (below_lower(y) || above_upper(y)) ok = false;
    }
    if (ok && beta_is_integral(basics.begin(), basics.end(), is_int)) {
      groups[old].erase(x);
      groups[v].insert(x);
      changed = true;
      return true;
    }
    update(x, old);
    return false;
  };
  for (int x : model_relevant_vars_) {
    auto range = ranges.find(x);
    if (range == ranges.end()) continue;
    const DNumber old = cur_beta_[x];
    if (groups[old].size() == 1) continue;
    const auto& [lo, hi] = range->second;
    if (!lo.is_inf() && hi.is_plus_inf()) {
      const DNumber v = highest + DNumber(QNumber(1));
      if (try_value(x, old, v)) highest = v;
    } else if (lo.is_minus_inf()) {
      const DNumber v = lowest - DNumber(QNumber(1));
      if (try_value(x, old, v)) lowest = v;
    } else {
      const DNumber step =
          is_int(x) ? DNumber(QNumber(1)) : DNumber(QNumber(0), QNumber(1));
      DNumber v = lo;
      for (int n = 0; n < 100 && cmp(v, hi) <= 0; ++n, v += step) {
        if (groups.count(v) != 0) continue;
        if (try_value(x, old, v)) break;
      }
    }
  }
  for (int v : changed_vars_) saved_beta_[v] = cur_beta_[v];
  changed_vars_.clear();
  if (changed) clear_abstract_value_cache();
}

}  // namespace drvk::la
