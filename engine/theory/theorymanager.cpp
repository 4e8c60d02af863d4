// Routing between the SAT engine and the theory solvers.
//
// SAT literals and theory literals share their sign convention (bit 0 is
// the negation), so translation only swaps the variable for its atom. Every
// loop over the solvers runs in index order and skips disabled ones; checks
// stop at the first solver in conflict, which blocks every further
// assignment and check until the SAT engine backtracks.

#include "engine/theory/theorymanager.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

#include "engine/dpll/clause.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/ghostfilter.h"
#include "engine/dpll/polaritychecker.h"
#include "engine/dpll/terminationtest.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/eqitpmap.h"
#include "engine/proofs/proofmanager.h"
#include "engine/proofs/tclassifier.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/arr/arrsolverinterface.h"
#include "engine/theory/bv/bvsolverinterface.h"
#include "engine/theory/cardinalitychecker.h"
#include "engine/theory/euf/eufproof.h"
#include "engine/theory/euf/eufsolverinterface.h"
#include "engine/theory/fp/fpbvcombination.h"
#include "engine/theory/fp/fpsolverinterface.h"
#include "engine/theory/iesimplifier.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/laz/lazsolver.h"
#include "engine/theory/na/nasolverinterface.h"
#include "engine/theory/theoryeqpropagator.h"
#include "engine/theory/theorysolver.h"
#include "engine/theory/tmanagermodelcomputer.h"
#include "engine/utils/entryat.h"
#include "engine/utils/logger.h"

