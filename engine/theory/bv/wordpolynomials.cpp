// Polynomial normal forms of bit-vector ring terms. A form is a sum of
// monomials c * v1 * ... * vk with c a non-zero w-bit coefficient and the
// v sorted term ids of the non-ring sub-terms; bvsub, bvneg and bvnot are
// sums with coefficient 2^w - 1 (bvnot x = -x - 1), bvshl by a numeral k
// is a product with 2^k. Two terms of one width with equal forms are equal
// in every model, so they may share one circuit; the bit-blaster then sees
// their equality as the equality of a word with itself. Forms are built
// bottom-up from the children's, in 64-bit words; products whose expansion
// grows past a few dozen monomials are left as variables, which keeps the
// cost of a term bounded.
#include "engine/theory/bv/wordpolynomials.h"

#include <algorithm>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/numbers.h"

namespace drvk {
namespace bv {

namespace {

constexpr std::size_t kMaxMonomials = 64;
constexpr std::size_t kMaxDegree = 16;

bool width_of_ring(const TermManager* mgr, const Term_* t, std::uint64_t* w) {
  return mgr->is_bv_type(t->get_type(), w) && *w > 0 && *w <= 64;
}

std::uint64_t mask_of(std::uint64_t w) {
  return w == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << w) - 1;
}

// The low 64 bits of a non-negative integer.
std::uint64_t low_word(QNumber v) {
  BVNumber::trim(v, 64);
  if (!v.fits_long()) v -= BVNumber::pow2(64);
  return static_cast<std::uint64_t>(v.get_long());
}

}  // namespace

std::uint64_t WordPolynomials::KeyHash::operator()(const Key& k) const {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL;
  for (std::uint64_t x : k) {
    h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

bool WordPolynomials::is_ring_term(const Term_* t) const {
  std::uint64_t w;
  if (!width_of_ring(mgr_, t, &w)) return false;
  switch (mgr_->get_tag(t->get_symbol())) {
    case SymbolTag::BV_ADD:
    case SymbolTag::BV_SUB:
    case SymbolTag::BV_NEG:
    case SymbolTag::BV_NOT:
    case SymbolTag::BV_MUL:
      return true;
    case SymbolTag::BV_LSHL:
      return t->get_arity() == 2 &&
             mgr_->is_number(t->get_child(1)->get_symbol());
    default:
      return false;
  }
}

void WordPolynomials::form_of(const Term_* c, std::uint64_t mask,
                              Poly& out) const {
  out.clear();
  QNumber v;
  if (c->get_arity() == 0 && mgr_->is_number(c->get_symbol(), &v)) {
    const std::uint64_t k = low_word(v) & mask;
    if (k != 0) out.push_back({k, {}});
    return;
  }
  auto it = forms_.find(c);
  if (it != forms_.end()) {
    out = it->second;
    return;
  }
  out.push_back({1, {c->get_id()}});
}

// out = a + scale * b.
void WordPolynomials::add(const Poly& a, const Poly& b, std::uint64_t scale,
                          std::uint64_t mask, Poly& out) {
  out.clear();
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].vars < b[j].vars)) {
      out.push_back(a[i++]);
    } else if (i == a.size() || b[j].vars < a[i].vars) {
      const std::uint64_t c = (b[j].coef * scale) & mask;
      if (c != 0) out.push_back({c, b[j].vars});
      ++j;
    } else {
      const std::uint64_t c = (a[i].coef + b[j].coef * scale) & mask;
      if (c != 0) out.push_back({c, a[i].vars});
      ++i;
      ++j;
    }
  }
}

