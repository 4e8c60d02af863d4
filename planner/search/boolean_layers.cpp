/*
 * Computes which values boolean references can take when effects only ever add values, layer by
 * layer. Building numbers the references, files conditions and effect values as indexed terms, and
 * lists the actions that depend on each reference or literal. A run begins with one of the starts,
 * receives its layer-0 values and is advanced by repeated steps. A step reads the values held
 * before it, marks gains apart and commits them at its end, which also picks the actions the next
 * step looks at. Between runs the counts of unmet literals are kept and adjusted to the new start
 * values.
 */
#include "planner/search/boolean_layers.h"

#include <algorithm>
#include <bit>

#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/simulated_effect.h"
#include "planner/model/types.h"

namespace vesko {

// The size is read before the insertion, so new nodes get 0, 1, 2 and so on, while a node seen
// before keeps its number.
int BooleanLayers::reference_id(Node* r) {
  return reference_ids_.emplace(r, static_cast<int>(reference_ids_.size()))
      .first->second;
}

// Effect targets outside the initial list are numbered after it, so a number at or above
// initial_references_ marks a reference that no term may read.
int BooleanLayers::initial_id(Node* r) const {
  auto it = reference_ids_.find(r);
  if (it == reference_ids_.end() ||
      static_cast<std::size_t>(it->second) >= initial_references_)
    return -1;
  return it->second;
}

// Operands are filed before the term that holds them, and the result is the term's index in
// terms_. When -1 is returned, operand terms already filed stay in terms_, which leaves the other
// indices as they were.
int BooleanLayers::term(Node* e, int depth) {
  model::ExpressionFactory& f = *factory_;
  auto add = [&](Term t) {
    terms_.push_back(t);
    return static_cast<int>(terms_.size() - 1);
  };
  if (e == f.make_boolean_constant(true))
    return add(Term{Op::kConstant, kCanBeTrue, 0, 0});
  if (e == f.make_boolean_constant(false))
    return add(Term{Op::kConstant, kCanBeFalse, 0, 0});
  if (f.is_fluent_reference(e)) {
    const int id = initial_id(e);
    return id < 0 ? -1 : add(Term{Op::kReference, 0, id, 0});
  }
  const bool is_not = f.is_not(e), is_and = f.is_and(e), is_or = f.is_or(e);
  if ((!is_not && !is_and && !is_or) || depth == kMaxDepth) return -1;
  // A nested and or or appends its own operands to operands_ during the recursion, so this level's
  // are gathered apart and appended in one run. Starting from an empty operands_, and(a, or(b, c))
  // gives the or slots 0 and 1 and the and slots 2 and 3.
  std::vector<int> operands;
  for (Node* c : *e) {
    const int t = term(c, depth + 1);
    if (t < 0) return -1;
    operands.push_back(t);
  }
  if (is_not) return add(Term{Op::kNot, 0, operands.at(0), 1});
  const int first = static_cast<int>(operands_.size());
  operands_.insert(operands_.end(), operands.begin(), operands.end());
  Term out{is_and ? Op::kAnd : Op::kOr, 0, first,
           static_cast<int>(operands.size())};
  // Reference 3 gives 6 and its negation gives 7. Any other term, such as the negation of a
  // conjunction, gives -1.
  auto literal = [&](int o) {
    const Term& x = terms_[o];
    if (x.op == Op::kReference) return 2 * x.arg;
    if (x.op == Op::kNot && terms_[x.arg].op == Op::kReference)
      return 2 * terms_[x.arg].arg + 1;
    return -1;
  };
  // all_of also holds for an empty list, hence the separate test. One operand that is no literal
  // leaves literals at -1, and bits then recurses into the operands.
  if (!operands.empty() &&
      std::all_of(operands.begin(), operands.end(),
                  [&](int o) { return literal(o) >= 0; })) {
    out.literals = static_cast<int>(literals_.size());
    for (int o : operands) literals_.push_back(literal(o));
  }
  return add(out);
}

// The value sets of AllValuesEvaluator, as bits.
unsigned char BooleanLayers::bits(int term) const {
  const Term& t = terms_[term];
  switch (t.op) {
    case Op::kConstant:
      return t.bits;
    case Op::kReference:
      // The mask hides values gained in the layer under way, so what an action adds does not
      // depend on which actions came before it in the same layer.
      return bits_[t.arg] & kHeld;
    case Op::kNot: {
      // The two bits change places: only true becomes only false, both stay both, and no value
      // stays no value.
      const unsigned char b = bits(t.arg);
      return static_cast<unsigned char>(((b & kCanBeTrue) ? kCanBeFalse : 0) |
                                        ((b & kCanBeFalse) ? kCanBeTrue : 0));
    }
    case Op::kAnd: {
      if (t.count == 0) return kCanBeTrue;
      bool all_true = true;
      if (t.literals >= 0) {
        const int* l = literals_.data() + t.literals;
        for (int i = 0; i < t.count; ++i) {
          const unsigned char b = literal_bits(l[i]);
          // An operand that cannot be true, which includes one with no value yet, settles the
          // conjunction as false. Operand bits 1 and 3 give 3, while 1 and 2 give 2.
          if (!(b & kCanBeTrue)) return kCanBeFalse;
          all_true = all_true && !(b & kCanBeFalse);
        }
        return all_true ? kCanBeTrue : kCanBeTrue | kCanBeFalse;
      }
      for (int i = 0; i < t.count; ++i) {
        const unsigned char b = bits(operands_[t.arg + i]);
        if (!(b & kCanBeTrue)) return kCanBeFalse;
        all_true = all_true && !(b & kCanBeFalse);
      }
      return all_true ? kCanBeTrue : kCanBeTrue | kCanBeFalse;
    }
    case Op::kOr: {
      if (t.count == 0) return kCanBeFalse;
      bool any_true = false;
      if (t.literals >= 0) {
        const int* l = literals_.data() + t.literals;
        for (int i = 0; i < t.count; ++i) {
          const unsigned char b = literal_bits(l[i]);
          // Only an operand whose sole value is true settles the disjunction. One with both values
          // leaves false possible, so the scan goes on: bits 3 and 2 give 3.
          if (b == kCanBeTrue) return kCanBeTrue;
          any_true = any_true || (b & kCanBeTrue);
        }
        return any_true ? kCanBeTrue | kCanBeFalse : kCanBeFalse;
      }
      for (int i = 0; i < t.count; ++i) {
        const unsigned char b = bits(operands_[t.arg + i]);
        if (b == kCanBeTrue) return kCanBeTrue;
        any_true = any_true || (b & kCanBeTrue);
      }
      return any_true ? kCanBeTrue | kCanBeFalse : kCanBeFalse;
    }
  }
  return 0;
}

// On false the literals pushed so far remain, so a caller notes the size beforehand and cuts the
// list back. A literal that occurs twice is pushed twice.
bool BooleanLayers::conjoined_literals(int term) {
  const Term& t = terms_[term];
  switch (t.op) {
    case Op::kConstant:
      // A true operand adds nothing to wait for. A false one can never be met, which a count of
      // literals cannot express.
      return t.bits == kCanBeTrue;
    case Op::kReference:
      counted_literals_.push_back(2 * t.arg);
      return true;
    case Op::kNot:
      if (terms_[t.arg].op != Op::kReference) return false;
      counted_literals_.push_back(2 * terms_[t.arg].arg + 1);
      return true;
    case Op::kAnd:
      for (int i = 0; i < t.count; ++i)
        if (!conjoined_literals(operands_[t.arg + i])) return false;
      return true;
    case Op::kOr:
      return false;
  }
  return false;
}

// The order matters: the initial references are numbered first because term rejects any other, and
// the tables by reference are sized only after the effect targets have been numbered too. Several
// tables are appended to without being cleared, so this expects a newly made object, and a false
// result leaves them partly filled.
bool BooleanLayers::build(model::ExpressionFactory& f,
                          const std::vector<Node*>& initial,
                          std::vector<ClassicalAction>& actions, bool any_self,
                          bool stored_targets) {
  factory_ = &f;
  for (Node* r : initial) {
    if (!f.is_fluent_reference(r) ||
        !f.get_fluent_from_reference(r)->type()->is_boolean() ||
        !std::all_of(r->begin(), r->end(),
                     [&](Node* a) { return f.is_instance_reference(a); }))
      return false;
    reference_id(r);
  }
  initial_references_ = reference_ids_.size();
  // With 2, 0 and 3 effects the offsets become 0, 2, 2, 5; action i owns the range from entry i up
  // to entry i + 1.
  effect_start_.push_back(0);
  for (ClassicalAction& a : actions) {
    if (!a.simulated_effects().empty()) return false;
    condition_terms_.push_back(term(a.condition()));
    if (condition_terms_.back() < 0) return false;
    for (const auto& [key, e] : a.effects()) {
      if (!e->fluent->type()->is_boolean()) return false;
      for (Node* arg : e->arguments)
        if (!f.is_instance_reference(arg)) return false;
      // The targets of HMax's rule.
      const bool any = any_self && e->value == key;
      Node* target = any || (stored_targets && e->fluent->has_parameters())
                         ? key
                         : f.make_fluent_reference(e->fluent, e->arguments);
      // A target that is not an initial reference gets its number here. It gathers values and
      // counts towards the gain, though no term reads it.
      Effect out{reference_id(target), -1, 0};
      if (any) {
        // The facts added about the key decide the bits: the key gives true and its negation gives
        // false, so an action adding both yields 3. An equality over the key has no place in two
        // bits and ends the build.
        for (Node* p : a.predicates_added(true)) {
          if (p == key)
            out.any_bits |= kCanBeTrue;
          else if (f.is_not(p) && p->child(0) == key)
            out.any_bits |= kCanBeFalse;
          else if (f.is_equals(p) && p->child(0) == key)
            return false;
        }
      } else {
        out.value = term(e->value);
        if (out.value < 0) return false;
        // A constant's bits are read without a look at its term.
        if (terms_[out.value].op == Op::kConstant) {
          out.any_bits = terms_[out.value].bits;
          out.value = -1;
        }
      }
      effects_.push_back(out);
    }
    effect_start_.push_back(effects_.size());
  }
  const std::size_t references = reference_ids_.size();
  // A code keeps 32 - 5 = 27 bits for the target, so 2^27 references or more would not fit.
  if (references >= std::size_t{1} << (32 - kTargetShift)) return false;
  std::vector<std::vector<int>> readers(references);
  std::vector<std::vector<int>> watchers(2 * references);
  counted_start_.assign(actions.size(), -1);
  counted_size_.assign(actions.size(), 0);
  std::vector<int> stack;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const std::size_t first = counted_literals_.size();
    // A condition that is merely the constant true yields no literal and is left to evaluation, so
    // a counted action starts with at least one literal to wait for.
    if (conjoined_literals(condition_terms_[i]) &&
        counted_literals_.size() > first) {
      counted_start_[i] = static_cast<int>(first);
      counted_size_[i] = static_cast<int>(counted_literals_.size() - first);
      // A literal occurring twice is counted twice and also watched twice, so one gain lowers the
      // count by two and it still reaches 0.
      for (std::size_t k = first; k < counted_literals_.size(); ++k)
        watchers[counted_literals_[k]].push_back(static_cast<int>(i));
    } else {
      counted_literals_.resize(first);
    }
    stack.clear();
    // A counted condition is followed through the watchers, so it needs no readers. Effect values
    // are walked for both kinds, because they must be read again when an operand gains a value.
    if (counted_start_[i] < 0) stack.push_back(condition_terms_[i]);
    for (std::size_t k = effect_start_[i]; k < effect_start_[i + 1]; ++k)
      if (effects_[k].value >= 0) stack.push_back(effects_[k].value);
    while (!stack.empty()) {
      const Term& t = terms_[stack.back()];
      stack.pop_back();
      if (t.op == Op::kReference) {
        auto& list = readers[t.arg];
        // Actions are visited in ascending order, so an earlier entry for i can only be the last
        // one in the list.
        if (list.empty() || list.back() != static_cast<int>(i))
          list.push_back(static_cast<int>(i));
      } else if (t.op == Op::kNot) {
        stack.push_back(t.arg);
      } else if (t.op != Op::kConstant) {
        for (int k = 0; k < t.count; ++k) stack.push_back(operands_[t.arg + k]);
      }
    }
  }
  reader_start_.assign(1, 0);
  for (const auto& list : readers) {
    readers_.insert(readers_.end(), list.begin(), list.end());
    reader_start_.push_back(readers_.size());
  }
  watch_start_.assign(1, 0);
  for (const auto& list : watchers) {
    watchers_.insert(watchers_.end(), list.begin(), list.end());
    watch_start_.push_back(watchers_.size());
  }
  // No value held yet: every literal waits.
  initial_bits_.assign(references, 0);
  // These counts must match initial_bits_ at all times; start_waiting changes the two together and
  // works from their difference.
  initial_waiting_ = counted_size_;
  waiting_.assign(actions.size(), 0);
  evaluated_bits_.assign((actions.size() + 63) / 64, 0);
  ready_bits_.assign(evaluated_bits_.size(), 0);
  for (std::size_t i = 0; i < actions.size(); ++i)
    if (counted_start_[i] < 0)
      evaluated_bits_[i / 64] |= std::uint64_t{1} << (i % 64);
  bits_.assign(references, 0);
  // The effects that add no value go last.
  const std::size_t effects = effects_.size();
  effect_codes_.resize(effects);
  effect_at_.resize(effects);
  live_end_.resize(actions.size());
  for (std::size_t a = 0; a < actions.size(); ++a) {
    std::size_t live = effect_start_[a], dead = effect_start_[a + 1];
    for (std::size_t k = effect_start_[a]; k < effect_start_[a + 1]; ++k) {
      const Effect& e = effects_[k];
      // Live effects fill the slots from the front and the others from the back. An effect without
      // a value codes as kOther alone, just like one read from a term, so it must stay past
      // live_end_, or step would look up term -1.
      const std::size_t slot = e.value < 0 && e.any_bits == 0 ? --dead : live++;
      const std::uint32_t b = e.value < 0 ? e.any_bits : 0;
      // For target 3 the shifted part is 96: constant true gives 96 + 5 = 101, both values give 96
      // + 16 + 3 = 115, and a value read from a term gives 96 + 16 = 112.
      effect_codes_[slot] =
          static_cast<std::uint32_t>(e.target) << kTargetShift |
          (b == kCanBeTrue || b == kCanBeFalse ? b * kSpread : kOther | b);
      effect_at_[slot] = static_cast<int>(k);
    }
    live_end_[a] = live;
  }
  listed_.assign(actions.size(), 0);
  layer0_.assign(references, 0);
  changed_mark_.assign(references, 0);
  candidate_stamp_.assign(actions.size(), 0);
  candidate_since_.assign(actions.size(), 0);
  return true;
}

