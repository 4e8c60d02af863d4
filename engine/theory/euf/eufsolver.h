#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"
#include "engine/theory/euf/eufproof.h"
#include "engine/utils/exception.h"

namespace drvk {
class Term_;
class TermManager;
class Logger;
}  // namespace drvk

namespace drvk::euf {

// Nodes, disequality records and the links between them are numbers of the
// engine's own arenas (32 bits), not pointers, so the tables and undo cells
// that name nodes stay small. Number 0 is "none".
using NodeIx = std::uint32_t;

// A node of the congruence graph. Terms are curried: f(a1, ..., an) is
// cons(sym(f), cons(a1, ... cons(an, nil))); the top node carries the term,
// the inner ones are argument lists. An argument-list node has only the
// first 48 bytes: the proof edge, the disequalities and the term belong to
// term nodes (and the key to symbol nodes), which have all 64. A node moves
// when the engine's arena grows: a pointer to one holds until the engine
// makes its next node.
struct EqNode {
  enum NodeKind : std::uint8_t { TERM = 0, SYMB = 1, CONS = 2 };

  std::int32_t sig_id;     // the class's number in signatures, while a root
  std::int32_t id;         // permanent number; 0 for nil
  std::uint32_t kind : 2;  // a NodeKind
  std::uint32_t numeral : 1;  // a term node of a number
  std::uint32_t size : 29;  // class size, on roots
  NodeIx root;              // representative of the class
  NodeIx next;              // circular class list
  NodeIx cg;                // congruence partner (itself when it holds a sig)
  NodeIx use_head;          // on roots: one node of the use list, or none
  std::uint32_t use_count : 31;  // on roots: entries of the use list
  std::uint32_t mark : 1;        // scratch of the ancestor searches
  NodeIx left;                   // symbol or argument; none on symbol nodes
  NodeIx right;                  // argument list or nil; none on symbol nodes
  NodeIx left_use_next;          // link in the use list of left's class
  NodeIx right_use_next;         // link in the use list of right's class
  // --- TERM and SYMB nodes only ---
  NodeIx proof_parent;     // proof-forest edge (TERM nodes)
  std::uint32_t neq_head;  // on roots: a disequality record, or none
  union {
    const Term_* term;        // TERM nodes
    std::int64_t symbol_key;  // SYMB nodes
  };

  static constexpr std::size_t cons_bytes = 48;

  bool is_term() const { return kind == TERM; }
  // The node alone; its links print as node numbers.
  std::string to_str() const;

  // The prototype of every engine's nil node, the shared end of every
  // argument list: id 0, its own root, never merged.
  static EqNode nil_node;
  static EqNode* nil() { return &nil_node; }
};

static_assert(sizeof(EqNode) == 64, "nodes are the bulk of a large graph");
static_assert(offsetof(EqNode, proof_parent) == EqNode::cons_bytes,
              "argument-list nodes end before the proof edge");

std::ostream& operator<<(std::ostream& os, const EqNode& n);

// One disequality in a class's circular list. Both records of one
// disequality are allocated together, as numbers 2p and 2p + 1.
struct NeqRecord {
  NodeIx other;  // root of the opposite side when asserted
  std::uint32_t next;
  const Term_* reason;
};

// Receives every equality between term nodes derived by congruence.
class EqPropagator {
 public:
  virtual ~EqPropagator() = default;
  virtual void propagate(const Term_* a, const Term_* b,
                         unsigned long position) = 0;
};

// Decides which of two roots survives a merge: on return `a` is the
// survivor.
class EqRootSelector {
 public:
  virtual ~EqRootSelector() = default;
  // Both are roots.
  virtual void operator()(EqNode*& a, EqNode*& b) = 0;
};

// Congruence closure over equalities, disequalities and Boolean atoms, with
// an undo stack of checkpoints, explanations and proofs.
class Solver {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  struct pending_eq {
    NodeIx a;
    NodeIx b;
  };
  struct Impl {
    const Term_* atom;
    std::uint64_t position;
    bool negated;
  };
  struct Stats {
    std::uint64_t nodes_created = 0;
    std::uint64_t nodes_deleted = 0;
    std::uint64_t assert_eq_calls = 0;
    std::uint64_t assert_neq_calls = 0;
    std::uint64_t merges = 0;
    std::uint64_t merges_undone = 0;
    std::uint64_t atoms_retold = 0;
  };
  enum CellKind : std::uint8_t {
    CHECKPOINT = 0,
    SYMBOL_NODE = 1,
    CONS_NODE = 2,
    TOLD_ATOM = 3,
    MERGE = 4,
    TOLD_EQ = 5,
    DISEQ = 6,
    PROOF_EDGE = 7,
    CONSTRAINT = 8,
  };
  // Operands by kind: node or record numbers in a, b and c, or a term (or
  // an atom with its polarity in the lowest bit) in d, which shares the
  // word of b and c.
  struct undo_cell {
    CellKind kind;
    NodeIx a;
    std::uint64_t w;

