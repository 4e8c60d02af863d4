/*
 * Refines a linear abstraction, in which each product is a variable of its own, until the linear
 * solver's model respects the products. Atoms are first told, which records the products,
 * divisions and transcendental terms they hold; assumed literals and equalities then form a trail
 * that is cut back by level. A complete check compares the linear model with the products and
 * either finds a model in an inner linear problem with pinned factors or queues lemmas, which are
 * handed out one at a time with their proofs. Terms with transcendental functions go to a nested
 * solver, and the last part ties the inner problem to an optimization search.
 */
#include "engine/theory/na/nasolverinterface.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <utility>

#include "engine/dpll/terminationtest.h"
#include "engine/opt/laoptsearch.h"
#include "engine/proofs/proofmanager.h"
#include "engine/utils/logger.h"
#include "engine/utils/rusage.h"

namespace drvk {

// Proof nodes are kept only when both configuration links are set and proof generation is on; a
// null link means lemmas without proofs. The choice is made once here, so the lists of lemmas and
// proofs stay parallel for the life of the solver.
NaSolverInterface::NaSolverInterface(Configuration::Theory::Na* config,
                                     TermManager* mgr, LaSolverInterface* la)
    : UnavailableSolver(mgr, "na", "the non-linear arithmetic solver"),
      config_(config),
      la_(la),
      mult_axioms_(mgr, &model_evaluator_),
      model_evaluator_(mgr, la),
      nta_solver_(config, mgr, logger, la, &model_evaluator_),
      keep_proofs_(config->theory != nullptr &&
                   config->theory->config != nullptr &&
                   config->theory->config->proof_generation) {}

// The nested solver is given the member `logger` after the base call rather than the argument, so
// both log through the same object. Read before that call, the member could still be the former
// one.
void NaSolverInterface::set_logger(Logger* l) {
  UnavailableSolver::set_logger(l);
  nta_solver_.set_logger(logger);
}

void NaSolverInterface::set_termination_test(const TerminationTest* t) {
  UnavailableSolver::set_termination_test(t);
  nta_solver_.set_termination_test(t);
}

// tell_atom passes an atom to the nested solver only when it holds a transcendental term, so a
// told atom without one has nothing to retract there. An atom never told is passed on, as nothing
// is known of it.
void NaSolverInterface::retract_atom(const Term_* atom) {
  const std::uint8_t h = told_at(atom);
  if ((h & told) == 0 || (h & holds_transcendental) != 0) {
    nta_solver_.retract_atom(atom, transcendental_filter());
  }
}

// One reference is owned for each proof, whether still queued with its lemma or already handed out
// by get_lemma. Handed proofs therefore stay alive at least as long as this solver.
NaSolverInterface::~NaSolverInterface() {
  delete satenv_;
  for (proof::Proof* p : lemma_proofs_) p->release();
  for (proof::Proof* p : handed_proofs_) p->release();
}

// While this is null, has_satenv creates no inner problem and check has to rely on lemmas.
na::LinearCheck::Factory na::LinearCheck::factory = nullptr;

// The filter reads the told marks when it is called, not when it is made, and holds a pointer to
// this solver, so it must not outlive it. Terms not told yet pass, since they may hold anything.
na::NtaSolver::TermFilter NaSolverInterface::transcendental_filter() const {
  return [this](const Term_* t) {
    const std::uint8_t h = told_at(t);
    return (h & told) == 0 || (h & holds_transcendental) != 0;
  };
}

// A numeral factor keeps a product linear: 2 * x does not count, while x * y and (2 * x) * y do.
bool NaSolverInterface::is_product(const Term_* t) const {
  return mgr->get_tag(t->get_symbol()) == SymbolTag::TIMES &&
         t->get_arity() == 2 &&
         !mgr->is_number(t->get_child(0)->get_symbol()) &&
         !mgr->is_number(t->get_child(1)->get_symbol());
}

// The kind is stored under the head symbol's id, so terms with the same head share it. The
// head_known bit keeps the kind of an ordinary symbol from being 0, which the table uses for "not
// filled yet" and tell_atom for "not entered yet".
std::uint8_t NaSolverInterface::fill_head_kind(const Term_* t) {
  const std::uint64_t id = t->get_symbol()->get_id();
  const SymbolTag::tag tag = mgr->get_tag(t->get_symbol());
  std::uint8_t k = head_known;
  if (is_theory_term(t)) k |= head_theory;
  if (tag == SymbolTag::TIMES) k |= head_times;
  if (tag == SymbolTag::DIVIDE) k |= head_divide;
  if (nta_solver_.is_transcendental(t)) k |= head_transcendental;
  // Growing to at least twice the size keeps the number of resizes low: id 10 in a table of 8
  // entries gives 16, id 40 gives 41.
  if (id >= heads_.size())
    heads_.resize(std::max<std::uint64_t>(id + 1, 2 * heads_.size()), 0);
  heads_[id] = k;
  return k;
}

TellResult NaSolverInterface::tell_atom(const Term_* atom) {
  // The terms no told atom held before, each checked for a theory this
  // build lacks, then recorded with what it holds. The solver takes every
  // atom, so that the inner problem holds the whole trail. Its divisions
  // become proxies there; a Boolean argument, which the trail does not fix,
  // keeps the inner problem from standing for the outer.
  fresh_.clear();
  fresh_divisions_.clear();
  bool boolean_argument = false;
  const Type* boolean = mgr->get_bool_type();
  // Post-order over the terms not told yet. A term is told when it is left
  // and a term is never its own subterm, so the told marks alone keep each
  // term to one entry. An entry holds the term's head kind once entered.
  std::vector<std::pair<const Term_*, std::uint8_t>>& stack = tell_stack_;
  stack.clear();
  // The walk changes nothing lasting but the told marks, so undoing those is enough when it
  // throws. The purity flag, the divisions and the product lists are updated after it has
  // succeeded.
  try {
    if ((told_at(atom) & told) == 0) stack.emplace_back(atom, 0);
    while (!stack.empty()) {
      // The entry is copied, since the pushes below may move the stack's storage.
      const auto [t, entered] = stack.back();
      stack.pop_back();
      if (entered == 0) {
        // A term shared by two parents can be pushed twice before it is told; the later entry ends
        // here.
        if ((told_at(t) & told) != 0) continue;
        const std::uint8_t head = head_kind(t);
        if ((head & head_theory) != 0) unavailable();
        stack.emplace_back(t, head);
        for (const Term_* c : *t)
          if ((told_at(c) & told) == 0) stack.emplace_back(c, 0);
        continue;
      }
      const std::uint8_t head = entered;
      std::uint8_t holds =
          told |
          ((head & head_times) != 0 && is_product(t) ? holds_product : 0) |
          ((head & head_transcendental) != 0 ? holds_transcendental : 0);
      // The children were told before their parent, so their marks are final and within the table.
      // In x * y <= 3 the product sets holds_product and the atom inherits it, which lets later
      // walks skip subterms without products.
      for (const Term_* c : *t) {
        holds |= told_[c->get_id()];
        if (c->get_type() == boolean) boolean_argument = true;
      }
      // x / 2 is linear and needs no care; x / y is remembered so that check_sat can put a
      // constant in its place.
      if ((head & head_divide) != 0 && t->get_arity() == 2 &&
          !mgr->is_number(t->get_child(1)->get_symbol())) {
        fresh_divisions_.push_back(t);
      }
      const std::uint64_t id = t->get_id();
      if (id >= told_.size())
        told_.resize(std::max<std::uint64_t>(id + 1, 2 * told_.size()));
      told_[id] = holds;
      fresh_.push_back(t);
    }
  } catch (...) {
    // An atom of a theory this build lacks leaves nothing behind.
    for (const Term_* t : fresh_) told_[t->get_id()] = 0;
    throw;
  }
  if (boolean_argument) pure_ = false;
  for (const Term_* t : fresh_divisions_) divisions_.insert(t);
  const std::uint8_t holds = told_at(atom);
  if ((holds & holds_transcendental) != 0) {
    // This has to follow the walk, because the filter passed along reads the marks the walk has
    // just set.
    nta_solver_.tell_atom(atom, transcendental_filter());
  }
  if (atom->get_arity() == 0) return {};
  // The products of the atom, each once.
  if ((holds & holds_product) != 0) {
    // The walk enters only subterms that hold a product. The lists it fills tell is_conflict which
    // atoms a wrong product value can affect.
    walk_.run(
        atom,
        [this](const Term_* t) { return (told_at(t) & holds_product) != 0; },
        [&](const Term_* t) {
          if (is_product(t)) product_atoms_[t].push_back(atom);
        });
  }
  return {false, true};
}

// A level is just the two lengths at its start, so going back is a matter of truncating both
// lists.
void NaSolverInterface::new_decision_level() {
  levels_.emplace_back(trail_.size(), eqs_.size());
}

// Keeps the first `level` levels: with three open, cancel_until(1) restores the lengths saved by
// the second. A level at or above the current one changes nothing.
void NaSolverInterface::cancel_until(int level) {
  while (static_cast<int>(levels_.size()) > level) {
    trail_.resize(levels_.back().first);
    eqs_.resize(levels_.back().second);
    levels_.pop_back();
  }
}

// The literal is only recorded and never refused here; conflicts come to light in a complete
// check.
bool NaSolverInterface::assume(TheoryLit lit) {
  trail_.push_back(lit);
  return true;
}

// Builds the trail as plain formulas, the literals first in the order assumed, then the
// equalities, which become terms at this point.
std::vector<const Term_*> NaSolverInterface::trail_formulas() {
  std::vector<const Term_*> out;
  for (TheoryLit l : trail_) {
    out.push_back(l.negated() ? mgr->make_not(l.atom()) : l.atom());
  }
  for (const auto& [a, b] : eqs_) out.push_back(mgr->make_equal(a, b));
  return out;
}

bool NaSolverInterface::receives_eqs_of(const Type* t) const {
  return t == mgr->get_int_type() || mgr->is_subtype(t, mgr->get_real_type());
}

bool NaSolverInterface::assume(TheoryEq* eq) {
  // An equality of another type is accepted but not recorded. The qualified call uses this class's
  // own test even where a subclass has another.
  if (!NaSolverInterface::receives_eqs_of(eq->first->get_type())) return true;
  // Equalities become atoms only when an inner problem needs them.
  eqs_.emplace_back(eq->first, eq->second);
  return true;
}

// A term keeps the proxy it got first, whatever tag is passed later. The term's id makes the name
// its own: term 42 with the tag "{na-fmul}" becomes ".{na-fmul}42". Proxies are kept from check to
// check, which get_model_value and the substitution memo rely on.
const Term_* NaSolverInterface::make_proxy(const Term_* t, const char* tag) {
  auto it = proxies_.find(t);
  if (it != proxies_.end()) return it->second;
  const std::string name = "." + std::string(tag) + std::to_string(t->get_id());
  const Term_* v = mgr->make_constant(
      mgr->make_symbol(name, t->get_symbol()->get_output_type()));
  proxies_[t] = v;
  return v;
}

// Looks for a model in a stricter, linear problem: each tracked product becomes a constant, and
// one of its factors must take a value from a short list. True means this problem has a model;
// false means only that none was found under these restrictions, never that the trail is
// unsatisfiable, so the caller must go on to lemmas.
bool NaSolverInterface::check_sat() {
  const double start = get_cpu_time_sec();
  ++num_sat_checks_;
  // The time is added by a destructor, so that early returns and a termination exception are
  // counted as well.
  struct AddTime {
    double start;
    double& total;
    ~AddTime() { total += get_cpu_time_sec() - start; }
  } add_time{start, sat_check_time_};
  if (satenv_ == nullptr) {
    init_satenv();
  } else {
    satenv_->reset();
  }
  const la::LinearTermMapper* mapper = la_->get_mapper();
  std::vector<const Term_*> from, to, extra;
  auto implies = [&](const Term_* a, const Term_* b) {
    extra.push_back(mgr->make_or(mgr->make_not(a), b));
  };
  for (int var : mapper->nonlinear_vars) {
    const Term_* p = mapper->term(var);
    const Term_* x = p->get_child(0);
    const Term_* y = p->get_child(1);
    const Term_* v = make_proxy(p, "{na-fmul}");
    from.push_back(p);
    to.push_back(v);
    QNumber a, b, pv;
    // Nothing has been asserted yet at this point, so giving up leaves the inner problem empty.
    if (!values(p, a, b, pv)) {
      log(2) << "check_sat: failure to get model value for "
             << outshallowterm{mgr, p} << endlog;
      return false;
    }
    // The factor pinned to 0, 1, -1 or its value makes the proxy linear.
    std::vector<const Term_*> cases;
    // Adds f = c => v = c * g, linear because c is a numeral. With x pinned to 3 in x * y this
    // reads x = 3 => v = 3 * y.
    auto pin = [&](const Term_* f, const Term_* g, const QNumber& c) {
      const Term_* n = mgr->make_number(c);
      const Term_* e = mgr->make_equal(f, n);
      implies(e, mgr->make_equal(v, mgr->make_times(n, g)));
      cases.push_back(e);
    };
    // A square has one distinct factor, so pinning the second would repeat the same cases.
    for (int i = 0; i < (x == y ? 1 : 2); ++i) {
      const Term_* f = i == 0 ? x : y;
      const Term_* g = i == 0 ? y : x;
      const QNumber& c = i == 0 ? a : b;
      pin(f, g, QNumber(0));
      pin(f, g, QNumber(1));
      pin(f, g, QNumber(-1));
      // A model value of 0, 1 or -1 has its case already. With x at 5 and y at 1 there are seven
      // cases in all, four for x and three for y.
      if (c.sign() != 0 && c != QNumber(1) && c != QNumber(-1)) pin(f, g, c);
    }
    // At least one case must hold. Without this disjunction all the implications could be true
    // with their premises false, leaving the proxy unconstrained.
    const Term_* split = cases[0];
    for (size_t i = 1; i < cases.size(); ++i) {
      split = mgr->make_or(split, cases[i]);
    }
    extra.push_back(split);
  }
  for (const Term_* d : divisions_) {
    from.push_back(d);
    to.push_back(make_proxy(d, "{na-fdiv}"));
  }
  // The images of the trail's formulas stay the same while the proxied
  // terms do, so one memo serves every check until they change.
  if (from != subst_keys_) {
    subst_keys_ = from;
    subst_memo_.clear();
    for (std::size_t i = 0; i < from.size(); ++i) subst_memo_[from[i]] = to[i];
  }
  auto image = [&](const Term_* t) {
    return mgr->substitute(t, subst_memo_, subst_marks_, false);
  };
  try {
    for (const Term_* t : trail_formulas()) {
      satenv_->assert_formula(image(t));
    }
    // These formulas need the substitution too, since a factor can itself be a product or a
    // division: for (x * y) * z the pins on x * y must speak of its proxy.
    for (const Term_* t : extra) {
      satenv_->assert_formula(image(t));
    }
    add_goal_to_satenv();
    // Any answer but 1 counts as no model.
    const bool ok = satenv_->check(termination_test) == 1;
    log(2) << "check_sat: " << (ok ? "ok!" : "fail") << endlog;
    return ok;
  } catch (const TerminationTest::terminated&) {
    throw;
  } catch (const Exception& e) {
    // Other errors of the inner problem only mean that it gave no model; the search goes on with
    // lemmas.
    log(2) << "check_sat: " << e.what() << endlog;
    return false;
  }
}

void NaSolverInterface::init_satenv() {
  delete satenv_;
  satenv_ = create_environment();
}

na::LinearCheck* NaSolverInterface::create_environment() const {
  return na::LinearCheck::factory(mgr);
}

// Creates the inner problem on first use, and answers false when there is no factory to do it.
bool NaSolverInterface::has_satenv() {
  if (satenv_ == nullptr && na::LinearCheck::factory != nullptr) init_satenv();
  return satenv_ != nullptr;
}

// Answers from the inner problem, so it gives null unless the last complete check ended with an
// inner model. Terms that are not arithmetic and values that are not numerals give null as well.
const Term_* NaSolverInterface::get_model_value(const Term_* t) {
  if (nta_solver_.needed()) {
    throw Exception(
        "unimplemented: model generation with transcendental functions", false);
  }
  if (!sat_model_valid_ ||
      !mgr->is_subtype(t->get_type(), mgr->get_real_type())) {
    return nullptr;
  }
  std::vector<const Term_*> from, to;
  for (const auto& [k, v] : proxies_) {
    from.push_back(k);
    to.push_back(v);
  }
  // The inner problem was built over the proxies, so products and divisions in t must be replaced
  // before it is asked.
  const Term_* v = satenv_->get_value(mgr->substitute(t, from, to));
  return v != nullptr && mgr->is_number(v->get_symbol()) ? v : nullptr;
}

// Answers whether the term belongs to a theory that must be refused. With the transcendental
// solver enabled PI, EXP and SIN are accepted, while LOG, POW and ASIN are still refused.
bool NaSolverInterface::is_theory_term(const Term_* t) const {
  const SymbolTag::tag tag = mgr->get_tag(t->get_symbol());
  if (config_->nta_enabled && (tag == SymbolTag::PI || tag == SymbolTag::EXP ||
                               tag == SymbolTag::SIN)) {
    return false;
  }
  switch (tag) {
    case SymbolTag::PI:
    case SymbolTag::EXP:
    case SymbolTag::SIN:
    case SymbolTag::LOG:
    case SymbolTag::POW:
    case SymbolTag::ASIN:
      return true;
    default:
      return false;
  }
}

// Reads the factors' values and the product's own value from the linear model, where v need not be
// a * b. When a value is missing the result is false and the outputs may be partly written, so
// they must not be used.
bool NaSolverInterface::values(const Term_* p, QNumber& a, QNumber& b,
                               QNumber& v) {
  const Term_* ta = la_->get_model_value(p->get_child(0));
  const Term_* tb = la_->get_model_value(p->get_child(1));
  const Term_* tv = la_->get_model_value(p);
  return ta != nullptr && tb != nullptr && tv != nullptr &&
         mgr->is_number(ta->get_symbol(), &a) &&
         mgr->is_number(tb->get_symbol(), &b) &&
         mgr->is_number(tv->get_symbol(), &v);
}

Logger& NaSolverInterface::log(int level) {
  (*logger)("NA") << loglevel(level) << "NA - ";
  return *logger;
}

// Ends with an unknown answer, because the current model has not been shown to respect the
// non-linear terms and there is nothing left to cut it away.
void NaSolverInterface::no_new_lemma() const {
  throw error("unknown (no new lemma discovered)");
}

// Multiplies the numerals into coeff, which the caller must have set, and appends the other
// factors to leaves. From a coeff of 1, 2 * (x * (3 * y)) gives 6 with x and y; x * x gives x
// twice. Sorting makes differently nested products of the same factors equal as keys.
void NaSolverInterface::split_monomial(const Term_* t, QNumber& coeff,
                                       Leaves& leaves) const {
  std::vector<const Term_*> todo{t};
  while (!todo.empty()) {
    const Term_* e = todo.back();
    todo.pop_back();
    QNumber k;
    if (mgr->is_number(e->get_symbol(), &k)) {
      coeff = coeff * k;
    } else if (mgr->get_tag(e->get_symbol()) == SymbolTag::TIMES &&
               e->get_arity() == 2) {
      todo.push_back(e->get_child(1));
      todo.push_back(e->get_child(0));
    } else {
      leaves.push_back(e);
    }
  }
  sort_leaves(leaves);
}

// Ordering by id rather than by address keeps the order independent of where terms lie in memory.
static bool by_id(const Term_* a, const Term_* b) {
  return a->get_id() < b->get_id();
}

void NaSolverInterface::sort_leaves(Leaves& leaves) {
  std::sort(leaves.begin(), leaves.end(), by_id);
}

// Both inputs must be sorted, and the result is too. Repeated factors are kept, as they stand for
// powers: {x} and {x, y} give {x, x, y}.
NaSolverInterface::Leaves NaSolverInterface::times_leaves(const Leaves& a,
                                                          const Leaves& b) {
  Leaves out(a.size() + b.size());
  std::merge(a.begin(), a.end(), b.begin(), b.end(), out.begin(), by_id);
  return out;
}

// Flattens nested sums into monomials scaled by `scale`, from left to right because the first
// child is pushed last. Zero monomials are dropped, but like ones are not merged, and products are
// not distributed over sums: 2 * (x + y) becomes one monomial with coefficient 2 and the leaf x +
// y.
void NaSolverInterface::split_sum(const Term_* t, const QNumber& scale,
                                  Poly& out) const {
  std::vector<std::pair<const Term_*, QNumber>> todo{{t, scale}};
  while (!todo.empty()) {
    auto [e, c] = todo.back();
    todo.pop_back();
    if (mgr->get_tag(e->get_symbol()) == SymbolTag::PLUS &&
        e->get_arity() == 2) {
      todo.emplace_back(e->get_child(1), c);
      todo.emplace_back(e->get_child(0), c);
      continue;
    }
    Monomial m{c, {}};
    split_monomial(e, m.first, m.second);
    if (m.first.sign() != 0) out.push_back(std::move(m));
  }
}

// Gives null for two or more factors whose product is not tracked. No new product is made, so
// bound lemmas speak only of products the linear solver already knows.
const Term_* NaSolverInterface::monomial_term(const Monomial& m) const {
  const Term_* t = nullptr;
  if (m.second.empty()) return mgr->make_number(m.first);
  if (m.second.size() == 1) {
    t = m.second[0];
  } else {
    auto it = monomials_.find(m.second);
    if (it == monomials_.end()) return nullptr;
    t = it->second;
  }
  return m.first == QNumber(1) ? t
                               : mgr->make_times(mgr->make_number(m.first), t);
}

// One summand without a term makes the whole result null; the empty sum is 0.
const Term_* NaSolverInterface::poly_term(const Poly& p) const {
  const Term_* sum = nullptr;
  for (const Monomial& m : p) {
    const Term_* t = monomial_term(m);
    if (t == nullptr) return nullptr;
    sum = sum == nullptr ? t : mgr->make_plus(sum, t);
  }
  return sum == nullptr ? mgr->make_number(0) : sum;
}

// The hash depends on the order of the factors, so keys have to be sorted first.
std::size_t NaSolverInterface::LeavesHash::operator()(
    const Leaves& leaves) const {
  std::uint64_t h = leaves.size();
  for (const Term_* l : leaves) h = h * 1000003 + l->get_id();
  return h;
}

// Every summand of an assumed arithmetic relation bounds each of its
// non-numeric factors: coefficient * x op (the other side minus the
// remaining summands). A literal's bounds are read once per direction the
// model gives a disequality, and kept.
std::vector<NaSolverInterface::BoundInfo>& NaSolverInterface::bounds_of(
    TheoryLit t) {
  bool negated = t.negated();
  const Term_* a = t.atom();
  // Each negation stripped flips the sign, so the rest of the method sees a plain relation and one
  // polarity.
  while (mgr->get_tag(a->get_symbol()) == SymbolTag::NOT) {
    a = a->get_child(0);
    negated = !negated;
  }
  const SymbolTag::tag tag = mgr->get_tag(a->get_symbol());
  if ((tag != SymbolTag::LEQ && tag != SymbolTag::EQ) || a->get_arity() != 2 ||
      !mgr->is_subtype(a->get_child(0)->get_type(), mgr->get_real_type())) {
    return no_bounds_;
  }
  const Term_* lhs = a->get_child(0);
  const Term_* rhs = a->get_child(1);
  // A disequality: the side the model takes.
  const bool greater = tag == SymbolTag::EQ && negated &&
                       model_evaluator_.cmp_model(lhs, rhs, na::Op::GT,
                                                  false) == l_True;
  // The low bits hold the polarity and the side taken, so one atom has separate entries for its
  // readings: id 7, negated and greater, gives 28 + 2 + 1 = 31. The side comes from the current
  // model and has to be known before the lookup.
  const std::uint64_t key =
      4 * a->get_id() + (negated ? 2 : 0) + (greater ? 1 : 0);
  auto found = literal_bounds_.find(key);
  if (found != literal_bounds_.end()) return found->second;
  // The entry exists before the early return below, so a literal without usable bounds is
  // remembered as empty.
  std::vector<BoundInfo>& out = literal_bounds_[key];
  na::Op op;
  TheoryLit lit(a, negated);
  if (tag == SymbolTag::LEQ) {
    op = negated ? na::Op::GT : na::Op::LE;
  } else if (!negated) {
    op = na::Op::EQ;
  } else if (greater) {
    op = na::Op::GT;
    // A disequality bounds nothing in one direction, so the strict relation the model satisfies
    // stands in for it: lhs > rhs, written as not (lhs <= rhs).
    lit = TheoryLit(mgr->make_leq(lhs, rhs), true);
  } else {
    op = na::Op::LT;
    lit = TheoryLit(mgr->make_leq(rhs, lhs), true);
  }
  // The term manager may have simplified the relation to something else, which has no two sides to
  // read.
  if (mgr->get_tag(lit.atom()->get_symbol()) != SymbolTag::LEQ &&
      mgr->get_tag(lit.atom()->get_symbol()) != SymbolTag::EQ) {
    return out;
  }
  Poly sides[2];
  split_sum(lhs, QNumber(1), sides[0]);
  split_sum(rhs, QNumber(1), sides[1]);
  for (int side = 0; side < 2; ++side) {
    const Poly& own = sides[side];
    // Read from the right, the relation turns round: x <= y bounds x by x <= y and y by y >= x.
    const na::Op rel = side == 0 ? op : la::LinearTerm::flip_op(op);
    // For 2 * x + y <= z the summand 2 * x gives x the coefficient 2 and the bound z - y, and y
    // gets the coefficient 1 and the bound z - 2 * x.
    for (std::size_t i = 0; i < own.size(); ++i) {
      // The other side minus this side's other summands.
      Poly bound = sides[1 - side];
      for (std::size_t j = 0; j < own.size(); ++j) {
        if (j != i) bound.push_back({own[j].first.neg(), own[j].second});
      }
      const Leaves& leaves = own[i].second;
      for (std::size_t k = 0; k < leaves.size(); ++k) {
        // Equal factors are neighbours after sorting, so x * x yields one bound for x, with the
        // other x in the coefficient.
        if (k > 0 && leaves[k] == leaves[k - 1]) continue;
        Monomial coeff{own[i].first, leaves};
        // The rest of the summand stays on the left as the coefficient: 2 * x * y <= 6 bounds x
        // with the coefficient 2 * y. Nothing is divided, so the coefficient's sign does not
        // matter here.
        coeff.second.erase(coeff.second.begin() + k);
        BoundInfo& b = out.emplace_back();
        b.var = leaves[k];
        b.coeff = std::move(coeff);
        b.op = rel;
        b.bound = bound;
        b.lit = lit;
      }
    }
  }
  return out;
}

// Groups the trail's bounds by variable. The entries point into the cached vectors, which are
// filled once and must not grow afterwards.
void NaSolverInterface::extract_bounds() {
  bounds_.clear();
  for (TheoryLit t : trail_) {
    for (BoundInfo& b : bounds_of(t)) bounds_[b.var].push_back(&b);
  }
}

// For a variable x with a bound c * x op r on the trail and a product y
// holding x, y / x as m: the bound carried over to m * c * x op m * r.
// At most one bound lemma per variable. The terms of a bound and of its
// products stand while the tracked products do.
void NaSolverInterface::add_bound_lemmas(
    std::vector<std::vector<TheoryLit>>& out, na::Proofs* proofs) {
  const la::LinearTermMapper* mapper = la_->get_mapper();
  std::vector<const Term_*> tracked;
  for (int var : mapper->nonlinear_vars) tracked.push_back(mapper->term(var));
  // The product tables depend on the tracked products alone and are rebuilt when that list
  // changes. The new stamp marks the terms stored in each bound as outdated without visiting them.
  if (tracked != bound_products_) {
    bound_products_ = tracked;
    ++bound_stamp_;
    monomials_.clear();
    // Each variable's products, with their leaves, in the order of a table
    // made afresh.
    hsh::HashMap<const Term_*, std::vector<std::pair<const Term_*, Leaves>>>
        holding;
    for (const Term_* p : tracked) {
      Monomial m{QNumber(1), {}};
      split_monomial(p, m.first, m.second);
      // The table gives the term for a coefficient of 1; filing x * (2 * y) under x and y would be
      // off by a factor of 2.
      if (m.first != QNumber(1)) continue;
      monomials_.insert({m.second, p});
      for (std::size_t k = 0; k < m.second.size(); ++k) {
        if (k > 0 && m.second[k] == m.second[k - 1]) continue;
        holding[m.second[k]].emplace_back(p, m.second);
      }
    }
    holding_.clear();
    for (auto& [x, products] : holding) {
      holding_.emplace_back(x, std::move(products));
    }
  }
  for (const auto& [x, products] : holding_) {
    auto it = bounds_.find(x);
    if (it == bounds_.end()) continue;
    bool done = false;
    for (BoundInfo* b : it->second) {
      // A bound seen for the first time since the products changed gets its two sides again, since
      // a side that had no term may have one now, or the reverse.
      if (b->stamp != bound_stamp_) {
        b->stamp = bound_stamp_;
        b->carried.clear();
        const Monomial c{b->coeff.first, times_leaves(b->coeff.second, {x})};
        b->u_leaves = c.second;
        b->u = monomial_term(c);
        b->r = poly_term(b->bound);
      }
      const Term_* u = b->u;
      const Term_* r = b->r;
      if (u == nullptr || r == nullptr) continue;
      for (const auto& [y, leaves] : products) {
        auto at = b->carried.find(y);
        if (at == b->carried.end()) {
          Monomial m{QNumber(1), leaves};
          // One occurrence of x is taken out, so for the product x * x the multiplier is x itself.
          // It is sure to be found, as the product was filed under x.
          m.second.erase(std::find(m.second.begin(), m.second.end(), x));
          // With x <= 3 and the product x * z, the multiplier is z and the carried sides are x * z
          // and 3 * z, so a lemma is possible. With x <= w the right side would be w * z, which
          // must be tracked as well.
          const Term_* mult = monomial_term(m);
          // m * c * x and m * r over the tracked products.
          const Monomial lhs{b->coeff.first,
                             times_leaves(b->u_leaves, m.second)};
          Poly rhs;
          rhs.reserve(b->bound.size());
          for (const Monomial& e : b->bound) {
            rhs.emplace_back(e.first, times_leaves(e.second, m.second));
          }
          const Term_* p = monomial_term(lhs);
          const Term_* q = poly_term(rhs);
          at = b->carried.insert({y, {mult, p, q}}).first;
        }
        const auto [mult, p, q] = at->second;
        // Nulls are stored too, so a combination without terms is not worked out again until the
        // products change.
        if (mult == nullptr || p == nullptr || q == nullptr) continue;
        if (mult_axioms_.make_bound_lemma(mult, u, r, b->lit, b->op, p, q, out,
                                          proofs) > 0) {
          done = true;
          break;
        }
      }
      if (done) break;
    }
  }
}

// The order of the literals counts, so the same clause written in another order is a different
// lemma here. The sign is the low bit beside the atom's id.
std::size_t NaSolverInterface::LemmaHash::operator()(
    const std::vector<TheoryLit>& lemma) const {
  std::uint64_t h = lemma.size();
  for (TheoryLit l : lemma) {
    h = h * 1000003 + 2 * l.atom()->get_id() + (l.negated() ? 1 : 0);
  }
  return h;
}

// Moves new lemmas to the outgoing list and drops those given before, releasing their proofs.
// `proofs` is either empty or parallel to `found`; both are emptied so that callers can fill them
// again. The clause is copied into the set before it is moved out.
void NaSolverInterface::queue(std::vector<std::vector<TheoryLit>>& found,
                              na::Proofs& proofs) {
  assert(proofs.empty() || proofs.size() == found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const bool fresh = given_.insert(found[i]).second;
    if (fresh) lemmas_.push_back(std::move(found[i]));
    if (proofs.empty()) continue;
    if (fresh) {
      lemma_proofs_.push_back(proofs[i]);
    } else {
      proofs[i]->release();
    }
  }
  found.clear();
  proofs.clear();
}

// A complete check: the products whose model values disagree with their
// factors' get their initial axioms (round 0). When there were none, or
// while few products exist and the abstraction check has not failed since
// the last push or pop, the abstraction with pinned products is tried; a
// model of it stands. Otherwise rounds 1 and 2 refine the products.
bool NaSolverInterface::check(bool approx) {
  if (approx) return true;
  // The inner model holds for the assignment of the last complete check.
  sat_model_valid_ = false;
  const bool nta = nta_solver_.needed();
  // Pending lemmas of the linear solver may still change its model, so comparing the products now
  // would be too early.
  if ((!la_->has_nonlinear_constraints() && !nta) || la_->has_lemmas()) {
    return true;
  }
  const double start = get_cpu_time_sec();
  model_checked_ = true;
  ++num_axiom_checks_;
  la_->build_model();
  // Values remembered from an earlier model would be wrong now, so the evaluator and the two
  // tables below start afresh for each complete check.
  model_evaluator_.reset();
  const la::LinearTermMapper* mapper = la_->get_mapper();
  atom_values_.clear();
  exact_values_.clear();
  for (TheoryLit l : trail_) atom_values_[l.atom()] = !l.negated();
  std::vector<std::vector<TheoryLit>> found;
  na::Proofs found_proofs;
  na::Proofs* proofs = keep_proofs_ ? &found_proofs : nullptr;
  std::vector<const Term_*> conflicting, inexact;
  hsh::HashSet<const Term_*> products, nested;
  // Evaluation maps no term, so the mapper's list stays as it is.
  const std::vector<int>& vars = mapper->nonlinear_vars;
  for (int var : vars) products.insert(mapper->term(var));
  for (int var : vars) {
    const Term_* p = mapper->term(var);
    // In (x * y) * z the product x * y is itself a factor and is marked as nested; add_lemmas
    // leaves such products for its second round.
    for (const Term_* f : *p) {
      if (products.find(f) != products.end()) nested.insert(f);
    }
    QNumber a, b, v;
    // A missing value is treated like a disagreement.
    if (values(p, a, b, v) && a * b == v) continue;
    inexact.push_back(p);
    if (!is_conflict(p)) continue;
    log(3) << "conflicting product " << outshallowterm{mgr, p} << endlog;
    conflicting.push_back(p);
  }
  // Where the atoms hold with every product from its factors but a
  // product's own value is off, the model is not one yet: the inner
  // problem may give one; otherwise every such product is refined.
  bool tried = false;
  if (conflicting.empty() && !inexact.empty()) {
    if (pure_ && config_->sat_check_enabled && has_satenv()) {
      tried = true;
      // Cleared before the attempt, so that a failure leaves it off; a success turns it on again
      // unless transcendental terms are present.
      try_sat_check_ = false;
      if (check_sat()) {
        sat_model_valid_ = true;
        try_sat_check_ = !nta;
        axiom_check_time_ += get_cpu_time_sec() - start;
        return true;
      }
    }
    conflicting = inexact;
  }
  const bool conflict = !conflicting.empty();
  const std::size_t before = lemmas_.size();
  for (const Term_* p : conflicting) {
    mult_axioms_.make_initial_axioms(config_->eager_lemmas, p, found, proofs);
  }
  queue(found, found_proofs);
  // Counts what was really queued: when all the axioms had been given before, this round adds
  // nothing and the later ones are needed.
  const bool initial = lemmas_.size() > before;
  if (conflict && !tried && pure_ && config_->sat_check_enabled &&
      has_satenv() && (!initial || (try_sat_check_ && products.size() < 900))) {
    try_sat_check_ = false;
    if (check_sat()) {
      sat_model_valid_ = true;
      try_sat_check_ = !nta;
      // Dropped lemmas may be needed again later.
      while (lemmas_.size() > before) {
        // Left in the set, a dropped lemma would be taken for one already given and refused later.
        // Its proof goes along with it, so the ends of both lists keep matching.
        given_.erase(lemmas_.back());
        lemmas_.pop_back();
        if (!lemma_proofs_.empty()) {
          lemma_proofs_.back()->release();
          lemma_proofs_.pop_back();
        }
      }
      axiom_check_time_ += get_cpu_time_sec() - start;
      return true;
    }
  }
  // The second round runs only when the first has added nothing.
  if (conflict && !initial && !add_lemmas(1, conflicting, nested, proofs)) {
    add_lemmas(2, conflicting, nested, proofs);
  }
  // Nothing new for the products of the false atoms: every product whose
  // value is off is refined.
  if (conflict && lemmas_.empty() && conflicting.size() < inexact.size()) {
    for (const Term_* p : inexact) {
      mult_axioms_.make_initial_axioms(config_->eager_lemmas, p, found, proofs);
    }
    queue(found, found_proofs);
    // The bound lemmas do not depend on the products: round 1 above had
    // them all.
    if (lemmas_.empty() && !add_lemmas(1, inexact, nested, proofs, true)) {
      add_lemmas(2, inexact, nested, proofs);
    }
  }
  // Without a product to refine the transcendental solver has the last
  // word; otherwise it adds its lemmas when asked to be eager.
  if (nta && (!conflict || config_->nta_eager)) {
    nta_solver_.check(!conflict, trail_formulas(), found, proofs);
    queue(found, found_proofs);
  }
  axiom_check_time_ += get_cpu_time_sec() - start;
  // With transcendental terms a model needs the transcendental solver's
  // acceptance.
  if ((conflict || (nta && !nta_solver_.model_accepted())) && lemmas_.empty()) {
    no_new_lemma();
  }
  return true;
}

// Tries the kinds of lemma in turn, bounds, then monotonicity, then tangents, and stops at the
// first that adds something new. The result tells whether the queue grew.
bool NaSolverInterface::add_lemmas(int round,
                                   const std::vector<const Term_*>& conflicts,
                                   const hsh::HashSet<const Term_*>& nested,
                                   na::Proofs* proofs, bool bounds_tried) {
  const std::size_t before = lemmas_.size();
  std::vector<const Term_*> part;
  for (const Term_* p : conflicts) {
    // Round 1 takes the products that are no factor of another, round 2 the nested ones: of (x *
    // y) * z and x * y, the first belongs to round 1 and the second to round 2.
    if ((nested.find(p) == nested.end()) == (round == 1)) part.push_back(p);
  }
  std::vector<std::vector<TheoryLit>> found;
  na::Proofs found_proofs;
  // The argument only says whether proofs are wanted. The list used is local, so that it stays
  // parallel to the local clauses.
  na::Proofs* kept = proofs != nullptr ? &found_proofs : nullptr;
  if (round == 1 && config_->bound_lemmas_enabled && !bounds_tried) {
    extract_bounds();
    add_bound_lemmas(found, kept);
    queue(found, found_proofs);
    if (lemmas_.size() > before) return true;
  }
  // Each pair is tried in both orders, as the generator takes its two products in turn; four
  // products make 6 pairs and 12 calls.
  for (std::size_t i = 0; i < part.size(); ++i) {
    for (std::size_t j = i + 1; j < part.size(); ++j) {
      mult_axioms_.make_monotonicity_lemma(part[i], part[j], found, kept);
      mult_axioms_.make_monotonicity_lemma(part[j], part[i], found, kept);
    }
  }
  queue(found, found_proofs);
  if (lemmas_.size() > before || !config_->tangent_lemmas_enabled) {
    return lemmas_.size() > before;
  }
  const int limit = config_->tangent_lemmas_limit;
  for (const Term_* p : part) {
    add_tangent_mul_lemmas(p, found, kept);
    queue(found, found_proofs);
    // Tested after a product is done, so the last one may go past the limit. A limit of 0 or less
    // means none.
    if (limit > 0 &&
        lemmas_.size() - before >= static_cast<std::size_t>(limit)) {
      break;
    }
  }
  return lemmas_.size() > before;
}

// Evaluates sums and products from the values of their parts and ignores the model's own value for
// a product: with x = 2, y = 3 and x * y = 5 in the model the result is 6. Terms of other kinds
// with arguments have no exact value.
bool NaSolverInterface::exact_value(const Term_* t, QNumber& v) {
  if (mgr->is_number(t->get_symbol(), &v)) return true;
  auto it = exact_values_.find(t);
  if (it != exact_values_.end()) {
    if (!it->second.first) return false;
    v = it->second.second;
    return true;
  }
  bool ok = false;
  const SymbolTag::tag tag = mgr->get_tag(t->get_symbol());
  if (t->get_arity() == 0) {
    ok = model_evaluator_.get_model(t, v);
  } else if ((tag == SymbolTag::PLUS || tag == SymbolTag::TIMES) &&
             t->get_arity() == 2) {
    QNumber a, b;
    ok = exact_value(t->get_child(0), a) && exact_value(t->get_child(1), b);
    if (ok) v = tag == SymbolTag::PLUS ? a + b : a * b;
  }
  // Failures are remembered as well; the 0 stored with them is never read.
  exact_values_[t] = {ok, ok ? v : QNumber(0)};
  return ok;
}

// A product whose value differs from its factors' matters only where an
// atom that holds it takes, with every product from its factors, another
// truth than the trail's. An atom over functions, divisions or other terms
// whose values the abstraction gives is never trusted.
bool NaSolverInterface::is_conflict(const Term_* p) {
  auto it = product_atoms_.find(p);
  // With no recorded atom to judge by, the product has to be refined.
  if (it == product_atoms_.end()) return true;
  for (const Term_* atom : it->second) {
    const SymbolTag::tag tag = mgr->get_tag(atom->get_symbol());
    if ((tag != SymbolTag::LEQ && tag != SymbolTag::EQ) ||
        atom->get_arity() != 2) {
      return true;
    }
    QNumber l, r;
    if (!exact_value(atom->get_child(0), l) ||
        !exact_value(atom->get_child(1), r)) {
      return true;
    }
    auto pol = atom_values_.find(atom);
    const bool polarity = pol != atom_values_.end() && pol->second;
    // With x = 2 and y = 3, an assumed x * y <= 5 becomes 6 <= 5 and is a conflict, while x * y <=
    // 10 holds, so a wrong value of the product does no harm there.
    if ((tag == SymbolTag::LEQ ? l <= r : l == r) != polarity) return true;
  }
  return false;
}

// Like exact_value it computes nested products from their factors, but it takes the evaluator's
// value for anything else, sums and functions included.
bool NaSolverInterface::factor_value(const Term_* t, QNumber& v) {
  const SymbolTag::tag tag = mgr->get_tag(t->get_symbol());
  if (tag != SymbolTag::TIMES) return model_evaluator_.get_model(t, v);
  QNumber a, b;
  if (!factor_value(t->get_child(0), a) || !factor_value(t->get_child(1), b)) {
    return false;
  }
  v = a * b;
  return true;
}

// Tells whether the tangent plane at (p, q) rules out the value v at (a, b). T is the plane's
// value there, and a * b - T = (a - p) * (b - q), so the product is at most T where the
// differences have opposite signs and at least T where they agree. For p = q = 2 and a = b = 3, T
// is 8, so v = 7 is cut off. With p = a or q = b, T is a * b itself, and v is cut on either side.
bool NaSolverInterface::cuts(const QNumber& p, const QNumber& q,
                             const QNumber& a, const QNumber& b,
                             const QNumber& v) const {
  const QNumber T = q * a + p * b - p * q;
  return (((a <= p && b >= q) || (a >= p && b <= q)) && T < v) ||
         (((a <= p && b <= q) || (a >= p && b >= q)) && v < T);
}

// Chooses tangent points for t near the model's point, and returns 0 when the model lacks a value
// for a factor or for t. A point counts as used only if it gave a lemma.
std::size_t NaSolverInterface::add_tangent_mul_lemmas(const Term_* t,
                                                      na::Lemmas& out,
                                                      na::Proofs* proofs) {
  QNumber a, b, v;
  if (!factor_value(t->get_child(0), a) || !factor_value(t->get_child(1), b) ||
      !model_evaluator_.get_model(t, v)) {
    return 0;
  }
  std::set<QNumber>& xs = tangent_xs_[t];
  std::set<QNumber>& ys = tangent_ys_[t];
  for (int k : {-1, 0, 1}) {
    xs.insert(QNumber(k));
    ys.insert(QNumber(k));
  }
  const std::size_t before = out.size();
  std::vector<std::pair<QNumber, QNumber>> used;
  auto request = [&](const QNumber& p, const QNumber& q) {
    if (mult_axioms_.make_tangent_lemma(t, p, q, true, out, proofs) > 0) {
      used.emplace_back(p, q);
    }
  };
  // A point pushed outwards or simplified is preferred; the integer neighbours below are the
  // fallback when there is none or it gives no lemma.
  if (adjust_frontier(t, a, b)) request(a, b);
  if (used.empty()) {
    // The integer neighbours of the coordinate with the larger denominator.
    if (b.get_den() < a.get_den()) {
      const QNumber p = a.floor();
      request(p, b);
      request(p + QNumber(1), b);
    } else {
      const QNumber q = b.floor();
      request(a, q);
      request(a, q + QNumber(1));
    }
  }
  // Used points join the grid of coordinates that adjust_inner consults in later checks.
  for (const auto& [p, q] : used) {
    tangent_xs_[t].insert(p);
    tangent_ys_[t].insert(q);
  }
  if (config_->enable_tangent_lemmas_frontier) {
    cover_tangent_frontier(t, used, out, proofs);
  }
  return out.size() - before;
}

// Moves a tangent point that lies beyond a corner of the box covered so far further out while its
// plane still cuts the model's value, so that one lemma reaches further. Other points go to
// adjust_inner. False leaves a and b as they were.
bool NaSolverInterface::adjust_frontier(const Term_* t, QNumber& a,
                                        QNumber& b) {
  auto it = tangent_frontiers_.find(t);
  if (it == tangent_frontiers_.end()) return false;
  const TangentFrontier F = it->second;
  QNumber v;
  if (!model_evaluator_.get_model(t, v)) v = QNumber(0);
  int quadrant = 0;
  // The quadrants run clockwise from the upper right. A point beyond the box in just one
  // coordinate keeps quadrant 0 and is handled as an inner one.
  if (a >= F.x_hi) {
    quadrant = b >= F.y_hi ? 1 : b <= F.y_lo ? 2 : 0;
  } else if (a <= F.x_lo) {
    quadrant = b <= F.y_lo ? 3 : b >= F.y_hi ? 4 : 0;
  }
  if (quadrant == 0) return adjust_inner(t, a, b);
  // The middle of the range, rounded down, when its ends have the same sign and different floors,
  // else 0: [2, 7] gives 4 and [-3, 5] gives 0.
  auto centre = [](const QNumber& lo, const QNumber& hi) {
    if (lo.sign() == hi.sign() && lo.floor() != hi.floor()) {
      return (lo + (hi - lo) / QNumber(2)).floor();
    }
    return QNumber(0);
  };
  const QNumber cx = centre(F.x_lo, F.x_hi), cy = centre(F.y_lo, F.y_hi);
  QNumber dx = a - cx, dy = b - cy;
  QNumber sx = dx * QNumber(2), sy = dy * QNumber(2);
  int accepted = 0, rejected = 0;
  // Doubles the distance from the centre after each success and halves the last step after a
  // failure. Rounding goes outwards: in quadrant 1 an offset of 3 is tried at 7, and if that fails
  // at 6. Ten of either outcome end the loop, so it takes at most 19 rounds.
  while (accepted < 10 && rejected < 10) {
    sx = sx.floor() + QNumber(quadrant <= 2 ? 1 : 0);
    sy = sy.floor() + QNumber(quadrant == 1 || quadrant == 4 ? 1 : 0);
    if (cuts(sx + cx, sy + cy, a, b, v)) {
      // Stops before a coordinate ceases to be small, keeping the last accepted offset.
      if ((!sx.is_small() && dx.is_small()) ||
          (!sy.is_small() && dy.is_small())) {
        break;
      }
      dx = sx, dy = sy;
      sx = dx * QNumber(2), sy = dy * QNumber(2);
      ++accepted;
    } else {
      sx = dx + (sx - dx) / QNumber(2);
      sy = dy + (sy - dy) / QNumber(2);
      ++rejected;
    }
  }
  const QNumber na = dx + cx, nb = dy + cy;
  if (na == a && nb == b) return false;
  log(2) << "pushed frontier of quadrant " << quadrant << " from (" << a << ", "
         << b << ") to (" << na << ", " << nb << ")" << endlog;
  a = na;
  b = nb;
  return true;
}

// Looks for a tangent point in the grid cell whose lower corner is the model's point. This needs
// both coordinates on the grid with a larger neighbour; with one of them the corridor search takes
// over, and with none the result is false.
bool NaSolverInterface::adjust_inner(const Term_* t, QNumber& a, QNumber& b) {
  QNumber v;
  if (!model_evaluator_.get_model(t, v)) v = QNumber(0);
  const std::set<QNumber>& X = tangent_xs_[t];
  const std::set<QNumber>& Y = tangent_ys_[t];
  const auto ix = X.upper_bound(a);
  const auto iy = Y.upper_bound(b);
  const bool grid_a = X.count(a) > 0 && ix != X.end();
  const bool grid_b = Y.count(b) > 0 && iy != Y.end();
  if (grid_a != grid_b) return adjust_corridor(t, a, b, grid_b);
  if (!grid_a) return false;
  const QNumber xu = *ix, yu = *iy;
  const QNumber mx = a + (xu - a) / QNumber(2), my = b + (yu - b) / QNumber(2);
  // Slope and intercept of the cell's diagonal. For the cell from (0, 0) to (2, 4) they are 2 and
  // 0, so the points tried are (2, 4), (1, 2), (1/2, 1) and so on towards the model's point.
  const QNumber k = (my - b) / (mx - a);
  const QNumber i = b - k * a;
  const int order = config_->tangent_lemmas_rat_approx;
  std::vector<std::pair<QNumber, QNumber>> corners{
      {a, b}, {a, yu}, {xu, b}, {xu, yu}};
  auto take = [&](const QNumber& p, const QNumber& q) {
    log(2) << "pushed inner point from (" << a << ", " << b << ") to (" << p
           << ", " << q << ")" << endlog;
    a = p;
    b = q;
    return true;
  };
  for (const auto& [p, q] : corners) {
    if (cuts(p, q, a, b, v)) return take(QNumber(p), QNumber(q));
  }
  QNumber cx = xu;
  for (int n = 0; n < 10; ++n) {
    QNumber p = cx, q = k * cx + i;
    if (order > 0) {
      p = rat_approx_.approx(p, order, 0);
      q = rat_approx_.approx(q, order, 0);
    }
    // The test uses the rounded coordinates, so a point that no longer cuts after rounding is not
    // taken.
    if (cuts(p, q, a, b, v)) return take(p, q);
    cx = cx + (a - cx) / QNumber(2);
  }
  return false;
}

// Moves one coordinate, the first when move_first is set, halfway towards the model's own in up to
// ten steps until the plane cuts the model's value. It must be called with exactly one coordinate
// on the grid and a larger neighbour for it, as the set lookups are dereferenced unchecked. The
// arguments change only on success.
bool NaSolverInterface::adjust_corridor(const Term_* t, QNumber& a, QNumber& b,
                                        bool move_first) {
  QNumber v;
  if (!model_evaluator_.get_model(t, v)) v = QNumber(0);
  const int order = config_->tangent_lemmas_rat_approx;
  auto simpler = [&](const QNumber& c) {
    return order > 0 ? rat_approx_.approx(c, order, 0) : c;
  };
  QNumber p, q;
  if (!move_first) {
    p = simpler(a);
    q = *tangent_xs_[t].lower_bound(a);
  } else {
    q = simpler(b);
    const std::set<QNumber>& Y = tangent_ys_[t];
    const QNumber yl = *Y.lower_bound(b);
    const QNumber yu = *Y.upper_bound(b);
    p = yl + (yu - yl) / QNumber(2);
  }
  for (int n = 0; n < 10; ++n) {
    QNumber& moving = move_first ? p : q;
    moving = simpler(moving);
    if (cuts(p, q, a, b, v)) {
      log(2) << "pushed inner point from (" << a << ", " << b << ") to (" << p
             << ", " << q << ")" << endlog;
      a = p;
      b = q;
      return true;
    }
    moving = move_first ? moving + (a - moving) / QNumber(2)
                        : moving + (b - moving) / QNumber(2);
  }
  return false;
}

// Extends the covered box to hold the points just used and builds the tangent lemmas at the new
// corners unconditionally, even where the current model does not violate them.
void NaSolverInterface::cover_tangent_frontier(
    const Term_* t, const std::vector<std::pair<QNumber, QNumber>>& points,
    na::Lemmas& out, na::Proofs* proofs) {
  if (points.empty()) return;
  QNumber xmin = points[0].first, xmax = xmin;
  QNumber ymin = points[0].second, ymax = ymin;
  for (const auto& [p, q] : points) {
    if (p < xmin) xmin = p;
    if (xmax < p) xmax = p;
    if (q < ymin) ymin = q;
    if (ymax < q) ymax = q;
  }
  // For a single point the four corners coincide; the equal clauses this gives are reduced to one
  // by queue.
  const std::pair<QNumber, QNumber> corners[] = {
      {xmin, ymin}, {xmin, ymax}, {xmax, ymin}, {xmax, ymax}};
  std::vector<std::pair<QNumber, QNumber>> candidates;
  auto it = tangent_frontiers_.find(t);
  if (it == tangent_frontiers_.end()) {
    candidates.assign(std::begin(corners), std::end(corners));
  } else {
    const TangentFrontier F = it->second;
    for (const auto& [cx, cy] : corners) {
      // A corner inside the box adds nothing. One outside is paired with the box's bounds: for the
      // box from (0, 0) to (4, 4) the corner (6, 2) gives (6, 0), (6, 4), (0, 2) and (4, 2).
      if (F.x_lo <= cx && cx <= F.x_hi && F.y_lo <= cy && cy <= F.y_hi) {
        continue;
      }
      candidates.emplace_back(cx, F.y_lo);
      candidates.emplace_back(cx, F.y_hi);
      candidates.emplace_back(F.x_lo, cy);
      candidates.emplace_back(F.x_hi, cy);
    }
  }
  for (const auto& [p, q] : candidates) {
    mult_axioms_.make_tangent_lemma(t, p, q, false, out, proofs);
    update_tangent_frontier(t, p, q);
    tangent_xs_[t].insert(p);
    tangent_ys_[t].insert(q);
  }
}

// The box starts as a single point and only ever grows, each side on its own.
void NaSolverInterface::update_tangent_frontier(const Term_* t,
                                                const QNumber& a,
                                                const QNumber& b) {
  auto it = tangent_frontiers_.find(t);
  if (it == tangent_frontiers_.end()) {
    tangent_frontiers_.insert({t, {a, a, b, b}});
    return;
  }
  TangentFrontier& F = it->second;
  if (a < F.x_lo) F.x_lo = a;
  if (F.x_hi < a) F.x_hi = a;
  if (b < F.y_lo) F.y_lo = b;
  if (F.y_hi < b) F.y_hi = b;
}

// Must be called only while a lemma is waiting. Lemmas leave from the back together with their
// proofs, which keeps the lists in step. The proof's reference moves to handed_proofs_, so the
// pointer in the record stays valid until this solver is destroyed.
LemmaRecord NaSolverInterface::get_lemma(std::vector<TheoryLit>& out) {
  out = std::move(lemmas_.back());
  lemmas_.pop_back();
  if (axioms_listener_ != nullptr) (*axioms_listener_)(out);
  proof::Proof* proof = nullptr;
  if (!lemma_proofs_.empty()) {
    proof = lemma_proofs_.back();
    lemma_proofs_.pop_back();
    handed_proofs_.push_back(proof);
  }
  const bool keep = config_->permanent_lemmas;
  return {proof, keep ? lemma_keep : lemma_keep | lemma_removable, nullptr};
}

// The data is the proof pointer that get_lemma put in its record. The caller gets a reference of
// its own and has to release it.
proof::Proof* NaSolverInterface::get_lemma_proof(void* data) {
  if (data == nullptr) return TheorySolver::get_lemma_proof(data);
  auto* p = static_cast<proof::Proof*>(data);
  p->retain();
  return p;
}

const Term_* NaSolverInterface::get_theory_interpolant(
    itp::TheoryAtomClassifier* c, proof::Proof* p) {
  // Proofs that are not of this theory's lemmas go to the base class.
  auto* lemma = dynamic_cast<na::NaProof*>(p);
  if (lemma == nullptr) return TheorySolver::get_theory_interpolant(c, p);
  if (interpolator_ == nullptr) {
    // The lemmas are coloured as the proof's interpolation algorithm does.
    const int mode = config_->theory->config->dpll.interpolation_mode;
    // Made on first use, so a later change of the interpolation mode has no effect on it.
    interpolator_ = std::make_unique<na::Interpolator>(
        mgr, mode == 1   ? itp::Interpolator::SYMMETRIC
             : mode == 2 ? itp::Interpolator::MCMILLAN_PRIME
                         : itp::Interpolator::MCMILLAN);
  }
  return interpolator_->get_interpolant(c, lemma);
}

// The result carries the lemma's external name and one term proof per literal, in the clause's
// order. Proofs of other kinds give null.
ExternalProof* NaSolverInterface::get_external_proof(ProofManager* pm,
                                                     proof::Proof* p) {
  auto* lemma = dynamic_cast<na::NaProof*>(p);
  if (lemma == nullptr) return nullptr;
  std::vector<ExternalProof*> kids;
  for (TheoryLit l : lemma->clause) {
    kids.push_back(
        pm->get_term_proof(l.negated() ? mgr->make_not(l.atom()) : l.atom()));
  }
  return pm->new_ExternalProof(lemma->get_external_name(), kids.size(),
                               kids.data());
}

// Has nothing to test before the first complete check, or while an inner model stands, since
// values are then read from that one.
void NaSolverInterface::build_model() {
  // The model of the linear solver is the model of the products: a
  // product whose value is not that of its factors gets no answer. A model
  // moved since the last check is checked again before it is final.
  if (model_checked_ && !sat_model_valid_ && la_->has_nonlinear_constraints() &&
      !la_->nonlinear_model_agrees()) {
    no_new_lemma();
  }
}

TheorySolver::Stats NaSolverInterface::get_stats() const {
  char time[32], sat_time[32];
  std::snprintf(time, sizeof time, "%.3f", axiom_check_time_);
  std::snprintf(sat_time, sizeof sat_time, "%.3f", sat_check_time_);
  Stats out{{"num_nonlinear_multiplications",
             std::to_string(la_->get_mapper()->nonlinear_vars.size())},
            {"num_axiom_checks", std::to_string(num_axiom_checks_)}};
  for (auto& s : mult_axioms_.get_stats()) out.push_back(s);
  out.emplace_back("num_sat_checks", std::to_string(num_sat_checks_));
  out.emplace_back("axiom_check_time", time);
  out.emplace_back("sat_check_time", sat_time);
  // The nested solver's counters appear only when there are transcendental terms to count for.
  if (nta_solver_.needed()) {
    for (auto& s : nta_solver_.get_stats()) out.push_back(s);
  }
  return out;
}

}  // namespace drvk

