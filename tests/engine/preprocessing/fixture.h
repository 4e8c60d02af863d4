/*
 * Gives the preprocessing tests a term manager together with short builders for constants,
 * numerals, applications and conjunctions, all made in that one manager.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/terms/termmanager.h"
#include "tests/engine/preprocessing/smt2oracle.h"

namespace drvk::testing {

// A term manager with short-hands for the test terms.
struct Terms {
  TermManager tm;

  const Term_* var(const std::string& name, const Type* t) {
    return tm.make_constant(tm.make_symbol(name, t));
  }
  const Term_* ivar(const std::string& n) { return var(n, tm.get_int_type()); }
  const Term_* rvar(const std::string& n) { return var(n, tm.get_real_type()); }
  const Term_* bvar(const std::string& n) { return var(n, tm.get_bool_type()); }
  const Term_* bv(const std::string& n, std::uint64_t w) {
    return var(n, tm.get_bv_type(w));
  }
  const Term_* num(long v) { return tm.make_number(QNumber(v)); }
  // v modulo 2^w.
  const Term_* bvnum(long v, std::uint64_t w) {
    QNumber q(v);
    // Trims q in place, so v may be negative or too large: with w = 4, 19 becomes 3.
    BVNumber::trim(q, w);
    return tm.make_bv_number(q, w);
  }
  const Term_* fun(const std::string& name,
                   const std::vector<const Term_*>& args, const Type* result) {
    std::vector<const Type*> ts;
    // The function's signature is read off the arguments, so callers state only the result type.
    for (const Term_* a : args) ts.push_back(a->get_type());
    const Symbol* s = tm.make_symbol(name, tm.get_function_type(ts, result));
    return tm.make_uninterpreted_function(s, args);
  }
  const Term_* conj(const std::vector<const Term_*>& fs) {
    // An empty list gives true, and a single formula comes back as itself without a wrapping
    // conjunction; longer lists nest to the left.
    const Term_* r = tm.get_true_term();
    for (const Term_* f : fs)
      r = r == tm.get_true_term() ? f : tm.make_and(r, f);
    return r;
  }
  const Term_* eq(const Term_* a, const Term_* b) {
    // Boolean operands go through make_iff(); the type of a alone decides.
    return a->get_type() == tm.get_bool_type() ? tm.make_iff(a, b)
                                               : tm.make_equal(a, b);
  }
};

}  // namespace drvk::testing