bool WordPolynomials::multiply(const Poly& a, const Poly& b,
                               std::uint64_t mask, Poly& out) {
  out.clear();
  if (a.size() * b.size() > 4 * kMaxMonomials) return false;
  for (const Monomial& x : a) {
    for (const Monomial& y : b) {
      const std::uint64_t c = (x.coef * y.coef) & mask;
      if (c == 0) continue;
      if (x.vars.size() + y.vars.size() > kMaxDegree) return false;
      Monomial m{c, {}};
      m.vars.resize(x.vars.size() + y.vars.size());
      std::merge(x.vars.begin(), x.vars.end(), y.vars.begin(), y.vars.end(),
                 m.vars.begin());
      out.push_back(std::move(m));
    }
  }
  std::sort(out.begin(), out.end(),
            [](const Monomial& l, const Monomial& r) { return l.vars < r.vars; });
  std::size_t n = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (n > 0 && out[n - 1].vars == out[i].vars) {
      out[n - 1].coef = (out[n - 1].coef + out[i].coef) & mask;
    } else {
      if (n > 0 && out[n - 1].coef == 0) --n;
      if (n != i) out[n] = std::move(out[i]);
      ++n;
    }
  }
  if (n > 0 && out[n - 1].coef == 0) --n;
  out.resize(n);
  return true;
}

void WordPolynomials::scale(Poly& p, std::uint64_t k, std::uint64_t mask) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    p[i].coef = (p[i].coef * k) & mask;
    if (p[i].coef == 0) continue;
    if (n != i) p[n] = std::move(p[i]);
    ++n;
  }
  p.resize(n);
}

WordPolynomials::Key WordPolynomials::key_of(std::uint64_t width,
                                             const Poly& p) {
  Key k{width};
  for (const Monomial& m : p) {
    k.push_back(m.coef);
    k.push_back(m.vars.size());
    k.insert(k.end(), m.vars.begin(), m.vars.end());
  }
  return k;
}

const Term_* WordPolynomials::find_equal(const Term_* t) {
  std::uint64_t w;
  if (!width_of_ring(mgr_, t, &w)) return nullptr;
  const std::uint64_t mask = mask_of(w);
  const std::uint64_t minus_one = mask;
  Poly p, a, b;
  switch (mgr_->get_tag(t->get_symbol())) {
    case SymbolTag::BV_ADD:
      for (const Term_* c : *t) {
        form_of(c, mask, b);
        add(p, b, 1, mask, a);
        p.swap(a);
      }
      break;
    case SymbolTag::BV_SUB:
      form_of(t->get_child(0), mask, a);
      form_of(t->get_child(1), mask, b);
      add(a, b, minus_one, mask, p);
      break;
    case SymbolTag::BV_NEG:
      form_of(t->get_child(0), mask, p);
      scale(p, minus_one, mask);
      break;
    // bvnot x = -x - 1
    case SymbolTag::BV_NOT:
      form_of(t->get_child(0), mask, b);
      add(Poly{{minus_one, {}}}, b, minus_one, mask, p);
      break;
    case SymbolTag::BV_MUL:
      p.push_back({1, {}});
      for (const Term_* c : *t) {
        form_of(c, mask, b);
        if (!multiply(p, b, mask, a)) return nullptr;
        p.swap(a);
      }
      break;
    // bvshl x k = x * 2^k, 0 from k >= w on
    case SymbolTag::BV_LSHL: {
      QNumber k;
      if (!mgr_->is_number(t->get_child(1)->get_symbol(), &k)) return nullptr;
      form_of(t->get_child(0), mask, p);
      if (k < QNumber(static_cast<long>(w))) {
        scale(p, std::uint64_t{1} << k.get_long(), mask);
      } else {
        p.clear();
      }
      break;
    }
    default:
      return nullptr;
  }
  if (p.size() > kMaxMonomials) return nullptr;
  Key key = key_of(w, p);
  forms_[t] = std::move(p);
  const Term_*& slot = terms_[key];
  if (slot != nullptr && slot != t) return slot;
  slot = t;
  return nullptr;
}

void WordPolynomials::forget(const Term_* t) {
  auto it = forms_.find(t);
  if (it == forms_.end()) return;
  std::uint64_t w = 0;
  mgr_->is_bv_type(t->get_type(), &w);
  const Key key = key_of(w, it->second);
  forms_.erase(t);
  auto k = terms_.find(key);
  if (k != terms_.end() && k->second == t) terms_.erase(key);
}

}  // namespace bv
}  // namespace drvk
