// The theory manager's registry and routing around its solvers, the stub
// theories, canonical interface equalities, the equality propagator and the
// optimising manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/opt/optsearch.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/proofmanager.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/iesimplifier.h"
#include "engine/theory/opttheorymanager.h"
#include "engine/theory/theoryeqpropagator.h"
#include "engine/theory/theorymanager.h"
#include "engine/theory/theorysolver.h"
#include "tests/engine/theory/eufcheck.h"
#include "tests/engine/theory/inertoptsearch.h"
#include "tests/engine/theory/qfuf.h"

namespace drvk {
namespace {

struct Rig {
  Configuration cfg;
  TermManager mgr;
  std::unique_ptr<DpllSolver> dpll;
  std::unique_ptr<TheoryManager> tm;
  void build() {
    dpll = std::make_unique<DpllSolver>(&cfg.dpll, &mgr);
    tm = std::make_unique<TheoryManager>(&cfg.theory, &mgr, dpll.get());
    dpll->set_theory_manager(tm.get());
  }
  ~Rig() {
    dpll.reset();
    tm.reset();
  }
};

TEST(TheoryManager, TheoriesOfThisBuildTakeTheirAtoms) {
  for (bool bv : {false, true}) {
    for (bool enabled : {true, false}) {
      Rig r;
      r.cfg.theory.la.enabled = enabled;
      r.cfg.theory.bv.enabled = enabled;
      r.build();
      const Type* t = bv ? r.mgr.get_bv_type(4) : r.mgr.get_int_type();
      const Term_* x = r.mgr.make_constant(r.mgr.make_symbol("x", t));
      const Term_* y = r.mgr.make_constant(r.mgr.make_symbol("y", t));
      int var = -1;
      r.dpll->make_proxy(r.mgr.make_equal(x, y), &var);
      EXPECT_TRUE(r.tm->is_theory_var(var)) << bv << enabled;
    }
  }
}

TEST(TheoryManager, RegistryWiringAndStatistics) {
  Rig all;
  all.build();
  EXPECT_NE(all.tm->get_tsolver("euf"), nullptr);
  EXPECT_EQ(all.tm->get_tsolver("EUF"), nullptr);
  const auto stats = all.tm->get_stats();
  ASSERT_EQ(stats.size(), 7u);
  EXPECT_EQ(stats[0].second[0],
            std::make_pair(std::string("necessary interface equalities"),
                           std::string("0")));
  EXPECT_EQ(stats[1].first, "euf");
  EXPECT_EQ(stats[1].second.size(), 5u + 7u);

  Rig none;
  for (bool* on : {&none.cfg.theory.euf.enabled, &none.cfg.theory.la.enabled,
                   &none.cfg.theory.bv.enabled, &none.cfg.theory.fp.enabled,
                   &none.cfg.theory.arr.enabled, &none.cfg.theory.na.enabled})
    *on = false;
  none.build();
  for (const char* name : {"euf", "la", "bv", "fp", "arr", "na"})
    EXPECT_EQ(none.tm->get_tsolver(name), nullptr) << name;
  EXPECT_EQ(none.tm->get_stats().size(), 1u);
  EXPECT_EQ(none.tm->get_cardinality_checker(), nullptr);
  EXPECT_EQ(none.tm->num_solvers(), 6u);
}

// The terms that an atom shares between the EUF group and arithmetic, and
// none while either group is disabled.
TEST(TheoryManager, InterfaceTermsOfNewAtoms) {
  for (bool euf : {true, false}) {
    Rig r;
    r.cfg.theory.euf.enabled = euf;
    r.cfg.theory.arr.enabled = euf;
    r.build();
    TermManager& m = r.mgr;
    const Type* i = m.get_int_type();
    const Term_* x = m.make_constant(m.make_symbol("x", i));
    const Term_* y = m.make_constant(m.make_symbol("y", i));
    const Symbol* f = m.make_symbol("f", m.get_function_type({i}, i));
    const Term_* fx = m.make_term(f, {x});
    const Term_* y1 = m.make_plus(y, m.make_number(1));
    int var = -1;
    r.dpll->make_proxy(m.make_equal(fx, y1), &var);
    ASSERT_TRUE(r.tm->is_theory_var(var));
    std::set<const Term_*> got(r.tm->get_interface_terms().begin(),
                               r.tm->get_interface_terms().end());
    if (!euf) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    // Arithmetic takes (f x) as one of its variables, so x stays EUF's.
    EXPECT_EQ(got, (std::set<const Term_*>{fx, y1}));
    // x = y links an argument of f with an arithmetic constant: both become
    // shared.
    r.dpll->make_proxy(m.make_equal(x, y), &var);
    for (const Term_* t : {x, y})
      EXPECT_NE(r.tm->get_interface_terms().find(t),
                r.tm->get_interface_terms().end())
          << outterm{&m, t};
  }
}

// A bit-vector if-then-else that the bit-vector solver owns, equal to an
// application in an atom that neither group accepts (the equality solver
// takes it): the if-then-else is shared, whichever atom comes first.
TEST(TheoryManager, AnIteEqualToAnApplicationIsShared) {
  for (bool ite_first : {true, false}) {
    Rig r;
    r.build();
    TermManager& m = r.mgr;
    const Type* b8 = m.get_bv_type(8);
    const Term_* s0 = m.make_constant(m.make_symbol("s0", b8));
    const Term_* c = m.make_constant(m.make_symbol("c", m.get_bool_type()));
    const Symbol* f = m.make_symbol("f", m.get_function_type({b8}, b8));
    const Term_* fs0 = m.make_term(f, {s0});
    const Term_* ite = m.make_term_ite(c, m.make_bv_number(0, 8), fs0);
    const Term_* owned = m.make_bv_ult(ite, m.make_bv_number(4, 8));
    const Term_* link = m.make_equal(fs0, ite);
    int var = -1;
    for (const Term_* a : ite_first ? std::vector<const Term_*>{owned, link}
                                    : std::vector<const Term_*>{link, owned})
      r.dpll->make_proxy(a, &var);
    EXPECT_NE(r.tm->get_interface_terms().find(ite),
              r.tm->get_interface_terms().end())
        << ite_first;
  }
}

// Atoms over shared sub-terms told and retracted through backtrack points:
// the interface terms equal those of a manager that logs every visit of its
// walks, and so walks every sub-term again.
TEST(TheoryManager, InterfaceTermsAcrossRetractedAtoms) {
  struct Side {
    Rig rig;
    Logger quiet;
    std::ostringstream sink;
    std::vector<const Term_*> atoms;
    explicit Side(bool full) {
      rig.build();
      if (full) {
        quiet.set_stream(&sink);
        quiet.set_verbosity(4);
        rig.tm->set_logger(&quiet);
      }
      TermManager& m = rig.mgr;
      const Type* i = m.get_int_type();
      auto c = [&](const char* n) { return m.make_constant(m.make_symbol(n, i)); };
      const Term_* x = c("x");
      const Term_* y = c("y");
      const Term_* z = c("z");
      const Symbol* f = m.make_symbol("f", m.get_function_type({i}, i));
      const Symbol* g = m.make_symbol("g", m.get_function_type({i}, i));
      auto F = [&](const Term_* a) { return m.make_term(f, {a}); };
      auto G = [&](const Term_* a) { return m.make_term(g, {a}); };
      const Term_* x1 = m.make_plus(x, m.make_number(1));
      atoms = {m.make_equal(F(x), y),
               m.make_equal(G(F(x)), m.make_plus(y, m.make_number(1))),
               m.make_leq(F(x1), z),
               m.make_equal(x, y),
               m.make_equal(G(F(x1)), x),
               m.make_leq(m.make_plus(F(y), G(x)), m.make_number(3)),
               m.make_equal(z, F(z)),
               m.make_equal(G(z), G(y))};
    }
    std::set<std::string> iface() const {
      std::set<std::string> out;
      for (const Term_* t : rig.tm->get_interface_terms())
        out.insert(t->to_str());
      return out;
    }
  };
  for (unsigned seed = 1; seed <= 30; ++seed) {
    Side pruned(false), full(true);
    unsigned r = seed;
    int depth = 0;
    for (int step = 0; step < 14; ++step) {
      r = r * 1103515245u + 12345u;
      const unsigned k = (r >> 16) % 10;
      for (Side* s : {&pruned, &full}) {
        if (k < 7 || depth == 0) {
          int var = -1;
          s->rig.dpll->push_backtrack_point();
          s->rig.dpll->make_proxy(s->atoms[(r >> 8) % s->atoms.size()], &var);
        } else {
          s->rig.dpll->pop_backtrack_point();
        }
      }
      depth += k < 7 || depth == 0 ? 1 : -1;
      ASSERT_EQ(pruned.iface(), full.iface()) << "seed " << seed << " step " << step;
    }
  }
}

// A term that no solver knows is its own value, also with the EUF solver.
TEST(TheoryManager, ModelValuesFallBackToTheTerm) {
  qfuf::Solver s;
  const Type* u = s.declare_sort("U");
  const Term_* a = s.declare_fun("a", {}, u);
  const Term_* b = s.declare_fun("b", {}, u);
  const Term_* c = s.declare_fun("c", {}, u);
  s.assert_formula(s.terms().make_equal(a, b));
  ASSERT_TRUE(s.check());
  EXPECT_EQ(s.theory().get_model_value(a), s.theory().get_model_value(b));
  EXPECT_EQ(s.theory().get_model_value(c), c);
}

TEST(InterfaceEquality, OneTermPerPairAndTheSimplifierIsRestored) {
  TermManager m;
  const Type* u = m.get_simple_type("U", false);
  const Type* i = m.get_int_type();
  const Term_* a = m.make_constant(m.make_symbol("a", u));
  const Term_* b = m.make_constant(m.make_symbol("b", u));
  const Term_* x = m.make_constant(m.make_symbol("x", i));
  const Term_* three = m.make_number(3);
  EXPECT_EQ(make_interface_equality(&m, a, a), m.get_true_term());
  EXPECT_EQ(make_interface_equality(&m, three, m.make_number(3)),
            m.get_true_term());
  EXPECT_EQ(make_interface_equality(&m, three, m.make_number(2)),
            m.get_false_term());
  EXPECT_EQ(make_interface_equality(&m, a, b),
            make_interface_equality(&m, b, a));
  for (const Term_* e : {make_interface_equality(&m, three, x),
                         make_interface_equality(&m, x, three)})
    EXPECT_EQ(e->get_child(0), x);
  // An interpreted side and a numeral: the smaller id goes first.
  const Term_* five = m.make_number(5);
  const Term_* sum = m.make_plus(x, m.make_number(1));
  EXPECT_EQ(make_interface_equality(&m, sum, five)->get_child(0), five);
  TermSimplifier* before = m.simplifier;
  const Term_* p = m.make_constant(m.make_symbol("p", m.get_bool_type()));
  const Term_* q = m.make_constant(m.make_symbol("q", m.get_bool_type()));
  EXPECT_THROW(make_interface_equality(&m, p, q), TermManager::error);
  EXPECT_EQ(m.simplifier, before);
  EXPECT_FALSE(m.simplification_enabled);
}

// A solver double that records the equalities it is given; with `only` set,
// it receives equalities of that type alone.
class Listener : public TheorySolver {
 public:
  Listener(TermManager* m, bool accept, const Type* only = nullptr)
      : TheorySolver(m), accept(accept), only(only) {}
  bool assume(TheoryEq* eq) override {
    seen.emplace_back(eq->first, eq->second);
    return accept;
  }
  using TheorySolver::assume;
  bool receives_eqs_of(const Type* t) const override {
    ++asked;
    return only == nullptr || t == only;
  }
  bool accept;
  const Type* only;
  mutable int asked = 0;
  std::vector<std::pair<const Term_*, const Term_*>> seen;
};

TEST(EqPropagator, DirectDeliveryStopsAtARefusalHeldDeliveryDoesNot) {
  TermManager m;
  const Type* u = m.get_simple_type("U", false);
  const Term_* a = m.make_constant(m.make_symbol("a", u));
  const Term_* b = m.make_constant(m.make_symbol("b", u));
  Listener src(&m, true), no(&m, false), yes(&m, true);
  TheoryEqPropagator p;
  for (Listener* l : {&src, &no, &yes}) p.subscribe(l);
  TheoryEq e(b, a);
  EXPECT_FALSE(p.propagate(&src, &e));
  EXPECT_TRUE(src.seen.empty());
  EXPECT_EQ(no.seen.size(), 1u);
  EXPECT_TRUE(yes.seen.empty());
  p.hold();
  EXPECT_TRUE(p.propagate(&src, &e));
  EXPECT_EQ(no.seen.size(), 1u);
  EXPECT_FALSE(p.flush());
  ASSERT_EQ(yes.seen.size(), 1u);
  EXPECT_EQ(yes.seen[0].first, a);  // the copy orders the sides by id
  EXPECT_TRUE(p.flush());
}

TEST(EqPropagator, EachSolverReceivesTheEqualitiesOfItsTypesInOrder) {
  TermManager m;
  const Type* u = m.get_simple_type("U", false);
  const Type* v = m.get_simple_type("V", false);
  std::vector<TheoryEq> eqs;
  for (const Type* t : {u, v, v, u, v}) {
    const std::string n = std::to_string(eqs.size());
    const Term_* a = m.make_constant(m.make_symbol("a" + n, t));
    eqs.emplace_back(a, m.make_constant(m.make_symbol("b" + n, t)));
  }
  Listener src(&m, true), all(&m, true), on_u(&m, true, u), on_v(&m, true, v);
  TheoryEqPropagator p;
  for (Listener* l : {&src, &on_u, &all, &on_v}) p.subscribe(l);
  // Direct and held deliveries, and a subscriber that comes late.
  Listener late(&m, true, v);
  for (std::size_t i = 0; i < eqs.size(); ++i) {
    if (i == 2) p.hold();
    if (i == 4) {
      EXPECT_TRUE(p.flush());
      p.subscribe(&late);
    }
    EXPECT_TRUE(p.propagate(i == 3 ? &on_u : &src, &eqs[i]));
  }
  auto got = [](const Listener& l) {
    std::vector<const Term_*> firsts;
    for (const auto& e : l.seen) firsts.push_back(e.first);
    return firsts;
  };
  auto want = [&](std::vector<std::size_t> ix) {
    std::vector<const Term_*> firsts;
    for (std::size_t i : ix) firsts.push_back(eqs[i].first);
    return firsts;
  };
  EXPECT_EQ(got(src), want({3}));
  EXPECT_EQ(got(all), want({0, 1, 2, 3, 4}));
  EXPECT_EQ(got(on_u), want({0}));
  EXPECT_EQ(got(on_v), want({1, 2, 4}));
  EXPECT_EQ(got(late), want({4}));
  // Asked once per type, and once more after the late subscription.
  EXPECT_EQ(on_u.asked, 3);
  EXPECT_EQ(late.asked, 1);
}

// A solver that subscribes during a delivery receives the rest of it, and
// the equalities after it.
TEST(EqPropagator, ASolverSubscribedDuringADeliveryReceivesTheRest) {
  TermManager m;
  const Type* u = m.get_simple_type("U", false);
  std::vector<TheoryEq> eqs;
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i);
    const Term_* a = m.make_constant(m.make_symbol("a" + n, u));
    eqs.emplace_back(a, m.make_constant(m.make_symbol("b" + n, u)));
  }
  TheoryEqPropagator p;
  Listener late(&m, true);
  class Subscriber : public Listener {
   public:
    Subscriber(TermManager* m, TheoryEqPropagator* p, Listener* l)
        : Listener(m, true), p(p), l(l) {}
    bool assume(TheoryEq* eq) override {
      if (seen.empty()) p->subscribe(l);
      return Listener::assume(eq);
    }
    TheoryEqPropagator* p;
    Listener* l;
  } adder(&m, &p, &late);
  Listener src(&m, true), other(&m, true);
  for (Listener* l : {&src, static_cast<Listener*>(&adder), &other})
    p.subscribe(l);
  for (bool held : {false, true}) {
    late.seen.clear();
    adder.seen.clear();
    p.unsubscribe(&late);
    if (held) p.hold();
    for (TheoryEq& e : eqs) EXPECT_TRUE(p.propagate(&src, &e));
    if (held) {
      EXPECT_TRUE(p.flush());
    }
    ASSERT_EQ(late.seen.size(), 2u) << held;
    EXPECT_EQ(late.seen[0].first, eqs[0].first);
    EXPECT_EQ(late.seen[1].first, eqs[1].first);
  }
}

