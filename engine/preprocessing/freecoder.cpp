// Free-input propagation.
//
// One call walks the formula once to record the parents of every argument,
// then works a queue: a free constant queues its single parent; a parent
// that the per-theory tests find free is declared replaceable and queues
// its own parent in turn, and the arguments it no longer holds (the ones
// that were not free) lose it as a parent, which may make them free. The
// formula is then rebuilt with each replaceable term replaced by its proxy.
//
// Before that, the first call of a session restores what later formulas
// invalidate: an input that made a term free and occurs again gets its
// proxy's defining constraint back, and so, transitively, do the proxies
// above it and the inputs of the restored terms.

#include "engine/preprocessing/freecoder.h"

#include <string>

#include "engine/preprocessing/freecodertest.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/logger.h"

namespace drvk {

// Creates a private logger, so logging works before set_logger is called. The order of the tests
// matters, since apply_freerulers stops at the first one that accepts a term.
FreeCoder::FreeCoder(TermManager* mgr, RewriteStack* stack)
    : mgr_(mgr), owns_logger_(true), logger_(new Logger()), stack_(stack) {
  tests_.push_back(new BVFreeCoderTest(mgr, this));
  tests_.push_back(new BoolFreeCoderTest(mgr, this));
  tests_.push_back(new ArrayFreeCoderTest(mgr, this));
}

FreeCoder::~FreeCoder() {
  for (test_fun* t : tests_) delete t;
  if (owns_logger_) delete logger_;
}

// The logger passed in stays the caller's: clearing owns_logger_ keeps the destructor from
// deleting it.
void FreeCoder::set_logger(Logger* logger) {
  if (owns_logger_) delete logger_;
  logger_ = logger;
  owns_logger_ = false;
}

Logger& FreeCoder::log(int level) {
  return (*logger_)("FREECODER") << loglevel(level) << "FREECODER - ";
}

bool FreeCoder::is_proxy_for_unconstrained_term(const Term_* t) const {
  return !proxy_map_.empty() && proxy_map_.find(t) != proxy_map_.end();
}

// Resetting the call counter makes the next operator() call the one that restores constraints;
// later calls of the session skip that step.
void FreeCoder::open_session() {
  calls_in_session_ = 0;
  restored_constraints_ = mgr_->get_true_term();
}

// Hands out the conjunction gathered by the session's first call, or true when there is none.
// Symbols seen during the session enter appeared_ here rather than when met, and each is logged so
// that popping a backtrack point can make it fresh again.
void FreeCoder::close_session(const Term_*& out) {
  out = restored_constraints_ != nullptr ? restored_constraints_
                                         : mgr_->get_true_term();
  log(2) << "Restoring the following constraints: " << out->to_shallow_str()
         << " .." << endlog;
  restored_constraints_ = nullptr;
  for (const Term_* t : session_appeared_) {
    appeared_.insert(t);
    undo_log_.push_back({UndoStep::APPEARED, t});
  }
  session_appeared_.clear();
}

void FreeCoder::push_backtrack_point() {
  log(2) << "pushing bt point " << endlog;
  undo_log_.push_back({UndoStep::BACKTRACK_POINT, nullptr});
}

// Undoes logged steps newest first, up to and including the latest marker. Without a marker the
// whole log is undone.
void FreeCoder::pop_backtrack_point() {
  log(2) << "poping bt point " << endlog;
  while (!undo_log_.empty()) {
    const UndoStep u = undo_log_.back();
    undo_log_.pop_back();
    const Term_* t = u.term;
    if (u.kind == UndoStep::BACKTRACK_POINT) return;
    switch (u.kind) {
      case UndoStep::APPEARED:
        appeared_.erase(t);
        freed_parent_.erase(t);
        log(2) << t->to_str() << " will be considered a fresh var again .."
               << endlog;
        break;
      // Here t is the proxy. Its definition in proxy_map_ may be a rebuilt term that differs from
      // the term first declared, so both that one and the one in declared_term_ leave
      // replaceable_. The lookup has to come before proxy_map_ drops the entry.
      case UndoStep::DECLARED: {
        const Term_* rec = proxied_term(t);
        if (rec != nullptr) replaceable_.erase(rec);
        if (!declared_term_.empty()) {
          auto it = declared_term_.find(t);
          if (it != declared_term_.end()) {
            replaceable_.erase(it->second);
            declared_term_.erase(t);
          }
        }
        proxy_map_.erase(t);
        freed_parent_.erase(t);
        log(2) << "The term proxied by " << t->to_str()
               << " is no longer replacable .." << endlog;
        break;
      }
      case UndoStep::RESTORED:
        restored_.erase(t);
        log(2) << "The constraints corresponding to " << t->to_str()
               << " are no longer restored .." << endlog;
        break;
      default:
        break;
    }
  }
}

// Indexing adds an empty entry for an unknown p, so callers test the answer for null.
const Term_* FreeCoder::proxied_term(const Term_* p) { return proxy_map_[p]; }

void FreeCoder::enqueue(const Term_* t) {
  queue_.push_back(t);
  queued_.insert(t);
}

const Term_* FreeCoder::dequeue() {
  const Term_* t = queue_.front();
  queue_.pop_front();
  queued_.erase(t);
  return t;
}

// A constant counts as replaceable by not having appeared before, any other term by having been
// declared so.
bool FreeCoder::is_replaceable(const Term_* t) const {
  if (mgr_->is_constant(t->get_symbol())) {
    return has_not_previously_appeared(t);
  }
  return contains(replaceable_, t);
}

// The name is built from the term's id, so id 17 gives ".free_17_". declare_replaceable and the
// rebuilding pass ask separately and rely on getting the same constant for the same term.
const Term_* FreeCoder::return_proxy_for_unconstrained_term(const Term_* t) {
  const std::string name = ".free_" + std::to_string(t->get_id()) + "_";
  return fresh_symbols_.get_constant(mgr_, name, t->get_type());
}

// True for zero or one live parent, with parent left null for zero. Edges marked false don't
// count: {a: true, b: false} answers true with parent a, while {a: true, b: true} answers false
// with parent null.
bool FreeCoder::has_lt_two_parents_in_this_session(const Term_* t,
                                                   const Term_*& parent) {
  parent = nullptr;
  auto it = parents_.find(t);
  if (it == parents_.end()) {
    parents_[t];
    return true;
  }
  const Term_* only = nullptr;
  for (const auto& [p, live] : it->second) {
    if (!live) continue;
    if (only != nullptr) return false;
    only = p;
  }
  parent = only;
  return true;
}

bool FreeCoder::is_still_a_child_of_term_in_this_session(const Term_* child,
                                                         const Term_* parent) {
  return parents_[child][parent];
}

void FreeCoder::remove_from_parent_list_for_this_session(const Term_* child,
                                                         const Term_* parent) {
  parents_[child][parent] = false;
}

// Free means replaceable with exactly one live parent. A term without a parent, such as the root,
// is therefore not free, and a true answer guarantees that the parent is non-null.
bool FreeCoder::is_free_in_this_session(const Term_* t) {
  const bool r = is_replaceable(t);
  const Term_* parent;
  const bool lt_two = has_lt_two_parents_in_this_session(t, parent);
  if (!(lt_two && parent != nullptr && r)) return false;
  // A free constant is recorded as its own proxy. Restoring it later then finds t == p and adds no
  // equation.
  if (mgr_->is_constant(t->get_symbol()) &&
      !is_proxy_for_unconstrained_term(t)) {
    proxy_map_[t] = t;
  }
  return true;
}

// Once child has been restored it no longer justifies replacing parent, even though the
// freed_parent_ entry remains.
bool FreeCoder::child_still_frees_parent_in_current_session(
    const Term_* child, const Term_* parent) const {
  if (freed_parent_.empty()) return false;
  auto it = freed_parent_.find(child);
  return it != freed_parent_.end() && it->second == parent &&
         !contains(restored_, child);
}

bool FreeCoder::can_be_declared_replaceable(const Term_* t) {
  if (mgr_->is_constant(t->get_symbol())) return is_free_in_this_session(t);
  return apply_freerulers(tests_, t, true);
}

bool apply_freerulers(std::vector<FreeCoder::test_fun*>& tests, const Term_* t,
                      bool declaring) {
  for (FreeCoder::test_fun* f : tests) {
    if ((*f)(t, declaring)) return true;
  }
  return false;
}

const Term_* FreeCoder::operator()(const Term_* formula) {
  parents_.clear();
  replaced_in_call_.clear();
  responsible_children_.clear();
  new_proxies_.clear();
  // Terms declared replaceable in earlier sessions are swapped for their proxies first, so that
  // the parent edges below describe the rewritten formula.
  if (calls_in_session_ == 0 && !freed_parent_.empty()) {
    formula = evaluate_according_to_replacabe_terms(formula);
  }

  // Parents of every argument, each distinct subterm once.
  std::uint64_t visits = 0;
  {
    TermSet seen;
    std::vector<const Term_*> stack{formula};
    seen.insert(formula);
    while (!stack.empty()) {
      const Term_* t = stack.back();
      stack.pop_back();
      visits += 2;
      for (const Term_* c : *t) {
        // Edges are keyed by the parent term, so x in f(x, x) has one parent, not two.
        parents_[c][t] = true;
        if (seen.insert(c).second) stack.push_back(c);
      }
    }
  }
  // A constant asserted on its own is nobody's argument, yet it appears:
  // a later formula must not find it free, and it restores what it freed.
  if (mgr_->is_constant(formula->get_symbol())) parents_[formula];

  // The keys are copied because the helpers called in the loop may insert into parents_, which
  // must not happen while iterating over it.
  std::vector<const Term_*> keys;
  keys.reserve(parents_.size());
  for (const auto& e : parents_) keys.push_back(e.first);
  std::vector<const Term_*> free_parents, reappeared;
  for (const Term_* c : keys) {
    if (!mgr_->is_constant(c->get_symbol())) continue;
    if (!contains(appeared_, c)) {
      session_appeared_.insert(c);
      const Term_* parent;
      has_lt_two_parents_in_this_session(c, parent);
      if (is_free_in_this_session(c)) free_parents.push_back(parent);
    }
    if (!freed_parent_.empty() &&
        freed_parent_.find(c) != freed_parent_.end()) {
      reappeared.push_back(c);
    }
  }
  // Restoration shares queue_ with the propagation and drains it, so the free parents may be
  // queued only afterwards.
  if (calls_in_session_ == 0) {
    for (const Term_* c : reappeared) {
      if (!is_in_queue(c) && !contains(restored_, c)) enqueue(c);
    }
    restored_constraints_ = calculate_constraints_that_must_be_restored();
  }
  // Two free arguments of one term list that parent twice; the queue test drops the repeat.
  for (const Term_* p : free_parents) {
    if (!is_in_queue(p)) enqueue(p);
  }
  const Term_* result = replace_replaceable_terms(formula);
  log(2) << "We can replace " << replaced_in_call_.size() << " / " << visits
         << " .." << endlog;
  log(2) << "We can replace: " << endlog;
  for (const Term_* p : new_proxies_) {
    log(2) << p->to_str() << " <== " << proxy_map_[p]->to_shallow_str()
           << endlog;
  }
  ++calls_in_session_;
  return result;
}

// Works the queue until nothing more becomes free, then rebuilds root. Suppose x occurs only in x
// + y, y also occurs in p(y), and the tests accept x + y because of x. Declaring x + y removes its
// edge to y, y is left with the single parent p(y) and is queued, and when dequeued it is free and
// queues p(y).
const Term_* FreeCoder::replace_replaceable_terms(const Term_* root) {
  while (!queue_.empty()) {
    const Term_* u = dequeue();
    if (!is_replaceable(u) && can_be_declared_replaceable(u)) {
      declare_replaceable(u);
      for (const Term_* c : *u) {
        if (!is_free_in_this_session(c) &&
            is_still_a_child_of_term_in_this_session(c, u)) {
          remove_from_parent_list_for_this_session(c, u);
          if (has_lt_two_parents_in_this_session(c) && !is_in_queue(c)) {
            enqueue(c);
          }
        }
      }
    } else {
      // A term that lost its last parent is no longer part of the formula, so its arguments lose
      // it as a parent too. The root has no parent from the start and must be exempt.
      const Term_* p;
      if (has_lt_two_parents_in_this_session(u, p) && p == nullptr &&
          u != root) {
        for (const Term_* c : *u) {
          if (is_still_a_child_of_term_in_this_session(c, u)) {
            remove_from_parent_list_for_this_session(c, u);
            if (!is_in_queue(c)) enqueue(c);
          }
        }
      }
    }
    if (is_free_in_this_session(u)) {
      const Term_* q;
      has_lt_two_parents_in_this_session(u, q);
      if (q != nullptr && !is_replaceable(q) && !is_in_queue(q)) enqueue(q);
    }
  }
  return evaluate_according_to_replacabe_terms(root);
}

void FreeCoder::declare_replaceable(const Term_* u) {
  log(2) << u->to_shallow_str() << " (" << u->get_id() << ") is replaceable "
         << endlog;
  replaceable_.insert(u);
  const Term_* p = return_proxy_for_unconstrained_term(u);
  replaced_in_call_[u] = p;
  // The free arguments have to be collected before the caller removes edges. An argument that
  // becomes free only through that removal did not help to free u and must not be listed.
  std::vector<const Term_*>& resp = responsible_children_[u];
  resp.clear();
  for (const Term_* c : *u) {
    if (is_free_in_this_session(c)) {
      log(2) << c->to_shallow_str()
             << " is a free child responsible for this .." << endlog;
      resp.push_back(c);
    }
  }
  new_proxies_.push_back(p);
  declared_term_[p] = u;
  if (stack_ != nullptr) stack_->push_rewrite(FreeCodeRewriteStep(this, p));
  // The proxy counts as a symbol of this session, so close_session moves it to appeared_ along
  // with the constants.
  session_appeared_.insert(p);
  undo_log_.push_back({UndoStep::DECLARED, p});
}

// Rebuilds t bottom-up with an explicit stack: a term is expanded on its first visit and built on
// the second, when its arguments are all cached.
const Term_* FreeCoder::evaluate_according_to_replacabe_terms(const Term_* t) {
  TermMap cache;
  std::vector<std::pair<const Term_*, bool>> stack{{t, false}};
  while (!stack.empty()) {
    auto [u, expanded] = stack.back();
    // A shared term can be pushed by several parents before it is built; the leftover entries are
    // dropped here.
    if (!cache.empty() && cache.find(u) != cache.end()) {
      stack.pop_back();
      continue;
    }
    if (!expanded) {
      stack.back().second = true;
      for (const Term_* c : *u) {
        if (cache.empty() || cache.find(c) == cache.end()) {
          stack.push_back({c, false});
        }
      }
      continue;
    }
    stack.pop_back();
    args_.clear();
    bool changed = false;
    for (const Term_* c : *u) {
      const Term_* r = cache.find(c)->second;
      args_.push_back(r);
      changed = changed || r != c;
    }
    const Term_* u2 = u;
    if (changed) {
      std::vector<const Term_*> args(args_);
      u2 = mgr_->make_term(u->get_symbol(), args);
    }
    // The test uses the original u, but the definition stored is the rebuilt u2. If x + y has
    // proxy p1 and (x + y) * z has proxy p2, then p2 is defined as p1 * z, so restoring p2 alone
    // does not bring back the definition of p1.
    if (is_replaceable(u) && !mgr_->is_constant(u->get_symbol())) {
      const Term_* p = return_proxy_for_unconstrained_term(u);
      cache[u] = p;
      proxy_map_[p] = u2;
      if (!responsible_children_.empty()) {
        auto it = responsible_children_.find(u);
        if (it != responsible_children_.end()) {
          // Keyed by the argument's replacement, a proxy or the constant itself, because that is
          // the symbol a later formula would contain.
          for (const Term_* c : it->second)
            freed_parent_[cache.find(c)->second] = p;
        }
      }
    } else {
      cache[u] = u2;
    }
  }
  return cache.find(t)->second;
}

// Starts from the queued symbols that occur again and conjoins the definitions needed. From each p
// it goes up to the proxy p helped to free, and down into p's own definition. Symbols already in
// restored_ are not queued again, which ends the loop.
const Term_* FreeCoder::calculate_constraints_that_must_be_restored() {
  const Term_* conjunction = mgr_->get_true_term();
  while (!queue_.empty()) {
    const Term_* p = dequeue();
    // This must come before the tests below: it puts p in restored_, so
    // child_still_frees_parent_in_current_session no longer answers true for p.
    restore_unconstraint_formula_for_proxy(p, conjunction);
    if (!freed_parent_.empty()) {
      auto it = freed_parent_.find(p);
      if (it != freed_parent_.end()) {
        const Term_* q = it->second;
        const Term_* qt = proxied_term(q);
        // The parent's proxy keeps its definition out of the formula as long as the tests, run
        // without declaring, still find the term free through another argument.
        if (qt != nullptr && !apply_freerulers(tests_, qt, false) &&
            !is_in_queue(q) && !contains(restored_, q)) {
          enqueue(q);
        }
      }
    }
    const Term_* pt = proxied_term(p);
    if (pt == nullptr) continue;
    TermSet seen;
    std::vector<const Term_*> stack{pt};
    seen.insert(pt);
    while (!stack.empty()) {
      const Term_* s = stack.back();
      stack.pop_back();
      // Restoring p's definition makes its constants occur again. Those that freed some other
      // proxy are queued; those that freed p itself need nothing more, as p is already restored.
      if (mgr_->is_constant(s->get_symbol()) && !freed_parent_.empty()) {
        auto f = freed_parent_.find(s);
        if (f != freed_parent_.end() && f->second != p && !is_in_queue(s) &&
            !contains(restored_, s)) {
          enqueue(s);
        }
      }
      for (const Term_* c : *s) {
        if (seen.insert(c).second) stack.push_back(c);
      }
    }
  }
  return conjunction;
}

// Marks p as restored even when it has no definition or stands for itself, in which case no
// constraint is added. The step is logged so that popping a backtrack point lets p be restored
// anew.
void FreeCoder::restore_unconstraint_formula_for_proxy(
    const Term_* p, const Term_*& conjunction) {
  restored_.insert(p);
  const Term_* t = proxied_term(p);
  if (t != nullptr && t != p) {
    const Term_* c = p->get_type() == mgr_->get_bool_type()
                         ? mgr_->make_iff(t, p)
                         : mgr_->make_equal(t, p);
    log(2) << "restoring the constraint for " << p->to_str()
           << " <== " << c->to_shallow_str() << endlog;
    conjunction = mgr_->make_and(conjunction, c);
  }
  undo_log_.push_back({UndoStep::RESTORED, p});
}

}  // namespace drvk
