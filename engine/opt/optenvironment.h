#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/env/environment.h"
#include "engine/opt/engine.h"
#include "engine/opt/optsearchfactory.h"
#include "engine/opt/optsearchstack.h"

namespace drvk::dpll {
class MaxSatInterface;
}

namespace drvk::opt {

class BoxEngine;
class LemLiftEngine;
class UniLexEngine;
class IteLexEngine;
class PBManager;
class ParetoEngine;

// The solver environment with objectives. Asserted objectives live on an
// objective stack that follows the caller's objective backtrack points; a
// check with objectives runs the engine that "opt.priority" names (box,
// lex or par) and leaves each search with its result, value and model.
// Objectives, their protected terms and their searches survive the solver
// rebuilds after an interruption and of gc; only a reset of the assertions
// drops them.
//
// Searches returned by make_* carry one reference owned by the caller,
// released with destroy_optsearch (never with delete); the objective stack
// takes its own reference when a search is asserted.
class OptEnvironment : public Environment {
 public:
  // The environment works on its own copy of `config`.
  explicit OptEnvironment(const Configuration* config);
  OptEnvironment(const Configuration* config, TermManager* mgr);
  ~OptEnvironment() override;

  void assert_formula(const Term_* f) override;
  int check() override;
  int allsat(const AllSatModelFoundHook* hook,
             const std::vector<const Term_*>& important) override;
  void init() override;
  void do_reset() override;
  void reset_after_interrupted() override;
  void gc(const std::vector<const Term_*>& keep, gc_hook* hook) override;
  ApiTracer* make_api_tracer(int mode, std::ostream& out) override;

  virtual OptSearch* make_minimize(const Term_* t, const std::string& id,
                                   bool is_signed);
  virtual OptSearch* make_maximize(const Term_* t, const std::string& id,
                                   bool is_signed);
  virtual OptSearch* make_minmax(const std::vector<const Term_*>& terms,
                                 const std::string& id, bool is_signed);
  virtual OptSearch* make_maxmin(const std::vector<const Term_*>& terms,
                                 const std::string& id, bool is_signed);
  // Puts the search on the objective stack and asserts its constraint.
  virtual void assert_optsearch(OptSearch* s);
  // Drops the caller's reference.
  virtual void destroy_optsearch(OptSearch* s);
  virtual int assert_soft_formula(const Term_* f, const Term_* weight,
                                  const std::string& id);
  // "\n(objectives\n", one line per objective, ")\n".
  virtual void get_objectives(std::ostream& out);
  // The model of the objective at `index` (negative counts from the end).
  virtual void load_objective_model(int index);
  virtual void load_objective_model(OptSearch* s, bool force);
  virtual OptSearchStack::iterator optsearch_begin() {
    return optsearch_stack.begin();
  }
  virtual OptSearchStack::iterator optsearch_end() {
    return optsearch_stack.end();
  }
  virtual void push_obj_backtrack_point();
  virtual void pop_obj_backtrack_point();
  virtual void set_partial_model_handler(OptModelFoundHook* h);
  // The external MaxSAT engine of "opt.maxsmt_engine" ext (not owned; null
  // for none). Accepted only while the assertion stack is empty: resets
  // the environment.
  virtual void set_maxsat_interface(dpll::MaxSatInterface* m);
  // Hands the handler (may be null) to the Pareto engine that
  // "opt.par.engine" selects now.
  virtual void set_pareto_model_handler(OptModelFoundHook* h);
  virtual bool is_optimizing() const { return optimizing; }
  // Sets the optimising mark, which hides assertions, pushes and pops from
  // the listeners; answers the mark's previous value.
  bool set_optimizing(bool on) {
    const bool was = optimizing;
    optimizing = on;
    return was;
  }
  PBManager* get_pb_manager() const { return pb_manager; }
  virtual int do_allsat(const AllSatModelFoundHook* hook,
                        const std::vector<const Term_*>& important);
  // The current model store, built and computed when there is none, with
  // one reference for the caller; rebuilt first when `reset`.
  virtual ModelStore* build_model_store(bool reset);

  int do_check_optimize();
  int do_box_optimize(Engine::iterator begin, Engine::iterator end);
  int do_lex_optimize(Engine::iterator begin, Engine::iterator end);
  int do_par_optimize(Engine::iterator begin, Engine::iterator end);
  int do_pareto_lex_optimize(Engine::iterator begin, Engine::iterator end);
  // The single-objective engine that claims the search at `it`, or null.
  Engine* single_objective_engine_for(Engine::iterator it);

  // Keeps `t` from being eliminated by top-level propagation, now and
  // after every rebuild of the solver.
  void protect_term(const Term_* t);
  // Whether top-level propagation has already replaced `t` in the
  // formulas it processed.
  bool is_substituted(const Term_* t) const;
  // Makes `store` (may be null) the environment's model, with a reference
  // of its own.
  void install_model(ModelStore* store);
  void set_interrupted() { interrupted_ = true; }
  std::size_t num_objectives() const { return optsearch_stack.size(); }
  // Counts changes of the objective list, for the C iterators.
  std::uint64_t get_objectives_version() const { return objectives_version; }

 private:
  void construct();
  void expand_soft_formulas();
  template <class F>
  auto untraced(F&& work) -> decltype(work());
  void notify(void (OptNotify::*event)());

  OptSearchStack optsearch_stack;
  OptSearchFactory optsearch_factory;
  bool optimizing = false;
  bool reset_objectives = true;
  BoxEngine* box_engine = nullptr;
  UniLexEngine* unilex_engine = nullptr;
  IteLexEngine* itelex_engine = nullptr;
  ParetoEngine* pareto_gia_engine = nullptr;
  ParetoEngine* pareto_lex_engine = nullptr;
  Engine* maxres_engine = nullptr;
  LemLiftEngine* lemlift_engine = nullptr;
  Engine* obvbs_engine = nullptr;
  Engine* obvwa_engine = nullptr;
  Engine* ofpbs_engine = nullptr;
  Engine* ofpbls_engine = nullptr;
  PBManager* pb_manager = nullptr;
  std::vector<OptNotify*> listeners;
  std::vector<const Term_*> protected_terms;
  std::uint64_t objectives_version = 0;
};

}  // namespace drvk::opt
