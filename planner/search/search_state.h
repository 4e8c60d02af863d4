#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "planner/model/expression_simplifier.h"
#include "planner/model/node.h"

namespace vesko {

namespace model {
class ExpressionFactory;
class TypeBase;
}  // namespace model

// The map from each ground fluent reference to its value slot in the
// states of one search.
using Interpretation = std::unordered_map<Node*, std::size_t>;

// One world state of a search: a value node per ground fluent slot (null
// while unset), the cost g of the path that reached it and one f value per
// heuristic slot. States compare and hash on their values alone.
//
// The slots are kept in chunks of kChunk that copies share: a copy takes
// the chunks, and a state that writes to a shared chunk gets its own copy of
// it first. A successor thus holds apart only the chunks its step changed,
// and the same chunk in two states means the same values there.
class SearchState {
 public:
  static constexpr std::size_t kChunkBits = 9;
  static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;
  // One chunk of slots, its values laid out after it: kChunk of them, or
  // the rest of the slots in a state's last chunk. With them the number of
  // holds on it, the number of its slots unset and, once asked for, the
  // fold of its values' ids. Like the rest of the module, chunks serve one
  // call at a time: the count is a plain one.
  struct Chunk {
    unsigned refs;
    unsigned count;
    unsigned unset;
    bool hashed;
    std::uint64_t hash;
    Node** values() { return reinterpret_cast<Node**>(this + 1); }
  };
  static_assert(sizeof(Chunk) % alignof(Node*) == 0);
  // A hold on a chunk; the chunk goes when its last hold does.
  class ChunkRef {
   public:
    ChunkRef() = default;
    ChunkRef(const ChunkRef& other) noexcept : chunk_(other.chunk_) {
      if (chunk_ != nullptr) ++chunk_->refs;
    }
    ChunkRef(ChunkRef&& other) noexcept : chunk_(other.chunk_) {
      other.chunk_ = nullptr;
    }
    ChunkRef& operator=(ChunkRef other) noexcept {
      std::swap(chunk_, other.chunk_);
      return *this;
    }
    ~ChunkRef() {
      if (chunk_ != nullptr && --chunk_->refs == 0) release(chunk_);
    }
    Node* const* values() const { return chunk_->values(); }
    std::size_t count() const { return chunk_->count; }
    std::size_t unset() const { return chunk_->unset; }
    // The ids of the chunk's value nodes (0 when unset) folded in order.
    std::uint64_t hash() const;
    // The same chunk, not merely equal values.
    bool same(const ChunkRef& other) const { return chunk_ == other.chunk_; }

   private:
    friend class SearchState;
    explicit ChunkRef(Chunk* chunk) : chunk_(chunk) { ++chunk_->refs; }
    // A new chunk of `count` slots, unset, or a copy of `from`.
    static ChunkRef make(std::size_t count, const Chunk* from) {
      if (from == nullptr) return make_holding(count, nullptr);
      return make_holding(count, const_cast<Chunk*>(from)->values(),
                          from->unset);
    }
    // A new chunk of `count` slots holding `values`, or unset; `unset`
    // counts the null values when known.
    static ChunkRef make_holding(std::size_t count, Node* const* values,
                                 std::size_t unset = kUncounted);
    static constexpr std::size_t kUncounted = ~std::size_t{0};
    static void release(Chunk* chunk);
    Chunk* chunk_ = nullptr;
  };

  SearchState(std::size_t slots, std::size_t f_slots);
  SearchState(const SearchState& other)
      : size_(other.size_), first_(other.first_), rest_(other.rest_),
        hash_known_(other.hash_known_), hash_(other.hash_), g_(other.g_),
        f_{other.f_[0], other.f_[1]}, f_rest_(other.f_rest_) {}
  SearchState& operator=(const SearchState& other) {
    if (this == &other) return *this;
    size_ = other.size_;
    first_ = other.first_;
    rest_ = other.rest_;
    hash_known_ = other.hash_known_;
    hash_ = other.hash_;
    g_ = other.g_;
    f_[0] = other.f_[0];
    f_[1] = other.f_[1];
    f_rest_ = other.f_rest_;
    flat_.clear();
    flat_known_ = false;
    return *this;
  }

