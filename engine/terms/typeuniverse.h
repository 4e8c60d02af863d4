#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/utils/exception.h"

namespace drvk {

// A type of the SMT engine. A simple type has a non-zero identifier and a
// name; a compound type has identifier 0, no name and an ordered list of
// components. Types never change; the type universe owns and deletes them.
class Type {
 public:
  Type(std::uint64_t id, std::string name, std::vector<const Type*> components);

  std::uint64_t get_id() const { return id_; }
  bool is_simple() const { return id_ != 0; }

  // The name of a simple type; throws TypeUniverse::error for a compound one.
  const std::string& get_name() const;

  // Component `i` of a compound type; throws TypeUniverse::error for a simple
  // type or an index past the last component.
  const Type* get_component(std::size_t i) const;
  std::size_t get_num_components() const { return components_.size(); }
  const std::vector<const Type*>& get_components() const { return components_; }

  // Simple: the identifier. Compound: h = h ^ (hash(c) + (h << 6) + (h >> 2))
  // over the components, from 0.
  std::uint64_t hash() const;

  // The name; "T(id)" for an unnamed simple type; "<c1, c2, >" for a
  // compound type.
  std::string to_str() const;

 private:
  std::uint64_t id_;
  std::string name_;
  std::vector<const Type*> components_;
};

std::ostream& operator<<(std::ostream& os, const Type* t);

// Owner of every type of one term manager. Simple types are made fresh on
// every request; compound types are hash-consed by component list. Keeps
// the declared subtype relation (a forest) and the application type that
// heads every function type.
class TypeUniverse {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  // Structural equality of types: same identifier for simple types, equal
  // components position by position for compound ones.
  static bool datatype_equal(const Type* a, const Type* b);

  struct Type_hash {
    std::size_t operator()(const Type* t) const { return t->hash(); }
  };
  struct Type_eq {
    bool operator()(const Type* a, const Type* b) const {
      return datatype_equal(a, b);
    }
  };

  TypeUniverse();
  ~TypeUniverse();
  TypeUniverse(const TypeUniverse&) = delete;
  TypeUniverse& operator=(const TypeUniverse&) = delete;

  // A new simple type with the next identifier (also for a name used
  // before).
  const Type* make_type(const std::string& name);
  // The unique compound type with these components.
  const Type* make_type(const std::vector<const Type*>& components);

  const Type* get_application_type() const { return &application_type_; }

  // Declares `sub` a direct subtype of `super`. Throws error when either is
  // the application type, when `sub` already has a supertype, or when
  // `super` is a subtype of `sub`; nothing changes then.
  void set_subtype(const Type* super, const Type* sub);

  // Reflexive, follows declared chains, and lifts to compound types
  // position by position.
  bool is_subtype(const Type* a, const Type* b) const;

  // Takes `t` out of the universe; it is deleted by the next gc().
  void remove_type(const Type* t);

  // Deletes every type not in `live` (and those passed to remove_type);
  // returns how many were deleted. `live` must be closed under components.
  std::size_t gc(const hsh::HashSet<const Type*>& live);

 private:
  hsh::HashSet<Type*, Type_hash, Type_eq> types_;
  hsh::HashMap<const Type*, const Type*> supertypes_;
  std::uint64_t next_id_ = 2;
  Type application_type_;
  hsh::HashSet<Type*> removed_;
};

}  // namespace drvk
