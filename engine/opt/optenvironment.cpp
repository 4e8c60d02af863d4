// The optimising environment. A check with objectives resets every search,
// tells the listeners, and runs the engine of "opt.priority" on the whole
// objective stack; the engines drive the searches and leave the best model
// in the environment.
//
// The objectives outlive every rebuild of the solver that keeps the
// assertions (after an interruption and in gc): their constraints stay on
// the assertion stack, and the terms the searches reason on are protected
// from top-level propagation again in every init, since the step cuts
// reach the SAT engine without preprocessing.

#include "engine/opt/optenvironment.h"

#include <ostream>
#include <sstream>
#include <type_traits>

#include "engine/dpll/terminationtest.h"
#include "engine/opt/boxengine.h"
#include "engine/opt/lemliftengine.h"
#include "engine/opt/lexengines.h"
#include "engine/opt/maxresengine.h"
#include "engine/opt/obvbsengine.h"
#include "engine/opt/obvwaengine.h"
#include "engine/opt/ofpblsengine.h"
#include "engine/opt/ofpbsengine.h"
#include "engine/opt/optsearch.h"
#include "engine/opt/paretogiaengine.h"
#include "engine/opt/paretolexengine.h"
#include "engine/opt/pbmanager.h"
#include "engine/preprocessing/toplevelpropagator.h"
#include "engine/smtlib/optcapitracer.h"
#include "engine/smtlib/optsmtlib2apitracer.h"
#include "engine/terms/termmanager.h"

namespace drvk::opt {

// The tracer is made here, so that it is the optimising one.
OptEnvironment::OptEnvironment(const Configuration* config)
    : Environment(config, false), optsearch_factory(this) {
  construct();
  start_tracing(true);
}

OptEnvironment::OptEnvironment(const Configuration* config, TermManager* mgr)
    : Environment(config, mgr, false), optsearch_factory(this) {
  construct();
  start_tracing(true);
}

ApiTracer* OptEnvironment::make_api_tracer(int mode, std::ostream& out) {
  const bool dump = config_.debug.api_call_trace_dump_config;
  if (mode == 2) return new OptCApiTracer(&config_, term_manager_, out, dump);
  return new OptSmtLib2ApiTracer(&config_, term_manager_, out, mode == 1, dump);
}

// Runs `work` with the plain calls it makes hidden from the trace.
template <class F>
auto OptEnvironment::untraced(F&& work) -> decltype(work()) {
  trace([](ApiTracer& t) { t.trace_ignore(true); });
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      trace([](ApiTracer& t) { t.trace_ignore(false); });
    } else {
      auto r = work();
      trace([](ApiTracer& t) { t.trace_ignore(false); });
      return r;
    }
  } catch (...) {
    trace([](ApiTracer& t) { t.trace_ignore(false); });
    throw;
  }
}

void OptEnvironment::construct() {
  box_engine = new BoxEngine(this);
  unilex_engine = new UniLexEngine(this);
  itelex_engine = new IteLexEngine(this);
  pareto_gia_engine = new ParetoGiaEngine(this);
  pareto_lex_engine = new ParetoLexEngine(this);
  maxres_engine = new MaxResEngine(this);
  lemlift_engine = new LemLiftEngine(this);
  obvbs_engine = new OBVBSEngine(this);
  obvwa_engine = new OBVWAEngine(this);
  ofpbs_engine = new OFPBSEngine(this);
  ofpbls_engine = new OFPBLSEngine(this);
  pb_manager = new PBManager(this);
  listeners = {box_engine,        unilex_engine,     itelex_engine,
               pareto_gia_engine, pareto_lex_engine, maxres_engine,
               lemlift_engine,    obvbs_engine,      obvwa_engine,
               ofpbs_engine,      ofpbls_engine,     pb_manager};
}

OptEnvironment::~OptEnvironment() {
  listeners.clear();
  delete box_engine;
  delete unilex_engine;
  delete itelex_engine;
  delete pareto_gia_engine;
  delete pareto_lex_engine;
  delete maxres_engine;
  delete lemlift_engine;
  delete obvbs_engine;
  delete obvwa_engine;
  delete ofpbs_engine;
  delete ofpbls_engine;
  delete pb_manager;
  // The searches may hold model stores of this environment.
  optsearch_stack.reset();
  reset_model();
}

void OptEnvironment::notify(void (OptNotify::*event)()) {
  for (OptNotify* l : listeners) (l->*event)();
}

// ---- Solver stack ----

