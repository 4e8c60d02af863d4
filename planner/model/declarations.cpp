/*
 * Lets the declared model objects compare, hash and extend themselves by the same rules, holding
 * their types weakly and locking them only for the moment of use.
 */
#include "planner/model/declarations.h"

#include <functional>

#include "planner/model/errors.h"
#include "planner/model/hash_combine.h"
#include "planner/model/parameter.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

template <class T>
bool same_weak(const std::weak_ptr<T>& a, const std::weak_ptr<T>& b) {
  // Locking both first keeps the types alive during the comparison. Two expired pointers compare
  // equal even if they once held different types.
  auto ta = a.lock();
  auto tb = b.lock();
  if (!ta || !tb) return !ta && !tb;
  return ta == tb;
}

}  // namespace

bool same_weak_type(const std::weak_ptr<TypeBase>& a,
                    const std::weak_ptr<TypeBase>& b) {
  return same_weak(a, b);
}

bool same_weak_type(const std::weak_ptr<UserTypeImpl>& a,
                    const std::weak_ptr<UserTypeImpl>& b) {
  return same_weak(a, b);
}

// No separator divides path from parameters: path {a} without parameters hashes like an empty path
// with parameter a, so equality must tell them apart.
std::size_t hash_declaration(
    const std::string& name, const std::vector<std::string>& path,
    const std::vector<std::shared_ptr<ParameterImpl>>& params) {
  std::hash<std::string> string_hash;
  std::uint64_t h = string_hash(name);
  for (const auto& p : path) h = hash_combine(h, string_hash(p));
  for (const auto& p : params) h = hash_combine(h, string_hash(p->name()));
  return h;
}

void append_parameter(std::vector<std::shared_ptr<ParameterImpl>>& params,
                      std::shared_ptr<ParameterImpl> p, const char* owner) {
  // The scan ends before anything is appended, so a throw leaves `params` unchanged.
  for (const auto& q : params) {
    if (q->name() == p->name()) {
      RedefinitionError err;
      err << "Parameter '" << p->name() << "' already defined for this "
          << owner;
      throw err;
    }
  }
  params.push_back(std::move(p));
}

template <class T>
std::shared_ptr<T> lock_type(const std::weak_ptr<T>& t) {
  auto locked = t.lock();
  if (!locked) throw InternalError("Trying to lock an expired weak_ptr!");
  return locked;
}

// The template's body is visible only here, so use with a further type needs its own instantiation
// line.
template std::shared_ptr<TypeBase> lock_type(const std::weak_ptr<TypeBase>&);
template std::shared_ptr<UserTypeImpl> lock_type(
    const std::weak_ptr<UserTypeImpl>&);

}  // namespace vesko::model
