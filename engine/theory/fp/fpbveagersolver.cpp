// The eager floating-point solver. Atoms are encoded into bit-vector
// circuits of a private term manager and bit-blasted into the main SAT
// engine; the solver decides nothing itself. Interface equalities follow
// the protocol of the eager bit-vector solver: a frozen proxy tied to the
// bit-level equality, implied with the other theory's explanation.

#include "engine/theory/fp/fpbveagersolver.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/dpll/dpllsolver.h"
#include "engine/opt/fpoptsearch.h"
#include "engine/terms/term.h"
#include "engine/theory/bv/bveagerinterface.h"
#include "engine/theory/bv/bveagermodelevaluator.h"
#include "engine/theory/fp/fpbvcombination.h"
#include "engine/theory/fp/fpterms.h"
#include "engine/theory/iesimplifier.h"
#include "engine/utils/logger.h"
#include "engine/utils/numbers.h"

namespace drvk::fp {

using bv::BvLit;

// The encoder makes its rounding-mode words in `tm_` during construction and the clausifier works
// on the same manager, so `tm_` must stay declared before both.
FpBvEagerSolver::FpBvEagerSolver(Configuration::Theory::Fp* config,
                                 TermManager* mgr, DpllSolver* dpll)
    : TheorySolver(mgr),
      config_(config),
      dpll_(dpll),
      sink_(dpll),
      enc_(mgr, &tm_, config),
      bb_(bv::make_word_clausifier(&tm_, &config->bv)),
      relay_(mgr, dpll, ".fpteq", false) {
  sink_.enable_proxy(false);
  unit(bb_->bit_blast(tm_.get_true_term(), &sink_));
}

FpBvEagerSolver::~FpBvEagerSolver() { delete bb_; }

bool FpBvEagerSolver::log_on(int level) const {
  return logger != nullptr && level <= logger->get_verbosity() &&
         logger->section_enabled("FP");
}

Logger& FpBvEagerSolver::log(int level) const {
  return (*logger)("FP") << loglevel(level) << "FP:BV - ";
}

void FpBvEagerSolver::set_logger(Logger* l) {
  TheorySolver::set_logger(l);
  bb_->set_logger(l);
}

void FpBvEagerSolver::set_termination_test(const TerminationTest* t) {
  bb_->set_termination_test(t);
}

void FpBvEagerSolver::unit(BvLit l) {
  sink_.lits.clear();
  sink_.lits.push_back(l);
  sink_.add_clause();
}

// Each bit-vector subterm met by the encoder stands as a fresh constant of the private manager.
// The link obtains its literals, and these are bound to that constant, so that both solvers speak
// of the same bits. Without a link such a term cannot be given a meaning, hence the error.
void FpBvEagerSolver::share_new_bv_terms() {
  std::vector<const Term_*> fresh;
  if (!enc_.get_new_bv_terms(fresh)) return;
  for (const Term_* u : fresh) {
    if (comb_ == nullptr) {
      std::ostringstream out;
      out << "unsupported: " << outterm{mgr, u};
      throw error(out.str());
    }
    comb_->tell_term(u);
    bv::BvLitList bits;
    comb_->get_bits(u, bits);
    bb_->set_bits(enc_.get_cached(u), &sink_, bits);
  }
}

// The order matters: shared bits are bound before anything that mentions them is blasted. Side
// conditions, such as the single NaN pattern of a fresh value, are then asserted as unit clauses,
// unless the blaster already holds them.
const Term_* FpBvEagerSolver::ensure_encoded(const Term_* t) {
  const Term_* e = enc_.get_bv_encoding(t, &side_);
  share_new_bv_terms();
  for (const Term_* s : side_)
    if (!bb_->is_cached(s)) unit(bb_->bit_blast(s, &sink_));
  return e;
}

// ---- Atoms ----

TellResult FpBvEagerSolver::tell_atom(const Term_* atom) {
  if (!should_handle(mgr, atom)) {
    if (log_on(4))
      log(4) << "don't have to handle this!: " << atom->get_type()->to_str()
             << endlog;
    return {};
  }
  if (config_->theory != nullptr && config_->theory->config != nullptr &&
      config_->theory->config->proof_generation)
    throw Exception("eager fp solver does not support proof generation", true);
  // Lets `notify_interface_term` tie the interface flag to the atom being told, so that retracting
  // this atom clears the flag again.
  last_told_ = atom;
  int var = -1;
  dpll_->make_proxy(atom, &var);
  // A literal is the SAT variable plus 2, negated by its sign: variable 5 gives 7 and -7. The
  // offset also keeps variable 0 distinct from its negation.
  const BvLit l = var + 2;
  const BvLit b = bb_->bit_blast(ensure_encoded(atom), &sink_);
  sink_.lits.clear();
  // Together the clauses (l or not b) and (not l or b) make the atom's variable equivalent to the
  // formula's bit.
  sink_.push(l, -b);
  sink_.add_clause();
  sink_.push(-l, b);
  sink_.add_clause();
  return {true, true};
}

void FpBvEagerSolver::retract_atom(const Term_* atom) {
  if (log_on(4)) log(4) << "retract_atom: " << atom->to_shallow_str() << endlog;
  const Term_* e = enc_.get_cached(atom);
  if (e == nullptr) return;
  // The blaster goes first: it is undone up to the encoding `e`, which has to be looked up before
  // the encoder drops its cache entry.
  bb_->retract_upto(e);
  last_told_ = nullptr;
  if (interface_marker_ == atom) {
    interface_ = false;
    interface_marker_ = nullptr;
  }
  enc_.retract_upto(atom);
}

void FpBvEagerSolver::cancel_until(int level) {
  // The relay's cancel takes no level, so it is called only when a level is really given up; a
  // call with the current level leaves it alone.
  if (level_ > level) relay_.cancel();
  level_ = level;
}

void FpBvEagerSolver::push_backtrack_point() {
  bb_->push_backtrack_point();
  if (comb_ != nullptr) comb_->push_backtrack_point();
}

void FpBvEagerSolver::pop_backtrack_point() {
  // Undone in the reverse order of the push.
  if (comb_ != nullptr) comb_->pop_backtrack_point();
  bb_->pop_backtrack_point();
}

bool FpBvEagerSolver::is_alien(const Term_* t) { return fp::is_alien(mgr, t); }

void FpBvEagerSolver::notify_interface_term(const Term_* t) {
  const Type* ty = t->get_type();
  // Shared bit-vector terms arrive through the link instead.
  if (!mgr->is_fp_type(ty) && ty != mgr->get_fprounding_type()) return;
  bb_->notify_interface_term(ensure_encoded(t), &sink_);
  // Only the first interface term sets the marker; later ones leave it on the earlier atom. Until
  // the flag is set, `assume` accepts equalities without looking at them.
  if (!interface_) {
    interface_ = true;
    interface_marker_ = last_told_;
  }
}

// ---- The bit-vector link ----

void FpBvEagerSolver::fp_bv_comb_notify_tell(const Term_* t) {
  // Encoding here fills the cache that `fp_bv_comb_get_bits` reads; the link makes the two calls
  // in this order.
  bb_->notify_interface_term(ensure_encoded(t), &sink_);
}

bool FpBvEagerSolver::fp_bv_comb_get_bits(const Term_* t,
                                          std::vector<BvLit>& out) {
  const Term_* e = enc_.get_cached(t);
  return e != nullptr && bb_->make_bits(e, out, &sink_);
}

// ---- Objectives ----

bool FpBvEagerSolver::optimization_set(opt::OptSearch* s) {
  const auto* search = dynamic_cast<const opt::FpOptSearch*>(s);
  // A search for another kind of objective needs nothing from this solver.
  if (search == nullptr) return true;
  if (!config_->opt_polarity && !config_->opt_branch_preference) return true;
  const opt::FpObjective* obj = search->get_objective();
  // The bits the atoms use: the SAT engine calls this before every theory
  // check, and the link's copies would add variables each time.
  const Term_* e = enc_.get_cached(obj->cost_term);
  bv::BvLitList bits;
  if (e == nullptr || !bb_->get_bits(e, bits)) return true;
  // Safe bits only: the sign bit, the one bit whose best value does not
  // depend on the others. Fixed phases of the other bits pull the engine
  // towards the extreme even when the feasible values have the other sign.
  const std::size_t first =
      config_->opt_safe_bits_only && !bits.empty() ? bits.size() - 1 : 0;
  // Walks down from the top bit. With 32 bits and only safe bits wanted, `first` is 31 and the
  // loop visits bit 31 alone; with no bits it does not run.
  for (std::size_t i = bits.size(); i-- > first;) {
    const BvLit b = bits[i];
    // Constant or undefined bits have no SAT variable to steer.
    if (b == bv::l_true || b == bv::l_false || b == bv::l_undef) continue;
    const int var = std::abs(b) - 2;
    if (config_->opt_polarity) {
      // A negative literal inverts the wish: if the extreme has a 1 here and `b` is -7, variable 5
      // should be false.
      const bool one = BVNumber::test_bit(obj->extreme_bits, i) != (b < 0);
      dpll_->set_polarity(var, one ? l_True : l_False);
      dpll_->set_phase(var, one ? l_True : l_False);
    }
    // This runs before every check, so a variable already in the list is not added again.
    const std::vector<int>& preferred = dpll_->get_preferred_for_branching();
    if (config_->opt_branch_preference &&
        std::find(preferred.begin(), preferred.end(), var) == preferred.end())
      dpll_->add_preferred_for_branching(var);
  }
  return true;
}

// ---- Theory equalities ----

// Other sorts too while `assume` logs them.
bool FpBvEagerSolver::receives_eqs_of(const Type* t) const {
  return mgr->is_fp_type(t) || t == mgr->get_fprounding_type() || log_on(4);
}

bool FpBvEagerSolver::assume(TheoryEq* eq) {
  const Term_* a = eq->first;
  const Term_* b = eq->second;
  if (!interface_) return true;
  if (!mgr->is_fp_type(a->get_type()) &&
      a->get_type() != mgr->get_fprounding_type()) {
    if (log_on(4)) log(4) << "not my problem .." << endlog;
    return true;
  }
  // A conflict already held by the relay is reported before a new equality is taken.
  if (!check(false)) return false;
  if (log_on(4))
    log(4) << "Asserting theory eq: " << a->get_id() << " = " << b->get_id()
           << endlog;
  // The equality may simplify to a constant: true needs no work, and false is a conflict that the
  // relay records with `eq` as its cause.
  const Term_* e = make_interface_equality(mgr, a, b);
  if (e == mgr->get_true_term()) return true;
  if (e == mgr->get_false_term()) {
    relay_.refuse(*eq);
    return false;
  }
  bool encoded = false;
  const Term_* p = relay_.proxy_of(e, &encoded);
  if (!encoded) {
    int var = -1;
    dpll_->make_proxy(p, &var);
    // Kept by the SAT-level preprocessor: the proxy is implied later.
    dpll_->set_frozen(var, true);
    const Term_* x = ensure_encoded(e);
    // Encoding can expose a contradiction that simplification of the source terms did not.
    if (x == tm_.get_false_term()) {
      relay_.refuse(*eq);
      return false;
    }
    const BvLit l = var + 2, bit = bb_->bit_blast(x, &sink_);
    sink_.lits.clear();
    sink_.push(l, -bit);
    sink_.add_clause();
    sink_.push(-l, bit);
    sink_.add_clause();
    // The search does not branch on the proxy; it gets its value by propagation or from the relay.
    dpll_->set_decision_var(var, false);
  }
  // The proxy is implied positively, with `eq` kept as the reason to explain it by.
  relay_.relay(*eq, TheoryLit(p, false));
  return true;
}

bool FpBvEagerSolver::check(bool approx) {
  (void)approx;
  return relay_.check();
}

TheoryLit FpBvEagerSolver::get_next_implied() {
  return relay_.get_next_implied();
}

bool FpBvEagerSolver::get_explanation(TheoryLit lit, bool required,
                                      std::vector<TheoryLit>& out) {
  return relay_.get_explanation(lit, required, config_->bv.delay_propagated_eqs,
                                out);
}

void FpBvEagerSolver::get_conflict(std::vector<TheoryLit>& out) {
  relay_.get_conflict(out);
}

// ---- Models ----

void FpBvEagerSolver::build_model() { dpll_->build_model(); }

const Term_* FpBvEagerSolver::encoded_value(
    const Term_* t, bool from_model,
    hsh::HashMap<const Term_*, const Term_*>* held) {
  const Term_* e = enc_.get_cached(t);
  if (e == nullptr) return nullptr;
  // Named so that the scope lasts through the evaluation; a temporary would end at once.
  const SimplifierScope fold = folder_.scope();
  bv::eager::EagerBVModelEvaluator ev(&tm_, bb_, &sink_,
                                      config_->bv.div_by_zero_mode, held);
  const Term_* v = ev(e, true, from_model, false);
  // A result that did not fold to a numeral counts as no value.
  return v != nullptr && tm_.is_number(v->get_symbol()) ? v : nullptr;
}

const Term_* FpBvEagerSolver::get_model_value(const Term_* t) {
  std::uint64_t e = 0, m = 0;
  if (mgr->is_fp_type(t->get_type(), &e, &m)) {
    const Term_* v = encoded_value(t, true);
    QNumber bits;
    if (v == nullptr || !tm_.is_number(v->get_symbol(), &bits)) return nullptr;
    return mgr->make_fp_bits_number(bits, e, m);
  }
  if (t->get_type() == mgr->get_fprounding_type()) {
    const Term_* v = encoded_value(t, true);
    // The order must match the encoder's codes, since `k` indexes both this table and the
    // encoder's rounding words.
    const Term_* rms[4] = {
        mgr->make_fprounding_even(), mgr->make_fprounding_zero(),
        mgr->make_fprounding_plus_inf(), mgr->make_fprounding_minus_inf()};
    for (int k = 0; k < 4 && v != nullptr; ++k)
      if (enc_.rounding_word(k) == v) return rms[k];
  }
  return nullptr;
}

void FpBvEagerSolver::build_abstract_model() {
  // The kept values belong to one assignment, so a new scan must start without them.
  scan_roots_.clear();
  scan_values_.clear();
}

const Term_* FpBvEagerSolver::scan_value(const Term_* t) {
  auto it = scan_roots_.find(t);
  if (it != scan_roots_.end()) return it->second;
  const Term_* v = encoded_value(t, false, &scan_values_);
  // A null result is kept too, so a term without a value is not evaluated again in the same scan.
  scan_roots_[t] = v;
  return v;
}

// Values, not bits: an encoding that the and-inverter-graph blaster did not
// clausify has no bits of its own.
lbool FpBvEagerSolver::equal_in_model(const Term_* a, const Term_* b) {
  const Term_* va = scan_value(a);
  const Term_* vb = scan_value(b);
  if (va == nullptr || vb == nullptr) return l_Undef;
  // Equal numerals of the private manager are one term, so comparing pointers is enough. The words
  // of +0 and -0 differ, as plain equality requires.
  return va == vb ? l_True : l_False;
}

}  // namespace drvk::fp
