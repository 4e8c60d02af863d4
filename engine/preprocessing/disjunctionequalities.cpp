// Equalities common to the disjuncts of a disjunction. Each disjunct's
// top-level equalities between non-Boolean terms give a union-find
// closure; the classes of the first disjunct are refined by those of each
// further one (a term that a disjunct does not mention stands alone in
// it), and what stays together in a class is equal in every disjunct, so
// the disjunction implies it. Each class of the result is conjoined as a
// chain of equalities between its members in creation order. Disjunctions
// with many disjuncts or many equalities per disjunct are left alone, to
// keep the cost linear in the formula.
#include "engine/preprocessing/disjunctionequalities.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/termmanager.h"

namespace drvk {

namespace {

constexpr std::size_t kMaxDisjuncts = 64;
constexpr std::size_t kMaxEqualities = 256;

bool is_tag(const TermManager* mgr, const Term_* t, SymbolTag::tag tag) {
  return mgr->get_tag(t->get_symbol()) == tag;
}

// The arguments of nested applications of `tag` at the head of `t`, t
// itself when it has another head.
void flatten(const TermManager* mgr, const Term_* t, SymbolTag::tag tag,
             std::vector<const Term_*>& out) {
  std::vector<const Term_*> stack{t};
  hsh::HashSet<const Term_*> seen;
  while (!stack.empty()) {
    const Term_* u = stack.back();
    stack.pop_back();
    if (!seen.insert(u).second) continue;
    if (is_tag(mgr, u, tag)) {
      for (std::size_t i = u->get_arity(); i-- > 0;)
        stack.push_back(u->get_child(i));
    } else {
      out.push_back(u);
    }
  }
}

class Closure {
 public:
  const Term_* find(const Term_* t) {
    auto it = parent_.find(t);
    if (it == parent_.end()) return t;
    const Term_* root = t;
    while (true) {
      auto p = parent_.find(root);
      if (p->second == root) break;
      root = p->second;
    }
    while (t != root) {
      const Term_*& slot = parent_[t];
      t = slot;
      slot = root;
    }
    return root;
  }
  bool mentions(const Term_* t) const {
    return const_cast<hsh::HashMap<const Term_*, const Term_*>&>(parent_)
               .find(t) != parent_.end();
  }
  void merge(const Term_* a, const Term_* b) {
    for (const Term_* t : {a, b}) {
      if (!mentions(t)) {
        parent_[t] = t;
        terms.push_back(t);
      }
    }
    const Term_* ra = find(a);
    const Term_* rb = find(b);
    if (ra != rb) parent_[ra] = rb;
  }
  std::vector<const Term_*> terms;  // in order of first mention

 private:
  hsh::HashMap<const Term_*, const Term_*> parent_;
};

// The equalities of one disjunct, or false when it has none or too many.
bool closure_of(const TermManager* mgr, const Term_* d, Closure& out) {
  std::vector<const Term_*> cs;
  flatten(mgr, d, SymbolTag::AND, cs);
  std::size_t n = 0;
  for (const Term_* c : cs) {
    if (!is_tag(mgr, c, SymbolTag::EQ) || c->get_arity() != 2) continue;
    if (c->get_child(0)->get_type() == mgr->get_bool_type()) continue;
    if (++n > kMaxEqualities) return false;
    out.merge(c->get_child(0), c->get_child(1));
  }
  return n > 0;
}

// Appends to `out` the equalities that every disjunct of `d` implies.
void common_equalities(TermManager* mgr, const Term_* d,
                       std::vector<const Term_*>& out) {
  std::vector<const Term_*> ds;
  flatten(mgr, d, SymbolTag::OR, ds);
  if (ds.size() < 2 || ds.size() > kMaxDisjuncts) return;
  // Terms still in play, each with the number of its class so far.
  std::vector<std::pair<const Term_*, std::uint64_t>> groups;
  for (std::size_t k = 0; k < ds.size(); ++k) {
    Closure c;
    if (!closure_of(mgr, ds[k], c)) return;
    if (k == 0) {
      for (const Term_* t : c.terms) groups.emplace_back(t, c.find(t)->get_id());
    } else {
      // A new class number for each pair (old class, class here).
      std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> renumber;
      std::vector<std::pair<const Term_*, std::uint64_t>> next;
      for (const auto& [t, g] : groups) {
        if (!c.mentions(t)) continue;
        const auto key = std::make_pair(g, c.find(t)->get_id());
        auto it = renumber.emplace(key, renumber.size() + 1).first;
        next.emplace_back(t, it->second);
      }
      groups.swap(next);
    }
    if (groups.size() < 2) return;
  }
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second
                                : a.first->get_id() < b.first->get_id();
  });
  for (std::size_t i = 1; i < groups.size(); ++i) {
    if (groups[i].second != groups[i - 1].second) continue;
    const Term_* e = mgr->make_equal(groups[i - 1].first, groups[i].first);
    if (e != mgr->get_true_term()) out.push_back(e);
  }
}

}  // namespace

const Term_* conjoin_disjunction_equalities(TermManager* mgr, const Term_* f) {
  std::vector<const Term_*> cs;
  flatten(mgr, f, SymbolTag::AND, cs);
  std::vector<const Term_*> found;
  for (const Term_* c : cs) {
    if (is_tag(mgr, c, SymbolTag::OR)) common_equalities(mgr, c, found);
  }
  for (const Term_* e : found) f = mgr->make_and(f, e);
  return f;
}

}  // namespace drvk
