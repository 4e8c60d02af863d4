#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/typeuniverse.h"
#include "engine/utils/exception.h"

namespace drvk {

// A named function or constant with a type: for arity 0 the value type,
// otherwise a function type (application type, argument types, result
// type). Symbols never change; the signature owns them.
class Symbol {
 public:
  Symbol(std::uint64_t id, const char* name, std::uint64_t arity,
         const Type* type)
      : id_(id), name_(name), arity_(arity), type_(type) {}

  std::uint64_t get_id() const { return id_; }
  const char* get_name() const { return name_; }
  std::uint64_t get_arity() const { return arity_; }
  const Type* get_type() const { return type_; }

  // The type itself for a constant, the result type of a function.
  const Type* get_output_type() const {
    return arity_ == 0 ? type_ : type_->get_components().back();
  }

 private:
  std::uint64_t id_;
  const char* name_;
  std::uint64_t arity_;
  const Type* type_;
};

// The symbols of one term manager, by name. Removal is deferred: a removed
// symbol loses its name at once but keeps its memory until the next
// collection, since live terms may still point to it.
class Signature {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  struct CStr_eq {
    bool operator()(const char* a, const char* b) const {
      return std::strcmp(a, b) == 0;
    }
  };
  using NameTable = hsh::HashMap<char*, Symbol*, hsh::hash<char*>, CStr_eq>;

  explicit Signature(const TypeUniverse* types) : types_(types) {}
  ~Signature();
  Signature(const Signature&) = delete;
  Signature& operator=(const Signature&) = delete;

  // 0 for a simple type and for a compound type not headed by the
  // application type; the number of components minus 2 otherwise.
  std::uint64_t compute_arity(const Type* t) const;

  // The live symbol of that name, or null.
  Symbol* get_symbol(const char* name) const;

  // The live symbol of that name and type, reviving a removed one of the
  // same type, or a new symbol. Throws error when the name is live with
  // another type.
  Symbol* add_symbol(const char* name, const Type* type);

  // Takes the live symbol of that name out of the name table; throws error
  // when there is none.
  void remove_symbol(const char* name);

  NameTable::ConstIter begin() const { return names_.begin(); }
  NameTable::ConstIter end() const { return names_.end(); }

  // Frees every removed symbol; returns how many.
  std::size_t gc_removed();

  // Frees every symbol not in `keep`, removed ones included; returns how
  // many. Removed symbols in `keep` stay allocated (still without a name).
  // The next identifier follows the largest surviving one.
  std::size_t gc(const hsh::HashSet<const Symbol*>& keep);

 private:
  static void free_symbol(Symbol* s);

  const TypeUniverse* types_;
  NameTable names_;
  std::uint64_t next_id_ = 1;
  NameTable removed_;
  std::vector<Symbol*> removed_list_;
};

}  // namespace drvk
