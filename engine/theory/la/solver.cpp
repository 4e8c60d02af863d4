/*
 * Keeps a simplex tableau whose rows express basic variables through non-basic ones, and decides
 * whether the bounds in force have a common solution. Constraints are told by id first, then
 * pushed on a stack that tightens per-variable bounds, and popped from its end. A push moves a
 * non-basic variable onto its new bound at once, while a violated basic one is only listed in
 * out_of_bounds_ and repaired by pivots in the next check. A check ends by committing the moved
 * values to saved_beta_ or by rolling them back. A conflict is a set of constraint ids, with a
 * proof when proofs are enabled, and a pop clears its flag.
 */
#include "engine/theory/la/solver.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <set>
#include <sstream>

#include "engine/dpll/terminationtest.h"
#include "engine/theory/la/laproof.h"
#include "engine/utils/exception.h"
#include "engine/utils/logger.h"

namespace drvk::la {

// Does not return, so find_lower_elem and the switch in push_constraint can end in it without
// giving a value.
void Solver::internal_error(const char* what) {
  throw Exception(std::string("la::Solver: internal error: ") + what, true);
}

Solver::Solver(bool proofs, int verbosity)
    : verbosity_(verbosity), proofs_enabled_(proofs) {}

Logger* Solver::start_trace(const char* prefix) {
  (*logger_)("LA") << loglevel(4) << prefix;
  return logger_;
}

// Gives up the one reference the solver holds on each stored proof.
Solver::~Solver() {
  if (conflict_proof_ != nullptr) conflict_proof_->release();
  for (auto& [k, p] : hyp_proofs_) p->release();
  for (proof::Proof* p : implication_proofs_) p->release();
}

// Takes over the caller's reference to p, which may be null, and gives up the one on the former
// proof.
void Solver::set_conflict_proof(proof::Proof* p) {
  if (conflict_proof_ != nullptr) conflict_proof_->release();
  conflict_proof_ = p;
}

// The caller gets a reference of its own and must release it; null when no proof is stored.
proof::Proof* Solver::get_conflict_proof() {
  if (conflict_proof_ != nullptr) conflict_proof_->retain();
  return conflict_proof_;
}

proof::Proof* Solver::get_implication_proof(size_t i) {
  if (i >= implication_proofs_.size()) return nullptr;
  implication_proofs_[i]->retain();
  return implication_proofs_[i];
}

// An equality or disequality can serve as either a lower or an upper bound, so it gets one
// hypothesis per side: for id 7 the lower one is kept under key -7 with side 1, the upper one
// under 7 with side -1. One-sided bounds use side 0 and their plain id. The table keeps one
// reference and the caller receives another.
proof::Proof* Solver::get_or_create_hyp_proof(int id, bool lower) {
  const int kind = constraints_.at(id).kind;
  int side = 0, key = id;
  if (kind == RangeConstraint::EQUAL || kind == RangeConstraint::DISEQ) {
    side = lower ? 1 : -1;
    key = lower ? -id : id;
  }
  proof::Proof*& slot = hyp_proofs_[key];
  if (slot == nullptr) slot = new LaHyp(id, side);
  slot->retain();
  return slot;
}

// Grows all per-variable arrays together, so a test against cur_beta_.size() answers for each of
// them. Index 0 is never a variable, which leaves 0 free to mean "none"; variable 5 needs size 6.
void Solver::ensure_var(int var) {
  if (var < 1) internal_error("variable below 1");
  size_t need = static_cast<size_t>(var) + 1;
  if (cur_beta_.size() < need) {
    cur_beta_.resize(need);
    saved_beta_.resize(need);
    cols_.resize(need);
    rows_.resize(need);
    dens_.resize(need, QNumber(1));
    var_constraints_.resize(need);
    basic_.resize(need, 0);
    where_.resize(need, -1);
    xpos_.resize(need, -1);
    var_bounds_.resize(need);
    tell_epoch_.resize(need, 0);
    tell_index_.resize(need);
    elim_index_.resize(need, -1);
    range_witness_.resize(need, {0, 0});
  }
}

VariableBounds& Solver::bounds_of(int var) {
  ensure_var(var);
  return var_bounds_[var];
}

DNumber Solver::get_value(int var) const {
  DNumber v;
  get_abstract_value(var, &v);
  return v;
}

// Reads the stored model, not the current assignment; out stays untouched when the variable has no
// entry.
bool Solver::get_value(int var, QNumber* out) const {
  auto it = model_.find(var);
  if (it == model_.end()) return false;
  *out = it->second;
  return true;
}

// False also when either variable has no value, so it does not prove that the two differ.
bool Solver::are_equal(int x, int y) const {
  DNumber a, b;
  return get_abstract_value(x, &a) && get_abstract_value(y, &b) &&
         cmp(a, b) == 0;
}

// Sums coefficient times value over the entries: 2x + 3y with x = 1 and y = 2 gives 8. Variables
// beyond the end of beta count as 0.
DNumber Solver::eval_equation(const Equation& eq,
                              const std::vector<DNumber>& beta,
                              bool skip_basic) {
  DNumber v;
  for (const auto& [y, c] : eq.entries) {
    if (skip_basic && y == eq.basic) continue;
    if (y >= 0 && static_cast<size_t>(y) < beta.size()) v.add_mul(beta[y], c);
  }
  return v;
}

// Works once, at the first push or check. Variables without a told bound can then leave the
// tableau; tell_equation and do_tell_bound bring them back when a later constraint names them.
bool Solver::initialize() {
  if (initialized_) return true;
  initialized_ = true;
  const std::vector<int> vars = get_all_variables();
  std::vector<int> unconstrained;
  if (remove_unconstrained_) {
    for (int v : vars) {
      if (!var_constraints_[v].empty()) continue;
      if (Logger* l = trace()) *l << "removing unconstrained var " << v << endlog;
      unconstrained.push_back(v);
    }
  }
  // The variables that stay, but at least 20: 50 variables of which 10 are unconstrained give 40.
  default_greedy_threshold_ = std::max<unsigned long>(
      20, static_cast<std::uint32_t>(vars.size() - unconstrained.size()));
  // vars names the basic variables first; elimination goes up through all.
  std::sort(unconstrained.begin(), unconstrained.end());
  eliminate_variables(unconstrained);
  return true;
}

std::vector<int> Solver::get_constraints_on_stack() const {
  std::vector<int> out;
  for (const auto& [id, v] : constraint_stack_) out.push_back(id);
  std::sort(out.begin(), out.end());
  // An equality sits on the stack twice, once per side, so its id would otherwise be listed twice.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void Solver::get_lower_bound(int var, DNumber* out) {
  *out = bounds_of(var).top().lower;
}

void Solver::get_upper_bound(int var, DNumber* out) {
  *out = bounds_of(var).top().upper;
}

void Solver::tell_equation(int id, const Equation& eq) {
  if (Logger* l = trace()) {
    *l << "tell_equation: " << id << ", " << eq.to_str(true) << endlog;
  }
  // Returning before the id is recorded lets the same equation be told again once the conflict is
  // gone.
  if (in_conflict_) return;
  if (!equation_ids_.insert(id)) return;
  ensure_var(eq.basic);
  std::vector<int> restored;
  if (initialized_) {
    std::vector<int> seeds;
    for (const auto& [v, c] : eq.entries) {
      if (v != eq.basic && is_eliminated(v)) seeds.push_back(v);
    }
    // The eliminated variables that the new row names must be back in the tableau before the row
    // is added.
    if (!seeds.empty()) restore_eliminated(seeds, &restored);
  }
  add_row(eq);
  if (initialized_) fix_after_uneliminate(eq.basic, restored);
}

void Solver::do_tell_bound(int id, int var, const DNumber& b, int kind) {
  if (id < 0) internal_error("constraint id below 0");
  ensure_var(var);
  if (const RangeConstraint* was = constraints_.find(id)) {
    // Telling an id again can move it to another variable, so the epoch of the variable that loses
    // the constraint advances too.
    ++tell_epoch_[was->var];
  }
  ++tell_epoch_[var];
  RangeConstraint& rc = constraints_[id];
  rc.var = var;
  rc.bound = b;
  rc.kind = kind;
  rc.inactive = true;
  rc.assumed = false;
  rc.implied = false;
  var_constraints_[var].push_back(id);
  // A bounded variable must be in the tableau.
  if (is_eliminated(var)) {
    std::vector<int> restored;
    uneliminate(var, &restored);
    fix_after_uneliminate(var, restored);
  }
}

void Solver::retract_bound(int id) {
  RangeConstraint* rc = constraints_.find(id);
  if (rc == nullptr) return;
  // Must come before the erase below, which resets the record and with it rc->var.
  ++tell_epoch_[rc->var];
  auto& ids = var_constraints_[rc->var];
  auto pos = std::find(ids.rbegin(), ids.rend(), id);
  // base() of a reverse iterator points one past its element, so the step by one makes it name the
  // element found.
  if (pos != ids.rend()) ids.erase(std::next(pos).base());
  constraints_.erase(id);
  // Both keys are tried because the two sides of an equality or disequality are cached separately
  // by get_or_create_hyp_proof.
  for (int key : {id, -id}) {
    auto h = hyp_proofs_.find(key);
    if (h == hyp_proofs_.end()) continue;
    h->second->release();
    hyp_proofs_.erase(h);
  }
}

void Solver::retract_equation(int id, int var) {
  equation_ids_.erase(id);
  if (static_cast<size_t>(var) >= cur_beta_.size()) return;
  // The retracted terms give their variables back for reuse, and the
  // equations of eliminated variables may name them: every eliminated row
  // comes back before var goes.
  // The default threshold counts the tableau of the rows told so far;
  // neither these restorations nor the removal change it.
  raise_greedy_default();
  const std::vector<int> eliminated = eliminated_variables();
  if (!eliminated.empty()) restore_eliminated(eliminated, nullptr);
  clear_abstract_value_cache();
  if (!is_basic(var) && !cols_[var].empty()) {
    // Bring var into the basis through the shortest row that holds it; the
    // row's old basic variable leaves it and must then respect its own
    // bounds.
    const int b = shortest_row_with(var);
    // Once var is basic, it occurs in its own row alone, and removing that row takes it out of the
    // tableau.
    pivot(b, var);
    const auto& top = var_bounds_[b].top();
    // As a basic variable b may have been outside its bounds until the next check; as a non-basic
    // one it may not, since check_bounds looks for violations among basic variables only.
    if (cmp(cur_beta_[b], top.lower) < 0) {
      update(b, top.lower);
    } else if (cmp(cur_beta_[b], top.upper) > 0) {
      update(b, top.upper);
    }
  }
  if (is_basic(var)) remove_row(var);
  // Both copies go to 0, so that neither a reuse of var nor a rollback brings the old value back.
  cur_beta_[var] = DNumber();
  saved_beta_[var] = DNumber();
}

// Puts the free variables of [first, end) back to 0 and remembers those still in use in
// reset_owed_, to be tried again by later calls. The range is clipped to the variables that exist.
void Solver::reset_free_vars_from(int first, int end) {
  const size_t lo = static_cast<size_t>(std::max(first, 1));
  const size_t hi =
      std::min(static_cast<size_t>(std::max(end, 0)), cur_beta_.size());
  // Free means not basic, in no row and without a pushed bound; the one element allowed is the
  // bottom of the bound stack, which is never popped.
  const auto is_free = [this](size_t x) {
    return basic_[x] == 0 && cols_[x].empty() &&
           var_bounds_[x].elems.size() <= 1;
  };
  const auto reset = [this](size_t x) {
    cur_beta_[x] = DNumber();
    saved_beta_[x] = DNumber();
  };
  // Free variables from `end` on are at 0 already, but for the cache.
  bool changed = std::max(lo, hi) < cur_beta_.size();
  // The owed variables at or above `end` go back to 0 once free; those in
  // [lo, hi) are looked at again below.
  size_t kept = 0;
  // Compacts the list in place. With first 10 and end 20, an owed 5 stays owed, 12 is dropped here
  // because the loop below decides on it afresh, and 25 is reset if it is free by now.
  for (int v : reset_owed_) {
    const size_t x = static_cast<size_t>(v);
    if (x >= cur_beta_.size() || (x >= lo && x < hi)) continue;
    if (x >= lo && is_free(x)) {
      reset(x);
      changed = true;
      continue;
    }
    reset_owed_[kept++] = v;
  }
  reset_owed_.resize(kept);
  for (size_t x = lo; x < hi; ++x) {
    if (!is_free(x)) {
      reset_owed_.push_back(static_cast<int>(x));
      continue;
    }
    reset(x);
    changed = true;
  }
  if (changed) clear_abstract_value_cache();
}

bool Solver::push_constraint(int id) {
  const RangeConstraint* rc = constraints_.find(id);
  if (rc == nullptr) internal_error("push of an untold constraint");
  // Counted even when the push fails, since each kind leaves at least one stack entry for a pop to
  // take back.
  ++num_pushed_;
  // The height before the push lets pop_constraint tell when the first entry of this push has
  // gone.
  pushed_at_.push_back(constraint_stack_.size());
  switch (rc->kind) {
    case RangeConstraint::LOWER:
      return push_lower_bound(id, nullptr, false);
    case RangeConstraint::EQUAL:
      return push_equal_bound(id);
    case RangeConstraint::UPPER:
      return push_upper_bound(id, nullptr, false);
    case RangeConstraint::DISEQ:
      return push_diseq_bound(id);
    default:
      internal_error("constraint of an unknown kind");
  }
}

// The newest element made by a lower bound holds the one in force, because push_bound adds an
// element only for a tighter bound. Element 0 belongs to no constraint and is not searched.
int Solver::find_lower_elem(int var) const {
  const auto& elems = var_bounds_[var].elems;
  for (size_t i = elems.size(); i-- > 1;) {
    if (!elems[i].is_upper) return elems[i].constraint_index;
  }
  internal_error("no element for the lower bound");
}

int Solver::find_upper_elem(int var) const {
  const auto& elems = var_bounds_[var].elems;
  for (size_t i = elems.size(); i-- > 1;) {
    if (elems[i].is_upper) return elems[i].constraint_index;
  }
  internal_error("no element for the upper bound");
}

bool Solver::push_upper_bound(int id, const DNumber* bound, bool temporary) {
  return push_bound(id, bound, temporary, true);
}

bool Solver::push_lower_bound(int id, const DNumber* bound, bool temporary) {
  return push_bound(id, bound, temporary, false);
}

// Shared by both sides. A temporary bound leaves no entry on constraint_stack_, so pop_constraint
// will not undo it and its user must. False means a conflict, and true may also mean that the
// bound was not needed.
bool Solver::push_bound(int id, const DNumber* bound, bool temporary,
                        bool upper) {
  // A variable of -1 says that no bound element was pushed, so the pop leaves the bound stacks
  // alone.
  auto record = [&](int v) {
    if (!temporary) constraint_stack_.emplace_back(id, v);
  };
  if (in_conflict_) {
    record(-1);
    return false;
  }
  if (!initialize()) {
    record(-1);
    return false;
  }
  RangeConstraint& rc = constraints_.at(id);
  rc.inactive = false;
  int x = rc.var;
  const DNumber& b = bound ? *bound : rc.bound;
  VariableBounds& vb = bounds_of(x);
  const char* name = upper ? "push_upper_bound: " : "push_lower_bound: ";
  if (Logger* l = trace()) {
    *l << name << id;
    if (verbosity_ >= 2) {
      *l << ", var: " << x << ", bound: " << rc.bound
         << ", old: " << (upper ? vb.top().upper : vb.top().lower)
         << ", value: " << cur_beta_[x];
    }
    *l << endlog;
  }
  // Compared with `sign`, "below" means tighter on this side.
  const int sign = upper ? 1 : -1;
  // In the stack: push_bounds copies it before the stack grows.
  const DNumber& other = upper ? vb.top().lower : vb.top().upper;
  // Not tighter than the bound in force: with an upper bound of 5, pushing 7 changes nothing. For
  // a lower bound of 3, pushing 4 gives -1 * 1 < 0 and goes on.
  if (!(sign * cmp(b, upper ? vb.top().upper : vb.top().lower) < 0)) {
    record(-1);
    return true;
  }
  // The two sides cross, as with a lower bound of 5 and a new upper bound of 3. Equal bounds are
  // no conflict; they fix the variable.
  if (sign * cmp(b, other) < 0) {
    in_conflict_ = true;
    conflict_ = {upper ? find_lower_elem(x) : find_upper_elem(x), id};
    if (Logger* l = trace(2)) {
      *l << name << "conflict!\nvar: " << x << ", c: " << b
         << ", constraint_index: " << id << "\n         l: " << other
         << ", stored constraint_index: " << conflict_[0] << endlog;
    }
    if (proofs_enabled_) {
      set_conflict_proof(
          new LaComb(nullptr, get_or_create_hyp_proof(conflict_[0], upper),
                     nullptr, get_or_create_hyp_proof(id, !upper)));
    }
    // A temporary bound of an asserted disequality leaves it asserted.
    if (!temporary) rc.inactive = true;
    record(-1);
    return false;
  }
  // The new element carries both sides, so top() alone gives the bounds in force and removing it
  // brings back the former pair.
  vb.push_bounds(id, upper, upper ? other : b, upper ? b : other);
  // The other side's bound stays, and so does what is known of it.
  vb.elems.back().settled[!upper] =
      vb.elems[vb.elems.size() - 2].settled[!upper];
  // The value of a basic variable follows from its row and cannot be set alone, so its repair
  // waits for check_bounds. A non-basic one is moved here, which keeps all non-basic variables
  // within their bounds.
  if (sign * cmp(cur_beta_[x], b) > 0 && is_basic(x)) {
    out_of_bounds_.insert(x);
  } else if (sign * cmp(cur_beta_[x], b) > 0) {
    update(x, b);
    if (!temporary && deduction_level_ >= 2) {
      for (const ColEntry& c : cols_[x]) rows_to_check_.insert(c.row);
    }
  }
  if (!temporary && deduction_level_ != 0 && !rc.assumed) {
    try_trivial_implications(id, x, upper);
  }
  record(x);
  return true;
}

// Leaves exactly two stack entries, whatever the outcome, because pop_constraint removes both in
// one call. A failed lower half has recorded one, so the second is added by hand.
bool Solver::push_equal_bound(int id) {
  if (!push_lower_bound(id, nullptr, false)) {
    constraint_stack_.emplace_back(id, -1);
    return false;
  }
  return push_upper_bound(id, nullptr, false);
}

// Only records the disequality; it is examined by a complete check after the bounds have been
// satisfied. The entry is made in a conflict too, so that the pop finds its match.
bool Solver::push_diseq_bound(int id) {
  if (Logger* l = trace(1, "LA- ")) *l << "push_diseq_bound: " << id << endlog;
  constraint_stack_.emplace_back(id, -1);
  constraints_.at(id).inactive = false;
  diseqs_.push_back(id);
  return !in_conflict_;
}

// Removes elements down to and including the newest one of id. The bottom element always stays, so
// top() remains valid.
void Solver::pop_bounds_to(int var, int id) {
  auto& elems = var_bounds_[var].elems;
  while (elems.size() >= 2) {
    int c = elems.back().constraint_index;
    elems.pop_back();
    if (c == id) break;
  }
}

void Solver::add_equation(int id) {
  if (Logger* l = trace()) *l << "add_equation: " << id << endlog;
  // The position, not the id, marks the entry as an equation, so pop_constraint does not look for
  // a bound record behind it.
  equation_entries_.push_back(constraint_stack_.size());
  constraint_stack_.emplace_back(id, -1);
}

int Solver::pop_constraint() {
  if (constraint_stack_.empty()) internal_error("pop of an empty stack");
  // Backtracking pops entry after entry, whose records and bound stacks
  // are cold: they are fetched a few entries ahead.
  if (constraint_stack_.size() > kPopAhead) {
    const auto& [ahead, w] =
        constraint_stack_[constraint_stack_.size() - 1 - kPopAhead];
    if (w > 0) __builtin_prefetch(&var_bounds_[w].elems.back());
    if (const RangeConstraint* rc = constraints_.find(ahead)) {
      __builtin_prefetch(rc);
    }
  }
  auto [id, v] = constraint_stack_.back();
  if (Logger* l = trace()) *l << "pop_constraint: " << id << endlog;
  if (v > 0) pop_bounds_to(v, id);
  constraint_stack_.pop_back();
  // After the pop the stack size equals the position of the entry just removed: an equation
  // entered at height 4 is recognised when the size is back to 4.
  const bool equation_entry =
      !equation_entries_.empty() &&
      equation_entries_.back() == constraint_stack_.size();
  if (equation_entry) equation_entries_.pop_back();
  if (!equation_entry && !equation_ids_.count(id)) {
    // Throws for an id without a record, so a bound must not be retracted while it is on the
    // stack.
    RangeConstraint& rc = constraints_.at(id);
    if (rc.kind == RangeConstraint::DISEQ && !diseqs_.empty() &&
        diseqs_.back() == id) {
      diseqs_.pop_back();
    }
    rc.inactive = true;
    // Takes the second entry of the equality along. It holds the lower side, and its bound element
    // goes only if one was pushed.
    if (rc.kind == RangeConstraint::EQUAL && !constraint_stack_.empty() &&
        constraint_stack_.back().first == id) {
      int y = constraint_stack_.back().second;
      if (y > 0) pop_bounds_to(y, id);
      constraint_stack_.pop_back();
    }
  }
  in_conflict_ = false;
  const size_t size = constraint_stack_.size();
  // Only the entries that push_constraint made are counted.
  if (!pushed_at_.empty() && pushed_at_.back() >= size) {
    pushed_at_.pop_back();
    --num_pushed_;
  }
  // Withdraws implications from the end while their level is not below the remaining height: with
  // 3 entries left, level 3 goes and level 2 stays. This relies on levels never falling along the
  // list.
  while (num_implications_ > 0 &&
         implications_[num_implications_ - 1].level >= size) {
    if (num_implications_ > kPopAhead) {
      const int ahead =
          implications_[num_implications_ - 1 - kPopAhead].constraint;
      if (const RangeConstraint* rc = constraints_.find(ahead)) {
        __builtin_prefetch(rc);
      }
    }
    // Only the count goes down; the slot itself stays in implications_.
    const Implication& im = implications_[--num_implications_];
    RangeConstraint* rc = constraints_.find(im.constraint);
    if (rc != nullptr) rc->implied = false;
    if (!implication_proofs_.empty()) {
      implication_proofs_.back()->release();
      implication_proofs_.pop_back();
    }
  }
  // The head may have advanced past implications that are now withdrawn.
  implications_head_ = std::min(implications_head_, num_implications_);
  return id;
}

// Moves the non-basic x to v and carries the basic variables of its column along, so that all rows
// stay true. The difference is taken from the old value, hence x itself is written last.
void Solver::update(int x, const DNumber& v) {
  if (Logger* l = trace(2)) *l << "update: " << x << ", " << v << endlog;
  clear_abstract_value_cache();
  shift_column(x, v - cur_beta_[x], 0);
  cur_beta_[x] = v;
  changed_vars_.push_back(x);
}

// Adds d times the coefficient of x to the basic variable of each row in its column: for r = 2x +
// y and d = 3, r rises by 6. The row named by skip is left out; 0 skips none, as variables start
// at 1.
void Solver::shift_column(int x, const DNumber& d, int skip) {
  // With every denominator 1 and d finite, d's parts are read once.
  const bool all_one = fraction_rows_ == 0 && !d.is_inf();
  const bool r_nz = d.real().sign() != 0, d_nz = d.delta().sign() != 0;
  const std::vector<ColEntry>& col = cols_[x];
  const size_t n = col.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kRowHeadsAhead < n) {
      const int ahead = col[i + kRowHeadsAhead].row;
      __builtin_prefetch(&rows_[ahead]);
      prefetch_number(cur_beta_[ahead]);
      __builtin_prefetch(&var_bounds_[ahead]);
    }
    if (i + kRowEntriesAhead < n) {
      const ColEntry& ahead = col[i + kRowEntriesAhead];
      __builtin_prefetch(rows_[ahead.row].data() + ahead.row_pos);
    }
    const ColEntry& c = col[i];
    if (c.row == skip) continue;
    const RowEntry& e = rows_[c.row][c.row_pos];
    if (all_one) {
      cur_beta_[c.row].add_mul_finite(d, e.num, r_nz, d_nz);
    } else {
      add_mul_coeff(cur_beta_[c.row], d, c.row, e);
    }
    changed_vars_.push_back(c.row);
    // Listed without a comparison, even if still within bounds; check_bounds sorts out such
    // members.
    if (has_bounds(c.row)) out_of_bounds_.insert(c.row);
  }
}