void OptEnvironment::init() {
  Environment::init();
  optimizing = false;
  if (reset_objectives && pb_manager != nullptr) pb_manager->reset();
  reset_objectives = true;
  if (toplevel_propagator_ != nullptr)
    for (const Term_* t : protected_terms)
      toplevel_propagator_->set_protected(t);
  // The searches read the new SAT engine.
  OptSearch::reset(optsearch_stack.begin(), optsearch_stack.end());
  if (lemlift_engine != nullptr) lemlift_engine->init();
}

void OptEnvironment::set_maxsat_interface(dpll::MaxSatInterface* m) {
  lemlift_engine->set_maxsat_interface(m);
}

void OptEnvironment::do_reset() {
  Environment::do_reset();
  if (reset_objectives) {
    optsearch_stack.reset();
    protected_terms.clear();
    ++objectives_version;
    pb_manager->reset();
  }
  for (Engine* e : std::initializer_list<Engine*>{
           box_engine, unilex_engine, itelex_engine, pareto_gia_engine,
           pareto_lex_engine, maxres_engine, lemlift_engine, obvbs_engine,
           obvwa_engine, ofpbs_engine, ofpbls_engine})
    e->reset();
}

void OptEnvironment::reset_after_interrupted() {
  reset_objectives = false;
  try {
    Environment::reset_after_interrupted();
  } catch (...) {
    reset_objectives = true;
    throw;
  }
  reset_objectives = true;
}

// A collection rebuilds the solver like an interruption does: the
// objectives and the terms they need are kept.
void OptEnvironment::gc(const std::vector<const Term_*>& keep, gc_hook* hook) {
  std::vector<const Term_*> terms = keep;
  terms.insert(terms.end(), protected_terms.begin(), protected_terms.end());
  for (auto it = optsearch_begin(); it != optsearch_end(); ++it) {
    const Objective* o = (*it)->get_objective();
    terms.insert(terms.end(), {o->term, o->cost_term, o->constraint});
    (*it)->reset_model();
  }
  reset_objectives = false;
  try {
    Environment::gc(terms, hook);
  } catch (...) {
    reset_objectives = true;
    throw;
  }
  reset_objectives = true;
}

void OptEnvironment::protect_term(const Term_* t) {
  protected_terms.push_back(t);
  if (toplevel_propagator_ != nullptr) toplevel_propagator_->set_protected(t);
}

bool OptEnvironment::is_substituted(const Term_* t) const {
  return toplevel_propagator_ != nullptr &&
         toplevel_propagator_->is_substituted(t);
}

void OptEnvironment::install_model(ModelStore* store) {
  reset_model();
  model_store_ = store;
  if (store != nullptr) store->retain();
}

// ---- Objectives ----

OptSearch* OptEnvironment::make_minimize(const Term_* t, const std::string& id,
                                         bool is_signed) {
  if (interrupted_) reset_after_interrupted();
  OptSearch* s = optsearch_factory.make_minimize(t, id, is_signed);
  trace([&](ApiTracer& a) { a.trace_make_minimize(s, t, id, is_signed); });
  return s;
}

OptSearch* OptEnvironment::make_maximize(const Term_* t, const std::string& id,
                                         bool is_signed) {
  if (interrupted_) reset_after_interrupted();
  OptSearch* s = optsearch_factory.make_maximize(t, id, is_signed);
  trace([&](ApiTracer& a) { a.trace_make_maximize(s, t, id, is_signed); });
  return s;
}

OptSearch* OptEnvironment::make_minmax(const std::vector<const Term_*>& terms,
                                       const std::string& id, bool is_signed) {
  if (interrupted_) reset_after_interrupted();
  OptSearch* s = optsearch_factory.make_minmax(terms, id, is_signed);
  trace([&](ApiTracer& a) { a.trace_make_minmax(s, terms, id, is_signed); });
  return s;
}

OptSearch* OptEnvironment::make_maxmin(const std::vector<const Term_*>& terms,
                                       const std::string& id, bool is_signed) {
  if (interrupted_) reset_after_interrupted();
  OptSearch* s = optsearch_factory.make_maxmin(terms, id, is_signed);
  trace([&](ApiTracer& a) { a.trace_make_maxmin(s, terms, id, is_signed); });
  return s;
}

void OptEnvironment::assert_optsearch(OptSearch* s) {
  if (interrupted_) reset_after_interrupted();
  if (s->get_objective() == nullptr ||
      dynamic_cast<OptEnvironment*>(s->get_environment()) != this)
    throw error("invalid objective");
  optsearch_stack.assert_optsearch(s);
  ++objectives_version;
  untraced([&] { assert_formula(s->get_objective()->constraint); });
  trace([s](ApiTracer& t) { t.trace_assert_optsearch(s); });
  if (!optimizing) notify(&OptNotify::notify_assert_objective);
}