    static undo_cell nodes(CellKind k, NodeIx a, NodeIx b, NodeIx c) {
      return {k, a, std::uint64_t{b} | std::uint64_t{c} << 32};
    }
    static undo_cell word(CellKind k, const void* d) {
      return {k, 0, reinterpret_cast<std::uintptr_t>(d)};
    }
    NodeIx b() const { return static_cast<NodeIx>(w); }
    NodeIx c() const { return static_cast<NodeIx>(w >> 32); }
    const void* d() const { return reinterpret_cast<const void*>(w); }
  };
  static_assert(sizeof(undo_cell) == 16, "one cell per change");

  // The undo stack: a chain of blocks of 1622 cells.
  // Cells never move, and a full stack grows by one block, never by copying.
  // Popped blocks stay linked for reuse until the stack is destroyed.
  // A cell that can never be undone may be counted without being kept
  // (see `keep_base_cells`).
  class UndoStack {
   public:
    static constexpr std::size_t block_cells = 1622;

    UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;
    ~UndoStack();

    // Cells pushed and not popped, the dropped ones included.
    std::size_t size() const { return size_; }
    std::size_t kept() const { return size_ - dropped_; }
    bool empty() const { return kept() == 0; }
    // Counts a cell that is never undone without keeping it.
    void count_dropped() {
      ++size_;
      ++dropped_;
    }
    void push_back(const undo_cell& c) {
      if (index_ == block_cells) next_block();
      current_->cells[index_++] = c;
      ++size_;
    }
    // Requires a non-empty stack.
    const undo_cell& back() const { return current_->cells[index_ - 1]; }
    void pop_back() {
      --size_;
      if (--index_ == 0 && current_->prev != nullptr) {
        current_ = current_->prev;
        index_ = block_cells;
      }
    }
    // The i-th kept cell from the bottom; walks the blocks from the first.
    const undo_cell& at(std::size_t i) const;

   private:
    struct Block {
      Block* next;
      Block* prev;
      undo_cell cells[block_cells];
    };
    void next_block();

    Block* first_;
    Block* current_;
    std::size_t size_ = 0;
    std::size_t dropped_ = 0;  // cells counted, not kept
    std::size_t index_ = 0;  // next free cell of the current block
  };

  // Classes iterate from the root along the class list.
  class class_iterator {
   public:
    class_iterator(const Solver* s, NodeIx cur, NodeIx first)
        : s_(s), cur_(cur), first_(first) {}
    const Term_* operator*() const { return s_->nd(cur_).term; }
    class_iterator& operator++() {
      cur_ = s_->nd(cur_).next;
      if (cur_ == first_) cur_ = first_ = 0;
      return *this;
    }
    bool operator==(const class_iterator& o) const {
      return cur_ == o.cur_ && first_ == o.first_;
    }

   private:
    const Solver* s_;
    NodeIx cur_;
    NodeIx first_;
  };

  explicit Solver(TermManager* mgr);
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;
  ~Solver();

  // --- nodes ---
  // Room for about `nodes` more nodes, so that making them grows no table:
  // for a user that knows how much it will tell.
  void reserve(std::size_t nodes) { pair_keys.reserve(nodes); }
  EqNode* node_of_term(const Term_* t, bool create);
  EqNode* find_node(const Term_* t) const {
    const NodeIx n = find_ix(t);
    return n == 0 ? nullptr : &nd(n);
  }
  EqNode* get_symbol_node(const Term_* t, bool create);
  EqNode* cons(EqNode* l, EqNode* r, const Term_* t);

