// Random small formulas over Booleans, integers, reals, 8-bit vectors and
// an uninterpreted function, built through the engine's C interface and
// through z3's, checked by both: the answers must agree, and every model
// of the engine must satisfy the formulas in its own evaluation and, with
// the constants fixed to its values, in z3. The same formulas are solved
// again with cadical plugged in as the external SAT engine.

#include <gmp.h>
#include <gtest/gtest.h>
#include <z3.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/api/dravik"
#include "tests/engine/api/cadical_engine.h"

namespace {

// The values index the first dimension of `vars`, the type and sort arrays and the letters of
// "bixu" on both sides, so a change of order has to be made in all of them.
enum Sort { BOOL, INT, REAL, BV };
// BVULT, BVSLT and BVULE must stay next to each other, with BVULT first, because the generator
// picks one by adding 0 to 2 to BVULT.
enum Op {
  VAR,
  NUM,
  NOT,
  AND,
  OR,
  IFF,
  ITE,
  LEQ,
  EQ,
  PLUS,
  TIMES,
  UF,
  BVADD,
  BVAND,
  BVXOR,
  BVNOT,
  BVMUL,
  BVULT,
  BVSLT,
  BVULE
};

// `sort` is the sort of the result: a comparison of two integers is a BOOL node with INT kids.
// Operand count and sorts are not checked, so the generator has to get them right for both build
// methods.
struct Node {
  Op op;
  Sort sort;
  int value = 0;  // variable index or number
  std::vector<std::shared_ptr<Node>> kids;
};
using P = std::shared_ptr<Node>;

// Per sort, which makes 12 constants in each environment.
constexpr int kVars = 3;

// Random formulas of a bounded depth over a mix of theories.
class Generator {
 public:
  // The generator's only state is the seeded engine, so a seed printed by a failed test gives the
  // same formulas again with the same standard library. Operands are generated in braced lists,
  // which C++ evaluates from left to right, so their order is fixed too.
  explicit Generator(unsigned seed) : rng_(seed) {}

