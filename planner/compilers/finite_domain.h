#pragma once

#include <memory>
#include <vector>

namespace vesko {
class Environment;
class Node;
}  // namespace vesko

namespace vesko::model {

class ProblemInstanceImpl;
class TypeBase;

// The values of a finite type, in domain order: true then false; the
// integers of a bounded integer type upwards; the one value of a rational
// type whose bounds are equal; the instances of `problem` whose type is the
// user type or one of its subtypes (transitively), in name order. Any other
// type raises InternalError "Found an undefined finite-domain type".
std::vector<Node*> domain_values(Environment& env,
                                 const ProblemInstanceImpl& problem,
                                 const std::shared_ptr<TypeBase>& type);

}  // namespace vesko::model
