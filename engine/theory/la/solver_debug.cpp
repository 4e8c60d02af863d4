// Statistics, text forms and debug dumps of the simplex.

#include "engine/theory/la/solver.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace drvk::la {

namespace {

// A rational as SMT-LIB: (/ n d), negated as (- (/ n d)).
void debug_dump(std::ostream& out, const QNumber& q) {
  // SMT-LIB has no negative literals, so the sign becomes a surrounding minus and the fraction is
  // printed from the absolute value: -3/4 gives (- (/ 3 4)).
  const bool neg = q.sign() < 0;
  const QNumber a = neg ? q.neg() : q;
  if (neg) out << "(- ";
  out << "(/ " << a.get_num() << " " << a.get_den() << ")";
  if (neg) out << ")";
}

}  // namespace

// Row lengths include the basic variable, which rows_[b] leaves out, hence len + 1. Rows with 2
// and 4 entries count as 3 and 5, giving sum 8, average 4 and maximum 5; with 8 variables the
// density is 8 / (2 * 8) = 0.5.
void Solver::print_stats(std::ostream& out) const {
  const size_t rows = num_rows_;
  const size_t vars = get_all_variables().size();
  double sum = 0;
  size_t max = 0;
  for (int b : basic_vars()) {
    const size_t len = rows_[b].size();
    sum += static_cast<double>(len + 1);
    max = std::max(max, len + 1);
  }
  out << "Num of rows in the tableau: " << rows
      << "\nNum of variables: " << vars << "\n";
  // The averages below divide by the number of rows, so an empty tableau ends with the two counts.
  if (rows == 0) return;
  const double rv = static_cast<double>(rows) * static_cast<double>(vars);
  out << "Avg num of variables in a row: " << sum / static_cast<double>(rows)
      << "\nMax num of variables in a row: " << max << "\n"
      << "Problem density: " << (rv == 0 ? 0 : sum / rv) << "\n"
      << "Num of pivot operations: " << num_pivots_ << "\n";
}

// Appends to out without clearing it and measures rows as print_stats does. An empty tableau
// yields only the first two pairs, so a reader cannot count on all five.
void Solver::get_stats(
    std::vector<std::pair<std::string, std::string>>& out) const {
  // Generic because integer counts and a double average both pass through it; the stream prints
  // 2.5 as such, where std::to_string would give 2.500000.
  auto text = [](auto v) {
    std::ostringstream os;
    os << v;
    return os.str();
  };
  const size_t rows = num_rows_;
  out.emplace_back("num tableau rows", text(rows));
  out.emplace_back("num tableau variables", text(get_all_variables().size()));
  if (rows == 0) return;
  double sum = 0;
  size_t max = 0;
  for (int b : basic_vars()) {
    const size_t len = rows_[b].size();
    sum += static_cast<double>(len + 1);
    max = std::max(max, len + 1);
  }
  out.emplace_back("avg tableau row length",
                   text(sum / static_cast<double>(rows)));
  out.emplace_back("max tableau row length", text(max));
  out.emplace_back("num pivot operations", text(num_pivots_));
}

std::string Solver::tableau_text() const {
  std::string out = "ROWS:\n";
  for (int b : basic_vars()) {
    out += "s: " + std::to_string(b) + " <--> " +
           row_equation(b).to_str(false) + "\n";
  }
  return out + "\nCOLS:\n";
}

void Solver::dump_debug_status(std::ostream& out) const {
  out << "\n\nLA SOLVER, BEGIN DEBUG STATUS\nTABLEAU:\n"
      << tableau_text() << "\n";
  const std::vector<int> vars = get_all_variables();
  auto value_line = [&](int v) {
    out << "x" << v << ": " << cur_beta_[v].to_str()
        << ", saved: " << saved_beta_[v].to_str() << "\n";
  };
  out << "\nVAR VALUES:\nBASIC:\n";
  for (int b : basic_vars()) value_line(b);
  out << "\nPARAMETRIC:\n";
  for (int v : vars) {
    if (!is_basic(v)) value_line(v);
  }
  out << "\nVAR BOUNDS:\nBASIC:\n";
  for (int b : basic_vars()) {
    out << "x" << b << ": " << var_bounds_[b].to_str() << "\n";
  }
  out << "\nPARAMETRIC:\n";
  for (int v : vars) {
    if (!is_basic(v))
      out << "x" << v << ": " << var_bounds_[v].to_str() << "\n";
  }
  out << "\nCONSTRAINTS ON STACK:\n";
  // Walks from the top of the stack down. The test comes before the decrement takes effect, so the
  // unsigned index is never used after wrapping and an empty stack prints nothing.
  for (size_t i = constraint_stack_.size(); i-- > 0;) {
    out << constraint_stack_[i].first << ", " << constraint_stack_[i].second
        << "\n";
  }
  out << "\nLA SOLVER, END DEBUG STATUS\n" << std::endl;
}

void Solver::dump_debug_status() const { dump_debug_status(std::cout); }

// A row with one entry is written as the product alone and one without
// entries as 0, since solvers reject (+ t) and (+).
void Solver::debug_dump_smtlib(std::ostream& out) const {
  const std::vector<int> vars = get_all_variables();
  out << "(set-logic QF_LRA)\n";
  for (int v : vars) out << "(declare-const x" << v << " Real)\n";
  // The infinitesimal part of a bound is modelled by an ordinary positive real, which lets strict
  // bounds be written with >= and <=.
  out << "(declare-const epsilon Real)\n(assert (> epsilon 0))\n";
  for (int v : vars) {
    if (!is_basic(v)) continue;
    const auto row = get_row(v);
    out << "(assert (= x" << v << " ";
    if (row.empty()) out << "(/ 0 1)";
    if (row.size() > 1) out << "(+";
    for (const auto& [j, a] : row) {
      out << (row.size() > 1 ? " " : "") << "(* ";
      debug_dump(out, a);
      out << " x" << j << ")";
    }
    if (row.size() > 1) out << ")";
    out << "))\n";
  }
  for (int v : vars) {
    // Only the bounds on top of each stack are written. Disequalities are left out, so an answer
    // of sat does not show that they hold.
    const VariableBounds::BoundElement& top = var_bounds_[v].top();
    const DNumber* bounds[] = {&top.lower, &top.upper};
    const char* ops[] = {">=", "<="};
    for (int k = 0; k < 2; ++k) {
      // An infinite bound restricts nothing and has no numeral. A lower bound 3 + delta on x4
      // gives (assert (>= x4 (+ (/ 3 1) (* epsilon (/ 1 1))))).
      if (bounds[k]->is_inf()) continue;
      out << "(assert (" << ops[k] << " x" << v << " (+ ";
      debug_dump(out, bounds[k]->real());
      out << " (* epsilon ";
      debug_dump(out, bounds[k]->delta());
      out << "))))\n";
    }
  }
  out << "(check-sat)" << std::endl;
}

void Solver::debug_dump_smtlib() const { debug_dump_smtlib(std::cout); }

}  // namespace drvk::la
