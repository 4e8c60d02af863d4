// Models and model iterators of the C interface. A model handle holds one
// reference to its store; an iterator holds none.

#include "engine/api/handles.h"

using namespace drvk::api;
using drvk::ModelStore;

namespace {

// A new iterator record; the first pair is read at once so that a value
// that cannot be computed fails here.
drvk_model_iterator new_iterator(ModelStore::ModelIterator begin,
                                 ModelStore::ModelIterator end) {
  auto* r = new ModelIteratorRecord{begin, end};
  try {
    if (!(r->current == r->end)) *r->current;
  } catch (...) {
    delete r;
    throw;
  }
  return drvk_model_iterator{r};
}

}  // namespace

extern "C" {

drvk_term drvk_get_model_value(drvk_env env, drvk_term t) {
  return guarded(env, error_term, [&] {
    return wrap(environment(env)->get_model_value(term(t)));
  });
}

drvk_model_iterator drvk_create_model_iterator(drvk_env env) {
  return guarded(env, error_model_iterator, [&] {
    drvk::Environment* e = environment(env);
    ModelStore::ModelIterator begin = e->model_begin();
    return new_iterator(begin, e->model_end());
  });
}

int drvk_model_iterator_has_next(drvk_model_iterator i) {
  if (i.repr == nullptr) return 0;
  return record(i)->current == record(i)->end ? 0 : 1;
}

int drvk_model_iterator_next(drvk_model_iterator i, drvk_term* t,
                             drvk_term* value) {
  return quietly(-1, [&] {
    ModelIteratorRecord* r = record(i);
    if (r == nullptr || r->current == r->end) return -1;
    *t = wrap((*r->current).first);
    *value = wrap((*r->current).second);
    ++r->current;
    return 0;
  });
}

void drvk_destroy_model_iterator(drvk_model_iterator i) { delete record(i); }

drvk_model drvk_get_model(drvk_env env) {
  return guarded(env, error_model, [&] {
    drvk::Environment* e = environment(env);
    ModelStore* s = e->get_model_store();
    if (s == nullptr) throw drvk::Exception("no model available", true);
    if (s->get_state() == ModelStore::FRESH) e->compute_model();
    s->retain();
    return drvk_model{s};
  });
}

void drvk_destroy_model(drvk_model m) {
  if (m.repr != nullptr) store(m)->release();
}

drvk_term drvk_model_eval(drvk_model m, drvk_term t) {
  return quietly(error_term,
                 [&] { return wrap(store(m)->get_value(term(t))); });
}

drvk_model_iterator drvk_model_create_iterator(drvk_model m) {
  return quietly(error_model_iterator, [&] {
    ModelStore::ModelIterator begin = store(m)->begin();
    return new_iterator(begin, store(m)->end());
  });
}

}  // extern "C"
