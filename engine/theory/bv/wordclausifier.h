/*
 * Turns terms over bit-vectors, Booleans and floating-point values into clauses over single-bit
 * literals. The word operators share one pattern: read the children's bits, run them through
 * vector circuits built from the gates, and hand the result to `add_to_cache`, so children must
 * have their bits before a parent is encoded. Bit vectors are stored least significant bit first.
 * Vectors travel as pool handles: a scratch vector returns to the pool when its handle dies, while
 * a result moves into the cache. Backtracking works on the trail, on which `push_backtrack_point`
 * leaves the markers.
 */
#pragma once

#include <cstddef>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/memorypool.h"
#include "engine/terms/symboltag.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/bv/wordpolynomials.h"

namespace drvk {

class TermManager;
class Logger;
class TerminationTest;

namespace bv {

// The word-level bit-blaster: writes the clauses of every operator gate by
// gate, folding constants, and caches the bits of every term it has seen.
// The trail lists the cached terms in order, with null entries as backtrack
// markers.
class WordClausifier : public WordClausifierInterface {
 public:
  using Hook = void (WordClausifier::*)(ClauseSink*, const Term_*);

  WordClausifier(TermManager* mgr, Configuration::Theory::Bv* config);
  ~WordClausifier() override;
  WordClausifier(const WordClausifier&) = delete;
  WordClausifier& operator=(const WordClausifier&) = delete;

  void set_logger(Logger* l) override;
  // Null is accepted: the divider and the multiplier test the pointer before each poll. The object
  // is borrowed and must outlive its use here.
  void set_termination_test(const TerminationTest* t) override { termtest = t; }
  bool is_cached(const Term_* t) const override { return lookup(t) != nullptr; }
  bool get_bits(const Term_* t, BvLitList& out) const override;
  BvLit bit_blast(const Term_* t, ClauseSink* sink) override;
  void set_bits(const Term_* t, ClauseSink* sink,
                const BvLitList& bits) override;
  void retract_upto(const Term_* t) override;
  bool bit_blast_theory_eq(BvLit l, const Term_* a, const Term_* b,
                           ClauseSink* sink) override;
  void notify_interface_term(const Term_* t, ClauseSink* sink) override;
  bool is_terminal(const Term_* t) const override;
  bool get_open_bit_values(const Term_* t,
                           const std::function<int(BvLit)>& value,
                           std::vector<int>& out) const override;
  void push_backtrack_point() override { trail.push_back(nullptr); }
  // Passes the same null that `push_backtrack_point` puts on the trail, so a null entry can never
  // stand for a term.
  void pop_backtrack_point() override { retract_upto(nullptr); }
  void set_fp_combination(FpBvCombination* c) override { fp_comb = c; }
  bool get_new_fp_terms(std::vector<const Term_*>& out) override;
  bool make_bits(const Term_* t, BvLitList& out, ClauseSink* sink) override;

  // Many names are overloaded as a vector circuit and a term operator. The `Hook` type selects the
  // overload that takes a sink and a term.
  void register_hook(SymbolTag::tag tag, Hook h);
  // Null means that the term has no bits yet, which is what `is_cached` tests.
  BvLitList* lookup(const Term_* t) const;
  // A vector borrowed from `lit_pool`, given back by its owner's scope.
  using ListPtr = ObjectPool<BvLitList>::Ptr;
  // Takes the handle by value, so callers must move their vector in and cannot use it afterwards.
  void add_to_cache(const Term_* t, ListPtr bits);
  ListPtr new_BvLitList(const BvLitList& bits);
  // Circuits often pass `l_undef` as the fill for a vector in which they then overwrite each
  // position.
  ListPtr new_BvLitList(std::size_t n, BvLit fill);
  void call_hook(ClauseSink* sink, const Term_* t, SymbolTag::tag tag);
  [[noreturn]] void fail(ClauseSink* sink, const Term_* t);