  // --- asserting ---
  void tell_atom(const Term_* t);
  void push_constraint(const Term_* atom, bool polarity);
  bool push_constraint(const Term_* a, const Term_* b, bool polarity);
  bool assert_eq(EqNode* x, EqNode* y, const Term_* reason);
  bool assert_neq(EqNode* x, EqNode* y, const Term_* reason);
  bool check() const { return consistent; }

  // --- deductions ---
  bool get_next_implied(const Term_** atom, bool* negated,
                        unsigned long* position);

  // --- queries ---
  const Term_* get_representative(const Term_* t) const {
    const NodeIx n = find_ix(t);
    return n == 0 ? nullptr : nd(nd(n).root).term;
  }
  void get_congruence_class(const Term_* t,
                            std::vector<const Term_*>& out) const;
  class_iterator congruence_class_begin(const Term_* t) const;
  class_iterator congruence_class_end(const Term_* t) const;
  void get_all_representatives(std::vector<const Term_*>* out) const;
  bool unmergeable_terms(const Term_* a, const Term_* b);
  bool collect_disequalities(const Term_* a, const Term_* b,
                             std::vector<const Term_*>& out);
  bool get_node_symbol_id(const Term_* t, long* id) const;
  bool equivalent_symbol_nodes(const Term_* a, const Term_* b) const;
  void set_eq_propagator(EqPropagator* p) { listener = p; }
  EqPropagator* get_eq_propagator() const { return listener; }
  void set_logger(Logger* l);
  Logger& log(int level);
  void debug_dump() const;

  // --- explanations and proofs ---
  // After check() answered false: atoms of which the first, negated when
  // `needneg`, and the others as they are, are inconsistent.
  EqProof* get_conflict(std::vector<const Term_*>& out, bool& needneg);
  EqProof* get_congruence_reason(const Term_* t1, const Term_* t2,
                                 std::vector<const Term_*>& out);
  EqProof* get_implied_reason(const Term_* atom, bool negated,
                              std::vector<const Term_*>& out, bool& needneg);
  // Undoes the engine to `position` first; ask for the newest first.
  EqProof* get_implied_reason(const Term_* atom, unsigned long position,
                              bool negated, std::vector<const Term_*>& out,
                              bool& needneg);
  // Re-derives the proof of an inconsistent set of literals; raises an
  // error when the set is consistent.
  EqProof* get_proof(const std::vector<const Term_*>& literals);
  EqProof* get_real_proof(EqConflict* c) { return get_proof(c->literals); }
  EqHyp* make_hyp_proof(const Term_* reason);
  bool neq_needs_negation(const Term_* atom) const;
  const Term_* get_hyp(const Term_* x, const Term_* y) const;

  // --- checkpoints and backtracking ---
  void push_checkpoint();
  void backtrack(unsigned long n);
  void backtrack_at(unsigned long position);
  void set_backtrack_keep_told_checkpoint_limit(unsigned long limit);
  void reset();
  void retract_atom(const Term_* t);
  std::uint64_t get_checkpoint_count() const { return checkpoints; }
  std::size_t undo_size() const { return undo.size(); }

  TermManager* get_term_manager() const { return mgr; }
  const Stats& get_stats() const { return stats; }

  // Settings that users set right after construction.
  int deduction_level = 2;
  bool proofs = false;
  bool keep_told = false;
  bool dyn_ack_enabled = false;
  EqRootSelector* root_selector = nullptr;
  // Off: the cells of changes made while no checkpoint is open are counted
  // but not kept, for a user that never resets, retracts or backtracks
  // below its first checkpoint (they could never be undone).
  bool keep_base_cells = true;

  // The congruences used by the last request, ordered pairs of terms.
  std::vector<std::pair<const Term_*, const Term_*>> congr_pairs;
  bool congr_first = false;

  // The node of number `n` (not 0), and the number of a node of this
  // engine. Every node of the engine is a slot of its arena.
  EqNode& nd(NodeIx n) const {
    return *reinterpret_cast<EqNode*>(node_arena + n);
  }
  NodeIx ix(const EqNode* n) const {
    const auto* g = reinterpret_cast<const Granule*>(n);
    assert(g >= node_arena && g < node_arena + node_top &&
           "not a node of this engine");
    return static_cast<NodeIx>(g - node_arena);
  }

