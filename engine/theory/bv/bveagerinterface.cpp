// The eager bit-vector solver. Atoms go into the main SAT engine through
// the bit-blaster as soon as they are told; the circuit's output is the
// atom's own SAT variable, so the solver never decides anything itself.
//
// Interface equalities deduced by other theories take a Boolean proxy p,
// encoded once as p <-> (a = b) and kept for the life of the solver. On each
// assumed equality p is handed to the SAT engine as an implied literal with
// the other theory's explanation; when p is already false the equality and
// ~p form the conflict. With "theory.bv.delay_propagated_eqs" the
// explanation is given only when conflict analysis asks for it.

#include "engine/theory/bv/bveagerinterface.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/dpll/dpllpreprocessor.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/opt/bvoptsearch.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/bveagermodelevaluator.h"
#include "engine/theory/bv/wordclausifier.h"
#include "engine/theory/iesimplifier.h"
#include "engine/utils/logger.h"
#include "engine/utils/numbers.h"

#if __has_include("engine/theory/bv/aigwordclausifier.h")
#include "engine/theory/bv/aigwordclausifier.h"
// Set only if the header is found at compile time. Without it make_word_clausifier falls back to
// the word-level bit-blaster for every mode.
#define DRVK_HAS_AIG_CLAUSIFIER 1
#endif

