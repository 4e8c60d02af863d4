// Interpolation of the lazy bit-vector solver's conflicts.
//
// The front tries up to three methods in the order of its mode. Equality
// substitution is cheap and closes conflicts that inlining equalities
// decides. The integer method encodes both sides into linear integer
// arithmetic, where a private solver refutes and interpolates them; its
// answer is translated back and checked by bit-blasting, so a wrong
// translation costs only the fallback. The bit-level method always answers:
// McMillan's system over a private refutation, made expressible over the
// conflict's own terms by bit-blasting every leaf first (outside both
// groups) and forgetting A's circuits before B's literals are blasted, so
// the only variables the sides share are leaf bits.

#include "engine/theory/bv/bvinterpolator.h"

#include <fstream>
#include <sstream>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllproof.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/interpolator.h"
#include "engine/proofs/tclassifier.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/bvbitinterpolator.h"
#include "engine/theory/bv/bveqsubstinterpolator.h"
#include "engine/theory/bv/bvlazyinterface.h"
#include "engine/theory/bv/bvliainterpolator.h"
#include "engine/theory/iesimplifier.h"

namespace drvk::bv::lazy {

using TAC = itp::TheoryAtomClassifier;

bool itp_log_on(Logger* l, int level) {
  return l != nullptr && level <= l->get_verbosity() &&
         l->section_enabled("BV");
}

Interpolator::error bad_classification(TermManager* mgr, TheoryLit l,
                                       TAC::status s) {
  std::ostringstream text;
  text << "Bad classification for lit " << outtlit{mgr, l} << ": "
       << TAC::to_str(s);
  return Interpolator::error(text.str());
}

const Term_* literal_term(TermManager* mgr, TheoryLit l) {
  return l.negated() ? mgr->make_not(l.atom()) : l.atom();
}

void partition_conflict(TermManager* mgr, TAC* c, const BvProof* p,
                        std::vector<TheoryLit>& a_lits,
                        std::vector<TheoryLit>& b_lits, Logger* logger) {
  for (TheoryLit l : p->conflict) {
    const TAC::status s = c->classify_atom(l.atom());
    if (TAC::is_B_colorable(s)) {
      b_lits.push_back(l);
      if (itp_log_on(logger, 4))
        (*logger)("BV") << loglevel(4) << " B" << endlog;
    } else if (TAC::is_A_colorable(s)) {
      a_lits.push_back(l);
      if (itp_log_on(logger, 4))
        (*logger)("BV") << loglevel(4) << " A" << endlog;
    } else {
      throw bad_classification(mgr, l, s);
    }
  }
}

Interpolator::Mode Interpolator::mode_of_option(int value) {
  switch (value) {
    case 1:
      return 3;
    case 2:
      return 4;
    case 3:
      return 1;
    case 4:
      return 2;
    default:
      return 0;
  }
}

Interpolator::Interpolator(TermManager* mgr, const AtomMap* atoms, Mode mode,
                           bool proof_simplification)
    : mgr_(mgr),
      bit_(new BitInterpolator(mgr, atoms, proof_simplification)),
      mode_(mode) {
  if (mode == 0 || mode == 1 || mode == 3) lia_ = new LiaInterpolator(mgr);
  if (mode == 0 || mode == 1 || mode == 2)
    eq_subst_ = new EqSubstInterpolator(mgr);
  set_logger(&own_logger_);
}

Interpolator::~Interpolator() {
  delete eq_subst_;
  delete lia_;
  delete bit_;
}

void Interpolator::set_logger(Logger* l) {
  logger_ = l;
  bit_->set_logger(l);
  if (lia_ != nullptr) lia_->set_logger(l);
  if (eq_subst_ != nullptr) eq_subst_->set_logger(l);
}

const Term_* Interpolator::get_interpolant(TAC* c, BvProof* p) {
  auto eq = [&]() { return eq_subst_->get_interpolant(c, p); };
  auto lia = [&]() -> const Term_* {
    lia_->init(c, p);
    return lia_->get_interpolant(false);
  };
  const Term_* I = nullptr;
  switch (mode_) {
    case 0:
      if ((I = eq()) == nullptr) I = lia();
      break;
    case 1:
      if ((I = lia()) == nullptr) I = eq();
      break;
    case 2:
      I = eq();
      break;
    case 3:
      I = lia();
      break;
    default:
      break;
  }
  return I != nullptr ? I : bit_->get_interpolant(c, p);
}

std::pair<proof::Proof*, proof::Proof*> Interpolator::split_mixed_proof(
    TAC* c, BvProof* p, itp::EqItpMap& m) {
  std::vector<TheoryLit> lits;
  for (TheoryLit l : p->conflict) {
    if (const itp::EqItpInfo* r = m.find(l.atom())) {
      if (l.negated()) throw error("can't handle negated AB-mixed equality");
      lits.emplace_back(make_interface_equality(mgr_, r->a, r->common), false);
      lits.emplace_back(make_interface_equality(mgr_, r->b, r->common), false);
      continue;
    }
    const TAC::status s = c->classify(l.atom(), false);
    if (!TAC::is_A_colorable(s) && !TAC::is_B_colorable(s))
      throw error("splitting of AB-mixed terms not supported");
    lits.push_back(l);
  }
  return {new BvProof(std::move(lits)), nullptr};
}

namespace {

// Splits the conflict's literal terms into A and B as the dumps need them.
void split_terms(TermManager* mgr, TAC* c, const BvProof* p,
                 std::vector<const Term_*>& A, std::vector<const Term_*>& B) {
  for (TheoryLit l : p->conflict) {
    const TAC::status s = c->classify_atom(l.atom());
    if (TAC::is_B_colorable(s))
      B.push_back(literal_term(mgr, l));
    else if (TAC::is_A_colorable(s))
      A.push_back(literal_term(mgr, l));
    else
      throw bad_classification(mgr, l, s);
  }
}

const Term_* conjunction(TermManager* mgr,
                         const std::vector<const Term_*>& ts) {
  const Term_* f = mgr->get_true_term();
  for (const Term_* t : ts) f = mgr->make_and(f, t);
  return f;
}

}  // namespace

void Interpolator::dump_interpolation_problem(TAC* c, BvProof* p) {
  std::vector<const Term_*> A, B;
  split_terms(mgr_, c, p, A, B);
  std::vector<const Term_*> all;
  for (TheoryLit l : p->conflict) all.push_back(literal_term(mgr_, l));
  static int counter = 0;
  ++counter;
  std::ofstream out("itp_query." + std::to_string(counter) + ".smt",
                    std::ios::trunc);
  std::ostringstream text;
  {
    SmtLib2TermPrinter printer(mgr_, nullptr);
    printer.print_formula(text, conjunction(mgr_, all));
  }
  std::istringstream lines(text.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 7, "(assert") == 0) break;
    out << line << "\n";
  }
  SmtLib2TermPrinter printer(mgr_, nullptr);
  for (int side = 0; side < 2; ++side) {
    out << (side == 0 ? "; A" : "; B") << "\n";
    for (const Term_* t : side == 0 ? A : B) {
      out << "(assert (! ";
      printer.print_term(out, t, false);
      out << " :interpolation-group " << (side == 0 ? ".gA" : ".gB") << "))\n";
    }
  }
  out << "\n(check-sat)\n(get-interpolant (.gA))\n";
}

void Interpolator::dump_interpolation_check(TAC* c, BvProof* p,
                                            const Term_* itp) {
  std::vector<const Term_*> A, B;
  split_terms(mgr_, c, p, A, B);
  static int counter = 0;
  ++counter;
  const std::string n = std::to_string(counter);
  auto write = [&](const std::string& name, const Term_* side, const char* what,
                   const Term_* i) {
    std::ofstream out(name, std::ios::trunc);
    // A logic line and labels without the reserved leading dot, so that
    // every solver takes the file as it is.
    Configuration::Printer settings;
    settings.defines_prefix = "def_";
    {
      SmtLib2TermPrinter printer(mgr_, &settings, "ALL");
      printer.print_formula(out, side);
    }
    out << "; " << what << "\n(assert\n";
    SmtLib2TermPrinter printer(mgr_, &settings);
    printer.print_term(out, i, false);
    out << "\n)\n(check-sat)\n";
  };
  write("a_implies_itp." + n + ".smt", conjunction(mgr_, A),
        "negated interpolant", mgr_->make_not(itp));
  write("b_and_itp." + n + ".smt", conjunction(mgr_, B), "interpolant", itp);
}

}  // namespace drvk::bv::lazy
