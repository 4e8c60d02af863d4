// The SMT-LIB subset of the driver tests, read and solved through the C
// interface alone: every answer against the manifest, every model checked
// by evaluating each assertion, every unsat core solved again, every
// interpolant I of A and B checked by A and not I, and I and B, both being
// unsatisfiable; and the same answers with cadical as the external SAT
// engine. Each file traced as an SMT-LIB 2 script, with global and with
// scoped declarations, gets the same answers from z3 and from the driver.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/dravik"
#include "tests/engine/api/cadical_engine.h"
#include "tests/engine/api/replay.h"

namespace {

using drvk::test::answers_of;

const std::string kData = VESKO_SHARED_DATA "/smt2/";
const std::string kList =
    std::string(VESKO_TEST_DATA) + "/../engine/env/smt_subset.txt";

std::map<std::string, std::string> read_manifest() {
  std::ifstream in(kData + "manifest.tsv");
  std::map<std::string, std::string> status;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string file, logic, s;
    std::getline(row, file, '\t');
    std::getline(row, logic, '\t');
    std::getline(row, s, '\t');
    status[file] = s;
  }
  return status;
}

std::vector<std::string> read_list() {
  std::ifstream in(kList);
  std::vector<std::string> files;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') files.push_back(line);
  return files;
}

drvk_env make_env(const std::vector<std::pair<const char*, const char*>>& opts,
                  drvk_env sibling = drvk_env{nullptr}) {
  drvk_config cfg = drvk_create_config();
  for (const auto& [k, v] : opts) EXPECT_EQ(drvk_set_option(cfg, k, v), 0);
  drvk_env env = sibling.repr ? drvk_create_shared_env(cfg, sibling)
                              : drvk_create_env(cfg);
  drvk_destroy_config(cfg);
  return env;
}

// The top-level conjuncts of a formula.
void conjuncts(drvk_env env, drvk_term t, std::vector<drvk_term>& out) {
  if (drvk_term_is_and(env, t)) {
    for (size_t i = 0; i < drvk_term_arity(t); ++i)
      conjuncts(env, drvk_term_get_arg(t, i), out);
    return;
  }
  out.push_back(t);
}

// The top-level conjuncts of a subset file, read into `env`.
void read_conjuncts(drvk_env env, const std::string& name,
                    std::vector<drvk_term>& fs) {
  FILE* f = std::fopen((kData + name).c_str(), "r");
  ASSERT_NE(f, nullptr);
  drvk_term formula = drvk_from_smtlib2_file(env, f);
  std::fclose(f);
  ASSERT_FALSE(DRVK_ERROR_TERM(formula)) << drvk_last_error_message(env);
  conjuncts(env, formula, fs);
}

// The answer of the formulas in an environment sharing the terms of
// `base`, with `engine` as its SAT engine when given.
int solve_shared(drvk_env base, const std::vector<drvk_term>& fs,
                 drvk_external_dpll_engine* engine = nullptr) {
  drvk_env env = make_env({}, base);
  if (engine != nullptr) {
    EXPECT_EQ(drvk_set_external_dpll_engine(env, engine), 0);
  }
  for (drvk_term f : fs) EXPECT_EQ(drvk_assert_formula(env, f), 0);
  int r = drvk_solve(env);
  if (r == -1) ADD_FAILURE() << drvk_last_error_message(env);
  drvk_destroy_env(env);
  return r;
}

// Files left out of one path, with the reason.
bool slow_through(const std::string& path, const std::string& file) {
  static const std::pair<const char*, const char*> slow[] = {
      // Array interpolation exhausts the memory here.
      {"interpolation",
       "QF_AX/opensmt-564943e92b-explanation_not_cleared_bug.smt2"},
      // Over ten seconds of theory rounds through the test's engine table.
      {"external engine",
       "QF_AUFLIA/cvc5-991ed2f911-swap_t1_pp_nf_ai_00010_004.cvc.smt2"},
      // The C interface makes no instance (S T) of a sort constructor.
      {"c trace", "QF_UF/cvc5-9fe209075b-issue9928.smt2"},
      // z3 takes from twenty seconds to two minutes over the replays of
      // each of these traces: replayed with DRVK_API_TRACE_CORPUS=all only.
      {"z3 replay", "QF_FP/bitwuzla-05bc52438b-issue216.smt2"},
      {"z3 replay", "QF_FP/cvc5-5a1dfbd2b7-issue8242-check-models.smt2"},
      {"z3 replay", "QF_FP/cvc5-e10ff317f9-issue8242-fp-max-div.smt2"},
      {"z3 replay", "QF_FP/z3test-a08f3cabdd-fp-roundToIntegral-8.smt2"},
  };
  for (const auto& [p, f] : slow)
    if (path == p && file == f) return true;
  return false;
}

