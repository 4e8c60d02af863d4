// Arithmetic functors and the polynomial normal form.
//
// Atoms (equalities and <=) are brought to  P rel r  with P the canonical
// polynomial c1*m1 + (c2*m2 + ...) over monomials in ascending id, coprime
// integer coefficients and a positive leading coefficient; over integers the
// bound r is tightened to an integer. The sum, product, division, floor and
// power functors only look at the top of their arguments.
#include <algorithm>

#include "engine/preprocessing/termsimplifications.h"
#include "engine/terms/termbank.h"

namespace drvk::termsimpl {

namespace {

// Numerals are constants: an application is never looked up.
bool num(const TermManager* mgr, const Term_* t, QNumber* v = nullptr) {
  return t->get_arity() == 0 && mgr->is_number(t->get_symbol(), v);
}

bool both_int(const TermManager* mgr, const Term_* a, const Term_* b) {
  const Type* int_type = mgr->get_int_type();
  if (a->get_type() == int_type && b->get_type() == int_type) return true;
  return mgr->get_supertype(a->get_type(), b->get_type()) == int_type;
}

const Symbol* plus_symbol(const TermManager* mgr, const Term_* a,
                          const Term_* b) {
  return both_int(mgr, a, b) ? mgr->get_plus_int_symbol()
                             : mgr->get_plus_rat_symbol();
}

const Symbol* times_symbol(const TermManager* mgr, const Term_* a,
                           const Term_* b) {
  return both_int(mgr, a, b) ? mgr->get_times_int_symbol()
                             : mgr->get_times_rat_symbol();
}

bool is_plus(const TermManager* mgr, const Symbol* s) {
  return s == mgr->get_plus_rat_symbol() || s == mgr->get_plus_int_symbol();
}

bool is_times(const TermManager* mgr, const Symbol* s) {
  return s == mgr->get_times_rat_symbol() || s == mgr->get_times_int_symbol();
}

bool is_leq(const TermManager* mgr, const Symbol* s) {
  return s == mgr->get_leq_rat_symbol() || s == mgr->get_leq_int_symbol();
}

// The relation symbol for the two sides.
const Symbol* eqleq(TermManager* mgr, const Symbol* s, const Term_* a,
                    const Term_* b) {
  const Type* st = mgr->get_supertype(a->get_type(), b->get_type());
  if (is_leq(mgr, s)) {
    return st == mgr->get_int_type() ? mgr->get_leq_int_symbol()
                                     : mgr->get_leq_rat_symbol();
  }
  return mgr->make_equality_symbol(st);
}

const Term_* build2(TermManager* mgr, const Symbol* s, const Term_* a,
                    const Term_* b) {
  const Term_* const v[2] = {a, b};
  return mgr->get_term_bank()->make_term(s, v);
}

QNumber abs_of(const QNumber& q) { return q.sign() < 0 ? q.neg() : q; }

}  // namespace

const PolyMemo::Walk* PolyMemo::find(const Term_* sum,
                                     const Mark*& mark) const {
  const std::uint64_t id = sum->get_id();
  for (const Walk& w : walks_) {
    if (w.marks.empty() || id > w.marks.front().id || id < w.marks.back().id)
      continue;
    auto it = std::lower_bound(
        w.marks.begin(), w.marks.end(), id,
        [](const Mark& m, std::uint64_t v) { return m.id > v; });
    if (it != w.marks.end() && it->sum == sum) {
      mark = &*it;
      return &w;
    }
  }
  return nullptr;
}

void PolyMemo::keep(Walk&& w) {
  walks_[next_] = std::move(w);
  next_ = (next_ + 1) % kWalks;
}

void poly_norm(TermManager* mgr, const Term_* t1, const Term_* t2, bool scale,
               std::vector<const Term_*>& monomials,
               hsh::HashMap<const Term_*, QNumber>& coeffs, QNumber& constant,
               bool& all_int, PolyMemo* memo) {
  all_int = true;
  // Numerals and atoms take their share at once, and a product with a
  // numeral factor hands its share on to its other factor. Sums wait in a
  // heap, largest id first: a sum's parents are younger, so every share of
  // it is in the heap before it comes out, its copies come out together,
  // and each distinct sum is expanded once with its summed coefficient
  // (shared sums cost linear time).
  using Share = std::pair<const Term_*, QNumber>;
  std::vector<Share> heap;
  // Each atom once, in the order met, with its id and its map entry (map
  // entries stay in place).
  struct Slot {
    std::uint64_t id;
    const Term_* t;
    QNumber* k;
  };
  std::vector<Slot> slots;
  auto by_id = [](const Share& a, const Share& b) {
    return a.first->get_id() < b.first->get_id();
  };
  // This walk for the memo: kept when it read nothing back and skipped no
  // rational sum, whose atoms it would leave out.
  PolyMemo::Walk walk;
  bool record = memo != nullptr;
  std::size_t looked = 0;
  auto add_atom = [&](const Term_* t, const QNumber& c) {
    if (t->get_type() != mgr->get_int_type()) all_int = false;
    auto r = coeffs.insert({t, c});
    if (r.second) {
      slots.push_back({t->get_id(), t, &r.first->second});
    } else {
      r.first->second += c;
    }
    if (record) walk.shares.emplace_back(t, c);
  };
  auto add = [&](const Term_* t, QNumber c) {
    QNumber q, qy;
    while (is_times(mgr, t->get_symbol())) {
      const Term_ *x = t->get_child(0), *y = t->get_child(1);
      const bool nx = num(mgr, x, &q), ny = num(mgr, y, &qy);
      if (nx && ny) {
        constant.self_addmul(c, q * qy);
        return;
      }
      if (!nx && !ny) break;
      c *= nx ? q : qy;
      t = nx ? y : x;
    }
    if (num(mgr, t, &q)) {
      constant.self_addmul(c, q);
    } else if (is_plus(mgr, t->get_symbol())) {
      heap.emplace_back(t, std::move(c));
      std::push_heap(heap.begin(), heap.end(), by_id);
    } else {
      add_atom(t, c);
    }
  };
  add(t1, QNumber(1));
  if (t2 != nullptr) add(t2, QNumber(-1));
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), by_id);
    const Term_* t = heap.back().first;
    QNumber c = std::move(heap.back().second);
    heap.pop_back();
    while (!heap.empty() && heap.front().first == t) {
      std::pop_heap(heap.begin(), heap.end(), by_id);
      c += heap.back().second;
      heap.pop_back();
    }
    // A coefficient that cancelled (as over the suffix that two normal
    // forms share) adds nothing below t; only a rational leaf under it could
    // still clear all_int.
    if (c.sign() == 0 && (!all_int || t->get_type() == mgr->get_int_type())) {
      if (t->get_type() != mgr->get_int_type()) record = false;
      continue;
    }
    // With nothing else waiting, the rest of the walk is t's alone.
    if (heap.empty() && memo != nullptr && c.sign() != 0) {
      const PolyMemo::Mark* m;
      const PolyMemo::Walk* w =
          looked++ < PolyMemo::kLookups ? memo->find(t, m) : nullptr;
      if (w != nullptr) {
        QNumber ratio = c;
        ratio /= m->c;
        const bool same = ratio == QNumber(1);
        record = false;
        for (std::size_t i = m->first; i < w->shares.size(); ++i) {
          const auto& [a, k] = w->shares[i];
          add_atom(a, same ? k : k * ratio);
        }
        constant.self_addmul(ratio, w->constant - m->constant);
        continue;
      }
      if (record) {
        walk.marks.push_back({t->get_id(), t, c, walk.shares.size(), constant});
      }
    }
    add(t->get_child(0), c);
    add(t->get_child(1), std::move(c));
  }
  if (record && walk.marks.size() >= PolyMemo::kMinMarks) {
    walk.constant = constant;
    memo->keep(std::move(walk));
  }
  // Monomials whose coefficient cancelled to 0 leave the vector; the map
  // keeps them. Every atom is in the map once, so ids are distinct.
  std::erase_if(slots, [](const Slot& e) { return e.k->sign() == 0; });
  std::sort(slots.begin(), slots.end(),
            [](const Slot& a, const Slot& b) { return a.id < b.id; });
  monomials.clear();
  monomials.reserve(slots.size());
  for (const Slot& e : slots) monomials.push_back(e.t);
  if (!scale || monomials.empty()) return;
  // Integer coefficients (the common case) need no multiple, and a divisor
  // of 1 divides nothing.
  const QNumber one(1);
  QNumber L(1);
  for (const Slot& e : slots) {
    if (!e.k->is_integer()) L = drvk::lcm(L, e.k->get_den());
  }
  const bool scaled = !(L == one);
  QNumber G(0);
  for (const Slot& e : slots) {
    QNumber& k = *e.k;
    if (scaled) k *= L;
    if (!(G == one)) G = drvk::gcd(G, abs_of(k));
  }
  if (scaled) constant *= L;
  if (G.sign() != 0 && !(G == one)) {
    for (const Slot& e : slots) *e.k /= G;
    constant /= G;
  }
}

