#pragma once

#include <memory>
#include <string>

namespace vesko {
class Environment;
namespace model {
class UserTypeImpl;
}

// The user type of one declaration: a new, empty type at every call. The
// model factory's make_user_type returns the live type of the name instead,
// which would merge a nested type with an outer type of its name, and the
// types of two problems parsed from one text in one environment.
std::shared_ptr<model::UserTypeImpl> make_declared_type(
    Environment& env, const std::string& name);

}  // namespace vesko
