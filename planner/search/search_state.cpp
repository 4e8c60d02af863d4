/*
 * Keeps the values of a search state in reference-counted chunks that several states can share, so
 * that a write clones only the chunk it touches. Hashes fold the value ids in slot order and are
 * cached until a write; HashPrefix reuses the fold of the leading slots for states that differ
 * from one source in a few places. The evaluators compute expressions against such a state or
 * against a map, turning fluent references into ground ones before the lookup. Values are compared
 * as node pointers throughout, so equal values must be the same node.
 */
#include "planner/search/search_state.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "planner/model/constant.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/hash_combine.h"
#include "planner/model/types.h"

namespace vesko {

namespace {

// A fluent outside the interpretation is an error here, not an unset value.
std::size_t slot_of(const Interpretation& interpretation, Node* fluent) {
  auto it = interpretation.find(fluent);
  if (it == interpretation.end())
    throw InternalError("Found an unexpected fluent: ")
        << print_expression(fluent);
  return it->second;
}

// hash_combine over the ids of a chunk's values from `seed`, four at a
// time: the loop's own count and test are then paid once per four values,
// and the test for unset slots only where the chunk has some.
template <bool kAllSet>
std::uint64_t fold_ids(std::uint64_t seed, Node* const* values, std::size_t n) {
  // An unset slot counts as id 0. With kAllSet the null test is gone, so that form may only run on
  // values known to hold no null; on those both forms give the same hash.
  auto id = [](const Node* v) -> std::uint64_t {
    return kAllSet || v != nullptr ? v->id() : 0;
  };
  Node* const* end = values + n;
  // The fold stays strictly sequential: 6 values take one round of four and two single steps. It
  // can therefore be cut at any slot and continued from the seed reached.
  for (; end - values >= 4; values += 4) {
    seed = hash_combine(seed, id(values[0]));
    seed = hash_combine(seed, id(values[1]));
    seed = hash_combine(seed, id(values[2]));
    seed = hash_combine(seed, id(values[3]));
  }
  for (; values != end; ++values) seed = hash_combine(seed, id(*values));
  return seed;
}

// Slots `from` to `to` of chunk `c`.
std::uint64_t fold_range(std::uint64_t seed, const SearchState::ChunkRef& c,
                         std::size_t from, std::size_t to) {
  return c.unset() == 0 ? fold_ids<true>(seed, c.values() + from, to - from)
                        : fold_ids<false>(seed, c.values() + from, to - from);
}

std::uint64_t fold_chunk(std::uint64_t seed, const SearchState::ChunkRef& c) {
  return fold_range(seed, c, 0, c.count());
}

}  // namespace

// Header and values share one allocation. A null `from` makes every slot unset, and the unset
// count then stays at `count`.
SearchState::ChunkRef SearchState::ChunkRef::make_holding(std::size_t count,
                                                          Node* const* from,
                                                          std::size_t unset) {
  void* memory = ::operator new(sizeof(Chunk) + count * sizeof(Node*));
  auto* chunk = new (memory) Chunk{0, static_cast<unsigned>(count),
                                   static_cast<unsigned>(count), false, 0};
  Node** values = chunk->values();
  if (from == nullptr) {
    std::fill_n(values, count, nullptr);
  } else {
    std::copy_n(from, count, values);
    // The number must be exact, because fold_range drops its null test when it is 0. A caller that
    // knows it saves the scan; {a, null, b} counts as 1.
    chunk->unset = static_cast<unsigned>(
        unset != kUncounted ? unset : std::count(from, from + count, nullptr));
  }
  return ChunkRef(chunk);
}

// Computed on first use and kept in the chunk, so all states sharing it profit. The seed is 0
// whatever the chunk's position, which is why SearchState::hash, with its running seed, does not
// use it.
std::uint64_t SearchState::ChunkRef::hash() const {
  if (!chunk_->hashed) {
    chunk_->hash = fold_chunk(0, *this);
    chunk_->hashed = true;
  }
  return chunk_->hash;
}

// Pairs with the raw allocation in make_holding. No destructor runs, so Chunk must not gain
// members that need one.
void SearchState::ChunkRef::release(Chunk* chunk) {
  ::operator delete(chunk);
}

// All slots start unset. f_rest_ only holds the f slots that do not fit inline.
SearchState::SearchState(std::size_t slots, std::size_t f_slots)
    : size_(slots),
      f_rest_(f_slots > kInlineF ? f_slots - kInlineF : 0, 0.0) {
  if (slots == 0) return;
  first_ = ChunkRef::make(std::min(kChunk, slots), nullptr);
  // The number of chunks after the first. If a chunk held 8 slots, 17 slots would need 16 / 8 = 2
  // more, of 8 and 1 slots, and 8 slots would need none.
  rest_.reserve((slots - 1) / kChunk);
  for (std::size_t first = kChunk; first < slots; first += kChunk)
    rest_.push_back(ChunkRef::make(std::min(kChunk, slots - first), nullptr));
}

// The flat copy is made only when asked for. The reference returned is to a member, so later
// writes to this state show through it and replacing the values empties it.
const std::vector<Node*>& SearchState::assignments() const {
  if (!flat_known_) {
    flat_.resize(size_);
    for (std::size_t k = 0; k < chunks(); ++k)
      std::copy_n(chunk(k).values(), chunk(k).count(),
                  flat_.begin() + k * kChunk);
    flat_known_ = true;
  }
  return flat_;
}

// The index is not checked here; callers must pass a slot below size_.
void SearchState::write(std::size_t i, Node* value) {
  ChunkRef& chunk = chunk_at(i >> kChunkBits);
  // Other states may hold this chunk and must not see the write, so it goes to a clone. They also
  // keep the hash cached in the old chunk.
  if (chunk.chunk_->refs > 1)
    chunk = ChunkRef::make(chunk.count(), chunk.chunk_);
  Node*& slot = chunk.chunk_->values()[i & (kChunk - 1)];
  // Must run while the slot still has its old value. Setting an unset slot adds 0 - 1, clearing a
  // set one adds 1 - 0, and replacing like with like adds 0.
  chunk.chunk_->unset += (value == nullptr) - (slot == nullptr);
  slot = value;
  chunk.chunk_->hashed = false;
  hash_known_ = false;
  // Keeps an existing flat copy in step, so that a single write does not cost a full rebuild.
  if (flat_known_) flat_[i] = value;
}

std::size_t SearchState::checked(std::size_t i) const {
  if (i >= size_)
    throw std::out_of_range("vector::_M_range_check: __n (which is " +
                            std::to_string(i) +
                            ") >= this->size() (which is " +
                            std::to_string(size_) + ")");
  return i;
}

// Swapping with empty vectors gives the memory back, which clear() would not do. The f values stay
// as they are.
void SearchState::drop_values() {
  first_ = ChunkRef();
  std::vector<ChunkRef>().swap(rest_);
  std::vector<Node*>().swap(flat_);
  flat_known_ = hash_known_ = false;
  size_ = 0;
}

// Shares the chunks of `from` and copies no values. `from` must be another state, because this one
// is emptied first. The cached hash and flat copy are not taken over but made again on demand.
void SearchState::restore_values(const SearchState& from) {
  drop_values();
  first_ = from.first_;
  rest_ = from.rest_;
  size_ = from.size_;
}

// `values` must not point into this state's own flat copy, which drop_values frees before anything
// is read.
void SearchState::assign_values(Node* const* values, std::size_t slots) {
  drop_values();
  size_ = slots;
  if (slots == 0) return;
  auto fill = [&](std::size_t first) {
    return ChunkRef::make_holding(std::min(kChunk, slots - first),
                                  values + first);
  };
  first_ = fill(0);
  rest_.reserve((slots - 1) / kChunk);
  for (std::size_t first = kChunk; first < slots; first += kChunk)
    rest_.push_back(fill(first));
}

// The seed runs on from chunk to chunk, so the result is that of one pass over all slots and does
// not depend on where chunks end. HashPrefix relies on this. A state without slots hashes to 0.
std::uint64_t SearchState::hash() const {
  if (hash_known_) return hash_;
  std::uint64_t seed = size_ == 0 ? 0 : fold_chunk(0, first_);
  for (const ChunkRef& c : rest_) seed = fold_chunk(seed, c);
  hash_ = seed;
  hash_known_ = true;
  return seed;
}

// Only the address is kept: `s` must stay alive and unchanged until the next take. The single seed
// 0 is the fold of no slots.
void HashPrefix::take(const SearchState& s) {
  from_ = &s;
  seeds_.assign(1, 0);
  laid_out_ = false;
}

// seeds_[b] is the fold of the first b * kStep slots of the source, extended only as far as asked.
// Each step reads from a single chunk, so kStep has to divide kChunk.
std::uint64_t HashPrefix::seed_before(std::size_t block) {
  while (seeds_.size() <= block) {
    const std::size_t slot = (seeds_.size() - 1) * kStep;
    const SearchState::ChunkRef& c = from_->chunk(slot / SearchState::kChunk);
    const std::size_t from = slot % SearchState::kChunk;
    seeds_.push_back(fold_range(seeds_.back(), c, from,
                                std::min(from + kStep, c.count())));
  }
  return seeds_[block];
}

// Gives the same value as t.hash(), provided `t` differs from the source in no slot outside
// `changed`.
std::uint64_t HashPrefix::hash(const SearchState& t,
                               const std::vector<unsigned long>& changed) {
  if (changed.empty()) return from_->hash();
  // Rounds the lowest changed slot down to a block start. With a step of 16, slot 37 gives 32, so
  // the seed before block 2 is reused and folding restarts at slot 32.
  const std::size_t first =
      *std::min_element(changed.begin(), changed.end()) / kStep * kStep;
  if (first == 0) return t.hash();
  std::uint64_t seed = seed_before(first / kStep);
  for (std::size_t k = first / SearchState::kChunk; k < t.chunks(); ++k) {
    const SearchState::ChunkRef& c = t.chunk(k);
    // Only the first chunk visited can start part way in; later ones are folded from slot 0.
    const std::size_t from =
        k == first / SearchState::kChunk ? first % SearchState::kChunk : 0;
    seed = fold_range(seed, c, from, c.count());
  }
  return seed;
}

// Hashes the state that would result from the changes without building it. `values` runs parallel
// to `changed`.
std::uint64_t HashPrefix::hash(const std::vector<unsigned long>& changed,
                               const std::vector<Node*>& values) {
  if (changed.empty()) return from_->hash();
  // The flat copy of the source is made once per take and patched in place by each call.
  if (!laid_out_) {
    slots_.resize(from_->size());
    all_set_ = true;
    for (std::size_t k = 0; k < from_->chunks(); ++k) {
      const SearchState::ChunkRef& c = from_->chunk(k);
      std::copy_n(c.values(), c.count(),
                  slots_.begin() + k * SearchState::kChunk);
      all_set_ = all_set_ && c.unset() == 0;
    }
    laid_out_ = true;
  }
  // A local copy, since a null among the new values concerns this call only. If a change fills the
  // source's last unset slot, the testing form still runs and gives the same hash.
  bool all_set = all_set_;
  for (std::size_t k = 0; k < changed.size(); ++k) {
    slots_[changed[k]] = values[k];
    all_set = all_set && values[k] != nullptr;
  }
  const std::size_t first =
      *std::min_element(changed.begin(), changed.end()) / kStep * kStep;
  const std::uint64_t seed = first == 0 ? 0 : seed_before(first / kStep);
  Node* const* rest = slots_.data() + first;
  const std::uint64_t h =
      all_set ? fold_ids<true>(seed, rest, slots_.size() - first)
              : fold_ids<false>(seed, rest, slots_.size() - first);
  // Puts the source's values back for the next call. Reading them from the source, not from a
  // saved list, also works when a slot occurs twice.
  for (unsigned long slot : changed) slots_[slot] = from_->value(slot);
  return h;
}

// Shared chunks are settled without reading their slots, the others by comparing pointers. The f
// values take no part.
bool SearchState::operator==(const SearchState& other) const {
  if (size_ != other.size_) return false;
  for (std::size_t k = 0; k < chunks(); ++k)
    if (!chunk(k).same(other.chunk(k)) &&
        std::memcmp(chunk(k).values(), other.chunk(k).values(),
                    chunk(k).count() * sizeof(Node*)) != 0)
      return false;
  return true;
}

Node* SearchState::value(const Interpretation& interpretation,
                         Node* fluent) const {
  Node* v = value(checked(slot_of(interpretation, fluent)));
  if (v == nullptr)
    throw InternalError("Found an uninitialized fluent: ")
        << print_expression(fluent);
  return v;
}

// Meant for filling a state once: a slot that already has a value is an error, whereas
// override_value replaces it.
void SearchState::set_value(const Interpretation& interpretation, Node* fluent,
                            Node* value) {
  const std::size_t i = checked(slot_of(interpretation, fluent));
  if (this->value(i) != nullptr)
    throw InternalError("Found a double-initialization of fluent: ")
        << print_expression(fluent);
  write(i, value);
}

void SearchState::override_value(const Interpretation& interpretation,
                                 Node* fluent, Node* value) {
  write(slot_of(interpretation, fluent), value);
}

Node* SearchState::as_expression(const Interpretation& interpretation,
                                 model::ExpressionFactory& factory,
                                 int n) const {
  std::vector<Node*> conjuncts;
  conjuncts.reserve(interpretation.size() + 1);
  for (const auto& [fluent, slot] : interpretation)
    conjuncts.push_back(factory.make_equals(fluent, value(slot)));
  // n = n holds for any n, so it puts the number into the conjunction without restricting the
  // state.
  Node* number = factory.make_integer_constant(integer(n));
  conjuncts.push_back(factory.make_equals(number, number));
  return factory.make_and(conjuncts);
}

namespace {

rational as_rational(model::ExpressionFactory& f, Node* v) {
  if (f.is_integer_constant(v)) return rational(f.get_integer_constant(v));
  return f.get_rational_constant(v);
}

// The arguments' values of a reference, each within its parameter's type
// when `checked`.
template <class Object>
std::vector<Node*> argument_values(model::ExpressionFactory& f,
                                   const model::ExpressionIdentity& walker,
                                   Node* e, const Object& object,
                                   bool checked) {
  std::vector<Node*> args;
  args.reserve(e->arity());
  const auto& params = object.parameters();
  // Takes the results already computed for the children. Arguments beyond the declared parameters
  // have no type to be tested against and pass as they are.
  for (std::size_t i = 0; i < e->arity(); ++i) {
    Node* v = walker.memoized_value(e->child(i));
    if (checked && i < params.size() && !check_domain(f, v, params[i]->type()))
      throw OutOfBoundsValue("");
    args.push_back(v);
  }
  return args;
}

Node* constant_value(model::ExpressionFactory& f, Node* e,
                     const model::ConstantImpl& constant,
                     const std::vector<Node*>& args) {
  std::shared_ptr<model::FunctionValueImpl> table = constant.value();
  // A constant without a table and a table without an entry for these arguments end in the same
  // error.
  Node* v = table == nullptr ? nullptr : table->assignment(args);
  if (v == nullptr)
    throw InvalidParameterError("Found uninitialized constant in the model: ")
        << print_expression(e);
  (void)f;
  return v;
}

}  // namespace

// Bounds are inclusive and a missing one does not restrict: with 0 to 3, the value 3 passes and 4
// fails.
bool check_domain(model::ExpressionFactory& f, Node* value,
                  const std::shared_ptr<model::TypeBase>& type) {
  if (type->is_integer()) {
    const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
    if (f.is_integer_constant(value)) {
      const integer& v = f.get_integer_constant(value);
      return !(t.has_lower_bound() && v < t.lower_bound()) &&
             !(t.has_upper_bound() && v > t.upper_bound());
    }
    // A value that is no integer constant is compared as a rational, so 7/2 is above an upper
    // bound of 3.
    rational v = f.get_rational_constant(value);
    return !(t.has_lower_bound() && v < rational(t.lower_bound())) &&
           !(t.has_upper_bound() && v > rational(t.upper_bound()));
  }
  if (type->is_rational()) {
    const auto& t = static_cast<const model::RationalTypeBase&>(*type);
    rational v = as_rational(f, value);
    return !(t.has_lower_bound() && v < t.lower_bound()) &&
           !(t.has_upper_bound() && v > t.upper_bound());
  }
  // Types other than integer and rational have no bounds to test here.
  return true;
}

Node* ExpressionEvaluator::walk_unresolved_symbol(Node*) const {
  throw InternalError("Found an unresolved symbol while planning!");
}

// A state has no bindings for parameters, so they must be replaced before evaluation.
Node* ExpressionEvaluator::walk_parameter_reference(Node*) const {
  throw InternalError("Found a parameter reference while FTP planning!");
}

Node* ExpressionEvaluator::walk_fluent_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  if (e->arity() == 0) return state_.value(interpretation_, e);
  std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(e);
  // A reference whose arguments are their own values is its own ground
  // reference: only their bounds are tested.
  bool ground = true;
  // Node identity shows that each argument already is its own value, which saves building the
  // reference again.
  for (std::size_t i = 0; ground && i < e->arity(); ++i)
    ground = memoized_value(e->child(i)) == e->child(i);
  if (ground) {
    const auto& params = fluent->parameters();
    // Runs before the lookup, so an argument out of range raises OutOfBoundsValue and not the
    // error for an unexpected fluent.
    for (std::size_t i = 0; i < e->arity() && i < params.size(); ++i)
      if (!check_domain(f, e->child(i), params[i]->type()))
        throw OutOfBoundsValue("");
    return state_.value(interpretation_, e);
  }
  // If the argument of at(next) evaluates to b, the value looked up is that of at(b).
  Node* ground_reference = f.make_fluent_reference(
      fluent, argument_values(f, *this, e, *fluent, true));
  return state_.value(interpretation_, ground_reference);
}

