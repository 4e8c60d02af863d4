// Top-level propagation.
//
// A pass looks at the top-level conjuncts of a formula, asks the checkers
// of tpsubstitutions.cpp for facts that define a variable, orders the
// candidates so that each value is rewritten with the substitutions it
// depends on (a depth-first post-order numbering of the dependency graph;
// a variable that closes a cycle is left out of the iteration), applies
// the accepted ones to the formula and repeats until nothing changes.
// Substitutions stay in force for later formulas; each one is on the
// rewrite stack so that a pop removes it and the model can value the
// variable from its definition.
//
// Every walk is iterative and visits each distinct subterm once, so chains
// of millions of terms pass at the default stack size.

#include "engine/preprocessing/toplevelpropagator.h"

#include <algorithm>

#include "engine/dpll/terminationtest.h"
#include "engine/preprocessing/disjunctionequalities.h"
#include "engine/preprocessing/tpsubstitutions.h"
#include "engine/terms/sort.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/logger.h"
#include "engine/utils/scopedflag.h"

namespace drvk {

namespace {

// Walks the distinct subterms of `root`, parents before children; `f(t)`
// answers whether to descend. `marks` is clear before and after.
template <class F>
void walk_distinct(const Term_* root, std::vector<bool>& marks,
                   std::vector<const Term_*>& stack, F f) {
  // Records which marks were set, so that cleaning up costs as much as this walk and not as much
  // as the whole bit vector, whose size follows the largest id.
  std::vector<const Term_*> touched;
  auto mark = [&](const Term_* t) {
    const std::uint64_t id = t->get_id();
    // Doubling keeps resizing rare: id 100 gives 200 entries. The minimum of 64 covers small ids,
    // above all id 0, whose double would make no room.
    if (id >= marks.size()) marks.resize(std::max<std::uint64_t>(2 * id, 64));
    if (marks[id]) return false;
    marks[id] = true;
    touched.push_back(t);
    return true;
  };
  stack.clear();
  if (mark(root)) stack.push_back(root);
  bool stop = false;
  while (!stack.empty() && !stop) {
    const Term_* t = stack.back();
    stack.pop_back();
    // An answer of 0 ends the whole walk, 2 goes on to the children, and another value skips them.
    // f must not start a second walk on the same marks or stack.
    const int r = f(t);
    if (r == 0) stop = true;
    if (r != 2) continue;
    for (const Term_* c : *t) {
      // Marking on push, not on pop, puts a shared child on the stack once, however many parents
      // it has.
      if (mark(c)) stack.push_back(c);
    }
  }
  // An early stop can leave terms on the stack and marks set, so both are cleared on this path
  // too; the next walk relies on it.
  stack.clear();
  for (const Term_* t : touched) marks[t->get_id()] = false;
}

}  // namespace

ToplevelPropagator::ToplevelPropagator(TermManager* mgr, RewriteStack* stack,
                                       bool model_generation,
                                       bool standard_checkers,
                                       bool division_is_partial)
    : mgr_(mgr),
      stack_(stack),
      model_generation_(model_generation),
      logger_(new Logger()),
      owns_logger_(true),
      division_is_partial_(division_is_partial) {
  // Registration calls back into this object, so it runs once the members exist. Without standard
  // checkers no candidate is found until some are registered, and formulas are only rewritten with
  // existing substitutions.
  if (standard_checkers) tpsubst::register_standard_substitutions(this);
}

ToplevelPropagator::~ToplevelPropagator() {
  if (owns_logger_) delete logger_;
  for (auto& e : checkers_) {
    for (subst_check_fun* c : e.second) delete c;
  }
}

// The new logger stays the caller's property and must live as long as this object uses it; the
// destructor deletes only the logger made in the constructor.
void ToplevelPropagator::set_logger(Logger* logger) {
  if (owns_logger_) delete logger_;
  logger_ = logger;
  owns_logger_ = false;
}

Logger& ToplevelPropagator::log(int level) {
  return (*logger_)("TOPLEVELPROP") << loglevel(level) << "TOPLEVELPROP - ";
}

// Takes ownership of the checker, which the destructor deletes. It must come from new and be
// registered once, as a second entry would be deleted again. Checkers of one tag are tried in the
// order of registration.
void ToplevelPropagator::register_substitution(SymbolTag::tag tag,
                                               subst_check_fun* checker) {
  checkers_[static_cast<int>(tag)].push_back(checker);
}

bool ToplevelPropagator::is_substitution(const Term_* t, const Term_** var,
                                         const Term_** val, bool* keep) {
  if (checkers_.empty()) return false;
  auto it = checkers_.find(static_cast<int>(mgr_->get_tag(t->get_symbol())));
  if (it == checkers_.end()) return false;
  for (subst_check_fun* c : it->second) {
    // The flag is on during the first pass of each call of operator() and off in later ones, so
    // costly checkers run just once per formula.
    if (!allow_expensive_ && c->is_expensive()) continue;
    if ((*c)(this, mgr_, t, var, val, keep)) return true;
  }
  return false;
}

bool ToplevelPropagator::as_constant(const Term_* t) const {
  return mgr_->is_constant(t->get_symbol());
}

void ToplevelPropagator::collect(const Term_* t, TermSet& out) {
  walk_distinct(t, marks_, work_, [&](const Term_* s) {
    if (as_constant(s)) out.insert(s);
    return 2;
  });
}

void ToplevelPropagator::find_consts(const Term_* t, TermSet& out) {
  collect(t, out);
}

bool ToplevelPropagator::has_partial_functions(const Term_* t) {
  // Division counts as partial only if the constructor was told so. The walk ends at the first
  // division found.
  if (!division_is_partial_) return false;
  bool found = false;
  walk_distinct(t, marks_, work_, [&](const Term_* s) {
    if (mgr_->get_tag(s->get_symbol()) == SymbolTag::DIVIDE) {
      found = true;
      return 0;
    }
    return 2;
  });
  return found;
}

bool ToplevelPropagator::occurs(const Term_* v, const Term_* t, bool full) {
  // find_candidate_substitutions sets this flag, so during the collection false does not prove
  // that v is absent. Cyclic definitions are caught afterwards by the numbering in
  // prepare_substitution_map.
  if (occurs_disabled_) return false;
  // Relies on a term having a larger id than its subterms: a v with id 9 cannot lie inside a t
  // with id 5. With full set, neither this shortcut nor the ranges are used.
  if (!full && v->get_id() > t->get_id()) return false;
  // The ranges record leaf ids only, so they say nothing about a v that has arguments.
  const bool use_ranges = !full && v->get_arity() == 0;
  const std::uint64_t vid = v->get_id();
  // Post-order walk recording identifier ranges of 0-ary leaves below each
  // term; a subterm whose range excludes v is not entered.
  struct Frame {
    const Term_* t;
    bool expanded;
  };
  std::vector<Frame> stack{{t, false}};
  std::vector<const Term_*> touched;
  auto seen = [&](const Term_* s) {
    const std::uint64_t id = s->get_id();
    return id < marks_.size() && marks_[id];
  };
  auto mark = [&](const Term_* s) {
    const std::uint64_t id = s->get_id();
    if (id >= marks_.size()) {
      marks_.resize(std::max<std::uint64_t>(2 * id, 64));
    }
    marks_[id] = true;
    touched.push_back(s);
  };
  bool found = false;
  while (!stack.empty() && !found) {
    Frame& fr = stack.back();
    const Term_* s = fr.t;
    if (!fr.expanded) {
      // Children are marked when visited, not when pushed, so a shared subterm can be on the stack
      // several times; later copies are dropped here.
      if (seen(s)) {
        stack.pop_back();
        continue;
      }
      mark(s);
      if (s == v) {
        found = true;
        break;
      }
      if (use_ranges && !ranges_.empty()) {
        auto r = ranges_.find(s);
        if (r != ranges_.end() &&
            (vid < r->second.first || vid > r->second.second)) {
          stack.pop_back();
          continue;
        }
      }
      // This must come before the pushes: fr refers into the vector, and growing it may move the
      // frames.
      fr.expanded = true;
      for (const Term_* c : *s) {
        if (!seen(c)) stack.push_back({c, false});
      }
      continue;
    }
    stack.pop_back();
    if (!ranges_.empty() && ranges_.find(s) != ranges_.end()) continue;
    if (s->get_arity() == 0) {
      ranges_[s] = {s->get_id(), s->get_id()};
      continue;
    }
    if (ranges_.empty()) continue;
    std::uint64_t lo = UINT64_MAX, hi = 0;
    bool complete = true;
    for (const Term_* c : *s) {
      auto r = ranges_.find(c);
      if (r == ranges_.end()) {
        complete = false;
        break;
      }
      lo = std::min(lo, r->second.first);
      hi = std::max(hi, r->second.second);
    }
    // A range is stored only if each child has one, because a range that is too narrow would make
    // a later search skip a term containing v. Ranges serve later calls until clear_pass_state
    // drops them.
    if (complete) ranges_[s] = {lo, hi};
  }
  for (const Term_* s : touched) marks_[s->get_id()] = false;
  return found;
}

// Images are kept in cache_ and reused by the next call, so a caller that switches to another map
// must clear the cache first. Terms are replaced bottom-up, and t itself may be a key of m.
const Term_* ToplevelPropagator::perform_substitutions(const Term_* t,
                                                       const TermMap& m) {
  if (m.empty()) return t;
  auto& stack = rewrite_stack_;
  stack.clear();
  stack.push_back(t);
  while (!stack.empty()) {
    const Term_* s = stack.back();
    if (!cache_.empty() && cache_.find(s) != cache_.end()) {
      stack.pop_back();
      continue;
    }
    auto mit = m.find(s);
    if (mit != m.end()) {
      // The value is taken as it stands and is not rewritten in turn. Chains such as x to y and y
      // to z need values that are already expanded, or the fixpoint variant.
      cache_[s] = mit->second;
      stack.pop_back();
      continue;
    }
    // One lookup per child: it finds the children still to do and gives
    // the images of the others.
    bool pushed = false;
    bool changed = false;
    args_.clear();
    for (const Term_* c : *s) {
      auto it = cache_.find(c);
      if (it == cache_.end()) {
        stack.push_back(c);
        pushed = true;
      } else if (!pushed) {
        args_.push_back(it->second);
        changed = changed || it->second != c;
      }
    }
    // s stays below its children on the stack and is taken up again when they have images; args_
    // is then collected afresh.
    if (pushed) continue;
    stack.pop_back();
    if (test_ != nullptr) (*test_)();
    // A term without changed children is kept as the same object, which lets callers detect that
    // nothing happened by comparing pointers.
    const Term_* r = s;
    if (changed) {
      std::vector<const Term_*> args(args_);
      r = mgr_->make_term(s->get_symbol(), args);
    }
    cache_[s] = r;
  }
  return cache_.find(t)->second;
}

// Repeats single steps until the term stays the same: with x to y and y to 3, f(x) becomes f(y),
// then f(3). The cache holds one-step images and is cleared each round. m must be free of cycles,
// as x to f(x) would grow without end.
const Term_* ToplevelPropagator::perform_substitutions_fixpoint(
    const Term_* t, const TermMap& m) {
  for (;;) {
    cache_.clear();
    const Term_* r = perform_substitutions(t, m);
    if (r == t) return r;
    t = r;
  }
}

// Expands the definition with all current substitutions, while get_subst_value returns it as
// stored. The answer is null for a term that is not substituted, and cache_ is overwritten
// otherwise.
const Term_* ToplevelPropagator::get_substitution(const Term_* t) {
  if (!is_substituted(t)) return nullptr;
  cache_.clear();
  return perform_substitutions_fixpoint(subst_map_.find(t)->second, subst_map_);
}

const Term_* ToplevelPropagator::get_subst_value(const Term_* t) const {
  if (subst_map_.empty()) return nullptr;
  auto it = subst_map_.find(t);
  return it == subst_map_.end() ? nullptr : it->second;
}

// A null entry in the log marks a backtrack point. Constants first seen after it are forgotten,
// and the marker itself is removed; substitutions are not touched here.
void ToplevelPropagator::pop_backtrack_point() {
  while (!seen_log_.empty()) {
    const Term_* t = seen_log_.back();
    seen_log_.pop_back();
    if (t == nullptr) return;
    seen_consts_.erase(t);
  }
}

// Drops the data of one call. subst_map_, seen_consts_ and protected_ are left alone, because
// later formulas depend on them.
void ToplevelPropagator::clear_pass_state() {
  iter_map_.clear();
  ranges_.clear();
  work_.clear();
  visited_.clear();
  candidate_vars_.clear();
  levels_.clear();
  formula_consts_.clear();
  kept_.clear();
}

const Term_* ToplevelPropagator::operator()(const Term_* formula, int limit) {
  ScopedFlag no_typecheck(mgr_->typecheck_enabled, false);
  // Covers exits by exception, such as the error thrown in prepare_substitution_map. Half-built
  // pass data would otherwise leak into the next call, and occurs could stay disabled.
  struct PassCleanup {
    ToplevelPropagator* tp;
    bool done = false;
    ~PassCleanup() {
      if (!done) {
        tp->clear_pass_state();
        tp->occurs_disabled_ = false;
      }
    }
  } cleanup{this};

  formula_consts_.clear();
  // Earlier substitutions are applied first, so that variables defined before do not come up as
  // candidates again, which prepare_substitution_map rejects with an error.
  const Term_* f = conjoin_disjunction_equalities(
      mgr_, perform_substitutions_fixpoint(formula, subst_map_));
  // Taken before the passes run, so that variables they eliminate are still remembered as
  // constants of this formula.
  find_consts(f, formula_consts_);
  allow_expensive_ = true;

  std::vector<TermPair> candidates;
  DepMap deps;
  std::vector<const Term_*> late;
  // A limit of zero or less means no bound: the loop then ends when a pass leaves the formula
  // unchanged.
  for (int iter = 0; limit <= 0 || iter < limit; ++iter) {
    log(2) << "iter: " << iter << endlog;
    candidates.clear();
    deps.clear();
    cache_.clear();
    find_candidate_substitutions(f, candidates, deps);
    prepare_substitution_map(candidates, deps, iter_map_);
    cache_.clear();
    const Term_* g = perform_substitutions(f, iter_map_);
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      const Term_* var = it->first;
      const Term_* val = it->second;
      // A kept variable is replaced in the formula, but its equation is added back and it never
      // enters subst_map_. It leaves the map first, since otherwise the left side would itself be
      // replaced by the value. For p(x) with x kept as a/b, the result is p(a/b) and x = a/b.
      iter_map_.erase(var);
      cache_.clear();
      const Term_* v = perform_substitutions_fixpoint(var, iter_map_);
      const Term_* e = val->get_type() == mgr_->get_bool_type()
                           ? mgr_->make_iff(v, val)
                           : mgr_->make_equal(v, val);
      g = mgr_->make_and(g, e);
      // Without protection the next pass could take the equation just added as a new candidate.
      set_protected(v);
    }
    kept_.clear();
    allow_expensive_ = false;
    for (const auto& [k, val] : iter_map_) {
      if (!seen_consts_.empty() && seen_consts_.find(k) != seen_consts_.end()) {
        // An earlier formula already uses k without this definition. Its equation must be given
        // back at the end, or the link between the two formulas would be lost.
        late.push_back(k);
      }
      subst_map_[k] = val;
    }
    iter_map_.clear();
    if (g == f) break;
    f = g;
  }
  // These equations are added after the last pass, so that no pass can consume them again. Their
  // values are fully expanded first.
  for (const Term_* k : late) {
    auto it = subst_map_.find(k);
    if (it == subst_map_.end()) continue;
    cache_.clear();
    const Term_* v = perform_substitutions_fixpoint(it->second, subst_map_);
    const Term_* e = k->get_type() == mgr_->get_bool_type()
                         ? mgr_->make_iff(k, v)
                         : mgr_->make_equal(k, v);
    f = mgr_->make_and(f, e);
  }
  for (const Term_* c : formula_consts_) {
    // Recorded only now, so that this formula's own constants did not count as seen during its
    // passes. Only new entries are logged, so a pop removes just what was added since its marker.
    if (seen_consts_.insert(c).second) seen_log_.push_back(c);
  }
  clear_pass_state();
  cleanup.done = true;
  return f;
}

