/*
 * Supplies defaults for the theory solver interface, along with literal printing and the basic
 * equality object. Services with no neutral answer throw `error`, some with the atom, terms or
 * solver name in the message, so a derived solver overrides those it means to offer. The logger is
 * created here and stays owned until a caller installs another.
 */
#include "engine/theory/theorysolver.h"

#include <ostream>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/logger.h"

namespace drvk {

std::ostream& operator<<(std::ostream& os, const outtlit& o) {
  if (o.lit.negated()) {
    return os << "(not " << outterm{o.mgr, o.lit.atom()} << ")";
  }
  return os << outterm{o.mgr, o.lit.atom()};
}

// Touches neither `out` nor `proof`, so a caller must test the result before reading either.
bool TheoryEq::explain(std::vector<TheoryLit>& out,
                       dpll::proof::TheoryProof** proof) {
  (void)out;
  (void)proof;
  return false;
}

TheoryEq* TheoryEq::new_copy() const {
  // Ordering by id gives (a, b) and (b, a) the same pair: with ids 7 and 3 the copy holds 3, then
  // 7. The copy is a plain TheoryEq, so a subclass with its own `explain` must override this too,
  // or its copies fall back to returning false.
  if (second->get_id() < first->get_id()) return new TheoryEq(second, first);
  return new TheoryEq(first, second);
}

std::string TheoryEq::to_str() const {
  return "Teq(= " + first->to_str() + " " + second->to_str() + ")";
}

TheorySolver::TheorySolver(TermManager* mgr)
    : mgr(mgr), logger(new Logger()), owns_logger(true) {}

TheorySolver::~TheorySolver() {
  if (owns_logger) delete logger;
}

void TheorySolver::set_logger(Logger* l) {
  // Frees the constructor's logger on the first call; later calls swap the pointer and free
  // nothing, so `l` must outlive its use here.
  if (owns_logger) delete logger;
  owns_logger = false;
  logger = l;
}

void TheorySolver::retract_atom(const Term_* atom) {
  error err("can't retract atom: ");
  err << atom->to_shallow_str();
  throw err;
}

void TheorySolver::get_conflict(std::vector<TheoryLit>& out) {
  (void)out;
  throw error("can't be in conflict");
}

proof::Proof* TheorySolver::get_conflict_proof() {
  throw error("can't produce proofs");
}

bool TheorySolver::get_explanation(TheoryLit lit, bool required,
                                   std::vector<TheoryLit>& out) {
  (void)lit;
  (void)required;
  (void)out;
  throw error("can't explain");
}

proof::Proof* TheorySolver::get_implied_proof(TheoryLit lit) {
  (void)lit;
  throw error("can't produce proofs");
}

LemmaRecord TheorySolver::get_lemma(std::vector<TheoryLit>& out) {
  (void)out;
  throw error("can't generate lemmas");
}

proof::Proof* TheorySolver::get_lemma_proof(void* data) {
  (void)data;
  throw error("can't produce proofs");
}

void TheorySolver::retract_lemma(void* data) {
  (void)data;
  throw error("can't retract lemmas");
}

void TheorySolver::build_abstract_model() {
  throw error("can't build abstract model");
}

lbool TheorySolver::equal_in_model(const Term_* t1, const Term_* t2) {
  error err("can't check equality of ");
  err << t1->to_shallow_str() << " and " << t2->to_shallow_str();
  throw err;
}

bool TheorySolver::is_alien(const Term_* t) {
  (void)t;
  throw error("can't detect alien terms");
}

const Term_* TheorySolver::get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                                  proof::Proof* p) {
  (void)c;
  (void)p;
  error err(get_name());
  err << ": interpolation not supported";
  throw err;
}

std::pair<proof::Proof*, proof::Proof*> TheorySolver::split_mixed_proof(
    itp::TheoryAtomClassifier* c, proof::Proof* p, itp::EqItpMap& map) {
  (void)c;
  (void)p;
  (void)map;
  error err(get_name());
  err << ": proof splitting not supported";
  throw err;
}

}  // namespace drvk
