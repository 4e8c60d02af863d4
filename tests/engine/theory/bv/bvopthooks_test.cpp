// The bit-vector solvers' optimisation hooks: what a bit-vector objective
// search leaves in the branching state of the SAT engine that holds the
// objective's bits (the main engine for the eager solver, the inner one for
// the lazy solver).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/opt/bvoptsearch.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/bveagerinterface.h"
#include "engine/theory/bv/bvlazyinterface.h"
#include "engine/theory/bv/bvsolverinterface.h"
#include "engine/utils/numbers.h"
#include "tests/engine/theory/inertoptsearch.h"

namespace drvk::bv {
namespace {

using dpll::Lit;

// A bit-vector search that only hands out its objective.
class FakeBvOptSearch : public opt::InertOptSearch<opt::BvOptSearch> {
 public:
  // The tests vary only the cost term, its width and the reference value whose bits the hooks are
  // expected to copy. There is no solver behind the search, hence the null first argument.
  FakeBvOptSearch(const Term_* cost, std::uint64_t width,
                  const QNumber& reference)
      : InertOptSearch(
            nullptr, new opt::BvObjective(opt::Objective::maximize, cost, cost,
                                          nullptr, false, width, QNumber(-1),
                                          BVNumber::pow2(width), reference)) {}
};

// A search of another kind whose objective is still a bit-vector term.
class OtherOptSearch : public opt::InertOptSearch<opt::OptSearch> {
 public:
  // The objective is a plain one without a reference value, so a hook must tell the two kinds of
  // search apart and cannot go by the type of the term.
  explicit OtherOptSearch(const Term_* t)
      : InertOptSearch(nullptr, new opt::Objective(opt::Objective::maximize, t,
                                                   t, nullptr)) {}
};

// One solver of either kind over its SAT engine, with "x" of `width` bits
// bit-blasted through the atom x = y.
struct HookRig {
  // The order of the fields matters. The engine and the solver are given pointers to the
  // configuration and the manager, so they are declared later and therefore destroyed first, the
  // solver before the main engine.
  Configuration cfg;
  TermManager mgr;
  StdTermSimplifier simp{&mgr};
  std::unique_ptr<DpllSolver> main;
  std::unique_ptr<TheorySolver> solver;
  // Both pointers are borrowed: the bit blaster belongs to the solver, and the engine is either
  // the main one or the lazy solver's inner one.
  WordClausifierInterface* bb = nullptr;
  DpllSolver* engine = nullptr;
  const Term_* x = nullptr;
  const Term_* atom = nullptr;

