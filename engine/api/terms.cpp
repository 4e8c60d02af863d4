// Term construction of the C interface. The one-line members come from the
// call table (makecalls.inc); the members below convert numbers, choose
// between equality and equivalence, copy terms between environments or
// read argument arrays.

#include <gmpxx.h>

#include "engine/api/handles.h"
#include "engine/smtlib/smtlibtermparser.h"

using namespace drvk::api;
using drvk::QNumber;
using drvk::TermManager;

namespace {

// The null test has to precede the conversion, which expects text.
QNumber number_of(const char* text) {
  if (text == nullptr) throw TermManager::error("null number text");
  return QNumber::from_str(text);
}

// An integer is a rational with denominator 1.
QNumber integer_of(const mpz_t value) {
  return QNumber(mpz_class(value), mpz_class(1));
}

// The caller passes no count: the symbol's arity decides how many entries are read, so the array
// must hold at least that many. For arity 0 nothing is read and a null array is accepted.
std::vector<const drvk::Term_*> arguments(const drvk::Symbol* s,
                                          const drvk_term* args) {
  std::vector<const drvk::Term_*> out;
  if (args == nullptr && s->get_arity() > 0)
    throw TermManager::error("null argument array");
  for (std::size_t i = 0; i < s->get_arity(); ++i) out.push_back(term(args[i]));
  return out;
}

}  // namespace

extern "C" {

#include "makecalls.inc"

drvk_term drvk_make_true(drvk_env env) {
  return make_with(env, [](TermManager* m) { return m->get_true_term(); });
}

drvk_term drvk_make_false(drvk_env env) {
  return make_with(env, [](TermManager* m) { return m->get_false_term(); });
}

drvk_term drvk_make_eq(drvk_env env, drvk_term t1, drvk_term t2) {
  return make_with(env, [&](TermManager* m) {
    // Equality of Boolean terms is expressed as an equivalence. Only the type of the first term
    // chooses the case; the second is left to the term manager.
    if (term(t1)->get_type() == m->get_bool_type())
      return m->make_iff(term(t1), term(t2));
    return m->make_equal(term(t1), term(t2));
  });
}

drvk_term drvk_make_number(drvk_env env, const char* num) {
  return make_with(
      env, [&](TermManager* m) { return m->make_number(number_of(num)); });
}

drvk_term drvk_make_int_number(drvk_env env, int value) {
  return make_with(env, [&](TermManager* m) {
    return m->make_number(QNumber(static_cast<long>(value)));
  });
}

drvk_term drvk_make_mpq_number(drvk_env env, const mpq_t value) {
  return make_with(env, [&](TermManager* m) {
    mpq_class q(value);
    // GMP does not reduce a fraction when it is copied, and its rational arithmetic expects
    // canonical form. Thus 6/4 becomes 3/2 and 3/-6 becomes -1/2. The work is done on the copy
    // `q`, so the caller's number stays as it was.
    q.canonicalize();
    return m->make_number(QNumber(q.get_num(), q.get_den()));
  });
}

drvk_term drvk_make_int_modular_congruence(drvk_env env, const mpz_t modulus,
                                           drvk_term t1, drvk_term t2) {
  return make_with(env, [&](TermManager* m) {
    return m->make_int_modular_congruence(integer_of(modulus), term(t1),
                                          term(t2));
  });
}

drvk_term drvk_make_bv_number(drvk_env env, const char* num, size_t width,
                              int base) {
  return make_with(env, [&](TermManager* m) {
    // Decimal text is converted by `number_of`, which tests for null itself. The other bases hand
    // the text straight to the parser, hence the separate test on the next line.
    if (base == 10) return m->make_bv_number(number_of(num), width);
    if (num == nullptr) throw TermManager::error("null number text");
    // Negative bases must be caught before the cast to unsigned below, which would turn -2 into a
    // huge positive number. Other bases are left to the parser to judge.
    if (base < 0) {
      drvk::Exception err("unsupported base for number: ", true);
      err << base;
      throw err;
    }
    drvk::SmtLibTermParser parser(m, false);
    return parser.make_number_term(num, width, static_cast<unsigned>(base));
  });
}

drvk_term drvk_make_bv_int_number(drvk_env env, int value, size_t width) {
  return make_with(env, [&](TermManager* m) {
    // Widening to long does not change the value, so a negative number reaches the term manager
    // still negative, together with the width.
    return m->make_bv_number(QNumber(static_cast<long>(value)), width);
  });
}

drvk_term drvk_make_bv_mpz_number(drvk_env env, const mpz_t value,
                                  size_t width) {
  return make_with(env, [&](TermManager* m) {
    return m->make_bv_number(integer_of(value), width);
  });
}

drvk_term drvk_make_fp_rat_number(drvk_env env, const char* num,
                                  size_t exponent, size_t significand,
                                  drvk_term rounding) {
  return make_with(env, [&](TermManager* m) {
    // The text is read as an exact rational, and the rounding term is passed along for the
    // conversion to the given exponent and significand sizes.
    return m->make_fp_rat_number(number_of(num), exponent, significand,
                                 term(rounding));
  });
}

drvk_term drvk_make_fp_bits_number(drvk_env env, const char* num,
                                   size_t exponent, size_t significand) {
  return make_with(env, [&](TermManager* m) {
    // No rounding term is taken here, in contrast to the rational variant, because the number
    // gives the bits themselves.
    return m->make_fp_bits_number(number_of(num), exponent, significand);
  });
}

drvk_term drvk_make_variable(drvk_env env, const char* name, drvk_type t) {
  return make_with(env, [&](TermManager* m) {
    if (name == nullptr) throw TermManager::error("null variable name");
    return m->make_named_variable(name, type(t));
  });
}

drvk_term drvk_make_copy_from(drvk_env env, drvk_term t, drvk_env src) {
  return make_with(env, [&](TermManager* m) {
    // The source is tested separately, since `make_with` is given only the target environment.
    if (src.repr == nullptr) refuse_error_handle("environment");
    TermManager* from = manager(src);
    // Environments that share a term manager, such as siblings, already share their terms, so the
    // same term is returned. A copy is made only between different managers.
    return from == m ? term(t) : m->copy_term(*from, term(t));
  });
}

drvk_term drvk_make_uf(drvk_env env, drvk_decl d, drvk_term* args) {
  return make_with(env, [&](TermManager* m) {
    // The symbol supplies the arity for reading the array, so the declaration must be valid before
    // any argument is looked at. drvk_make_term follows the same path but builds through
    // make_term.
    return m->make_uninterpreted_function(symbol(d),
                                          arguments(symbol(d), args));
  });
}

drvk_term drvk_make_term(drvk_env env, drvk_decl d, drvk_term* args) {
  return make_with(env, [&](TermManager* m) {
    return m->make_term(symbol(d), arguments(symbol(d), args));
  });
}

}  // extern "C"
