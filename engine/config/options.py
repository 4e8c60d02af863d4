# The engine's options: one row per option, in registration order, and
# the two orders in which options are applied and dumped. genoptions.py
# turns this table into the registration, apply and dump code of the
# configuration setter and into the cases of its tests.
#
# opt(key, type, help, ...) with type "bool", "int", "float" or "string"
# and the keyword columns:
#   field    member path of Configuration that the value is written to when
#            options are applied; the key itself when omitted; None for an
#            option that nothing reads
#   default  the value text that a fresh Configuration dumps for the key
#   reject   the values refused when applied: ("gt", n), ("lt", n),
#            ("le", n), ("eq", n), ("outside", lo, hi) (as unsigned),
#            ("not_open", lo, hi) (outside ]lo, hi[),
#            ("not_half_open", lo, hi) (outside ]lo, hi])
#   kind     "unsigned" (unsigned field), "float" (single-precision field),
#            "rational" (exact rational read from the text), "codes" (a
#            name turned into its position in `codes`), "bit" (sets bit
#            `bit` of the field when true, clears it when false; with
#            invert=True the other way round)
#   dump_codes  the names the dump prints when they differ from `codes`;
#            a code without a name is not dumped

group("General options:")
opt("verbosity", "int", "Set the vebosity level, between 0 and 2.", default="0", reject=('gt', 2), kind="unsigned")
opt("proof_generation", "bool", "Enable proof generation.", default="false")
opt("interpolation", "bool", "Enable interpolation.", default="false")
opt("model_generation", "bool", "Enable model generation.", default="false")
opt("bool_model_generation", "bool", "Enable a restricted form of model generation, that only assigns values to the atoms seen by the DPLL engine.", default="false")
opt("unsat_core_generation", "int", "Enable unsat core generation. Possible values are:\n- 0 : turn off unsat core generation\n- 1 : use proof-based unsat core generation\n- 2 : use lemma-lifting algorithm\n- 3 : use assumptions-based algorithm.", default="0", reject=('gt', 3))
opt("random_seed", "int", "Set seed for pseudo-random number generators.", default="91648253", reject=('eq', 0))
opt("allow_bool_function_args", "bool", "If true, allow to create terms with Boolean arguments. WARNING: the solver doesn't support them, use only if you know what you are doing.", default="false")

group("Debug options:")
opt("debug.api_call_trace", "int", "Enable API call tracing facility. Possible values are:\n- 0 : turn off tracing\n- 1 : trace as an SMT-LIB v2 script (with global declarations)\n- 2 : trace as a C source file\n- 3 : trace as an SMT-LIB v2 script (with scoped declarations)", default="0", reject=('gt', 3))
opt("debug.api_call_trace_filename", "string", "Name of the output file for API call tracing.If not given, stdout will be used.", default="")
opt("debug.api_call_trace_dump_config", "bool", "If true, include the current config settings in the trace of API calls.", default="true")
opt("debug.dump_theory_lemmas", "bool", "If true, dump all the theory lemmas (in SMT-LIB v2 format) to files called tlemma_XXX.smt2 in the current directory.", default="false")
opt("debug.solver_enabled", "bool", "If false, the solver will be disabled. This is useful e.g. in combination with debug.api_call_trace to generate traces of queries without actually solving them.", default="true")

group("Printer options:")
opt("printer.bv_number_format", "int", "Select the format for printing BV numbers. Possible values are:\n- 0 : decimal format\n- 1 : binary format\n- 2 : hexadecimal format (binary will be used if the bit-width is not a multiple of 4).", default="0", reject=('gt', 2))
opt("printer.fp_number_format", "int", "Select the format for printing BV numbers. Possible values are:\n- 0 : decimal representation of the BV encoding\n- 1 : binary representation of the BV encoding\n- 2 : decimal floating-point format.", default="1", reject=('gt', 2))
opt("printer.defines_prefix", "string", "Custom prefix for defines/let bindings.", default="")
opt("printer.model_as_formula", "bool", "If true, (get-model) will produce a formula instead of a list of assignments.", default="false")

group("Preprocessor options:")
opt("preprocessor.toplevel_propagation", "bool", "Enable propagation of toplevel facts.", default="true")
opt("preprocessor.toplevel_propagation_limit", "int", "Limit on the number of iterations during toplevel propagation (0: unlimited).", default="0")
opt("preprocessor.simplification", "int", "Controls the kind of formula simplifications performed during preprocessing. INT should be a bitwise-or of the following values:\n- 0 : no simplification\n- 1 : generic Term-ITE simplifications\n- 2 : bit-vector specific simplifications\n- 4 : array-specific simplifications\n- 8 : global simplifications\n- 16 : arithmetic simplifications\n- 32 : pseudo-Boolean constraint simplifications.", default="55", reject=('gt', 63))
opt("preprocessor.ite_minimization", "bool", "Controls the use of agressive ite_minimization", default="false")
opt("preprocessor.ite_minimization_call_limit", "int", "Controls the maximum nr of calls made in ite minimization (0: unlimited).", default="150000", reject=('lt', 0))
opt("preprocessor.interpolation_ite_elimination", "bool", "If true, ensure that interpolants do not contain term-ITEs.", default="false")
opt("preprocessor.partial_nnf_conversion", "bool", "If true, apply (partial) NNF conversion before toplevel propagation.", default="false")
opt("preprocessor.full_cnf_conversion", "bool", "If true, apply CNF conversion also to (sub)formulas already in CNF.", default="false")
opt("maxdpll.share_learnt_clauses", "bool", "If true, the SMT solver shares learned clauses with the external maxsat engine. (default: false)", default="false")

