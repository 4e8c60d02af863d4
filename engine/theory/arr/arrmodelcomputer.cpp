// Array model values. A class's value is its base with, from the outermost
// write inwards, one write per distinct index value of the reads that reach
// the class, ordered by the symbol identifiers of the index values; reads
// whose value is the base's element add no write.
#include "engine/theory/arr/arrmodelcomputer.h"

#include <algorithm>
#include <utility>

#include "engine/terms/sort.h"
#include "engine/theory/euf/eufsolver.h"

namespace drvk::arr {

namespace {

// (index value, element value) pairs by the symbol identifier of the index
// value: index values are constants, each with a symbol of its own.
struct read_idx_lt {
  bool operator()(const std::pair<const Term_*, const Term_*>& x,
                  const std::pair<const Term_*, const Term_*>& y) const {
    return x.first->get_symbol()->get_id() < y.first->get_symbol()->get_id();
  }
};

}  // namespace

bool leaves_an_index_unwritten(const TermManager& mgr, const Type* array_type,
                               long writes) {
  const Type* index = array_type->get_component(1);
  std::uint64_t e = 0, m = 0;
  if (mgr.is_fp_type(index, &e, &m))
    return writes < IEEEFloat::format(e, m).value_count();
  QNumber size;
  return !mgr.is_finite_domain_type(index, &size) || writes < size;
}

std::vector<const Term_*> every_index_value(TermManager& mgr,
                                           const Type* index) {
  std::uint64_t w = 0, e = 0, m = 0;
  if (index == mgr.get_fprounding_type()) {
    return {mgr.make_fprounding_even(), mgr.make_fprounding_plus_inf(),
            mgr.make_fprounding_minus_inf(), mgr.make_fprounding_zero()};
  }
  std::vector<const Term_*> out;
  if (mgr.is_fp_type(index, &e, &m) && 1 + e + m <= 12) {
    // Every NaN pattern gives the one NaN.
    const Term_* nan = mgr.make_fp_nan(e, m);
    for (int d = 0; d < (1 << (1 + e + m)); ++d) {
      const Term_* v = mgr.make_fp_bits_number(QNumber(d), e, m);
      if (v != nan) out.push_back(v);
    }
    out.push_back(nan);
    return out;
  }
  if (!mgr.is_bv_type(index, &w) || w > 12) return out;
  for (int d = 0; d < (1 << w); ++d) out.push_back(mgr.make_bv_number(d, w));
  return out;
}

bool defaults_must_agree(const TermManager& mgr,
                         std::initializer_list<const Term_*> chains) {
  long writes = 0;
  for (const Term_* a : chains) {
    for (; a != nullptr && mgr.is_array_write(a->get_symbol()); a = a->get_child(0)) ++writes;
  }
  return leaves_an_index_unwritten(mgr, (*chains.begin())->get_type(), writes);
}

void default_paths(
    const std::vector<const Term_*>& writes,
    const std::vector<const Term_*>& consts,
    const std::function<const Term_*(const Term_*)>& rep,
    const std::function<bool(const Term_*, const Term_*)>& differ,
    const std::function<bool(const Term_*, const Term_*, const TermPairs&)>&
        found) {
  hsh::HashMap<const Term_*, TermPairs> links;
  hsh::HashMap<const Term_*, std::vector<const Term_*>> by_class;
  for (const Term_* w : writes) {
    links[rep(w)].emplace_back(w, w->get_child(0));
    links[rep(w->get_child(0))].emplace_back(w->get_child(0), w);
  }
  for (const Term_* c : consts) by_class[rep(c)].push_back(c);
  if (by_class.size() < 2) return;
  struct Step {
    const Term_* enter;  // term the path enters the class by
    const Term_* leave;  // term it leaves by, toward the parent
    std::size_t parent;
  };
  std::vector<Step> steps;
  TermPairs eqs;
  hsh::HashSet<const Term_*> seen;
  for (const Term_* c : consts) {
    steps.assign(1, Step{c, c, 0});
    seen.clear();
    seen.insert(rep(c));
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const Term_* r = rep(steps[k].enter);
      const Term_* c2 = nullptr;
      for (const Term_* x : by_class[r]) {
        if (differ(c->get_child(0), x->get_child(0))) c2 = x;
      }
      if (c2 != nullptr) {
        eqs.assign(1, {steps[k].enter, c2});
        for (std::size_t q = k; q != 0; q = steps[q].parent) {
          eqs.emplace_back(steps[q].leave, steps[steps[q].parent].enter);
        }
        if (!found(c, c2, eqs)) return;
        break;
      }
      auto it = links.find(r);
      if (it == links.end()) continue;
      for (const auto& [x, y] : it->second) {
        if (seen.insert(rep(y)).second) steps.push_back(Step{y, x, k});
      }
    }
  }
}