void OptEnvironment::destroy_optsearch(OptSearch* s) {
  trace([s](ApiTracer& t) { t.trace_destroy_optsearch(s); });
  s->release();
}

int OptEnvironment::assert_soft_formula(const Term_* f, const Term_* weight,
                                        const std::string& id) {
  if (!config_.debug.expand_soft)
    trace([&](ApiTracer& t) { t.trace_assert_soft_formula(f, weight, id); });
  if (interrupted_) reset_after_interrupted();
  if (!optimizing) notify(&OptNotify::notify_assert_soft_formula);
  if (config_.debug.expand_soft) {
    pb_manager->assert_soft_formula(f, weight, id);
  } else {
    untraced([&] { pb_manager->assert_soft_formula(f, weight, id); });
  }
  return 0;
}

// The definitions of the soft formulas' cost terms are asserted before
// every check; they show in the trace only with "opt.debug.expand_soft".
void OptEnvironment::expand_soft_formulas() {
  if (config_.debug.expand_soft) {
    pb_manager->push();
  } else {
    untraced([this] { pb_manager->push(); });
  }
}

// The engines' own formulas, asserted while they optimise, leave the model
// to them.
void OptEnvironment::assert_formula(const Term_* f) {
  if (optimizing) {
    record_formula(f);
    return;
  }
  notify(&OptNotify::notify_assert_formula);
  Environment::assert_formula(f);
}

void OptEnvironment::push_obj_backtrack_point() {
  if (!optimizing) notify(&OptNotify::notify_push_backtrack_point);
  optsearch_stack.push_backtrack_point();
}

void OptEnvironment::pop_obj_backtrack_point() {
  if (!optimizing) notify(&OptNotify::notify_pop_backtrack_point);
  optsearch_stack.pop_backtrack_point();
  ++objectives_version;
}

void OptEnvironment::set_partial_model_handler(OptModelFoundHook* h) {
  optsearch_factory.partial_model_handler = h;
  OptSearch::set_partial_model_handler(h, optsearch_begin(), optsearch_end());
}

// ---- Checks ----

int OptEnvironment::check() {
  try {
    expand_soft_formulas();
    if (optsearch_stack.empty()) return Environment::check();
    if (!config_.model_generation)
      throw error("optimizer: model generation must be enabled.");
    // The searches' own checks are hidden; the trace shows one check.
    const int r = untraced([this] { return do_check_optimize(); });
    trace([](ApiTracer& t) { t.trace_check(); });
    return r;
  } catch (const TerminationTest::terminated& e) {
    interrupted_ = true;
    status_ = -1;
    throw TerminationTest::terminated(e.get_msg());
  } catch (const std::bad_alloc&) {
    out_of_memory();
  } catch (const Exception& e) {
    throw Exception(e.get_msg(), true);
  }
}

// The solver is rebuilt before the searches are reset, so that they read
// the SAT engine they will run on.
int OptEnvironment::do_check_optimize() {
  if (optsearch_stack.empty())
    throw error("optimize: there are no objectives.");
  if (interrupted_) reset_after_interrupted();
  OptSearch::reset(optsearch_begin(), optsearch_end());
  const int priority = config_.optimization.priority;
  notify(&OptNotify::notify_check);
  optimizing = true;
  try {
    int r = -1;
    if (priority == 1)
      r = do_lex_optimize(optsearch_begin(), optsearch_end());
    else if (priority == 2)
      r = do_par_optimize(optsearch_begin(), optsearch_end());
    else if (priority == 0)
      r = do_box_optimize(optsearch_begin(), optsearch_end());
    optimizing = false;
    status_ = r;
    return r;
  } catch (const TerminationTest::terminated&) {
    interrupted_ = true;
    optimizing = false;
    throw;
  } catch (...) {
    optimizing = false;
    throw;
  }
}

int OptEnvironment::do_box_optimize(Engine::iterator begin,
                                    Engine::iterator end) {
  return box_engine->check(begin, end);
}

int OptEnvironment::do_lex_optimize(Engine::iterator begin,
                                    Engine::iterator end) {
  switch (config_.lex_engine) {
    case 0:
      return unilex_engine->check(begin, end);
    case 1:
      return itelex_engine->check(begin, end);
    default:
      return -1;
  }
}

int OptEnvironment::do_par_optimize(Engine::iterator begin,
                                    Engine::iterator end) {
  switch (config_.par_engine) {
    case 0:
      return pareto_gia_engine->check(begin, end);
    case 1:
      return pareto_lex_engine->check(begin, end);
    default:
      return -1;
  }
}

