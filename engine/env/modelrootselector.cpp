/*
 * Picks which of two merging nodes becomes the root, and sorts terms by the same preference. Term
 * merges and the general sort rank by kind, then occurrence, then weight, then symbols, and the
 * costly occurrence question goes through walk. Outside a sort, walk reads the classes live and
 * keeps a memory of failed searches; between begin_sort and end_sort it relies on the classes
 * standing still and adds cached argument lists, component labels and reach tables. This scratch
 * sits in per-term slots whose fields count only while they hold the current stamp. sort first
 * checks whether weights alone settle occurrence, which spares it every walk.
 */
#include "engine/env/modelrootselector.h"

#include <algorithm>
#include <utility>

#include "engine/preprocessing/termsimplifications.h"
#include "engine/terms/sort.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/entryat.h"

namespace drvk {

namespace {

bool is_abstract(const Symbol* s) { return s->get_name()[0] == '@'; }

// Ends the parent chains in from_ and up_. Zero cannot serve, as it is the index of the first
// trail entry, the walk's source.
constexpr std::uint32_t kNoParent = ~std::uint32_t{0};

}  // namespace

bool ModelRootSelector::is_value(const Term_* t) const {
  return termsimpl::is_value(mgr_, t, true);
}

void ModelRootSelector::operator()(euf::EqNode*& r, euf::EqNode*& o) {
  // Starting from the lower node id makes the outcome independent of the order in which the caller
  // passes the two nodes; ties below then keep the lower id.
  if (r->id > o->id) std::swap(r, o);
  if (!r->is_term()) {
    // A root without a term cannot be ranked by is_smaller, so the larger class stays root here.
    if (o->size > r->size) std::swap(r, o);
  } else if (o->is_term() && is_smaller(o->term, r->term)) {
    std::swap(r, o);
  }
  // The members of o's class now read as r's term.
  if (memo_ && o->is_term() &&
      has_stamp(o->term->get_id(), &Slot::seen, dead_stamp_))
    memo_ = false;
}

bool ModelRootSelector::is_interpreted(const Symbol* s) const {
  const SymbolTag::tag tag = mgr_->get_tag(s);
  // These three are tagged symbols but rank with the uninterpreted ones, so symbol_class puts them
  // last.
  if (tag == SymbolTag::ITE || tag == SymbolTag::ARRAY_READ ||
      tag == SymbolTag::ARRAY_WRITE)
    return false;
  // A number symbol may carry no known tag and still counts as interpreted; any other untagged
  // symbol does not.
  if (tag == SymbolTag::UNKNOWN) return mgr_->is_number(s);
  return true;
}

// Weights are kept modulo 2^32, each with a mark above them that tells a
// known weight from none.
std::uint32_t ModelRootSelector::compute_weight(const Term_* t) {
  // Without this bit, a sum that wraps to exactly 0 would look unknown and be computed again and
  // again.
  constexpr std::uint64_t kKnown = std::uint64_t{1} << 32;
  auto known = [this](const Term_* u) -> std::uint64_t {
    const std::uint64_t id = u->get_id();
    return id < weights_.size() ? weights_[id] : 0;
  };
  stack_.clear();
  stack_.push_back(t);
  while (!stack_.empty()) {
    const Term_* u = stack_.back();
    // A shared term can be stacked by several parents before it is computed; later copies are
    // dropped here.
    if (known(u) != 0) {
      stack_.pop_back();
      continue;
    }
    std::uint32_t w = 1;
    bool pending = false;
    for (const Term_* c : *u) {
      const std::uint64_t cw = known(c);
      if (cw == 0) {
        stack_.push_back(c);
        pending = true;
      } else {
        w += static_cast<std::uint32_t>(cw);
      }
    }
    // The term stays on the stack below its arguments and is summed afresh once they are all
    // known; the partial sum in w is discarded.
    if (pending) continue;
    stack_.pop_back();
    const std::uint64_t id = u->get_id();
    if (id >= weights_.size())
      weights_.resize(std::max<std::uint64_t>(id + 1, weights_.size() * 3 / 2));
    weights_[id] = kKnown | w;
  }
  return static_cast<std::uint32_t>(weights_[t->get_id()]);
}

void ModelRootSelector::next_stamp(std::uint32_t Slot::*field,
                                   std::uint32_t& stamp) {
  // Stamp 0 is what a fresh slot holds, so it must never be current. On wrap-around old slots
  // could match reused stamps, hence the sweep before restarting at 1.
  if (++stamp == 0) {
    slots_.each([field](Slot& s) { s.*field = 0; });
    stamp = 1;
  }
}

const Term_* ModelRootSelector::argument(const Term_* c) const {
  const Term_* r = solver_->get_representative(c);
  return r != nullptr ? r : c;
}

// Appends the list to args_ on first use in a sort and afterwards returns the same range. The
// pointer holds only until a call for another term makes args_ grow, so callers that keep a place
// across calls must store indexes, as the frames of label do.
const ModelRootSelector::Arg* ModelRootSelector::arguments(const Term_* u,
                                                            std::size_t& n) {
  n = u->get_arity();
  Slot& s = slot(u->get_id());
  if (s.args_stamp == sort_stamp_) return args_.data() + s.first_arg;
  s.args_stamp = sort_stamp_;
  const std::uint64_t first = s.first_arg = args_.size();
  for (const Term_* c : *u) {
    const Term_* r = argument(c);
    args_.push_back({r, r->get_id(), r->get_arity() == 0});
  }
  std::sort(args_.begin() + static_cast<std::ptrdiff_t>(first), args_.end(),
            [](const Arg& a, const Arg& b) { return a.id > b.id; });
  return args_.data() + first;
}

// Must run before the first comparison of a sort and again whenever the classes have changed,
// since everything cached here depends on the representatives. The memo is dropped too, because
// both modes write the same dead field and stamp.
void ModelRootSelector::begin_sort() {
  sorting_ = true;
  memo_ = false;
  dead_target_ = nullptr;
  next_stamp(&Slot::args_stamp, sort_stamp_);
  args_.clear();
  recent_[0] = recent_[1] = nullptr;
  reach_source_ = nullptr;
  next_stamp(&Slot::label_stamp, label_stamp_);
  dfs_count_ = post_count_ = 0;
}

void ModelRootSelector::end_sort() {
  sorting_ = false;
  memo_ = false;
  dead_target_ = nullptr;
  reach_source_ = nullptr;
}

// A best-first search for the widest path, where a path is as wide as the smallest id it expands.
// Say y has id 10, its argument u id 7 and u's argument x id 5: u gets reach 10, x gets min(10, 7)
// = 7, and 7 > 5 means a walk for x would pass through u. Had x id 8, reach 7 would rightly fail,
// since that walk does not expand u.
void ModelRootSelector::build_reach(const Term_* y, std::uint64_t floor) {
  next_stamp(&Slot::reach_stamp, reach_stamp_);
  reach_source_ = y;
  reach_floor_ = floor;
  // Largest bottleneck first; a stale entry is passed over.
  auto offer = [&](const Arg& r, std::uint64_t w) {
    Slot& s = slot(r.id);
    if (s.reach_stamp == reach_stamp_ && s.reach >= w) return;
    s.reach_stamp = reach_stamp_;
    s.reach = w;
    if (r.id > floor && !r.leaf) {
      heap_.emplace_back(w, r.term);
      std::push_heap(heap_.begin(), heap_.end());
    }
  };
  heap_.clear();
  // The source starts above its own id, so the first bottleneck is simply that id.
  heap_.emplace_back(y->get_id() + 1, y);
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end());
    const auto [w, u] = heap_.back();
    heap_.pop_back();
    // An entry is stale when a wider path raised the slot's reach after it was pushed. The source
    // is exempt because its slot is not filled when the search starts.
    if (u != y && slots_[u->get_id()].reach != w) continue;
    const std::uint64_t through = std::min(w, u->get_id());
    std::size_t n;
    const Arg* args = arguments(u, n);
    // Newest first: the rest are below every target asked about.
    for (std::size_t i = 0; i < n && args[i].id >= floor; ++i)
      offer(args[i], through);
  }
}

