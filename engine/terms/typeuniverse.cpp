// The type universe. Compound types are hash-consed on their component
// list (structural hash and equality), simple types are fresh objects told
// apart by identifier. The declared subtype relation is a forest kept as a
// map from a type to its direct supertype; queries follow the chain and lift
// to compound types position by position.

#include "engine/terms/typeuniverse.h"

#include <ostream>
#include <utility>

namespace drvk {

Type::Type(std::uint64_t id, std::string name,
           std::vector<const Type*> components)
    : id_(id), name_(std::move(name)), components_(std::move(components)) {}

const std::string& Type::get_name() const {
  if (!is_simple()) throw TypeUniverse::error("Not a simple type!");
  return name_;
}

const Type* Type::get_component(std::size_t i) const {
  if (is_simple()) {
    TypeUniverse::error err(to_str());
    err << " is a simple type";
    throw err;
  }
  if (i >= components_.size()) {
    TypeUniverse::error err(to_str());
    err << " has not enough components";
    throw err;
  }
  return components_[i];
}

std::uint64_t Type::hash() const {
  if (is_simple()) return id_;
  std::uint64_t h = 0;
  // Mixing the running h into each step makes the order of the components count. For identifiers 2
  // then 3, h goes 0, 2, 129; for 3 then 2 it goes 0, 3, 193.
  for (const Type* c : components_) h ^= c->hash() + (h << 6) + (h >> 2);
  return h;
}

std::string Type::to_str() const {
  if (is_simple()) {
    if (!name_.empty()) return name_;
    return "T(" + std::to_string(id_) + ")";
  }
  std::string s = "<";
  for (const Type* c : components_) {
    s += c->to_str();
    s += ", ";
  }
  s += ">";
  return s;
}

std::ostream& operator<<(std::ostream& os, const Type* t) {
  return os << t->to_str();
}

bool TypeUniverse::datatype_equal(const Type* a, const Type* b) {
  if (a == b) return true;
  if (a->is_simple() || b->is_simple()) {
    return a->is_simple() && b->is_simple() && a->get_id() == b->get_id();
  }
  const auto& ca = a->get_components();
  const auto& cb = b->get_components();
  if (ca.size() != cb.size()) return false;
  for (std::size_t i = 0; i < ca.size(); ++i) {
    if (!datatype_equal(ca[i], cb[i])) return false;
  }
  return true;
}

TypeUniverse::TypeUniverse() : application_type_(1, "->", {}) {}

TypeUniverse::~TypeUniverse() {
  std::vector<Type*> all(types_.begin(), types_.end());
  all.insert(all.end(), removed_.begin(), removed_.end());
  // A removed type has left types_, so no pointer is collected twice. The sets are emptied before
  // the first delete because types_ hashes and compares by reading the objects it points to.
  types_.clear();
  removed_.clear();
  for (Type* t : all) delete t;
}

const Type* TypeUniverse::make_type(const std::string& name) {
  Type* t = new Type(next_id_, name, {});
  try {
    types_.insert(t);
  } catch (...) {
    delete t;
    throw;
  }
  ++next_id_;
  return t;
}

const Type* TypeUniverse::make_type(
    const std::vector<const Type*>& components) {
  // A stack object serves as the probe, as lookup goes by structure. Returning the stored object
  // keeps one pointer per component list, so is_subtype can settle equal compound types by a == b.
  Type candidate(0, std::string(), components);
  if (!types_.empty()) {
    auto it = types_.find(&candidate);
    if (it != types_.end()) return *it;
  }
  Type* t = new Type(0, std::string(), components);
  try {
    types_.insert(t);
  } catch (...) {
    delete t;
    throw;
  }
  return t;
}

void TypeUniverse::set_subtype(const Type* super, const Type* sub) {
  if (super == &application_type_ || sub == &application_type_) {
    throw error(
        "the special application type can't occur in the subtype "
        "relation");
  }
  if (supertypes_.find(sub) != supertypes_.end()) {
    error err(sub->to_str());
    err << " is already a subtype of another type";
    throw err;
  }
  // is_subtype is reflexive, so this rejects super == sub as well as a cycle: with B already under
  // A, declaring A under B finds B under A and throws.
  if (is_subtype(super, sub)) {
    error err(super->to_str());
    err << " is a subtype of " << sub->to_str();
    throw err;
  }
  supertypes_[sub] = super;
}

bool TypeUniverse::is_subtype(const Type* a, const Type* b) const {
  if (a == b) return true;
  const Type* t = a;
  for (auto it = supertypes_.find(t); it != supertypes_.end();
       it = supertypes_.find(t)) {
    t = it->second;
    if (t == b) return true;
  }
  if (t->is_simple() || t->get_num_components() == 0 || b->is_simple() ||
      t->get_num_components() != b->get_num_components()) {
    return false;
  }
  for (std::size_t i = 0; i < t->get_num_components(); ++i) {
    if (!is_subtype(t->get_components()[i], b->get_components()[i])) {
      return false;
    }
  }
  return true;
}

// The object stays readable until gc deletes it. Entries that name t as the supertype also stay
// until then.
void TypeUniverse::remove_type(const Type* t) {
  Type* mt = const_cast<Type*>(t);
  removed_.insert(mt);
  types_.erase(mt);
  supertypes_.erase(t);
}

std::size_t TypeUniverse::gc(const hsh::HashSet<const Type*>& live) {
  // Starting at the application type's identifier keeps next_id_ at 2 or more. Identifiers above
  // the highest live one are handed out again: with 2 and 5 live and 7 dead, the next is 6.
  std::uint64_t max_id = 1;
  for (auto it = types_.begin(); it != types_.end();) {
    Type* t = *it;
    // Stepping on first keeps the iterator valid across the erase. Nothing is deleted inside the
    // loop, since hashing a compound type reads its components, which may be doomed too.
    ++it;
    if (live.find(t) != live.end()) {
      if (t->get_id() > max_id) max_id = t->get_id();
      continue;
    }
    types_.erase(t);
    supertypes_.erase(t);
    removed_.insert(t);
  }
  next_id_ = max_id + 1;
  if (!removed_.empty()) {
    // A chain walk must not reach a deleted type, so entries whose supertype is doomed go as well.
    for (auto it = supertypes_.begin(); it != supertypes_.end();) {
      const Type* sub = it->first;
      const Type* super = it->second;
      ++it;
      if (removed_.find(const_cast<Type*>(super)) != removed_.end()) {
        supertypes_.erase(sub);
      }
    }
  }
  std::vector<Type*> doomed(removed_.begin(), removed_.end());
  removed_.clear();
  for (Type* t : doomed) delete t;
  return doomed.size();
}

}  // namespace drvk
