#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/la/solver.h"
#include "engine/theory/la/termmapper.h"

namespace drvk::dl {
class Solver;
}

namespace drvk::la {

// Turns a constraint (an id and its linear term) into a bound on one
// variable. A linear part that is a single variable with coefficient 1 or -1
// bounds that variable; any other gets a slack variable s with the row
// s = sum of the entries, and the constraint bounds s. Constraints whose
// linear parts are equal, or exact negations of one another, share one slack
// variable and one row. Bounds go to the simplex and, when one is given, to
// the difference-logic solver. Constraints are told and retracted in stack
// order: the slack rows and their equation ids rely on it.
class ConstraintMapper {
 public:
  // term_mapper hands out the slack variables; not owned.
  explicit ConstraintMapper(LinearTermMapper* term_mapper)
      : term_mapper_(term_mapper) {}
  ~ConstraintMapper();
  ConstraintMapper(const ConstraintMapper&) = delete;
  ConstraintMapper& operator=(const ConstraintMapper&) = delete;

  // With proofs on, equalities and disequalities keep their orientation:
  // a single variable gets a slack of its own, and a form never shares with
  // its negation.
  void set_proof_logging(bool on) { proof_logging_ = on; }
  // Variables below floor() stay live when a slack variable's creator is
  // retracted (the integer layer's fresh variables sit above the slacks).
  void set_var_floor(std::function<int()> floor) {
    var_floor_ = std::move(floor);
  }

  // The signed slack variable of the constraint: s when lt's linear part is
  // s's form, -s when it is its negation, 0 when lt bounds one variable.
  // Makes the slack variable on the first use of a form.
  int map_constraint(int cid, const LinearTerm& lt);
  // Tells the simplex `la` (and `dl` unless null) the bound of constraint
  // cid; is_int rounds strict bounds of integral forms. False when the
  // simplex already knew cid, or lt has no variable or no relation.
  bool tell_constraint(Solver* la, int cid, const LinearTerm& lt, bool is_int,
                       dl::Solver* dl);
  bool tell_constraint(Solver* la, int cid, const LinearTerm& lt,
                       dl::Solver* dl) {
    return tell_constraint(la, cid, lt, constraint_is_int(lt), dl);
  }
  // Undoes telling cid; either solver may be null. Retracting the
  // constraint that made a slack variable removes its row and gives back
  // every LA variable from it upwards.
  void retract_constraint(Solver* la, int cid, dl::Solver* dl);
  // Both sides of lt's atom are Int.
  bool constraint_is_int(const LinearTerm& lt) const;

  // The defining form of slack variable s (s = sum of its entries).
  const Equation* get_equation(int s) const {
    return slack_equations_.find(s)->second;
  }
  // The equation id of slack variable s's row.
  int get_constraint(int s) const { return slack_eq_ids_.find(s)->second; }
  bool is_equation_var(int v) const {
    return slack_equations_.find(v) != slack_equations_.end();
  }
  // Every slack variable.
  std::vector<int> get_all_equation_vars() const;
  // Every variable of a mapped constraint, ascending; no slack variables.
  const std::vector<int>& get_all_vars() const { return all_vars_; }
  void insert_var(int v);
  // insert_var for every variable of e.
  void insert_vars(const Equation& e);
  // Drops the variables numbered v or above from get_all_vars().
  void remove_vars_upto(int v);
  void free_vars_upto(int v);
  // Forgets every slack variable; equation ids and variables stay.
  void clear_cache();

 private:
  // Hash and equality of defining forms, by their entries.
  struct Equation_hash_eq {
    std::size_t operator()(const Equation* e) const;
    bool operator()(const Equation* a, const Equation* b) const;
  };

  LinearTermMapper* term_mapper_;
  hsh::HashMap<int, int> slack_eq_ids_;
  // The slack variable a constraint made; only its creator has an entry.
  hsh::HashMap<int, int> constraint_slacks_;
  hsh::HashMap<int, Equation*> slack_equations_;  // owned
  hsh::HashMap<const Equation*, int, Equation_hash_eq, Equation_hash_eq>
      equation_cache_;
  int next_eq_id_ = -1;
  bool proof_logging_ = false;
  std::vector<int> all_vars_;
  // By variable: whether it is in all_vars_.
  std::vector<bool> in_all_vars_;
  std::function<int()> var_floor_;
};

}  // namespace drvk::la