int OptEnvironment::do_pareto_lex_optimize(Engine::iterator begin,
                                           Engine::iterator end) {
  return itelex_engine->check_pareto(begin, end);
}

void OptEnvironment::set_pareto_model_handler(OptModelFoundHook* h) {
  if (config_.par_engine == 0) pareto_gia_engine->set_pareto_model_handler(h);
  if (config_.par_engine == 1) pareto_lex_engine->set_pareto_model_handler(h);
}

Engine* OptEnvironment::single_objective_engine_for(Engine::iterator it) {
  for (Engine* e : std::initializer_list<Engine*>{
           maxres_engine, lemlift_engine, obvbs_engine, obvwa_engine,
           ofpbs_engine, ofpbls_engine})
    if (e->should_handle(it)) return e;
  return nullptr;
}

int OptEnvironment::allsat(const AllSatModelFoundHook* hook,
                           const std::vector<const Term_*>& important) {
  try {
    expand_soft_formulas();
    if (optsearch_stack.empty()) return Environment::allsat(hook, important);
    const int r = untraced([&] { return do_allsat(hook, important); });
    trace([&](ApiTracer& t) { t.trace_check_allsat(important); });
    return r;
  } catch (const TerminationTest::terminated& e) {
    interrupted_ = true;
    status_ = -1;
    optimizing = false;
    throw TerminationTest::terminated(e.get_msg());
  } catch (const Exception& e) {
    optimizing = false;
    throw Exception(e.get_msg(), true);
  }
}

// Enumerates the models in which every objective takes its optimum: the
// optima are fixed by an assertion that stays.
int OptEnvironment::do_allsat(const AllSatModelFoundHook* hook,
                              const std::vector<const Term_*>& important) {
  const int priority = config_.optimization.priority;
  if ((priority == 0 || priority == 2) && optsearch_stack.size() > 1)
    throw error(
        "allsat: multiple objectives only supported in lexicographic "
        "optimization mode");
  if (do_check_optimize() != 1) return 0;
  optimizing = true;
  const Term_* f = term_manager_->get_true_term();
  for (auto it = optsearch_begin(); it != optsearch_end(); ++it) {
    OptSearch* s = *it;
    if (s->value_is_unbounded(OptSearch::optimum)) {
      optimizing = false;
      throw error("allsat: unbounded objectives not supported");
    }
    if (s->value_is_strict(OptSearch::optimum)) {
      optimizing = false;
      throw error("allsat: strict-valued objectives not supported");
    }
    f = term_manager_->make_and(f, s->make_equal(s->value_to_term(
                                       OptSearch::optimum, nullptr, nullptr)));
  }
  assert_formula(f);
  const int r = Environment::allsat(hook, important);
  optimizing = false;
  return r;
}

// ---- Models and reports ----

ModelStore* OptEnvironment::build_model_store(bool reset) {
  if (reset) reset_model();
  if (model_store_ == nullptr) {
    if (!config_.model_generation && !config_.bool_model_generation)
      throw error("model generation not enabled");
    new_model_store();
  }
  if (model_store_->get_state() == ModelStore::FRESH) compute_model();
  model_store_->retain();
  return model_store_;
}

void OptEnvironment::load_objective_model(int index) {
  // The engines load models of their own while they search.
  if (!optimizing)
    trace([index](ApiTracer& t) { t.trace_load_objective_model(index); });
  const int n = static_cast<int>(optsearch_stack.size());
  if (n == 0) throw error("load-objective-model: there is no objective.");
  load_objective_model(*(optsearch_begin() + ((index % n) + n) % n), false);
}

void OptEnvironment::load_objective_model(OptSearch* s, bool force) {
  if (!optimizing)
    trace([s](ApiTracer& t) { t.trace_load_objective_model(s); });
  if (!force && !s->search_was_sat())
    throw error("load-objective-model: objective has no solution.");
  reset_model();
  if (!s->search_was_sat()) return;
  ModelStore* m = s->get_model();
  if (m == nullptr) throw error("model generation not enabled");
  if (!m->debug_check()) throw error("invalid model");
  install_model(m);
}

void OptEnvironment::get_objectives(std::ostream& out) {
  out << "\n";
  std::ostringstream buf;
  buf << "(objectives\n";
  for (auto it = optsearch_begin(); it != optsearch_end(); ++it)
    buf << (*it)->to_str();
  buf << ")\n";
  out << buf.str();
  out.flush();
  trace([](ApiTracer& t) { t.trace_get_objectives(); });
}

}  // namespace drvk::opt