Node* ExpressionEvaluator::walk_constant_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  std::shared_ptr<model::ConstantImpl> constant =
      f.get_constant_from_reference(e);
  // Tested before the arguments, so a constant without values is reported as such even when an
  // argument is out of bounds.
  if (constant->value() == nullptr)
    throw InvalidParameterError("Found uninitialized constant in the model: ")
        << print_expression(e);
  return constant_value(f, e, *constant,
                        argument_values(f, *this, e, *constant, true));
}

Node* ExpressionEvaluatorFromMap::walk_unresolved_symbol(Node*) const {
  throw InternalError("Found an unresolved symbol while planning!");
}

Node* ExpressionEvaluatorFromMap::walk_parameter_reference(Node*) const {
  throw InternalError("Found a parameter reference while FTP planning!");
}

Node* ExpressionEvaluatorFromMap::walk_fluent_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  Node* ground = e;
  if (e->arity() != 0) {
    std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(e);
    // Arguments are not tested against their types here, unlike in ExpressionEvaluator. One out of
    // range shows up as an unexpected fluent if the map has no such reference.
    ground = f.make_fluent_reference(
        fluent, argument_values(f, *this, e, *fluent, false));
  }
  auto it = values_.find(ground);
  if (it == values_.end())
    throw InternalError("Found an unexpected fluent: ")
        << print_expression(ground);
  // A key with a null value is kept apart from a missing key, so the message tells an unset fluent
  // from an unknown one.
  if (it->second == nullptr)
    throw InternalError("Found an uninitialized fluent: ")
        << print_expression(ground);
  return it->second;
}

Node* ExpressionEvaluatorFromMap::walk_constant_reference(Node* e) const {
  model::ExpressionFactory& f = factory();
  std::shared_ptr<model::ConstantImpl> constant =
      f.get_constant_from_reference(e);
  // Again without bounds tests: arguments the table has no entry for raise InvalidParameterError
  // from constant_value.
  return constant_value(f, e, *constant,
                        argument_values(f, *this, e, *constant, false));
}

}  // namespace vesko