class Objective : public opt::InertOptSearch<opt::OptSearch, true> {
 public:
  explicit Objective(const Term_* t)
      : InertOptSearch(nullptr, new opt::Objective(opt::Objective::minimize, t,
                                                   t, nullptr)),
        t(t) {}
  void distribute_modelstore_values(std::vector<OptSearch*>::iterator,
                                    std::vector<OptSearch*>::iterator, bool a,
                                    bool b) override {
    calls.emplace_back(a, b);
  }
  const Term_* t;
  std::vector<std::pair<bool, bool>> calls;
};

TEST(OptTheoryManager, ObjectivesWithoutAnOptimisingSolverAreRefused) {
  Configuration cfg;
  TermManager m;
  DpllSolver dpll(&cfg.dpll, &m);
  opt::OptTheoryManager tm(&cfg.theory, &m, &dpll);
  const Type* u = m.get_simple_type("U", false);
  Objective sort_obj(m.make_constant(m.make_symbol("a", u)));
  Objective int_obj(m.make_constant(m.make_symbol("n", m.get_int_type())));
  for (Objective* o : {&sort_obj, &int_obj}) {
    EXPECT_FALSE(tm.optimization_set(o));
    EXPECT_FALSE(tm.is_optimizing());
  }
  EXPECT_EQ(tm.get_opt_solver(), TheoryManager::LA);
  std::vector<opt::OptSearch*> range{&sort_obj};
  tm.optimization_is_sat(range.begin(), range.end());
  ASSERT_EQ(sort_obj.calls.size(), 1u);
  EXPECT_EQ(sort_obj.calls[0], std::make_pair(true, false));
  range.clear();
  tm.optimization_is_sat(range.begin(), range.end());
}

}  // namespace
}  // namespace drvk

