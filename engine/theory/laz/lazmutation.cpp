// Model mutation. Theory combination asks whether interface terms are equal
// in the model; simplex values often coincide (many variables at 0), and
// each coincidence costs an interface equality. The mutation moves every
// model-relevant non-basic variable whose value another model-relevant
// variable shares to a value none has, within the limits that the bounds of
// its own and of the basic variables of its rows leave, keeping integer
// variables integral: integer candidates for them, infinitesimal steps for
// the others, and a move only stands when every basic variable it changes
// stays within its bounds, integral when it must be, and off the values
// its disequalities exclude.

#include <map>
#include <set>

#include "engine/theory/laz/lazsolver.h"

namespace drvk::laz {

namespace {

bool is_integral(const la::DNumber& v) {
  return v.real().is_integer() && v.delta().sign() == 0;
}

la::DNumber floor_of(const la::DNumber& v) { return la::DNumber(v.floor()); }

}  // namespace

bool Solver::IntVarTest::operator()(int v) const {
  if (dioph != nullptr && dioph->has_substitution(v)) return false;
  if (dioph != nullptr && dioph->is_artificial_var(v, false)) return true;
  const Term_* t = mapper->term(v);
  return t != nullptr && t->get_type() == mgr->get_int_type();
}

std::vector<std::pair<int, la::DNumber>> Solver::mutate_model(
    la::Solver* s, const IntVarTest& is_int) {
  std::vector<std::pair<int, la::DNumber>> moves;
  const std::set<int>& relevant = s->model_relevant_vars_;
  auto value = [s](int v) {
    la::DNumber d;
    s->get_abstract_value(v, &d);
    return d;
  };
  // Groups by value; the keys stay when their variables move away.
  std::map<la::DNumber, std::set<int>> groups;
  std::vector<int> movable;
  for (int v : relevant) {
    la::DNumber d;
    if (!s->get_abstract_value(v, &d)) continue;
    groups[d].insert(v);
  }
  for (int v : relevant) {
    la::DNumber d;
    if (s->is_basic(v) || s->is_eliminated(v) || !s->get_abstract_value(v, &d))
      continue;
    if (groups[d].size() > 1) movable.push_back(v);
  }
  if (movable.empty()) return moves;
  // The eliminated integer variables whose values a move changes.
  std::unordered_map<int, std::vector<int>> eliminated_over;
  for (int e : s->eliminated_variables()) {
    if (!is_int(e)) continue;
    for (int w : s->elimination_support(e)) eliminated_over[w].push_back(e);
  }

  // The columns of the movable variables (their order changes no limit and
  // no test below), and the values that disequalities exclude.
  std::unordered_map<int, std::vector<std::pair<int, QNumber>>> column;
  for (int v : movable) {
    std::vector<std::pair<int, QNumber>> col = s->get_column(v);
    if (!col.empty()) column[v] = std::move(col);
  }
  std::unordered_map<int, std::vector<la::DNumber>> excluded;
  for (auto it = s->constraint_stack_begin(); it != s->constraint_stack_end();
       ++it) {
    const la::RangeConstraint* c = s->constraints_.find(it->first);
    if (c != nullptr && c->kind == la::RangeConstraint::DISEQ) {
      excluded[c->var].push_back(c->bound);
    }
  }
  auto lower = [s](int v) {
    la::DNumber d;
    s->get_lower_bound(v, &d);
    return d;
  };
  auto upper = [s](int v) {
    la::DNumber d;
    s->get_upper_bound(v, &d);
    return d;
  };
  auto allowed = [&](int x) {
    const la::DNumber vx = value(x);
    if (la::cmp(vx, lower(x)) < 0 || la::cmp(upper(x), vx) < 0) return false;
    auto e = excluded.find(x);
    if (e == excluded.end()) return true;
    for (const la::DNumber& d : e->second) {
      if (la::cmp(vx, d) == 0) return false;
    }
    return true;
  };

  // Intervals, from the values before any move.
  std::unordered_map<int, std::pair<la::DNumber, la::DNumber>> limits;
  for (int v : movable) {
    la::DNumber lo = la::DNumber::minus_inf();
    la::DNumber hi = la::DNumber::plus_inf();
    const la::DNumber vv = value(v);
    auto col = column.find(v);
    if (col != column.end()) {
      for (const auto& [b, a] : col->second) {
        const la::DNumber vb = value(b);
        const la::DNumber bl = lower(b), bu = upper(b);
        if (!bu.is_inf()) {
          const la::DNumber cand = vv + (bu - vb) * a.inv();
          if (a.sign() > 0) {
            if (la::cmp(cand, hi) < 0) hi = cand;
          } else if (la::cmp(lo, cand) < 0) {
            lo = cand;
          }
        }
        if (!bl.is_inf()) {
          const la::DNumber cand = vv + (bl - vb) * a.inv();
          if (a.sign() < 0) {
            if (la::cmp(cand, hi) < 0) hi = cand;
          } else if (la::cmp(lo, cand) < 0) {
            lo = cand;
          }
        }
      }
    }
    const la::DNumber ol = lower(v), ou = upper(v);
    if (!ol.is_inf() && la::cmp(lo, ol) < 0) lo = ol;
    if (!ou.is_inf() && la::cmp(ou, hi) < 0) hi = ou;
    if (is_int(v)) {
      if (!lo.is_inf() && !is_integral(lo))
        lo = la::DNumber(lo.floor() + QNumber(1));
      if (!hi.is_inf() && !is_integral(hi)) hi = floor_of(hi);
    }
    limits[v] = {lo, hi};
  }

  la::DNumber lowest = floor_of(groups.begin()->first);
  la::DNumber highest =
      la::DNumber(groups.rbegin()->first.floor() + QNumber(1));
  const la::DNumber one(QNumber(1));
  const la::DNumber delta(QNumber(0), QNumber(1));

  auto try_move = [&](int v, const la::DNumber& old, const la::DNumber& to) {
    s->update(v, to);
    bool ok = allowed(v);
    auto col = column.find(v);
    if (ok && col != column.end()) {
      for (const auto& [b, a] : col->second) {
        if (!allowed(b) || (is_int(b) && !is_integral(value(b)))) {
          ok = false;
          break;
        }
      }
    }
    // The eliminated variables over v, or over a basic variable that v
    // moves.
    auto eliminated_integral = [&](int w) {
      auto over = eliminated_over.find(w);
      if (over == eliminated_over.end()) return true;
      for (int e : over->second) {
        if (!is_integral(value(e))) return false;
      }
      return true;
    };
    if (ok) ok = eliminated_integral(v);
    if (ok && col != column.end()) {
      for (const auto& [b, a] : col->second) {
        if (!eliminated_integral(b)) {
          ok = false;
          break;
        }
      }
    }
    if (!ok) {
      s->update(v, old);
      return false;
    }
    groups[old].erase(v);
    groups[to].insert(v);
    moves.emplace_back(v, old);
    return true;
  };

  for (int v : movable) {
    const la::DNumber old = value(v);
    auto g = groups.find(old);
    if (g == groups.end() || g->second.size() < 2) continue;
    const auto& [lo, hi] = limits[v];
    if (lo.is_minus_inf()) {
      const la::DNumber to = lowest - one;
      if (try_move(v, old, to)) lowest = to;
    } else if (hi.is_plus_inf()) {
      const la::DNumber to = highest + one;
      if (try_move(v, old, to)) highest = to;
    } else {
      const la::DNumber step = is_int(v) ? one : delta;
      la::DNumber to = lo;
      for (int n = 0; n < 100 && la::cmp(to, hi) <= 0; ++n, to += step) {
        if (groups.count(to) != 0) continue;
        if (try_move(v, old, to)) break;
      }
    }
  }
  return moves;
}

void Solver::undo_moves(la::Solver* s,
                        const std::vector<std::pair<int, la::DNumber>>& moves) {
  for (size_t k = moves.size(); k-- > 0;)
    s->update(moves[k].first, moves[k].second);
}

}  // namespace drvk::laz
