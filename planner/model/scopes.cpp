/*
 * Keeps the names a scope declares and the expressions it holds. An object is added in a fixed
 * order: the name is looked up in the hash index, the index makes room, the map takes the object,
 * and last the index records a view of the map's own key. The yes/no questions scan the tables and
 * then put the same question to the nested user types. Expressions live apart from the names, in
 * an array sorted by node id with one node per id.
 */
#include "planner/model/scopes.h"

#include <algorithm>
#include <cassert>

#include "planner/model/action.h"
#include "planner/model/anml_printer.h"
#include "planner/model/constant.h"
#include "planner/model/errors.h"
#include "planner/model/fluent.h"
#include "planner/model/node.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko::model {

// Probes from the home slot until it meets the name or a free slot, wrapping at the end: with 16
// slots, a hash of 31 starts at slot 15 and goes on to slot 0. The loop ends because make_room
// leaves at least half of the slots free.
bool NameIndex::contains(std::string_view name) const {
  if (slots_.empty()) return false;
  const std::size_t hash = std::hash<std::string_view>()(name);
  for (std::size_t i = home(hash);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& s = slots_[i];
    if (s.data == nullptr) return false;
    if (s.hash == hash && std::string_view(s.data, s.size) == name) return true;
  }
}

// Keeps the table at most half full. With 16 slots and 8 names, room for a ninth needs 18 slots,
// so the table doubles to 32.
void NameIndex::make_room() {
  if (2 * (size_ + 1) <= slots_.size()) return;
  // A failed allocation leaves the index as it was.
  std::vector<Slot> fresh(slots_.empty() ? first_ : 2 * slots_.size(),
                          Slot{0, nullptr, 0});
  // Masking replaces a modulo only because the slot count is a power of two; doubling preserves
  // that.
  const std::size_t mask = fresh.size() - 1;
  for (const Slot& s : slots_) {
    if (s.data == nullptr) continue;
    // Names in the index are distinct, so moving them needs no comparison, just the stored hash
    // and the next free slot.
    std::size_t i = s.hash & mask;
    while (fresh[i].data != nullptr) i = (i + 1) & mask;
    fresh[i] = s;
  }
  slots_.swap(fresh);
}

TypeScope::TypeScope(Environment& env) : EnvObject(env) {}

TypeScope::~TypeScope() = default;

// Refuses a taken name before anything is changed, so a throw leaves both the table and the index
// as they were.
template <class T>
void TypeScope::add_named(NameTable<T>& table, std::shared_ptr<T> object) {
  const std::string& name = object->name();
  // The check is virtual, so an override of has_name also decides which names are refused here.
  if (has_name(name)) {
    RedefinitionError err;
    err << "Name '" << name << "' already defined in this scope";
    throw err;
  }
  // Room first: once the table holds the object, indexing its name cannot
  // fail. Objects often come in name order: a name after the last one goes
  // in without a search.
  names_.make_room();
  auto it = table.emplace_hint(table.end(), name, std::move(object));
  // The view must be of the map's key, which stays at its address while the map grows, and not of
  // a string that may go away sooner.
  names_.insert(it->first);
}

// Does not ask has_name. When the table already holds the name, insert_or_assign swaps the object
// but keeps the old key, so the view in the index stays valid and no second insert is needed.
template <class T>
void TypeScope::put_named(NameTable<T>& table, std::shared_ptr<T> object) {
  const std::string name = object->name();
  names_.make_room();
  auto [it, fresh] = table.insert_or_assign(name, std::move(object));
  if (fresh) names_.insert(it->first);
}

void TypeScope::add_action(std::shared_ptr<ActionImpl> a) {
  add_named(actions_, std::move(a));
}

void TypeScope::put_action(std::shared_ptr<ActionImpl> a) {
  put_named(actions_, std::move(a));
}

bool TypeScope::has_name(const std::string& name) const {
  return names_.contains(name);
}

void TypeScope::add_user_type(std::shared_ptr<UserTypeImpl> t) {
  add_named(user_types_, std::move(t));
}

void TypeScope::put_user_type(std::shared_ptr<UserTypeImpl> t) {
  put_named(user_types_, std::move(t));
}

void TypeScope::add_fluent(std::shared_ptr<FluentImpl> f) {
  add_named(fluents_, std::move(f));
}

void TypeScope::put_fluent(std::shared_ptr<FluentImpl> f) {
  put_named(fluents_, std::move(f));
}

void TypeScope::add_constant(std::shared_ptr<ConstantImpl> c) {
  add_named(constants_, std::move(c));
}

void TypeScope::put_constant(std::shared_ptr<ConstantImpl> c) {
  put_named(constants_, std::move(c));
}

void TypeScope::add_set_type(std::shared_ptr<SetTypeBase> s) {
  auto element = std::dynamic_pointer_cast<UserTypeImpl>(s->type());
  assert(element && "set types in a scope are over user types");
  // Checked first because emplace on an existing key would quietly keep the old set type.
  if (has_set_type(element)) {
    RedefinitionError err;
    err << "Set type 'set(" << element << ")' already defined in this scope";
    throw err;
  }
  set_types_.emplace(std::move(element), std::move(s));
}

bool TypeScope::has_action(const std::string& name) const {
  return actions_.count(name) != 0;
}

bool TypeScope::has_user_type(const std::string& name) const {
  return user_types_.count(name) != 0;
}

bool TypeScope::has_fluent(const std::string& name) const {
  return fluents_.count(name) != 0;
}