const Term_* poly_to_term(TermManager* mgr,
                          const std::vector<const Term_*>& monomials,
                          hsh::HashMap<const Term_*, QNumber>& coeffs,
                          std::vector<const Term_*>&) {
  // Summands are Int or Real, so the supertype is Int exactly when both
  // are Int.
  const Type* int_type = mgr->get_int_type();
  const Symbol* plus_int = mgr->get_plus_int_symbol();
  const Symbol* plus_rat = mgr->get_plus_rat_symbol();
  const QNumber one(1);
  const Term_* acc = nullptr;
  for (auto it = monomials.rbegin(); it != monomials.rend(); ++it) {
    const Term_* m = *it;
    const QNumber& c = coeffs.find(m)->second;
    const Term_* term = m;
    if (!(c == one)) {
      const Term_* n = mgr->make_number(c);
      term = build2(mgr, times_symbol(mgr, n, m), n, m);
    }
    if (acc == nullptr) {
      acc = term;
      continue;
    }
    const bool ints =
        term->get_type() == int_type && acc->get_type() == int_type;
    acc = build2(mgr, ints ? plus_int : plus_rat, term, acc);
  }
  return acc;
}

const Term_* PlusSimpl::operator()(TermManager* mgr, const Symbol*,
                                   const std::vector<const Term_*>& args) {
  auto& v = const_cast<std::vector<const Term_*>&>(args);
  QNumber a, b;
  const bool na = num(mgr, v[0], &a), nb = num(mgr, v[1], &b);
  if (na && nb) return mgr->make_number(a + b);
  if (na && a.sign() == 0) return v[1];
  if (nb && b.sign() == 0) return v[0];
  if (v[0]->get_id() > v[1]->get_id()) std::swap(v[0], v[1]);
  return mgr->do_make_term(plus_symbol(mgr, v[0], v[1]), v);
}

