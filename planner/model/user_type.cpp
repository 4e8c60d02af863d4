/*
 * Keeps a user type's base relation and members up to date while names are being resolved, and
 * searches base relations for cycles. Bases can begin as placeholders and are swapped in the set
 * for the types they name; members go by name into the inherited scope, where a resolved object
 * takes the place of the old one. The cycle search gets the bases of a type through a callback, so
 * the same search serves relations that are already stored and a base that is only proposed.
 */
#include "planner/model/user_type.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/fluent.h"
#include "planner/model/model_factory.h"

namespace vesko::model {

UserTypeImpl::UserTypeImpl(Environment& env, const std::string& name,
                           bool placeholder)
    : EnvObject(env),
      TypeScope(env),
      TypeBase(placeholder ? UNRESOLVED : USER_DEFINED),
      factory_(env.model_factory()->get_shared_ptr()),
      name_(name) {}

UserTypeImpl::~UserTypeImpl() {
  // Only a type marked by `set_shared` withdraws itself, so an unregistered type of the same name
  // leaves the factory alone. The weak pointer gives null once the factory is gone, and then there
  // is nothing to withdraw from.
  if (!shared_) return;
  if (auto factory = factory_.lock()) factory->remove_user_type(this);
}

void UserTypeImpl::add_base_type(std::shared_ptr<TypeBase> t) {
  base_types_.insert(std::move(t));
}

void UserTypeImpl::resolve_base_type(std::shared_ptr<TypeBase> old_type,
                                     std::shared_ptr<TypeBase> new_type) {
  // The insertion depends on the erasure, so a type that is not a base adds nothing. If `new_type`
  // is already a base, the set keeps one entry and the type ends up with one base fewer.
  if (base_types_.erase(old_type) != 0) base_types_.insert(std::move(new_type));
}

bool UserTypeImpl::is_derived_from(const std::shared_ptr<TypeBase>& t,
                                   bool transitive) const {
  for (const auto& base : base_types_)
    if (base->is_equal(t)) return true;
  if (!transitive) return false;
  // Depth-first over the base relation from the direct bases, whose own
  // bases are the next to look at. The visited types keep a cyclic
  // declaration (A < B, B < A) from looping: a short list while the walk is
  // small, as type hierarchies mostly are, a hash set beyond.
  std::vector<const UserTypeImpl*> pending;
  std::array<const UserTypeImpl*, 16> seen{this};
  std::size_t seen_count = 1;
  std::unordered_set<const UserTypeImpl*> seen_set;
  // True the first time a type is met. An empty `seen_set` means that the array is still in use:
  // it starts with `this` and takes 15 more types, then the 17th distinct type moves all 16 into
  // the set together with itself, and from there on the set alone decides.
  auto first_visit = [&](const UserTypeImpl* u) {
    if (!seen_set.empty()) return seen_set.insert(u).second;
    if (std::find(seen.begin(), seen.begin() + seen_count, u) !=
        seen.begin() + seen_count)
      return false;
    if (seen_count < seen.size()) {
      seen[seen_count++] = u;
    } else {
      seen_set.insert(seen.begin(), seen.end());
      seen_set.insert(u);
    }
    return true;
  };
  auto push_bases = [&](const UserTypeImpl* u) {
    for (const auto& base : u->base_types_) {
      // Bases that are not user types have no bases to walk, so they are not pushed; the
      // comparison with `t` still covers them.
      auto user = dynamic_cast<const UserTypeImpl*>(base.get());
      if (user != nullptr && first_visit(user)) pending.push_back(user);
    }
  };
  push_bases(this);
  while (!pending.empty()) {
    const UserTypeImpl* u = pending.back();
    pending.pop_back();
    for (const auto& base : u->base_types_)
      if (base->is_equal(t)) return true;
    push_bases(u);
  }
  return false;
}

void UserTypeImpl::resolve_action(std::shared_ptr<ActionImpl> a) {
  put_action(std::move(a));
}

void UserTypeImpl::resolve_user_type(std::shared_ptr<UserTypeImpl> t) {
  put_user_type(std::move(t));
}

void UserTypeImpl::resolve_fluent(std::shared_ptr<FluentImpl> f) {
  put_fluent(std::move(f));
}

void UserTypeImpl::resolve_constant(std::shared_ptr<ConstantImpl> c) {
  put_constant(std::move(c));
}

bool UserTypeImpl::has_forall() const {
  for (const auto& [name, a] : actions())
    if (a->has_forall()) return true;
  // Recurses through the nested types, so an action at any depth counts.
  for (const auto& [name, t] : user_types())
    if (t->has_forall()) return true;
  return false;
}

bool UserTypeImpl::has_continuous_change() const {
  for (const auto& [name, a] : actions())
    if (a->has_continuous_change()) return true;
  for (const auto& [name, t] : user_types())
    if (t->has_continuous_change()) return true;
  return false;
}

UnresolvedType::UnresolvedType(Environment& env, const std::string& name)
    : EnvObject(env),
      UserTypeImpl(env, name, true),
      reference_("unresolved<" + name + ">") {}

UnresolvedType::~UnresolvedType() = default;

std::size_t UserTypeHash::operator()(const UserTypeImpl* t) const {
  // Hashes the name because UserTypeEquality compares names: two objects of one name must land in
  // the same bucket.
  return std::hash<std::string>()(t->name());
}

std::vector<const TypeBase*> find_type_cycle(
    const std::vector<const TypeBase*>& roots, const BaseTypesOf& bases_of) {
  // Depth-first with an explicit stack: a type on the current path that is
  // met again closes a cycle; finished types are not entered twice.
  enum class Mark { on_path, done };
  std::unordered_map<const TypeBase*, Mark> marks;
  struct Frame {
    const TypeBase* type;
    std::vector<const TypeBase*> bases;
    std::size_t next = 0;
  };
  std::vector<Frame> path;
  auto enter = [&](const TypeBase* t) {
    marks[t] = Mark::on_path;
    path.push_back(Frame{t, {}});
    bases_of(t, path.back().bases);
  };
  for (const TypeBase* root : roots) {
    // The path is empty between roots, so a root that is already marked was finished under an
    // earlier one.
    if (marks.count(root) != 0) continue;
    enter(root);
    while (!path.empty()) {
      Frame& top = path.back();
      if (top.next == top.bases.size()) {
        marks[top.type] = Mark::done;
        path.pop_back();
        continue;
      }
      // The base is copied out and the index advanced before `enter` runs, because pushing a frame
      // can move the vector and leave `top` dangling.
      const TypeBase* base = top.bases[top.next++];
      auto it = marks.find(base);
      if (it == marks.end()) {
        enter(base);
      } else if (it->second == Mark::on_path) {
        std::vector<const TypeBase*> cycle;
        auto start =
            std::find_if(path.begin(), path.end(),
                         [&](const Frame& f) { return f.type == base; });
        // Only the part of the path from `base` on belongs to the cycle. With the path A, B, C and
        // C listing B as a base, the result is B, C, B, without A.
        for (auto f = start; f != path.end(); ++f) cycle.push_back(f->type);
        cycle.push_back(base);
        return cycle;
      }
    }
  }
  return {};
}

void declared_base_types(const TypeBase* t, std::vector<const TypeBase*>& out) {
  auto user = dynamic_cast<const UserTypeImpl*>(t);
  if (user == nullptr) return;
  for (const auto& base : user->base_types()) out.push_back(base.get());
}

std::string describe_type_cycle(const std::vector<const TypeBase*>& cycle) {
  std::string text;
  for (const TypeBase* t : cycle) {
    if (!text.empty()) text += " < ";
    auto user = dynamic_cast<const UserTypeImpl*>(t);
    text += user != nullptr ? user->name() : t->reference_name();
  }
  return text;
}

void check_new_base_type(const UserTypeImpl& type, const TypeBase& base) {
  const TypeBase* self = &type;
  auto cycle = find_type_cycle(
      {self}, [&](const TypeBase* t, std::vector<const TypeBase*>& out) {
        declared_base_types(t, out);
        // Adds the proposed base to the stored ones for the search only; `type` itself is not
        // changed. If B already has the base A, proposing B for A walks A, B, A and reports "A < B
        // < A"; proposing A for itself reports "A < A".
        if (t == self) out.push_back(&base);
      });
  if (cycle.empty()) return;
  InvalidParameterError err("Found a cycle in the type hierarchy: ");
  err << describe_type_cycle(cycle);
  throw err;
}

}  // namespace vesko::model
