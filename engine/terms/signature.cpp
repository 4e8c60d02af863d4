// The signature: symbols by name in the engine's hash table with C-string
// keys. Removal is deferred: a removed symbol leaves the name table at once
// but stays allocated, with its name string, until a collection frees it,
// since live terms may still point to it and print its name.

#include "engine/terms/signature.h"

#include <cstdlib>

namespace drvk {

namespace {

char* copy_name(const char* name) {
  const std::size_t n = std::strlen(name);
  char* s = xmalloc<char>(n + 1);
  std::memcpy(s, name, n + 1);
  return s;
}

}  // namespace

Signature::~Signature() {
  gc_removed();
  std::vector<Symbol*> live;
  for (auto& e : names_) live.push_back(e.second);
  names_.clear();
  for (Symbol* s : live) free_symbol(s);
}

void Signature::free_symbol(Symbol* s) {
  std::free(const_cast<char*>(s->get_name()));
  delete s;
}

std::uint64_t Signature::compute_arity(const Type* t) const {
  if (t->is_simple()) return 0;
  const auto& c = t->get_components();
  if (c.empty() || c[0] != types_->get_application_type()) return 0;
  return c.size() - 2;
}

Symbol* Signature::get_symbol(const char* name) const {
  auto it = names_.find(const_cast<char*>(name));
  return it == names_.end() ? nullptr : it->second;
}

Symbol* Signature::add_symbol(const char* name, const Type* type) {
  const std::uint64_t arity = compute_arity(type);
  char* key = const_cast<char*>(name);
  if (auto it = names_.find(key); it != names_.end()) {
    Symbol* s = it->second;
    if (s->get_type() == type && s->get_arity() == arity) return s;
    error err("A symbol with name `");
    err << name << "' already exists, with type: " << s->get_type()->to_str();
    throw err;
  }
  if (auto it = removed_.find(key); it != removed_.end()) {
    Symbol* s = it->second;
    if (s->get_type() == type && s->get_arity() == arity) {
      char* k = it->first;
      names_.insert({k, s});
      removed_.erase(k);
      return s;
    }
    // The old symbol keeps its memory (and name string, which it points to)
    // on the removed list until the next collection.
    removed_list_.push_back(s);
    removed_.erase(key);
  }
  char* copy = copy_name(name);
  Symbol* s = nullptr;
  try {
    s = new Symbol(next_id_, copy, arity, type);
    names_.insert({copy, s});
  } catch (...) {
    delete s;
    std::free(copy);
    throw;
  }
  ++next_id_;
  return s;
}

void Signature::remove_symbol(const char* name) {
  char* key = const_cast<char*>(name);
  auto it = names_.find(key);
  if (it == names_.end()) {
    error err("No symbol with name `");
    err << name << "' is present";
    throw err;
  }
  char* k = it->first;
  Symbol* s = it->second;
  names_.erase(k);
  if (removed_.find(k) != removed_.end()) {
    removed_list_.push_back(s);
  } else {
    removed_.insert({k, s});
  }
}

std::size_t Signature::gc_removed() {
  std::vector<Symbol*> doomed;
  for (auto& e : removed_) doomed.push_back(e.second);
  removed_.clear();
  doomed.insert(doomed.end(), removed_list_.begin(), removed_list_.end());
  removed_list_.clear();
  for (Symbol* s : doomed) free_symbol(s);
  return doomed.size();
}

std::size_t Signature::gc(const hsh::HashSet<const Symbol*>& keep) {
  std::size_t freed = 0;
  std::uint64_t max_id = 0;
  auto kept = [&](const Symbol* s) {
    if (keep.find(s) == keep.end()) return false;
    if (s->get_id() > max_id) max_id = s->get_id();
    return true;
  };
  // Removed symbols still used by surviving terms must stay allocated.
  for (auto it = removed_.begin(); it != removed_.end();) {
    char* k = it->first;
    Symbol* s = it->second;
    ++it;
    if (kept(s)) continue;
    removed_.erase(k);
    free_symbol(s);
    ++freed;
  }
  std::vector<Symbol*> still_removed;
  for (Symbol* s : removed_list_) {
    if (kept(s)) {
      still_removed.push_back(s);
    } else {
      free_symbol(s);
      ++freed;
    }
  }
  removed_list_.swap(still_removed);
  for (auto it = names_.begin(); it != names_.end();) {
    char* k = it->first;
    Symbol* s = it->second;
    ++it;
    if (kept(s)) continue;
    names_.erase(k);
    free_symbol(s);
    ++freed;
  }
  next_id_ = max_id + 1;
  return freed;
}

}  // namespace drvk