group("DPLL options:")
opt("dpll.restart_strategy", "int", "Restart strategy. Possible values are:\n- 0 : geometric strategy\n- 1 : frequent restart strategy based on Luby sequence\n- 2 : like 1, but adjust dynamically the Luby unit according to agility\n- 3 : dynamic strategy driven by the quality of the learnt clauses (Glucose restarts).", default="0", reject=('gt', 3))
opt("dpll.restart_initial", "int", "With the geometric strategy, perform first restart after INT conflict. For the Luby strategy, this is the Luby unit.", default="200")
opt("dpll.restart_geometric_factor", "float", "Multiplicative factor to use for the geometric strategy.", default="1.5")
opt("dpll.store_tlemmas", "bool", "Store all the T-lemmas generated during search, so that it is possible to retrieve them.", default="false")
opt("dpll.branching_random_frequency", "float", "Frequency of random case splits.", default="0.001", reject=('gt', 1.0))
opt("dpll.branching_initial_phase", "int", "Initial phase used when branching on a variable. Possible values are:\n- 0: false first\n- 1: true first\n- 2: according to polarity of the atom (true if variable occurs only negatively in the formula, false otherwise).", default="0", reject=('gt', 2))
opt("dpll.branching_cache_phase", "int", "Controls the kind of phase caching when branching on a variable. Possible values are:\n- 0: disable phase caching\n- 1: cache phase except for variables assigned at the last decision level\n- 2: always cache phase.", default="2", reject=('gt', 2))
opt("dpll.branching_random_invalidate_phase_cache", "bool", "If true, invalidate the phase cache of selected variables when performing random branching.", default="false")
opt("dpll.branching_random_ignore_polarity", "bool", "If true, use random polarity when performing random branching.", default="true")
opt("dpll.ghost_filtering", "bool", "If true, enable ghost literal filtering.", default="false")
opt("dpll.minimize_model", "bool", "Minimize propositional models.", default="false")
opt("dpll.allsat_minimize_model", "bool", "Minimize propositional models before calling the All-SAT callback.", default="false")
opt("dpll.pop_btpoint_reset_var_order", "bool", "If true, reset variable ordering when popping a backtracking point.", default="true")
opt("dpll.glucose_var_activity", "bool", "Use the Glucose var activity update heuristic.", default="false")
opt("dpll.glucose_learnt_minimization", "bool", "Use the Glucose learnt clause minimization heuristic.", default="false")
opt("dpll.preprocessor.mode", "int", "Selects which SAT-level preprocessing mode to use. Possible values are:\n- 0 : off\n- 1 : preprocessing\n- 2 : inprocessing.", default="0", reject=('outside', 0, 2))
opt("dpll.preprocessor.clause_size_limit", "int", "The maximum size of created simplified clauses.", default="20")
opt("dpll.preprocessor.subsumption_size_limit", "int", "The maximum size of clauses for which subsumption is echecked.", default="1000")
opt("dpll.preprocessor.elimination_grow_limit", "int", "The allowed increase in the number of clauses when eliminating a variable.", default="0")
opt("dpll.preprocessor.elimination_phase", "int", "In an incremental setting, controls how often variable elimination is perfored (1 means every sat check, 2 every other check, and so on).", default="1", reject=('le', 0))
opt("dpll.preprocessor.elimination_recent_vars_only", "bool", "In an incremental setting, if true elimination is tried only for newly-pushed variables.", default="false")
opt("dpll.preprocessor.try_reelimination", "bool", "In an incremental setting, controls the re-elimination of pushed eliminated variables.", default="true")
opt("dpll.interpolation_mode", "int", "Select the propositional interpolation algorithm to use. Possible values are:\n- 0 : McMillan's algorithm\n- 1 : symmetric algorithm\n- 2 : inverse McMillan.", default="0", reject=('gt', 2))
opt("dpll.proof_simplification", "bool", "If true, perform proof simplification before computing interpolants.", default="false")
opt("dpll.allsat_allow_duplicates", "bool", "If true, allow duplicates in All-SAT enumeration.", default="false")

