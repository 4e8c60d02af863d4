#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/utils/exception.h"

namespace drvk {

class Term_;
class Symbol;
class Logger;
class TerminationTest;
class FpBvCombination;
class TermManager;

namespace bv {

// A bit literal: 1 true, -1 false, 0 none, v >= 2 the positive literal of
// SAT variable v and -v its negation.
using BvLit = std::int32_t;
inline constexpr BvLit l_true = 1;
inline constexpr BvLit l_false = -1;
inline constexpr BvLit l_undef = 0;

using BvLitList = std::vector<BvLit>;

// "?", "T", "F", or "~" when negative and the variable's index |l| - 2.
std::string to_str(BvLit l);
// The bits from the most significant down: "[ b2, b1, b0 ]"; "[ ]" when
// empty.
std::string to_str(const BvLitList& bits);

// Receives the clauses of a bit-blaster. An encoder empties `lits`,
// appends the literals and calls add_clause, which consumes them. A clause
// may hold l_true (it is satisfied) or l_false (that literal is dropped).
class ClauseSink {
 public:
  virtual ~ClauseSink() = default;
  virtual void set_logger(Logger* l) { (void)l; }
  virtual void set_termination_test(const TerminationTest* t) { (void)t; }
  // The positive literal of a fresh SAT variable (at least 2).
  virtual BvLit new_atom() = 0;
  // The consumer's literal for the atom `t`, when it has one.
  virtual bool get_proxy(const Term_* t, BvLit* out) = 0;
  virtual void add_clause() = 0;
  // A hint that about `n` fresh atoms may follow; it may be ignored.
  virtual void expect_atoms(std::size_t n) { (void)n; }

  void push(BvLit a, BvLit b) {
    lits.push_back(a);
    lits.push_back(b);
  }
  void push(BvLit a, BvLit b, BvLit c) {
    push(a, b);
    lits.push_back(c);
  }
  void push(BvLit a, BvLit b, BvLit c, BvLit d) {
    push(a, b);
    push(c, d);
  }

  std::vector<BvLit> lits;
};

// A bit-blaster: gives terms bits and hands the defining clauses to the
// sink of each call; its cache backtracks in step with the caller.
class WordClausifierInterface {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  virtual ~WordClausifierInterface() = default;
  virtual void set_logger(Logger* l) = 0;
  virtual void set_termination_test(const TerminationTest* t) = 0;
  virtual bool is_cached(const Term_* t) const = 0;
  // Copies the bits of a cached term; false for an uncached one.
  virtual bool get_bits(const Term_* t, BvLitList& out) const = 0;
  // Bits for `t` and its sub-terms; returns bit 0 of `t`.
  virtual BvLit bit_blast(const Term_* t, ClauseSink* sink) = 0;
  virtual void set_bits(const Term_* t, ClauseSink* sink,
                        const BvLitList& bits) = 0;
  // Forgets `t` and every term cached after it; null: back to the last
  // backtrack point.
  virtual void retract_upto(const Term_* t) = 0;
  // Makes `l` equivalent to a = b; false when a = b is false bit by bit.
  virtual bool bit_blast_theory_eq(BvLit l, const Term_* a, const Term_* b,
                                   ClauseSink* sink) = 0;
  virtual void notify_interface_term(const Term_* t, ClauseSink* sink) = 0;
  virtual bool is_terminal(const Term_* t) const = 0;
  virtual void push_backtrack_point() = 0;
  virtual void pop_backtrack_point() = 0;
  virtual void set_fp_combination(FpBvCombination* c) = 0;
  virtual bool get_new_fp_terms(std::vector<const Term_*>& out) = 0;
  // Fresh literals equivalent to the bits of a cached term.
  virtual bool make_bits(const Term_* t, BvLitList& out, ClauseSink* sink) = 0;
  // The values (1 or 0, least significant first) of the bits of a cached
  // term whose value is its bits', never the operator's over its arguments
  // (`has_open_value`), under `value`, which gives a literal's truth (1, 0,
  // or -1 when unassigned, read as 0). False for every other term.
  virtual bool get_open_bit_values(const Term_* t,
                                   const std::function<int(BvLit)>& value,
                                   std::vector<int>& out) const = 0;
};

// Whether the value of `t` is that of its circuit, which its operator over
// literal arguments need not give: a bit-vector division or remainder
// under "theory.bv.div_by_zero_mode" 1, open where the divisor is zero, and
// a conversion from floating point, whose circuit also gives a value out of
// range.
bool has_open_value(TermManager* mgr, int div_by_zero_mode, const Term_* t);

// The division or remainder `s` over `args` when the divisor is the
// literal zero, as "theory.bv.div_by_zero_mode" 0 defines it (the term
// manager's simplifier leaves it unevaluated): (bvudiv x 0) is all ones,
// (bvurem x 0) and (bvsrem x 0) are x, (bvsdiv x 0) is all ones for x >= 0
// and 1 below. Null for any other term, and for a bvsdiv whose dividend
// has no known sign.
const Term_* fold_division_by_zero(TermManager* mgr, const Symbol* s,
                                   const std::vector<const Term_*>& args);

// The term `s` over the values `args`, a division or remainder by zero
// folded under "theory.bv.div_by_zero_mode" 0.
const Term_* make_value_term(TermManager* mgr, int div_by_zero_mode,
                             const Symbol* s,
                             const std::vector<const Term_*>& args);

}  // namespace bv
}  // namespace drvk
