// The solver environment: the lazy assertion stack over a solver stack that
// is built from the configuration and rebuilt whole after an interruption,
// a failed flush, a reset or a collection.
//
// Assertions and marks are recorded and handed over only at a check. A
// formula goes through the preprocessing stages this build has, the
// polarity checker and the Tseitin generator into the SAT engine. Once the
// formulas at some depth are known unsatisfiable (`unsat_level`), nothing
// more is converted at that depth and every plain check answers 0 until a
// pop goes below it. In shallow mode the solver sees no backtrack points:
// each handed-over mark makes a fresh guard label, formulas under it are
// asserted as (or label f), every check assumes the open labels false and a
// pop asserts the label true for good.
//
// A flush that fails part-way leaves the solver holding an unknown prefix of
// the pending entries, so the next check rebuilds the solver and replays the
// whole stack, exactly as after an interruption; the failure then repeats
// until the offending formula is popped. A rebuild also drops the guard
// labels: the replay of the marks makes them again.

#include "engine/env/nalinearcheck.h"
#include "engine/env/environment.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <utility>

#include "engine/api/dpllclausesink.h"
#include "engine/api/externaldpllinterface.h"
#include "engine/dpll/dpllproof.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/externaldpllenginehook.h"
#include "engine/dpll/optdpllsolver.h"
#include "engine/dpll/polaritychecker.h"
#include "engine/dpll/terminationtest.h"
#include "engine/preprocessing/boolargencoder.h"
#include "engine/preprocessing/constraintencoder.h"
#include "engine/preprocessing/freecoder.h"
#include "engine/preprocessing/nnfgenerator.h"
#include "engine/preprocessing/normalizer.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/preprocessing/termaig.h"
#include "engine/preprocessing/termnormalizer.h"
#include "engine/preprocessing/toplevelpropagator.h"
#include "engine/proofs/classifier.h"
#include "engine/proofs/classifierdpllclausesink.h"
#include "engine/proofs/ielocalproofbuilder.h"
#include "engine/proofs/interpolator.h"
#include "engine/proofs/proof.h"
#include "engine/proofs/unsatcore.h"
#include "engine/smtlib/apitracer.h"
#include "engine/smtlib/capitracer.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/typeuniverse.h"
#include "engine/theory/opttheorymanager.h"
#include "engine/theory/theorymanager.h"
#include "engine/utils/scopedflag.h"

namespace drvk {

namespace {

using Sink = DpllClauseSink;

// Reads the SAT engine's stored theory lemmas, which it keeps protected.
struct LemmaAccess : DpllSolver {
  static const std::vector<dpll::Clause*>& lemmas(const DpllSolver& s) {
    return s.*(&LemmaAccess::stored_tlemmas);
  }
};

bool is_connective_or_constant(const TermManager* mgr, const Term_* t) {
  const Symbol* s = t->get_symbol();
  return s == mgr->get_and_symbol() || s == mgr->get_or_symbol() ||
         s == mgr->get_not_symbol() || s == mgr->get_iff_symbol() ||
         s == mgr->get_true_symbol() || s == mgr->get_false_symbol();
}

}  // namespace

// ---- Construction ----

// Passes the conversion's clauses through the atom classifier's sink when
// there is a classifier, and hands every clause made to the unsat-core
// store when there is one. A copy that the engine did not keep is released
// once the store has taken it.
class Environment::ClassifierSink {
 public:
  ClassifierSink(TermManager* mgr, itp::AtomClassifier* c,
                 UnsatCoreStore* store, DpllClauseSink* sink)
      : sink_(sink), store_(store) {
    if (c != nullptr)
      itp_ = std::make_unique<itp::AtomClassifierSink>(mgr, c, sink);
  }

  int create_label(const Term_* t) {
    return itp_ ? itp_->create_label(t) : sink_->create_label(t);
  }
  void begin_clause(bool flag) {
    if (itp_)
      itp_->begin_clause(flag);
    else
      sink_->begin_clause(flag);
  }
  void add_literal(const Term_* t, bool negated) {
    if (itp_)
      itp_->add_literal(t, negated);
    else
      sink_->add_literal(t, negated);
  }
  dpll::Clause* end_clause() {
    dpll::Clause* c = itp_ ? itp_->end_clause() : sink_->end_clause();
    if (c == nullptr) return nullptr;
    if (store_ != nullptr) store_->add_clause(c);
    if (c->id() < 0) {
      dpll::release(c);
      return nullptr;
    }
    return c;
  }

