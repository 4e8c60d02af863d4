#pragma once

#include <gmpxx.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/theory/shellout.h"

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

// What `cmd` prints (stderr included) for a temporary file holding
// `script`.
inline std::string output_of(const std::string& cmd,
                             const std::string& script) {
  char path[] = "/tmp/la_script_testXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  FILE* f = fdopen(fd, "w");
  fputs(script.c_str(), f);
  fclose(f);
  const std::string out = test::run(cmd + " " + path + " 2>&1");
  remove(path);
  return out;
}

// Its first line, without the line ending.
inline std::string first_line_of(const std::string& cmd,
                                 const std::string& script) {
  std::string out = output_of(cmd, script);
  out = out.substr(0, out.find('\n'));
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

}  // namespace drvk::la
