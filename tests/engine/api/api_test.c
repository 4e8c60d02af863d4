/* Drives the engine's C interface from plain C: configurations, types,
   every kind of term (built, taken apart and rebuilt), checks with
   backtrack points and assumptions, models and their iterators, and the
   error texts. Every text and array received is released with drvk_free. */

#include <gmp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/api/dravik"
#include "tests/engine/api/check.h"

/* Nothing in this file increments it directly; main turns a nonzero value into a message and exit
   status 1. It has external linkage, so it must stay non-static for code elsewhere to count into
   it. */
int check_failures = 0;

/* Compares the pointers inside two handles, not their structure. The tests rely on it for terms,
   types, declarations and models alike: within one environment, building the same term twice is
   expected to give the same pointer. */
#define SAME(a, b) ((a).repr == (b).repr)

/* Makes an environment with model generation set to the given text. The configuration is destroyed
   as soon as the environment exists, so the environment must not depend on it afterwards. The
   caller destroys the environment. */
static drvk_env new_env(const char* model_generation) {
  drvk_config cfg = drvk_create_config();
  CHECK(!DRVK_ERROR_CONFIG(cfg));
  CHECK(drvk_set_option(cfg, "model_generation", model_generation) == 0);
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  CHECK(!DRVK_ERROR_ENV(env));
  return env;
}

/* A type that is not a function type gives a declaration of arity 0, which can be made into a term
   directly. Tests call this again with a name and type already declared, for instance "probe", and
   expect success rather than an error. */
static drvk_term constant(drvk_env env, const char* name, drvk_type t) {
  drvk_decl d = drvk_declare_function(env, name, t);
  CHECK(!DRVK_ERROR_DECL(d));
  return drvk_make_constant(env, d);
}

/* The text belongs to the caller, so it is released here after the comparison and callers need not
   free anything. */
static void check_repr(drvk_term t, const char* want) {
  char* s = drvk_term_repr(t);
  CHECK_STR(s, want);
  drvk_free(s);
}

/* Whether a check that fails in `env` leaves the error term and `msg`. */
static void check_error_term(drvk_env env, drvk_term t, const char* msg) {
  /* The handle is tested first and the message second. The message is kept per environment, so no
     other failing call on `env` may come between making `t` and calling this. */
  CHECK(DRVK_ERROR_TERM(t));
  CHECK_STR(drvk_last_error_message(env), msg);
}

/* ---- Configurations and environments ---- */

/* Whether model generation is on in `env`: after a satisfiable check, a
   model value is available exactly then. */
static int has_models(drvk_env env) {
  /* A repeated call on the same environment declares "probe" again with the same type, which has
     to be accepted: the configuration test probes each environment twice. */
  drvk_term b = constant(env, "probe", drvk_get_bool_type(env));
  /* The point keeps the probe's assertion temporary. After the matching pop the environment holds
     the assertions it had before, so callers can go on using it for checks of their own. */
  CHECK(drvk_push_backtrack_point(env) == 0);
  CHECK(drvk_assert_formula(env, b) == 0);
  CHECK(drvk_solve(env) == DRVK_SAT);
  /* Read before the pop, while the satisfiable check is still the latest event. The error term
     means that no value can be had, so its absence is the answer; the result is kept in `on` until
     the point is gone. */
  int on = !DRVK_ERROR_TERM(drvk_get_model_value(env, b));
  CHECK(drvk_pop_backtrack_point(env) == 0);
  return on;
}

static void test_configurations(void) {
  /* Option precedence: set_option (0) over configuration text (2); the last
     set_option wins; a rejected option changes nothing. */
  const struct {
    const char* text; /* NULL: drvk_create_config */
    /* Values given to drvk_set_option in order. Unfilled slots are NULL by C's initialisation
       rules, so the first NULL ends the list; a case can use at most three values. */
    const char* set[3];
    int models;
  } cases[] = {
      {NULL, {NULL}, 0},
      {"model_generation = true\n", {NULL}, 1},
      {"# comment\n[default]\nmodel_generation = false\n", {"true"}, 1},
      {"model_generation = true\n", {"false"}, 0},
      {NULL, {"true", "false", "true"}, 1},
      {NULL, {"true", "false"}, 0},
      {NULL, {"true", "maybe"}, 1},
  };
  /* Worked case: {"true", "maybe"} first sets the option and gets 0, then gets -1 for "maybe". The
     environment made afterwards still has models, so the refused value did not disturb the earlier
     one. */
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    drvk_config cfg =
        cases[i].text ? drvk_parse_config(cases[i].text) : drvk_create_config();
    CHECK(!DRVK_ERROR_CONFIG(cfg));
    for (int k = 0; k < 3 && cases[i].set[k]; ++k) {
      /* "maybe" is the one value in the table that is not a Boolean, so it is the one expected to
         be refused with -1. Another invalid value added to the table needs the same treatment
         here. */
      int ok = strcmp(cases[i].set[k], "maybe") != 0;
      CHECK(drvk_set_option(cfg, "model_generation", cases[i].set[k]) ==
            (ok ? 0 : -1));
    }
    drvk_env env = drvk_create_env(cfg);
    drvk_destroy_config(cfg);
    CHECK(!DRVK_ERROR_ENV(env));
    /* The probe runs once to name the failing case on stderr and again inside the check. The
       second run also shows that the first left the environment usable. */
    if (has_models(env) != cases[i].models)
      fprintf(stderr, "configuration case %zu\n", i);
    CHECK(has_models(env) == cases[i].models);
    drvk_destroy_env(env);
  }

  drvk_config cfg = drvk_create_config();
  /* An unknown option name, a null name and a null value are refused at the call itself. The
     configuration survives all three and is used again below. */
  CHECK(drvk_set_option(cfg, "no_such_option", "1") == -1);
  CHECK(drvk_set_option(cfg, NULL, "1") == -1);
  CHECK(drvk_set_option(cfg, "verbosity", NULL) == -1);
  /* Out of range values fail when an environment is made. */
  CHECK(drvk_set_option(cfg, "verbosity", "7") == 0);
  /* The setter has just accepted the value with 0, so the range is examined at creation. The
     failed creation does not take the configuration over; it is still destroyed by the caller. */
  CHECK(DRVK_ERROR_ENV(drvk_create_env(cfg)));
  drvk_destroy_config(cfg);

  CHECK(DRVK_ERROR_CONFIG(drvk_parse_config(NULL)));
  CHECK(DRVK_ERROR_CONFIG(drvk_parse_config("[unclosed\n")));
  CHECK(DRVK_ERROR_CONFIG(drvk_parse_config_file(NULL)));
  CHECK(DRVK_ERROR_CONFIG(drvk_create_default_config(NULL)));
  /* Destroying a null handle has to do nothing, so clean-up code may pass on the error handle of a
     failed creation without testing it. */
  drvk_destroy_config((drvk_config){NULL});
  drvk_destroy_env((drvk_env){NULL});

  /* A configuration file stays open. */
  FILE* f = tmpfile();
  CHECK(f != NULL);
  fputs("model_generation = true\n", f);
  /* Writing left the position at the end of the file. Without the rewind the parser would start
     there and find no option to read. */
  rewind(f);
  cfg = drvk_parse_config_file(f);
  CHECK(!DRVK_ERROR_CONFIG(cfg));
  /* Writing to the stream after the parse succeeds only if the parser did not close it, so closing
     remains the caller's job, done on the next line. */
  CHECK(fputs("# more\n", f) >= 0);
  fclose(f);
  /* Two environments of one configuration are independent. */
  drvk_env a = drvk_create_env(cfg);
  drvk_env b = drvk_create_env(cfg);
  /* The configuration goes away before either environment is used, so each must hold its own
     settings. Both still report models in the next check. */
  drvk_destroy_config(cfg);
  CHECK(has_models(a) && has_models(b));
  /* Makes `a` unsatisfiable for good, as the assertion is outside any backtrack point. `b` came
     from the same configuration and must still answer satisfiable. */
  CHECK(drvk_assert_formula(a, drvk_make_false(a)) == 0);
  CHECK(drvk_solve(a) == DRVK_UNSAT);
  CHECK(drvk_solve(b) == DRVK_SAT);
  drvk_destroy_env(b);
  drvk_destroy_env(a);

  cfg = drvk_create_default_config("default");
  CHECK(!DRVK_ERROR_CONFIG(cfg));
  a = drvk_create_env(cfg);
  CHECK(!DRVK_ERROR_ENV(a));
  CHECK_STR(drvk_last_error_message(a), "");
  /* Shared environments pass terms freely; others copy them. */
  b = drvk_create_shared_env(cfg, a);
  drvk_env c = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  drvk_type i = drvk_get_integer_type(a);
  drvk_term x = constant(a, "x", i);
  drvk_term sum = drvk_make_plus(a, x, drvk_make_int_number(a, 3));
  /* `b` was created sharing `a`, so copying between them must return the identical handle, and
     declarations and terms made through one are found through the other. */
  CHECK(SAME(drvk_make_copy_from(b, sum, a), sum));
  CHECK(SAME(drvk_find_decl(b, "x"), drvk_term_get_decl(x)));
  CHECK(SAME(drvk_make_plus(b, x, drvk_make_int_number(b, 3)), sum));
  /* `c` shares nothing with `a`, so the copy must be a new handle that is still a sum. Copying it
     back into `a` meets the existing x + 3 and has to return the original handle. */
  drvk_term copy = drvk_make_copy_from(c, sum, a);
  CHECK(!DRVK_ERROR_TERM(copy) && !SAME(copy, sum));
  CHECK(drvk_term_is_plus(c, copy));
  CHECK(SAME(drvk_make_copy_from(a, copy, c), sum));
  /* The environments are destroyed in reverse order of creation, so `b`, which shares the terms of
     `a`, is gone before `a` itself. */
  drvk_destroy_env(c);
  drvk_destroy_env(b);
  drvk_destroy_env(a);

  char* version = drvk_get_version();
  /* The text itself is not compared, so a new release does not break the test; it has to exist and
     hold at least one character. */
  CHECK(version != NULL && strlen(version) > 0);
  drvk_free(version);
}

/* ---- Types and declarations ---- */

static void test_types(void) {
  drvk_env env = new_env("false");
  drvk_type b = drvk_get_bool_type(env), r = drvk_get_rational_type(env);
  drvk_type i = drvk_get_integer_type(env);
  drvk_type bv8 = drvk_get_bv_type(env, 8), bv32 = drvk_get_bv_type(env, 32);
  drvk_type rm = drvk_get_fp_roundingmode_type(env);
  drvk_type fp = drvk_get_fp_type(env, 8, 23);
  drvk_type arr = drvk_get_array_type(env, i, bv8);
  drvk_type u = drvk_get_simple_type(env, "U");
  /* Asking again for a type already made must return the same handle, for built-in widths, for
     named types and for floating-point formats alike. SAME on types depends on this in the tests
     below. */
  CHECK(SAME(drvk_get_bv_type(env, 8), bv8));
  CHECK(drvk_type_equals(drvk_get_bv_type(env, 8), bv8));
  CHECK(!drvk_type_equals(bv8, bv32));
  CHECK(SAME(drvk_get_simple_type(env, "U"), u));
  CHECK(SAME(drvk_get_fp_type(env, 8, 23), fp));

  /* Each recogniser against each type. */
  drvk_type all[] = {b, r, i, bv8, rm, fp, arr, u};
  /* The position in `all` is the expected answer: at k = 3 the type is bv8, so the bit-vector
     recogniser says 1 and the others 0. Reordering the array means changing the numbers compared
     with k. */
  for (size_t k = 0; k < sizeof(all) / sizeof(all[0]); ++k) {
    drvk_type t = all[k];
    CHECK(drvk_is_bool_type(env, t) == (k == 0));
    CHECK(drvk_is_rational_type(env, t) == (k == 1));
    CHECK(drvk_is_integer_type(env, t) == (k == 2));
    /* 99 marks an output that was not written. A recogniser that answers no must leave its output
       alone, so w becomes 8 at k = 3 and stays 99 for the other types. */
    size_t w = 99;
    CHECK(drvk_is_bv_type(env, t, &w) == (k == 3));
    CHECK(w == (k == 3 ? 8 : 99));
    CHECK(drvk_is_fp_roundingmode_type(env, t) == (k == 4));
    /* The same marker for exponent and mantissa widths. At k = 5 they become 8 and 23, the values
       given when the type was made. */
    size_t e = 99, m = 99;
    CHECK(drvk_is_fp_type(env, t, &e, &m) == (k == 5));
    CHECK(e == (k == 5 ? 8 : 99) && m == (k == 5 ? 23 : 99));
    drvk_type index = {NULL}, element = {NULL};
    CHECK(drvk_is_array_type(env, t, &index, &element) == (k == 6));
    /* Index and element types are written for the array type at k = 6: integer and bv8. For the
       other types the next check requires both handles to be still null. */
    CHECK(k != 6 || (SAME(index, i) && SAME(element, bv8)));
    CHECK(k == 6 || (index.repr == NULL && element.repr == NULL));
  }
  /* The output pointers are optional: a null one means that the caller does not want the width,
     and the answer itself is unchanged. */
  CHECK(drvk_is_bv_type(env, bv32, NULL) == 1);
  CHECK(drvk_is_fp_type(env, fp, NULL, NULL) == 1);

  /* Function types and declarations. */
  drvk_type args[] = {i, bv8};
  const char* before = "";
  /* A function type needs at least one argument; with none, the plain return type serves, as the
     declaration of "c" below shows. This failure returns the error type without recording a
     message. */
  CHECK(DRVK_ERROR_TYPE(drvk_get_function_type(env, args, 0, b)));
  CHECK_STR(drvk_last_error_message(env), before);
  drvk_type ft = drvk_get_function_type(env, args, 2, b);
  CHECK(!DRVK_ERROR_TYPE(ft));
  /* Looking a name up does not declare it: "f" is unknown here and found after the declaration
     below, under the same handle that the declaration returned. */
  CHECK(DRVK_ERROR_DECL(drvk_find_decl(env, "f")));
  drvk_decl f = drvk_declare_function(env, "f", ft);
  CHECK(SAME(drvk_find_decl(env, "f"), f));
  CHECK(drvk_decl_get_arity(f) == 2);
  CHECK(SAME(drvk_decl_get_arg_type(f, 0), i));
  CHECK(SAME(drvk_decl_get_arg_type(f, 1), bv8));
  /* With two arguments the valid indices are 0 and 1. Index 2 must give the error type rather than
     read past the list. */
  CHECK(DRVK_ERROR_TYPE(drvk_decl_get_arg_type(f, 2)));
  CHECK(SAME(drvk_decl_get_return_type(f), b));
  CHECK(drvk_decl_get_tag(env, f) == 0);
  drvk_decl c = drvk_declare_function(env, "c", u);
  CHECK(drvk_decl_get_arity(c) == 0 && SAME(drvk_decl_get_return_type(c), u));
  /* Identifiers grow in order of declaration: "c" was declared after "f", so its number is the
     larger. */
  CHECK(drvk_decl_id(c) > drvk_decl_id(f));
  char* name = drvk_decl_get_name(f);
  CHECK_STR(name, "f");
  drvk_free(name);
  char* ftext = drvk_type_repr(ft);
  /* Three extra bytes: two for the prefix "f:" and one for the terminating zero. */
  char* want = malloc(strlen(ftext) + 3);
  sprintf(want, "f:%s", ftext);
  char* repr = drvk_decl_repr(f);
  CHECK_STR(repr, want);
  /* The two texts from the library go back through drvk_free, while `want` came from malloc in
     this function and goes back through free. The two must not be mixed. */
  drvk_free(repr);
  drvk_free(ftext);
  free(want);
  char* utext = drvk_type_repr(u);
  CHECK_STR(utext, "U");
  drvk_free(utext);
  drvk_destroy_env(env);
}

