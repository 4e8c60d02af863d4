// Congruence closure on curried term graphs.
//
// A term f(a1, ..., an) is the application node cons(sym(f), cons(a1, ...
// cons(an, nil))), so every node has at most two children and congruence
// is one rule: two application nodes whose children have the same roots
// are equal. Each root carries a number (`sig_id`); the signature table
// maps the pair of children's numbers to the node that holds it. A merge
// relabels the smaller class, re-hashes only the shorter of the two use
// lists (exchanging the numbers of the two roots so that the longer list's
// signatures stay valid) and queues the congruences it finds. A proof
// forest over the term nodes records why two terms are equal: told edges
// carry the asserted atom, the others were added for congruences.
// Explanations walk the forest to the nearest common ancestor and descend
// into congruence edges; the walk uses its own stack so that the depth of
// nested congruences is not bounded by the machine stack.
//
// Nodes live in the engine's arena and name each other by slot number, so
// a node is one cache line and a table entry or undo cell a few words; a
// graph of every argument list of large sums stays within memory.
//
// Every change is one cell of the undo stack; checkpoints mark positions
// and backtracking undoes cells in reverse order. Atoms told above a
// checkpoint can be kept and told again after a backjump.

#include "engine/theory/euf/eufsolver.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>

#include <sys/mman.h>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/iesimplifier.h"
#include "engine/utils/entryat.h"
#include "engine/utils/logger.h"