  // Gates.
  BvLit bit_not(BvLit a) const;
  // The binary gates and `bit_ite` may return an operand, its negation or a constant instead of a
  // new atom, so a caller must not treat the result as a fresh literal.
  BvLit bit_and(ClauseSink* sink, BvLit a, BvLit b);
  BvLit bit_or(ClauseSink* sink, BvLit a, BvLit b);
  BvLit bit_xor(ClauseSink* sink, BvLit a, BvLit b);
  BvLit bit_ite(ClauseSink* sink, BvLit c, BvLit t, BvLit e);
  // `sum` and `carry` are outputs. The inputs are passed by value, so overwriting an output cannot
  // disturb them.
  void full_adder(ClauseSink* sink, BvLit& sum, BvLit& carry, BvLit a, BvLit b,
                  BvLit cin);

  // Vector circuits; a returned vector comes from the pool and goes back to
  // it with its handle.
  void word_and(ClauseSink* sink, BvLitList* out, const BvLitList* x,
                const BvLitList* y);
  // The result has the width of `x`, and `y` must be at least that wide.
  ListPtr word_add(ClauseSink* sink, const BvLitList* x, const BvLitList* y);
  ListPtr word_neg(ClauseSink* sink, const BvLitList* x);
  // Returns a one-element vector. `proxy` is only a suggestion for the output literal, and a
  // caller that needs it must compare it with the result.
  ListPtr word_ult(ClauseSink* sink, const BvLitList* x, const BvLitList* y,
                   BvLit proxy);
  ListPtr word_ule(ClauseSink* sink, const BvLitList* x, const BvLitList* y,
                   BvLit proxy);
  // Unlike the comparators it returns a bare literal, which need not be `proxy` either.
  BvLit word_equal(ClauseSink* sink, const BvLitList* x, const BvLitList* y,
                   BvLit proxy);
  // Resets `q` and `r` before reading the operands, so neither may be the same vector as `x` or
  // `y`.
  void word_udiv_simple(ClauseSink* sink, const BvLitList* x,
                        const BvLitList* y, BvLitList* q, BvLitList* r);
  void word_sdiv_simple(ClauseSink* sink, const BvLitList* x,
                        const BvLitList* y, BvLitList* q, BvLitList* r);
  // Rewrites the bits of `v` in place, for either a quotient or a remainder.
  void word_div_complete_semantics(ClauseSink* sink, const BvLitList* y,
                                   BvLitList* v);
  // The amount `s` is read as unsigned and may have a different width from `x`.
  ListPtr word_sr(ClauseSink* sink, const BvLitList* x, const BvLitList* s,
                  bool arith);
  ListPtr word_sl(ClauseSink* sink, const BvLitList* x, const BvLitList* s);
  // `fp_to_bv` compares the bits of a non-constant rounding mode with codes 0 to 3: nearest even,
  // toward zero, toward plus infinity, toward minus infinity.
  static BvLitList fp_rounding(int mode);
  // Leaves caching to the caller, which lets `fp_to_ubv` ask for one extra bit and drop it first.
  ListPtr fp_to_bv(ClauseSink* sink, const Term_* t, std::size_t w);

  // Leaves and Boolean connectives.
  bool generic_variable(ClauseSink* sink, const Term_* t);
  void word_variable(ClauseSink* sink, const Term_* t);
  void bool_variable(ClauseSink* sink, const Term_* t);
  void fp_variable(ClauseSink* sink, const Term_* t);
  void fp_rounding_variable(ClauseSink* sink, const Term_* t);
  void word_constant(ClauseSink* sink, const Term_* t);
  void bool_true(ClauseSink* sink, const Term_* t);
  void bool_false(ClauseSink* sink, const Term_* t);
  void bool_not(ClauseSink* sink, const Term_* t);
  void bool_and(ClauseSink* sink, const Term_* t);
  void bool_or(ClauseSink* sink, const Term_* t);
  void bool_iff(ClauseSink* sink, const Term_* t);
  void word_equal(ClauseSink* sink, const Term_* t) {
    word_equal_term(sink, t, true);
  }
  // Takes the same path as the term version of `word_equal`, but with `use_proxy` off.
  void word_equal_noproxy(ClauseSink* sink, const Term_* t) {
    word_equal_term(sink, t, false);
  }