/* ---- Terms of every kind: tags, inspection and rebuilding ---- */

struct fixture {
  /* The handles below belong to this environment and are usable while it lives. The struct can be
     copied or passed by value freely, as it owns nothing that needs releasing. */
  drvk_env env;
  drvk_type b, i, r, bv8, bv16, fp, arr;
  drvk_term p, q, x, y, rx, ry, u, v, w, fx, fy, rm, a, var;
  drvk_decl f;
};

/* Declares a fixed set of symbols in `env`, so tests can refer to them by name in text as well as
   by handle. The order matters where identifiers are compared: x is made before y. The caller
   keeps ownership of `env`. */
static struct fixture make_fixture(drvk_env env) {
  struct fixture s;
  s.env = env;
  s.b = drvk_get_bool_type(env);
  s.i = drvk_get_integer_type(env);
  s.r = drvk_get_rational_type(env);
  s.bv8 = drvk_get_bv_type(env, 8);
  s.bv16 = drvk_get_bv_type(env, 16);
  s.fp = drvk_get_fp_type(env, 8, 23);
  s.arr = drvk_get_array_type(env, s.i, s.i);
  s.p = constant(env, "p", s.b);
  s.q = constant(env, "q", s.b);
  s.x = constant(env, "x", s.i);
  s.y = constant(env, "y", s.i);
  s.rx = constant(env, "rx", s.r);
  s.ry = constant(env, "ry", s.r);
  s.u = constant(env, "u", s.bv8);
  s.v = constant(env, "v", s.bv8);
  /* 33 bits are needed for tag 70, which reads a float with 8 exponent and 24 mantissa bits from
     it: 1 + 8 + 24 = 33. The width also differs from that of u, which test_numbers uses to provoke
     a type error. */
  s.w = constant(env, "w", drvk_get_bv_type(env, 33));
  s.fx = constant(env, "fx", s.fp);
  s.fy = constant(env, "fy", s.fp);
  s.a = constant(env, "a", s.arr);
  s.rm = drvk_make_fp_roundingmode_nearest_even(env);
  /* A bound variable for the quantifiers of tags 80 and 81, made by a different call from the
     constants. The recogniser for variables must tell the two apart. */
  s.var = drvk_make_variable(env, "bound", s.i);
  drvk_type args[] = {s.i, s.i};
  s.f = drvk_declare_function(env, "f",
                              drvk_get_function_type(env, args, 2, s.i));
  return s;
}

/* One term per operator tag, 0 to 81, built with the function that makes
   it. */
static drvk_term term_of_tag(const struct fixture* s, int tag) {
  /* Each case goes through the constructor named after the operation, but the resulting term may
     carry another tag, because construction normalises. test_every_kind holds the table of those
     exceptions. The sample arguments, such as shift 3 or range 7 to 4, are checked again in
     `recognised`. */
  drvk_env e = s->env;
  mpz_t seven;
  drvk_term t;
  switch (tag) {
    case 0:
      return drvk_make_uf(e, s->f, (drvk_term[]){s->x, s->y});
    case 1:
      return drvk_make_true(e);
    case 2:
      return drvk_make_false(e);
    case 3:
      return drvk_make_and(e, s->p, s->q);
    case 4:
      return drvk_make_or(e, s->p, s->q);
    case 5:
      return drvk_make_not(e, s->p);
    case 6:
      return drvk_make_iff(e, s->p, s->q);
    case 7:
      return drvk_make_plus(e, s->x, s->y);
    case 8:
      return drvk_make_times(e, s->x, drvk_make_int_number(e, 3));
    case 9:
      return drvk_make_divide(e, s->rx, s->ry);
    case 10:
      return drvk_make_floor(e, s->rx);
    case 11:
      return drvk_make_leq(e, s->x, s->y);
    case 12:
      return drvk_make_equal(e, s->x, s->y);
    case 13:
      return drvk_make_term_ite(e, s->p, s->x, s->y);
    case 14:
      /* The number must be initialised before the call and cleared after it. Clearing before the
         return means that the term has to keep its own copy of the modulus, which `recognised`
         later reads back as 7. */
      mpz_init_set_ui(seven, 7);
      t = drvk_make_int_modular_congruence(e, seven, s->x, s->y);
      mpz_clear(seven);
      return t;
    case 15:
      return drvk_make_bv_concat(e, s->u, s->v);
    case 16:
      return drvk_make_bv_extract(e, 7, 4, s->u);
    case 17:
      return drvk_make_bv_not(e, s->u);
    case 18:
      return drvk_make_bv_and(e, s->u, s->v);
    case 19:
      return drvk_make_bv_or(e, s->u, s->v);
    case 20:
      return drvk_make_bv_xor(e, s->u, s->v);
    case 21:
      return drvk_make_bv_ult(e, s->u, s->v);
    case 22:
      return drvk_make_bv_slt(e, s->u, s->v);
    case 23:
      return drvk_make_bv_uleq(e, s->u, s->v);
    case 24:
      return drvk_make_bv_sleq(e, s->u, s->v);
    case 25:
      return drvk_make_bv_comp(e, s->u, s->v);
    case 26:
      return drvk_make_bv_neg(e, s->u);
    case 27:
      return drvk_make_bv_plus(e, s->u, s->v);
    case 28:
      return drvk_make_bv_minus(e, s->u, s->v);
    case 29:
      return drvk_make_bv_times(e, s->u, s->v);
    case 30:
      return drvk_make_bv_udiv(e, s->u, s->v);
    case 31:
      return drvk_make_bv_sdiv(e, s->u, s->v);
    case 32:
      return drvk_make_bv_urem(e, s->u, s->v);
    case 33:
      return drvk_make_bv_srem(e, s->u, s->v);
    case 34:
      return drvk_make_bv_lshl(e, s->u, s->v);
    case 35:
      return drvk_make_bv_lshr(e, s->u, s->v);
    case 36:
      return drvk_make_bv_ashr(e, s->u, s->v);
    case 37:
      return drvk_make_bv_rol(e, 3, s->u);
    case 38:
      return drvk_make_bv_ror(e, 3, s->u);
    case 39:
      return drvk_make_bv_zext(e, 8, s->u);
    case 40:
      return drvk_make_bv_sext(e, 8, s->u);
    case 41:
      return drvk_make_array_read(e, s->a, s->x);
    case 42:
      return drvk_make_array_write(e, s->a, s->x, s->y);
    case 43:
      return drvk_make_array_const(e, s->arr, s->x);
    case 44:
      return drvk_make_fp_equal(e, s->fx, s->fy);
    case 45:
      return drvk_make_fp_lt(e, s->fx, s->fy);
    case 46:
      return drvk_make_fp_leq(e, s->fx, s->fy);
    case 47:
      return drvk_make_fp_neg(e, s->fx);
    case 48:
      return drvk_make_fp_plus(e, s->rm, s->fx, s->fy);
    case 49:
      return drvk_make_fp_minus(e, s->rm, s->fx, s->fy);
    case 50:
      return drvk_make_fp_times(e, s->rm, s->fx, s->fy);
    case 51:
      return drvk_make_fp_div(e, s->rm, s->fx, s->fy);
    case 52:
      return drvk_make_fp_sqrt(e, s->rm, s->fx);
    case 53:
      return drvk_make_fp_abs(e, s->fx);
    case 54:
      return drvk_make_fp_min(e, s->fx, s->fy);
    case 55:
      return drvk_make_fp_max(e, s->fx, s->fy);
    case 56:
      return drvk_make_fp_cast(e, 11, 52, s->rm, s->fx);
    case 57:
      return drvk_make_fp_round_to_int(e, s->rm, s->fx);
    case 58:
      return drvk_make_fp_from_sbv(e, 8, 23, s->rm, s->u);
    case 59:
      return drvk_make_fp_from_ubv(e, 8, 23, s->rm, s->u);
    case 60:
      return drvk_make_fp_to_sbv(e, 16, s->rm, s->fx);
    case 61:
      return drvk_make_fp_to_ubv(e, 16, s->rm, s->fx);
    case 62:
      return drvk_make_fp_as_ieeebv(e, s->fx);
    case 63:
      return drvk_make_fp_isnan(e, s->fx);
    case 64:
      return drvk_make_fp_isinf(e, s->fx);
    case 65:
      return drvk_make_fp_iszero(e, s->fx);
    case 66:
      return drvk_make_fp_issubnormal(e, s->fx);
    case 67:
      return drvk_make_fp_isnormal(e, s->fx);
    case 68:
      return drvk_make_fp_isneg(e, s->fx);
    case 69:
      return drvk_make_fp_ispos(e, s->fx);
    case 70:
      return drvk_make_fp_from_ieeebv(e, 8, 24, s->w);
    case 71:
      return drvk_make_int_from_ubv(e, s->u);
    case 72:
      return drvk_make_int_from_sbv(e, s->u);
    case 73:
      return drvk_make_int_to_bv(e, 8, s->x);
    case 74:
      return drvk_make_pi(e);
    case 75:
      return drvk_make_exp(e, s->rx);
    case 76:
      return drvk_make_sin(e, s->rx);
    case 77:
      return drvk_make_log(e, s->rx);
    case 78:
      return drvk_make_pow(e, s->rx, s->ry);
    case 79:
      return drvk_make_asin(e, s->rx);
    case 80:
      /* The body uses the bound variable and also the free constant x, so the quantified term
         still depends on a symbol outside the quantifier. */
      return drvk_make_forall(
          e, s->var, drvk_make_leq(e, s->var, drvk_make_plus(e, s->var, s->x)));
    case 81:
      return drvk_make_exists(e, s->var, drvk_make_equal(e, s->var, s->x));
  }
  /* Reached for a tag outside 0 to 81. The null handle is the error term, which test_every_kind
     reports and then skips. */
  return (drvk_term){NULL};
}

/* The recogniser answers of each tag (one per tag where one applies). */
static int recognised(const struct fixture* s, int tag, drvk_term t) {
  drvk_env e = s->env;
  /* Slots 14, 16 and 37 to 40 stay null, since their recognisers have extra output parameters and
     are called in the switch below. A tag with neither a slot nor a case would call through a null
     pointer. */
  int (*const by_tag[82])(drvk_env, drvk_term) = {
      [0] = drvk_term_is_uf,
      [1] = drvk_term_is_true,
      [2] = drvk_term_is_false,
      [3] = drvk_term_is_and,
      [4] = drvk_term_is_or,
      [5] = drvk_term_is_not,
      [6] = drvk_term_is_iff,
      [7] = drvk_term_is_plus,
      [8] = drvk_term_is_times,
      [9] = drvk_term_is_divide,
      [10] = drvk_term_is_floor,
      [11] = drvk_term_is_leq,
      [12] = drvk_term_is_equal,
      [13] = drvk_term_is_term_ite,
      [15] = drvk_term_is_bv_concat,
      [17] = drvk_term_is_bv_not,
      [18] = drvk_term_is_bv_and,
      [19] = drvk_term_is_bv_or,
      [20] = drvk_term_is_bv_xor,
      [21] = drvk_term_is_bv_ult,
      [22] = drvk_term_is_bv_slt,
      [23] = drvk_term_is_bv_uleq,
      [24] = drvk_term_is_bv_sleq,
      [25] = drvk_term_is_bv_comp,
      [26] = drvk_term_is_bv_neg,
      [27] = drvk_term_is_bv_plus,
      [28] = drvk_term_is_bv_minus,
      [29] = drvk_term_is_bv_times,
      [30] = drvk_term_is_bv_udiv,
      [31] = drvk_term_is_bv_sdiv,
      [32] = drvk_term_is_bv_urem,
      [33] = drvk_term_is_bv_srem,
      [34] = drvk_term_is_bv_lshl,
      [35] = drvk_term_is_bv_lshr,
      [36] = drvk_term_is_bv_ashr,
      [41] = drvk_term_is_array_read,
      [42] = drvk_term_is_array_write,
      [43] = drvk_term_is_array_const,
      [44] = drvk_term_is_fp_equal,
      [45] = drvk_term_is_fp_lt,
      [46] = drvk_term_is_fp_leq,
      [47] = drvk_term_is_fp_neg,
      [48] = drvk_term_is_fp_plus,
      [49] = drvk_term_is_fp_minus,
      [50] = drvk_term_is_fp_times,
      [51] = drvk_term_is_fp_div,
      [52] = drvk_term_is_fp_sqrt,
      [53] = drvk_term_is_fp_abs,
      [54] = drvk_term_is_fp_min,
      [55] = drvk_term_is_fp_max,
      [56] = drvk_term_is_fp_cast,
      [57] = drvk_term_is_fp_round_to_int,
      [58] = drvk_term_is_fp_from_sbv,
      [59] = drvk_term_is_fp_from_ubv,
      [60] = drvk_term_is_fp_to_sbv,
      [61] = drvk_term_is_fp_to_ubv,
      [62] = drvk_term_is_fp_as_ieeebv,
      [63] = drvk_term_is_fp_isnan,
      [64] = drvk_term_is_fp_isinf,
      [65] = drvk_term_is_fp_iszero,
      [66] = drvk_term_is_fp_issubnormal,
      [67] = drvk_term_is_fp_isnormal,
      [68] = drvk_term_is_fp_isneg,
      [69] = drvk_term_is_fp_ispos,
      [70] = drvk_term_is_fp_from_ieeebv,
      [71] = drvk_term_is_int_from_ubv,
      [72] = drvk_term_is_int_from_sbv,
      [73] = drvk_term_is_int_to_bv,
      [74] = drvk_term_is_pi,
      [75] = drvk_term_is_exp,
      [76] = drvk_term_is_sin,
      [77] = drvk_term_is_log,
      [78] = drvk_term_is_pow,
      [79] = drvk_term_is_asin,
      [80] = drvk_term_is_forall,
      [81] = drvk_term_is_exists,
  };
  size_t n1 = 0, n2 = 0;
  mpz_t m;
  int r;
  switch (tag) {
    case 14:
      mpz_init(m);
      /* The modulus is compared before `m` is cleared, which is why the result goes through `r`.
         The && makes sure that m is compared after the recogniser has answered 1. */
      r = drvk_term_is_int_modular_congruence(e, t, m) == 1 &&
          mpz_cmp_ui(m, 7) == 0;
      mpz_clear(m);
      return r;
    case 16:
      /* The bounds must come back as given, high 7 and low 4. The second call passes null for both
         and must still answer yes. */
      return drvk_term_is_bv_extract(e, t, &n1, &n2) && n1 == 7 && n2 == 4 &&
             drvk_term_is_bv_extract(e, t, NULL, NULL);
    case 37:
      return drvk_term_is_bv_rol(e, t, &n1) && n1 == 3;
    case 38:
      return drvk_term_is_bv_ror(e, t, &n1) && n1 == 3;
    case 39:
      return drvk_term_is_bv_zext(e, t, &n1) && n1 == 8;
    case 40:
      /* No amount is requested here, so n1 keeps its initial 0 and the answer rests on the
         recogniser. This covers the optional output, while the zero extension above covers the
         reading of the amount. */
      return drvk_term_is_bv_sext(e, t, NULL) && n1 == 0;
  }
  return by_tag[tag](e, t);
}

