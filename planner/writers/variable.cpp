/*
 * Implements the out-of-line part of an LTL state variable: construction, a memberwise copy that
 * shares the type object, replacing the type, and printing the bare name.
 */
#include "planner/writers/variable.h"

#include <ostream>
#include <utility>

#include "planner/model/types.h"

namespace vesko::ltl {

Variable::Variable(std::string name, std::shared_ptr<model::TypeBase> type)
    : name_(std::move(name)), type_(std::move(type)) {}

Variable::Variable(const Variable& other) = default;

Variable::~Variable() = default;

void Variable::change_type(std::shared_ptr<model::TypeBase> type) {
  type_ = std::move(type);
}

std::ostream& operator<<(std::ostream& out, const Variable& v) {
  return out << v.name();
}

}  // namespace vesko::ltl
