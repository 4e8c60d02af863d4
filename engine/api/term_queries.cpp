// Term queries of the C interface. The recognisers that test one symbol
// or ask the term manager come from the call table (recognisecalls.inc).

#include <gmpxx.h>

#include "engine/api/handles.h"

using namespace drvk::api;
using drvk::QNumber;
using drvk::Symbol;
using drvk::TermManager;

extern "C" {

#include "recognisecalls.inc"

// The structure of the error term: identifier and arity 0, no argument, the
// error type.
size_t drvk_term_id(drvk_term t) {
  return t.repr == nullptr ? 0 : term(t)->get_id();
}

size_t drvk_term_arity(drvk_term t) {
  return t.repr == nullptr ? 0 : term(t)->get_arity();
}

drvk_term drvk_term_get_arg(drvk_term t, size_t i) {
  // The null test must come first, as `term(t)` is used to read the arity. For arity 2 the indices
  // 0 and 1 are valid, and 2 gives the error term.
  if (t.repr == nullptr || i >= term(t)->get_arity()) return error_term;
  return wrap(term(t)->get_child(i));
}

drvk_type drvk_term_get_type(drvk_term t) {
  return t.repr == nullptr ? error_type : wrap(term(t)->get_type());
}

char* drvk_term_repr(drvk_term t) {
  return quietly(static_cast<char*>(nullptr),
                 [&] { return copy_text(term(t)->to_str()); });
}

int drvk_term_is_atom(drvk_env env, drvk_term t) {
  return recognise(env, t, [&](TermManager* m, const Symbol* s) {
    // An atom is a term of Boolean type whose top symbol is neither a truth constant nor one of
    // the connectives listed. So p is an atom and (not p) is not; nor is an equality of Boolean
    // terms, which drvk_make_eq builds as an equivalence.
    if (s->get_output_type() != m->get_bool_type()) return false;
    return s != m->get_true_symbol() && s != m->get_false_symbol() &&
           s != m->get_and_symbol() && s != m->get_or_symbol() &&
           s != m->get_not_symbol() && s != m->get_iff_symbol();
  });
}

int drvk_term_is_boolean_constant(drvk_env env, drvk_term t) {
  return recognise(env, t, [&](TermManager* m, const Symbol* s) {
    return m->is_constant(s) && s->get_output_type() == m->get_bool_type();
  });
}

int drvk_term_is_int_modular_congruence(drvk_env env, drvk_term t,
                                        mpz_t modulus) {
  return guarded(env, -1, [&] {
    QNumber value;
    if (!manager(env)->is_int_modular_congruence(term(t)->get_symbol(), &value))
      return 0;
    // Written only when the answer is 1. The modulus is the numerator of the rational, and mpz_set
    // needs a target that the caller has initialised.
    mpz_set(modulus, value.to_mpq().get_num_mpz_t());
    return 1;
  });
}

int drvk_term_to_number(drvk_env env, drvk_term t, mpq_t value) {
  return quietly(-1, [&] {
    QNumber q;
    // A term that is not a number gives -1, the same as a failure, and leaves `value` untouched.
    // Success is 0 here, not 1 as in the recognisers, and `value` must have been initialised with
    // mpq_init.
    if (!manager(env)->is_number(term(t)->get_symbol(), &q)) return -1;
    mpq_set(value, q.to_mpq().get_mpq_t());
    return 0;
  });
}

}  // extern "C"