namespace drvk {
namespace {

// A theory in which every integer term has one value: any order atom holds
// and a false integer equality is a conflict.
class OneValue : public TheorySolver {
 public:
  explicit OneValue(TermManager* m) : TheorySolver(m) {}
  const char* get_name() const override { return "one"; }
  bool is_int(const Term_* t) const {
    return t->get_type() == mgr->get_int_type();
  }
  bool is_alien(const Term_* t) override {
    const Symbol* s = t->get_symbol();
    if (s == mgr->get_leq_int_symbol()) return false;
    if (mgr->is_equality(s)) return !is_int(t->get_child(0));
    return !(is_int(t) && t->get_arity() == 0);
  }
  TellResult tell_atom(const Term_* a) override {
    const bool mine = !is_alien(a);
    return {mine, mine};
  }
  void retract_atom(const Term_*) override {}
  bool assume(TheoryLit l) override {
    const bool neg_eq = l.negated() && mgr->is_equality(l.atom()->get_symbol());
    const bool neg_leq = l.negated() && !neg_eq;
    if (neg_eq || neg_leq) conflict_ = l;
    return conflict_ == tlit_Undef;
  }
  using TheorySolver::assume;
  bool check(bool) override { return conflict_ == tlit_Undef; }
  void get_conflict(std::vector<TheoryLit>& out) override {
    out.push_back(conflict_);
  }
  void cancel_until(int) override { conflict_ = tlit_Undef; }
  void build_abstract_model() override {}
  lbool equal_in_model(const Term_* a, const Term_* b) override {
    return is_int(a) && is_int(b) ? l_True : l_Undef;
  }
  const Term_* get_model_value(const Term_* t) override {
    return is_int(t) ? mgr->make_number(7) : nullptr;
  }