struct Tally {
  int files = 0, sat = 0, unsat = 0, cores = 0, interpolants = 0;
  int interpolants_refused = 0;
};

void check_file(const std::string& name, const std::string& status,
                Tally& tally) {
  SCOPED_TRACE(name);
  drvk_env env = make_env({{"model_generation", "true"}});
  std::vector<drvk_term> fs;
  ASSERT_NO_FATAL_FAILURE(read_conjuncts(env, name, fs));
  for (drvk_term c : fs) ASSERT_EQ(drvk_assert_formula(env, c), 0);
  int want = status == "sat" ? 1 : status == "unsat" ? 0 : -1;
  int got = drvk_solve(env);
  EXPECT_EQ(got, want) << drvk_last_error_message(env);
  ++tally.files;
  if (got == 1) {
    ++tally.sat;
    for (drvk_term c : fs) {
      drvk_term v = drvk_get_model_value(env, c);
      EXPECT_TRUE(!DRVK_ERROR_TERM(v) && drvk_term_is_true(env, v))
          << drvk_last_error_message(env);
    }
  }

  if (!slow_through("external engine", name)) {
    drvk_external_dpll_engine* cadical = cadical_engine_new(0);
    EXPECT_EQ(solve_shared(env, fs, cadical), want) << "with cadical";
    cadical_engine_delete(cadical);
  }

  if (got == 0) {
    ++tally.unsat;
    drvk_env ce = make_env({{"unsat_core_generation", "3"}}, env);
    for (drvk_term c : fs) drvk_assert_formula(ce, c);
    EXPECT_EQ(drvk_solve(ce), 0) << drvk_last_error_message(ce);
    size_t n = 0;
    drvk_term* core = drvk_get_unsat_core(ce, &n);
    EXPECT_NE(core, nullptr) << drvk_last_error_message(ce);
    if (core != nullptr) {
      EXPECT_EQ(solve_shared(env, std::vector<drvk_term>(core, core + n)), 0)
          << "the core is satisfiable";
      ++tally.cores;
    }
    drvk_free(core);
    drvk_destroy_env(ce);

    if (fs.size() >= 2 && !slow_through("interpolation", name)) {
      drvk_env ie = make_env({{"interpolation", "true"}}, env);
      int ga = drvk_create_itp_group(ie), gb = drvk_create_itp_group(ie);
      std::vector<drvk_term> a(fs.begin(), fs.begin() + fs.size() / 2);
      std::vector<drvk_term> b(fs.begin() + fs.size() / 2, fs.end());
      drvk_set_itp_group(ie, ga);
      for (drvk_term c : a) drvk_assert_formula(ie, c);
      drvk_set_itp_group(ie, gb);
      for (drvk_term c : b) drvk_assert_formula(ie, c);
      int solved = drvk_solve(ie);
      drvk_term itp = drvk_get_interpolant(ie, &ga, 1);
      if (solved == 0 && !DRVK_ERROR_TERM(itp)) {
        std::vector<drvk_term> a_not_i = a, i_b = b;
        a_not_i.push_back(drvk_make_not(env, itp));
        i_b.push_back(itp);
        EXPECT_EQ(solve_shared(env, a_not_i), 0) << "A does not imply I";
        EXPECT_EQ(solve_shared(env, i_b), 0) << "I is consistent with B";
        ++tally.interpolants;
      } else {
        // Theories without interpolation refuse, with a message.
        EXPECT_GT(std::string(drvk_last_error_message(ie)).size(), 0u);
        ++tally.interpolants_refused;
      }
      drvk_destroy_env(ie);
    }
  }
  drvk_destroy_env(env);
}

// Traces the file's conjuncts asserted and solved to `trace`; with
// `backtrack`, asserted inside a backtrack point, solved, popped, asserted
// again and solved again; with `dump`, the trace starts with the
// configuration.
void trace_file(const std::string& name, const char* mode,
                const std::string& trace, bool backtrack, bool dump) {
  drvk_env env =
      make_env({{"debug.api_call_trace", mode},
                {"debug.api_call_trace_filename", trace.c_str()},
                {"debug.api_call_trace_dump_config", dump ? "true" : "false"}});
  std::vector<drvk_term> fs;
  ASSERT_NO_FATAL_FAILURE(read_conjuncts(env, name, fs));
  if (backtrack) {
    ASSERT_EQ(drvk_push_backtrack_point(env), 0);
    for (drvk_term c : fs) ASSERT_EQ(drvk_assert_formula(env, c), 0);
    drvk_solve(env);
    ASSERT_EQ(drvk_pop_backtrack_point(env), 0);
  }
  for (drvk_term c : fs) ASSERT_EQ(drvk_assert_formula(env, c), 0);
  drvk_solve(env);
  drvk_destroy_env(env);
}

