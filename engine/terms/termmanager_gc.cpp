// Garbage collection of terms, symbols and types.
//
// Marking keeps the standard types and symbols, true and false, every term
// reachable from the root terms (with its head symbol and that symbol's
// type, each with all its components), the root symbols and the root types.
// Every cache is pruned of unkept objects before the stores are swept, so no
// cache ever points at a freed object.

#include "engine/terms/termbank.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"
#include "engine/utils/entryat.h"

namespace drvk {

namespace {

// Collects the survivors of a collection. Terms are marked by id in a bit vector, symbols and
// types by address in sets, which are then used as filters for the caches and stores.
class GcKeeper {
 public:
  void keep_type(const Type* t) {
    // A type that is already in the set ends the recursion, so shared components are walked once.
    if (!types.insert(t).second || t->is_simple()) return;
    for (const Type* c : t->get_components()) keep_type(c);
  }
  void keep_symbol(const Symbol* s) {
    symbols.insert(s);
    keep_type(s->get_type());
  }
  // Marks one term and its head symbol, not its arguments; reaching those is left to the visitor.
  void set_seen(const Term_* t) {
    entry_at(seen, t->get_id()) = true;
    keep_symbol(t->get_symbol());
  }

  std::vector<bool> seen;
  hsh::HashSet<const Symbol*> symbols;
  hsh::HashSet<const Type*> types;
};

class GcVisitCallback {
 public:
  explicit GcVisitCallback(GcKeeper& keeper) : keeper_(keeper) {}
  int visit(const Term_* t, bool pre) {
    // Marking on the pre call is enough, so the other call does nothing.
    if (pre) keeper_.set_seen(t);
    return 2;
  }

 private:
  GcKeeper& keeper_;
};

template <class Set, class Keep>
void gc_clear_set(Set& set, const Keep& keep) {
  // The element is copied and the iterator moved on before the erase, so the loop never steps from
  // a removed element. This requires a container whose erase leaves iterators to other elements
  // valid.
  for (auto it = set.begin(); it != set.end();) {
    auto k = *it;
    ++it;
    if (keep.find(k) == keep.end()) set.erase(k);
  }
}

template <class Map, class Keep>
void gc_clear_tbl_key(Map& map, const Keep& keep) {
  for (auto it = map.begin(); it != map.end();) {
    auto k = it->first;
    ++it;
    if (keep.find(k) == keep.end()) map.erase(k);
  }
}

// Used where the value is the object that may die, so the value decides and the copied key does
// the erasing.
template <class Map, class Keep>
void gc_clear_tbl_val(Map& map, const Keep& keep) {
  for (auto it = map.begin(); it != map.end();) {
    auto k = it->first;
    auto v = it->second;
    ++it;
    if (keep.find(v) == keep.end()) map.erase(k);
  }
}

// The symbol is the key of one map and the value of the other. Testing both against the same set
// keeps them inverse to each other.
template <class Family, class Keep>
void gc_clear_family(Family& f, const Keep& keep) {
  gc_clear_tbl_key(f.reverse, keep);
  gc_clear_tbl_val(f.forward, keep);
}

}  // namespace

// Whatever isn't reachable from the three root lists or the built-in objects is freed, so callers
// must list every pointer they want to use afterwards.
void TermManager::gc(const std::vector<const Term_*>& terms,
                     const std::vector<const Symbol*>& symbols,
                     const std::vector<const Type*>& types) {
  GcKeeper keeper;
  for (const Type* t : {bool_type_, real_type_, int_type_, array_base_type_,
                        bv_base_type_, fprounding_type_, fp_base_type_,
                        type_universe_->get_application_type()}) {
    keeper.keep_type(t);
  }
  for (const Symbol* s :
       {true_symbol_,         false_symbol_,        and_symbol_,
        or_symbol_,           not_symbol_,          iff_symbol_,
        equal_rat_symbol_,    leq_rat_symbol_,      plus_rat_symbol_,
        times_rat_symbol_,    divide_symbol_,       equal_int_symbol_,
        leq_int_symbol_,      plus_int_symbol_,     times_int_symbol_,
        floor_symbol_,        pi_symbol_,           exp_symbol_,
        sin_symbol_,          log_symbol_,          pow_symbol_,
        asin_symbol_,         fprounding_even_,     fprounding_zero_,
        fprounding_plus_inf_, fprounding_minus_inf_}) {
    keeper.keep_symbol(s);
  }
  // These two are constants without arguments, so marking them directly is sufficient.
  keeper.set_seen(true_term_);
  keeper.set_seen(false_term_);
  {
    GcVisitCallback cb(keeper);
    TermVisitor<GcVisitCallback> visitor(&cb, true);
    for (const Term_* t : terms) visitor.visit(t, false);
  }
  for (const Symbol* s : symbols) keeper.keep_symbol(s);
  for (const Type* t : types) keeper.keep_type(t);

  const auto& kt = keeper.types;
  const auto& ks = keeper.symbols;
  gc_clear_tbl_val(width_to_type_, kt);
  gc_clear_tbl_key(type_to_width_, kt);
  gc_clear_tbl_val(format_to_type_, kt);
  gc_clear_tbl_key(type_to_format_, kt);
  gc_clear_tbl_val(simple_types_, kt);

  gc_clear_tbl_key(symbol_tags_, ks);
  gc_clear_set(equality_symbols_, ks);
  gc_clear_tbl_val(equality_symbol_cache_, ks);
  gc_clear_set(term_ite_symbols_, ks);
  gc_clear_tbl_val(term_ite_symbol_cache_, ks);
  // This cache is emptied instead of filtered, while number_values_ keeps its entries for
  // surviving symbols.
  number_cache_.clear();
  gc_clear_tbl_key(number_values_, ks);
  gc_clear_tbl_val(int_mod_congr_cache_, ks);
  gc_clear_tbl_key(int_mod_congr_moduli_, ks);
  gc_clear_family(bv_concat_, ks);
  gc_clear_family(bv_extract_, ks);
  for (auto& f : width_families_) gc_clear_family(f, ks);
  for (auto& f : index1_families_) gc_clear_family(f, ks);
  // These families are plain maps without a reverse side, so filtering by value covers them.
  for (auto& f : array_families_) gc_clear_tbl_val(f, ks);
  for (auto& f : format_families_) gc_clear_family(f, ks);
  for (auto& f : cast_families_) gc_clear_family(f, ks);
  gc_clear_set(forall_symbols_, ks);
  gc_clear_set(exists_symbols_, ks);
  gc_clear_tbl_val(forall_symbol_cache_, ks);
  gc_clear_tbl_val(exists_symbol_cache_, ks);

  // Terms refer to symbols and symbols to types, so the stores are swept in that order, users
  // before what they use.
  term_bank_->remove_unseen(keeper.seen);
  signature_->gc(ks);
  type_universe_->gc(kt);
  rebuild_facts();
}

void TermManager::free_symbol(const Symbol* s) {
  signature_->remove_symbol(s->get_name());
}

void TermManager::free_type(const Type* t) {
  if (t->is_simple()) {
    auto it = simple_types_.find(t->get_name());
    // The name may by now map to a different type, whose entry must stay. This has to run before
    // remove_type, as the name is read from t.
    if (it != simple_types_.end() && it->second == t) {
      simple_types_.erase(t->get_name());
    }
  }
  type_universe_->remove_type(t);
}

}  // namespace drvk