bool ModelBuilder::is_array(const Term_* t) const {
  const Type* ty = t->get_type();
  return ty->get_num_components() == 3 &&
         ty->get_component(0) == mgr->get_array_base_type();
}

bool ModelBuilder::has_theory_values(const Type* ty) const {
  return ty == mgr->get_bool_type() || ty == mgr->get_int_type() ||
         ty == mgr->get_real_type() || ty == mgr->get_fprounding_type() ||
         mgr->is_bv_type(ty) || mgr->is_fp_type(ty) ||
         (ty->get_num_components() == 3 &&
          ty->get_component(0) == mgr->get_array_base_type());
}

// One name per congruence class: the class's own abstract constant when it
// has one, else one made from its representative, so that every term of
// the class, whichever solver is asked, gets the same value.
const Term_* ModelBuilder::get_abstract_value(const Term_* t) {
  if (has_theory_values(t->get_type())) return nullptr;
  if (is_abstract(t)) return t;
  const Term_* key = t;
  if (euf != nullptr && euf->find_node(t) != nullptr) {
    if (const Term_* r = euf->get_representative(t)) key = r;
  }
  const Term_*& v = abstract_values[key];
  if (v == nullptr && key != t) {
    std::vector<const Term_*> cls;
    euf->get_congruence_class(key, cls);
    for (const Term_* m : cls) {
      if (is_abstract(m)) {
        v = m;
        break;
      }
    }
  }
  if (v == nullptr) {
    const std::string name = "@arr." + std::to_string(key->get_id()) + "." +
                             key->get_type()->to_str();
    v = mgr->make_constant(mgr->make_symbol(name, key->get_type()));
  }
  return v;
}

bool ModelBuilder::is_abstract(const Term_* t) {
  return t->get_arity() == 0 && t->get_symbol()->get_name()[0] == '@';
}

const Term_* ModelBuilder::element_value(const Term_* t) {
  const Term_* v = (*model_computer)(t);
  if (v == nullptr) v = t;
  if (const Term_* a = get_abstract_value(v)) return a;
  return v;
}

void ModelBuilder::build_model() {
  class_index.clear();
  classes.clear();
  class_bases.clear();
  std::vector<const Term_*> reps;
  euf->get_all_representatives(&reps);
  for (const Term_* r : reps) {
    if (!is_array(r)) continue;
    std::vector<const Term_*> cls;
    euf->get_congruence_class(r, cls);
    const std::uint64_t idx = classes.size();
    for (const Term_* m : cls) class_index[m] = idx;
    class_bases.push_back(get_base_value(cls));
    classes.push_back(std::move(cls));
  }
  for (const auto& [a, rs] : reads) {
    if (class_index.find(a) != class_index.end()) continue;
    class_index[a] = classes.size();
    classes.push_back({a});
    class_bases.push_back(get_base_value(classes.back()));
  }
  share_bases();
}