static void test_every_kind(void) {
  drvk_env env = new_env("false");
  struct fixture s = make_fixture(env);
  /* Terms are normalised on construction: (bvule u v) is built as
     (not (bvult v u)), (bvsle u v) likewise, (bvsub u v) as a bvadd. */
  int built_as[82];
  /* By default a term is expected to carry the tag it was asked for; the entries overwritten next
     are the ones that construction turns into something else. A change in normalisation has to be
     reflected here. */
  for (int tag = 0; tag <= 81; ++tag) built_as[tag] = tag;
  /* Example: tag 23 asks for an unsigned "at most" and gets a negation, tag 5. The loop then
     expects the negation's recogniser to accept the term and the recogniser for tag 23 to refuse
     it. */
  built_as[23] = built_as[24] = 5;
  built_as[28] = 27;
  /* Each recogniser answers only for its own tag's term. */
  int hits[82] = {0};
  /* For each kind, one term goes through the whole cycle: tag, recognisers, arguments and
     rebuilding. The recognisers of the 81 other tags are also asked about it, and their wrong
     answers are added up in `hits` under the recogniser's own tag. */
  for (int tag = 0; tag <= 81; ++tag) {
    drvk_term t = term_of_tag(&s, tag);
    /* The steps below need a valid term, so a failed construction is printed with its message,
       counted as a failure and skipped. */
    if (DRVK_ERROR_TERM(t)) {
      fprintf(stderr, "tag %d: %s\n", tag, drvk_last_error_message(env));
      CHECK(!DRVK_ERROR_TERM(t));
      continue;
    }
    drvk_decl d = drvk_term_get_decl(t);
    int want = built_as[tag];
    if (drvk_decl_get_tag(env, d) != want)
      fprintf(stderr, "tag %d answered %d\n", tag, drvk_decl_get_tag(env, d));
    CHECK(drvk_decl_get_tag(env, d) == want);
    /* Asks for `want` and not for `tag`, because the term has the kind it was normalised to. */
    CHECK(recognised(&s, want, t));
    for (int other = 0; other <= 81; ++other)
      if (other != want) hits[other] += recognised(&s, other, t);
    /* Taken apart and rebuilt, it is the same handle. */
    size_t n = drvk_term_arity(t);
    CHECK(n == drvk_decl_get_arity(d));
    /* Room for four arguments; the constructors above take at most three operand terms. A kind
       with a larger arity needs a larger array, as the loop below fills n slots without a bound of
       its own. */
    drvk_term args[4];
    for (size_t k = 0; k < n; ++k) {
      args[k] = drvk_term_get_arg(t, k);
      CHECK(!DRVK_ERROR_TERM(args[k]));
    }
    /* Valid indices are 0 to n - 1, so n itself must give the error term. For a constant such as
       true, n is 0 and the very first index is refused. */
    CHECK(DRVK_ERROR_TERM(drvk_term_get_arg(t, n)));
    /* The declaration and the arguments together determine the term. Rebuilding must reach the
       same handle and must not normalise it a second time into something different. */
    drvk_term rebuilt = drvk_make_term(env, d, args);
    if (!SAME(rebuilt, t)) fprintf(stderr, "tag %d not rebuilt\n", tag);
    CHECK(SAME(rebuilt, t));
    CHECK(SAME(drvk_term_get_type(t), drvk_decl_get_return_type(d)));
    /* Identifiers are positive, with an allowance for the first three tags, which may have 0. */
    CHECK(drvk_term_id(t) > 0 || tag <= 2);
  }
  /* Checked after the loop so that each recogniser is reported once, by its own tag, however many
     foreign terms it accepted. */
  for (int other = 0; other <= 81; ++other) {
    if (hits[other] != 0) fprintf(stderr, "recogniser %d misfires\n", other);
    CHECK(hits[other] == 0);
  }
  CHECK(drvk_term_is_quantifier(env, term_of_tag(&s, 80)));
  CHECK(drvk_term_is_quantifier(env, term_of_tag(&s, 81)));
  CHECK(drvk_term_is_variable(env, s.var) && !drvk_term_is_variable(env, s.x));
  /* The conversion without a stated sign is the signed one: both calls return the same handle, and
     the general recogniser accepts the term of tag 60. */
  CHECK(SAME(drvk_make_fp_to_bv(env, 16, s.rm, s.fx),
             drvk_make_fp_to_sbv(env, 16, s.rm, s.fx)));
  CHECK(drvk_term_is_fp_to_bv(env, term_of_tag(&s, 60)));
  /* The rounding modes and floating-point constants. */
  drvk_term modes[] = {drvk_make_fp_roundingmode_nearest_even(env),
                       drvk_make_fp_roundingmode_zero(env),
                       drvk_make_fp_roundingmode_plus_inf(env),
                       drvk_make_fp_roundingmode_minus_inf(env)};
  int (*const is_mode[])(drvk_env, drvk_term) = {
      drvk_term_is_fp_roundingmode_nearest_even,
      drvk_term_is_fp_roundingmode_zero, drvk_term_is_fp_roundingmode_plus_inf,
      drvk_term_is_fp_roundingmode_minus_inf};
  /* All sixteen pairs of mode and recogniser: the answer must be 1 on the diagonal and 0
     elsewhere, so the order of `modes` and `is_mode` must match. */
  for (int k = 0; k < 4; ++k)
    for (int l = 0; l < 4; ++l) CHECK(is_mode[l](env, modes[k]) == (k == l));
  drvk_term one = drvk_make_fp_rat_number(env, "1", 8, 23, s.rm);
  /* The text is the decimal value of the 32-bit IEEE pattern. For 1.0 the sign is 0, the biased
     exponent 127 and the fraction 0: 127 * 2^23 = 1065353216. */
  CHECK(SAME(one, drvk_make_fp_bits_number(env, "1065353216", 8, 23)));
  /* Infinity has an exponent of all ones and a zero fraction: 255 * 2^23 = 2139095040. The
     negative one below adds the sign bit, 2^31, which gives 4286578688. */
  CHECK(SAME(drvk_make_fp_plus_inf(env, 8, 23),
             drvk_make_fp_bits_number(env, "2139095040", 8, 23)));
  CHECK(SAME(drvk_make_fp_minus_inf(env, 8, 23),
             drvk_make_fp_bits_number(env, "4286578688", 8, 23)));
  /* Many bit patterns are NaN, so this one is required to exist and is not compared with a
     particular pattern. */
  CHECK(!DRVK_ERROR_TERM(drvk_make_fp_nan(env, 8, 23)));
  drvk_destroy_env(env);
}

/* ---- Numbers and bad input ---- */

static void test_numbers(void) {
  drvk_env env = new_env("false");
  struct fixture s = make_fixture(env);
  drvk_term zero = drvk_make_int_number(env, 0);
  CHECK(SAME(drvk_make_number(env, ""), zero));
  /* A minus sign with no digits after it is accepted and reads as zero, not as an error. */
  CHECK(SAME(drvk_make_number(env, "-"), zero));
  CHECK(SAME(drvk_make_number(env, "5"), drvk_make_int_number(env, 5)));
  /* Decimal, exponent and fraction notation must all reduce to one exact rational: 0.5 is 1/2, and
     25e-2 is 25/100 = 1/4. Equal values then share a handle. */
  CHECK(SAME(drvk_make_number(env, "0.5"), drvk_make_number(env, "1/2")));
  CHECK(SAME(drvk_make_number(env, "25e-2"), drvk_make_number(env, "1/4")));
  mpq_t q;
  mpq_init(q);
  /* GMP does not reduce a fraction set from two integers, so 2/4 reaches the library as it stands.
     The library has to reduce it to get the handle of 1/2. */
  mpq_set_si(q, 2, 4); /* not canonical */
  CHECK(SAME(drvk_make_mpq_number(env, q), drvk_make_number(env, "1/2")));
  drvk_term third = drvk_make_number(env, "1/3");
  CHECK(drvk_term_is_number(env, third));
  CHECK(drvk_term_to_number(env, third, q) == 0);
  CHECK(mpq_cmp_si(q, 1, 3) == 0);
  /* A known value is put in before a call that must fail. x is a symbol and not a number, so the
     call returns -1 and q must still be 7. */
  mpq_set_si(q, 7, 1);
  CHECK(drvk_term_to_number(env, s.x, q) == -1);
  CHECK(mpq_cmp_si(q, 7, 1) == 0);
  /* The numerator has 30 digits, too many for 64 bits, so this covers exact arithmetic on large
     numbers in both directions. It has no common factor with 11, which matters because mpq_equal
     expects reduced fractions. */
  mpq_set_str(q, "-123456789012345678901234567890/11", 10);
  drvk_term big = drvk_make_mpq_number(env, q);
  mpq_t back;
  mpq_init(back);
  CHECK(drvk_term_to_number(env, big, back) == 0 && mpq_equal(q, back));
  mpq_clear(back);
  mpq_clear(q);

  drvk_term u255 = drvk_make_bv_int_number(env, 255, 8);
  /* 255 is eight one-bits, the largest value of width 8. Hexadecimal in either case, binary and
     decimal text must all lead to the same handle as the integer constructor. */
  CHECK(SAME(drvk_make_bv_number(env, "ff", 8, 16), u255));
  CHECK(SAME(drvk_make_bv_number(env, "FF", 8, 16), u255));
  CHECK(SAME(drvk_make_bv_number(env, "11111111", 8, 2), u255));
  CHECK(SAME(drvk_make_bv_number(env, "255", 8, 10), u255));
  CHECK(SAME(drvk_make_bv_number(env, "", 8, 2),
             drvk_make_bv_int_number(env, 0, 8)));
  mpz_t z;
  mpz_init_set_ui(z, 255);
  CHECK(SAME(drvk_make_bv_mpz_number(env, z, 8), u255));
  mpz_clear(z);

  /* Failures and their messages. */
  const char* before = drvk_last_error_message(env);
  CHECK_STR(before, "");
  check_error_term(env, drvk_make_number(env, "abc"),
                   "invalid argument to Number::from_str: abc");
  check_error_term(env, drvk_make_bv_number(env, "102", 8, 2),
                   "bad value for number in base 2: 102");
  check_error_term(env, drvk_make_bv_number(env, "fg", 8, 16),
                   "bad value for number in base 16: fg");
  check_error_term(env, drvk_make_bv_number(env, "7", 8, 8),
                   "unsupported base for number: 8");
  check_error_term(env, drvk_make_bv_number(env, "1x", 8, 10),
                   "invalid argument to Number::from_str: 1x");
  check_error_term(env, drvk_make_fp_rat_number(env, "1..2", 8, 23, s.rm),
                   "invalid argument to Number::from_str: 1..2");
  /* Bit-vector numbers are built from non-negative values: -1 is refused and not wrapped to 255.
     Just the start of the message is compared, as the rest depends on the number. */
  drvk_term bad = drvk_make_bv_int_number(env, -1, 8);
  CHECK(DRVK_ERROR_TERM(bad));
  CHECK_PREFIX(drvk_last_error_message(env),
               "can't make a bv number from a negative number: ");
  /* 8 bits hold 0 to 255, so 256 is the first value that does not fit; it is refused rather than
     cut down to 0. */
  CHECK(DRVK_ERROR_TERM(drvk_make_bv_int_number(env, 256, 8)));
  CHECK_PREFIX(drvk_last_error_message(env), "the number 256 doesn't fit in 8");
  CHECK(DRVK_ERROR_TERM(drvk_make_bv_number(env, "1/2", 8, 10)));
  CHECK_PREFIX(drvk_last_error_message(env),
               "can't make a bv number from a fractional number: ");
  /* The high bit comes first, so 3 down to 5 is empty. The indices lie inside the 8-bit term;
     their order alone is wrong. */
  check_error_term(env, drvk_make_bv_extract(env, 3, 5, s.u),
                   "bv extraction of an empty range: [3:5]");
  check_error_term(env, drvk_make_variable(env, "1v", s.i),
                   "Variable names can't start with a number");
  /* Wrong sorts. */
  drvk_term wrong[] = {
      drvk_make_and(env, s.p, s.x),
      drvk_make_plus(env, s.x, s.p),
      drvk_make_bv_plus(env, s.u, s.w),
      drvk_make_bv_not(env, s.x),
      drvk_make_leq(env, s.u, s.v),
      drvk_make_fp_plus(env, s.x, s.fx, s.fy),
      drvk_make_array_read(env, s.x, s.x),
      drvk_make_term_ite(env, s.x, s.x, s.y),
      drvk_make_uf(env, s.f, (drvk_term[]){s.x, s.p}),
      drvk_make_fp_from_ieeebv(env, 8, 23, s.u),
  };
  /* The terms were all built in the array's initialiser, before this loop. The message checked
     after the loop therefore belongs to the failure evaluated last, and C leaves that order open,
     so just the common prefix is compared. */
  for (size_t k = 0; k < sizeof(wrong) / sizeof(wrong[0]); ++k) {
    if (!DRVK_ERROR_TERM(wrong[k])) fprintf(stderr, "wrong sort %zu\n", k);
    CHECK(DRVK_ERROR_TERM(wrong[k]));
  }
  CHECK_PREFIX(drvk_last_error_message(env), "type error. ");
  /* Widths 0 and 2^32. */
  const size_t widths[] = {0, (size_t)1 << 32};
  /* Both widths lie just outside the accepted range. Types and numbers are refused directly; the
     shift that forms 2^32 needs a size_t of more than 32 bits. */
  for (int k = 0; k < 2; ++k) {
    CHECK(DRVK_ERROR_TYPE(drvk_get_bv_type(env, widths[k])));
    CHECK(DRVK_ERROR_TERM(drvk_make_bv_int_number(env, 0, widths[k])));
    CHECK_PREFIX(drvk_last_error_message(env), "invalid bit-vector width: ");
    /* The amount is chosen so that adding the 8 bits of u gives the forbidden width. For width 0
       the subtraction wraps around to a huge unsigned value, and adding 8 wraps back to 0. */
    CHECK(DRVK_ERROR_TERM(drvk_make_bv_zext(env, widths[k] - 8, s.u)));
  }
  /* The message of a failure survives later successful calls. */
  check_error_term(env, drvk_make_number(env, "abc"),
                   "invalid argument to Number::from_str: abc");
  /* Two successful calls of different kinds follow the failure. The old message must still be
     there, so a message alone does not show that the latest call failed. */
  CHECK(!DRVK_ERROR_TERM(drvk_make_and(env, s.p, s.q)));
  CHECK(!DRVK_ERROR_TYPE(drvk_get_bv_type(env, 4)));
  CHECK_STR(drvk_last_error_message(env),
            "invalid argument to Number::from_str: abc");

  /* The general equality looks at the sort of its arguments: between Booleans it builds the same
     term as iff, between integers the same as the arithmetic equality. */
  CHECK(SAME(drvk_make_eq(env, s.p, s.q), drvk_make_iff(env, s.p, s.q)));
  CHECK(SAME(drvk_make_eq(env, s.x, s.y), drvk_make_equal(env, s.x, s.y)));
  drvk_destroy_env(env);
}