// Without numerals nothing folds, and arguments in id order stay in place
// under the head that their types give.
bool PlusSimpl::keeps(const TermManager* mgr, const Term_* t) const {
  if (t->get_arity() != 2) return false;
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  return !num(mgr, a) && !num(mgr, b) && a->get_id() <= b->get_id() &&
         plus_symbol(mgr, a, b) == t->get_symbol();
}

const Term_* TimesSimpl::operator()(TermManager* mgr, const Symbol*,
                                    const std::vector<const Term_*>& args) {
  auto& v = const_cast<std::vector<const Term_*>&>(args);
  QNumber a, b;
  const bool na = num(mgr, v[0], &a), nb = num(mgr, v[1], &b);
  if (na && nb) return mgr->make_number(a * b);
  if (na || nb) {
    const QNumber& q = na ? a : b;
    if (q.sign() == 0) return mgr->make_number(0);
    if (q == QNumber(1)) return na ? v[1] : v[0];
    if (nb) std::swap(v[0], v[1]);
  } else if (v[0]->get_id() > v[1]->get_id()) {
    std::swap(v[0], v[1]);
  }
  return mgr->do_make_term(times_symbol(mgr, v[0], v[1]), v);
}

const Term_* DivideSimpl::operator()(TermManager* mgr, const Symbol* s,
                                     const std::vector<const Term_*>& args) {
  QNumber p, q;
  if (num(mgr, args[1], &q) && q.sign() != 0) {
    if (num(mgr, args[0], &p)) return mgr->make_number(p / q);
    if (q == QNumber(1)) return args[0];
    return mgr->make_times(mgr->make_number(q.inv()), args[0]);
  }
  return mgr->do_make_term(s, args);
}