 private:
  TheoryLit conflict_ = tlit_Undef;
};

// The manager with the linear arithmetic stub replaced by OneValue.
class OneValueManager : public TheoryManager {
 public:
  OneValueManager(Configuration::Theory* c, TermManager* m, DpllSolver* d)
      : TheoryManager(c, m, d), stub_(solvers[LA]) {
    solvers[LA] = new OneValue(m);
    solvers[LA]->set_logger(logger);
  }
  ~OneValueManager() override { delete stub_; }

 private:
  TheorySolver* stub_;  // the cardinality checker still reads it
};

std::string solve_combined(
    const std::string& script,
    const std::vector<std::pair<std::string, std::string>>& opts,
    qfuf::Solver&& s = qfuf::Solver()) {
  for (auto& [k, v] : opts) s.set_option(k, v);
  s.set_manager_factory(
      [](Configuration::Theory* c, TermManager* m, DpllSolver* d) {
        return std::unique_ptr<TheoryManager>(new OneValueManager(c, m, d));
      });
  std::istringstream in(script);
  std::ostringstream out;
  s.run_script(qfuf::read_sexprs(in), out, false);
  return out.str();
}

// A solver whose every complete check, until answered, asks for the lemma
// (false or not (<= x 7)), written with the constant false.
class FalseLiteralLemma : public OneValue {
 public:
  using OneValue::OneValue;
  bool check(bool final) override {
    if (final && !asked_) pending_ = asked_ = true;
    return OneValue::check(final);
  }
  TellResult tell_atom(const Term_* a) override {
    if (a->get_symbol() == mgr->get_leq_int_symbol()) leq_ = a;
    return OneValue::tell_atom(a);
  }
  bool has_lemmas() override { return pending_; }
  LemmaRecord get_lemma(std::vector<TheoryLit>& out) override {
    pending_ = false;
    out.push_back(TheoryLit(mgr->get_false_term(), false));
    out.push_back(TheoryLit(leq_, true));
    return {nullptr, lemma_keep};
  }