// Start values written after this bypass set, so no list of changes exists and the counts must be
// compared for every reference. Raising run_ makes the candidate stamps of earlier runs stale
// without clearing them.
void BooleanLayers::restart() {
  std::fill(bits_.begin(), bits_.end(), 0);
  layer_ = 0;
  ++run_;
  resumable_ = false;
  scan_all_ = true;
}

bool BooleanLayers::resume() {
  layer_ = 0;
  ++run_;
  if (!resumable_) {
    std::fill(bits_.begin(), bits_.end(), 0);
    std::fill(layer0_.begin(), layer0_.end(), 0);
    touched_.clear();
    resumable_ = true;
    scan_all_ = true;
    return false;
  }
  // Only references that gained values are put back. One may be listed twice, once for each value,
  // and restoring it again changes nothing.
  for (int r : touched_) bits_[r] = layer0_[r];
  touched_.clear();
  return true;
}

// Equal sizes and a lookup for each entry reject references outside the initial ones. A false
// result can come after the restart, with part of the values already written.
bool BooleanLayers::start(const RelaxedValues& initial, unsigned long& count) {
  Node* t = factory_->make_boolean_constant(true);
  Node* fl = factory_->make_boolean_constant(false);
  if (initial.size() != initial_references_) return false;
  restart();
  count = 0;
  for (const auto& [r, values] : initial) {
    const int id = initial_id(r);
    if (id < 0) return false;
    for (Node* v : values) {
      if (v != t && v != fl) return false;
      bits_[id] |= v == t ? kCanBeTrue : kCanBeFalse;
    }
    count += values.size();
  }
  return true;
}