void Solver::pivot_and_update(int b, int x, const DNumber& v) {
  ++num_pivots_;
  QNumber a;
  if (!coeff_of(b, x, &a)) {
    internal_error("pivot on a variable outside the row");
  }
  if (Logger* l = trace(2)) {
    *l << "pivot_and_update: " << b << ", " << x << ", " << v << endlog;
  }
  clear_abstract_value_cache();
  // The step of x that brings b to v: with coefficient 2, moving b from 1 to 5 takes theta = 2.
  DNumber theta = (v - cur_beta_[b]) * a.inv();
  cur_beta_[b] = v;
  cur_beta_[x] += theta;
  changed_vars_.push_back(b);
  changed_vars_.push_back(x);
  pivot(b, x, &theta);
  out_of_bounds_.insert(x);  // the step may carry x past its own bounds
}

// Picks a non-basic variable of b's row that still has room in the direction b needs. If b must
// rise and j has coefficient -3, j must fall and so has to be above its lower bound. An answer of
// -1 means that no entry can help, which makes the row a proof of conflict.
int Solver::get_nonbasic_for_pivoting(const std::vector<DNumber>& beta, int b,
                                      bool increase,
                                      unsigned long iteration) const {
  const bool greedy = iteration < greedy_limit();
  int entering = -1;
  size_t entering_col = 0;
  for (const RowEntry& e : rows_[b]) {
    const int j = e.var;
    if (is_basic(j)) [[unlikely]] {
      internal_error("basic variable in a row");
    }
    // j must rise to move b the right way.
    const bool up = (e.num.sign() > 0) == increase;
    const bool free = up ? cmp(beta[j], var_bounds_[j].top().upper) < 0
                         : cmp(beta[j], var_bounds_[j].top().lower) > 0;
    if (!free) continue;
    const size_t col = cols_[j].size();
    // The greedy rule takes the shortest column and, on ties, the smaller variable; later the
    // smallest variable wins regardless of its column.
    if (entering < 0 ||
        (greedy ? col < entering_col || (col == entering_col && j < entering)
                : j < entering)) {
      entering = j;
      entering_col = col;
    }
  }
  return entering;
}

