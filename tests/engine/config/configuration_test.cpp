#include "engine/config/configuration.h"

#include <gtest/gtest.h>

#include <memory>

namespace drvk {
namespace {

TEST(Configuration, FreshRecordHoldsTheDefaults) {
  Configuration c;
  EXPECT_EQ(c.random_seed, 91648253);
  EXPECT_EQ(c.verbosity, 0u);
  EXPECT_EQ(c.asoft_flags, 127u);
  EXPECT_EQ(c.asoft_encoding, 2);
  EXPECT_EQ(c.lex_engine, 1);
  EXPECT_EQ(c.preprocessor.simplification, 55);
  EXPECT_EQ(c.preprocessor.ite_minimization_call_limit, 150000);
  EXPECT_TRUE(c.preprocessor.toplevel_propagation);
  EXPECT_EQ(c.dpll.bin_pivot_position, QNumber(1) / QNumber(2));
  EXPECT_EQ(c.dpll.abort_interval, QNumber(0));
  EXPECT_EQ(c.dpll.var_activity_factor, 1.0 / 0.95);
  EXPECT_EQ(c.dpll.clause_activity_factor, 1.0 / 0.999);
  EXPECT_EQ(c.dpll.branching_random_frequency, 0.001);
  EXPECT_EQ(c.dpll.restart_strategy, 0);
  EXPECT_EQ(c.dpll.restart_initial, 200);
  EXPECT_EQ(c.dpll.preprocessor.subsumption_size_limit, 1000);
  EXPECT_EQ(c.theory.bv.bit_blast_mode, 1);
  EXPECT_EQ(c.theory.fp.bv.bit_blast_mode, 2);
  EXPECT_EQ(c.theory.la.dl_tlemmas, 3u);
  EXPECT_EQ(c.theory.la.dl_similarity_threshold, 0.5f);
  EXPECT_EQ(c.theory.na.div_by_zero_mode, 1);
  EXPECT_EQ(c.printer.fp_number_format, 1);
  ASSERT_EQ(c.debug.log_sections.size(), 1u);
  EXPECT_EQ(c.debug.log_sections[0], "");
  EXPECT_TRUE(c.debug.term_simplifications);
  EXPECT_FALSE(c.shallow_incrementality);

  // The inner SAT engines differ from the main one.
  EXPECT_EQ(c.theory.bv.lazydpll.branching_random_frequency, 0.0);
  EXPECT_EQ(c.theory.bv.lazydpll.restart_strategy, 0);
  const Configuration::Dpll& fp = c.theory.fp.bv.lazydpll;
  EXPECT_EQ(fp.branching_random_frequency, 0.01);
  EXPECT_EQ(fp.restart_strategy, 3);
  EXPECT_EQ(fp.branching_cache_phase, 1);
  EXPECT_TRUE(fp.glucose_var_activity);
  EXPECT_TRUE(fp.glucose_learnt_minimization);
  EXPECT_EQ(fp.restart_initial, 200);
}

// Every back pointer of `c` must refer into `c` itself.
void expect_linked(const Configuration& c) {
  EXPECT_EQ(c.preprocessor.config, &c);
  EXPECT_EQ(c.dpll.config, &c);
  EXPECT_EQ(c.dpll.preprocessor.dpll, &c.dpll);
  EXPECT_EQ(c.theory.config, &c);
  EXPECT_EQ(c.theory.euf.theory, &c.theory);
  EXPECT_EQ(c.theory.la.theory, &c.theory);
  EXPECT_EQ(c.theory.arr.theory, &c.theory);
  EXPECT_EQ(c.theory.bv.theory, &c.theory);
  EXPECT_EQ(c.theory.bv.lazydpll.config, &c);
  EXPECT_EQ(c.theory.bv.lazydpll.preprocessor.dpll, &c.theory.bv.lazydpll);
  EXPECT_EQ(c.theory.fp.theory, &c.theory);
  EXPECT_EQ(c.theory.fp.bv.theory, &c.theory);
  EXPECT_EQ(c.theory.fp.bv.lazydpll.config, &c);
  EXPECT_EQ(c.theory.fp.bv.lazydpll.preprocessor.dpll,
            &c.theory.fp.bv.lazydpll);
  EXPECT_EQ(c.theory.na.theory, &c.theory);
  EXPECT_EQ(c.optimization.config, &c);
  EXPECT_EQ(c.maxdpll.config, &c);
}

TEST(Configuration, BackPointersOfAFreshRecord) {
  Configuration c;
  expect_linked(c);
}

TEST(Configuration, CopyToOutlivesTheSource) {
  Configuration target;
  {
    auto source = std::make_unique<Configuration>();
    source->random_seed = 7;
    source->debug.log_sections = {"DPLL", "TMANAGER"};
    source->printer.defines_prefix = "p_";
    source->theory.fp.bv.lazydpll.restart_initial = 33;
    source->dpll.preprocessor.mode = 2;
    source->maxdpll.share_learnt_clauses = true;
    source->dpll.bin_pivot_position =
        QNumber::from_str("123456789012345678901234567891/7");
    source->copy_to(&target);
    expect_linked(*source);
    // Changing the source's rational afterwards must not reach the copy.
    source->dpll.bin_pivot_position = QNumber(3);
  }
  expect_linked(target);
  EXPECT_EQ(target.random_seed, 7);
  EXPECT_EQ(target.debug.log_sections,
            (std::vector<std::string>{"DPLL", "TMANAGER"}));
  EXPECT_EQ(target.printer.defines_prefix, "p_");
  EXPECT_EQ(target.theory.fp.bv.lazydpll.restart_initial, 33);
  EXPECT_EQ(target.dpll.preprocessor.mode, 2);
  EXPECT_TRUE(target.maxdpll.share_learnt_clauses);
  EXPECT_EQ(target.dpll.bin_pivot_position.to_str(),
            "123456789012345678901234567891/7");

  target.copy_to(&target);
  expect_linked(target);
  EXPECT_EQ(target.random_seed, 7);
}

TEST(Configuration, DpllCopyToKeepsTheTargetRecord) {
  Configuration a;
  Configuration b;
  a.theory.bv.lazydpll.restart_strategy = 2;
  a.theory.bv.lazydpll.preprocessor.clause_size_limit = 5;
  a.theory.bv.lazydpll.abort_interval = QNumber(4);
  a.theory.bv.lazydpll.copy_to(&b.dpll);
  EXPECT_EQ(b.dpll.restart_strategy, 2);
  EXPECT_EQ(b.dpll.preprocessor.clause_size_limit, 5);
  EXPECT_EQ(b.dpll.abort_interval, QNumber(4));
  EXPECT_EQ(b.dpll.branching_random_frequency, 0.0);
  expect_linked(b);

  b.dpll.copy_to(&b.dpll);
  EXPECT_EQ(b.dpll.restart_strategy, 2);
  expect_linked(b);
}

}  // namespace
}  // namespace drvk
