#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/utils/numbers.h"

namespace drvk::la {

// A linear form over solver variables (positive ints), its entries sorted
// by strictly increasing variable with no zero coefficient. As a tableau
// row it defines `basic` as the sum of the entries; as a term it carries a
// constant.
struct Equation {
  using VarCoeff = std::pair<int, QNumber>;

  // The coefficient of v, coeff_zero when v has no entry.
  const QNumber& coeff(int v) const;
  std::vector<int> get_variables() const;
  // One entry, of coefficient 1 or -1; the constant is not looked at.
  bool is_simple() const;
  // Adds c*v; an entry whose coefficient becomes 0 goes.
  void add_var(const QNumber& c, int v);
  void add_const(const QNumber& c) { constant += c; }
  // Multiplies every coefficient and the constant by q (non-zero).
  void mult(const QNumber& q);
  // Solves the row for v, which must have an entry: v becomes basic and
  // the old basic variable an entry of coefficient 1/c, the others -a/c.
  void change_basic_var(int v);
  // Replaces v, which must have an entry of coefficient c, by c times the
  // entries of def, the row of v; the variables that cancel are appended
  // to gone when it is not null. The merge is built in scratch, which
  // then holds the old entries.
  Equation& substitute_var(int v, const Equation& def, std::vector<int>* gone,
                           std::vector<VarCoeff>& scratch);
  Equation& substitute_var(int v, const Equation& def,
                           std::vector<int>* gone = nullptr);
  // The first variable above limit (and above 0) of coefficient -1; with
  // no such variable and limit <= 0, negates every coefficient and answers
  // the first of coefficient -1 then, else -1.
  int guess_basic_var(int limit);
  // "a*xv + ... = 0" in variable order, the basic variable's -1 entry
  // included with show_basic; "EMPTY" without entries and constant.
  std::string to_str(bool show_basic) const;

  static const QNumber coeff_zero;

  int basic = 0;
  QNumber constant;
  std::vector<VarCoeff> entries;
};

}  // namespace drvk::la
