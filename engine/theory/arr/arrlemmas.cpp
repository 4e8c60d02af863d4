// The lemma generators of the axiom-instantiation array solver.
//
// Read over write follows weak equivalence: a breadth-first search over the
// EUF classes, whose edges are the registered writes, crossing a write only
// when its index is not known equal to the read's index. A read (or a
// constant array) found at the far end with the same index and a different
// value gives the lemma
//   (= r r') or (not reason...) or (= i k1) or ... (= i kn)
// over the explanations of the path and the indices of the crossed writes.
// The frugal form instead instantiates
//   (= k j) or (= (read a k) (read (write a j v) k))
// once per write and read index class. Extensionality is instantiated per
// pair of array classes of one type, first within bowtie classes (arrays
// linked by writes), then across them.
#include <algorithm>

#include "engine/dpll/polaritychecker.h"
#include "engine/dpll/terminationtest.h"
#include "engine/proofs/classifier.h"
#include "engine/theory/arr/arrmodelcomputer.h"
#include "engine/theory/arr/arrsolver.h"
#include "engine/theory/euf/eufproof.h"
#include "engine/theory/euf/eufsolver.h"
#include "engine/theory/iesimplifier.h"
#include "engine/utils/logger.h"

namespace drvk::arr {

// Appends the equalities that explain a = b to `out`; add_row_lemma relies on this to gather the
// reasons of a whole path in one list. Only the equalities are wanted here, so a returned proof
// object is released at once.
void Solver::get_congruence_reason(const Term_* a, const Term_* b,
                                   std::vector<const Term_*>& out) {
  euf::EqProof* p = euf->get_congruence_reason(a, b, out);
  if (p != nullptr) p->release();
}

// Without a classifier every pair passes, so the locality tests then restrict nothing.
bool Solver::compatible(const Term_* a, const Term_* b) const {
  return classifier == nullptr || classifier->are_compatible(a, b, false);
}

// Looks for a term that can stand in for t2 next to t1, taken from t2's class. With a null t2p
// there is nowhere to report a substitute, so only the pair itself is tested. After a substitution
// the caller has to justify t2 = *t2p, as add_row_lemma does with its explain calls.
bool Solver::are_local_compatible(const Term_* t1, const Term_* t2,
                                  const Term_** t2p) {
  if (t2p != nullptr) *t2p = t2;
  if (!only_local_lemmas || compatible(t1, t2)) return true;
  if (t2p == nullptr) return false;
  std::vector<const Term_*> members;
  class_members(t2, members);
  for (const Term_* y : members) {
    if (y != t2 && compatible(t1, y)) {
      *t2p = y;
      return true;
    }
  }
  return false;
}

bool Solver::are_local_compatible(const Term_* t1, const Term_* t2,
                                  const Term_** t1p, const Term_** t2p) {
  *t1p = t1;
  *t2p = t2;
  if (!only_local_lemmas || compatible(t1, t2)) return true;
  // The tries go from the least change to the most: the pair as it is, then another t2, then
  // another t1, and last another term on both sides. On failure the outputs hold t1 and t2 again.
  if (are_local_compatible(t1, t2, t2p)) return true;
  std::vector<const Term_*> m1, m2;
  class_members(t1, m1);
  class_members(t2, m2);
  for (const Term_* y1 : m1) {
    if (y1 == t1) continue;
    *t2p = t2;
    if (compatible(y1, t2)) {
      *t1p = y1;
      return true;
    }
    for (const Term_* y2 : m2) {
      if (y2 != t2 && compatible(y1, y2)) {
        *t1p = y1;
        *t2p = y2;
        return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Lemma builders

Solver::Lemma Solver::write_lemma(const Term_* w, const Term_* j) {
  ++num_write_lemmas;
  Lemma l;
  const Term_* r = make_read(term_manager, w, j);
  // A unit clause: reading w at j gives the written value, child 2 of w. The one caller passes w's
  // own index as j, which is what makes the clause valid.
  l.lits.push_back(pos(term_manager->make_equal(r, w->get_child(2))));
  if (proofs_on()) l.proof = new WriteProof(w, j);
  l.key = w;
  return l;
}

Solver::Lemma Solver::const_lemma(const Term_* e1, const Term_* e2) {
  ++num_const_lemmas;
  Lemma l;
  // The clause is (not e1) or e2. A literal that simplified to false adds nothing and is left out,
  // so a true e1 with a false e2 gives the empty clause. The proof still records both terms.
  if (e1 != term_manager->get_true_term()) l.lits.push_back(neg(e1));
  if (e2 != term_manager->get_false_term()) l.lits.push_back(pos(e2));
  if (proofs_on()) l.proof = new ConstProof(e1, e2);
  return l;
}

// Builds (not p0) or e2 or (not p1) or ... from a list of premises that must not be empty.
// Premises equal to true and a false e2 are left out.
Solver::Lemma Solver::defaults_lemma(const std::vector<const Term_*>& premises,
                                     const Term_* e2) {
  ++num_const_lemmas;
  Lemma l;
  const Term_* t = term_manager->get_true_term();
  if (premises.front() != t) l.lits.push_back(neg(premises.front()));
  if (e2 != term_manager->get_false_term()) l.lits.push_back(pos(e2));
  for (std::size_t i = 1; i < premises.size(); ++i)
    if (premises[i] != t) l.lits.push_back(neg(premises[i]));
  // ConstProof has room for a single premise, so a clause with several is recorded by its
  // literals.
  if (proofs_on()) l.proof = new RoWProof(l.lits);
  return l;
}

Solver::Lemma Solver::row_lemma(const Term_* w, const Term_* k) {
  ++num_row_lemmas;
  Lemma l;
  const Term_* r = make_read(term_manager, w, k);
  const Term_* r0 = make_read(term_manager, w->get_child(0), k);
  // Either k is the index written by w, or the write leaves position k of the base array
  // unchanged.
  l.lits.push_back(pos(term_manager->make_equal(k, w->get_child(1))));
  l.lits.push_back(pos(term_manager->make_equal(r0, r)));
  if (proofs_on()) l.proof = new RoWProof(l.lits);
  // The frugal generator stores this read in frugal_done to remember which write and index were
  // handled.
  l.key = r;
  return l;
}

// The witness of (= a b) is the constant ".idx<id>" unless a symbol of that
// name exists that is not the witness of this equality: a user symbol so
// spelled must not be captured.
const Term_* Solver::ext_witness(const Term_* eq, const Type* index_type) {
  auto it = witnesses.find(eq);
  if (it != witnesses.end()) return it->second;
  // An equality with identifier 57 gets the witness ".idx57". The result is cached per equality,
  // so asking again for the same pair gives the same constant.
  const std::string name = ".idx" + std::to_string(eq->get_id());
  const Symbol* s =
      term_manager->get_signature()->get_symbol(name.c_str()) == nullptr
          ? term_manager->make_symbol(name, index_type)
          : term_manager->make_unique_symbol(name, index_type);
  const Term_* k = term_manager->make_constant(s);
  witnesses[eq] = k;
  return k;
}

Solver::Lemma Solver::ext_lemma(const ExtLemma& p) {
  ++num_ext_lemmas;
  Lemma l;
  const Term_* e = term_manager->make_equal(p.a, p.b);
  // Component 1 of the array type is its index type.
  const Term_* k = ext_witness(e, p.a->get_type()->get_component(1));
  if (model_computer != nullptr) model_computer->notify(k);
  const Term_* d = term_manager->make_equal(make_read(term_manager, p.a, k),
                                            make_read(term_manager, p.b, k));
  // The clause is (= a b) or (not (= a[k] b[k])): arrays that differ must differ at k. An equality
  // of the arrays that simplified to false, or one of the reads that simplified to true,
  // contributes no literal.
  if (e != term_manager->get_false_term()) l.lits.push_back(pos(e));
  if (d != term_manager->get_true_term()) l.lits.push_back(neg(d));
  if (proofs_on()) l.proof = new ExtProof(p.a, p.b, k);
  l.key = e;
  return l;
}

// ---------------------------------------------------------------------------
// Write and constant-array lemmas

bool Solver::generate_write_lemmas() {
  poll();
  bool any = false;
  for (const auto& [w, n] : writes) {
    // The insertion fails for a write that is already in write_done, so it does not get its unit
    // lemma a second time.
    if (!write_done.insert(w).second) continue;
    lemma_queue.push_back(write_lemma(w, w->get_child(1)));
    any = true;
  }
  return any;
}

bool Solver::generate_const_lemmas() {
  poll();
  if (const_arrays.empty()) return false;
  bool any = false;
  std::vector<const Term_*> members;
  // A constant array c with default v holds v at every index, so the lemma need not mention the
  // read's index. For c of default 0 and r = (read y i) with y in c's class, it is (not (= c y))
  // or (= 0 r).
  for (const auto& [c, n] : const_arrays) {
    const Term_* v = c->get_child(0);
    class_members(c, members);
    for (const Term_* y : members) {
      if (y == c) continue;
      auto it = reads.find(y);
      if (it == reads.end()) continue;
      for (const auto& [r, m] : it->second) {
        // The read already has the default as its value, so a lemma would add nothing.
        if (rep(r) == rep(v)) continue;
        const Term_* e1 = make_interface_equality(term_manager, c, y);
        const Term_* e2 = term_manager->make_equal(v, r);
        if (only_local_lemmas && !compatible(e1, e2)) continue;
        lemma_queue.push_back(const_lemma(e1, e2));
        any = true;
      }
    }
  }
  // const_base links an array term to the constant array that supplies its default element. Two
  // members of one class with different defaults are in conflict, provided their writes cannot
  // hide the difference.
  for (const auto& [t, c] : const_base) {
    const Term_* v = c->get_child(0);
    class_members(t, members);
    for (const Term_* y : members) {
      if (y == t) continue;
      auto it = const_base.find(y);
      if (it == const_base.end()) continue;
      const Term_* v2 = it->second->get_child(0);
      if (rep(v2) == rep(v)) continue;
      // Over a Boolean index, writing 1 at both true and false turns the constant array of 0 into
      // that of 1, so equal arrays may have different defaults. Reads at each index value then
      // take the place of the lemma.
      if (!defaults_must_agree(*term_manager, {t, y})) {
        // The call comes before `|| any` so that it still runs when an earlier lemma has set the
        // flag.
        any = read_every_index({t, y}) || any;
        continue;
      }
      const Term_* e1 = make_interface_equality(term_manager, t, y);
      const Term_* e2 = term_manager->make_equal(v, v2);
      if (only_local_lemmas && !compatible(e1, e2)) continue;
      lemma_queue.push_back(const_lemma(e1, e2));
      any = true;
    }
  }
  // A write chain over a base that is only equal to a constant array (its
  // class holds one) has that array's default element too.
  any = generate_const_chain_lemmas(members) || any;
  // The search along write links is a fallback, run only when the direct comparisons above queued
  // nothing.
  if (!any) any = generate_linked_default_lemmas();
  return any;
}

// Constant arrays of different defaults joined by write links: the
// equalities of the path imply equal defaults when its writes leave an index
// unwritten.
bool Solver::generate_linked_default_lemmas() {
  std::vector<const Term_*> ws, cs;
  for (const auto& [w, n] : writes) ws.push_back(w);
  for (const auto& [c, n] : const_arrays) cs.push_back(c);
  bool any = false;
  const Term_* tt = term_manager->get_true_term();
  default_paths(
      ws, cs, [this](const Term_* t) { return rep(t); },
      [this](const Term_* v, const Term_* v2) { return rep(v) != rep(v2); },
      [&](const Term_* c, const Term_* c2, const TermPairs& eqs) {
        // The number passed is one less than the equalities, for the writes that join them: a path
        // of 3 equalities passes 2.
        if (!leaves_an_index_unwritten(*term_manager, c->get_type(),
                                       static_cast<long>(eqs.size() - 1))) {
          std::vector<const Term_*> chains;
          for (auto [x, y] : eqs) chains.insert(chains.end(), {x, y});
          any = read_every_index(chains) || any;
          return true;
        }
        const Term_* e2 = term_manager->make_equal(c->get_child(0),
                                                   c2->get_child(0));
        // defaults_lemma puts its first premise before the conclusion and drops a premise that is
        // true. Leading with true therefore makes the conclusion the first literal, unless it is
        // dropped as false.
        std::vector<const Term_*> premises{tt};
        for (auto [x, y] : eqs) {
          const Term_* e = make_interface_equality(term_manager, x, y);
          // Each equality of the path has to be compatible with the conclusion; one that is not
          // gives up the whole lemma for this path.
          if (only_local_lemmas && !compatible(e, e2)) return false;
          premises.push_back(e);
        }
        lemma_queue.push_back(defaults_lemma(premises, e2));
        any = true;
        return true;
      });
  return any;
}

// Equal arrays of different defaults whose writes may cover every index of a
// small finite sort: the read-over-write lemmas of each write at each index
// value bring the reads that decide whether they do.
bool Solver::read_every_index(const std::vector<const Term_*>& chains) {
  // The arrays are expected to share one type, so the first, which must exist, supplies the index
  // type.
  const Type* index = (*chains.begin())->get_type()->get_component(1);
  bool any = false;
  for (const Term_* k : every_index_value(*term_manager, index)) {
    for (const Term_* a : chains) {
      // Goes down the chain from the outermost write to the first term that is not a registered
      // write. With two index values and a chain of two writes, at most 4 lemmas result.
      for (; writes.find(a) != writes.end(); a = a->get_child(0)) {
        // A read that is already registered needs no lemma. Because of this test the function
        // returns false once the reads it asks for are all known, so the callers do not report
        // progress forever.
        if (all_reads.find(make_read(term_manager, a, k)) != all_reads.end())
          continue;
        lemma_queue.push_back(row_lemma(a, k));
        any = true;
      }
    }
  }
  return any;
}

bool Solver::generate_const_chain_lemmas(std::vector<const Term_*>& members) {
  bool any = false;
  std::vector<const Term_*> base_members;
  std::vector<LooseChain> loose;
  // For a term t with a known default, finds members of its class that are write chains with no
  // default of their own. If the class of the chain's base b holds a term m with a default, then t
  // = y and b = m together imply that the two defaults are equal.
  for (const auto& [t, c] : const_base) {
    const Term_* v = c->get_child(0);
    class_members(t, members);
    for (const Term_* y : members) {
      if (y == t || const_base.find(y) != const_base.end()) continue;
      const Term_* b = y;
      while (writes.find(b) != writes.end()) b = b->get_child(0);
      // No write was stripped, so y is not a chain.
      if (b == y) continue;
      class_members(b, base_members);
      bool found = false;
      for (const Term_* m : base_members) {
        auto it = const_base.find(m);
        if (m == b || it == const_base.end()) continue;
        // Set before the defaults are compared: a chain whose base class has a default must not be
        // treated as loose, even if no lemma follows from it.
        found = true;
        const Term_* v2 = it->second->get_child(0);
        // The first member of the base class with a default is enough. If other members have
        // different defaults, the pairwise loop of generate_const_lemmas compares them.
        if (rep(v2) == rep(v)) break;
        if (!defaults_must_agree(*term_manager, {t, y, m})) {
          any = read_every_index({t, y, m}) || any;
          break;
        }
        const Term_* e1 = make_interface_equality(term_manager, t, y);
        const Term_* e3 = make_interface_equality(term_manager, b, m);
        const Term_* e2 = term_manager->make_equal(v, v2);
        if (only_local_lemmas && (!compatible(e1, e2) || !compatible(e3, e2)))
          break;
        lemma_queue.push_back(defaults_lemma({e1, e3}, e2));
        any = true;
        break;
      }
      if (!found) loose.push_back(LooseChain{t, y, b});
    }
  }
  // The loose chains are handled after the scan, since they have to be compared with one another.
  return generate_shared_base_lemmas(loose) || any;
}

// Write chains over one base class, each equal to a constant array, with no
// constant array in the base class: (t = y), (b = b2) and (t2 = y2) imply
// equal defaults, as the base takes both at an index no chain writes. Each
// chain is compared with the first of its base class.
bool Solver::generate_shared_base_lemmas(const std::vector<LooseChain>& loose) {
  bool any = false;
  hsh::HashMap<const Term_*, std::size_t> first;
  for (std::size_t k = 0; k < loose.size(); ++k) {
    // The insertion keeps the first chain of each base class and returns it for the later ones.
    // Comparing with that one suffices, as equality is transitive: for chains with defaults u, u
    // and v, only the third yields a lemma, against the first.
    auto [it, fresh] = first.insert(std::make_pair(rep(loose[k].b), k));
    if (fresh) continue;
    const LooseChain& p = loose[it->second];
    const LooseChain& q = loose[k];
    // The lookup succeeds because p.t and q.t were taken from const_base when the loose chains
    // were gathered.
    const Term_* v = const_base.find(p.t)->second->get_child(0);
    const Term_* v2 = const_base.find(q.t)->second->get_child(0);
    if (rep(v2) == rep(v)) continue;
    if (!defaults_must_agree(*term_manager, {p.t, p.y, q.t, q.y})) {
      any = read_every_index({p.t, p.y, q.t, q.y}) || any;
      continue;
    }
    const Term_* e1 = make_interface_equality(term_manager, p.t, p.y);
    const Term_* e3 = make_interface_equality(term_manager, p.b, q.b);
    const Term_* e4 = make_interface_equality(term_manager, q.t, q.y);
    const Term_* e2 = term_manager->make_equal(v, v2);
    if (only_local_lemmas && (!compatible(e1, e2) || !compatible(e3, e2) ||
                              !compatible(e4, e2)))
      continue;
    lemma_queue.push_back(defaults_lemma({e1, e3, e4}, e2));
    any = true;
  }
  return any;
}

// ---------------------------------------------------------------------------
// Read over write along weak equivalence

bool Solver::generate_row_lemmas() {
  if (arrays.empty()) return false;
  bool any = false;
  std::vector<const Term_*> rs;
  for (const Term_* r : all_reads) rs.push_back(r);
  // Without constant arrays, the search from a read finds a conflict only
  // at a read of its index class with another value, so the reads of an
  // index class that holds one value are passed over (the model is built
  // from searches of its own). Each index class keeps its first value and
  // whether another one was seen.
  const bool pass_over = const_arrays.empty();
  // Take reads at index class i with values x and x, and at j with values y and z: the reads at i
  // are passed over and those at j are searched.
  hsh::HashMap<const Term_*, std::pair<const Term_*, bool>> values;
  if (pass_over) {
    for (const auto& [a, rds] : reads) {
      for (const auto& [r2, n] : rds) {
        const Term_* ri = rep(r2->get_child(1));
        if (ri == nullptr) continue;
        const Term_* rv = rep(r2);
        auto [it, fresh] = values.insert(std::make_pair(ri, std::make_pair(rv, false)));
        if (!fresh && it->second.first != rv) it->second.second = true;
      }
    }
  }
  auto may_conflict = [&](const Term_* r) {
    const Term_* ri = rep(r->get_child(1));
    if (ri == nullptr) return false;
    auto it = values.find(ri);
    // The read's own value is compared as well, in case r is not among the reads recorded in the
    // table.
    return it != values.end() && (it->second.second || it->second.first != rep(r));
  };
  // A view describes an EUF class as it is now. The classes are taken as fixed during this loop,
  // so the searches of all reads share the views; they are dropped at both ends so that no later
  // call uses outdated ones.
  clear_views();
  for (const Term_* r : rs) {
    if (pass_over && !may_conflict(r)) continue;
    // False means that a lemma was queued for this read. With lazy_lemmas the first one ends the
    // round.
    if (!check_propagate_read(r)) {
      any = true;
      if (config->lazy_lemmas) break;
    }
  }
  clear_views();
  return any;
}

void Solver::clear_views() {
  // The slots in `views` stay allocated and are reset by view_id when they are used again. Stamp 0
  // means not reached, because start_search increments the counter before using it.
  views_used = 0;
  view_ids.clear();
  search_stamp = 0;
}

// Numbers class representatives in the order they are first asked for. Adding a slot can move the
// elements of `views`, so a reference into it must not be used after a call that may add one.
std::uint32_t Solver::view_id(const Term_* x) {
  auto [it, fresh] = view_ids.insert(std::make_pair(x, views_used));
  if (!fresh) return it->second;
  if (views_used == views.size()) views.emplace_back();
  ClassView& v = views[views_used++];
  v.rep = x;
  v.built = false;
  v.members.clear();
  v.found.clear();
  v.steps.clear();
  v.stamp = 0;
  v.prev = 0;
  v.edge = WriteEdge();
  return it->second;
}

const Solver::ClassView& Solver::class_view(std::uint32_t id) {
  // A class is scanned once, on first use, and then serves every later search until the views are
  // cleared.
  if (views[id].built) return views[id];
  // Built aside: view_id may grow `views`.
  ClassView& v = view_scratch;
  v.members.clear();
  v.found.clear();
  v.steps.clear();
  std::vector<const Term_*>& members = view_members;
  class_members(views[id].rep, members);
  for (const Term_* y : members) {
    auto rd = reads.find(y);
    // Each read is stored with the representatives of its index and value, so the search can
    // compare plain pointers. A constant array is entered with a null index, as its value holds
    // everywhere.
    if (rd != reads.end()) {
      for (const auto& [r2, n] : rd->second)
        v.found.push_back({r2, rep(r2->get_child(1)), rep(r2), false});
    }
    if (const_arrays.find(y) != const_arrays.end())
      v.found.push_back({y, nullptr, rep(y->get_child(0)), true});
    // A write links two classes and is recorded from both ends: here from the write down to its
    // base, below from the base up to each write over it. The flag keeps the direction for the
    // explanation of the path.
    if (writes.find(y) != writes.end()) {
      if (const Term_* rb = rep(y->get_child(0)))
        v.steps.push_back({view_id(rb), y, rep(y->get_child(1)), true});
    }
    auto wb = writes_by_base.find(y);
    if (wb != writes_by_base.end()) {
      for (const auto& [w, n] : wb->second) {
        if (const Term_* rw = rep(w))
          v.steps.push_back({view_id(rw), w, rep(w->get_child(1)), false});
      }
    }
    // The counts are running ends into the shared arrays. A first member with 2 found entries and
    // 1 step, then a second with none and 3, are stored as (2, 1) and (2, 4).
    v.members.push_back({y, static_cast<std::uint32_t>(v.found.size()),
                         static_cast<std::uint32_t>(v.steps.size())});
  }
  // The reference is taken only now, when no further view_id call can move the slots.
  ClassView& out = views[id];
  out.members.assign(v.members.begin(), v.members.end());
  out.found.assign(v.found.begin(), v.found.end());
  out.steps.assign(v.steps.begin(), v.steps.end());
  out.built = true;
  return out;
}

std::uint32_t Solver::start_search(std::uint32_t id) {
  // Raising the stamp makes all views unvisited at once, without touching them.
  ++search_stamp;
  search_queue.clear();
  views[id].stamp = search_stamp;
  // no_view marks the origin of the search; add_row_lemma stops there when it walks back along the
  // path.
  views[id].prev = no_view;
  views[id].edge = WriteEdge();
  search_queue.push_back(id);
  return search_stamp;
}

void Solver::follow_steps(std::uint32_t x, const Term_* ri, bool logged) {
  const ClassView& view = class_view(x);
  // Not reset per member, since steps_end counts from the start of the class.
  std::size_t s = 0;
  for (const ClassView::Member& m : view.members) {
    if (logged) {
      log(5) << "    looking at: " << outterm{term_manager, m.term} << endlog;
    }
    for (; s < m.steps_end; ++s) {
      const ClassView::Step& e = view.steps[s];
      ClassView& to = views[e.to];
      if (logged) {
        log(5) << "      found: " << outterm{term_manager, to.rep} << " -> "
               << outterm{term_manager, e.index} << endlog;
      }
      // A write at the read's own index class may change the value, so it is not crossed. Views
      // already reached in this search are skipped too; each keeps the edge that reached it first,
      // and as the queue is first in, first out, that path crosses the fewest writes.
      if (e.index == ri || to.stamp == search_stamp) continue;
      to.stamp = search_stamp;
      to.prev = x;
      to.edge = WriteEdge{view.rep, e.write, e.to_base};
      search_queue.push_back(e.to);
      if (logged) log(5) << "       propagating" << endlog;
    }
  }
}

// Returns true if no lemma was queued for r, and false as soon as one was.
bool Solver::check_propagate_read(const Term_* r) {
  poll();
  const bool v4 = logger->get_verbosity() >= 4;
  const bool v5 = logger->get_verbosity() >= 5;
  if (v4) log(4) << "propagating read: " << outterm{term_manager, r} << endlog;
  const Term_* ra = rep(r->get_child(0));
  const Term_* ri = rep(r->get_child(1));
  const Term_* rr = rep(r);
  if (ra == nullptr) return true;
  start_search(view_id(ra));
  // follow_steps appends to the queue while it is being read, so the bound is tested afresh in
  // each round.
  for (std::size_t q = 0; q < search_queue.size(); ++q) {
    const std::uint32_t x = search_queue[q];
    const ClassView& view = class_view(x);
    // The starting class is not checked. Reads of equal arrays at equal indices are already equal
    // by congruence, and constant arrays equal to the read's array are the business of
    // generate_const_lemmas.
    if (q != 0) {
      if (v5) {
        log(5) << "  checking class of: " << outterm{term_manager, view.rep}
               << endlog;
      }
      std::size_t f = 0;
      for (const ClassView::Member& m : view.members) {
        if (v5) {
          log(5) << "    looking at: " << outterm{term_manager, m.term}
                 << endlog;
        }
        for (; f < m.found_end; ++f) {
          const ClassView::Found& e = view.found[f];
          if (e.is_const) {
            if (e.value == rr) continue;
            if (v4) {
              log(4) << "conflict on const: " << outterm{term_manager, e.term}
                     << endlog;
            }
            // One lemma per read is enough for this round. If add_row_lemma finds no compatible
            // terms it queues nothing, and the search goes on to other conflicts.
            if (add_row_lemma(x, e.term, r)) return false;
            continue;
          }
          if (v5) {
            log(5) << "      found read: " << outterm{term_manager, e.term}
                   << " on index: " << outterm{term_manager, e.index}
                   << endlog;
          }
          // The null test matters when ri is null: two indices without a representative must not
          // count as equal.
          if (e.index == ri && e.index != nullptr && e.value != rr) {
            if (v4) {
              log(4) << "conflict on index: " << outterm{term_manager, ri}
                     << endlog;
            }
            if (add_row_lemma(x, e.term, r)) return false;
          }
        }
      }
    }
    if (v5) log(5) << "  propagating the read" << endlog;
    follow_steps(x, ri, v5);
  }
  return true;
}

// With r = (read a i), a write b = (write a k v) and a found read (read b j) where j equals i, the
// clause is (= (read b j) (read a i)) or (not (= j i)) or (= j k). Returns false, with nothing
// queued, if some needed pair has no compatible terms.
bool Solver::add_row_lemma(std::uint32_t xid, const Term_* found,
                           const Term_* r) {
  const Term_* x = views[xid].rep;
  const bool is_const = term_manager->is_array_const(found->get_symbol());
  const Term_* a = r->get_child(0);
  const Term_* i = r->get_child(1);
  const Term_* conclusion;
  const Term_* y;
  const Term_* s1 = nullptr;
  const Term_* s2 = nullptr;
  if (is_const) {
    y = found;
    if (!are_local_compatible(y, r, &s2)) return false;
    // A constant array has no read term on its side, so its default element is equated directly
    // with r or its substitute.
    conclusion = term_manager->make_equal(y->get_child(0), s2);
  } else {
    y = found->get_child(0);
    if (!are_local_compatible(found, r, &s1, &s2)) return false;
    conclusion = term_manager->make_equal(s1, s2);
  }
  Lemma lemma;
  lemma.lits.push_back(pos(conclusion));
  // p is the index compared with each crossed write: that of the found read, which is explained
  // equal to i below, or i itself for a constant array.
  const Term_* p = is_const ? i : found->get_child(1);
  reason_eqs.clear();
  index_eqs.clear();
  auto explain = [&](const Term_* u, const Term_* v) {
    if (u != v) get_congruence_reason(u, v, reason_eqs);
  };
  // Ties the array of the found term to its class representative, where the walk back starts. The
  // next lines justify any substitutes used in the conclusion.
  explain(y, x);
  explain(r, s2);
  if (!is_const) {
    explain(found, s1);
    explain(found->get_child(1), i);
  }
  const Term_* n = x;
  // Walks from the class of the conflict back to that of r. n is the array term reached so far;
  // for each write, one equality links n to its near end and another links its far end to the
  // previous class.
  for (std::uint32_t id = xid; views[id].prev != no_view; id = views[id].prev) {
    const WriteEdge e = views[id].edge;
    const Term_* c = e.write->get_child(0);
    const Term_* k = e.write->get_child(1);
    const Term_* pp;
    const Term_* kp;
    if (!are_local_compatible(p, k, &pp, &kp)) return false;
    const Term_* ieq = index_equality(pp, kp);
    // An index equality that simplified to false, as for two different constants, cannot make the
    // clause true and is left out.
    if (ieq != term_manager->get_false_term()) index_eqs.push_back(ieq);
    explain(p, pp);
    explain(k, kp);
    if (!e.to_base) {
      explain(n, e.write);
      explain(e.prev, c);
    } else {
      explain(n, c);
      explain(e.prev, e.write);
    }
    n = e.prev;
  }
  // The walk has ended at the representative of the starting class; this last link leads to the
  // array that r reads.
  explain(n, a);
  for (const Term_* t : reason_eqs) lemma.lits.push_back(neg(t));
  for (const Term_* t : index_eqs) lemma.lits.push_back(pos(t));
  ++num_row_lemmas;
  if (proofs_on()) lemma.proof = new RoWProof(lemma.lits);
  lemma_queue.push_back(std::move(lemma));
  return true;
}

const Term_* Solver::index_equality(const Term_* a, const Term_* b) {
  // The key is an ordered pair, so (a, b) and (b, a) have separate entries. Each entry saves
  // building the equality again when many paths cross the same writes.
  auto [it, fresh] = index_equalities.insert(
      std::make_pair(std::make_pair(a, b), static_cast<const Term_*>(nullptr)));
  if (fresh) it->second = term_manager->make_equal(a, b);
  return it->second;
}

// ---------------------------------------------------------------------------
// Frugal read over write

bool Solver::generate_row_lemmas_frugal() {
  if (arrays.empty()) return false;
  TermSet seen;
  // Earlier instances are rewritten to the present representative of their index. If one was made
  // at k and k now belongs to the class of k5, `seen` holds the read at k5 and no second instance
  // is made for that class.
  for (const Term_* t : frugal_done) {
    const Term_* i = t->get_child(1);
    const Term_* ri = rep(i);
    seen.insert(
        make_read(term_manager, t->get_child(0), ri != nullptr ? ri : i));
  }
  bool any = false;
  std::vector<const Term_*> ws;
  for (const auto& [w, n] : writes) ws.push_back(w);
  for (const Term_* w : ws) {
    poll();
    // A read of the base array is carried up to the write and a read of the write down to its
    // base; either one asks for the same kind of lemma, and `seen` keeps them from repeating each
    // other.
    if (generate_row_lemmas_frugal(w, w->get_child(0), seen)) any = true;
    if (generate_row_lemmas_frugal(w, w, seen)) any = true;
  }
  return any;
}

bool Solver::generate_row_lemmas_frugal(const Term_* w, const Term_* x,
                                        TermSet& seen) {
  const Term_* j = w->get_child(1);
  bool any = false;
  std::vector<const Term_*> members, kmembers;
  class_members(x, members);
  for (const Term_* y : members) {
    auto it = reads.find(y);
    if (it == reads.end()) continue;
    std::vector<const Term_*> rs;
    for (const auto& [r, n] : it->second) rs.push_back(r);
    for (const Term_* r : rs) {
      const Term_* k = r->get_child(1);
      const Term_* k1 = rep(k);
      // At the written index j the first literal (= k j) would hold trivially; that position
      // belongs to the write lemma.
      if (k1 == nullptr || k1 == j) continue;
      // A representative that cannot be used together with w is replaced by the first member of
      // its class that can. If there is none, this read yields no lemma.
      if (only_local_lemmas && !compatible(w, k1)) {
        const Term_* sub = nullptr;
        class_members(k1, kmembers);
        for (const Term_* m : kmembers) {
          if (m != k1 && compatible(w, m)) {
            sub = m;
            break;
          }
        }
        if (sub == nullptr) continue;
        k1 = sub;
      }
      if (!seen.insert(make_read(term_manager, w, k1)).second) continue;
      Lemma l = row_lemma(w, k1);
      frugal_done.insert(l.key);
      lemma_queue.push_back(std::move(l));
      any = true;
    }
  }
  return any;
}

// ---------------------------------------------------------------------------
// Extensionality

bool Solver::generate_ext_lemmas() {
  poll();
  if (arrays.empty() || only_local_lemmas) return false;
  compute_bowtie_relation();
  hsh::HashSet<ExtLemma, ExtLemma_hash> done;
  // Classes may have merged since those lemmas were made, so the pairs are compared by their
  // present representatives.
  for (const ExtLemma& p : ext_done) done.insert(ExtLemma(rep(p.a), rep(p.b)));
  class_read_lists.clear();
  // Pairs that no writes link are tried only if the first pass queued nothing, as || stops at the
  // first true.
  const bool any =
      generate_ext_lemmas(done, false) || generate_ext_lemmas(done, true);
  class_read_lists.clear();
  return any;
}

bool Solver::generate_ext_lemmas(hsh::HashSet<ExtLemma, ExtLemma_hash>& done,
                                 bool second) {
  const bool limited = config->lazy_lemmas && config->max_ext_lemmas != 0;
  int count = 0;
  if (config->enable_ext_arg) {
    uf_args_by_rep.clear();
    for (const auto& [x, apps] : uf_args) {
      // Collects the applications under the class of their array argument. An application that
      // already has an entry keeps its first position.
      auto& m = uf_args_by_rep[rep(x)];
      for (const auto& [app, k] : apps) {
        if (m.find(app) == m.end()) m[app] = k;
      }
    }
  }
  std::vector<const Term_*> as;
  for (const auto& [a, n] : arrays) as.push_back(a);
  for (std::size_t ia = 0; ia < as.size(); ++ia) {
    poll();
    const Term_* a = as[ia];
    const Term_* ra = rep(a);
    if (ra == nullptr) continue;
    // Each unordered pair of arrays is met once, so 4 arrays give at most 6 pairs; pairs that fall
    // on the same two classes are filtered by `done`.
    for (std::size_t ib = ia + 1; ib < as.size(); ++ib) {
      const Term_* b = as[ib];
      if (a->get_type() != b->get_type()) continue;
      const Term_* rb = rep(b);
      if (rb == nullptr) continue;
      const ExtLemma p(ra, rb);
      const Term_* ba = bowtie_representative(ra);
      if (ba != bowtie_representative(rb)) {
        if (!second) continue;
        const Type* idx = ba != nullptr ? ba->get_type()->get_component(1)
                                        : a->get_type()->get_component(1);
        if (!term_manager->is_finite_domain_type(idx) &&
            model_computer == nullptr) {
          continue;
        }
      }
      // Comes after the bowtie test on purpose: a pair put off in the first pass is not marked and
      // can still be taken in the second.
      if (!done.insert(p).second) continue;
      // Two reads at one index class that cannot be equal already show that the arrays differ, so
      // no new witness is needed.
      if (config->enable_witness && find_witness(ra, rb)) continue;
      if (euf->unmergeable_terms(ra, rb)) {
        // Arrays that one function (or one read, as index) takes apart
        // need different values even when their disequality could go.
        if (can_ignore_ext_lemma(ra, rb) &&
            !(config->enable_ext_arg && check_ext_arg_condition(ra, rb)))
          continue;
        ext_done.insert(p);
        lemma_queue.push_back(ext_lemma(p));
        ++count;
      } else {
        // These arrays are not forced apart. They get a lemma only if they are arguments of
        // matching applications, where it matters whether they are equal.
        if (ra == rb || !check_ext_arg_condition(ra, rb)) continue;
        ext_done.insert(p);
        lemma_queue.push_back(ext_lemma(p));
        if (limited && count >= config->max_ext_lemmas) return true;
        ++count;
      }
    }
  }
  return count != 0;
}

// Starts from the EUF classes and unites the class of each write with that of its base. The
// resulting label is the representative of one of the united classes and is meant only for
// comparison.
void Solver::compute_bowtie_relation() {
  bowtie_rep.clear();
  std::vector<const Term_*> reps;
  euf->get_all_representatives(&reps);
  hsh::HashMap<const Term_*, std::vector<const Term_*>> sets;
  std::vector<const Term_*> members;
  for (const Term_* r : reps) {
    class_members(r, members);
    auto& s = sets[r];
    for (const Term_* y : members) {
      s.push_back(y);
      bowtie_rep[y] = r;
    }
  }
  for (const auto& [w, n] : writes) {
    auto ip = bowtie_rep.find(w->get_child(0));
    auto iq = bowtie_rep.find(w);
    if (ip == bowtie_rep.end() || iq == bowtie_rep.end()) continue;
    const Term_* p = ip->second;
    const Term_* q = iq->second;
    if (p == q) continue;
    auto& sp = sets[p];
    auto& sq = sets[q];
    // The smaller set moves into the larger, so each move at least doubles the set a term is in.
    // Among 8 terms, none is relabelled more than 3 times.
    const Term_* to = sq.size() <= sp.size() ? p : q;
    const Term_* from = to == p ? q : p;
    auto& dst = sets[to];
    auto& src = sets[from];
    for (const Term_* m : src) {
      bowtie_rep[m] = to;
      dst.push_back(m);
    }
    src.clear();
  }
}

const Term_* Solver::bowtie_representative(const Term_* t) const {
  auto it = bowtie_rep.find(t);
  return it == bowtie_rep.end() ? nullptr : it->second;
}

bool Solver::can_ignore_ext_lemma(const Term_* ra, const Term_* rb) {
  if (!config->enable_ext_polarity || polarity_checker == nullptr) {
    return false;
  }
  std::vector<const Term_*> diseqs;
  euf->collect_disequalities(ra, rb, diseqs);
  for (const Term_* d : diseqs) {
    // One disequality of another polarity is enough to make the lemma necessary.
    if ((*polarity_checker)(d) != POLARITY_POSITIVE) return false;
  }
  return true;
}

// Lists the reads of a class, ordered by the identifier of their index representative so that
// find_witness can merge two lists. Reads whose index has no representative are left out, as no
// pair could be formed with them.
const std::vector<Solver::IndexedRead>& Solver::class_reads(const Term_* r) {
  auto it = class_read_lists.find(r);
  if (it != class_read_lists.end()) return it->second;
  std::vector<IndexedRead> out;
  std::vector<const Term_*> members;
  class_members(r, members);
  for (const Term_* y : members) {
    auto rd = reads.find(y);
    if (rd == reads.end()) continue;
    for (const auto& [x, n] : rd->second) {
      if (const Term_* i = rep(x->get_child(1))) out.push_back({i, x});
    }
  }
  std::sort(out.begin(), out.end(),
            [](const IndexedRead& a, const IndexedRead& b) {
              return a.index->get_id() < b.index->get_id();
            });
  return class_read_lists[r] = std::move(out);
}

bool Solver::find_witness(const Term_* ra, const Term_* rb) {
  const bool v5 = logger->get_verbosity() >= 5;
  if (!v5) {
    // The pairs of reads with one index class, found by merging the two
    // ordered lists: the same pairs that the logged search compares.
    poll();
    // Both lists are in place before either is read: a later insertion
    // could move them.
    class_reads(ra);
    const std::vector<IndexedRead>& B = class_reads(rb);
    const std::vector<IndexedRead>& A = class_reads(ra);
    const Term_* s = bowtie_representative(ra);
    std::size_t p = 0, q = 0;
    // For index identifiers 3, 5, 5 in A and 5, 5, 8 in B, the 3 is skipped, the two runs of 5
    // give 4 pairs, and q moves to the 8.
    while (p < A.size() && q < B.size()) {
      const std::uint64_t i = A[p].index->get_id();
      const std::uint64_t j = B[q].index->get_id();
      if (i != j) {
        if (i < j) {
          ++p;
        } else {
          ++q;
        }
        continue;
      }
      std::size_t q_end = q;
      while (q_end < B.size() && B[q_end].index == A[p].index) ++q_end;
      for (; p < A.size() && A[p].index == B[q].index; ++p) {
        for (std::size_t k = q; k < q_end; ++k) {
          const Term_* r1 = A[p].read;
          const Term_* r2 = B[k].read;
          // The reads must be impossible to merge, and the bowtie representative of the arrays
          // must not occur in the class of either read.
          if (euf->unmergeable_terms(r1, r2) &&
              (s == nullptr ||
               (!occurs_in_class(s, r1) && !occurs_in_class(s, r2)))) {
            return true;
          }
        }
      }
      q = q_end;
    }
    return false;
  }
  // The same question is answered here by comparing all pairs, so that each comparison can be
  // logged.
  std::vector<const Term_*> A, B, members;
  auto collect = [&](const Term_* r, std::vector<const Term_*>& out) {
    class_members(r, members);
    for (const Term_* y : members) {
      auto it = reads.find(y);
      if (it == reads.end()) continue;
      for (const auto& [rd, n] : it->second) out.push_back(rd);
    }
  };
  log(5) << "find_witness: for a=" << ra->to_shallow_str() << endlog;
  collect(ra, A);
  log(5) << "find_witness: for b=" << rb->to_shallow_str() << endlog;
  collect(rb, B);
  const bool found = have_different_elem(A, B, bowtie_representative(ra));
  if (found) {
    log(5) << "find_witness: "
           << "Unmergeable indices prevented an instantiation." << endlog;
  }
  return found;
}

bool Solver::have_different_elem(const std::vector<const Term_*>& A,
                                 const std::vector<const Term_*>& B,
                                 const Term_* s) {
  poll();
  const bool v5 = logger->get_verbosity() >= 5;
  for (const Term_* r1 : A) {
    const Term_* i = rep(r1->get_child(1));
    for (const Term_* r2 : B) {
      const Term_* j = rep(r2->get_child(1));
      if (v5) {
        log(5) << "unmergeable_indicies: " << "Compare representatives:"
               << (i ? i->to_shallow_str() : "null") << " == "
               << (j ? j->to_shallow_str() : "null") << endlog;
      }
      // Without this null test, two unknown indices would pass for the same one.
      if (i == nullptr || i != j) continue;
      if (v5) {
        log(5) << "unmergeable_indicies: " << "Check merging terms:"
               << outterm{term_manager, r1} << " <=merge=> "
               << outterm{term_manager, r2} << endlog;
      }
      if (euf->unmergeable_terms(r1, r2) &&
          (s == nullptr ||
           (!occurs_in_class(s, r1) && !occurs_in_class(s, r2)))) {
        if (v5) {
          log(5) << "unmergeable indicies: " << "cannot merge. " << endlog;
        }
        return true;
      }
    }
  }
  return false;
}

// Tells whether x is a member of t's class or a subterm of one. The explicit stack keeps deep
// terms from using up the call stack.
bool Solver::occurs_in_class(const Term_* x, const Term_* t) {
  std::vector<const Term_*> members;
  class_members(t, members);
  for (const Term_* m : members) {
    if (m == x) return true;
    // This cut relies on arguments having smaller identifiers than the terms built on them: a term
    // whose identifier is not above that of x cannot contain x. The equality test has to come
    // first, because x itself would be cut too.
    if (m->get_id() <= x->get_id()) continue;
    std::vector<const Term_*> stack{m};
    std::vector<const Term_*> marked;
    bool found = false;
    while (!stack.empty() && !found) {
      const Term_* u = stack.back();
      stack.pop_back();
      if (u == x) {
        found = true;
        break;
      }
      if (u->get_id() <= x->get_id()) continue;
      if (occurs_marks.size() <= u->get_id())
        occurs_marks.resize(u->get_id() + 1);
      // A shared subterm is expanded once per member, which keeps the walk from growing with the
      // number of paths through the DAG.
      if (occurs_marks[u->get_id()]) continue;
      occurs_marks[u->get_id()] = true;
      marked.push_back(u);
      for (std::size_t k = 0; k < u->get_arity(); ++k) {
        stack.push_back(u->get_child(k));
      }
    }
    // occurs_marks outlives the call and must be all false for the next walk. Resetting only the
    // marked terms costs no more than the walk did, and it happens before either return.
    for (const Term_* u : marked) occurs_marks[u->get_id()] = false;
    if (found) return true;
  }
  return false;
}

bool Solver::check_ext_arg_condition(const Term_* ra, const Term_* rb) {
  auto ia = uf_args_by_rep.find(ra);
  auto ib = uf_args_by_rep.find(rb);
  if (ia == uf_args_by_rep.end() || ib == uf_args_by_rep.end() ||
      ia->second.empty() || ib->second.empty()) {
    return false;
  }
  // Looks for two applications of one symbol that take ra and rb at the same position. For f(a, c)
  // and f(b, d) at position 0, the answer is true if c and d have the same bowtie representative.
  for (const auto& [t1, p1] : ia->second) {
    long s1;
    if (!euf->get_node_symbol_id(t1, &s1)) continue;
    for (const auto& [t2, p2] : ib->second) {
      long s2;
      if (!euf->get_node_symbol_id(t2, &s2) || s1 != s2 || p1 != p2) continue;
      bool all = true;
      for (std::size_t q = 0; q < t1->get_arity() && all; ++q) {
        // The position of the arrays themselves is left out, as they are the pair in question.
        if (static_cast<int>(q) == p1) continue;
        all = bowtie_representative(t1->get_child(q)) ==
              bowtie_representative(t2->get_child(q));
      }
      if (all) return true;
    }
  }
  return false;
}

}  // namespace drvk::arr