const Term_* FloorSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  const Term_* x = args[0];
  QNumber q;
  if (x->get_type() == mgr->get_int_type()) return x;
  if (num(mgr, x, &q)) return mgr->make_number(q.floor());
  if (!is_plus(mgr, x->get_symbol())) return mgr->do_make_term(s, args);
  // floor(i + z) -> i + floor(z) for the integer summands i.
  const Term_ *ipart = nullptr, *rest = nullptr;
  std::vector<const Term_*> stack{x};
  while (!stack.empty()) {
    const Term_* t = stack.back();
    stack.pop_back();
    if (t->get_type() == mgr->get_int_type()) {
      ipart = ipart == nullptr ? t : mgr->make_plus(ipart, t);
    } else if (is_plus(mgr, t->get_symbol())) {
      stack.push_back(t->get_child(0));
      stack.push_back(t->get_child(1));
    } else {
      rest = rest == nullptr ? t : mgr->make_plus(rest, t);
    }
  }
  if (ipart == nullptr) return mgr->do_make_term(s, args);
  if (rest == nullptr) return ipart;
  const Term_* fl = num(mgr, rest, &q)
                        ? mgr->make_number(q.floor())
                        : mgr->do_make_term(s, std::vector<const Term_*>{rest});
  return mgr->make_plus(ipart, fl);
}

const Term_* PowSimpl::operator()(TermManager* mgr, const Symbol* s,
                                  const std::vector<const Term_*>& args) {
  QNumber e;
  if (num(mgr, args[1], &e) && e.is_integer() && e.fits_long()) {
    const long n = e.get_long();
    // Large exponents stay unexpanded: |n| nested products would not fit.
    if (n >= -kMaxPowExpansion && n <= kMaxPowExpansion) {
      const Term_* b = args[0];
      const Term_* p = mgr->make_number(1);
      for (long i = 0; i < (n < 0 ? -n : n); ++i) p = mgr->make_times(p, b);
      return n < 0 ? mgr->make_divide(mgr->make_number(1), p) : p;
    }
  }
  return mgr->do_make_term(s, args);
}

EqLeqSimpl::EqLeqSimpl(TermManager* mgr)
    : real_(mgr->get_real_type()), int_(mgr->get_int_type()) {}

const Term_* EqLeqSimpl::operator()(TermManager* mgr, const Symbol* s,
                                    const std::vector<const Term_*>& args) {
  auto& v = const_cast<std::vector<const Term_*>&>(args);
  const Term_ *a = v[0], *b = v[1];
  if (a == b) return mgr->get_true_term();
  if (!normal_.empty() && normal_.find(Atom{s, a, b}) != normal_.end())
    return mgr->do_make_term(s, args);
  const Type* ta = a->get_type();
  if (ta != real_ && ta != int_) return generic_(mgr, s, args);
  const bool leq = is_leq(mgr, s);
  QNumber qa, qb;
  const bool na = num(mgr, a, &qa), nb = num(mgr, b, &qb);
  if (na && nb) {
    const bool r = leq ? qa <= qb : qa == qb;
    return r ? mgr->get_true_term() : mgr->get_false_term();
  }
  auto simple = [&](const Term_* t) {
    return num(mgr, t) || !mgr->is_interpreted(t->get_symbol());
  };
  if (!leq && simple(a) && simple(b)) {
    if (na) {
      std::swap(v[0], v[1]);
      std::swap(qa, qb);
    }
    if (na || nb) {
      // x = 5/2 over an integer x -> false
      if (v[0]->get_type() == int_ && !qb.is_integer()) {
        return mgr->get_false_term();
      }
    } else if (v[0]->get_id() > v[1]->get_id()) {
      std::swap(v[0], v[1]);
    }
    return mgr->do_make_term(eqleq(mgr, s, v[0], v[1]), v);
  }

  std::vector<const Term_*> monos;
  hsh::HashMap<const Term_*, QNumber> coeffs;
  QNumber k;
  bool all_int;
  poly_norm(mgr, a, b, true, monos, coeffs, k, all_int, &memo_);
  if (monos.empty()) {
    const bool r = leq ? k.sign() <= 0 : k.sign() == 0;
    return r ? mgr->get_true_term() : mgr->get_false_term();
  }
  bool reversed = false;
  QNumber r;
  if (coeffs[monos[0]].sign() > 0) {
    r = k.neg();
  } else {
    for (const Term_* m : monos) coeffs[m].self_neg();
    r = k;
    reversed = leq;
  }
  if (all_int && !r.is_integer()) {
    if (!leq) return mgr->get_false_term();
    r = reversed ? r.floor() + QNumber(1) : r.floor();
  }
  const Term_ *lhs, *rhs;
  if (monos.size() == 1) {
    r /= coeffs[monos[0]];
    lhs = monos[0];
    rhs = mgr->make_number(r);
  } else if (monos.size() == 2 && r.sign() == 0 &&
             coeffs[monos[1]] == coeffs[monos[0]].neg()) {
    lhs = monos[0];
    rhs = monos[1];
  } else {
    std::vector<const Term_*> pair;
    lhs = poly_to_term(mgr, monos, coeffs, pair);
    rhs = mgr->make_number(r);
    if (reversed) std::swap(lhs, rhs);
    const Symbol* rel = eqleq(mgr, s, lhs, rhs);
    normal_.insert(Atom{rel, lhs, rhs});
    return build2(mgr, rel, lhs, rhs);
  }
  if (reversed) std::swap(lhs, rhs);
  return build2(mgr, eqleq(mgr, s, lhs, rhs), lhs, rhs);
}

