// The simplex tableau: rows and columns, pivoting, eliminated equations.

#include "engine/theory/la/solver.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace drvk::la {

namespace {

// gcd of two non-zero words, positive: one remainder, then the binary
// method. The rows' operands are scattered, so the memoised gcd's table
// would cost a cache miss a call.
long word_gcd(long a, long b) {
  uint64_t x = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  uint64_t y = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  if (x < y) std::swap(x, y);
  x %= y;
  if (x == 0) return static_cast<long>(y);
  return static_cast<long>(gcd_nonzero64(x, y));
}

}  // namespace

[[gnu::always_inline]] inline void Solver::add_entry(int b, int j, QNumber c) {
  Row& row = rows_[b];
  std::vector<ColEntry>& col = cols_[j];
  row.push_back({j, static_cast<int>(col.size()), std::move(c)});
  col.push_back({b, static_cast<int>(row.size() - 1)});
}

[[gnu::always_inline]] inline void Solver::drop_from_column(int j, size_t cp) {
  std::vector<ColEntry>& col = cols_[j];
  if (cp + 1 != col.size()) {
    col[cp] = col.back();
    rows_[col[cp].row][col[cp].row_pos].col_pos = static_cast<int>(cp);
  }
  col.pop_back();
}

[[gnu::always_inline]] inline void Solver::remove_from_row(int k, size_t p) {
  Row& row = rows_[k];
  if (p + 1 != row.size()) {
    row[p] = std::move(row.back());
    cols_[row[p].var][row[p].col_pos].row_pos = static_cast<int>(p);
  }
  row.pop_back();
}

[[gnu::always_inline]] inline void Solver::remove_entry(int b, size_t p) {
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
  v.add_mul_ratio(w, e.num, dens_[b], fraction_);
}

