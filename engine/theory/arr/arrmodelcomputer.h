#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/termmanager.h"

namespace drvk {
namespace euf {
class Solver;
}

namespace arr {

// How the array solver reaches the values that other theories give to
// indices and elements.
class ModelComputer {
 public:
  virtual ~ModelComputer() = default;
  // Builds the other solvers' models when one is due; true when it did.
  virtual bool compute() = 0;
  // The value of a non-array term, or null (or t itself) when unknown.
  virtual const Term_* operator()(const Term_* t) = 0;
  // The value of t will be asked for.
  virtual void notify(const Term_* t) = 0;
  // For an array read, the first integer hint of a theory solver; else -1.
  virtual std::int32_t get_hint(const Term_* t) = 0;
  // A constant array of that type over a default element value.
  virtual const Term_* get_base_array_value(const Type* array_type) = 0;
};

// Whether that many writes leave an index of the array type's index sort
// unwritten: always over an infinite sort. A floating-point sort has its bit
// patterns as values, the NaNs as one.
bool leaves_an_index_unwritten(const TermManager& mgr, const Type* array_type,
                               long writes);

// Every value of a finite index sort small enough to read at each (bit
// vectors and floating-point formats of up to 12 bits, the rounding modes),
// else nothing.
std::vector<const Term_*> every_index_value(TermManager& mgr, const Type* index);

// Whether equal arrays over write chains ending in constant arrays must have
// equal default elements: true when the index sort is infinite or has more
// values than the chains write, so that some index is left to both defaults.
// Over a finite sort the writes can cover every index, so
// store(store(const 0, #b0, 5), #b1, 5) may equal const 5. Null chains are
// passed over.
bool defaults_must_agree(const TermManager& mgr,
                         std::initializer_list<const Term_*> chains);

// A write agrees with its array off its index, so defaults pass along write
// links both ways. From each constant array of `consts`, a breadth-first
// search over the classes linked by `writes` (under `rep`) stops at the first
// class holding a constant array of a default that `differ` tells apart;
// `found` gets the two and the equalities that enter and leave each class of
// the path, (enter, other constant) first, one more than the path's writes.
// It answers false to stop the search.
using TermPairs = std::vector<std::pair<const Term_*, const Term_*>>;
void default_paths(
    const std::vector<const Term_*>& writes,
    const std::vector<const Term_*>& consts,
    const std::function<const Term_*(const Term_*)>& rep,
    const std::function<bool(const Term_*, const Term_*)>& differ,
    const std::function<bool(const Term_*, const Term_*, const TermPairs&)>&
        found);

// Array values of a model: each congruence class of arrays gets its base
// (a constant array) with one write per distinct index value that the
// reads reaching the class have in the model.
class ModelBuilder {
 public:
  ModelBuilder(TermManager* mgr, ModelComputer* mc, euf::Solver* euf)
      : mgr(mgr), model_computer(mc), euf(euf) {}

  void add_read(const Term_* read, const Term_* array) {
    reads[array].push_back(read);
  }
  void build_model();
  // The value of array term t, or null.
  const Term_* get_value(const Term_* t);
  // The value of a term of a sort that no theory gives values to (an
  // uninterpreted sort): one "@"-named constant per congruence class, so
  // that array values never mention the arrays they stand for. Null for
  // the other sorts.
  const Term_* get_abstract_value(const Term_* t);

  // The first constant array found in the terms, directly or at the bottom
  // of a write chain; null when there is none.
  const Term_* get_base_value(const std::vector<const Term_*>& terms) const;

 private:
  bool is_array(const Term_* t) const;
  static bool is_abstract(const Term_* t);
  void share_bases();
  bool has_theory_values(const Type* ty) const;
  // The model value of an index or element.
  const Term_* element_value(const Term_* t);

  TermManager* mgr;
  ModelComputer* model_computer;
  euf::Solver* euf;
  hsh::HashMap<const Term_*, std::uint64_t> class_index;
  std::vector<std::vector<const Term_*>> classes;
  std::vector<const Term_*> class_bases;
  hsh::HashMap<const Term_*, std::vector<const Term_*>> reads;
  hsh::HashMap<const Term_*, const Term_*> abstract_values;
};

// Bottom-up model evaluation of a term for the term walk: values of
// non-array terms come from the model computer, other terms are rebuilt
// over the values of their arguments.
class ModelEvaluator {
 public:
  ModelEvaluator(TermManager* mgr,
                 hsh::HashMap<const Term_*, const Term_*>& cache,
                 ModelComputer* mc)
      : mgr(mgr), cache(cache), model_computer(mc) {}
  int visit(const Term_* t, bool pre);

 private:
  TermManager* mgr;
  hsh::HashMap<const Term_*, const Term_*>& cache;
  ModelComputer* model_computer;
  std::vector<const Term_*> args;
};

}  // namespace arr
}  // namespace drvk
