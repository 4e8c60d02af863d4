/*
 * Rewrites each told constraint as a bound on one variable, making a slack variable and a row when
 * the linear part is not a lone variable. tell_constraint asks map_constraint for the signed
 * slack, tells the simplex the row, turns relation and constant to fit that variable, and passes
 * the bound to the simplex and, if given, the difference-logic solver. The slack maps share the
 * same heap-allocated forms, found by variable or by content. retract_constraint gives ids and
 * variables back from the top, so constraints must be retracted in the reverse order of telling.
 */
#include "engine/theory/la/constraintmapper.h"

#include <algorithm>

#include "engine/theory/dl/dlsolver.h"

namespace drvk::la {

std::size_t ConstraintMapper::Equation_hash_eq::operator()(
    const Equation* e) const {
  // The mix depends on the order of the entries, which are sorted by variable, so equal forms hash
  // alike. Constant and basic variable are left out, as in the comparison below.
  std::uint64_t h = 0;
  for (const auto& [v, c] : e->entries) {
    const auto var = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    h ^= c.hash() + var + (h << 6) + (h >> 2);
  }
  return static_cast<std::size_t>(h);
}

bool ConstraintMapper::Equation_hash_eq::operator()(const Equation* a,
                                                    const Equation* b) const {
  return a->entries == b->entries;
}

ConstraintMapper::~ConstraintMapper() {
  // equation_cache_ hashes through its pointer keys, so the forms are set aside, both maps are
  // emptied, and the deletes come last.
  std::vector<Equation*> forms;
  forms.reserve(slack_equations_.size());
  for (const auto& [s, e] : slack_equations_) forms.push_back(e);
  equation_cache_.clear();
  slack_equations_.clear();
  for (Equation* e : forms) delete e;
}

namespace {

Equation negated(const Equation& e) {
  Equation n;
  n.entries.reserve(e.entries.size());
  for (const auto& [v, c] : e.entries) n.entries.emplace_back(v, c.neg());
  return n;
}

}  // namespace

int ConstraintMapper::map_constraint(int cid, const LinearTerm& lt) {
  if (auto it = constraint_slacks_.find(cid); it != constraint_slacks_.end()) {
    return it->second;
  }
  // Recorded before the early return, so get_all_vars() also covers constraints that bound a lone
  // variable.
  insert_vars(lt.equation);
  const bool keep_orientation =
      proof_logging_ && (lt.op_ == LinearTerm::EQ || lt.op_ == LinearTerm::NE);
  if (!keep_orientation && lt.equation.is_simple()) return 0;
  if (auto it = equation_cache_.find(&lt.equation);
      it != equation_cache_.end()) {
    return it->second;
  }
  if (!keep_orientation) {
    const Equation minus = negated(lt.equation);
    // Once s = x - y exists, the form y - x finds it here and gives -s; tell_constraint then turns
    // y - x <= 3 into s >= -3.
    if (auto it = equation_cache_.find(&minus); it != equation_cache_.end()) {
      return -it->second;
    }
  }
  auto* form = new Equation;
  form->entries = lt.equation.entries;
  const int s = term_mapper_->next_var++;
  slack_equations_[s] = form;
  equation_cache_[form] = s;
  // Row ids count down from -1, so the second row made gets -2.
  slack_eq_ids_[s] = next_eq_id_--;
  constraint_slacks_[cid] = s;
  return s;
}

bool ConstraintMapper::tell_constraint(Solver* la, int cid,
                                       const LinearTerm& lt, bool is_int,
                                       dl::Solver* dl) {
  if (la->has_equation(cid) || la->constraints_.count(cid) != 0) {
    return false;
  }
  // A relation without variables is decided on its own, and NONE tells
  // nothing.
  if (lt.equation.entries.empty() || lt.op_ == LinearTerm::NONE) return false;
  const int s = map_constraint(cid, lt);
  int v = 0;
  QNumber c = lt.bound;
  LinearTerm::op r = lt.op_;
  if (s > 0) {
    // A row the simplex holds is ignored there; it is built only for the
    // trace, which shows every call.
    const int id = get_constraint(s);
    if (!la->has_equation(id) || la->trace_wanted(1)) {
      Equation row;
      row.basic = s;
      row.entries = slack_equations_.find(s)->second->entries;
      la->tell_equation(id, row);
    }
    v = s;
  } else if (s < 0) {
    v = -s;
    c = c.neg();
    r = LinearTerm::flip_op(r);
  } else {
    const auto& [x, a] = lt.equation.entries.front();
    v = x;
    // map_constraint answers 0 only for coefficients 1 and -1, so the sign is all that is left to
    // undo: -x < 4 becomes x > -4.
    if (a.sign() < 0) {
      c = c.neg();
      r = LinearTerm::flip_op(r);
    }
  }
  // Over Int, an integral form is strict by one unit. A form with a
  // fractional coefficient keeps the strict bound: 1/2*x < 1/2 holds at 0.
  const bool integral =
      is_int &&
      std::all_of(lt.equation.entries.begin(), lt.equation.entries.end(),
                  [](const auto& e) { return e.second.is_integer(); });
  const QNumber one(1);
  DNumber d(c);
  RangeConstraint::Kind kind;
  switch (r) {
    case LinearTerm::LT:
      kind = RangeConstraint::UPPER;
      // This is the ceiling of c less one: x < 5 gives 4, and x < 5/2 gives floor(-5/2) = -3, then
      // 3 - 1 = 2.
      d = integral ? DNumber(c.neg().floor().neg() - one)
                   : DNumber(c, one.neg());
      break;
    case LinearTerm::LE:
      kind = RangeConstraint::UPPER;
      break;
    case LinearTerm::EQ:
      kind = RangeConstraint::EQUAL;
      break;
    case LinearTerm::NE:
      kind = RangeConstraint::DISEQ;
      break;
    case LinearTerm::GE:
      kind = RangeConstraint::LOWER;
      break;
    case LinearTerm::GT:
      kind = RangeConstraint::LOWER;
      // x > 5/2 gives 2 + 1 = 3, and x > 5 gives 6.
      d = integral ? DNumber(c.floor() + one) : DNumber(c, one);
      break;
    default:
      return true;
  }
  la->do_tell_bound(cid, v, d, kind);
  if (dl != nullptr) {
    // The difference-logic solver gets the same turned and rounded bound, with the form behind v,
    // or null when v is an ordinary variable.
    const Equation* form = s != 0 ? get_equation(v) : nullptr;
    switch (kind) {
      case RangeConstraint::UPPER:
        dl->tell_upper_bound(cid, v, form, d);
        break;
      case RangeConstraint::EQUAL:
        dl->tell_equal_bound(cid, v, form, d);
        break;
      case RangeConstraint::DISEQ:
        dl->tell_diseq_bound(cid, v, form, d);
        break;
      default:
        dl->tell_lower_bound(cid, v, form, d);
        break;
    }
  }
  return true;
}

void ConstraintMapper::retract_constraint(Solver* la, int cid, dl::Solver* dl) {
  if (auto it = constraint_slacks_.find(cid); it != constraint_slacks_.end()) {
    const int s = it->second;
    if (la != nullptr) la->retract_equation(slack_eq_ids_.find(s)->second, s);
    // Gives the row id back. It is the newest id only if the constraints that made slacks are
    // retracted last made first.
    ++next_eq_id_;
    slack_eq_ids_.erase(s);
    constraint_slacks_.erase(cid);
    // With s = 7 and a floor of 10, variables 7 to 9 stay and the release starts at 10.
    const int upto = var_floor_ ? std::max(s, var_floor_()) : s;
    if (la != nullptr) {
      // Runs before free_vars_upto, as it reads next_var for the top of the range to forget.
      for (int u = term_mapper_->next_var - 1; u >= upto; --u) {
        la->model_relevant_vars_.erase(u);
      }
    }
    if (upto < term_mapper_->next_var) term_mapper_->free_vars_upto(upto);
    remove_vars_upto(upto);
    Equation* e = slack_equations_.find(s)->second;
    // The cache finds its entry by the contents of e, so this must come before the delete.
    equation_cache_.erase(e);
    slack_equations_.erase(s);
    delete e;
  }
  if (la != nullptr &&
      (la->has_equation(cid) || la->constraints_.count(cid) != 0)) {
    la->retract_bound(cid);
  }
  if (dl != nullptr && dl->has_constraint(cid)) dl->retract_bound(cid);
}

bool ConstraintMapper::constraint_is_int(const LinearTerm& lt) const {
  const Term_* a = lt.term;
  // Without two sides to look at the answer is false, and strict bounds then keep their delta
  // instead of being rounded.
  if (a == nullptr || a->get_arity() < 2) return false;
  const Type* int_type = term_mapper_->get_term_manager()->get_int_type();
  return a->get_child(0)->get_type() == int_type &&
         a->get_child(1)->get_type() == int_type;
}

std::vector<int> ConstraintMapper::get_all_equation_vars() const {
  std::vector<int> out;
  out.reserve(slack_equations_.size());
  for (const auto& [s, e] : slack_equations_) out.push_back(s);
  return out;
}

void ConstraintMapper::insert_var(int v) {
  const auto k = static_cast<size_t>(v);
  if (k >= in_all_vars_.size()) in_all_vars_.resize(k + 1, false);
  if (in_all_vars_[k]) return;
  in_all_vars_[k] = true;
  all_vars_.insert(std::lower_bound(all_vars_.begin(), all_vars_.end(), v), v);
}

void ConstraintMapper::insert_vars(const Equation& e) {
  // Membership is read from the flags by variable; the missing variables
  // are merged in at once.
  std::vector<int> missing;
  for (const auto& [v, c] : e.entries) {
    const auto k = static_cast<size_t>(v);
    if (k >= in_all_vars_.size()) in_all_vars_.resize(k + 1, false);
    if (in_all_vars_[k]) continue;
    in_all_vars_[k] = true;
    missing.push_back(v);
  }
  if (missing.empty()) return;
  std::sort(missing.begin(), missing.end());
  // An index rather than an iterator, since the insert may reallocate. With {2,7} present and
  // {4,9} missing, the vector becomes {2,7,4,9} and is merged to {2,4,7,9}.
  const auto mid = static_cast<std::ptrdiff_t>(all_vars_.size());
  all_vars_.insert(all_vars_.end(), missing.begin(), missing.end());
  std::inplace_merge(all_vars_.begin(), all_vars_.begin() + mid,
                     all_vars_.end());
}

void ConstraintMapper::remove_vars_upto(int v) {
  const auto cut = std::lower_bound(all_vars_.begin(), all_vars_.end(), v);
  for (auto it = cut; it != all_vars_.end(); ++it) {
    // The flags to clear are read from the list, so this precedes the erase; a stale flag would
    // make insert_var skip the variable.
    in_all_vars_[static_cast<size_t>(*it)] = false;
  }
  all_vars_.erase(cut, all_vars_.end());
}

void ConstraintMapper::free_vars_upto(int v) {
  if (!all_vars_.empty() && all_vars_.back() >= v) remove_vars_upto(v);
}

void ConstraintMapper::clear_cache() {
  for (const auto& [s, e] : slack_equations_) delete e;
  slack_eq_ids_.clear();
  constraint_slacks_.clear();
  slack_equations_.clear();
  equation_cache_.clear();
}

}  // namespace drvk::la
