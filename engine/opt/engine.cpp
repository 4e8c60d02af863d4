#include "engine/opt/engine.h"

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
  if (store != nullptr) store->retain();
  reset();
  store_ = store;
}

void SavedModel::restore(OptEnvironment* env) { env->install_model(store_); }

}  // namespace drvk::opt
