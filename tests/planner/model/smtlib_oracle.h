/*
 * Turns Boolean and arithmetic expressions into SMT-LIB text and runs z3 on a script, so that a
 * solver can serve as an independent judge of the planner's arithmetic. The printer builds each
 * term from the terms already computed for the children. A sort letter travels with the text, and
 * integer operands are converted where a real one stands beside them. Fluents are written by name
 * without being declared, so the script given to run_z3 has to declare them and add its own
 * commands.
 */
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_walker.h"
#include "planner/model/fluent.h"
#include "planner/model/types.h"

namespace vesko::model {

// A term as SMT-LIB text with its sort: 'B' Bool, 'I' Int, 'R' Real.
using SmtTerm = std::pair<std::string, char>;

// Writes the arithmetic and Boolean part of the expression language as
// SMT-LIB 2 with the planner's meaning: integer division truncates toward
// zero (divisors are nonzero integer constants here), an empty sum is 0, an
// empty product 1, an empty and true, an empty or false.
class SmtPrinter : public ExpressionWalker<SmtTerm> {
 public:
  // Constants and fluents are looked up through this environment's expression factory, so it has
  // to be the one the expressions were made in.
  explicit SmtPrinter(Environment& env) : ExpressionWalker(env) {}

  SmtTerm walk_and(Node* e) const override { return nary(e, "and", "true"); }
  SmtTerm walk_or(Node* e) const override { return nary(e, "or", "false"); }
  SmtTerm walk_not(Node* e) const override {
    return {"(not " + arg(e, 0).first + ")", 'B'};
  }
  SmtTerm walk_imply(Node* e) const override { return boolean(e, "=>"); }
  // Both sides are Boolean and need no conversion, whereas walk_equals goes through compare,
  // because one of its sides may be Int and the other Real.
  SmtTerm walk_iff(Node* e) const override { return boolean(e, "="); }
  SmtTerm walk_equals(Node* e) const override { return compare(e, "="); }
  SmtTerm walk_lt(Node* e) const override { return compare(e, "<"); }
  SmtTerm walk_le(Node* e) const override { return compare(e, "<="); }
  SmtTerm walk_gt(Node* e) const override { return compare(e, ">"); }
  SmtTerm walk_ge(Node* e) const override { return compare(e, ">="); }
  SmtTerm walk_times(Node* e) const override { return nary(e, "*", "1"); }
  SmtTerm walk_plus(Node* e) const override { return nary(e, "+", "0"); }
  SmtTerm walk_minus(Node* e) const override {
    const char sort = joint_sort(e);
    return {"(- " + as(arg(e, 0), sort) + " " + as(arg(e, 1), sort) + ")",
            sort};
  }
  SmtTerm walk_div(Node* e) const override {
    const SmtTerm a = arg(e, 0);
    const SmtTerm b = arg(e, 1);
    if (a.second == 'I' && b.second == 'I') {
      // SMT-LIB's div rounds down for a positive divisor, so -7 by 2 would give -4. For a negative
      // dividend the text therefore divides its negation and negates the result: -(7 div 2) = -3.
      const std::string t = "(ite (>= " + a.first + " 0) (div " + a.first +
                            " " + b.first + ") (- (div (- " + a.first + ") " +
                            b.first + ")))";
      // b is a constant: for a negative one, negate the truncated quotient
      // by |b|.
      const integer& d =
          env_.expression_factory().get_integer_constant(e->child(1));
      if (d.sign() > 0) return {t, 'I'};
      // A divisor of -2 is already printed as (- 2), and negating it again gives the positive 2
      // that div needs. For 7 by -2 the inner term is 3 and the outer minus makes it -3.
      const std::string pos = "(- " + b.first + ")";
      return {"(- (ite (>= " + a.first + " 0) (div " + a.first + " " + pos +
                  ") (- (div (- " + a.first + ") " + pos + "))))",
              'I'};
    }
    // With a real on either side the division is exact, so there is no rounding to imitate and the
    // divisor need not be a constant.
    return {"(/ " + as(a, 'R') + " " + as(b, 'R') + ")", 'R'};
  }
  SmtTerm walk_true(Node*) const override { return {"true", 'B'}; }
  SmtTerm walk_false(Node*) const override { return {"false", 'B'}; }
  SmtTerm walk_integer_constant(Node* e) const override {
    return {number(env_.expression_factory().get_integer_constant(e).str()),
            'I'};
  }
  // The .0 endings make both parts real literals, and the sign is written on the numerator: -3/4
  // becomes (/ (- 3.0) 4.0).
  SmtTerm walk_rational_constant(Node* e) const override {
    const rational& r = env_.expression_factory().get_rational_constant(e);
    const integer n = r.numerator();
    const std::string magnitude = (n.sign() < 0 ? -n : n).str() + ".0";
    return {"(/ " + (n.sign() < 0 ? "(- " + magnitude + ")" : magnitude) + " " +
                r.denominator().str() + ".0)",
            'R'};
  }
  // Only the name is written, without arguments or quoting, so this suits fluents without
  // parameters whose names are plain SMT-LIB symbols. A type that is neither boolean nor integer
  // is taken as Real.
  SmtTerm walk_fluent_reference(Node* e) const override {
    auto f = env_.expression_factory().get_fluent_from_reference(e);
    const auto type = f->type();
    return {f->name(), type->is_boolean()   ? 'B'
                       : type->is_integer() ? 'I'
                                            : 'R'};
  }

// Expression kinds outside the supported part throw, so they end the printing instead of yielding
// text with another meaning.
#define UNSUPPORTED(name) \
  SmtTerm name(Node*) const override { throw InternalError("no SMT form"); }
  UNSUPPORTED(walk_sqrt)
  UNSUPPORTED(walk_in)
  UNSUPPORTED(walk_subset)
  UNSUPPORTED(walk_union)
  UNSUPPORTED(walk_intersection)
  UNSUPPORTED(walk_difference)
  UNSUPPORTED(walk_assign)
  UNSUPPORTED(walk_increase)
  UNSUPPORTED(walk_decrease)
  UNSUPPORTED(walk_in_assign)
  UNSUPPORTED(walk_interval)
  UNSUPPORTED(walk_temporal_expression)
  UNSUPPORTED(walk_start)
  UNSUPPORTED(walk_end)
  UNSUPPORTED(walk_duration)
  UNSUPPORTED(walk_time)
  UNSUPPORTED(walk_set_constant)
  UNSUPPORTED(walk_dot)
  UNSUPPORTED(walk_forall)
  UNSUPPORTED(walk_unresolved_symbol)
  UNSUPPORTED(walk_constant_reference)
  UNSUPPORTED(walk_parameter_reference)
  UNSUPPORTED(walk_instance_reference)
  UNSUPPORTED(walk_label_reference)
  UNSUPPORTED(walk_contains)
  UNSUPPORTED(walk_action_status_is)
#undef UNSUPPORTED

