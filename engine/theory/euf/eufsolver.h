#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/terms/memorypool.h"
#include "engine/terms/term.h"
#include "engine/theory/euf/eufproof.h"
#include "engine/utils/exception.h"

namespace drvk {
class Term_;
class TermManager;
class Logger;
}  // namespace drvk

namespace drvk::euf {

struct NeqRecord;

// A node of the congruence graph. Terms are curried: f(a1, ..., an) is
// cons(sym(f), cons(a1, ... cons(an, nil))); the top node carries the term,
// the inner ones are argument lists.
struct EqNode {
  enum NodeKind : std::uint8_t { TERM = 0, SYMB = 1, CONS = 2 };

  std::int32_t sig_id;     // the class's number in signatures, while a root
  std::int32_t id;         // permanent number; 0 for nil
  std::uint32_t kind : 2;  // a NodeKind
  std::uint32_t : 1;
  std::uint32_t size : 29;  // class size, on roots
  EqNode* root;             // representative of the class
  EqNode* next;             // circular class list
  EqNode* cg;               // congruence partner (itself when it holds a sig)
  EqNode* use_head;         // on roots: one node of the use list, or null
  std::uint32_t use_count : 31;  // on roots: entries of the use list
  std::uint32_t mark : 1;        // scratch of the ancestor searches
  EqNode* left;                  // symbol or argument; null on symbol nodes
  EqNode* right;                 // argument list or nil; null on symbol nodes
  EqNode* left_use_next;         // link in the use list of left's class
  EqNode* right_use_next;        // link in the use list of right's class
  union {
    const Term_* term;        // TERM nodes; null on CONS nodes
    std::int64_t symbol_key;  // SYMB nodes
  };
  EqNode* proof_parent;  // proof-forest edge (TERM nodes)
  NeqRecord* neq_head;   // on roots: circular list of disequalities

  bool is_term() const { return kind == TERM; }
  std::string to_str() const;

  // The shared end of every argument list: id 0, its own root, never merged.
  static EqNode nil_node;
  static EqNode* nil() { return &nil_node; }
};

static_assert(sizeof(EqNode) == 112, "nodes are the bulk of a large graph");

std::ostream& operator<<(std::ostream& os, const EqNode& n);

// One disequality in a class's circular list.
struct NeqRecord {
  EqNode* other;  // root of the opposite side when asserted
  const Term_* reason;
  NeqRecord* next;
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
    EqNode* a;
    EqNode* b;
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
  struct undo_cell {
    CellKind kind;
    void* a;
    void* b;
    void* c;
    const void* d;
  };

  // The undo stack: a chain of blocks of 1622 cells (about 64 KiB each).
  // Cells never move, and a full stack grows by one block, never by copying.
  // Popped blocks stay linked for reuse until the stack is destroyed.
  class UndoStack {
   public:
    static constexpr std::size_t block_cells = 1622;

    UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;
    ~UndoStack();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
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
    // The i-th cell from the bottom; walks the blocks from the first.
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
    std::size_t index_ = 0;  // next free cell of the current block
  };

  // Classes iterate from the root along the class list.
  class class_iterator {
   public:
    class_iterator(EqNode* cur, EqNode* first) : cur_(cur), first_(first) {}
    const Term_* operator*() const { return cur_->term; }
    class_iterator& operator++() {
      cur_ = cur_->next;
      if (cur_ == first_) cur_ = first_ = nullptr;
      return *this;
    }
    bool operator==(const class_iterator& o) const {
      return cur_ == o.cur_ && first_ == o.first_;
    }

   private:
    EqNode* cur_;
    EqNode* first_;
  };

  explicit Solver(TermManager* mgr);
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;
  ~Solver();

