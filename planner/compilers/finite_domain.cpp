/*
 * Lists the values of a type as expression nodes by testing its kind in turn, so that callers can
 * enumerate the values of a finite parameter.
 */
#include "planner/compilers/finite_domain.h"

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/instance.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"

namespace vesko::model {

std::vector<Node*> domain_values(Environment& env,
                                 const ProblemInstanceImpl& problem,
                                 const std::shared_ptr<TypeBase>& type) {
  ExpressionFactory& f = env.expression_factory();
  std::vector<Node*> values;
  if (type->is_boolean()) {
    values = {f.make_boolean_constant(true), f.make_boolean_constant(false)};
  } else if (type->is_integer() && type->is_finite_domain()) {
    const auto& t = static_cast<const IntegerTypeBase&>(*type);
    // Both bounds are included: 2 to 4 gives three nodes, and equal bounds give one.
    for (integer v = t.lower_bound(); v <= t.upper_bound(); ++v)
      values.push_back(f.make_integer_constant(v));
  } else if (type->is_rational() && type->is_finite_domain()) {
    const auto& t = static_cast<const RationalTypeBase&>(*type);
    values.push_back(f.make_rational_constant(t.lower_bound()));
  } else if (type->is_user_defined()) {
    // A type without instances gives an empty list rather than an error, which makes a product
    // over several domains empty as well.
    for (const auto& [name, instance] : problem.instances(type))
      values.push_back(f.make_instance_reference(instance));
  } else {
    throw InternalError("Found an undefined finite-domain type");
  }
  return values;
}

}  // namespace vesko::model