bool ModelRootSelector::reaches(const Term_* x) const {
  const std::uint64_t id = x->get_id();
  return has_stamp(id, &Slot::reach_stamp, reach_stamp_) &&
         slots_[id].reach > id;
}

// Tarjan's components, iteratively; a component's least reached finishing
// number is taken over its members' arguments outside it, all finished.
void ModelRootSelector::label(const Term_* y) {
  if (labelled(y->get_id())) return;
  auto open = [&](const Term_* u) {
    std::size_t n;
    arguments(u, n);
    Slot& s = slot(u->get_id());
    s.label_stamp = label_stamp_;
    s.index = s.low = ++dfs_count_;
    // Zero means the component is still open; finishing numbers start at 1.
    s.post = 0;
    open_.push_back(u);
    frames_.push_back({u, s.first_arg, s.first_arg + n});
  };
  frames_.clear();
  open_.clear();
  open(y);
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    if (f.next < f.n) {
      // Copied, not referenced: open may grow both args_ and frames_, so neither this argument nor
      // f may be used after it.
      const Arg a = args_[f.next++];
      if (!labelled(a.id)) {
        open(a.term);
      } else if (slots_[a.id].post == 0) {
        Slot& s = slots_[f.term->get_id()];
        s.low = std::min(s.low, slots_[a.id].index);
      }
      continue;
    }
    const Term_* u = f.term;
    frames_.pop_back();
    Slot& s = slots_[u->get_id()];
    const std::uint32_t low = s.low;
    // No member reached an index older than u's, so u and everything above it on open_ form one
    // finished component.
    if (low == s.index) {
      const std::uint32_t post = ++post_count_;
      std::size_t from = open_.size();
      do {
        slots_[open_[--from]->get_id()].post = post;
      } while (open_[from] != u);
      std::uint32_t lo = post, level = 0;
      for (std::size_t k = from; k < open_.size(); ++k) {
        const Slot& m = slots_[open_[k]->get_id()];
        const std::size_t n = open_[k]->get_arity();
        for (std::size_t i = 0; i < n; ++i) {
          const Slot& c = slots_[args_[m.first_arg + i].id];
          // Arguments within the component are skipped, as their lo and level are not set yet; the
          // rest finished earlier and are final.
          if (c.post == post) continue;
          lo = std::min(lo, c.lo);
          level = std::max(level, c.level + 1);
        }
      }
      for (std::size_t k = from; k < open_.size(); ++k) {
        Slot& m = slots_[open_[k]->get_id()];
        m.lo = lo;
        m.level = level;
      }
      open_.resize(from);
    }
    if (!frames_.empty()) {
      Slot& p = slots_[frames_.back().term->get_id()];
      // Harmless after a finished component, whose low is its own index and so above the parent's.
      p.low = std::min(p.low, low);
    }
  }
}