// A word-sized g over word-sized entries divides each entry once; the
// quotients wait aside until the common factor is known, so a g that
// shrinks to 1 leaves the row as it was. Otherwise g divides each entry as
// it is reached, one division apiece while g holds. An entry that g does
// not divide shrinks g to their gcd; the entries before it were divided
// by the larger g and get the quotient back at the end (or the whole
// divisor, undoing it, once g is 1).
void Solver::reduce_row(int b, QNumber g) {
  if (is_one(g)) return;
  if (g.is_small() && reduce_small_row(b, g.get_long())) return;
  Row& row = rows_[b];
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

bool Solver::reduce_small_row(int b, long g) {
  Row& row = rows_[b];
  // Each entry takes its quotient in place. When g shrinks to h, the
  // entries before were divided by the larger g and are multiplied by g / h
  // (no product outgrows its entry); at 1 they get their whole divisor back.
  for (size_t p = 0; p < row.size(); ++p) {
    QNumber& v = row[p].num;
    if (!v.is_small()) {
      for (size_t k = 0; k < p; ++k) row[k].num = row[k].num.get_long() * g;
      return false;
    }
    const long n = v.get_long();
    const long q = n / g;
    if (q * g == n) {
      v = q;
      continue;
    }
    const long h = word_gcd(g, n);
    const long back = g / h;
    for (size_t k = 0; k < p; ++k) row[k].num = row[k].num.get_long() * back;
    if (h == 1) return true;
    g = h;
    v = n / g;
  }
  QNumber& den = dens_[b];
  if (den.is_small()) {
    den = den.get_long() / g;
  } else {
    den.int_divexact(QNumber(g));
  }
  return true;
}

std::vector<int> Solver::basic_vars() const {
  std::vector<int> out;
  out.reserve(num_rows_);
  for (size_t v = 1; v < basic_.size(); ++v) {
    if (basic_[v]) out.push_back(static_cast<int>(v));
  }
  return out;
}

const std::vector<std::pair<int, int>>& Solver::places_by_var(int b) {
  const Row& row = rows_[b];
  places_.clear();
  for (size_t p = 0; p < row.size(); ++p) {
    places_.emplace_back(row[p].var, static_cast<int>(p));
  }
  std::sort(places_.begin(), places_.end());
  return places_;
}

std::vector<int> Solver::column_of(int j) const {
  std::vector<int> out;
  if (static_cast<size_t>(j) >= cols_.size()) return out;
  for (const ColEntry& c : cols_[j]) out.push_back(c.row);
  std::sort(out.begin(), out.end());
  return out;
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
  std::sort(out.begin(), out.end(), Unelim_lt{elim_index_});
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

void Solver::remove_row(int b) {
  while (!rows_[b].empty()) remove_entry(b, rows_[b].size() - 1);
  set_den(b, QNumber(1));
  basic_[b] = 0;
  --num_rows_;
}

int Solver::shortest_row_with(int v) const {
  int b = 0;
  size_t len = 0;
  for (const ColEntry& c : cols_[v]) {
    const size_t n = rows_[c.row].size();
    if (b == 0 || n < len || (n == len && c.row < b)) {
      b = c.row;
      len = n;
    }
  }
  return b;
}

void Solver::eliminate_variables(const std::vector<int>& vars) {
  elim_log_.reserve(elim_log_.size() + vars.size());
  for (int v : vars) {
    if (!is_basic(v)) {
      if (cols_[v].empty()) continue;
      pivot(shortest_row_with(v), v);
    }
    Equation eq;
    eq.basic = v;
    eq.entries = get_row(v);
    if (!is_one(dens_[v])) integral_eliminations_ = false;
    remove_row(v);
    elim_index_[v] = static_cast<long>(elim_log_.size());
    elim_log_.push_back(std::move(eq));
    ++num_eliminated_;
  }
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

std::vector<int> Solver::get_all_variables() const {
  std::vector<int> out = basic_vars();
  for (size_t v = 1; v < cols_.size(); ++v) {
    if (!cols_[v].empty()) out.push_back(static_cast<int>(v));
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

std::vector<std::pair<int, QNumber>> Solver::get_column(int j) const {
  std::vector<std::pair<int, QNumber>> out;
  if (static_cast<size_t>(j) >= cols_.size()) return out;
  out.reserve(cols_[j].size());
  for (const ColEntry& c : cols_[j])
    out.emplace_back(c.row, coeff(c.row, rows_[c.row][c.row_pos]));
  return out;
}

void Solver::add_row(const Equation& eq) {
  const int b = eq.basic;
  if (is_basic(b) || !cols_[b].empty() || is_eliminated(b)) {
    internal_error("defined variable already in the tableau");
  }
  // A row over non-basic variables in ascending order, each once, is taken
  // as it stands; any other is summed up by variable.
  bool plain = true;
  int last = 0;
  for (const auto& [v, c] : eq.entries) {
    if (v == b) continue;
    ensure_var(v);
    if (is_eliminated(v)) internal_error("row over an eliminated variable");
    if (is_basic(v) || v <= last) plain = false;
    last = v;
  }
  std::vector<Equation::VarCoeff> row;
  if (plain) {
    row.reserve(eq.entries.size());
    for (const auto& e : eq.entries) {
      if (e.first != b) row.push_back(e);
    }
  } else {
    std::map<int, QNumber> sum;
    for (const auto& [v, c] : eq.entries) {
      if (v == b) continue;
      if (!is_basic(v)) {
        sum[v] += c;
        continue;
      }
      for (const RowEntry& e : rows_[v]) sum[e.var] += c * coeff(v, e);
    }
    row.assign(std::make_move_iterator(sum.begin()),
               std::make_move_iterator(sum.end()));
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
    value.add_mul(cur_beta_[v], c);
    saved.add_mul(saved_beta_[v], c);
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
void Solver::pivot(int b, int x, const DNumber* shift) {
  // The shift reads the rows as they were: with every denominator 1 and a
  // finite shift, its parts are read once.
  const bool shift_all_one =
      shift != nullptr && fraction_rows_ == 0 && !shift->is_inf();
  const bool shift_r_nz = shift != nullptr && shift->real().sign() != 0;
  const bool shift_d_nz = shift != nullptr && shift->delta().sign() != 0;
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
  // b's denominator becomes b's coefficient. It is counted out before the
  // move: a 1 kept in the big form reads as 0 once moved from.
  fraction_rows_ -= static_cast<size_t>(!is_one(dens_[x]));
  rx[px].num = std::move(dens_[x]);
  if (neg) rx[px].num.self_neg();
  dens_[x] = 1;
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
  // A row whose coefficient of x den_x does not divide is scaled, and so
  // scanned whole; only the others may find their places from columns.
  const auto unscaled = [&](const ColEntry& ce) {
    return unit || den_x.int_divides(rows_[ce.row][ce.row_pos].num);
  };
  size_t row_cost = 0;
  if (unit) {
    for (const ColEntry& ce : col_x) row_cost += rows_[ce.row].size();
  } else {
    for (const ColEntry& ce : col_x) {
      if (ce.row != b && unscaled(ce)) row_cost += rows_[ce.row].size();
    }
  }
  // A column entry walked costs about two row entries scanned.
  const bool by_columns = 2 * col_cost < row_cost;
  if (by_columns) {
    // Per rewritten row (by its index in x's column), its (place, position
    // in the new row) pairs, gathered from the new row's columns.
    for (size_t r = 0; r < col_x.size(); ++r) {
      const ColEntry& ce = col_x[r];
      if (ce.row != b && unscaled(ce)) xpos_[ce.row] = static_cast<int>(r);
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
    // Grown only: a pivot with fewer pairs writes no zeros past them.
    if (hits_.size() < pairs_.size()) hits_.resize(pairs_.size());
    hit_fill_.assign(hit_begin_.begin(), hit_begin_.end() - 1);
    for (const HitPair& h : pairs_) hits_[hit_fill_[h.r]++] = h;
  }
  // The rewritten rows are cold: they are fetched ahead.
  const size_t ncol = col_x.size();
  for (size_t r = 0; r < ncol; ++r) {
    if (r + kRowHeadsAhead < ncol) {
      const int ahead = col_x[r + kRowHeadsAhead].row;
      __builtin_prefetch(&rows_[ahead]);
      __builtin_prefetch(&dens_[ahead]);
      if (shift != nullptr) {
        prefetch_number(cur_beta_[ahead]);
        __builtin_prefetch(&var_bounds_[ahead]);
      }
    }
    if (r + kRowEntriesAhead < ncol) {
      const ColEntry& ahead = col_x[r + kRowEntriesAhead];
      const RowEntry* entries = rows_[ahead.row].data();
      __builtin_prefetch(entries);
      __builtin_prefetch(entries + ahead.row_pos);
    }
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
    if (shift != nullptr) {
      if (shift_all_one) {
        cur_beta_[k].add_mul_finite(*shift, rk[px].num, shift_r_nz, shift_d_nz);
      } else {
        add_mul_coeff(cur_beta_[k], *shift, k, rk[px]);
      }
      changed_vars_.push_back(k);
      if (has_bounds(k)) out_of_bounds_.insert(k);
    }
    QNumber c = std::move(rk[px].num);
    const bool was_one = all_one || is_one(dens_[k]);
    // A prime dividing both s and the rewritten row would divide every
    // numerator of x's row and n, so the row's common factor divides its
    // old denominator.
    QNumber old_den;
    if (!was_one) old_den = dens_[k];
    QNumber s(1);
    if (!unit) {
      if (c.is_small() && den_x.is_small()) {
        const long g = word_gcd(c.get_long(), den_x.get_long());
        if (g == 1) {
          s = den_x;
        } else {
          s = den_x.get_long() / g;
          c = c.get_long() / g;
        }
      } else {
        QNumber g = c;
        g.int_gcd(den_x);
        s = den_x;
        if (!is_one(g)) {
          c.int_divexact(g);
          s.int_divexact(g);
        }
      }
    }
    // The cancelled places, in zeros_[0, nz), listed without a branch.
    if (zeros_.size() <= rk.size()) zeros_.resize(rk.size() + 1);
    size_t nz = 0;
    size_t hits = 0;
    auto add_at = [&](size_t q, int i) {
      hit_[i] = stamp_;
      ++hits;
      rk[q].num.int_addmul(c, rx[i].num);
      zeros_[nz] = static_cast<int>(q);
      nz += static_cast<size_t>(rk[q].num.sign() == 0);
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
        ++hits;
        e.num.int_scale_addmul(s, c, rx[i].num);
        zeros_[nz] = static_cast<int>(q);
        nz += static_cast<size_t>(e.num.sign() == 0);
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
      // The shared places are gathered first, without a branch per entry,
      // then added to in order.
      const size_t m = rk.size();
      if (shared_.size() <= m) shared_.resize(m + 1);
      size_t n = 0;
      for (size_t q = 0; q < m; ++q) {
        const int i = where_[rk[q].var];
        shared_[n] = {static_cast<int>(q), i};
        n += static_cast<size_t>(i >= 0);
      }
      for (size_t h = 0; h < n; ++h)
        add_at(shared_[h].first, shared_[h].second);
    }
    bool px_open = true;
    size_t used = 0;
    // The places the row does not hold yet, px's among them, are the rest.
    for (size_t i = 0, left = len - hits; left > 0; ++i) {
      if (hit_[i] == stamp_) continue;
      --left;
      const int j = rx[i].var;
      size_t q;
      if (px_open) {
        q = px;
        px_open = false;
      } else if (used < nz) {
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
    for (size_t z = nz; z-- > used;) {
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

}  // namespace drvk::la
