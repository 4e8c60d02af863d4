#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/terms/termmanager.h"
#include "engine/theory/la/solver.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/exception.h"

namespace drvk::la {

// A linear relation: sum of the equation's entries, op, bound. For an atom
// a R b it is the relation of a - b with every constant on the right; for
// an arithmetic term t (op NONE), t = sum - bound.
struct LinearTerm {
  enum op : std::int32_t { NONE = -1, LT, LE, EQ, NE, GE, GT };

  static op invert_op(op o);
  static op flip_op(op o);

  bool is_true() const;
  bool is_false() const;
  // A difference constraint: x - y (coefficients 1 and -1) or +-x; the
  // relation and the bound are not looked at.
  bool is_dl() const;
  std::string to_str() const;

  const Term_* term = nullptr;
  bool negated = false;
  op op_ = NONE;
  Equation equation;  // entries in ascending variable order, no zeros
  QNumber bound;
};

std::ostream& operator<<(std::ostream& os, const LinearTerm& lt);

// Maps arithmetic terms to LA variables, atoms to linear relations and atom
// polarities to constraint ids tied to their theory literals.
class LinearTermMapper {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  explicit LinearTermMapper(TermManager* mgr) : mgr_(mgr) {}

  TermManager* get_term_manager() const { return mgr_; }
  // Mapping and unmapping are logged under "MAPPER" at level 2.
  void set_logger(Logger* l) { logger_ = l; }

  // The LA variable of t; 0 when t has none and lookup_only is set.
  int variable(const Term_* t, bool lookup_only);
  void set_variable(int x, const Term_* t);
  const Term_* term(int x) const;

  // The linear relation of t, or of its negation. Throws error on terms
  // outside linear arithmetic.
  LinearTerm make_linear(const Term_* t, bool negated);
  // make_linear of t and of its negation, from one walk of t.
  std::pair<LinearTerm, LinearTerm> make_linear_pair(const Term_* t);

  // The constraint id of the literal (t, negated), new when needed; fills
  // *out when given; with record, ties the id to the literal.
  int map_term(const Term_* t, bool negated, LinearTerm* out, bool record);
  // map_term with the literal's linear relation made by the caller.
  int map_term(const Term_* t, bool negated, const LinearTerm& lt,
               bool record);
  void map_constr_to_lit(int c, TheoryLit l);
  TheoryLit constraint_to_lit(int c) const;
  int lit_to_constraint(TheoryLit l) const;
  LinearTerm linear_term(int c);
  bool is_mapped(const Term_* atom) const {
    return atom_constraints_.count(atom) != 0;
  }

  // The constraint id of an equality between two terms handed over by
  // another theory; no literal is recorded for it. Fills *out when given.
  int map_teq(const Term_* a, const Term_* b, LinearTerm* out);
  // Forgets the equality's id, which must be the last one handed out; `eq`
  // names the equality object in the log.
  void unmap_teq(const Term_* a, const Term_* b, const void* eq = nullptr);
  // Forgets an atom's ids and literal records; they must be the last ids
  // handed out.
  void unmap_term(const Term_* atom);
  // Gives back the last constraint id handed out.
  void free_constraint(int c) {
    (void)c;
    --next_constraint;
  }
  // Forgets every variable numbered x or above.
  void free_vars_upto(int x);
  // The linear form of t over the variables mapped so far, mapping nothing:
  // false when t needs a variable that it does not have yet.
  bool get_linear(const Term_* t, LinearTerm& out);

  int next_constraint = 1;
  int next_var = 1;
  // Variables standing for products of two non-constant terms.
  std::vector<int> nonlinear_vars;

 private:
  LinearTerm::op get_op(const Term_* t) const;
  // make_linear; with `complete` given, it maps no new variable (see the
  // definition).
  // With `other` given, also fills it with the relation of the other
  // polarity.
  LinearTerm linearize(const Term_* t, bool negated, bool* complete,
                       LinearTerm* other = nullptr);
  // map_term without the literal record; `given`, when not null, is the
  // linear relation.
  int do_map_term(const Term_* t, bool negated, LinearTerm* out,
                  const LinearTerm* given = nullptr);
  bool is_arith_type(const Type* ty) const {
    return ty == mgr_->get_int_type() || ty == mgr_->get_real_type();
  }

  bool log_on() const;
  Logger& log();
  // A literal as its atom's text, in "(not ...)" when negated.
  void log_lit(Logger& l, const Term_* atom, bool negated);

  TermManager* mgr_;
  Logger* logger_ = nullptr;
  // By term id, the term's variable (when var_to_term_ names that term
  // there); by variable, its term or null.
  std::vector<int> term_to_var_;
  std::vector<const Term_*> var_to_term_;
  std::unordered_map<const Term_*, std::pair<int, int>> atom_constraints_;
  std::map<std::pair<const Term_*, const Term_*>, int> teq_constraints_;
  std::vector<TheoryLit> constr_lits_;
  // Scratch of linearize.
  std::vector<std::pair<const Term_*, QNumber>> todo_;
  std::vector<Equation::VarCoeff> found_;
  std::vector<std::uint64_t> keys_;
  // By literal: twice its atom's id, plus 1 when negated; 0 for none.
  std::vector<int> lit_constrs_;
  static size_t lit_index(TheoryLit l) {
    return static_cast<size_t>(l.atom()->get_id()) * 2 + (l.negated() ? 1 : 0);
  }
};

}  // namespace drvk::la