/* ---- Inspection ---- */

static void test_inspection(void) {
  drvk_env env = new_env("false");
  struct fixture s = make_fixture(env);
  check_repr(s.x, "x");
  check_repr(drvk_make_uf(env, s.f, (drvk_term[]){s.x, s.y}), "(f x y)");
  /* Integer and rational comparisons answer to the same recogniser. The sort of the operands does
     not change the kind of the term, and the same holds for sums and products below. */
  CHECK(drvk_term_is_leq(env, drvk_make_leq(env, s.x, s.y)));
  CHECK(drvk_term_is_leq(env, drvk_make_leq(env, s.rx, s.ry)));
  CHECK(drvk_term_is_plus(env, drvk_make_plus(env, s.rx, s.ry)));
  CHECK(drvk_term_is_times(
      env, drvk_make_times(env, s.rx, drvk_make_number(env, "2"))));
  /* Atoms, constants and Boolean constants. */
  const struct {
    drvk_term t;
    /* The expected answers of the three recognisers, in the order in which the loop asks them. */
    int atom, constant, boolean_constant;
  } rows[] = {
      {s.p, 1, 1, 1},
      {s.x, 0, 1, 0},
      {drvk_make_true(env), 0, 0, 0},
      {drvk_make_false(env), 0, 0, 0},
      {drvk_make_and(env, s.p, s.q), 0, 0, 0},
      {drvk_make_or(env, s.p, s.q), 0, 0, 0},
      {drvk_make_not(env, s.p), 0, 0, 0},
      {drvk_make_iff(env, s.p, s.q), 0, 0, 0},
      {drvk_make_leq(env, s.x, s.y), 1, 0, 0},
      {drvk_make_equal(env, s.u, s.v), 1, 0, 0},
      {drvk_make_plus(env, s.x, s.y), 0, 0, 0},
      {term_of_tag(&s, 80), 1, 0, 0},
      {term_of_tag(&s, 63), 1, 0, 0},
  };
  /* The rows separate notions that are easy to mix up. p is an atom and a constant, x is a
     constant but no atom, and true and false are none of the three because they are values and not
     declared symbols. Connectives are not atoms, whereas comparisons and quantified formulas are. */
  for (size_t k = 0; k < sizeof(rows) / sizeof(rows[0]); ++k) {
    CHECK(drvk_term_is_atom(env, rows[k].t) == rows[k].atom);
    CHECK(drvk_term_is_constant(env, rows[k].t) == rows[k].constant);
    CHECK(drvk_term_is_boolean_constant(env, rows[k].t) ==
          rows[k].boolean_constant);
  }
  mpz_t m;
  mpz_init(m);
  /* A term of another kind is answered with a plain 0, not an error; the output number must be
     initialised even so. */
  CHECK(drvk_term_is_int_modular_congruence(env, s.x, m) == 0);
  mpz_clear(m);
  /* make_fixture created x before y, and later terms get larger identifiers. */
  CHECK(drvk_term_id(s.y) > drvk_term_id(s.x));
  drvk_destroy_env(env);
}

/* ---- Checks ---- */

/* Pigeonhole: n + 1 pigeons in n holes, unsatisfiable after many
   conflicts. */
static void assert_pigeonhole(drvk_env env, int n) {
  /* Fits n up to 11, since n + 1 rows are used. The callers pass 5 and 9. */
  drvk_term p[12][12];
  char name[32];
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j < n; ++j) {
      sprintf(name, "ph_%d_%d", i, j);
      p[i][j] = constant(env, name, drvk_get_bool_type(env));
    }
  for (int i = 0; i <= n; ++i) {
    /* False is the neutral start of a disjunction: the result says that pigeon i sits in at least
       one hole. */
    drvk_term some = drvk_make_false(env);
    for (int j = 0; j < n; ++j) some = drvk_make_or(env, some, p[i][j]);
    CHECK(drvk_assert_formula(env, some) == 0);
  }
  /* No two pigeons share a hole. Starting k at i + 1 takes each pair once, so n = 5 gives 5 holes
     times 15 pairs = 75 clauses, and n = 9 gives 9 * 45 = 405. */
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= n; ++i)
      for (int k = i + 1; k <= n; ++k)
        CHECK(drvk_assert_formula(
                  env, drvk_make_not(
                           env, drvk_make_and(env, p[i][j], p[k][j]))) == 0);
}

/* Reads the answer afresh at each poll, so the test can change its mind by assigning to the
   variable. That variable must outlive the environment's use of it. */
static int always(void* data) { return *(int*)data; }

static void test_solving(void) {
  drvk_config cfg = drvk_parse_config("dpll.store_tlemmas = true\n");
  /* A configuration made from text can still be changed by a call before an environment is created
     from it. */
  drvk_set_option(cfg, "model_generation", "true");
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  struct fixture s = make_fixture(env);

  size_t n = 99;
  /* With nothing asserted the count becomes 0, yet the array is not null. A null result can thus
     be told from an empty list, and the empty array still has to be released. */
  drvk_term* list = drvk_get_asserted_formulas(env, &n);
  CHECK(list != NULL && n == 0);
  drvk_free(list);
  CHECK(drvk_num_backtrack_points(env) == 0);
  /* Popping with no open point is an ordinary failure: it returns -1 with a message and leaves the
     environment usable for the rest of the test. */
  CHECK(drvk_pop_backtrack_point(env) == -1);
  CHECK_STR(drvk_last_error_message(env), "no backtrack points to pop");

  /* x < y, y < x + 2 has the only integer solution y = x + 1. */
  drvk_term one = drvk_make_int_number(env, 1);
  /* Over the integers x < y is the same as x + 1 <= y, and y < x + 2 is y + 1 <= x + 2. The strict
     comparisons are written that way here. */
  drvk_term lt = drvk_make_leq(env, drvk_make_plus(env, s.x, one), s.y);
  drvk_term gt =
      drvk_make_leq(env, drvk_make_plus(env, s.y, one),
                    drvk_make_plus(env, s.x, drvk_make_int_number(env, 2)));
  CHECK(drvk_assert_formula(env, lt) == 0);
  CHECK(drvk_push_backtrack_point(env) == 0);
  CHECK(drvk_assert_formula(env, gt) == 0);
  CHECK(drvk_push_backtrack_point(env) == 0);
  /* The stack is now: lt at the base, gt above the first point, and y = x, asserted next, above
     the second. Each pop therefore takes exactly one formula away. */
  CHECK(drvk_num_backtrack_points(env) == 2);
  drvk_term y_is_x = drvk_make_equal(env, s.y, s.x);
  CHECK(drvk_assert_formula(env, y_is_x) == 0);
  /* y = x contradicts x + 1 <= y. The pop that follows must remove the contradiction, so the next
     check is satisfiable again. */
  CHECK(drvk_solve(env) == DRVK_UNSAT);
  CHECK(drvk_pop_backtrack_point(env) == 0);
  CHECK(drvk_num_backtrack_points(env) == 1);
  list = drvk_get_asserted_formulas(env, &n);
  /* The popped formula is no longer listed, and the rest come back in the order in which they were
     asserted, as the same handles. */
  CHECK(n == 2 && SAME(list[0], lt) && SAME(list[1], gt));
  drvk_free(list);
  CHECK(drvk_solve(env) == DRVK_SAT);
  mpq_t vx, vy;
  mpq_init(vx);
  mpq_init(vy);
  CHECK(drvk_term_to_number(env, drvk_get_model_value(env, s.x), vx) == 0);
  CHECK(drvk_term_to_number(env, drvk_get_model_value(env, s.y), vy) == 0);
  /* The values of x and y are left to the solver; the constraints fix just their difference, so
     that is what gets compared with 1. */
  mpq_sub(vy, vy, vx);
  CHECK(mpq_cmp_si(vy, 1, 1) == 0);
  mpq_clear(vx);
  mpq_clear(vy);

  /* Assumptions: a term or its negation; only one negation is taken off. */
  drvk_term a1[] = {y_is_x};
  /* An assumption holds for one check. y = x makes this one unsatisfiable, but it is not asserted,
     so the next check can assume its negation without a pop in between. */
  CHECK(drvk_solve_with_assumptions(env, a1, 1) == DRVK_UNSAT);
  drvk_term a2[] = {drvk_make_not(env, y_is_x), s.p, drvk_make_not(env, s.q)};
  CHECK(drvk_solve_with_assumptions(env, a2, 3) == DRVK_SAT);
  /* p and q occur in no asserted formula, so their values in this model come from the assumptions
     alone: p true, and q false through its negation. */
  CHECK(drvk_term_is_true(env, drvk_get_model_value(env, s.p)));
  CHECK(drvk_term_is_false(env, drvk_get_model_value(env, s.q)));
  const drvk_term bad_assumptions[] = {drvk_make_true(env),
                                       drvk_make_and(env, s.p, s.q), s.x};
  /* A Boolean value, a conjunction and an integer constant are each refused with the same message,
     given one at a time so that none hides behind another. */
  for (int k = 0; k < 3; ++k) {
    drvk_term one_assumption[] = {bad_assumptions[k]};
    CHECK(drvk_solve_with_assumptions(env, one_assumption, 1) == -1);
    CHECK_STR(drvk_last_error_message(env), "assumptions can only be literals");
  }
  /* A null array is fine when the count is 0, and the check is then an ordinary one. test_misuse
     covers the null array with a positive count. */
  CHECK(drvk_solve_with_assumptions(env, NULL, 0) == DRVK_SAT);

  CHECK(drvk_add_preferred_for_branching(env, s.p, 7) == 0);
  CHECK(drvk_add_preferred_for_branching(env, s.q, 1) == 0);
  /* Just Boolean constants can be branched on, so the integer x is refused. The two accepted
     entries above remain, and the call below clears them. */
  CHECK(drvk_add_preferred_for_branching(env, s.x, 1) == -1);
  CHECK_STR(drvk_last_error_message(env),
            "only Boolean constants can be set as preferred for branching");
  CHECK(drvk_clear_preferred_for_branching(env) == 0);

  /* Every lemma is a clause; every statistics line is ":name value". */
  list = drvk_get_theory_lemmas(env, &n);
  /* Lemmas may or may not have arisen, so the number is not checked; the array must exist either
     way, and what it holds must be Boolean. */
  CHECK(list != NULL);
  for (size_t k = 0; k < n; ++k)
    CHECK(drvk_is_bool_type(env, drvk_term_get_type(list[k])));
  drvk_free(list);
  char* stats = drvk_get_search_stats(env);
  CHECK(stats != NULL && strstr(stats, ":sat-checks ") != NULL);
  /* Walks the text line by line. A line must begin with a colon, end in a newline and have a blank
     with at least one character after it, as in ":sat-checks 5". If the newline is missing the
     check fails, and the null `line` ends the loop. */
  for (char* line = stats; line && *line;) {
    char* end = strchr(line, '\n');
    CHECK(end != NULL && line[0] == ':');
    char* blank = strchr(line, ' ');
    CHECK(blank != NULL && blank < end && blank + 1 < end);
    line = end ? end + 1 : NULL;
  }
  drvk_free(stats);

  /* A reset drops assertions and backtrack points but not terms: y_is_x, built before it, is
     asserted again below. That formula is satisfiable now because x + 1 <= y is gone. */
  CHECK(drvk_reset_env(env) == 0);
  CHECK(drvk_num_backtrack_points(env) == 0);
  list = drvk_get_asserted_formulas(env, &n);
  CHECK(n == 0);
  drvk_free(list);
  CHECK(drvk_assert_formula(env, y_is_x) == 0);
  CHECK(drvk_solve(env) == DRVK_SAT);

  /* Termination: 0 never stops; 1 stops a search long enough to poll. */
  drvk_destroy_env(env);
  /* The environments below keep a pointer to this local variable, so it must stay in scope until
     they are destroyed. */
  int answer = 0;
  env = new_env("false");
  CHECK(drvk_set_termination_test(env, always, &answer) == 0);
  /* The size has to suit the purpose: with 5 holes the search finishes and proves the answer,
     although the test is installed and keeps answering 0. */
  assert_pigeonhole(env, 5);
  CHECK(drvk_solve(env) == DRVK_UNSAT);
  drvk_destroy_env(env);
  answer = 1;
  env = new_env("false");
  CHECK(drvk_set_termination_test(env, always, &answer) == 0);
  /* With 9 holes the search runs long enough for the test to be consulted. A smaller instance
     might be decided before the first poll, and the check would then not return -1. */
  assert_pigeonhole(env, 9);
  CHECK(drvk_solve(env) == -1);
  CHECK_STR(drvk_last_error_message(env), "user-requested termination");
  /* The stopped environment must remain usable. With the answer back at 0, a false formula inside
     a new point makes the check unsatisfiable at once, without repeating the long search. */
  answer = 0;
  CHECK(drvk_push_backtrack_point(env) == 0);
  CHECK(drvk_assert_formula(env, drvk_make_false(env)) == 0);
  CHECK(drvk_solve(env) == DRVK_UNSAT);
  drvk_destroy_env(env);
}

/* ---- Models ---- */

/* Visits every pair of an iterator once; answers the count. */
static size_t walk(drvk_env env, drvk_model_iterator it, drvk_term want,
                   int* found) {
  /* Callers use the number of pairs to compare two iterators over the same model, so they need not
     know which terms the model lists. */
  size_t count = 0;
  *found = 0;
  while (drvk_model_iterator_has_next(it)) {
    drvk_term t, v;
    CHECK(drvk_model_iterator_next(it, &t, &v) == 0);
    CHECK(!DRVK_ERROR_TERM(t) && !DRVK_ERROR_TERM(v));
    /* A term may appear once at most; the callers require `found` to be exactly 1 for x. Its value
       must be a number because `want` is an integer constant in these calls. */
    if (SAME(t, want)) {
      ++*found;
      CHECK(drvk_term_is_number(env, v));
    }
    ++count;
  }
  drvk_term t, v;
  /* Asking for one more pair after the end must fail with -1 and not repeat the last one. */
  CHECK(drvk_model_iterator_next(it, &t, &v) == -1);
  /* The iterator is used up here, so callers can pass a freshly created one and must not touch it
     afterwards. */
  drvk_destroy_model_iterator(it);
  return count;
}

