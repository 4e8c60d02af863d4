#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/la/solver.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/exception.h"
#include "engine/utils/numbers.h"

namespace drvk {
class Symbol;
class Term_;
class TermManager;
class ExternalProof;
class ProofManager;
namespace proof {
class Proof;
}
namespace itp {
class TheoryAtomClassifier;
class EqItpMap;
}  // namespace itp
}  // namespace drvk

namespace drvk::laz {
class LaZTighteningProof;
class LaZEqSubProof;
class LaZInternalBBProof;
class LaZBBLemma;
}  // namespace drvk::laz

namespace drvk::la {

class ItpLinearTermMapper;
struct LinearTerm;
class LaProof;
class LaHyp;
class LaFakeHyp;
class LaComb;
class LaCombImp;
class LaNeq;
class LaEqSplitLemma;

// Interpolants of linear-arithmetic conflicts. The proof is walked bottom
// up; each node gets the A-part of its Farkas combination as a list of
// summaries, equations e read as e >= 0 over LA variables, where a negative
// coefficient of the epsilon variable makes the constraint strict. At the
// root the summaries, over shared variables only, become the interpolant.
class Interpolator {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  // 0: one summary from A; 1: several summaries from A; 2: one negated
  // summary from B.
  using Mode = int;
  // (coefficient, null meaning 1; summary). Neither is owned by the list.
  using CoeffList = std::vector<std::pair<const QNumber*, Equation*>>;
  using VarSet = hsh::HashSet<const Term_*>;

  // None is owned. `solver` is kept for the integer layer.
  Interpolator(TermManager* mgr, Solver* solver, ItpLinearTermMapper* mapper,
               Mode mode, bool use_floor);
  ~Interpolator();
  Interpolator(const Interpolator&) = delete;
  Interpolator& operator=(const Interpolator&) = delete;

  // A formula over the symbols the classifier finds common to A and B,
  // implied by the A hypotheses of `p` and inconsistent with its B ones.
  const Term_* get_interpolant(itp::TheoryAtomClassifier* c, proof::Proof* p);
  // Rewrites a proof that rests on AB-mixed interface equalities into an A
  // and a B part (the second null unless the root disequality was split),
  // recording the splits in `map`. One reference each for the caller.
  std::pair<proof::Proof*, proof::Proof*> split_mixed_proof(
      itp::TheoryAtomClassifier* c, LaProof* p, itp::EqItpMap& map);
  // The printable justification of an LA proof, or null when some node or
  // literal has no printable form.
  ExternalProof* get_external_proof(ProofManager* pm, proof::Proof* p);

  // Debugging aids; the interpolation path calls none of them.
  void debug_dump(LaProof* p);
  void do_debug_dump(LaProof* p, int depth);
  std::string coefflist_to_str(const CoeffList& l) const;
  void debug_dump_interpolation_check(proof::Proof* p, const Term_* itp);

  // --- steps of the walk, public for tests ---
  const Term_* do_get_interpolant(proof::Proof* root);
  Equation* get_as_rhs(int c, int k);
  Equation* get_zero() { return &zero_; }
  bool is_zero_constr(int c) const { return c == zero_constr_; }
  LaHyp* get_zero_proof();
  Equation* get_comb(const QNumber* c1, Equation* e1, const QNumber* c2,
                     Equation* e2);
  const Term_* build_leq_term(const Equation& e, bool as_comparison);
  // Combines the entries pairwise from the back until at most one is left.
  CoeffList combine_from_back(CoeffList w);
  Equation* build_equation(const CoeffList& l);
  void combine_eq_coeff_lists(const CoeffList& l1, const CoeffList& l2,
                              CoeffList& out, const VarSet& b_vars);
  const Term_* build_term_from_eq_list(const CoeffList& l);
  int classify(const Term_* t) const;
  TheoryLit to_lit(int c);
  LinearTerm linear_term(int c);

  // Equation arithmetic on entries sorted by variable, no zeros.
  static void add_equation(Equation& dst, const QNumber& k,
                           const Equation& src);
  static void sub_equation(Equation& dst, const Equation& src);
  static void mult(Equation& e, const QNumber& k);
  static std::string to_str(const Equation& e);