  // At depth 0 or less only the cases 0 to 4 can be picked. These are atoms, so the recursion ends
  // there; the connectives and the bit-vector equality need a positive depth.
  P formula(int depth) {
    int k = pick(depth <= 0 ? 5 : 11);
    switch (k) {
      case 0:
        return var(BOOL);
      case 1:
        return cmp(LEQ, INT, depth);
      case 2:
        return cmp(LEQ, REAL, depth);
      case 3:
        return cmp(EQ, INT, depth);
      case 4:
        return cmp(static_cast<Op>(BVULT + pick(3)), BV, depth);
      case 5:
        return node(NOT, BOOL, {formula(depth - 1)});
      case 6:
        return node(AND, BOOL, {formula(depth - 1), formula(depth - 1)});
      case 7:
        return node(OR, BOOL, {formula(depth - 1), formula(depth - 1)});
      case 8:
        return node(IFF, BOOL, {formula(depth - 1), formula(depth - 1)});
      case 9:
        return cmp(EQ, BV, depth);
      default:
        // The implication, written as not a or b.
        return node(
            OR, BOOL,
            {node(NOT, BOOL, {formula(depth - 1)}), formula(depth - 1)});
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  P node(Op op, Sort s, std::vector<P> kids) {
    auto n = std::make_shared<Node>();
    n->op = op;
    n->sort = s;
    n->kids = std::move(kids);
    return n;
  }
  P var(Sort s) {
    P n = node(VAR, s, {});
    n->value = pick(kVars);
    return n;
  }
  P num(Sort s) {
    P n = node(NUM, s, {});
    // Bit-vector numbers cover 0 to 255, all values of 8 bits. The others run from -5 to 5, and
    // for REAL the number is a numerator over 3, so from -5/3 to 5/3.
    n->value = s == BV ? pick(256) : pick(11) - 5;
    return n;
  }
  P cmp(Op op, Sort s, int depth) {
    return node(op, BOOL, {term(s, depth - 1), term(s, depth - 1)});
  }
  P term(Sort s, int depth) {
    // At depth 0 or less the pick is 0 or 1, a variable or a number, which ends the recursion. For
    // BV, picks 3 to 5 all lead to the operator table. For REAL, pick 3 falls through to the sum,
    // as the function takes integers only.
    int k = pick(depth <= 0 ? 2 : 6);
    if (k == 0) return var(s);
    if (k == 1) return num(s);
    if (k == 2)
      return node(ITE, s, {formula(0), term(s, depth - 1), term(s, depth - 1)});
    if (s == BV) {
      Op ops[] = {BVADD, BVAND, BVXOR, BVMUL, BVNOT};
      Op op = ops[pick(5)];
      if (op == BVNOT) return node(op, BV, {term(BV, depth - 1)});
      return node(op, BV, {term(BV, depth - 1), term(BV, depth - 1)});
    }
    if (k == 3 && s == INT) return node(UF, INT, {term(INT, depth - 1)});
    // One factor is always a number, which keeps integer and real arithmetic linear. BVMUL has no
    // such limit.
    if (k == 4) return node(TIMES, s, {num(s), term(s, depth - 1)});
    return node(PLUS, s, {term(s, depth - 1), term(s, depth - 1)});
  }

  std::mt19937 rng_;
};

// The constants and the function of one engine environment.
struct DrvkSide {
  // Not owned: the caller destroys the environment, and the terms here are of no use after that.
  drvk_env env;
  drvk_term vars[4][kVars];
  drvk_decl f;

  explicit DrvkSide(drvk_env e) : env(e) {
    drvk_type types[] = {drvk_get_bool_type(env), drvk_get_integer_type(env),
                         drvk_get_rational_type(env), drvk_get_bv_type(env, 8)};
    // Gives b0 to b2, i0 to i2, x0 to x2 and u0 to u2, the same names as on the z3 side.
    const char* prefix = "bixu";
    for (int s = 0; s < 4; ++s)
      for (int i = 0; i < kVars; ++i) {
        std::string name = std::string(1, prefix[s]) + std::to_string(i);
        vars[s][i] = drvk_make_constant(
            env, drvk_declare_function(env, name.c_str(), types[s]));
      }
    drvk_type args[] = {types[INT]};
    f = drvk_declare_function(env, "f",
                              drvk_get_function_type(env, args, 1, types[INT]));
  }

  // Builds the operands first, so that `k` holds them in order, then applies the operator. Each
  // case must mean the same as its case in the z3 build, or the two solvers would answer different
  // questions.
  drvk_term build(const P& n) {
    std::vector<drvk_term> k;
    for (const P& c : n->kids) k.push_back(build(c));
    switch (n->op) {
      case VAR:
        return vars[n->sort][n->value];
      case NUM:
        // A REAL number is written as a fraction: value -4 becomes "-4/3", matching the numerator
        // and denominator that z3 gets.
        return n->sort == BV ? drvk_make_bv_int_number(env, n->value, 8)
               : n->sort == REAL
                   ? drvk_make_number(env,
                                      (std::to_string(n->value) + "/3").c_str())
                   : drvk_make_int_number(env, n->value);
      case NOT:
        return drvk_make_not(env, k[0]);
      case AND:
        return drvk_make_and(env, k[0], k[1]);
      case OR:
        return drvk_make_or(env, k[0], k[1]);
      case IFF:
        return drvk_make_iff(env, k[0], k[1]);
      case ITE:
        return drvk_make_term_ite(env, k[0], k[1], k[2]);
      case LEQ:
        return drvk_make_leq(env, k[0], k[1]);
      case EQ:
        return drvk_make_eq(env, k[0], k[1]);
      case PLUS:
        return drvk_make_plus(env, k[0], k[1]);
      case TIMES:
        return drvk_make_times(env, k[0], k[1]);
      case UF:
        return drvk_make_uf(env, f, k.data());
      case BVADD:
        return drvk_make_bv_plus(env, k[0], k[1]);
      case BVAND:
        return drvk_make_bv_and(env, k[0], k[1]);
      case BVXOR:
        return drvk_make_bv_xor(env, k[0], k[1]);
      case BVNOT:
        return drvk_make_bv_not(env, k[0]);
      case BVMUL:
        return drvk_make_bv_times(env, k[0], k[1]);
      case BVULT:
        return drvk_make_bv_ult(env, k[0], k[1]);
      case BVSLT:
        return drvk_make_bv_slt(env, k[0], k[1]);
      case BVULE:
        return drvk_make_bv_uleq(env, k[0], k[1]);
    }
    return drvk_term{nullptr};
  }
};

// Owns its context. One made by Z3_mk_context keeps its terms until it is deleted, so terms need
// no reference counts and may be reused over many checks. Pass it by reference, as the destructor
// deletes the context.
struct Z3Side {
  Z3_context ctx;
  Z3_ast vars[4][kVars];
  Z3_func_decl f;

  Z3Side() {
    Z3_config cfg = Z3_mk_config();
    ctx = Z3_mk_context(cfg);
    Z3_del_config(cfg);
    Z3_sort sorts[] = {Z3_mk_bool_sort(ctx), Z3_mk_int_sort(ctx),
                       Z3_mk_real_sort(ctx), Z3_mk_bv_sort(ctx, 8)};
    const char* prefix = "bixu";
    for (int s = 0; s < 4; ++s)
      for (int i = 0; i < kVars; ++i) {
        std::string name = std::string(1, prefix[s]) + std::to_string(i);
        vars[s][i] =
            Z3_mk_const(ctx, Z3_mk_string_symbol(ctx, name.c_str()), sorts[s]);
      }
    // The address of the one array element serves as the list of the function's single argument
    // sort.
    f = Z3_mk_func_decl(ctx, Z3_mk_string_symbol(ctx, "f"), 1, &sorts[INT],
                        sorts[INT]);
  }
  ~Z3Side() { Z3_del_context(ctx); }

  Z3_ast build(const P& n) {
    std::vector<Z3_ast> k;
    for (const P& c : n->kids) k.push_back(build(c));
    switch (n->op) {
      case VAR:
        return vars[n->sort][n->value];
      case NUM:
        if (n->sort == BV)
          return Z3_mk_int(ctx, n->value, Z3_mk_bv_sort(ctx, 8));
        if (n->sort == REAL) return Z3_mk_real(ctx, n->value, 3);
        return Z3_mk_int(ctx, n->value, Z3_mk_int_sort(ctx));
      case NOT:
        return Z3_mk_not(ctx, k[0]);
      case AND:
        return Z3_mk_and(ctx, 2, k.data());
      case OR:
        return Z3_mk_or(ctx, 2, k.data());
      case IFF:
        return Z3_mk_iff(ctx, k[0], k[1]);
      case ITE:
        return Z3_mk_ite(ctx, k[0], k[1], k[2]);
      case LEQ:
        return Z3_mk_le(ctx, k[0], k[1]);
      case EQ:
        return Z3_mk_eq(ctx, k[0], k[1]);
      case PLUS:
        return Z3_mk_add(ctx, 2, k.data());
      case TIMES:
        return Z3_mk_mul(ctx, 2, k.data());
      case UF:
        return Z3_mk_app(ctx, f, 1, k.data());
      case BVADD:
        return Z3_mk_bvadd(ctx, k[0], k[1]);
      case BVAND:
        return Z3_mk_bvand(ctx, k[0], k[1]);
      case BVXOR:
        return Z3_mk_bvxor(ctx, k[0], k[1]);
      case BVNOT:
        return Z3_mk_bvnot(ctx, k[0]);
      case BVMUL:
        return Z3_mk_bvmul(ctx, k[0], k[1]);
      case BVULT:
        return Z3_mk_bvult(ctx, k[0], k[1]);
      case BVSLT:
        return Z3_mk_bvslt(ctx, k[0], k[1]);
      case BVULE:
        return Z3_mk_bvule(ctx, k[0], k[1]);
    }
    return nullptr;
  }

  // 1 sat, 0 unsat, -1 unknown.
  int check(const std::vector<Z3_ast>& formulas) {
    // A new solver for each check, so nothing asserted earlier carries over. Solvers are reference
    // counted even in a context that keeps its terms, hence the inc_ref before use and the dec_ref
    // after the answer is read.
    Z3_solver s = Z3_mk_solver(ctx);
    Z3_solver_inc_ref(ctx, s);
    for (Z3_ast a : formulas) Z3_solver_assert(ctx, s, a);
    Z3_lbool r = Z3_solver_check(ctx, s);
    Z3_solver_dec_ref(ctx, s);
    return r == Z3_L_TRUE ? 1 : r == Z3_L_FALSE ? 0 : -1;
  }
};

// The caller destroys the environment. A given engine must outlive it, so the tests delete the
// engine second.
drvk_env new_env(drvk_external_dpll_engine* engine) {
  drvk_config cfg = drvk_create_config();
  drvk_set_option(cfg, "model_generation", "true");
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  if (engine != nullptr) {
    EXPECT_EQ(drvk_set_external_dpll_engine(env, engine), 0);
  }
  return env;
}

// The engine's value of a constant as a z3 numeral (or truth value).
Z3_ast z3_value(Z3Side& z, DrvkSide& d, int sort, drvk_term value) {
  // Truth values come first because they have no number to convert.
  if (sort == BOOL)
    return drvk_term_is_true(d.env, value) ? Z3_mk_true(z.ctx)
                                           : Z3_mk_false(z.ctx);
  mpq_t q;
  mpq_init(q);
  EXPECT_EQ(drvk_term_to_number(d.env, value, q), 0);
  // With a null buffer GMP allocates the text, by default with malloc, so free releases it. The
  // text may be a fraction such as -5/3, which z3 reads for the real sort.
  char* text = mpq_get_str(nullptr, 10, q);
  mpq_clear(q);
  Z3_sort s = sort == INT    ? Z3_mk_int_sort(z.ctx)
              : sort == REAL ? Z3_mk_real_sort(z.ctx)
                             : Z3_mk_bv_sort(z.ctx, 8);
  Z3_ast n = Z3_mk_numeral(z.ctx, text, s);
  free(text);
  return n;
}

// Solves the formulas in a fresh environment (with `engine` as its SAT
// engine when given); checks the model when satisfiable; the answer.
int solve_and_check(const std::vector<P>& formulas, Z3Side& z,
                    drvk_external_dpll_engine* engine) {
  drvk_env env = new_env(engine);
  DrvkSide d(env);
  std::vector<drvk_term> built;
  for (const P& p : formulas) {
    built.push_back(d.build(p));
    if (DRVK_ERROR_TERM(built.back())) {
      ADD_FAILURE() << drvk_last_error_message(env);
      drvk_destroy_env(env);
      // Differs from 1, 0 and -1, so the caller's comparison with z3's answer fails as well.
      return -2;
    }
    EXPECT_EQ(drvk_assert_formula(env, built.back()), 0);
  }
  int r = drvk_solve(env);
  EXPECT_NE(r, -1) << drvk_last_error_message(env);
  if (r == 1) {
    // Collects the formulas and one equality per constant, up to 12. The function f is not fixed,
    // so z3 confirms that some f fits the values, while the engine's own f is tested only by its
    // own evaluation.
    std::vector<Z3_ast> fixed;
    for (const P& p : formulas) fixed.push_back(z.build(p));
    for (drvk_term t : built)
      EXPECT_TRUE(drvk_term_is_true(env, drvk_get_model_value(env, t)));
    for (int s = 0; s < 4; ++s)
      for (int i = 0; i < kVars; ++i) {
        drvk_term v = drvk_get_model_value(env, d.vars[s][i]);
        EXPECT_FALSE(DRVK_ERROR_TERM(v)) << drvk_last_error_message(env);
        // Without a value the constant stays free in z3, and the failure has already been
        // recorded.
        if (DRVK_ERROR_TERM(v)) continue;
        fixed.push_back(Z3_mk_eq(z.ctx, z.vars[s][i], z3_value(z, d, s, v)));
      }
    EXPECT_EQ(z.check(fixed), 1) << "the model fails in z3";
  }
  // Destroyed here, before the caller deletes the engine plugged into it.
  drvk_destroy_env(env);
  return r;
}

// Each seed gives three formulas that are asserted together. Z3's answer is the reference for two
// runs, one with the built-in SAT engine and one with a new cadical table.
TEST(CInterfaceOracle, AnswersAndModelsAgreeWithZ3) {
  Z3Side z;
  int counts[2] = {0, 0};
  int engine_solves = 0;
  for (unsigned seed = 1; seed <= 150; ++seed) {
    Generator g(seed);
    std::vector<P> formulas;
    std::vector<Z3_ast> zs;
    for (int k = 0; k < 3; ++k) {
      formulas.push_back(g.formula(3));
      zs.push_back(z.build(formulas.back()));
    }
    int want = z.check(zs);
    // An unknown must stop the test here, because `want` is used below as an index into `counts`.
    ASSERT_NE(want, -1);
    int got = solve_and_check(formulas, z, nullptr);
    EXPECT_EQ(got, want) << "seed " << seed;
    drvk_external_dpll_engine* cadical = cadical_engine_new(0);
    EXPECT_EQ(solve_and_check(formulas, z, cadical), want) << "seed " << seed;
    engine_solves += cadical_engine_solves(cadical);
    cadical_engine_delete(cadical);
    ++counts[want];
  }
  // Both answers are well represented.
  EXPECT_GT(counts[0], 20);
  EXPECT_GT(counts[1], 20);
  // Shows that the environments really called the plugged-in table, as agreeing answers alone
  // would not tell.
  EXPECT_GT(engine_solves, 100);
}

// The base formula is asserted outside the backtrack point and the extra one inside. After the pop
// the answer must be that of the base alone, and the assumption is then tried on top of the same
// base.
TEST(CInterfaceOracle, PushPopAndAssumptionsAgreeWithZ3) {
  Z3Side z;
  for (unsigned seed = 1000; seed < 1060; ++seed) {
    Generator g(seed);
    P base = g.formula(3), extra = g.formula(3), lit = g.formula(0);
    drvk_env env = new_env(nullptr);
    DrvkSide d(env);
    drvk_term b = d.build(base), e = d.build(extra), l = d.build(lit);
    ASSERT_EQ(drvk_assert_formula(env, b), 0);
    ASSERT_EQ(drvk_push_backtrack_point(env), 0);
    ASSERT_EQ(drvk_assert_formula(env, e), 0);
    EXPECT_EQ(drvk_solve(env), z.check({z.build(base), z.build(extra)}))
        << "seed " << seed;
    ASSERT_EQ(drvk_pop_backtrack_point(env), 0);
    EXPECT_EQ(drvk_solve(env), z.check({z.build(base)})) << "seed " << seed;
    // At depth 0 the generator can also compare two numbers, so the built term is tested before
    // its negation serves as an assumption.
    if (drvk_term_is_atom(env, l)) {
      // The assumption holds for this one solve. Z3 gets the same negation as an ordinary
      // assertion, which is equivalent because its solver is new for each check.
      drvk_term a[] = {drvk_make_not(env, l)};
      EXPECT_EQ(drvk_solve_with_assumptions(env, a, 1),
                z.check({z.build(base), Z3_mk_not(z.ctx, z.build(lit))}))
          << "seed " << seed;
    }
    drvk_destroy_env(env);
  }
}

// A table that answers 10 and 20 as DIMACS solvers do is refused with an
// error naming the answer, instead of being read as unsatisfiable.
TEST(CInterfaceOracle, DimacsAnswersOfAnExternalEngineAreErrors) {
  for (int sat : {1, 0}) {
    drvk_external_dpll_engine* table = cadical_engine_new(1);
    drvk_env env = new_env(table);
    drvk_type b = drvk_get_bool_type(env);
    drvk_term p = drvk_make_constant(env, drvk_declare_function(env, "p", b));
    drvk_term q = drvk_make_constant(env, drvk_declare_function(env, "q", b));
    drvk_term np = drvk_make_not(env, p), nq = drvk_make_not(env, q);
    // These two clauses are satisfied by q being true. The two added for the other case rule out q
    // as well, so all four pairs of values for p and q fail and the table answers 20 instead of
    // 10.
    drvk_assert_formula(env, drvk_make_or(env, p, q));
    drvk_assert_formula(env, drvk_make_or(env, np, q));
    if (!sat) {
      drvk_assert_formula(env, drvk_make_or(env, p, nq));
      drvk_assert_formula(env, drvk_make_or(env, np, nq));
    }
    EXPECT_EQ(drvk_solve(env), -1);
    EXPECT_STREQ(drvk_last_error_message(env),
                 sat ? "external SAT solver returned an invalid answer: 10"
                     : "external SAT solver returned an invalid answer: 20");
    drvk_destroy_env(env);
    cadical_engine_delete(table);
  }
}

}  // namespace