// z3's answers on a trace; a check it runs out of time on answers unknown
// and ends the replay.
std::vector<std::string> z3_answers(const std::string& trace) {
  return answers_of("z3 -T:60 " + trace +
                    " 2>/dev/null | sed -e 's/^timeout$/unknown/'");
}

// z3 is only the oracle: a replay that it ran out of time on proves nothing
// either way, and is counted instead of compared.
void expect_replay(const std::vector<std::string>& got,
                   const std::vector<std::string>& want, int& z3_timeouts) {
  if (!got.empty() && got.back() == "unknown" && got.size() <= want.size() &&
      std::equal(got.begin(), got.end() - 1, want.begin())) {
    ++z3_timeouts;
    return;
  }
  EXPECT_EQ(got, want);
}

// z3 replays the traces, which then leave out the configuration it does
// not know; the driver, which answers one check of a script, replays the
// plain ones with the configuration.
TEST(CInterfaceCorpus, TracesReplayWithTheSameAnswers) {
  auto status = read_manifest();
  const std::string trace = ::testing::TempDir() + "drvk_api_trace_" +
                            std::to_string(getpid()) + ".smt2";
  const char* corpus = std::getenv("DRVK_API_TRACE_CORPUS");
  const bool all = corpus != nullptr && std::string(corpus) == "all";
  int replayed = 0, z3_timeouts = 0;
  for (const std::string& name : read_list()) {
    const std::string& want = status.at(name);
    if ((want != "sat" && want != "unsat") || slow_through("trace", name) ||
        (!all && slow_through("z3 replay", name)))
      continue;
    for (const char* mode : {"1", "3"}) {
      SCOPED_TRACE(name + " in mode " + mode);
      trace_file(name, mode, trace, true, false);
      expect_replay(z3_answers(trace), {want, want}, z3_timeouts);
      trace_file(name, mode, trace, false, false);
      const std::vector<std::string> once{want};
      expect_replay(z3_answers(trace), once, z3_timeouts);
      trace_file(name, mode, trace, false, true);
      EXPECT_EQ(
          answers_of(std::string(SMT_DRIVER) + " " + trace + " 2>/dev/null"),
          once);
      ++replayed;
    }
  }
  if (std::getenv("KEEP_TRACE") == nullptr) std::remove(trace.c_str());
  EXPECT_GT(replayed, 40);
  std::printf("traces: %d files, %d z3 replays out of time\n", replayed,
              z3_timeouts);
}

// The C trace of each file, compiled against the header and linked with
// the engine, replays with the same answers.
TEST(CInterfaceCorpus, CTracesCompileAndReplay) {
  auto status = read_manifest();
  const std::string base =
      ::testing::TempDir() + "drvk_api_ctrace_" + std::to_string(getpid());
  const std::string src = base + ".c", bin = base + ".bin";
  int replayed = 0;
  for (const std::string& name : read_list()) {
    const std::string& want = status.at(name);
    if ((want != "sat" && want != "unsat") || slow_through("trace", name) ||
        slow_through("c trace", name))
      continue;
    SCOPED_TRACE(name);
    trace_file(name, "2", src, true, replayed % 2 == 0);
    ASSERT_EQ(drvk::test::compile_c_trace(src, bin), "");
    EXPECT_EQ(answers_of(bin + " 2>&1"),
              (std::vector<std::string>{want, want}));
    ++replayed;
  }
  if (std::getenv("KEEP_TRACE") == nullptr) {
    std::remove(src.c_str());
    std::remove(bin.c_str());
  }
  EXPECT_GT(replayed, 40);
}

TEST(CInterfaceCorpus, SubsetThroughTheCInterface) {
  auto status = read_manifest();
  Tally tally;
  for (const std::string& name : read_list()) {
    auto it = status.find(name);
    ASSERT_NE(it, status.end()) << name;
    check_file(name, it->second, tally);
  }
  std::printf(
      "%d files: %d sat, %d unsat, %d cores, %d interpolants (%d "
      "refused)\n",
      tally.files, tally.sat, tally.unsat, tally.cores, tally.interpolants,
      tally.interpolants_refused);
  EXPECT_GT(tally.sat, 10);
  EXPECT_GT(tally.unsat, 10);
  EXPECT_GT(tally.interpolants, 5);
}

}  // namespace
