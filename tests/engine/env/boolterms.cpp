/*
 * Builds random Boolean formulas and decides them by plain evaluation, which gives tests a verdict
 * that does not come from the solver. The order of the variable vector is the shared convention:
 * position i in vars is bit i of the assignment that eval reads, and brute_force_sat counts
 * through the bit patterns. Formulas and variables must come from the same manager, since terms
 * and symbols are compared by pointer.
 */
#include "tests/engine/env/boolterms.h"

#include <functional>
#include <sstream>

namespace drvk::envtest {

std::vector<const Term_*> make_vars(TermManager& mgr, int n,
                                    const std::string& prefix) {
  std::vector<const Term_*> out;
  for (int i = 0; i < n; ++i)
    out.push_back(mgr.make_constant(
        mgr.make_symbol(prefix + std::to_string(i), mgr.get_bool_type())));
  return out;
}

const Term_* random_formula(TermManager& mgr,
                            const std::vector<const Term_*>& vars, int depth,
                            std::mt19937& rng) {
  std::vector<const Term_*> pool(vars);
  std::function<const Term_*(int)> gen = [&](int d) -> const Term_* {
    if (d == 0 || rng() % 5 == 0) {
      // The pool starts as a copy of vars, so it is larger only once a connective has been built.
      // A draw from it can still yield a plain variable.
      if (pool.size() > vars.size() && rng() % 4 == 0)
        return pool[rng() % pool.size()];
      const Term_* v = vars[rng() % vars.size()];
      return rng() % 3 == 0 ? mgr.make_not(v) : v;
    }
    // Separate statements fix the order of the two recursive calls. As arguments of one call their
    // order would be unspecified, and one seed could give different formulas on different
    // compilers.
    const Term_* a = gen(d - 1);
    const Term_* b = gen(d - 1);
    const Term_* r = nullptr;
    // Out of seven draws, two give an and, two an or, and one each an iff, a negated and, and a
    // negated or.
    switch (rng() % 7) {
      case 0:
      case 1:
        r = mgr.make_and(a, b);
        break;
      case 2:
      case 3:
        r = mgr.make_or(a, b);
        break;
      case 4:
        r = mgr.make_iff(a, b);
        break;
      case 5:
        r = mgr.make_not(mgr.make_and(a, b));
        break;
      default:
        r = mgr.make_not(mgr.make_or(a, b));
        break;
    }
    pool.push_back(r);
    return r;
  };
  return gen(depth);
}

bool eval(const TermManager& mgr, const Term_* f,
          const std::vector<const Term_*>& vars, std::uint64_t assignment) {
  const Symbol* s = f->get_symbol();
  if (s == mgr.get_true_symbol()) return true;
  if (s == mgr.get_false_symbol()) return false;
  if (s == mgr.get_not_symbol())
    return !eval(mgr, f->get_child(0), vars, assignment);
  if (s == mgr.get_and_symbol())
    return eval(mgr, f->get_child(0), vars, assignment) &&
           eval(mgr, f->get_child(1), vars, assignment);
  if (s == mgr.get_or_symbol())
    return eval(mgr, f->get_child(0), vars, assignment) ||
           eval(mgr, f->get_child(1), vars, assignment);
  if (s == mgr.get_iff_symbol())
    return eval(mgr, f->get_child(0), vars, assignment) ==
           eval(mgr, f->get_child(1), vars, assignment);
  // With three variables and assignment 5 (binary 101), vars[0] and vars[2] are true and vars[1]
  // is false. An atom that is not in vars reads as false.
  for (std::size_t i = 0; i < vars.size(); ++i)
    if (vars[i] == f) return ((assignment >> i) & 1u) != 0;
  return false;
}

bool brute_force_sat(const TermManager& mgr,
                     const std::vector<const Term_*>& formulas,
                     const std::vector<const Term_*>& vars) {
  // Five variables mean 32 rounds. The shift needs fewer than 64 variables. With no variables
  // there is still one round, and an empty formula list is satisfied in the first.
  for (std::uint64_t a = 0; a < (std::uint64_t{1} << vars.size()); ++a) {
    bool all = true;
    for (const Term_* f : formulas) all = all && eval(mgr, f, vars, a);
    if (all) return true;
  }
  return false;
}

std::string to_smt2(const TermManager& mgr, const Term_* f) {
  const Symbol* s = f->get_symbol();
  if (f->get_arity() == 0) return s->get_name();
  std::ostringstream os;
  os << "(";
  if (s == mgr.get_iff_symbol())
    os << "=";
  else
    os << s->get_name();
  // A shared subterm is written out again at each occurrence, so the text can be far larger than
  // the term graph.
  for (const Term_* c : *f) os << " " << to_smt2(mgr, c);
  os << ")";
  return os.str();
}

}  // namespace drvk::envtest