 private:
  // Two node numbers in one word, so a table entry stays small.
  struct PairKey {
    std::uint32_t a, b;
    bool operator==(const PairKey&) const = default;
    std::size_t hash() const {
      return static_cast<std::size_t>((std::uint64_t{a} << 32) ^ b);
    }
  };
  // Pair keys to node numbers in two columns, the signature table's and
  // the cons table's, which share their keys while the children of a node
  // are the roots of their classes (most nodes of a large graph): open
  // addressing with linear probing over a power-of-two array of 16-byte
  // slots; node 0 marks an empty column, a slot with both empty is free.
  // Nothing iterates the tables.
  class PairTable {
   public:
    PairTable() = default;
    PairTable(const PairTable&) = delete;
    PairTable& operator=(const PairTable&) = delete;
    ~PairTable();

    // The node of `k` in column `c`, or 0.
    NodeIx find(PairKey k, unsigned c) const {
      if (size_ == 0) return 0;
      for (std::size_t i = home(k);; i = (i + 1) & mask_) {
        const Slot& s = slots_[i];
        if (s.free()) return 0;
        if (s.a == k.a && s.b == k.b) return s.v[c];
      }
    }
    // The node of `k` in column `c` when there is one; otherwise enters
    // `v` there and gives 0.
    NodeIx find_or_insert(PairKey k, unsigned c, NodeIx v);
    // Enters or overwrites the entry of `k` in column `c`.
    void set(PairKey k, unsigned c, NodeIx v) {
      if (find_or_insert(k, c, v) != 0) slots_[found_].v[c] = v;
    }
    // Empties column `c` of `k` when it holds `v` (any node when `v` is 0).
    void erase(PairKey k, unsigned c, NodeIx v);
    // Room for `n` more keys without growing.
    void reserve(std::size_t n);
    struct Slot {
      std::uint32_t a, b;
      NodeIx v[2];
      bool free() const { return (v[0] | v[1]) == 0; }
    };
    // The slot of `k`, or the free slot that `k` would take, with room
    // made for one more slot first; valid until the next change.
    Slot& probe(PairKey k) {
      if (size_ >= grow_at_) grow();
      for (std::size_t i = home(k);; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (s.free() || (s.a == k.a && s.b == k.b)) return s;
      }
    }
    // Makes a slot that `probe` gave for `k` hold `k`.
    void occupy(Slot& s, PairKey k) {
      if (!s.free()) return;
      s = {k.a, k.b, {0, 0}};
      ++size_;
    }
    // Beyond the caches (4 MiB and more): probes miss, so loads ahead pay.
    bool large() const { return mask_ + 1 >= std::size_t{1} << 18; }
    // Starts loading the home slot of `k`, to be written soon. Inlined
    // early: a call that only prefetches would pass for one without effect
    // and be dropped.
    [[gnu::always_inline]] void prefetch(PairKey k) const {
      if (slots_ != nullptr) __builtin_prefetch(&slots_[home(k)], 1);
    }

   private:
    std::size_t home(PairKey k) const {
      const std::uint64_t x = (std::uint64_t{k.a} << 32 | k.b) *
                              std::uint64_t{0x9E3779B97F4A7C15};
      return static_cast<std::size_t>(x >> shift_);
    }
    void grow() { resize(slots_ == nullptr ? 64 : 2 * (mask_ + 1)); }
    // To `n` slots, a power of two above the present number.
    void resize(std::size_t n);

    Slot* slots_ = nullptr;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t size_ = 0;   // slots in use
    std::size_t grow_at_ = 0;  // the size that grows the table, 70 % full
    std::size_t found_ = 0;  // slot of the last call of find_or_insert
  };
  // One column of the shared table, used as a map of its own.
  class PairColumn {
   public:
    PairColumn(PairTable& t, unsigned c) : t_(t), c_(c) {}
    NodeIx find(PairKey k) const { return t_.find(k, c_); }
    NodeIx find_or_insert(PairKey k, NodeIx v) {
      return t_.find_or_insert(k, c_, v);
    }
    void set(PairKey k, NodeIx v) { t_.set(k, c_, v); }
    void erase(PairKey k, NodeIx v = 0) { t_.erase(k, c_, v); }
    bool large() const { return t_.large(); }
    [[gnu::always_inline]] void prefetch(PairKey k) const { t_.prefetch(k); }

