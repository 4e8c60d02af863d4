// The complete check of the lemmas-on-demand array engine.
//
// Every registered read r = read(a, i) starts at a and is propagated, in the
// model the other theories just built, through the arrays that must agree
// with it at the value of i:
//   DOWN  from write(b, k, e) to b        when value(k) /= value(i)
//   UP    from b to each write(b, k, e)   when value(k) /= value(i)
//   EQ    across the asserted array equalities (a private congruence engine)
// Each array keeps the first read that reached it per index value. A later
// read with that index value and another value, or a read reaching
// const(v) with a value other than v's, refutes the model; the refinement
// lemma is the clause
//   (not eq...) or (k = i)... or (not (i = j)) or (r1 = r2)
// over the array equalities of both paths, the indices of the writes they
// crossed, and the two reads. Reads are taken in groups of ascending
// decision level, so conflicts among early decisions come first.
//
// With interpolation, a lemma should stay within one interpolation group:
// the groups all its literals share are tracked, index equalities that
// would leave none are routed through the model value of an index, and a
// lemma that cannot be made local is dropped (only while local lemmas are
// required, which a final check never does).
#include <algorithm>

#include "engine/proofs/classifier.h"
#include "engine/terms/sort.h"
#include "engine/theory/arr/arrmodelcomputer.h"
#include "engine/theory/arr/arrsolver.h"
#include "engine/theory/arr/arrsolverlod.h"
#include "engine/theory/euf/eufproof.h"
#include "engine/theory/euf/eufsolverinterface.h"
#include "engine/utils/logger.h"

