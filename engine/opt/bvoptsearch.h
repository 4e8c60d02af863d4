#pragma once

#include <cstdint>

#include "engine/opt/laoptsearch.h"
#include "engine/utils/numbers.h"

namespace drvk::opt {

// A bit-vector objective: its bits are read as an unsigned or, with
// `is_signed`, a two's-complement integer of `width` bits. The sentinels lie
// one step outside the representable range; `extreme_bits` is the bit
// pattern of the best value the goal can reach.
class BvObjective : public Objective {
 public:
  BvObjective(Goal goal, const Term_* term, const Term_* cost_term,
              bool is_signed, std::uint64_t width,
              const QNumber& lower_sentinel, const QNumber& upper_sentinel,
              const QNumber& extreme_bits)
      : Objective(goal, term, cost_term),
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

// The search of a bit-vector objective, as the bit-vector solvers see it;
// they recognise it by its dynamic type and never own it.
class BvOptSearch : public OptSearch {
 public:
  // The objective; never null for a search attached to the solvers.
  virtual const BvObjective* get_bv_objective() const = 0;
  const Term_* get_objective() const override {
    return get_bv_objective()->term;
  }
};

}  // namespace drvk::opt