void ModelRootSelector::mark_alive(std::uint32_t at) {
  if (!sorting_) return;
  for (; at != kNoParent; at = up_[at])
    slot(trail_[at]->get_id()).alive = dead_stamp_;
}

// The dead, alive and seen fields share this one stamp, so a new stamp empties all three sets at
// once and a wrap has to clear all three.
void ModelRootSelector::next_dead_stamp() {
  if (++dead_stamp_ == 0) {
    slots_.each([](Slot& s) { s.dead = s.alive = s.seen = 0; });
    dead_stamp_ = 1;
  }
}

// The floor starts at the new target, and the solver's counters are recorded so that memo_covers
// notices any undone merge or deleted node.
void ModelRootSelector::reset_memo(const Term_* x) {
  next_dead_stamp();
  memo_ = true;
  memo_floor_ = x->get_id();
  memo_undone_ = solver_->get_stats().merges_undone;
  memo_deleted_ = solver_->get_stats().nodes_deleted;
}

// Each argument is read once, as it is met, and tested before it is
// stacked; dead terms are not expanded.
bool ModelRootSelector::walk_outside_sort(const Term_* x, const Term_* y) {
  if (!memo_covers(x)) reset_memo(x);
  const std::uint64_t xid = x->get_id();
  next_stamp(&Slot::expanded, walk_);
  trail_.clear();
  walk_stack_.clear();
  walk_stack_.push_back({y, y->get_id(), 0});
  // Every term met is marked, even one too old to expand: a later merge of its class, or a
  // question about it, must end the memory.
  see(y->get_id());
  while (!walk_stack_.empty()) {
    const Arg u = walk_stack_.back();
    walk_stack_.pop_back();
    if (u.term == x) return true;
    if (u.id <= xid || memo_dead(u.id) || !first_expansion(u.id)) continue;
    trail_.push_back(u.term);
    for (const Term_* c : *u.term) {
      const Term_* r = argument(c);
      if (r == x) return true;
      const std::uint64_t rid = r->get_id();
      see(rid);
      if (rid <= xid || r->get_arity() == 0 || is_expanded(rid) ||
          memo_dead(rid))
        continue;
      walk_stack_.push_back({r, rid, 0});
    }
  }
  // Reached only when the search is exhausted. A successful walk leaves early with terms half
  // explored, so it marks none dead.
  for (const Term_* u : trail_) slot(u->get_id()).dead = dead_stamp_;
  memo_floor_ = std::max(memo_floor_, xid);
  return false;
}