void ToplevelPropagator::find_candidate_substitutions(
    const Term_* f, std::vector<TermPair>& candidates, DepMap& deps) {
  cache_.clear();
  blocked_ = protected_;
  const bool saved_occurs = occurs_disabled_;
  occurs_disabled_ = true;
  visited_.clear();
  candidate_vars_.clear();
  std::vector<const Term_*> stack{f};
  const Symbol* and_sym = mgr_->get_and_symbol();
  while (!stack.empty()) {
    const Term_* t = stack.back();
    stack.pop_back();
    if (!visited_.insert(t).second) continue;
    if (t->get_symbol() == and_sym) {
      // Pushing in reverse makes the conjuncts come off the stack from left to right, which
      // decides which definition of a variable is found first.
      for (std::size_t i = t->get_arity(); i-- > 0;) {
        stack.push_back(t->get_child(i));
      }
      continue;
    }
    const Term_* var = nullptr;
    const Term_* val = nullptr;
    bool keep = false;
    if (!is_substitution(t, &var, &val, &keep)) continue;
    // The first definition wins. For x = 1 and x = 2, x is replaced by 1, and the second conjunct
    // stays in the formula as 1 = 2.
    if (!candidate_vars_.insert(var).second) continue;
    if (model_generation_ && !keep) keep = has_partial_functions(val);
    candidates.emplace_back(var, val, keep);
    log(2) << "candidate: " << outshallowterm{mgr_, var} << " --> "
           << outshallowterm{mgr_, val} << endlog;
  }
  // Dependencies are computed only when all candidates are known, since a value may mention a
  // variable whose definition is found later.
  for (const TermPair& c : candidates) {
    compute_subst_dependencies(c.var(), c.val(), candidate_vars_, deps);
  }
  occurs_disabled_ = saved_occurs;
}