 private:
  DpllClauseSink* sink_;
  std::unique_ptr<itp::AtomClassifierSink> itp_;
  UnsatCoreStore* store_;
};

Environment::Environment(const Configuration* config, bool trace_api) {
  term_manager_ = new TermManager();
  owns_term_manager_ = true;
  config->copy_to(&config_);
  auto* simplifier = new StdTermSimplifier(term_manager_);
  simplifier->set_logger(&logger_);
  simplifier_ = simplifier;
  term_manager_->simplifier = simplifier_;
  term_manager_->simplification_enabled = true;
  term_manager_->bool_args_forbidden = !config_.allow_bool_function_args;
  if (!config_.debug.term_simplifications)
    term_manager_->simplification_enabled = false;
  construct(config);
  start_tracing(trace_api);
}

Environment::Environment(const Configuration* config, TermManager* mgr,
                         bool trace_api) {
  term_manager_ = mgr;
  owns_term_manager_ = false;
  config->copy_to(&config_);
  if (!config_.debug.term_simplifications)
    term_manager_->simplification_enabled = false;
  construct(config);
  start_tracing(trace_api);
}

// Modes 1 and 3 write an SMT-LIB 2 script, mode 2 a C program.
void Environment::start_tracing(bool trace_api) {
  const int mode = config_.debug.api_call_trace;
  if (!trace_api || mode < 1 || mode > 3) return;
  const std::string& name = config_.debug.api_call_trace_filename;
  std::ostream* out = &std::cout;
  if (!name.empty()) {
    auto* file = new std::ofstream(name, std::ios::out | std::ios::trunc);
    owns_trace_stream_ = true;
    out = file;
  }
  if (!*out) {
    logger_("ENV") << loglevel(1) << "WARNING: can't open file `" << name
                   << "' for writing, tracing of API calls disabled" << endlog;
    if (owns_trace_stream_) delete out;
    owns_trace_stream_ = false;
    return;
  }
  trace_stream_ = out;
  try {
    api_tracer_ = make_api_tracer(mode, *out);
  } catch (const std::exception& e) {
    *out << "; API call tracing disabled: " << e.what() << "\n";
    out->flush();
  }
}

void Environment::trace(const std::function<void(ApiTracer&)>& call) {
  if (api_tracer_ == nullptr) return;
  try {
    call(*api_tracer_);
  } catch (const std::exception& e) {
    ApiTracer* tracer = api_tracer_;
    api_tracer_ = nullptr;
    try {
      tracer->trace_comment(
          std::string("API call tracing disabled after an error: ") + e.what());
      delete tracer;
    } catch (const std::exception&) {
    }
  }
}

ApiTracer* Environment::make_api_tracer(int mode, std::ostream& out) {
  const bool dump = config_.debug.api_call_trace_dump_config;
  if (mode == 2) return new CApiTracer(&config_, term_manager_, out, dump);
  return new SmtLib2ApiTracer(&config_, term_manager_, out, mode == 1, dump);
}

void Environment::construct(const Configuration*) {
  na::LinearCheck::factory = &make_na_linear_check;
  logger_.set_stream(&std::cout);
  logger_.set_verbosity(static_cast<int>(config_.verbosity));
  if (config_.debug.log_sections.empty()) {
    logger_.enable_all_sections(true);
  } else {
    for (const std::string& s : config_.debug.log_sections)
      logger_.enable_section(s.c_str());
  }
  terms_alive_ = std::make_shared<bool>(true);
  init();
}

Environment::~Environment() {
  *terms_alive_ = false;
  delete api_tracer_;
  if (owns_trace_stream_) delete trace_stream_;
  reset_model();
  delete constraint_encoder_;
  delete bool_arg_encoder_;
  delete normalizer_;
  delete free_coder_;
  delete nnf_generator_;
  delete cnf_generator_;
  delete clause_sink_;
  delete classifier_sink_;
  delete unsat_core_store_;
  release_itp_proof();
  delete classifier_;
  delete toplevel_propagator_;
  delete polarity_checker_;
  delete rewrite_stack_;
  delete theory_manager_;
  delete dpll_;
  if (owns_term_manager_) {
    delete term_manager_;
    delete simplifier_;
  }
}

void Environment::init() {
  interrupted_ = false;
  flush_failed_ = false;
  num_flushed_ = 0;
  unsat_level_ = -1;
  false_group_ = -1;
  itp_group_ = -1;
  status_ = -1;
  model_store_ = nullptr;
  model_assumptions_.clear();
  final_conflict_.clear();

  if (external_dpll_ != nullptr) {
    auto* hook = new ExternalDpllEngineHook(&config_.dpll, term_manager_);
    hook->set_dpll_engine_interface(external_dpll_);
    dpll_ = hook;
  } else {
    dpll_ = new opt::OptDpllSolver(&config_.dpll, term_manager_);
  }
  theory_manager_ =
      new opt::OptTheoryManager(&config_.theory, term_manager_, dpll_);
  dpll_->set_theory_manager(theory_manager_);
  dpll_->set_logger(&logger_, config_.verbosity > 2 ? "DPLL" : "", "");
  theory_manager_->set_logger(&logger_);
  rewrite_stack_ = new RewriteStack();
  if (config_.preprocessor.toplevel_propagation) {
    toplevel_propagator_ = new ToplevelPropagator(
        term_manager_, rewrite_stack_, config_.model_generation, true,
        config_.theory.na.div_by_zero_mode == 1);
    toplevel_propagator_->set_logger(&logger_);
  }
  if ((config_.preprocessor.simplification & 62) != 0) {
    normalizer_ = new TermNormalizer(term_manager_);
    normalizer_->set_logger(&logger_);
    register_preprocessing_normalizations(&config_, normalizer_,
                                          rewrite_stack_);
  }
  if (config_.preprocessor.free_input_propagation) {
    free_coder_ = new FreeCoder(term_manager_, rewrite_stack_);
    free_coder_->set_logger(&logger_);
  }
  // The encoder caches terms and writes to the rewrite stack: every init
  // makes a new one over the new stack, so nothing it holds outlives a
  // reset or a collection.
  ConstraintEncoder::config enc;
  enc.interpolation_ite_elimination =
      config_.interpolation &&
      config_.preprocessor.interpolation_ite_elimination;
  enc.ite_simplification = (config_.preprocessor.simplification & 1) != 0;
  enc.ite_minimization = config_.preprocessor.ite_minimization;
  enc.ite_minimization_call_limit =
      config_.preprocessor.ite_minimization_call_limit;
  enc.bv_div_by_zero_uf = config_.theory.bv.div_by_zero_mode == 1;
  enc.fp_minmax_zero_uf = config_.theory.fp.minmax_zero_mode == 4;
  enc.times_zero_line = false;
  enc.na_div_by_zero_uf = config_.theory.na.div_by_zero_mode == 1;
  enc.fp_to_bv_overflow_uf = config_.theory.fp.to_bv_overflow_mode == 1;
  delete constraint_encoder_;
  constraint_encoder_ =
      new ConstraintEncoder(term_manager_, enc, rewrite_stack_);
  delete bool_arg_encoder_;
  bool_arg_encoder_ = config_.allow_bool_function_args
                          ? new BoolArgEncoder(term_manager_, rewrite_stack_)
                          : nullptr;
  if (polarity_checker_ == nullptr)
    polarity_checker_ = new PolarityChecker(term_manager_);
  theory_manager_->set_polarity_checker(polarity_checker_);
  if (config_.interpolation) {
    classifier_ = new itp::AtomClassifier();
    classifier_->dpll = dpll_;
    theory_manager_->set_classifier(classifier_);
    constraint_encoder_->set_classifier(classifier_);
  }
  if (config_.unsat_core_generation != 0)
    unsat_core_store_ = new UnsatCoreStore(dpll_);
  install_clause_sink(new DpllClauseSink(term_manager_, dpll_,
                                         polarity_checker_,
                                         config_.unsat_core_generation == 2));
  if (config_.preprocessor.partial_nnf_conversion)
    nnf_generator_ = new NNFGenerator(term_manager_);
  next_bt_label_ = 1;
  set_termination_test(termination_test_);
}

// The CNF conversion and the classifier sink are made anew over `sink`, so
// that every clause from now on reaches it.
void Environment::install_clause_sink(DpllClauseSink* sink) {
  delete cnf_generator_;
  cnf_generator_ = nullptr;
  delete classifier_sink_;
  classifier_sink_ = nullptr;
  delete clause_sink_;
  clause_sink_ = sink;
  if (classifier_ != nullptr || unsat_core_store_ != nullptr) {
    classifier_sink_ = new ClassifierSink(term_manager_, classifier_,
                                          unsat_core_store_, clause_sink_);
    cnf_generator_ = new TseitinCNFGenerator<ClassifierSink>(
        term_manager_, classifier_sink_,
        config_.preprocessor.full_cnf_conversion);
  } else {
    cnf_generator_ = new TseitinCNFGenerator<Sink>(
        term_manager_, clause_sink_, config_.preprocessor.full_cnf_conversion);
  }
}

void Environment::check_assumptions(std::vector<dpll::Lit>& out) const {
  shallow_assumptions(out);
  if (unsat_core_store_ != nullptr) unsat_core_store_->start_check(out);
}

void Environment::do_reset() {
  reset_model();
  delete constraint_encoder_;
  constraint_encoder_ = nullptr;
  delete bool_arg_encoder_;
  bool_arg_encoder_ = nullptr;
  delete toplevel_propagator_;
  toplevel_propagator_ = nullptr;
  delete normalizer_;
  normalizer_ = nullptr;
  delete free_coder_;
  free_coder_ = nullptr;
  delete nnf_generator_;
  nnf_generator_ = nullptr;
  delete cnf_generator_;
  cnf_generator_ = nullptr;
  delete clause_sink_;
  clause_sink_ = nullptr;
  delete classifier_sink_;
  classifier_sink_ = nullptr;
  delete unsat_core_store_;
  unsat_core_store_ = nullptr;
  release_itp_proof();
  delete classifier_;
  classifier_ = nullptr;
  delete rewrite_stack_;
  rewrite_stack_ = nullptr;
  // Cleared, not re-made: its table, indexed by term id, keeps its memory.
  if (polarity_checker_ != nullptr) polarity_checker_->clear();
  delete theory_manager_;
  theory_manager_ = nullptr;
  delete dpll_;
  dpll_ = nullptr;
  assertion_stack_.clear();
  assertion_groups_.clear();
  bt_labels_.clear();
}

void Environment::reset_assertions() {
  trace([](ApiTracer& t) { t.trace_reset_assertions(); });
  do_reset();
  if (external_dpll_ != nullptr) external_dpll_->reset_interface();
  init();
}

void Environment::set_external_solver(dpll::ExternalDpllInterface* ext) {
  if (!assertion_stack_.empty())
    throw error("can't set external solver, assertion stack is not empty");
  external_dpll_ = ext;
  do_reset();
  init();
}

void Environment::set_termination_test(const TerminationTest* t) {
  termination_test_ = t;
  if (dpll_ != nullptr) dpll_->set_termination_test(t);
  if (theory_manager_ != nullptr) theory_manager_->set_termination_test(t);
  if (cnf_generator_ != nullptr) cnf_generator_->set_termination_test(t);
  if (toplevel_propagator_ != nullptr)
    toplevel_propagator_->set_termination_test(t);
  if (model_store_ != nullptr) model_store_->set_termination_test(t);
}

// ---- Declarations ----

const Symbol* Environment::declare_function(const std::string& name,
                                            const Type* type) {
  const Symbol* s = term_manager_->make_symbol(name, type);
  trace([s](ApiTracer& t) { t.trace_symbol_declaration(s); });
  return s;
}

const Symbol* Environment::get_symbol(const std::string& name) const {
  return term_manager_->get_signature()->get_symbol(name.c_str());
}

const Type* Environment::get_compound_type(
    const std::vector<const Type*>& components) {
  return term_manager_->get_compound_type(components);
}

const Type* Environment::get_simple_type(const std::string& name) {
  const Type* t = term_manager_->get_simple_type(name, true);
  if (t == nullptr) throw error("Undeclared type: " + name);
  return t;
}

const Type* Environment::declare_simple_type(const std::string& name) {
  if (term_manager_->get_simple_type(name, true) != nullptr)
    throw error("Already-declared type: " + name);
  const Type* ty = term_manager_->get_simple_type(name, false);
  trace([ty](ApiTracer& t) { t.trace_type_declaration(ty); });
  return ty;
}

// ---- Recording ----

// The model of the last check need not satisfy the new formula: it goes,
// so that no query answers from it.
void Environment::assert_formula(const Term_* f) {
  record_formula(f);
  reset_model();
}

void Environment::record_formula(const Term_* f) {
  if (f->get_type() != term_manager_->get_bool_type())
    throw error("assert of a term that is not Boolean");
  if (config_.interpolation) {
    if (itp_group_ < 0)
      throw error("Interpolation enabled, but no interpolation group set");
    assertion_groups_.push_back(itp_group_);
  }
  assertion_stack_.push_back(f);
  trace([f](ApiTracer& t) { t.trace_assert_formula(f); });
}

void Environment::push_backtrack_point() {
  trace([](ApiTracer& t) { t.trace_push_backtrack_point(); });
  if (config_.interpolation) assertion_groups_.push_back(-1);
  assertion_stack_.push_back(nullptr);
}

void Environment::pop_backtrack_point() {
  trace([](ApiTracer& t) { t.trace_pop_backtrack_point(); });
  if (std::find(assertion_stack_.begin(), assertion_stack_.end(), nullptr) ==
      assertion_stack_.end())
    throw error("no backtrack points to pop");
  if (flush_failed_) {
    // The solver holds an unknown prefix and is rebuilt at the next check:
    // only the record is popped.
    while (assertion_stack_.back() != nullptr) {
      assertion_stack_.pop_back();
      if (!assertion_groups_.empty()) assertion_groups_.pop_back();
    }
    assertion_stack_.pop_back();
    if (!assertion_groups_.empty()) assertion_groups_.pop_back();
    num_flushed_ = std::min(num_flushed_, assertion_stack_.size());
    return;
  }
  while (assertion_stack_.size() > num_flushed_) {
    const Term_* e = assertion_stack_.back();
    assertion_stack_.pop_back();
    if (!assertion_groups_.empty()) assertion_groups_.pop_back();
    if (e == nullptr) return;  // the mark never reached the solver
  }
  do_pop_backtrack_point();
}

std::size_t Environment::num_backtrack_points() const {
  return static_cast<std::size_t>(
      std::count(assertion_stack_.begin(), assertion_stack_.end(), nullptr));
}

void Environment::get_asserted_formulas(std::vector<const Term_*>* out) const {
  out->clear();
  for (const Term_* f : assertion_stack_)
    if (f != nullptr) out->push_back(f);
}

// ---- Handing over ----

int Environment::depth() const {
  return shallow() ? static_cast<int>(bt_labels_.size())
                   : static_cast<int>(dpll_->num_btpoints());
}

void Environment::do_assert_stack() {
  const bool conjoin = !config_.interpolation &&
                       config_.unsat_core_generation == 0 &&
                       !config_.proof_generation;
  const Term_* conj = nullptr;
  try {
    while (num_flushed_ < assertion_stack_.size()) {
      if (classifier_ != nullptr && num_flushed_ < assertion_groups_.size() &&
          assertion_groups_[num_flushed_] >= 0)
        classifier_->current_group = assertion_groups_[num_flushed_];
      const Term_* e = assertion_stack_[num_flushed_++];
      if (e == nullptr) {
        if (conj != nullptr) {
          const Term_* c = conj;
          conj = nullptr;
          do_assert_formula(c, true);
        }
        do_push_backtrack_point();
      } else if (conjoin) {
        conj = conj == nullptr ? e : term_manager_->make_and(conj, e);
      } else {
        do_assert_formula(e, true);
      }
    }
    if (conj != nullptr) do_assert_formula(conj, true);
  } catch (...) {
    flush_failed_ = true;
    throw;
  }
}

const Term_* Environment::encode_bool_args(const Term_* f) {
  return bool_arg_encoder_ == nullptr ? f : (*bool_arg_encoder_)(f);
}

void Environment::do_assert_formula(const Term_* f, bool encode) {
  if (unsat_level_ != -1) return;
  if (unsat_core_store_ != nullptr) f = unsat_core_store_->add_formula(f);
  f = encode_bool_args(f);
  if (shallow() && !bt_labels_.empty())
    f = term_manager_->make_or(bt_labels_.back(), f);
  if (nnf_generator_ != nullptr) f = nnf_generator_->apply_partial(f);
  logger_ << loglevel(1) << "preprocessing..." << endlog;
  if (free_coder_ != nullptr) free_coder_->open_session();
  if (toplevel_propagator_ != nullptr) {
    logger_ << loglevel(2) << " propagating top-level information..."
            << flushlog;
    f = (*toplevel_propagator_)(
        f, config_.preprocessor.toplevel_propagation_limit);
    logger_ << loglevel(2) << "done" << endlog;
  }
  if (free_coder_ != nullptr) {
    logger_ << loglevel(2) << " propagating free inputs..." << flushlog;
    const Term_* g = (*free_coder_)(f);
    logger_ << loglevel(2) << "done" << endlog;
    const Term_* restored = term_manager_->get_true_term();
    free_coder_->close_session(restored);
    f = term_manager_->make_and(g, restored);
  }
  if (normalizer_ != nullptr) {
    logger_ << loglevel(2) << " simplifying..." << flushlog;
    f = (*normalizer_)(f);
    logger_ << loglevel(2) << "done" << endlog;
  }
  if (encode) {
    logger_ << loglevel(2) << " constraint encoding..." << flushlog;
    f = (*constraint_encoder_)(f);
  }
  logger_ << loglevel(2) << "done" << endlog;
  polarity_checker_->add_formula(f);
  if (f == term_manager_->get_false_term()) {
    reset_model();
    unsat_level_ = depth();
    // The checks answer unsat without a solve, which the proof left by the
    // last one does not refute, unless the engine is unsat by itself.
    if (dpll_->get_unsat_level() < 0) dpll_->drop_unsat_proof();
    if (unsat_core_store_ != nullptr)
      unsat_core_store_->set_trivial_unsat_core();
    if (classifier_ != nullptr && false_group_ < 0)
      false_group_ = classifier_->current_group;
    return;
  }
  if (f == term_manager_->get_true_term()) return;
  reset_model();
  logger_ << loglevel(2) << " converting to cnf..." << flushlog;
  (*cnf_generator_)(f);
  logger_ << loglevel(2) << "done" << endlog;
}

void Environment::do_push_backtrack_point() {
  logger_ << loglevel(1) << "push" << endlog;
  if (shallow()) {
    do_push_shallow_backtrack_point();
    return;
  }
  push_solver_point();
}

void Environment::push_solver_point() {
  rewrite_stack_->push_backtrack_point();
  if (toplevel_propagator_ != nullptr)
    toplevel_propagator_->push_backtrack_point();
  if (free_coder_ != nullptr) free_coder_->push_backtrack_point();
  polarity_checker_->push_backtrack_point();
  cnf_generator_->push_backtrack_point();
  const int bt_var = dpll_->push_backtrack_point();
  (void)bt_var;
  clause_sink_->push_backtrack_point();
  if (unsat_core_store_ != nullptr) unsat_core_store_->push_backtrack_point();
  if (classifier_ != nullptr) {
    classifier_->push_backtrack_point();
    std::vector<int> bt;
    dpll_->get_backtrack_points(bt);
    if (!bt.empty()) classifier_->add_btpoint_atom(bt.back());
  }
}

int Environment::do_push_shallow_backtrack_point() {
  const std::string name = ".btlabel" + std::to_string(next_bt_label_++);
  const Symbol* s =
      term_manager_->make_symbol(name, term_manager_->get_bool_type());
  const Term_* label = term_manager_->make_constant(s);
  bt_labels_.push_back(label);
  // A label asserted on its own is no fact to propagate: the checks assume
  // it false.
  if (toplevel_propagator_ != nullptr)
    toplevel_propagator_->set_protected(label);
  int v = -1;
  dpll_->make_proxy(label, &v);
  dpll_->set_frozen(v, true);
  return v;
}

// The last check's answer no longer describes the assertions: its core,
// unsat assumptions and interpolants may rest on the formulas popped.
void Environment::do_pop_backtrack_point() {
  logger_ << loglevel(1) << "pop" << endlog;
  reset_model();
  status_ = -1;
  while (!assertion_stack_.empty()) {
    const Term_* e = assertion_stack_.back();
    assertion_stack_.pop_back();
    --num_flushed_;
    if (!assertion_groups_.empty()) assertion_groups_.pop_back();
    if (e == nullptr) break;
  }
  if (shallow()) {
    do_pop_shallow_backtrack_point();
    return;
  }
  pop_solver_point();
  if (unsat_level_ > static_cast<int>(dpll_->num_btpoints())) {
    unsat_level_ = -1;
    false_group_ = -1;
  }
}

void Environment::pop_solver_point() {
  dpll_->pop_backtrack_point();
  clause_sink_->pop_backtrack_point();
  if (unsat_core_store_ != nullptr) unsat_core_store_->pop_backtrack_point();
  if (classifier_ != nullptr) classifier_->pop_backtrack_point();
  constraint_encoder_->reset();
  rewrite_stack_->pop_backtrack_point();
  cnf_generator_->pop_backtrack_point();
  if (toplevel_propagator_ != nullptr)
    toplevel_propagator_->pop_backtrack_point();
  if (free_coder_ != nullptr) free_coder_->pop_backtrack_point();
  polarity_checker_->pop_backtrack_point();
}

void Environment::do_pop_shallow_backtrack_point() {
  const Term_* label = bt_labels_.back();
  bt_labels_.pop_back();
  clause_sink_->begin_clause(true);
  clause_sink_->add_literal(label, false);
  clause_sink_->end_clause();
  if (unsat_level_ > static_cast<int>(bt_labels_.size())) {
    unsat_level_ = -1;
    false_group_ = -1;
  }
  constraint_encoder_->reset();
}

// ---- Checks ----

void Environment::shallow_assumptions(std::vector<dpll::Lit>& out) const {
  for (const Term_* l : bt_labels_)
    out.push_back(dpll::Lit(dpll_->proxy_for_term(l), true));
}

void Environment::new_model_store() {
  if (!config_.model_generation && !config_.bool_model_generation) return;
  model_store_ = new ModelStore(
      term_manager_, rewrite_stack_, free_coder_, dpll_,
      config_.model_generation ? theory_manager_ : nullptr, polarity_checker_,
      normalizer_, &config_.theory, terms_alive_);
  model_store_->set_termination_test(termination_test_);
  model_store_->set_logger(&logger_);
}

int Environment::check() {
  try {
    return do_check();
  } catch (const TerminationTest::terminated&) {
    interrupted_ = true;
    status_ = -1;
    throw;
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

// A search that ran out of memory leaves the solver to be rebuilt, as after
// an interruption, and ends with an engine error.
void Environment::out_of_memory() {
  interrupted_ = true;
  status_ = -1;
  throw error("out of memory");
}

int Environment::do_check() {
  trace([](ApiTracer& t) { t.trace_check(); });
  ScopedFlag no_typecheck(term_manager_->typecheck_enabled, false);
  if (!config_.debug.solver_enabled) return -1;
  if (interrupted_ || flush_failed_) reset_after_interrupted();
  do_assert_stack();
  reset_model();
  release_itp_proof();
  if (classifier_ != nullptr) classifier_->set_assumed_atoms({});
  status_ = -1;
  if (unsat_level_ != -1) {
    status_ = 0;
    return 0;
  }
  logger_ << loglevel(1) << "searching..." << endlog;
  std::vector<dpll::Lit> assumptions;
  check_assumptions(assumptions);
  if (dpll_->solve(assumptions)) {
    status_ = 1;
    // An optimising solve has built the store of its best model already.
    if (model_store_ == nullptr) new_model_store();
  } else {
    unsat_level_ = depth();
    status_ = 0;
  }
  return status_;
}

int Environment::check_with_assumptions(
    const std::vector<TheoryLit>& assumptions) {
  trace([&](ApiTracer& t) { t.trace_check_with_assumptions(assumptions); });
  try {
    ScopedFlag no_typecheck(term_manager_->typecheck_enabled, false);
    if (!config_.debug.solver_enabled) return -1;
    // All are checked before anything reaches the solver: a refused check
    // hands over no pending formula and gives no assumption a variable, so
    // the model, core and interpolants of the last check still hold.
    for (const TheoryLit& a : assumptions) {
      const Term_* atom = a.term();
      if (atom == nullptr ||
          atom->get_type() != term_manager_->get_bool_type() ||
          is_connective_or_constant(term_manager_, atom))
        throw error("assumptions can only be literals");
    }
    if (interrupted_ || flush_failed_) reset_after_interrupted();
    do_assert_stack();
    std::vector<dpll::Lit> lits;
    std::vector<dpll::Lit> user;
    std::vector<const Term_*> definitions;
    for (const TheoryLit& a : assumptions) {
      const Term_* atom = a.term();
      if (toplevel_propagator_ != nullptr)
        assumption_restore_substituted(atom);
      int v = dpll_->proxy_for_term(atom);
      if (v < 0) v = assumption_var(atom, definitions);
      dpll_->set_frozen(v, true);
      // Assumed in its sign: pure-literal filtering must not withhold it
      // where only a lemma met it in the other one.
      polarity_checker_->add_literal(dpll_->term_of(v), a.negated());
      user.push_back(dpll::Lit(v, a.negated()));
    }
    reset_model();
    if (!definitions.empty()) {
      const Term_* conj = definitions[0];
      for (std::size_t i = 1; i < definitions.size(); ++i)
        conj = term_manager_->make_and(conj, definitions[i]);
      // Straight to clauses: preprocessing would rewrite the atom side of
      // a definition (a substituted constant inside it, a normal form) into
      // another atom, and leave the assumed one undefined.
      // The polarity checker still learns them: the model keeps no value
      // of an atom against the polarity it has in them (a definition that
      // holds only in range).
      if (unsat_level_ == -1) {
        polarity_checker_->add_formula(conj);
        (*cnf_generator_)(conj);
      }
    }
    status_ = -1;
    final_conflict_.clear();
    if (classifier_ != nullptr) {
      std::vector<int> vars;
      for (dpll::Lit l : user) vars.push_back(l.var());
      classifier_->set_assumed_atoms(vars);
    }
    if (unsat_level_ != -1) {
      status_ = 0;
      return 0;
    }
    // The open guard labels are assumed false as in a plain check, or the
    // formulas under open backtrack points would go unenforced.
    check_assumptions(lits);
    lits.insert(lits.end(), user.begin(), user.end());
    release_itp_proof();
    if (dpll_->solve(lits)) {
      status_ = 1;
      new_model_store();
      if (model_store_ != nullptr)
        for (const TheoryLit& a : assumptions)
          model_assumptions_.push_back(
              a.negated() ? term_manager_->make_not(a.term()) : a.term());
    } else {
      status_ = 0;
      // Only the caller's assumptions are reported: the engine's list may
      // also hold guard labels and literals it took for assumptions.
      for (dpll::Lit l : dpll_->get_final_conflict())
        if (std::find(user.begin(), user.end(), ~l) != user.end())
          final_conflict_.push_back(l);
    }
    return status_;
  } catch (const TerminationTest::terminated&) {
    interrupted_ = true;
    status_ = -1;
    throw;
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

void Environment::assert_substitution(const Term_* t, const Term_* s) {
  const Term_* rel = t->get_type() == term_manager_->get_bool_type()
                         ? term_manager_->make_iff(t, s)
                         : term_manager_->make_equal(t, s);
  if (rel == term_manager_->get_true_term()) return;
  if (rel == term_manager_->get_false_term()) {
    unsat_level_ = depth();
    if (dpll_->get_unsat_level() < 0) dpll_->drop_unsat_proof();
    return;
  }
  reset_model();
  (*cnf_generator_)((*constraint_encoder_)(encode_bool_args(rel)));
}

void Environment::protect_constants(const Term_* t) {
  if (toplevel_propagator_ == nullptr) return;
  hsh::HashSet<const Term_*> seen;
  std::vector<const Term_*> todo{t};
  while (!todo.empty()) {
    const Term_* u = todo.back();
    todo.pop_back();
    if (!seen.insert(u).second) continue;
    if (term_manager_->is_constant(u->get_symbol()))
      toplevel_propagator_->set_protected(u);
    for (const Term_* c : *u) todo.push_back(c);
  }
}

void Environment::assumption_restore_substituted(const Term_* atom) {
  if (term_manager_->is_constant(atom->get_symbol())) {
    if (const Term_* s = toplevel_propagator_->get_substitution(atom))
      assert_substitution(atom, s);
    return;
  }
  hsh::HashSet<const Term_*> seen;
  std::vector<const Term_*> todo{atom};
  while (!todo.empty()) {
    const Term_* t = todo.back();
    todo.pop_back();
    if (!seen.insert(t).second) continue;
    if (const Term_* s = toplevel_propagator_->get_substitution(t))
      assert_substitution(t, s);
    for (const Term_* c : *t) todo.push_back(c);
  }
}

// An atom met only here still gets its value in the model, and its
// constants must not be eliminated by later formulas. An atom whose
// encoding differs is not told itself: the theories would see the terms
// that the encoding replaced. A label stands for the encoding instead, and
// its definitions are asserted at every check, as a pop may have taken them.
int Environment::assumption_var(const Term_* atom,
                                std::vector<const Term_*>& definitions) {
  protect_constants(atom);
  const Term_* enc =
      constraint_encoder_->encode_assumption(encode_bool_args(atom),
                                             &definitions);
  const Term_* lit = atom;
  if (enc != atom) {
    auto it = assumption_labels_.find(atom);
    if (it == assumption_labels_.end()) {
      const Term_* label =
          term_manager_->make_constant(term_manager_->make_unique_symbol(
              ".assumption", term_manager_->get_bool_type()));
      it = assumption_labels_.insert({atom, label}).first;
      labelled_atoms_[label] = atom;
      protect_constants(label);
    }
    lit = it->second;
    definitions.push_back(term_manager_->make_iff(lit, enc));
  }
  int v = -1;
  dpll_->make_proxy(lit, &v);
  dpll_->set_problem_var(v, true);
  return v;
}

const Term_* Environment::assumed_atom(const Term_* t) const {
  auto it = labelled_atoms_.find(t);
  return it == labelled_atoms_.end() ? t : it->second;
}

void Environment::reset_after_interrupted() {
  interrupted_ = false;
  std::vector<const Term_*> stack = std::move(assertion_stack_);
  std::vector<std::int32_t> groups = std::move(assertion_groups_);
  const ItpGroups made = itp_groups();
  // The rebuild is no call of the user's: the trace does not see it.
  ApiTracer* tracer = std::exchange(api_tracer_, nullptr);
  try {
    reset_assertions();
  } catch (...) {
    api_tracer_ = tracer;
    throw;
  }
  api_tracer_ = tracer;
  assertion_stack_ = std::move(stack);
  assertion_groups_ = std::move(groups);
  restore_itp_groups(made);
}

Environment::ItpGroups Environment::itp_groups() const {
  if (classifier_ == nullptr) return {};
  return {classifier_->num_groups(), itp_group_};
}

void Environment::restore_itp_groups(const ItpGroups& g) {
  if (classifier_ == nullptr) return;
  while (classifier_->num_groups() < g.made) classifier_->new_group_index();
  itp_group_ = g.current;
  classifier_->current_group = g.current;
}

void Environment::add_preferred_for_branching(const Term_* t, lbool phase) {
  if (t->get_type() != term_manager_->get_bool_type() ||
      !term_manager_->is_constant(t->get_symbol()))
    throw error("only Boolean constants can be set as preferred for branching");
  int v = dpll_->proxy_for_term(t);
  if (v < 0 && toplevel_propagator_ != nullptr) {
    if (const Term_* s = toplevel_propagator_->get_substitution(t)) {
      assert_substitution(t, s);
      v = dpll_->proxy_for_term(t);
    }
  }
  if (v < 0) {
    dpll_->make_proxy(t, &v);
    if (toplevel_propagator_ != nullptr) toplevel_propagator_->set_protected(t);
  }
  dpll_->add_preferred_for_branching(v);
  dpll_->set_polarity(v, phase);
}

void Environment::clear_preferred_for_branching() {
  dpll_->clear_preferred_for_branching();
}

int Environment::allsat(const AllSatModelFoundHook* hook,
                        const std::vector<const Term_*>& important) try {
  trace([&](ApiTracer& t) { t.trace_check_allsat(important); });
  ScopedFlag no_typecheck(term_manager_->typecheck_enabled, false);
  if (!config_.debug.solver_enabled) return -1;
  if (config_.proof_generation)
    throw error("allsat is not compatible with proof generation");
  // Refused before the flush, which would leave the last check's core
  // answering for formulas it never saw.
  for (const Term_* t : important)
    if (t->get_type() != term_manager_->get_bool_type() ||
        !term_manager_->is_constant(t->get_symbol()))
      throw error("allsat important symbols might only be Boolean constants");
  if (interrupted_ || flush_failed_) reset_after_interrupted();
  do_assert_stack();
  reset_model();
  std::vector<int> vars;
  for (const Term_* t : important) {
    int v = dpll_->proxy_for_term(t);
    if (v < 0 && toplevel_propagator_ != nullptr) {
      if (const Term_* s = toplevel_propagator_->get_substitution(t)) {
        assert_substitution(t, s);
        v = dpll_->proxy_for_term(t);
      }
    }
    if (v < 0) {
      logger_("ENV") << loglevel(1)
                     << "WARNING: unknown allsat important symbol: "
                     << t->to_shallow_str() << ", assuming it is unconstrained"
                     << endlog;
      dpll_->make_proxy(t, &v);
      protect_constants(t);
    }
    vars.push_back(v);
  }
  if (important.empty()) {
    const int n = static_cast<int>(dpll_->next_var());
    for (int v = 0; v < n; ++v) {
      const Term_* t = dpll_->term_of(v);
      if (t != nullptr && t->get_type() == term_manager_->get_bool_type() &&
          !is_connective_or_constant(term_manager_, t))
        vars.push_back(v);
    }
  }
  status_ = -1;
  if (unsat_level_ != -1) {
    status_ = 0;
    return 0;
  }
  // What every check assumes (the labels of the unsat-core store, the open
  // guard labels) holds for the enumeration as unit clauses: the ones at
  // an open backtrack point go with its pop, and below it the environment
  // stays unsatisfiable after the enumeration anyway. In shallow mode the
  // solver has no point of its own for an open guard label, so the
  // enumeration runs in one: the units, the blocking clauses and the
  // variables they made would otherwise outlive the label's pop.
  const bool own_point = shallow() && !bt_labels_.empty();
  if (own_point) push_solver_point();
  int res = 0;
  try {
    std::vector<dpll::Lit> assumed;
    check_assumptions(assumed);
    for (dpll::Lit l : assumed) {
      clause_sink_->begin_clause(true);
      clause_sink_->add_literal(dpll_->term_of(l.var()), l.sign());
      clause_sink_->end_clause();
    }
    res = dpll_->allsat(hook, vars);
  } catch (...) {
    if (own_point) pop_solver_point();
    throw;
  }
  if (own_point) pop_solver_point();
  if (res != -2) {
    status_ = 0;
    unsat_level_ = depth();
  } else {
    // The last assignment went with the solver's own point: no model.
    status_ = own_point ? -1 : 1;
  }
  return res;
} catch (const std::bad_alloc&) {
  out_of_memory();
}

int Environment::diversify(ModelFoundHook* hook,
                           const std::vector<const Term_*>& terms) try {
  if (config_.proof_generation)
    throw error("diversification is not compatible with proof generation");
  if (!config_.model_generation)
    throw error("model generation must be enabled for diversification");
  ScopedFlag no_typecheck(term_manager_->typecheck_enabled, false);
  if (interrupted_ || flush_failed_) reset_after_interrupted();
  int count = 0;
  for (;;) {
    do_assert_stack();
    reset_model();
    if (unsat_level_ != -1) {
      status_ = 0;
      return count;
    }
    std::vector<dpll::Lit> assumptions;
    check_assumptions(assumptions);
    if (!dpll_->solve(assumptions)) {
      unsat_level_ = depth();
      status_ = 0;
      return count;
    }
    ++count;
    new_model_store();
    compute_model();
    if (hook != nullptr && !(*hook)(model_store_->begin(), model_store_->end()))
      return count;
    const Term_* block = term_manager_->get_false_term();
    for (const Term_* t : terms) {
      const Term_* v = model_store_->get_value(t);
      if (t->get_type() == term_manager_->get_bool_type()) {
        block =
            term_manager_->make_or(block, v == term_manager_->get_true_term()
                                              ? term_manager_->make_not(t)
                                              : t);
      } else {
        if (!term_manager_->is_number(v->get_symbol()))
          throw Exception(
              "bad model value for diversifier: " + v->to_shallow_str(), true);
        block = term_manager_->make_or(
            block, term_manager_->make_not(term_manager_->make_equal(v, t)));
      }
    }
    assert_formula(block);
    status_ = 1;
  }
} catch (const std::bad_alloc&) {
  out_of_memory();
}

// ---- Models, assumptions, lemmas ----

void Environment::reset_model() {
  if (model_store_ == nullptr) return;
  // A store held elsewhere reads the solver now, while it still holds this
  // check's assignment, and never again.
  if (model_store_->refcount() > 1) {
    try {
      if (model_store_->get_state() == ModelStore::FRESH) compute_model();
      model_store_->detach();
    } catch (const Exception& e) {
      model_store_->invalidate(e.get_msg());
    }
  }
  model_store_->release();
  model_store_ = nullptr;
  model_assumptions_.clear();
}

void Environment::compute_model() {
  if (config_.model_generation)
    for (const Term_* f : assertion_stack_)
      if (f != nullptr) model_store_->add_formula(f);
  // The model also answers for the assumptions of the check: it gives
  // their symbols values that make them true.
  if (config_.model_generation)
    for (const Term_* a : model_assumptions_) model_store_->add_formula(a);
  model_store_->compute();
}

const Term_* Environment::get_model_value(const Term_* t) {
  trace([t](ApiTracer& a) { a.trace_get_model_value(t); });
  if (model_store_ == nullptr) throw error("model generation not enabled");
  if (model_store_->get_state() == ModelStore::FRESH) compute_model();
  return model_store_->get_value(t);
}

ModelStore::ModelIterator Environment::model_begin() {
  trace([](ApiTracer& t) { t.trace_get_model(); });
  if (model_store_ == nullptr) throw error("model generation not enabled");
  if (model_store_->get_state() == ModelStore::FRESH) compute_model();
  return model_store_->begin();
}

ModelStore::ModelIterator Environment::model_end() {
  if (model_store_ == nullptr) throw error("model generation not enabled");
  if (model_store_->get_state() == ModelStore::FRESH) compute_model();
  return model_store_->end();
}

Environment::unsat_assumptions_iterator Environment::unsat_assumptions_begin() {
  trace([](ApiTracer& t) { t.trace_get_unsat_assumptions(); });
  if (status_ != 0) throw error("the environment status is not UNSAT");
  return unsat_assumptions_iterator(this, 0);
}

Environment::unsat_assumptions_iterator Environment::unsat_assumptions_end() {
  if (status_ != 0) throw error("the environment status is not UNSAT");
  return unsat_assumptions_iterator(this, final_conflict_.size());
}

TheoryLit Environment::unsat_assumptions_iterator::operator*() {
  const dpll::Lit l = env_->final_conflict_[pos_];
  value_ =
      TheoryLit(env_->assumed_atom(env_->dpll_->term_of(l.var())), !l.sign());
  return value_;
}

Environment::theory_lemmas_iterator Environment::theory_lemmas_begin() const {
  return theory_lemmas_iterator(this, 0);
}

Environment::theory_lemmas_iterator Environment::theory_lemmas_end() const {
  return theory_lemmas_iterator(this, LemmaAccess::lemmas(*dpll_).size());
}

const Term_* Environment::theory_lemmas_iterator::operator*() {
  TermManager* mgr = env_->term_manager_;
  const dpll::Clause* c = LemmaAccess::lemmas(*env_->dpll_)[pos_];
  const Term_* lemma = mgr->get_false_term();
  for (std::uint32_t i = 0; i < c->size(); ++i) {
    const dpll::Lit l = (*c)[i];
    const Term_* t = env_->dpll_->term_of(l.var());
    if (t == nullptr) continue;
    lemma = mgr->make_or(lemma, l.sign() ? mgr->make_not(t) : t);
  }
  value_ = lemma;
  return value_;
}

UnsatCoreStore* Environment::unsat_core_store() const {
  if (unsat_core_store_ == nullptr)
    throw error("unsat core generation not enabled");
  // A core of a satisfiable or unchecked set would be taken from a stale
  // proof.
  if (status_ != 0) throw error("the environment status is not UNSAT");
  return unsat_core_store_;
}

void Environment::set_external_core_extractor(BooleanUnsatCoreExtractor* e) {
  if (unsat_core_store_ == nullptr)
    throw error("unsat core generation not enabled");
  unsat_core_store_->set_external_core_extractor(e);
}

UnsatCoreStore::Core::ConstIter Environment::unsat_core_begin() {
  trace([](ApiTracer& t) { t.trace_get_unsat_core(); });
  return unsat_core_store()->begin();
}

UnsatCoreStore::Core::ConstIter Environment::unsat_core_end() {
  return unsat_core_store()->end();
}

void Environment::release_itp_proof() {
  if (itp_proof_ != nullptr) itp_proof_->release();
  itp_proof_ = nullptr;
}

int Environment::new_interpolation_group() {
  trace([](ApiTracer& t) { t.trace_new_interpolation_group(); });
  if (classifier_ == nullptr)
    throw error("Interpolation not enabled in this environment");
  // Another group changes which atoms are mixed: the refutation prepared
  // for the groups before does not serve the new partitions.
  release_itp_proof();
  return classifier_->new_group_index();
}

void Environment::set_interpolation_group(int g) {
  trace([g](ApiTracer& t) { t.trace_set_interpolation_group(g); });
  if (classifier_ == nullptr)
    throw error("Interpolation not enabled in this environment");
  if (g < 0 || static_cast<std::size_t>(g) >= classifier_->num_groups())
    throw error("Invalid interpolation group");
  itp_group_ = g;
  classifier_->current_group = g;
}

const Term_* Environment::get_interpolant(const std::vector<int>& groups_of_a) {
  trace([&](ApiTracer& t) { t.trace_get_interpolant(groups_of_a); });
  if (classifier_ == nullptr)
    throw error("Interpolation not enabled in this environment");
  if (status_ != 0) throw error("the environment status is not UNSAT");
  for (int g : groups_of_a)
    if (g < 0 || static_cast<std::size_t>(g) >= classifier_->num_groups())
      throw error("Invalid interpolation group");
  if (false_group_ != -1) {
    const bool in_a = std::find(groups_of_a.begin(), groups_of_a.end(),
                                false_group_) != groups_of_a.end();
    return in_a ? term_manager_->get_false_term()
                : term_manager_->get_true_term();
  }
  if (itp_proof_ == nullptr) {
    proof::Proof* p = dpll_->get_unsat_proof();
    if (p == nullptr)
      throw error("no unsat proof for computing the interpolant");
    // Once per result: steps on mixed atoms are moved into ie-local
    // subproofs, whatever groups form A.
    if (auto* chain = dynamic_cast<dpll::proof::BooleanResolutionChain*>(p)) {
      itp::IeLocalProofBuilder builder(classifier_);
      itp_proof_ = builder.make_ie_local(chain);
    }
    if (itp_proof_ == nullptr) {
      p->retain();
      itp_proof_ = p;
    }
  }
  classifier_->set_A_groups(groups_of_a);
  const int mode = config_.dpll.interpolation_mode;
  const auto alg = mode == 1   ? itp::Interpolator::SYMMETRIC
                   : mode == 2 ? itp::Interpolator::MCMILLAN_PRIME
                               : itp::Interpolator::MCMILLAN;
  itp::Interpolator interpolator(dpll_, theory_manager_, classifier_);
  const Term_* I = interpolator.get_interpolant(itp_proof_, alg);
  TermAigSimplifier simplifier(term_manager_);
  return simplifier(I);
}

// The request is traced before the store is asked, also when it fails.
void Environment::get_unsat_core(std::vector<const Term_*>& out,
                                 BooleanUnsatCoreExtractor* extractor) {
  out.clear();
  if (unsat_core_store_ != nullptr)
    unsat_core_store_->set_external_core_extractor(extractor);
  try {
    auto it = unsat_core_begin();
    for (const auto end = unsat_core_end(); it != end; ++it) out.push_back(*it);
  } catch (...) {
    if (unsat_core_store_ != nullptr)
      unsat_core_store_->set_external_core_extractor(nullptr);
    throw;
  }
  unsat_core_store_->set_external_core_extractor(nullptr);
}

// ---- Terms ----

const Term_* Environment::simplify(const Term_* t,
                                   const std::vector<const Term_*>& protect,
                                   bool toplevel) {
  if (normalizer_ != nullptr) t = (*normalizer_)(t);
  if (!toplevel || t->get_type() != term_manager_->get_bool_type() ||
      t->get_arity() == 0)
    return t;
  ToplevelPropagator tp(term_manager_, nullptr, false, true, true);
  for (const Term_* p : protect) tp.set_protected(p);
  return tp(t, -1);
}

const Term_* Environment::apply_substitution(
    const Term_* t, const hsh::HashMap<const Term_*, const Term_*>& subst) {
  hsh::HashMap<const Term_*, const Term_*> cache = subst;
  std::vector<bool> visited;
  return term_manager_->substitute(t, cache, visited, true);
}

void Environment::gc(const std::vector<const Term_*>& keep, gc_hook* hook) {
  logger_ << loglevel(2) << "gc" << endlog;
  std::vector<const Term_*> stack = std::move(assertion_stack_);
  std::vector<std::int32_t> groups = std::move(assertion_groups_);
  std::vector<const Term_*> labels = std::move(bt_labels_);
  const ItpGroups made = itp_groups();
  do_reset();
  // The trace refers to every term it has defined: with a tracer nothing is
  // freed.
  if (owns_term_manager_ && api_tracer_ == nullptr) {
    std::vector<const Term_*> terms(keep.begin(), keep.end());
    for (const Term_* f : stack)
      if (f != nullptr) terms.push_back(f);
    terms.insert(terms.end(), labels.begin(), labels.end());
    std::vector<const Symbol*> symbols;
    std::vector<const Type*> types;
    if (hook != nullptr) (*hook)(terms, symbols, types);
    // Stores held elsewhere may refer to terms about to be freed.
    *terms_alive_ = false;
    terms_alive_ = std::make_shared<bool>(true);
    term_manager_->gc(terms, symbols, types);
    // The old simplifier may cache collected terms.
    auto* fresh = new StdTermSimplifier(term_manager_);
    fresh->set_logger(&logger_);
    term_manager_->simplifier = fresh;
    delete simplifier_;
    simplifier_ = fresh;
  }
  init();
  assertion_stack_ = std::move(stack);
  assertion_groups_ = std::move(groups);
  restore_itp_groups(made);
}

// ---- Statistics ----

Environment::stats Environment::get_raw_stats() const {
  stats s;
  s.cnf_variables = clause_sink_->num_vars();
  s.cnf_literals = clause_sink_->num_literals();
  s.cnf_clauses = clause_sink_->num_clauses();
  const DpllSolver::Stats d = dpll_->get_stats();
  s.sat = {d.checks,
           d.restarts,
           d.decisions,
           d.random_decisions,
           d.propagations,
           d.theory_propagations,
           d.watched_clauses_visited,
           d.binary_watched_clauses_visited,
           d.conflicts,
           d.theory_conflicts};
  if (theory_manager_ != nullptr) s.theory = theory_manager_->get_stats();
  return s;
}

Environment::StatsList Environment::get_stats(const stats& s) {
  StatsList out;
  auto num = [](std::uint64_t v) {
    std::ostringstream os;
    os.setf(std::ios::fixed);
    os.precision(3);
    os << v;
    return os.str();
  };
  out.emplace_back(":cnf-variables", num(s.cnf_variables));
  out.emplace_back(":cnf-literals", num(s.cnf_literals));
  out.emplace_back(":cnf-clauses", num(s.cnf_clauses));
  static const char* const sat_keys[] = {"checks",
                                         "restarts",
                                         "decisions",
                                         "random-decisions",
                                         "propagations",
                                         "theory-propagations",
                                         "watched-clauses-visited",
                                         "binary-watched-clauses-visited",
                                         "conflicts",
                                         "theory-conflicts"};
  for (std::size_t i = 0; i < 10; ++i)
    out.emplace_back(std::string(":sat-") + sat_keys[i],
                     num(i < s.sat.size() ? s.sat[i] : 0));
  for (const auto& [name, entries] : s.theory) {
    const std::string prefix =
        ":" + (name.empty() ? std::string("theory") : name) + "-";
    for (const auto& [key, value] : entries) {
      std::string k = key;
      for (char& c : k) {
        if (c == ' ')
          c = '-';
        else if (c >= 'A' && c <= 'Z')
          c = static_cast<char>(c - 'A' + 'a');
      }
      out.emplace_back(prefix + k, value);
    }
  }
  return out;
}

void Environment::print_stats(const StatsList& list, std::ostream& out,
                              const std::string& prefix) {
  for (const auto& [k, v] : list) out << prefix << k << " " << v << "\n";
  out.flush();
}

// ---- SMT-LIB 2 text ----

}  // namespace drvk