   private:
    PairTable& t_;
    unsigned c_;
  };
  struct TermPair {
    const Term_* a;
    const Term_* b;
    bool operator==(const TermPair&) const = default;
    std::size_t hash() const;
  };
  // Conflict record.
  struct Conflict {
    NodeIx a = 0;
    NodeIx b = 0;
    const Term_* reason = nullptr;
    bool numeric = false;
    NodeIx ra = 0;
    NodeIx rb = 0;
    const Term_* t1 = nullptr;
    const Term_* t2 = nullptr;
  };

  // Nodes are numbered in 16-byte granules of the arena: an argument-list
  // node takes 3, a term or symbol node 4.
  struct Granule {
    std::uint64_t w[2];
  };
  static constexpr NodeIx nil_ix = 4;  // granules 0 to 3 are "none"

  static std::uint64_t term_id(const Term_* t) { return t->get_id(); }
  NodeIx find_ix(const Term_* t) const {
    const std::uint64_t id = term_id(t);
    return id < node_by_term.size() ? node_by_term[id] : 0;
  }
  NodeIx root_of(NodeIx n) const { return nd(n).root; }
  const Term_* term_of(NodeIx n) const { return nd(n).term; }
  bool is_term_node(NodeIx n) const { return nd(n).is_term(); }
  bool is_numeral_node(NodeIx n) const { return nd(n).numeral; }
  NeqRecord& rec(std::uint32_t r) { return neq_records[r]; }
  const NeqRecord& rec(std::uint32_t r) const { return neq_records[r]; }
  TermPair ordered(const Term_* x, const Term_* y) const;
  bool is_numeral(const Term_* t) const;
  bool is_order_atom(const Term_* t) const;
  // A node of `kind` with its children, its own class; a term or symbol
  // node's term or key is the caller's to set.
  NodeIx new_node(EqNode::NodeKind kind, NodeIx left, NodeIx right);
  void free_node(NodeIx n);
  std::uint32_t new_neq_pair();
  // The nodes of true and false, remade when backtracking deleted them.
  NodeIx true_ix() { return true_node != 0 ? true_node : remake_true_node(); }
  NodeIx false_ix() {
    return false_node != 0 ? false_node : remake_false_node();
  }
  NodeIx remake_true_node();
  NodeIx remake_false_node();
  NodeIx node_ix_of_term(const Term_* t);
  NodeIx symbol_ix(const Term_* t, bool create);
  // With `ite`: whether t is a term-level if-then-else.
  NodeIx symbol_ix(const Term_* t, bool ite, bool create) {
    const std::int64_t key =
        ite ? -static_cast<std::int64_t>(t->get_id())
            : static_cast<std::int64_t>(t->get_symbol()->get_id());
    if (const NodeIx n = find_symbol_node(key)) return n;
    return create ? new_symbol_node(t, key) : 0;
  }
  NodeIx new_symbol_node(const Term_* t, std::int64_t key);
  NodeIx cons_ix(NodeIx l, NodeIx r, const Term_* t);
  bool assert_eq_ix(NodeIx x, NodeIx y, const Term_* reason);
  bool assert_neq_ix(NodeIx x, NodeIx y, const Term_* reason);
  bool unmergeable(NodeIx x, NodeIx y);
  void merge(NodeIx a, NodeIx b);
  void add_proof_edge(NodeIx u, NodeIx w);
  void try_deductions(NodeIx u, NodeIx w);
  void use_list_insert(NodeIx cls_root, NodeIx n, bool via_left) {
    EqNode& r = nd(cls_root);
    if (r.use_head == 0) {
      r.use_head = n;
      use_link(n, via_left) = n;
    } else {
      const NodeIx h = r.use_head;
      use_link(n, via_left) = use_link(h, via_left);
      use_link(h, via_left) = n;
    }
    ++r.use_count;
  }
  NodeIx& use_link(NodeIx n, bool via_left) const {
    EqNode& x = nd(n);
    return via_left ? x.left_use_next : x.right_use_next;
  }
  bool left_class(NodeIx root) const { return nd(root).kind != EqNode::CONS; }
  PairKey sig_of(NodeIx n) const {
    const EqNode& x = nd(n);
    return {static_cast<std::uint32_t>(nd(nd(x.left).root).sig_id),
            static_cast<std::uint32_t>(nd(nd(x.right).root).sig_id)};
  }
  // For a node on the use list of a class on side `via` (left when true):
  // the number of its child's class on the other side, and its signature
  // with `own` on that side.
  std::uint32_t other_sig(const EqNode& x, bool via) const {
    return static_cast<std::uint32_t>(nd(nd(via ? x.right : x.left).root).sig_id);
  }
  static PairKey sig_key(std::uint32_t own, std::uint32_t other, bool via) {
    return via ? PairKey{own, other} : PairKey{other, own};
  }
  void push_cell(CellKind k, NodeIx a, NodeIx b, NodeIx c) {
    if (kept_cell(k))
      undo.push_back(undo_cell::nodes(k, a, b, c));
    else
      undo.count_dropped();
  }
  void push_cell(CellKind k, const void* d) {
    if (kept_cell(k))
      undo.push_back(undo_cell::word(k, d));
    else
      undo.count_dropped();
  }
  bool kept_cell(CellKind k) const {
    return keep_base_cells || checkpoints != 0 || k == CHECKPOINT;
  }
  void backtrack_one(bool keep);
  // backtrack_one, with merges and proof edges (most cells) undone without
  // the dispatch.
  void undo_last(bool keep) {
    const undo_cell& c = undo.back();
    if (c.kind == MERGE) {
      const NodeIx to = c.a, from = c.b(), t = c.c();
      undo.pop_back();
      undo_merge(to, from, t);
    } else if (c.kind == PROOF_EDGE) {
      const NodeIx u = c.a, w = c.b();
      undo.pop_back();
      undo_proof_edge(u, w);
    } else {
      backtrack_one(keep);
    }
  }
  void undo_proof_edge(NodeIx u, NodeIx w) {
    if (nd(u).proof_parent == w) {
      nd(u).proof_parent = 0;
    } else if (nd(w).proof_parent == u) {
      nd(w).proof_parent = 0;
    }
  }
  void undo_cons(NodeIx l, NodeIx r);
  void undo_merge(NodeIx to, NodeIx from, NodeIx t);
  void retell_loop();
  void begin_request();
  NodeIx nca(NodeIx a, NodeIx b);
  // Proof of term(a) = term(b) for two nodes of one class; the reasons go
  // to `reasons`. Iterative, so deep congruence chains need no stack.
  EqProof* explain(NodeIx a, NodeIx b, bool congr);
  EqProof* explain_by_trans(NodeIx a, NodeIx b) {
    return explain(a, b, false);
  }
  EqProof* explain_by_congr(NodeIx a, NodeIx b) {
    return explain(a, b, true);
  }
  EqHyp* get_hyp_proof(const Term_* x, const Term_* y);
  EqProof* conflict_proof();
  void append_reasons(std::vector<const Term_*>& out);
  void set_term_node(const Term_* t, NodeIx n);
  void set_root_bit(NodeIx n, bool root) {
    const EqNode& x = nd(n);
    if (!x.is_term()) return;
    const std::size_t id = term_id(x.term);
    if (id / 64 >= term_roots.size()) {
      if (!root) return;
      grow_term_roots(id);
    }
    const std::uint64_t bit = std::uint64_t{1} << (id % 64);
    std::uint64_t& w = term_roots[id / 64];
    w = root ? w | bit : w & ~bit;
  }
  void grow_term_roots(std::size_t id);

