#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/exception.h"
#include "engine/utils/logger.h"

namespace drvk {
class Term_;
class TermManager;
class StdTermSimplifier;
namespace proof {
class Proof;
}
namespace dpll::proof {
class ClauseHyp;
}
namespace itp {
class AtomClassifier;
class TheoryAtomClassifier;
class EqItpMap;
}  // namespace itp

namespace bv::lazy {

class AtomMap;
class BvProof;
class BvLiaEncoder;

// The literals of a conflict sorted into side A and side B: common atoms go
// to B; an atom on neither side raises "Bad classification for lit ...".
void partition_conflict(TermManager* mgr, itp::TheoryAtomClassifier* c,
                        const BvProof* p, std::vector<TheoryLit>& a_lits,
                        std::vector<TheoryLit>& b_lits, Logger* logger);

// Interpolates at bit level: the conflict is bit-blasted afresh into a
// private SAT engine that records a refutation, the leaves first (their bits
// are the only variables A and B share), then A's literals, then, after the
// bit-blaster forgot A's circuits, B's; McMillan's system over the
// refutation gives one-bit terms over leaf bits, simplified per top-level
// conjunct through an and-inverter graph.
class BitInterpolator {
 public:
  BitInterpolator(TermManager* mgr, const AtomMap* atoms,
                  bool proof_simplification);
  void set_logger(Logger* l) { logger_ = l; }

  // A Boolean interpolant of the conflict.
  const Term_* get_interpolant(itp::TheoryAtomClassifier* c, BvProof* p);
  const Term_* get_bit_interpolant(proof::Proof* root);
  const Term_* make_global(const dpll::proof::ClauseHyp* h);
  void extract_toplevel_conjuncts(const Term_* t,
                                  std::vector<const Term_*>& out);
  const Term_* find_in_cache(proof::Proof* p) const;

 private:
  TermManager* mgr_;
  const AtomMap* atoms_;
  itp::AtomClassifier* classifier_ = nullptr;
  bool proof_simplification_;
  hsh::HashMap<int, std::pair<const Term_*, std::uint64_t>> bit_map_;
  hsh::HashMap<proof::Proof*, const Term_*> cache_;
  Logger* logger_ = nullptr;
  hsh::HashSet<const Term_*> seen_;
  std::vector<const Term_*> stack_;
};

// Hands the conflict's two sides to the engine's equality-substitution
// interpolator; null when inlining equalities closes neither side.
class EqSubstInterpolator {
 public:
  explicit EqSubstInterpolator(TermManager* mgr) : mgr_(mgr) {}
  void set_logger(Logger* l) { logger_ = l; }
  const Term_* get_interpolant(itp::TheoryAtomClassifier* c, BvProof* p);
  void partition(const BvProof* p, std::vector<TheoryLit>& a_lits,
                 std::vector<TheoryLit>& b_lits);

 private:
  TermManager* mgr_;
  Logger* logger_ = nullptr;
  itp::TheoryAtomClassifier* classifier_ = nullptr;
};

// Interpolates through linear integer arithmetic: both sides are encoded
// into integers in a private term manager, common compound terms linked
// through shared ".shared" variables, refuted and interpolated by a private
// integer solver, and the integer interpolant is translated back and kept
// only when bit-blasting proves it an interpolant. Gives up (null) when the
// encoding is satisfiable, a limit is hit, the integer interpolation is not
// available, or the translation fails the check.
class LiaInterpolator {
 public:
  explicit LiaInterpolator(TermManager* mgr) : mgr_(mgr) {}
  LiaInterpolator(const LiaInterpolator&) = delete;
  LiaInterpolator& operator=(const LiaInterpolator&) = delete;
  ~LiaInterpolator();
  void set_logger(Logger* l) { logger_ = l; }

  void init(itp::TheoryAtomClassifier* c, BvProof* p);
  const Term_* get_interpolant(bool with_deferred);
  void encode_into_lia(const Term_* a, const Term_* b);
  const Term_* make_bv_interpolant(const Term_* i);
  bool check_bv_interpolant(const Term_* i);
  std::uint64_t get_width(const Term_* t) const;

 private:
  void reset();

  TermManager* mgr_;
  Logger* logger_ = nullptr;
  itp::TheoryAtomClassifier* classifier_ = nullptr;
  TermManager* int_mgr_ = nullptr;
  StdTermSimplifier* simplifier_ = nullptr;
  BvLiaEncoder* encoder_ = nullptr;
  const Term_* main_A_ = nullptr;
  const Term_* main_B_ = nullptr;
  const Term_* deferred_A_ = nullptr;
  const Term_* deferred_B_ = nullptr;
  const Term_* trivial_ = nullptr;
  const Term_* A_ = nullptr;
  const Term_* B_ = nullptr;
};

// The theory interpolant of a conflict of the lazy bit-vector solver: tries
// its methods in the order of its mode, the first term wins.
//   0: equality substitution, LIA encoding, bit-level
//   1: LIA encoding, equality substitution, bit-level
//   2: equality substitution, bit-level
//   3: LIA encoding, bit-level
//   4 (and above): bit-level
class Interpolator {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };
  using Mode = std::uint32_t;

  // The mode for a value of "theory.bv.interpolation_mode".
  static Mode mode_of_option(int value);

  Interpolator(TermManager* mgr, const AtomMap* atoms, Mode mode,
               bool proof_simplification);
  Interpolator(const Interpolator&) = delete;
  Interpolator& operator=(const Interpolator&) = delete;
  ~Interpolator();

  void set_logger(Logger* l);
  Mode get_mode() const { return mode_; }
  bool has_lia() const { return lia_ != nullptr; }
  bool has_eq_subst() const { return eq_subst_ != nullptr; }

  const Term_* get_interpolant(itp::TheoryAtomClassifier* c, BvProof* p);
  // A new conflict with every AB-mixed equality of `m` replaced by its two
  // halves; the second proof is always null.
  std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier* c, BvProof* p, itp::EqItpMap& m);

  // Debug output, called by hand: "itp_query.N.smt" (an SMT-LIB 2 script
  // asking for the interpolant of the conflict), and "a_implies_itp.N.smt"
  // with "b_and_itp.N.smt", both unsat exactly when `itp` interpolates it.
  void dump_interpolation_problem(itp::TheoryAtomClassifier* c, BvProof* p);
  void dump_interpolation_check(itp::TheoryAtomClassifier* c, BvProof* p,
                                const Term_* itp);

 private:
  TermManager* mgr_;
  BitInterpolator* bit_;
  LiaInterpolator* lia_ = nullptr;
  EqSubstInterpolator* eq_subst_ = nullptr;
  Logger own_logger_;
  Logger* logger_ = nullptr;
  Mode mode_;
};

}  // namespace bv::lazy
}  // namespace drvk
