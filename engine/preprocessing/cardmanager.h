#pragma once

#include <cstdint>
#include <vector>

#include "engine/terms/term.h"

namespace drvk {

class TermManager;

// Batcher's odd-even merge sort over Boolean terms: a comparator outputs
// (or x y) and (and x y), so output k holds when at least k + 1 inputs do.
class CardManager {
 public:
  CardManager(TermManager* mgr, const std::vector<const Term_*>* literals,
              bool negate)
      : mgr_(mgr), literals_(literals), negate_(negate) {}

  // Holds exactly when at most k of the literals hold.
  const Term_* make_atmost(std::uint64_t k);
  void make_sorting(TermManager* mgr, const std::vector<const Term_*>& inputs,
                    std::vector<const Term_*>& outputs);
  void make_merge(TermManager* mgr, const std::vector<const Term_*>* a,
                  const std::vector<const Term_*>* b,
                  std::vector<const Term_*>& out);

 private:
  TermManager* mgr_;
  const std::vector<const Term_*>* literals_;
  bool negate_;
};

}  // namespace drvk