 private:
  // SMT-LIB has no negative literals, so -5 has to be written as (- 5).
  static std::string number(const std::string& s) {
    return s[0] == '-' ? "(- " + s.substr(1) + ")" : s;
  }
  // Converts in one direction only, from Int to Real; a Boolean term passes through unchanged.
  static std::string as(const SmtTerm& t, char sort) {
    return (t.second == 'I' && sort == 'R') ? "(to_real " + t.first + ")"
                                            : t.first;
  }
  // Relies on the walker having visited the children before their parent, as the value is read and
  // not computed here.
  SmtTerm arg(Node* e, std::size_t i) const {
    return memoized_value(e->child(i));
  }
  // One real operand makes the whole term real. Booleans leave the answer at I, which does no harm
  // in compare because as does not touch them.
  char joint_sort(Node* e) const {
    char sort = 'I';
    for (Node* c : *e)
      if (memoized_value(c).second == 'R') sort = 'R';
    return sort;
  }
  // The operators need at least two operands, so none gives the neutral element and one gives the
  // operand itself with its own sort. An empty sum is an Int and is converted later if it ends up
  // beside a real. The first child alone decides whether the term is Boolean.
  SmtTerm nary(Node* e, const char* op, const char* empty) const {
    if (e->arity() == 0)
      return {empty,
              std::string(op) == "and" || std::string(op) == "or" ? 'B' : 'I'};
    if (e->arity() == 1) return arg(e, 0);
    const char sort =
        memoized_value(e->child(0)).second == 'B' ? 'B' : joint_sort(e);
    std::string s = std::string("(") + op;
    for (Node* c : *e) s += " " + as(memoized_value(c), sort);
    return {s + ")", sort};
  }
  SmtTerm boolean(Node* e, const char* op) const {
    return {std::string("(") + op + " " + arg(e, 0).first + " " +
                arg(e, 1).first + ")",
            'B'};
  }
  SmtTerm compare(Node* e, const char* op) const {
    const char sort = joint_sort(e);
    return {std::string("(") + op + " " + as(arg(e, 0), sort) + " " +
                as(arg(e, 1), sort) + ")",
            'B'};
  }
};

// Runs z3 on an SMT-LIB script and returns its standard output.
inline std::string run_z3(const std::string& script) {
  // mkstemp writes the chosen name over the X characters, so this has to be a modifiable array.
  char path[] = "/tmp/vesko_z3_XXXXXX";
  const int fd = mkstemp(path);
  // An empty result also arises when the process cannot be started or prints nothing, so a caller
  // should read it as no answer from the solver.
  if (fd < 0) return "";
  close(fd);
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before z3 opens it.
  std::ofstream(path) << script;
  std::string out;
  const std::string cmd = std::string("/usr/bin/z3 -smt2 ") + path;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  // pclose has waited for z3 to end by now, so the script is no longer being read when it is
  // deleted.
  std::remove(path);
  return out;
}

}  // namespace vesko::model