// Here count is written only on success, whereas the overload above resets it as soon as the sizes
// agree.
bool BooleanLayers::start(const ValueMap& initial, unsigned long& count) {
  Node* t = factory_->make_boolean_constant(true);
  Node* fl = factory_->make_boolean_constant(false);
  if (initial.size() != initial_references_) return false;
  restart();
  for (const auto& [r, v] : initial) {
    const int id = initial_id(r);
    if (id < 0 || (v != t && v != fl)) return false;
    bits_[id] = v == t ? kCanBeTrue : kCanBeFalse;
  }
  count = initial.size();
  return true;
}

// Counts held bits over every numbered reference, including targets outside the initial ones, and
// ignores gained bits.
unsigned long BooleanLayers::values() const {
  unsigned long n = 0;
  for (unsigned char b : bits_)
    n += (b & kCanBeTrue ? 1 : 0) + (b & kCanBeFalse ? 1 : 0);
  return n;
}

void BooleanLayers::start_waiting() {
  // The counts follow the values the run starts from, from those of the
  // run before: successive states differ in a few values.
  if (scan_all_) {
    for (std::size_t r = 0; r < bits_.size(); ++r) start_waiting(r);
    scan_all_ = false;
  } else {
    for (int r : changed_) start_waiting(static_cast<std::size_t>(r));
  }
  // This runs after a full scan too, since references may have been listed before a restart asked
  // for that scan.
  for (int r : changed_) changed_mark_[r] = 0;
  changed_.clear();
}