 private:
  const Term_* leq_ = nullptr;
  bool asked_ = false, pending_ = false;
};

class FalseLiteralManager : public TheoryManager {
 public:
  FalseLiteralManager(Configuration::Theory* c, TermManager* m, DpllSolver* d)
      : TheoryManager(c, m, d), stub_(solvers[LA]) {
    solvers[LA] = new FalseLiteralLemma(m);
    solvers[LA]->set_logger(logger);
  }
  ~FalseLiteralManager() override { delete stub_; }

 private:
  TheorySolver* stub_;
};

// Makes proxies for many new atoms while it is told its first atom and
// while that atom is first assumed, as the eager bit-vector solver does for
// the theory equalities that the EUF solver propagates while it is told or
// assumes an atom; records what it is asked to assume.
class ProxyMaker : public OneValue {
 public:
  using OneValue::OneValue;
  TellResult tell_atom(const Term_* a) override {
    if (dpll != nullptr && first == nullptr &&
        a->get_symbol() == mgr->get_leq_int_symbol()) {
      first = a;
      make_proxies(0, 200);
    }
    return OneValue::tell_atom(a);
  }
  bool assume(TheoryLit l) override {
    assumed.push_back(l);
    if (l.atom() == first && assumed.size() == 1) make_proxies(200, 1000);
    return OneValue::assume(l);
  }
  void make_proxies(int from, int to) {
    for (int k = from; k < to; ++k) {
      int var = -1;
      dpll->make_proxy(mgr->make_leq(first->get_child(0), mgr->make_number(k)),
                       &var);
    }
  }
  using TheorySolver::assume;
  DpllSolver* dpll = nullptr;
  const Term_* first = nullptr;
  std::vector<TheoryLit> assumed;
};

class ProxyMakerManager : public TheoryManager {
 public:
  ProxyMakerManager(Configuration::Theory* c, TermManager* m, DpllSolver* d)
      : TheoryManager(c, m, d), maker(new ProxyMaker(m)), stub_(solvers[LA]) {
    solvers[LA] = maker;
    solvers[LA]->set_logger(logger);
    maker->dpll = d;
  }
  ~ProxyMakerManager() override { delete stub_; }
  ProxyMaker* maker;

