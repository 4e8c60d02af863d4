#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/utils/numbers.h"

namespace drvk {

// Every setting of the SMT engine, as a tree of sections, one per component.
// A fresh record holds every default, so it is a complete configuration.
// Each component is given a pointer to its own section and may reach the
// rest of the record through the section's back pointer. Options reach the
// record through ConfigurationSetter::update_config; an environment takes
// its own copy with copy_to. The record is copied only by copy_to, which
// keeps the back pointers inside the target (sections copied by plain
// assignment keep the source's back pointers: use the copy_to operations).
class Configuration {
 public:
  // Bits of `asoft_flags`. Bits 1, 2, 4 and 64 are set by default and
  // changed by no option; the soft-constraint encodings read them.
  enum AsoftFlag : uint32_t {
    ASOFT_BIDIRECTIONAL = 8,
    ASOFT_PREFER_PBTERMS = 16,
    ASOFT_REDUCE_VARS = 32,
  };
  // Bits of `theory.la.dl_tlemmas`.
  enum DlTlemmas : uint32_t {
    DL_SHORT_TLEMMAS = 1,
    DL_LONG_TLEMMAS = 2,
  };

  struct Debug {
    Debug();

    int api_call_trace;  // 0 off, 1 SMT-LIB 2, 2 C, 3 SMT-LIB 2 scoped
    std::string api_call_trace_filename;  // empty: standard output
    bool api_call_trace_dump_config;
    bool dump_theory_lemmas;
    // Logger sections a new environment enables; an empty list enables all.
    std::vector<std::string> log_sections;
    bool solver_enabled;
    bool term_simplifications;
    bool expand_soft;
  };

  struct Preprocessor {
    explicit Preprocessor(Configuration* c);

    bool toplevel_propagation;
    int toplevel_propagation_limit;  // 0 unlimited
    // Bitwise or of 1 term-ITE, 2 bit-vector, 4 array, 8 global,
    // 16 arithmetic and 32 pseudo-Boolean simplifications.
    int simplification;
    bool free_input_propagation;
    bool ite_minimization;
    int ite_minimization_call_limit;  // 0 unlimited
    bool interpolation_ite_elimination;
    bool partial_nnf_conversion;
    bool full_cnf_conversion;
    Configuration* config;
  };

  // Settings of one SAT engine: the main one and the inner engines of the
  // bit-vector and floating-point solvers.
  struct Dpll {
    // Settings of the SAT-level clause preprocessor.
    struct Preprocessor {
      explicit Preprocessor(Dpll* d);

      int mode;  // 0 off, 1 preprocessing, 2 inprocessing
      int clause_size_limit;
      int subsumption_size_limit;
      int elimination_grow_limit;
      int elimination_phase;
      bool elimination_recent_vars_only;
      bool try_reelimination;
      Dpll* dpll;
    };

    explicit Dpll(Configuration* c);

    // Copies every field, the preprocessor section included, into `target`,
    // which keeps its own `config`; its preprocessor points back to it.
    void copy_to(Dpll* target) const;

    double var_activity_factor;
    double clause_activity_factor;
    double branching_random_frequency;
    int restart_strategy;  // 0 geometric, 1 Luby, 2 Luby by agility, 3 dynamic
    int restart_initial;
    double restart_geometric_factor;
    double agility_decay;
    double agility_upper_limit;
    double agility_lower_limit;
    double learnt_activity_weight;
    bool learnt_minimization;
    bool remove_satisfied;
    bool store_tlemmas;
    int branching_initial_phase;  // 0 false, 1 true, 2 by atom polarity
    int branching_cache_phase;    // 0 none, 1 except last level, 2 always
    bool branching_random_invalidate_phase_cache;
    bool branching_random_ignore_polarity;
    bool ghost_filtering;
    bool minimize_model;
    bool allsat_minimize_model;
    bool pop_btpoint_reset_var_order;
    bool glucose_var_activity;
    bool glucose_learnt_minimization;
    int interpolation_mode;  // 0 McMillan, 1 symmetric, 2 inverse McMillan
    bool proof_simplification;
    bool allsat_allow_duplicates;
    int opt_strategy;  // 0 lin, 1 bin, 2 ada
    bool opt_verbose;
    unsigned bin_max_consecutive;
    QNumber bin_pivot_position;
    QNumber abort_interval;
    bool soft_timeout;
    Preprocessor preprocessor;
    Configuration* config;
  };

  struct Theory {
    struct Euf {
      explicit Euf(Theory* t);

      bool enabled;
      bool tell_all_atoms;
      int dyn_ack;  // 0 off, 1 top-level congruences, 2 all congruences
      unsigned dyn_ack_threshold;
      unsigned dyn_ack_limit;
      Theory* theory;
    };

    struct La {
      explicit La(Theory* t);