// Farkas: b's violated bound plus |a| times each entry's bound sums to
// 0 <= c with c < 0, the row itself cancelling every variable.
void Solver::build_conflict_set(int b, const DNumber& value,
                                const std::vector<DNumber>& beta) {
  conflict_.clear();
  if (proofs_enabled_) set_conflict_proof(nullptr);
  const bool low = cmp(value, var_bounds_[b].top().lower) < 0;
  conflict_.push_back(low ? find_lower_elem(b) : find_upper_elem(b));
  proof::Proof* p =
      proofs_enabled_ ? get_or_create_hyp_proof(conflict_[0], low) : nullptr;
  for (const auto& [j, a] : get_row(b)) {
    // Each entry stands at the bound that brings b closest to the violated one. For b = x - y with
    // b >= 5, x <= 3 and y >= 0, b reaches at most 3, so the conflict is b's lower, x's upper and
    // y's lower bound.
    const bool at_upper = (a.sign() > 0) == low;
    const int elem = at_upper ? find_upper_elem(j) : find_lower_elem(j);
    // The hook may append ids of its own to conflict_, and decides whether the bound itself is
    // added.
    if (should_add_to_conflict(j, at_upper, a.sign() > 0)) {
      conflict_.push_back(elem);
    }
    if (p != nullptr) {
      const QNumber abs_a = a.sign() < 0 ? a.neg() : a;
      p = new LaComb(nullptr, p, &abs_a,
                     get_or_create_hyp_proof(elem, !at_upper), low ? 1 : 2,
                     a.sign() > 0 ? 1 : -1, cmp(beta[j], DNumber()));
    }
  }
  if (p != nullptr) set_conflict_proof(p);
}