namespace drvk::bv {

// The caller owns the result; EagerBVSolverInterface deletes it in its destructor.
WordClausifierInterface* make_word_clausifier(
    TermManager* mgr, Configuration::Theory::Bv* config) {
#ifdef DRVK_HAS_AIG_CLAUSIFIER
  if (config->bit_blast_mode != 0)
    return new AigWordClausifier(mgr, config, false);
#endif
  return new WordClausifier(mgr, config);
}

void set_objective_preferences(const opt::OptSearch* s,
                               const Configuration::Theory::Bv& config,
                               const WordClausifierInterface& bb,
                               DpllSolver& dpll) {
  // Also covers a null search, for which the cast gives null as well.
  const auto* search = dynamic_cast<const opt::BvOptSearch*>(s);
  if (search == nullptr) return;
  if (!config.opt_polarity && !config.opt_branch_preference) return;
  const opt::BvObjective* obj = search->get_objective();
  BvLitList bits;
  if (!bb.get_bits(obj->cost_term, bits) || bits.empty()) return;
  const QNumber& ref = obj->extreme_bits;
  // Runs from the top bit down, as the order of the add_preferred_for_branching calls has to be
  // most significant first. For four bits, i takes the values 3, 2, 1, 0.
  for (std::size_t i = bits.size(); i-- > 0;) {
    const BvLit b = bits[i];
    // Constant bits have no SAT variable to steer.
    if (b == l_true || b == l_false || b == l_undef) continue;
    const int var = std::abs(b) - 2;
    // The bits steer the search: SAT-level elimination must not take them
    // out of it.
    dpll.set_frozen(var, true);
    if (DpllPreprocessor* pre = dpll.get_preprocessor())
      pre->mark_reappearing(var);
    if (config.opt_polarity) {
      // Bit i of the reference belongs to bit i of the term: for reference 5 over four bits,
      // positions 2 and 0 get l_True, positions 3 and 1 get l_False.
      const lbool value = BVNumber::test_bit(ref, i) ? l_True : l_False;
      dpll.set_polarity(var, value);
      dpll.set_phase(var, value);
    }
    if (config.opt_branch_preference) dpll.add_preferred_for_branching(var);
  }
}

// Does nothing if the bit-blaster reports no such term; otherwise it throws, naming just the first
// one.
void refuse_unlinked_fp_terms(WordClausifierInterface& bb, TermManager* mgr) {
  std::vector<const Term_*> fp_terms;
  if (!bb.get_new_fp_terms(fp_terms)) return;
  std::ostringstream out;
  out << "unsupported: " << outterm{mgr, fp_terms.front()};
  throw WordClausifierInterface::error(out.str());
}

namespace eager {

EagerBVSolverInterface::EagerBVSolverInterface(
    Configuration::Theory::Bv* config, TermManager* mgr, DpllSolver* dpll)
    : TheorySolver(mgr),
      config_(config),
      dpll_(dpll),
      bb_(nullptr),
      sink_(dpll),
      relay_(mgr, dpll, ".bvteq", true) {
  bb_ = make_word_clausifier(mgr, config);
}

EagerBVSolverInterface::~EagerBVSolverInterface() { delete bb_; }

// The links back to the enclosing configuration may be null, for a theory configuration that
// stands alone; proofs then count as off.
bool EagerBVSolverInterface::proofs_on() const {
  return config_->theory != nullptr && config_->theory->config != nullptr &&
         config_->theory->config->proof_generation;
}

// Has to be asked before log(), which dereferences the logger without a test of its own.
bool EagerBVSolverInterface::log_on(int level) const {
  return logger != nullptr && level <= logger->get_verbosity() &&
         logger->section_enabled("BV");
}

Logger& EagerBVSolverInterface::log(int level) const {
  return (*logger)("BV") << loglevel(level) << "BV:Interface - ";
}

void EagerBVSolverInterface::set_logger(Logger* l) {
  TheorySolver::set_logger(l);
  bb_->set_logger(l);
}

void EagerBVSolverInterface::set_termination_test(const TerminationTest* t) {
  bb_->set_termination_test(t);
}

// Looking at the left side is enough for an equality, since both sides have the same sort.
bool EagerBVSolverInterface::should_handle(const Term_* atom) const {
  switch (mgr->get_tag(atom->get_symbol())) {
    case SymbolTag::EQ:
      return mgr->is_bv_type(atom->get_child(0)->get_type());
    case SymbolTag::BV_ULT:
    case SymbolTag::BV_SLT:
    case SymbolTag::BV_ULE:
    case SymbolTag::BV_SLE:
      return true;
    default:
      return false;
  }
}

// ---- Atoms ----

TellResult EagerBVSolverInterface::tell_atom(const Term_* atom) {
  if (!should_handle(atom)) {
    if (log_on(4))
      log(4) << "don't have to handle this!: " << atom->get_type()->to_str()
             << endlog;
    return {};
  }
  if (proofs_on())
    throw Exception("eager bv solver does not support proof generation", true);
  // Recorded before the cache test, so that notify_interface_term can tie interface mode to this
  // atom even if its circuit already exists.
  last_told_ = atom;
  // An atom with a circuit needs no new clauses.
  if (bb_->is_cached(atom)) return {true, true};
  // The circuit's clauses are attached as one run.
  dpll_->begin_attach_run();
  BvLit l;
  try {
    l = bb_->bit_blast(atom, &sink_);
  } catch (...) {
    // Blasting may throw halfway; the run is closed first so that the engine is not left inside
    // it, then the error goes on to the caller.
    dpll_->end_attach_run();
    throw;
  }
  dpll_->end_attach_run();
  refuse_unlinked_fp_terms(*bb_, mgr);
  // An output that folds to a constant leaves the atom's truth fixed, and the SAT engine learns it
  // as a unit lemma. For an atom that simplifies to false, the lemma is its negation.
  if (l == l_true) lemmas_.push_back(TheoryLit(atom, false));
  if (l == l_false) lemmas_.push_back(TheoryLit(atom, true));
  return {true, true};
}

// Undoes the atom's circuits. If interface mode began while this was the last atom told, the mode
// ends with it, and assume goes back to ignoring equalities.
void EagerBVSolverInterface::retract_atom(const Term_* atom) {
  bb_->retract_upto(atom);
  last_told_ = nullptr;
  if (interface_marker_ == atom) {
    interface_marker_ = nullptr;
    interface_ = false;
  }
}

void EagerBVSolverInterface::notify_interface_term(const Term_* t) {
  if (!mgr->is_bv_type(t->get_type())) return;
  bb_->notify_interface_term(t, &sink_);
  // Only the first interface term sets the marker. After telling p and then q, a notification ties
  // the mode to q, and later notifications do not move it.
  if (!interface_) {
    interface_ = true;
    interface_marker_ = last_told_;
  }
}

// Tells whether a term's top symbol belongs to some other theory. An equality is alien as soon as
// one of its sides is.
bool EagerBVSolverInterface::is_alien(const Term_* t) {
  const SymbolTag::tag tag = mgr->get_tag(t->get_symbol());
  // A range test over the tag enumeration: it depends on the bit-vector operators lying together
  // between BV_CONCAT and BV_SEXT.
  if (tag >= SymbolTag::BV_CONCAT && tag <= SymbolTag::BV_SEXT) return false;
  switch (tag) {
    case SymbolTag::FP_TO_SBV:
    case SymbolTag::FP_TO_UBV:
    case SymbolTag::FP_AS_IEEEBV:
    case SymbolTag::INT_TO_BV:
      return false;
    case SymbolTag::EQ:
      return is_alien(t->get_child(0)) || is_alien(t->get_child(1));
    default:
      break;
  }
  const Symbol* s = t->get_symbol();
  if (!mgr->is_bv_type(t->get_type())) return true;
  // Constants, term-level ites and numerals of bit-vector sort are this solver's own. Anything
  // else that gets this far, such as an array read giving a bit-vector, is alien.
  return !(mgr->is_constant(s) || mgr->is_term_ite(s) || mgr->is_number(s));
}

void EagerBVSolverInterface::cancel_until(int level) {
  // The relay's pending state is dropped only when the level really goes down; cancel_until(3) at
  // level 3 leaves it alone.
  if (level_ > level) relay_.cancel();
  level_ = level;
}

void EagerBVSolverInterface::push_backtrack_point() {
  bb_->push_backtrack_point();
}

void EagerBVSolverInterface::pop_backtrack_point() {
  bb_->pop_backtrack_point();
}

// ---- Theory equalities ----

bool EagerBVSolverInterface::receives_eqs_of(const Type* t) const {
  return mgr->is_bv_type(t);
}

bool EagerBVSolverInterface::assume(TheoryEq* eq) {
  const Term_* a = eq->first;
  const Term_* b = eq->second;
  // Equalities matter only once interface terms exist. The qualified call fixes the test to this
  // class's version, even in a subclass that overrides receives_eqs_of.
  if (!interface_ || !EagerBVSolverInterface::receives_eqs_of(a->get_type()))
    return true;
  // A conflict that the relay already holds comes first, so that the new equality does not disturb
  // it.
  if (!check(false)) return false;
  // The plain equality is built to see whether it simplifies to a constant. If it does not, the
  // interface form is used, so that the proxy belongs to that form.
  const Term_* direct = mgr->make_equal(a, b);
  const Term_* e =
      direct == mgr->get_true_term() || direct == mgr->get_false_term()
          ? direct
          : make_interface_equality(mgr, a, b);
  // Nothing has to be relayed for an equality that is true by construction. Its interface form may
  // still be an open atom elsewhere, though, so that atom is asserted as a unit lemma.
  if (e == mgr->get_true_term()) {
    const Term_* ie = make_interface_equality(mgr, a, b);
    if (ie != mgr->get_true_term()) lemmas_.push_back(TheoryLit(ie, false));
    return true;
  }
  // An equality that is false by construction is itself the conflict; the relay keeps it for
  // get_conflict.
  if (e == mgr->get_false_term()) {
    relay_.refuse(*eq);
    return false;
  }
  bool encoded = false;
  const Term_* p = relay_.proxy_of(e, &encoded);
  // Runs once per proxy. The variable is frozen before its clauses go in, because later calls use
  // it again and elimination must not remove it. It is then taken out of branching: its value
  // comes from the bits of a and b or from the relay.
  if (!encoded) {
    BvLit l = l_undef;
    sink_.get_proxy(p, &l);
    const int var = std::abs(l) - 2;
    dpll_->set_frozen(var, true);
    if (!bb_->bit_blast_theory_eq(l, a, b, &sink_)) {
      relay_.refuse(*eq);
      return false;
    }
    dpll_->set_decision_var(var, false);
  }
  // The proxy is passed on as a positive literal. The relay's outcome is not returned here; it
  // shows in the next check(), with which the following assume also begins.
  relay_.relay(*eq, TheoryLit(p, false));
  return true;
}

bool EagerBVSolverInterface::check(bool approx) {
  (void)approx;
  return relay_.check();
}

TheoryLit EagerBVSolverInterface::get_next_implied() {
  return relay_.get_next_implied();
}

bool EagerBVSolverInterface::get_explanation(TheoryLit lit, bool required,
                                             std::vector<TheoryLit>& out) {
  // The configuration flag travels with each request, so the relay itself decides whether an
  // explanation may still be put off.
  return relay_.get_explanation(lit, required, config_->delay_propagated_eqs,
                                out);
}

void EagerBVSolverInterface::get_conflict(std::vector<TheoryLit>& out) {
  relay_.get_conflict(out);
}

// ---- Lemmas ----

LemmaRecord EagerBVSolverInterface::get_lemma(std::vector<TheoryLit>& out) {
  // Precondition: has_lemmas() is true, as front() on an empty deque is undefined. Lemmas leave in
  // the order in which they were found, and each is a single literal.
  const TheoryLit l = lemmas_.front();
  lemmas_.pop_front();
  out.assign(1, l);
  LemmaRecord r;
  r.data = const_cast<Term_*>(l.atom());
  r.flags = lemma_keep;
  return r;
}

proof::Proof* EagerBVSolverInterface::get_lemma_proof(void* data) {
  (void)data;
  throw Exception("EagerBVSolverInterface does not support proof generation",
                  true);
}

// ---- Models ----

void EagerBVSolverInterface::build_model() { dpll_->build_model(); }

// Must run before a scan by equal_in_model whenever the assignment has changed; the cached values
// would otherwise describe the previous one.
void EagerBVSolverInterface::build_abstract_model() {
  scan_roots_.clear();
  scan_values_.clear();
  if (dpll_->get_preprocessor() != nullptr) dpll_->build_model();
}

const Term_* EagerBVSolverInterface::get_model_value(const Term_* t) {
  // The evaluator is made afresh for each call. Only while values are held does it get `held_`,
  // through which successive calls share what was computed.
  EagerBVModelEvaluator ev(mgr, bb_, &sink_, config_->div_by_zero_mode,
                           holding_ ? &held_ : nullptr);
  return ev(t, true, true, false);
}

void EagerBVSolverInterface::hold_model_values(bool on) {
  holding_ = on;
  // Cleared on switching either way, so that values from an earlier model never reach a new
  // holding period.
  held_.clear();
}

lbool EagerBVSolverInterface::equal_in_model(const Term_* a, const Term_* b) {
  // The evaluator reads only bit-vector terms here.
  if (!mgr->is_bv_type(a->get_type()) || !mgr->is_bv_type(b->get_type()))
    return l_Undef;
  const Term_* va = scan_value(a);
  const Term_* vb = scan_value(b);
  if (va == nullptr || vb == nullptr) return l_Undef;
  // Compares pointers, which works because the term manager shares equal terms, so equal numerals
  // are one object. A term without a value leaves the answer open instead of counting as
  // different.
  return va == vb ? l_True : l_False;
}

// A value depends only on the term and the assignment, which stays fixed
// through a scan; reading a term again would only find the value terms
// made the first time.
const Term_* EagerBVSolverInterface::scan_value(const Term_* t) {
  auto it = scan_roots_.find(t);
  // A null result is kept as well, so a term without a value is not evaluated again during the
  // scan.
  if (it != scan_roots_.end()) return it->second;
  EagerBVModelEvaluator ev(mgr, bb_, &sink_, config_->div_by_zero_mode,
                           &scan_values_);
  const Term_* v = ev(t, true, false, false);
  scan_roots_[t] = v;
  return v;
}

// Gives the highest decision level among the term's assigned bits. With bits set at levels 2 and 5
// and one unassigned, the hint is 5. Constant and unassigned bits do not count, so a fully
// constant term gives 0, while -1 means that the term has no bits at all.
std::int32_t EagerBVSolverInterface::get_model_value_hint(const Term_* t) {
  if (!mgr->is_bv_type(t->get_type())) return -1;
  BvLitList bits;
  if (!bb_->get_bits(t, bits)) return -1;
  std::int32_t level = 0;
  for (BvLit b : bits) {
    if (b == l_true || b == l_false || b == l_undef) continue;
    const int var = std::abs(b) - 2;
    if (dpll_->is_unassigned(var)) continue;
    level = std::max(level, static_cast<std::int32_t>(dpll_->level_of(var)));
  }
  return level;
}

bool EagerBVSolverInterface::optimization_set(opt::OptSearch* s) {
  // Preferences only steer the search; true is returned even if the search or its term was not
  // suitable.
  set_objective_preferences(s, *config_, *bb_, *dpll_);
  return true;
}

// ---- The floating-point link ----

void EagerBVSolverInterface::set_fp_bv_combination(FpBvCombination* c) {
  bb_->set_fp_combination(c);
}

void EagerBVSolverInterface::fp_bv_comb_notify_tell(const Term_* t) {
  bb_->notify_interface_term(t, &sink_);
}

bool EagerBVSolverInterface::fp_bv_comb_get_bits(const Term_* t,
                                                 std::vector<BvLit>& out) {
  // Emptied first, so the caller gets this term's bits alone. Unlike the get_bits call in
  // get_model_value_hint, make_bits receives the sink and can therefore add clauses.
  out.clear();
  return bb_->make_bits(t, out, &sink_);
}

}  // namespace eager
}  // namespace drvk::bv