// Arrays joined by writes (a and (store a i x)) differ at finitely many
// indices, so they have one default element: a class without a constant
// array of its own takes the base of the first class joined to it that has
// one. Its reads give the indices where it differs.
void ModelBuilder::share_bases() {
  std::vector<std::uint64_t> parent(classes.size());
  for (std::uint64_t c = 0; c < parent.size(); ++c) parent[c] = c;
  auto find = [&parent](std::uint64_t c) {
    while (parent[c] != c) c = parent[c] = parent[parent[c]];
    return c;
  };
  for (std::uint64_t c = 0; c < classes.size(); ++c) {
    for (const Term_* m : classes[c]) {
      if (!mgr->is_array_write(m->get_symbol())) continue;
      auto it = class_index.find(m->get_child(0));
      if (it == class_index.end()) continue;
      const std::uint64_t x = find(c), y = find(it->second);
      // The smaller root keeps the class order of the first base.
      if (x != y) parent[std::max(x, y)] = std::min(x, y);
    }
  }
  std::vector<const Term_*> shared(classes.size(), nullptr);
  for (std::uint64_t c = 0; c < classes.size(); ++c) {
    const Term_*& b = shared[find(c)];
    if (b == nullptr) b = class_bases[c];
  }
  for (std::uint64_t c = 0; c < classes.size(); ++c)
    if (class_bases[c] == nullptr) class_bases[c] = shared[find(c)];
}

const Term_* ModelBuilder::get_base_value(
    const std::vector<const Term_*>& terms) const {
  for (const Term_* t : terms) {
    const Term_* u = t;
    while (mgr->is_array_write(u->get_symbol())) u = u->get_child(0);
    if (mgr->is_array_const(u->get_symbol())) return u;
  }
  return nullptr;
}

const Term_* ModelBuilder::get_value(const Term_* t) {
  if (model_computer == nullptr || !is_array(t) || class_index.empty()) {
    return nullptr;
  }
  auto ci = class_index.find(t);
  if (ci == class_index.end()) return nullptr;
  const std::uint64_t c = ci->second;
  std::vector<const Term_*> rs;
  for (const Term_* m : classes[c]) {
    auto it = reads.find(m);
    if (it != reads.end())
      rs.insert(rs.end(), it->second.begin(), it->second.end());
  }
  const Term_* base = class_bases[c];
  if (base == nullptr) {
    base = model_computer->get_base_array_value(t->get_type());
  } else if (mgr->is_array_const(base->get_symbol())) {
    // A constant array of the class stands for the value of its element.
    const Term_* e = base->get_child(0);
    const Term_* ev = is_array(e) ? get_value(e) : element_value(e);
    if (ev != nullptr && ev != e)
      base = mgr->make_array_const(t->get_type(), ev);
  }
  const Term_* d = base != nullptr && mgr->is_array_const(base->get_symbol())
                       ? base->get_child(0)
                       : nullptr;
  std::vector<std::pair<const Term_*, const Term_*>> pairs;
  for (const Term_* r : rs) {
    const Term_* i = r->get_child(1);
    const Term_* iv = element_value(i);
    // An index of an array sort (a witness of extensionality) takes the
    // value of its class, as an element of an array sort does.
    if (is_array(i))
      if (const Term_* ai = get_value(i)) iv = ai;
    const Term_* v = is_array(r) ? get_value(r) : element_value(r);
    if (v != nullptr && v != d && iv != nullptr) pairs.emplace_back(iv, v);
  }
  sortimpl::sort(pairs.data(), pairs.size(), read_idx_lt());
  const Term_* value = base;
  const Term_* last = nullptr;
  for (std::size_t k = pairs.size(); k-- > 0;) {
    if (pairs[k].first == last) continue;
    last = pairs[k].first;
    value = mgr->make_array_write(value, pairs[k].first, pairs[k].second);
  }
  return value;
}

int ModelEvaluator::visit(const Term_* t, bool pre) {
  if (cache.find(t) != cache.end()) return 1;
  const Symbol* s = t->get_symbol();
  if (pre) return mgr->is_term_ite(s) ? 1 : 2;
  const Term_* value = nullptr;
  if ((s->get_arity() == 0 && mgr->is_interpreted(s)) ||
      t == mgr->get_true_term() || t == mgr->get_false_term()) {
    value = t;
  } else {
    const Term_* v = (*model_computer)(t);
    if (v != nullptr && v != t) {
      value = v;
    } else if (mgr->is_term_ite(s)) {
      value = t;
    } else {
      args.clear();
      for (std::size_t k = 0; k < t->get_arity(); ++k) {
        auto it = cache.find(t->get_child(k));
        args.push_back(it != cache.end() ? it->second : t->get_child(k));
      }
      value = mgr->make_term(s, args);
    }
  }
  cache[t] = value;
  return 2;
}

}  // namespace drvk::arr
