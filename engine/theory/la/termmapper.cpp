/*
 * Turns arithmetic terms and atoms into sums of numbered variables compared with a constant, and
 * hands out integer ids for atom polarities and for equalities between two terms. One walk over a
 * term's tree gathers coefficients, sorts and merges them by variable, and moves constants into
 * the bound; unless asked only to look, it maps new variables on the way. Variable and constraint
 * numbers come from two counters that start at 1, so 0 means none in the lookup tables. Both
 * counters are rolled back on undo, so variables and constraints must be released in the reverse
 * of the order they were made. The walk's scratch buffers belong to the mapper, so one mapper
 * cannot run two walks at once.
 */
#include "engine/theory/la/termmapper.h"

#include <algorithm>
#include <sstream>

#include "engine/theory/iesimplifier.h"
#include "engine/utils/logger.h"

namespace drvk::la {

// The operator of the logical negation with the bound unchanged: not (x <= 3) is x > 3. NONE stays
// NONE because an arithmetic term has no relation to negate.
LinearTerm::op LinearTerm::invert_op(op o) {
  switch (o) {
    case NONE:
      return NONE;
    case LT:
      return GE;
    case LE:
      return GT;
    case EQ:
      return NE;
    case NE:
      return EQ;
    case GE:
      return LT;
    case GT:
      return LE;
  }
  return EQ;
}

// The operator after swapping sides or multiplying by -1: x < 3 becomes -x > -3. Unlike invert_op
// it keeps the meaning of the relation, so EQ and NE map to themselves.
LinearTerm::op LinearTerm::flip_op(op o) {
  switch (o) {
    case LT:
      return GT;
    case LE:
      return GE;
    case EQ:
      return EQ;
    case NE:
      return NE;
    case GE:
      return LE;
    case GT:
      return LT;
    default:
      return EQ;
  }
}

namespace {

bool holds(LinearTerm::op o, const QNumber& bound) {
  // With no variables left the relation reads 0 op bound. For bound 2 the sign is -1, so LT, LE
  // and NE hold and the other relations do not.
  int s = QNumber(0) < bound   ? -1
          : bound < QNumber(0) ? 1
                               : 0;  // sign of 0 - bound
  switch (o) {
    case LinearTerm::LT:
      return s < 0;
    case LinearTerm::LE:
      return s <= 0;
    case LinearTerm::EQ:
      return s == 0;
    case LinearTerm::NE:
      return s != 0;
    case LinearTerm::GE:
      return s >= 0;
    case LinearTerm::GT:
      return s > 0;
    default:
      return false;
  }
}

const char* op_text(LinearTerm::op o) {
  switch (o) {
    case LinearTerm::LT:
      return "<";
    case LinearTerm::LE:
      return "<=";
    case LinearTerm::EQ:
    // NE prints as "=" because operator<< wraps the whole relation in "!(" and ")".
    case LinearTerm::NE:
      return "=";
    case LinearTerm::GE:
      return ">=";
    case LinearTerm::GT:
      return ">";
    default:
      return "?";
  }
}

}  // namespace

bool LinearTerm::is_true() const {
  return equation.entries.empty() && op_ != NONE && holds(op_, bound);
}

// The NONE test matters here: holds returns false for NONE, so without it a constant arithmetic
// term would count as a false relation.
bool LinearTerm::is_false() const {
  return equation.entries.empty() && op_ != NONE && !holds(op_, bound);
}

bool LinearTerm::is_dl() const {
  const auto& e = equation.entries;
  if (e.size() == 1) return equation.is_simple();
  if (e.size() != 2) return false;
  const QNumber one(1), minus_one(-1);
  // Entries are sorted by variable, so the -1 can fall on either one. Nothing is rescaled: 2*x -
  // 2*y is not accepted.
  return (e[0].second == one && e[1].second == minus_one) ||
         (e[0].second == minus_one && e[1].second == one);
}

std::string LinearTerm::to_str() const {
  std::ostringstream os;
  os << *this;
  return os.str();
}

std::ostream& operator<<(std::ostream& os, const LinearTerm& lt) {
  if (lt.op_ == LinearTerm::NE) os << "!(";
  bool first = true;
  for (const auto& [v, c] : lt.equation.entries) {
    if (!first) os << " + ";
    first = false;
    os << c << "*x" << v;
  }
  if (first) os << "0";
  os << " " << op_text(lt.op_) << " " << lt.bound;
  if (lt.op_ == LinearTerm::NE) os << ")";
  return os;
}

int LinearTermMapper::variable(const Term_* t, bool lookup_only) {
  const std::uint64_t id = t->get_id();
  if (id < term_to_var_.size()) {
    const int x = term_to_var_[id];
    // The reverse check rejects stale entries. If variable 5 is given to a second term through
    // set_variable, the first term's slot still says 5, but var_to_term_[5] no longer names it, so
    // it counts as unmapped.
    if (x != 0 && var_to_term_[x] == t) return x;
  }
  if (lookup_only) return 0;
  const int x = next_var++;
  set_variable(x, t);
  return x;
}

void LinearTermMapper::set_variable(int x, const Term_* t) {
  const std::uint64_t id = t->get_id();
  if (id >= term_to_var_.size()) {
    // At least doubling keeps repeated growth cheap; the new slots are 0, meaning no variable.
    term_to_var_.resize(
        std::max<std::uint64_t>(id + 1, 2 * term_to_var_.size()), 0);
  }
  term_to_var_[id] = x;
  const auto k = static_cast<std::size_t>(x);
  if (k >= var_to_term_.size()) {
    var_to_term_.resize(std::max<std::size_t>(k + 1, 2 * var_to_term_.size()),
                        nullptr);
  }
  var_to_term_[k] = t;
}

const Term_* LinearTermMapper::term(int x) const {
  const auto k = static_cast<std::size_t>(x);
  return x > 0 && k < var_to_term_.size() ? var_to_term_[k] : nullptr;
}

LinearTerm::op LinearTermMapper::get_op(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  // Atoms arrive only as equalities or <=, so linearize gets its strict relations by negation: not
  // (a <= b) becomes a > b.
  if (mgr_->is_equality(s)) return LinearTerm::EQ;
  if (s == mgr_->get_leq_int_symbol() || s == mgr_->get_leq_rat_symbol()) {
    return LinearTerm::LE;
  }
  if (is_arith_type(s->get_output_type())) return LinearTerm::NONE;
  throw error(std::string("unsupported symbol: ") + s->get_name());
}

namespace {

// A relation over integers, made non-strict with an integral bound.
void tighten(LinearTerm& lt) {
  // For integer x, x < 3 becomes x <= 2. A fractional bound is left to the next case: x < 5/2
  // becomes x <= 5/2 and then x <= 2, while x > 5/2 ends as x >= 3. EQ and NE keep their bound
  // even when it is fractional.
  switch (lt.op_) {
    case LinearTerm::LT:
      if (lt.bound.is_integer()) lt.bound -= 1;
      lt.op_ = LinearTerm::LE;
      [[fallthrough]];
    case LinearTerm::LE:
      if (!lt.bound.is_integer()) lt.bound = lt.bound.floor();
      break;
    case LinearTerm::GT:
      if (lt.bound.is_integer()) lt.bound += 1;
      lt.op_ = LinearTerm::GE;
      [[fallthrough]];
    case LinearTerm::GE:
      if (!lt.bound.is_integer()) lt.bound = lt.bound.floor() + 1;
      break;
    default:
      break;
  }
}

}  // namespace

LinearTerm LinearTermMapper::make_linear(const Term_* t, bool negated) {
  return linearize(t, negated, nullptr);
}

std::pair<LinearTerm, LinearTerm> LinearTermMapper::make_linear_pair(
    const Term_* t) {
  std::pair<LinearTerm, LinearTerm> both;
  both.first = linearize(t, false, nullptr, &both.second);
  return both;
}

LinearTerm LinearTermMapper::linearize(const Term_* t, bool negated,
                                       bool* complete, LinearTerm* other) {
  // With `complete` given, a term without a variable gets none: it is left
  // out and *complete becomes false.
  auto var_of = [&](const Term_* u) {
    if (complete == nullptr) return variable(u, false);
    const int x = variable(u, true);
    if (x == 0) *complete = false;
    return x;
  };
  LinearTerm res;
  res.term = t;
  res.negated = negated;
  res.op_ = get_op(t);
  if (negated) res.op_ = LinearTerm::invert_op(res.op_);
  // The buffers are the mapper's own, kept from call to call.
  auto& todo = todo_;
  // Clearing at the start also drops whatever a previous walk left behind when it threw.
  todo.clear();
  if (t->get_type() == mgr_->get_bool_type()) {
    if (t->get_arity() != 2) {
      throw error("unsupported term: " + t->to_str());
    }
    // The right side enters with -1, so 2*x + 3 <= y + 5 is walked as (2*x + 3) - (y + 5). The
    // constants make the bound -3 + 5 = 2, giving 2*x - y <= 2.
    todo.emplace_back(t->get_child(0), QNumber(1));
    todo.emplace_back(t->get_child(1), QNumber(-1));
  } else {
    todo.emplace_back(t, QNumber(1));
  }
  bool all_int = true;
  // The summands are gathered and then sorted and merged: inserting each
  // into the sorted equation costs a shift per summand, quadratic in a long
  // sum.
  auto& found = found_;
  found.clear();
  auto add = [&](const Term_* u, int x, const QNumber& c) {
    if (c.sign() != 0) found.emplace_back(x, c);
    // The type counts even when the coefficient is zero, or cancels later. That can only skip a
    // tightening, which leaves the relation correct.
    if (u->get_type() != mgr_->get_int_type()) all_int = false;
  };
  while (!todo.empty()) {
    const Term_* u = todo.back().first;
    // The coefficient is moved out before the pop, since the pushes below reuse or reallocate the
    // storage.
    QNumber c = std::move(todo.back().second);
    todo.pop_back();
    if (!is_arith_type(u->get_type())) {
      throw error("unknown term type: " + u->to_str());
    }
    QNumber v;
    const Symbol* s = u->get_symbol();
    if (mgr_->is_number(s, &v)) {
      res.bound -= c * v;
      continue;
    }
    SymbolTag::tag tag = mgr_->get_tag(s);
    if (tag == SymbolTag::PLUS || tag == SymbolTag::TIMES) {
      if (s == mgr_->get_plus_int_symbol() ||
          s == mgr_->get_plus_rat_symbol()) {
        todo.emplace_back(u->get_child(0), c);
        todo.emplace_back(u->get_child(1), std::move(c));
      } else if (s == mgr_->get_times_int_symbol() ||
                 s == mgr_->get_times_rat_symbol()) {
        if (mgr_->is_number(u->get_child(0)->get_symbol(), &v)) {
          todo.emplace_back(u->get_child(1), c * v);
        } else if (mgr_->is_number(u->get_child(1)->get_symbol(), &v)) {
          todo.emplace_back(u->get_child(0), c * v);
        } else {
          // Looking up first tells a new product from a known one, so each is recorded in
          // nonlinear_vars only when its variable is created here. New numbers grow, which keeps
          // that list ascending, as free_vars_upto needs.
          int x = variable(u, true);
          if (x == 0) {
            x = var_of(u);
            if (x == 0) continue;
            nonlinear_vars.push_back(x);
          }
          add(u, x, c);
        }
      } else {
        throw error("unsupported term: " + u->to_str());
      }
      continue;
    }
    if (tag == SymbolTag::DIVIDE) {
      // (/ t k) with a non-zero numeral k is (1/k)*t; any other division
      // is a variable that the division encoder ties down (a product with
      // the divisor when that is not zero).
      if (mgr_->is_number(u->get_child(1)->get_symbol(), &v) && v.sign() != 0) {
        todo.emplace_back(u->get_child(0), c / v);
        continue;
      }
    }
    // A floor is an integer variable here: the constraint encoder has
    // already pinned it between its argument minus one and its argument.
    if (tag == SymbolTag::INT_MOD_CONGR) {
      throw error("unsupported term: " + u->to_str());
    }
    // Any other arithmetic term is opaque: it becomes one variable and its arguments are not
    // walked.
    const int x = var_of(u);
    if (x != 0) add(u, x, c);
  }
  // Sorted as (variable, position) keys, so that no coefficient moves
  // while sorting; a variable's coefficients are summed in the order found.
  auto& keys = keys_;
  keys.clear();
  for (size_t i = 0; i < found.size(); ++i) {
    // The variable fills the high half and the position the low half, so the cast to 32 bits below
    // recovers the position. This needs fewer than 2^32 summands.
    keys.push_back(static_cast<std::uint64_t>(found[i].first) << 32 | i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<Equation::VarCoeff>& entries = res.equation.entries;
  entries.reserve(found.size());
  for (const std::uint64_t k : keys) {
    auto& e = found[static_cast<std::uint32_t>(k)];
    if (!entries.empty() && entries.back().first == e.first) {
      entries.back().second += e.second;
    } else {
      // A zero sum is dropped only once the next variable starts, because later summands may still
      // change it: 1, -1 and 4 for one variable pass through 0 and end at 4. The last variable
      // gets the same check after the loop.
      if (!entries.empty() && entries.back().second.sign() == 0) {
        entries.pop_back();
      }
      entries.push_back(std::move(e));
    }
  }
  if (!entries.empty() && entries.back().second.sign() == 0) entries.pop_back();
  // Over integers a strict relation becomes non-strict with an integral
  // bound, but only when every coefficient is an integer too.
  for (const auto& e : res.equation.entries) {
    // With x an integer, (1/2)*x < 1 admits x = 1, but tightening it to (1/2)*x <= 0 would lose
    // that value.
    if (!e.second.is_integer()) all_int = false;
  }
  if (other != nullptr) {
    *other = res;
    other->negated = !negated;
    other->op_ = LinearTerm::invert_op(res.op_);
    // Each polarity is tightened by itself: over integers, x <= 5/2 becomes x <= 2 and its
    // negation x >= 3, which together still cover every integer.
    if (all_int) tighten(*other);
  }
  if (all_int) tighten(res);
  return res;
}

bool LinearTermMapper::log_on() const {
  return logger_ != nullptr && logger_->get_verbosity() >= 2 &&
         logger_->section_enabled("MAPPER");
}

// Starts a log entry that the caller ends with endlog. It dereferences logger_, so call it only
// after log_on() has returned true.
Logger& LinearTermMapper::log() {
  (*logger_)("MAPPER") << loglevel(2) << "MAPPER - ";
  return *logger_;
}

void LinearTermMapper::log_lit(Logger& l, const Term_* atom, bool negated) {
  if (negated) l << "(not ";
  l << outterm{mgr_, atom};
  if (negated) l << ")";
}

int LinearTermMapper::map_term(const Term_* t, bool negated, LinearTerm* out,
                               bool record) {
  const int c = do_map_term(t, negated, out);
  if (record) map_constr_to_lit(c, TheoryLit(t, negated));
  return c;
}

int LinearTermMapper::map_term(const Term_* t, bool negated,
                               const LinearTerm& lt, bool record) {
  const int c = do_map_term(t, negated, nullptr, &lt);
  if (record) map_constr_to_lit(c, TheoryLit(t, negated));
  return c;
}

int LinearTermMapper::do_map_term(const Term_* t, bool negated,
                                  LinearTerm* out, const LinearTerm* given) {
  // A new atom starts with 0 for both polarities, and each gets its id on first request. Later
  // calls return the same id, though *out is computed again every time.
  auto& ids = atom_constraints_[t];
  int& slot = negated ? ids.second : ids.first;
  if (out) {
    *out = make_linear(t, negated);
    given = out;
  }
  if (slot == 0) {
    slot = next_constraint++;
    if (log_on()) {
      Logger& l = log();
      l << "term: ";
      log_lit(l, t, negated);
      l << " mapped to: ";
      if (given) {
        l << *given;
      } else {
        l << "NULL";
      }
      l << " (constr: " << slot << ")" << endlog;
    }
  }
  return slot;
}

void LinearTermMapper::map_constr_to_lit(int c, TheoryLit l) {
  // The two tables are written together so that lookups work both ways. An atom with id 7 uses
  // index 14 when positive and 15 when negated.
  if (constr_lits_.size() <= static_cast<size_t>(c)) {
    constr_lits_.resize(c + 1, tlit_Undef);
  }
  constr_lits_[c] = l;
  const size_t k = lit_index(l);
  if (k >= lit_constrs_.size()) lit_constrs_.resize(k + 1, 0);
  lit_constrs_[k] = c;
}

TheoryLit LinearTermMapper::constraint_to_lit(int c) const {
  return c > 0 && static_cast<size_t>(c) < constr_lits_.size() ? constr_lits_[c]
                                                               : tlit_Undef;
}

int LinearTermMapper::lit_to_constraint(TheoryLit l) const {
  // Tested first because lit_index reads the atom's id.
  if (l == tlit_Undef) return 0;
  const size_t k = lit_index(l);
  return k < lit_constrs_.size() ? lit_constrs_[k] : 0;
}

int LinearTermMapper::map_teq(const Term_* a, const Term_* b, LinearTerm* out) {
  // The key is the ordered pair, so (a, b) and (b, a) get separate ids.
  auto [it, fresh] = teq_constraints_.emplace(std::make_pair(a, b), 0);
  if (fresh) it->second = next_constraint++;
  if (out) *out = make_linear(make_interface_equality(mgr_, a, b), false);
  return it->second;
}

void LinearTermMapper::unmap_teq(const Term_* a, const Term_* b,
                                 const void* eq) {
  if (log_on()) log() << "unmapping theory eq: " << eq << endlog;
  teq_constraints_.erase(std::make_pair(a, b));
  // The counter steps back without checking that anything was erased, so the pair must be mapped
  // when this is called.
  --next_constraint;
}

void LinearTermMapper::unmap_term(const Term_* atom) {
  auto it = atom_constraints_.find(atom);
  if (it == atom_constraints_.end()) return;
  if (log_on()) {
    Logger& l = log();
    l << "unmapping term: ";
    log_lit(l, atom, false);
    l << endlog;
  }
  const auto [p, n] = it->second;
  for (int c : {p, n}) {
    // A polarity may have no id, or an id that was never tied to a literal because record was
    // false; neither has table entries to clear.
    if (c == 0 || static_cast<size_t>(c) >= constr_lits_.size()) continue;
    if (constr_lits_[c] == tlit_Undef) continue;
    const size_t k = lit_index(constr_lits_[c]);
    if (k < lit_constrs_.size()) lit_constrs_[k] = 0;
    constr_lits_[c] = tlit_Undef;
  }
  if (p != 0 || n != 0) next_constraint = p != 0 ? p : n;
  atom_constraints_.erase(it);
}

void LinearTermMapper::free_vars_upto(int x) {
  // Going downwards lets nonlinear_vars be trimmed from its back. With next_var 8, x 5 and
  // nonlinear_vars holding 3 and 6, the 6 is popped at y = 6 and the 3 stays.
  for (int y = next_var - 1; y >= x; --y) {
    const auto k = static_cast<std::size_t>(y);
    if (y > 0 && k < var_to_term_.size() && var_to_term_[k] != nullptr) {
      // This reads the id through the stored pointer, so terms must outlive their variables.
      term_to_var_[var_to_term_[k]->get_id()] = 0;
      var_to_term_[k] = nullptr;
    }
    if (!nonlinear_vars.empty() && nonlinear_vars.back() == y) {
      nonlinear_vars.pop_back();
    }
  }
  next_var = x;
}

bool LinearTermMapper::get_linear(const Term_* t, LinearTerm& out) {
  bool complete = true;
  // On a false result, out holds only the part over known variables and must not be taken for the
  // form of t.
  out = linearize(t, false, &complete);
  return complete;
}

// Rebuilds the relation from the recorded literal, so c must be tied to one; ids from map_teq are
// not tied by that call. The walk may map variables again if they were freed in the meantime.
LinearTerm LinearTermMapper::linear_term(int c) {
  TheoryLit l = constraint_to_lit(c);
  return make_linear(l.term(), l.negated());
}

}  // namespace drvk::la
