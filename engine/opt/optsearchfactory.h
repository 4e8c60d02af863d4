#pragma once

#include <string>
#include <vector>

#include "engine/opt/objective.h"

namespace drvk {
class Term_;
class Type;
class TermManager;
class OptModelFoundHook;
}  // namespace drvk

namespace drvk::opt {

class OptEnvironment;
class OptSearch;

// Turns an objective request into an objective record and its search, by
// the type of the term: integer and real terms get an arithmetic search,
// bit-vector terms a bit-vector search. Every objective declares a cost
// constant (named by the identifier, ".cost<n>" when it is empty), is tied
// to it by its constraint, and has its term and cost term protected from
// top-level propagation. The searches returned belong to the caller (one
// reference).
class OptSearchFactory {
 public:
  explicit OptSearchFactory(OptEnvironment* env);

  OptSearch* make_minimize(const Term_* term, const std::string& id,
                           bool is_signed);
  OptSearch* make_maximize(const Term_* term, const std::string& id,
                           bool is_signed);
  // Minimises the largest of `terms` (maximises the smallest) through a
  // fresh constant "minmax" ("maxmin") bounding them all.
  OptSearch* make_minmax(const std::vector<const Term_*>& terms,
                         const std::string& id, bool is_signed);
  OptSearch* make_maxmin(const std::vector<const Term_*>& terms,
                         const std::string& id, bool is_signed);

  // Whether `terms` can form one min-max objective: integer and real terms
  // mix, other types must agree. `widened` receives the common type (real
  // as soon as one term is real).
  bool have_compatible_type(const Type* t,
                            const std::vector<const Term_*>& terms,
                            const Type** widened = nullptr) const;
  const Term_* make_cost_var(const Type* t, const std::string& name);

  OptModelFoundHook* partial_model_handler = nullptr;  // not owned

 private:
  OptSearch* do_make_optsearch(Objective::Goal goal, const Term_* term,
                               const std::string& id, bool is_signed,
                               const Term_* constraint);
  OptSearch* do_make_la_optsearch(Objective::Goal goal, const Term_* term,
                                  const std::string& id,
                                  const Term_* constraint);
  OptSearch* do_make_bv_optsearch(Objective::Goal goal, const Term_* term,
                                  const std::string& id, bool is_signed,
                                  const Term_* constraint);
  OptSearch* do_make_fp_optsearch(Objective::Goal goal, const Term_* term,
                                  const std::string& id,
                                  const Term_* constraint);
  OptSearch* make_bound(bool minmax, const std::vector<const Term_*>& terms,
                        const std::string& id, bool is_signed);
  // The cost constant, the constraint and the cost term of `term`, with
  // the terms protected.
  struct Parts {
    const Term_* cost_term;
    const Term_* constraint;
  };
  Parts common_parts(const Term_* term, const std::string& id,
                     const Term_* constraint);

  OptEnvironment* env;
  TermManager* mgr;
  const Term_* true_term;
};

}  // namespace drvk::opt