// Needs x no newer than y, which the callers check first. In a sort it tries the cheap answers
// first: the labels, then the reach table of a repeated source, and only for a source not among
// the last two a plain search.
bool ModelRootSelector::walk(const Term_* x, const Term_* y) {
  if (!sorting_) return walk_outside_sort(x, y);
  const std::uint64_t xid = x->get_id();
  if (sorting_ && x != y) {
    label(y);
    // Labelling y labels all it can reach, so an unlabelled x is out of its reach.
    if (!labelled(xid) || !may_reach(y->get_id(), xid)) return false;
    if (y == reach_source_ && xid >= reach_floor_) return reaches(x);
    if (y == reach_source_) {
      // Asked again below the floor: twice the span, so that a source
      // asked about ever older targets is searched a few times only.
      const std::uint64_t span = y->get_id() - xid;
      // With y at 1000 and a floor of 900, asking for 800 gives span 200 and a new floor of 600;
      // asking next for 500 gives span 500 and floor 0.
      build_reach(y, xid > span ? xid - span : 0);
      return reaches(x);
    }
    if (y == recent_[0] || y == recent_[1]) {
      build_reach(y, xid);
      return reaches(x);
    }
    recent_[1] = recent_[0];
    recent_[0] = y;
  }
  next_stamp(&Slot::expanded, walk_);
  if (sorting_ && x != dead_target_) {
    dead_target_ = x;
    // Dead and alive marks are relative to one target, so a new target must not see the old ones.
    next_dead_stamp();
  }
  trail_.clear();
  up_.clear();
  walk_stack_.clear();
  from_.clear();
  walk_stack_.push_back({y, y->get_id(), y->get_arity() == 0});
  from_.push_back(kNoParent);
  while (!walk_stack_.empty()) {
    const Arg u = walk_stack_.back();
    const std::uint32_t parent = from_.back();
    walk_stack_.pop_back();
    from_.pop_back();
    // Meeting a term already known to lead to x is as good as meeting x, and the chain that led
    // here becomes alive in turn.
    if (u.term == x || is_alive(u.id)) {
      mark_alive(parent);
      return true;
    }
    // The expansion test is repeated on popping because a term can be stacked twice before its
    // first copy is expanded.
    if (u.id <= xid || is_dead(u.id) || !first_expansion(u.id)) continue;
    const auto at = static_cast<std::uint32_t>(trail_.size());
    trail_.push_back(u.term);
    up_.push_back(parent);
    // A child that the walk would not expand is tested here, not stacked.
    std::size_t n;
    const Arg* args = arguments(u.term, n);
    // A term without arguments leads to nothing; in a sort the arguments
    // come newest first, and older ones neither are the target nor lead
    // to it.
    for (std::size_t i = 0; i < n; ++i) {
      const Arg& r = args[i];
      if (r.id < xid) {
        if (sorting_) break;
        continue;
      }
      if (r.term == x || is_alive(r.id)) {
        mark_alive(at);
        return true;
      }
      if (r.id > xid && !r.leaf && !is_expanded(r.id) && !is_dead(r.id) &&
          (!sorting_ || may_reach(r.id, xid))) {
        walk_stack_.push_back(r);
        from_.push_back(at);
      }
    }
  }
  if (sorting_)
    for (const Term_* u : trail_) slot(u->get_id()).dead = dead_stamp_;
  return false;
}

