// Integer equations are solved by variable elimination. Each round picks,
// over all pending equations, the variable with the smallest absolute
// coefficient a. When every coefficient of its equation E is a multiple of
// a, E defines the variable directly; otherwise E is split as b*E' + R
// (b = -a) with E' holding the integer parts of the coefficients divided by
// b plus a fresh variable t, and the remainder R, whose coefficients are
// smaller than |a|, is queued as a new equation. The defining equation is
// substituted into every unsolved equation and each changed one passes the
// gcd test or refutes the system. Input equations carry marker variables
// (-id), so every derived equation records the multipliers of the inputs
// it came from; an infeasible one is the explanation.
//
// Defining equations are never rewritten by later eliminations: readers
// resolve the triangular solved form by repeated substitution.
#include "engine/theory/laz/diophantine.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "engine/dpll/terminationtest.h"

namespace drvk::laz {

QNumber self_decompose(QNumber& x) {
  QNumber q = x.floor();
  if (x.sign() < 0 && !x.is_integer()) q += 1;
  x -= q;
  return q;
}

const QNumber Equation::coeff_zero;

namespace {

auto entry_lower(std::vector<Equation::VarCoeff>& v, int var) {
  return std::lower_bound(
      v.begin(), v.end(), var,
      [](const Equation::VarCoeff& e, int x) { return e.first < x; });
}

std::string num_str(const QNumber& q) { return q.to_str(); }

}  // namespace

const QNumber& Equation::get_coeff(int var) const {
  auto it =
      std::lower_bound(entries.begin(), entries.end(), var,
                       [](const VarCoeff& e, int x) { return e.first < x; });
  if (it == entries.end() || it->first != var) return coeff_zero;
  return it->second;
}

void Equation::add_var(const QNumber& c, int var) {
  if (c.sign() == 0) return;
  auto it = entry_lower(entries, var);
  if (it != entries.end() && it->first == var) {
    it->second += c;
    if (it->second.sign() == 0) entries.erase(it);
  } else {
    entries.insert(it, VarCoeff(var, c));
  }
}

void Equation::mult(const QNumber& k) {
  for (auto& e : entries) e.second *= k;
  constant *= k;
}

void Equation::comb_with(const Equation& other, const QNumber& k) {
  std::vector<VarCoeff> out;
  out.reserve(entries.size() + other.entries.size());
  size_t i = 0, j = 0;
  while (i < entries.size() || j < other.entries.size()) {
    if (j == other.entries.size() ||
        (i < entries.size() && entries[i].first < other.entries[j].first)) {
      if (entries[i].second.sign() != 0) out.push_back(entries[i]);
      ++i;
    } else if (i == entries.size() ||
               other.entries[j].first < entries[i].first) {
      QNumber c = other.entries[j].second * k;
      if (c.sign() != 0) out.emplace_back(other.entries[j].first, c);
      ++j;
    } else {
      QNumber c = other.entries[j].second * k;
      c += entries[i].second;
      if (c.sign() != 0) out.emplace_back(entries[i].first, c);
      ++i;
      ++j;
    }
  }
  entries.swap(out);
  if (other.has_const()) constant += other.constant * k;
}

void Equation::comb_with(const QNumber& k1, const Equation& other,
                         const QNumber& k2) {
  mult(k1);
  comb_with(other, k2);
}

void Equation::substitute_var(int var, const Equation& def) {
  const QNumber c = get_coeff(var);
  if (c.sign() == 0) return;
  comb_with(def, c);
}

std::string Equation::to_str() const {
  if (entries.empty() && !has_const()) return "EMPTY";
  std::string s;
  for (const auto& e : entries) {
    s += num_str(e.second) + "*x" + std::to_string(e.first) + " + ";
  }
  if (has_const()) s += num_str(constant) + " + ";
  s.resize(s.size() - 3);
  s += " = 0";
  return s;
}

std::ostream& operator<<(std::ostream& os, const Equation& e) {
  return os << e.to_str();
}

size_t Equation_hash_eq::operator()(const Equation& e) const {
  uint64_t h = e.has_const() ? e.constant.hash() : 0;
  for (const auto& vc : e.entries) {
    h ^= vc.second.hash() + (h << 6) + (h >> 2) +
         static_cast<uint64_t>(static_cast<int64_t>(vc.first));
  }
  return static_cast<size_t>(h);
}

bool Equation_hash_eq::operator()(const Equation& a, const Equation& b) const {
  if (a.entries.size() != b.entries.size() || !(a.constant == b.constant)) {
    return false;
  }
  for (size_t i = 0; i < a.entries.size(); ++i) {
    if (a.entries[i].first != b.entries[i].first ||
        !(a.entries[i].second == b.entries[i].second)) {
      return false;
    }
  }
  return true;
}

DiophantineSystem::DiophantineSystem(FreshVarProvider* fresh_vars,
                                     bool incremental)
    : fresh_vars_(fresh_vars), incremental_(incremental) {}

// The heap is a max-heap on this order, so "less" puts the element that
// must come out first last: smallest |coeff|, then var, then eq_id.
bool DiophantineSystem::HeapLess::operator()(const HeapElem& a,
                                             const HeapElem& b) const {
  const QNumber aa = abs(a.coeff), ab = abs(b.coeff);
  if (!(aa == ab)) return ab < aa;
  if (a.var != b.var) return a.var > b.var;
  return a.eq_id > b.eq_id;
}

bool DiophantineSystem::infeasible(const Equation& e) {
  QNumber g;
  for (const auto& vc : e.entries) {
    if (vc.first < 0 || vc.second.sign() == 0) continue;
    g = g.sign() == 0 ? abs(vc.second) : gcd(g, vc.second);
  }
  if (g.sign() == 0) return e.has_const();
  if (!e.has_const()) return false;
  QNumber r = e.constant;
  r /= g;
  return !r.is_integer();
}

void DiophantineSystem::push_var(const Equation& e, int id) {
  const Equation::VarCoeff* best = nullptr;
  QNumber best_abs;
  for (const auto& vc : e.entries) {
    if (vc.first < 0 || vc.second.sign() == 0) continue;
    QNumber a = abs(vc.second);
    if (best == nullptr || a < best_abs) {
      best = &vc;
      best_abs = a;
    }
  }
  if (best == nullptr) return;
  var_queue_.push_back({best->second, best->first, id});
  std::push_heap(var_queue_.begin(), var_queue_.end(), HeapLess());
}

void DiophantineSystem::init_var_queue() {
  var_queue_.clear();
  for (const auto& [id, e] : equations_) {
    const Equation::VarCoeff* best = nullptr;
    QNumber best_abs;
    for (const auto& vc : e.entries) {
      if (vc.first < 0 || vc.second.sign() == 0) continue;
      QNumber a = abs(vc.second);
      if (best == nullptr || a < best_abs) {
        best = &vc;
        best_abs = a;
      }
    }
    if (best != nullptr) var_queue_.push_back({best->second, best->first, id});
  }
  std::make_heap(var_queue_.begin(), var_queue_.end(), HeapLess());
}

bool DiophantineSystem::do_apply_substitution(const Equation& eq,
                                              Equation* out) const {
  *out = eq;
  bool changed = false;
  for (;;) {
    int var = 0;
    bool found = false;
    for (const auto& vc : out->entries) {
      if (vc.second.sign() != 0 && has_substitution(vc.first)) {
        var = vc.first;
        found = true;
        break;
      }
    }
    if (!found) return changed;
    const int id = substituted_vars_.find(var)->second;
    out->substitute_var(var, equations_.find(id)->second);
    changed = true;
  }
}

bool DiophantineSystem::add_equation(int id, const Equation& eq) {
  Equation& e = equations_[id];
  if (incremental_) {
    do_apply_substitution(eq, &e);
  } else {
    e = eq;
  }
  e.add_var(QNumber(1), -id);
  if (incremental_) {
    last_added_ = equations_stack_.size();
    equations_stack_.push_back(id);
    fresh_trail_.push_back(-id);
  }
  if (infeasible(e)) {
    conflict_equation_ = e;
    return false;
  }
  if (!incremental_) return true;
  push_var(e, id);
  return do_check();
}

bool DiophantineSystem::check() {
  if (!incremental_) init_var_queue();
  return do_check();
}

bool DiophantineSystem::do_check() {
  bool failed = false;
  for (;;) {
    if (var_queue_.empty()) return !failed;
    if (termination_test_ != nullptr) (*termination_test_)();
    std::pop_heap(var_queue_.begin(), var_queue_.end(), HeapLess());
    const HeapElem el = var_queue_.back();
    var_queue_.pop_back();
    if (has_substitution(el.var) ||
        substituted_eqs_.find(el.eq_id) != substituted_eqs_.end()) {
      continue;
    }
    auto it = equations_.find(el.eq_id);
    if (it == equations_.end()) continue;
    Equation& e = it->second;
    if (e.get_coeff(el.var).sign() == 0) continue;
    int t = 0;
    Equation r = decompose(el.var, e, &t);
    if (t != 0) {
      Equation& stored = equations_[-t];
      stored = std::move(r);
      push_var(stored, -t);
      if (incremental_) equations_stack_.push_back(-t);
    }
    assert_ok(e);
    if (!substitute(el.var, el.eq_id, e)) {
      var_queue_.clear();
      failed = true;
    }
  }
}

Equation DiophantineSystem::decompose(int var, Equation& e, int* fresh) {
  *fresh = 0;
  const QNumber a = e.get_coeff(var);
  if (a == QNumber(-1)) return Equation();
  const QNumber b = a.neg();
  Equation r;
  for (auto& vc : e.entries) {
    if (vc.second.sign() == 0) continue;
    QNumber c = vc.second;
    c /= b;
    QNumber q = self_decompose(c);
    vc.second = q;
    if (c.sign() != 0) r.entries.emplace_back(vc.first, c);
  }
  if (e.has_const()) {
    QNumber k = e.constant;
    e.constant = QNumber();
    k /= b;
    QNumber q = self_decompose(k);
    if (q.sign() != 0) e.constant += q;
    if (k.sign() != 0) r.constant += k;
  }
  bool only_markers = true;
  for (const auto& vc : r.entries) {
    if (vc.first >= 0) only_markers = false;
  }
  if (only_markers) {
    for (const auto& vc : r.entries) e.add_var(vc.second, vc.first);
    return Equation();
  }
  const int t = fresh_vars_->new_var();
  *fresh = t;
  fresh_trail_.push_back(t);
  if (t >= 1) artificial_vars_.insert(t);
  e.add_var(QNumber(1), t);
  r.add_var(QNumber(-1), t);
  r.mult(b);
  return r;
}

bool DiophantineSystem::substitute(int var, int id, const Equation& def) {
  substituted_vars_[var] = id;
  substituted_eqs_[id] = var;
  for (auto& [j, e] : equations_) {
    if (substituted_eqs_.find(j) != substituted_eqs_.end()) continue;
    if (e.get_coeff(var).sign() == 0) continue;
    e.substitute_var(var, def);
    if (infeasible(e)) {
      conflict_equation_ = e;
      return false;
    }
    assert_ok(e);
    push_var(e, j);
  }
  return true;
}

void DiophantineSystem::erase_equation(int id) {
  equations_.erase(id);
  auto it = substituted_eqs_.find(id);
  if (it != substituted_eqs_.end()) {
    substituted_vars_.erase(it->second);
    substituted_eqs_.erase(id);
  }
}

int DiophantineSystem::pop_equation() {
  const int id = equations_stack_[last_added_];
  while (equations_stack_.back() != id) {
    erase_equation(equations_stack_.back());
    equations_stack_.pop_back();
  }
  while (!fresh_trail_.empty()) {
    const int v = fresh_trail_.back();
    fresh_trail_.pop_back();
    if (v < 1) break;
    artificial_vars_.erase(v);
    fresh_vars_->free_var(v);
  }
  erase_equation(id);
  equations_stack_.pop_back();
  last_added_ = 0;
  for (size_t i = equations_stack_.size(); i-- > 0;) {
    if (equations_stack_[i] >= 1) {
      last_added_ = i;
      break;
    }
  }
  return id;
}

int DiophantineSystem::get_last_added_equation() const {
  return last_added_ < equations_stack_.size() ? equations_stack_[last_added_]
                                               : 0;
}

bool DiophantineSystem::is_artificial_var(int var, bool use_model) const {
  if (var < 1) return false;
  const auto& s = use_model ? model_artificial_vars_ : artificial_vars_;
  return s.find(var) != s.end();
}

bool DiophantineSystem::apply_substitution(const Equation& eq, Equation* out,
                                           std::vector<int>* ids,
                                           QNumber* gcd_out,
                                           std::vector<QNumber>* coeffs) {
  Equation w;
  const bool changed = do_apply_substitution(eq, &w);
  if (ids != nullptr) ids->clear();
  QNumber g;
  for (const auto& [v, c] : w.entries) {
    if (c.sign() == 0) continue;
    if (v >= 0) {
      out->add_var(c, v);
      g = g.sign() == 0 ? abs(c) : gcd(g, c);
    } else {
      if (ids != nullptr) ids->push_back(-v);
      if (coeffs != nullptr) coeffs->push_back(c);
    }
  }
  if (gcd_out != nullptr) *gcd_out = g;
  if (w.has_const()) out->add_const(w.constant);
  if (g.sign() != 0) out->mult(g.inv());
  return changed;
}

void DiophantineSystem::get_unsat_proof(std::vector<int>* ids,
                                        std::vector<QNumber>* coeffs) {
  for (const auto& [v, c] : conflict_equation_.entries) {
    if (v >= 0 || c.sign() == 0) continue;
    ids->push_back(-v);
    if (coeffs != nullptr) coeffs->push_back(c);
  }
}

void DiophantineSystem::build_model() {
  model_substitutions_.clear();
  for (const auto& [x, id] : substituted_vars_) {
    auto it = equations_.find(id);
    model_substitutions_[x] = it == equations_.end() ? Equation() : it->second;
  }
  model_artificial_vars_ = artificial_vars_;
}

void DiophantineSystem::substitute_to_fixpoint(Equation& w) const {
  for (;;) {
    const Equation* def = nullptr;
    int var = 0;
    for (const auto& vc : w.entries) {
      if (vc.second.sign() == 0) continue;
      auto it = model_substitutions_.find(vc.first);
      if (it != model_substitutions_.end()) {
        def = &it->second;
        var = vc.first;
        break;
      }
    }
    if (def == nullptr) return;
    w.substitute_var(var, *def);
  }
}

bool DiophantineSystem::get_model_value(int var, Equation* out) const {
  auto it = model_substitutions_.find(var);
  if (it == model_substitutions_.end()) return false;
  Equation w = it->second;
  w.add_var(QNumber(1), var);
  substitute_to_fixpoint(w);
  for (const auto& [v, c] : w.entries) {
    if (v >= 0 && c.sign() != 0) out->add_var(c, v);
  }
  if (w.has_const()) out->add_const(w.constant);
  return true;
}

bool DiophantineSystem::apply_model(la::Equation& eq) const {
  Equation w(eq);
  const size_t before = w.entries.size();
  Equation orig = w;
  substitute_to_fixpoint(w);
  const bool changed =
      before != w.entries.size() || !Equation_hash_eq()(orig, w);
  eq.entries.clear();
  for (const auto& [v, c] : w.entries) {
    if (v >= 0 && c.sign() != 0) eq.entries.emplace_back(v, c);
  }
  eq.constant = w.constant;
  return changed;
}

void DiophantineSystem::reset() {
  conflict_equation_ = Equation();
  equations_.clear();
  var_queue_.clear();
  substituted_vars_.clear();
  substituted_eqs_.clear();
  for (size_t i = fresh_trail_.size(); i-- > 0;) {
    if (fresh_trail_[i] >= 1) fresh_vars_->free_var(fresh_trail_[i]);
  }
  fresh_trail_.clear();
  artificial_vars_.clear();
}

void DiophantineSystem::dump_tableau(std::ostream& out) const {
  out << "BEGIN DIOPHANTINE TABLEAU\n";
  out << "equations:\n";
  for (const auto& [id, e] : equations_) out << id << " : " << e << "\n";
  out << "\nsubstituted_vars:\n";
  for (const auto& [v, id] : substituted_vars_) out << v << " : " << id << "\n";
  out << "\nsubstituted_eqs:\n";
  for (const auto& [id, v] : substituted_eqs_) out << id << " : " << v << "\n";
  out << "\nvar_queue:\n";
  for (const auto& el : var_queue_) {
    out << "var: " << el.var << ", coeff: " << el.coeff
        << ", eq_id: " << el.eq_id << "\n";
  }
  out << "\nequations_stack:\n";
  for (int id : equations_stack_) out << id << "\n";
  out << "END DIOPHANTINE TABLEAU" << std::endl;
}

void DiophantineSystem::dump_tableau() const { dump_tableau(std::cout); }

}  // namespace drvk::laz