  // Word operators.
  void word_not(ClauseSink* sink, const Term_* t);
  void word_and(ClauseSink* sink, const Term_* t);
  void word_or(ClauseSink* sink, const Term_* t);
  void word_xor(ClauseSink* sink, const Term_* t);
  void word_neg(ClauseSink* sink, const Term_* t);
  void word_add(ClauseSink* sink, const Term_* t);
  void word_sub(ClauseSink* sink, const Term_* t);
  void word_mul(ClauseSink* sink, const Term_* t);
  void word_ult(ClauseSink* sink, const Term_* t);
  void word_ule(ClauseSink* sink, const Term_* t);
  void word_slt(ClauseSink* sink, const Term_* t);
  void word_sle(ClauseSink* sink, const Term_* t);
  void word_udiv(ClauseSink* sink, const Term_* t);
  void word_urem(ClauseSink* sink, const Term_* t);
  void word_sdiv(ClauseSink* sink, const Term_* t);
  void word_srem(ClauseSink* sink, const Term_* t);
  void word_lsr(ClauseSink* sink, const Term_* t);
  void word_asr(ClauseSink* sink, const Term_* t);
  void word_lsl(ClauseSink* sink, const Term_* t);
  void word_rol(ClauseSink* sink, const Term_* t);
  void word_ror(ClauseSink* sink, const Term_* t);
  void word_sel(ClauseSink* sink, const Term_* t);
  void word_concat(ClauseSink* sink, const Term_* t);
  void word_zext(ClauseSink* sink, const Term_* t);
  void word_sext(ClauseSink* sink, const Term_* t);
  void fp_as_ieeebv(ClauseSink* sink, const Term_* t);
  void fp_to_sbv(ClauseSink* sink, const Term_* t);
  void fp_to_ubv(ClauseSink* sink, const Term_* t);

  // Counts the null markers as well as the terms.
  std::size_t trail_size() const { return trail.size(); }

 private:
  void word_equal_term(ClauseSink* sink, const Term_* t, bool use_proxy);
  void word_cmp_term(ClauseSink* sink, const Term_* t, bool strict);
  void word_scmp_term(ClauseSink* sink, const Term_* t, bool strict);
  void word_div_term(ClauseSink* sink, const Term_* t, bool is_signed,
                     bool remainder);
  void word_shift_term(ClauseSink* sink, const Term_* t, int kind);
  void word_mul_by_constant(ClauseSink* sink, const Term_* t);
  void word_mul_generic(ClauseSink* sink, const Term_* t);
  void clause(ClauseSink* sink, std::initializer_list<BvLit> ls);
  // Operators dereference the result without a null check, so the child must already have its
  // bits.
  const BvLitList* child_bits(const Term_* t, std::size_t i) const;
  std::size_t width_of(const Term_* t) const;
  // Tested before each log statement, so that term strings are built only when they will be
  // printed.
  bool log_on(int level) const;
  Logger& log(int level) const;

  TermManager* mgr;
  Configuration::Theory::Bv* config;
  Logger* logger;
  bool own_logger;
  const TerminationTest* termtest = nullptr;
  // Holds plain pointers to vectors that were handed over through `add_to_cache`.
  hsh::HashMap<const Term_*, BvLitList*> cache;
  WordPolynomials polys;  // ring terms equal to a cached one share its bits
  std::vector<const Term_*> trail;
  std::vector<Hook> hooks;
  // Recycles literal vectors, because the circuits need many short-lived ones of similar size.
  ObjectPool<BvLitList> lit_pool;
  FpBvCombination* fp_comb = nullptr;
  std::vector<const Term_*> new_fp_terms;
};

}  // namespace bv
}  // namespace drvk