group("Theory options:")
opt("theory.eq_propagation", "bool", "Enable intra-theory equality propagation.", default="true")
opt("theory.interface_eq_policy", "int", "Strategy for generating interface equalities for theory combinations. Possible values are:\n- 0 : lazy generation\n- 1 : eager generation\n- 2 : heuristic generation based on equalities considered \"interesting\" by the theory solvers\n- 3 : turn off generation of interface equalities completely.", default="2", reject=('gt', 3))
opt("theory.pairwise_interface_eq", "bool", "If true, filter-out interface equalities between variables that do not occur in the same position as arguments of the same uninterpreted function.", default="true")
opt("theory.interface_eq_batch_size", "int", "max number of interface equalities to generate in a single batch (0: unlimited).", default="100")
opt("theory.pure_literal_filtering", "bool", "Enable pure literal filtering.", default="false")
opt("theory.la.enabled", "bool", "if false, the LA solver will be disabled.", default="true")
opt("theory.la.split_rat_eq", "bool", "Split rational equalities into inequalities instead of handling disequalities directly.", default="true")
opt("theory.la.delay_alien", "bool", "Delay alien terms in the LA solver.", default="false")
opt("theory.la.pivoting_greedy_threshold", "int", "Threshold for switching from a \"greedy\" pivoting strategy to the Bland's rule in the Simplex. A value of 0 means to use a value proportional to the number of problem variables.", default="0")
opt("theory.la.lazy_expl_threshold", "int", "Threshold for lazy explanation generation of LA implications.", default="10", kind="unsigned")
opt("theory.la.interpolation_laz_use_floor", "bool", "If true, allow floor functions in interpolants in LA(Z).", default="true")
opt("theory.la.pure_equality_filtering", "bool", "If true, filter negated equalities occurring purely positively in the input formula, regardless of the value of theory.pure_literal_filtering.", default="true")
opt("theory.la.detect_euf_fragment", "bool", "If true, detect problems that can be solved by EUF only, and avoid calling the LA solver. Warning: theory.euf.enabled must be set to true, otherwise the solver is unsound.", default="false")
opt("theory.la.deduction_enabled", "bool", "If false, disable LA theory deduction.", default="true")
opt("theory.la.laz_equality_elimination", "bool", "If true, enable the equality elimination step for LA(Z).", default="true")
opt("theory.la.laz_internal_branch_and_bound", "bool", "If true, enable the internal branch and bound for LA(Z).", default="true")
opt("theory.la.laz_internal_branch_and_bound_limit", "int", "Limit on internal branch and bound case splits. 0 means unlimited, and 1 means a value proportional to the number of variables in the problem.", default="1")
opt("theory.la.laz_cuts_from_proofs_mode", "int", "Controls the use of the \"cuts from proofs\" algorithm for extended branch and bound lemmas. Possible values are:\n- 0 : off\n- 1 : always enabled\n- 2 : enabled only for external branch and bound\n- 3 : external with branching on equalities over defining constraints.", default="3", reject=('gt', 3))
opt("theory.la.laz_enabled", "bool", "If false, the LA(Z) solver will be disabled.", default="true")
opt("theory.la.laz_unit_cube_test", "bool", "If false, disable the unit cube test heuristic for finding integer solutions.", default="true")
opt("theory.la.interpolation_mode", "int", "Interpolation technique to use for LA. Possible values are:\n- 0 : single summaries from A\n- 1 : multiple summaries from A\n- 2 : single negated summaries from B.", default="0", reject=('gt', 2))
opt("theory.la.interpolation_laz_split_mixed_eq", "bool", "If false, do not split mixed integer equalities when interpolation is enabled (warning: might lead to wrong sat results).", default="true")
opt("theory.euf.enabled", "bool", "if false, the EUF solver will be disabled.", default="true")
opt("theory.euf.dyn_ack", "int", "Dynamic Ackermann expansion. Possible values are:\n- 0 : off\n- 1 : use only toplevel congruences\n- 2 : use all congruences.", default="0", reject=('gt', 2))
opt("theory.euf.dyn_ack_threshold", "int", "Number of times a congruence rule should occur in a conflict before the corresponding dynamic Ackermann lemma is generated.", default="1", kind="unsigned")
opt("theory.euf.dyn_ack_limit", "int", "Max number of dynamic Ackermann lemmas active at the same time.", default="1000", kind="unsigned")
opt("theory.arr.enabled", "bool", "If false, the array solver will be disabled.", default="true")
opt("theory.arr.mode", "int", "Select the kind of array solver to use. Possible values are:\n- 0 : lazy axiom instantiation with weak equivalence\n- 1 : lemmas on demand\n- 2 : frugal axiom instantiation.", default="0", reject=('gt', 2))
opt("theory.arr.lazy_lemmas", "bool", "Lazy versus eager array lemma instantiation, when true, lemmas are instantiated in a lazy fashion.", default="false")
opt("theory.arr.max_ext_lemmas", "int", "Restrict the number of extensionality lemmas generated at each check (0 means unrestricted).", default="0")
opt("theory.arr.enable_ext_polarity", "bool", "Check for pure literals during Ext lemma generation.", default="true")
opt("theory.arr.enable_ext_arg", "bool", "Enable ext_arg condition for Ext lemma instantiation.", default="true")
opt("theory.arr.enable_witness", "bool", "Enable witness set for Ext lemma instantiation.", default="true")
opt("theory.bv.enabled", "bool", "If false, the BV solver will be disabled.", default="true")
opt("theory.bv.delay_propagated_eqs", "bool", "If true, equalities propagated by the EUF solver will be given lower priority than other literals when checking satisfiability.", default="true")
opt("theory.bv.eager", "bool", "If true, BV atoms will be bit-blasted into the main DPLL solver.", default="true")
opt("theory.bv.bit_blast_mode", "int", "Controls the way in which BV constraints are bit-blasted. Possible values are:\n- 0 : bit blast directly in CNF\n- 1 : use intermediate AIG representation and Tseitin CNF conversion\n- 2 : use intermediate AIG representation and CNF conversion with logic syntesis.", default="1", reject=('gt', 2))
opt("theory.bv.interpolation_mode", "int", "Interpolation technique to use for bit-vectors. Possible values are:\n- 0 : equality substitution + LA(Z) encoding  + bit-level interpolation\n- 1 : LA(Z) encoding + bit-level interpolation\n- 2 : bit-level interpolation only\n- 3 : LA(Z) encoding + equality substitution + bit-level interpolation\n- 4 : equality substitution + bit-level interpolation.", default="0", reject=('gt', 4))
opt("theory.bv.proof_simplification", "bool", "If true, perform proof simplification before computing interpolants.", default="false")
opt("theory.bv.lazydpll.restart_strategy", "int", "\"dpll.restart_strategy\" option for the inner DPLL solver used by BV in lazy mode.", default="0", reject=('gt', 3))
opt("theory.bv.lazydpll.restart_initial", "int", "\"dpll.restart_initial\" option for the inner DPLL solver used by BV in lazy mode.", default="200")
opt("theory.bv.lazydpll.restart_geometric_factor", "float", "\"dpll.restart_geometric_factor\" option for the inner DPLL solver used by BV in lazy mode.", default="1.5")
opt("theory.bv.lazydpll.branching_random_frequency", "float", "\"dpll.branching_random_frequency\" option for the inner DPLL solver used by BV in lazy mode.", default="0", reject=('gt', 1.0))
opt("theory.bv.lazydpll.branching_initial_phase", "int", "\"dpll.branching_initial_phase\" option for the inner DPLL solver used by BV in lazy mode.", default="0", reject=('gt', 2))
opt("theory.bv.lazydpll.branching_cache_phase", "int", "\"dpll.branching_cache_phase\" option for the inner DPLL solver used by BV in lazy mode.", default="2", reject=('gt', 2))
opt("theory.bv.lazydpll.branching_random_invalidate_phase_cache", "bool", "\"dpll.branching_random_invalidate_phase_cache\" option for the inner DPLL solver used by BV in lazy mode.", default="false")
opt("theory.bv.lazydpll.branching_random_ignore_polarity", "bool", "\"dpll.branching_random_ignore_polarity\" option for the inner DPLL solver used by BV in lazy mode.", default="true")
opt("theory.bv.lazydpll.ghost_filtering", "bool", "\"dpll.ghost_filtering\" option for the inner DPLL solver used by BV in lazy mode.", default="false")
opt("theory.bv.lazydpll.glucose_var_activity", "bool", "\"dpll.glucose_var_activity\" option for the inner DPLL solver used by BV in lazy mode.", default="false")
opt("theory.bv.lazydpll.glucose_learnt_minimization", "bool", "\"dpll.glucose_learnt_minimization\" option for the inner DPLL solver used by BV in lazy mode.", default="false")
opt("theory.bv.div_by_zero_mode", "int", "Select the semantics used for division (and remainder) by zero. Possible values are:\n- 0 : use the semantics commonly implemented by hardware dividers, i.e. (bvudiv a 0) returns INT_MAX and (bvurem a 0) returns a\n- 1 : use an uninterpreted function to leave the result unspecified (this is the semantics mandated by SMT-LIB).", default="0", reject=('gt', 1))
opt("theory.fp.enabled", "bool", "If false, the FP solver will be disabled.", default="true")
opt("theory.fp.mode", "int", "Select which FP solver to use. Possible values are:\n- 0 : BV encoding with lazy bit-blasting\n- 1 : BV encoding with eager bit-blasting\n- 2 : ACDCL with interval domain.", default="1", reject=('gt', 2))
opt("theory.fp.bv_combination_enabled", "bool", "If true, enable support for theory combination between FP and BV.", default="true")
opt("theory.fp.bit_blast_mode", "int", "Controls the way in which FP constraints are bit-blasted. Possible values are:\n- 0 : bit blast directly in CNF\n- 1 : use intermediate AIG representation and Tseitin CNF conversion\n- 2 : use intermediate AIG representation and CNF conversion with logic syntesis.", field="theory.fp.bv.bit_blast_mode", default="2", reject=('gt', 2))
opt("theory.fp.dpll.restart_strategy", "int", "\"dpll.restart_strategy\" option for the inner DPLL solver used by FP.", field="theory.fp.bv.lazydpll.restart_strategy", default="3", reject=('gt', 3))
opt("theory.fp.dpll.restart_initial", "int", "\"dpll.restart_initial\" option for the inner DPLL solver used by FP.", field="theory.fp.bv.lazydpll.restart_initial", default="200")
opt("theory.fp.dpll.restart_geometric_factor", "float", "\"dpll.restart_geometric_factor\" option for the inner DPLL solver used by FP.", field="theory.fp.bv.lazydpll.restart_geometric_factor", default="1.5")
opt("theory.fp.dpll.branching_random_frequency", "float", "\"dpll.branching_random_frequency\" option for the inner DPLL solver used by FP.", field="theory.fp.bv.lazydpll.branching_random_frequency", default="0.01", reject=('gt', 1.0))
opt("theory.fp.dpll.branching_initial_phase", "int", "\"dpll.branching_initial_phase\" option for the inner DPLL solver used by FP.", field="theory.fp.bv.lazydpll.branching_initial_phase", default="0", reject=('gt', 2))
opt("theory.fp.dpll.branching_cache_phase", "int", "\"dpll.branching_cache_phase\" option for the inner DPLL solver used by FP.", field="theory.fp.bv.lazydpll.branching_cache_phase", default="1", reject=('gt', 2))
opt("theory.fp.dpll.branching_random_invalidate_phase_cache", "bool", "\"dpll.branching_random_invalidate_phase_cache\" option for the inner DPLL solver used by FP.", field="theory.fp.bv.lazydpll.branching_random_invalidate_phase_cache", default="false")
opt("theory.fp.dpll.branching_random_ignore_polarity", "bool", "\"dpll.branching_random_ignore_polarity\" option for the inner DPLL solver used by FP.", field="theory.fp.bv.lazydpll.branching_random_ignore_polarity", default="true")
opt("theory.fp.dpll.ghost_filtering", "bool", "\"dpll.ghost_filtering\" option for the inner DPLL solver used by FP.", field="theory.fp.bv.lazydpll.ghost_filtering", default="false")
opt("theory.fp.dpll.glucose_var_activity", "bool", "\"dpll.glucose_var_activity\" option for the inner DPLL solver used by FP.", field="theory.fp.bv.lazydpll.glucose_var_activity", default="true")
opt("theory.fp.dpll.glucose_learnt_minimization", "bool", "\"dpll.glucose_learnt_minimization\" option for the inner DPLL solver used by FP.", field="theory.fp.bv.lazydpll.glucose_learnt_minimization", default="true")
opt("theory.fp.acdcl_conflict_generalization", "int", "Select the kind of conflict generalization to use in the ACDCL-based solver. Possible values are:\n- 0: no conflict analysis or generalization\n- 1: conflict-driven learning and backjumping, but no generalization\n- 2: 1 + cheap conflict generalization\n- 3: 1 + aggressive conflict generalization.", default="2", reject=('gt', 3))
opt("theory.fp.interpolation_mode", "int", "Select the interpolation mode for the ACDCL-based FP solver. Possible values are:\n- 0: equality inlining + ACDCL-based interpolation with McMillan's algorithm\n- 1: ACDCL-based interpolation with McMillan's algorithm only\n- 2: equality inlining + ACDCL-based interpolation with symmetric algorithm\n- 3: ACDCL-based interpolation with symmetric algorithm only\n- 4: equality inlining + ACDCL-based interpolation with inverse McMillan algorithm\n- 5: ACDCL-based interpolation with inverse McMillan algorithm only.", default="0", reject=('gt', 5))
opt("theory.fp.acdcl_single_propagation_limit", "int", "Limit on the number of subsequent propagations performed on the same variable in the ACDCL-based solver (0 means unlimited).", default="0")
opt("theory.fp.acdcl_single_generalization_limit", "int", "Limit on the number of generalization attempts performed on a single variable in the ACDCL-based solver (0 means unlimited).", default="0")
opt("theory.fp.acdcl_generalization_fair", "bool", "If true, use a fair strategy for conflict generalization in the ACDCL-based solver.", default="true")
opt("theory.fp.minmax_zero_mode", "int", "Select the semantics used for fp.min and fp.max when one argument is +0 and the other is -0. Possible values are:\n- 0 : fp.min returns -0, fp.max returns +0\n- 1 : always return +0\n- 2 : always return the first argument\n- 3 : always return the second argument\n- 4 : use an uninterpreted function to leave the result unspecified, i.e. either +0 or -0 (this is the semantics mandated by SMT-LIB).", default="1", reject=('gt', 4))
opt("theory.fp.to_bv_overflow_mode", "int", "Select the semantics used for fp.to_bv when the argument is out of range. Possible values are:\n- 0 : just truncate the output (hw semantics)\n- 1 : use an uninterpreted function to leave the result unspecified (this is the semantics mandated by SMT-LIB).", default="0", reject=('gt', 1))
opt("theory.na.enabled", "bool", "If false, the NA solver will be disabled.", default="true")
opt("theory.na.permanent_lemmas", "bool", "If true, NA lemmas will be learnt permanently.", default="true")
opt("theory.na.eager_lemmas", "bool", "If true, use an eager lemma instantiation strategy.", default="false")
opt("theory.na.enable_tangent_lemmas_frontier", "bool", "If true, enable frontier heuristic for the generation of tangent lemmas.", default="true")
opt("theory.na.tangent_lemmas_rat_approx", "int", "If nonzero, try approximating tangent points with continued fractions of the given order for tangent lemma generation.", default="0")
opt("theory.na.tangent_lemmas_limit", "int", "Maximum number of tangent lemmas to generate in a single refinement (0: unlimited).", default="0")
opt("theory.na.tangent_lemmas_enabled", "bool", "If false, no tangent lemma for NA will be generated.", default="true")
opt("theory.na.sat_check_enabled", "bool", "If false, do not use the linearization strategy for detecting satisfiable NA formulas.", default="true")
opt("theory.na.bound_lemmas_enabled", "bool", "If false, do not try to extract bound lemmas from the current trail.", default="true")
opt("theory.na.nta_enabled", "bool", "If false, disable support for transcendental functions.", default="true")
opt("theory.na.nta_rat_approx", "int", "If nonzero, starting number of iterations for the simplification of coefficients via continued fractions in the generation of lemmas for transcendental functions.", default="3")
opt("theory.na.nta_rat_approx_limit", "int", "If nonzero, maximum number of iterations in the simplification of coefficients in lemmas for transcendental functions.", default="10")
opt("theory.na.nta_sat_mode", "int", "Select the strategy for detecting satisfiable formulas with transcendental functions. Possible values are:\n- 0 : disable sat strategy\n- 1 : use only linear arithmetic\n- 2 : use nonlinear arithmetic.", default="1", reject=('gt', 2))
opt("theory.na.nta_eager", "bool", "If true, use an eager strategy for calling the NTA solver.", default="true")
opt("theory.na.div_by_zero_mode", "int", "Select the semantics used for division (and remainder) by zero. Possible values are:\n- 0 : assume division by zero always return 0\n- 1 : use an uninterpreted function to leave the result unspecified (this is the semantics mandated by SMT-LIB).", default="1", reject=('gt', 1))
opt("theory.la.dl_enabled", "bool", "If true, the DL solver is enabled. (default: false)", default="false")
opt("theory.la.dl_short_tlemmas", "bool", "If true, the DL solver generates theory lemmas summarizing the shortest (differing) sub-parts of two sub-sequent DL conflicts. (default: true)", field="theory.la.dl_tlemmas", default="true", kind="bit", bit=1)
opt("theory.la.dl_long_tlemmas", "bool", "If true, the DL solver generates theory lemmas summarizing the longest (common) sub-part of two sub-sequent DL conflicts. (default: true)", field="theory.la.dl_tlemmas", default="true", kind="bit", bit=2)
opt("theory.la.dl_similarity_threshold", "float", "Sets the minimum similarity threshold among two sub-sequent DL conflicts so that theory lemmas are generated. Requires a value in the interval ]0, 1[, where 0 matches any two sub-sequent conflicts and 1 matches identical conflicts only. (default: 0.5)", default="0.5", reject=('not_open', 0.0, 1.0), kind="float")
opt("theory.la.dl_filter_tlemmas", "bool", "If true, theory lemmas that have already learned are not generated again. This option should be disabled with incremental formulas. (default: false)", default="false")