const Term_* IntModCongrSimpl::operator()(
    TermManager* mgr, const Symbol* s, const std::vector<const Term_*>& args) {
  QNumber m, qa, qb, q, rem;
  mgr->is_int_modular_congruence(s, &m);
  if (m == QNumber(1)) return mgr->get_true_term();
  if (num(mgr, args[0], &qa) && num(mgr, args[1], &qb)) {
    (qa - qb).divmod(m, q, rem);
    return rem.sign() == 0 ? mgr->get_true_term() : mgr->get_false_term();
  }
  std::vector<const Term_*> monos;
  hsh::HashMap<const Term_*, QNumber> coeffs;
  QNumber k;
  bool all_int;
  poly_norm(mgr, args[0], args[1], false, monos, coeffs, k, all_int);
  if (monos.empty()) {
    k.divmod(m, q, rem);
    return rem.sign() == 0 ? mgr->get_true_term() : mgr->get_false_term();
  }
  QNumber r;
  if (coeffs[monos[0]].sign() > 0) {
    r = k.neg();
  } else {
    for (const Term_* mono : monos) coeffs[mono].self_neg();
    r = k;
  }
  r.divmod(m, q, rem);
  std::vector<const Term_*> pair;
  return build2(mgr, s, poly_to_term(mgr, monos, coeffs, pair),
                mgr->make_number(rem));
}

UfArgArithSimpl::UfArgArithSimpl(TermManager* mgr)
    : real_(mgr->get_real_type()), int_(mgr->get_int_type()) {}

const Term_* UfArgArithSimpl::operator()(
    TermManager* mgr, const Symbol* s, const std::vector<const Term_*>& args) {
  auto& v = const_cast<std::vector<const Term_*>&>(args);
  for (auto& arg : v) {
    const Type* t = arg->get_type();
    if (t != real_ && t != int_) continue;
    coeffs_.clear();
    monomials_.clear();
    constant_ = 0;
    bool all_int;
    poly_norm(mgr, arg, nullptr, false, monomials_, coeffs_, constant_,
              all_int);
    const Term_* p = poly_to_term(mgr, monomials_, coeffs_, pair_);
    const Term_* n;
    if (p == nullptr) {
      n = mgr->make_number(constant_);
    } else if (constant_.sign() != 0) {
      const Symbol* plus =
          t == int_ ? mgr->get_plus_int_symbol() : mgr->get_plus_rat_symbol();
      n = build2(mgr, plus, p, mgr->make_number(constant_));
    } else {
      n = p;
    }
    arg = n;
  }
  return mgr->do_make_term(s, v);
}

}  // namespace drvk::termsimpl