void BooleanLayers::start_waiting(std::size_t r) {
  const unsigned char now = bits_[r] & kHeld, before = initial_bits_[r];
  if (now == before) return;
  initial_bits_[r] = now;
  for (int polarity = 0; polarity < 2; ++polarity) {
    const unsigned char bit = polarity == 0 ? kCanBeTrue : kCanBeFalse;
    if ((now & bit) == (before & bit)) continue;
    // A value that became possible lets its literal be true, so each watcher waits on one less; a
    // value that went away adds one back.
    const int change = (now & bit) ? -1 : 1;
    const std::size_t l = 2 * r + polarity;
    for (std::size_t k = watch_start_[l]; k < watch_start_[l + 1]; ++k) {
      const int a = watchers_[k];
      const int was = initial_waiting_[a];
      initial_waiting_[a] = was + change;
      // From 1 to 0 the action becomes ready. From 0 the change can only be +1, and it stops being
      // ready. Other moves, such as 3 to 2, leave its bit alone.
      if (was == 0 || was + change == 0) set_ready(a, was != 0);
    }
  }
}

// Uses the tail of counted_literals_ as scratch room and cuts it back, so the ranges filed by
// build stay valid. One term of another form, or terms that yield no literal, turn stopping off.
void BooleanLayers::stop_at(const std::vector<int>& terms) {
  stop_literals_.clear();
  stop_count_.clear();
  const std::size_t first = counted_literals_.size();
  bool literals = true;
  for (int t : terms) literals = literals && conjoined_literals(t);
  if (literals)
    stop_literals_.assign(counted_literals_.begin() + first,
                          counted_literals_.end());
  counted_literals_.resize(first);
  if (stop_literals_.empty()) return;
  stop_count_.assign(2 * bits_.size(), 0);
  for (int l : stop_literals_) ++stop_count_[l];
}

