#pragma once

// Adaptors of the engine's call-back interfaces over the caller's C
// functions; each lives on the stack of the C call that uses it.

#include <vector>

#include "engine/api/dravik"
#include "engine/dpll/dpllsolver.h"
#include "engine/env/environment.h"
#include "engine/proofs/unsatcore.h"

namespace drvk {

// Hands each model of a diversified search to the caller as an iterator
// that is valid during the call only.
class CModelFoundHook : public Environment::ModelFoundHook {
 public:
  CModelFoundHook(drvk_model_callback func, void* user_data)
      : func_(func), user_data_(user_data) {}
  bool operator()(ModelStore::ModelIterator begin,
                  ModelStore::ModelIterator end) override;

 private:
  drvk_model_callback func_;
  void* user_data_;
};

// Hands each all-SAT model to the caller as an array of literal terms,
// reused for the next model.
class CAllSatModelFoundHook : public AllSatModelFoundHook {
 public:
  CAllSatModelFoundHook(drvk_env env, drvk_all_sat_model_callback func,
                        void* user_data)
      : env_(env), func_(func), user_data_(user_data) {}
  bool operator()(const std::vector<TheoryLit>& model) const override;

 private:
  drvk_env env_;
  drvk_all_sat_model_callback func_;
  void* user_data_;
  mutable std::vector<drvk_term> scratch_;
};

// Lets the caller choose an unsat core of the clauses: it receives them
// 0-terminated one after the other, and a list to cut to the core.
class CBooleanUnsatCoreExtractor : public BooleanUnsatCoreExtractor {
 public:
  CBooleanUnsatCoreExtractor(drvk_unsat_core_extractor func, void* user_data)
      : func_(func), user_data_(user_data) {}
  bool operator()(const std::vector<std::vector<int>>& clauses,
                  const std::vector<int>& groups,
                  std::vector<int>& core) override;

 private:
  drvk_unsat_core_extractor func_;
  void* user_data_;
};

// The caller's visit function as a term visitor call-back.
class CTermVisitorCallback {
 public:
  CTermVisitorCallback(drvk_env env, drvk_visit_term_callback func,
                       void* user_data)
      : env_(env), func_(func), user_data_(user_data) {}
  int visit(const Term_* t, bool pre);

 private:
  drvk_env env_;
  drvk_visit_term_callback func_;
  void* user_data_;
};

}  // namespace drvk