group("Optimization general options:")
opt("opt.priority", "string", "Sets the multi-objective combination to be used at the next satisfiability check. Possible values:\n- box : boxed, multi-independent optimization (default)\n- lex : lexicographic optimization, follows input order\n- par : pareto optimization\nModel generation is required by par.", field="optimization.priority", default="box", kind="codes", codes=['box', 'lex', 'par'])
opt("opt.soft_timeout", "bool", "If true, search timeouts occurring before a (possibly sub-optimal) solution has been found are ignored. If a timeout was ignored, the search stops as soon as a solution is found for each objective. (default: false)", field="dpll.soft_timeout", default="false")
opt("opt.debug.expand_soft", "bool", "If true, the API tracer expands soft clauses in the corresponding OMT encoding. (default: false)", field="debug.expand_soft", default="false")
opt("opt.verbose", "bool", "If true, it prints additional information each time the lower or upper bounds of an objective function are updated. (default: false)", field="dpll.opt_verbose", default="false")
opt("opt.output_format", "string", "Sets the format of the optimization output. Possible values:\n- new : new output format (default)\n- old : output format of the releases before 1.5", field=None)

group("Optimization Boxed-Search options:")
opt("opt.box.engine", "string", "Configures the engine for Multiple-Independent/Boxed optimization. Possible values are: \n- dpll: dpll-based boxed optimization (default)\n- full: incremental optimization, one objective at a time\n- partial: incremental optimization, all objectives at the same time", field="box_engine", default="dpll", kind="codes", codes=['dpll', 'full', 'partial'])
opt("opt.box.shuffle", "bool", "Optimize objectives in random order. (default: true)", field="box_shuffle", default="true")
opt("opt.box.branch_preference", "bool", "Prefer branching on optimization search cuts. (default: true)", field="box_branch_preference", default="true")