  HookRig(bool eager, bool polarity, bool branch, std::uint64_t width = 6) {
    mgr.simplifier = &simp;
    cfg.theory.bv.bit_blast_mode = 0;
    cfg.theory.bv.opt_polarity = polarity;
    cfg.theory.bv.opt_branch_preference = branch;
    // The main engine is needed for both kinds. The eager solver works on it directly, while for
    // the lazy solver it only holds the proxies that tell makes.
    main = std::make_unique<DpllSolver>(&cfg.dpll, &mgr);
    if (eager) {
      auto* s =
          new eager::EagerBVSolverInterface(&cfg.theory.bv, &mgr, main.get());
      solver.reset(s);
      bb = s->get_bit_blaster();
      engine = main.get();
    } else {
      auto* s = new lazy::LazyBVSolverInterface(&cfg.theory.bv, &mgr);
      solver.reset(s);
      bb = s->get_bit_blaster();
      engine = s->get_inner_engine();
    }
    // Comes last because telling the atom uses both the main engine and the solver. It gives x its
    // bits, without which the hooks would find nothing to set.
    x = var("x", width);
    atom = mgr.make_equal(x, var("y", width));
    tell(atom);
  }
  const Term_* var(const char* name, std::uint64_t w) {
    return mgr.make_constant(mgr.make_symbol(name, mgr.get_bv_type(w)));
  }
  // The atom gets its proxy in the main engine before the solver hears of it. The variable number
  // written to v is not used.
  void tell(const Term_* a) {
    int v = -1;
    main->make_proxy(a, &v);
    solver->tell_atom(a);
  }
  BvLitList bits(const Term_* t) const {
    BvLitList out;
    EXPECT_TRUE(bb->get_bits(t, out));
    return out;
  }
  // Every variable's preferred value and cached phase.
  std::vector<lbool> branching_state() const {
    std::vector<lbool> out;
    // Variable v fills entries 2v and 2v + 1, so comparing two snapshots detects a change to any
    // variable, and also a change in the number of variables.
    for (int v = 0; v < static_cast<int>(engine->next_var()); ++v) {
      out.push_back(engine->get_polarity(v));
      out.push_back(engine->get_phase(v));
    }
    return out;
  }
};

bool is_constant(BvLit b) {
  return b == l_true || b == l_false || b == l_undef;
}
// A literal is a variable number shifted by 2, negative when negated: both 7 and -7 belong to
// variable 5. Constant bits have no variable, so is_constant must be asked first.
int var_of(BvLit b) { return std::abs(b) - 2; }

std::string kind(bool eager) { return eager ? "eager" : "lazy"; }

TEST(BvOptimizationHooks, OptionsChooseBetweenPhasesAndPreferences) {
  // 0b101101: the reference value's bits, most significant first 1 0 1 1 0 1.
  const QNumber reference(45);
  for (bool eager : {true, false}) {
    for (bool polarity : {false, true}) {
      for (bool branch : {false, true}) {
        SCOPED_TRACE(kind(eager) + " polarity " + std::to_string(polarity) +
                     " branch " + std::to_string(branch));
        HookRig s(eager, polarity, branch);
        FakeBvOptSearch search(s.x, 6, reference);
        // Taken after the bits exist but before the hook runs, so that any difference found later
        // is the hook's doing.
        const std::vector<lbool> before = s.branching_state();
        EXPECT_TRUE(s.solver->optimization_set(&search));

        const BvLitList bits = s.bits(s.x);
        ASSERT_EQ(bits.size(), 6u);
        std::vector<int> msb_first;
        // The index is unsigned, so it is tested before it is decremented: the loop visits bits 5
        // down to 0 and stops without wrapping. This also collects the variables in the order
        // expected of the branching preference.
        for (std::size_t i = bits.size(); i-- > 0;) {
          ASSERT_FALSE(is_constant(bits[i]));
          const int v = var_of(bits[i]);
          msb_first.push_back(v);
          if (polarity) {
            const lbool want = (45 >> i) & 1 ? l_True : l_False;
            EXPECT_EQ(s.engine->get_polarity(v), want) << "bit " << i;
            EXPECT_EQ(s.engine->get_phase(v), want) << "bit " << i;
          }
        }
        if (!polarity) { EXPECT_EQ(s.branching_state(), before); }
        // The list is compared with its order, because the most significant bit has to be decided
        // first. With the option off it must stay empty, whatever the polarity option says.
        EXPECT_EQ(s.engine->get_preferred_for_branching(),
                  branch ? msb_first : std::vector<int>{});

        // Unsetting undoes nothing.
        const std::vector<lbool> set = s.branching_state();
        EXPECT_TRUE(s.solver->optimization_unset());
        EXPECT_EQ(s.branching_state(), set);
        EXPECT_EQ(s.engine->get_preferred_for_branching().size(),
                  branch ? 6u : 0u);
      }
    }
  }
}

TEST(BvOptimizationHooks, SearchesThatAreIgnored) {
  for (bool eager : {true, false}) {
    SCOPED_TRACE(kind(eager));
    // Both options are on, so a state that stays unchanged cannot be put down to the settings.
    HookRig s(eager, true, true);
    const std::vector<lbool> before = s.branching_state();
    OtherOptSearch other(s.x);
    const Term_* unseen = s.var("z", 6);  // never bit-blasted
    FakeBvOptSearch no_bits(unseen, 6, QNumber(63));
    // The casts give the list a single element type. Each search is reported as accepted although
    // it has no effect, and all three run on the same rig, so the first snapshot must hold
    // throughout.
    for (opt::OptSearch* search : {static_cast<opt::OptSearch*>(nullptr),
                                   static_cast<opt::OptSearch*>(&other),
                                   static_cast<opt::OptSearch*>(&no_bits)}) {
      EXPECT_TRUE(s.solver->optimization_set(search));
      EXPECT_EQ(s.branching_state(), before);
      EXPECT_TRUE(s.engine->get_preferred_for_branching().empty());
    }
  }
}

TEST(BvOptimizationHooks, ConstantBitsAreSkipped) {
  for (bool eager : {true, false}) {
    SCOPED_TRACE(kind(eager));
    HookRig s(eager, true, true, 4);
    // 10 ++ x ++ 0: three constant bits around four variables.
    const Term_* cost = s.mgr.make_bv_concat(
        s.mgr.make_bv_concat(s.mgr.make_bv_number(2, 2), s.x),
        s.mgr.make_bv_number(0, 1));
    s.tell(s.mgr.make_equal(cost, s.var("w", 7)));
    const BvLitList bits = s.bits(cost);
    ASSERT_EQ(bits.size(), 7u);
    // Bit 0 is the appended zero, and bits 5 and 6 are the prefix 10. The reference differs from
    // all three, which must neither fail the hook nor put a constant into the preference list.
    ASSERT_TRUE(is_constant(bits[0]) && is_constant(bits[5]) &&
                is_constant(bits[6]));
    // Reference 0b0110011: the bits of x (positions 1 to 4) read 1001.
    FakeBvOptSearch search(cost, 7, QNumber(0x33));
    EXPECT_TRUE(s.solver->optimization_set(&search));
    std::vector<int> want_order;
    for (int i = 4; i >= 1; --i) {
      const int v = var_of(bits[i]);
      want_order.push_back(v);
      EXPECT_EQ(s.engine->get_polarity(v), (0x33 >> i) & 1 ? l_True : l_False)
          << "bit " << i;
    }
    EXPECT_EQ(s.engine->get_preferred_for_branching(), want_order);
  }
}

TEST(BvOptimizationHooks, WideAndNegativeReferencesInTwosComplement) {
  struct Case {
    const char* name;
    QNumber reference;
    bool (*bit)(std::size_t);
  };
  // Each function tells which of the 70 bits are set. -3 ends in 101 with ones above, so only bit
  // 1 is clear; -2^66 has bits 66 to 69 set and zeros below. The positive case sets a bit beyond
  // the reach of a 64-bit word.
  const Case cases[] = {
      {"2^67 + 5", BVNumber::pow2(67) + QNumber(5),
       [](std::size_t i) { return i == 0 || i == 2 || i == 67; }},
      {"-3", QNumber(-3), [](std::size_t i) { return i != 1; }},
      {"-2^66", QNumber(0) - BVNumber::pow2(66),
       [](std::size_t i) { return i >= 66; }},
  };
  for (bool eager : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kind(eager) + " " + c.name);
      HookRig s(eager, true, true, 70);
      FakeBvOptSearch search(s.x, 70, c.reference);
      EXPECT_TRUE(s.solver->optimization_set(&search));
      const BvLitList bits = s.bits(s.x);
      ASSERT_EQ(bits.size(), 70u);
      for (std::size_t i = 0; i < bits.size(); ++i) {
        const lbool want = c.bit(i) ? l_True : l_False;
        EXPECT_EQ(s.engine->get_polarity(var_of(bits[i])), want) << "bit " << i;
      }
      // Only x = y is assumed and y is otherwise free, so no constraint opposes the reference
      // value and the first decisions must reproduce it bit by bit.
      if (eager) {
        // Branched on first, the bits take the reference value.
        ASSERT_TRUE(
            s.main->solve({Lit(s.main->proxy_for_term(s.atom), false)}));
        for (std::size_t i = 0; i < bits.size(); ++i)
          EXPECT_EQ(s.main->get_model_value(var_of(bits[i])),
                    c.bit(i) ? l_True : l_False)
              << "bit " << i;
      }
    }
  }
}

TEST(BvOptimizationHooks, AdapterForwardsToTheChosenSolver) {
  for (bool eager : {true, false}) {
    SCOPED_TRACE(kind(eager));
    Configuration cfg;
    TermManager mgr;
    cfg.theory.bv.eager = eager;
    cfg.theory.bv.bit_blast_mode = 0;
    cfg.theory.bv.opt_branch_preference = true;
    DpllSolver main(&cfg.dpll, &mgr);
    BVSolverInterface adapter(&cfg.theory.bv, &mgr, &main);
    const Term_* x =
        mgr.make_constant(mgr.make_symbol("x", mgr.get_bv_type(3)));
    const Term_* a = mgr.make_bv_ult(x, mgr.make_bv_number(5, 3));
    int v = -1;
    main.make_proxy(a, &v);
    adapter.tell_atom(a);
    FakeBvOptSearch search(x, 3, QNumber(7));
    EXPECT_TRUE(adapter.optimization_set(&search));
    // Shows which engine was reached: the eager solver puts the three bits of x into the main
    // engine, while the lazy one leaves that engine untouched.
    EXPECT_EQ(main.get_preferred_for_branching().size(), eager ? 3u : 0u);
  }
}

}  // namespace
}  // namespace drvk::bv
