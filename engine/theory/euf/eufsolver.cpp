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
// Every change is one cell of the undo stack; checkpoints mark positions
// and backtracking undoes cells in reverse order. Atoms told above a
// checkpoint can be kept and told again after a backjump.

#include "engine/theory/euf/eufsolver.h"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <sstream>

#include "engine/terms/term.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/iesimplifier.h"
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

}  // namespace

EqNode EqNode::nil_node = make_nil();

namespace {

struct NilInit {
  NilInit() {
    EqNode::nil_node.root = &EqNode::nil_node;
    EqNode::nil_node.next = &EqNode::nil_node;
    EqNode::nil_node.cg = &EqNode::nil_node;
  }
} nil_init;

}  // namespace

std::string EqNode::to_str() const {
  std::ostringstream os;
  os << *this;
  return os.str();
}

std::ostream& operator<<(std::ostream& os, const EqNode& n) {
  if (&n == EqNode::nil()) return os;
  os << "(" << static_cast<const void*>(&n) << ")[" << n.sig_id << "]";
  switch (n.kind) {
    case EqNode::SYMB:
      os << "(SYMB: " << n.symbol_key << ")";
      break;
    case EqNode::TERM:
      os << "(TERM: " << n.term->to_shallow_str() << ")";
      break;
    case EqNode::CONS:
      os << "(CONS:" << *n.left << " " << *n.right << ")";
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

Solver::Solver(TermManager* mgr)
    : mgr(mgr),
      node_pool(1 << 20 >> 7, 1.0f, 0),
      neq_pool(1 << 20 >> 5, 1.0f, 0) {
  logger = new Logger();
  owns_logger = true;
  true_node = node_of_term(mgr->get_true_term(), true);
  false_node = node_of_term(mgr->get_false_term(), true);
}

// The undo cells own nothing that outlives the pools and tables, so the
// stack is dropped whole rather than undone cell by cell.
Solver::~Solver() {
  for (auto& e : hyp_proofs) e.second->release();
  hyp_proofs.clear();
  if (owns_logger) delete logger;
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

EqNode* Solver::new_node() {
  EqNode* n = static_cast<EqNode*>(node_pool.alloc());
  *n = EqNode{};
  n->id = static_cast<std::int32_t>(++node_counter);
  n->sig_id = n->id;
  n->size = 1;
  n->root = n->next = n->cg = n;
  ++stats.nodes_created;
  return n;
}

void Solver::free_node(EqNode* n) {
  node_pool.release(n);
  ++stats.nodes_deleted;
}

EqNode* Solver::true_node_() {
  if (true_node == nullptr)
    true_node = node_of_term(mgr->get_true_term(), true);
  return true_node;
}

EqNode* Solver::false_node_() {
  if (false_node == nullptr)
    false_node = node_of_term(mgr->get_false_term(), true);
  return false_node;
}

// ---------------------------------------------------------------------------
// Nodes

EqNode* Solver::get_symbol_node(const Term_* t, bool create) {
  const std::int64_t key =
      mgr->is_term_ite(t->get_symbol())
          ? -static_cast<std::int64_t>(t->get_id())
          : static_cast<std::int64_t>(t->get_symbol()->get_id());
  auto it = symbol_table.find(key);
  if (it != symbol_table.end()) return it->second;
  if (!create) return nullptr;
  EqNode* n = new_node();
  n->kind = EqNode::SYMB;
  n->symbol_key = key;
  symbol_table[key] = n;
  push_cell(SYMBOL_NODE, nullptr, nullptr, nullptr, t);
  return n;
}

void Solver::use_list_insert(EqNode* cls_root, EqNode* n, bool via_left) {
  if (cls_root->use_head == nullptr) {
    cls_root->use_head = n;
    use_link(n, via_left) = n;
  } else {
    EqNode* h = cls_root->use_head;
    use_link(n, via_left) = use_link(h, via_left);
    use_link(h, via_left) = n;
  }
  ++cls_root->use_count;
}

EqNode* Solver::cons(EqNode* l, EqNode* r, const Term_* t) {
  const PairKey key{static_cast<std::uint32_t>(l->id),
                    static_cast<std::uint32_t>(r->id)};
  // A node built from l and r is on the use lists of both classes: when
  // either list is empty there is none, and the lookup is saved.
  const bool may_exist = l->root->use_count != 0 &&
                         (r == EqNode::nil() || r->root->use_count != 0);
  if (may_exist) {
    auto it = cons_table.find(key);
    if (it != cons_table.end()) return it->second;
  }
  EqNode* n = new_node();
  n->kind = t != nullptr ? EqNode::TERM : EqNode::CONS;
  n->left = l;
  n->right = r;
  n->term = t;
  use_list_insert(l->root, n, true);
  if (r != EqNode::nil()) use_list_insert(r->root, n, false);
  cons_table.insert({key, n});
  push_cell(CONS_NODE, l, r, nullptr, nullptr);
  auto [s, added] = sig_table.insert({sig_of(n), n});
  if (!added && s->second == nullptr) {
    s->second = n;
  } else if (!added && s->second != n) {
    EqNode* holder = s->second;
    n->cg = holder;
    if (t != nullptr) set_term_node(t, n);
    assert_eq(n, holder, nullptr);
  }
  return n;
}

EqNode* Solver::node_of_term(const Term_* t, bool create) {
  if (EqNode* n = find_node(t)) return n;
  assert(create);
  (void)create;
  // Post-order over the missing subterms, without recursion.
  std::vector<const Term_*> todo{t};
  while (!todo.empty()) {
    const Term_* u = todo.back();
    if (find_node(u) != nullptr) {
      todo.pop_back();
      continue;
    }
    const bool opaque =
        u->get_arity() == 0 || mgr->is_term_ite(u->get_symbol());
    bool ready = true;
    if (!opaque) {
      for (std::size_t i = u->get_arity(); i-- > 0;) {
        if (find_node(u->get_child(i)) == nullptr) {
          todo.push_back(u->get_child(i));
          ready = false;
        }
      }
    }
    if (!ready) continue;
    todo.pop_back();
    EqNode* sym = get_symbol_node(u, true);
    EqNode* list = EqNode::nil();
    if (!opaque) {
      for (std::size_t i = u->get_arity(); i-- > 0;)
        list = cons(find_node(u->get_child(i)), list, nullptr);
    }
    set_term_node(u, cons(sym, list, u));
  }
  return find_node(t);
}

void Solver::set_term_node(const Term_* t, EqNode* n) {
  const std::size_t id = term_id(t);
  if (id >= node_by_term.size()) {
    node_by_term.resize(std::max<std::size_t>(id + 1, node_by_term.size() * 2),
                        nullptr);
  }
  node_by_term[id] = n;
  set_root_bit(n, n->root == n);
}

void Solver::set_root_bit(const EqNode* n, bool root) {
  if (!n->is_term()) return;
  const std::size_t id = term_id(n->term);
  if (id / 64 >= term_roots.size()) {
    if (!root) return;
    term_roots.resize(std::max<std::size_t>(id / 64 + 1, term_roots.size() * 2),
                      0);
  }
  const std::uint64_t bit = std::uint64_t{1} << (id % 64);
  if (root) {
    term_roots[id / 64] |= bit;
  } else {
    term_roots[id / 64] &= ~bit;
  }
}

// ---------------------------------------------------------------------------
// Asserting

void Solver::tell_atom(const Term_* t) {
  push_cell(TOLD_ATOM, nullptr, nullptr, nullptr, t);
  ++told_count[t];
  node_of_term(t, true);
}

bool Solver::push_constraint(const Term_* a, const Term_* b, bool polarity) {
  const Term_* e = make_interface_equality(mgr, a, b);
  EqNode* en = node_of_term(e, true);
  EqNode* na = find_node(a);
  EqNode* nb = find_node(b);
  if (polarity) {
    assert_eq(na, nb, e);
    return assert_eq(en, true_node_(), e);
  }
  assert_neq(na, nb, e);
  return assert_eq(en, false_node_(), e);
}

void Solver::push_constraint(const Term_* atom, bool polarity) {
  if (checkpoints == 0 && keep_told) {
    push_cell(CONSTRAINT, nullptr, nullptr, nullptr,
              reinterpret_cast<const void*>(
                  reinterpret_cast<std::uintptr_t>(atom) | (polarity ? 1 : 0)));
  }
  const std::size_t first_new = implied.size();
  EqNode* e = find_node(atom);
  const Symbol* s = atom->get_symbol();
  if (mgr->is_equality(s) || atom->get_type() != mgr->get_bool_type()) {
    EqNode* a = find_node(atom->get_child(0));
    EqNode* b = find_node(atom->get_child(1));
    if (polarity) {
      assert_eq(a, b, atom);
      assert_eq(e, true_node_(), atom);
    } else {
      assert_neq(a, b, atom);
      assert_eq(e, false_node_(), atom);
    }
  } else if (is_order_atom(atom)) {
    if (polarity) {
      assert_eq(e, true_node_(), atom);
    } else {
      assert_neq(find_node(atom->get_child(0)), find_node(atom->get_child(1)),
                 atom);
      assert_neq(e, true_node_(), atom);
      assert_eq(e, false_node_(), atom);
    }
  } else {
    if (polarity) {
      assert_eq(e, true_node_(), atom);
    } else {
      assert_neq(e, true_node_(), atom);
      assert_eq(e, false_node_(), atom);
    }
  }
  for (std::size_t i = first_new; i < implied.size(); ++i)
    implied[i].position = undo.size();
}

bool Solver::assert_eq(EqNode* x, EqNode* y, const Term_* reason) {
  ++stats.assert_eq_calls;
  if (!consistent) return false;
  if (reason != nullptr) {
    if (x->root == y->root) return true;
    const TermPair key = ordered(x->term, y->term);
    if (told_eqs.find(key) != told_eqs.end()) return true;
    push_cell(TOLD_EQ, x, y, nullptr, nullptr);
    told_eqs[key] = reason;
    if (proofs) {
      EqHyp*& h = hyp_proofs[key];
      if (h == nullptr || h->reason != reason) {
        if (h != nullptr) h->release();
        // The hypothesis states the pair it justifies: the sides of an
        // equality, or an atom and the true or false constant.
        h = mgr->is_equality(reason->get_symbol()) &&
                    ordered(reason->get_child(0), reason->get_child(1)) == key
                ? make_hyp_proof(reason)
                : new EqHyp(x->term, y->term, reason);
      }
    }
  }
  pending.push_back({x, y});
  bool first = reason != nullptr;
  while (!pending.empty()) {
    auto [u, w] = pending.back();
    pending.pop_back();
    if (u->root == w->root) {
      first = false;
      continue;
    }
    if (unmergeable(u, w)) consistent = false;
    if (u->is_term() && w->is_term()) {
      add_proof_edge(u, w);
      push_cell(PROOF_EDGE, u, w, nullptr, nullptr);
      if (consistent) {
        if (!first && listener != nullptr) {
          EqNode* fr = false_node_()->root;
          if (u != fr && w != fr)
            listener->propagate(u->term, w->term, undo.size() + 1);
        }
        if (reason != nullptr) try_deductions(u, w);
      }
    }
    merge(u->root, w->root);
    if (!consistent) {
      pending.clear();
      return false;
    }
    first = false;
  }
  return consistent;
}

void Solver::add_proof_edge(EqNode* u, EqNode* w) {
  if (u->proof_parent == nullptr) {
    u->proof_parent = w;
    return;
  }
  if (w->proof_parent == nullptr) {
    w->proof_parent = u;
    return;
  }
  EqNode* lower = u->root->size >= w->root->size ? w : u;
  EqNode* upper = lower == w ? u : w;
  // Reverse the parent chain of `lower` so that it roots its tree.
  EqNode* prev = nullptr;
  EqNode* cur = lower;
  while (cur != nullptr) {
    EqNode* nxt = cur->proof_parent;
    cur->proof_parent = prev;
    prev = cur;
    cur = nxt;
  }
  lower->proof_parent = upper;
}

void Solver::try_deductions(EqNode* u, EqNode* w) {
  if (deduction_level < 1) return;
  EqNode* tr = true_node_()->root;
  EqNode* other = nullptr;
  bool negated = false;
  if (u->root == tr) {
    other = w->root;
  } else if (w->root == tr) {
    other = u->root;
  } else if (deduction_level >= 2) {
    EqNode* fr = false_node_()->root;
    if (u->root == fr) {
      other = w->root;
      negated = true;
    } else if (w->root == fr) {
      other = u->root;
      negated = true;
    }
  }
  if (other == nullptr) return;
  EqNode* m = other;
  do {
    if (m->term != nullptr) implied.push_back({m->term, 0, negated});
    m = m->next;
  } while (m != other);
}

bool Solver::unmergeable(EqNode* x, EqNode* y) {
  EqNode* rx = x->root;
  EqNode* ry = y->root;
  if (rx == ry) return false;
  if (rx->is_term()) {
    if (is_numeral(rx->term) && is_numeral(ry->term)) {
      QNumber v1, v2;
      mgr->is_number(rx->term->get_symbol(), &v1);
      mgr->is_number(ry->term->get_symbol(), &v2);
      if (!(v1 == v2)) {
        confl = Conflict{x, y, nullptr, true, rx, ry, rx->term, ry->term};
        return true;
      }
    }
    EqNode* tr = true_node_()->root;
    EqNode* fnode = false_node_();
    EqNode* fr = fnode->root;
    if ((rx == tr && ry == fr) || (rx == fr && ry == tr)) {
      EqNode* u = rx == fr ? x : y;
      EqNode* w = u == x ? y : x;
      EqNode* a = nullptr;
      if (u == fnode) {
        a = w;
      } else {
        // Mark u's path to its proof root; the false node is on it or
        // joins it from above.
        EqNode* below = nullptr;
        EqNode* v = u;
        while (v != nullptr) {
          if (v == fnode) {
            a = below;
            break;
          }
          v->mark = true;
          below = v;
          v = v->proof_parent;
        }
        if (a == nullptr) a = fnode->proof_parent;
        for (EqNode* c = u; c != nullptr && c->mark; c = c->proof_parent)
          c->mark = false;
      }
      confl =
          Conflict{a, w, nullptr, false, nullptr, nullptr, nullptr, nullptr};
      return true;
    }
  }
  if (rx->neq_head != nullptr && ry->neq_head != nullptr) {
    NeqRecord* p = rx->neq_head;
    NeqRecord* q = ry->neq_head;
    do {
      if (p->other->root == ry) {
        confl = Conflict{x,       y,       p->reason, false,
                         nullptr, nullptr, nullptr,   nullptr};
        return true;
      }
      if (q->other->root == rx) {
        confl = Conflict{x,       y,       q->reason, false,
                         nullptr, nullptr, nullptr,   nullptr};
        return true;
      }
      p = p->next;
      q = q->next;
    } while (p != rx->neq_head && q != ry->neq_head);
  }
  return false;
}

void Solver::merge(EqNode* a, EqNode* b) {
  ++stats.merges;
  EqNode* to;
  EqNode* from;
  if (root_selector != nullptr) {
    (*root_selector)(a, b);
    to = a;
    from = b;
  } else {
    to = a->id < b->id ? a : b;
    from = to == a ? b : a;
    if (to->size < from->size) std::swap(to, from);
    if (from->is_term() && is_numeral(from->term) &&
        !(to->is_term() && is_numeral(to->term)))
      std::swap(to, from);
  }
  // Disequality lists.
  if (from->neq_head != nullptr) {
    if (to->neq_head == nullptr) {
      to->neq_head = from->neq_head;
    } else {
      std::swap(to->neq_head->next, from->neq_head->next);
    }
  }
  EqNode* t = to->use_count < from->use_count ? to : from;
  const bool via = left_class(to);
  if (EqNode* h = t->use_head) {
    EqNode* u = h;
    do {
      if (u->cg == u) sig_table.erase(sig_of(u));
      u = use_link(u, via);
    } while (u != h);
  }
  EqNode* m = from;
  do {
    m->root = to;
    m = m->next;
  } while (m != from);
  set_root_bit(from, false);
  std::swap(to->next, from->next);
  to->size += from->size;
  if (to->use_count < from->use_count) std::swap(to->sig_id, from->sig_id);
  if (EqNode* h = t->use_head) {
    EqNode* u = h;
    do {
      if (u->cg == u) {
        const PairKey sig = sig_of(u);
        auto s = sig_table.find(sig);
        if (s != sig_table.end() && s->second != nullptr && s->second != u) {
          u->cg = s->second;
          pending.push_back({u, s->second});
        } else {
          sig_table[sig] = u;
        }
      }
      u = use_link(u, via);
    } while (u != h);
  }
  if (from->use_head != nullptr) {
    if (to->use_head == nullptr) {
      to->use_head = from->use_head;
    } else {
      std::swap(use_link(to->use_head, via), use_link(from->use_head, via));
    }
  }
  to->use_count += from->use_count;
  push_cell(MERGE, to, from, t, nullptr);
}

bool Solver::assert_neq(EqNode* x, EqNode* y, const Term_* reason) {
  ++stats.assert_neq_calls;
  if (!consistent) return false;
  EqNode* rx = x->root;
  EqNode* ry = y->root;
  if (rx == ry) {
    consistent = false;
    confl = Conflict{x, y, reason, false, nullptr, nullptr, nullptr, nullptr};
    return false;
  }
  if (rx->is_term() && ry->is_term() && is_numeral(rx->term) &&
      is_numeral(ry->term) && reason != nullptr &&
      !mgr->is_equality(reason->get_symbol()) && is_order_atom(reason)) {
    QNumber vx, vy;
    mgr->is_number(rx->term->get_symbol(), &vx);
    mgr->is_number(ry->term->get_symbol(), &vy);
    consistent = vy < vx;
    if (!consistent)
      confl =
          Conflict{x, y, reason, true, nullptr, nullptr, rx->term, ry->term};
    return consistent;
  }
  auto join = [](EqNode* root, NeqRecord* r) {
    if (root->neq_head == nullptr) {
      root->neq_head = r;
      r->next = r;
    } else {
      r->next = root->neq_head->next;
      root->neq_head->next = r;
    }
  };
  auto* in_y = static_cast<NeqRecord*>(neq_pool.alloc());
  *in_y = NeqRecord{rx, reason, nullptr};
  join(ry, in_y);
  auto* in_x = static_cast<NeqRecord*>(neq_pool.alloc());
  *in_x = NeqRecord{ry, reason, nullptr};
  join(rx, in_x);
  push_cell(DISEQ, rx, ry, in_y, in_x);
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

const Term_* Solver::get_representative(const Term_* t) const {
  EqNode* n = find_node(t);
  return n == nullptr ? nullptr : n->root->term;
}

void Solver::get_congruence_class(const Term_* t,
                                  std::vector<const Term_*>& out) const {
  out.clear();
  EqNode* n = find_node(t);
  if (n == nullptr) return;
  EqNode* r = n->root;
  EqNode* m = r;
  do {
    out.push_back(m->term);
    m = m->next;
  } while (m != r);
}

Solver::class_iterator Solver::congruence_class_begin(const Term_* t) const {
  EqNode* n = find_node(t);
  if (n == nullptr) return {nullptr, nullptr};
  return {n->root, n->root};
}

Solver::class_iterator Solver::congruence_class_end(const Term_* t) const {
  (void)t;
  return {nullptr, nullptr};
}

void Solver::get_all_representatives(std::vector<const Term_*>* out) const {
  out->clear();
  for (std::size_t w = 0; w < term_roots.size(); ++w) {
    for (std::uint64_t bits = term_roots[w]; bits != 0; bits &= bits - 1) {
      const std::size_t id =
          w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
      assert(node_by_term[id] != nullptr &&
             node_by_term[id]->root == node_by_term[id]);
      out->push_back(node_by_term[id]->term);
    }
  }
}

bool Solver::unmergeable_terms(const Term_* a, const Term_* b) {
  EqNode* x = find_node(a);
  EqNode* y = find_node(b);
  if (x == nullptr || y == nullptr) return false;
  return unmergeable(x, y);
}

bool Solver::collect_disequalities(const Term_* a, const Term_* b,
                                   std::vector<const Term_*>& out) {
  if (confl.a == nullptr || confl.b == nullptr || confl.reason == nullptr)
    return false;
  EqNode* x = find_node(a);
  EqNode* y = find_node(b);
  if (x == nullptr || y == nullptr) return false;
  bool any = false;
  if (NeqRecord* h = x->root->neq_head) {
    NeqRecord* r = h;
    do {
      if (r->other->root == y->root) {
        out.push_back(r->reason);
        any = true;
      }
      r = r->next;
    } while (r != h);
  }
  return any;
}

bool Solver::get_node_symbol_id(const Term_* t, long* id) const {
  const std::int64_t key =
      mgr->is_term_ite(t->get_symbol())
          ? -static_cast<std::int64_t>(t->get_id())
          : static_cast<std::int64_t>(t->get_symbol()->get_id());
  auto it = symbol_table.find(key);
  if (it == symbol_table.end()) return false;
  *id = static_cast<long>(static_cast<std::int32_t>(it->second->symbol_key));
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
  for (std::size_t i = 0; i < undo.size(); ++i) {
    const undo_cell& c = undo.at(i);
    switch (c.kind) {
      case CHECKPOINT:
        std::cout << "CHECKPOINT: --- " << ++cp << "\n";
        break;
      case SYMBOL_NODE:
        std::cout << "SYMBOL["
                  << static_cast<const Term_*>(c.d)->to_shallow_str() << "]\n";
        break;
      case CONS_NODE:
        std::cout << "CONS: " << static_cast<EqNode*>(c.a)->id << " "
                  << static_cast<EqNode*>(c.b)->id << "\n";
        break;
      case TOLD_ATOM:
        std::cout << "TELL[" << static_cast<const Term_*>(c.d)->get_id() << "] "
                  << static_cast<const Term_*>(c.d)->to_str() << "\n";
        break;
      case MERGE:
        std::cout << "MERGE: " << static_cast<EqNode*>(c.a)->id << " "
                  << static_cast<EqNode*>(c.b)->id << "\n";
        break;
      case TOLD_EQ:
        std::cout << "EQ: " << static_cast<EqNode*>(c.a)->id << " "
                  << static_cast<EqNode*>(c.b)->id << "\n";
        break;
      case DISEQ:
        std::cout << "NEQ: " << static_cast<EqNode*>(c.a)->id << " "
                  << static_cast<EqNode*>(c.b)->id << "\n";
        break;
      case PROOF_EDGE:
        std::cout << "PROOF: " << static_cast<EqNode*>(c.a)->id << " "
                  << static_cast<EqNode*>(c.b)->id << "\n";
        break;
      case CONSTRAINT:
        std::cout << "CONSTR[" << (reinterpret_cast<std::uintptr_t>(c.d) & 1)
                  << "]\n";
        break;
    }
  }
  std::cout << "CONGRUENCE CLASSES:\n";
  for (EqNode* n : node_by_term) {
    if (n == nullptr || n->root != n) continue;
    std::vector<std::uint64_t> ids;
    EqNode* m = n;
    do {
      ids.push_back(m->term->get_id());
      m = m->next;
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

EqNode* Solver::nca(EqNode* a, EqNode* b) {
  if (a == b) return a;
  EqNode* u = a;
  while (u != b && u->proof_parent != nullptr) {
    u->mark = true;
    u = u->proof_parent;
  }
  EqNode* c;
  if (u == b) {
    c = b;
  } else {
    EqNode* v = b;
    while (!v->mark && v->proof_parent != nullptr) v = v->proof_parent;
    c = v;
  }
  for (EqNode* w = a; w != nullptr && w->mark; w = w->proof_parent)
    w->mark = false;
  return c;
}

namespace {

// One pending explanation: a transitivity walk over proof-forest edges or a
// congruence over argument pairs. Items are handled in order; an item that
// needs a sub-explanation suspends the frame until that one is done.
struct ExplainFrame {
  struct Item {
    EqNode* x;
    EqNode* y;
    bool congr_sub;  // explain by congruence (else by transitivity)
  };
  ExplainFrame(EqNode* a, EqNode* b, bool congr) : a(a), b(b), congr(congr) {}
  EqNode* a;
  EqNode* b;
  bool congr;
  bool started = false;
  EqNode* c = nullptr;
  std::size_t n_a = 0;  // items on a's side (transitivity)
  std::vector<Item> items;
  std::vector<EqProof*> results;
  std::size_t i = 0;
};

}  // namespace

EqProof* Solver::explain(EqNode* a0, EqNode* b0, bool congr0) {
  auto key_of = [](EqNode* x, EqNode* y) {
    return x->id <= y->id ? PairKey{static_cast<std::uint32_t>(x->id),
                                    static_cast<std::uint32_t>(y->id)}
                          : PairKey{static_cast<std::uint32_t>(y->id),
                                    static_cast<std::uint32_t>(x->id)};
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
          TermPair p = ordered(f.a->term, f.b->term);
          congr_pairs.emplace_back(p.a, p.b);
          congr_first = reasons.empty();
        }
        EqNode* la = f.a->right;
        EqNode* lb = f.b->right;
        while (la != EqNode::nil() && lb != EqNode::nil()) {
          f.items.push_back({la->left, lb->left, false});
          la = la->right;
          lb = lb->right;
        }
      } else {
        f.c = nca(f.a, f.b);
        for (EqNode* u = f.a; u != f.c; u = u->proof_parent)
          f.items.push_back({u, u->proof_parent, true});
        f.n_a = f.items.size();
        for (EqNode* u = f.b; u != f.c; u = u->proof_parent)
          f.items.push_back({u, u->proof_parent, true});
        if (f.items.size() - f.n_a == 1) {
          ExplainFrame::Item& it = f.items.back();
          if (get_hyp(it.x->term, it.y->term) == nullptr) {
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
      if (const Term_* r = get_hyp(it.x->term, it.y->term)) {
        // An edge at the false node stands for an atom asserted false.
        if (false_node != nullptr && (it.x == false_node || it.y == false_node))
          r = mgr->make_not(r);
        if (reasons.insert(r).second) reason_order.push_back(r);
        f.results.push_back(get_hyp_proof(it.x->term, it.y->term));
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
        auto* cp = new EqCongr(g.a->term, g.b->term);
        cp->args = std::move(g.results);
        result = cp;
      } else {
        EqProof* side_a = nullptr;
        EqProof* side_b = nullptr;
        if (g.n_a == 1) {
          side_a = g.results[0];
        } else if (g.n_a > 1) {
          auto* t = new EqTrans(g.a->term, g.c->term);
          for (std::size_t k = 0; k < g.n_a; ++k)
            t->steps.push_back(g.results[k]);
          side_a = t;
        }
        const std::size_t n_b = g.results.size() - g.n_a;
        if (n_b == 1) {
          side_b = g.results[g.n_a];
        } else if (n_b > 1) {
          auto* t = new EqTrans(g.c->term, g.b->term);
          for (std::size_t k = g.n_a; k < g.results.size(); ++k)
            t->steps.push_front(g.results[k]);
          side_b = t;
        }
        if ((side_a == nullptr) != (side_b == nullptr)) {
          result = side_a != nullptr ? side_a : side_b;
        } else {
          auto* t = new EqTrans(g.a->term, g.b->term);
          if (side_a != nullptr) t->steps.push_back(side_a);
          if (side_b != nullptr) t->steps.push_back(side_b);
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
    EqNode* n1 = find_node(c.t1);
    EqNode* n2 = find_node(c.t2);
    EqProof* p1 = c.a != n1 ? explain_by_trans(c.a, n1) : nullptr;
    EqProof* p2 = c.b != n2 ? explain_by_trans(c.b, n2) : nullptr;
    if (proofs) {
      result = new EqNumericRel(c.t1, c.t2, c.reason, p1, p2);
    }
  } else if (c.numeric) {
    EqProof* p = explain_by_trans(find_node(c.t1), find_node(c.t2));
    if (proofs) result = new EqNumericNeq(c.t1, c.t2, p);
  } else if (c.reason == nullptr) {
    EqProof* first = explain_by_trans(c.a, false_node_());
    const Term_* r = reason_order.empty() ? nullptr : reason_order.front();
    if (r != nullptr && r->get_symbol() == mgr->get_not_symbol())
      r = r->get_child(0);
    release_proof(first);
    reasons.clear();
    reason_order.clear();
    proof_cache.clear();
    EqProof* p = explain_by_trans(c.a, true_node_());
    // `r` leads the conflict; the caller reads it from `confl_lead`.
    confl_lead = r;
    if (proofs) result = new EqNeq(r, p, mgr->get_true_term());
  } else {
    EqNode* tr = true_node_()->root;
    const Term_* r = c.reason;
    if (c.a->root != tr && c.b->root != tr) {
      EqProof* p = explain_by_trans(find_node(r->get_child(0)),
                                    find_node(r->get_child(1)));
      if (proofs) result = new EqNeq(r, p, nullptr);
    } else {
      EqProof* p = explain_by_trans(find_node(r), true_node_());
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
    EqNode* tr = true_node_()->root;
    out.push_back(c.reason);
    needneg = (c.a->root != tr && c.b->root != tr)
                  ? neq_needs_negation(c.reason)
                  : true;
  }
  append_reasons(out);
  return p;
}

EqProof* Solver::get_congruence_reason(const Term_* t1, const Term_* t2,
                                       std::vector<const Term_*>& out) {
  begin_request();
  EqProof* p = explain_by_trans(find_node(t1), find_node(t2));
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
      EqProof* p = explain_by_trans(find_node(atom), true_node_());
      needneg = false;
      append_reasons(out);
      return proofs ? new EqNeq(atom, p, mgr->get_true_term()) : nullptr;
    }
    const int saved = deduction_level;
    deduction_level = 0;
    const std::size_t s = undo.size();
    assert_eq(find_node(atom), true_node_(), atom);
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
  EqNode* a = find_node(atom->get_child(0));
  EqNode* b = find_node(atom->get_child(1));
  if (!negated) {
    EqProof* p = explain_by_trans(a, b);
    needneg = false;
    append_reasons(out);
    return proofs ? new EqNeq(atom, p, nullptr) : nullptr;
  }
  needneg = true;
  const Term_* r = nullptr;
  EqNode* u = a->root;
  EqNode* w = b->root;
  const bool numeric = u->is_term() && w->is_term() && is_numeral(u->term) &&
                       is_numeral(w->term) && u != w;
  if (!numeric) {
    if (NeqRecord* h = a->root->neq_head) {
      NeqRecord* rec = h;
      do {
        if (rec->other->root == b->root) {
          r = rec->reason;
          break;
        }
        rec = rec->next;
      } while (rec != h);
    }
  }
  if (r != nullptr) {
    needneg = neq_needs_negation(r);
    EqNode* x = find_node(r->get_child(0));
    EqNode* y = find_node(r->get_child(1));
    if (x->root == a->root) {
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
    auto* t = new EqTrans(u->term, w->term);
    if (pa != nullptr) t->steps.push_back(pa);
    t->steps.push_back(make_hyp_proof(atom));
    if (pb != nullptr) t->steps.push_back(pb);
    result = r != nullptr ? static_cast<EqProof*>(new EqNeq(r, t, nullptr))
                          : new EqNumericNeq(u->term, w->term, t);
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
  push_cell(CHECKPOINT, nullptr, nullptr, nullptr, nullptr);
  ++checkpoints;
  implied.clear();
  retell_loop();
}

void Solver::backtrack(unsigned long n) {
  for (unsigned long k = 0; k < n; ++k) {
    while (!undo.empty()) {
      const CellKind kind = undo.back().kind;
      backtrack_one(keep_told);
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
    backtrack_one(keep_told);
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
      continue;
    }
    pending_retell.pop_back();
    if (w == 0) continue;
    tell_atom(reinterpret_cast<const Term_*>(w));
    ++stats.atoms_retold;
  }
}

void Solver::set_backtrack_keep_told_checkpoint_limit(unsigned long limit) {
  if (limit < keep_told_limit) {
    std::uint64_t level = 0;
    for (std::size_t i = pending_retell.size(); i-- > 0;) {
      PendingTermInfo& w = pending_retell[i];
      if ((w & 1) != 0) {
        level = w >> 1;
      } else if (w != 0 && level > limit) {
        w = 0;
      }
    }
  }
  keep_told_limit = limit;
}

void Solver::reset() {
  while (!undo.empty()) backtrack_one(false);
  implied.clear();
  consistent = true;
  pending.clear();
  pending_retell.clear();
  kept_constraints.clear();
}

void Solver::retract_atom(const Term_* t) {
  auto c = told_count.find(t);
  if (c == told_count.end() || c->second == 0) return;
  retracting = true;
  while (!undo.empty()) {
    const undo_cell& cell = undo.back();
    const bool is_t = cell.kind == TOLD_ATOM && cell.d == t;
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
      const Term_* t = static_cast<const Term_*>(cell.d);
      const std::int64_t key =
          mgr->is_term_ite(t->get_symbol())
              ? -static_cast<std::int64_t>(t->get_id())
              : static_cast<std::int64_t>(t->get_symbol()->get_id());
      auto it = symbol_table.find(key);
      EqNode* n = it->second;
      symbol_table.erase(key);
      free_node(n);
      break;
    }
    case CONS_NODE:
      undo_cons(static_cast<EqNode*>(cell.a), static_cast<EqNode*>(cell.b));
      break;
    case TOLD_ATOM: {
      const Term_* t = static_cast<const Term_*>(cell.d);
      auto it = told_count.find(t);
      if (--it->second == 0) told_count.erase(t);
      if (keep) pending_retell.push_back(reinterpret_cast<std::uintptr_t>(t));
      break;
    }
    case MERGE:
      undo_merge(static_cast<EqNode*>(cell.a), static_cast<EqNode*>(cell.b),
                 static_cast<EqNode*>(cell.c));
      break;
    case TOLD_EQ: {
      const TermPair key = ordered(static_cast<EqNode*>(cell.a)->term,
                                   static_cast<EqNode*>(cell.b)->term);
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
      auto unlink = [](EqNode* root, NeqRecord* r) {
        NeqRecord* h = root->neq_head;
        if (r->next == r) {
          root->neq_head = nullptr;
          return;
        }
        NeqRecord* p = h;
        while (p->next != r) p = p->next;
        p->next = r->next;
        if (h == r) root->neq_head = r->next;
      };
      auto* ra = static_cast<EqNode*>(cell.a);
      auto* rb = static_cast<EqNode*>(cell.b);
      auto* in_b = static_cast<NeqRecord*>(cell.c);
      auto* in_a = static_cast<NeqRecord*>(const_cast<void*>(cell.d));
      unlink(rb, in_b);
      unlink(ra, in_a);
      neq_pool.release(in_b);
      neq_pool.release(in_a);
      break;
    }
    case PROOF_EDGE: {
      auto* u = static_cast<EqNode*>(cell.a);
      auto* w = static_cast<EqNode*>(cell.b);
      if (u->proof_parent == w) {
        u->proof_parent = nullptr;
      } else if (w->proof_parent == u) {
        w->proof_parent = nullptr;
      }
      break;
    }
    case CONSTRAINT:
      if (keep)
        kept_constraints.push_back(reinterpret_cast<std::uintptr_t>(cell.d));
      break;
  }
}

void Solver::undo_cons(EqNode* l, EqNode* r) {
  const PairKey key{static_cast<std::uint32_t>(l->id),
                    static_cast<std::uint32_t>(r->id)};
  auto it = cons_table.find(key);
  EqNode* n = it->second;
  if (n == true_node) true_node = nullptr;
  if (n == false_node) false_node = nullptr;
  auto unlink = [](EqNode* root, EqNode* x, bool via) {
    EqNode* h = root->use_head;
    if (use_link(x, via) == x) {
      root->use_head = nullptr;
    } else {
      EqNode* p = h;
      while (use_link(p, via) != x) p = use_link(p, via);
      use_link(p, via) = use_link(x, via);
      if (h == x) root->use_head = use_link(x, via);
    }
    --root->use_count;
  };
  if (r != EqNode::nil()) unlink(r->root, n, false);
  unlink(l->root, n, true);
  cons_table.erase(key);
  const PairKey sig = sig_of(n);
  auto s = sig_table.find(sig);
  if (s != sig_table.end() && s->second == n) sig_table.erase(sig);
  if (n->term != nullptr) {
    node_by_term[term_id(n->term)] = nullptr;
    set_root_bit(n, false);
  }
  free_node(n);
}

void Solver::undo_merge(EqNode* to, EqNode* from, EqNode* t) {
  ++stats.merges_undone;
  to->use_count -= from->use_count;
  const bool via = left_class(to);
  if (from->use_head != nullptr) {
    if (to->use_head == from->use_head) {
      to->use_head = nullptr;
    } else {
      std::swap(use_link(to->use_head, via), use_link(from->use_head, via));
    }
  }
  if (EqNode* h = t->use_head) {
    EqNode* u = h;
    do {
      if (u->cg == u) {
        const PairKey sig = sig_of(u);
        auto s = sig_table.find(sig);
        if (s != sig_table.end() && s->second == u) sig_table.erase(sig);
      }
      u = use_link(u, via);
    } while (u != h);
  }
  if (to->use_count < from->use_count) std::swap(to->sig_id, from->sig_id);
  to->size -= from->size;
  std::swap(to->next, from->next);
  EqNode* m = from;
  do {
    m->root = from;
    m = m->next;
  } while (m != from);
  set_root_bit(from, true);
  if (EqNode* h = t->use_head) {
    EqNode* u = h;
    do {
      EqNode* v = u->cg;
      if (!(v != u && v->left->root == u->left->root &&
            v->right->root == u->right->root)) {
        sig_table[sig_of(u)] = u;
        u->cg = u;
      }
      u = use_link(u, via);
    } while (u != h);
  }
  if (to->neq_head != nullptr && to->neq_head == from->neq_head) {
    to->neq_head = nullptr;
  } else if (from->neq_head != nullptr) {
    std::swap(to->neq_head->next, from->neq_head->next);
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