namespace drvk::arr {

namespace {

std::size_t count(const std::vector<int>& v, const hsh::HashSet<int>& s) {
  std::size_t n = 0;
  for (int g : v) n += s.find(g) != s.end() ? 1 : 0;
  return n;
}

bool intersect(std::vector<int>& v, hsh::HashSet<int>& s) {
  std::size_t n = 0;
  for (int g : v) {
    if (s.find(g) != s.end()) v[n++] = g;
  }
  v.resize(n);
  s.clear();
  for (int g : v) s.insert(g);
  return !s.empty();
}

}  // namespace

bool ArraySolverLOD::TermLevelLt::operator()(const Term_* a,
                                             const Term_* b) const {
  return (*this)({(*levels)[a], a}, {(*levels)[b], b});
}

bool ArraySolverLOD::TermLevelLt::operator()(
    const std::pair<std::int32_t, const Term_*>& x,
    const std::pair<std::int32_t, const Term_*>& y) const {
  if (x.first != y.first) return x.first < y.first;
  return x.second->get_id() < y.second->get_id();
}

// The levels of the trail's atoms go to a table by term identifier, valid
// for one stamp, so the reads' atoms are looked up without hashing.
void ArraySolverLOD::assign_term_levels(
    const std::vector<const Term_*>& terms) {
  levels.clear();
  leveled_reads.clear();
  ++level_stamp;
  std::int32_t counter = 0;
  for (TheoryLit l : trail) {
    if (l == tlit_Undef) {
      ++counter;
      continue;
    }
    const std::uint64_t id = l.atom()->get_id();
    if (atom_levels.size() <= id) atom_levels.resize(2 * id + 1);
    atom_levels[id] = {level_stamp, counter};
  }
  for (const Term_* t : terms) {
    auto rp = read_parents.find(t);
    if (rp == read_parents.end()) continue;
    std::int32_t lvl =
        model_computer != nullptr ? model_computer->get_hint(t) : -1;
    if (lvl == -1) {
      for (const Term_* atom : rp->second) {
        const std::uint64_t id = atom->get_id();
        if (id >= atom_levels.size() || atom_levels[id].first != level_stamp) {
          continue;
        }
        const std::int32_t al = atom_levels[id].second;
        if (lvl == -1 || al < lvl) lvl = al;
      }
    }
    levels[t] = lvl;
    leveled_reads.emplace_back(lvl, t);
  }
}

// Equal arrays of different defaults whose writes may cover every index of a
// small finite sort: (= k m) implies equal reads at each index value, and the
// reads decide whether the writes do cover.
void ArraySolverLOD::read_every_index(const Term_* k, const Term_* m) {
  auto known = [this](const Term_* r) {
    return !mgr->is_array_read(r->get_symbol()) ||
           read_parents.find(r) != read_parents.end();
  };
  euf::Solver* engine = euf->get_solver();
  for (const Term_* i : every_index_value(*mgr, k->get_type()->get_component(1))) {
    const Term_* rk = make_read(mgr, k, i);
    const Term_* rm = make_read(mgr, m, i);
    if (known(rk) && known(rm)) continue;
    lemma.clear();
    lemma_lits.clear();
    reasons.clear();
    euf::EqProof* p = engine->get_congruence_reason(k, m, reasons);
    if (p != nullptr) p->release();
    for (const Term_* atom : reasons) add_lit(TheoryLit(atom, true));
    add_lit(TheoryLit(mgr->make_equal(rk, rm), false));
    finish_lemma();
  }
}

// Write chains m over one base class, each in the class of a constant-based
// array k, with no constant array in the base class: (= k m), (= b b2) and
// (= k2 m2) imply equal defaults, as the base takes both at an index no
// chain writes. Each chain is compared with the first of its base class.
void ArraySolverLOD::shared_base_lemmas(
    const std::vector<std::array<const Term_*, 3>>& loose) {
  euf::Solver* engine = euf->get_solver();
  hsh::HashMap<const Term_*, std::size_t> first;
  for (std::size_t n = 0; n < loose.size(); ++n) {
    auto [it, fresh] =
        first.insert(std::make_pair(engine->get_representative(loose[n][2]), n));
    if (fresh) continue;
    const auto& [k, m, b] = loose[it->second];
    const auto& [k2, m2, b2] = loose[n];
    const Term_* v = const_base.find(k)->second->get_child(0);
    const Term_* v2 = const_base.find(k2)->second->get_child(0);
    if (value(v) == value(v2)) continue;
    if (!defaults_must_agree(*mgr, {k, m, k2, m2})) {
      read_every_index(k, m);
      read_every_index(k2, m2);
      continue;
    }
    lemma.clear();
    lemma_lits.clear();
    reasons.clear();
    for (auto [x, y] : {std::pair{k, m}, std::pair{b, b2}, std::pair{k2, m2}}) {
      if (x == y) continue;
      euf::EqProof* p = engine->get_congruence_reason(x, y, reasons);
      if (p != nullptr) p->release();
    }
    for (const Term_* atom : reasons) add_lit(TheoryLit(atom, true));
    add_lit(TheoryLit(mgr->make_equal(v, v2), false));
    finish_lemma();
  }
}

// Constant arrays of different defaults in the model joined by write links:
// the equalities of the path imply equal defaults when its writes leave an
// index unwritten.
void ArraySolverLOD::linked_default_lemmas() {
  euf::Solver* engine = euf->get_solver();
  std::vector<const Term_*> ws, cs;
  for (const auto& [w, atom] : writes) ws.push_back(w);
  for (const auto& [c, n] : const_count) cs.push_back(c);
  default_paths(
      ws, cs, [engine](const Term_* t) { return engine->get_representative(t); },
      [this](const Term_* v, const Term_* v2) { return value(v) != value(v2); },
      [&](const Term_* c, const Term_* c2, const TermPairs& eqs) {
        if (!leaves_an_index_unwritten(*mgr, c->get_type(),
                                       static_cast<long>(eqs.size() - 1))) {
          for (auto [x, y] : eqs) {
            if (x != y) read_every_index(x, y);
          }
          return true;
        }
        lemma.clear();
        lemma_lits.clear();
        reasons.clear();
        for (auto [x, y] : eqs) {
          if (x == y) continue;
          euf::EqProof* p = engine->get_congruence_reason(x, y, reasons);
          if (p != nullptr) p->release();
        }
        for (const Term_* atom : reasons) add_lit(TheoryLit(atom, true));
        add_lit(TheoryLit(mgr->make_equal(c->get_child(0), c2->get_child(0)),
                          false));
        finish_lemma();
        return true;
      });
}

bool ArraySolverLOD::check(bool approx) {
  delete model_builder;
  model_builder = nullptr;
  if (approx) {
    if (own_euf && !euf->check(true)) {
      ++num_euf_conflicts;
      return false;
    }
    return true;
  }
  if (own_euf && !euf->check(false)) {
    ++num_euf_conflicts;
    return false;
  }
  if (!build_internal_model()) return true;

  const std::size_t before = refinement_lemmas.size();
  // Arrays in one class over different constant bases.
  euf::Solver* engine = euf->get_solver();
  std::vector<const Term_*> cls, chain_class;
  std::vector<std::pair<const Term_*, const Term_*>> bases;
  std::vector<std::array<const Term_*, 3>> loose;
  for (const auto& [k, c] : const_base) bases.emplace_back(k, c);
  for (const auto& [k, c] : bases) {
    const Term_* vk = value(c->get_child(0));
    engine->get_congruence_class(k, cls);
    for (const Term_* m : cls) {
      if (m == k) continue;
      // A write chain without a constant base takes the one of a member of
      // its base's class: (= b m2) joins the reasons.
      const Term_* b = m;
      const Term_* m2 = m;
      auto it = const_base.find(m);
      if (it == const_base.end()) {
        while (mgr->is_array_write(b->get_symbol())) b = b->get_child(0);
        if (b == m) continue;
        engine->get_congruence_class(b, chain_class);
        for (const Term_* x : chain_class) {
          if (x == b || const_base.find(x) == const_base.end()) continue;
          m2 = x;
          break;
        }
        if (m2 == m) {
          loose.push_back({k, m, b});
          continue;
        }
        it = const_base.find(m2);
      }
      const Term_* c2 = it->second;
      if (vk == value(c2->get_child(0))) continue;
      if (!defaults_must_agree(*mgr, {k, m, m2 != m ? m2 : nullptr})) {
        read_every_index(k, m);
        continue;
      }
      lemma.clear();
      lemma_lits.clear();
      reasons.clear();
      euf::EqProof* p = engine->get_congruence_reason(k, m, reasons);
      if (p != nullptr) p->release();
      if (m2 != m) {
        p = engine->get_congruence_reason(b, m2, reasons);
        if (p != nullptr) p->release();
      }
      for (const Term_* atom : reasons) add_lit(TheoryLit(atom, true));
      add_lit(
          TheoryLit(mgr->make_equal(c->get_child(0), c2->get_child(0)), false));
      finish_lemma();
    }
  }
  shared_base_lemmas(loose);
  if (refinement_lemmas.size() == before) linked_default_lemmas();

  local_euf.push_checkpoint();
  read_table.clear();
  queue.clear();
  const std::size_t base_count = refinement_lemmas.size();
  read_list.clear();
  for (const auto& [r, atoms] : read_parents) read_list.push_back(r);
  for (TheoryLit l : trail) {
    if (l == tlit_Undef || l.negated()) continue;
    if (is_array_equality(l.atom())) {
      queue.push_back(ToCheck{l.atom(), nullptr, nullptr, DOWN});
    }
  }
  const bool keep_lemma_any = !only_local_lemmas;
  if (!read_list.empty() || !queue.empty()) {
    // Function arguments are told apart by their array values.
    if (config->theory->config->model_generation || !function_args.empty()) {
      model_builder = new ModelBuilder(mgr, model_computer, engine);
    }
    assign_term_levels(read_list);
    sortimpl::sort(leveled_reads.data(), leveled_reads.size(),
                   TermLevelLt{&levels});
    read_list.clear();
    for (const auto& [lvl, r] : leveled_reads) read_list.push_back(r);
    lemma.clear();
    const bool lazy = config->lazy_lemmas;
    std::int32_t prev = leveled_reads.empty() ? 0 : leveled_reads[0].first;
    for (const auto& [lvl, r] : leveled_reads) {
      if (lvl != prev && !check_queue()) {
        if (keep_lemma_any || lemma_status != 0) finish_lemma();
        if (lazy && (keep_lemma_any || lemma_status == 1)) {
          if (refinement_lemmas.size() > base_count + 1) {
            refinement_lemmas.resize(base_count + 1);
          }
          queue.clear();
          break;
        }
      }
      auto w = witness_reads.find(r);
      const bool skip = w != witness_reads.end() &&
                        euf->equal_in_model(w->second->get_child(0),
                                            w->second->get_child(1)) == l_True;
      if (!skip) {
        queue.push_back(ToCheck{r, r->get_child(0), nullptr, INIT});
      }
      prev = lvl;
    }
  }
  if (!check_queue() && (keep_lemma_any || lemma_status != 0)) finish_lemma();
  local_euf.backtrack(1);
  if (refinement_lemmas.size() == before && model_builder != nullptr) {
    separate_function_args();
  }
  return true;
}

// A function applied to two arrays of different classes may take two
// values, so the model must tell the arrays apart. Their equality, once
// registered, gets a witness index whose reads the search makes differ.
bool ArraySolverLOD::separate_function_args() {
  if (function_args.empty()) return false;
  model_builder->build_model();
  hsh::HashMap<const Term_*, const Term_*> by_value;
  std::vector<const Term_*> eqs;
  for (const auto& [x, n] : function_args) {
    const Term_* v = model_builder->get_value(x);
    if (v == nullptr) continue;
    auto [it, fresh] = by_value.insert({v, x});
    if (fresh) continue;
    const Term_* y = it->second;
    if (euf->get_representative(x) == euf->get_representative(y)) continue;
    const Term_* eq = mgr->make_equal(y, x);
    if (is_array_equality(eq) && array_eqs.find(eq) == array_eqs.end()) {
      eqs.push_back(eq);
    }
  }
  for (const Term_* eq : eqs) do_tell_array_term(eq, eq);
  return !eqs.empty();
}

bool ArraySolverLOD::check_queue() {
  const bool verbose = logger->get_verbosity() >= 4;
  while (!queue.empty()) {
    const ToCheck x = queue.front();
    queue.pop_front();
    if (verbose) log(4) << "Handling " << x.to_str() << " .." << endlog;
    if (mgr->is_equality(x.read->get_symbol())) {
      const Term_* atom = x.read;
      const Term_* a = atom->get_child(0);
      const Term_* b = atom->get_child(1);
      if (local_euf.find_node(atom) == nullptr) local_euf.tell_atom(atom);
      local_euf.push_constraint(atom, true);
      for (const Term_* from : {a, b}) {
        const Term_* to = from == a ? b : a;
        auto it = read_table.find(from);
        if (it == read_table.end()) continue;
        for (const auto& [vi, y] : it->second) {
          queue.push_back(ToCheck{y.read, to, from, EQ});
        }
      }
      continue;
    }
    const Term_* r = x.read;
    const Term_* c = x.current;
    if (model_builder != nullptr) model_builder->add_read(r, c);
    const Term_* i = r->get_child(1);
    const Term_* vi = value(i);
    const Term_* vr = value(r);
    const Symbol* cs = c->get_symbol();
    if (mgr->is_array_const(cs)) {
      const Term_* v = c->get_child(0);
      if (vr != value(v)) {
        conflict_init_status(v, r);
        conflict_add_reason(x, i, nullptr);
        conflict_add_read_equality(v, r);
        return false;
      }
    }
    auto& m = read_table[c];
    auto found = m.find(vi);
    if (found != m.end()) {
      const ToCheck y = found->second;
      if (value(y.read) != vr) {
        const Term_* j = y.read->get_child(1);
        conflict_init_status(y.read, r);
        conflict_add_reason(y, i, j);
        conflict_add_reason(x, i, j);
        conflict_add_index_equality(j, i);
        conflict_add_read_equality(y.read, r);
        return false;
      }
      continue;
    }
    m[vi] = x;
    if (mgr->is_array_write(cs) && value(c->get_child(1)) != vi) {
      queue.push_back(ToCheck{r, c->get_child(0), c, DOWN});
    }
    auto wp = write_parents.find(c);
    if (wp != write_parents.end()) {
      for (const Term_* w : wp->second) {
        if (value(w->get_child(1)) != vi) {
          queue.push_back(ToCheck{r, w, c, UP});
        }
      }
    }
    for (auto it = local_euf.congruence_class_begin(c),
              end = local_euf.congruence_class_end(c);
         !(it == end); ++it) {
      if (*it != c) queue.push_back(ToCheck{r, *it, c, EQ});
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Building a refinement lemma

void ArraySolverLOD::add_lit(TheoryLit l) {
  // A literal false by itself adds nothing to the clause.
  const Term_* t = l.atom();
  if ((!l.negated() && t == mgr->get_false_term()) ||
      (l.negated() && t == mgr->get_true_term())) {
    return;
  }
  if (lemma_lits.insert(l).second) lemma.push_back(l);
}

void ArraySolverLOD::finish_lemma() {
  refinement_lemmas.push_back(std::move(lemma));
  lemma.clear();
  lemma_lits.clear();
}

std::size_t ArraySolverLOD::shared_groups(const Term_* atom) const {
  if (classifier == nullptr) return 0;
  return count(classifier->get_compatible_groups(atom, false), lemma_groups);
}

bool ArraySolverLOD::narrow_groups(const Term_* atom) {
  if (classifier == nullptr) return false;
  std::vector<int> g = classifier->get_compatible_groups(atom, false);
  return intersect(g, lemma_groups);
}

void ArraySolverLOD::conflict_init_status(const Term_* t1, const Term_* t2) {
  // Each conflict starts its own clause.
  lemma.clear();
  lemma_lits.clear();
  lemma_status = 0;
  lemma_groups.clear();
  if (only_local_lemmas && classifier != nullptr) {
    for (int g : classifier->get_compatible_groups(t1, false)) {
      lemma_groups.insert(g);
    }
    std::vector<int> g2 = classifier->get_compatible_groups(t2, false);
    if (intersect(g2, lemma_groups)) lemma_status = 1;
  }
}

void ArraySolverLOD::conflict_add_read_equality(const Term_* r1,
                                                const Term_* r2) {
  add_lit(TheoryLit(mgr->make_equal(r1, r2), false));
}

void ArraySolverLOD::conflict_add_reason(const ToCheck& x, const Term_* i,
                                         const Term_* j) {
  ToCheck y = x;
  while (y.prev != nullptr) {
    switch (y.kind) {
      case UP:
        conflict_add_index_disequality(y.current->get_child(1), i, j);
        break;
      case DOWN:
        conflict_add_index_disequality(y.prev->get_child(1), i, j);
        break;
      case EQ: {
        reasons.clear();
        euf::EqProof* p =
            local_euf.get_congruence_reason(y.current, y.prev, reasons);
        if (p != nullptr) p->release();
        const std::vector<const Term_*> atoms = reasons;
        conflict_add_array_equalities(atoms);
        break;
      }
      default:
        break;
    }
    auto t = read_table.find(y.prev);
    if (t == read_table.end()) break;
    auto e = t->second.find(value(y.read->get_child(1)));
    if (e == t->second.end()) break;
    y = e->second;
  }
}

void ArraySolverLOD::conflict_add_array_equalities(
    const std::vector<const Term_*>& atoms) {
  for (const Term_* atom : atoms) {
    if (lemma_status != 0 && !narrow_groups(atom)) lemma_status = 0;
    add_lit(TheoryLit(atom, true));
  }
}

void ArraySolverLOD::conflict_add_index_equality(const Term_* j,
                                                 const Term_* i) {
  const Term_* q = mgr->make_equal(j, i);
  if (lemma_status != 0) {
    if (shared_groups(q) > 0) {
      narrow_groups(q);
    } else {
      // (j = v) and (v = i) each stay on one side.
      lemma_status = 2;
      const Term_* v = value(j);
      add_lit(TheoryLit(mgr->make_equal(j, v), true));
      add_lit(TheoryLit(mgr->make_equal(v, i), true));
      return;
    }
  }
  add_lit(TheoryLit(q, true));
}

void ArraySolverLOD::conflict_add_index_disequality(const Term_* k,
                                                    const Term_* i,
                                                    const Term_* j) {
  if (j == nullptr) {
    const Term_* q = mgr->make_equal(k, i);
    if (lemma_status != 0) {
      if (shared_groups(q) > 0) {
        narrow_groups(q);
      } else {
        // (k = v) holds the clause only together with (i = v).
        lemma_status = 2;
        const Term_* v = value(i);
        q = mgr->make_equal(k, v);
        add_lit(TheoryLit(mgr->make_equal(i, v), true));
      }
    }
    add_lit(TheoryLit(q, false));
    return;
  }
  const Term_* e1 = mgr->make_equal(j, k);
  const Term_* e2 = mgr->make_equal(i, k);
  const Term_* chosen;
  if (lemma_status != 0) {
    const std::size_t s1 = shared_groups(e1);
    const std::size_t s2 = shared_groups(e2);
    const Term_* best = s2 > s1 ? e2 : e1;
    if (std::max(s1, s2) > 0) {
      narrow_groups(best);
      chosen = best;
    } else {
      lemma_status = 2;
      const Term_* v = value(j);
      chosen = mgr->make_equal(k, v);
      add_lit(TheoryLit(mgr->make_equal(j, v), true));
    }
  } else {
    // i and j have one value, so either equality covers the write; one the
    // clause holds already, or one false by itself, makes the step free.
    const Term_* f = mgr->get_false_term();
    if (e1 == f || e2 == f ||
        lemma_lits.find(TheoryLit(e1, false)) != lemma_lits.end() ||
        lemma_lits.find(TheoryLit(e2, false)) != lemma_lits.end()) {
      return;
    }
    const bool told1 = told_atoms.find(e1) != told_atoms.end();
    const bool told2 = told_atoms.find(e2) != told_atoms.end();
    if (!told1) {
      chosen = e2;
    } else if (!told2) {
      chosen = e1;
    } else {
      chosen = e2->get_id() < e1->get_id() ? e2 : e1;
    }
  }
  add_lit(TheoryLit(chosen, false));
  index_eqs.insert(chosen);
  told_atoms.insert(chosen);
}

}  // namespace drvk::arr
