/*
 * Tracks the exp, sin and pi terms of the told atoms and, on each check, turns model values
 * outside their rational bounds into lemmas. Telling and retracting atoms walk the same terms and
 * move the reference counts in term_info_, so the two calls must be paired. check() looks at pi
 * first, then runs basic passes and bounds passes over the table, where get_lemmas picks basic,
 * tangent or secant lemmas for a term. When an iteration yields nothing, the precision of the
 * bounds rises and the passes run again. A final check can also end early, when check_sat shows
 * that the literals hold within the bounds.
 */
#include "engine/theory/na/ntasolver.h"

#include <cstdio>

#include "engine/dpll/terminationtest.h"
#include "engine/theory/la/lasolverinterface.h"
#include "engine/theory/na/linearcheck.h"
#include "engine/utils/logger.h"
#include "engine/utils/rusage.h"

namespace drvk::na {

namespace {

// Turns simplification off for a scope and puts back the saved state, so nested guards and early
// exits leave the manager as it was. Terms built under it should keep their written shape, because
// kind() reads their symbols and arguments.
struct NoSimplification {
  TermManager* mgr;
  bool saved;
  explicit NoSimplification(TermManager* m)
      : mgr(m), saved(m->simplification_enabled) {
    m->simplification_enabled = false;
  }
  ~NoSimplification() { mgr->simplification_enabled = saved; }
};

// Adds the CPU time of the enclosing scope to `total`, also when the scope is left by break,
// return or exception. It holds a reference, so the total must outlive it.
struct AddTime {
  double start;
  double& total;
  explicit AddTime(double& t) : start(get_cpu_time_sec()), total(t) {}
  ~AddTime() { total += get_cpu_time_sec() - start; }
};

std::string fixed3(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

}  // namespace

// The initialisers rely on the member order of the class: the shift symbol and the rational
// approximator are declared before the power series and the axiom makers that receive them. The
// shift function takes an unused name, so it cannot clash with a symbol that already exists.
NtaSolver::NtaSolver(Configuration::Theory::Na* config, TermManager* mgr,
                     Logger* logger, LaSolverInterface* la,
                     ModelEvaluator* evaluator)
    : config_(config),
      mgr_(mgr),
      logger_(logger),
      la_(la),
      evaluator_(evaluator),
      exp_symbol_(mgr->get_exp_symbol()),
      sin_symbol_(mgr->get_sin_symbol()),
      sin_shift_symbol_(
          mgr->make_symbol(mgr->get_unused_symbol_name(".{sin.shift}"),
                           mgr->get_function_type({mgr->get_real_type()},
                                                  mgr->get_real_type()))),
      power_series_(rational_approximator_),
      exp_axioms_(mgr, evaluator, &rational_approximator_),
      sin_axioms_(mgr, evaluator, &rational_approximator_, sin_shift_symbol_,
                  mgr->get_pi_symbol()),
      pi_axioms_(mgr, evaluator) {}

// A filter may bring its own shift symbol, which then replaces the one made in the constructor.
// kind() compares with the current symbol, so reduced sines built with an earlier one would no
// longer count as shifted; set the filter before atoms are told.
void NtaSolver::set_axioms_filter(AxiomsFilter* filter) {
  exp_axioms_.set_axioms_filter(filter);
  sin_axioms_.set_axioms_filter(filter);
  pi_axioms_.set_axioms_filter(filter);
  if (filter != nullptr && filter->get_sin_shift_symbol() != nullptr) {
    sin_shift_symbol_ = filter->get_sin_shift_symbol();
  }
}

bool NtaSolver::needed() const {
  return config_->nta_enabled && term_info_.size() != 0;
}

// Writes the prefix and returns the logger, so that the caller continues the same message and ends
// it with endlog.
Logger& NtaSolver::log(int level) {
  (*logger_)("NA") << loglevel(level) << "NTA - ";
  return *logger_;
}

// Expects pi or an application of exp or sin, since whatever is neither pi nor exp is taken for a
// sine and its first argument is read.
NtaSolver::Kind NtaSolver::kind(const Term_* t) const {
  if (t == pi_) return Kind::PI;
  if (t->get_symbol() == exp_symbol_) return Kind::EXP;
  return t->get_child(0)->get_symbol() == sin_shift_symbol_ ? Kind::SHIFTED_SIN
                                                            : Kind::SIN;
}

const Term_* NtaSolver::make_sin(const Term_* x) {
  NoSimplification guard(mgr_);
  return mgr_->make_term(sin_symbol_, {x});
}

void NtaSolver::tell_atom(const Term_* atom, const TermFilter& may_hold) {
  if (!config_->nta_enabled) return;
  // The result is true for exp and sin but not for pi alone. Their lemmas and check_sat may need a
  // model value of pi even if no atom mentions it, so it is mapped here.
  if (update_relevant(atom, true, may_hold)) {
    log(4) << "tell_atom: transcendental functions found: [" << atom->get_id()
           << "] " << outterm{mgr_, atom} << endlog;
    la_->ensure_mapped(pi());
  }
}

void NtaSolver::retract_atom(const Term_* atom, const TermFilter& may_hold) {
  if (config_->nta_enabled) update_relevant(atom, false, may_hold);
}

bool NtaSolver::is_transcendental(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  return s == exp_symbol_ || s == sin_symbol_ || s == mgr_->get_pi_symbol();
}

bool NtaSolver::update_relevant(const Term_* atom, bool adding,
                                const TermFilter& may_hold) {
  bool found = false;
  walk_.run(
      atom, [&](const Term_* t) { return !may_hold || may_hold(t); },
      [&](const Term_* t) { update_relevant_term(t, adding, found); });
  return found;
}

// Runs after the arguments of t, so when telling, the entries of transcendental arguments already
// exist once their parent is reached. An argument of any other function or relation is marked top
// level: in x + exp(sin(y)) the sum marks exp, while sin stays unmarked because exp takes the
// first branch.
void NtaSolver::update_relevant_term(const Term_* t, bool adding,
                                     bool& found) {
  const Symbol* s = t->get_symbol();
  if (s == exp_symbol_ || s == sin_symbol_) {
    found = true;
    add_term(t, adding);
  } else if (s == mgr_->get_pi_symbol()) {
    pi();
    add_term(t, adding);
  } else if (t->get_arity() > 0) {
    for (const Term_* c : *t) {
      auto it = term_info_.find(c);
      if (it != term_info_.end()) it->second.top_level = true;
    }
  }
}

// Counts one reference per walk that meets t, not one per occurrence. The entry goes when the
// count reaches zero; retracting a term that is not in the table does nothing.
void NtaSolver::add_term(const Term_* t, bool adding) {
  auto it = term_info_.find(t);
  if (!adding) {
    if (it == term_info_.end()) return;
    if (--it->second.refcount == 0) {
      const bool is_sin = t->get_symbol() == sin_symbol_;
      term_info_.erase(t);
      // Undoes the reference taken when the sine was entered. It was taken once per entry, not
      // once per atom, so it is dropped only here.
      if (is_sin) hold_pi(false);
    }
    return;
  }
  if (it == term_info_.end()) {
    it = term_info_.insert({t, TermInfo()}).first;
    if (t != pi_ && t->get_symbol() == sin_symbol_) {
      // The reduced form is only built for a sine of an unreduced argument.
      if (kind(t) == Kind::SIN) {
        NoSimplification guard(mgr_);
        const Term_* s = mgr_->make_term(sin_shift_symbol_, {t->get_child(0)});
        term_info_.find(t)->second.shifted = make_sin(s);
      }
      hold_pi(true);
      // hold_pi may have inserted into the same table, so the entry is looked up again before its
      // count is touched.
      it = term_info_.find(t);
    }
  }
  ++it->second.refcount;
  // For exp and sin it is the argument that the linear solver must know, since the bounds are
  // computed at its model value.
  la_->ensure_mapped(t == pi_ ? t : t->get_child(0));
}

// The entry of pi can be held by atoms and by sine entries at once, and it lives until both have
// let go. pi_info() relies on this: it dereferences the lookup without a test, which holds as long
// as a sine is tracked.
void NtaSolver::hold_pi(bool adding) {
  auto it = term_info_.find(pi());
  if (adding) {
    if (it == term_info_.end()) {
      TermInfo info;
      info.top_level = true;
      it = term_info_.insert({pi_, info}).first;
      la_->ensure_mapped(pi_);
    }
    ++it->second.refcount;
  } else if (it != term_info_.end() && --it->second.refcount == 0) {
    term_info_.erase(pi_);
  }
}

// Computes the rational interval for t at the model value of its argument, with n as precision.
// False means no bounds are available: the argument has no value, or an exponent lies beyond
// max_exp_argument in size. The caller then skips the term.
bool NtaSolver::get_cur_bounds(const Term_* t, std::uint32_t n, Bounds& b) {
  const Kind k = kind(t);
  if (k == Kind::PI) {
    b = power_series_.machin_pi_bounds(n);
    return true;
  }
  QNumber v;
  if (k == Kind::EXP) {
    if (!value(t->get_child(0), v) || QNumber(max_exp_argument) < abs(v)) {
      return false;
    }
    b = power_series_.maclaurin_exp_bounds(v, n);
    return true;
  }
  const TermInfo& info = term_info_.find(t)->second;
  const Term_* arg =
      k == Kind::SIN ? info.shifted->get_child(0) : t->get_child(0);
  if (!value(arg, v)) return false;
  const Bounds p = power_series_.machin_pi_bounds(n);
  const QNumber av = abs(v);
  if (av <= p.first) {
    b = power_series_.maclaurin_sin_bounds(v, n);
  } else if (p.second <= av) {
    // The series is not used this far out. The interval is wider than the range of sine, so a
    // value between -1 and 1 is not reported as violated.
    b = {-2, 2};
  } else {
    // Within the uncertainty of pi: beyond pi the sine has the other sign,
    // by at most the width of the band.
    const QNumber s = power_series_.maclaurin_sin_bounds(p.first, n).first;
    const QNumber w = p.second - p.first;
    b = v.sign() > 0 ? Bounds{w.neg(), s} : Bounds{s.neg(), w};
  }
  return true;
}

// Goes from coarse to exact: simple rationals give lemmas with small numbers, and v itself comes
// last as the fallback. With r = 2 and limit = 5 the entries have 2, 3 and 0 terms; with limit <=
// r only v is tried.
std::vector<std::pair<QNumber, int>> NtaSolver::candidates(const QNumber& v) {
  const int r = config_->nta_rat_approx;
  const int limit = config_->nta_rat_approx_limit;
  const int n = limit - r < 1 ? 1 : limit - r;
  std::vector<std::pair<QNumber, int>> out;
  for (int i = 0; i < n; ++i) {
    if (i == n - 1 || r + i == 0) {
      out.emplace_back(v, 0);
    } else {
      out.emplace_back(rational_approximator_.approx(v, r + i, 0), r + i);
    }
  }
  return out;
}

std::size_t NtaSolver::get_lemmas(bool basic, const Term_* t, TermInfo& info,
                                  const Bounds& b, Lemmas& lemmas,
                                  Proofs* proofs) {
  if (basic) return get_basic_lemmas(t, info, lemmas, proofs);
  QNumber vt, vx;
  if (!value(t, vt) || !value(t->get_child(0), vx)) return 0;
  bool tangent;
  // A tangent cuts only on one side of a curve. exp, and sine left of zero, are convex, so
  // tangents lie below them and help when the value is too low. Right of zero sine is concave and
  // the test is mirrored; at zero either side may do. In the remaining cases a secant is used.
  if (kind(t) == Kind::EXP || vx.sign() < 0) {
    tangent = vt <= b.first;
  } else if (vx.sign() > 0) {
    tangent = b.second <= vt;
  } else {
    tangent = vt <= b.first || b.second <= vt;
  }
  return tangent ? get_tangent_lemmas(t, info, lemmas, proofs)
                 : get_secant_lemmas(t, info, lemmas, proofs);
}

// Tries the facts that need no approximation, cheapest first, and stops at the first group that
// yields a lemma. For exp and reduced sines these are the initial lemmas, then monotonicity
// against later terms of the same kind; a plain sine is tied to its reduced form instead.
std::size_t NtaSolver::get_basic_lemmas(const Term_* t, TermInfo& info,
                                        Lemmas& lemmas, Proofs* proofs) {
  const Kind k = kind(t);
  // Pairs with the entries after t in the pass order.
  auto pairs = [&](auto&& make) -> std::size_t {
    bool after = false;
    for (const Term_* u : order_) {
      if (u == t) {
        after = true;
        continue;
      }
      // Only later entries are paired, so each unordered pair is tried once in a pass.
      if (!after || u == pi_ || kind(u) != k) continue;
      if (term_info_.find(u) == term_info_.end()) continue;
      const std::size_t n = make(u);
      if (n > 0) return n;
    }
    return 0;
  };
  if (k == Kind::EXP) {
    const std::size_t n = exp_axioms_.make_initial_lemma(t, lemmas, proofs);
    if (n > 0) return n;
    return pairs([&](const Term_* u) {
      return exp_axioms_.make_monotonicity_lemma(t, u, lemmas, proofs);
    });
  }
  if (k == Kind::SHIFTED_SIN) {
    const std::size_t n =
        sin_axioms_.make_shift_initial_lemma(t, lemmas, proofs);
    if (n > 0) return n;
    return pairs([&](const Term_* u) {
      return sin_axioms_.make_monotonicity_lemma(t, u, lemmas, proofs);
    });
  }
  std::size_t n =
      sin_axioms_.make_initial_lemma(t, lemmas, proofs) +
      sin_axioms_.make_shift_invariant_lemma(t, info.shifted, lemmas, proofs);
  if (n > 0) return n;
  QNumber vx, vp;
  if (!value(t->get_child(0), vx)) return 0;
  if (!value(pi_, vp) || vp.sign() <= 0) {
    // No period count without a positive value of pi: refine pi first.
    pi_info().needs_precision = true;
    return 0;
  }
  // The number of whole periods that brings the argument into [-pi, pi). With vx = 7 and vp = 3.14
  // it is floor(10.14 / 6.28) = 1, which leaves 0.72; with vx = -4 it is floor(-0.86 / 6.28) = -1,
  // which leaves 2.28.
  const QNumber k_periods = ((vx + vp) / (vp * 2)).floor();
  return sin_axioms_.make_shift_lemma(t, info.shifted, k_periods, lemmas,
                                      proofs);
}

// Tries a tangent at each candidate point and returns with the first that yields lemmas. A plain
// sine gets none, as its reduced form carries the bounds.
std::size_t NtaSolver::get_tangent_lemmas(const Term_* t, TermInfo& info,
                                          Lemmas& lemmas, Proofs* proofs) {
  const Kind k = kind(t);
  QNumber v;
  if (k == Kind::SIN || !value(t->get_child(0), v)) return 0;
  for (const auto& [c, d] : candidates(v)) {
    std::size_t n;
    if (k == Kind::EXP) {
      if (QNumber(max_exp_argument) < abs(c)) return 0;
      n = exp_axioms_.make_tangent_lemma(
          t, c, power_series_.maclaurin_exp_bounds(c, info.precision),
          power_series_.maclaurin_exp_der_bounds(c, info.precision), d, lemmas,
          proofs);
    } else {
      TermInfo& pi = pi_info();
      const QNumber p_lo = power_series_.machin_pi_bounds(pi.precision).first;
      if (p_lo < abs(c)) {
        // Rounding may have pushed this candidate past the lower bound of pi, so a later one can
        // still fit. If even the exact value lies beyond it, pi needs tighter bounds.
        if (d != 0) continue;
        pi.needs_precision = true;
        return 0;
      }
      n = sin_axioms_.make_tangent_lemma(
          t, c, power_series_.maclaurin_sin_bounds(c, info.precision),
          power_series_.maclaurin_sin_der_bounds(c, info.precision), d, lemmas,
          proofs);
    }
    if (n > 0) return n;
  }
  return 0;
}

// Encloses the candidate c between two neighbouring points and makes secants on both sides. The
// points of a term are remembered across calls, so a later value falls into a narrower interval
// and gets tighter secants.
std::size_t NtaSolver::get_secant_lemmas(const Term_* t, TermInfo& info,
                                         Lemmas& lemmas, Proofs* proofs) {
  const Kind k = kind(t);
  std::set<QNumber>& points = secant_points_[t];
  QNumber v;
  if (k == Kind::SIN || !value(t->get_child(0), v)) return 0;
  const QNumber big(max_exp_argument);
  for (const auto& [c, d] : candidates(v)) {
    Bounds pi_b;
    if (k == Kind::SHIFTED_SIN) {
      pi_b = power_series_.machin_pi_bounds(pi_info().precision);
      const QNumber ac = abs(c);
      if (pi_b.first < ac) {
        // Beyond the known bounds of pi no point can be placed.
        if (ac < pi_b.second) pi_info().needs_precision = true;
        return 0;
      }
    } else if (big < abs(c)) {
      return 0;
    }
    QNumber lo, hi;
    // lower_bound finds the first point not below c, so its predecessor is strictly less than c
    // even when c was used before. upper_bound does the same for the right side.
    auto below = points.lower_bound(c);
    if (below != points.begin()) {
      lo = *std::prev(below);
    } else {
      // With no point on the left, the default grows with the square of c but stays within the
      // exponent limit: c = -3 gives -9, c = -0.5 gives -1 and c = -10 gives -64. A positive c
      // starts from 0.
      if (k == Kind::EXP) {
        lo = c.sign() < 0
                 ? (c * c).neg() < QNumber(-1) ? (c * c).neg() : QNumber(-1)
             : c.sign() == 0 ? QNumber(-1)
                             : QNumber(0);
        if (lo < big.neg()) lo = big.neg();
      } else {
        lo = pi_b.first.neg();
      }
      points.insert(lo);
    }
    auto above = points.upper_bound(c);
    if (above != points.end()) {
      hi = *above;
    } else {
      if (k == Kind::EXP) {
        hi = c.sign() < 0         ? QNumber(0)
             : c.sign() == 0      ? QNumber(1)
             : QNumber(1) < c * c ? c * c
                                  : QNumber(1);
        if (big < hi) hi = big;
      } else {
        hi = pi_b.first;
      }
      points.insert(hi);
    }
    if (k == Kind::SHIFTED_SIN) {
      if (c.sign() == 0) return 0;
      // Sine changes curvature at zero, so a chord must stay on one side of it. With c = 1 and lo
      // = -3, the left end becomes 0. The stored points are not changed by this.
      if (c.sign() < 0 && hi.sign() > 0) hi = 0;
      if (c.sign() > 0 && lo.sign() < 0) lo = 0;
    }
    auto f = [&](const QNumber& x) {
      return k == Kind::EXP
                 ? power_series_.maclaurin_exp_bounds(x, info.precision)
                 : power_series_.maclaurin_sin_bounds(x, info.precision);
    };
    auto secant = [&](const QNumber& a, const QNumber& b) -> std::size_t {
      return k == Kind::EXP ? exp_axioms_.make_secant_lemma(t, a, f(a), b, f(b),
                                                            d, lemmas, proofs)
                            : sin_axioms_.make_secant_lemma(t, a, f(a), b, f(b),
                                                            d, lemmas, proofs);
    };
    std::size_t n = 0;
    // A default end may coincide with c, for example hi = 1 for c = 1, and a secant needs two
    // different points.
    if (!(lo == c)) n += secant(lo, c);
    if (!(hi == c)) n += secant(c, hi);
    if (n > 0) {
      // c becomes a point only after it has produced a lemma, whereas the outer ends are stored as
      // soon as they are chosen.
      points.insert(c);
      return n;
    }
  }
  return 0;
}

// Raises the precision of flagged terms, or of all when `all` is set, by one step. Terms at
// max_precision are passed over, so the cost of the series stays bounded.
void NtaSolver::increase_precision(bool all) {
  for (auto& [t, info] : term_info_) {
    if (!all && !info.needs_precision) continue;
    if (info.precision >= max_precision) continue;
    ++info.precision;
    info.needs_precision = false;
    log(4) << "increased precision for " << outterm{mgr_, t} << " to "
           << info.precision << endlog;
  }
}

// Clears the requests only. The precision reached is kept, so the next check starts from the
// tighter bounds.
void NtaSolver::reset_precision() {
  for (auto& [t, info] : term_info_) info.needs_precision = false;
}

bool NtaSolver::check(bool final_check, const std::vector<const Term_*>& lits,
                      Lemmas& lemmas, Proofs* proofs) {
  // Cleared before the early return, so that an answer from a previous check cannot linger.
  model_accepted_ = false;
  if (!needed()) return true;
  log(2) << "checking consistency of transcendental functions" << endlog;
  const std::size_t n_start = lemmas.size();
  ++num_axiom_checks_;
  const int limit = final_check ? num_final_iterations : num_iterations;
  // A model whose literals hold within the current bounds needs no
  // refinement, wherever the values of the transcendental terms lie.
  if (final_check && check_sat(lits)) {
    model_accepted_ = true;
    return true;
  }
  for (int iter = 0; iter < limit && lemmas.size() == n_start; ++iter) {
    if (termination_ != nullptr) (*termination_)();
    auto pi_it = term_info_.find(pi_);
    if (pi_it != term_info_.end()) {
      AddTime timer(axiom_check_time_);
      QNumber v;
      Bounds b = power_series_.machin_pi_bounds(pi_it->second.precision);
      if (value(pi_, v) && (v <= b.first || b.second <= v)) {
        log(4) << "refining violated bounds for " << outterm{mgr_, pi_}
               << endlog;
        const std::size_t n = pi_axioms_.make_bounds(pi_, b, lemmas, proofs);
        log(4) << "  got " << n << " refinement lemmas" << endlog;
        // Lemmas about pi end the check at once, since the lemmas for sine depend on the value of
        // pi and a new model is due anyway.
        if (n > 0) break;
      }
    }
    bool increase_all = true;
    // The passes run over a copy of the keys and look each term up again. get_basic_lemmas also
    // uses this order to choose its pairs.
    order_.clear();
    for (const auto& [t, info] : term_info_) order_.push_back(t);
    for (int pass = 0; pass < 4 && lemmas.size() == n_start; ++pass) {
      AddTime timer(axiom_check_time_);
      // Pass 0 is basic for top-level terms and pass 1 basic for nested ones; passes 2 and 3
      // repeat this with tangents and secants. A pass finishes all its terms, and the next starts
      // only if there are still no lemmas.
      const bool basic = pass < 2;
      const bool top = pass % 2 == 0;
      for (const Term_* t : order_) {
        auto it = term_info_.find(t);
        if (t == pi_ || it == term_info_.end()) continue;
        TermInfo& info = it->second;
        if (info.top_level != top) continue;
        Bounds b{0, 0};
        if (kind(t) == Kind::SIN) {
          // A plain sine has no bounds pass of its own: its reduced form is refined, and the basic
          // lemmas link the two.
          if (!basic) continue;
        } else {
          QNumber v;
          if (!value(t, v) || !get_cur_bounds(t, info.precision, b)) continue;
          // Proper bounds count as open, so a value on an end is violated. If both ends coincide
          // the bound is exact, and that one value must pass: with {1, 1} the open test would
          // reject even v = 1.
          const bool violated = b.first == b.second
                                    ? v < b.first || b.second < v
                                    : v <= b.first || b.second <= v;
          if (!violated) continue;
        }
        log(4) << "performing " << (basic ? "basic" : "bounds")
               << " refinement for " << outterm{mgr_, t} << endlog;
        const std::size_t n = get_lemmas(basic, t, info, b, lemmas, proofs);
        log(4) << "  got " << n << " refinement lemmas" << endlog;
        if (n == 0 && !basic) {
          log(4) << "forcing a precision increase" << endlog;
          // The value is out of bounds but no lemma came out, so this term gets sharper bounds
          // next. Once a term is singled out like this, only flagged terms are raised, not the
          // whole table.
          info.needs_precision = true;
          increase_all = false;
        }
      }
    }
    if (lemmas.size() != n_start) break;
    if (final_check && check_sat(lits)) {
      model_accepted_ = true;
      return true;
    }
    increase_precision(increase_all);
  }
  reset_precision();
  log(2) << "generated " << lemmas.size() - n_start << " refinement lemmas"
         << endlog;
  return true;
}

// Uses an explicit stack and a set of seen terms, so deep terms do not use up the call stack and
// shared subterms are visited once.
bool NtaSolver::has_shift_vars(const Term_* t) const {
  std::vector<const Term_*> todo{t};
  hsh::HashSet<const Term_*> seen;
  while (!todo.empty()) {
    const Term_* u = todo.back();
    todo.pop_back();
    if (!seen.insert(u).second) continue;
    if (u->get_symbol() == sin_shift_symbol_) return true;
    for (const Term_* c : *u) todo.push_back(c);
  }
  return false;
}

// Fixes the other arithmetic leaves at their model values, bounds the transcendental terms, and
// asks an inner linear solver whether the negated literals can still hold. False only means that
// the model was not confirmed: a value is unavailable, an argument is out of range, or the inner
// check did not settle it.
bool NtaSolver::check_sat(const std::vector<const Term_*>& lits) {
  if (config_->nta_sat_mode == 0 || LinearCheck::factory == nullptr) {
    return false;
  }
  ++num_sat_checks_;
  AddTime timer(sat_check_time_);
  const Type* real = mgr_->get_real_type();
  auto arith = [&](const Term_* t) {
    return mgr_->is_subtype(t->get_type(), real);
  };
  // The arithmetic literals without shift terms.
  const Term_* f = mgr_->get_true_term();
  for (const Term_* l : lits) {
    const Term_* a = l;
    // Strips negations only to classify the literal; the conjunction takes l itself with its sign.
    while (mgr_->get_tag(a->get_symbol()) == SymbolTag::NOT)
      a = a->get_child(0);
    const SymbolTag::tag tag = mgr_->get_tag(a->get_symbol());
    const bool relevant =
        a->get_arity() == 2 && arith(a->get_child(0)) &&
        (tag == SymbolTag::LEQ || mgr_->is_equality(a->get_symbol()));
    if (!relevant || has_shift_vars(a)) {
      log(4) << "Ignoring irrelevant constraint: " << outterm{mgr_, l}
             << endlog;
      continue;
    }
    f = mgr_->make_and(f, l);
  }
  // Every other arithmetic leaf at its model value.
  std::vector<const Term_*> from, to;
  std::vector<const Term_*> todo{f};
  hsh::HashSet<const Term_*> seen;
  while (!todo.empty()) {
    const Term_* t = todo.back();
    todo.pop_back();
    if (!seen.insert(t).second) continue;
    // An if-then-else or a shift application is replaced as a whole by its value, so the walk does
    // not enter it.
    if (arith(t) &&
        (t->get_arity() == 0 || mgr_->is_term_ite(t->get_symbol()) ||
         t->get_symbol() == sin_shift_symbol_)) {
      QNumber v;
      if (!value(t, v)) return false;
      // Pi stays symbolic, bounded below.
      if (t != pi_) {
        from.push_back(t);
        to.push_back(mgr_->make_number(v));
      }
      continue;
    }
    for (const Term_* c : *t) todo.push_back(c);
  }
  // The bounds of the transcendental terms at those values.
  std::vector<const Term_*> bounds;
  for (const auto& [t, info] : term_info_) {
    if (has_shift_vars(t)) continue;
    Bounds b;
    const Term_* t2 = t;
    if (t == pi_) {
      b = power_series_.machin_pi_bounds(info.precision);
    } else {
      QNumber v;
      if (!value(t->get_child(0), v)) return false;
      if (kind(t) == Kind::SIN) {
        // Bounded at the argument itself, which must lie in a period
        // where the series holds.
        const QNumber p_lo =
            power_series_.machin_pi_bounds(info.precision).first;
        if (p_lo < abs(v)) return false;
        b = power_series_.maclaurin_sin_bounds(v, info.precision);
        // Substitution turns the leaves of the literals into numbers, so the bounds are put on the
        // function applied to the number v instead of on t.
        t2 = make_sin(mgr_->make_number(v));
      } else {
        if (QNumber(max_exp_argument) < abs(v)) return false;
        b = power_series_.maclaurin_exp_bounds(v, info.precision);
        NoSimplification guard(mgr_);
        t2 = mgr_->make_term(exp_symbol_, {mgr_->make_number(v)});
      }
    }
    const Term_* lo = mgr_->make_number(b.first);
    const Term_* hi = mgr_->make_number(b.second);
    const bool strict = b.first < b.second;
    log(4) << "adding bounds: " << b.first << (strict ? " < " : " <= ")
           << outterm{mgr_, t2} << (strict ? " < " : " <= ") << b.second
           << endlog;
    // The strict form is written as negated <=: lo < t2 is not (t2 <= lo). With equal ends strict
    // bounds would contradict each other and make the inner problem trivially unsatisfiable, so
    // the closed form is used.
    if (strict) {
      bounds.push_back(mgr_->make_not(mgr_->make_leq(t2, lo)));
      bounds.push_back(mgr_->make_not(mgr_->make_leq(hi, t2)));
    } else {
      bounds.push_back(mgr_->make_leq(lo, t2));
      bounds.push_back(mgr_->make_leq(t2, hi));
    }
  }
  const Term_* half = mgr_->make_number(QNumber(1) / QNumber(2));
  const Term_* minus_half = mgr_->make_number(QNumber(-1) / QNumber(2));
  // Pi is not replaced by a number, so sines of its multiples get no numeric bounds from the loop
  // above. These two exact values, at pi/2 and -pi/2, are added as facts.
  bounds.push_back(mgr_->make_equal(make_sin(mgr_->make_times(half, pi())),
                                    mgr_->make_number(1)));
  bounds.push_back(mgr_->make_equal(
      make_sin(mgr_->make_times(minus_half, pi())), mgr_->make_number(-1)));
  const Term_* f2 = mgr_->substitute(f, from, to);
  // Unsatisfiable with the literals negated: they hold throughout.
  LinearCheck* inner = LinearCheck::factory(mgr_);
  bool ok = false;
  // The inner solver is owned here and deleted on each handled path. Termination is passed on to
  // the caller, while another engine exception is logged and leaves the answer false.
  try {
    for (const Term_* b : bounds) inner->assert_formula(b);
    inner->assert_formula(mgr_->make_not(f2));
    ok = inner->check(termination_) == 0;
  } catch (const TerminationTest::terminated&) {
    delete inner;
    throw;
  } catch (const Exception& e) {
    log(4) << "sat check: " << e.what() << endlog;
  }
  delete inner;
  return ok;
}

Stats NtaSolver::get_stats() const {
  std::size_t num_exp = 0, num_sin = 0;
  for (const auto& [t, info] : term_info_) {
    if (t->get_symbol() == exp_symbol_) ++num_exp;
    // Reduced sines are left out, since they are built by this solver to stand in for a plain
    // sine.
    if (t->get_symbol() == sin_symbol_ &&
        t->get_child(0)->get_symbol() != sin_shift_symbol_) {
      ++num_sin;
    }
  }
  Stats out{{"trans_num_exp_terms", std::to_string(num_exp)},
            {"trans_num_sin_terms", std::to_string(num_sin)},
            {"trans_num_axiom_checks", std::to_string(num_axiom_checks_)},
            {"trans_num_sat_checks", std::to_string(num_sat_checks_)}};
  for (const Stats& s : {exp_axioms_.get_stats(), pi_axioms_.get_stats(),
                         sin_axioms_.get_stats()}) {
    out.insert(out.end(), s.begin(), s.end());
  }
  out.emplace_back("trans_axiom_check_time", fixed3(axiom_check_time_));
  out.emplace_back("trans_sat_check_time", fixed3(sat_check_time_));
  return out;
}

}  // namespace drvk::na
