// The term if-then-else encoder keeps a term-level ite and adds its two
// defining clauses. It also owns the simplifications run before encoding:
// an optional minimisation along then-branches, the trivial nesting rules
// ite(c, ite(c, x, y), z) -> ite(c, x, z), and the conversion of an atom
// over trees of if-then-else terms with constant leaves into a Boolean
// combination of the conditions. Every walk is iterative.

#include "engine/preprocessing/termiteencoder.h"

#include "engine/dpll/terminationtest.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/terms/termmanager.h"

namespace drvk {

// Defines a term-level ite by clauses and simplifies ites beforehand. Encoding leaves t in place
// and adds (not c or t = a) and (c or t = b), so when c holds the first clause forces t = a and
// the second is already satisfied. Separately, simplify runs the optional minimisation and then
// the basic pass, whose visitor calls come back through visit and are routed by mode_. The basic
// pass works bottom-up through basic_cache_ and hands suitable atoms to a nested conversion pass
// with its own conv_cache_ and memo_.
bool TermIteEncoder::operator()(TermManager* mgr, const Term_* t,
                                const Term_*& result,
                                std::vector<const Term_*>& constraints,
                                ConstraintEncoder::TermSet& added) {
  (void)result, (void)added;
  const Term_* c = t->get_child(0);
  constraints.push_back(
      mgr->make_or(mgr->make_not(c), mgr->make_equal(t, t->get_child(1))));
  constraints.push_back(mgr->make_or(c, mgr->make_equal(t, t->get_child(2))));
  return true;
}

// Recognises binary sums only; visit_simpl_1 uses it to tell a mere regrouping from a real change.
bool TermIteEncoder::is_sum(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  return t->get_arity() == 2 && (s == mgr_->get_plus_int_symbol() ||
                                 s == mgr_->get_plus_rat_symbol());
}

// An arithmetic equality or order atom, when the term manager simplifies
// with the standard functors: its simplified form then depends only on the
// linear forms of its two sides.
bool TermIteEncoder::is_linear_atom(const Term_* t) const {
  if (t->get_arity() != 2 || t->get_type() != mgr_->get_bool_type() ||
      !mgr_->simplification_enabled) {
    return false;
  }
  const Type* ty = t->get_child(0)->get_type();
  if (ty != mgr_->get_int_type() && ty != mgr_->get_real_type()) return false;
  const SymbolTag::tag tag = mgr_->get_tag(t->get_symbol());
  return (tag == SymbolTag::EQ || tag == SymbolTag::LEQ) &&
         dynamic_cast<const StdTermSimplifier*>(mgr_->simplifier) != nullptr;
}

void TermIteEncoder::check_termination() const {
  if (test_ != nullptr) (*test_)();
}

// Boolean terms outside this set are treated as atoms by both passes.
bool TermIteEncoder::is_connective(const Symbol* s) const {
  return s == mgr_->get_true_symbol() || s == mgr_->get_false_symbol() ||
         s == mgr_->get_and_symbol() || s == mgr_->get_or_symbol() ||
         s == mgr_->get_not_symbol() || s == mgr_->get_iff_symbol();
}

const Term_* TermIteEncoder::simplify(const Term_* t) {
  if (minimize_) {
    // The assumed conditions, the terms known to be unchanged and the call count belong to one
    // run, so they are reset before each minimisation.
    path_.clear();
    fixed_.clear();
    calls_ = 0;
    int count = 0;
    bool changed = false;
    t = aggressively_simplify(t, count, changed);
  }
  if (!basic_) return t;
  return do_basic_simplifications(t);
}

// Minimisation along then-branches: a condition already assumed on the
// path selects its then-branch. Written with explicit frames.
const Term_* TermIteEncoder::aggressively_simplify(const Term_* root,
                                                   int& count, bool& changed) {
  // For an ite, stage 0 looks at the condition, 1 receives its result, 2 chooses how to treat the
  // then-branch, 3 passes that branch on as the whole answer, and 4 rebuilds the ite. Other terms
  // use i and args to collect their children's results.
  struct Frame {
    const Term_* t;
    int stage = 0;
    std::size_t i = 0;
    bool changed = false;
    const Term_* cond = nullptr;
    std::vector<const Term_*> args;
  };
  std::vector<Frame> frames;
  const Term_* ret = nullptr;
  bool ret_changed = false;
  // Either answers at once (into ret) or pushes a frame.
  auto enter = [&](const Term_* t) {
    // A limit of 0 means no limit. With a limit of 3, the calls that see 0, 1 and 2 go on and
    // later ones return their term untouched.
    if (call_limit_ != 0) {
      const std::uint64_t before = calls_++;
      if (!(static_cast<std::uint64_t>(call_limit_) > before)) {
        ret = t;
        ret_changed = false;
        return false;
      }
    }
    // fixed_ holds terms that already came back unchanged in this run, so they are not walked
    // again.
    if (!fixed_.empty() && fixed_.find(t) != fixed_.end()) {
      ret = t;
      ret_changed = false;
      return false;
    }
    frames.emplace_back();
    frames.back().t = t;
    return true;
  };
  if (!enter(root)) {
    changed = changed || ret_changed;
    return ret;
  }
  while (!frames.empty()) {
    // enter may grow frames and so invalidate f. Every update of f, such as the stage or the
    // index, must therefore come before the call to enter, and f must not be used after it.
    Frame& f = frames.back();
    const Term_* t = f.t;
    if (!mgr_->is_term_ite(t->get_symbol())) {
      // A nonzero i means that ret holds the result of child i - 1, whether enter answered at once
      // or a frame produced it.
      if (f.i > 0) {
        f.args.push_back(ret);
        f.changed = f.changed || ret_changed;
      }
      if (f.i < t->get_arity()) {
        const Term_* c = t->get_child(f.i++);
        enter(c);
        continue;
      }
      const Term_* r =
          t->get_arity() == 0 ? t : mgr_->do_make_term(t->get_symbol(), f.args);
      if (!f.changed) fixed_.insert(r);
      ret = r;
      ret_changed = f.changed;
      frames.pop_back();
      continue;
    }
    switch (f.stage) {
      case 0: {
        const Term_* c = t->get_child(0);
        // A condition already assumed is used as it stands, without simplifying it first.
        if (!path_.empty() && path_.find(c) != path_.end()) {
          f.cond = c;
          f.stage = 2;
        } else {
          f.stage = 1;
          enter(c);
        }
        continue;
      }
      case 1:
        f.cond = ret;
        f.stage = 2;
        continue;
      case 2:
        // The test is repeated because the simplified condition may be on the path even when the
        // original was not. With c assumed by the outer ite, ite(c, f(ite(c, x, y)), z) becomes
        // ite(c, f(x), z).
        if (!path_.empty() && path_.find(f.cond) != path_.end()) {
          ++count;
          f.stage = 3;
        } else {
          // Inserted only when absent, so the erase in the last stage removes exactly this frame's
          // assumption and not one made further out.
          path_.insert(f.cond);
          f.stage = 4;
        }
        enter(t->get_child(1));
        continue;
      case 3:
        // The then-branch's result is still in ret and becomes the answer for the whole ite.
        if (!ret_changed) fixed_.insert(ret);
        frames.pop_back();
        continue;
      default: {
        // The assumption ends with the then-branch. The else-branch is taken over unsimplified, as
        // nothing is recorded about c being false.
        path_.erase(f.cond);
        const Term_* r = mgr_->make_term_ite(f.cond, ret, t->get_child(2));
        ret = r;
        ret_changed = true;
        frames.pop_back();
        continue;
      }
    }
  }
  changed = changed || ret_changed;
  return ret;
}

int TermIteEncoder::visit(const Term_* t, bool pre) {
  if (mode_ == 0) return visit_simpl_1(t, pre);
  if (mode_ == 1) return visit_simpl_2(t, pre);
  return 0;
}

const Term_* TermIteEncoder::do_basic_simplifications(const Term_* t) {
  // visit dispatches on mode_, so it has to be set before the walk starts.
  mode_ = 0;
  {
    TermVisitor<TermIteEncoder> v(this, true, &marks_);
    v.visit(t, true);
  }
  auto found = basic_cache_.find(t);
  const Term_* r = found == basic_cache_.end() ? t : found->second;
  // Pending side constraints are conjoined to this result and then cleared, so that they do not
  // leak into the next formula.
  for (const Term_* c : side_constraints_) r = mgr_->make_and(r, c);
  side_constraints_.clear();
  return r;
}

int TermIteEncoder::visit_simpl_1(const Term_* t, bool pre) {
  // All the work happens on the post visit, which relies on the arguments having been handled
  // already.
  if (pre) return 2;
  check_termination();
  const Term_* t2 = t;
  bool regroups = false;
  if (t->get_arity() > 0) {
    args_.clear();
    bool changed = false;
    // Every argument that changed is a regrouped sum.
    bool regrouped = true;
    for (const Term_* c : *t) {
      auto it = basic_cache_.find(c);
      const Term_* r = it == basic_cache_.end() ? c : it->second;
      args_.push_back(r);
      if (r != c) {
        changed = true;
        regrouped = regrouped && !regrouped_.empty() &&
                    regrouped_.find(c) != regrouped_.end();
      }
    }
    // Regrouped sides give an atom the same normal form as its own sides,
    // which are cheaper to normalise (a normal form comes back at once).
    if (changed && regrouped && is_linear_atom(t)) {
      // With changed reset, the check below can skip the rebuild altogether when t is known to
      // rebuild to itself.
      args_.assign(t->begin(), t->end());
      changed = false;
    }
    // A rebuild from unchanged arguments that is known to give the term
    // back is skipped.
    if (changed || !mgr_->rebuilds_to_itself(t)) {
      const Term_ *a0 = args_[0], *a1 = args_.size() > 1 ? args_[1] : nullptr;
      t2 = mgr_->make_term(t->get_symbol(), args_);
      // True when the result is the same two arguments added in either order, such as y + x coming
      // back as x + y, and every argument that changed was itself only regrouped. Any other change
      // in an argument rules it out.
      regroups = t2 != t && regrouped && is_sum(t) && is_sum(t2) &&
                 ((t2->get_child(0) == a0 && t2->get_child(1) == a1) ||
                  (t2->get_child(0) == a1 && t2->get_child(1) == a0));
    }
  }
  if (!basic_cache_.empty()) {
    // The rebuilt term may have been simplified earlier; t then takes that final result directly,
    // so one lookup is enough for its parents.
    auto it = basic_cache_.find(t2);
    if (it != basic_cache_.end()) {
      const Term_* r = it->second;
      keep_basic(t, r);
      if (regroups && r == t2) regrouped_.insert(t);
      return 2;
    }
  }
  if (regroups) regrouped_.insert(t);
  if (mgr_->is_term_ite(t2->get_symbol())) {
    const Term_* s = do_trivial_ite_simplifications(t2);
    // Recorded for the rebuilt term as well, so another term that rebuilds to the same ite finds
    // the answer.
    keep_basic(t2, s);
    keep_basic(t, s);
    return 2;
  }
  if (t2->get_type() == mgr_->get_bool_type() &&
      !is_connective(t2->get_symbol())) {
    t2 = do_simplify_special_case(t2);
  }
  keep_basic(t, t2);
  return 2;
}

// A term that stays itself gets no entry: the lookups read a missing entry
// as the term, and recomputing one gives it back (the rules are
// deterministic), so the table holds only the terms that change.
void TermIteEncoder::keep_basic(const Term_* t, const Term_* r) {
  if (r != t) basic_cache_[t] = r;
}

// Looks one level into each branch. Besides the same condition, a negated one is resolved too:
// ite(c, ite(not c, x, y), z) becomes ite(c, y, z). The comparisons are by pointer.
const Term_* TermIteEncoder::do_trivial_ite_simplifications(const Term_* t) {
  const Term_* c = t->get_child(0);
  const Term_* a = t->get_child(1);
  const Term_* b = t->get_child(2);
  const Term_* nc = mgr_->make_not(c);
  const Term_* r = t;
  const Term_* a2 = a;
  if (mgr_->is_term_ite(a->get_symbol())) {
    const Term_* c2 = a->get_child(0);
    if (c2 == c) {
      a2 = a->get_child(1);
      r = mgr_->make_term_ite(c, a2, b);
    } else if (c2 == nc) {
      a2 = a->get_child(2);
      r = mgr_->make_term_ite(c, a2, b);
    }
  }
  if (mgr_->is_term_ite(b->get_symbol())) {
    const Term_* c3 = b->get_child(0);
    // a2 carries over a shortening of the then-branch, so both sides can shrink at once: ite(c,
    // ite(c, x, y), ite(c, u, v)) gives ite(c, x, v).
    if (c3 == nc) return mgr_->make_term_ite(c, a2, b->get_child(1));
    if (c3 == c) return mgr_->make_term_ite(c, a2, b->get_child(2));
  }
  return r;
}

// Converts a binary atom only if every leaf reachable through the ite branches on both sides is a
// numeral, true or false; otherwise t comes back unchanged. For example, ite(c, 1, 2) = 1 reduces
// to c once the equalities between numerals are folded.
const Term_* TermIteEncoder::do_simplify_special_case(const Term_* t) {
  if (t->get_arity() != 2) return t;
  auto numeral_leaf = [&](const Term_* u) {
    return u->get_arity() == 0 &&
           (mgr_->is_number(u->get_symbol()) || u == mgr_->get_true_term() ||
            u == mgr_->get_false_term());
  };
  // Most atoms have no if-then-else side: decided without a walk.
  const Term_* l = t->get_child(0);
  const Term_* r = t->get_child(1);
  const bool l_ite = mgr_->is_term_ite(l->get_symbol());
  const bool r_ite = mgr_->is_term_ite(r->get_symbol());
  if ((!l_ite && !numeral_leaf(l)) || (!r_ite && !numeral_leaf(r))) return t;
  std::vector<const Term_*> work{l, r};
  hsh::HashSet<const Term_*> seen;
  while (!work.empty()) {
    const Term_* u = work.back();
    work.pop_back();
    // Branches may share subtrees; visiting each once keeps the walk linear in the number of
    // distinct terms.
    if (!seen.insert(u).second) continue;
    if (mgr_->is_term_ite(u->get_symbol())) {
      work.push_back(u->get_child(1));
      work.push_back(u->get_child(2));
      continue;
    }
    if (!numeral_leaf(u)) return t;
  }
  // This runs in the middle of the mode 0 walk, which must find its own mode again afterwards.
  const int saved = mode_;
  mode_ = 1;
  {
    TermVisitor<TermIteEncoder> v(this, true);
    v.visit(t, true);
  }
  mode_ = saved;
  // The lookup is unchecked: it relies on visit_simpl_2 storing an entry for t even when t does
  // not change.
  return conv_cache_.find(t)->second;
}

int TermIteEncoder::visit_simpl_2(const Term_* t, bool pre) {
  auto cached = [&](const Term_* u) -> const Term_* {
    if (conv_cache_.empty()) return nullptr;
    auto it = conv_cache_.find(u);
    return it == conv_cache_.end() ? nullptr : it->second;
  };
  if (pre) {
    // The pre visit returns 1 when the result is already stored, and 2 when the term is left to
    // the post visit.
    if (cached(t) != nullptr) return 1;
    if (can_use_simple_conversion(t)) {
      conv_cache_[t] = do_simple_conversion(t);
      return 1;
    }
    return 2;
  }
  if (cached(t) != nullptr) return 2;
  check_termination();
  const Term_* r = t;
  if (t->get_arity() > 0) {
    std::vector<const Term_*> args;
    for (const Term_* c : *t) {
      const Term_* x = cached(c);
      args.push_back(x != nullptr ? x : c);
    }
    r = mgr_->make_term(t->get_symbol(), args);
  }
  // Unlike basic_cache_, this table also records terms that map to themselves.
  conv_cache_[t] = r;
  return 2;
}

// Accepts interpreted binary predicates; the connectives are rebuilt from their converted
// arguments instead.
bool TermIteEncoder::can_use_simple_conversion(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  return t->get_type() == mgr_->get_bool_type() && !is_connective(s) &&
         s->get_arity() == 2 && mgr_->is_interpreted(s);
}

const Term_* TermIteEncoder::do_simple_conversion(const Term_* t) {
  if (t->get_symbol()->get_arity() != 2) return t;
  if (!conv_cache_.empty()) {
    auto it = conv_cache_.find(t);
    // A null entry counts as absent, as in the lookup of visit_simpl_2.
    if (it != conv_cache_.end() && it->second != nullptr) return it->second;
  }
  return do_simple_conversion(t, t->get_child(0), t->get_child(1));
}

// Pushes the predicate of t to the leaves of the if-then-else trees of l
// and r, left tree first, with the pairwise memo; iterative.
const Term_* TermIteEncoder::do_simple_conversion(const Term_* t,
                                                  const Term_* l,
                                                  const Term_* r) {
  const Symbol* sym = t->get_symbol();
  auto memo = [&](const Term_* a, const Term_* b) -> const Term_* {
    if (memo_.empty()) return nullptr;
    // The key includes the predicate and the order of the sides. The table is a member, so results
    // are shared between atoms that compare the same subtrees.
    auto it = memo_.find(SimpleConvKey{sym, a, b});
    return it == memo_.end() ? nullptr : it->second;
  };
  struct Item {
    const Term_* l;
    const Term_* r;
    bool expanded;
  };
  std::vector<Item> stack{{l, r, false}};
  while (!stack.empty()) {
    Item& it = stack.back();
    if (memo(it.l, it.r) != nullptr) {
      stack.pop_back();
      continue;
    }
    check_termination();
    // The sides are copied out because the pushes below can reallocate the stack and leave `it`
    // dangling.
    const Term_* a = it.l;
    const Term_* b = it.r;
    const bool left_ite = mgr_->is_term_ite(a->get_symbol());
    // The right tree is opened only once the left side is a leaf. For ite(c, 1, 2) <= ite(d, 0,
    // 3), the pairs with 1 and with 2 each give (not d) after folding, and since both branches
    // then agree the result is (not d), without c.
    const bool right_ite = !left_ite && mgr_->is_term_ite(b->get_symbol());
    if (!left_ite && !right_ite) {
      stack.pop_back();
      memo_[SimpleConvKey{sym, a, b}] = mgr_->make_term(sym, {a, b});
      continue;
    }
    const Term_* ite = left_ite ? a : b;
    auto pair_of = [&](const Term_* branch) {
      return left_ite ? std::make_pair(branch, b) : std::make_pair(a, branch);
    };
    const auto p1 = pair_of(ite->get_child(1));
    const auto p2 = pair_of(ite->get_child(2));
    const Term_* x = memo(p1.first, p1.second);
    const Term_* y = memo(p2.first, p2.second);
    if (x != nullptr && y != nullptr) {
      stack.pop_back();
      memo_[SimpleConvKey{sym, a, b}] = make_bool_ite(ite->get_child(0), x, y);
      continue;
    }
    if (it.expanded) {
      // A cycle cannot occur in a DAG; guard against a missing entry.
      stack.pop_back();
      continue;
    }
    // Set before the pushes, which may invalidate `it`. The item stays on the stack and is
    // combined when both branch results are in the memo.
    it.expanded = true;
    if (x == nullptr) stack.push_back({p1.first, p1.second, false});
    if (y == nullptr) stack.push_back({p2.first, p2.second, false});
  }
  return memo(l, r);
}

const Term_* TermIteEncoder::make_bool_ite(const Term_* c, const Term_* a,
                                           const Term_* b) {
  const Term_* T = mgr_->get_true_term();
  const Term_* F = mgr_->get_false_term();
  // Equal branches make the condition irrelevant, so this test comes before those that would bring
  // c into the result.
  if (a == b) return a;
  if (a == T && b == F) return c;
  if (a == F && b == T) return mgr_->make_not(c);
  // ite(c, a, not a) is true exactly when c and a agree.
  if (b->get_symbol() == mgr_->get_not_symbol() && b->get_child(0) == a) {
    return mgr_->make_iff(c, a);
  }
  // The mirrored case ite(c, not b, b) is true exactly when c and b differ.
  if (a->get_symbol() == mgr_->get_not_symbol() && a->get_child(0) == b) {
    return mgr_->make_not(mgr_->make_iff(c, b));
  }
  // The general form mentions c twice, which the special cases above avoid.
  return mgr_->make_or(mgr_->make_and(c, a),
                       mgr_->make_and(mgr_->make_not(c), b));
}

}  // namespace drvk