// The answer is stored in cache, so a caller that needs the same direction twice pays for one
// walk. The truth constants occur only in themselves, and a term newer than y is taken not to
// occur in it.
bool ModelRootSelector::occurs(const Term_* x, const Term_* y, int& cache) {
  if (cache >= 0) return cache != 0;
  bool found = false;
  if (x == mgr_->get_true_term() || x == mgr_->get_false_term()) {
    found = x == y;
  } else if (x->get_id() <= y->get_id()) {
    found = walk(x, y);
  }
  cache = found ? 1 : 0;
  return found;
}

// Two equalities over the same symbol compare by their first differing side, left before right.
// Otherwise each test decides only when it separates the two, and equal terms are never smaller
// than each other.
bool ModelRootSelector::is_smaller(const Term_* a, const Term_* b) {
  if (a == b) return false;
  if (a->get_symbol() == b->get_symbol() &&
      mgr_->is_equality(a->get_symbol())) {
    if (a->get_child(0) != b->get_child(0))
      return is_smaller(a->get_child(0), b->get_child(0));
    return is_smaller(a->get_child(1), b->get_child(1));
  }
  const bool va = is_value(a), vb = is_value(b);
  if (va != vb) return va;
  if (va) {
    // A numeral before a division by zero that the model gave it: the
    // class may hold terms of both arithmetic types.
    const bool na = mgr_->is_number(a->get_symbol());
    const bool nb = mgr_->is_number(b->get_symbol());
    if (na != nb) return na;
    return a->get_id() < b->get_id();
  }

  int ab = -1, ba = -1;  // a occurs in b, b occurs in a
  const bool ia = mgr_->is_term_ite(a->get_symbol());
  const bool ib = mgr_->is_term_ite(b->get_symbol());
  if (ia != ib) {
    // A term that is not an if-then-else wins, unless the if-then-else occurs in it; then the
    // occurrence tests below decide, reusing ba or ab.
    if (!ia && !occurs(b, a, ba)) return true;
    if (!ib && !occurs(a, b, ab)) return false;
  }
  if (occurs(a, b, ab)) return true;
  if (occurs(b, a, ba)) return false;
  const std::uint32_t wa = weight(a), wb = weight(b);
  if (wa != wb) return wa < wb;
  return symbol_order(a, b);
}