  // --- nodes ---
  EqNode* node_of_term(const Term_* t, bool create);
  EqNode* find_node(const Term_* t) const {
    const std::uint64_t id = term_id(t);
    return id < node_by_term.size() ? node_by_term[id] : nullptr;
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
  const Term_* get_representative(const Term_* t) const;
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

  // The congruences used by the last request, ordered pairs of terms.
  std::vector<std::pair<const Term_*, const Term_*>> congr_pairs;
  bool congr_first = false;

 private:
  // Two node numbers in one word, so a table entry stays small.
  struct PairKey {
    std::uint32_t a, b;
    bool operator==(const PairKey&) const = default;
    std::size_t hash() const {
      return static_cast<std::size_t>((std::uint64_t{a} << 32) ^ b);
    }
  };
  using PairMap = hsh::HashMap<PairKey, EqNode*, Hasher<PairKey>>;
  struct TermPair {
    const Term_* a;
    const Term_* b;
    bool operator==(const TermPair&) const = default;
    std::size_t hash() const;
  };
  // Conflict record.
  struct Conflict {
    EqNode* a = nullptr;
    EqNode* b = nullptr;
    const Term_* reason = nullptr;
    bool numeric = false;
    EqNode* ra = nullptr;
    EqNode* rb = nullptr;
    const Term_* t1 = nullptr;
    const Term_* t2 = nullptr;
  };

  static std::uint64_t term_id(const Term_* t) { return t->get_id(); }
  TermPair ordered(const Term_* x, const Term_* y) const;
  bool is_numeral(const Term_* t) const;
  bool is_order_atom(const Term_* t) const;
  EqNode* new_node();
  void free_node(EqNode* n);
  EqNode* true_node_();
  EqNode* false_node_();
  bool unmergeable(EqNode* x, EqNode* y);
  void merge(EqNode* a, EqNode* b);
  void add_proof_edge(EqNode* u, EqNode* w);
  void try_deductions(EqNode* u, EqNode* w);
  void use_list_insert(EqNode* cls_root, EqNode* n, bool via_left);
  static EqNode*& use_link(EqNode* n, bool via_left) {
    return via_left ? n->left_use_next : n->right_use_next;
  }
  static bool left_class(const EqNode* root) {
    return root->kind != EqNode::CONS;
  }
  PairKey sig_of(const EqNode* n) const {
    return {static_cast<std::uint32_t>(n->left->root->sig_id),
            static_cast<std::uint32_t>(n->right->root->sig_id)};
  }
  void push_cell(CellKind k, void* a, void* b, void* c, const void* d) {
    undo.push_back({k, a, b, c, d});
  }
  void backtrack_one(bool keep);
  void undo_cons(EqNode* l, EqNode* r);
  void undo_merge(EqNode* to, EqNode* from, EqNode* t);
  void retell_loop();
  void begin_request();
  EqNode* nca(EqNode* a, EqNode* b);
  // Proof of term(a) = term(b) for two nodes of one class; the reasons go
  // to `reasons`. Iterative, so deep congruence chains need no stack.
  EqProof* explain(EqNode* a, EqNode* b, bool congr);
  EqProof* explain_by_trans(EqNode* a, EqNode* b) {
    return explain(a, b, false);
  }
  EqProof* explain_by_congr(EqNode* a, EqNode* b) {
    return explain(a, b, true);
  }
  EqHyp* get_hyp_proof(const Term_* x, const Term_* y);
  EqProof* conflict_proof();
  void append_reasons(std::vector<const Term_*>& out);
  void set_term_node(const Term_* t, EqNode* n);
  void set_root_bit(const EqNode* n, bool root);

  TermManager* mgr;
  Logger* logger = nullptr;
  bool owns_logger = false;
  EqPropagator* listener = nullptr;
  MemoryPool<sizeof(EqNode)> node_pool;
  MemoryPool<sizeof(NeqRecord)> neq_pool;
  std::uint32_t node_counter = 0;
  std::vector<pending_eq> pending;
  std::vector<EqNode*> node_by_term;
  // One bit per term identifier: set while the term's node is the root of
  // its class, so the representatives are listed without visiting nodes.
  std::vector<std::uint64_t> term_roots;
  PairMap sig_table;
  PairMap cons_table;
  hsh::HashMap<TermPair, EqHyp*, Hasher<TermPair>> hyp_proofs;
  hsh::HashMap<TermPair, const Term_*, Hasher<TermPair>> told_eqs;
  hsh::HashMap<std::int64_t, EqNode*> symbol_table;
  UndoStack undo;
  bool consistent = true;
  Conflict confl;
  const Term_* confl_lead = nullptr;  // first atom of a true/false conflict
  hsh::HashSet<const Term_*> reasons;
  std::vector<const Term_*> reason_order;  // `reasons` in insertion order
  hsh::HashMap<PairKey, EqProof*, Hasher<PairKey>> proof_cache;
  std::deque<Impl> implied;
  EqNode* true_node = nullptr;
  EqNode* false_node = nullptr;
  bool retracting = false;
  std::uint64_t checkpoints = 0;
  std::uint64_t keep_told_limit = 0;
  // One word: an atom pointer (null for a forgotten entry) or, with the
  // lowest bit set, a checkpoint marker 2 * level + 1.
  using PendingTermInfo = std::uintptr_t;
  std::vector<PendingTermInfo> pending_retell;
  std::vector<std::uintptr_t> kept_constraints;
  hsh::HashMap<const Term_*, std::uint32_t> told_count;
  Stats stats;
};

}  // namespace drvk::euf
