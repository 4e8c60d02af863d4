#pragma once

// z3 as the judge of an interpolant I for A and B: A and not I must be
// unsat, I and B must be unsat, and every uninterpreted symbol of I must
// occur in both A and B. Floor terms and congruences print as to_int and
// mod through the shared test printer.

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/preprocessing/smt2_oracle.h"

namespace drvk::testing {

inline void uninterpreted_symbols(const TermManager& m, const Term_* t,
                                  std::set<const Symbol*>& out) {
  std::vector<const Term_*> stack{t};
  std::set<const Term_*> seen;
  while (!stack.empty()) {
    const Term_* u = stack.back();
    stack.pop_back();
    if (!seen.insert(u).second) continue;
    if (!m.is_interpreted(u->get_symbol())) out.insert(u->get_symbol());
    for (const Term_* c : *u) stack.push_back(c);
  }
}

// An empty string when I passes; otherwise what failed.
inline std::string check_interpolant(const TermManager& m, const Term_* a,
                                     const Term_* b, const Term_* i) {
  if (i == nullptr) return "no interpolant";
  std::set<const Symbol*> sa, sb, si;
  uninterpreted_symbols(m, a, sa);
  uninterpreted_symbols(m, b, sb);
  uninterpreted_symbols(m, i, si);
  std::string bad;
  for (const Symbol* s : si)
    if (!sa.count(s) || !sb.count(s)) bad += std::string(" ") + s->get_name();
  if (!bad.empty()) return "unshared symbols in I:" + bad;

  test_support::Smt2Writer w(m);
  const std::string na = w.define(a), nb = w.define(b), ni = w.define(i);
  // Functions are not declared by the writer: sorts first, then one
  // declare-fun per function symbol, then the definitions.
  std::istringstream defs(w.take_definitions());
  std::string sorts, rest, line;
  while (std::getline(defs, line))
    (line.rfind("(declare-sort", 0) == 0 ? sorts : rest) += line + "\n";
  std::set<const Symbol*> all = sa;
  all.insert(sb.begin(), sb.end());
  std::string funs;
  for (const Symbol* s : all) {
    if (s->get_arity() == 0) continue;
    std::vector<const Type*> args;
    const Type* result = nullptr;
    m.is_function_type(s->get_type(), &args, &result);
    funs += std::string("(declare-fun ") + s->get_name() + " (";
    for (const Type* t : args) funs += " " + w.sort(t);
    funs += ") " + w.sort(result) + ")\n";
  }
  const std::string script = sorts + funs + rest + "(push 1)(assert " + na +
                             ")(assert (not " + ni +
                             "))(check-sat)(pop 1)\n(push 1)(assert " + ni +
                             ")(assert " + nb + ")(check-sat)(pop 1)\n";
  const std::vector<std::string> ans = test_support::run_z3(script);
  if (ans.size() != 2 || ans[0] != "unsat" || ans[1] != "unsat") {
    std::string got;
    for (const auto& s : ans) got += " " + s;
    return "z3 answered" + got + " for A&!I, I&B";
  }
  return "";
}

}  // namespace drvk::testing
