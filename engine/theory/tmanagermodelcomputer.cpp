/*
 * Computes model values with the solver at `arr_index` switched off, so the manager works from the
 * other solvers. An array read goes to the first enabled solver that accepts its type, or else to
 * EUF; other terms go to the manager's own lookup. `notify` uses the same type test to record
 * owners and interface terms on the manager's undo trail.
 */
#include "engine/theory/tmanagermodelcomputer.h"

#include "engine/terms/termmanager.h"
#include "engine/theory/theorymanager.h"
#include "engine/theory/theorysolver.h"

namespace drvk {

namespace {

// Clears one solver's enabled flag for a scope, also when an exception
// passes.
struct Disable {
  std::uint8_t& flag;
  // Holds the earlier value rather than assuming 1, so nested scopes and a solver that was already
  // off come out unchanged.
  std::uint8_t saved;
  explicit Disable(std::uint8_t& f) : flag(f), saved(f) { flag = 0; }
  ~Disable() { flag = saved; }
};

}  // namespace

bool TManagerModelComputer::compute() {
  if (!model_pending) return false;
  {
    Disable d(tm->enabled[arr_index]);
    tm->build_model(true);
  }
  // Reached only when the build did not throw; after an exception the flag stays set and the next
  // call builds again.
  model_pending = false;
  return true;
}

// Solvers judge terms, not types, so one fresh constant per type stands for every term of it. It
// is made on first use and kept, so repeated queries add no symbols.
bool TManagerModelComputer::is_alien_type(TheorySolver* s, const Term_* t) {
  const Type* ty = t->get_type();
  const Term_*& w = type_witness[ty];
  if (w == nullptr) {
    TermManager* mgr = tm->mgr;
    w = mgr->make_constant(mgr->make_unique_symbol(".tp2const", ty));
  }
  return s->is_alien(w);
}

TheorySolver* TManagerModelComputer::owner_of_type(const Term_* t) {
  for (std::size_t i = 0; i < tm->solvers.size(); ++i) {
    TheorySolver* s = tm->solvers[i];
    if (tm->enabled[i] == 0 || s->is_euf_extension() || i == TheoryManager::EUF)
      continue;
    if (!is_alien_type(s, t)) return s;
  }
  return nullptr;
}

const Term_* TManagerModelComputer::operator()(const Term_* t) {
  Disable d(tm->enabled[arr_index]);
  if (tm->mgr->get_tag(t->get_symbol()) == SymbolTag::ARRAY_READ) {
    if (TheorySolver* s = owner_of_type(t)) return s->get_model_value(t);
    return tm->is_enabled(TheoryManager::EUF)
               ? tm->solvers[TheoryManager::EUF]->get_model_value(t)
               : nullptr;
  }
  return tm->get_model_value(t);
}

std::int32_t TManagerModelComputer::get_hint(const Term_* t) {
  if (!tm->mgr->is_array_read(t->get_symbol())) return -1;
  if (TheorySolver* s = owner_of_type(t)) return s->get_model_value_hint(t);
  return tm->is_enabled(TheoryManager::EUF)
             ? tm->solvers[TheoryManager::EUF]->get_model_value_hint(t)
             : -1;
}

void TManagerModelComputer::notify(const Term_* t) {
  // A term that already is an interface term stays one when this atom is
  // retracted: no frame may take it out with the atom's.
  const bool shared = tm->iface_terms.find(t) != tm->iface_terms.end();
  bool any = false;
  for (std::size_t i = 0; i < tm->solvers.size(); ++i) {
    TheorySolver* s = tm->solvers[i];
    if (tm->enabled[i] == 0 || s->is_euf_extension() || i == TheoryManager::EUF)
      continue;
    if (is_alien_type(s, t)) continue;
    TheoryManager::TSolverIndexSet& o = tm->term_owners[t];
    // Bit i marks solver i as an owner, so index 3 tests 8. A repeat call skips that solver, with
    // no second notification or undo frame. The mask is cast to 16 bits, so indices must stay
    // below 16.
    if ((o.mask & (1u << i)) != 0) continue;
    o.mask = static_cast<std::uint16_t>(o.mask | (1u << i));
    ++o.count;
    tm->owners_outside_walks = true;
    tm->tcomb_trail.push_back({TheoryManager::TCombUndoFrame::ADD_OWNER, t,
                               nullptr, static_cast<std::int64_t>(i)});
    s->notify_interface_term(t);
    if (!shared)
      tm->tcomb_trail.push_back(
          {TheoryManager::TCombUndoFrame::ADD_INTERFACE_TERM, t, nullptr, 0});
    any = true;
  }
  if (any && !shared) {
    tm->iface_terms.insert(t);
    tm->iface_detector.new_terms.push_back(t);
  }
}

const Term_* TManagerModelComputer::get_base_array_value(const Type* at) {
  TermManager* mgr = tm->mgr;
  const Type* e = at->get_component(2);
  const Term_* v;
  std::uint64_t w = 0, ew = 0, mw = 0;
  if (e == mgr->get_int_type() || e == mgr->get_real_type()) {
    v = mgr->make_number(0);
  } else if (mgr->is_bv_type(e, &w)) {
    v = mgr->make_bv_number(QNumber(0), w);
  } else if (mgr->is_fp_type(e, &ew, &mw)) {
    v = mgr->make_fp_bits_number(QNumber(0), ew, mw);
  } else if (e == mgr->get_fprounding_type()) {
    v = mgr->make_fprounding_even();
  } else if (e->get_num_components() == 3 &&
             e->get_component(0) == mgr->get_array_base_type()) {
    // For an array of arrays of int, the inner constant array of 0 becomes the element of the
    // outer one.
    v = get_base_array_value(e);
  } else {
    // The name depends on the type alone, so each call for one type asks for the same symbol.
    v = mgr->make_constant(mgr->make_symbol("@_arr_zero_" + e->to_str(), e));
  }
  return mgr->make_array_const(at, v);
}

}  // namespace drvk
