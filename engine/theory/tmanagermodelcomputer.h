#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/terms/hashmap.h"
#include "engine/theory/arr/arrmodelcomputer.h"

namespace drvk {

class TheoryManager;
class TheorySolver;

// The theory manager's side of array models: values and hints of indices
// and elements from the solvers that own their types, interface terms for
// the terms the array solver introduces, and default arrays.
class TManagerModelComputer : public arr::ModelComputer {
 public:
  TManagerModelComputer(TheoryManager* tm, std::size_t arr_index)
      : tm(tm), arr_index(arr_index) {}

  bool compute() override;
  const Term_* operator()(const Term_* t) override;
  void notify(const Term_* t) override;
  std::int32_t get_hint(const Term_* t) override;
  const Term_* get_base_array_value(const Type* array_type) override;

  // A model is due: the next compute() builds it.
  void set_model_pending() { model_pending = true; }
  // Whether the solver finds a constant of t's type alien.
  bool is_alien_type(TheorySolver* s, const Term_* t);

 private:
  // The first enabled solver, other than EUF extensions, that takes
  // constants of t's type; null when there is none.
  TheorySolver* owner_of_type(const Term_* t);

  TheoryManager* tm;
  bool model_pending = false;
  std::size_t arr_index;
  hsh::HashMap<const Type*, const Term_*> type_witness;
};

}  // namespace drvk
