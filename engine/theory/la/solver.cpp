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

namespace {

[[noreturn]] void internal_error(const char* what) {
  throw Exception(std::string("la::Solver: internal error: ") + what, true);
}

}  // namespace

Solver::Solver(bool proofs, int verbosity)
    : verbosity_(verbosity), proofs_enabled_(proofs) {}

Logger* Solver::trace(int level, const char* prefix) {
  if (!trace_wanted(level)) return nullptr;
  (*logger_)("LA") << loglevel(4) << prefix;
  return logger_;
}

Solver::~Solver() {
  if (conflict_proof_ != nullptr) conflict_proof_->release();
  for (auto& [k, p] : hyp_proofs_) p->release();
  for (proof::Proof* p : implication_proofs_) p->release();
}

void Solver::set_conflict_proof(proof::Proof* p) {
  if (conflict_proof_ != nullptr) conflict_proof_->release();
  conflict_proof_ = p;
}

proof::Proof* Solver::get_conflict_proof() {
  if (conflict_proof_ != nullptr) conflict_proof_->retain();
  return conflict_proof_;
}

proof::Proof* Solver::get_implication_proof(size_t i) {
  if (i >= implication_proofs_.size()) return nullptr;
  implication_proofs_[i]->retain();
  return implication_proofs_[i];
}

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
  }
}

void Solver::add_entry(int b, int j, QNumber c) {
  Row& row = rows_[b];
  std::vector<ColEntry>& col = cols_[j];
  row.push_back({j, static_cast<int>(col.size()), std::move(c)});
  col.push_back({b, static_cast<int>(row.size() - 1)});
}

void Solver::drop_from_column(int j, size_t cp) {
  std::vector<ColEntry>& col = cols_[j];
  if (cp + 1 != col.size()) {
    col[cp] = col.back();
    rows_[col[cp].row][col[cp].row_pos].col_pos = static_cast<int>(cp);
  }
  col.pop_back();
}

void Solver::remove_entry(int b, size_t p) {
  const RowEntry& e = rows_[b][p];
  drop_from_column(e.var, static_cast<size_t>(e.col_pos));
  remove_from_row(b, p);
}

bool Solver::coeff_of(int b, int j, QNumber* out) const {
  if (!is_basic(b)) return false;
  for (const RowEntry& e : rows_[b]) {
    if (e.var == j) {
      *out = coeff(b, e);
      return true;
    }
  }
  return false;
}

void Solver::add_mul_fraction(DNumber& v, const DNumber& w, int b,
                              const RowEntry& e) const {
  fraction_.set_int_ratio(e.num, dens_[b]);
  v.add_mul(w, fraction_);
}

// A word-sized g is cut to the common factor first, and then divides the
// entries. A bigger one, which mostly stays a large common factor, divides
// each entry as it is reached, one division apiece while g holds. An entry
// that g does not divide shrinks g to their gcd; the entries before it
// were divided by the larger g and get the quotient back at the end (or
// the whole divisor, undoing it, once g is 1).
void Solver::reduce_row(int b, QNumber g) {
  if (is_one(g)) return;
  Row& row = rows_[b];
  if (g.is_small()) {
    for (const RowEntry& e : row) {
      if (g.int_divides(e.num)) continue;
      g.int_gcd(e.num);
      if (is_one(g)) return;
    }
    for (RowEntry& e : row) e.num.int_divexact(g);
    dens_[b].int_divexact(g);
    return;
  }
  divisors_.clear();
  for (size_t p = 0; p < row.size(); ++p) {
    QNumber& v = row[p].num;
    if (v.int_try_divexact(g)) continue;
    divisors_.emplace_back(p, g);
    g.int_gcd(v);
    if (is_one(g)) break;
    v.int_divexact(g);
  }
  size_t first = 0;
  for (auto& [end, h] : divisors_) {
    if (!is_one(g)) h.int_divexact(g);
    for (size_t p = first; p < end; ++p) row[p].num.int_scale(h);
    first = end;
  }
  if (!is_one(g)) dens_[b].int_divexact(g);
}

std::vector<int> Solver::basic_vars() const {
  std::vector<int> out;
  out.reserve(num_rows_);
  for (size_t v = 1; v < basic_.size(); ++v) {
    if (basic_[v]) out.push_back(static_cast<int>(v));
  }
  return out;
}