namespace drvk::opt {

// Runs before the base class deletes the inner problem, so the search is destroyed while the
// environment that made it still exists.
NaSolverInterface::~NaSolverInterface() { optimization_unset(); }

// The static casts to OptLinearCheck in this class rely on every inner problem being made here.
na::LinearCheck* NaSolverInterface::create_environment() const {
  return new na::OptLinearCheck(mgr);
}

// Drops an earlier search first, while the inner problem still holds it, then starts from an
// emptied or new inner problem. False means that the search is not one over linear arithmetic, and
// no search is then set.
bool NaSolverInterface::optimization_set(OptSearch* s) {
  if (inner_search_ != nullptr) optimization_unset();
  outer_search_ = dynamic_cast<LaOptSearch*>(s);
  if (outer_search_ == nullptr) return false;
  if (satenv() != nullptr) {
    satenv()->reset();
  } else {
    init_satenv();
  }
  inner_search_ =
      make_internal_env_optsearch(static_cast<na::OptLinearCheck*>(satenv()),
                                  outer_search_->get_objective());
  return true;
}

OptSearch* NaSolverInterface::make_internal_env_optsearch(
    na::OptLinearCheck* env, const LaObjective* objective) {
  // The cost term is a constant that the trail defines, so the inner
  // problem sees the objective through the proxies of its products.
  return env->make_search(objective, objective->cost_term);
}

// Called by check_sat after the formulas are asserted and before the inner check; it does nothing
// while no search is set.
void NaSolverInterface::add_goal_to_satenv() {
  if (inner_search_ != nullptr) {
    static_cast<na::OptLinearCheck*>(satenv())->assert_search(inner_search_);
  }
}

// The search is destroyed through the environment that created it. Clearing the pointers makes a
// second call, such as the destructor's, harmless.
bool NaSolverInterface::optimization_unset() {
  if (inner_search_ != nullptr) {
    static_cast<na::OptLinearCheck*>(satenv())->destroy_search(inner_search_);
    inner_search_ = nullptr;
  }
  outer_search_ = nullptr;
  return true;
}

// Offers the outer search a candidate from the model just found: the inner search's optimum when
// an inner model stands, otherwise the cost term's value in the linear model. False means that
// nothing was stored.
bool NaSolverInterface::optimization_store_optimum() {
  if (outer_search_ == nullptr) return false;
  if (sat_model_valid()) {
    auto* inner = dynamic_cast<LaOptSearch*>(inner_search_);
    if (inner == nullptr) return false;
    la::DNumber v = inner->get_opt_value();
    outer_search_->candidate_optimum_store(v, LaOptSearch::NA_SOLVER);
    return true;
  }
  // The inner problem's non-linear solver is disabled, so an outer search
  // here is never internal. A model that satisfies the products realises
  // its cost even where the linear relaxation is unbounded.
  if (!outer_search_->candidate_optimum_is_unbounded()) return false;
  const Term_* v =
      la()->get_model_value(outer_search_->get_objective()->cost_term);
  if (v == nullptr) return false;
  outer_search_->candidate_optimum_store(v, LaOptSearch::NA_SOLVER);
  return true;
}

}  // namespace drvk::opt