void Solver::raise_greedy_default() {
  if (!recount_greedy_) return;
  recount_greedy_ = false;
  // Index 0 is unused, so there are at most size - 1 variables; the count is skipped when it could
  // not raise the threshold.
  if (default_greedy_threshold_ + 1 < cur_beta_.size()) {
    default_greedy_threshold_ = std::max<unsigned long>(
        default_greedy_threshold_, get_num_variables());
  }
}

// Pivot selection: for a bounded number of iterations a greedy rule picks
// the violated basic variable with the shortest row (then the smallest
// violation) and the entering variable with the sparsest column, which
// keeps fill-in and coefficient growth low; after that Bland's rule (the
// smallest variables) guarantees termination.
bool Solver::check_bounds() {
  raise_greedy_default();
  const unsigned long limit = greedy_limit();
  for (unsigned long iteration = 1;; ++iteration) {
    if (termination_test_) (*termination_test_)();
    // Iterations start at 1, so a limit of 20 allows 19 greedy steps.
    const bool greedy = iteration < limit;
    int b = 0;
    bool low = false;
    size_t best_len = 0;
    // The best one's violation, worked out once a row as short ties it.
    DNumber best_viol;
    bool best_viol_known = false;
    const auto violation = [&](int v, bool below) {
      return below ? var_bounds_[v].top().lower - cur_beta_[v]
                   : cur_beta_[v] - var_bounds_[v].top().upper;
    };
    // The members' values and bounds are cold after a pivot: all are
    // fetched before the walk reads them.
    for (int v : out_of_bounds_) {
      prefetch_number(cur_beta_[v]);
      const VariableBounds::BoundElement& top = var_bounds_[v].top();
      prefetch_number(top.lower);
      prefetch_number(top.upper);
    }
    // Members within their bounds leave the list; ties go to the smaller
    // variable.
    out_of_bounds_.erase_if([&](int v) {
      const bool basic = is_basic(v);
      const bool below = basic && below_lower(v);
      // Non-basic members are dropped as well, since those are kept within their bounds when they
      // are moved or bounded.
      if (!basic || (!below && !above_upper(v))) return true;
      if (!greedy) {
        if (b == 0 || v < b) {
          b = v;
          low = below;
        }
        return false;
      }
      const size_t len = rows_[v].size();
      if (b != 0 && len > best_len) return false;
      if (b == 0 || len < best_len) {
        b = v;
        low = below;
        best_len = len;
        best_viol_known = false;
        return false;
      }
      if (!best_viol_known) {
        best_viol = violation(b, low);
        best_viol_known = true;
      }
      DNumber viol = violation(v, below);
      const int c = cmp(viol, best_viol);
      if (c < 0 || (c == 0 && v < b)) {
        b = v;
        low = below;
        best_viol = std::move(viol);
      }
      return false;
    });
    // No basic variable is violated and the non-basic ones are within bounds, so the current
    // assignment is a solution.
    if (b == 0) return true;
    const int entering = get_nonbasic_for_pivoting(cur_beta_, b, low, iteration);
    if (entering < 0) {
      build_conflict_set(b, cur_beta_[b], cur_beta_);
      return false;
    }
    if (deduction_level_ != 0) {
      // entering is about to become basic and own a row. The rows of its column must be noted now,
      // because the pivot takes entering out of the other rows.
      rows_to_check_.insert(entering);
      if (deduction_level_ >= 2) {
        for (const ColEntry& c : cols_[entering]) rows_to_check_.insert(c.row);
      }
    }
    // Puts b exactly on the bound it violated. The entering variable may overshoot its own bounds,
    // and a later iteration then repairs it.
    pivot_and_update(
        b, entering,
        low ? var_bounds_[b].top().lower : var_bounds_[b].top().upper);
  }
}

