// Term utilities of the C interface: existential quantification,
// simplification, substitution, garbage collection and term visits.

#include "engine/api/callbacks.h"
#include "engine/api/handles.h"
#include "engine/terms/termvisitor.h"

using namespace drvk::api;

namespace {

std::vector<const drvk::Term_*> list_of(const drvk_term* terms, size_t n) {
  std::vector<const drvk::Term_*> out;
  for (size_t i = 0; i < n; ++i) out.push_back(term(terms[i]));
  return out;
}

// Runs `work` with a clear mark vector: the record's when it is free, else
// one of its own; the record's is given back clear, also on failure.
template <class F>
auto with_marks(drvk_env env, F&& work) {
  EnvRecord* r = record(env);
  if (!r->scratch_free) {
    std::vector<bool> own;
    return work(own);
  }
  r->scratch_free = false;
  struct Release {
    EnvRecord* r;
    ~Release() { r->scratch_free = true; }
  } release{r};
  return work(r->scratch_marks);
}

}  // namespace

extern "C" {

drvk_term drvk_existentially_quantify(drvk_env env, drvk_term formula,
                                      drvk_term* constants, size_t n) {
  return make_with(env, [&](drvk::TermManager* m) {
    return m->existentially_quantify(term(formula), list_of(constants, n));
  });
}

drvk_term drvk_simplify(drvk_env env, drvk_term formula, drvk_term* protect,
                        size_t n) {
  return guarded(env, error_term, [&] {
    std::vector<const drvk::Term_*> keep;
    if (protect != nullptr) keep = list_of(protect, n);
    return wrap(
        environment(env)->simplify(term(formula), keep, protect != nullptr));
  });
}

drvk_term drvk_apply_substitution(drvk_env env, drvk_term t, size_t n,
                                  drvk_term* from, drvk_term* to) {
  return guarded(env, error_term, [&] {
    drvk::TermManager::TermMap map;
    for (size_t i = 0; i < n; ++i) map[term(from[i])] = term(to[i]);
    return wrap(with_marks(env, [&](std::vector<bool>& marks) {
      // The substitution clears the marks it set, except when it fails.
      try {
        return manager(env)->substitute(term(t), map, marks, true);
      } catch (...) {
        marks.assign(marks.size(), false);
        throw;
      }
    }));
  });
}

int drvk_gc_env(drvk_env env, drvk_term* keep, size_t n) {
  return guarded(env, -1, [&] {
    environment(env)->gc(list_of(keep, n), nullptr);
    return 0;
  });
}

int drvk_visit_term(drvk_env env, drvk_term t, drvk_visit_term_callback func,
                    void* user_data) {
  return guarded(env, -1, [&] {
    drvk::CTermVisitorCallback cb(env, func, user_data);
    return with_marks(env, [&](std::vector<bool>& marks) {
      drvk::TermVisitor<drvk::CTermVisitorCallback> visitor(&cb, true, &marks);
      visitor.visit(term(t), true);
      return 0;
    });
  });
}

}  // extern "C"
