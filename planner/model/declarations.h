#pragma once

// Helpers shared by the declared model objects (fluents, constants, actions,
// instances); not part of the model's interface.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vesko::model {

class ParameterImpl;
class TypeBase;
class UserTypeImpl;

// Identity of two weakly held types: both gone counts as equal, one gone as
// different.
bool same_weak_type(const std::weak_ptr<TypeBase>& a,
                    const std::weak_ptr<TypeBase>& b);
bool same_weak_type(const std::weak_ptr<UserTypeImpl>& a,
                    const std::weak_ptr<UserTypeImpl>& b);

// The hash of a name, its path and its parameter names, combined in order.
std::size_t hash_declaration(
    const std::string& name, const std::vector<std::string>& path,
    const std::vector<std::shared_ptr<ParameterImpl>>& params);

// Appends `p` unless a parameter of its name exists; then throws
// RedefinitionError "Parameter '<n>' already defined for this <owner>".
void append_parameter(std::vector<std::shared_ptr<ParameterImpl>>& params,
                      std::shared_ptr<ParameterImpl> p, const char* owner);

// Locks a weakly held type; throws InternalError "Trying to lock an expired
// weak_ptr!" when it is gone.
template <class T>
std::shared_ptr<T> lock_type(const std::weak_ptr<T>& t);

}  // namespace vesko::model