static void test_models(void) {
  drvk_env env = new_env("true");
  struct fixture s = make_fixture(env);
  /* Before the first check there is nothing to report. Asking for the whole model and asking for
     one value fail with different messages. */
  CHECK(DRVK_ERROR_MODEL(drvk_get_model(env)));
  CHECK_STR(drvk_last_error_message(env), "no model available");
  CHECK(DRVK_ERROR_TERM(drvk_get_model_value(env, s.x)));
  /* Model generation is on in this environment, so this text also stands for having no current
     model. Callers cannot conclude from it that the option is off; the same text is expected again
     after an assertion. */
  CHECK_STR(drvk_last_error_message(env), "model generation not enabled");
  CHECK(DRVK_ERROR_MODEL_ITERATOR(drvk_create_model_iterator(env)));
  drvk_destroy_model_iterator((drvk_model_iterator){NULL});

  /* A model with no assigned term. */
  CHECK(drvk_solve(env) == DRVK_SAT);
  drvk_model_iterator it = drvk_create_model_iterator(env);
  CHECK(!DRVK_ERROR_MODEL_ITERATOR(it));
  /* Nothing was asserted, so the model is valid but lists no term. The iterator must be a proper
     handle whose end is reached immediately, as opposed to the error handle seen before the check. */
  CHECK(drvk_model_iterator_has_next(it) == 0);
  drvk_term t, v;
  CHECK(drvk_model_iterator_next(it, &t, &v) == -1);
  drvk_destroy_model_iterator(it);

  drvk_term seven = drvk_make_int_number(env, 7);
  drvk_term fx = drvk_make_uf(env, s.f, (drvk_term[]){s.x, s.y});
  /* The three assertions that follow belong to this point, so the later pop can remove them all
     while the model handles live on. */
  CHECK(drvk_push_backtrack_point(env) == 0);
  CHECK(drvk_assert_formula(env, drvk_make_equal(env, s.x, seven)) == 0);
  CHECK(drvk_assert_formula(env, drvk_make_leq(env, s.y, fx)) == 0);
  CHECK(drvk_assert_formula(env, drvk_make_or(env, s.p, s.q)) == 0);
  CHECK(drvk_solve(env) == DRVK_SAT);
  CHECK(SAME(drvk_get_model_value(env, s.x), seven));
  int found;
  size_t pairs = walk(env, drvk_create_model_iterator(env), s.x, &found);
  /* x, y and the application f(x, y) all occur in the assertions, so at least three pairs are
     expected. The total is not fixed because p and q may be listed as well. */
  CHECK(pairs >= 3 && found == 1);

  drvk_model m1 = drvk_get_model(env), m2 = drvk_get_model(env);
  /* Without a new check in between, both calls give the same model under the same pointer. They
     still count as two handles, and each is destroyed separately below. */
  CHECK(!DRVK_ERROR_MODEL(m1) && SAME(m1, m2));
  CHECK(walk(env, drvk_model_create_iterator(m1), s.x, &found) == pairs);
  drvk_term vp = drvk_model_eval(m1, s.p), vq = drvk_model_eval(m1, s.q);
  /* The model satisfies (p or q), but which of the two is true is left to the solver, so either is
     accepted. */
  CHECK(drvk_term_is_true(env, vp) || drvk_term_is_true(env, vq));
  /* An assertion takes the environment's model away: x = 7 need not hold
     any more. */
  drvk_term not_seven = drvk_make_not(env, drvk_make_equal(env, s.x, seven));
  /* Contradicts x = 7 inside the same point. The assertion alone must withdraw the current model,
     before a new check is made; the calls below verify this for values, iterators and whole
     models. */
  CHECK(drvk_assert_formula(env, not_seven) == 0);
  CHECK(DRVK_ERROR_TERM(drvk_get_model_value(env, s.x)));
  CHECK_STR(drvk_last_error_message(env), "model generation not enabled");
  CHECK(DRVK_ERROR_MODEL_ITERATOR(drvk_create_model_iterator(env)));
  CHECK(DRVK_ERROR_MODEL(drvk_get_model(env)));
  CHECK_STR(drvk_last_error_message(env), "no model available");
  CHECK(drvk_solve(env) == DRVK_UNSAT);
  /* The handles keep the model after the environment moved on. */
  CHECK(drvk_pop_backtrack_point(env) == 0);
  CHECK(drvk_assert_formula(env, drvk_make_equal(env, s.x, s.y)) == 0);
  CHECK(drvk_solve(env) == DRVK_SAT);
  /* Releasing one of the two handles must not free the model, because m1 is still evaluated on the
     next lines. */
  drvk_destroy_model(m2);
  /* The environment now has a newer model, built from x = y, but the old handle must go on
     answering 7 for x. */
  CHECK(SAME(drvk_model_eval(m1, s.x), seven));
  /* The sum was never asserted. Evaluation has to compute it from the value of x: 7 + 7 = 14. */
  CHECK(SAME(drvk_model_eval(m1, drvk_make_plus(env, s.x, seven)),
             drvk_make_int_number(env, 14)));
  drvk_destroy_model(m1);
  drvk_destroy_model((drvk_model){NULL});
  drvk_destroy_env(env);
}

/* ---- External SAT engine ---- */

/* An engine that answers every check with `answer`. */
struct fixed_engine {
  /* Must stay the first member. The library passes back a pointer to this table, and the functions
     below cast it to the enclosing struct, which is valid just because both start at the same
     address. */
  drvk_external_dpll_engine table;
  int answer;
  int vars;
  /* Filled through the table's last function when the engine is installed; the test uses it to
     call back into the library. */
  drvk_dpll_callback cb;
};

static int fe_new_var(drvk_external_dpll_engine* self, int a, int b) {
  (void)a;
  (void)b;
  /* Counts up before answering, so variables are numbered from 1. Zero is not handed out, and a
     variable can thus be negated to form a literal. */
  return ++((struct fixed_engine*)self)->vars;
}
/* Serves two slots of the table that share this signature; this engine ignores both calls and
   reports success. */
static int fe_two(drvk_external_dpll_engine* self, int x, int y) {
  (void)self;
  (void)x;
  (void)y;
  return 0;
}
static int fe_add_clause(drvk_external_dpll_engine* self, int* lits, int a,
                         int b) {
  (void)self;
  (void)lits;
  (void)a;
  (void)b;
  return 0;
}
/* The result pointer is set to null whatever the answer, so the library is never handed a list of
   literals. */
static int fe_solve(drvk_external_dpll_engine* self, int* assumptions,
                    int** result) {
  (void)assumptions;
  *result = NULL;
  return ((struct fixed_engine*)self)->answer;
}
/* Fills three slots of the table. Like fe_two it accepts the call and does nothing. */
static int fe_one(drvk_external_dpll_engine* self, int x) {
  (void)self;
  (void)x;
  return 0;
}
static int fe_reset(drvk_external_dpll_engine* self) {
  (void)self;
  return 0;
}
static int fe_set_callback(drvk_external_dpll_engine* self,
                           drvk_dpll_callback cb) {
  ((struct fixed_engine*)self)->cb = cb;
  return 0;
}

static void test_external_engine(void) {
  /* Zero is accepted as unsatisfiable and -1 means unknown. An engine that answers by another
     convention, here 10 or 20, must be refused with a message and not have its number taken for a
     result. */
  const struct {
    int answer;
    int result;
    const char* msg;
  } cases[] = {
      {0, DRVK_UNSAT, ""},
      {-1, -1, "external SAT solver returned unknown"},
      {10, -1, "external SAT solver returned an invalid answer: 10"},
      {20, -1, "external SAT solver returned an invalid answer: 20"},
  };
  for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
    /* The functions are listed in the order of the table's slots. Several share a signature, so
       the compiler would not notice two that were swapped. */
    struct fixed_engine e = {
        {fe_new_var, fe_two, fe_two, fe_add_clause, fe_solve, fe_one, fe_one,
         fe_one, fe_reset, fe_set_callback},
        cases[k].answer,
        0,
        {NULL}};
    drvk_env env = new_env("false");
    /* The engine has to be installed while the environment is empty. The fixture and the assertion
       therefore come after it, and the engine object must live until the environment is destroyed. */
    CHECK(drvk_set_external_dpll_engine(env, &e.table) == 0);
    /* The handle is set during installation, before any check, so the engine can rely on it from
       the start. */
    CHECK(e.cb.repr != NULL);
    struct fixture s = make_fixture(env);
    CHECK(drvk_assert_formula(env, drvk_make_or(env, s.p, s.q)) == 0);
    CHECK(drvk_solve(env) == cases[k].result);
    CHECK_STR(drvk_last_error_message(env), cases[k].msg);
    /* Markers for untouched outputs. A call-back refused for a missing pointer must not write to
       the other one, so 5 and null have to survive both calls. */
    int status = 5;
    int* clause = NULL;
    CHECK(drvk_dpll_callback_model_found(e.cb, NULL, &clause) == -1);
    CHECK(drvk_dpll_callback_model_found(e.cb, &status, NULL) == -1);
    CHECK(status == 5 && clause == NULL);
    CHECK(drvk_dpll_callback_ask_theory_reason(e.cb, 1, NULL) == -1);
    drvk_destroy_env(env);
  }
  struct fixed_engine e = {{fe_new_var, fe_two, fe_two, fe_add_clause, fe_solve,
                            fe_one, fe_one, fe_one, fe_reset, fe_set_callback},
                           1,
                           0,
                           {NULL}};
  drvk_env env = new_env("false");
  drvk_term p = constant(env, "p", drvk_get_bool_type(env));
  CHECK(drvk_assert_formula(env, p) == 0);
  /* One assertion already made is enough for a refusal. The engine object is otherwise valid, so
     the assertion stack is what the failure shows. */
  CHECK(drvk_set_external_dpll_engine(env, &e.table) == -1);
  CHECK_STR(drvk_last_error_message(env),
            "can't set external solver, assertion stack is not empty");
  /* A null table is refused too and does not mean a return to the built-in engine. */
  CHECK(drvk_set_external_dpll_engine(env, NULL) == -1);
  drvk_destroy_env(env);
}

/* ---- Enumerations and visits ---- */

struct count {
  /* stop_after is the number of the model at which to stop. With 0 the visit runs to the end,
     since the count is already 1 when it is first compared. Tests that reuse the struct must reset
     `models` themselves. */
  int models, stop_after;
  drvk_env env;
};

static int count_all_sat(drvk_term* model, int size, void* data) {
  struct count* c = data;
  /* Both callers name two important symbols, so each model arrives as two literals, each a
     constant or a negation. */
  CHECK(size == 2);
  for (int k = 0; k < size; ++k)
    CHECK(drvk_term_is_boolean_constant(c->env, model[k]) ||
          drvk_term_is_not(c->env, model[k]));
  /* Nonzero asks for the next model. With stop_after = 1 the first call compares 1 with 1 and
     answers 0, which ends the enumeration. */
  return ++c->models != c->stop_after;
}

/* Follows the same stopping rule as count_all_sat, but gets an iterator that must offer at least
   one pair. It does not destroy the iterator it is lent. */
static int count_diversified(drvk_model_iterator it, void* data) {
  struct count* c = data;
  CHECK(drvk_model_iterator_has_next(it));
  return ++c->models != c->stop_after;
}

static void test_enumerations(void) {
  drvk_env env = new_env("true");
  struct fixture s = make_fixture(env);
  CHECK(drvk_assert_formula(env, drvk_make_or(env, s.p, s.q)) == 0);
  drvk_term important[] = {s.p, s.q};
  struct count c = {0, 0, env};
  /* Of the four assignments to p and q, the disjunction excludes both being false, so three
     remain. The returned total and the number of call-backs must agree. */
  CHECK(drvk_all_sat(env, important, 2, count_all_sat, &c) == 3);
  CHECK(c.models == 3);
  drvk_destroy_env(env);

  /* A call-back answering 0 stops the enumeration at once. */
  env = new_env("true");
  s = make_fixture(env);
  CHECK(drvk_assert_formula(env, drvk_make_or(env, s.p, s.q)) == 0);
  important[0] = s.p;
  important[1] = s.q;
  c.env = env;
  c.models = 0;
  c.stop_after = 1;
  /* The call-backs are what is counted here; the return value of an interrupted enumeration is not
     checked. */
  drvk_all_sat(env, important, 2, count_all_sat, &c);
  CHECK(c.models == 1);
  drvk_term bad[] = {s.x};
  /* The enumeration works on Boolean constants, so the integer x is refused with -1 before
     anything is counted. */
  CHECK(drvk_all_sat(env, bad, 1, count_all_sat, &c) == -1);
  CHECK_STR(drvk_last_error_message(env),
            "allsat important symbols might only be Boolean constants");

  drvk_destroy_env(env);

  /* 0 <= x <= 2: three values of x. */
  env = new_env("true");
  s = make_fixture(env);
  CHECK(drvk_assert_formula(
            env, drvk_make_leq(env, drvk_make_int_number(env, 0), s.x)) == 0);
  CHECK(drvk_assert_formula(
            env, drvk_make_leq(env, s.x, drvk_make_int_number(env, 2))) == 0);
  /* The enumeration runs above a point of its own, and the pop after it must still succeed, so the
     number of open points has to be unchanged by the enumeration. */
  CHECK(drvk_push_backtrack_point(env) == 0);
  drvk_term div[] = {s.x};
  c.models = 0;
  c.stop_after = 0;
  /* Models are told apart by the value of x alone: 0, 1 and 2. Other symbols may vary without
     adding to the count. */
  CHECK(drvk_solve_diversify(env, div, 1, count_diversified, &c) == 3);
  CHECK(c.models == 3);
  CHECK(drvk_pop_backtrack_point(env) == 0);
  drvk_destroy_env(env);

  env = new_env("false");
  drvk_term p = constant(env, "p", drvk_get_bool_type(env));
  drvk_term one[] = {p};
  /* Without model generation there is nothing to hand to the call-back, so the request itself
     fails. */
  CHECK(drvk_solve_diversify(env, one, 1, count_diversified, &c) == -1);
  CHECK_STR(drvk_last_error_message(env),
            "model generation must be enabled for diversification");
  drvk_destroy_env(env);
}

struct visit_log {
  /* The calls are appended here as one text, so the test can compare their order as well as their
     number. */
  char text[512];
  int calls;
  int answer_root; /* the answer for the root's first call */
  drvk_term root;
  int nested;
};

/* Counts both kinds of call, before and after the subterms, and keeps the visit going. It gives a
   nested visit something observable to do. */
static int nested_counter(drvk_env env, drvk_term t, int pre, void* data) {
  (void)env;
  (void)t;
  (void)pre;
  ++*(int*)data;
  return DRVK_VISIT_PROCESS;
}

static int log_visit(drvk_env env, drvk_term t, int pre, void* data) {
  struct visit_log* v = data;
  char* r = drvk_term_repr(t);
  size_t len = strlen(v->text);
  /* Appends behind what is already there and within the remaining space; the separator is left out
     for the first entry. */
  snprintf(v->text + len, sizeof(v->text) - len, "%s%s %s", len ? "; " : "",
           pre ? "pre" : "post", r);
  drvk_free(r);
  ++v->calls;
  /* A term without arguments is a leaf, here x. Starting the second visit there means that the
     outer one is as deep as it gets and has marks on the terms above. */
  if (v->nested && pre && drvk_term_arity(t) == 0) {
    /* A visit from inside a visit uses marks of its own. */
    int n = 0;
    CHECK(drvk_visit_term(env, v->root, nested_counter, &n) == 0);
    /* Three distinct terms, f(g(x), g(x)), g(x) and x, each called before and after: 3 * 2 = 6. If
       the outer visit's marks were shared, fewer terms would be reached. */
    CHECK(n == 6);
  }
  /* The special answer is given once, for the root before its arguments. The root's second call
     and those for other terms ask to go on. */
  return SAME(t, v->root) && pre ? v->answer_root : DRVK_VISIT_PROCESS;
}