 private:
  // The integer layer's interpolants (tightening variables and floor
  // terms, congruences, branch and bound).
  struct LaZModEqPattern {
    const Term_* term = nullptr;
    const Symbol* symbol = nullptr;
    QNumber coeff_gcd;
    QNumber neg_const;
    QNumber den_lcm;
  };
  using LeqPattern = std::pair<const Term_*, QNumber>;
  // (tightening variable, (coefficient in the root equation, value)).
  using TVarValues = std::vector<std::pair<int, std::pair<QNumber, QNumber>>>;
  static void tighten(Equation& e, const QNumber& k);
  // Premise i of a tightening: its constraint read by the sign of its
  // coefficient, the coefficient's magnitude and the colour of its atom.
  struct TightPremise {
    Equation* rhs;
    QNumber coeff;
    TheoryLit lit;
    int colour;
  };
  TightPremise tight_premise(laz::LaZTighteningProof* t, std::size_t i,
                             int neg, int pos, const char* unknown);
  void handle_tightproof(laz::LaZTighteningProof* t, VarSet& s);
  void handle_tightproof_floor(laz::LaZTighteningProof* t, VarSet& s);
  bool get_laz_next_tvar_values(TVarValues& values);
  const Term_* build_laz_term(Equation* e);
  const Term_* get_interpolant_from_laz_eqproof(laz::LaZEqSubProof* p);
  const Term_* build_laz_mod_eq_term(Equation* s);
  LaZModEqPattern build_laz_mod_eq_pattern(Equation* e);
  LeqPattern build_laz_leq_pattern(Equation* r);
  const Term_* build_laz_tight_subterm(
      const LeqPattern& p, const std::vector<LaZModEqPattern>& patterns,
      const TVarValues& values);
  const Term_* get_interpolant_from_laz_bb_lemma(laz::LaZBBLemma* l);
  const Term_* do_get_laz_bb_interpolant(laz::LaZInternalBBProof* root);
  void map_laz_bb_tlit(int id, const LinearTerm& lt);

  struct SplitData {
    proof::Proof* first = nullptr;
    proof::Proof* second = nullptr;
    Equation* first_sum = nullptr;
    Equation* second_sum = nullptr;
  };

  CoeffList* find_in_cache(proof::Proof* p) const;
  CoeffList* store_in_cache(proof::Proof* p);
  void clear_cache();
  Equation* new_equation();
  const QNumber* new_coeff(const QNumber& q);
  const CoeffList* scaled(const CoeffList& l, const QNumber* k);
  void collect_vars(const Term_* t, VarSet& s);

  void handle_hyp(LaHyp* h, VarSet& s);
  void handle_fakehyp(LaFakeHyp* f, VarSet& s);
  void handle_comb(LaComb* c, VarSet& s);
  void handle_comb_imp(LaCombImp* ci, VarSet& s);
  void handle_neq(LaNeq* n);
  const Term_* get_interpolant_from_split_lemma(LaEqSplitLemma* s);
  const Term_* get_interpolant_from_unit_lemma(TheoryLit l);
  [[noreturn]] void unknown_rule(const char* what, proof::Proof* p) const;

  // Splitting of mixed proofs.
  void clear_split_cache();
  void split_mixed_handle_hyp(LaHyp* h, TheoryLit root_lit, bool split,
                              itp::EqItpMap& map);
  void split_mixed_handle_fakehyp(LaFakeHyp* f, bool split);
  void split_mixed_handle_comb(LaComb* c, bool split);
  void split_mixed_handle_comb_imp(LaCombImp* ci, bool split,
                                   itp::EqItpMap& map);
  std::pair<LaFakeHyp*, LaFakeHyp*> make_fake_hyp(const Term_* a,
                                                  const Term_* b,
                                                  const Term_* t, LaHyp* h,
                                                  const Equation& e_first,
                                                  const Equation& e_second);
  bool make_linear_exprs(const Term_* a, const Term_* b, const LinearTerm& lt,
                         Equation& ea, Equation& eb);
  void do_make_linear_expr(const Term_* t, Equation& e);
  static bool linear_equal(const LinearTerm& l1, const LinearTerm& l2);
  static void add_to_linear(LinearTerm& lt, const Equation& e, bool negate);

  const Term_* lit_term(TheoryLit l) const;

  TermManager* mgr_;
  Solver* solver_;
  ItpLinearTermMapper* mapper_;
  itp::TheoryAtomClassifier* classifier_ = nullptr;
  Mode mode_;
  bool use_floor_;
  hsh::HashMap<proof::Proof*, CoeffList*> proof_cache_;
  int epsilon_var_;
  int zero_constr_;
  Equation zero_;
  std::vector<proof::Proof*> to_process_;
  std::vector<const Term_*> collect_stack_;
  VarSet collect_seen_;
  hsh::HashMap<proof::Proof*, SplitData> split_cache_;
  std::vector<Equation*> owned_equations_;
  std::deque<QNumber> owned_coeffs_;
  std::vector<CoeffList*> owned_lists_;
  LaHyp* zero_proof_ = nullptr;
  unsigned dump_count_ = 1;
  std::map<int, std::pair<QNumber, Equation*>> laz_tvars_;
  std::vector<Equation*> side_conditions_;
  std::map<int, TheoryLit> laz_bb_lits_;
  bool in_bb_ = false;
};

}  // namespace drvk::la