  TermManager* mgr;
  Logger* logger = nullptr;
  bool owns_logger = false;
  EqPropagator* listener = nullptr;
  // The node arena: one array of granules, so that a node is found by one
  // addition; freed nodes go on a last-in first-out list of their size
  // (linked through `root`) and are reused before the arena grows. A small
  // arena is allocated and copied when it grows; a large one is a mapping
  // of its own, offered huge pages, whose pages move to the larger mapping
  // without a copy.
  void grow_arena();
  Granule* node_arena = nullptr;
  std::size_t arena_granules = 0;  // granules allocated
  bool arena_mapped = false;
  NodeIx node_top = 0;  // granules handed out so far
  NodeIx free_full = 0;
  NodeIx free_cons = 0;
  // Disequality records in pairs; a freed pair is linked through the
  // `next` of its first record. Pair 0 is never used.
  std::vector<NeqRecord> neq_records;
  std::uint32_t free_neq = 0;
  std::uint32_t node_counter = 0;
  std::vector<pending_eq> pending;
  std::vector<NodeIx> node_by_term;
  // One bit per term identifier: set while the term's node is the root of
  // its class, so the representatives are listed without visiting nodes.
  std::vector<std::uint64_t> term_roots;
  PairTable pair_keys;
  PairColumn sig_table{pair_keys, 0};
  PairColumn cons_table{pair_keys, 1};
  hsh::HashMap<TermPair, EqHyp*, Hasher<TermPair>> hyp_proofs;
  hsh::HashMap<TermPair, const Term_*, Hasher<TermPair>> told_eqs;
  // The symbol node of each key (see symbol_ix): by symbol id for a head
  // that is no term if-then-else, in `ite_symbols` otherwise; 0 for none.
  std::vector<NodeIx> head_symbols;
  hsh::HashMap<std::int64_t, NodeIx> ite_symbols;
  NodeIx find_symbol_node(std::int64_t key) const {
    if (key >= 0) {
      const auto k = static_cast<std::uint64_t>(key);
      return k < head_symbols.size() ? head_symbols[k] : 0;
    }
    auto it = ite_symbols.find(key);
    return it == ite_symbols.end() ? 0 : it->second;
  }
  // Enters `n` as the node of `key`; 0 takes the entry out.
  void set_symbol_node(std::int64_t key, NodeIx n);
  UndoStack undo;
  bool consistent = true;
  Conflict confl;
  const Term_* confl_lead = nullptr;  // first atom of a true/false conflict
  hsh::HashSet<const Term_*> reasons;
  std::vector<const Term_*> reason_order;  // `reasons` in insertion order
  hsh::HashMap<PairKey, EqProof*, Hasher<PairKey>> proof_cache;
  std::deque<Impl> implied;
  NodeIx true_node = 0;
  NodeIx false_node = 0;
  bool retracting = false;
  std::uint64_t checkpoints = 0;
  std::uint64_t keep_told_limit = 0;
  // One word: an atom pointer (null for a forgotten entry) or, with the
  // lowest bit set, a checkpoint marker 2 * level + 1.
  using PendingTermInfo = std::uintptr_t;
  std::vector<PendingTermInfo> pending_retell;
  // pending_retell[0 .. retell_settled) holds markers and forgotten entries
  // only: lowering the limit has nothing left to forget there.
  std::size_t retell_settled = 0;
  std::vector<std::uintptr_t> kept_constraints;
  hsh::HashMap<const Term_*, std::uint32_t> told_count;
  Stats stats;
};

// The probes of the merges and their undoing, inline.

inline NodeIx Solver::PairTable::find_or_insert(PairKey k, unsigned c, NodeIx v) {
  if (size_ >= grow_at_) grow();
  std::size_t i = home(k);
  for (;; i = (i + 1) & mask_) {
    Slot& s = slots_[i];
    if (s.free()) break;
    if (s.a == k.a && s.b == k.b) {
      found_ = i;
      if (s.v[c] != 0) return s.v[c];
      s.v[c] = v;
      return 0;
    }
  }
  slots_[i] = {k.a, k.b, {0, 0}};
  slots_[i].v[c] = v;
  ++size_;
  return 0;
}

inline void Solver::PairTable::erase(PairKey k, unsigned c, NodeIx v) {
  if (size_ == 0) return;
  std::size_t i = home(k);
  for (;; i = (i + 1) & mask_) {
    const Slot& s = slots_[i];
    if (s.free()) return;
    if (s.a == k.a && s.b == k.b) break;
  }
  if (slots_[i].v[c] == 0 || (v != 0 && slots_[i].v[c] != v)) return;
  slots_[i].v[c] = 0;
  if (!slots_[i].free()) return;
  // Backward shift: move later entries of the run into the hole when their
  // home lies at or before it, so that no probe meets a false end.
  std::size_t hole = i;
  for (std::size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
    const Slot& s = slots_[j];
    if (s.free()) break;
    const std::size_t h = home({s.a, s.b});
    if (((j - h) & mask_) >= ((j - hole) & mask_)) {
      slots_[hole] = s;
      hole = j;
    }
  }
  slots_[hole].v[0] = slots_[hole].v[1] = 0;
  --size_;
}

}  // namespace drvk::euf