      bool enabled;
      unsigned lazy_expl_threshold;
      bool split_rat_eq;
      bool delay_alien;
      int pivoting_greedy_threshold;
      int interpolation_mode;
      bool interpolation_laz_use_floor;
      bool pure_equality_filtering;
      bool detect_euf_fragment;
      bool deduction_enabled;
      bool interpolation_laz_split_mixed_eq;
      int delta_pow;
      int infinite_pow;
      bool laz_equality_elimination;
      bool laz_internal_branch_and_bound;
      int laz_internal_branch_and_bound_limit;
      int laz_cuts_from_proofs_mode;
      bool laz_enabled;
      bool laz_unit_cube_test;
      bool dl_enabled;
      uint32_t dl_tlemmas;  // DlTlemmas bits
      float dl_similarity_threshold;
      bool dl_filter_tlemmas;
      Theory* theory;
    };

    struct Arr {
      explicit Arr(Theory* t);

      bool enabled;
      int mode;
      bool lazy_lemmas;
      int max_ext_lemmas;
      bool enable_ext_polarity;
      bool enable_ext_arg;
      bool enable_witness;
      Theory* theory;
    };

    struct Bv {
      explicit Bv(Theory* t);

      bool enabled;
      bool delay_propagated_eqs;
      bool eager;
      int bit_blast_mode;
      int interpolation_mode;
      int div_by_zero_mode;
      bool proof_simplification;
      bool opt_polarity;
      bool opt_branch_preference;
      int opt_engine;  // 0 omt, 1 obvwa, 2 obvbs
      Dpll lazydpll;
      Theory* theory;
    };

    struct Fp {
      explicit Fp(Theory* t);

      bool enabled;
      int mode;
      bool bv_combination_enabled;
      int acdcl_conflict_generalization;
      int interpolation_mode;
      int acdcl_single_propagation_limit;
      int acdcl_single_generalization_limit;
      bool acdcl_generalization_fair;
      int minmax_zero_mode;
      int to_bv_overflow_mode;
      bool opt_polarity;
      bool opt_branch_preference;
      bool opt_safe_bits_only;
      int opt_engine;  // 0 omt, 1 ofpbs, 2 ofpbls
      // Bit-vector settings used when floating point is encoded as bits.
      Bv bv;
      Theory* theory;
    };

    struct Na {
      explicit Na(Theory* t);

      bool enabled;
      bool permanent_lemmas;
      bool eager_lemmas;
      bool enable_tangent_lemmas_frontier;
      int tangent_lemmas_rat_approx;
      int tangent_lemmas_limit;
      bool tangent_lemmas_enabled;
      bool sat_check_enabled;
      bool bound_lemmas_enabled;
      bool nta_enabled;
      int nta_rat_approx;
      int nta_rat_approx_limit;
      int nta_sat_mode;
      bool nta_eager;
      int div_by_zero_mode;
      Theory* theory;
    };

    explicit Theory(Configuration* c);

    int interface_eq_policy;
    bool pairwise_interface_eq;
    bool eq_propagation;
    bool pure_literal_filtering;
    int interface_eq_batch_size;
    Configuration* config;
    Euf euf;
    La la;
    Arr arr;
    Bv bv;
    Fp fp;
    Na na;
  };

  struct Printer {
    Printer();

    int bv_number_format;
    int fp_number_format;
    std::string defines_prefix;
    bool model_as_formula;
  };

  struct Optimization {
    explicit Optimization(Configuration* c);

    int priority;  // 0 box, 1 lex, 2 par
    Configuration* config;
  };

  struct MaxDpll {
    explicit MaxDpll(Configuration* c);

    bool share_learnt_clauses;
    Configuration* config;
  };

  Configuration();
  Configuration(const Configuration&) = delete;

  // Copies every field into `target`, replacing what it held; afterwards
  // every back pointer of `target` refers into `target`.
  void copy_to(Configuration* target) const;

  unsigned verbosity;
  bool proof_generation;
  bool interpolation;
  bool model_generation;
  bool bool_model_generation;
  bool allow_bool_function_args;
  int unsat_core_generation;  // 0 off, 1 proofs, 2 lemma lifting, 3 assumptions
  bool shallow_incrementality;
  int random_seed;
  uint32_t asoft_flags;  // AsoftFlag bits
  int asoft_encoding;    // 0 la, 1 seq, 2 car
  int maxsmt_engine;     // 0 omt, 1 maxres, 2 ext
  int asoft_circuit_limit;
  int box_engine;  // 0 dpll, 1 full, 2 partial
  bool box_shuffle;
  bool box_branch_preference;
  int lex_engine;  // 0 uni, 1 ite
  int par_engine;  // 0 gia, 1 lex
  int par_mode;    // 0 incremental, 1 callback
  bool par_print_model;
  Debug debug;
  Preprocessor preprocessor;
  Dpll dpll;
  Theory theory;
  Printer printer;
  Optimization optimization;
  MaxDpll maxdpll;

 private:
  Configuration& operator=(const Configuration&) = default;  // see copy_to
  void link_sections();  // points every back pointer into this record
};

}  // namespace drvk