bool TypeScope::has_constant(const std::string& name) const {
  return constants_.count(name) != 0;
}

// Finds the type by pointer: two distinct type objects are two keys, even if their names are
// equal.
bool TypeScope::has_set_type(const std::shared_ptr<UserTypeImpl>& t) const {
  return set_types_.count(t) != 0;
}

bool TypeScope::has_temporal_uncertainty() const {
  for (const auto& [name, a] : actions_)
    if (a->is_temporally_uncertain(false)) return true;
  for (const auto& [name, t] : user_types_)
    if (t->has_temporal_uncertainty()) return true;
  return false;
}

bool TypeScope::has_intermediate_effects() const {
  for (const auto& [name, a] : actions_)
    if (a->has_intermediate_effects()) return true;
  for (const auto& [name, t] : user_types_)
    if (t->has_intermediate_effects()) return true;
  return false;
}

bool TypeScope::has_processes() const {
  for (const auto& [name, a] : actions_)
    if (a->is_process()) return true;
  for (const auto& [name, t] : user_types_)
    if (t->has_processes()) return true;
  return false;
}

// An empty scope is ground. A scope whose sole parameterised member is a fluent is ground with
// `only_actions` and not ground without it; the flag is passed on to nested types unchanged.
bool TypeScope::is_ground(bool only_actions) const {
  for (const auto& [name, a] : actions_)
    if (a->has_parameters()) return false;
  if (!only_actions) {
    for (const auto& [name, f] : fluents_)
      if (f->has_parameters()) return false;
    for (const auto& [name, c] : constants_)
      if (c->has_parameters()) return false;
  }
  for (const auto& [name, t] : user_types_)
    if (!t->is_ground(only_actions)) return false;
  return true;
}

// Looks at the declared types of fluents and constants; an entry in set_types_ alone does not make
// the answer true.
bool TypeScope::has_sets() const {
  for (const auto& [name, f] : fluents_)
    if (f->type()->is_set()) return true;
  for (const auto& [name, c] : constants_)
    if (c->type()->is_set()) return true;
  for (const auto& [name, t] : user_types_)
    if (t->has_sets()) return true;
  return false;
}

bool ExpressionLt::operator()(const Node* a, const Node* b) const {
  // A null entry sorts as id 0, like in every node hash.
  return (a == nullptr ? 0 : a->id()) < (b == nullptr ? 0 : b->id());
}

std::size_t ExpressionSet::count(const Node* e) const {
  auto it = std::lower_bound(nodes_.begin(), nodes_.end(), e, ExpressionLt());
  // lower_bound stops at the first id not below the wanted one, so a second comparison must rule
  // out a larger id: looking for 5 among 3 and 7 stops at 7 and counts 0.
  return it != nodes_.end() && !ExpressionLt()(e, *it) ? 1 : 0;
}

bool ExpressionSet::insert(Node* e) {
  // An id above the last one is appended without a search. With ids 2, 5, 9 held, 12 is appended,
  // 7 goes in before 9, and 5 is refused.
  if (nodes_.empty() || ExpressionLt()(nodes_.back(), e)) {
    nodes_.push_back(e);
    return true;
  }
  auto it = std::lower_bound(nodes_.begin(), nodes_.end(), e, ExpressionLt());
  if (!ExpressionLt()(e, *it)) return false;
  nodes_.insert(it, e);
  return true;
}

void ExpressionSet::assign(const std::vector<Node*>& nodes) {
  auto id = [](const Node* n) -> uint64_t {
    return n == nullptr ? 0 : n->id();
  };
  nodes_.assign(nodes.begin(), nodes.end());
  const std::size_t n = nodes_.size();
  constexpr std::size_t kFew = 32;
  if (n > kFew) {
    // A stable sort keeps the first of equal ids, as inserting does.
    std::stable_sort(nodes_.begin(), nodes_.end(), ExpressionLt());
    // unique drops only neighbours, so it relies on the sort having put equal ids side by side.
    nodes_.erase(std::unique(nodes_.begin(), nodes_.end(),
                             [&](const Node* a, const Node* b) {
                               return id(a) == id(b);
                             }),
                 nodes_.end());
    return;
  }
  // An action's few statements: an insertion sort beside their ids, which
  // keeps the first of equal ids too.
  uint64_t ids[kFew];
  // The first `kept` entries of nodes_ are sorted and distinct, with their ids at the same
  // positions in `ids`. As `kept` never passes `i`, shifting does not overwrite a node still to be
  // read.
  std::size_t kept = 0;
  // Ids 5, 2, 5, 3 go through 5, then 2 5, then drop the second 5, and end as 2 3 5 with `kept` at
  // 3.
  for (std::size_t i = 0; i < n; ++i) {
    Node* e = nodes_[i];
    const uint64_t k = id(e);
    std::size_t j = kept;
    while (j > 0 && ids[j - 1] > k) --j;
    if (j > 0 && ids[j - 1] == k) continue;
    for (std::size_t m = kept; m > j; --m) {
      ids[m] = ids[m - 1];
      nodes_[m] = nodes_[m - 1];
    }
    ids[j] = k;
    nodes_[j] = e;
    ++kept;
  }
  // Cuts off the leftover entries that duplicates leave at the end.
  nodes_.resize(kept);
}

ExpressionScope::ExpressionScope(Environment& env) : EnvObject(env) {}

ExpressionScope::~ExpressionScope() = default;

}  // namespace vesko::model
