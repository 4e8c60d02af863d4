#pragma once

#include <iosfwd>
#include <memory>

#include "planner/model/problem_instance.h"

namespace vesko::model {

class ActionImpl;
class ConstantImpl;
class ExpressionScope;
class FluentImpl;
class TypeBase;
class TypeScope;
class UserTypeImpl;

// Writers of the model as ANML text. They only read the model; errors of its
// accessors (an expired type) reach the caller, with what was written so far
// left in the stream.

// The whole problem: declarations, instances, constant values, expressions.
std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<ProblemInstanceImpl>& p);
// The constants, fluents, user types and actions of a scope, in name order.
std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<TypeScope>& scope);
// "type N < B with {...};" and the values of its member constants.
std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<UserTypeImpl>& t);
std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<ActionImpl>& a);
// The name and, when it has parameters, the parameter list.
std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<FluentImpl>& f);
std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<ConstantImpl>& c);
// One expression per line, each ended by ";".
std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<ExpressionScope>& scope);
// The type's reference name.
std::ostream& operator<<(std::ostream& out, std::shared_ptr<TypeBase> t);
std::ostream& operator<<(std::ostream& out, MetricKind kind);

}  // namespace vesko::model