std::vector<int> Solver::column_of(int j) const {
  std::vector<int> out;
  if (static_cast<size_t>(j) >= cols_.size()) return out;
  for (const ColEntry& c : cols_[j]) out.push_back(c.row);
  std::sort(out.begin(), out.end());
  return out;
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

bool Solver::get_value(int var, QNumber* out) const {
  auto it = model_.find(var);
  if (it == model_.end()) return false;
  *out = it->second;
  return true;
}

bool Solver::get_abstract_value(int var, DNumber* out) const {
  if (var < 1 || static_cast<size_t>(var) >= cur_beta_.size()) return false;
  if (!is_eliminated(var)) {
    *out = cur_beta_[var];
    return true;
  }
  auto hit = abstract_cache_.find(var);
  if (hit == abstract_cache_.end()) {
    // Each equation mentions only variables eliminated after it, so the
    // latest first finds every eliminated entry computed.
    std::vector<int> todo;
    elimination_closure(
        {var}, [&](int e) { return abstract_cache_.count(e) != 0; }, todo);
    for (int e : todo) {
      DNumber v;
      for (const auto& [y, c] : get_eliminated_equation(e).entries) {
        v.add_mul(is_eliminated(y) ? abstract_cache_.at(y) : cur_beta_[y], c);
      }
      abstract_cache_[e] = std::move(v);
    }
    hit = abstract_cache_.find(var);
  }
  *out = hit->second;
  return true;
}

bool Solver::are_equal(int x, int y) const {
  DNumber a, b;
  return get_abstract_value(x, &a) && get_abstract_value(y, &b) &&
         cmp(a, b) == 0;
}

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

template <class Skip>
void Solver::elimination_closure(const std::vector<int>& seeds, Skip skip,
                                 std::vector<int>& out) const {
  out.clear();
  closure_seen_.clear();
  std::vector<int> stack;
  for (int v : seeds) {
    if (is_eliminated(v) && !skip(v)) {
      closure_seen_.insert(v);
      stack.push_back(v);
    }
  }
  while (!stack.empty()) {
    const int e = stack.back();
    stack.pop_back();
    out.push_back(e);
    for (const auto& [y, c] : get_eliminated_equation(e).entries) {
      if (!is_eliminated(y) || skip(y)) continue;
      const size_t before = closure_seen_.size();
      closure_seen_.insert(y);
      if (closure_seen_.size() != before) stack.push_back(y);
    }
  }
  closure_seen_.clear();
  std::sort(out.begin(), out.end(),
            [&](int a, int b) { return elim_index_[a] > elim_index_[b]; });
}

std::vector<int> Solver::eliminated_variables() const {
  std::vector<int> out;
  if (num_eliminated_ == 0) return out;
  for (const Equation& eq : elim_log_) {
    if (is_eliminated(eq.basic) &&
        &get_eliminated_equation(eq.basic) == &eq) {
      out.push_back(eq.basic);
    }
  }
  return out;
}

std::vector<int> Solver::elimination_support(int var) const {
  std::vector<int> closure;
  elimination_closure({var}, [](int) { return false; }, closure);
  std::vector<int> out;
  for (int e : closure) {
    for (const auto& [y, c] : get_eliminated_equation(e).entries) {
      if (!is_eliminated(y)) out.push_back(y);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

size_t Solver::get_num_variables() const {
  size_t n = 0;
  for (size_t v = 1; v < basic_.size(); ++v) {
    n += static_cast<size_t>(basic_[v] != 0 || !cols_[v].empty());
  }
  return n;
}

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
  default_greedy_threshold_ = std::max<unsigned long>(
      20, static_cast<std::uint32_t>(vars.size() - unconstrained.size()));
  eliminate_variables(unconstrained);
  return true;
}

void Solver::drop_row(int b) {
  while (!rows_[b].empty()) remove_entry(b, rows_[b].size() - 1);
  set_den(b, QNumber(1));
  basic_[b] = 0;
  --num_rows_;
}

void Solver::eliminate_variables(const std::vector<int>& vars) {
  // Eliminations are not simplex pivots.
  const int pivots = num_pivots_;
  elim_log_.reserve(elim_log_.size() + vars.size());
  for (int v : vars) {
    if (!is_basic(v)) {
      if (cols_[v].empty()) continue;
      int b = 0;
      size_t len = 0;
      for (const ColEntry& c : cols_[v]) {
        const size_t n = rows_[c.row].size();
        if (b == 0 || n < len || (n == len && c.row < b)) {
          b = c.row;
          len = n;
        }
      }
      pivot(b, v);
    }
    Equation eq;
    eq.basic = v;
    eq.entries = get_row(v);
    if (!is_one(dens_[v])) integral_eliminations_ = false;
    drop_row(v);
    elim_index_[v] = static_cast<long>(elim_log_.size());
    elim_log_.push_back(std::move(eq));
    ++num_eliminated_;
  }
  num_pivots_ = pivots;
}

void Solver::restore_eliminated(const std::vector<int>& seeds,
                                std::vector<int>* out) {
  std::vector<int> todo;
  elimination_closure(seeds, [](int) { return false; }, todo);
  for (int e : todo) {
    const Equation& eq = get_eliminated_equation(e);
    elim_index_[e] = -1;
    --num_eliminated_;
    add_row(eq);
    if (out != nullptr) out->push_back(e);
  }
}

void Solver::uneliminate(int var, std::vector<int>* out) {
  std::vector<int> restored;
  restore_eliminated({var}, &restored);
  if (out == nullptr) return;
  for (int e : restored) {
    if (e != var) out->push_back(e);
  }
}

void Solver::fix_after_uneliminate(int basic, const std::vector<int>& restored) {
  (void)basic;
  (void)restored;
  // Counted at the next check, once for a run of tells.
  recount_greedy_ = true;
}

std::vector<int> Solver::get_constraints_on_stack() const {
  std::vector<int> out;
  for (const auto& [id, v] : constraint_stack_) out.push_back(id);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<int> Solver::get_all_variables() const {
  std::vector<int> out;
  for (size_t v = 1; v < cur_beta_.size(); ++v) {
    if (is_basic(static_cast<int>(v)) || !cols_[v].empty()) {
      out.push_back(static_cast<int>(v));
    }
  }
  return out;
}

std::vector<std::pair<int, QNumber>> Solver::get_row(int b) const {
  std::vector<std::pair<int, QNumber>> out;
  if (!is_basic(b)) return out;
  for (const RowEntry& e : rows_[b]) out.emplace_back(e.var, coeff(b, e));
  std::sort(out.begin(), out.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  return out;
}

void Solver::get_lower_bound(int var, DNumber* out) {
  *out = bounds_of(var).top().lower;
}

void Solver::get_upper_bound(int var, DNumber* out) {
  *out = bounds_of(var).top().upper;
}

bool Solver::below_lower(int var) const {
  return cmp(cur_beta_[var], var_bounds_[var].top().lower) < 0;
}

bool Solver::above_upper(int var) const {
  return cmp(cur_beta_[var], var_bounds_[var].top().upper) > 0;
}

void Solver::tell_equation(int id, const Equation& eq) {
  if (Logger* l = trace()) {
    *l << "tell_equation: " << id << ", " << equation_text(eq, true) << endlog;
  }
  if (in_conflict_) return;
  if (!equation_ids_.insert(id)) return;
  ensure_var(eq.basic);
  std::vector<int> restored;
  if (initialized_) {
    std::vector<int> seeds;
    for (const auto& [v, c] : eq.entries) {
      if (v != eq.basic && is_eliminated(v)) seeds.push_back(v);
    }
    if (!seeds.empty()) restore_eliminated(seeds, &restored);
  }
  add_row(eq);
  if (initialized_) fix_after_uneliminate(eq.basic, restored);
}

void Solver::add_row(const Equation& eq) {
  const int b = eq.basic;
  if (is_basic(b) || !cols_[b].empty() || is_eliminated(b)) {
    internal_error("defined variable already in the tableau");
  }
  std::map<int, QNumber> row;
  for (const auto& [v, c] : eq.entries) {
    if (v == b) continue;
    ensure_var(v);
    if (is_eliminated(v)) internal_error("row over an eliminated variable");
    if (!is_basic(v)) {
      row[v] += c;
      continue;
    }
    for (const RowEntry& e : rows_[v]) row[e.var] += c * coeff(v, e);
  }
  // The least common denominator leaves the numerators without a common
  // factor.
  QNumber den(1);
  for (const auto& [v, c] : row) {
    if (c.sign() != 0 && !c.is_integer()) den = lcm(den, c.get_den());
  }
  set_den(b, std::move(den));
  DNumber value, saved;
  basic_[b] = 1;
  ++num_rows_;
  for (auto& [v, c] : row) {
    if (c.sign() == 0) continue;
    value += cur_beta_[v] * c;
    saved += saved_beta_[v] * c;
    add_entry(b, v, is_one(dens_[b]) ? std::move(c) : c * dens_[b]);
  }
  cur_beta_[b] = value;
  saved_beta_[b] = saved;
  if (all_values_integral_)
    all_values_integral_ =
        saved.delta().sign() == 0 && saved.real().is_integer();
  changed_vars_.push_back(b);
  out_of_bounds_.insert(b);
}

void Solver::do_tell_bound(int id, int var, const DNumber& b, int kind) {
  if (id < 0) internal_error("constraint id below 0");
  ensure_var(var);
  if (const RangeConstraint* was = constraints_.find(id)) {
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
  ++tell_epoch_[rc->var];
  auto& ids = var_constraints_[rc->var];
  auto pos = std::find(ids.rbegin(), ids.rend(), id);
  if (pos != ids.rend()) ids.erase(std::next(pos).base());
  constraints_.erase(id);
  for (int key : {id, -id}) {
    auto h = hyp_proofs_.find(key);
    if (h == hyp_proofs_.end()) continue;
    h->second->release();
    hyp_proofs_.erase(h);
  }
}

bool Solver::trivially_implied(const RangeConstraint& rc, int x,
                               bool upper) const {
  const VariableBounds::BoundElement& top = var_bounds_[x].top();
  if (!rc.inactive || rc.assumed || rc.implied) return false;
  if (upper) {
    return (rc.kind == RangeConstraint::UPPER &&
            cmp(top.upper, rc.bound) <= 0) ||
           (rc.kind == RangeConstraint::DISEQ && cmp(top.upper, rc.bound) < 0);
  }
  return (rc.kind == RangeConstraint::LOWER && cmp(top.lower, rc.bound) >= 0) ||
         (rc.kind == RangeConstraint::DISEQ && cmp(top.lower, rc.bound) > 0);
}

void Solver::index_tells(int x) {
  TellIndex& ti = tell_index_[x];
  if (ti.epoch == tell_epoch_[x]) return;
  ti.epoch = tell_epoch_[x];
  for (auto& list : ti.by_kind) list.clear();
  const std::vector<int>& told = var_constraints_[x];
  for (size_t i = 0; i < told.size(); ++i) {
    const int k = told[i];
    if (static_cast<size_t>(k) >= seen_.size()) seen_.resize(k + 1, 0);
    if (seen_[k]) continue;
    seen_[k] = 1;
    const int kind = constraints_.at(k).kind;
    if (kind == RangeConstraint::EQUAL) continue;
    const int slot = kind == RangeConstraint::LOWER   ? 0
                     : kind == RangeConstraint::UPPER ? 1
                                                      : 2;
    ti.by_kind[slot].emplace_back(static_cast<int>(i), k);
  }
  for (int k : told) seen_[k] = 0;
  for (auto& list : ti.by_kind) {
    std::sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
      const int c =
          cmp(constraints_.at(a.second).bound, constraints_.at(b.second).bound);
      return c < 0 || (c == 0 && a.first < b.first);
    });
  }
}

// x <= u implies every unpushed x <= c with u <= c and x != c with u < c;
// x >= l mirrors it. The new bound's constraint is the whole reason, and
// the implied constraints are recorded in telling order. When the bound
// this one tightens had all its implied constraints settled, only those
// between the two bounds are new; a variable with many told constraints
// finds them by bound in its tell index.
void Solver::try_trivial_implications(int id, int x, bool upper) {
  constexpr size_t kIndexFrom = 32;
  auto& elems = var_bounds_[x].elems;
  const unsigned long now = tell_epoch_[x] + 1;
  const std::vector<int>& told = var_constraints_[x];
  found_.clear();
  if (told.size() < kIndexFrom) {
    for (size_t i = 0; i < told.size(); ++i) {
      if (told[i] != id &&
          trivially_implied(constraints_.at(told[i]), x, upper)) {
        found_.emplace_back(static_cast<int>(i), told[i]);
      }
    }
  } else {
    index_tells(x);
    const VariableBounds::BoundElement& prev = elems[elems.size() - 2];
    const unsigned long was = prev.settled[upper];
    const bool settled = was == VariableBounds::kAlways || was == now;
    const DNumber& b = upper ? elems.back().upper : elems.back().lower;
    const DNumber& old = upper ? prev.upper : prev.lower;
    const TellIndex& ti = tell_index_[x];
    auto bound_of = [&](const std::pair<int, int>& e) -> const DNumber& {
      return constraints_.at(e.second).bound;
    };
    // Scans `list` from the first entry whose bound is not below (or,
    // with `past`, is above) `from`, in the direction of the looser
    // bounds, while the bound stays within `old` (strictly with `strict`).
    auto scan = [&](const std::vector<std::pair<int, int>>& list,
                    bool ascending, bool past, bool strict) {
      if (ascending) {
        auto it = std::partition_point(list.begin(), list.end(), [&](auto& e) {
          const int c = cmp(bound_of(e), b);
          return past ? c <= 0 : c < 0;
        });
        for (; it != list.end(); ++it) {
          if (settled) {
            const int c = cmp(bound_of(*it), old);
            if (strict ? c >= 0 : c > 0) break;
          }
          found_.push_back(*it);
        }
      } else {
        auto it = std::partition_point(list.begin(), list.end(), [&](auto& e) {
          const int c = cmp(bound_of(e), b);
          return past ? c < 0 : c <= 0;
        });
        while (it != list.begin()) {
          --it;
          if (settled) {
            const int c = cmp(bound_of(*it), old);
            if (strict ? c <= 0 : c < 0) break;
          }
          found_.push_back(*it);
        }
      }
    };
    if (upper) {
      scan(ti.by_kind[1], true, false, true);  // u <= c (< old)
      scan(ti.by_kind[2], true, true, false);  // u < c (<= old)
    } else {
      scan(ti.by_kind[0], false, false, true);  // c <= l (old < c)
      scan(ti.by_kind[2], false, true, false);  // c < l (old <= c)
    }
    found_.erase(std::remove_if(found_.begin(), found_.end(),
                                [&](const std::pair<int, int>& e) {
                                  return e.second == id ||
                                         !trivially_implied(
                                             constraints_.at(e.second), x,
                                             upper);
                                }),
                 found_.end());
    std::sort(found_.begin(), found_.end());
  }
  elems.back().settled[upper] = now;
  for (const auto& [pos, k] : found_) {
    if (constraints_.at(k).implied) continue;  // told twice
    // An implied disequality holds as its upper half (x < c) below an
    // upper bound and as its lower half above a lower bound.
    const int side = constraints_.at(k).kind == RangeConstraint::DISEQ
                         ? (upper ? -1 : 1)
                         : 0;
    if (Logger* l = trace()) {
      *l << "try_trivial_implications: " << id << " -> " << k << endlog;
    }
    add_implication(
        k, {id},
        proofs_enabled_ ? get_or_create_hyp_proof(id, !upper) : nullptr, side);
  }
}

void Solver::add_implication(int c, std::vector<int> reason,
                             proof::Proof* premise, int side) {
  constraints_.at(c).implied = true;
  implications_.push_back({c, std::move(reason), constraint_stack_.size()});
  if (proofs_enabled_)
    implication_proofs_.push_back(new LaCombImp(c, side, premise));
}

// The row x = sum a_j x_j bounds x by L = sum of a_j times the lower (a_j >
// 0) or the upper (a_j < 0) bound of x_j, and U the other way round; a told
// constraint on x that [L, U] entails follows from the bounds used.
void Solver::try_range_implications(int x) {
  const std::vector<int>& told = var_constraints_[x];
  // The ends that some open told constraint reads; the other is left
  // infinite, which implies nothing. A trace shows both.
  const bool traced = trace_wanted(1);
  bool lo_inf = !traced, hi_inf = !traced;
  for (int c : told) {
    const RangeConstraint& rc = constraints_.at(c);
    if (!rc.inactive || rc.assumed || rc.implied) continue;
    if (rc.kind != RangeConstraint::UPPER) lo_inf = false;
    if (rc.kind != RangeConstraint::LOWER) hi_inf = false;
  }
  if (lo_inf && hi_inf) return;
  // Summed over the numerators, then divided by the denominator.
  DNumber lo, hi;
  for (const RowEntry& e : rows_[x]) {
    const int j = e.var;
    const QNumber& a = e.num;
    const VariableBounds::BoundElement& t = var_bounds_[j].top();
    const bool pos = a.sign() > 0;
    if (!hi_inf) {
      const DNumber& for_hi = pos ? t.upper : t.lower;
      hi_inf = for_hi.is_inf();
      if (!hi_inf) hi.add_mul(for_hi, a);
    }
    if (!lo_inf) {
      const DNumber& for_lo = pos ? t.lower : t.upper;
      lo_inf = for_lo.is_inf();
      if (!lo_inf) lo.add_mul(for_lo, a);
    }
    if (lo_inf && hi_inf) return;
  }
  if (lo_inf) lo = DNumber::minus_inf();
  if (hi_inf) hi = DNumber::plus_inf();
  if (!is_one(dens_[x])) {
    const QNumber inv = dens_[x].inv();
    if (!lo_inf) lo = lo * inv;
    if (!hi_inf) hi = hi * inv;
  }
  // A row without entries makes x = 0, which no hypothesis proves.
  if (proofs_enabled_ && rows_[x].empty()) return;
  if (Logger* l = trace()) {
    *l << "try_range_implications, bounds on " << x << ": lower: " << lo
       << ", upper: " << hi << endlog;
  }
  const VariableBounds::BoundElement& top = var_bounds_[x].top();
  for (int c : told) {
    const RangeConstraint& rc = constraints_.at(c);
    if (!rc.inactive || rc.assumed || rc.implied) continue;
    int code = 0;
    switch (rc.kind) {
      case RangeConstraint::LOWER:
        if (cmp(lo, rc.bound) >= 0) code = 1;
        break;
      case RangeConstraint::UPPER:
        if (cmp(hi, rc.bound) <= 0) code = 3;
        break;
      case RangeConstraint::EQUAL:
        if (!proofs_enabled_ && cmp(lo, rc.bound) == 0 &&
            cmp(hi, rc.bound) == 0) {
          code = 2;
        }
        break;
      case RangeConstraint::DISEQ:
        if (proofs_enabled_) break;
        if (cmp(lo, rc.bound) > 0 && cmp(lo, top.lower) <= 0) {
          code = 1;
        } else if (cmp(hi, rc.bound) < 0 && cmp(hi, top.upper) >= 0) {
          code = 3;
        }
        break;
      default:
        break;
    }
    if (code == 0) continue;
    std::vector<int> reason;
    proof::Proof* p = nullptr;
    build_range_implication_reason(x, code, reason, &p);
    if (Logger* l = trace()) {
      *l << "try_range_implications, constraint " << c << " is implied by: ";
      for (int r : reason) *l << r << " ";
      *l << "\nEquation used: " << equation_text(row_equation(x), true)
         << "\ncur_l: " << top.lower << ", cur_u: " << top.upper
         << ", x_lower: " << lo << ", x_upper: " << hi << endlog;
    }
    add_implication(c, std::move(reason), p);
  }
}

void Solver::build_range_implication_reason(int x, int code,
                                            std::vector<int>& reason,
                                            proof::Proof** proof) {
  reason.clear();
  std::vector<std::pair<QNumber, proof::Proof*>> pairs;
  auto collect = [&](int j, const QNumber& a, bool lower) {
    const int elem = lower ? find_lower_elem(j) : find_upper_elem(j);
    if (std::find(reason.begin(), reason.end(), elem) == reason.end()) {
      reason.push_back(elem);
    }
    if (proofs_enabled_) {
      pairs.emplace_back(a.sign() < 0 ? a.neg() : a,
                         get_or_create_hyp_proof(elem, lower));
    }
  };
  for (const auto& [j, a] : get_row(x)) {
    const VariableBounds::BoundElement& t = var_bounds_[j].top();
    const bool pos = a.sign() > 0;
    if (code != 3) {  // the ends that make L
      if (pos) {
        collect(j, a, true);
      } else if (!t.upper.is_inf()) {
        collect(j, a, false);
      }
    }
    if (code != 1) {  // the ends that make U
      if (pos) {
        collect(j, a, false);
      } else if (!t.lower.is_inf()) {
        collect(j, a, true);
      }
    }
  }
  if (!proofs_enabled_ || pairs.empty()) return;
  proof::Proof* p;
  if (pairs.size() == 1) {
    auto& [c, h] = pairs[0];
    if (c == QNumber(1)) {
      p = h;
    } else {
      // c * h as two halves, both coefficients staying positive.
      const QNumber half = c / QNumber(2);
      h->retain();
      p = new LaComb(&half, h, &half, h, 0, 0, 0);
    }
  } else {
    p = new LaComb(&pairs[0].first, pairs[0].second, &pairs[1].first,
                   pairs[1].second, 0, 0, 0);
    for (size_t i = 2; i < pairs.size(); ++i) {
      p = new LaComb(nullptr, p, &pairs[i].first, pairs[i].second, 0, 0, 0);
    }
  }
  *proof = p;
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
    // Bring var into the basis through a row that holds it; the row's old
    // basic variable leaves it and must then respect its own bounds.
    const std::vector<int> col = column_of(var);
    const int b = col.front();
    pivot(b, var);
    const auto& top = var_bounds_[b].top();
    if (cmp(cur_beta_[b], top.lower) < 0) {
      update(b, top.lower);
    } else if (cmp(cur_beta_[b], top.upper) > 0) {
      update(b, top.upper);
    }
  }
  if (is_basic(var)) drop_row(var);
  cur_beta_[var] = DNumber();
  saved_beta_[var] = DNumber();
}

bool Solver::push_constraint(int id) {
  const RangeConstraint* rc = constraints_.find(id);
  if (rc == nullptr) internal_error("push of an untold constraint");
  ++num_pushed_;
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

bool Solver::push_bound(int id, const DNumber* bound, bool temporary,
                        bool upper) {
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
  const DNumber other = upper ? vb.top().lower : vb.top().upper;
  if (!(sign * cmp(b, upper ? vb.top().upper : vb.top().lower) < 0)) {
    record(-1);
    return true;
  }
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
  vb.push_bounds(id, upper, upper ? other : b, upper ? b : other);
  // The other side's bound stays, and so does what is known of it.
  vb.elems.back().settled[!upper] =
      vb.elems[vb.elems.size() - 2].settled[!upper];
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

bool Solver::push_equal_bound(int id) {
  if (!push_lower_bound(id, nullptr, false)) {
    constraint_stack_.emplace_back(id, -1);
    return false;
  }
  return push_upper_bound(id, nullptr, false);
}

bool Solver::push_diseq_bound(int id) {
  if (Logger* l = trace(1, "LA- ")) *l << "push_diseq_bound: " << id << endlog;
  constraint_stack_.emplace_back(id, -1);
  constraints_.at(id).inactive = false;
  diseqs_.push_back(id);
  return !in_conflict_;
}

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
  equation_entries_.push_back(constraint_stack_.size());
  constraint_stack_.emplace_back(id, -1);
}

int Solver::pop_constraint() {
  if (constraint_stack_.empty()) internal_error("pop of an empty stack");
  auto [id, v] = constraint_stack_.back();
  if (Logger* l = trace()) *l << "pop_constraint: " << id << endlog;
  if (v > 0) pop_bounds_to(v, id);
  constraint_stack_.pop_back();
  const bool equation_entry =
      !equation_entries_.empty() &&
      equation_entries_.back() == constraint_stack_.size();
  if (equation_entry) equation_entries_.pop_back();
  if (!equation_entry && !equation_ids_.count(id)) {
    RangeConstraint& rc = constraints_.at(id);
    if (rc.kind == RangeConstraint::DISEQ && !diseqs_.empty() &&
        diseqs_.back() == id) {
      diseqs_.pop_back();
    }
    rc.inactive = true;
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
  while (!implications_.empty() && implications_.back().level >= size) {
    RangeConstraint* rc = constraints_.find(implications_.back().constraint);
    if (rc != nullptr) rc->implied = false;
    implications_.pop_back();
    if (!implication_proofs_.empty()) {
      implication_proofs_.back()->release();
      implication_proofs_.pop_back();
    }
  }
  implications_head_ = std::min(implications_head_, implications_.size());
  return id;
}

void Solver::update(int x, const DNumber& v) {
  if (Logger* l = trace(2)) *l << "update: " << x << ", " << v << endlog;
  clear_abstract_value_cache();
  shift_column(x, v - cur_beta_[x], 0);
  cur_beta_[x] = v;
  changed_vars_.push_back(x);
}

void Solver::shift_column(int x, const DNumber& d, int skip) {
  const bool all_one = fraction_rows_ == 0;
  for (const ColEntry& c : cols_[x]) {
    if (c.row == skip) continue;
    const RowEntry& e = rows_[c.row][c.row_pos];
    if (all_one) {
      cur_beta_[c.row].add_mul(d, e.num);
    } else {
      add_mul_coeff(cur_beta_[c.row], d, c.row, e);
    }
    changed_vars_.push_back(c.row);
    if (has_bounds(c.row)) out_of_bounds_.insert(c.row);
  }
}

void Solver::pivot_and_update(int b, int x, const DNumber& v) {
  QNumber a;
  if (!coeff_of(b, x, &a)) {
    internal_error("pivot on a variable outside the row");
  }
  if (Logger* l = trace(2)) {
    *l << "pivot_and_update: " << b << ", " << x << ", " << v << endlog;
  }
  clear_abstract_value_cache();
  DNumber theta = (v - cur_beta_[b]) * a.inv();
  cur_beta_[b] = v;
  cur_beta_[x] += theta;
  changed_vars_.push_back(b);
  changed_vars_.push_back(x);
  shift_column(x, theta, b);
  pivot(b, x);
  out_of_bounds_.insert(x);  // the step may carry x past its own bounds
}

void Solver::remove_from_row(int k, size_t p) {
  Row& row = rows_[k];
  if (p + 1 != row.size()) {
    row[p] = std::move(row.back());
    cols_[row[p].var][row[p].col_pos].row_pos = static_cast<int>(p);
  }
  row.pop_back();
}

// b = a*x + r becomes x = b/a - r/a, in b's storage and with the column
// entries of r retargeted; every other row holding x gets c times the new
// row in place of c*x. The places in a rewritten row that the new row's
// variables already hold are found by scanning the row against where_
// (which maps the new row's variables to their positions), or, when the
// new row's other columns are shorter than the rewritten rows, by walking
// those columns; either way each row gets the same places in ascending
// order, so the tableau comes out the same. hit_ marks the positions of
// the new row a rewritten row already holds.
//
// With b's row read as (n*x + sum n_j*x_j) / D, x's row is (D*b - sum
// n_j*x_j) / n, signs turned so that the denominator is positive; it has no
// common factor as b's had none. A row k holding c*x over D_k becomes
// (s*(its other numerators) + t*(x's numerators)) / (s*D_k), where t/s is
// c/|n| in lowest terms, and is then reduced.
void Solver::pivot(int b, int x) {
  ++num_pivots_;
  rows_[x].swap(rows_[b]);
  std::swap(dens_[x], dens_[b]);
  Row& rx = rows_[x];
  size_t px = rx.size();
  for (size_t i = 0; i < rx.size(); ++i) {
    if (rx[i].var == x) px = i;
  }
  if (px == rx.size()) internal_error("pivot on a variable outside the row");
  QNumber n = std::move(rx[px].num);
  const bool neg = n.sign() < 0;
  if (neg) n.self_neg();
  basic_[b] = 0;
  basic_[x] = 1;
  size_t col_cost = 0;
  for (size_t i = 0; i < rx.size(); ++i) {
    RowEntry& e = rx[i];
    where_[e.var == x ? b : e.var] = static_cast<int>(i);
    if (i == px) continue;
    if (!neg) e.num.self_neg();
    cols_[e.var][e.col_pos].row = x;
    col_cost += cols_[e.var].size();
  }
  rx[px].var = b;
  rx[px].num = std::move(dens_[x]);
  if (neg) rx[px].num.self_neg();
  set_den(x, std::move(n));
  const QNumber& den_x = dens_[x];
  const bool unit = is_one(den_x);
  // With every denominator 1, every row keeps denominator 1.
  const bool all_one = unit && fraction_rows_ == 0;
  rx[px].col_pos = static_cast<int>(cols_[b].size());
  cols_[b].push_back({x, static_cast<int>(px)});
  const size_t len = rx.size();
  if (hit_.size() < len) hit_.resize(len, 0);
  const std::vector<ColEntry>& col_x = cols_[x];
  size_t row_cost = 0;
  for (const ColEntry& ce : col_x) row_cost += rows_[ce.row].size();
  const bool by_columns = col_cost < row_cost;
  if (by_columns) {
    // Per rewritten row (by its index in x's column), its (place, position
    // in the new row) pairs, gathered from the new row's columns.
    for (size_t r = 0; r < col_x.size(); ++r) {
      if (col_x[r].row != b) xpos_[col_x[r].row] = static_cast<int>(r);
    }
    pairs_.clear();
    hit_begin_.assign(col_x.size() + 1, 0);
    for (size_t i = 0; i < len; ++i) {
      if (i == px) continue;
      for (const ColEntry& ce : cols_[rx[i].var]) {
        const int r = xpos_[ce.row];
        if (r < 0) continue;
        pairs_.push_back({r, ce.row_pos, static_cast<int>(i)});
        ++hit_begin_[r + 1];
      }
    }
    for (size_t r = 0; r < col_x.size(); ++r) {
      hit_begin_[r + 1] += hit_begin_[r];
      if (col_x[r].row != b) xpos_[col_x[r].row] = -1;
    }
    hits_.resize(pairs_.size());
    hit_fill_.assign(hit_begin_.begin(), hit_begin_.end() - 1);
    for (const HitPair& h : pairs_) hits_[hit_fill_[h.r]++] = h;
  }
  for (size_t r = 0; r < col_x.size(); ++r) {
    const ColEntry& ce = col_x[r];
    const int k = ce.row;
    if (k == b) continue;
    if (++stamp_ == 0) {
      std::fill(hit_.begin(), hit_.end(), 0);
      stamp_ = 1;
    }
    // x's place and the places whose coefficients cancel are holes that
    // the new entries fill; where_ holds -1 for x.
    Row& rk = rows_[k];
    const size_t px = static_cast<size_t>(ce.row_pos);
    QNumber c = std::move(rk[px].num);
    const bool was_one = all_one || is_one(dens_[k]);
    // A prime dividing both s and the rewritten row would divide every
    // numerator of x's row and n, so the row's common factor divides its
    // old denominator.
    QNumber old_den;
    if (!was_one) old_den = dens_[k];
    QNumber s(1);
    if (!unit) {
      QNumber g = c;
      g.int_gcd(den_x);
      s = den_x;
      if (!is_one(g)) {
        c.int_divexact(g);
        s.int_divexact(g);
      }
    }
    zeros_.clear();
    auto add_at = [&](size_t q, int i) {
      hit_[i] = stamp_;
      rk[q].num.int_addmul(c, rx[i].num);
      if (rk[q].num.sign() == 0) zeros_.push_back(static_cast<int>(q));
    };
    if (!is_one(s)) {
      // Scaling touches every entry, so the row is scanned and each shared
      // place scaled and added to in one step.
      for (size_t q = 0; q < rk.size(); ++q) {
        if (q == px) continue;
        RowEntry& e = rk[q];
        const int i = where_[e.var];
        if (i < 0) {
          e.num.int_scale(s);
          continue;
        }
        hit_[i] = stamp_;
        e.num.int_scale_addmul(s, c, rx[i].num);
        if (e.num.sign() == 0) zeros_.push_back(static_cast<int>(q));
      }
      dens_[k].int_scale(s);
    } else if (by_columns) {
      HitPair* first = hits_.data() + hit_begin_[r];
      HitPair* last = hits_.data() + hit_begin_[r + 1];
      // Places are distinct: any sort by place gives one order. Few
      // places take an insertion sort.
      if (last - first > 64) {
        std::sort(first, last,
                  [](const HitPair& u, const HitPair& v) { return u.q < v.q; });
      } else if (last - first > 1) {  // none held: data() may be null
        for (HitPair* h = first + 1; h < last; ++h) {
          for (HitPair* g = h; g > first && g[-1].q > g->q; --g) {
            std::swap(g[-1], *g);
          }
        }
      }
      for (HitPair* h = first; h < last; ++h) add_at(h->q, h->i);
    } else {
      for (size_t q = 0; q < rk.size(); ++q) {
        const int i = where_[rk[q].var];
        if (i >= 0) add_at(q, i);
      }
    }
    bool px_open = true;
    size_t used = 0;
    for (size_t i = 0; i < len; ++i) {
      if (hit_[i] == stamp_) continue;
      const int j = rx[i].var;
      size_t q;
      if (px_open) {
        q = px;
        px_open = false;
      } else if (used < zeros_.size()) {
        q = static_cast<size_t>(zeros_[used++]);
        drop_from_column(rk[q].var, static_cast<size_t>(rk[q].col_pos));
      } else {
        add_entry(k, j, c * rx[i].num);
        continue;
      }
      rk[q].var = j;
      rk[q].num = c * rx[i].num;
      rk[q].col_pos = static_cast<int>(cols_[j].size());
      cols_[j].push_back({k, static_cast<int>(q)});
    }
    // The holes left, highest first, so each removal moves an entry that
    // stays.
    for (size_t z = zeros_.size(); z-- > used;) {
      const size_t q = static_cast<size_t>(zeros_[z]);
      if (px_open && px > q) {
        remove_from_row(k, px);
        px_open = false;
      }
      remove_entry(k, q);
    }
    if (px_open) remove_from_row(k, px);
    if (!all_one) {
      if (!was_one) reduce_row(k, std::move(old_den));
      fraction_rows_ +=
          static_cast<size_t>(was_one) - static_cast<size_t>(is_one(dens_[k]));
    }
  }
  cols_[x].clear();
  for (const RowEntry& e : rx) where_[e.var] = -1;
}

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
    const bool at_upper = (a.sign() > 0) == low;
    const int elem = at_upper ? find_upper_elem(j) : find_lower_elem(j);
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
    const bool greedy = iteration < limit;
    int b = 0;
    bool low = false;
    size_t best_len = 0;
    DNumber best_viol;
    // Members within their bounds leave the list; ties go to the smaller
    // variable.
    out_of_bounds_.erase_if([&](int v) {
      const bool basic = is_basic(v);
      const bool below = basic && below_lower(v);
      if (!basic || (!below && !above_upper(v))) return true;
      if (!greedy) {
        if (b == 0 || v < b) {
          b = v;
          low = below;
        }
        return false;
      }
      const size_t len = rows_[v].size();
      DNumber viol = below ? var_bounds_[v].top().lower - cur_beta_[v]
                           : cur_beta_[v] - var_bounds_[v].top().upper;
      int c = 0;
      if (b != 0 && len == best_len) c = cmp(viol, best_viol);
      if (b == 0 || len < best_len ||
          (len == best_len && (c < 0 || (c == 0 && v < b)))) {
        b = v;
        low = below;
        best_len = len;
        best_viol = std::move(viol);
      }
      return false;
    });
    if (b == 0) return true;
    const int entering = get_nonbasic_for_pivoting(cur_beta_, b, low, iteration);
    if (entering < 0) {
      build_conflict_set(b, cur_beta_[b], cur_beta_);
      return false;
    }
    if (deduction_level_ != 0) {
      rows_to_check_.insert(entering);
      if (deduction_level_ >= 2) {
        for (const ColEntry& c : cols_[entering]) rows_to_check_.insert(c.row);
      }
    }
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

// Each side of a disequality x != b is tried by a temporary bound b -+
// delta with the disequality as its reason; the values the checks move are
// put back from the snapshot after a failed side, and all of them at the
// end unless the hook keeps them.
bool Solver::do_check_disequalities() {
  const DNumber eps(QNumber(0), QNumber(1));
  std::vector<int> saved_changed;
  saved_changed.swap(changed_vars_);
  if (Logger* l = trace()) *l << "do_check_disequalities:" << endlog;
  bool snapped = false, result = true;
  auto restore_changed = [&] {
    for (int v : changed_vars_) cur_beta_[v] = snapshot_[v];
    changed_vars_.clear();
    clear_abstract_value_cache();
  };
  auto take_proof = [&] {
    proof::Proof* p = conflict_proof_;
    conflict_proof_ = nullptr;
    return p;
  };
  auto ids_text = [](Logger& l, const std::vector<int>& ids) {
    for (int k : ids) l << k << " ";
  };
  for (size_t i = diseqs_.size(); i-- > 0;) {
    const int c = diseqs_[i];
    const RangeConstraint& rc = constraints_.at(c);
    const int x = rc.var;
    const DNumber b = rc.bound;
    if (Logger* l = trace(2, "")) {
      *l << "disequality is: " << c << ", var: " << x << ", bound: " << b
         << endlog;
    }
    if (cmp(cur_beta_[x], b) != 0) {
      if (Logger* l = trace(2, "")) {
        *l << "  OK, cur_beta_[" << x << "] = " << cur_beta_[x]
           << ", bound = " << b << endlog;
      }
      continue;
    }
    if (!snapped) {
      snapshot_ = cur_beta_;
      snapped = true;
    }
    auto bounds_text = [&](Logger& l) {
      l << "\nvar_bounds[" << x << "]: " << var_bounds_[x].top().lower << ", "
        << var_bounds_[x].top().upper;
    };
    // Pushes one side and checks; the side's bound is gone afterwards.
    auto try_side = [&](bool upper) {
      const DNumber nb = upper ? b - eps : b + eps;
      if (Logger* l = trace(2, "")) {
        *l << "constr: " << c
           << (upper ? ", push_upper_bound: " : ", push_lower_bound: ") << nb
           << endlog;
      }
      const size_t mark = var_bounds_[x].elems.size();
      if (upper) {
        push_upper_bound(c, &nb, true);
      } else {
        push_lower_bound(c, &nb, true);
      }
      const bool ok = do_check();
      if (!ok) {
        std::sort(conflict_.begin(), conflict_.end());
        conflict_.erase(std::unique(conflict_.begin(), conflict_.end()),
                        conflict_.end());
      }
      return std::make_pair(ok, mark);
    };
    auto pop_side = [&](size_t mark) {
      if (var_bounds_[x].elems.size() > mark) var_bounds_[x].elems.pop_back();
    };
    conflict_.clear();
    auto [below_ok, mark] = try_side(true);
    if (below_ok) {
      pop_side(mark);
      continue;
    }
    const std::vector<int> below_conflict = conflict_;
    restore_changed();
    proof::Proof* below_proof = take_proof();
    if (Logger* l = trace(2, "")) {
      *l << "conflict for upper bound: ";
      ids_text(*l, below_conflict);
      bounds_text(*l);
      *l << endlog;
    }
    pop_side(mark);
    if (Logger* l = trace(2, "")) {
      *l << "restored bounds: " << var_bounds_[x].top().lower << ", "
         << var_bounds_[x].top().upper << endlog;
    }
    in_conflict_ = false;
    auto [above_ok, mark2] = try_side(false);
    if (above_ok) {
      pop_side(mark2);
      if (below_proof != nullptr) below_proof->release();
      continue;
    }
    restore_changed();
    proof::Proof* above_proof = take_proof();
    if (Logger* l = trace(2, "")) {
      *l << "conflict for lower bound: ";
      ids_text(*l, below_conflict);
      bounds_text(*l);
      *l << endlog;
    }
    std::vector<int> both;
    std::set_union(below_conflict.begin(), below_conflict.end(),
                   conflict_.begin(), conflict_.end(), std::back_inserter(both));
    conflict_.swap(both);
    pop_side(mark2);
    if (Logger* l = trace(2, "")) {
      *l << "restored bounds: " << var_bounds_[x].top().lower << ", "
         << var_bounds_[x].top().upper << endlog;
    }
    if (proofs_enabled_) {
      set_conflict_proof(new LaNeq(c, below_proof, above_proof));
    }
    if (Logger* l = trace()) {
      *l << "do_check_disequalities, conflict for disequality " << c << ": ";
      ids_text(*l, conflict_);
      *l << endlog;
    }
    result = false;
    break;
  }
  if (should_restore_beta(result, snapped ? &snapshot_ : nullptr,
                          saved_changed)) {
    if (snapped) {
      cur_beta_.swap(snapshot_);
      clear_abstract_value_cache();
    }
    changed_vars_.swap(saved_changed);
  }
  if (result) {
    in_conflict_ = false;
    conflict_.clear();
  }
  return result;
}

void Solver::adjust_model_for_disequalities() {
  adjust_bounds_.clear();
  adjust_model_for_disequalities({}, adjust_bounds_);
  for (int v : adjust_bounds_) var_bounds_[v].elems.pop_back();
  adjust_bounds_.clear();
}

void Solver::adjust_model_for_disequalities(const std::vector<Equation>& eqs,
                                            std::vector<int>& out) {
  out.clear();
  DNumber eps(QNumber(0), QNumber(1));
  for (const Equation& eq : eqs) {
    DNumber v;
    for (const auto& [y, c] : eq.entries) {
      if (y != eq.basic) v.add_mul(get_value(y), c);
    }
    const QNumber a = v.delta().sign() < 0 ? v.delta().neg() : v.delta();
    if (a.sign() != 0 && a < eps.delta()) eps = DNumber(QNumber(0), a / 2);
  }
  adjust_model_for_disequalities(out, eps);
}

void Solver::adjust_model_for_disequalities(std::vector<int>& out,
                                            const DNumber& eps) {
  if (diseqs_.empty()) return;
  const int level = deduction_level_;
  deduction_level_ = 0;
  enum State { UNTRIED, FIRST, SECOND };
  struct Frame {
    int x, c;
    DNumber b;
    bool above, pushed;
    State state;
  };
  std::vector<Frame> frames;
  size_t next = 0;
  bool advance = true;
  while (next < diseqs_.size()) {
    if (advance) {
      const int c = diseqs_[next++];
      const RangeConstraint& rc = constraints_.at(c);
      frames.push_back({rc.var, c, rc.bound,
                        cmp(cur_beta_[rc.var], rc.bound) >= 0, false, UNTRIED});
    }
    // Every choice failed: stop with no temporary bound left.
    if (frames.empty()) break;
    Frame& f = frames.back();
    auto undo = [&] {
      if (f.pushed) var_bounds_[f.x].elems.pop_back();
      f.pushed = false;
      in_conflict_ = false;
    };
    // Holds x at least eps above b (or below it) and checks.
    auto hold = [&](bool above) {
      const size_t before = var_bounds_[f.x].elems.size();
      const DNumber nb = above ? f.b + eps : f.b - eps;
      if (above) {
        push_lower_bound(f.c, &nb, true);
      } else {
        push_upper_bound(f.c, &nb, true);
      }
      f.pushed = var_bounds_[f.x].elems.size() > before;
      return check(true);
    };
    advance = true;
    if (f.state == UNTRIED) {
      f.state = FIRST;
      if (hold(f.above)) continue;
    }
    if (f.state == FIRST) {
      undo();
      f.state = SECOND;
      if (hold(!f.above)) continue;
    }
    undo();
    frames.pop_back();
    --next;
    advance = false;
  }
  for (size_t i = frames.size(); i-- > 0;) {
    if (frames[i].pushed) out.push_back(frames[i].x);
  }
  deduction_level_ = level;
}

bool Solver::run_check(bool approx) {
  clear_abstract_value_cache();
  bool ok = do_check();
  if (ok && !approx && !diseqs_.empty()) ok = do_check_disequalities();
  if (!ok) {
    in_conflict_ = true;
  } else if (deduction_level_ != 0) {
    rows_to_check_.sorted(sorted_rows_);
    for (int r : sorted_rows_) {
      if (is_basic(r)) try_range_implications(r);
    }
  }
  if (ok) {
    commit_values();
  } else {
    roll_back_values();
  }
  rows_to_check_.clear();
  return ok;
}

void Solver::commit_values() {
  for (int v : changed_vars_) {
    const DNumber& val = cur_beta_[v];
    saved_beta_[v] = val;
    if (all_values_integral_) {
      all_values_integral_ = val.delta().sign() == 0 && val.real().is_integer();
    }
  }
  changed_vars_.clear();
}

void Solver::roll_back_values() {
  if (!changed_vars_.empty()) clear_abstract_value_cache();
  for (int v : changed_vars_) cur_beta_[v] = saved_beta_[v];
  restored_.swap(changed_vars_);
  changed_vars_.clear();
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
  if (!approx) additional_optimization_steps(ok);
  return ok;
}

// One delta for every value: the largest that keeps every bound (the
// disequalities held off by temporary bounds meanwhile), halved until
// variables of different values get different numbers and no equation of
// `nonzero` that delta can separate comes out zero.
void Solver::build_model(const std::vector<Equation>& nonzero) {
  model_.clear();
  model_bounds_.clear();
  adjust_model_for_disequalities(nonzero, model_bounds_);
  auto sum_of = [](const Equation& eq, auto value_of) {
    DNumber v;
    for (const auto& [y, c] : eq.entries) v.add_mul(value_of(y), c);
    return v;
  };
  std::vector<char> fixed(nonzero.size(), 0);
  for (size_t i = 0; i < nonzero.size(); ++i) {
    const DNumber v =
        sum_of(nonzero[i], [&](int y) { return get_value(y); });
    fixed[i] = v.delta().sign() == 0 && v.real() == nonzero[i].constant.neg();
  }
  QNumber delta(1);
  bool limited = false;
  auto limit = [&](const QNumber& q) {
    if (!limited || q < delta) delta = q;
    limited = true;
  };
  for (size_t x = 1; x < var_bounds_.size(); ++x) {
    const DNumber& b = cur_beta_[x];
    const VariableBounds::BoundElement& t = var_bounds_[x].top();
    if (!t.lower.is_inf() && t.lower.real() < b.real() &&
        b.delta() < t.lower.delta()) {
      limit((b.real() - t.lower.real()) / (t.lower.delta() - b.delta()));
    }
    if (!t.upper.is_inf() && b.real() < t.upper.real() &&
        t.upper.delta() < b.delta()) {
      limit((t.upper.real() - b.real()) / (b.delta() - t.upper.delta()));
    }
  }
  set_delta_value(delta);
  for (int v : model_bounds_) var_bounds_[v].elems.pop_back();
  model_bounds_.clear();
  // The variables by abstract value; a representative of each value.
  std::map<DNumber, int, DNumberLess> groups;
  for (size_t x = 1; x < var_bounds_.size(); ++x) {
    groups.emplace(get_value(static_cast<int>(x)), static_cast<int>(x));
  }
  const std::vector<int> eliminated = eliminated_variables();
  const size_t limit_attempts =
      std::max<size_t>(100, var_bounds_.empty() ? 0 : var_bounds_.size() - 1);
  std::vector<QNumber> firsts;
  for (size_t attempts = 1;; ++attempts) {
    for (size_t x = 1; x < var_bounds_.size(); ++x) {
      const DNumber& b = cur_beta_[x];
      model_[static_cast<int>(x)] = b.real() + b.delta() * delta;
    }
    // Each eliminated equation mentions only variables eliminated after
    // it, so the latest first finds their values made.
    for (size_t i = eliminated.size(); i-- > 0;) {
      const int x = eliminated[i];
      QNumber v;
      for (const auto& [y, c] : get_eliminated_equation(x).entries) {
        auto it = model_.find(y);
        if (y != x && it != model_.end()) v += it->second * c;
      }
      model_[x] = v;
    }
    firsts.clear();
    for (const auto& [value, x] : groups) firsts.push_back(model_.at(x));
    std::sort(firsts.begin(), firsts.end());
    bool ok = std::adjacent_find(firsts.begin(), firsts.end()) == firsts.end();
    for (size_t i = 0; ok && i < nonzero.size(); ++i) {
      if (fixed[i]) continue;
      QNumber s;
      for (const auto& [y, c] : nonzero[i].entries) {
        auto it = model_.find(y);
        if (it != model_.end()) s += it->second * c;
      }
      ok = s.neg() != nonzero[i].constant;
    }
    if (ok) return;
    if (attempts > limit_attempts) {
      Exception e("build_model", true);
      e << ": too many iterations";
      throw e;
    }
    model_.clear();
    delta /= QNumber(2);
  }
}

QNumber Solver::get_model_value(int var) const {
  auto it = model_.find(var);
  return it == model_.end() ? QNumber(0) : it->second;
}

namespace {

// A rational as SMT-LIB: (/ n d), negated as (- (/ n d)).
void debug_dump(std::ostream& out, const QNumber& q) {
  const bool neg = q.sign() < 0;
  const QNumber a = neg ? q.neg() : q;
  if (neg) out << "(- ";
  out << "(/ " << a.get_num() << " " << a.get_den() << ")";
  if (neg) out << ")";
}

}  // namespace

std::string VariableBounds::to_str() const {
  std::ostringstream os;
  os << "{ ";
  for (size_t i = elems.size(); i-- > 0;) {
    const BoundElement& e = elems[i];
    os << "<" << e.constraint_index << "," << (e.is_upper ? 1 : 0) << ","
       << e.lower.to_str() << "," << e.upper.to_str() << ">"
       << (i > 0 ? " ; " : " } ");
  }
  return os.str();
}

void Solver::print_stats(std::ostream& out) const {
  const size_t rows = num_rows_;
  const size_t vars = get_all_variables().size();
  double sum = 0;
  size_t max = 0;
  for (int b : basic_vars()) {
    const size_t len = rows_[b].size();
    sum += static_cast<double>(len + 1);
    max = std::max(max, len + 1);
  }
  out << "Num of rows in the tableau: " << rows
      << "\nNum of variables: " << vars << "\n";
  if (rows == 0) return;
  const double rv = static_cast<double>(rows) * static_cast<double>(vars);
  out << "Avg num of variables in a row: " << sum / static_cast<double>(rows)
      << "\nMax num of variables in a row: " << max << "\n"
      << "Problem density: " << (rv == 0 ? 0 : sum / rv) << "\n"
      << "Num of pivot operations: " << num_pivots_ << "\n";
}

void Solver::get_stats(
    std::vector<std::pair<std::string, std::string>>& out) const {
  auto text = [](auto v) {
    std::ostringstream os;
    os << v;
    return os.str();
  };
  const size_t rows = num_rows_;
  out.emplace_back("num tableau rows", text(rows));
  out.emplace_back("num tableau variables", text(get_all_variables().size()));
  if (rows == 0) return;
  double sum = 0;
  size_t max = 0;
  for (int b : basic_vars()) {
    const size_t len = rows_[b].size();
    sum += static_cast<double>(len + 1);
    max = std::max(max, len + 1);
  }
  out.emplace_back("avg tableau row length",
                   text(sum / static_cast<double>(rows)));
  out.emplace_back("max tableau row length", text(max));
  out.emplace_back("num pivot operations", text(num_pivots_));
}

std::string Solver::equation_text(const Equation& eq, bool show_basic) const {
  std::vector<std::pair<int, QNumber>> terms;
  for (const auto& [v, c] : eq.entries) {
    if (v != eq.basic) terms.emplace_back(v, c);
  }
  if (show_basic && eq.basic >= 1) terms.emplace_back(eq.basic, QNumber(-1));
  std::sort(terms.begin(), terms.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  const bool has_constant = eq.constant.sign() != 0;
  if (terms.empty() && !has_constant) return "EMPTY";
  std::ostringstream os;
  const char* sep = "";
  for (const auto& [v, c] : terms) {
    os << sep << c << "*x" << v;
    sep = " + ";
  }
  if (has_constant) os << sep << eq.constant;
  os << " = 0";
  return os.str();
}

std::string Solver::tableau_text() const {
  std::string out = "ROWS:\n";
  for (int b : basic_vars()) {
    out += "s: " + std::to_string(b) + " <--> " +
           equation_text(row_equation(b), false) + "\n";
  }
  return out + "\nCOLS:\n";
}

void Solver::dump_debug_status(std::ostream& out) const {
  out << "\n\nLA SOLVER, BEGIN DEBUG STATUS\nTABLEAU:\n"
      << tableau_text() << "\n";
  const std::vector<int> vars = get_all_variables();
  auto value_line = [&](int v) {
    out << "x" << v << ": " << cur_beta_[v].to_str()
        << ", saved: " << saved_beta_[v].to_str() << "\n";
  };
  out << "\nVAR VALUES:\nBASIC:\n";
  for (int b : basic_vars()) value_line(b);
  out << "\nPARAMETRIC:\n";
  for (int v : vars) {
    if (!is_basic(v)) value_line(v);
  }
  out << "\nVAR BOUNDS:\nBASIC:\n";
  for (int b : basic_vars()) {
    out << "x" << b << ": " << var_bounds_[b].to_str() << "\n";
  }
  out << "\nPARAMETRIC:\n";
  for (int v : vars) {
    if (!is_basic(v))
      out << "x" << v << ": " << var_bounds_[v].to_str() << "\n";
  }
  out << "\nCONSTRAINTS ON STACK:\n";
  for (size_t i = constraint_stack_.size(); i-- > 0;) {
    out << constraint_stack_[i].first << ", " << constraint_stack_[i].second
        << "\n";
  }
  out << "\nLA SOLVER, END DEBUG STATUS\n" << std::endl;
}

void Solver::dump_debug_status() const { dump_debug_status(std::cout); }

// A row with one entry is written as the product alone and one without
// entries as 0, since solvers reject (+ t) and (+).
void Solver::debug_dump_smtlib(std::ostream& out) const {
  const std::vector<int> vars = get_all_variables();
  out << "(set-logic QF_LRA)\n";
  for (int v : vars) out << "(declare-const x" << v << " Real)\n";
  out << "(declare-const epsilon Real)\n(assert (> epsilon 0))\n";
  for (int v : vars) {
    if (!is_basic(v)) continue;
    const auto row = get_row(v);
    out << "(assert (= x" << v << " ";
    if (row.empty()) out << "(/ 0 1)";
    if (row.size() > 1) out << "(+";
    for (const auto& [j, a] : row) {
      out << (row.size() > 1 ? " " : "") << "(* ";
      debug_dump(out, a);
      out << " x" << j << ")";
    }
    if (row.size() > 1) out << ")";
    out << "))\n";
  }
  for (int v : vars) {
    const VariableBounds::BoundElement& top = var_bounds_[v].top();
    const DNumber* bounds[] = {&top.lower, &top.upper};
    const char* ops[] = {">=", "<="};
    for (int k = 0; k < 2; ++k) {
      if (bounds[k]->is_inf()) continue;
      out << "(assert (" << ops[k] << " x" << v << " (+ ";
      debug_dump(out, bounds[k]->real());
      out << " (* epsilon ";
      debug_dump(out, bounds[k]->delta());
      out << "))))\n";
    }
  }
  out << "(check-sat)" << std::endl;
}

void Solver::debug_dump_smtlib() const { debug_dump_smtlib(std::cout); }

}  // namespace drvk::la