bool Solver::do_check() {
  if (Logger* l = trace()) *l << "check" << endlog;
  if (in_conflict_) return false;
  if (!initialize()) {
    in_conflict_ = true;
    return false;
  }
  in_conflict_ = !check_bounds();
  return !in_conflict_;
}

bool Solver::run_check(bool approx) {
  clear_abstract_value_cache();
  bool ok = do_check();
  // Disequalities are examined only on an assignment that satisfies all bounds; an approximate
  // check leaves them out.
  if (ok && !approx && !diseqs_.empty()) ok = do_check_disequalities();
  if (!ok) {
    in_conflict_ = true;
  } else if (deduction_level_ != 0) {
    rows_to_check_.sorted(sorted_rows_);
    // The rows are cold after the pivots: their entries and told
    // constraints, and the bound stacks of their first entries, are fetched
    // a few rows ahead.
    constexpr size_t kRowsAhead = 8, kBoundsAhead = 4, kEntries = 4;
    const size_t n = sorted_rows_.size();
    for (size_t i = 0; i < n; ++i) {
      if (i + kRowsAhead < n) {
        const int r = sorted_rows_[i + kRowsAhead];
        if (!rows_[r].empty()) __builtin_prefetch(rows_[r].data());
        if (!var_constraints_[r].empty()) {
          __builtin_prefetch(var_constraints_[r].data());
        }
      }
      if (i + kBoundsAhead < n) {
        const Row& ahead = rows_[sorted_rows_[i + kBoundsAhead]];
        for (size_t k = 0; k < ahead.size() && k < kEntries; ++k) {
          const VariableBounds::BoundElement& top =
              var_bounds_[ahead[k].var].top();
          prefetch_number(top.lower);
          prefetch_number(top.upper);
        }
      }
      const int r = sorted_rows_[i];
      // A row noted earlier may have lost its basic variable to a later pivot, and then there is
      // nothing left to deduce from.
      if (is_basic(r)) try_range_implications(r);
    }
  }
  if (ok) {
    commit_values();
  } else {
    roll_back_values();
  }
  // Cleared after a failure too, so rows noted for a failed check are not examined by the next
  // one.
  rows_to_check_.clear();
  return ok;
}

