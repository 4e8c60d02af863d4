#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "planner/model/env_object.h"

namespace vesko {
class Node;
}

namespace vesko::model {

class ActionImpl;
class ConstantImpl;
class FluentImpl;
class SetTypeBase;
class UserTypeImpl;

// The name tables of one declaration scope: the top level of a problem or
// the members of a user type. Actions, user types, fluents and constants
// share one name space per scope; every table iterates in byte-wise name
// order.
// The names of a scope's tables, for has_name: an open-addressing table of
// views into the tables' keys, each with its hash code. Names are never
// removed, so a name costs no allocation of its own.
class NameIndex {
 public:
  // A first table of `first_slots` slots, a power of two.
  explicit NameIndex(std::size_t first_slots = 16) : first_(first_slots) {}

  bool contains(std::string_view name) const;
  // Does nothing for a name already in the index. After make_room it
  // cannot fail.
  void insert(std::string_view name) {
    insert(name, [](std::string_view n) { return n.data(); });
  }
  // Adds a name not yet in the index, viewing the bytes `keep(name)`
  // returns; says whether it did.
  template <class Keep>
  bool insert(std::string_view name, Keep keep) {
    make_room();
    const std::size_t hash = std::hash<std::string_view>()(name);
    std::size_t i = home(hash);
    for (; slots_[i].data != nullptr; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.hash == hash && std::string_view(s.data, s.size) == name)
        return false;
    }
    slots_[i] = Slot{hash, keep(name), name.size()};
    ++size_;
    return true;
  }
  // Room for one more name.
  void make_room();

 private:
  struct Slot {
    std::size_t hash;
    const char* data;  // null: a free slot
    std::size_t size;
  };
  std::size_t home(std::size_t hash) const {
    return hash & (slots_.size() - 1);
  }

  std::size_t first_;
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

class TypeScope : public virtual EnvObject {
 public:
  template <class T>
  using NameTable = std::map<std::string, std::shared_ptr<T>>;
  using SetTypeTable =
      std::map<std::shared_ptr<UserTypeImpl>, std::shared_ptr<SetTypeBase>>;

  explicit TypeScope(Environment& env);
  ~TypeScope() override;
  // The name index points into the tables' keys.
  TypeScope(const TypeScope&) = delete;
  TypeScope& operator=(const TypeScope&) = delete;

  // Registers under the object's name; throws RedefinitionError "Name '<n>'
  // already defined in this scope" when has_name(n) holds.
  virtual void add_action(std::shared_ptr<ActionImpl> a);
  virtual bool has_name(const std::string& name) const;

  void add_user_type(std::shared_ptr<UserTypeImpl> t);
  void add_fluent(std::shared_ptr<FluentImpl> f);
  void add_constant(std::shared_ptr<ConstantImpl> c);
  // Registers under its element user type; a second set type over the same
  // user type throws RedefinitionError. Set types take no name.
  void add_set_type(std::shared_ptr<SetTypeBase> s);

  bool has_action(const std::string& name) const;
  bool has_user_type(const std::string& name) const;
  bool has_fluent(const std::string& name) const;
  bool has_constant(const std::string& name) const;
  bool has_set_type(const std::shared_ptr<UserTypeImpl>& t) const;

  const NameTable<ActionImpl>& actions() const { return actions_; }
  const NameTable<UserTypeImpl>& user_types() const { return user_types_; }
  const NameTable<FluentImpl>& fluents() const { return fluents_; }
  const NameTable<ConstantImpl>& constants() const { return constants_; }
  // Keyed by the element type object (pointer order, not name order).
  const SetTypeTable& set_types() const { return set_types_; }

  // Feature questions; each descends into the nested user types in name
  // order and stops at the first positive answer.
  bool has_temporal_uncertainty() const;
  bool has_intermediate_effects() const;
  bool has_processes() const;
  // No action has parameters and, unless `only_actions`, no fluent or
  // constant either.
  bool is_ground(bool only_actions) const;
  // A fluent or constant has a set type.
  bool has_sets() const;

 protected:
  // Registers under the object's name, replacing what the table held
  // under it.
  void put_action(std::shared_ptr<ActionImpl> a);
  void put_user_type(std::shared_ptr<UserTypeImpl> t);
  void put_fluent(std::shared_ptr<FluentImpl> f);
  void put_constant(std::shared_ptr<ConstantImpl> c);

 private:
  template <class T>
  void add_named(NameTable<T>& table, std::shared_ptr<T> object);
  template <class T>
  void put_named(NameTable<T>& table, std::shared_ptr<T> object);

  SetTypeTable set_types_;
  NameTable<UserTypeImpl> user_types_;
  NameTable<FluentImpl> fluents_;
  NameTable<ConstantImpl> constants_;
  NameTable<ActionImpl> actions_;
  // Every name of the four tables, one look-up for has_name.
  NameIndex names_;
};

// Orders nodes by creation id, so a set lists expressions in the order in
// which their nodes were first made.
struct ExpressionLt {
  bool operator()(const Node* a, const Node* b) const;
};

// Distinct nodes in creation-id order (a null entry as id 0), kept in one
// sorted array: scopes are filled mostly in creation order and read far
// more often than filled, and a tree node per entry cost an allocation
// each and scattered reads.
class ExpressionSet {
 public:
  using value_type = Node*;
  using const_iterator = std::vector<Node*>::const_iterator;
  using iterator = const_iterator;

  const_iterator begin() const { return nodes_.begin(); }
  const_iterator end() const { return nodes_.end(); }
  std::size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }
  std::size_t count(const Node* e) const;
  // Adds `e` unless a node of its id is present; says whether it did.
  bool insert(Node* e);
  // Holds what inserting `nodes` in turn into an empty set would hold.
  void assign(const std::vector<Node*>& nodes);
  void reserve(std::size_t n) { nodes_.reserve(n); }

 private:
  std::vector<Node*> nodes_;
};

// The free-standing expressions of a problem or an action.
class ExpressionScope : public virtual EnvObject {
 public:
  using Expressions = ExpressionSet;

  explicit ExpressionScope(Environment& env);
  ~ExpressionScope() override;

  // A node already present is ignored.
  void add_expression(Node* e) { expressions_.insert(e); }
  // The expressions become those of adding `nodes` in turn to none.
  void set_expressions(const std::vector<Node*>& nodes) {
    expressions_.assign(nodes);
  }
  const Expressions& expressions() const { return expressions_; }

 private:
  Expressions expressions_;
};

}  // namespace vesko::model