group("Optimization Lexicographic-Search options:")
opt("opt.lex.engine", "string", "Configures the engine for Lexicographic optimization. Possible values are: \n - uni: SMT-based Unified Lex Algorithm\n - ite: OMT-based Iterated Lex Algorithm (default)", field="lex_engine", default="ite", kind="codes", codes=['uni', 'ite'])

group("Optimization Pareto-Search options:")
opt("opt.par.engine", "string", "Configures the engine for Pareto optimization. Possible values are: \n - gia: Guided Improvement Algorithm\n - lex: based on Lexicographic Optimization (default)", field="par_engine", default="lex", kind="codes", codes=['gia', 'lex'])
opt("opt.par.mode", "string", "Configures the type of Pareto search. Possible values are:\n - incremental: return only one (if any) new Pareto solution for \n       each satisfiability check. When all solutions have been \n       explored, returns UNSAT and no solution. Subsequent \n       checks restart the search. (default)\n - callback: explore all Pareto solutions within a single \n       satisfiability check. If the API is used, a callback \n       function must be set to explore each new model.", field="par_mode", default="incremental", kind="codes", codes=['incremental', 'callback'])
opt("opt.par.print_model", "bool", "If true, when the Pareto search is executed in 'callback' mode the solver prints the complete model of each pareto solution instead of printing only the value of the objective functions. (default: true)", field="par_print_model", default="true")

group("Optimization search options:")
opt("opt.strategy", "string", "Sets the optimization search strategy: \n - lin : linear search\n - bin : binary search (default)\n - ada : adaptive search\nA lower bound is required to minimize an objective with bin/ada search strategy. Dual for maximization.", field="dpll.opt_strategy", default="bin", kind="codes", codes=['lin', 'bin', 'ada'])
opt("opt.bin.max_consecutive", "int", "Sets the maximum number (> 0) of consecutive binary search steps before a linear search step is performed for LAR/LIA objectives. (default: 1)", field="dpll.bin_max_consecutive", default="1", reject=('le', 0), kind="unsigned")
opt("opt.bin.pivot_position", "string", "Sets the position of the pivoting cut in binary search. Requires a value in the interval ]0, 1] interval. When minimizing, a value smaller than 0.5 results in a pivot closer to the lower bound than the upper bound. Dual for maximization. (default: 0.5)", field="dpll.bin_pivot_position", default="1/2", reject=('not_half_open', 0, 1), kind="rational")
opt("opt.abort_interval", "string", "If greater than zero, an objective is no longer actively optimized as soon as the current search interval size is smaller than the given value. Applies to all objective functions. (default: 0)", field="dpll.abort_interval", default="0", reject=('lt', 0), kind="rational")

