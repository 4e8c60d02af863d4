// The engine's C interface against z3's on the same work: terms built per
// second (one sequence of fresh linear, Boolean and bit-vector terms), and
// create/declare/assert/solve/destroy cycles of small environments per
// second. Prints both rates and their ratio (above 1: the engine is faster).

#include <z3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/api/dravik"

namespace {

// The steps multiply the index by 7 or 5, both coprime to 64, so the second operand also visits
// every variable. It never equals the first: the two indices differ by 6i + 3 or 4i + 1, which is
// odd and so not a multiple of 64.
constexpr int kVars = 64;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// The term sequence: per step i, with a = x[i % n], b = x[(i * 7 + 3) % n]
// and fresh numbers: (a + i), (i * b), (<= (a + i) (i * b)), its conjunction
// with the previous atom, and over bit-vectors (bvadd u i), (bvand that v),
// (bvult that u). Nine terms per step.
long drvk_terms(int steps) {
  // A new environment for each call, so that a repeated batch does not find its terms already
  // built. Creating it, declaring 128 variables and destroying it all count in the measured time
  // but not in the returned total.
  drvk_config cfg = drvk_create_config();
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  std::vector<drvk_term> x, u;
  drvk_type it = drvk_get_integer_type(env), bt = drvk_get_bv_type(env, 32);
  for (int i = 0; i < kVars; ++i) {
    std::string n = "x" + std::to_string(i), m = "u" + std::to_string(i);
    x.push_back(
        drvk_make_constant(env, drvk_declare_function(env, n.c_str(), it)));
    u.push_back(
        drvk_make_constant(env, drvk_declare_function(env, m.c_str(), bt)));
  }
  drvk_term prev = drvk_make_true(env);
  long made = 0;
  for (int i = 1; i <= steps; ++i) {
    drvk_term a = x[i % kVars], b = x[(i * 7 + 3) % kVars];
    drvk_term s = drvk_make_plus(env, a, drvk_make_int_number(env, i));
    // The factor is i + 1, so no step multiplies by 1. Step 1 builds x1 + 1 <= 2 * x10.
    drvk_term p = drvk_make_times(env, drvk_make_int_number(env, i + 1), b);
    drvk_term atom = drvk_make_leq(env, s, p);
    // The conjunction is never reset: after 20000 steps it is a chain nested 20000 deep.
    prev = drvk_make_and(env, prev, atom);
    drvk_term bu = u[i % kVars], bv = u[(i * 5 + 1) % kVars];
    drvk_term add =
        drvk_make_bv_plus(env, bu, drvk_make_bv_int_number(env, i, 32));
    drvk_term band = drvk_make_bv_and(env, add, bv);
    drvk_term cmp = drvk_make_bv_ult(env, band, bu);
    // Ten calls build a term, but the integer i was already built as the previous step's factor,
    // which leaves nine distinct new terms after the first step. Checking the last result also
    // keeps it in use.
    made += cmp.repr != nullptr ? 9 : 0;
  }
  drvk_destroy_env(env);
  return made;
}

// Mirrors drvk_terms step by step, with the same indices, numbers and count; a change to one must
// be made in the other, or the ratio compares different work.
long z3_terms(int steps) {
  Z3_config cfg = Z3_mk_config();
  Z3_context ctx = Z3_mk_context(cfg);
  Z3_del_config(cfg);
  Z3_sort it = Z3_mk_int_sort(ctx), bt = Z3_mk_bv_sort(ctx, 32);
  std::vector<Z3_ast> x, u;
  for (int i = 0; i < kVars; ++i) {
    std::string n = "x" + std::to_string(i), m = "u" + std::to_string(i);
    x.push_back(Z3_mk_const(ctx, Z3_mk_string_symbol(ctx, n.c_str()), it));
    u.push_back(Z3_mk_const(ctx, Z3_mk_string_symbol(ctx, m.c_str()), bt));
  }
  Z3_ast prev = Z3_mk_true(ctx);
  long made = 0;
  for (int i = 1; i <= steps; ++i) {
    Z3_ast a = x[i % kVars], b = x[(i * 7 + 3) % kVars];
    Z3_ast sa[] = {a, Z3_mk_int(ctx, i, it)};
    Z3_ast s = Z3_mk_add(ctx, 2, sa);
    Z3_ast pa[] = {Z3_mk_int(ctx, i + 1, it), b};
    Z3_ast p = Z3_mk_mul(ctx, 2, pa);
    Z3_ast atom = Z3_mk_le(ctx, s, p);
    Z3_ast ca[] = {prev, atom};
    prev = Z3_mk_and(ctx, 2, ca);
    Z3_ast bu = u[i % kVars], bv = u[(i * 5 + 1) % kVars];
    Z3_ast add = Z3_mk_bvadd(ctx, bu, Z3_mk_int(ctx, i, bt));
    Z3_ast band = Z3_mk_bvand(ctx, add, bv);
    Z3_ast cmp = Z3_mk_bvult(ctx, band, bu);
    made += cmp != nullptr ? 9 : 0;
  }
  Z3_del_context(ctx);
  return made;
}

// One cycle: x, y, z integers; x + y <= 10, 3 <= x, y - z = 2, z >= 4 or
// x >= 8; solve (satisfiable); destroy.
long drvk_cycle() {
  // One model is x = 3, y = 6, z = 4: the sum is 9, y - z is 2 and z reaches 4.
  drvk_config cfg = drvk_create_config();
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  drvk_type it = drvk_get_integer_type(env);
  drvk_term x = drvk_make_constant(env, drvk_declare_function(env, "x", it));
  drvk_term y = drvk_make_constant(env, drvk_declare_function(env, "y", it));
  drvk_term z = drvk_make_constant(env, drvk_declare_function(env, "z", it));
  auto n = [&](int v) { return drvk_make_int_number(env, v); };
  drvk_assert_formula(env,
                      drvk_make_leq(env, drvk_make_plus(env, x, y), n(10)));
  drvk_assert_formula(env, drvk_make_leq(env, n(3), x));
  // The difference y - z is written as y + (-1) * z.
  drvk_assert_formula(
      env,
      drvk_make_equal(
          env, drvk_make_plus(env, y, drvk_make_times(env, n(-1), z)), n(2)));
  drvk_assert_formula(env, drvk_make_or(env, drvk_make_leq(env, n(4), z),
                                        drvk_make_leq(env, n(8), x)));
  // A wrong answer is only printed; the cycle still counts towards the rate.
  if (drvk_solve(env) != DRVK_SAT) std::fprintf(stderr, "drvk: wrong answer\n");
  drvk_destroy_env(env);
  return 1;
}

long z3_cycle() {
  Z3_config cfg = Z3_mk_config();
  Z3_context ctx = Z3_mk_context(cfg);
  Z3_del_config(cfg);
  Z3_sort it = Z3_mk_int_sort(ctx);
  Z3_ast x = Z3_mk_const(ctx, Z3_mk_string_symbol(ctx, "x"), it);
  Z3_ast y = Z3_mk_const(ctx, Z3_mk_string_symbol(ctx, "y"), it);
  Z3_ast z = Z3_mk_const(ctx, Z3_mk_string_symbol(ctx, "z"), it);
  auto n = [&](int v) { return Z3_mk_int(ctx, v, it); };
  Z3_solver s = Z3_mk_solver(ctx);
  // Solvers are counted by hand even in this kind of context, so the reference is taken before
  // first use and dropped before the context goes.
  Z3_solver_inc_ref(ctx, s);
  Z3_ast xy[] = {x, y};
  Z3_solver_assert(ctx, s, Z3_mk_le(ctx, Z3_mk_add(ctx, 2, xy), n(10)));
  Z3_solver_assert(ctx, s, Z3_mk_le(ctx, n(3), x));
  Z3_ast yz[] = {y, Z3_mk_unary_minus(ctx, z)};
  Z3_solver_assert(ctx, s, Z3_mk_eq(ctx, Z3_mk_add(ctx, 2, yz), n(2)));
  Z3_ast either[] = {Z3_mk_le(ctx, n(4), z), Z3_mk_le(ctx, n(8), x)};
  Z3_solver_assert(ctx, s, Z3_mk_or(ctx, 2, either));
  if (Z3_solver_check(ctx, s) != Z3_L_TRUE)
    std::fprintf(stderr, "z3: wrong answer\n");
  Z3_solver_dec_ref(ctx, s);
  Z3_del_context(ctx);
  return 1;
}

// Calls work until min_seconds have passed and divides the units it returned by the time spent.
// The clock is read only between calls, so there is at least one call and the last one may
// overrun; the time is read again for the division, so the overrun is included.
template <class F>
double rate(F&& work, double min_seconds) {
  long units = 0;
  auto start = std::chrono::steady_clock::now();
  do {
    units += work();
  } while (seconds_since(start) < min_seconds);
  return units / seconds_since(start);
}

// Both arguments are rates per second, so the quotient is the engine's speed relative to z3's.
void report(const char* what, double drvk, double z3) {
  std::printf("%-28s drvk %12.0f/s   z3 %12.0f/s   ratio %.2f\n", what, drvk,
              z3, drvk / z3);
}

}  // namespace

int main() {
  // Large enough that one batch counts 180000 terms, against which creating the environment and
  // its 128 variables weighs little. Both sides must get the same number.
  const int steps = 20000;
  double dt = rate([&] { return drvk_terms(steps); }, 2.0);
  double zt = rate([&] { return z3_terms(steps); }, 2.0);
  report("terms built", dt, zt);
  // A cycle returns 1, so here the rate is whole cycles per second, not terms.
  double dc = rate([] { return drvk_cycle(); }, 2.0);
  double zc = rate([] { return z3_cycle(); }, 2.0);
  report("create/assert/solve/destroy", dc, zc);
  return 0;
}