// Follows the first differing argument down to the first differing symbol: f(a, g(b)) against f(a,
// h(b)) skips a and compares g with h.
bool ModelRootSelector::symbol_order(const Term_* a, const Term_* b) const {
  while (a->get_symbol() == b->get_symbol()) {
    std::size_t i = 0;
    const std::size_t n = a->get_arity();
    while (i < n && a->get_child(i) == b->get_child(i)) ++i;
    if (i == n) return false;
    a = a->get_child(i);
    b = b->get_child(i);
  }
  const Symbol* sa = a->get_symbol();
  const Symbol* sb = b->get_symbol();
  const unsigned ca = symbol_class(sa), cb = symbol_class(sb);
  if (ca != cb) return ca < cb;
  return sa->get_id() < sb->get_id();
}

unsigned ModelRootSelector::symbol_class(const Symbol* s) const {
  auto of = [this](const Symbol* x) -> unsigned {
    if (mgr_->is_number(x)) return 0;
    if (is_abstract(x)) return 1;
    return is_interpreted(x) ? 2 : 3;
  };
  std::uint8_t& c = entry_at(classes_, s->get_id());
  // Classes are stored plus one, so the number class 0 is kept as 1 and stays distinct from an
  // entry not yet filled.
  if (c == 0) c = static_cast<std::uint8_t>(1 + of(s));
  return c - 1u;
}

// Model_lt then is_smaller, with the flags and weights of the elements.
bool ModelRootSelector::keyed_less(const Keyed& x, const Keyed& y) {
  const bool ea = (x.flags & kEquality) != 0;
  const bool eb = (y.flags & kEquality) != 0;
  if (ea != eb) return eb;
  const Term_* a = x.term;
  const Term_* b = y.term;
  if (a == b) return false;
  // The flags say nothing about the sides of an equality, so these pairs go back to the full
  // comparison.
  if (ea && a->get_symbol() == b->get_symbol()) return is_smaller(a, b);
  const bool va = (x.flags & kValue) != 0, vb = (y.flags & kValue) != 0;
  if (va != vb) return va;
  if (va) {
    const bool na = (x.flags & kNumber) != 0, nb = (y.flags & kNumber) != 0;
    if (na != nb) return na;
    return a->get_id() < b->get_id();
  }
  // `occurs` for two non-values (so neither is true or false) in a sort,
  // with the labels' answer for a labelled source taken here.
  auto occurs_in = [this](const Term_* u, const Term_* w, int& cache) {
    if (cache < 0) {
      const std::uint64_t uid = u->get_id(), wid = w->get_id();
      if (uid > wid)
        cache = 0;
      else if (sorting_ && uid != wid && labelled(wid) &&
               (!labelled(uid) || !may_reach(wid, uid)))
        cache = 0;
      else
        cache = walk(u, w) ? 1 : 0;
    }
    return cache != 0;
  };
  int ab = -1, ba = -1;
  const bool ia = (x.flags & kIte) != 0, ib = (y.flags & kIte) != 0;
  if (ia != ib) {
    if (!ia && !occurs_in(b, a, ba)) return true;
    if (!ib && !occurs_in(a, b, ab)) return false;
  }
  if (occurs_in(a, b, ab)) return true;
  if (occurs_in(b, a, ba)) return false;
  if (x.weight != y.weight) return x.weight < y.weight;
  return symbol_order(a, b);
}

// Strictly falling weights along every edge rule out cycles and make an occurrence imply a lower
// weight, so the weight test already covers both occurrence tests. It fails, for example, for f(c)
// of weight 2 when c is represented by g(d), also of weight 2. The cost is one visit per reachable
// term.
bool ModelRootSelector::weight_ordered(const std::vector<Keyed>& keyed) {
  std::vector<bool> seen;
  std::vector<const Term_*> todo;
  for (const Keyed& k : keyed) {
    if ((k.flags & (kEquality | kIte)) != 0) return false;
    if ((k.flags & kValue) == 0) todo.push_back(k.term);
  }
  while (!todo.empty()) {
    const Term_* u = todo.back();
    todo.pop_back();
    if (entry_at(seen, u->get_id())) continue;
    seen[u->get_id()] = true;
    const std::uint32_t w = weight(u);
    for (const Term_* c : *u) {
      const Term_* r = argument(c);
      if (weight(r) >= w) return false;
      if (r->get_arity() != 0) todo.push_back(r);
    }
  }
  return true;
}