static void test_visits(void) {
  drvk_env env = new_env("false");
  drvk_type i = drvk_get_integer_type(env);
  drvk_type ii[] = {i, i};
  drvk_decl f =
      drvk_declare_function(env, "f", drvk_get_function_type(env, ii, 2, i));
  drvk_decl g =
      drvk_declare_function(env, "g", drvk_get_function_type(env, ii, 1, i));
  drvk_term x = constant(env, "x", i);
  drvk_term gx = drvk_make_uf(env, g, &x);
  /* Both arguments are the same handle, so the term is a graph with a shared node. The expected
     text shows g(x) visited once and not twice. */
  drvk_term fgg = drvk_make_uf(env, f, (drvk_term[]){gx, gx});
  /* Processing gives six calls. Skipping leaves out the arguments but still makes the root's
     second call, which gives two. Aborting ends after the first call, and the unknown answer 7
     must act the same way. In the last row the text is not compared. */
  const struct {
    int answer_root, nested, calls;
    const char* text;
  } cases[] = {
      {DRVK_VISIT_PROCESS, 0, 6,
       "pre (f (g x) (g x)); pre (g x); pre x; post x; post (g x); "
       "post (f (g x) (g x))"},
      {DRVK_VISIT_SKIP, 0, 2, "pre (f (g x) (g x)); post (f (g x) (g x))"},
      {DRVK_VISIT_ABORT, 0, 1, "pre (f (g x) (g x))"},
      {7, 0, 1, "pre (f (g x) (g x))"},
      {DRVK_VISIT_PROCESS, 1, 6, NULL},
  };
  for (int rep = 0; rep < 2; ++rep) /* the marks come back clear */
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
      struct visit_log v = {"", 0, cases[k].answer_root, fgg, cases[k].nested};
      /* The return value is 0 in all the cases, including the aborted ones: stopping early on
         request is not an error. */
      CHECK(drvk_visit_term(env, fgg, log_visit, &v) == 0);
      CHECK(v.calls == cases[k].calls);
      if (cases[k].text) CHECK_STR(v.text, cases[k].text);
    }
  drvk_destroy_env(env);
}

/* ---- Cores, interpolants, proofs ---- */

static drvk_env env_with(const char* option, const char* value) {
  drvk_config cfg = drvk_create_config();
  CHECK(drvk_set_option(cfg, option, value) == 0);
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  CHECK(!DRVK_ERROR_ENV(env));
  return env;
}

/* Whether the formulas are unsatisfiable together, in an environment that
   shares the terms of `env`. */
static int unsat_together(drvk_env env, drvk_term* fs, size_t n) {
  drvk_config cfg = drvk_create_config();
  /* Sharing lets the formulas be asserted here as they are, without copying. The check happens in
     a separate environment, so the assertions, result and core of `env` are undisturbed. */
  drvk_env e = drvk_create_shared_env(cfg, env);
  drvk_destroy_config(cfg);
  for (size_t k = 0; k < n; ++k) CHECK(drvk_assert_formula(e, fs[k]) == 0);
  int r = drvk_solve(e);
  drvk_destroy_env(e);
  /* A failed check also gives 0, so an error cannot pass for a proof of unsatisfiability. */
  return r == DRVK_UNSAT;
}

/* Leaves the clause list and its size as they are and answers 0 for success, so the whole set is
   kept. The counter shows that the library really called it. */
static int keep_all(int* clauses, int* core, size_t* size, void* data) {
  (void)clauses;
  (void)core;
  (void)size;
  ++*(int*)data;
  return 0;
}

static int refuse(int* clauses, int* core, size_t* size, void* data) {
  (void)clauses;
  (void)core;
  (void)size;
  (void)data;
  return 1;
}

/* p, p -> q, not q form the core; x <= y is not needed. */
static drvk_env core_problem(drvk_term fs[4]) {
  /* Fills `fs` with the four formulas and hands back an environment whose last check was
     unsatisfiable, ready for a core. The caller destroys it, and the handles in `fs` are valid
     until then. */
  drvk_env env = env_with("unsat_core_generation", "1");
  struct fixture s = make_fixture(env);
  fs[0] = s.p;
  fs[1] = drvk_make_or(env, drvk_make_not(env, s.p), s.q);
  fs[2] = drvk_make_leq(env, s.x, s.y);
  fs[3] = drvk_make_not(env, s.q);
  for (int k = 0; k < 4; ++k) CHECK(drvk_assert_formula(env, fs[k]) == 0);
  CHECK(drvk_solve(env) == DRVK_UNSAT);
  return env;
}

/* Three of the four clauses over p and q: (not p or not q) makes them
   unsatisfiable, which the SAT engine has to find. */
static void assert_all_but_one_pq_clause(drvk_env env, struct fixture s) {
  /* The three clauses leave one assignment, p and q both true. Adding the fourth clause removes
     it, and since no clause is a single literal, the refutation needs a real case split. */
  CHECK(drvk_assert_formula(env, drvk_make_or(env, s.p, s.q)) == 0);
  CHECK(drvk_assert_formula(
            env, drvk_make_or(env, drvk_make_not(env, s.p), s.q)) == 0);
  CHECK(drvk_assert_formula(
            env, drvk_make_or(env, s.p, drvk_make_not(env, s.q))) == 0);
}
static void test_cores(void) {
  drvk_term fs[4];
  drvk_env env = core_problem(fs);
  size_t n = 0;
  drvk_term* core = drvk_get_unsat_core(env, &n);
  /* Three of the four formulas are expected, and the comparison fs[2] must not be among them. The
     separate check below confirms that those three contradict each other by themselves. */
  CHECK(core != NULL && n == 3);
  for (size_t k = 0; core && k < n; ++k) CHECK(!SAME(core[k], fs[2]));
  CHECK(core && unsat_together(env, core, n));
  drvk_free(core);
  drvk_destroy_env(env);
  /* A core chosen by the caller's extractor. */
  int calls = 0;
  env = core_problem(fs);
  core = drvk_get_unsat_core_ext(env, &n, keep_all, &calls);
  /* The number of formulas is not compared here, since the extractor kept everything it was given.
     It must have been called exactly once, and the result must still be unsatisfiable. */
  CHECK(core != NULL && calls == 1 && unsat_together(env, core, n));
  drvk_free(core);
  drvk_destroy_env(env);
  /* p asserted again inside a point: its pop leaves the outer p in the
     core. */
  env = env_with("unsat_core_generation", "1");
  struct fixture t = make_fixture(env);
  /* The stack holds not p and p at the base and p once more inside the point. The environment is
     unsatisfiable before and after the pop, through the base alone. */
  CHECK(drvk_assert_formula(env, drvk_make_not(env, t.p)) == 0);
  CHECK(drvk_assert_formula(env, t.p) == 0);
  CHECK(drvk_push_backtrack_point(env) == 0);
  CHECK(drvk_assert_formula(env, t.p) == 0);
  CHECK(drvk_solve(env) == DRVK_UNSAT);
  CHECK(drvk_pop_backtrack_point(env) == 0);
  CHECK(drvk_solve(env) == DRVK_UNSAT);
  core = drvk_get_unsat_core(env, &n);
  /* The core must be the two base formulas. If the pop had also forgotten the outer p, which is
     the same handle as the inner one, the core would be incomplete. */
  CHECK(core != NULL && n == 2 && unsat_together(env, core, n));
  drvk_free(core);
  drvk_destroy_env(env);
  env = core_problem(fs);
  CHECK(drvk_get_unsat_core_ext(env, &n, refuse, NULL) == NULL);
  CHECK_STR(drvk_last_error_message(env),
            "failure in computing unsat core with external extractor");
  /* No extractor stays installed. */
  core = drvk_get_unsat_core(env, &n);
  /* After the refusing extractor, a plain request on the same environment must find the usual core
     of three again. */
  CHECK(core != NULL && n == 3);
  drvk_free(core);
  drvk_destroy_env(env);
  struct fixture s;

  env = new_env("false");
  /* The option is off in this environment, so the request fails with a message about the option,
     even before a check has been made. */
  CHECK(drvk_get_unsat_core(env, &n) == NULL);
  CHECK_STR(drvk_last_error_message(env), "unsat core generation not enabled");
  /* The conflict of p -> q under p and not q uses both. */
  s = make_fixture(env);
  CHECK(drvk_assert_formula(
            env, drvk_make_or(env, drvk_make_not(env, s.p), s.q)) == 0);
  drvk_term nq = drvk_make_not(env, s.q);
  drvk_term as[] = {s.p, nq};
  /* Just the implication is asserted; p and not q come in as assumptions. Each alone is compatible
     with it, so the list of used assumptions must name both. */
  CHECK(drvk_solve_with_assumptions(env, as, 2) == DRVK_UNSAT);
  drvk_term* used = drvk_get_unsat_assumptions(env, &n);
  CHECK(used != NULL && n == 2);
  /* The used assumptions come back as the handles that were passed in, in no promised order. */
  for (size_t k = 0; used && k < n; ++k)
    CHECK(SAME(used[k], s.p) || SAME(used[k], nq));
  drvk_free(used);
  CHECK(drvk_create_itp_group(env) == -1);
  CHECK_STR(drvk_last_error_message(env),
            "Interpolation not enabled in this environment");
  /* No proof without proof generation; the message stays. */
  drvk_proof_manager pm = drvk_get_proof_manager(env);
  CHECK(DRVK_ERROR_PROOF_MANAGER(pm));
  CHECK_STR(drvk_last_error_message(env),
            "Interpolation not enabled in this environment");
  /* The handle is the error handle here; destroying it must do nothing. */
  drvk_destroy_proof_manager(pm);
  drvk_destroy_env(env);

  /* A: x = y + 1 and y >= 0; B: x <= 0. */
  env = env_with("interpolation", "true");
  s = make_fixture(env);
  /* Groups are numbered from 0 in order of creation, so 2 and -1, tried next, do not exist. A
     refused number must leave the two real groups usable. */
  CHECK(drvk_create_itp_group(env) == 0);
  CHECK(drvk_create_itp_group(env) == 1);
  CHECK(drvk_set_itp_group(env, 2) == -1);
  CHECK_STR(drvk_last_error_message(env), "Invalid interpolation group");
  CHECK(drvk_set_itp_group(env, -1) == -1);
  drvk_term zero = drvk_make_int_number(env, 0);
  drvk_term a[] = {
      drvk_make_equal(env, s.x,
                      drvk_make_plus(env, s.y, drvk_make_int_number(env, 1))),
      drvk_make_leq(env, zero, s.y)};
  drvk_term b = drvk_make_leq(env, s.x, zero);
  /* An assertion goes into the group that is current when it is made, so the group has to be
     chosen before the formulas of each side are asserted. */
  CHECK(drvk_set_itp_group(env, 0) == 0);
  CHECK(drvk_assert_formula(env, a[0]) == 0);
  CHECK(drvk_assert_formula(env, a[1]) == 0);
  CHECK(drvk_set_itp_group(env, 1) == 0);
  CHECK(drvk_assert_formula(env, b) == 0);
  int groups_a[] = {0};
  /* No interpolant can be had before the unsatisfiable check; the same request succeeds after it. */
  CHECK(DRVK_ERROR_TERM(drvk_get_interpolant(env, groups_a, 1)));
  CHECK(drvk_solve(env) == DRVK_UNSAT);
  drvk_term itp = drvk_get_interpolant(env, groups_a, 1);
  CHECK(!DRVK_ERROR_TERM(itp));
  /* The interpolant's exact form is left open. What counts is that A implies it, so A with its
     negation is unsatisfiable, and that it contradicts B. Here A gives x >= 1 and B says x <= 0. */
  drvk_term a_not_i[] = {a[0], a[1], drvk_make_not(env, itp)};
  drvk_term i_b[] = {itp, b};
  CHECK(unsat_together(env, a_not_i, 3));
  CHECK(unsat_together(env, i_b, 2));
  drvk_destroy_env(env);

  env = env_with("proof_generation", "true");
  s = make_fixture(env);
  assert_all_but_one_pq_clause(env, s);
  CHECK(drvk_assert_formula(env, drvk_make_or(env, drvk_make_not(env, s.p),
                                              drvk_make_not(env, s.q))) == 0);
  CHECK(drvk_solve(env) == DRVK_UNSAT);
  pm = drvk_get_proof_manager(env);
  CHECK(!DRVK_ERROR_PROOF_MANAGER(pm));
  drvk_proof root = drvk_get_proof(pm);
  CHECK(!DRVK_ERROR_PROOF(root) && !drvk_proof_is_term(root));
  /* Every leaf holds a term and no name; every inner node a name. */
  drvk_proof stack[256];
  int top = 0, leaves = 0, inner = 0;
  stack[top++] = root;
  /* A depth-first walk with an explicit stack. Pushing stops at 250 entries, below the array's
     256, and a walk that reaches the limit ends early instead of overrunning. */
  while (top > 0 && top < 250) {
    drvk_proof p = stack[--top];
    if (drvk_proof_is_term(p)) {
      ++leaves;
      CHECK(!DRVK_ERROR_TERM(drvk_proof_get_term(p)));
      CHECK(drvk_proof_get_name(p) == NULL && drvk_proof_get_arity(p) == 0);
      /* A leaf has no children, so index 0 is already out of range and must give the error proof. */
      CHECK(DRVK_ERROR_PROOF(drvk_proof_get_child(p, 0)));
      continue;
    }
    ++inner;
    CHECK(drvk_proof_get_name(p) != NULL);
    CHECK(DRVK_ERROR_TERM(drvk_proof_get_term(p)));
    for (size_t k = 0; k < drvk_proof_get_arity(p) && top < 250; ++k)
      stack[top++] = drvk_proof_get_child(p, k);
    /* One past the last child must be refused, as for the arguments of terms. */
    CHECK(DRVK_ERROR_PROOF(drvk_proof_get_child(p, drvk_proof_get_arity(p))));
  }
  CHECK(leaves > 0 && inner > 0);
  drvk_destroy_proof_manager(pm);
  drvk_destroy_env(env);

  /* A pop takes the refuted formula away, and with it the proof. */
  env = env_with("proof_generation", "true");
  s = make_fixture(env);
  assert_all_but_one_pq_clause(env, s);
  /* The three base clauses are satisfiable by themselves, so the refutation depends on the clause
     asserted above this point. */
  CHECK(drvk_push_backtrack_point(env) == 0);
  CHECK(drvk_assert_formula(env, drvk_make_or(env, drvk_make_not(env, s.p),
                                              drvk_make_not(env, s.q))) == 0);
  CHECK(drvk_solve(env) == DRVK_UNSAT);
  pm = drvk_get_proof_manager(env);
  CHECK(!DRVK_ERROR_PROOF_MANAGER(pm));
  /* The manager from the first request is released before the pop. The request after the pop must
     then fail because the environment is no longer known to be unsatisfiable. */
  drvk_destroy_proof_manager(pm);
  CHECK(drvk_pop_backtrack_point(env) == 0);
  pm = drvk_get_proof_manager(env);
  CHECK(DRVK_ERROR_PROOF_MANAGER(pm));
  CHECK_STR(drvk_last_error_message(env),
            "the environment status is not UNSAT");
  drvk_destroy_env(env);
}

