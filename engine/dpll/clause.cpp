#include "engine/dpll/clause.h"

#include <cstdlib>
#include <ostream>

#include "engine/utils/exception.h"

namespace drvk::dpll {

std::ostream& operator<<(std::ostream& out, Lit l) {
  if (l.sign()) out << '~';
  return out << l.var();
}

Clause* Clause_new(bool extension, std::int64_t id, const Lit* lits,
                   std::uint32_t n, bool learnt, bool theory) {
  std::uint32_t words = n + (extension ? 8 : 6);
  auto* w = xmalloc<std::uint32_t>(words);
  w[0] = n;
  if (n > 0) std::memcpy(&w[1], lits, sizeof(Lit) * n);
  w[n + 1] = extension ? 1u : 0u;
  w[n + 2] = 1u | (learnt ? (1u << 30) : 0u) | (theory ? (1u << 31) : 0u);
  w[n + 3] = 0;
  auto uid = static_cast<std::uint64_t>(id);
  w[n + 4] = static_cast<std::uint32_t>(uid);
  w[n + 5] = static_cast<std::uint32_t>(uid >> 32);
  if (extension) {
    w[n + 6] = CLAUSE_ACTIVE;
    w[n + 7] = static_cast<std::uint32_t>(-1);
  }
  auto* c = reinterpret_cast<Clause*>(w);
  if (!learnt) c->compute_signature(-1);
  return c;
}

Clause* Clause_new(bool extension, std::int64_t id,
                   const std::vector<Lit>& lits, bool learnt, bool theory) {
  if (lits.size() > MAX_CLAUSE_SIZE) {
    Exception err("max clause size exceeded (size: ", true);
    err << lits.size() << ", max: " << MAX_CLAUSE_SIZE << ")";
    throw err;
  }
  return Clause_new(extension, id, lits.data(),
                    static_cast<std::uint32_t>(lits.size()), learnt, theory);
}

void Clause::compute_signature(Var skip) {
  std::uint32_t sig = 0;
  for (Lit l : *this)
    if (l.var() != skip) sig |= 1u << (l.var() & 31);
  w_[size() + 3] = sig;
}

void Clause::remove_lit_at(std::uint32_t i) {
  std::uint32_t n = size();
  std::uint32_t total = n + (has_extension() ? 8 : 6);
  std::memmove(&w_[1 + i], &w_[2 + i], sizeof(std::uint32_t) * (total - 2 - i));
  w_[0] = (w_[0] & ~MAX_CLAUSE_SIZE) | (n - 1);
}

std::ostream& operator<<(std::ostream& out, const Clause& c) {
  out << 'C' << c.id();
  if (c.learnt()) out << 'L';
  if (c.theory()) out << 'T';
  out << '(';
  for (std::uint32_t i = 0; i < c.size(); ++i) {
    if (i > 0) out << ' ';
    out << c[i];
  }
  out << " S:";
  if (!c.has_extension()) {
    out << 'A';
  } else {
    static const char* letters = "ANILD";
    if (c.state() <= CLAUSE_DROPPED) out << letters[c.state()];
  }
  out << " L:" << c.tag() << " lrnt:" << (c.learnt() ? 1 : 0) << ')';
  return out;
}

}  // namespace drvk::dpll
