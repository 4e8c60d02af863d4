/*
 * Builds the settings tree with its defaults and copies it without leaving pointers into the
 * source. Construction runs top down: each owner passes its own address to its sections, which
 * store it as their back pointer, and some read through it at once, so the order of members
 * matters. Copying is a plain assignment followed by a repair of those pointers, done by
 * link_sections for the whole record and by Dpll::copy_to for a single SAT engine section. A new
 * section with a back pointer therefore has to be set in its constructor and in link_sections as
 * well.
 */
#include "engine/config/configuration.h"

// The defaults below are the engine's documented settings. Sections are
// plain values, so copy_to assigns the whole record member by member and
// then re-points every back pointer at the target's own sections.

namespace drvk {

// log_sections starts with one default-constructed entry, not as an empty list, because an empty
// list stands for all sections.
Configuration::Debug::Debug()
    : api_call_trace(0),
      api_call_trace_filename(),
      api_call_trace_dump_config(true),
      dump_theory_lemmas(false),
      log_sections(1, std::string()),
      solver_enabled(true),
      term_simplifications(true),
      expand_soft(false) {}

// The simplification mask 55 is 1 + 2 + 4 + 16 + 32: every listed kind except 8, the global
// simplifications.
Configuration::Preprocessor::Preprocessor(Configuration* c)
    : toplevel_propagation(true),
      toplevel_propagation_limit(0),
      simplification(55),
      free_input_propagation(false),
      ite_minimization(false),
      ite_minimization_call_limit(150000),
      interpolation_ite_elimination(false),
      partial_nnf_conversion(false),
      full_cnf_conversion(false),
      config(c) {}

// May only store `d`: the enclosing Dpll is still being built, and its config member is
// initialised after this section.
Configuration::Dpll::Preprocessor::Preprocessor(Dpll* d)
    : mode(0),
      clause_size_limit(20),
      subsumption_size_limit(1000),
      elimination_grow_limit(0),
      elimination_phase(1),
      elimination_recent_vars_only(false),
      try_reelimination(true),
      dpll(d) {}

// Both activity factors are written as reciprocals of a decay and so lie above 1: 1 / 0.95 is
// about 1.053. The pivot position divides two QNumber values to get one half; the integer
// expression 1 / 2 would give 0.
Configuration::Dpll::Dpll(Configuration* c)
    : var_activity_factor(1.0 / 0.95),
      clause_activity_factor(1.0 / 0.999),
      branching_random_frequency(0.001),
      restart_strategy(0),
      restart_initial(200),
      restart_geometric_factor(1.5),
      agility_decay(0.9999),
      agility_upper_limit(0.2),
      agility_lower_limit(0.15),
      learnt_activity_weight(1.6),
      learnt_minimization(true),
      remove_satisfied(true),
      store_tlemmas(false),
      branching_initial_phase(0),
      branching_cache_phase(2),
      branching_random_invalidate_phase_cache(false),
      branching_random_ignore_polarity(true),
      ghost_filtering(false),
      minimize_model(false),
      allsat_minimize_model(false),
      pop_btpoint_reset_var_order(true),
      glucose_var_activity(false),
      glucose_learnt_minimization(false),
      interpolation_mode(0),
      proof_simplification(false),
      allsat_allow_duplicates(false),
      opt_strategy(1),
      opt_verbose(false),
      bin_max_consecutive(1),
      bin_pivot_position(QNumber(1) / QNumber(2)),
      abort_interval(0),
      soft_timeout(false),
      preprocessor(this),
      config(c) {}

void Configuration::Dpll::copy_to(Dpll* target) const {
  if (target == this) return;
  // The assignment below overwrites the target's config with the source's, so the target's own is
  // saved first and put back. Copying the main section of record A into a lazydpll of record B
  // thus leaves config at B, and the preprocessor pointing at B's lazydpll instead of A's section.
  Configuration* keep = target->config;
  *target = *this;
  target->config = keep;
  target->preprocessor.dpll = target;
}

Configuration::Theory::Euf::Euf(Theory* t)
    : enabled(true),
      tell_all_atoms(false),
      dyn_ack(0),
      dyn_ack_threshold(1),
      dyn_ack_limit(1000),
      theory(t) {}

// dl_tlemmas starts as 1 | 2 = 3, so both the short and the long kind are selected, although
// dl_enabled itself starts as false.
Configuration::Theory::La::La(Theory* t)
    : enabled(true),
      lazy_expl_threshold(10),
      split_rat_eq(true),
      delay_alien(false),
      pivoting_greedy_threshold(0),
      interpolation_mode(0),
      interpolation_laz_use_floor(true),
      pure_equality_filtering(true),
      detect_euf_fragment(false),
      deduction_enabled(true),
      interpolation_laz_split_mixed_eq(true),
      delta_pow(6),
      infinite_pow(9),
      laz_equality_elimination(true),
      laz_internal_branch_and_bound(true),
      laz_internal_branch_and_bound_limit(1),
      laz_cuts_from_proofs_mode(3),
      laz_enabled(true),
      laz_unit_cube_test(true),
      dl_enabled(false),
      dl_tlemmas(DL_SHORT_TLEMMAS | DL_LONG_TLEMMAS),
      dl_similarity_threshold(0.5f),
      dl_filter_tlemmas(false),
      theory(t) {}

Configuration::Theory::Arr::Arr(Theory* t)
    : enabled(true),
      mode(0),
      lazy_lemmas(false),
      max_ext_lemmas(0),
      enable_ext_polarity(true),
      enable_ext_arg(true),
      enable_witness(true),
      theory(t) {}

// Reads t->config while the Theory is still under construction, so that member must already be
// initialised; otherwise lazydpll would store an indeterminate pointer.
Configuration::Theory::Bv::Bv(Theory* t)
    : enabled(true),
      delay_propagated_eqs(true),
      eager(true),
      bit_blast_mode(1),
      interpolation_mode(0),
      div_by_zero_mode(0),
      proof_simplification(false),
      opt_polarity(true),
      opt_branch_preference(false),
      opt_engine(2),
      lazydpll(t->config),
      theory(t) {
  // The inner engine takes the general Dpll defaults, apart from the random branching frequency,
  // which drops from 0.001 to 0.
  lazydpll.branching_random_frequency = 0.0;
}

Configuration::Theory::Fp::Fp(Theory* t)
    : enabled(true),
      mode(1),
      bv_combination_enabled(true),
      acdcl_conflict_generalization(2),
      interpolation_mode(0),
      acdcl_single_propagation_limit(0),
      acdcl_single_generalization_limit(0),
      acdcl_generalization_fair(true),
      minmax_zero_mode(1),
      to_bv_overflow_mode(0),
      opt_polarity(true),
      opt_branch_preference(false),
      opt_safe_bits_only(true),
      opt_engine(1),
      bv(t),
      theory(t) {
  // `bv` has just been built with the ordinary bit-vector defaults, and the lines from here on
  // adjust only this nested copy; theory.bv keeps bit_blast_mode 1.
  bv.bit_blast_mode = 2;
  Dpll& d = bv.lazydpll;
  // Replaces the 0 that the Bv constructor set, so this engine branches at random more often than
  // the main one with its 0.001.
  d.branching_random_frequency = 0.01;
  d.restart_strategy = 3;
  // Goes from 2, always, to 1, which leaves out the last level.
  d.branching_cache_phase = 1;
  d.glucose_var_activity = true;
  d.glucose_learnt_minimization = true;
}

Configuration::Theory::Na::Na(Theory* t)
    : enabled(true),
      permanent_lemmas(true),
      eager_lemmas(false),
      enable_tangent_lemmas_frontier(true),
      tangent_lemmas_rat_approx(0),
      tangent_lemmas_limit(0),
      tangent_lemmas_enabled(true),
      sat_check_enabled(true),
      bound_lemmas_enabled(true),
      nta_enabled(true),
      nta_rat_approx(3),
      nta_rat_approx_limit(10),
      nta_sat_mode(1),
      nta_eager(true),
      div_by_zero_mode(1),
      theory(t) {}

// The per-theory sections read `config` of this section while they are
// built, so it is declared and initialised before them.
Configuration::Theory::Theory(Configuration* c)
    : interface_eq_policy(2),
      pairwise_interface_eq(true),
      eq_propagation(true),
      pure_literal_filtering(false),
      interface_eq_batch_size(100),
      config(c),
      euf(this),
      la(this),
      arr(this),
      bv(this),
      fp(this),
      na(this) {}

// Like Debug, this section has no back pointer, so link_sections has nothing to set for it.
Configuration::Printer::Printer()
    : bv_number_format(0),
      fp_number_format(1),
      defines_prefix(),
      model_as_formula(false) {}

Configuration::Optimization::Optimization(Configuration* c)
    : priority(0), config(c) {}

Configuration::MaxDpll::MaxDpll(Configuration* c)
    : share_learnt_clauses(false), config(c) {}

// `this` is passed down before the record is complete, so section constructors may store it but
// must not read members that come later. link_sections is not needed here, because the
// constructors already set the same pointers.
Configuration::Configuration()
    : verbosity(0),
      proof_generation(false),
      interpolation(false),
      model_generation(false),
      bool_model_generation(false),
      allow_bool_function_args(false),
      unsat_core_generation(0),
      shallow_incrementality(false),
      random_seed(91648253),
      asoft_flags(127),
      asoft_encoding(2),
      maxsmt_engine(0),
      asoft_circuit_limit(20),
      box_engine(0),
      box_shuffle(true),
      box_branch_preference(true),
      lex_engine(1),
      par_engine(1),
      par_mode(0),
      par_print_model(true),
      debug(),
      preprocessor(this),
      dpll(this),
      theory(this),
      printer(),
      optimization(this),
      maxdpll(this) {}

void Configuration::copy_to(Configuration* target) const {
  // Copying a record onto itself changes nothing, so it ends here. Otherwise, right after the
  // assignment the target's back pointers still lead into the source and would dangle once that is
  // destroyed; link_sections must follow before the target is used.
  if (target == this) return;
  *target = *this;
  target->link_sections();
}

// Has to cover every back pointer in the tree, since one left out would keep pointing into the
// record copied from. Three Dpll sections exist, the main one and the lazydpll of theory.bv and of
// theory.fp.bv, and each needs both its config and its preprocessor's dpll set.
void Configuration::link_sections() {
  preprocessor.config = this;
  dpll.config = this;
  dpll.preprocessor.dpll = &dpll;
  theory.config = this;
  theory.euf.theory = &theory;
  theory.la.theory = &theory;
  theory.arr.theory = &theory;
  theory.bv.theory = &theory;
  theory.bv.lazydpll.config = this;
  theory.bv.lazydpll.preprocessor.dpll = &theory.bv.lazydpll;
  theory.fp.theory = &theory;
  // The nested bit-vector section points to the Theory, not to the Fp section that holds it, just
  // as its constructor sets it.
  theory.fp.bv.theory = &theory;
  theory.fp.bv.lazydpll.config = this;
  theory.fp.bv.lazydpll.preprocessor.dpll = &theory.fp.bv.lazydpll;
  theory.na.theory = &theory;
  optimization.config = this;
  maxdpll.config = this;
}

}  // namespace drvk