// A return of 0 means that no target changed; the next list is then empty, and further steps of
// this run gain nothing either.
unsigned long BooleanLayers::step() {
  targets_.clear();
  stopped_ = false;
  int* const waiting = waiting_.data();
  if (layer_ == 0) {
    // Layer 0 looks at the actions whose condition is evaluated and the
    // counted ones waiting on no literal, in ascending order. A run that
    // only reads its start values lists none.
    start_waiting();
    // The run lowers its own copy, because initial_waiting_ must keep matching the layer-0 values
    // for the next run to adjust.
    std::copy(initial_waiting_.begin(), initial_waiting_.end(), waiting);
    dirty_list_.clear();
    for (std::size_t w = 0; w < ready_bits_.size(); ++w)
      for (std::uint64_t bits = evaluated_bits_[w] | ready_bits_[w]; bits != 0;
           bits &= bits - 1)
        dirty_list_.push_back(
            static_cast<int>(64 * w + std::countr_zero(bits)));
  }
  // The stop literals that cannot be true yet.
  int stop_waiting = 0;
  // A repeated literal is counted each time, in line with stop_count_. If the sum is 0 already,
  // the step runs in full: only the gain that completes the literals stops it.
  for (int l : stop_literals_)
    stop_waiting += (literal_bits(l) & kCanBeTrue) ? 0 : 1;
  // The arrays in locals: the byte stores to the values alias every member.
  unsigned char* const values = bits_.data();
  const std::uint32_t* const codes = effect_codes_.data();
  const std::size_t* const effect_start = effect_start_.data();
  const std::size_t* const live_end = live_end_.data();
  const int* const counted_start = counted_start_.data();
  unsigned long* const candidate_stamp = candidate_stamp_.data();
  const unsigned long run = run_;
  const int layer = layer_;
  const bool note = note_candidates_;
  for (int a : dirty_list_) {
    // A counted action is listed only once it waits on no literal.
    if (counted_start[a] < 0 && !can_be_true(condition_terms_[a])) continue;
    // The stamp is set the first time the condition holds in a run, so later layers do not
    // overwrite the layer noted.
    if (note && candidate_stamp[a] != run) {
      candidate_stamp[a] = run;
      candidate_since_[a] = layer;
    }
    for (std::size_t at = effect_start[a], end = live_end[a]; at < end; ++at) {
      const std::uint32_t code = codes[at];
      const std::uint32_t target = code >> kTargetShift;
      const unsigned char s = values[target];
      unsigned char b;
      // Code 101 ends in the bits 0101, which meet a reference with true held (1) or gained in
      // this layer (4). The values use only the four lowest bits, so the target part of the code
      // cannot interfere.
      if (!(code & kOther)) {
        // One constant value, held or gained.
        if (s & code) continue;
        b = code & kHeld;
      } else {
        // Among live slots, zero value bits mark a value read from a term. A term without a value
        // yet gives 0, which the test below drops.
        b = code & kHeld ? static_cast<unsigned char>(code & kHeld)
                         : bits(effects_[effect_at_[at]].value);
        // The values held and those gained in this layer.
        const unsigned char held = (s | s >> 2) & kHeld;
        if ((held | b) == held) continue;
      }
      const unsigned char held = (s | s >> 2) & kHeld;
      // No gained bit so far means this is the target's first gain in the layer, which keeps
      // targets_ free of repeats.
      if ((s & kGained) == 0) targets_.push_back(static_cast<int>(target));
      values[target] = static_cast<unsigned char>(s | b << 2);
      if (stop_waiting == 0) continue;
      const unsigned char fresh = b & ~held;
      const std::size_t l = 2 * static_cast<std::size_t>(target);
      if (fresh & kCanBeTrue) stop_waiting -= stop_count_[l];
      if (fresh & kCanBeFalse) stop_waiting -= stop_count_[l + 1];
      if (stop_waiting == 0) {
        // The gains of the unfinished layer are dropped, not committed, and no list for a next
        // layer is made. The 1 returned only tells that something was gained; it is not a count.
        for (int r : targets_) values[r] &= kHeld;
        if (resumable_)
          touched_.insert(touched_.end(), targets_.begin(), targets_.end());
        stopped_ = true;
        ++layer_;
        return 1;
      }
    }
  }
  unsigned long gained = 0;
  next_dirty_.clear();
  // When the counter wraps to 0, stamps from long ago could match again, so they are cleared and
  // numbering resumes at 1.
  if (++listing_ == 0) {
    std::fill(listed_.begin(), listed_.end(), 0);
    listing_ = 1;
  }
  if (resumable_)
    touched_.insert(touched_.end(), targets_.begin(), targets_.end());
  std::uint32_t* const listed = listed_.data();
  const std::uint32_t listing = listing_;
  const std::size_t* const reader_start = reader_start_.data();
  const int* const readers = readers_.data();
  const std::size_t* const watch_start = watch_start_.data();
  const int* const watchers = watchers_.data();
  for (int r : targets_) {
    const unsigned char s = values[r];
    // With true held and both values gained, s is 13 and fresh is 3 & ~13 = 2: only false counts
    // as new, and the held bits become 3.
    const unsigned char fresh = (s >> 2) & ~s & kHeld;
    values[r] = static_cast<unsigned char>((s | s >> 2) & kHeld);
    gained += (fresh & kCanBeTrue ? 1 : 0) + (fresh & kCanBeFalse ? 1 : 0);
    for (std::size_t k = reader_start[r]; k < reader_start[r + 1]; ++k) {
      const int a = readers[k];
      // A counted action that still waits is not listed for a changed effect operand. It reads the
      // new value once its last literal can be true, and if that happens later in this loop, the
      // watchers list it.
      if (listed[a] != listing && (counted_start[a] < 0 || waiting[a] == 0)) {
        listed[a] = listing;
        next_dirty_.push_back(a);
      }
    }
    // A literal over r can be true once r can take the value it asks for.
    for (int polarity = 0; polarity < 2; ++polarity) {
      if (!(fresh & (polarity == 0 ? kCanBeTrue : kCanBeFalse))) continue;
      const std::size_t l = 2 * static_cast<std::size_t>(r) + polarity;
      for (std::size_t k = watch_start[l]; k < watch_start[l + 1]; ++k) {
        const int a = watchers[k];
        // The count is lowered before the stamp is tested, so it drops even for an action already
        // listed. A value is fresh only once in a run, so no literal is subtracted twice.
        if (--waiting[a] == 0 && listed[a] != listing) {
          listed[a] = listing;
          next_dirty_.push_back(a);
        }
      }
    }
  }
  dirty_list_.swap(next_dirty_);
  ++layer_;
  return gained;
}

}  // namespace vesko