group("Optimization pb/maxsmt options:")
opt("opt.asoft.encoding", "string", "Sets the encoding of pb/maxsmt terms defined with soft-clauses:\n - la  : linear arithmetic encoding\n - seq : sequential counter encoding\n - car : cardinality network encoding (default)", field="asoft_encoding", default="car", kind="codes", codes=['la', 'seq', 'car'])
opt("opt.asoft.circuit_limit", "int", "If greater than zero, pb/maxsmt terms involving more than the selected number of soft-clauses are split into smaller chunks. (default: 20)", field="asoft_circuit_limit", default="20", reject=('lt', 0))
opt("opt.asoft.no_bidirection", "bool", "If true, the pb/maxsmt encoding is not bidirectional and is guaranteed to yield a correct value only if the corresponding objective function is minimized. This option cannot be combined with 'opt.asoft.redure_vars' (default: false)", field="asoft_flags", default="false", kind="bit", bit=8, invert=True)
opt("opt.asoft.prefer_pbterms", "bool", "If true, Boolean labels associated with soft-clauses are added to the list of preferred Boolean variables for branching. Has no effect if 'opt.asoft.reduce_vars' is true. (default: true)", field="asoft_flags", default="true", kind="bit", bit=16)
opt("opt.asoft.reduce_vars", "bool", "If true, no Boolean label is associated with soft-clauses. (default: true)", field="asoft_flags", default="true", kind="bit", bit=32)
opt("opt.maxsmt_engine", "string", "Sets the solving engine for dealing with pb/maxsmt objectives:\n - omt    : standard OMT techniques (default)\n - maxres : Maximum Resolution engine\n - ext    : external maxsat engine (ex lemma-lifting approach)\nThe option 'unsat_core_generation' is required by maxres.", field="maxsmt_engine", default="omt", kind="codes", codes=['omt', 'maxres', 'ext'], dump_codes=['omt', 'maxres'])

group("Optimization theory options:")
opt("opt.theory.la.delta_pow", "int", "Sets the value of LAR parameter delta to be smaller or equal than 10^(-delta_pow). Delta is used at model-construction time for any infinite-precision variable <c, k>, which is set to be equal to 'c + k * delta'. (default: 6)", field="theory.la.delta_pow", default="6", reject=('lt', 0))
opt("opt.theory.la.infinite_pow", "int", "Sets the value of LAR parameter infinite to be equal to 10^(infinite_pow). This finite representation of INF values is used at model-construction time. (default: 9)", field="theory.la.infinite_pow", default="9", reject=('lt', 0))
opt("opt.theory.la.laz_mode", "string", "Sets optimization mode for LAZ theory solver:\n- full : standard Branch&Bound optimization\n- part : partial Branch&Bound optimization (default)", field=None)
opt("opt.theory.bv.polarity", "bool", "If true, sets the initial polarity of any BV objective towards the maximum gain direction. (default: true)", field="theory.bv.opt_polarity", default="true")
opt("opt.theory.bv.branch_preference", "bool", "If true, it sets a branching preference on the BV objective. (default: false)", field="theory.bv.opt_branch_preference", default="false")
opt("opt.theory.bv.engine", "string", "Sets the solving engine for dealing BitVector objectives:\n - omt   : standard OMT techniques\n - obvwa : bit-vector optimization with weak assumptions\n - obvbs : bit-vector optimization with binary search (default)\nModel generation is required by obvbs.", field="theory.bv.opt_engine", default="obvbs", kind="codes", codes=['omt', 'obvwa', 'obvbs'])
opt("opt.theory.fp.polarity", "bool", "If true, sets the initial polarity of any FP objective towards the maximum gain direction. (default: true)", field="theory.fp.opt_polarity", default="true")
opt("opt.theory.fp.branch_preference", "bool", "If true, it sets a branching preference on the FP objective. (default: false)", field="theory.fp.opt_branch_preference", default="false")
opt("opt.theory.fp.safe_bits_only", "bool", "If true, polarity and branch_preference are only set for those bits for which the maximum gain direction is certain. (default: true)", field="theory.fp.opt_safe_bits_only", default="true")
opt("opt.theory.fp.engine", "string", "Sets the solving engine for dealing FP objectives:\n - omt    : standard OMT techniques\n - ofpbs  : FP optimization with binary search over the bits (default)\n - ofpbls : FP optimization with binary search with linear cuts", field="theory.fp.opt_engine", default="ofpbs", kind="codes", codes=['omt', 'ofpbs', 'ofpbls'])