namespace drvk {

// Leaves the solver list empty and creates nothing but a logger of its own. get_euf_solver,
// get_explanation and get_implied_proof test for the empty list, so they answer null or false on
// such a manager.
TheoryManager::TheoryManager() : logger(new Logger()), owns_logger(true) {}

// The order of the push_back calls is the numbering used everywhere else: solvers[EUF] and
// solvers[ARR] index into it, and loops that start at 1 do so to leave out EUF, which must
// therefore come first. All six solvers are built even when their theory is disabled; the enabled
// list decides who receives work.
TheoryManager::TheoryManager(Configuration::Theory* config, TermManager* mgr,
                             DpllSolver* dpll)
    : config(config), mgr(mgr), dpll(dpll) {
  logger = new Logger();
  owns_logger = true;
  auto* euf = new EufSolverInterface(&config->euf, mgr);
  solvers.push_back(euf);
  auto* la = new LaSolverInterface(&config->la, mgr);
  solvers.push_back(la);
  la->set_laz_factory(&laz::make_laz_solver);
  auto* bv = new BVSolverInterface(&config->bv, mgr, dpll);
  solvers.push_back(bv);
  auto* fp = new FPSolverInterface(&config->fp, mgr, dpll);
  solvers.push_back(fp);
  // The array solver is handed the EUF solver, and the nonlinear one further down is handed the
  // linear one, so those two must exist before their users are constructed.
  auto* arr = new ArrSolverInterface(&config->arr, mgr, euf);
  solvers.push_back(arr);
  arr_model_computer = new TManagerModelComputer(this, ARR);
  arr->set_model_computer(arr_model_computer);
  solvers.push_back(new opt::NaSolverInterface(&config->na, mgr, la));
  // One entry per solver in the order of the push_back calls above. A solver inserted in one list
  // and not at the same place in the other would shift the switches of those behind it.
  for (bool on : {config->euf.enabled, config->la.enabled, config->bv.enabled,
                  config->fp.enabled, config->arr.enabled, config->na.enabled})
    enabled.push_back(on ? 1 : 0);
  if (config->bv.enabled && config->fp.enabled &&
      config->fp.bv_combination_enabled) {
    fpbv_combination = new FpBvDpllCombination(mgr, dpll, logger);
    fpbv_combination->set_fp_listener(fp);
    fpbv_combination->set_bv_listener(bv);
    bv->set_fp_bv_combination(fpbv_combination);
    fp->set_fp_bv_combination(fpbv_combination);
    // The combination object exists as soon as both theories and the option are on, but it is
    // marked supported only with an eager bit-vector solver and floating-point mode 1.
    fpbv_combination->set_supported(config->bv.eager && config->fp.mode == 1);
  }
  if (config->eq_propagation) eq_propagator = new TheoryEqPropagator();
  if (config->arr.enabled) euf->add_dyn_ack_tag(SymbolTag::ARRAY_READ);
  // Statistics are created for disabled solvers too, so that stats[i] always belongs to
  // solvers[i]. The equality propagator, by contrast, is connected to enabled solvers only, and
  // stays null when the option is off, which is why its users test it.
  for (std::size_t i = 0; i < solvers.size(); ++i) {
    stats.emplace_back();
    if (eq_propagator != nullptr && enabled[i] != 0) {
      solvers[i]->set_eq_propagator(eq_propagator);
      eq_propagator->subscribe(solvers[i]);
    }
  }
  // The checker runs whenever EUF does: without it a finite sort could
  // hold more classes than values in an accepted model.
  if (enabled[EUF] != 0) {
    // The checker gets the inner EUF solver through its constructor; the loop then adds the other
    // enabled theories, starting at 1 so that EUF is not registered a second time.
    cardinality_checker = new CardinalityChecker(euf->get_solver());
    for (std::size_t i = 1; i < solvers.size(); ++i)
      if (enabled[i] != 0) cardinality_checker->add_theory_solver(solvers[i]);
  }
  // A size of 0 means no limit. The detour through a signed 64-bit value also makes -1 unlimited
  // in effect, since it becomes 2^64 - 1 when it is turned into an unsigned number.
  ie_batch_limit = config->interface_eq_batch_size == 0
                       ? std::numeric_limits<std::uint64_t>::max()
                       : static_cast<std::uint64_t>(static_cast<std::int64_t>(
                             config->interface_eq_batch_size));
}

// Objects go before the ones they were given pointers to: the checker before the solvers, and the
// solvers before the combination object, the model computer and the propagator. The logger goes
// last, and only if it was created here rather than passed to set_logger.
TheoryManager::~TheoryManager() {
  delete cardinality_checker;
  for (TheorySolver* s : solvers) delete s;
  delete fpbv_combination;
  delete arr_model_computer;
  delete eq_propagator;
  if (owns_logger) delete logger;
}

// The cast relies on the constructor putting an EufSolverInterface in slot EUF. The solver is
// returned even when EUF is disabled, so callers test is_enabled(EUF) themselves where that
// matters.
EufSolverInterface* TheoryManager::get_euf_solver() const {
  return solvers.empty() ? nullptr
                         : static_cast<EufSolverInterface*>(solvers[EUF]);
}

TheorySolver* TheoryManager::get_tsolver(const char* name) const {
  for (std::size_t i = 0; i < solvers.size(); ++i)
    if (enabled[i] != 0 && std::string(solvers[i]->get_name()) == name)
      return solvers[i];
  return nullptr;
}

// The new logger stays the property of the caller: clearing owns_logger keeps the destructor from
// deleting it. It must not be null, because log() dereferences it without a test. The solvers, the
// combination and the checker are told at once, since the old logger may just have been deleted.
void TheoryManager::set_logger(Logger* l) {
  if (owns_logger) delete logger;
  owns_logger = false;
  logger = l;
  for (TheorySolver* s : solvers) s->set_logger(l);
  if (fpbv_combination != nullptr) fpbv_combination->set_logger(l);
  if (cardinality_checker != nullptr) cardinality_checker->set_logger(l);
}

void TheoryManager::set_termination_test(const TerminationTest* t) {
  termination_test = t;
  for (TheorySolver* s : solvers) s->set_termination_test(t);
}

void TheoryManager::set_polarity_checker(PolarityChecker* p) {
  polarity_checker = p;
  for (TheorySolver* s : solvers) s->set_polarity_checker(p);
}

void TheoryManager::set_classifier(itp::AtomClassifier* c) {
  classifier = c;
  for (TheorySolver* s : solvers) s->set_classifier(c);
}

Logger& TheoryManager::log(int level) {
  // A message above the verbosity passes in no section: skip the lookup.
  (*logger)(level > logger->get_verbosity() ? "" : "TMANAGER")
      << loglevel(level) << "TMANAGER - ";
  return *logger;
}

// Inline: used in this file only, on the per-literal paths.
inline TheoryLit TheoryManager::tlit_of(dpll::Lit l) const {
  return TheoryLit(dpll->term_of(l.var()), l.sign());
}

// The atom must already have a SAT variable. proxy_for_term answers -1 for a term without one, and
// nothing here tests for it; get_next_implied, which can meet such terms, does its own lookup
// instead.
inline dpll::Lit TheoryManager::lit_of(TheoryLit tl) const {
  return dpll::Lit(dpll->proxy_for_term(tl.atom()), tl.negated());
}

// Translates tlit_buf, the scratch buffer shared by conflicts, explanations and lemmas. It must
// have been filled just before, and its contents last only until the next of those requests clears
// it.
inline void TheoryManager::lits_of_buf(std::vector<dpll::Lit>& out) const {
  out.clear();
  out.reserve(tlit_buf.size());
  for (TheoryLit tl : tlit_buf) out.push_back(lit_of(tl));
}

// ---------------------------------------------------------------------------
// Atoms

void TheoryManager::tell_atom(const Term_* t, int var) {
  // Both tables grow together and at least double. With 4 entries and var 5 the new size is max(6,
  // 8) = 8, so entries 6 and 7 exist before their variables do; they read as non-theory with no
  // interested solver until they are told.
  const std::size_t n = non_theory_vars.size();
  if (static_cast<std::size_t>(var) >= n) {
    const std::size_t size = std::max<std::size_t>(var + 1, 2 * n);
    non_theory_vars.resize(size, true);
    atom_solvers.resize(size, 0);
  }
  if (t == nullptr) {
    non_theory_vars[var] = true;
    return;
  }
  const Symbol* s = t->get_symbol();
  const Type* bool_type = mgr->get_bool_type();
  // Boolean structure is left to the SAT engine: connectives, the two truth constants, plain
  // Boolean variables (arity 0) and terms that are not Boolean at all never reach a solver as
  // atoms.
  if (s->get_output_type() != bool_type || s->get_arity() == 0 ||
      s == mgr->get_true_symbol() || s == mgr->get_false_symbol() ||
      s == mgr->get_and_symbol() || s == mgr->get_or_symbol() ||
      s == mgr->get_not_symbol() || s == mgr->get_iff_symbol()) {
    non_theory_vars[var] = true;
    return;
  }
  non_theory_vars[var] = false;
  // Bit i of the mask records that solver i took an interest, so interest from solvers 0 and 1
  // gives 3. do_assume and retract_atom address just those solvers later, without asking again.
  atom_solvers[var] = 0;
  // A solver may make proxies for atoms of its own while it is told this
  // one, which re-enters here and can grow atom_solvers: index it afresh.
  for (std::size_t i = 0; i < solvers.size(); ++i) {
    if (enabled[i] == 0) continue;
    if (solvers[i]->tell_atom(t).interested) atom_solvers[var] |= 1u << i;
  }
  // The mark goes on the trail after the solvers have been told and before the walk below. Atoms
  // told from within the loop have then finished their own entries beneath it, and whatever the
  // walk adds lies above it, so undoing down to the nearest mark removes exactly what belongs to
  // this atom. walked_marks keeps the matching position for the walked flags.
  tcomb_trail.push_back({TCombUndoFrame::ATOM_MARK, nullptr, nullptr, var});
  walked_marks.push_back(walked_trail.size());
  // An interface equality is not walked: its sides are interface terms already, and collecting
  // terms from it would let generated equalities feed the generation of further ones. Its mark is
  // on the trail all the same, which keeps undoing uniform.
  if (!creating_ie && ie_vars.find(var) == ie_vars.end())
    update_interface_terms(t);
}

// Variables must be retracted from the highest down. Entries above var are dropped without telling
// any solver, on the grounds that they are slack from the doubling in tell_atom; var's own entry
// is then the last one and is popped at the end.
void TheoryManager::retract_atom(const Term_* t, int var) {
  while (non_theory_vars.size() > static_cast<std::size_t>(var) + 1) {
    non_theory_vars.pop_back();
    atom_solvers.pop_back();
  }
  if (static_cast<std::size_t>(var) < non_theory_vars.size() &&
      !non_theory_vars[var]) {
    // EUF is told whatever its interest bit says, while the others hear of the retraction only if
    // they took the atom.
    if (is_enabled(EUF)) solvers[EUF]->retract_atom(t);
    for (std::size_t i = 1; i < solvers.size(); ++i)
      if ((atom_solvers[var] >> i & 1u) != 0) solvers[i]->retract_atom(t);
    // This unwinds to the nearest mark, so it may run only for a variable that pushed one.
    // Non-theory variables did not, and the surrounding test keeps them from eating the entries of
    // an earlier atom.
    undo_theory_combination_info(t, var);
  }
  if (static_cast<std::size_t>(var) < non_theory_vars.size()) {
    non_theory_vars.pop_back();
    atom_solvers.pop_back();
  }
  dirty = true;
}

// The argument position sits above bit 40 and the symbol id below it, so pairs do not collide
// while ids stay under 2^40. Symbol id 7 at position 1 hashes to 2^40 + 7.
std::size_t TheoryManager::ArgPos_hash_eq::operator()(
    const std::pair<const Symbol*, int>& p) const {
  return (static_cast<std::size_t>(p.second) << 40) + p.first->get_id();
}

std::uint8_t TheoryManager::InterfaceTermDetector::fill_head_kind(
    const Symbol* s) {
  const std::uint64_t id = s->get_id();
  const TermManager* mgr = tm->mgr;
  // head_known marks the cache entry as filled. An ordinary function symbol has none of the other
  // flags, and its entry would otherwise look like one that was never computed.
  std::uint8_t k = head_known;
  if (mgr->is_equality(s)) k |= head_equality;
  // An if-then-else counts as constant-like: as an argument it is shared through owner bits, the
  // way a constant is, and not by what lies inside it.
  if (mgr->is_term_ite(s)) k |= head_ite | head_constant_like;
  if (mgr->is_constant(s)) k |= head_constant_like;
  entry_at(heads, id) = k;
  return k;
}

bool TheoryManager::InterfaceTermDetector::as_constant(const Term_* t) {
  return (head_kind(t->get_symbol()) & head_constant_like) != 0;
}

// Finds the first solver of the group to which the term is not alien, or null. When answers are
// kept, one byte holds both groups, four bits each: 0 means not asked yet, 1 means nobody accepts,
// and k + 2 means solver k of the group accepts.
TheorySolver* TheoryManager::InterfaceTermDetector::ask_group(int group,
                                                              const Term_* t) {
  const std::vector<TheorySolver*>& g = groups[group];
  if (!keep_accepted) {
    for (TheorySolver* s : g)
      if (!s->is_alien(t)) return s;
    return nullptr;
  }
  const Symbol* s = t->get_symbol();
  const bool equality = (head_kind(s) & head_equality) != 0;
  const std::uint64_t head = s->get_id();
  std::size_t k = 0;
  while (k < g.size() && g[k]->is_alien(t)) ++k;
  const unsigned code = k < g.size() ? static_cast<unsigned>(k) + 2 : 1;
  // Every solver asked decides by the head: the answer holds for the head.
  const bool keyed_by_head =
      !equality && std::min(k, g.size() - 1) < by_head[group];
  // by_head[group] counts the leading solvers that decide by the symbol alone. With three solvers
  // and a count of 2, a search that stops at index 1 may be stored for the symbol, but one that
  // reaches index 2 is stored for this term only. Equalities are kept per term in any case.
  std::vector<std::uint8_t>& memo = keyed_by_head ? accepted_by_head : accepted;
  const std::uint64_t id = keyed_by_head ? head : t->get_id();
  std::uint8_t& kept = entry_at(memo, id);
  // The code is or-ed in, which is right only while the four bits of this group are still zero.
  // For group 1 and its third solver the code is 4, and 4 << 4 adds 64 without touching the answer
  // of group 0.
  kept = static_cast<std::uint8_t>(kept | code << 4 * group);
  return k < g.size() ? g[k] : nullptr;
}

// Terms already known are left alone, without a second trail entry. Each entry thus stands for a
// real insertion, and undoing one atom cannot remove a term that an earlier atom made shared.
// new_terms collects the additions, so that solvers can be notified after the walk.
void TheoryManager::InterfaceTermDetector::add_interface_term(const Term_* t) {
  if (!tm->iface_terms.insert(t).second) return;
  new_terms.push_back(t);
  tm->tcomb_trail.push_back(
      {TCombUndoFrame::ADD_INTERFACE_TERM, t, nullptr, 0});
}

// Returns how many of the two groups own the term. Callers compare this with 2, the point at which
// a term is shared and must become an interface term. A mask of 1 that gains bit 1 becomes 3 and
// the count 2; a bit already present changes nothing and leaves no trail entry.
int TheoryManager::InterfaceTermDetector::set_owner(const Term_* t, int bit) {
  const std::uint64_t id = t->get_id();
  const bool mirrored = !tm->owners_outside_walks;
  TSolverIndexSet& o = tm->term_owners[t];
  if ((o.mask & (1u << bit)) == 0) {
    o.mask = static_cast<std::uint16_t>(o.mask | (1u << bit));
    ++o.count;
    tm->tcomb_trail.push_back({TCombUndoFrame::ADD_OWNER, t, nullptr, bit});
  }
  // walk_owners is a byte copy of the mask indexed by term id. It is kept up to date here and in
  // the undo code, but only while owners are recorded by walks alone.
  if (mirrored) entry_at(walk_owners, id) = static_cast<std::uint8_t>(o.mask);
  return o.count;
}

// The equality is indexed under both sides, so update_const_eqs can go from a term that gained an
// owner to its neighbours. walk_const_eqs lists just the ones that are new in the current walk.
void TheoryManager::InterfaceTermDetector::add_const_eq(const Term_* e) {
  if (!tm->const_eqs.insert(e).second) return;
  tm->tcomb_trail.push_back({TCombUndoFrame::ADD_CONST_EQ, e, nullptr, 0});
  walk_const_eqs.push_back(e);
  tm->const_eqs_by_constant[e->get_child(0)].insert(e);
  tm->const_eqs_by_constant[e->get_child(1)].insert(e);
}

// Which groups own `t`: the owner's arguments gain owner bits, and an
// argument that the owning group cannot take becomes an interface term.
int TheoryManager::InterfaceTermDetector::visit(const Term_* t, bool pre) {
  // The work is done before the arguments are visited. A result of 2 has the arguments walked as
  // well, and 1 stops at this term. Group 0 is EUF with its extensions, group 1 the remaining
  // theories.
  if (!pre) return 2;
  // A term walked for an earlier atom has its owners and shared arguments on the trail below the
  // current mark, and they stay as long as that atom does. Recording the flag in walked_trail lets
  // the undo clear it with the atom that set it.
  if (prune) {
    std::vector<std::uint8_t>& walked = tm->walked;
    const std::uint64_t id = t->get_id();
    if (id < walked.size() && walked[id]) return 1;
    entry_at(walked, id) = 1;
    tm->walked_trail.push_back(t);
  }
  TermManager* mgr = tm->mgr;
  const Symbol* s = t->get_symbol();
  const std::uint8_t kind = head_kind(s);
  const bool is_eq = (kind & head_equality) != 0;
  const bool is_ite = (kind & head_ite) != 0;
  // Neither side contains anything to own, so the equality is only remembered as a bridge:
  // update_const_eqs later lets owners pass from one side to the other.
  if (is_eq && as_constant(t->get_child(0)) && as_constant(t->get_child(1))) {
    add_const_eq(t);
    // Arithmetic takes the equality and gives both constants values of
    // its own, so it owns them too.
    const Type* ty = t->get_child(0)->get_type();
    if ((ty == mgr->get_int_type() || ty == mgr->get_real_type()) &&
        accepting(1, t) != nullptr) {
      // If x is already an argument of a function (bit 0) and x = y is taken by arithmetic, x
      // gains bit 1, its count reaches 2 and it becomes an interface term, while y just gains its
      // first owner.
      for (const Term_* c : *t) {
        if (add_owner(c, 1) >= 2) add_interface_term(c);
      }
    }
    return 1;
  }
  const bool model_gen = tm->config->config->model_generation;
  bool owned0 = false;
  // Both groups are asked, since an equality or an if-then-else may be accepted by either. Group 0
  // comes first so that its bookkeeping is done before an answer from group 1 leaves the function.
  for (int g = 0; g < 2; ++g) {
    TheorySolver* owner = accepting(g, t);
    if (owner == nullptr) continue;
    if (verbose)
      tm->log(4) << outterm{mgr, t} << " is owned by: " << owner->get_name()
                 << endlog;
    if (g == 0) owned0 = true;
    // The arguments of an if-then-else are not shared on its account.
    if (!is_ite) {
      for (std::size_t i = 0; i < t->get_arity(); ++i) {
        const Term_* c = t->get_child(i);
        // A compound argument that the same group accepts needs no record here, as it is visited
        // itself later. A constant-like one gets the owner bit at this point, because only its
        // surroundings tell which group uses it. An argument the group cannot take is shared
        // straight away.
        if (accepting(g, c) != nullptr) {
          if (as_constant(c)) {
            if (add_owner(c, g) >= 2) add_interface_term(c);
          }
        } else {
          tm->log(4) << "child " << outterm{mgr, c} << " is alien, so it is "
                     << "an interface term" << endlog;
          add_interface_term(c);
          // Under group 1 the arguments of the alien child are shared as well: when arithmetic
          // uses f(a) and cannot take it, both f(a) and a become interface terms.
          if (g == 1)
            for (const Term_* cc : *c) add_interface_term(cc);
        }
        if (g == 0 && !is_eq) {
          // Arguments of a finite type are shared without waiting for a second owner, and so are
          // array reads when a model is wanted.
          if (mgr->is_finite_domain_type(c->get_type()) ||
              (model_gen && mgr->is_array_read(c->get_symbol())))
            add_interface_term(c);
          // f(a, b) records (f, 0) for a and (f, 1) for b. The pair filters check_same_args and
          // same_args_at rely on these entries: two terms that never meet in the same position of
          // the same symbol cannot make two applications congruent.
          auto& pos = tm->arg_positions[c];
          if (pos.insert({s, static_cast<int>(i)}).second)
            tm->tcomb_trail.push_back(
                {TCombUndoFrame::ADD_ARG_POS, c, s, static_cast<int>(i)});
        }
      }
    }
    // An equality such as f(x) = c is also entered as a bridge when one side has arguments and the
    // opposite side is accepted by group 0. Owners of c then reach f(x) and the other way round.
    // Either orientation is tried.
    if (g == 0 && is_eq) {
      bool link = false;
      for (int k = 0; k < 2 && !link; ++k) {
        const Term_* side = t->get_child(k);
        const Term_* other = t->get_child(1 - k);
        link = other->get_arity() > 0 && accepting(0, side) != nullptr;
      }
      if (link) {
        if (tm->const_eqs.find(t) == tm->const_eqs.end())
          tm->log(4) << "considering extra const eq " << outterm{mgr, t}
                     << endlog;
        add_const_eq(t);
      }
    }
    // Once group 1 has accepted the term nothing below applies; that part handles terms taken by
    // group 0 alone or by no group.
    if (g == 1) return is_ite ? 1 : 2;
  }
  if (is_ite) return 1;
  if (owned0) return 2;
  if (is_eq) {
    bool any_const = false;
    for (const Term_* side : *t) {
      if (as_constant(side)) {
        // The equality solver takes the equalities no group accepts (a
        // function application equal to a bit-vector if-then-else), so it
        // shares a constant-like side with the group that owns it.
        any_const = true;
        if (add_owner(side, 0) >= 2) add_interface_term(side);
      } else if (model_gen && mgr->is_array_read(side->get_symbol())) {
        add_interface_term(side);
      }
    }
    // With two compound sides and no group to take the equality, as may happen for f(a) = b + 1,
    // both sides are shared, so that the theories can settle the equality between them.
    if (!any_const) {
      tm->log(4) << outterm{mgr, t} << " is a mixed equality, so both children "
                 << "are interface terms" << endlog;
      add_interface_term(t->get_child(0));
      add_interface_term(t->get_child(1));
    }
  }
  return 2;
}

// Ownership flows across constant equalities, along chains of any length.
void TheoryManager::InterfaceTermDetector::update_const_eqs() {
  // Gives one side the owners of the other, and shares the receiving side once both groups own it.
  auto flow = [this](const Term_* to, const TSolverIndexSet& from) {
    for (int b = 0; b < 2; ++b)
      if ((from.mask & (1u << b)) != 0) add_owner(to, b);
    if (tm->term_owners[to].count >= 2) add_interface_term(to);
  };
  // The first pass covers equalities that are new in this walk. Their sides may have been owned
  // since long before, and such owners have no entry above trail_mark for the second pass to find.
  for (const Term_* e : walk_const_eqs) {
    for (int k = 0; k < 2; ++k) {
      auto it = tm->term_owners.find(e->get_child(1 - k));
      if (it != tm->term_owners.end()) {
        // The owners are copied because add_owner may insert into term_owners, and an insertion
        // can move the entry the iterator points to.
        const TSolverIndexSet o = it->second;
        flow(e->get_child(k), o);
      }
    }
  }
  // The trail serves as a work list: its size is read again on each round, so owner entries added
  // inside the loop are processed too. With a = b and b = c, a new owner of a is passed to b, and
  // the entry for b then carries it to c. It ends because a term gains each of the two bits at
  // most once.
  for (std::size_t i = trail_mark; i < tm->tcomb_trail.size(); ++i) {
    // Copied, not referenced: add_owner and add_interface_term push onto this same vector and may
    // reallocate it.
    const TCombUndoFrame f = tm->tcomb_trail[i];
    if (f.kind != TCombUndoFrame::ADD_OWNER) continue;
    auto eqs = tm->const_eqs_by_constant.find(f.term);
    if (eqs == tm->const_eqs_by_constant.end()) continue;
    const std::vector<const Term_*> list(eqs->second.begin(),
                                         eqs->second.end());
    for (const Term_* e : list) {
      const Term_* o =
          e->get_child(0) != f.term ? e->get_child(0) : e->get_child(1);
      if (add_owner(o, static_cast<int>(f.value)) >= 2) add_interface_term(o);
    }
  }
}

// A walked term is visited to no effect and not entered, so it is not
// pushed. Arguments are pushed first to last and taken from the top, as the
// term visitor takes them; the after-visits do nothing.
void TheoryManager::InterfaceTermDetector::walk_pruned(const Term_* atom) {
  const std::vector<std::uint8_t>& walked = tm->walked;
  const auto is_walked = [&walked](const Term_* t) {
    return t->get_id() < walked.size() && walked[t->get_id()];
  };
  stack.clear();
  if (!is_walked(atom)) stack.push_back(atom);
  while (!stack.empty()) {
    const Term_* t = stack.back();
    stack.pop_back();
    // Tested again although walked terms were not pushed: a term that occurs twice can be on the
    // stack twice, and the first copy may have been walked in the meantime.
    if (is_walked(t)) continue;
    if (visit(t, true) != 2) continue;
    for (const Term_* c : *t)
      if (!is_walked(c)) stack.push_back(c);
  }
}

void TheoryManager::InterfaceTermDetector::init() {
  new_terms.clear();
  walk_const_eqs.clear();
  // Must be read before the walk adds anything, since update_const_eqs treats the entries from
  // here on as the new ones.
  trail_mark = tm->tcomb_trail.size();
  // The level-4 log tells every visit.
  verbose = tm->logger->get_verbosity() >= 4;
  // Skipping walked terms would lose log lines, and it would be wrong while owners are also
  // recorded outside walks, so either condition turns to the full visitor.
  prune = !tm->owners_outside_walks && !verbose;
  std::vector<TheorySolver*>* now = new_groups;
  now[0].clear();
  now[1].clear();
  for (std::size_t i = 0; i < tm->solvers.size(); ++i)
    if (tm->enabled[i] != 0)
      now[tm->solvers[i]->is_euf_extension() ? 0 : 1].push_back(tm->solvers[i]);
  // An accepting solver at index k is stored as k + 2 in four bits. Fewer than 14 solvers per
  // group keep that code below 16; larger groups are asked afresh each time.
  keep_accepted = !verbose && now[0].size() < 14 && now[1].size() < 14;
  // Kept answers are positions within a group, so they mean nothing once the groups differ. The
  // new groups are built in a second pair of vectors to allow the comparison, and then swapped in.
  if (!keep_accepted || now[0] != groups[0] || now[1] != groups[1]) {
    accepted.clear();
    accepted_by_head.clear();
  }
  groups[0].swap(now[0]);
  groups[1].swap(now[1]);
  // Counts the unbroken run of solvers at the front that decide by the symbol alone. One that
  // looks at the whole term ends the run, even if others behind it would qualify.
  for (int g = 0; g < 2; ++g) {
    std::size_t& n = by_head[g];
    n = 0;
    while (n < groups[g].size() && groups[g][n]->alien_by_head()) ++n;
  }
}

void TheoryManager::update_interface_terms(const Term_* atom) {
  iface_detector.init();
  // Sharing needs two parties. If one group has no enabled solver there is nobody to exchange
  // equalities with, and the atom keeps just its mark on the trail.
  if (iface_detector.groups[0].empty() || iface_detector.groups[1].empty()) {
    log(3) << "theory combination not needed because some theory solvers "
           << "are not enabled, not collecting interface terms" << endlog;
    return;
  }
  if (iface_detector.prune) {
    iface_detector.walk_pruned(atom);
  } else {
    iface_visitor.visit(atom, true);
  }
  iface_detector.update_const_eqs();
  // Solvers are notified after the constant equalities have been followed, so terms that became
  // shared through a chain are included.
  for (const Term_* t : iface_detector.new_terms)
    for (std::size_t i = 0; i < solvers.size(); ++i)
      if (enabled[i] != 0) solvers[i]->notify_interface_term(t);
}

// Takes back the walk of one atom by popping entries, newest first, until its mark is reached. It
// does not check which atom the mark belongs to, so it depends on atoms being retracted in the
// reverse of the order they were told.
void TheoryManager::undo_theory_combination_info(const Term_* atom, int var) {
  (void)atom;
  ie_vars.erase(var);
  while (!tcomb_trail.empty()) {
    const TCombUndoFrame f = tcomb_trail.back();
    tcomb_trail.pop_back();
    switch (f.kind) {
      case TCombUndoFrame::ATOM_MARK:
        // Clears the walked flags set since the mark, so that a later atom containing those terms
        // walks them again and records their owners afresh.
        if (!walked_marks.empty()) {
          while (walked_trail.size() > walked_marks.back()) {
            walked[walked_trail.back()->get_id()] = 0;
            walked_trail.pop_back();
          }
          walked_marks.pop_back();
        }
        return;
      case TCombUndoFrame::ADD_INTERFACE_TERM:
        for (TheorySolver* s : solvers) s->retract_interface_term(f.term);
        iface_terms.erase(f.term);
        break;
      case TCombUndoFrame::ADD_OWNER: {
        auto it = term_owners.find(f.term);
        if (it == term_owners.end()) break;
        const auto bit = static_cast<std::uint16_t>(1u << f.value);
        // The byte copy has to lose the bit together with the mask, or a later walk would believe
        // the group still owns the term.
        std::vector<std::uint8_t>& mirror = iface_detector.walk_owners;
        if (f.term->get_id() < mirror.size())
          mirror[f.term->get_id()] &= static_cast<std::uint8_t>(~bit);
        if ((it->second.mask & bit) != 0) {
          it->second.mask = static_cast<std::uint16_t>(it->second.mask & ~bit);
          // A term without owners is removed altogether: do_get_model_value takes a missing entry
          // to mean that no group may value the term.
          if (--it->second.count == 0) term_owners.erase(f.term);
        }
        break;
      }
      case TCombUndoFrame::ADD_ARG_POS: {
        auto it = arg_positions.find(f.term);
        if (it == arg_positions.end()) break;
        it->second.erase({f.symbol, static_cast<int>(f.value)});
        if (it->second.empty()) arg_positions.erase(f.term);
        break;
      }
      case TCombUndoFrame::ADD_CONST_EQ:
        const_eqs.erase(f.term);
        for (const Term_* side : *f.term) {
          auto it = const_eqs_by_constant.find(side);
          if (it == const_eqs_by_constant.end()) continue;
          it->second.erase(f.term);
          if (it->second.empty()) const_eqs_by_constant.erase(side);
        }
        break;
    }
  }
}

std::pair<const Term_*, const Term_*>
TheoryManager::do_create_interface_equality(const Term_* a, const Term_* b) {
  // Decides whether a pair may be compared at all and returns the two terms, or a null pair. No
  // equality term is built here; that waits until a pair has been selected, because most of the
  // pairs offered may be dropped.
  const Type* ta = a->get_type();
  const Type* tb = b->get_type();
  if (!mgr->is_subtype(ta, tb) && !mgr->is_subtype(tb, ta)) return {};
  // Boolean interface terms take their values from the SAT search; an
  // equality between them cannot be built.
  if (ta == mgr->get_bool_type()) return {};
  // Two numerals are left out, since their equality is settled without any solver: 3 and 4 differ
  // in every model.
  if (mgr->is_number(a->get_symbol()) && mgr->is_number(b->get_symbol()))
    return {};
  if (logger->get_verbosity() >= 3) {
    log(3) << "creating interface equality: [" << a->get_id() << ":"
           << b->get_id() << "] " << outshallowterm{mgr, a} << " <-> "
           << outshallowterm{mgr, b} << endlog;
  }
  return {a, b};
}

TheoryManager::InterfaceEqIterator::InterfaceEqIterator(TheoryManager* tm,
                                                        bool end)
    : tm(tm),
      candidates(&tm->candidate_terms),
      outer(end ? candidates->end() : candidates->begin()),
      inner(outer) {
  if (!end) adjust();
}

// Moves on to the next admissible pair. The inner position is advanced before use, so setting it
// equal to the outer one starts the next row: for a, b and c the pairs are ab, ac and bc, each
// unordered pair once and none with itself.
void TheoryManager::InterfaceEqIterator::adjust() {
  const SetIter last = candidates->end();
  for (;;) {
    if (outer == last) {
      inner = last;
      current = {nullptr, nullptr};
      return;
    }
    ++inner;
    if (inner == last) {
      ++outer;
      // Going round again lets the test at the top set both positions to the end, which is the
      // state an end iterator is built with.
      if (outer == last) continue;
      inner = outer;
      continue;
    }
    current = tm->do_create_interface_equality(*outer, *inner);
    if (current.first != nullptr) return;
  }
}

// Asks whether some member of the class of a and some member of the class of b fill the same
// position of the same symbol. For f(x) and f(y) the answer is yes, for f(x) and g(y) alone no.
// With pairwise filtering off every pair passes.
bool TheoryManager::check_same_args(const Term_* a, const Term_* b) {
  if (!config->pairwise_interface_eq) return true;
  EufSolverInterface* euf = get_euf_solver();
  for (auto x = euf->congruence_class_begin(a);
       x != euf->congruence_class_end(a); ++x) {
    auto px = arg_positions.find(*x);
    if (px == arg_positions.end()) continue;
    for (auto y = euf->congruence_class_begin(b);
         y != euf->congruence_class_end(b); ++y) {
      auto py = arg_positions.find(*y);
      if (py == arg_positions.end()) continue;
      for (const auto& pos : px->second) {
        if (py->second.find(pos) == py->second.end()) continue;
        log(4) << "terms " << outterm{mgr, *x} << " and " << outterm{mgr, *y}
               << " arguments of " << pos.first->get_name() << " in position "
               << pos.second << endlog;
        return true;
      }
    }
  }
  return false;
}

// The id of an argument position in this scan; the few positions of a
// scan are looked up in order before the table.
std::uint32_t TheoryManager::arg_id(const std::pair<const Symbol*, int>& pos) {
  // Ids count up from 0 in order of appearance. The first eight keys are compared directly; the
  // table is consulted only when there are more, though it receives every key from the start, so
  // that it is complete by then and its size is the number of ids.
  const std::size_t n = std::min<std::size_t>(arg_id_keys.size(), 8);
  for (std::size_t k = 0; k < n; ++k)
    if (arg_id_keys[k] == pos) return static_cast<std::uint32_t>(k);
  if (arg_id_keys.size() > 8) {
    auto it = arg_ids.find(pos);
    if (it != arg_ids.end()) return it->second;
  }
  const auto id = static_cast<std::uint32_t>(arg_id_keys.size());
  arg_ids.insert({pos, id});
  arg_id_keys.push_back(pos);
  arg_id_stamp.push_back(0);
  return id;
}

// Must follow each refill of cand_vec, because the cached entries are indexed by position in it.
// The ids start over from 0 as well.
void TheoryManager::reset_candidate_args() {
  cand_args.assign(cand_vec.size(), CandidateArgs{});
  cand_arg_ids.clear();
  arg_ids.clear();
  arg_id_keys.clear();
  arg_id_stamp.clear();
}

// Gathered when a pair first needs them: a candidate without an admissible
// partner is never walked.
const TheoryManager::CandidateArgs& TheoryManager::candidate_args(
    std::size_t i) {
  // The ids of candidate i end up as a sorted stretch [begin, end) of the shared vector
  // cand_arg_ids. cand_args itself keeps its size until the next reset, so same_args_at can hold
  // two of these references while the second is being filled.
  CandidateArgs& c = cand_args[i];
  if (c.done) return c;
  c.done = true;
  c.begin = static_cast<std::uint32_t>(cand_arg_ids.size());
  // Marks ids already taken for this candidate, so that several members of its class in one
  // position add it once. Adding 1 keeps candidate 0 apart from the initial stamp 0.
  const auto stamp = static_cast<std::uint32_t>(i + 1);
  EufSolverInterface* euf = get_euf_solver();
  const Term_* t = cand_vec[i];
  for (auto x = euf->congruence_class_begin(t);
       x != euf->congruence_class_end(t); ++x) {
    auto px = arg_positions.find(*x);
    if (px == arg_positions.end()) continue;
    for (const auto& pos : px->second) {
      const std::uint32_t id = arg_id(pos);
      if (arg_id_stamp[id] == stamp) continue;
      arg_id_stamp[id] = stamp;
      cand_arg_ids.push_back(id);
      // A 64-bit summary of the ids. Ids 3 and 67 both set bit 3, so masks without a common bit
      // prove that nothing is shared, whereas a common bit is proof only while there are at most
      // 64 ids.
      c.mask |= std::uint64_t{1} << (id % 64);
    }
  }
  // The stretch reaches to the end of the vector because candidates are gathered one at a time.
  // same_args_at needs it in ascending order.
  std::sort(cand_arg_ids.begin() + c.begin, cand_arg_ids.end());
  c.end = static_cast<std::uint32_t>(cand_arg_ids.size());
  return c;
}

// The cheap equivalent of check_same_args for candidates given by index. Masks are compared first,
// and the sorted id lists are merged only if more than 64 ids make a common bit ambiguous.
bool TheoryManager::same_args_at(std::size_t i, std::size_t j) {
  if (!config->pairwise_interface_eq) return true;
  const CandidateArgs& a = candidate_args(i);
  const CandidateArgs& b = candidate_args(j);
  if ((a.mask & b.mask) == 0) return false;
  // Both have all their ids below the count so far.
  bool shared = arg_ids.size() <= 64;
  for (std::uint32_t p = a.begin, q = b.begin;
       !shared && p < a.end && q < b.end;) {
    if (cand_arg_ids[p] < cand_arg_ids[q]) {
      ++p;
    } else if (cand_arg_ids[q] < cand_arg_ids[p]) {
      ++q;
    } else {
      shared = true;
    }
  }
  // The walk names the first shared position found, for the log.
  if (shared && logger->get_verbosity() >= 4)
    return check_same_args(cand_vec[i], cand_vec[j]);
  return shared;
}

// Appends the equality of a selected pair unless the interpolation groups
// keep its sides apart; true once `out` holds more than the batch limit.
bool TheoryManager::add_selected_pair(std::vector<const Term_*>& out,
                                      const Term_* a, const Term_* b,
                                      int ignore_groups, bool* found) {
  // A positive ignore_groups switches the classifier test off. Otherwise a pair whose sides have
  // no interpolation group in common is dropped without counting towards the batch.
  if (ignore_groups <= 0 && classifier != nullptr &&
      !classifier->are_compatible(a, b, false))
    return false;
  const Term_* e = make_interface_equality(mgr, a, b);
  // Equalities that already have a variable are appended too, because
  // generate_interface_equalities makes them decidable. They do not set found, which reports that
  // something new turned up.
  if (dpll->proxy_for_term(e) == -1) *found = true;
  out.push_back(e);
  // The comparison is strict, so a limit of 10 stops the scan after the eleventh equality.
  return out.size() > ie_batch_limit;
}

// Serves large candidate sets. 1000 candidates would give 499,500 pairs to compare, so candidates
// are sorted into lists by the value a solver gives them, and pairs are formed within a list.
bool TheoryManager::get_interface_eqs_model(std::vector<const Term_*>& out,
                                            int ignore_groups) {
  EufSolverInterface* euf = get_euf_solver();
  bool ext = false;
  for (std::size_t i = 1; i < solvers.size(); ++i)
    ext = ext || (enabled[i] != 0 && solvers[i]->is_euf_extension());
  if (ext) {
    euf->build_model(iface_terms);
  } else {
    euf->build_abstract_model();
  }
  cand_vec.assign(candidate_terms.begin(), candidate_terms.end());
  // Each candidate's congruence class: a term the equality solver does not
  // know is a class of its own.
  class_seen.clear();
  cand_class.resize(cand_vec.size());
  for (std::size_t c = 0; c < cand_vec.size(); ++c)
    cand_class[c] = euf->get_representative(cand_vec[c]);
  bool found = false;
  for (std::size_t i = 1; i < solvers.size(); ++i) {
    if (enabled[i] == 0) continue;
    solvers[i]->build_model();
    if (config->eq_propagation) reset_candidate_args();
    // The lists are emptied but kept for reuse, and value_lists_used says how many of them are
    // live.
    for (std::size_t l = 0; l < value_lists_used; ++l) value_lists[l].clear();
    value_lists_used = 0;
    value_index.clear();
    cand_value.resize(cand_vec.size());
    for (std::size_t c = 0; c < cand_vec.size(); ++c) {
      const Term_* v = solvers[i]->get_model_value(cand_vec[c]);
      cand_value[c] = v;
      if (v == nullptr) continue;
      // A value seen for the first time takes the next free list, and the vector grows only if no
      // old list is left. Values 5, 7, 5 for candidates 0, 1, 2 give the lists {0, 2} and {1}.
      // Candidates without a value were skipped just before.
      auto [it, fresh] = value_index.insert({v, value_lists_used});
      if (fresh && value_lists_used++ == value_lists.size())
        value_lists.emplace_back();
      value_lists[it->second].push_back(static_cast<std::uint32_t>(c));
    }
    // Equal values, apart in the congruence solver: within a list only the
    // first candidate of each class is paired, since a pair the congruence
    // solver already joins agrees, and counted in the batch such pairs could
    // hide every pair that disagrees.
    for (std::size_t l = 0; l < value_lists_used; ++l) {
      std::vector<std::uint32_t>& list = value_lists[l];
      ++class_stamp;
      std::size_t kept = 0;
      for (std::uint32_t c : list) {
        // A new stamp per list replaces clearing the table. If 0 and 2 share a class, the list {0,
        // 2, 5} shrinks to {0, 5} in place, and its order is preserved.
        std::uint64_t& seen = class_seen[cand_class[c]];
        if (seen == class_stamp) continue;
        seen = class_stamp;
        list[kept++] = c;
      }
      list.resize(kept);
      for (std::size_t j = 0; j < list.size(); ++j) {
        for (std::size_t k = j + 1; k < list.size(); ++k) {
          if (config->eq_propagation && !same_args_at(list[j], list[k]))
            continue;
          if (add_selected_pair(out, cand_vec[list[j]], cand_vec[list[k]],
                                ignore_groups, &found))
            return found;
        }
      }
    }
    if (config->eq_propagation) continue;
    // Joined by the congruence solver, apart in this one's values: without
    // equality propagation nothing else tells this solver. Each such
    // candidate is paired with the first valued one of its class.
    class_anchor.clear();
    for (std::size_t c = 0; c < cand_vec.size(); ++c) {
      if (cand_value[c] == nullptr) continue;
      auto [it, fresh] =
          class_anchor.insert({cand_class[c], static_cast<std::uint32_t>(c)});
      if (fresh || cand_value[it->second] == cand_value[c]) continue;
      if (add_selected_pair(out, cand_vec[it->second], cand_vec[c],
                            ignore_groups, &found))
        return found;
    }
  }
  return found;
}

bool TheoryManager::tell_interface_equality_to_classifier(int var,
                                                          const Term_* e) {
  // Intersects two group lists by merging, which requires both to be in ascending order. Groups
  // {1, 2, 4} and {2, 3, 4} assign the variable to 2 and 4; without a common group nothing is
  // assigned and the result is false.
  const std::vector<int> g1 =
      classifier->get_compatible_groups(e->get_child(0), false);
  const std::vector<int> g2 =
      classifier->get_compatible_groups(e->get_child(1), false);
  bool any = false;
  std::size_t i = 0, j = 0;
  while (i < g1.size() && j < g2.size()) {
    if (g1[i] < g2[j]) {
      ++i;
    } else if (g2[j] < g1[i]) {
      ++j;
    } else {
      classifier->add_atom(var, g1[i]);
      any = true;
      ++i;
      ++j;
    }
  }
  return any;
}

// filtered_out withholds an atom that occurs in one polarity only. An interface equality matters
// to the solvers whether it is true or false, so it is entered with both signs.
void TheoryManager::note_both_polarities(const Term_* e) {
  if (polarity_checker == nullptr) return;
  polarity_checker->add_literal(e, false);
  polarity_checker->add_literal(e, true);
}

// The model comparison over the pairs of the pair enumeration, in its
// order; true when a selected equality has no SAT variable yet.
bool TheoryManager::scan_interface_pairs(std::vector<const Term_*>& out,
                                         int ignore_groups) {
  // The abstract models have to be built before equal_in_model is asked about any pair.
  // generate_interface_equalities uses this scan for up to 500 candidates, at most 124,750 pairs.
  for (std::size_t i = 0; i < solvers.size(); ++i)
    if (enabled[i] != 0) solvers[i]->build_abstract_model();
  cand_vec.assign(candidate_terms.begin(), candidate_terms.end());
  if (config->eq_propagation) reset_candidate_args();
  bool found = false;
  for (std::size_t p = 0; p < cand_vec.size(); ++p) {
    for (std::size_t q = p + 1; q < cand_vec.size(); ++q) {
      const auto [a, b] =
          do_create_interface_equality(cand_vec[p], cand_vec[q]);
      if (a == nullptr) continue;
      if (config->eq_propagation && !same_args_at(p, q)) continue;
      const lbool ev = solvers[EUF]->equal_in_model(a, b);
      bool selected = false;
      for (std::size_t i = 1; i < solvers.size() && !selected; ++i) {
        if (enabled[i] == 0) continue;
        const lbool sv = solvers[i]->equal_in_model(a, b);
        // A solver that holds the pair equal while EUF holds it apart always selects it. The
        // opposite disagreement counts only without equality propagation, which would otherwise
        // have told the solver. An undecided answer on either side selects nothing.
        selected = (sv == l_True && ev == l_False) ||
                   (!config->eq_propagation && sv == l_False && ev == l_True);
      }
      if (!selected) continue;
      if (add_selected_pair(out, a, b, ignore_groups, &found)) return found;
    }
  }
  return found;
}

// Compares the solvers' models on shared terms and gives the SAT engine equalities to decide where
// they disagree. The result is -1 when the current assignment can stand, or else the level to go
// back to; created tells whether a needed equality received a new variable.
int TheoryManager::generate_interface_equalities(bool* created) {
  *created = false;
  // Arrays make lemmas only after an abstract model, so every complete
  // check builds one, also when no interface equality is generated.
  if (is_enabled(ARR) &&
      (!is_enabled(EUF) || config->interface_eq_policy == 3 ||
       iface_terms.empty()))
    solvers[ARR]->build_abstract_model();
  if (!is_enabled(EUF)) {
    log(2) << "not generating interface equalities because the EUF solver"
           << " is not enabled" << endlog;
    return -1;
  }
  if (config->interface_eq_policy == 3) {
    log(2) << "not generating interface equalities because policy is OFF "
           << "in the configuration" << endlog;
    return -1;
  }
  if (iface_terms.empty()) {
    dirty = false;
    log(2) << "generated 0 interface equalities" << endlog;
    return -1;
  }
  EufSolverInterface* euf = get_euf_solver();
  for (std::size_t i = 0; i < solvers.size(); ++i)
    if (enabled[i] != 0) solvers[i]->build_abstract_model();
  // Read and cleared together: retract_atom sets the flag, and policy 2 makes its additional
  // equalities only when it was set.
  const bool was_dirty = dirty;
  dirty = false;
  candidate_terms.clear();
  // With equality propagation the members of a congruence class collapse to their representative
  // in the set, so a class is compared once. Without it each shared term takes part itself, since
  // its class mates may be valued differently elsewhere.
  for (const Term_* t : iface_terms)
    candidate_terms.insert(config->eq_propagation ? euf->get_representative(t)
                                                  : t);
  std::vector<const Term_*> v;
  // With interpolation the first round respects the groups, and a second round ignores them if
  // nothing new was found. Without interpolation there is a single round that ignores them from
  // the start.
  int ignore_groups = config->config->interpolation ? 0 : 1;
  while (true) {
    bool found = false;
    if (candidate_terms.size() > 500) {
      found = get_interface_eqs_model(v, ignore_groups);
    } else {
      found = scan_interface_pairs(v, ignore_groups);
    }
    if (found || ignore_groups == 1) break;
    ignore_groups = 1;
  }
  const bool saved = creating_ie;
  // Set before any make_proxy call below, because making a proxy leads to tell_atom, which must
  // not collect interface terms from these equalities. The destructor of restore puts the old
  // value back on every way out.
  creating_ie = true;
  struct Restore {
    bool& f;
    bool v;
    ~Restore() { f = v; }
  } restore{creating_ie, saved};
  const int policy = config->interface_eq_policy;
  std::uint64_t extra = 0, necessary = 0;
  // These equalities are made ahead of need: all pairs under policy 1, those a solver finds
  // interesting under policy 2. Their variables are not branched on. If one is needed as well, the
  // loop over v below finds its variable in place and makes it a decision variable.
  if (policy == 1 || (policy == 2 && was_dirty && iface_terms.size() <= 500)) {
    for (auto it = interface_eq_begin(); it != interface_eq_end(); ++it) {
      const auto [a, b] = *it;
      bool qualifies = policy == 1;
      for (std::size_t i = 1; i < solvers.size() && !qualifies; ++i)
        qualifies = enabled[i] != 0 &&
                    solvers[i]->is_interesting_interface_equality(a, b);
      if (!qualifies) continue;
      const Term_* e = make_interface_equality(mgr, a, b);
      if (dpll->proxy_for_term(e) != -1) continue;
      int var = -1;
      if (!dpll->make_proxy(e, &var)) continue;
      ++extra;
      log(2) << "added interface equality: " << outterm{mgr, e} << " - " << var
             << endlog;
      dpll->set_polarity(var, l_True);
      ie_vars.insert(var);
      dpll->set_decision_var(var, false);
      if (classifier != nullptr) tell_interface_equality_to_classifier(var, e);
      note_both_polarities(e);
    }
  }
  const bool ghost = config->config->dpll.ghost_filtering;
  int result = -1;
  for (const Term_* e : v) {
    // make_interface_equality can return a truth constant, which needs no variable.
    if (e == mgr->get_true_term() || e == mgr->get_false_term()) continue;
    int var = -1;
    if (dpll->make_proxy(e, &var)) {
      ++necessary;
      log(4) << "added interface equality: " << outshallowterm{mgr, e}
             << endlog;
      dpll->set_polarity(var, l_True);
      ie_vars.insert(var);
      if (classifier != nullptr) tell_interface_equality_to_classifier(var, e);
      note_both_polarities(e);
    } else {
      dpll->set_decision_var(var, true);
      const bool assigned = !dpll->is_unassigned(var);
      const int level = assigned ? dpll->level_of(var) : 0;
      // The variable exists and was assigned above level 0, yet the disagreement persists. One
      // explanation is that filtered_out withheld the literal from the solvers. The tests below
      // repeat its conditions, and if one holds the search has to return to before the assignment,
      // so that the literal can be passed on.
      if (assigned && level > 0) {
        const dpll::Lit cur(var, dpll->value(var) == l_False);
        bool reopen = false;
        const bool pure_on = config->pure_literal_filtering ||
                             (config->la.pure_equality_filtering &&
                              mgr->is_subtype(e->get_child(0)->get_type(),
                                              mgr->get_real_type()));
        if (pure_on && polarity_checker != nullptr) {
          // Has to be read before note_both_polarities is called for this equality, because
          // afterwards the atom no longer appears one-sided.
          const Polarity p = (*polarity_checker)(e);
          reopen = (!cur.sign() && p == POLARITY_NEGATIVE) ||
                   (cur.sign() && p == POLARITY_POSITIVE);
        }
        if (!reopen && ghost) {
          const dpll::Clause* r = dpll->reason_of(var);
          dpll::GhostFilter* g = dpll->get_ghost_filter();
          reopen = r != nullptr && r->theory() && g != nullptr &&
                   g->is_ghost(cur, true);
        }
        note_both_polarities(e);
        if (reopen)
          result = result == -1 ? level - 1 : std::min(result, level - 1);
      } else {
        note_both_polarities(e);
      }
    }
    // Exempts the variable from ghost filtering from now on and puts it back in the decision
    // order, so that its next assignment is not withheld for the same reason.
    if (ghost && dpll->get_ghost_filter() != nullptr) {
      dpll->get_ghost_filter()->set_never_ghost(var);
      dpll->insert_var_order(var);
    }
  }
  necessary_ie_count += necessary;
  extra_ie_count += extra;
  log(2) << "generated " << necessary << " interface equalities" << endlog;
  *created = necessary > 0;
  return result;
}

// ---------------------------------------------------------------------------
// Assignments and checks

inline bool TheoryManager::filtered_out(dpll::Lit l, TheoryLit tl) const {
  // Tells whether an assigned literal can be kept from the solvers. Literals of level 0 always go
  // through. A ghost literal implied by a theory clause is withheld, and so is a literal against
  // the single polarity its atom occurs in, such as the false literal of an atom that occurs only
  // positively.
  const int var = l.var();
  if (dpll->level_of(var) == 0) return false;
  if (config->config->dpll.ghost_filtering) {
    const dpll::Clause* r = dpll->reason_of(var);
    dpll::GhostFilter* g = dpll->get_ghost_filter();
    if (r != nullptr && r->theory() && g != nullptr && g->is_ghost(l, true))
      return true;
  }
  if (config->pure_literal_filtering && polarity_checker != nullptr) {
    const Polarity p = (*polarity_checker)(tl.atom());
    if ((p == POLARITY_NEGATIVE && !l.sign()) ||
        (p == POLARITY_POSITIVE && l.sign()))
      return true;
  }
  return false;
}

void TheoryManager::do_assume(dpll::Lit l, bool filter) {
  // After a conflict nothing more is passed on, until cancel_until clears the mark.
  if (conflict_solver != -1) return;
  const int var = l.var();
  const TheoryLit tl = tlit_of(l);
  if (filter && filtered_out(l, tl)) {
    log(2) << "filtering out " << outtlit{mgr, tl} << endlog;
    return;
  }
  // The solvers that own the atom, in index order. Assuming may tell new
  // atoms (see tell_atom), which can move atom_solvers but sets only the
  // entries of the new variables: the mask is read once, by value.
  for (std::uint32_t owners = atom_solvers[var];
       owners != 0 && conflict_solver == -1; owners &= owners - 1) {
    // The lowest set bit is the next solver, and owners & (owners - 1) removes it. A mask of 19
    // visits solvers 0, 1 and 4. No test for enabled solvers is needed, as tell_atom sets bits for
    // enabled ones only.
    const auto i = static_cast<std::size_t>(__builtin_ctz(owners));
    if (i >= solvers.size()) break;
    if (!solvers[i]->assume(tl)) {
      ++stats[i].conflicts;
      conflict_solver = static_cast<int>(i);
    }
  }
}

void TheoryManager::check_approx() {
  for (std::size_t i = 0; i < solvers.size() && conflict_solver == -1; ++i) {
    if (enabled[i] == 0) continue;
    ++stats[i].total_calls;
    if (!solvers[i]->check(true)) {
      ++stats[i].conflicts;
      conflict_solver = static_cast<int>(i);
    }
  }
  // Deductions are collected from solver 0 again after a check, because any solver may have new
  // ones.
  implied_cursor = 0;
}

// The same round as check_approx, but with the approximate flag off. Such a call counts in
// total_calls as well as in complete_calls.
void TheoryManager::check_complete() {
  for (std::size_t i = 0; i < solvers.size() && conflict_solver == -1; ++i) {
    if (enabled[i] == 0) continue;
    ++stats[i].total_calls;
    ++stats[i].complete_calls;
    if (!solvers[i]->check(false)) {
      ++stats[i].conflicts;
      conflict_solver = static_cast<int>(i);
    }
  }
  implied_cursor = 0;
}

// Delivers the set of literals that cannot hold together, or nothing if no solver is in conflict.
// The conflict stays recorded, so get_conflict_proof can still be called for the same solver.
void TheoryManager::get_conflict(std::vector<dpll::Lit>& out) {
  out.clear();
  if (conflict_solver < 0) return;
  tlit_buf.clear();
  solvers[conflict_solver]->get_conflict(tlit_buf);
  lits_of_buf(out);
  if (logger->get_verbosity() >= 1) {
    Logger& l = log(1);
    l << "Conflict: ";
    for (dpll::Lit x : out) l << x << " ";
    l << " .." << endlog;
  }
  if (config->config->debug.dump_theory_lemmas)
    dump_tlemma(tlit_Undef, tlit_buf, false);
}

dpll::proof::TheoryProof* TheoryManager::get_conflict_proof() {
  if (conflict_solver < 0) return nullptr;
  TheorySolver* s = solvers[conflict_solver];
  return new dpll::proof::TheoryProof(s, s->get_conflict_proof());
}

// The cursor remains on a solver until it reports tlit_Undef, and then moves on, so repeated calls
// drain the solvers in index order. Only a new check sets it back.
dpll::Lit TheoryManager::get_next_implied() {
  while (implied_cursor < solvers.size()) {
    if (enabled[implied_cursor] == 0) {
      ++implied_cursor;
      continue;
    }
    TheorySolver* s = solvers[implied_cursor];
    const TheoryLit tl = s->get_next_implied();
    if (tl == tlit_Undef) {
      ++implied_cursor;
      continue;
    }
    // A deduced term without a SAT variable has nothing to imply.
    const int var = dpll->proxy_for_term(tl.atom());
    if (var < 0) continue;
    const dpll::Lit lit(var, tl.negated());
    // Literals that already have a value, true or false, are passed over. Any value with bit 1 set
    // counts as open: for a value of 3 the test 3 & 2 is nonzero.
    if (dpll->value(lit) != l_Undef && (dpll->value(lit) & 2) == 0) continue;
    if (filtered_out(lit, tl)) continue;
    ++stats[implied_cursor].implications;
    // Remembered because the explanation and the proof must come from the solver that made the
    // deduction, and they are asked for later by literal alone.
    implied_by[tl] = implied_cursor;
    return lit;
  }
  return dpll::lit_Undef;
}

bool TheoryManager::get_explanation(dpll::Lit l, bool required,
                                    std::vector<dpll::Lit>& out) {
  if (solvers.empty()) return false;
  const TheoryLit tl = tlit_of(l);
  // A literal that no solver implied has no entry here and yields false, as does a solver that
  // declines to explain. Statistics count successful explanations only.
  auto it = implied_by.find(tl);
  if (it == implied_by.end()) return false;
  const std::uint64_t i = it->second;
  tlit_buf.clear();
  if (!solvers[i]->get_explanation(tl, required, tlit_buf)) return false;
  ++stats[i].explanations;
  lits_of_buf(out);
  if (config->config->debug.dump_theory_lemmas)
    dump_tlemma(tl, tlit_buf, false);
  return true;
}

dpll::proof::TheoryProof* TheoryManager::get_implied_proof(dpll::Lit l) {
  if (solvers.empty()) return nullptr;
  const TheoryLit tl = tlit_of(l);
  // Valid only for a literal that get_next_implied has returned, as there is no test for a missing
  // entry as in get_explanation.
  TheorySolver* s = solvers[implied_by[tl]];
  return new dpll::proof::TheoryProof(s, s->get_implied_proof(tl));
}

// ---------------------------------------------------------------------------
// Lemmas

bool TheoryManager::has_lemmas() {
  // Must run before each get_lemma, because it chooses the solver that will be asked. The
  // cardinality checker is the last resort, and it is denoted by lemma_solver staying null.
  lemma_solver = nullptr;
  for (std::size_t i = 0; i < solvers.size(); ++i) {
    if (enabled[i] != 0 && solvers[i]->has_lemmas()) {
      lemma_solver = solvers[i];
      return true;
    }
  }
  return cardinality_checker != nullptr && cardinality_checker->has_lemmas();
}

unsigned TheoryManager::get_lemma(std::vector<dpll::Lit>& out, bool* keep,
                                  bool* permanent) {
  out.clear();
  if (lemma_solver == nullptr && cardinality_checker == nullptr) return 0;
  tlit_buf.clear();
  std::uint32_t id;
  // Ids of retracted lemmas are used again before new ones are drawn, so an id must not be kept
  // beyond retract_lemma.
  if (!free_lemma_ids.empty()) {
    id = free_lemma_ids.back();
    free_lemma_ids.pop_back();
  } else {
    id = next_lemma_id++;
  }
  LemmaRecord rec;
  if (lemma_solver != nullptr) {
    rec = lemma_solver->get_lemma(tlit_buf);
    lemmas[id] = TLemmaInfo{lemma_solver, rec.data};
  } else {
    rec = cardinality_checker->get_lemma(tlit_buf);
    // A null solver in the record denotes the cardinality checker; get_lemma_proof and
    // retract_lemma test for it to send the request to the right place.
    lemmas[id] = TLemmaInfo{nullptr, rec.data};
  }
  out.clear();
  out.reserve(tlit_buf.size());
  *keep = (rec.flags & lemma_keep) != 0;
  *permanent = *keep && (rec.flags & lemma_removable) == 0;
  // With this flag new variables become decidable in dependence on the variable of rec.term; -1
  // stands for no dependence.
  const int dep = (rec.flags & lemma_decision_dep) != 0
                      ? dpll->proxy_for_term(rec.term)
                      : -1;
  // Clears creating_ie even if a call inside the loop throws. A flag left set would stop tell_atom
  // from collecting interface terms for ordinary atoms.
  struct ClearFlag {
    bool& f;
    ~ClearFlag() { f = false; }
  } clear{creating_ie};
  const Term_* const true_term = mgr->get_true_term();
  const Term_* const false_term = mgr->get_false_term();
  for (TheoryLit tl : tlit_buf) {
    // A literal that is false by itself adds nothing to the disjunction; as
    // a proxy it would be a free variable that satisfies the lemma.
    if ((tl.atom() == false_term && !tl.negated()) ||
        (tl.atom() == true_term && tl.negated()))
      continue;
    // Set for one literal at a time, right before its proxy is made, because tell_atom reads it
    // during that call.
    creating_ie = (rec.flags & lemma_no_interface_terms) != 0;
    if (polarity_checker != nullptr)
      polarity_checker->add_literal(tl.atom(), tl.negated());
    int var = -1;
    if (dpll->make_proxy(tl.atom(), &var)) {
      if (creating_ie) ie_vars.insert(var);
      if (dep != -1) dpll->set_decision_var_dep(var, dep);
      if ((rec.flags & lemma_itp_groups) != 0 && classifier != nullptr) {
        // With a term in the record the new atom joins the interpolation groups of that term's
        // variable; without one it joins each group it is compatible with.
        if (rec.term != nullptr) {
          classifier->add_atom_to_same_groups(var,
                                              dpll->proxy_for_term(rec.term));
        } else {
          for (int g : classifier->get_compatible_groups(tl.atom(), false))
            classifier->add_atom(var, g);
        }
      }
      if ((rec.flags & lemma_problem_vars) != 0 &&
          config->config->model_generation)
        dpll->set_problem_var(var, true);
    } else if (!dpll->is_decision_var(var) &&
               ie_vars.find(var) != ie_vars.end()) {
      // An eager interface equality is not branched on; left open in a
      // lemma it would satisfy no clause, and the lemma would come back at
      // every complete model.
      dpll->set_decision_var(var, true);
    }
    out.push_back(dpll::Lit(var, tl.negated()));
    creating_ie = false;
  }
  if (config->config->debug.dump_theory_lemmas)
    dump_tlemma(tlit_Undef, tlit_buf, true);
  return id;
}

dpll::proof::TheoryProof* TheoryManager::get_lemma_proof(unsigned id) {
  if (lemmas.find(id) == lemmas.end()) return nullptr;
  const TLemmaInfo& info = lemmas[id];
  proof::Proof* p = info.solver != nullptr
                        ? info.solver->get_lemma_proof(info.data)
                        : cardinality_checker->get_lemma_proof(info.data);
  return new dpll::proof::TheoryProof(info.solver, p);
}

void TheoryManager::retract_lemma(unsigned id) {
  auto it = lemmas.find(id);
  if (it == lemmas.end()) return;
  // Copied so that it does not depend on the table entry while the solver is called and the entry
  // is erased. Unknown ids were ignored before this point.
  const TLemmaInfo info = it->second;
  if (info.solver != nullptr) {
    info.solver->retract_lemma(info.data);
  } else if (cardinality_checker != nullptr) {
    cardinality_checker->retract_lemma(info.data);
  }
  free_lemma_ids.push_back(id);
  lemmas.erase(static_cast<std::uint64_t>(id));
}

// ---------------------------------------------------------------------------
// Levels and backtrack points

void TheoryManager::new_decision_level() {
  for (std::size_t i = 0; i < solvers.size(); ++i)
    if (enabled[i] != 0) solvers[i]->new_decision_level();
}

void TheoryManager::cancel_until(int level) {
  // During the loop some solvers are back at the lower level and others are not. The propagator is
  // held over that stretch and flushed once they agree.
  if (eq_propagator != nullptr) eq_propagator->hold();
  for (std::size_t i = 0; i < solvers.size(); ++i)
    if (enabled[i] != 0) solvers[i]->cancel_until(level);
  // Lifts the block that a conflict put on further assignments and checks.
  conflict_solver = -1;
  if (eq_propagator != nullptr) eq_propagator->flush();
}

void TheoryManager::push_backtrack_point() {
  for (std::size_t i = 0; i < solvers.size(); ++i)
    if (enabled[i] != 0) solvers[i]->push_backtrack_point();
  // Unlike decision levels, backtrack points also concern the cardinality checker, so pushes and
  // pops have to stay paired for it too.
  if (cardinality_checker != nullptr)
    cardinality_checker->push_backtrack_point();
}

void TheoryManager::pop_backtrack_point() {
  for (std::size_t i = 0; i < solvers.size(); ++i)
    if (enabled[i] != 0) solvers[i]->pop_backtrack_point();
  if (cardinality_checker != nullptr)
    cardinality_checker->pop_backtrack_point();
}

// ---------------------------------------------------------------------------
// Final check and models

int TheoryManager::boolean_model_found() {
  // Runs when the SAT engine has a full assignment. Interface equalities come first; if new ones
  // were created the solvers have not agreed yet, and the cardinality check is left for a later
  // model. The return value is the level from generate_interface_equalities.
  if (termination_test != nullptr) (*termination_test)();
  bool created = false;
  if (cardinality_checker != nullptr) cardinality_checker->forget_repair();
  const int level = generate_interface_equalities(&created);
  if (level < 0 && arr_model_computer != nullptr)
    arr_model_computer->set_model_pending();
  if (!created && is_enabled(EUF) && cardinality_checker != nullptr) {
    log(2) << "checking cardinality..." << endlog;
    // Only the checker's repair reads values here. The search builds the
    // model again for the model it hands out, so with model generation the
    // build is only owed to an engine that reads this one.
    bool built = false;
    const bool found = cardinality_checker->check([this, &built] {
      do_build_model();
      built = true;
    });
    // The model is owed if it was asked for and the checker did not need it. build_deferred_model
    // pays the debt, and do_build_model clears the flag.
    model_deferred = config->config->model_generation && !built;
    log(2) << (found ? "    FOUND" : "    no violation") << endlog;
  }
  return level;
}

void TheoryManager::build_model() { build_model(false); }

void TheoryManager::build_model(bool keep_repair) {
  // The checker is told before and after the build under the same condition, so the two calls stay
  // paired. do_build_model alone skips this, as it also runs inside the checker's own check.
  if (is_enabled(EUF) && cardinality_checker != nullptr)
    cardinality_checker->begin_build_model();
  do_build_model();
  if (is_enabled(EUF) && cardinality_checker != nullptr)
    cardinality_checker->end_build_model(keep_repair);
}

void TheoryManager::build_deferred_model() {
  if (model_deferred) do_build_model();
}

void TheoryManager::do_build_model() {
  model_deferred = false;
  // EUF builds its model first, over the shared terms, and the other solvers follow in index
  // order.
  if (is_enabled(EUF)) get_euf_solver()->build_model(iface_terms);
  for (std::size_t i = 1; i < solvers.size(); ++i)
    if (enabled[i] != 0) solvers[i]->build_model();
}

// A term that is not shared is valued only by the groups that own it: a
// solver may know terms that theory combination never compared (the LA
// solver maps every equality the EUF solver propagates), and its values for
// them need not respect the EUF model.
const Term_* TheoryManager::do_get_model_value(const Term_* t) {
  // Bit 0 admits the extensions of EUF, bit 1 the other theories. A shared term may be valued by
  // both kinds; a term with owner mask 2 skips the extensions, and one without an owner has no
  // value here.
  unsigned mask = 3;
  if (iface_terms.find(t) == iface_terms.end()) {
    auto it = term_owners.find(t);
    if (it == term_owners.end()) return nullptr;
    mask = it->second.mask;
  }
  const Term_* v = nullptr;
  for (std::size_t i = 1; i < solvers.size(); ++i) {
    if (enabled[i] == 0) continue;
    if ((mask & (solvers[i]->is_euf_extension() ? 1u : 2u)) == 0) continue;
    // The loop does not stop at the first value, so if several solvers know the term the one with
    // the highest index prevails.
    if (const Term_* x = solvers[i]->get_model_value(t)) v = x;
  }
  return v;
}

const Term_* TheoryManager::get_model_value(const Term_* t) {
  if (!is_enabled(EUF)) {
    const Term_* v = do_get_model_value(t);
    return v != nullptr ? v : t;
  }
  EufSolverInterface* euf = get_euf_solver();
  // Without interface equalities the theories are not made to agree with EUF, so the value of the
  // owning theory is preferred and EUF is asked second.
  if (config->interface_eq_policy == 3) {
    const Term_* v = do_get_model_value(t);
    if (v != nullptr) return v;
    v = euf->get_model_value(t);
    return v != nullptr ? v : t;
  }
  // A term without an EUF value stands for itself.
  const Term_* r = euf->get_model_value(t);
  if (r == nullptr) r = t;
  if (const Term_* v = do_get_model_value(r)) return v;
  if (const std::vector<const Term_*>* cls =
          euf->get_model_congruence_class(r)) {
    // Members of a congruence class are equal in EUF, so the value a theory gives one of them
    // serves for the whole class.
    for (const Term_* m : *cls)
      if (const Term_* v = do_get_model_value(m)) return v;
  }
  // A term of a declared sort that no solver shares, such as an array
  // index (k i): the array values are written at the array solver's value
  // of it, so the model must give it that value too. Besides Bool, Int,
  // Real and the rounding modes, declared sorts are the only simple types
  // of terms; bit-vector, floating-point and array sorts are compound. An
  // array that only the equality solver owns, a function's value (f x),
  // has its value from the array solver too.
  const Type* ty = r->get_type();
  const bool array = ty->get_num_components() == 3 &&
                     ty->get_component(0) == mgr->get_array_base_type();
  if (array || (ty->is_simple() && ty != mgr->get_bool_type() &&
                ty != mgr->get_int_type() && ty != mgr->get_real_type() &&
                ty != mgr->get_fprounding_type())) {
    for (std::size_t i = 1; i < solvers.size(); ++i) {
      // Asks the extensions directly, without the ownership test of do_get_model_value, which has
      // already given no value for this term.
      if (enabled[i] == 0 || !solvers[i]->is_euf_extension()) continue;
      if (const Term_* v = solvers[i]->get_model_value(r)) return v;
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// Proofs, interpolation and statistics

ExternalProof* TheoryManager::get_external_proof(ProofManager* pm,
                                                 dpll::proof::TheoryProof* tp) {
  proof::Proof* p = tp->proof;
  if (p != nullptr)
    if (ExternalProof* e = pm->find_in_cache(p)) return e;
  auto* chain = dynamic_cast<proof::TheoryCombinationChain*>(p);
  if (chain == nullptr)
    return tp->solver != nullptr ? tp->solver->get_external_proof(pm, p)
                                 : nullptr;
  // One premise for the start proof and two for each link, the equality and its proof: 3 links
  // give 7 premises. If any proof cannot be produced, the result is null as a whole.
  std::vector<ExternalProof*> premises;
  ExternalProof* s =
      chain->start != nullptr ? get_external_proof(pm, chain->start) : nullptr;
  if (s == nullptr) return nullptr;
  premises.push_back(s);
  for (auto& [eq, q] : chain->links) {
    premises.push_back(pm->get_term_proof(
        make_interface_equality(mgr, eq->first, eq->second)));
    ExternalProof* e = q != nullptr ? get_external_proof(pm, q) : nullptr;
    if (e == nullptr) return nullptr;
    premises.push_back(e);
  }
  return pm->new_ExternalProof("nelson-oppen", premises.size(),
                               premises.data());
}

const Term_* TheoryManager::get_theory_interpolant(
    itp::TheoryAtomClassifier* c, dpll::proof::TheoryProof* tp) {
  if (classifier == nullptr) throw error("no AtomClassifier available");
  proof::Proof* p = tp->proof;
  if (auto* chain = dynamic_cast<proof::TheoryCombinationChain*>(p))
    return get_theory_combination_interpolant(c, chain);
  // Proofs without a solver come from the cardinality checker. Chains are handled before this
  // point, since they span several theories.
  if (tp->solver != nullptr) return tp->solver->get_theory_interpolant(c, p);
  return cardinality_checker->get_theory_interpolant(c, p);
}

std::pair<dpll::proof::TheoryProof*, dpll::proof::TheoryProof*>
TheoryManager::split_mixed_proof(itp::TheoryAtomClassifier* c,
                                 dpll::proof::TheoryProof* tp,
                                 itp::EqItpMap& map) {
  // Splits a proof into an A part and a B part, the second being null if there is nothing to
  // separate. Equalities split on the way are recorded in map. For chains this and
  // split_theory_combination_mixed_proof call each other, down to proofs a single solver can
  // split. The caller receives new proof objects and has to release them.
  if (classifier == nullptr) throw error("no AtomClassifier available");
  proof::Proof* p = tp->proof;
  TheorySolver* s = tp->solver;
  std::pair<proof::Proof*, proof::Proof*> parts;
  if (auto* chain = dynamic_cast<proof::TheoryCombinationChain*>(p)) {
    parts = split_theory_combination_mixed_proof(c, chain, map);
  } else {
    if (s == nullptr)
      throw error("proof splitting not supported for cardinality constraints");
    parts = s->split_mixed_proof(c, p, map);
  }
  auto [a, b] = parts;
  return {a != nullptr ? new dpll::proof::TheoryProof(s, a) : nullptr,
          b != nullptr ? new dpll::proof::TheoryProof(s, b) : nullptr};
}

// ---------------------------------------------------------------------------
// Interpolation across theory combination
//
// A chain proves a solver's step from equalities other solvers derived. A
// link whose equality joins an A-local and a B-local term is split by its
// own proof's solver through a shared term c into a = c (A) and b = c (B);
// the chain then becomes an A chain over the A halves and, when the start
// proof has a B part, a B chain over the same links. The interpolant of a
// chain is the start proof's, conjoined with the interpolants of the
// B-coloured link equalities and disjoined with those of the A-coloured
// ones, in link order.

const Term_* TheoryManager::classify_exchanged_equality(
    itp::TheoryAtomClassifier* c, const TheoryEq* eq) {
  const Term_* E = make_interface_equality(mgr, eq->first, eq->second);
  // An equality known to the SAT engine is classified by its variable. Otherwise the status of the
  // term decides, 1 for B and 0 for A; with any other status the two sides are classified one by
  // one.
  const int v = dpll != nullptr ? dpll->proxy_for_term(E) : -1;
  if (v >= 0) {
    c->add_atom(v);
    return E;
  }
  switch (classifier->get_term_status(E)) {
    case 1:
      c->add_B_atom(E);
      break;
    case 0:
      c->add_A_atom(E);
      break;
    default:
      for (std::size_t i = 0; i < E->get_arity(); ++i) {
        const Term_* a = E->get_child(i);
        const int st = classifier->get_term_status(a);
        if (st == 1)
          c->add_B_atom(a);
        else if (st == 0)
          c->add_A_atom(a);
      }
  }
  return E;
}

namespace {

// Releases the held theory proofs, last first, however the scope is left.
struct HeldProofs {
  std::vector<dpll::proof::TheoryProof*> held;
  ~HeldProofs() {
    for (auto it = held.rbegin(); it != held.rend(); ++it)
      if (*it != nullptr) (*it)->release();
  }
};

// Puts the term with the smaller id first, so the same two terms always give the same orientation.
// The caller owns the result.
TheoryEq* ordered_eq(const Term_* a, const Term_* b) {
  return a->get_id() < b->get_id() ? new TheoryEq(a, b) : new TheoryEq(b, a);
}

}  // namespace

std::pair<proof::Proof*, proof::Proof*>
TheoryManager::split_theory_combination_mixed_proof(
    itp::TheoryAtomClassifier* c, proof::TheoryCombinationChain* chain,
    itp::EqItpMap& map) {
  // What the local map holds about a link's own equality must come from
  // splitting that link's proof.
  hsh::HashSet<const Term_*> own;
  for (const auto& link : chain->links)
    own.insert(
        make_interface_equality(mgr, link.first->first, link.first->second));
  itp::EqItpMap local(mgr);
  for (const auto& [eq, info] : map)
    if (own.find(eq) == own.end()) local.insert(eq, info);

  using Link = std::pair<TheoryEq*, dpll::proof::TheoryProof*>;
  std::vector<Link> L;
  // Until the chains are built, L owns its equalities and one reference to each proof. This gives
  // them back if a split throws halfway.
  auto drop_links = [&L] {
    for (auto& [e, p] : L) {
      e->destroy();
      if (p != nullptr) p->release();
    }
    L.clear();
  };
  dpll::proof::TheoryProof* q1 = nullptr;
  dpll::proof::TheoryProof* q2 = nullptr;
  try {
    for (const auto& [e, P] : chain->links) {
      const Term_* E = classify_exchanged_equality(c, e);
      auto [p1, p2] = split_mixed_proof(c, P, local);
      // Without a B part the link is kept as it is. A mixed link is replaced by its two halves in
      // the same place, so links e1 and mixed e2 become e1, a = c, b = c.
      if (p2 == nullptr) {
        L.emplace_back(e->new_copy(), p1);
        continue;
      }
      const itp::EqItpInfo* r = local.find(E);
      if (r == nullptr) {
        if (p1 != nullptr) p1->release();
        p2->release();
        throw error("AB-mixed TheoryEq has not been split");
      }
      L.emplace_back(ordered_eq(r->a, r->common), p1);
      L.emplace_back(ordered_eq(r->b, r->common), p2);
    }
    // The start proof is split last, because it may use any of the exchanged equalities, and local
    // holds their splits only now.
    std::tie(q1, q2) = split_mixed_proof(c, chain->start, local);
  } catch (...) {
    drop_links();
    throw;
  }
  auto* A = new proof::TheoryCombinationChain(q1);
  proof::TheoryCombinationChain* B = nullptr;
  if (q2 != nullptr) {
    B = new proof::TheoryCombinationChain(q2);
    // The B chain gets copies of the equalities and its own reference to each proof, since the
    // originals go to the A chain below.
    for (const auto& [e, p] : L) {
      if (p != nullptr) p->retain();
      B->add_to_chain(e->new_copy(), p);
    }
  }
  for (const auto& [e, p] : L) A->add_to_chain(e, p);
  // Ownership has passed to the A chain, so the list is emptied without releasing anything.
  L.clear();
  // Entries the caller already has are kept; only missing ones are added.
  for (const auto& [eq, info] : local)
    if (map.find(eq) == nullptr) map.insert(eq, info);
  return {A, B};
}

const Term_* TheoryManager::get_theory_combination_interpolant(
    itp::TheoryAtomClassifier* c, proof::TheoryCombinationChain* chain) {
  itp::EqItpMap local(mgr);
  local.set_classifier(c);
  HeldProofs R;
  std::vector<std::pair<const Term_*, const Term_*>> Q;
  for (const auto& [e, P] : chain->links) {
    const Term_* E = classify_exchanged_equality(c, e);
    auto [p1, p2] = split_mixed_proof(c, P, local);
    R.held.push_back(p1);
    if (p2 != nullptr) R.held.push_back(p2);
    if (p1 == nullptr) throw error("no proof for an exchanged equality");
    const Term_* I1 = get_theory_interpolant(c, p1);
    const itp::EqItpInfo* r = local.find(E);
    // A split link contributes two entries, a = c with the interpolant of the A half and b = c
    // with that of the B half; any other link contributes its own equality.
    Q.emplace_back(
        r != nullptr ? make_interface_equality(mgr, r->a, r->common) : E, I1);
    if (p2 != nullptr) {
      if (r == nullptr) throw error("AB-mixed TheoryEq has not been split");
      const Term_* E2 = make_interface_equality(mgr, r->b, r->common);
      Q.emplace_back(E2, get_theory_interpolant(c, p2));
    }
  }
  auto [q1, q2] = split_mixed_proof(c, chain->start, local);
  R.held.push_back(q1);
  if (q2 != nullptr) R.held.push_back(q2);
  if (q1 == nullptr) throw error("no proof for an exchanged equality");
  const Term_* I = get_theory_interpolant(c, q1);
  // With start interpolant I0, a B link giving I1 and then an A link giving I2, the result is (I0
  // and I1) or I2, so the order of the links matters. B is tested first, and an equality that
  // could take either colour is therefore conjoined.
  for (const auto& [Ek, Ik] : Q) {
    const auto st = c->classify_atom(Ek);
    if (itp::TheoryAtomClassifier::is_B_colorable(st))
      I = mgr->make_and(I, Ik);
    else if (itp::TheoryAtomClassifier::is_A_colorable(st))
      I = mgr->make_or(I, Ik);
    else
      throw error("AB-mixed TheoryEq has not been split");
  }
  return I;
}

TheoryManager::Stats TheoryManager::get_stats() const {
  Stats out;
  out.push_back(
      {"",
       {{"necessary interface equalities", std::to_string(necessary_ie_count)},
        {"extra interface equalities", std::to_string(extra_ie_count)}}});
  for (std::size_t i = 0; i < solvers.size(); ++i) {
    if (enabled[i] == 0) continue;
    const TSBasicStats& s = stats[i];
    std::vector<std::pair<std::string, std::string>> e{
        {"total calls", std::to_string(s.total_calls)},
        {"complete calls", std::to_string(s.complete_calls)},
        {"conflicts", std::to_string(s.conflicts)},
        {"implications", std::to_string(s.implications)},
        {"explanations", std::to_string(s.explanations)},
    };
    for (auto& x : solvers[i]->get_stats()) e.push_back(x);
    out.emplace_back(solvers[i]->get_name(), std::move(e));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Lemma dumps

void TheoryManager::dump_tlemma(TheoryLit implied,
                                const std::vector<TheoryLit>& lits,
                                bool is_clause) {
  if (!config->config->debug.dump_theory_lemmas) return;
  auto negation = [this](TheoryLit l) {
    return l.negated() ? l.atom() : mgr->make_not(l.atom());
  };
  auto literal = [this](TheoryLit l) {
    return l.negated() ? mgr->make_not(l.atom()) : l.atom();
  };
  // The formula written is the negation of the lemma, so a solver run on the file should answer
  // unsat. A lemma p or not q is written as not p and q; an explanation becomes its literals
  // together with the negated implied literal; a conflict is just the conjunction of its literals.
  const Term_* f =
      implied != tlit_Undef ? negation(implied) : mgr->get_true_term();
  for (TheoryLit l : lits)
    f = mgr->make_and(f, is_clause ? negation(l) : literal(l));
  char name[64];
  // Files are numbered in the working directory and overwrite those of an earlier run. If one
  // cannot be opened, that dump is dropped silently and its number stays used.
  std::snprintf(name, sizeof(name), "tlemma_%d.smt2", tlemma_counter);
  ++tlemma_counter;
  std::ofstream out(name, std::ios::trunc);
  if (!out) return;
  SmtLib2TermPrinter printer(mgr, nullptr, "", "", true, nullptr);
  printer.print_formula(out, f);
  out << "(check-sat)\n";
}

}  // namespace drvk
