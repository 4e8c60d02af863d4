#pragma once

#include <string>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/utils/exception.h"

namespace drvk {
class Term_;
class DpllSolver;
class TheoryManager;
namespace proof {
class Proof;
}
namespace dpll::proof {
class ClauseHyp;
class BooleanResolutionChain;
}  // namespace dpll::proof
}  // namespace drvk

namespace drvk::itp {

class AtomClassifier;

// Craig interpolants from the SAT engine's resolution proof, for the A
// groups chosen in the atom classifier, by a labelled interpolation system:
// the colouring of the atoms picks McMillan's, the symmetric or the inverse
// McMillan algorithm. Theory lemmas get their partial interpolants from the
// theory manager. One interpolator serves one request at a time.
class Interpolator {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  // Any other value colours every variable BOTTOM.
  enum Algorithm : int { MCMILLAN = 0, SYMMETRIC = 1, MCMILLAN_PRIME = 2 };
  enum Color { BOTTOM = 0, A = 1, B = 2, AB = 3 };

  // `algorithm` colours the atoms until a get_interpolant call sets it.
  Interpolator(DpllSolver* dpll, TheoryManager* tm, AtomClassifier* c,
               Algorithm algorithm = MCMILLAN);
  Interpolator(const Interpolator&) = delete;
  Interpolator& operator=(const Interpolator&) = delete;
  ~Interpolator();

  // A formula over the shared atoms that A implies and B contradicts.
  const Term_* get_interpolant(proof::Proof* root, Algorithm algorithm);

  Color color(int var) const;
  static bool leq(Color x, Color y) { return x == y || x == BOTTOM || y == AB; }
  // The disjunction of the clause's literals coloured at most `c`.
  const Term_* get_projection(const dpll::proof::ClauseHyp* hyp, Color c);
  const Term_* find_in_cache(proof::Proof* p) const;
  void store_in_cache(proof::Proof* p, const Term_* t) { cache_[p] = t; }
  // The partial interpolant of a chain that resolves on AB-mixed interface
  // equalities only.
  const Term_* get_ie_local_interpolant(dpll::proof::BooleanResolutionChain* c);

 private:
  // Whether an atom belongs to A or B: its groups, or, for an atom that no
  // group holds (made by a theory during the search), its symbols.
  bool of_A(int var) const;
  bool of_B(int var) const;
  Color color_mcmillan(int var) const;
  Color color_symmetric(int var) const;
  Color color_mcmillan_prime(int var) const;
  const Term_* theory_interpolant(void* classifier, void* theory_proof);
  void release_held();

  DpllSolver* dpll_;
  TheoryManager* tm_;
  AtomClassifier* classifier_;
  Algorithm algorithm_ = MCMILLAN;
  hsh::HashMap<proof::Proof*, const Term_*> cache_;
  std::vector<proof::Proof*> held_;
};

}  // namespace drvk::itp