/* ---- Term utilities ---- */

struct search {
  drvk_term wanted;
  int found;
};

static int find_term(drvk_env env, drvk_term t, int pre, void* data) {
  (void)env;
  struct search* s = data;
  /* Looks at the call made before the subterms, so a term is found on the way down, and aborts at
     the first hit because one is enough. */
  if (pre && SAME(t, s->wanted)) {
    s->found = 1;
    return DRVK_VISIT_ABORT;
  }
  return DRVK_VISIT_PROCESS;
}

static int contains(drvk_env env, drvk_term t, drvk_term sub) {
  struct search s = {sub, 0};
  /* An aborted visit also returns 0, so the return value says nothing about the search; the answer
     is in `found`. A term counts as containing itself. */
  CHECK(drvk_visit_term(env, t, find_term, &s) == 0);
  return s.found;
}

static void test_term_utilities(void) {
  drvk_env env = new_env("true");
  struct fixture s = make_fixture(env);
  drvk_term fxy = drvk_make_uf(env, s.f, (drvk_term[]){s.x, s.y});
  drvk_term body = drvk_make_leq(env, s.x, fxy);
  /* With no variables to bind there is nothing to quantify, and the body comes back unchanged
     rather than wrapped. */
  CHECK(SAME(drvk_existentially_quantify(env, body, NULL, 0), body));
  drvk_term ex = drvk_existentially_quantify(env, body, &s.x, 1);
  CHECK(drvk_term_is_exists(env, ex));
  /* A constant may have a name that starts with a digit. Quantifying over it needs a bound
     variable of the same name, and that is refused. */
  drvk_term c1 = constant(env, "1c", s.i);
  check_error_term(env, drvk_existentially_quantify(env, body, &c1, 1),
                   "Variable names can't start with a number");

  CHECK(SAME(drvk_apply_substitution(env, fxy, 0, NULL, NULL), fxy));
  /* The replacement is simultaneous: f(x, y) becomes f(y, x). Replacing one after the other would
     first give f(y, y) and then f(x, x). */
  drvk_term from[] = {s.x, s.y}, to[] = {s.y, s.x};
  CHECK(SAME(drvk_apply_substitution(env, fxy, 2, from, to),
             drvk_make_uf(env, s.f, (drvk_term[]){s.y, s.x})));
  drvk_term wrong[] = {s.p};
  /* An integer cannot be replaced by a Boolean. The valid swap is repeated afterwards to show that
     the failed call left nothing behind. */
  CHECK(DRVK_ERROR_TERM(drvk_apply_substitution(env, fxy, 1, from, wrong)));
  CHECK_STR(drvk_last_error_message(env),
            "substitution between terms of incompatible types");
  CHECK(SAME(drvk_apply_substitution(env, fxy, 2, from, to),
             drvk_make_uf(env, s.f, (drvk_term[]){s.y, s.x})));

  /* (and p (= x 3) (<= f(x, y) x)): propagation puts 3 for x unless x is
     protected. */
  drvk_term three = drvk_make_int_number(env, 3);
  drvk_term fm = drvk_make_and(
      env, drvk_make_and(env, s.p, drvk_make_equal(env, s.x, three)), body);
  /* A null list asks for normalisation alone. A list that is not null, even with a count of 0 as
     for `propagated`, also switches propagation on. */
  drvk_term plain = drvk_simplify(env, fm, NULL, 0);
  CHECK(!DRVK_ERROR_TERM(plain));
  /* Exists to provide a non-null pointer; with a count of 0 its content is not meant to be read,
     and it is left uninitialised. */
  drvk_term none[1];
  drvk_term propagated = drvk_simplify(env, fm, none, 0);
  CHECK(!DRVK_ERROR_TERM(propagated));
  drvk_term kept = drvk_simplify(env, fm, &s.x, 1);
  CHECK(!DRVK_ERROR_TERM(kept));
  /* Normalising keeps the meaning; propagation replaces x unless it is
     protected. */
  drvk_term differ[] = {drvk_make_not(env, drvk_make_iff(env, fm, plain))};
  CHECK(unsat_together(env, differ, 1));
  CHECK(!contains(env, propagated, s.x));
  CHECK(contains(env, kept, s.x));

  /* gc keeps the assertions and the listed terms. */
  CHECK(drvk_assert_formula(env, body) == 0);
  /* The body of the assertion is kept anyway; the listed handles are the ones the test uses
     afterwards. Handles that are neither asserted nor listed must not be used after the
     collection. */
  drvk_term keep[] = {s.x, fxy};
  CHECK(drvk_gc_env(env, keep, 2) == 0);
  check_repr(fxy, "(f x y)");
  CHECK(drvk_solve(env) == DRVK_SAT);
  drvk_destroy_env(env);
}

/* ---- SMT-LIB text ---- */

static void test_text(void) {
  drvk_env env = new_env("false");
  struct fixture s = make_fixture(env);
  drvk_term both = drvk_make_and(env, s.p, drvk_make_leq(env, s.x, s.y));
  CHECK(SAME(drvk_from_string(env, "(and p (<= x y))"), both));
  /* A string may hold several terms in a row; they are joined by conjunction, so this text gives
     the same handle as the explicit one above. */
  CHECK(SAME(drvk_from_string(env, "p (<= x y)"), both));
  /* A script that asserts nothing stands for the formula true. */
  CHECK(
      SAME(drvk_from_smtlib2(env, "(set-logic QF_LIA)"), drvk_make_true(env)));
  CHECK(SAME(drvk_from_smtlib2(env, "(assert (and p (<= x y)))"), both));
  CHECK_STR(drvk_last_error_message(env), "");
  /* A missing parenthesis, one too many, an unknown symbol and an ill-typed sum: each must fail
     with some message, whose wording is not fixed. */
  const char* bad[] = {"(and p", "(and p q))", "(foo x)", "(assert (+ p 1))"};
  for (int k = 0; k < 4; ++k) {
    CHECK(DRVK_ERROR_TERM(drvk_from_string(env, bad[k])));
    CHECK(strlen(drvk_last_error_message(env)) > 0);
  }
  CHECK(DRVK_ERROR_TERM(drvk_from_smtlib2(env, "(assert")));
  CHECK(DRVK_ERROR_TERM(drvk_from_smtlib1(env, "(benchmark")));
  CHECK(DRVK_ERROR_TERM(drvk_from_smtlib2(env, NULL)));

  char* plain = drvk_to_smtlib2(env, both);
  char* ext = drvk_to_smtlib2_ext(env, both, NULL, 0);
  /* The extended writer with no logic and a flag of 0 must produce exactly the plain text. */
  CHECK_STR(plain, ext);
  CHECK(plain && strstr(plain, "set-logic") == NULL);
  char* logic = drvk_to_smtlib2_ext(env, both, "QF_LIA", 1);
  CHECK(logic && strstr(logic, "(set-logic QF_LIA)") != NULL);
  char* alone = drvk_to_smtlib2_term(env, both);
  CHECK_STR(alone, "(and p (<= x y))");
  char* one = drvk_to_smtlib1(env, both);
  CHECK(one && strstr(one, "benchmark") != NULL);
  /* Each text read back in a fresh environment gives the same term. */
  const char* texts[] = {plain, logic, one};
  for (int k = 0; k < 3; ++k) {
    /* The new environment knows none of the symbols, so each text has to carry its own
       declarations. The result is copied back because handles of unrelated environments cannot be
       compared. */
    drvk_env e = new_env("false");
    drvk_term t =
        k < 2 ? drvk_from_smtlib2(e, texts[k]) : drvk_from_smtlib1(e, texts[k]);
    CHECK(!DRVK_ERROR_TERM(t));
    CHECK(SAME(drvk_make_copy_from(env, t, e), both));
    drvk_destroy_env(e);
  }
  drvk_free(plain);
  drvk_free(ext);
  drvk_free(logic);
  drvk_free(alone);
  drvk_free(one);

  /* Files. */
  FILE* f = tmpfile();
  CHECK(drvk_to_smtlib2_file(env, both, f) == 0);
  rewind(f);
  /* The file is read from its start after the rewind. Neither writer nor reader closes it; the
     test does. */
  CHECK(SAME(drvk_from_smtlib2_file(env, f), both));
  fclose(f);
  f = tmpfile();
  CHECK(drvk_to_smtlib1_file(env, both, f) == 0);
  rewind(f);
  CHECK(SAME(drvk_from_smtlib1_file(env, f), both));
  fclose(f);
  /* A null file is reported with -1 by each of the three writers. */
  CHECK(drvk_to_smtlib1_file(env, both, NULL) == -1);
  CHECK(drvk_to_smtlib2_file(env, both, NULL) == -1);
  CHECK(drvk_to_smtlib2_ext_file(env, both, "QF_LIA", 0, NULL) == -1);

  /* Named and annotated lists, written and read back elsewhere. */
  drvk_term le = drvk_make_leq(env, s.x, s.y);
  /* The same comparison is listed under two names, "first" and "again", and both entries must
     survive although the term is shared. */
  const char* names[] = {"first", "second", "again"};
  drvk_term terms[] = {le, s.p, le};
  char* script = drvk_named_list_to_smtlib2(env, 3, names, terms);
  CHECK(script != NULL);
  /* Keys and values alternate: entry k has its key at 2 * k and its value at 2 * k + 1, so three
     terms need six texts. The same layout comes back from the reader. */
  const char* keys[] = {"origin", "test", "named", "n1", "rank", "3"};
  drvk_term same3[] = {s.p, s.p, s.p};
  char* annotated = drvk_annotated_list_to_smtlib2(env, 3, same3, keys);
  CHECK(annotated != NULL);
  drvk_env e = new_env("false");
  size_t n = 99;
  char** got_names = NULL;
  drvk_term* got_terms = NULL;
  CHECK(drvk_named_list_from_smtlib2(e, script, &n, &got_names, &got_terms) ==
        0);
  CHECK(n == 3);
  for (size_t k = 0; k < n && k < 3; ++k) {
    int at = -1;
    /* The order of the entries read is not assumed, so the position is looked up by name. If a
       name is unknown, the check fails and the guard below keeps the index within the array. */
    for (int m = 0; m < 3; ++m)
      if (strcmp(got_names[k], names[m]) == 0) at = m;
    CHECK(at >= 0);
    CHECK(SAME(drvk_make_copy_from(env, got_terms[k], e),
               terms[at < 0 ? 0 : at]));
    /* The caller owns each name and, separately, the two arrays that are released after the loop. */
    drvk_free(got_names[k]);
  }
  drvk_free(got_names);
  drvk_free(got_terms);
  char** got_annotations = NULL;
  n = 0;
  CHECK(drvk_annotated_list_from_smtlib2(e, annotated, &n, &got_terms,
                                         &got_annotations) == 0);
  CHECK(n == 3);
  for (size_t k = 0; k < n && k < 3; ++k) {
    CHECK(SAME(got_terms[k], got_terms[0]));
    /* In the text an annotation's key starts with a colon, but the reader returns it without one,
       equal to the key that was written. */
    CHECK(got_annotations[2 * k][0] != ':');
    CHECK_STR(got_annotations[2 * k], keys[2 * k]);
    CHECK_STR(got_annotations[2 * k + 1], keys[2 * k + 1]);
    drvk_free(got_annotations[2 * k]);
    drvk_free(got_annotations[2 * k + 1]);
  }
  drvk_free(got_annotations);
  drvk_free(got_terms);
  CHECK(drvk_annotated_list_from_smtlib2(e, "(assert true)", &n, &got_terms,
                                         &got_annotations) == 0);
  /* A script without annotations is a success with 0 entries. Both arrays still exist and have to
     be released. */
  CHECK(n == 0 && got_terms != NULL && got_annotations != NULL);
  drvk_free(got_terms);
  drvk_free(got_annotations);
  CHECK(drvk_named_list_from_smtlib2(e, "(assert true)", &n, &got_names,
                                     &got_terms) == 0);
  CHECK(n == 0);
  drvk_free(got_names);
  drvk_free(got_terms);
  /* A script that breaks off must fail and leave the count as it was, so 77 survives. */
  n = 77;
  CHECK(drvk_named_list_from_smtlib2(e, "(assert (! p", &n, &got_names,
                                     &got_terms) == -1);
  CHECK(n == 77);
  f = tmpfile();
  CHECK(drvk_named_list_to_smtlib2_file(env, 3, names, terms, f) == 0);
  rewind(f);
  CHECK(drvk_named_list_from_smtlib2_file(e, f, &n, &got_names, &got_terms) ==
        0);
  CHECK(n == 3);
  for (size_t k = 0; k < n; ++k) drvk_free(got_names[k]);
  drvk_free(got_names);
  drvk_free(got_terms);
  fclose(f);
  drvk_free(script);
  drvk_free(annotated);
  drvk_destroy_env(e);
  drvk_destroy_env(env);
}

/* An assumed atom that top-level propagation and the encoding of its
   if-then-else both touch still constrains the model. */
static void test_assumed_atom_definitions(void) {
  drvk_env env = new_env("true");
  struct fixture s = make_fixture(env);
  CHECK(drvk_assert_formula(env, drvk_make_and(env, s.p, s.q)) == 0);
  /* p is asserted, so the if-then-else in the atom amounts to rx, and the assumption says rx <= ry
     - 3/4. */
  drvk_term bound = drvk_make_plus(env, s.ry, drvk_make_number(env, "-3/4"));
  drvk_term atom =
      drvk_make_leq(env, drvk_make_term_ite(env, s.p, s.rx, s.ry), bound);
  drvk_term assumed[] = {s.q, atom};
  CHECK(drvk_solve_with_assumptions(env, assumed, 2) == DRVK_SAT);
  drvk_term vx = drvk_get_model_value(env, s.rx);
  drvk_term vy = drvk_get_model_value(env, s.ry);
  /* Built from the two model values, the comparison is between numbers and folds to true or false
     at once. True means that the assumed bound really holds in the model. */
  drvk_term held = drvk_make_leq(
      env, vx, drvk_make_plus(env, vy, drvk_make_number(env, "-3/4")));
  CHECK(drvk_term_is_true(env, held));
  drvk_destroy_env(env);
}

/* With cores by assumptions every formula hangs on a label that the checks
   assume: the enumerations assume it too. */