 private:
  TheorySolver* stub_;
};

// Atoms told from inside the telling or the assuming of another atom grow
// the manager's tables; the outer atom must still reach the solvers.
TEST(TheoryManager, AtomsToldWhileAnAtomIsTold) {
  Configuration cfg;
  TermManager mgr;
  DpllSolver dpll(&cfg.dpll, &mgr);
  ProxyMakerManager tm(&cfg.theory, &mgr, &dpll);
  dpll.set_theory_manager(&tm);
  const Term_* x = mgr.make_constant(mgr.make_symbol("x", mgr.get_int_type()));
  const Term_* atom = mgr.make_leq(x, mgr.make_number(1000));
  int var = -1;
  dpll.make_proxy(atom, &var);
  ASSERT_EQ(tm.maker->first, atom);
  EXPECT_TRUE(tm.is_theory_var(var));
  std::vector<dpll::Lit> unit{dpll::Lit(var, false)};
  dpll.add_clause_inplace(unit, false, false);
  EXPECT_TRUE(dpll.solve());
  EXPECT_NE(std::find(tm.maker->assumed.begin(), tm.maker->assumed.end(),
                      TheoryLit(atom, false)),
            tm.maker->assumed.end());
}

// A constant false literal of a lemma must not become a free variable that
// satisfies the lemma on its own.
TEST(TheoryManager, ConstantFalseLemmaLiteralsAreDropped) {
  qfuf::Solver s;
  s.set_manager_factory(
      [](Configuration::Theory* c, TermManager* m, DpllSolver* d) {
        return std::unique_ptr<TheoryManager>(new FalseLiteralManager(c, m, d));
      });
  std::istringstream in("(declare-fun x () Int)(assert (<= x 7))(check-sat)");
  std::ostringstream out;
  s.run_script(qfuf::read_sexprs(in), out, false);
  EXPECT_EQ(out.str(), "unsat\n");
}

// A solver that has one lemma, (not (<= x 7)) or (<= x 3) or (<= y 1),
// whose flags ask for interpolation groups.
class GroupedLemma : public OneValue {
 public:
  GroupedLemma(TermManager* m, const Term_* a, const Term_* b, const Term_* c)
      : OneValue(m),
        lits_{TheoryLit(a, true), TheoryLit(b, false), TheoryLit(c, false)} {}
  bool has_lemmas() override { return pending_; }
  LemmaRecord get_lemma(std::vector<TheoryLit>& out) override {
    pending_ = false;
    out = lits_;
    return {nullptr, lemma_keep | lemma_itp_groups, anchor};
  }
  const Term_* anchor = nullptr;

 private:
  std::vector<TheoryLit> lits_;
  bool pending_ = true;
};

class GroupedLemmaManager : public TheoryManager {
 public:
  GroupedLemmaManager(Configuration::Theory* c, TermManager* m, DpllSolver* d,
                      GroupedLemma* s)
      : TheoryManager(c, m, d), stub_(solvers[LA]) {
    solvers[LA] = s;
    solvers[LA]->set_logger(logger);
  }
  ~GroupedLemmaManager() override { delete stub_; }