void ToplevelPropagator::compute_subst_dependencies(
    const Term_* var, const Term_* val, const TermSet& candidate_vars,
    DepMap& deps) {
  // The entry is created even if it stays empty. If val contains var itself, var is listed as its
  // own dependency and the numbering sees a cycle.
  std::vector<const Term_*>& d = deps[var];
  walk_distinct(val, marks_, work_, [&](const Term_* s) {
    if (!candidate_vars.empty() &&
        candidate_vars.find(s) != candidate_vars.end()) {
      d.push_back(s);
    }
    return 2;
  });
}

void ToplevelPropagator::prepare_substitution_map(
    std::vector<TermPair>& candidates, DepMap& deps, TermMap& out) {
  levels_.clear();
  TermSet& erased = visited_;
  erased.clear();
  work_.clear();
  int counter = 1;
  auto level_of = [&](const Term_* t) -> const int* {
    if (levels_.empty()) return nullptr;
    auto it = levels_.find(t);
    return it == levels_.end() ? nullptr : &it->second;
  };
  for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
    if (level_of(c->var()) != nullptr) continue;
    work_.push_back(c->var());
    while (!work_.empty()) {
      const Term_* t = work_.back();
      const int* lt = level_of(t);
      if (lt != nullptr && *lt != 0) {
        work_.pop_back();
        continue;
      }
      // Level 0 means that t is on the current path; finished terms get levels from 1 upwards.
      // Setting it before the dependencies are read lets x := x + 1 find itself.
      levels_[t] = 0;
      bool pushed = false;
      auto dit = deps.empty() ? deps.end() : deps.find(t);
      if (dit != deps.end()) {
        for (const Term_* u : dit->second) {
          const int* lu = level_of(u);
          if (lu == nullptr) {
            work_.push_back(u);
            pushed = true;
          } else if (*lu == 0) {
            // Reaching a term on the path closes a cycle. For a := f(b) and b := g(a), the search
            // starts at b, goes to a and meets b again: b is dropped, a gets level 1 and its
            // substitution survives.
            if (erased.insert(u).second) {
              log(2) << "erased: " << outshallowterm{mgr_, u} << endlog;
            }
          }
        }
      }
      if (!pushed) {
        work_.pop_back();
        levels_[t] = counter++;
      }
    }
  }
  out.clear();
  sortimpl::sort(candidates.data(), candidates.size(), TopoSort_lt{&levels_});
  // One cache serves the whole loop although out grows. In level order a value's accepted
  // dependencies are in out before it is rewritten, so a later entry cannot make a cached image
  // stale.
  cache_.clear();
  for (const TermPair& c : candidates) {
    const Term_* var = c.var();
    // The equation of a dropped variable stays in the formula, where the next pass may still use
    // it.
    if (!erased.empty() && erased.find(var) != erased.end()) continue;
    if (is_substituted(var)) {
      // Overwriting would make the earlier formulas and the model disagree
      // about var.
      log(2) << "BAD: " << outshallowterm{mgr_, var} << endlog;
      error err(
          "top-level propagation found an already substituted term "
          "again: ");
      err << mgr_->to_shallow_str_literal(var);
      throw err;
    }
    const Term_* val = c.val();
    auto dit = deps.empty() ? deps.end() : deps.find(var);
    if (dit != deps.end() && !dit->second.empty()) {
      // Values already in out are expanded, so one step is enough: with b := 3 present, a := f(b)
      // is stored as f(3). operator() can then apply the map in a single step too.
      val = perform_substitutions(val, out);
    }
    out[var] = val;
    log(2) << "subst: " << outshallowterm{mgr_, var} << " --> "
           << outshallowterm{mgr_, val} << endlog;
    // Only variables that really leave the formula get a rewrite step. A kept one is still
    // constrained by the equation that operator() adds back.
    if (!c.keep()) {
      if (stack_ != nullptr) {
        stack_->push_rewrite(ToplevelpropRewriteStep(this, var));
      }
    } else {
      kept_.emplace_back(var, val);
    }
  }
}

}  // namespace drvk
