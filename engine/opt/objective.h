#pragma once

#include <cstdint>

#include "engine/utils/ieeefloat.h"
#include "engine/utils/numbers.h"

namespace drvk {
class Term_;
}

namespace drvk::opt {

// What one search optimises, as the search factory decided it: the goal,
// the term the caller asked for, the cost term whose model value is the
// objective's value (the term itself when it is an uninterpreted constant,
// else the cost constant) and the constraint asserted with the objective
// (the caller's constraint and the equation between cost constant and
// term). The terms belong to the term manager; the record owns nothing and
// never changes.
class Objective {
 public:
  enum Goal : std::int32_t { minimize = 0, maximize = 1 };

  Objective(Goal g, const Term_* term, const Term_* cost_term,
            const Term_* constraint)
      : goal(g), term(term), cost_term(cost_term), constraint(constraint) {}
  virtual ~Objective() = default;

  bool is_minimize() const { return goal == minimize; }

  Goal goal;
  const Term_* term;
  const Term_* cost_term;
  const Term_* constraint;
};

// An objective over integer or real terms.
class LaObjective : public Objective {
 public:
  using Objective::Objective;
};

// An objective over bit-vector terms: its bits read as an unsigned or, with
// `is_signed`, a two's-complement integer of `width` bits. The sentinels lie
// one step outside the representable range; `extreme_bits` is the bit
// pattern of the best value the goal can reach.
class BvObjective : public Objective {
 public:
  BvObjective(Goal g, const Term_* term, const Term_* cost_term,
              const Term_* constraint, bool is_signed, std::uint64_t width,
              const QNumber& lower_sentinel, const QNumber& upper_sentinel,
              const QNumber& extreme_bits)
      : Objective(g, term, cost_term, constraint),
        is_signed(is_signed),
        width(width),
        lower_sentinel(lower_sentinel),
        upper_sentinel(upper_sentinel),
        extreme_bits(extreme_bits) {}

  bool is_signed;
  std::uint64_t width;
  QNumber lower_sentinel;
  QNumber upper_sentinel;
  QNumber extreme_bits;
};

// An objective over floating-point terms of one format. The infinities are
// those of the format; `extreme_bits` is the bit pattern of the finite value
// next to the infinity on the goal's side.
class FpObjective : public Objective {
 public:
  FpObjective(Goal g, const Term_* term, const Term_* cost_term,
              const Term_* constraint, const IEEEFloat::format& format,
              const QNumber& extreme_bits)
      : Objective(g, term, cost_term, constraint),
        format(format),
        minus_infinity(format, IEEEFloat::ROUND_EVEN),
        plus_infinity(format, IEEEFloat::ROUND_EVEN),
        extreme_bits(extreme_bits) {
    minus_infinity.self_inf(true);
    plus_infinity.self_inf(false);
  }

  IEEEFloat::format format;
  IEEEFloat minus_infinity;
  IEEEFloat plus_infinity;
  QNumber extreme_bits;
};

}  // namespace drvk::opt