namespace drvk::euf {

namespace {

EqNode make_nil() {
  EqNode n{};
  n.sig_id = 0;
  n.id = 0;
  n.kind = EqNode::CONS;
  n.size = 1;
  return n;
}

// Large tables are probed at random: mapped on their own and offered
// huge pages, a probe costs one translation miss less. The pages come
// zeroed.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A mapping of `bytes` that starts on a huge page.
char* aligned_mapping(std::size_t bytes, int prot, int flags) {
  const std::size_t span = bytes + kHugePage;
  void* m = mmap(nullptr, span, prot, MAP_PRIVATE | MAP_ANONYMOUS | flags,
                 -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<char*>(m);
  const std::size_t lead =
      (kHugePage - reinterpret_cast<std::uintptr_t>(base) % kHugePage) %
      kHugePage;
  if (lead != 0) munmap(base, lead);
  if (span - lead > bytes) munmap(base + lead + bytes, span - lead - bytes);
  return base + lead;
}

void* zeroed_table(std::size_t bytes) {
  if (bytes < 2 * kHugePage) {
    void* p = std::calloc(bytes, 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  char* t = aligned_mapping(bytes, PROT_READ | PROT_WRITE, 0);
  madvise(t, bytes, MADV_HUGEPAGE);
  return t;
}

// Grows a table of zeroed_table's own mapping in place: its pages move to
// a new huge-page aligned mapping of `bytes` (moved, not copied) and only
// the added part comes fresh from the kernel. The old mapping is gone
// after; on failure it is left as it was.
void* extended_table(void* p, std::size_t old_bytes, std::size_t bytes) {
  char* target = aligned_mapping(bytes, PROT_NONE, MAP_NORESERVE);
  void* r = mremap(p, old_bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (r == MAP_FAILED) {
    munmap(target, bytes);
    throw std::bad_alloc();
  }
  madvise(r, bytes, MADV_HUGEPAGE);
  return r;
}

void free_table(void* p, std::size_t bytes) {
  if (p == nullptr) return;
  if (bytes < 2 * kHugePage)
    std::free(p);
  else
    munmap(p, bytes);
}

}  // namespace

EqNode EqNode::nil_node = make_nil();

std::string EqNode::to_str() const {
  std::ostringstream os;
  os << *this;
  return os.str();
}

std::ostream& operator<<(std::ostream& os, const EqNode& n) {
  if (n.id == 0) return os;
  os << "(" << static_cast<const void*>(&n) << ")[" << n.sig_id << "]";
  switch (n.kind) {
    case EqNode::SYMB:
      os << "(SYMB: " << n.symbol_key << ")";
      break;
    case EqNode::TERM:
      os << "(TERM: " << n.term->to_shallow_str() << ")";
      break;
    case EqNode::CONS:
      os << "(CONS:#" << n.left << " #" << n.right << ")";
      break;
  }
  return os;
}

std::size_t Solver::TermPair::hash() const {
  const std::uint64_t x = term_id(a), y = term_id(b);
  return static_cast<std::size_t>(((x << 32) | (x >> 32)) ^ y);
}

Solver::TermPair Solver::ordered(const Term_* x, const Term_* y) const {
  return x->get_id() <= y->get_id() ? TermPair{x, y} : TermPair{y, x};
}

// ---------------------------------------------------------------------------
// Pair tables

void Solver::PairTable::reserve(std::size_t n) {
  if (size_ + n < grow_at_) return;
  std::size_t slots = slots_ == nullptr ? 64 : 2 * (mask_ + 1);
  while (7 * slots / 10 <= size_ + n) slots *= 2;
  resize(slots);
}

void Solver::PairTable::resize(std::size_t n) {
  const std::size_t old_n = slots_ == nullptr ? 0 : mask_ + 1;
  const bool in_place = old_n * sizeof(Slot) >= 2 * kHugePage;
  Slot* old = slots_;
  slots_ = static_cast<Slot*>(
      in_place ? extended_table(old, old_n * sizeof(Slot), n * sizeof(Slot))
               : zeroed_table(n * sizeof(Slot)));
  mask_ = n - 1;
  grow_at_ = 7 * n / 10;
  shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(n));
  auto place = [this](const Slot& e) {
    std::size_t i = home({e.a, e.b});
    while (!slots_[i].free()) i = (i + 1) & mask_;
    slots_[i] = e;
  };
  if (!in_place) {
    for (std::size_t j = 0; j < old_n; ++j)
      if (!old[j].free()) place(old[j]);
    free_table(old, old_n * sizeof(Slot));
    return;
  }
  // In place, from the top down: when the entry at j moves, every slot
  // above j holds a moved entry or none, and none below j holds a moved
  // one. An entry whose new home lies above j is entered there by probing
  // upwards without passing the end, so no probe of a moved entry crosses
  // a slot still to be emptied; the few others (new homes at or below j,
  // runs reaching the end) are entered after the pass.
  std::vector<Slot> later;
  for (std::size_t j = old_n; j-- > 0;) {
    if (slots_[j].free()) continue;
    const Slot e = slots_[j];
    slots_[j].v[0] = slots_[j].v[1] = 0;
    std::size_t i = home({e.a, e.b});
    if (i > j) {
      while (i < n && !slots_[i].free()) ++i;
      if (i < n) {
        slots_[i] = e;
        continue;
      }
    }
    later.push_back(e);
  }
  for (const Slot& e : later) place(e);
}

Solver::PairTable::~PairTable() {
  free_table(slots_, slots_ == nullptr ? 0 : (mask_ + 1) * sizeof(Slot));
}

// ---------------------------------------------------------------------------
// Construction and the arena

Solver::Solver(TermManager* mgr) : mgr(mgr) {
  logger = new Logger();
  owns_logger = true;
  grow_arena();
  node_top = nil_ix + 4;
  std::memset(node_arena, 0, node_top * sizeof(Granule));
  EqNode& nil = nd(nil_ix);
  nil = EqNode::nil_node;
  nil.root = nil.next = nil.cg = nil_ix;
  neq_records.resize(2);
  true_node = node_ix_of_term(mgr->get_true_term());
  false_node = node_ix_of_term(mgr->get_false_term());
}

// The undo cells own nothing that outlives the arenas and tables, so the
// stack is dropped whole rather than undone cell by cell.
Solver::~Solver() {
  for (auto& e : hyp_proofs) e.second->release();
  hyp_proofs.clear();
  if (arena_mapped)
    munmap(node_arena, arena_granules * sizeof(Granule));
  else
    std::free(node_arena);
  if (owns_logger) delete logger;
}

// Small arenas double by copying. From 4 MiB on the arena is a mapping of
// its own, grown by a sixteenth at a time in whole huge pages: mremap moves
// its pages rather than copying them and only the added part is fresh, so
// steps this small cost little, and the address space reserved beyond what
// the graph uses stays small (processes run under a limit of it).
void Solver::grow_arena() {
  constexpr std::size_t first = std::size_t{1} << 16;  // 1 MiB
  constexpr std::size_t mapped_from = 2 * kHugePage / sizeof(Granule);
  constexpr std::size_t page = kHugePage / sizeof(Granule);
  constexpr std::size_t most = std::size_t{1} << 32;  // every NodeIx
  const std::size_t old = arena_granules;
  if (old >= most) throw std::bad_alloc();
  std::size_t n;
  if (old == 0) {
    n = first;
  } else if (2 * old <= mapped_from) {
    n = 2 * old;
  } else {
    n = std::min(most, (old + old / 16 + page - 1) / page * page);
  }
  const std::size_t bytes = n * sizeof(Granule);
  Granule* a;
  if (n < mapped_from) {
    a = static_cast<Granule*>(std::realloc(node_arena, bytes));
    if (a == nullptr) throw std::bad_alloc();
  } else if (!arena_mapped) {
    a = reinterpret_cast<Granule*>(
        aligned_mapping(bytes, PROT_READ | PROT_WRITE, 0));
    madvise(a, bytes, MADV_HUGEPAGE);
    std::memcpy(a, node_arena, old * sizeof(Granule));
    std::free(node_arena);
    arena_mapped = true;
  } else {
    void* r = mremap(node_arena, old * sizeof(Granule), bytes, MREMAP_MAYMOVE);
    if (r == MAP_FAILED) throw std::bad_alloc();
    a = static_cast<Granule*>(r);
    madvise(a, bytes, MADV_HUGEPAGE);
  }
  node_arena = a;
  arena_granules = n;
}

void Solver::set_logger(Logger* l) {
  if (owns_logger) delete logger;
  owns_logger = false;
  logger = l;
}

Logger& Solver::log(int level) {
  (*logger)("EUF_SOLVER") << loglevel(level) << "EUF_SOLVER - ";
  return *logger;
}

bool Solver::is_numeral(const Term_* t) const {
  return t != nullptr && mgr->is_number(t->get_symbol());
}

bool Solver::is_order_atom(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  return s == mgr->get_leq_rat_symbol() || s == mgr->get_leq_int_symbol();
}

bool Solver::neq_needs_negation(const Term_* atom) const {
  return mgr->is_equality(atom->get_symbol()) || is_order_atom(atom);
}

Solver::UndoStack::UndoStack() : first_(new Block), current_(first_) {
  first_->next = first_->prev = nullptr;
}

Solver::UndoStack::~UndoStack() {
  while (first_ != nullptr) {
    Block* b = first_;
    first_ = b->next;
    delete b;
  }
}

void Solver::UndoStack::next_block() {
  if (current_->next == nullptr) {
    Block* b = new Block;
    b->next = nullptr;
    b->prev = current_;
    current_->next = b;
  }
  current_ = current_->next;
  index_ = 0;
}

const Solver::undo_cell& Solver::UndoStack::at(std::size_t i) const {
  const Block* b = first_;
  for (; i >= block_cells; i -= block_cells) b = b->next;
  return b->cells[i];
}

inline NodeIx Solver::new_node(EqNode::NodeKind kind, NodeIx left,
                                NodeIx right) {
  const bool full = kind != EqNode::CONS;
  NodeIx& free_list = full ? free_full : free_cons;
  const NodeIx need = full ? 4 : 3;
  NodeIx n;
  if (free_list != 0) {
    n = free_list;
    free_list = nd(n).root;
  } else {
    if (node_top > ~NodeIx{0} - need) throw std::bad_alloc();
    if (node_top + need > arena_granules) grow_arena();
    n = node_top;
    node_top += need;
  }
  // Written whole, in the node's size: a call to clear it first would cost
  // more than the node's own stores.
  EqNode y{};
  y.id = static_cast<std::int32_t>(++node_counter);
  y.sig_id = y.id;
  y.kind = kind;
  y.size = 1;
  y.root = y.next = y.cg = n;
  y.left = left;
  y.right = right;
  void* x = &nd(n);
  if (full)
    std::memcpy(x, &y, sizeof(EqNode));
  else
    std::memcpy(x, &y, EqNode::cons_bytes);
  ++stats.nodes_created;
  return n;
}

void Solver::free_node(NodeIx n) {
  NodeIx& free_list = nd(n).kind == EqNode::CONS ? free_cons : free_full;
  nd(n).root = free_list;
  free_list = n;
  ++stats.nodes_deleted;
}

std::uint32_t Solver::new_neq_pair() {
  std::uint32_t p = free_neq;
  if (p != 0) {
    free_neq = rec(2 * p).next;
  } else {
    p = static_cast<std::uint32_t>(neq_records.size() / 2);
    neq_records.resize(neq_records.size() + 2);
  }
  return p;
}

NodeIx Solver::remake_true_node() {
  true_node = node_ix_of_term(mgr->get_true_term());
  return true_node;
}

NodeIx Solver::remake_false_node() {
  false_node = node_ix_of_term(mgr->get_false_term());
  return false_node;
}

// ---------------------------------------------------------------------------
// Nodes

EqNode* Solver::get_symbol_node(const Term_* t, bool create) {
  const NodeIx n = symbol_ix(t, create);
  return n == 0 ? nullptr : &nd(n);
}

NodeIx Solver::symbol_ix(const Term_* t, bool create) {
  return symbol_ix(t, mgr->is_term_ite(t->get_symbol()), create);
}

NodeIx Solver::new_symbol_node(const Term_* t, std::int64_t key) {
  const NodeIx n = new_node(EqNode::SYMB, 0, 0);
  nd(n).symbol_key = key;
  set_symbol_node(key, n);
  push_cell(SYMBOL_NODE, t);
  return n;
}

void Solver::set_symbol_node(std::int64_t key, NodeIx n) {
  if (key < 0) {
    if (n != 0) {
      ite_symbols.insert({key, n});
    } else {
      ite_symbols.erase(key);
    }
    return;
  }
  entry_at(head_symbols, static_cast<std::uint64_t>(key)) = n;
}

EqNode* Solver::cons(EqNode* l, EqNode* r, const Term_* t) {
  return &nd(cons_ix(ix(l), ix(r), t));
}

NodeIx Solver::cons_ix(NodeIx l, NodeIx r, const Term_* t) {
  const PairKey key{static_cast<std::uint32_t>(nd(l).id),
                    static_cast<std::uint32_t>(nd(r).id)};
  // A node built from l and r is on the use lists of both classes: when
  // either list is empty there is none. One probe finds it or the slot its
  // entry takes, which its signature shares while l and r are roots that
  // hold their own numbers (most nodes of a large graph).
  const bool may_exist =
      nd(root_of(l)).use_count != 0 &&
      (r == nil_ix || nd(root_of(r)).use_count != 0);
  PairTable::Slot& slot = pair_keys.probe(key);
  if (may_exist && !slot.free() && slot.v[1] != 0) return slot.v[1];
  const NodeIx n = new_node(t != nullptr ? EqNode::TERM : EqNode::CONS, l, r);
  if (t != nullptr) {
    nd(n).term = t;
    nd(n).numeral = is_numeral(t);
  }
  use_list_insert(root_of(l), n, true);
  if (r != nil_ix) use_list_insert(root_of(r), n, false);
  pair_keys.occupy(slot, key);
  if (slot.v[1] == 0) slot.v[1] = n;
  push_cell(CONS_NODE, l, r, 0);
  const PairKey sig = sig_of(n);
  NodeIx holder;
  if (sig == key) {
    holder = slot.v[0];
    if (holder == 0) slot.v[0] = n;
  } else {
    holder = sig_table.find_or_insert(sig, n);
  }
  if (holder != 0) {
    nd(n).cg = holder;
    if (t != nullptr) set_term_node(t, n);
    assert_eq_ix(n, holder, nullptr);
  }
  return n;
}

EqNode* Solver::node_of_term(const Term_* t, bool create) {
  if (EqNode* n = find_node(t)) return n;
  assert(create);
  (void)create;
  return &nd(node_ix_of_term(t));
}

NodeIx Solver::node_ix_of_term(const Term_* t) {
  if (const NodeIx n = find_ix(t)) return n;
  // Post-order over the missing subterms, without recursion. A term whose
  // arguments all have nodes is built when it is met; `args` holds their
  // nodes from the last argument to the first, the order of building.
  std::vector<const Term_*> todo{t};
  std::vector<NodeIx> args;
  while (!todo.empty()) {
    const Term_* u = todo.back();
    if (find_ix(u) != 0) {
      todo.pop_back();
      continue;
    }
    const bool ite = mgr->is_term_ite(u->get_symbol());
    const std::size_t n = ite ? 0 : u->get_arity();
    bool ready = true;
    args.clear();
    for (std::size_t i = n; i-- > 0;) {
      const Term_* a = u->get_child(i);
      const NodeIx x = find_ix(a);
      if (x == 0) {
        todo.push_back(a);
        ready = false;
      }
      args.push_back(x);
    }
    if (!ready) continue;
    todo.pop_back();
    const NodeIx sym = symbol_ix(u, ite, true);
    // The table slots of u's nodes are loaded a few nodes ahead: the k-th
    // node made (the list node of argument n - 1 - k, the term node last)
    // has its left child's number and class number on the left and, when
    // the nodes before it are new, c + k on the right.
    const std::uint32_t c = node_counter;
    auto load_slot = [&](std::size_t k) __attribute__((always_inline)) {
      const EqNode& left = nd(k == n ? sym : args[k]);
      const std::uint32_t right =
          k == 0 ? 0 : c + static_cast<std::uint32_t>(k);
      // Both, without a test: a branch on the class number would wait for
      // its load.
      pair_keys.prefetch({static_cast<std::uint32_t>(left.id), right});
      pair_keys.prefetch(
          {static_cast<std::uint32_t>(nd(left.root).sig_id), right});
    };
    const std::size_t ahead = pair_keys.large() ? 8 : 0;
    for (std::size_t k = 0; k < ahead && k <= n; ++k) load_slot(k);
    NodeIx list = nil_ix;
    for (std::size_t k = 0; k < n; ++k) {
      if (ahead != 0 && k + ahead <= n) load_slot(k + ahead);
      list = cons_ix(args[k], list, nullptr);
    }
    set_term_node(u, cons_ix(sym, list, u));
  }
  return find_ix(t);
}

void Solver::set_term_node(const Term_* t, NodeIx n) {
  entry_at(node_by_term, term_id(t)) = n;
  set_root_bit(n, root_of(n) == n);
}

void Solver::grow_term_roots(std::size_t id) {
  term_roots.resize(std::max<std::size_t>(id / 64 + 1, term_roots.size() * 2),
                    0);
}

// ---------------------------------------------------------------------------
// Asserting

void Solver::tell_atom(const Term_* t) {
  push_cell(TOLD_ATOM, t);
  ++told_count[t];
  node_ix_of_term(t);
}

bool Solver::push_constraint(const Term_* a, const Term_* b, bool polarity) {
  const Term_* e = make_interface_equality(mgr, a, b);
  const NodeIx en = node_ix_of_term(e);
  const NodeIx na = find_ix(a);
  const NodeIx nb = find_ix(b);
  if (polarity) {
    assert_eq_ix(na, nb, e);
    return assert_eq_ix(en, true_ix(), e);
  }
  assert_neq_ix(na, nb, e);
  return assert_eq_ix(en, false_ix(), e);
}

void Solver::push_constraint(const Term_* atom, bool polarity) {
  if (checkpoints == 0 && keep_told) {
    push_cell(CONSTRAINT,
              reinterpret_cast<const void*>(
                  reinterpret_cast<std::uintptr_t>(atom) | (polarity ? 1 : 0)));
  }
  const std::size_t first_new = implied.size();
  const NodeIx e = find_ix(atom);
  const Symbol* s = atom->get_symbol();
  if (mgr->is_equality(s) || atom->get_type() != mgr->get_bool_type()) {
    const NodeIx a = find_ix(atom->get_child(0));
    const NodeIx b = find_ix(atom->get_child(1));
    if (polarity) {
      assert_eq_ix(a, b, atom);
      assert_eq_ix(e, true_ix(), atom);
    } else {
      assert_neq_ix(a, b, atom);
      assert_eq_ix(e, false_ix(), atom);
    }
  } else if (is_order_atom(atom)) {
    if (polarity) {
      assert_eq_ix(e, true_ix(), atom);
    } else {
      assert_neq_ix(find_ix(atom->get_child(0)), find_ix(atom->get_child(1)),
                    atom);
      assert_neq_ix(e, true_ix(), atom);
      assert_eq_ix(e, false_ix(), atom);
    }
  } else {
    if (polarity) {
      assert_eq_ix(e, true_ix(), atom);
    } else {
      assert_neq_ix(e, true_ix(), atom);
      assert_eq_ix(e, false_ix(), atom);
    }
  }
  if (implied.size() > first_new) {
    const std::uint64_t position = undo.size();
    for (auto it = implied.begin() + static_cast<std::ptrdiff_t>(first_new);
         it != implied.end(); ++it)
      it->position = position;
  }
}

bool Solver::assert_eq(EqNode* x, EqNode* y, const Term_* reason) {
  return assert_eq_ix(ix(x), ix(y), reason);
}

bool Solver::assert_eq_ix(NodeIx x, NodeIx y, const Term_* reason) {
  ++stats.assert_eq_calls;
  if (!consistent) return false;
  if (reason != nullptr) {
    if (root_of(x) == root_of(y)) return true;
    const TermPair key = ordered(term_of(x), term_of(y));
    // One probe: the entry goes in now and out again if its undo cell
    // cannot be pushed.
    if (!told_eqs.insert({key, reason}).second) return true;
    try {
      push_cell(TOLD_EQ, x, y, 0);
    } catch (...) {
      told_eqs.erase(key);
      throw;
    }
    if (proofs) {
      EqHyp*& h = hyp_proofs[key];
      if (h == nullptr || h->reason != reason) {
        // The hypothesis states the pair it justifies: the sides of an
        // equality, or an atom and the true or false constant.
        EqHyp* fresh;
        try {
          fresh = mgr->is_equality(reason->get_symbol()) &&
                          ordered(reason->get_child(0),
                                  reason->get_child(1)) == key
                      ? make_hyp_proof(reason)
                      : new EqHyp(term_of(x), term_of(y), reason);
        } catch (...) {
          if (h == nullptr) hyp_proofs.erase(key);  // no entry without one
          throw;
        }
        if (h != nullptr) h->release();
        h = fresh;
      }
    }
  }
  pending.push_back({x, y});
  bool first = reason != nullptr;
  while (!pending.empty()) {
    auto [u, w] = pending.back();
    pending.pop_back();
    if (root_of(u) == root_of(w)) {
      first = false;
      continue;
    }
    if (unmergeable(u, w)) consistent = false;
    if (is_term_node(u) && is_term_node(w)) {
      add_proof_edge(u, w);
      push_cell(PROOF_EDGE, u, w, 0);
      if (consistent) {
        if (!first && listener != nullptr) {
          const NodeIx fr = root_of(false_ix());
          if (u != fr && w != fr)
            listener->propagate(term_of(u), term_of(w), undo.size() + 1);
        }
        if (reason != nullptr) try_deductions(u, w);
      }
    }
    merge(root_of(u), root_of(w));
    if (!consistent) {
      pending.clear();
      return false;
    }
    first = false;
  }
  return consistent;
}

void Solver::add_proof_edge(NodeIx u, NodeIx w) {
  if (nd(u).proof_parent == 0) {
    nd(u).proof_parent = w;
    return;
  }
  if (nd(w).proof_parent == 0) {
    nd(w).proof_parent = u;
    return;
  }
  const NodeIx lower = nd(root_of(u)).size >= nd(root_of(w)).size ? w : u;
  const NodeIx upper = lower == w ? u : w;
  // Reverse the parent chain of `lower` so that it roots its tree.
  NodeIx prev = 0;
  NodeIx cur = lower;
  while (cur != 0) {
    const NodeIx nxt = nd(cur).proof_parent;
    nd(cur).proof_parent = prev;
    prev = cur;
    cur = nxt;
  }
  nd(lower).proof_parent = upper;
}

void Solver::try_deductions(NodeIx u, NodeIx w) {
  if (deduction_level < 1) return;
  const NodeIx tr = root_of(true_ix());
  NodeIx other = 0;
  bool negated = false;
  if (root_of(u) == tr) {
    other = root_of(w);
  } else if (root_of(w) == tr) {
    other = root_of(u);
  } else if (deduction_level >= 2) {
    const NodeIx fr = root_of(false_ix());
    if (root_of(u) == fr) {
      other = root_of(w);
      negated = true;
    } else if (root_of(w) == fr) {
      other = root_of(u);
      negated = true;
    }
  }
  if (other == 0) return;
  NodeIx m = other;
  do {
    if (is_term_node(m) && term_of(m) != nullptr)
      implied.push_back({term_of(m), 0, negated});
    m = nd(m).next;
  } while (m != other);
}

bool Solver::unmergeable(NodeIx x, NodeIx y) {
  const NodeIx rx = root_of(x);
  const NodeIx ry = root_of(y);
  if (rx == ry) return false;
  if (is_term_node(rx)) {
    if (is_numeral_node(rx) && is_numeral_node(ry)) {
      const Term_* tx = term_of(rx);
      const Term_* ty = term_of(ry);
      QNumber v1, v2;
      mgr->is_number(tx->get_symbol(), &v1);
      mgr->is_number(ty->get_symbol(), &v2);
      if (!(v1 == v2)) {
        confl = Conflict{x, y, nullptr, true, rx, ry, tx, ty};
        return true;
      }
    }
    const NodeIx tr = root_of(true_ix());
    const NodeIx fnode = false_ix();
    const NodeIx fr = root_of(fnode);
    if ((rx == tr && ry == fr) || (rx == fr && ry == tr)) {
      const NodeIx u = rx == fr ? x : y;
      const NodeIx w = u == x ? y : x;
      NodeIx a = 0;
      if (u == fnode) {
        a = w;
      } else {
        // Mark u's path to its proof root; the false node is on it or
        // joins it from above.
        NodeIx below = 0;
        NodeIx v = u;
        while (v != 0) {
          if (v == fnode) {
            a = below;
            break;
          }
          nd(v).mark = true;
          below = v;
          v = nd(v).proof_parent;
        }
        if (a == 0) a = nd(fnode).proof_parent;
        for (NodeIx c = u; c != 0 && nd(c).mark; c = nd(c).proof_parent)
          nd(c).mark = false;
      }
      confl = Conflict{a, w, nullptr, false, 0, 0, nullptr, nullptr};
      return true;
    }
  } else {
    return false;  // argument lists have no disequalities
  }
  const std::uint32_t hx = nd(rx).neq_head;
  const std::uint32_t hy = nd(ry).neq_head;
  if (hx != 0 && hy != 0) {
    std::uint32_t p = hx;
    std::uint32_t q = hy;
    do {
      if (root_of(rec(p).other) == ry) {
        confl = Conflict{x, y, rec(p).reason, false, 0, 0, nullptr, nullptr};
        return true;
      }
      if (root_of(rec(q).other) == rx) {
        confl = Conflict{x, y, rec(q).reason, false, 0, 0, nullptr, nullptr};
        return true;
      }
      p = rec(p).next;
      q = rec(q).next;
    } while (p != hx && q != hy);
  }
  return false;
}

void Solver::merge(NodeIx a, NodeIx b) {
  ++stats.merges;
  NodeIx to;
  NodeIx from;
  if (root_selector != nullptr) {
    EqNode* pa = &nd(a);
    EqNode* pb = &nd(b);
    (*root_selector)(pa, pb);
    to = pa == &nd(a) ? a : b;
    from = to == a ? b : a;
  } else {
    to = nd(a).id < nd(b).id ? a : b;
    from = to == a ? b : a;
    if (nd(to).size < nd(from).size) std::swap(to, from);
    if (is_numeral_node(from) && !is_numeral_node(to)) std::swap(to, from);
  }
  EqNode& T = nd(to);
  EqNode& F = nd(from);
  // Disequality lists (classes of term nodes only).
  if (T.is_term() && F.neq_head != 0) {
    if (T.neq_head == 0) {
      T.neq_head = F.neq_head;
    } else {
      std::swap(rec(T.neq_head).next, rec(F.neq_head).next);
    }
  }
  const NodeIx t = T.use_count < F.use_count ? to : from;
  const bool via = left_class(to);
  const auto was = static_cast<std::uint32_t>(nd(t).sig_id);
  const bool large = sig_table.large();
  // Relabels from's class; in large graphs a step at a time, between the
  // steps of the use-list walk, so that the two chains of loads overlap.
  // The walk reads only the other side's classes, which are of the other
  // kind, never from's.
  NodeIx m = from;
  auto relabel_step = [&]() __attribute__((always_inline)) {
    EqNode& y = nd(m);
    y.root = to;
    m = y.next == from ? 0 : y.next;
  };
  if (!large) {
    do relabel_step();
    while (m != 0);
  } else if (T.use_head != 0 && F.use_head != 0) {
    // Both list heads are read when the lists are joined.
    __builtin_prefetch(&nd(T.use_head));
    __builtin_prefetch(&nd(F.use_head));
  }
  if (T.use_count < F.use_count) std::swap(T.sig_id, F.sig_id);
  // One pass: the signatures of t's use list hold t's old number on the
  // side of t's kind and the other class's number after the merge, so the
  // old and new keys never meet. Above the base level the old entries stay:
  // t's old number now belongs to `from`, which is no root, so no signature
  // holds it and no lookup meets them until the merge is undone, which
  // enters each of them again. At the base, where merges mostly last, they
  // go, so that the table does not fill with them.
  const auto now = static_cast<std::uint32_t>(T.sig_id);
  const bool drop_old = checkpoints == 0;
  auto rekey = [&](NodeIx u, std::uint32_t other)
      __attribute__((always_inline)) {
    if (drop_old) sig_table.erase(sig_key(was, other, via));
    const NodeIx holder = sig_table.find_or_insert(sig_key(now, other, via), u);
    if (holder != 0 && holder != u) {
      nd(u).cg = holder;
      pending.push_back({u, holder});
    }
  };
  if (const NodeIx h = nd(t).use_head; h != 0 && !large) {
    NodeIx u = h;
    do {
      const EqNode& x = nd(u);
      if (x.cg == u) rekey(u, other_sig(x, via));
      u = use_link(u, via);
    } while (u != h);
  } else if (h != 0) {
    // In batches: the walk collects the signature holders of the list with
    // their other side and starts loading the table slots of each, then
    // the batch is re-keyed in list order. Re-keying changes no class
    // number nor another node's partner, so the walk reads what the
    // one-by-one order would.
    constexpr std::size_t batch = 16;
    NodeIx nodes[batch];
    std::uint32_t others[batch];
    NodeIx u = h;
    bool more = true;
    while (more) {
      std::size_t k = 0;
      while (k < batch) {
        if (m != 0) relabel_step();
        const EqNode& x = nd(u);
        if (x.cg == u) {
          const std::uint32_t other = other_sig(x, via);
          if (drop_old) sig_table.prefetch(sig_key(was, other, via));
          sig_table.prefetch(sig_key(now, other, via));
          nodes[k] = u;
          others[k++] = other;
        }
        u = use_link(u, via);
        if (u == h) {
          more = false;
          break;
        }
      }
      // The slots of a short batch are still on their way: relabelling
      // a little meanwhile costs no wait.
      for (std::size_t i = 0; i < k; ++i) {
        if (m != 0) relabel_step();
        rekey(nodes[i], others[i]);
      }
    }
  }
  while (m != 0) relabel_step();
  set_root_bit(from, false);
  std::swap(T.next, F.next);
  T.size += F.size;
  if (F.use_head != 0) {
    if (T.use_head == 0) {
      T.use_head = F.use_head;
    } else {
      std::swap(use_link(T.use_head, via), use_link(F.use_head, via));
    }
  }
  T.use_count += F.use_count;
  push_cell(MERGE, to, from, t);
}

bool Solver::assert_neq(EqNode* x, EqNode* y, const Term_* reason) {
  return assert_neq_ix(ix(x), ix(y), reason);
}

bool Solver::assert_neq_ix(NodeIx x, NodeIx y, const Term_* reason) {
  ++stats.assert_neq_calls;
  if (!consistent) return false;
  const NodeIx rx = root_of(x);
  const NodeIx ry = root_of(y);
  if (rx == ry) {
    consistent = false;
    confl = Conflict{x, y, reason, false, 0, 0, nullptr, nullptr};
    return false;
  }
  if (is_numeral_node(rx) && is_numeral_node(ry) && reason != nullptr &&
      !mgr->is_equality(reason->get_symbol()) && is_order_atom(reason)) {
    QNumber vx, vy;
    mgr->is_number(term_of(rx)->get_symbol(), &vx);
    mgr->is_number(term_of(ry)->get_symbol(), &vy);
    consistent = vy < vx;
    if (!consistent)
      confl = Conflict{x, y, reason, true, 0, 0, term_of(rx), term_of(ry)};
    return consistent;
  }
  auto join = [this](NodeIx root, std::uint32_t r) {
    EqNode& n = nd(root);
    if (n.neq_head == 0) {
      n.neq_head = r;
      rec(r).next = r;
    } else {
      rec(r).next = rec(n.neq_head).next;
      rec(n.neq_head).next = r;
    }
  };
  const std::uint32_t p = new_neq_pair();
  const std::uint32_t in_y = 2 * p, in_x = 2 * p + 1;
  rec(in_y) = NeqRecord{rx, 0, reason};
  join(ry, in_y);
  rec(in_x) = NeqRecord{ry, 0, reason};
  join(rx, in_x);
  push_cell(DISEQ, rx, ry, p);
  return true;
}

bool Solver::get_next_implied(const Term_** atom, bool* negated,
                              unsigned long* position) {
  if (implied.empty()) return false;
  const Impl& i = implied.front();
  *atom = i.atom;
  *negated = i.negated;
  if (position != nullptr) *position = i.position;
  implied.pop_front();
  return true;
}

// ---------------------------------------------------------------------------
// Queries

void Solver::get_congruence_class(const Term_* t,
                                  std::vector<const Term_*>& out) const {
  out.clear();
  const NodeIx n = find_ix(t);
  if (n == 0) return;
  const NodeIx r = root_of(n);
  NodeIx m = r;
  do {
    out.push_back(term_of(m));
    m = nd(m).next;
  } while (m != r);
}

Solver::class_iterator Solver::congruence_class_begin(const Term_* t) const {
  const NodeIx n = find_ix(t);
  if (n == 0) return {this, 0, 0};
  return {this, root_of(n), root_of(n)};
}

Solver::class_iterator Solver::congruence_class_end(const Term_* t) const {
  (void)t;
  return {this, 0, 0};
}

void Solver::get_all_representatives(std::vector<const Term_*>* out) const {
  out->clear();
  for (std::size_t w = 0; w < term_roots.size(); ++w) {
    for (std::uint64_t bits = term_roots[w]; bits != 0; bits &= bits - 1) {
      const std::size_t id =
          w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
      assert(node_by_term[id] != 0 &&
             root_of(node_by_term[id]) == node_by_term[id]);
      out->push_back(term_of(node_by_term[id]));
    }
  }
}

bool Solver::unmergeable_terms(const Term_* a, const Term_* b) {
  const NodeIx x = find_ix(a);
  const NodeIx y = find_ix(b);
  if (x == 0 || y == 0) return false;
  return unmergeable(x, y);
}

bool Solver::collect_disequalities(const Term_* a, const Term_* b,
                                   std::vector<const Term_*>& out) {
  if (confl.a == 0 || confl.b == 0 || confl.reason == nullptr) return false;
  const NodeIx x = find_ix(a);
  const NodeIx y = find_ix(b);
  if (x == 0 || y == 0) return false;
  bool any = false;
  if (const std::uint32_t h = nd(root_of(x)).neq_head) {
    std::uint32_t r = h;
    do {
      if (root_of(rec(r).other) == root_of(y)) {
        out.push_back(rec(r).reason);
        any = true;
      }
      r = rec(r).next;
    } while (r != h);
  }
  return any;
}

bool Solver::get_node_symbol_id(const Term_* t, long* id) const {
  const std::int64_t key =
      mgr->is_term_ite(t->get_symbol())
          ? -static_cast<std::int64_t>(t->get_id())
          : static_cast<std::int64_t>(t->get_symbol()->get_id());
  const NodeIx n = find_symbol_node(key);
  if (n == 0) return false;
  *id = static_cast<long>(static_cast<std::int32_t>(nd(n).symbol_key));
  return true;
}

bool Solver::equivalent_symbol_nodes(const Term_* a, const Term_* b) const {
  long x = 0, y = 0;
  const bool ha = get_node_symbol_id(a, &x);
  const bool hb = get_node_symbol_id(b, &y);
  if (!ha && !hb) return true;
  return ha && hb && x == y;
}

void Solver::debug_dump() const {
  std::cout << "BEGIN EUF DUMP\nUNDO STACK\n";
  int cp = 0;
  for (std::size_t i = 0; i < undo.kept(); ++i) {
    const undo_cell& c = undo.at(i);
    auto ids = [&]() {
      return std::to_string(nd(c.a).id) + " " + std::to_string(nd(c.b()).id);
    };
    switch (c.kind) {
      case CHECKPOINT:
        std::cout << "CHECKPOINT: --- " << ++cp << "\n";
        break;
      case SYMBOL_NODE:
        std::cout << "SYMBOL["
                  << static_cast<const Term_*>(c.d())->to_shallow_str()
                  << "]\n";
        break;
      case CONS_NODE:
        std::cout << "CONS: " << ids() << "\n";
        break;
      case TOLD_ATOM:
        std::cout << "TELL[" << static_cast<const Term_*>(c.d())->get_id()
                  << "] " << static_cast<const Term_*>(c.d())->to_str()
                  << "\n";
        break;
      case MERGE:
        std::cout << "MERGE: " << ids() << "\n";
        break;
      case TOLD_EQ:
        std::cout << "EQ: " << ids() << "\n";
        break;
      case DISEQ:
        std::cout << "NEQ: " << ids() << "\n";
        break;
      case PROOF_EDGE:
        std::cout << "PROOF: " << ids() << "\n";
        break;
      case CONSTRAINT:
        std::cout << "CONSTR[" << (c.w & 1) << "]\n";
        break;
    }
  }
  std::cout << "CONGRUENCE CLASSES:\n";
  for (const NodeIx n : node_by_term) {
    if (n == 0 || root_of(n) != n) continue;
    std::vector<std::uint64_t> ids;
    NodeIx m = n;
    do {
      ids.push_back(term_of(m)->get_id());
      m = nd(m).next;
    } while (m != n);
    std::sort(ids.begin(), ids.end());
    for (std::uint64_t i : ids) std::cout << i << " ";
    std::cout << "\n";
  }
  std::cout << "END EUF DUMP\n";
}

// ---------------------------------------------------------------------------
// Explanations

const Term_* Solver::get_hyp(const Term_* x, const Term_* y) const {
  auto it = told_eqs.find(ordered(x, y));
  return it == told_eqs.end() ? nullptr : it->second;
}

EqHyp* Solver::get_hyp_proof(const Term_* x, const Term_* y) {
  if (!proofs) return nullptr;
  auto it = hyp_proofs.find(ordered(x, y));
  if (it == hyp_proofs.end()) return nullptr;
  it->second->retain();
  return it->second;
}

EqHyp* Solver::make_hyp_proof(const Term_* reason) {
  if (mgr->is_equality(reason->get_symbol()))
    return new EqHyp(reason->get_child(0), reason->get_child(1), reason);
  return new EqHyp(reason, mgr->get_true_term(), reason);
}

void Solver::begin_request() {
  reasons.clear();
  reason_order.clear();
  proof_cache.clear();
  congr_pairs.clear();
  congr_first = false;
}

void Solver::append_reasons(std::vector<const Term_*>& out) {
  out.insert(out.end(), reason_order.begin(), reason_order.end());
}

NodeIx Solver::nca(NodeIx a, NodeIx b) {
  if (a == b) return a;
  NodeIx u = a;
  while (u != b && nd(u).proof_parent != 0) {
    nd(u).mark = true;
    u = nd(u).proof_parent;
  }
  NodeIx c;
  if (u == b) {
    c = b;
  } else {
    NodeIx v = b;
    while (!nd(v).mark && nd(v).proof_parent != 0) v = nd(v).proof_parent;
    c = v;
  }
  for (NodeIx w = a; w != 0 && nd(w).mark; w = nd(w).proof_parent)
    nd(w).mark = false;
  return c;
}

namespace {

// One pending explanation: a transitivity walk over proof-forest edges or a
// congruence over argument pairs. Items are handled in order; an item that
// needs a sub-explanation suspends the frame until that one is done.
struct ExplainFrame {
  struct Item {
    NodeIx x;
    NodeIx y;
    bool congr_sub;  // explain by congruence (else by transitivity)
  };
  ExplainFrame(NodeIx a, NodeIx b, bool congr) : a(a), b(b), congr(congr) {}
  NodeIx a;
  NodeIx b;
  bool congr;
  bool started = false;
  NodeIx c = 0;
  std::size_t n_a = 0;  // items on a's side (transitivity)
  std::vector<Item> items;
  std::vector<EqProof*> results;
  std::size_t i = 0;
};

}  // namespace

EqProof* Solver::explain(NodeIx a0, NodeIx b0, bool congr0) {
  auto key_of = [this](NodeIx x, NodeIx y) {
    const auto ix_ = static_cast<std::uint32_t>(nd(x).id);
    const auto iy_ = static_cast<std::uint32_t>(nd(y).id);
    return nd(x).id <= nd(y).id ? PairKey{ix_, iy_} : PairKey{iy_, ix_};
  };
  std::vector<ExplainFrame> stack;
  stack.emplace_back(a0, b0, congr0);
  EqProof* ret = nullptr;
  bool returned = false;
  while (!stack.empty()) {
    ExplainFrame& f = stack.back();
    if (returned) {
      f.results.push_back(ret);
      ++f.i;
      returned = false;
    }
    if (!f.started) {
      f.started = true;
      auto hit = proof_cache.find(key_of(f.a, f.b));
      if (hit != proof_cache.end()) {
        ret = hit->second;
        if (ret != nullptr) ret->retain();
        returned = true;
        stack.pop_back();
        continue;
      }
      if (f.congr) {
        if (dyn_ack_enabled) {
          TermPair p = ordered(term_of(f.a), term_of(f.b));
          congr_pairs.emplace_back(p.a, p.b);
          congr_first = reasons.empty();
        }
        NodeIx la = nd(f.a).right;
        NodeIx lb = nd(f.b).right;
        while (la != nil_ix && lb != nil_ix) {
          f.items.push_back({nd(la).left, nd(lb).left, false});
          la = nd(la).right;
          lb = nd(lb).right;
        }
      } else {
        f.c = nca(f.a, f.b);
        for (NodeIx u = f.a; u != f.c; u = nd(u).proof_parent)
          f.items.push_back({u, nd(u).proof_parent, true});
        f.n_a = f.items.size();
        for (NodeIx u = f.b; u != f.c; u = nd(u).proof_parent)
          f.items.push_back({u, nd(u).proof_parent, true});
        if (f.items.size() - f.n_a == 1) {
          ExplainFrame::Item& it = f.items.back();
          if (get_hyp(term_of(it.x), term_of(it.y)) == nullptr) {
            it.x = f.c;
            it.y = f.b;
          }
        }
      }
    }
    // Handle items until one needs a sub-explanation.
    bool suspended = false;
    while (f.i < f.items.size()) {
      ExplainFrame::Item it = f.items[f.i];
      if (f.congr && it.x == it.y) {
        f.results.push_back(nullptr);
        ++f.i;
        continue;
      }
      if (const Term_* r = get_hyp(term_of(it.x), term_of(it.y))) {
        // An edge at the false node stands for an atom asserted false.
        if (false_node != 0 && (it.x == false_node || it.y == false_node))
          r = mgr->make_not(r);
        if (reasons.insert(r).second) reason_order.push_back(r);
        f.results.push_back(get_hyp_proof(term_of(it.x), term_of(it.y)));
        ++f.i;
        continue;
      }
      stack.emplace_back(it.x, it.y, it.congr_sub);
      suspended = true;
      break;
    }
    if (suspended) continue;
    // All items done: build the node.
    ExplainFrame& g = stack.back();
    EqProof* result = nullptr;
    if (proofs) {
      if (g.congr) {
        auto* cp = new EqCongr(term_of(g.a), term_of(g.b));
        cp->args = std::move(g.results);
        result = cp;
      } else {
        EqProof* side_a = nullptr;
        EqProof* side_b = nullptr;
        if (g.n_a == 1) {
          side_a = g.results[0];
        } else if (g.n_a > 1) {
          auto* t = new EqTrans(term_of(g.a), term_of(g.c));
          t->steps.assign(g.results.begin(), g.results.begin() + g.n_a);
          side_a = t;
        }
        const std::size_t n_b = g.results.size() - g.n_a;
        if (n_b == 1) {
          side_b = g.results[g.n_a];
        } else if (n_b > 1) {
          auto* t = new EqTrans(term_of(g.c), term_of(g.b));
          t->steps.assign(g.results.rbegin(), g.results.rend() - g.n_a);
          side_b = t;
        }
        if ((side_a == nullptr) != (side_b == nullptr)) {
          result = side_a != nullptr ? side_a : side_b;
        } else {
          auto* t = new EqTrans(term_of(g.a), term_of(g.b));
          if (side_a != nullptr) t->steps = {side_a, side_b};
          result = t;
        }
      }
    }
    proof_cache[key_of(g.a, g.b)] = result;
    ret = result;
    returned = true;
    stack.pop_back();
  }
  return ret;
}

EqProof* Solver::conflict_proof() {
  EqProof* result = nullptr;
  const Conflict& c = confl;
  if (c.numeric && c.reason != nullptr) {
    const NodeIx n1 = find_ix(c.t1);
    const NodeIx n2 = find_ix(c.t2);
    EqProof* p1 = c.a != n1 ? explain_by_trans(c.a, n1) : nullptr;
    EqProof* p2 = c.b != n2 ? explain_by_trans(c.b, n2) : nullptr;
    if (proofs) {
      result = new EqNumericRel(c.t1, c.t2, c.reason, p1, p2);
    }
  } else if (c.numeric) {
    EqProof* p = explain_by_trans(find_ix(c.t1), find_ix(c.t2));
    if (proofs) result = new EqNumericNeq(c.t1, c.t2, p);
  } else if (c.reason == nullptr) {
    EqProof* first = explain_by_trans(c.a, false_ix());
    const Term_* r = reason_order.empty() ? nullptr : reason_order.front();
    if (r != nullptr && r->get_symbol() == mgr->get_not_symbol())
      r = r->get_child(0);
    release_proof(first);
    reasons.clear();
    reason_order.clear();
    proof_cache.clear();
    EqProof* p = explain_by_trans(c.a, true_ix());
    // `r` leads the conflict; the caller reads it from `confl_lead`.
    confl_lead = r;
    if (proofs) result = new EqNeq(r, p, mgr->get_true_term());
  } else {
    const NodeIx tr = root_of(true_ix());
    const Term_* r = c.reason;
    if (root_of(c.a) != tr && root_of(c.b) != tr) {
      EqProof* p = explain_by_trans(find_ix(r->get_child(0)),
                                    find_ix(r->get_child(1)));
      if (proofs) result = new EqNeq(r, p, nullptr);
    } else {
      EqProof* p = explain_by_trans(find_ix(r), true_ix());
      if (proofs) result = new EqNeq(r, p, mgr->get_true_term());
    }
  }
  return result;
}

EqProof* Solver::get_conflict(std::vector<const Term_*>& out, bool& needneg) {
  begin_request();
  confl_lead = nullptr;
  EqProof* p = conflict_proof();
  const Conflict& c = confl;
  if (c.numeric && c.reason != nullptr) {
    needneg = neq_needs_negation(c.reason);
    out.push_back(c.reason);
  } else if (c.numeric) {
    needneg = false;
  } else if (c.reason == nullptr) {
    needneg = true;
    out.push_back(confl_lead);
  } else {
    const NodeIx tr = root_of(true_ix());
    out.push_back(c.reason);
    needneg = (root_of(c.a) != tr && root_of(c.b) != tr)
                  ? neq_needs_negation(c.reason)
                  : true;
  }
  append_reasons(out);
  return p;
}

EqProof* Solver::get_congruence_reason(const Term_* t1, const Term_* t2,
                                       std::vector<const Term_*>& out) {
  begin_request();
  EqProof* p = explain_by_trans(find_ix(t1), find_ix(t2));
  append_reasons(out);
  return p;
}

EqProof* Solver::get_implied_reason(const Term_* atom, bool negated,
                                    std::vector<const Term_*>& out,
                                    bool& needneg) {
  out.clear();
  begin_request();
  const bool is_eq = mgr->is_equality(atom->get_symbol());
  if (!is_eq) {
    if (!negated) {
      EqProof* p = explain_by_trans(find_ix(atom), true_ix());
      needneg = false;
      append_reasons(out);
      return proofs ? new EqNeq(atom, p, mgr->get_true_term()) : nullptr;
    }
    const int saved = deduction_level;
    deduction_level = 0;
    const std::size_t s = undo.size();
    assert_eq_ix(find_ix(atom), true_ix(), atom);
    EqProof* p = get_conflict(out, needneg);
    backtrack_at(s);
    auto it = std::find(out.begin(), out.end(), atom);
    if (it != out.end()) {
      if (it == out.begin()) {
        *it = out.back();
        needneg = false;
      } else {
        std::iter_swap(it, out.end() - 1);
      }
      out.pop_back();
    }
    deduction_level = saved;
    return p;
  }
  const NodeIx a = find_ix(atom->get_child(0));
  const NodeIx b = find_ix(atom->get_child(1));
  if (!negated) {
    EqProof* p = explain_by_trans(a, b);
    needneg = false;
    append_reasons(out);
    return proofs ? new EqNeq(atom, p, nullptr) : nullptr;
  }
  needneg = true;
  const Term_* r = nullptr;
  NodeIx u = root_of(a);
  NodeIx w = root_of(b);
  const bool numeric = is_numeral_node(u) && is_numeral_node(w) && u != w;
  if (!numeric) {
    if (const std::uint32_t h = nd(root_of(a)).neq_head) {
      std::uint32_t q = h;
      do {
        if (root_of(rec(q).other) == root_of(b)) {
          r = rec(q).reason;
          break;
        }
        q = rec(q).next;
      } while (q != h);
    }
  }
  if (r != nullptr) {
    needneg = neq_needs_negation(r);
    const NodeIx x = find_ix(r->get_child(0));
    const NodeIx y = find_ix(r->get_child(1));
    if (root_of(x) == root_of(a)) {
      u = x;
      w = y;
    } else {
      u = y;
      w = x;
    }
  } else {
    needneg = false;
  }
  EqProof* pa = u != a ? explain_by_trans(u, a) : nullptr;
  EqProof* pb = w != b ? explain_by_trans(w, b) : nullptr;
  EqProof* result = nullptr;
  if (proofs) {
    auto* t = new EqTrans(term_of(u), term_of(w));
    t->steps.reserve(3);
    if (pa != nullptr) t->steps.push_back(pa);
    t->steps.push_back(make_hyp_proof(atom));
    if (pb != nullptr) t->steps.push_back(pb);
    result = r != nullptr ? static_cast<EqProof*>(new EqNeq(r, t, nullptr))
                          : new EqNumericNeq(term_of(u), term_of(w), t);
  }
  if (r != nullptr) out.push_back(r);
  append_reasons(out);
  return result;
}

EqProof* Solver::get_implied_reason(const Term_* atom, unsigned long position,
                                    bool negated,
                                    std::vector<const Term_*>& out,
                                    bool& needneg) {
  backtrack_at(position);
  EqProof* p = get_implied_reason(atom, negated, out, needneg);
  std::vector<std::uintptr_t> kept;
  kept.swap(kept_constraints);
  for (std::size_t i = kept.size(); i-- > 0;) {
    const std::uintptr_t w = kept[i];
    push_constraint(reinterpret_cast<const Term_*>(w & ~std::uintptr_t{1}),
                    (w & 1) != 0);
  }
  return p;
}

EqProof* Solver::get_proof(const std::vector<const Term_*>& literals) {
  push_checkpoint();
  for (const Term_* l : literals) {
    bool pol = true;
    const Term_* a = l;
    while (a->get_symbol() == mgr->get_not_symbol()) {
      a = a->get_child(0);
      pol = !pol;
    }
    tell_atom(a);
  }
  for (const Term_* l : literals) {
    bool pol = true;
    const Term_* a = l;
    while (a->get_symbol() == mgr->get_not_symbol()) {
      a = a->get_child(0);
      pol = !pol;
    }
    push_constraint(a, pol);
  }
  if (consistent) {
    std::cout << "ERROR in Solver::get_proof, unable to prove "
                 "inconsistency!\n"
                 "CONFLICT SET:\n";
    for (const Term_* l : literals) std::cout << l->to_shallow_str() << " ";
    std::cout << "\n";
    backtrack(1);
    throw error("unable to prove inconsistency");
  }
  begin_request();
  confl_lead = nullptr;
  EqProof* p = conflict_proof();
  backtrack(1);
  return p;
}

// ---------------------------------------------------------------------------
// Checkpoints and backtracking

void Solver::push_checkpoint() {
  push_cell(CHECKPOINT, 0, 0, 0);
  ++checkpoints;
  implied.clear();
  retell_loop();
}

void Solver::backtrack(unsigned long n) {
  for (unsigned long k = 0; k < n; ++k) {
    while (!undo.empty()) {
      const CellKind kind = undo.back().kind;
      undo_last(keep_told);
      if (kind == CHECKPOINT) break;
    }
    if (keep_told) pending_retell.push_back(2 * (checkpoints + 1) + 1);
  }
  implied.clear();
  consistent = true;
  pending.clear();
  retell_loop();
}

void Solver::backtrack_at(unsigned long position) {
  while (undo.size() > position) {
    const CellKind kind = undo.back().kind;
    undo_last(keep_told);
    if (kind == CHECKPOINT && keep_told)
      pending_retell.push_back(2 * (checkpoints + 1) + 1);
  }
  implied.clear();
  consistent = true;
  pending.clear();
  retell_loop();
}

void Solver::retell_loop() {
  while (!pending_retell.empty()) {
    const PendingTermInfo w = pending_retell.back();
    if ((w & 1) != 0) {
      const std::uint64_t level = w >> 1;
      if (level > checkpoints && checkpoints < keep_told_limit) break;
      pending_retell.pop_back();
      retell_settled = std::min(retell_settled, pending_retell.size());
      continue;
    }
    pending_retell.pop_back();
    retell_settled = std::min(retell_settled, pending_retell.size());
    if (w == 0) continue;
    tell_atom(reinterpret_cast<const Term_*>(w));
    ++stats.atoms_retold;
  }
}

void Solver::set_backtrack_keep_told_checkpoint_limit(unsigned long limit) {
  if (limit < keep_told_limit) {
    // The walk stops where no atom is left to forget, so that each pop of a
    // backtrack point looks at the entries added since the previous one.
    std::uint64_t level = 0;
    std::size_t first_live = pending_retell.size();
    for (std::size_t i = pending_retell.size(); i-- > retell_settled;) {
      PendingTermInfo& w = pending_retell[i];
      if ((w & 1) != 0) {
        level = w >> 1;
      } else if (w != 0) {
        if (level > limit)
          w = 0;
        else
          first_live = i;
      }
    }
    retell_settled = first_live;
  }
  keep_told_limit = limit;
}

void Solver::reset() {
  assert(keep_base_cells && "the base cells were not kept");
  while (!undo.empty()) backtrack_one(false);
  implied.clear();
  consistent = true;
  pending.clear();
  pending_retell.clear();
  retell_settled = 0;
  kept_constraints.clear();
}

void Solver::retract_atom(const Term_* t) {
  auto c = told_count.find(t);
  if (c == told_count.end() || c->second == 0) return;
  assert(keep_base_cells && "the base cells were not kept");
  retracting = true;
  while (!undo.empty()) {
    const undo_cell& cell = undo.back();
    const bool is_t = cell.kind == TOLD_ATOM && cell.d() == t;
    backtrack_one(false);
    if (is_t) break;
  }
  retracting = false;
}


void Solver::backtrack_one(bool keep) {
  const undo_cell cell = undo.back();
  undo.pop_back();
  switch (cell.kind) {
    case CHECKPOINT:
      --checkpoints;
      break;
    case SYMBOL_NODE: {
      const Term_* t = static_cast<const Term_*>(cell.d());
      const std::int64_t key =
          mgr->is_term_ite(t->get_symbol())
              ? -static_cast<std::int64_t>(t->get_id())
              : static_cast<std::int64_t>(t->get_symbol()->get_id());
      const NodeIx n = find_symbol_node(key);
      set_symbol_node(key, 0);
      free_node(n);
      break;
    }
    case CONS_NODE:
      undo_cons(cell.a, cell.b());
      break;
    case TOLD_ATOM: {
      const Term_* t = static_cast<const Term_*>(cell.d());
      auto it = told_count.find(t);
      if (--it->second == 0) told_count.erase(t);
      if (keep) pending_retell.push_back(reinterpret_cast<std::uintptr_t>(t));
      break;
    }
    case MERGE:
      undo_merge(cell.a, cell.b(), cell.c());
      break;
    case TOLD_EQ: {
      const TermPair key = ordered(term_of(cell.a), term_of(cell.b()));
      told_eqs.erase(key);
      if (proofs && retracting) {
        auto it = hyp_proofs.find(key);
        if (it != hyp_proofs.end()) {
          it->second->release();
          hyp_proofs.erase(key);
        }
      }
      break;
    }
    case DISEQ: {
      auto unlink = [this](NodeIx root, std::uint32_t r) {
        EqNode& n = nd(root);
        const std::uint32_t h = n.neq_head;
        if (rec(r).next == r) {
          n.neq_head = 0;
          return;
        }
        std::uint32_t p = h;
        while (rec(p).next != r) p = rec(p).next;
        rec(p).next = rec(r).next;
        if (h == r) n.neq_head = rec(r).next;
      };
      const std::uint32_t p = cell.c();
      unlink(cell.b(), 2 * p);
      unlink(cell.a, 2 * p + 1);
      rec(2 * p).next = free_neq;
      free_neq = p;
      break;
    }
    case PROOF_EDGE:
      undo_proof_edge(cell.a, cell.b());
      break;
    case CONSTRAINT:
      if (keep) kept_constraints.push_back(cell.w);
      break;
  }
}

void Solver::undo_cons(NodeIx l, NodeIx r) {
  const PairKey key{static_cast<std::uint32_t>(nd(l).id),
                    static_cast<std::uint32_t>(nd(r).id)};
  const NodeIx n = cons_table.find(key);
  if (n == true_node) true_node = 0;
  if (n == false_node) false_node = 0;
  auto unlink = [this](NodeIx root, NodeIx x, bool via) {
    EqNode& rt = nd(root);
    const NodeIx h = rt.use_head;
    if (use_link(x, via) == x) {
      rt.use_head = 0;
    } else {
      NodeIx p = h;
      while (use_link(p, via) != x) p = use_link(p, via);
      use_link(p, via) = use_link(x, via);
      if (h == x) rt.use_head = use_link(x, via);
    }
    --rt.use_count;
  };
  if (r != nil_ix) unlink(root_of(r), n, false);
  unlink(root_of(l), n, true);
  cons_table.erase(key);
  sig_table.erase(sig_of(n), n);
  if (is_term_node(n)) {
    node_by_term[term_id(term_of(n))] = 0;
    set_root_bit(n, false);
  }
  free_node(n);
}

void Solver::undo_merge(NodeIx to, NodeIx from, NodeIx t) {
  ++stats.merges_undone;
  EqNode& T = nd(to);
  EqNode& F = nd(from);
  T.use_count -= F.use_count;
  const bool via = left_class(to);
  if (F.use_head != 0) {
    if (T.use_head == F.use_head) {
      T.use_head = 0;
    } else {
      std::swap(use_link(T.use_head, via), use_link(F.use_head, via));
    }
  }
  const auto merged = static_cast<std::uint32_t>(T.sig_id);
  if (T.use_count < F.use_count) std::swap(T.sig_id, F.sig_id);
  T.size -= F.size;
  std::swap(T.next, F.next);
  NodeIx m = from;
  do {
    nd(m).root = from;
    m = nd(m).next;
  } while (m != from);
  set_root_bit(from, true);
  // One pass: the merged keys hold the merged number and go; the restored
  // ones hold t's (and a merge above the base left them in the table).
  const auto own = static_cast<std::uint32_t>(nd(t).sig_id);
  if (const NodeIx h = nd(t).use_head) {
    NodeIx u = h;
    do {
      EqNode& x = nd(u);
      const std::uint32_t other = other_sig(x, via);
      const NodeIx v = x.cg;
      if (v == u) sig_table.erase(sig_key(merged, other, via), u);
      if (!(v != u && root_of(nd(v).left) == root_of(x.left) &&
            root_of(nd(v).right) == root_of(x.right))) {
        sig_table.set(sig_key(own, other, via), u);
        x.cg = u;
      }
      u = use_link(u, via);
    } while (u != h);
  }
  if (!T.is_term()) return;
  if (T.neq_head != 0 && T.neq_head == F.neq_head) {
    T.neq_head = 0;
  } else if (F.neq_head != 0) {
    std::swap(rec(T.neq_head).next, rec(F.neq_head).next);
  }
}

// ---------------------------------------------------------------------------
// Proof nodes

EqConflict::EqConflict(Solver* s, const std::vector<const Term_*>& lits)
    : solver(s), literals(lits) {
  if (literals.size() > 1) std::swap(literals.front(), literals.back());
}

EqConflict::EqConflict(Solver* s, const Term_* t,
                       const std::vector<const Term_*>& lits)
    : solver(s), literals(lits) {
  literals.push_back(s->get_term_manager()->make_not(t));
}

EqProof* EqConflict::compute() { return solver->get_real_proof(this); }

const Term_* EqNeq::get_left() const {
  return rhs != nullptr ? reason : reason->get_child(0);
}

const Term_* EqNeq::get_right() const {
  return rhs != nullptr ? rhs : reason->get_child(1);
}

}  // namespace drvk::euf