 private:
  TheorySolver* stub_;
};

// A lemma that asks for interpolation groups puts each atom it brings into
// the groups whose symbols the atom is made of, or into the groups of its
// anchor term; atoms known before keep their groups.
TEST(TheoryManager, NewLemmaAtomsJoinTheirCompatibleGroups) {
  for (bool anchored : {false, true}) {
    Configuration cfg;
    TermManager mgr;
    DpllSolver dpll(&cfg.dpll, &mgr);
    const Term_* x =
        mgr.make_constant(mgr.make_symbol("x", mgr.get_int_type()));
    const Term_* y =
        mgr.make_constant(mgr.make_symbol("y", mgr.get_int_type()));
    const Term_* x7 = mgr.make_leq(x, mgr.make_number(7));
    const Term_* y5 = mgr.make_leq(y, mgr.make_number(5));
    const Term_* x3 = mgr.make_leq(x, mgr.make_number(3));
    const Term_* y1 = mgr.make_leq(y, mgr.make_number(1));
    auto* solver = new GroupedLemma(&mgr, x7, x3, y1);
    if (anchored) solver->anchor = y5;
    GroupedLemmaManager tm(&cfg.theory, &mgr, &dpll, solver);
    dpll.set_theory_manager(&tm);
    itp::AtomClassifier cls;
    cls.dpll = &dpll;
    tm.set_classifier(&cls);
    int vx7 = -1, vy5 = -1;
    dpll.make_proxy(x7, &vx7);
    dpll.make_proxy(y5, &vy5);
    cls.add_atom(vx7, 0);
    cls.add_atom(vy5, 1);
    ASSERT_TRUE(tm.has_lemmas());
    std::vector<dpll::Lit> lemma;
    bool keep = false, permanent = false;
    tm.get_lemma(lemma, &keep, &permanent);
    ASSERT_EQ(lemma.size(), 3u);
    const int vx3 = dpll.proxy_for_term(x3), vy1 = dpll.proxy_for_term(y1);
    EXPECT_TRUE(cls.has_atom(vx7, 0) && !cls.has_atom(vx7, 1));
    if (anchored) {
      EXPECT_TRUE(cls.has_atom(vx3, 1) && !cls.has_atom(vx3, 0));
      EXPECT_TRUE(cls.has_atom(vy1, 1) && !cls.has_atom(vy1, 0));
    } else {
      EXPECT_TRUE(cls.has_atom(vx3, 0) && !cls.has_atom(vx3, 1));
      EXPECT_TRUE(cls.has_atom(vy1, 1) && !cls.has_atom(vy1, 0));
    }
  }
}

// Terms shared between EUF and another solver get interface equalities
// when the other solver's model equates them.
TEST(TheoryCombination, InterfaceEqualitiesJoinTheModels) {
  const std::string decl =
      "(declare-sort U 0)(declare-fun f (Int) U)(declare-fun x () Int)"
      "(declare-fun y () Int)(assert (<= x 7))(assert (<= y 7))";
  const std::string neq = "(assert (not (= (f x) (f y))))";
  EXPECT_EQ(solve_combined(decl + neq + "(check-sat)", {}), "unsat\n");
  EXPECT_EQ(solve_combined(decl + "(check-sat)", {}), "sat\n");
  for (const char* policy : {"0", "1", "2"})
    EXPECT_EQ(solve_combined(decl + neq + "(check-sat)",
                             {{"theory.interface_eq_policy", policy}}),
              "unsat\n")
        << policy;
  EXPECT_EQ(solve_combined(decl + neq + "(check-sat)",
                           {{"theory.eq_propagation", "false"}}),
            "unsat\n");
  // Without interface equalities the two models never meet.
  EXPECT_EQ(solve_combined(decl + neq + "(check-sat)",
                           {{"theory.interface_eq_policy", "3"}}),
            "sat\n");
  // Retracting the atoms of a popped scope takes their interface terms.
  EXPECT_EQ(solve_combined("(declare-sort U 0)(declare-fun f (Int) U)"
                           "(declare-fun x () Int)(declare-fun y () Int)"
                           "(push 1)(assert (<= x 7))(assert (<= y 7))" +
                               neq + "(check-sat)(pop 1)" + neq + "(check-sat)",
                           {}),
            "unsat\nsat\n");
}

// The number of interface equalities that the model comparison created.
std::string necessary_equalities(const std::string& script, bool pairwise) {
  qfuf::Solver s;
  const std::string out = solve_combined(
      script, {{"theory.pairwise_interface_eq", pairwise ? "true" : "false"}},
      std::move(s));
  for (const auto& [name, entries] : s.theory().get_stats())
    for (const auto& [key, value] : entries)
      if (name.empty() && key == "necessary interface equalities")
        return out + value;
  return out + "?";
}

// With the pairwise filter, the stub's model equates two candidates only
// where they are the same argument of the same function; with more than
// 64 such places some share a bit of the pre-test and still differ; with
// more than 500 candidates the selection goes by model values.
TEST(TheoryCombination, OnlyCandidatesInOnePlaceArePaired) {
  for (int places : {0, 70, 510}) {
    std::string decl =
        "(declare-sort U 0)(declare-fun f (Int) U)"
        "(declare-fun g (Int) U)(declare-fun x () Int)"
        "(declare-fun y () Int)(assert (<= x 7))"
        "(assert (<= y 7))";
    for (int i = 0; i < places; ++i) {
      const std::string k = std::to_string(i);
      decl += "(declare-fun h" + k + " (Int) U)(declare-fun z" + k +
              " () Int)(assert (<= z" + k + " 7))(assert (not (= (h" + k +
              " z" + k + ") (f x))))";
    }
    const std::string apart =
        decl + "(assert (not (= (f x) (g y))))(check-sat)";
    const std::string same = decl + "(assert (not (= (f x) (f y))))(check-sat)";
    EXPECT_EQ(necessary_equalities(apart, true), "sat\n0") << places;
    EXPECT_EQ(necessary_equalities(same, true), "unsat\n1") << places;
    // Unfiltered, the pairs of the stub's one value are equated.
    const std::string all = necessary_equalities(apart, false);
    EXPECT_TRUE(all.starts_with("sat\n") && all != "sat\n0") << all;
  }
}

}  // namespace
}  // namespace drvk