APPLY_ORDER = [
    "debug.api_call_trace",
    "debug.api_call_trace_filename",
    "debug.api_call_trace_dump_config",
    "debug.dump_theory_lemmas",
    "debug.solver_enabled",
    "printer.bv_number_format",
    "printer.fp_number_format",
    "printer.defines_prefix",
    "printer.model_as_formula",
    "verbosity",
    "proof_generation",
    "preprocessor.toplevel_propagation",
    "preprocessor.toplevel_propagation_limit",
    "preprocessor.simplification",
    "preprocessor.ite_minimization",
    "preprocessor.ite_minimization_call_limit",
    "preprocessor.interpolation_ite_elimination",
    "preprocessor.partial_nnf_conversion",
    "preprocessor.full_cnf_conversion",
    "interpolation",
    "model_generation",
    "bool_model_generation",
    "unsat_core_generation",
    "random_seed",
    "allow_bool_function_args",
    "dpll.restart_strategy",
    "dpll.restart_geometric_factor",
    "dpll.restart_initial",
    "dpll.store_tlemmas",
    "dpll.branching_random_frequency",
    "dpll.branching_initial_phase",
    "dpll.branching_cache_phase",
    "dpll.branching_random_invalidate_phase_cache",
    "dpll.branching_random_ignore_polarity",
    "dpll.ghost_filtering",
    "dpll.minimize_model",
    "dpll.allsat_minimize_model",
    "dpll.allsat_allow_duplicates",
    "dpll.pop_btpoint_reset_var_order",
    "dpll.glucose_var_activity",
    "dpll.glucose_learnt_minimization",
    "dpll.preprocessor.mode",
    "dpll.preprocessor.clause_size_limit",
    "dpll.preprocessor.elimination_grow_limit",
    "dpll.preprocessor.subsumption_size_limit",
    "dpll.preprocessor.elimination_phase",
    "dpll.preprocessor.elimination_recent_vars_only",
    "dpll.preprocessor.try_reelimination",
    "dpll.interpolation_mode",
    "dpll.proof_simplification",
    "theory.eq_propagation",
    "theory.interface_eq_policy",
    "theory.pairwise_interface_eq",
    "theory.interface_eq_batch_size",
    "theory.pure_literal_filtering",
    "theory.la.enabled",
    "theory.la.split_rat_eq",
    "theory.la.delay_alien",
    "theory.la.pivoting_greedy_threshold",
    "theory.la.lazy_expl_threshold",
    "theory.la.interpolation_laz_use_floor",
    "theory.la.interpolation_laz_split_mixed_eq",
    "theory.la.pure_equality_filtering",
    "theory.la.detect_euf_fragment",
    "theory.la.deduction_enabled",
    "theory.la.laz_equality_elimination",
    "theory.la.laz_internal_branch_and_bound",
    "theory.la.laz_internal_branch_and_bound_limit",
    "theory.la.laz_cuts_from_proofs_mode",
    "theory.la.laz_enabled",
    "theory.la.laz_unit_cube_test",
    "theory.la.interpolation_mode",
    "theory.euf.enabled",
    "theory.euf.dyn_ack",
    "theory.euf.dyn_ack_threshold",
    "theory.euf.dyn_ack_limit",
    "theory.arr.enabled",
    "theory.arr.lazy_lemmas",
    "theory.arr.max_ext_lemmas",
    "theory.arr.enable_ext_polarity",
    "theory.arr.enable_witness",
    "theory.arr.enable_ext_arg",
    "theory.arr.mode",
    "theory.bv.enabled",
    "theory.bv.delay_propagated_eqs",
    "theory.bv.eager",
    "theory.bv.bit_blast_mode",
    "theory.bv.interpolation_mode",
    "theory.bv.proof_simplification",
    "theory.bv.lazydpll.restart_strategy",
    "theory.bv.lazydpll.restart_geometric_factor",
    "theory.bv.lazydpll.restart_initial",
    "theory.bv.lazydpll.branching_random_frequency",
    "theory.bv.lazydpll.branching_initial_phase",
    "theory.bv.lazydpll.branching_cache_phase",
    "theory.bv.lazydpll.branching_random_invalidate_phase_cache",
    "theory.bv.lazydpll.branching_random_ignore_polarity",
    "theory.bv.lazydpll.ghost_filtering",
    "theory.bv.lazydpll.glucose_var_activity",
    "theory.bv.lazydpll.glucose_learnt_minimization",
    "theory.bv.div_by_zero_mode",
    "theory.fp.enabled",
    "theory.fp.mode",
    "theory.fp.bv_combination_enabled",
    "theory.fp.bit_blast_mode",
    "theory.fp.dpll.restart_strategy",
    "theory.fp.dpll.restart_geometric_factor",
    "theory.fp.dpll.restart_initial",
    "theory.fp.dpll.branching_random_frequency",
    "theory.fp.dpll.branching_initial_phase",
    "theory.fp.dpll.branching_cache_phase",
    "theory.fp.dpll.branching_random_invalidate_phase_cache",
    "theory.fp.dpll.branching_random_ignore_polarity",
    "theory.fp.dpll.ghost_filtering",
    "theory.fp.dpll.glucose_var_activity",
    "theory.fp.dpll.glucose_learnt_minimization",
    "theory.fp.acdcl_conflict_generalization",
    "theory.fp.interpolation_mode",
    "theory.fp.acdcl_single_propagation_limit",
    "theory.fp.acdcl_single_generalization_limit",
    "theory.fp.acdcl_generalization_fair",
    "theory.fp.minmax_zero_mode",
    "theory.fp.to_bv_overflow_mode",
    "theory.na.enabled",
    "theory.na.permanent_lemmas",
    "theory.na.eager_lemmas",
    "theory.na.enable_tangent_lemmas_frontier",
    "theory.na.tangent_lemmas_rat_approx",
    "theory.na.tangent_lemmas_limit",
    "theory.na.tangent_lemmas_enabled",
    "theory.na.sat_check_enabled",
    "theory.na.bound_lemmas_enabled",
    "theory.na.nta_enabled",
    "theory.na.nta_rat_approx",
    "theory.na.nta_rat_approx_limit",
    "theory.na.nta_sat_mode",
    "theory.na.nta_eager",
    "theory.na.div_by_zero_mode",
    "theory.la.dl_enabled",
    "theory.la.dl_short_tlemmas",
    "theory.la.dl_long_tlemmas",
    "theory.la.dl_similarity_threshold",
    "theory.la.dl_filter_tlemmas",
    "opt.priority",
    "opt.soft_timeout",
    "opt.debug.expand_soft",
    "opt.verbose",
    "opt.box.engine",
    "opt.box.shuffle",
    "opt.box.branch_preference",
    "opt.lex.engine",
    "opt.par.engine",
    "opt.par.mode",
    "opt.par.print_model",
    "opt.strategy",
    "opt.bin.max_consecutive",
    "opt.bin.pivot_position",
    "opt.abort_interval",
    "opt.asoft.encoding",
    "opt.asoft.circuit_limit",
    "opt.asoft.no_bidirection",
    "opt.asoft.prefer_pbterms",
    "opt.asoft.reduce_vars",
    "opt.maxsmt_engine",
    "opt.theory.la.delta_pow",
    "opt.theory.la.infinite_pow",
    "opt.theory.bv.polarity",
    "opt.theory.bv.branch_preference",
    "opt.theory.bv.engine",
    "opt.theory.fp.polarity",
    "opt.theory.fp.branch_preference",
    "opt.theory.fp.safe_bits_only",
    "opt.theory.fp.engine",
    "maxdpll.share_learnt_clauses",
]