  // No bounds test.
  Node* value(std::size_t i) const {
    return i < kChunk ? first_.values()[i]
                      : rest_[(i >> kChunkBits) - 1].values()[i & (kChunk - 1)];
  }
  std::size_t size() const { return size_; }
  // The slots as one vector, laid out on the first call and kept up to
  // date by later writes; the searches read the chunks instead.
  const std::vector<Node*>& assignments() const;
  std::size_t chunks() const { return size_ == 0 ? 0 : 1 + rest_.size(); }
  // Chunk k holds the slots from k * kChunk on.
  const ChunkRef& chunk(std::size_t k) const {
    return k == 0 ? first_ : rest_[k - 1];
  }
  // Calls visit(slot, value) for each slot whose value differs from that in
  // `before`, a state of the same size, passing over the chunks the two
  // share (those hold the same values); false as soon as a call is.
  template <class Visit>
  bool each_changed_slot(const SearchState& before, Visit&& visit) const {
    for (std::size_t k = 0; k < chunks(); ++k) {
      const ChunkRef& now = chunk(k);
      const ChunkRef& was = before.chunk(k);
      if (now.same(was)) continue;
      Node* const* a = now.values();
      Node* const* b = was.values();
      for (std::size_t i = 0; i < now.count(); ++i)
        if (a[i] != b[i] && !visit(k * kChunk + i, a[i])) return false;
    }
    return true;
  }

  double f(std::size_t i) const {
    return i < kInlineF ? f_[i] : f_rest_[i - kInlineF];
  }
  void set_f(double v, std::size_t i) { override_f(v, i); }
  // For states reached through a read-only reference.
  void override_f(double v, std::size_t i) const {
    (i < kInlineF ? f_[i] : f_rest_[i - kInlineF]) = v;
  }
  double g() const { return g_; }
  void set_g(double g) { g_ = g; }

  // Folds the ids of the slots' value nodes (0 when unset) in slot order;
  // kept until a write, as the open and closed sets ask for it more than
  // once.
  std::uint64_t hash() const;
  // Same slot count and the same node in every slot; g and f ignored.
  bool operator==(const SearchState& other) const;

  // The lookups through an interpretation raise InternalError "Found an
  // unexpected fluent: " for a fluent without a slot; `value` raises "Found
  // an uninitialized fluent: " for an unset slot and `set_value` "Found a
  // double-initialization of fluent: " for a set one. A failed call leaves
  // the state unchanged.
  Node* value(const Interpretation& interpretation, Node* fluent) const;
  void set_value(const Interpretation& interpretation, Node* fluent,
                 Node* value);
  void override_value(const Interpretation& interpretation, Node* fluent,
                      Node* value);
  // Writes slot `i` directly; the caller knows the slot.
  void override_slot(std::size_t i, Node* value) { write(i, value); }
  // Frees the values, leaving no slot, and takes those of `from` back: a
  // search may keep an idle state's values in a smaller form meanwhile.
  void drop_values();
  void restore_values(const SearchState& from);
  // Gives the state `slots` slots holding `values`, in chunks of its own.
  void assign_values(Node* const* values, std::size_t slots);

  // The conjunction of fluent = value over the interpretation's entries,
  // then n = n; every listed slot must be set.
  Node* as_expression(const Interpretation& interpretation,
                      model::ExpressionFactory& factory, int n) const;

 private:
  void write(std::size_t i, Node* value);
  // Slot i with its bounds tested as a vector's `at` does.
  std::size_t checked(std::size_t i) const;
  ChunkRef& chunk_at(std::size_t k) { return k == 0 ? first_ : rest_[k - 1]; }

