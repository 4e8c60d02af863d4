#pragma once

#include <gmpxx.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace drvk::la {

// Rows of a random system: each basic variable with its definition.
using LraRows =
    std::vector<std::pair<int, std::vector<std::pair<int, mpq_class>>>>;

// A rational as an SMT-LIB term: n, (/ n d), (- ...).
inline std::string smt_num(const mpq_class& v) {
  std::string n = mpz_class(abs(v.get_num())).get_str();
  std::string d = v.get_den().get_str();
  std::string t = d == "1" ? n : "(/ " + n + " " + d + ")";
  return sgn(v) < 0 ? "(- " + t + ")" : t;
}

// The logic, reals x1..xn and every row as an equation.
inline std::string smt_rows(int nvars, const LraRows& rows) {
  std::ostringstream os;
  os << "(set-logic QF_LRA)\n";
  for (int v = 1; v <= nvars; ++v)
    os << "(declare-fun x" << v << " () Real)\n";
  for (const auto& [b, entries] : rows) {
    os << "(assert (= x" << b << " (+ 0";
    for (const auto& [v, c] : entries)
      os << " (* " << smt_num(c) << " x" << v << ")";
    os << ")))\n";
  }
  return os.str();
}

}  // namespace drvk::la
