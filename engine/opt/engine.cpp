/*
 * Guards what an optimisation engine leaves behind: one kept model and the environment's backtrack
 * depth. A kept model is a counted reference, released when it is replaced or reset. A search runs
 * one level above its entry depth, which both error paths restore.
 */
#include "engine/opt/engine.h"

#include "engine/dpll/terminationtest.h"
#include "engine/env/modelstore.h"
#include "engine/opt/optenvironment.h"

namespace drvk::opt {

Engine::Engine(OptEnvironment* e) : env(e), mgr(e->get_term_manager()) {}

void Engine::reset() { mgr = env->get_term_manager(); }

void SavedModel::reset() {
  if (store_ != nullptr) store_->release();
  store_ = nullptr;
}

void SavedModel::save(ModelStore* store) {
  // Retaining first keeps a store alive when it is saved over itself.
  if (store != nullptr) store->retain();
  reset();
  store_ = store;
}

void SavedModel::restore(OptEnvironment* env) { env->install_model(store_); }

int run_in_backtrack_point(OptEnvironment* env,
                           const std::function<void(bool)>& undo,
                           const std::function<int()>& search) {
  const std::size_t n = env->num_backtrack_points();
  auto pop_back = [&] {
    while (env->num_backtrack_points() > n) env->pop_backtrack_point();
  };
  try {
    env->push_backtrack_point();
    const int r = search();
    env->pop_backtrack_point();
    return r;
  } catch (const TerminationTest::terminated& e) {
    // Undo runs before the popping, while the search's open backtrack points still stand.
    undo(true);
    env->set_interrupted();
    pop_back();
    throw TerminationTest::terminated(e.get_msg());
  } catch (const Exception& e) {
    undo(false);
    pop_back();
    throw Exception(e.get_msg(), true);
  }
}

}  // namespace drvk::opt