// A new pass number makes all earlier marks stale at once, without clearing the array.
void Solver::start_pass() {
  ++pass_;
  if (pass_seen_.size() < cur_beta_.size())
    pass_seen_.resize(cur_beta_.size(), 0);
}

// changed_vars_ lists a row once for each move of it; its value is copied
// once.
void Solver::commit_values() {
  start_pass();
  for (int v : changed_vars_) {
    if (!first_in_pass(v)) continue;
    const DNumber& val = cur_beta_[v];
    saved_beta_[v] = val;
    // The flag only ever falls here: one fractional value or one with a delta part clears it, and
    // later values are then not tested.
    if (all_values_integral_) {
      all_values_integral_ = val.delta().sign() == 0 && val.real().is_integer();
    }
  }
  changed_vars_.clear();
}

// Returns to the last committed values. They still satisfy the rows, which pivots only rewrite,
// but bounds pushed since the commit may exclude them, so the second loop repairs non-basic
// variables and lists basic ones.
void Solver::roll_back_values() {
  if (!changed_vars_.empty()) clear_abstract_value_cache();
  // A variable listed again is restored, and repaired below, once: after
  // its first repair a non-basic one is within its bounds and a basic one
  // is listed.
  start_pass();
  restored_.clear();
  for (int v : changed_vars_) {
    if (!first_in_pass(v)) continue;
    cur_beta_[v] = saved_beta_[v];
    restored_.push_back(v);
  }
  // Cleared before the repairs, because update() lists its moves here anew and the next commit
  // must see them.
  changed_vars_.clear();
  // Starts only after all values are restored; otherwise a later restoration would overwrite the
  // shift that a repair had made to a row.
  for (int v : restored_) {
    if (is_basic(v)) {
      if (has_bounds(v)) out_of_bounds_.insert(v);
    } else if (below_lower(v)) {
      update(v, var_bounds_[v].top().lower);
    } else if (above_upper(v)) {
      update(v, var_bounds_[v].top().upper);
    }
  }
  restored_.clear();
}

bool Solver::check(bool approx) {
  bool ok = run_check(approx);
  // Runs after run_check has committed. The optimiser behind this hook calls run_check itself,
  // since going through check() would enter the hook again.
  if (!approx) additional_optimization_steps(ok);
  return ok;
}

}  // namespace drvk::la
