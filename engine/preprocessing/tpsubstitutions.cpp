// The standard substitution checkers of top-level propagation: each
// recognises one shape of fact and names the variable it defines and the
// term that replaces it. Values are rewritten with the substitutions
// accepted so far in the current iteration (the iteration map).

#include "engine/preprocessing/tpsubstitutions.h"

#include <sstream>

#include "engine/terms/termmanager.h"

namespace drvk::tpsubst {

namespace {

bool is_eligible(ToplevelPropagator* tp, TermManager* mgr, const Term_* t) {
  return mgr->is_constant(t->get_symbol()) && !tp->is_blocked(t);
}

bool is_numeral(TermManager* mgr, const Term_* t, QNumber* value = nullptr) {
  return t->get_arity() == 0 && mgr->is_number(t->get_symbol(), value);
}

const Term_* apply_iteration_map(ToplevelPropagator* tp, const Term_* t) {
  return tp->perform_substitutions(t, tp->get_iteration_map());
}

std::uint64_t bv_width(TermManager* mgr, const Term_* t) {
  std::uint64_t w = 0;
  mgr->is_bv_type(t->get_type(), &w);
  return w;
}

bool is_bv_equality(TermManager* mgr, const Term_* t, std::uint64_t* w) {
  return mgr->get_tag(t->get_symbol()) == SymbolTag::EQ &&
         t->get_arity() == 2 && mgr->is_bv_type(t->get_child(0)->get_type(), w);
}

// The sides of an equivalence tried as in IffSubst.
bool try_iff(ToplevelPropagator* tp, TermManager* mgr, const Term_* iff,
             const Term_** var, const Term_** val) {
  const Term_* a = iff->get_child(0);
  const Term_* b = iff->get_child(1);
  auto attempt = [&](const Term_* x, const Term_* other) {
    if (!is_eligible(tp, mgr, x) || tp->occurs(x, other, false)) return false;
    *var = x;
    *val = apply_iteration_map(tp, other);
    return true;
  };
  if (mgr->is_constant(a->get_symbol())) {
    if (attempt(a, b)) return true;
    return mgr->is_constant(b->get_symbol()) && attempt(b, a);
  }
  return attempt(b, a);
}

}  // namespace

// ---- EqSubst ----

bool EqSubst::is_value(TermManager* mgr, const Term_* t) {
  if (is_numeral(mgr, t)) return true;
  if (mgr->get_tag(t->get_symbol()) != SymbolTag::ARRAY_WRITE &&
      mgr->get_tag(t->get_symbol()) != SymbolTag::ARRAY_CONST) {
    return false;
  }
  std::vector<const Term_*> stack{t}, touched;
  bool ok = true;
  while (!stack.empty() && ok) {
    const Term_* s = stack.back();
    stack.pop_back();
    const std::uint64_t id = s->get_id();
    if (id >= marks_.size()) marks_.resize(2 * id + 2);
    if (marks_[id]) continue;
    marks_[id] = true;
    touched.push_back(s);
    const SymbolTag::tag tag = mgr->get_tag(s->get_symbol());
    if (tag == SymbolTag::ARRAY_WRITE || tag == SymbolTag::ARRAY_CONST) {
      for (const Term_* c : *s) stack.push_back(c);
    } else if (!is_numeral(mgr, s)) {
      ok = false;
    }
  }
  for (const Term_* s : touched) marks_[s->get_id()] = false;
  return ok;
}

bool EqSubst::try_side(ToplevelPropagator* tp, TermManager* mgr, const Term_* x,
                       const Term_* y, const Term_** var, const Term_** val) {
  if (!is_eligible(tp, mgr, x)) return false;
  const bool side_ok =
      values_only_ ? is_value(mgr, y) : !tp->occurs(x, y, false);
  if (!side_ok) return false;
  *var = x;
  *val = apply_iteration_map(tp, y);
  return true;
}

bool EqSubst::operator()(ToplevelPropagator* tp, TermManager* mgr,
                         const Term_* t, const Term_** var, const Term_** val,
                         bool* keep) {
  *keep = false;
  if (t->get_arity() != 2) return false;
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const bool a_const = mgr->is_constant(a->get_symbol());
  const Term_* x = a_const ? a : b;
  const Term_* y = a_const ? b : a;
  bool exchanged = false;
  if (x->get_type() == mgr->get_int_type() &&
      y->get_type() == mgr->get_real_type()) {
    std::swap(x, y);
    exchanged = true;
  }
  if (try_side(tp, mgr, x, y, var, val)) return true;
  return !exchanged && a_const && try_side(tp, mgr, b, a, var, val);
}

// ---- RatPolyEqSubst ----

bool RatPolyEqSubst::operator()(ToplevelPropagator* tp, TermManager* mgr,
                                const Term_* t, const Term_** var,
                                const Term_** val) {
  if (t->get_arity() != 2) return false;
  const Term_* lhs = t->get_child(0);
  const Term_* rhs = t->get_child(1);
  const Type* ty = lhs->get_type();
  if (ty != mgr->get_real_type() && ty != mgr->get_int_type()) return false;
  struct SimplificationOff {
    TermManager* m;
    bool saved;
    ~SimplificationOff() { m->simplification_enabled = saved; }
  } guard{mgr, mgr->simplification_enabled};
  mgr->simplification_enabled = false;

  auto is_plus = [&](const Term_* s) {
    return s->get_symbol() == mgr->get_plus_rat_symbol() ||
           s->get_symbol() == mgr->get_plus_int_symbol();
  };
  auto is_times = [&](const Term_* s) {
    return s->get_symbol() == mgr->get_times_rat_symbol() ||
           s->get_symbol() == mgr->get_times_int_symbol();
  };
  const Term_* v = nullptr;
  const Term_* chosen = nullptr;
  int sign = 0;
  stack_.clear();
  stack_.push_back(lhs);
  while (!stack_.empty() && v == nullptr) {
    const Term_* s = stack_.back();
    stack_.pop_back();
    QNumber q;
    if (is_times(s) && is_numeral(mgr, s->get_child(0), &q) && q == -1 &&
        is_eligible(tp, mgr, s->get_child(1))) {
      v = s->get_child(1);
      chosen = s;
      sign = -1;
    } else if (is_eligible(tp, mgr, s)) {
      v = s;
      chosen = s;
      sign = 1;
    } else if (is_plus(s)) {
      for (const Term_* c : *s) stack_.push_back(c);
    }
  }
  stack_.clear();
  if (v == nullptr) return false;

  const Term_* acc = nullptr;
  const Term_* minus_one = mgr->make_number(-1);
  stack_.push_back(lhs);
  while (!stack_.empty()) {
    const Term_* s = stack_.back();
    stack_.pop_back();
    if (is_plus(s)) {
      for (const Term_* c : *s) stack_.push_back(c);
      continue;
    }
    if (s == chosen) continue;
    const Term_* summand = sign > 0 ? mgr->make_times(minus_one, s) : s;
    acc = acc == nullptr ? summand : mgr->make_plus(summand, acc);
  }
  const Term_* right = sign > 0 ? rhs : mgr->make_times(minus_one, rhs);
  const Term_* value = acc == nullptr ? right : mgr->make_plus(acc, right);
  if (tp->occurs(v, value, false)) return false;
  if (v->get_type() == mgr->get_int_type() &&
      value->get_type() == mgr->get_real_type()) {
    return false;
  }
  *var = v;
  *val = value;
  return true;
}

// ---- Boolean checkers ----

bool IffSubst::operator()(ToplevelPropagator* tp, TermManager* mgr,
                          const Term_* t, const Term_** var,
                          const Term_** val) {
  if (t->get_symbol() != mgr->get_iff_symbol()) return false;
  return try_iff(tp, mgr, t, var, val);
}

bool NotIffSubst::operator()(ToplevelPropagator* tp, TermManager* mgr,
                             const Term_* t, const Term_** var,
                             const Term_** val) {
  if (t->get_symbol() != mgr->get_not_symbol()) return false;
  const Term_* c = t->get_child(0);
  if (c->get_symbol() != mgr->get_iff_symbol()) return false;
  if (!try_iff(tp, mgr, c, var, val)) return false;
  *val = mgr->make_not(*val);
  return true;
}

bool BoolConstSubst::operator()(ToplevelPropagator* tp, TermManager* mgr,
                                const Term_* t, const Term_** var,
                                const Term_** val) {
  if (t->get_type() != mgr->get_bool_type() || !is_eligible(tp, mgr, t)) {
    return false;
  }
  *var = t;
  *val = mgr->get_true_term();
  return true;
}

bool NegBoolConstSubst::operator()(ToplevelPropagator* tp, TermManager* mgr,
                                   const Term_* t, const Term_** var,
                                   const Term_** val) {
  if (t->get_symbol() != mgr->get_not_symbol()) return false;
  const Term_* c = t->get_child(0);
  if (!is_eligible(tp, mgr, c)) return false;
  *var = c;
  *val = mgr->get_false_term();
  return true;
}

// ---- Bit-vector checkers ----

namespace {

template <bool Sign>
bool extension_eq(ToplevelPropagator* tp, TermManager* mgr, const Term_* t,
                  const Term_** var, const Term_** val) {
  if (!is_bv_equality(mgr, t, nullptr)) return false;
  auto is_ext = [&](const Term_* s) {
    return Sign ? mgr->is_bv_sign_extend(s->get_symbol())
                : mgr->is_bv_zero_extend(s->get_symbol());
  };
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const Term_* s;
  const Term_* o;
  if (is_ext(b)) {
    s = b, o = a;
  } else if (is_ext(a)) {
    s = a, o = b;
  } else {
    return false;
  }
  const Term_* x = s->get_child(0);
  QNumber c;
  if (!is_eligible(tp, mgr, x) || !is_numeral(mgr, o, &c)) return false;
  const std::uint64_t w = bv_width(mgr, x);
  BVNumber::trim(c, w);
  *var = x;
  *val = mgr->make_bv_number(c, w);
  return true;
}

}  // namespace

bool BVZextEqSubst::operator()(ToplevelPropagator* tp, TermManager* mgr,
                               const Term_* t, const Term_** var,
                               const Term_** val) {
  return extension_eq<false>(tp, mgr, t, var, val);
}

bool BVSextEqSubst::operator()(ToplevelPropagator* tp, TermManager* mgr,
                               const Term_* t, const Term_** var,
                               const Term_** val) {
  return extension_eq<true>(tp, mgr, t, var, val);
}

bool BVSelectEqSubst::operator()(ToplevelPropagator* tp, TermManager* mgr,
                                 const Term_* t, const Term_** var,
                                 const Term_** val) {
  if (!is_bv_equality(mgr, t, nullptr)) return false;
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  std::uint64_t msb, lsb;
  const Term_* s;
  const Term_* o;
  if (mgr->is_bv_extract(b->get_symbol(), &msb, &lsb)) {
    s = b, o = a;
  } else if (mgr->is_bv_extract(a->get_symbol(), &msb, &lsb)) {
    s = a, o = b;
  } else {
    return false;
  }
  const Term_* x = s->get_child(0);
  if (!is_eligible(tp, mgr, x) || !is_numeral(mgr, o)) return false;
  const std::uint64_t W = bv_width(mgr, x);
  *var = x;
  if (msb == W - 1 && lsb == 0) {
    *val = o;
    return true;
  }
  auto fresh = [&](std::uint64_t hi, std::uint64_t lo) {
    std::ostringstream name;
    name << ".ruw" << s->get_id() << '_' << hi << '_' << lo;
    const Term_* k = tp->get_fresh_symbols().get_constant(
        mgr, name.str(), mgr->get_bv_type(hi - lo + 1));
    tp->notify_introduced_var(k);
    return k;
  };
  const Term_* value = o;
  if (msb + 1 < W) value = mgr->make_bv_concat(fresh(W - 1, msb + 1), value);
  if (lsb > 0) value = mgr->make_bv_concat(value, fresh(lsb - 1, 0));
  *val = value;
  return true;
}

bool BVDiseqOneSubst::operator()(ToplevelPropagator* tp, TermManager* mgr,
                                 const Term_* t, const Term_** var,
                                 const Term_** val) {
  if (t->get_symbol() != mgr->get_not_symbol()) return false;
  const Term_* c = t->get_child(0);
  std::uint64_t w;
  if (!mgr->is_equality(c->get_symbol()) || !is_bv_equality(mgr, c, &w) ||
      w != 1) {
    return false;
  }
  QNumber n;
  const Term_* x;
  if (is_numeral(mgr, c->get_child(0), &n)) {
    x = c->get_child(1);
  } else if (is_numeral(mgr, c->get_child(1), &n)) {
    x = c->get_child(0);
  } else {
    return false;
  }
  if (!is_eligible(tp, mgr, x)) return false;
  *var = x;
  *val = mgr->make_bv_number(n == 0 ? 1 : 0, 1);
  return true;
}

// ---- Arrays ----

bool ArrayReadEqSubst::operator()(ToplevelPropagator* tp, TermManager* mgr,
                                  const Term_* t, const Term_** var,
                                  const Term_** val, bool* keep) {
  *keep = true;
  if (mgr->get_tag(t->get_symbol()) != SymbolTag::EQ || t->get_arity() != 2) {
    return false;
  }
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  const Term_* r;
  const Term_* o;
  if (mgr->is_array_read(b->get_symbol())) {
    r = b, o = a;
  } else if (mgr->is_array_read(a->get_symbol())) {
    r = a, o = b;
  } else {
    return false;
  }
  if (!is_numeral(mgr, r->get_child(1)) || tp->is_blocked(r)) return false;
  std::vector<const Term_*> stack{o};
  hsh::HashSet<const Term_*> seen;
  while (!stack.empty()) {
    const Term_* s = stack.back();
    stack.pop_back();
    if (!seen.insert(s).second) continue;
    if (mgr->is_array_read(s->get_symbol())) return false;
    for (const Term_* c : *s) stack.push_back(c);
  }
  *var = r;
  *val = o;
  return true;
}

void register_standard_substitutions(ToplevelPropagator* tp) {
  tp->register_substitution(SymbolTag::EQ, new EqSubst(false));
  tp->register_substitution(SymbolTag::EQ, new RatPolyEqSubst());
  tp->register_substitution(SymbolTag::IFF, new IffSubst());
  tp->register_substitution(SymbolTag::NOT, new NotIffSubst());
  tp->register_substitution(SymbolTag::UNKNOWN, new BoolConstSubst());
  tp->register_substitution(SymbolTag::NOT, new NegBoolConstSubst());
  tp->register_substitution(SymbolTag::EQ, new BVZextEqSubst());
  tp->register_substitution(SymbolTag::EQ, new BVSextEqSubst());
  tp->register_substitution(SymbolTag::EQ, new BVSelectEqSubst());
  tp->register_substitution(SymbolTag::NOT, new BVDiseqOneSubst());
}

}  // namespace drvk::tpsubst
