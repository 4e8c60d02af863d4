#pragma once

#include "engine/config/configuration.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/unavailablesolver.h"

namespace drvk {

namespace arr {
// How the array solver asks the theory manager for values of other sorts.
class ModelComputer {
 public:
  virtual ~ModelComputer() = default;
  virtual void compute() = 0;
  virtual const Term_* operator()(const Term_* t) = 0;
  virtual void notify(const Term_* t) = 0;
  virtual std::int32_t get_hint(const Term_* t) = 0;
  virtual const Term_* get_base_array_value(const Type* array_type) = 0;
};
}  // namespace arr

// Arrays, not contained in this build: any array term in a told atom
// raises its error.
class ArrSolverInterface : public UnavailableSolver {
 public:
  ArrSolverInterface(Configuration::Theory::Arr* config, TermManager* mgr,
                     TheorySolver* euf)
      : UnavailableSolver(mgr, "arr", "the array solver"),
        config_(config),
        euf_(euf) {}

  bool is_euf_extension() const override { return true; }
  void set_model_computer(arr::ModelComputer* mc) { model_computer_ = mc; }

 protected:
  bool is_theory_term(const Term_* t) const override {
    if (mgr->get_tag(t->get_symbol()) == SymbolTag::ARRAY_READ) return true;
    const Type* ty = t->get_type();
    return ty->get_components().size() == 3 &&
           ty->get_components()[0] == mgr->get_array_base_type();
  }

 private:
  Configuration::Theory::Arr* config_;
  TheorySolver* euf_;
  arr::ModelComputer* model_computer_ = nullptr;
};

}  // namespace drvk