DUMP_ORDER = [
    "verbosity",
    "proof_generation",
    "interpolation",
    "model_generation",
    "bool_model_generation",
    "unsat_core_generation",
    "random_seed",
    "debug.api_call_trace",
    "debug.api_call_trace_filename",
    "debug.api_call_trace_dump_config",
    "debug.dump_theory_lemmas",
    "debug.solver_enabled",
    "printer.bv_number_format",
    "printer.fp_number_format",
    "printer.defines_prefix",
    "printer.model_as_formula",
    "preprocessor.toplevel_propagation",
    "preprocessor.toplevel_propagation_limit",
    "preprocessor.simplification",
    "preprocessor.ite_minimization",
    "preprocessor.ite_minimization_call_limit",
    "preprocessor.interpolation_ite_elimination",
    "preprocessor.partial_nnf_conversion",
    "preprocessor.full_cnf_conversion",
    "dpll.restart_strategy",
    "dpll.restart_initial",
    "dpll.restart_geometric_factor",
    "dpll.store_tlemmas",
    "dpll.branching_random_frequency",
    "dpll.branching_initial_phase",
    "dpll.branching_cache_phase",
    "dpll.branching_random_invalidate_phase_cache",
    "dpll.branching_random_ignore_polarity",
    "dpll.ghost_filtering",
    "dpll.minimize_model",
    "dpll.allsat_minimize_model",
    "dpll.allsat_allow_duplicates",
    "dpll.pop_btpoint_reset_var_order",
    "dpll.glucose_var_activity",
    "dpll.glucose_learnt_minimization",
    "dpll.interpolation_mode",
    "dpll.proof_simplification",
    "dpll.preprocessor.mode",
    "dpll.preprocessor.clause_size_limit",
    "dpll.preprocessor.subsumption_size_limit",
    "dpll.preprocessor.elimination_grow_limit",
    "dpll.preprocessor.elimination_phase",
    "dpll.preprocessor.elimination_recent_vars_only",
    "dpll.preprocessor.try_reelimination",
    "theory.eq_propagation",
    "theory.interface_eq_policy",
    "theory.pairwise_interface_eq",
    "theory.interface_eq_batch_size",
    "theory.pure_literal_filtering",
    "theory.euf.enabled",
    "theory.euf.dyn_ack",
    "theory.euf.dyn_ack_threshold",
    "theory.euf.dyn_ack_limit",
    "theory.la.enabled",
    "theory.la.split_rat_eq",
    "theory.la.delay_alien",
    "theory.la.pivoting_greedy_threshold",
    "theory.la.lazy_expl_threshold",
    "theory.la.interpolation_laz_use_floor",
    "theory.la.pure_equality_filtering",
    "theory.la.detect_euf_fragment",
    "theory.la.deduction_enabled",
    "theory.la.laz_equality_elimination",
    "theory.la.laz_internal_branch_and_bound",
    "theory.la.laz_internal_branch_and_bound_limit",
    "theory.la.laz_cuts_from_proofs_mode",
    "theory.la.laz_enabled",
    "theory.la.laz_unit_cube_test",
    "theory.la.interpolation_mode",
    "theory.bv.enabled",
    "theory.bv.div_by_zero_mode",
    "theory.bv.delay_propagated_eqs",
    "theory.bv.eager",
    "theory.bv.bit_blast_mode",
    "theory.bv.interpolation_mode",
    "theory.bv.proof_simplification",
    "theory.bv.lazydpll.restart_strategy",
    "theory.bv.lazydpll.restart_initial",
    "theory.bv.lazydpll.restart_geometric_factor",
    "theory.bv.lazydpll.branching_random_frequency",
    "theory.bv.lazydpll.branching_initial_phase",
    "theory.bv.lazydpll.branching_cache_phase",
    "theory.bv.lazydpll.branching_random_invalidate_phase_cache",
    "theory.bv.lazydpll.branching_random_ignore_polarity",
    "theory.bv.lazydpll.ghost_filtering",
    "theory.bv.lazydpll.glucose_var_activity",
    "theory.bv.lazydpll.glucose_learnt_minimization",
    "theory.arr.enabled",
    "theory.arr.mode",
    "theory.arr.lazy_lemmas",
    "theory.arr.max_ext_lemmas",
    "theory.arr.enable_ext_polarity",
    "theory.arr.enable_ext_arg",
    "theory.arr.enable_witness",
    "theory.fp.enabled",
    "theory.fp.mode",
    "theory.fp.bv_combination_enabled",
    "theory.fp.bit_blast_mode",
    "theory.fp.dpll.restart_strategy",
    "theory.fp.dpll.restart_initial",
    "theory.fp.dpll.restart_geometric_factor",
    "theory.fp.dpll.branching_random_frequency",
    "theory.fp.dpll.branching_initial_phase",
    "theory.fp.dpll.branching_cache_phase",
    "theory.fp.dpll.branching_random_invalidate_phase_cache",
    "theory.fp.dpll.branching_random_ignore_polarity",
    "theory.fp.dpll.ghost_filtering",
    "theory.fp.dpll.glucose_var_activity",
    "theory.fp.dpll.glucose_learnt_minimization",
    "theory.fp.acdcl_conflict_generalization",
    "theory.fp.interpolation_mode",
    "theory.fp.acdcl_single_propagation_limit",
    "theory.fp.acdcl_single_generalization_limit",
    "theory.fp.acdcl_generalization_fair",
    "theory.fp.minmax_zero_mode",
    "theory.fp.to_bv_overflow_mode",
    "theory.na.enabled",
    "theory.na.permanent_lemmas",
    "theory.na.eager_lemmas",
    "theory.na.enable_tangent_lemmas_frontier",
    "theory.na.tangent_lemmas_rat_approx",
    "theory.na.tangent_lemmas_limit",
    "theory.na.tangent_lemmas_enabled",
    "theory.na.sat_check_enabled",
    "theory.na.bound_lemmas_enabled",
    "theory.na.nta_enabled",
    "theory.na.nta_rat_approx",
    "theory.na.nta_rat_approx_limit",
    "theory.na.nta_sat_mode",
    "theory.na.nta_eager",
    "theory.la.dl_enabled",
    "theory.la.dl_short_tlemmas",
    "theory.la.dl_long_tlemmas",
    "theory.la.dl_similarity_threshold",
    "theory.la.dl_filter_tlemmas",
    "opt.priority",
    "opt.soft_timeout",
    "opt.debug.expand_soft",
    "opt.verbose",
    "opt.box.engine",
    "opt.box.shuffle",
    "opt.box.branch_preference",
    "opt.lex.engine",
    "opt.par.engine",
    "opt.par.mode",
    "opt.par.print_model",
    "opt.strategy",
    "opt.bin.max_consecutive",
    "opt.bin.pivot_position",
    "opt.abort_interval",
    "opt.asoft.encoding",
    "opt.asoft.circuit_limit",
    "opt.asoft.no_bidirection",
    "opt.asoft.prefer_pbterms",
    "opt.asoft.reduce_vars",
    "opt.maxsmt_engine",
    "opt.theory.la.delta_pow",
    "opt.theory.la.infinite_pow",
    "opt.theory.bv.polarity",
    "opt.theory.bv.branch_preference",
    "opt.theory.bv.engine",
    "opt.theory.fp.polarity",
    "opt.theory.fp.branch_preference",
    "opt.theory.fp.safe_bits_only",
    "opt.theory.fp.engine",
]