static void test_enumerations_with_core_labels(void) {
  drvk_config cfg = drvk_create_config();
  CHECK(drvk_set_option(cfg, "model_generation", "true") == 0);
  CHECK(drvk_set_option(cfg, "unsat_core_generation", "3") == 0);
  /* The two passes use one configuration but a new environment each, so neither enumeration can
     influence the other's count. */
  for (int diversify = 0; diversify < 2; ++diversify) {
    drvk_env env = drvk_create_env(cfg);
    struct fixture s = make_fixture(env);
    CHECK(drvk_assert_formula(env, drvk_make_or(env, s.p, s.q)) == 0);
    CHECK(drvk_assert_formula(env, drvk_make_not(env, s.p)) == 0);
    CHECK(drvk_push_backtrack_point(env) == 0);
    /* (p or q) with not p leaves one assignment: p false and q true. If the labels were not
       assumed, the formulas would not bind and more models would be counted. */
    drvk_term important[] = {s.p, s.q};
    struct count c = {0, 0, env};
    if (diversify)
      CHECK(drvk_solve_diversify(env, important, 2, count_diversified, &c) ==
            1);
    else
      CHECK(drvk_all_sat(env, important, 2, count_all_sat, &c) == 1);
    CHECK(c.models == 1);
    drvk_destroy_env(env);
  }
  drvk_destroy_config(cfg);
}

/* A pop that takes formulas of an unsatisfiable check away ends its core:
   what is left, p or q with not p, is satisfiable. */
static void test_pop_ends_the_core(void) {
  drvk_config cfg = drvk_create_config();
  CHECK(drvk_set_option(cfg, "unsat_core_generation", "3") == 0);
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  struct fixture s = make_fixture(env);
  CHECK(drvk_assert_formula(env, drvk_make_or(env, s.p, s.q)) == 0);
  CHECK(drvk_assert_formula(env, drvk_make_not(env, s.p)) == 0);
  CHECK(drvk_push_backtrack_point(env) == 0);
  /* This third formula completes the contradiction: not p and not q against (p or q). The core
     must therefore hold all three. */
  CHECK(drvk_assert_formula(env, drvk_make_not(env, s.q)) == 0);
  CHECK(drvk_solve(env) == DRVK_UNSAT);
  size_t n = 0;
  drvk_term* core = drvk_get_unsat_core(env, &n);
  CHECK(core != NULL && n == 3);
  drvk_free(core);
  CHECK(drvk_pop_backtrack_point(env) == 0);
  /* The core request fails on the result being out of date, before any new check is made. The
     check that follows confirms that the two remaining formulas are satisfiable. */
  CHECK(drvk_get_unsat_core(env, &n) == NULL);
  CHECK_STR(drvk_last_error_message(env), "the environment status is not UNSAT");
  CHECK(drvk_solve(env) == DRVK_SAT);
  drvk_destroy_env(env);
}

/* A check refused for a non-literal assumption leaves the last model, also
   when an assumption before it mentions a propagated constant. */
static void test_refused_assumptions_keep_the_model(void) {
  drvk_env env = new_env("true");
  struct fixture s = make_fixture(env);
  drvk_term seven = drvk_make_int_number(env, 7);
  CHECK(drvk_assert_formula(env, drvk_make_equal(env, s.x, seven)) == 0);
  CHECK(drvk_solve(env) == DRVK_SAT);
  /* The first entry is a proper literal over x, which the assertion fixes to 7; the second is a
     conjunction and gets the call refused. The refusal must come without harm done while handling
     the first. */
  drvk_term assumed[] = {drvk_make_leq(env, s.x, s.y),
                         drvk_make_and(env, s.p, s.q)};
  CHECK(drvk_solve_with_assumptions(env, assumed, 2) == -1);
  CHECK_STR(drvk_last_error_message(env), "assumptions can only be literals");
  /* The value must still be available after the failed call and be the same handle as before. */
  CHECK(SAME(drvk_get_model_value(env, s.x), seven));
  drvk_destroy_env(env);
}

/* The model of a check under assumptions makes them true, also where only
   they mention a symbol; a model held over the next check keeps the
   assumptions of its own check. */
static void test_models_of_assumptions(void) {
  drvk_env env = new_env("true");
  struct fixture s = make_fixture(env);
  drvk_term four = drvk_make_int_number(env, 4);
  drvk_term fxy = drvk_make_uf(env, s.f, (drvk_term[]){s.x, s.y});
  /* Nothing is asserted in this test, so f, x and y are constrained by these assumptions alone. */
  drvk_term assumed[] = {drvk_make_equal(env, fxy, four),
                         drvk_make_not(env, drvk_make_equal(env, s.x, s.y))};
  CHECK(drvk_solve_with_assumptions(env, assumed, 2) == DRVK_SAT);
  drvk_model held = drvk_get_model(env);
  CHECK(!DRVK_ERROR_MODEL(held));
  drvk_term vx = drvk_get_model_value(env, s.x);
  drvk_term vy = drvk_get_model_value(env, s.y);
  CHECK(!SAME(vx, vy));
  int found = 0, entries = 0;
  drvk_model_iterator it = drvk_create_model_iterator(env);
  while (drvk_model_iterator_has_next(it)) {
    drvk_term t, v;
    CHECK(drvk_model_iterator_next(it, &t, &v) == 0);
    /* x and y must both be listed, with the values that the direct requests gave, so `found`
       reaches 2. */
    found += SAME(t, s.x) && SAME(v, vx);
    found += SAME(t, s.y) && SAME(v, vy);
    /* The model lists a function entry with values as arguments. With x = a and y = b the term is
       f(a, b), not f(x, y), and its value is 4. One application was used, so one entry is
       expected. */
    if (SAME(drvk_term_get_decl(t), s.f)) {
      ++entries;
      CHECK(SAME(drvk_term_get_arg(t, 0), vx) &&
            SAME(drvk_term_get_arg(t, 1), vy) && SAME(v, four));
    }
  }
  drvk_destroy_model_iterator(it);
  CHECK(found == 2 && entries == 1);

  drvk_term other[] = {drvk_make_equal(env, fxy, drvk_make_int_number(env, 5)),
                       drvk_make_equal(env, s.x, s.y)};
  /* The second check asks for the opposite: f(x, y) = 5 and x = y. The held model must go on
     answering 4 and "not equal", while the environment itself now answers for the new check. */
  CHECK(drvk_solve_with_assumptions(env, other, 2) == DRVK_SAT);
  CHECK(SAME(drvk_model_eval(held, fxy), four));
  CHECK(drvk_term_is_false(
      env, drvk_model_eval(held, drvk_make_equal(env, s.x, s.y))));
  CHECK(SAME(drvk_get_model_value(env, s.x), drvk_get_model_value(env, s.y)));
  drvk_destroy_model(held);
  drvk_destroy_env(env);
}

/* With several interpolation groups, an assumed integer equation whose
   symbols no group holds is mixed: its negation reaches the simplex as a
   disequality, and the model must still be integral. */
static void test_integral_models_of_mixed_assumptions(void) {
  drvk_config cfg = drvk_create_config();
  CHECK(drvk_set_option(cfg, "interpolation", "true") == 0);
  CHECK(drvk_set_option(cfg, "model_generation", "true") == 0);
  drvk_env env = drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  CHECK(!DRVK_ERROR_ENV(env));
  CHECK(drvk_create_itp_group(env) == 0 && drvk_create_itp_group(env) == 1);
  struct fixture s = make_fixture(env);
  /* Says that 2 * y differs from x. A rational solver could satisfy this with fractions, which is
     why both values are examined below. */
  drvk_term assumed[] = {drvk_make_not(
      env, drvk_make_equal(env, drvk_make_plus(env, s.y, s.y), s.x))};
  CHECK(drvk_solve_with_assumptions(env, assumed, 1) == DRVK_SAT);
  mpq_t v;
  mpq_init(v);
  drvk_term vals[] = {drvk_get_model_value(env, s.x),
                      drvk_get_model_value(env, s.y)};
  for (int k = 0; k < 2; ++k) {
    CHECK(drvk_term_to_number(env, vals[k], v) == 0);
    /* GMP keeps a reduced fraction with a positive denominator, so a denominator of 1 means that
       the value is an integer. */
    CHECK(mpz_cmp_ui(mpq_denref(v), 1) == 0);
  }
  mpq_clear(v);
  CHECK(drvk_term_is_true(env, drvk_get_model_value(env, assumed[0])));
  drvk_destroy_env(env);
}

/* Atoms asserted under a backtrack point and popped leave their groups:
   an interpolant after the pop names only the symbols both sides hold. */
static void test_interpolants_after_a_pop(void) {
  const char* modes[] = {"0", "1", "2"};
  /* The same scenario runs once for each setting of the mode, in a fresh environment, and must
     meet the same requirements each time. */
  for (int m = 0; m < 3; ++m) {
    drvk_config cfg = drvk_create_config();
    CHECK(drvk_set_option(cfg, "interpolation", "true") == 0);
    CHECK(drvk_set_option(cfg, "dpll.interpolation_mode", modes[m]) == 0);
    drvk_env env = drvk_create_env(cfg);
    drvk_destroy_config(cfg);
    CHECK(!DRVK_ERROR_ENV(env));
    drvk_type it = drvk_get_integer_type(env);
    drvk_term x = constant(env, "x", it), y = constant(env, "y", it),
              z = constant(env, "z", it);
    CHECK(drvk_create_itp_group(env) == 0 && drvk_create_itp_group(env) == 1);
    CHECK(drvk_set_itp_group(env, 0) == 0);
    CHECK(drvk_push_backtrack_point(env) == 0);
    /* Brings y and z into group 0 for a while. After the pop neither belongs to that group's
       formulas any more, although both atoms have been seen by a check. */
    CHECK(drvk_assert_formula(env, drvk_make_leq(env, y, z)) == 0);
    CHECK(drvk_solve(env) == DRVK_SAT);
    CHECK(drvk_pop_backtrack_point(env) == 0);
    /* Group 0 says x <= 1, group 1 says y <= x and 2 <= y. Together they would need 2 <= y <= x <=
       1, so there is no solution. */
    drvk_term a = drvk_make_leq(env, x, drvk_make_int_number(env, 1));
    drvk_term b[] = {drvk_make_leq(env, y, x),
                     drvk_make_leq(env, drvk_make_int_number(env, 2), y)};
    CHECK(drvk_assert_formula(env, a) == 0);
    CHECK(drvk_set_itp_group(env, 1) == 0);
    CHECK(drvk_assert_formula(env, b[0]) == 0);
    CHECK(drvk_assert_formula(env, b[1]) == 0);
    CHECK(drvk_solve(env) == DRVK_UNSAT);
    int groups_a[] = {0};
    drvk_term itp = drvk_get_interpolant(env, groups_a, 1);
    CHECK(!DRVK_ERROR_TERM(itp));
    /* x is the one symbol both sides still have. An interpolant mentioning y or z would show that
       group 0 had kept the popped atom. */
    CHECK(!contains(env, itp, y) && !contains(env, itp, z));
    drvk_term a_not_i[] = {a, drvk_make_not(env, itp)};
    drvk_term i_b[] = {itp, b[0], b[1]};
    CHECK(unsat_together(env, a_not_i, 2));
    CHECK(unsat_together(env, i_b, 3));
    drvk_destroy_env(env);
  }
}

/* ---- Misuse ----

   Error handles given as arguments and formulas that are not Boolean fail
   with a message instead of taking the host down. */
static void test_misuse(void) {
  drvk_env env = new_env("true");
  struct fixture s = make_fixture(env);
  /* A null handle of the kind that a failed call returns, so these checks stand for a caller that
     passes an error on without looking at it. */
  drvk_term none = {NULL};
  const char* const term_msg = "the error term given as an argument";
  check_error_term(env, drvk_make_not(env, none), term_msg);
  check_error_term(env, drvk_make_plus(env, s.x, none), term_msg);
  check_error_term(env, drvk_get_model_value(env, none), term_msg);
  check_error_term(env, drvk_make_constant(env, (drvk_decl){NULL}),
                   "the error declaration given as an argument");
  check_error_term(env, drvk_make_array_const(env, (drvk_type){NULL}, s.x),
                   "the error type given as an argument");
  /* f takes two arguments, so a null array cannot be right; it is refused before any element is
     read. */
  check_error_term(env, drvk_make_uf(env, s.f, NULL), "null argument array");
  check_error_term(env, drvk_make_copy_from(env, s.x, (drvk_env){NULL}),
                   "the error environment given as an argument");
  CHECK(drvk_assert_formula(env, none) == -1);
  CHECK_STR(drvk_last_error_message(env), term_msg);
  CHECK(drvk_solve_with_assumptions(env, &none, 1) == -1);
  /* The count says that there is one assumption, so the null array is an error here, in contrast
     to a null array with a count of 0. */
  CHECK(drvk_solve_with_assumptions(env, NULL, 1) == -1);
  CHECK_STR(drvk_last_error_message(env), "null assumption array");
  CHECK(DRVK_ERROR_TERM(drvk_model_eval((drvk_model){NULL}, s.x)));
  /* These calls have no environment argument to report through. They must answer with 0 or with
     the error value of their own kind. */
  CHECK(drvk_term_arity(none) == 0 && DRVK_ERROR_TERM(drvk_term_get_arg(none, 0)));
  CHECK(DRVK_ERROR_DECL(drvk_term_get_decl(none)));
  CHECK(DRVK_ERROR_TYPE(drvk_term_get_type(none)));

  /* A formula must be Boolean; the refused one is not recorded. */
  const drvk_term wrong[] = {s.x, s.u, s.a, drvk_make_plus(env, s.x, s.y)};
  /* An integer, a bit-vector, an array and a sum are each refused. The list of assertions must
     then be empty and the environment still satisfiable. */
  for (size_t i = 0; i < sizeof(wrong) / sizeof(wrong[0]); ++i) {
    CHECK(drvk_assert_formula(env, wrong[i]) == -1);
    CHECK_STR(drvk_last_error_message(env),
              "assert of a term that is not Boolean");
  }
  size_t n = 1;
  drvk_term* asserted = drvk_get_asserted_formulas(env, &n);
  CHECK(asserted != NULL && n == 0);
  drvk_free(asserted);
  CHECK(drvk_solve(env) == DRVK_SAT);

  /* The error environment fails every call and keeps no message. */
  const drvk_env no_env = {NULL};
  CHECK(DRVK_ERROR_TERM(drvk_make_true(no_env)));
  CHECK(drvk_solve(no_env) == -1 && drvk_assert_formula(no_env, s.p) == -1);
  /* There is no environment to keep a message in, yet the call must return a readable text and not
     a null pointer. */
  CHECK_STR(drvk_last_error_message(no_env), "");
  drvk_destroy_env(env);
}

/* Each test makes and destroys its own environments, so the order is free and a failed check does
   not keep the later tests from running. The exit status is 1 if anything failed. */
int main(void) {
  test_configurations();
  test_types();
  test_every_kind();
  test_numbers();
  test_inspection();
  test_solving();
  test_models();
  test_external_engine();
  test_enumerations();
  test_visits();
  test_cores();
  test_term_utilities();
  test_text();
  test_assumed_atom_definitions();
  test_pop_ends_the_core();
  test_enumerations_with_core_labels();
  test_refused_assumptions_keep_the_model();
  test_models_of_assumptions();
  test_integral_models_of_mixed_assumptions();
  test_interpolants_after_a_pop();
  test_misuse();
  if (check_failures) fprintf(stderr, "%d checks failed\n", check_failures);
  return check_failures ? 1 : 0;
}