  // The first chunk and the first f values sit in the state itself: most
  // states have one chunk and one or two f slots, and a look-up in the
  // open and closed sets then reads the state and its chunk alone.
  static constexpr std::size_t kInlineF = 2;
  std::size_t size_ = 0;
  ChunkRef first_;
  std::vector<ChunkRef> rest_;
  mutable std::vector<Node*> flat_;
  mutable bool flat_known_ = false, hash_known_ = false;
  mutable std::uint64_t hash_ = 0;
  double g_ = 0.0;
  mutable double f_[kInlineF] = {0.0, 0.0};
  mutable std::vector<double> f_rest_;
};

// The running seeds of one state's hash before every kStep-th slot. The
// seed before a slot reads only the slots before it, so a state holding
// that state's values but in a few slots hashes on from the seed before
// the first of them.
class HashPrefix {
 public:
  static constexpr std::size_t kStep = 16;
  static_assert(SearchState::kChunk % kStep == 0);
  // Takes `s`, which must stay unchanged while this reads its seeds.
  void take(const SearchState& s);
  // What t.hash() gives for a state `t` that holds the values of the state
  // taken but in the slots `changed` lists.
  std::uint64_t hash(const SearchState& t,
                     const std::vector<unsigned long>& changed);
  // The same for the state taken with `values[k]` in slot `changed[k]`,
  // written in order.
  std::uint64_t hash(const std::vector<unsigned long>& changed,
                     const std::vector<Node*>& values);

 private:
  // The seed before block `block` of the state taken; the seeds are
  // folded as far as a hash needs them.
  std::uint64_t seed_before(std::size_t block);

  const SearchState* from_ = nullptr;
  // The seeds before the first blocks.
  std::vector<std::uint64_t> seeds_;
  // For hashes of written values: the slots of the state taken, laid out
  // once one asks, and whether they are all set.
  std::vector<Node*> slots_;
  bool laid_out_ = false;
  bool all_set_ = false;
};

// Hash and equality of state pointers by the states' values, for the open
// and closed sets of the searches.
struct StatePtrHash {
  std::size_t operator()(const SearchState* s) const { return s->hash(); }
};
struct StatePtrEqual {
  bool operator()(const SearchState* a, const SearchState* b) const {
    return *a == *b;
  }
};

// Whether `value` lies within the bounds of a numeric `type` (inclusive, an
// absent bound untested); true for every other type.
bool check_domain(model::ExpressionFactory& factory, Node* value,
                  const std::shared_ptr<model::TypeBase>& type);

// Folds an expression to its value in one search state: every fluent
// reference is replaced by the state's value of its ground reference and
// every constant reference by its table's value, and the simplifier folds
// the rest. An argument outside its parameter's bounds raises
// OutOfBoundsValue. The memo stays valid for the state as it was when a
// node was first evaluated.
class ExpressionEvaluator : public model::ExpressionSimplifier {
 public:
  ExpressionEvaluator(Environment& env, const Interpretation& interpretation,
                      const SearchState& state)
      : ExpressionSimplifier(env),
        interpretation_(interpretation),
        state_(state) {}

  Node* walk_unresolved_symbol(Node* e) const override;
  Node* walk_fluent_reference(Node* e) const override;
  Node* walk_constant_reference(Node* e) const override;
  Node* walk_parameter_reference(Node* e) const override;

 private:
  const Interpretation& interpretation_;
  const SearchState& state_;
};

using ValueMap = std::unordered_map<Node*, Node*>;

// The same folding over a map from ground fluent reference to value,
// without bounds tests. A reference that is not a key raises "Found an
// unexpected fluent: ", a null entry "Found an uninitialized fluent: ".
class ExpressionEvaluatorFromMap : public model::ExpressionSimplifier {
 public:
  ExpressionEvaluatorFromMap(Environment& env, const ValueMap& values)
      : ExpressionSimplifier(env), values_(values) {}

  Node* walk_unresolved_symbol(Node* e) const override;
  Node* walk_fluent_reference(Node* e) const override;
  Node* walk_constant_reference(Node* e) const override;
  Node* walk_parameter_reference(Node* e) const override;

 private:
  const ValueMap& values_;
};

}  // namespace vesko
