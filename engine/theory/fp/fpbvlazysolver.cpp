// The lazy floating-point solver. Told atoms wait until the next complete
// check (or backtrack point), are then encoded into the private manager and
// told to the private bit-vector solver, their side conditions as formulas
// that always hold. Each complete check assumes the current literals from
// scratch on one private level; a private conflict maps back to the
// assumed floating-point literals, with interface equalities replaced by
// their explanations.

#include "engine/theory/fp/fpbvlazysolver.h"

#include <cassert>
#include <sstream>
#include <string>

#include "engine/dpll/dpllproof.h"
#include "engine/proofs/proofmanager.h"
#include "engine/terms/term.h"
#include "engine/theory/fp/fpbvlazyinterpolator.h"
#include "engine/theory/fp/fpicinterpolator.h"
#include "engine/theory/fp/fpterms.h"
#include "engine/theory/iesimplifier.h"
#include "engine/theory/theoryeqpropagator.h"
#include "engine/utils/logger.h"
#include "engine/utils/numbers.h"

namespace drvk::fp {

// The encoder reads terms of mgr and writes terms of tm_, the manager bv_ also works on.
// Connectives are switched on because encode joins the side conditions with make_and and tells the
// conjunction as one formula.
FpBvLazySolver::FpBvLazySolver(Configuration::Theory::Fp* config,
                               TermManager* mgr)
    : TheorySolver(mgr),
      config_(config),
      enc_(mgr, &tm_, config),
      bv_(new bv::lazy::LazyBVSolverInterface(&config->bv, &tm_)) {
  bv_->set_handle_boolean_connectives(true);
}

// Deleting bv_ in the body matters: tm_, whose terms it uses, is a member and is destroyed only
// after the body has run.
FpBvLazySolver::~FpBvLazySolver() {
  if (conflict_eq_ != nullptr) conflict_eq_->destroy();
  for (TheoryEq* q : eq_copies_) q->destroy();
  if (conflict_proof_ != nullptr) conflict_proof_->release();
  delete interpolator_;
  delete bv_;
}

const Term_* FpBvLazySolver::get_theory_interpolant(
    itp::TheoryAtomClassifier* c, proof::Proof* p) {
  // Built on first use, so the interpolation mode in force at that moment stays for the solver's
  // lifetime.
  if (interpolator_ == nullptr) {
    const int m = config_->interpolation_mode;
    interpolator_ = new FpLazyBvInterpolator(
        mgr, FpIntervalInterpolator::inlines_equalities(m),
        FpIntervalInterpolator::algorithm_of(m));
  }
  return interpolator_->get_interpolant(c, static_cast<FpBvProof*>(p));
}

bool FpBvLazySolver::proofs_on() const {
  return config_->theory != nullptr && config_->theory->config != nullptr &&
         config_->theory->config->proof_generation;
}

bool FpBvLazySolver::log_on(int level) const {
  return logger != nullptr && level <= logger->get_verbosity() &&
         logger->section_enabled("FP");
}

// Dereferences logger without a test, so callers ask log_on first.
Logger& FpBvLazySolver::log(int level) const {
  return (*logger)("FP") << loglevel(level) << "FP:BV - ";
}

void FpBvLazySolver::set_logger(Logger* l) {
  TheorySolver::set_logger(l);
  bv_->set_logger(l, "FP");
}

void FpBvLazySolver::set_termination_test(const TerminationTest* t) {
  TheorySolver::set_termination_test(t);
  bv_->set_termination_test(t);
}

bool FpBvLazySolver::is_alien(const Term_* t) { return fp::is_alien(mgr, t); }

// ---- Atoms and assumptions ----

TellResult FpBvLazySolver::tell_atom(const Term_* atom) {
  if (log_on(4)) log(4) << "tell_atom: " << atom->to_shallow_str() << endlog;
  if (!should_handle(mgr, atom)) {
    if (log_on(4))
      log(4) << "don't have to handle this!: " << atom->get_type()->to_str()
             << endlog;
    return {};
  }
  // Remembered so that notify_interface_term can name the atom during which interface handling
  // began. Nothing is encoded yet, and an unsupported atom therefore fails later, in tell_pending.
  last_told_ = atom;
  pending_.push_back(atom);
  return {true, true};
}

const Term_* FpBvLazySolver::encode(const Term_* t) {
  const Term_* e = enc_.get_bv_encoding(t, &side_);
  std::vector<const Term_*> shared;
  if (enc_.get_new_bv_terms(shared)) {
    // Without the link a bit-vector term under a conversion would be a free
    // word here.
    std::ostringstream out;
    out << "unsupported: " << outterm{mgr, shared.front()};
    throw error(out.str());
  }
  // Null tells the callers that there is no side formula to retract later.
  if (side_.empty()) return nullptr;
  const Term_* f = tm_.get_true_term();
  for (const Term_* s : side_) f = tm_.make_and(f, s);
  bv_->tell_unlabeled_atom(f);
  (void)e;
  return f;
}

// An atom whose telling fails, for whatever reason, waits again with its
// encoding forgotten: left cached, the next check would skip it and the
// atom would stand for nothing.
void FpBvLazySolver::tell_pending() {
  while (!pending_.empty()) {
    const Term_* t = pending_.front();
    // Taken off before the work and put back at the front on failure, so the queue keeps its order
    // and a later call starts again with the same atom.
    pending_.pop_front();
    // An atom told twice, or an equality assumed again after backtracking, already has its
    // encoding and is not told again.
    if (enc_.get_cached(t) != nullptr) continue;
    const Term_* side = nullptr;
    try {
      side = encode(t);
      const Term_* e = enc_.get_cached(t);
      bv_->tell_atom(e);
      atoms_[e] = {t, side};
    } catch (...) {
      // side is still null when encode itself threw, and then only the encoder's cache has to be
      // undone.
      if (side != nullptr) bv_->retract_atom(side);
      enc_.retract_upto(t);
      pending_.push_front(t);
      throw;
    }
  }
}

void FpBvLazySolver::retract_atom(const Term_* atom) {
  if (log_on(4)) log(4) << "retract_atom: " << atom->to_shallow_str() << endlog;
  const Term_* e = enc_.get_cached(atom);
  // An encoded atom has left the queue: its formula and side conditions are withdrawn from the
  // private solver before the encoder forgets the terms that name them.
  if (e != nullptr) {
    auto it = atoms_.find(e);
    if (it != atoms_.end()) {
      if (it->second.second != nullptr) bv_->retract_atom(it->second.second);
      bv_->retract_atom(e);
      atoms_.erase(e);
    }
    last_told_ = nullptr;
    // Interface handling lasts as long as the atom during which it was switched on.
    if (owner_ == atom) {
      interface_ = false;
      owner_ = nullptr;
    }
    enc_.retract_upto(atom);
  }
  // Drops the atom and whatever was queued after it. With a, b, c waiting, retracting b removes c
  // and b and leaves a; if the atom is not waiting, the whole queue goes.
  while (!pending_.empty()) {
    const Term_* t = pending_.back();
    pending_.pop_back();
    if (t == atom) break;
  }
}

bool FpBvLazySolver::assume(TheoryLit lit) {
  // Only recorded, so this cannot fail; a contradiction shows up at the next complete check.
  assumed_.push_back(lit);
  return true;
}

void FpBvLazySolver::new_decision_level() {
  // Each level stores the sizes both lists had when it was opened, which is all cancel_until needs
  // to cut them back.
  marks_.push_back(assumed_.size());
  eq_marks_.push_back(eq_copies_.size());
}

void FpBvLazySolver::drop_equalities_above(std::size_t n) {
  while (eq_copies_.size() > n) {
    TheoryEq* q = eq_copies_.back();
    eq_copies_.pop_back();
    // The key is rebuilt from the two sides just as assume built it, and the map entry goes before
    // the copy it points to is destroyed.
    const Term_* e = make_interface_equality(mgr, q->first, q->second);
    auto it = eq_lits_.find(TheoryLit(e, false));
    if (it != eq_lits_.end() && it->second == q)
      eq_lits_.erase(TheoryLit(e, false));
    q->destroy();
  }
}

void FpBvLazySolver::cancel_until(int level) {
  const auto k = static_cast<std::size_t>(level);
  // marks_[k] is the number of literals assumed before level k+1 opened. With marks 2 and 5,
  // cancelling to 1 keeps five literals and one mark, and cancelling to 0 keeps two. The private
  // solver needs no call here, since check leaves it at level 0.
  if (marks_.size() <= k) return;
  assumed_.resize(marks_[k]);
  marks_.resize(k);
  drop_equalities_above(eq_marks_[k]);
  eq_marks_.resize(k);
}

void FpBvLazySolver::push_backtrack_point() {
  // Waiting atoms were told before this point, so they must reach the private solver before its
  // own point is set; otherwise popping it could take them away while the encoder still has them
  // cached.
  tell_pending();
  bv_->push_backtrack_point();
}

// Other sorts too while `assume` logs them.
bool FpBvLazySolver::receives_eqs_of(const Type* t) const {
  return mgr->is_fp_type(t) || t == mgr->get_fprounding_type() || log_on(4);
}

bool FpBvLazySolver::assume(TheoryEq* eq) {
  const Term_* a = eq->first;
  const Term_* b = eq->second;
  // Until a floating-point interface term has been announced, equalities are accepted and ignored.
  if (!interface_) return true;
  if (!mgr->is_fp_type(a->get_type()) &&
      a->get_type() != mgr->get_fprounding_type()) {
    if (log_on(4)) log(4) << "not my problem .." << endlog;
    return true;
  }
  if (log_on(4))
    log(4) << "Asserting theory eq: " << a->get_id() << " = " << b->get_id()
           << endlog;
  const Term_* e = make_interface_equality(mgr, a, b);
  if (e == mgr->get_true_term()) return true;
  // The two sides can never be equal, so there is nothing to encode. The copy is kept as the
  // conflict: check fails while it is set, and get_conflict explains and clears it.
  if (e == mgr->get_false_term()) {
    if (conflict_eq_ != nullptr) conflict_eq_->destroy();
    conflict_eq_ = eq->new_copy();
    return false;
  }
  // The equality is queued like a told atom and assumed as a positive literal. The owned copy lets
  // get_conflict replace that literal by its explanation and lives until its level is cancelled.
  pending_.push_back(e);
  const TheoryLit l(e, false);
  assumed_.push_back(l);
  TheoryEq* copy = eq->new_copy();
  eq_copies_.push_back(copy);
  eq_lits_[l] = copy;
  return true;
}

bool FpBvLazySolver::check(bool approx) {
  if (log_on(4))
    log(4) << "Checking theory, approximation:" << (approx ? "true" : "false")
           << endlog;
  if (conflict_eq_ != nullptr) return false;
  if (approx) return true;
  ++calls_;
  // Atoms are told before the private level opens, so cancelling that level removes the
  // assumptions but not the atoms.
  tell_pending();
  bv_->new_decision_level();
  by_private_.clear();
  for (TheoryLit l : assumed_) {
    const Term_* e = enc_.get_cached(l.atom());
    assert(e != nullptr);
    const TheoryLit p(e, l.negated());
    // Two atoms may share an encoding; the later literal then takes the entry, and as both are
    // assumed, either can stand for the private one.
    by_private_[p] = l;
    if (!bv_->assume(p)) {
      bv_->cancel_until(0);
      return false;
    }
  }
  const bool ok = bv_->check(false);
  // The level is closed on success and failure alike, so the next check starts with no
  // assumptions. by_private_ stays filled, because get_conflict reads it afterwards.
  bv_->cancel_until(0);
  return ok;
}

void FpBvLazySolver::get_conflict(std::vector<TheoryLit>& out) {
  if (conflict_proof_ != nullptr) conflict_proof_->release();
  conflict_proof_ = nullptr;
  const bool proofs = proofs_on();
  out.clear();
  // A conflict found while assuming an equality never reached the private solver, so its
  // explanation is the whole conflict.
  if (conflict_eq_ != nullptr) {
    dpll::proof::TheoryProof* p = nullptr;
    conflict_eq_->explain(out, proofs ? &p : nullptr);
    conflict_eq_->destroy();
    conflict_eq_ = nullptr;
    if (proofs) conflict_proof_ = p;
    return;
  }
  buffer_.clear();
  bv_->get_conflict(buffer_);
  FpBvProof* leaf = proofs ? new FpBvProof() : nullptr;
  conflict_proof_ = leaf;
  proof::TheoryCombinationChain* chain = nullptr;
  std::vector<TheoryLit> why;
  for (TheoryLit b : buffer_) {
    auto it = by_private_.find(b);
    assert(it != by_private_.end());
    const TheoryLit l = it->second;
    // The leaf keeps the literal as assumed, even an interface equality; only out receives the
    // explanation in its place.
    if (leaf != nullptr) leaf->lits.push_back(l);
    auto q = eq_lits_.find(l);
    why.clear();
    dpll::proof::TheoryProof* p = nullptr;
    // Ordinary literals, and equalities that explain declines, go into the conflict unchanged.
    if (q == eq_lits_.end() ||
        !q->second->explain(why, proofs ? &p : nullptr)) {
      out.push_back(l);
      continue;
    }
    out.insert(out.end(), why.begin(), why.end());
    if (proofs) {
      // The chain is made at the first explained equality and takes the leaf's place as the
      // conflict proof. If p and x = y clash and x = y follows from q and r, out holds p, q, r,
      // the leaf holds p and x = y, and the chain gets one link.
      if (chain == nullptr) {
        chain = new proof::TheoryCombinationChain(
            new dpll::proof::TheoryProof(this, leaf));
        conflict_proof_ = chain;
      }
      chain->add_to_chain(q->second->new_copy(), p);
    }
  }
}

proof::Proof* FpBvLazySolver::get_conflict_proof() {
  proof::Proof* p = conflict_proof_;
  // The caller now holds the proof and must release it; a second call returns null.
  conflict_proof_ = nullptr;
  return p;
}

ExternalProof* FpBvLazySolver::get_external_proof(ProofManager* pm,
                                                  proof::Proof* p) {
  // Only a plain leaf is translated here; a combination chain gives null.
  auto* fp = dynamic_cast<FpBvProof*>(p);
  if (fp == nullptr) return nullptr;
  if (ExternalProof* e = pm->find_in_cache(p)) return e;
  std::vector<ExternalProof*> children;
  for (TheoryLit l : fp->lits)
    children.push_back(
        pm->get_term_proof(l.negated() ? mgr->make_not(l.atom()) : l.atom()));
  ExternalProof* e =
      pm->new_ExternalProof("fp-conflict", children.size(), children.data());
  pm->store_in_cache(p, e);
  return e;
}

std::pair<proof::Proof*, proof::Proof*> FpBvLazySolver::split_mixed_proof(
    itp::TheoryAtomClassifier* c, proof::Proof* p, itp::EqItpMap& map) {
  (void)c;
  (void)p;
  (void)map;
  throw error("FpBvLazySolver::split_mixed_proof unimplemented");
}

// ---- Interface terms and models ----

void FpBvLazySolver::notify_interface_term(const Term_* t) {
  const Type* ty = t->get_type();
  const bool fp = mgr->is_fp_type(ty);
  // A term met inside an atom already has its encoding. Otherwise only floating-point terms are
  // encoded now, and other sorts are passed over.
  if (enc_.get_cached(t) != nullptr) {
    bv_->notify_interface_term(enc_.get_cached(t));
  } else if (fp) {
    encode(t);
    bv_->notify_interface_term(enc_.get_cached(t));
  }
  if (fp && !interface_) {
    interface_ = true;
    // With no atom told yet the owner is null, and no retraction switches interface handling off.
    owner_ = last_told_;
  }
}

const Term_* FpBvLazySolver::get_model_value(const Term_* t) {
  std::uint64_t e = 0, m = 0;
  const Term_* enc = enc_.get_cached(t);
  // An encoding without bits of its own is folded over its leaves' values.
  const SimplifierScope fold = folder_.scope();
  if (mgr->is_fp_type(t->get_type(), &e, &m)) {
    if (mgr->is_number(t->get_symbol())) return t;
    if (enc == nullptr) return nullptr;
    const Term_* v = bv_->get_model_value(enc);
    QNumber bits;
    // The private value is a bit-vector number of tm_, so it is rebuilt as a floating-point number
    // of the main manager. A missing or non-numeric value gives null.
    if (v == nullptr || !tm_.is_number(v->get_symbol(), &bits)) return nullptr;
    return mgr->make_fp_bits_number(bits, e, m);
  }
  if (t->get_type() == mgr->get_fprounding_type() && enc != nullptr) {
    const Term_* v = bv_->get_model_value(enc);
    for (int k = 0; k < 4 && v != nullptr; ++k)
      if (enc_.rounding_word(k) == v) {
        // The order must follow the encoder's codes, as the index of the matching word picks the
        // mode: word 2 gives rounding towards plus infinity.
        const Term_* rms[4] = {
            mgr->make_fprounding_even(), mgr->make_fprounding_zero(),
            mgr->make_fprounding_plus_inf(), mgr->make_fprounding_minus_inf()};
        return rms[k];
      }
  }
  return nullptr;
}

lbool FpBvLazySolver::equal_in_model(const Term_* a, const Term_* b) {
  const Term_* ea = enc_.get_cached(a);
  const Term_* eb = enc_.get_cached(b);
  if (ea == nullptr || eb == nullptr) return l_Undef;
  const SimplifierScope fold = folder_.scope();
  const Term_* va = bv_->get_model_value(ea);
  const Term_* vb = bv_->get_model_value(eb);
  if (va == nullptr || vb == nullptr) return l_Undef;
  // Compares the words, not the numeric values, so plus and minus zero count as different.
  return va == vb ? l_True : l_False;
}

TheorySolver::Stats FpBvLazySolver::get_stats() const {
  Stats out{{"fpbv calls", std::to_string(calls_)}};
  for (auto& s : bv_->get_stats())
    out.emplace_back("fpbv " + s.first, s.second);
  return out;
}

// ---- The link, refused ----

void FpBvLazySolver::set_fp_bv_combination(FpBvCombination* c) {
  (void)c;
  // Thrown for any argument, null included; encode likewise refuses terms that would need bits
  // from the main bit-vector solver.
  throw Exception("Lazy FPBV solver doesn't support FP<->BV combination", true);
}

void FpBvLazySolver::fp_bv_comb_notify_tell(const Term_* t) {
  (void)t;
  throw Exception("unsupported", true);
}

bool FpBvLazySolver::fp_bv_comb_get_bits(const Term_* t,
                                         std::vector<bv::BvLit>& out) {
  (void)t;
  (void)out;
  throw Exception("unsupported", true);
}

}  // namespace drvk::fp