// Packs the first tie-breaks into one integer. A symbol key is the class in the top two bits over
// a 30-bit identifier, so class 2 with identifier 5 gives 2 * 2^30 + 5 = 2147483653; the first
// argument's key fills the low half, or 0 for a term without arguments. Equal leads fall through
// to symbol_order.
void ModelRootSelector::set_leads(std::vector<Keyed>& keyed) const {
  constexpr std::uint64_t kIds = std::uint64_t{1} << kKeyBits;
  constexpr std::uint64_t kNonNumber = std::uint64_t{1} << 63;
  bool keys_fit = true;
  for (Keyed& k : keyed) {
    const Term_* t = k.term;
    if ((k.flags & kValue) != 0) {
      k.lead = ((k.flags & kNumber) != 0 ? 0 : kNonNumber) | t->get_id();
      continue;
    }
    // The loop goes on after a failed fit because the values still need their leads. Those of the
    // non-values are then all zeroed, as a mix of filled and empty leads would contradict
    // symbol_order.
    if (!keys_fit) continue;
    const Symbol* s = t->get_symbol();
    const Symbol* c =
        t->get_arity() == 0 ? nullptr : t->get_child(0)->get_symbol();
    if (s->get_id() >= kIds || (c != nullptr && c->get_id() >= kIds)) {
      keys_fit = false;
      continue;
    }
    k.lead =
        std::uint64_t{symbol_key(s)} << 32 | (c == nullptr ? 0 : symbol_key(c));
  }
  if (!keys_fit)
    for (Keyed& k : keyed)
      if ((k.flags & kValue) == 0) k.lead = 0;
}

// Copies the terms into keyed elements, sorts those and writes the terms back in place, so v keeps
// its size.
void ModelRootSelector::sort(std::vector<const Term_*>& v) {
  if (v.empty()) return;
  std::vector<Keyed> keyed(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Term_* t = v[i];
    const Symbol* s = t->get_symbol();
    Keyed& k = keyed[i];
    k.term = t;
    k.flags = 0;
    k.weight = 0;
    k.lead = 0;
    if (mgr_->is_equality(s)) k.flags |= kEquality;
    if (is_value(t)) {
      k.flags |= kValue;
      if (mgr_->is_number(s)) k.flags |= kNumber;
    } else {
      if (mgr_->is_term_ite(s)) k.flags |= kIte;
      k.weight = weight(t);
    }
  }
  if (weight_ordered(keyed)) {
    set_leads(keyed);
    Keyed* first = keyed.data();
    Keyed* last = first + keyed.size();
    // Values go first, and the two groups are sorted apart because weight_less cannot compare
    // across them: a value's lead holds a term id, a non-value's holds symbol keys.
    Keyed* mid = std::partition(
        first, last, [](const Keyed& k) { return (k.flags & kValue) != 0; });
    auto less = [this](const Keyed& x, const Keyed& y) {
      return weight_less(x, y);
    };
    sortimpl::sort(first, static_cast<std::size_t>(mid - first), less);
    sortimpl::sort(mid, static_cast<std::size_t>(last - mid), less);
  } else {
    sortimpl::sort(keyed.data(), keyed.size(),
                   [this](const Keyed& x, const Keyed& y) {
                     return keyed_less(x, y);
                   });
  }
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = keyed[i].term;
}

bool Model_lt::operator()(const Term_* a, const Term_* b) const {
  const TermManager* mgr = selector->get_term_manager();
  const bool ea = mgr->is_equality(a->get_symbol());
  const bool eb = mgr->is_equality(b->get_symbol());
  // When just one of the two is an equality, a precedes b exactly if b is the equality, which
  // moves equalities to the end.
  if (ea != eb) return eb;
  return selector->is_smaller(a, b);
}

}  // namespace drvk