namespace drvk {
namespace {

// Every theory step of an unsatisfiability proof replays: the EUF proof of
// a theory clause refutes the negation of the clause, and has a printable
// form.
TEST(TheoryProofs, UnsatProofsHoldReplayableEufSteps) {
  std::vector<std::string> scripts;
  for (unsigned seed = 3; seed <= 40; ++seed)
    scripts.push_back(qfuf::random_script(seed, 6, 40, false));
  scripts.push_back(qfuf::eq_diamond(4));
  scripts.push_back(
      "(declare-sort U 0)(declare-fun a () U)(declare-fun b () U)"
      "(declare-fun P (U) Bool)(declare-fun f (Bool) U)(assert (= a b))"
      "(assert (P a))(assert (not (= (f (P b)) (f true))))(check-sat)");
  int unsat = 0, steps = 0;
  for (const std::string& text : scripts) {
    qfuf::Solver s;
    s.set_option("proof_generation", "true");
    std::istringstream in(text);
    std::ostringstream out;
    if (s.run_script(qfuf::read_sexprs(in), out, false) != 20) continue;
    ++unsat;
    TermManager* m = &s.terms();
    std::vector<proof::Proof*> todo{s.dpll().get_unsat_proof()};
    std::set<proof::Proof*> seen;
    ProofManager pm;
    while (!todo.empty()) {
      proof::Proof* p = todo.back();
      todo.pop_back();
      if (p == nullptr || !seen.insert(p).second) continue;
      if (auto* c = dynamic_cast<dpll::proof::BooleanResolutionChain*>(p)) {
        todo.push_back(c->start);
        for (auto& st : c->steps) todo.push_back(st.second);
        continue;
      }
      auto* lemma = dynamic_cast<dpll::proof::TheoryLemma*>(p);
      if (lemma == nullptr) continue;
      auto* ep = dynamic_cast<euf::EqProof*>(lemma->theory_proof->proof);
      if (ep == nullptr || dynamic_cast<euf::EqDynAck*>(ep) != nullptr)
        continue;
      std::vector<euf::Literal> negated;
      for (dpll::Lit l : *lemma->clause)
        negated.push_back({s.dpll().term_of(l.var()), l.sign()});
      euf::ProofReplay replay(m);
      std::string why;
      ASSERT_TRUE(replay.refute(ep)) << replay.why;
      EXPECT_TRUE(euf::uses_only(replay.hyps, negated, &why)) << why;
      EXPECT_NE(s.theory().get_external_proof(&pm, lemma->theory_proof),
                nullptr);
      ++steps;
    }
  }
  EXPECT_GT(unsat, 5);
  EXPECT_GT(steps, 10);
}

// A step that rests on equalities from other solvers prints as a
// "nelson-oppen" node: the step, then each equality and its proof; a link
// whose solver has no printable proof leaves the whole chain without one.
TEST(TheoryProofs, CombinationChainsPrintAsNelsonOppen) {
  Rig r;
  r.build();
  const Type* u = r.mgr.get_simple_type("U", false);
  const Term_* a = r.mgr.make_constant(r.mgr.make_symbol("a", u));
  const Term_* b = r.mgr.make_constant(r.mgr.make_symbol("b", u));
  const Term_* e = r.mgr.make_equal(a, b);
  TheorySolver* euf = r.tm->get_solver(TheoryManager::EUF);
  auto hyp = [&](TheorySolver* s) {
    return new dpll::proof::TheoryProof(s, new euf::EqHyp(a, b, e));
  };
  for (bool printable : {true, false}) {
    auto* chain = new proof::TheoryCombinationChain(hyp(euf));
    chain->add_to_chain(new TheoryEq(a, b), hyp(euf));
    chain->add_to_chain(new TheoryEq(b, a),
                        hyp(printable ? euf : r.tm->get_solver(1)));
    dpll::proof::TheoryProof tp(euf, chain);
    ProofManager pm;
    ExternalProof* x = r.tm->get_external_proof(&pm, &tp);
    if (!printable) {
      EXPECT_EQ(x, nullptr);
      continue;
    }
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->get_rule(), "nelson-oppen");
    ASSERT_EQ(x->get_children().size(), 5u);
    EXPECT_EQ(x->get_children()[0]->get_rule(), "euf-hyp");
    EXPECT_EQ(x->get_children()[1]->get_term(),
              make_interface_equality(&r.mgr, a, b));
    EXPECT_EQ(x->get_children()[3]->get_term(),
              make_interface_equality(&r.mgr, a, b));
  }
}

}  // namespace
}  // namespace drvk
