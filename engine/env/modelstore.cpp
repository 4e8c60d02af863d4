// The model store turns one satisfying assignment into a value for every
// term.
//
// Light stage: the truth values of the problem atoms of the SAT engine (an
// atom that occurs with one sign only and has the other value is left out:
// it can flip without falsifying anything, so its theory meaning is not
// imposed), the theory solvers' values of the non-Boolean terminals under
// those atoms, and the active preprocessing rewrites.
//
// Complete stage: everything goes into a congruence closure of the store's
// own, whose root selector makes values represent their classes. Rewrites
// are undone newest first, each after those of the removed terms it reads:
// a variable that top-level propagation eliminated gets the value of its
// replacement; a proxy of free-input propagation that stands for an
// application hands its value to the application's calculator, which
// chooses values for the free operands. Classes still without a value
// get fresh numbers or abstract constants ("@n.Sort"), distinct per class.
//
// Evaluation rebuilds a term bottom-up over the values of its arguments with
// the simplifier folding interpreted operators over values (reads and writes
// of array values included, abstract indices too, writes kept in the array
// solver's form so that equal arrays are one term), looking every
// intermediate term up in the closure; a choice the store makes is imposed
// on the closure, so later answers agree with earlier ones.

#include "engine/env/modelstore.h"

#include <gmpxx.h>

#include <algorithm>

#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/polaritychecker.h"
#include "engine/env/adhoccalculators.h"
#include "engine/env/modelrootselector.h"
#include "engine/preprocessing/freecoder.h"
#include "engine/preprocessing/rewritestack.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/preprocessing/termnormalizer.h"
#include "engine/preprocessing/termsimplifications.h"
#include "engine/terms/simplifierscope.h"
#include "engine/terms/sort.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/bv/clausesink.h"
#include "engine/theory/euf/eufsolver.h"
#include "engine/theory/euf/eufsolverinterface.h"
#include "engine/theory/iesimplifier.h"
#include "engine/theory/theorymanager.h"
#include "engine/utils/entryat.h"
#include "engine/utils/logger.h"
#include "engine/utils/scopedflag.h"

namespace drvk {

namespace {

// Normalises under the model without leaving rewrite steps on the shared
// stack: a later check's model would replay them over the original
// formulas, before the steps that eliminated their variables.
const Term_* normalize_unrecorded(TermNormalizer* normalizer,
                                  RewriteStack* stack, const Term_* t) {
  if (stack == nullptr) return (*normalizer)(t);
  stack->push_backtrack_point();
  try {
    t = (*normalizer)(t);
  } catch (...) {
    stack->pop_backtrack_point();
    throw;
  }
  stack->pop_backtrack_point();
  return t;
}

bool is_array_type(TermManager* mgr, const Type* type) {
  return type->get_num_components() == 3 &&
         type->get_component(0) == mgr->get_array_base_type();
}

// The value `v`, an array value over the bit-vectors of width 1 where
// `type` has Bool, in `type`: #b1 for true, #b0 for false. Null when `v` is
// no constant array with writes of such values.
const Term_* decode_bits(TermManager* mgr, const Term_* v, const Type* type) {
  // An integral number is a value of Real too.
  if (mgr->is_subtype(v->get_type(), type)) return v;
  if (type == mgr->get_bool_type()) {
    if (v == mgr->make_bv_number(1, 1)) return mgr->get_true_term();
    if (v == mgr->make_bv_number(0, 1)) return mgr->get_false_term();
    return nullptr;
  }
  if (!is_array_type(mgr, type)) return nullptr;
  const Type* index = type->get_component(1);
  const Type* element = type->get_component(2);
  std::vector<const Term_*> writes;
  const Term_* base = v;
  while (mgr->is_array_write(base->get_symbol())) {
    writes.push_back(base);
    base = base->get_child(0);
  }
  if (!mgr->is_array_const(base->get_symbol())) return nullptr;
  const Term_* e = decode_bits(mgr, base->get_child(0), element);
  if (e == nullptr) return nullptr;
  const Term_* r = mgr->make_array_const(type, e);
  for (std::size_t k = writes.size(); k-- > 0;) {
    const Term_* i = decode_bits(mgr, writes[k]->get_child(1), index);
    const Term_* x = decode_bits(mgr, writes[k]->get_child(2), element);
    if (i == nullptr || x == nullptr) return nullptr;
    r = mgr->make_array_write(r, i, x);
  }
  return r;
}

bool is_abstract_name(const Symbol* s) { return s->get_name()[0] == '@'; }


// The abstract constant "@<counter>.<type>"; the counter moves past names
// taken by another type.
const Term_* get_abstract(TermManager* mgr, const Type* type, int& counter) {
  for (;;) {
    const std::string name =
        "@" + std::to_string(counter) + "." + type->to_str();
    const Symbol* s = mgr->get_signature()->get_symbol(name.c_str());
    if (s == nullptr || s->get_type() == type)
      return mgr->make_constant(mgr->make_symbol(name, type));
    ++counter;
  }
}

// (fp.to_sbv w) or (fp.to_ubv w) of the literals `rm` and `x` as the
// bit-blasted circuit computes it, out of range too: the magnitude rounded
// in a window of max(m + 1, w) bits (NaN and the infinities read by their
// fields), cut to w bits and negated for a negative sign; a magnitude below
// one that does not round up and an all-ones exponent that does not give 0.
// Null unless both operands are literals.
const Term_* fold_fp_to_bv(TermManager* mgr, const Symbol* s,
                           const std::vector<const Term_*>& args,
                           bool in_range_only) {
  std::uint64_t e = 0, m = 0, w = 0;
  const bool is_signed = mgr->is_fp_to_sbv(s, &e, &m, &w);
  if (!is_signed) mgr->is_fp_to_ubv(s, &e, &m, &w);
  const Symbol* rs = args[0]->get_symbol();
  QNumber q;
  if (!mgr->is_number(args[1]->get_symbol(), &q)) return nullptr;
  const bool rne = mgr->is_fprounding_even(rs);
  const bool rtp = mgr->is_fprounding_plus_inf(rs);
  const bool rtn = mgr->is_fprounding_minus_inf(rs);
  if (!rne && !rtp && !rtn && !mgr->is_fprounding_zero(rs)) return nullptr;
  const mpz_class bits = q.to_mpq().get_num();
  const auto pow2 = [](std::uint64_t n) -> mpz_class {
    return mpz_class(1) << n;
  };
  const auto low = [&](const mpz_class& v, std::uint64_t n) {
    mpz_class r;
    mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), n);
    return r;
  };
  const mpz_class frac = low(bits, m);
  const mpz_class exp = low(bits >> m, e);
  const bool sign = mpz_tstbit(bits.get_mpz_t(), m + e) != 0;
  const std::uint64_t width = is_signed ? w : w + 1;
  const std::uint64_t window = std::max<std::uint64_t>(m + 1, width);
  const mpz_class ue = (exp == 0 ? mpz_class(1) : exp) - (pow2(e - 1) - 1);
  const mpz_class sig = exp == 0 ? frac : mpz_class(frac + pow2(m));
  const mpz_class d = mpz_class(static_cast<unsigned long>(m)) - ue;
  const bool small = exp == 0 || ue < 0 || exp == pow2(e) - 1;
  mpz_class mag = 0;
  bool inc = false;
  if (d < 0) {
    mag = sig << mpz_class(-d).get_ui();
  } else {
    const bool wide = d >= window;
    const mpz_class r = wide ? mpz_class(0) : mpz_class(sig >> d.get_ui());
    const mpz_class rem = wide ? sig : mpz_class(sig - (r << d.get_ui()));
    const bool inexact = rem != 0;
    if (rne) {
      const mpz_class half = d > window ? mpz_class(0) : pow2(d.get_ui());
      const mpz_class diff = low(half - rem, window + 1);
      inc =
          inexact && (diff == rem ? mpz_odd_p(r.get_mpz_t()) != 0 : diff < rem);
    } else {
      inc = inexact && ((rtp && !sign) || (rtn && sign));
    }
    mag = r;
  }
  inc = inc && !(exp == 0 && frac == 0);
  if (inc) mag += 1;
  if (!inc && small) mag = 0;
  const mpz_class n = sign ? mpz_class(-mag) : mag;
  if (in_range_only) {
    const mpz_class lo = is_signed ? mpz_class(-pow2(w - 1)) : mpz_class(0);
    const mpz_class hi = is_signed ? pow2(w - 1) : pow2(w);
    if (exp == pow2(e) - 1 || n < lo || n >= hi) return nullptr;
  }
  const mpz_class cut = sign ? mpz_class(-low(mag, window)) : low(mag, window);
  return mgr->make_bv_number(QNumber(low(cut, w), mpz_class(1)), w);
}

// Reorders the rewrites, oldest first as recorded, so that undoing them from
// the back takes the newest first, except that a replacement is undone after
// those of the removed terms it reads: the constraint encoder can meet an
// inner conversion (through another conjunct, or in an earlier formula)
// before the conversion whose argument holds it, and the outer one's value
// is read through the inner one's. Proxies of free-input propagation keep
// their places.
void order_for_undo(std::vector<ModelStore::ModelData>& data) {
  const std::size_t n = data.size();
  hsh::HashMap<const Term_*, std::vector<std::size_t>> removed;
  for (std::size_t i = 0; i < n; ++i)
    if (!data[i].flag) removed[data[i].term].push_back(i);
  if (removed.empty()) return;

  // Whether a term has a removed term at or below it.
  hsh::HashMap<const Term_*, bool> reaches;
  auto reaches_removed = [&](const Term_* root) {
    std::vector<std::pair<const Term_*, bool>> todo{{root, false}};
    while (!todo.empty()) {
      auto [t, expanded] = todo.back();
      todo.pop_back();
      if (reaches.find(t) != reaches.end()) continue;
      if (removed.find(t) != removed.end()) {
        reaches[t] = true;
        continue;
      }
      if (!expanded) {
        todo.emplace_back(t, true);
        for (const Term_* c : *t)
          if (reaches.find(c) == reaches.end()) todo.emplace_back(c, false);
        continue;
      }
      bool r = false;
      for (const Term_* c : *t) r = r || reaches[c];
      reaches[t] = r;
    }
    return reaches[root];
  };
  // The records of the removed terms that the destination of record i
  // reads, not looking below a removed term.
  auto reads = [&](std::size_t i) {
    std::vector<std::size_t> out;
    if (!reaches_removed(data[i].value)) return out;
    hsh::HashSet<const Term_*> seen;
    std::vector<const Term_*> todo{data[i].value};
    while (!todo.empty()) {
      const Term_* t = todo.back();
      todo.pop_back();
      if (!seen.insert(t).second || !reaches[t]) continue;
      auto it = removed.find(t);
      if (it != removed.end()) {
        for (std::size_t j : it->second)
          if (j != i) out.push_back(j);
        continue;
      }
      for (const Term_* c : *t) todo.push_back(c);
    }
    // Taken from the back: the newest first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };

  // Newest first; a record still waiting is taken before the one that
  // reads it (a cycle falls back on the recorded order).
  enum { WAITING, OPEN, DONE };
  std::vector<char> state(n, WAITING);
  std::vector<std::size_t> order;
  order.reserve(n);
  bool moved = false;
  for (std::size_t k = n; k-- > 0;) {
    if (state[k] != WAITING) continue;
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> path;
    auto open = [&](std::size_t i) {
      state[i] = OPEN;
      path.emplace_back(i,
                        data[i].flag ? std::vector<std::size_t>() : reads(i));
    };
    open(k);
    while (!path.empty()) {
      auto& [i, deps] = path.back();
      if (deps.empty()) {
        state[i] = DONE;
        order.push_back(i);
        path.pop_back();
        continue;
      }
      const std::size_t j = deps.back();
      deps.pop_back();
      if (state[j] != WAITING) continue;
      moved = true;
      open(j);
    }
  }
  if (!moved) return;
  std::vector<ModelStore::ModelData> undo_order;
  undo_order.reserve(n);
  for (std::size_t k = n; k-- > 0;) undo_order.push_back(data[order[k]]);
  data.swap(undo_order);
}

}  // namespace

// Folds the operators whose value over literals depends on the settings, in
// front of the simplifier installed before it.
class ModelTermSimplifier : public TermSimplifier {
 public:
  ModelTermSimplifier(TermManager* mgr, const ModelStore::Settings& s)
      : mgr_(mgr), settings_(s), next_(mgr->simplifier) {
    mgr_->simplifier = this;
  }
  ~ModelTermSimplifier() override { mgr_->simplifier = next_; }
  ModelTermSimplifier(const ModelTermSimplifier&) = delete;
  ModelTermSimplifier& operator=(const ModelTermSimplifier&) = delete;

  const Term_* operator()(const Symbol* s,
                          const std::vector<const Term_*>& args) override;

 private:
  const Term_* next(const Symbol* s, const std::vector<const Term_*>& args) {
    return next_ != nullptr ? (*next_)(s, args) : nullptr;
  }
  bool is_zero(const Term_* t) const {
    QNumber q;
    return mgr_->is_number(t->get_symbol(), &q) && q == QNumber(0);
  }

  // A value that no other value of its type equals unless it is the same
  // term: a number, an abstract constant or another 0-ary constant value.
  bool is_atomic_value(const Term_* t) const {
    return termsimpl::is_value(mgr_, t, true) &&
           (t->get_arity() == 0 || mgr_->is_number(t->get_symbol()));
  }
  const Term_* read(const std::vector<const Term_*>& args);
  const Term_* write(const Symbol* s, const std::vector<const Term_*>& args);

  TermManager* mgr_;
  const ModelStore::Settings& settings_;
  TermSimplifier* next_;
};

// (select v i) over an array value v at a value index i: the element that v
// holds there. Array values as indices are compared by their elements.
const Term_* ModelTermSimplifier::read(const std::vector<const Term_*>& args) {
  const Term_* i = args[1];
  if (!termsimpl::is_value(mgr_, i, true) ||
      !termsimpl::is_value(mgr_, args[0], true))
    return nullptr;
  const bool atomic = is_atomic_value(i);
  const Term_* t = args[0];
  while (mgr_->is_array_write(t->get_symbol())) {
    const Term_* j = t->get_child(1);
    if (j == i) return t->get_child(2);
    if (!atomic || !is_atomic_value(j)) {
      const Term_* eq = mgr_->make_equal(j, i);
      if (eq == mgr_->get_true_term()) return t->get_child(2);
      if (eq != mgr_->get_false_term()) return nullptr;
    }
    t = t->get_child(0);
  }
  return t->get_child(0);
}

// (store v i x) over an array value v at a value index i: the value in the
// form that the array solver gives its values, one write per index other
// than the default element's, the smallest index symbol outermost, so that
// equal arrays are the same term.
const Term_* ModelTermSimplifier::write(const Symbol* s,
                                        const std::vector<const Term_*>& args) {
  if (!is_atomic_value(args[1]) || !termsimpl::is_value(mgr_, args[2], true) ||
      !termsimpl::is_value(mgr_, args[0], true))
    return nullptr;
  std::vector<std::pair<const Term_*, const Term_*>> entries{
      {args[1], args[2]}};
  const Term_* base = args[0];
  for (; mgr_->is_array_write(base->get_symbol()); base = base->get_child(0)) {
    if (!is_atomic_value(base->get_child(1))) return nullptr;
    entries.emplace_back(base->get_child(1), base->get_child(2));
  }
  // Outer writes hide inner ones at the same index.
  std::vector<std::pair<const Term_*, const Term_*>> kept;
  for (const auto& e : entries) {
    bool hidden = false;
    for (const auto& k : kept) hidden = hidden || k.first == e.first;
    if (!hidden) kept.push_back(e);
  }
  const Term_* d = base->get_child(0);
  std::erase_if(kept, [d](const auto& e) { return e.second == d; });
  std::stable_sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) {
    return x.first->get_symbol()->get_id() < y.first->get_symbol()->get_id();
  });
  if (kept.size() == entries.size()) {
    bool same = true;
    for (std::size_t k = 0; k < kept.size(); ++k)
      same = same && kept[k] == entries[k];
    if (same) return next(s, args);
  }
  const Term_* value = base;
  for (std::size_t k = kept.size(); k-- > 0;)
    value = mgr_->make_array_write(value, kept[k].first, kept[k].second);
  return value;
}

const Term_* ModelTermSimplifier::operator()(
    const Symbol* s, const std::vector<const Term_*>& args) {
  const SymbolTag::tag tag = mgr_->get_tag(s);
  switch (tag) {
    case SymbolTag::DIVIDE:
      // (/ x 0) -> 0 under division-by-zero mode 0
      if (settings_.present && settings_.na_div_by_zero_mode == 0 &&
          is_zero(args[1]))
        return args[1];
      break;
    case SymbolTag::EQ:
      // (= @i @j) -> (i == j), and so for the rounding-mode constants
      if (args[0]->get_arity() == 0 && args[1]->get_arity() == 0 &&
          ((is_abstract_name(args[0]->get_symbol()) &&
            is_abstract_name(args[1]->get_symbol())) ||
           (args[0]->get_type() == mgr_->get_fprounding_type() &&
            termsimpl::is_value(mgr_, args[0], false) &&
            termsimpl::is_value(mgr_, args[1], false))))
        return args[0] == args[1] ? mgr_->get_true_term()
                                  : mgr_->get_false_term();
      break;
    case SymbolTag::ARRAY_READ:
      if (const Term_* v = read(args)) return v;
      break;
    case SymbolTag::ARRAY_WRITE:
      if (const Term_* v = write(s, args)) return v;
      break;
    case SymbolTag::BV_UDIV:
    case SymbolTag::BV_SDIV:
    case SymbolTag::BV_UREM:
    case SymbolTag::BV_SREM:
      if (!settings_.present || settings_.bv_div_by_zero_mode != 0) break;
      if (const Term_* v = bv::fold_division_by_zero(mgr_, s, args)) return v;
      break;
    case SymbolTag::FP_TO_SBV:
    case SymbolTag::FP_TO_UBV:
      // Out of range the value is the circuit's, or left open.
      if (!settings_.present) break;
      if (const Term_* v = fold_fp_to_bv(mgr_, s, args,
                                         settings_.fp_to_bv_overflow_mode != 0))
        return v;
      break;
    case SymbolTag::FP_MIN:
    case SymbolTag::FP_MAX: {
      if (!settings_.present || settings_.fp_minmax_zero_mode == 4 ||
          args[0] == args[1])
        break;
      QNumber a, b;
      std::uint64_t e = 0, m = 0;
      if (!mgr_->is_number(args[0]->get_symbol(), &a) ||
          !mgr_->is_number(args[1]->get_symbol(), &b) ||
          !mgr_->is_fp_type(args[0]->get_type(), &e, &m))
        break;
      const QNumber sign = BVNumber::pow2(e + m);
      auto is_zero_bits = [&](const QNumber& q) {
        return q == QNumber(0) || q == sign;
      };
      if (!is_zero_bits(a) || !is_zero_bits(b)) break;
      const Term_* neg = a == sign ? args[0] : args[1];
      const Term_* pos = a == sign ? args[1] : args[0];
      switch (settings_.fp_minmax_zero_mode) {
        case 0:
          return tag == SymbolTag::FP_MIN ? neg : pos;
        case 1:
          return pos;
        case 2:
          return args[0];
        default:
          return args[1];
      }
    }
    default:
      break;
  }
  return next(s, args);
}

// ---- Construction ----

ModelStore::ModelStore(TermManager* mgr, RewriteStack* rewrite_stack,
                       FreeCoder* free_coder, DpllSolver* dpll,
                       TheoryManager* theory_manager, PolarityChecker* polarity,
                       TermNormalizer* normalizer,
                       const Configuration::Theory* theory,
                       std::shared_ptr<bool> terms_alive)
    : mgr_(mgr),
      rewrite_stack_(rewrite_stack),
      free_coder_(free_coder),
      dpll_(dpll),
      theory_manager_(theory_manager),
      polarity_(polarity),
      normalizer_(normalizer),
      logger_(new Logger()),
      owns_logger_(true),
      terms_alive_(std::move(terms_alive)) {
  if (theory != nullptr) {
    settings_.present = true;
    settings_.na_div_by_zero_mode = theory->na.div_by_zero_mode;
    settings_.bv_div_by_zero_mode = theory->bv.div_by_zero_mode;
    settings_.fp_minmax_zero_mode = theory->fp.minmax_zero_mode;
    settings_.fp_to_bv_overflow_mode = theory->fp.to_bv_overflow_mode;
  }
}

ModelStore::~ModelStore() {
  for (auto& [tag, c] : calculators_) delete c;
  if (owns_logger_) delete logger_;
  delete euf_;
  delete root_selector_;
  delete simplifier_;
}

StdTermSimplifier* ModelStore::simplifier() {
  if (simplifier_ == nullptr) simplifier_ = new StdTermSimplifier(mgr_);
  return simplifier_;
}

void ModelStore::set_logger(Logger* l) {
  if (owns_logger_) delete logger_;
  logger_ = l;
  owns_logger_ = false;
}

Logger& ModelStore::log(int level) {
  return (*logger_)("MODELSTORE") << loglevel(level) << "MODELSTORE - ";
}

bool ModelStore::logs(int level) const {
  return level <= logger_->get_verbosity() &&
         logger_->section_enabled("MODELSTORE");
}

void ModelStore::check_valid() const {
  if (terms_alive_ != nullptr && !*terms_alive_)
    throw error("the model is no longer valid: its terms were collected");
  if (!broken_.empty()) throw error(broken_);
}

// ---- Terms ----

bool ModelStore::is_uninterpreted_bool_constant(const Term_* t) const {
  return t->get_type() == mgr_->get_bool_type() &&
         mgr_->is_constant(t->get_symbol());
}

bool ModelStore::is_bool_structure(const Term_* t) const {
  const Symbol* s = t->get_symbol();
  return s == mgr_->get_and_symbol() || s == mgr_->get_or_symbol() ||
         s == mgr_->get_not_symbol() || s == mgr_->get_iff_symbol() ||
         s == mgr_->get_true_symbol() || s == mgr_->get_false_symbol() ||
         is_uninterpreted_bool_constant(t);
}

bool ModelStore::is_truth(const Term_* t) const {
  return t == mgr_->get_true_term() || t == mgr_->get_false_term();
}

bool ModelStore::is_checked_term(const Term_* t) const {
  return atoms_by_arguments_ && t->get_arity() > 0 && !is_bool_structure(t) &&
         !mgr_->is_uninterpreted_function(t->get_symbol()) &&
         !is_open_division(t);
}

bool ModelStore::known(const Term_* t) const {
  return euf_->find_node(t) != nullptr;
}

void ModelStore::tell(const Term_* t) {
  if (!known(t)) euf_->tell_atom(t);
}

const Term_* ModelStore::representative(const Term_* t) {
  tell(t);
  const Term_* r = euf_->get_representative(t);
  return r != nullptr ? r : t;
}

bool ModelStore::is_good_model_value(const Term_* t) const {
  return termsimpl::is_value(mgr_, t, true);
}

const Term_* ModelStore::equality(const Term_* a, const Term_* b) {
  return make_interface_equality(mgr_, a, b);
}

bool ModelStore::ModelIter_lt::operator()(const Term_* a,
                                          const Term_* b) const {
  if (a->get_symbol()->get_id() != b->get_symbol()->get_id())
    return a->get_symbol()->get_id() < b->get_symbol()->get_id();
  return a->get_id() < b->get_id();
}

void ModelStore::sort_model_lt(std::vector<const Term_*>& v) {
  root_selector_->begin_sort();
  root_selector_->sort(v);
  root_selector_->end_sort();
}

// ---- The light stage ----

void ModelStore::find_terminals() {
  formula_terminals_.clear();
  theory_terminals_.clear();
  bool_vars_.clear();
  // kind 3 over the formulas, kind 2 over the atoms, pre-order, each
  // terminal once per walk family.
  // The terms met by the current walk family, by identifier.
  std::vector<std::uint8_t> seen;
  auto first_meeting = [&seen](const Term_* t) {
    std::uint8_t& s = entry_at(seen, t->get_id());
    if (s != 0) return false;
    s = 1;
    return true;
  };
  auto walk = [&](const Term_* root, bool non_bool_only, bool with_ite,
                  std::vector<const Term_*>& out) {
    std::vector<const Term_*> stack{root};
    while (!stack.empty()) {
      const Term_* t = stack.back();
      stack.pop_back();
      if (!first_meeting(t)) continue;
      const Symbol* s = t->get_symbol();
      const bool terminal = mgr_->is_constant(s) ||
                            mgr_->is_uninterpreted_function(s) ||
                            (with_ite && mgr_->is_term_ite(s));
      if (terminal &&
          (!non_bool_only || t->get_type() != mgr_->get_bool_type()))
        out.push_back(t);
      for (std::size_t i = t->get_arity(); i-- > 0;)
        stack.push_back(t->get_child(i));
    }
  };
  if (theory_manager_ != nullptr)
    for (const Term_* f : formulas_) walk(f, false, false, formula_terminals_);
  seen.clear();
  const int n = static_cast<int>(dpll_->next_var());
  for (int v = 0; v < n; ++v) {
    const Term_* a = dpll_->term_of(v);
    if (a == nullptr || !dpll_->is_problem_var(v)) continue;
    if (a->get_type() != mgr_->get_bool_type()) continue;
    const Symbol* s = a->get_symbol();
    if (s == mgr_->get_and_symbol() || s == mgr_->get_or_symbol() ||
        s == mgr_->get_not_symbol() || s == mgr_->get_iff_symbol() ||
        s == mgr_->get_true_symbol() || s == mgr_->get_false_symbol())
      continue;
    bool_vars_.push_back(v);
    if (theory_manager_ != nullptr) walk(a, true, true, theory_terminals_);
  }
}

void ModelStore::compute() {
  check_valid();
  state_ = COMPUTED;
  model_values_.clear();
  theory_data_.clear();
  rewrite_data_.clear();
  find_terminals();
  for (int v : bool_vars_) {
    const lbool val = dpll_->get_model_value(v);
    if (val == l_Undef) continue;
    const Term_* a = dpll_->term_of(v);
    const bool is_true = val == l_True;
    const Term_* tv = is_true ? mgr_->get_true_term() : mgr_->get_false_term();
    if (theory_manager_ == nullptr || is_uninterpreted_bool_constant(a))
      model_values_[a] = tv;
    if (logger_->get_verbosity() >= 4)
      log(4) << "DPLL MODEL: " << a->to_shallow_str() << " "
             << tv->to_shallow_str() << endlog;
    if (theory_manager_ == nullptr) continue;
    if (!mgr_->is_constant(a->get_symbol()) && polarity_ != nullptr) {
      const Polarity p = (*polarity_)(a);
      if ((p == POLARITY_NEGATIVE && is_true) ||
          (p == POLARITY_POSITIVE && !is_true))
        continue;
    }
    theory_data_.push_back({a, nullptr, is_true});
  }
  if (theory_manager_ == nullptr) return;
  for (const Term_* t : theory_terminals_) {
    const Term_* v = theory_manager_->get_model_value(t);
    if (v == nullptr) v = t;
    theory_data_.push_back({t, v, true});
    if (mgr_->is_constant(t->get_symbol()) && is_good_model_value(v))
      model_values_[t] = v;
  }
  if (rewrite_stack_ != nullptr)
    for (auto it = rewrite_stack_->begin(); !(it == rewrite_stack_->end());
         ++it) {
      const RewriteStep* step = *it;
      if (step->is_active())
        rewrite_data_.push_back({step->src(), step->dst(), step->is_adhoc()});
    }
}

// ---- The complete stage ----

void ModelStore::init_aux_structures() {
  euf_ = new euf::Solver(mgr_);
  // The theory's congruence engine holds about as many nodes as this one
  // will make: room for them at once spares the pair table its growth.
  if (theory_manager_ != nullptr) {
    if (const EufSolverInterface* e = theory_manager_->get_euf_solver()) {
      const euf::Solver::Stats& st = e->get_solver()->get_stats();
      euf_->reserve(st.nodes_created - st.nodes_deleted);
    }
  }
  euf_->deduction_level = 0;
  // Only the trial merges of unmergeable_terms are ever undone.
  euf_->keep_base_cells = false;
  root_selector_ = new ModelRootSelector(mgr_, euf_);
  euf_->root_selector = root_selector_;
  register_ad_hoc_rules();
}

void ModelStore::test_init_aux_structures() {
  init_aux_structures();
  state_ = COMPLETE;
}

void ModelStore::add_model_constraint(const Term_* atom, bool value) {
  if (atom == mgr_->get_true_term() && value) return;
  tell(atom);
  euf_->push_constraint(atom, value);
  if (euf_->check()) return;
  // The conflict goes to the log, not to standard output: a caller that
  // reports the error (an optimisation engine, a command-line driver) keeps
  // its output stream clean.
  if (logs(1)) {
    std::vector<const Term_*> lits;
    bool first_negated = false;
    euf_->get_conflict(lits, first_negated);
    for (std::size_t i = 0; i < lits.size(); ++i) {
      if (i == 0 && first_negated)
        log(1) << "(not " << lits[i]->to_str() << ")" << endlog;
      else
        log(1) << lits[i]->to_str() << endlog;
    }
  }
  throw error("Invalid model");
}

bool ModelStore::unmergeable_terms(const Term_* a, const Term_* b) {
  const Term_* eq = equality(a, b);
  if (eq == mgr_->get_true_term()) return false;
  if (eq == mgr_->get_false_term()) return true;
  euf_->push_checkpoint();
  tell(eq);
  euf_->push_constraint(eq, true);
  const bool failed = !euf_->check();
  euf_->backtrack(1);
  return failed;
}

void ModelStore::compute_full() {
  state_ = COMPLETE;
  init_aux_structures();
  // Theory values over terms that have no value yet (an array written at
  // an index that only the array solver's model names).
  std::vector<std::pair<const Term_*, const Term_*>> open_values;
  for (const ModelData& d : theory_data_) {
    if (d.value == nullptr) {
      add_model_constraint(d.term, d.flag);
    } else if (d.value != d.term) {
      // A value built over terms (an array written at (bvudiv 6 0)) is
      // taken as evaluated: the class would not take it as its value.
      const Term_* v = d.value;
      if (!is_good_model_value(v)) {
        const Term_* e = get_normalized(v, false);
        if (is_good_model_value(e))
          v = e;
        else if (d.flag)
          open_values.emplace_back(d.term, v);
      }
      const Term_* eq = equality(d.term, v);
      if (logs(3)) log(3) << "THEORY MODEL: " << eq->to_str() << endlog;
      add_model_constraint(eq, d.flag);
    } else if (!known(d.term)) {
      if (logs(3)) log(3) << "Unassigned: " << d.term->to_str() << endlog;
      tell(d.term);
    }
  }
  theory_data_.clear();

  std::vector<const Term_*> reps;
  euf_->get_all_representatives(&reps);
  sort_model_lt(reps);
  for (const Term_* r : reps) get_normalized(r, false);

  int counter = 0;
  order_for_undo(rewrite_data_);
  while (!rewrite_data_.empty()) {
    const ModelData d = rewrite_data_.back();
    rewrite_data_.pop_back();
    const Term_* s = d.term;
    if (d.flag) {
      const Term_* vs = get_normalized(s, false);
      if (!is_good_model_value(vs)) {
        int fresh = 0;
        assign_free_constants(s, &fresh);
        vs = get_normalized(s, false);
      }
      const Term_* vd = get_normalized(d.value, false);
      if (vd != vs && !run_calculator(d.value, vs))
        value_free_array_term(d.value, vs);
      continue;
    }
    if (logs(3))
      log(3) << "Working reversing top: " << s->to_shallow_str()
             << " <== " << d.value->to_shallow_str() << endlog;
    const Term_* v = get_normalized(d.value, false);
    if (!mgr_->is_subtype(v->get_type(), s->get_type())) {
      // An array of Booleans encoded over the bit-vectors of width 1, given
      // a value first when the theories gave it none.
      if (!is_good_model_value(v)) v = assign_free_constants(v, &counter);
      v = decode_bits(mgr_, v, s->get_type());
      if (v == nullptr) continue;
    }
    if (s->get_type() == mgr_->get_bool_type()) {
      if (mgr_->is_constant(s->get_symbol())) {
        model_values_[s] =
            is_good_model_value(v) ? v : assign_free_constants(v, &counter);
      } else {
        if (logs(3))
          log(3) << "REWRITE: " << s->to_str() << " --> " << v->to_str()
                 << endlog;
        tell(s);
        if (v == mgr_->get_true_term()) add_model_constraint(s, true);
        if (v == mgr_->get_false_term()) add_model_constraint(s, false);
      }
    } else {
      if (!is_good_model_value(v)) v = assign_free_constants(v, &counter);
      const Term_* eq = equality(s, v);
      if (logs(3)) log(3) << "REWRITE: " << eq->to_str() << endlog;
      add_model_constraint(eq, true);
    }
  }
  if (!euf_->check()) throw error("Invalid model");

  std::vector<const Term_*> terms = formula_terminals_;
  sort_model_lt(terms);
  for (const Term_* t : terms) {
    const Term_* v = get_normalized(t, false);
    if (is_uninterpreted_bool_constant(t) &&
        model_values_.find(t) == model_values_.end() && !is_good_model_value(v))
      model_values_[t] = assign_free_constants(v, &counter);
    else if (!is_uninterpreted_bool_constant(t))
      tell(t);
  }
  // An application with Boolean arguments and the one over their values
  // (what the iteration lists) are one class, or of one truth value: the
  // class of a truth value holds no term, so congruence cannot join them.
  for (const Term_* t : terms) {
    if (t->get_arity() == 0 || !mgr_->is_uninterpreted_function(t->get_symbol()))
      continue;
    std::vector<const Term_*> args;
    bool bool_args = false;
    for (const Term_* c : *t) {
      if (c->get_type() != mgr_->get_bool_type()) {
        args.push_back(c);
        continue;
      }
      const Term_* v = get_normalized(c, false);
      if (!is_truth(v)) break;
      args.push_back(v);
      bool_args = true;
    }
    if (!bool_args || args.size() != t->get_arity()) continue;
    const Term_* u = mgr_->make_term(t->get_symbol(), args);
    if (u == t) continue;
    if (t->get_type() != mgr_->get_bool_type()) {
      add_model_constraint(equality(u, t), true);
      continue;
    }
    const Term_* v = get_normalized(t, false);
    if (is_truth(v)) add_model_constraint(u, v == mgr_->get_true_term());
  }

  reps.clear();
  euf_->get_all_representatives(&reps);
  sort_model_lt(reps);
  // Indices and elements first, then the theory values over them, then
  // arrays, then reads: an array value written at an index without a value
  // yet takes its value once the index has one, where a fresh array (or a
  // fresh value of a read of it) would contradict it.
  auto kind = [this](const Term_* r) {
    if (mgr_->is_array_read(r->get_symbol())) return 2;
    return is_array_type(mgr_, r->get_type()) ? 1 : 0;
  };
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 1)
      for (const auto& [t, v] : open_values) {
        // By its arguments: its class has the term it stands for.
        ScopedFlag by_arguments(atoms_by_arguments_, true);
        const Term_* e = get_normalized(v, false);
        if (is_good_model_value(e)) add_model_constraint(equality(t, e), true);
      }
    for (const Term_* r : reps) {
      if (kind(r) != pass) continue;
      const Term_* v = get_normalized(r, false);
      if (!is_good_model_value(v))
        counter = set_abstract_model_value(v, counter, true);
    }
  }
}

// Array reads and writes have no calculator: the destination keeps its
// evaluation and the final check of the formulas decides, except for a read
// of a free array, which takes the wanted value at the read index over the
// default array, and a write over a free array of a free value, whose array
// takes the wanted array and whose value its entry at the index.
void ModelStore::value_free_array_term(const Term_* t, const Term_* v) {
  const bool read = mgr_->is_array_read(t->get_symbol());
  if ((!read && !mgr_->is_array_write(t->get_symbol())) ||
      free_coder_ == nullptr)
    return;
  const Term_* a = t->get_child(0);
  if (is_good_model_value(get_normalized(a, false)) ||
      !free_coder_->is_proxy_for_unconstrained_term(a))
    return;
  int counter = 0;
  const Term_* i = assign_free_constants(t->get_child(1), &counter);
  if (!is_good_model_value(i)) return;
  if (read) {
    const Type* type = a->get_type();
    const Term_* base =
        mgr_->make_array_const(type, default_value(type->get_component(2)));
    const Term_* w = get_normalized(mgr_->make_array_write(base, i, v), false);
    add_model_constraint(equality(a, w), true);
    return;
  }
  const Term_* e = t->get_child(2);
  if (!is_good_model_value(get_normalized(e, false))) {
    const Term_* at = get_normalized(mgr_->make_array_read(v, i), false);
    add_model_constraint(equality(e, at), true);
  }
  add_model_constraint(equality(a, v), true);
}

void ModelStore::check_compute_full() {
  if (state_ != COMPUTED || theory_manager_ == nullptr) return;
  compute_full();
  if (!check_formulas()) throw error("Invalid model");
}

void ModelStore::detach() {
  if (theory_manager_ != nullptr) {
    SimplifierScope scope(mgr_, simplifier());
    check_compute_full();
    detached_ = true;
  }
  rewrite_stack_ = nullptr;
  free_coder_ = nullptr;
  dpll_ = nullptr;
  theory_manager_ = nullptr;
  polarity_ = nullptr;
  normalizer_ = nullptr;
}

bool ModelStore::debug_check() {
  if (state_ == COMPUTED && theory_manager_ != nullptr) {
    // Completing runs the same check; a failure raises there.
    check_compute_full();
    return true;
  }
  return check_formulas();
}

bool ModelStore::check_formulas() {
  if (state_ == COMPLETE && checked_ == formulas_.size()) return true;
  std::vector<const Term_*> conjuncts;
  for (const Term_* f : formulas_) {
    if (normalizer_ != nullptr)
      f = normalize_unrecorded(normalizer_, rewrite_stack_, f);
    std::vector<const Term_*> todo{f};
    while (!todo.empty()) {
      const Term_* c = todo.back();
      todo.pop_back();
      if (c->get_symbol() == mgr_->get_and_symbol()) {
        todo.push_back(c->get_child(1));
        todo.push_back(c->get_child(0));
      } else {
        conjuncts.push_back(c);
      }
    }
  }
  // The conjuncts share most of their terms: values found for one serve the
  // next. A term that evaluated to no value may evaluate to one once later
  // constraints are imposed, so only values are kept.
  ModelTermSimplifier mts(mgr_, settings_);
  start_evaluation();
  ScopedFlag by_arguments(atoms_by_arguments_, true);
  std::size_t from = 0;
  for (const Term_* c : conjuncts) {
    const Term_* v = evaluate(c);
    if (v != mgr_->get_true_term()) {
      log(2) << "Not satsfied: " << v->to_shallow_str() << endlog;
      return false;
    }
    for (; from < evaluated_.size(); ++from) {
      const Term_* u = evaluated_[from];
      if (!is_good_model_value(value_cache_[u])) value_cache_.erase(u);
    }
  }
  if (state_ == COMPLETE) checked_ = formulas_.size();
  return true;
}

// ---- Values ----

const Term_* ModelStore::get_value(const Term_* t) {
  check_valid();
  if (state_ == FRESH) compute();
  auto it = model_values_.find(t);
  if (it != model_values_.end()) return it->second;
  if (!has_theory()) return t;
  SimplifierScope scope(mgr_, simplifier());
  check_compute_full();
  const Term_* v = get_normalized(t, true);
  if (!is_good_model_value(v)) {
    v = assign_free_constants(v, nullptr);
    if (!is_good_model_value(v)) {
      const Term_* a = get_abstract_model_value(v);
      const Term_* eq = equality(a, v);
      if (eq != mgr_->get_true_term()) add_model_constraint(eq, true);
      v = a;
    }
  }
  model_values_[t] = v;
  return v;
}

const Term_* ModelStore::get_normalized(const Term_* t, bool normalize) {
  ModelTermSimplifier mts(mgr_, settings_);
  start_evaluation();
  if (normalize && normalizer_ != nullptr)
    t = normalize_unrecorded(normalizer_, rewrite_stack_, t);
  return evaluate(t);
}

// Only the entries of the last evaluation are erased: emptying the table
// would walk all its buckets, and most evaluations add a few entries.
void ModelStore::start_evaluation() {
  for (const Term_* u : evaluated_) value_cache_.erase(u);
  evaluated_.clear();
  work_.clear();
  in_progress_.clear();
  if (value_cache_.empty()) {
    value_cache_[mgr_->get_true_term()] = mgr_->get_true_term();
    value_cache_[mgr_->get_false_term()] = mgr_->get_false_term();
  }
}

const Term_* ModelStore::evaluate(const Term_* t) {
  if (logs(4)) log(4) << "get normalized: " << t->get_id() << endlog;
  const Term_* r =
      is_bool_structure(t) || is_checked_term(t) ? t : representative(t);
  work_.push_back(r);
  while (!work_.empty()) {
    const Term_* u = work_.back();
    if (value_cache_.find(u) != value_cache_.end()) {
      work_.pop_back();
      continue;
    }
    in_progress_.insert(u);
    args_.clear();
    bool pushed = false;
    for (const Term_* c : *u) {
      const Term_* key = c;
      if (!is_bool_structure(c) && !is_checked_term(c)) {
        const Term_* rep = representative(c);
        if (in_progress_.find(rep) == in_progress_.end()) key = rep;
      }
      auto hit = value_cache_.find(key);
      if (hit != value_cache_.end()) {
        args_.push_back(hit->second);
      } else {
        work_.push_back(key);
        pushed = true;
      }
    }
    if (pushed) continue;
    if (logs(4)) log(4) << "normalizing: " << u->get_id() << endlog;
    work_.pop_back();
    in_progress_.erase(u);
    const Term_* value = nullptr;
    if (is_uninterpreted_bool_constant(u)) {
      auto mv = model_values_.find(u);
      value = mv != model_values_.end() ? mv->second : u;
    } else {
      const std::vector<const Term_*> args(args_);
      value = u->get_arity() == 0 ? u : mgr_->make_term(u->get_symbol(), args);
      if (is_checked_term(u)) {
        value = checked_value(u, value);
      } else {
        if (!is_bool_structure(value)) value = representative(value);
        if (value != u && value->get_type() != mgr_->get_bool_type())
          add_model_constraint(equality(u, value), true);
      }
    }
    // Listed first, so that a failed insertion leaves no unlisted entry.
    evaluated_.push_back(u);
    value_cache_[u] = value;
  }
  return value_cache_[r];
}

// The value the printed model gives u: where the arguments give none
// (rounding modes compared, a division by zero), the class's stands. A value
// the arguments give is taken as it is, an array value too: two writes of
// one class may well give different arrays, which the class would not tell.
const Term_* ModelStore::checked_value(const Term_* u, const Term_* value) {
  if (u->get_type() == mgr_->get_bool_type()) {
    if (is_truth(value)) return value;
    const Term_* held = representative(u);
    return is_truth(held) ? held : representative(value);
  }
  if (is_good_model_value(value)) return value;
  value = representative(value);
  if (value != u) add_model_constraint(equality(u, value), true);
  return value;
}

const Term_* ModelStore::default_value(const Type* type) {
  if (type == mgr_->get_bool_type()) return mgr_->get_false_term();
  if (type == mgr_->get_fprounding_type()) return mgr_->make_fprounding_even();
  const Term_* n = make_number(0, type);
  if (n != nullptr) return n;
  // Arrays and uninterpreted sorts: a value of the kind a fresh class gets.
  int c = 0;
  return get_abstract(mgr_, type, c);
}

// A bit-vector division or remainder by zero that
// "theory.bv.div_by_zero_mode" 1 leaves open: a function of the dividend,
// whose value, where no solver gave one, the store chooses as for an
// uninterpreted application.
bool ModelStore::is_open_division(const Term_* t) const {
  if (!settings_.present || settings_.bv_div_by_zero_mode != 1) return false;
  switch (mgr_->get_tag(t->get_symbol())) {
    case SymbolTag::BV_UDIV:
    case SymbolTag::BV_SDIV:
    case SymbolTag::BV_UREM:
    case SymbolTag::BV_SREM: {
      QNumber q;
      const Term_* d = t->get_child(1);
      return d->get_arity() == 0 && mgr_->is_number(d->get_symbol(), &q) &&
             q == QNumber(0);
    }
    default:
      return false;
  }
}

void ModelStore::terminals_post_order(const Term_* t,
                                      std::vector<const Term_*>& out) {
  hsh::HashSet<const Term_*> done;
  std::vector<std::pair<const Term_*, bool>> stack{{t, false}};
  while (!stack.empty()) {
    auto [u, expanded] = stack.back();
    stack.pop_back();
    if (expanded) {
      const Symbol* s = u->get_symbol();
      if (mgr_->is_constant(s) || mgr_->is_uninterpreted_function(s) ||
          mgr_->is_term_ite(s) || is_open_division(u))
        out.push_back(u);
      continue;
    }
    if (!done.insert(u).second) continue;
    stack.push_back({u, true});
    for (std::size_t i = u->get_arity(); i-- > 0;)
      stack.push_back({u->get_child(i), false});
  }
}

// A real division of a value by zero is a value of its own (a function of
// the dividend), but an operator over it gives none: inside a term, each
// such division that no class values gets the type's default, so that the
// term evaluates to a number rather than taking the default as a whole.
bool ModelStore::value_open_divisions(const Term_* w) {
  bool any = false;
  hsh::HashSet<const Term_*> done;
  std::vector<const Term_*> stack(w->begin(), w->end());
  while (!stack.empty()) {
    const Term_* u = stack.back();
    stack.pop_back();
    if (!done.insert(u).second) continue;
    for (const Term_* c : *u) stack.push_back(c);
    if (mgr_->get_tag(u->get_symbol()) != SymbolTag::DIVIDE ||
        !is_good_model_value(u) || representative(u) != u)
      continue;
    add_model_constraint(equality(u, default_value(u->get_type())), true);
    any = true;
  }
  return any;
}

const Term_* ModelStore::normalized_over_open_divisions(const Term_* t) {
  const Term_* v = get_normalized(t, false);
  if (!is_good_model_value(v) && value_open_divisions(v))
    v = get_normalized(t, false);
  return v;
}

const Term_* ModelStore::assign_free_constants(const Term_* t, int* counter) {
  std::vector<const Term_*> terms;
  terminals_post_order(t, terms);
  for (const Term_* u : terms) {
    if (!known(u)) {
      const Term_* v = normalized_over_open_divisions(u);
      if (is_good_model_value(v)) {
        model_values_[u] = v;
      } else if (model_values_.find(v) == model_values_.end()) {
        const Term_* d = default_value(u->get_type());
        model_values_[v] = d;
        model_values_[u] = d;
      }
    } else {
      const Term_* v = normalized_over_open_divisions(representative(u));
      if (!is_good_model_value(v)) {
        const int c = set_abstract_model_value(
            v, counter != nullptr ? *counter : 0, counter != nullptr);
        if (counter != nullptr) *counter = c;
      }
    }
  }
  const Term_* w = normalized_over_open_divisions(known(t) ? representative(t)
                                                          : t);
  if (is_good_model_value(w)) {
    model_values_[t] = w;
    return w;
  }
  const Term_* d = default_value(t->get_type());
  model_values_[w] = d;
  model_values_[t] = d;
  add_model_constraint(equality(t, d), true);
  return d;
}

int ModelStore::set_abstract_model_value(const Term_* t, int counter,
                                         bool reuse) {
  const Type* type = t->get_type();
  if (type == mgr_->get_bool_type()) {
    if (t != mgr_->get_true_term() && t != mgr_->get_false_term())
      add_model_constraint(t, true);
    // A Boolean constant evaluates to its model value, not through the
    // congruence solver: without one (the element of an array value) it
    // would stay unevaluated.
    if (is_uninterpreted_bool_constant(t) &&
        model_values_.find(t) == model_values_.end())
      model_values_[t] = mgr_->get_true_term();
    return counter;
  }
  // A rounding-mode class takes one of the four modes, as a finite numeric
  // type takes a number: an abstract constant would leave the
  // floating-point operations over it unevaluated.
  const bool rounding = type == mgr_->get_fprounding_type();
  const bool numeric = type == mgr_->get_int_type() ||
                       type == mgr_->get_real_type() ||
                       mgr_->is_bv_type(type) || mgr_->is_fp_type(type) ||
                       rounding;
  if (numeric) {
    if (mgr_->is_number(t->get_symbol()) ||
        (rounding && is_good_model_value(t)))
      return counter;
    QNumber size;
    const Term_* cand = nullptr;
    if (!mgr_->is_finite_domain_type(type, &size)) {
      cand = make_number(counter, type);
      while (reuse && known(cand)) cand = make_number(++counter, type);
    } else if (reuse) {
      for (QNumber c(counter); c < size; c += QNumber(1)) {
        const Term_* k = make_number(c, type);
        if (!known(k)) {
          cand = k;
          counter = static_cast<int>(c.get_long());
          break;
        }
      }
      for (QNumber q(0); cand == nullptr && q < size; q += QNumber(1)) {
        const Term_* k = make_number(q, type);
        if (!known(k) || !unmergeable_terms(k, t)) cand = k;
      }
    } else if (QNumber(counter) < size) {
      cand = make_number(counter, type);
    } else if (QNumber(0) < size) {
      cand = make_number(0, type);
    }
    if (cand == nullptr)
      throw Exception("Impossible to assign a concrete model value to " +
                          t->to_shallow_str(),
                      true);
    add_model_constraint(equality(t, cand), true);
    return counter;
  }
  if (is_array_type(mgr_, type)) {
    std::string name = "..model-arr-const-elem." + type->to_str();
    if (reuse) name += "." + std::to_string(t->get_id());
    const Type* elem = type->get_component(2);
    const Term_* e = mgr_->make_constant(mgr_->make_symbol(name, elem));
    const Term_* ve = get_normalized(e, false);
    if (!is_good_model_value(ve)) {
      counter = set_abstract_model_value(representative(e), counter, reuse);
      ve = get_normalized(e, false);
    }
    add_model_constraint(equality(t, mgr_->make_array_const(type, ve)), true);
    return counter;
  }
  const Term_* a = get_abstract(mgr_, type, counter);
  while (reuse && known(a)) {
    ++counter;
    a = get_abstract(mgr_, type, counter);
  }
  add_model_constraint(equality(t, a), true);
  return counter;
}

const Term_* ModelStore::get_abstract_model_value(const Term_* t) {
  const Type* type = t->get_type();
  if (type == mgr_->get_bool_type()) return mgr_->get_true_term();
  if (const Term_* n = make_number(0, type)) return n;
  auto it = abstract_by_type_.find(type);
  if (it != abstract_by_type_.end()) return it->second;
  for (int n = 0;; ++n) {
    const std::string name = "@" + std::to_string(n);
    const Symbol* s = mgr_->get_signature()->get_symbol(name.c_str());
    if (s == nullptr || s->get_type() == type) {
      const Term_* c = mgr_->make_constant(mgr_->make_symbol(name, type));
      abstract_by_type_[type] = c;
      return c;
    }
  }
}

const Term_* ModelStore::make_number(const QNumber& q, const Type* type) {
  if (type == mgr_->get_int_type() || type == mgr_->get_real_type())
    return mgr_->make_number(q);
  std::uint64_t w = 0, e = 0, m = 0;
  if (mgr_->is_bv_type(type, &w)) return mgr_->make_bv_number(q, w);
  if (mgr_->is_fp_type(type, &e, &m)) return mgr_->make_fp_bits_number(q, e, m);
  if (type == mgr_->get_fprounding_type()) {
    // The modes in the order of their codes in the bit-level encoding.
    if (q == QNumber(1)) return mgr_->make_fprounding_zero();
    if (q == QNumber(2)) return mgr_->make_fprounding_plus_inf();
    if (q == QNumber(3)) return mgr_->make_fprounding_minus_inf();
    return mgr_->make_fprounding_even();
  }
  return nullptr;
}

const Term_* ModelStore::make_number(int n, const Type* type) {
  return make_number(QNumber(n), type);
}

// ---- Iteration ----

void ModelStore::init_iter_terminals() {
  check_valid();
  if (state_ == FRESH) compute();
  if (iter_ready_) return;
  iter_ready_ = true;
  iter_terminals_ = formula_terminals_;
  for (const Term_*& t : iter_terminals_) {
    if (t->get_arity() == 0) continue;
    std::vector<const Term_*> args;
    for (const Term_* c : *t) args.push_back(get_value(c));
    t = mgr_->make_term(t->get_symbol(), args);
  }
  sortimpl::sort(iter_terminals_.data(), iter_terminals_.size(),
                 ModelIter_lt{});
  iter_terminals_.erase(
      std::unique(iter_terminals_.begin(), iter_terminals_.end()),
      iter_terminals_.end());
}

ModelStore::ModelIterator ModelStore::begin() {
  init_iter_terminals();
  return ModelIterator(this, 0);
}

ModelStore::ModelIterator ModelStore::end() {
  init_iter_terminals();
  return ModelIterator(this, iter_terminals_.size());
}

const std::pair<const Term_*, const Term_*>&
ModelStore::ModelIterator::operator*() {
  const Term_* t = store_->iter_terminals_[pos_];
  current_ = {t, store_->get_value(t)};
  return current_;
}

// ---- Calculators ----

void ModelStore::register_ad_hoc_rule(int tag,
                                      adhoccalculator::AdHocCalculator* c) {
  if (calculators_.find(tag) != calculators_.end()) {
    delete c;
    throw Exception("AdHoc calculations for " +
                        SymbolTag::to_str(static_cast<SymbolTag::tag>(tag)) +
                        " already registered",
                    true);
  }
  calculators_[tag] = c;
}

bool ModelStore::run_calculator(const Term_* t, const Term_* v) {
  auto it = calculators_.find(static_cast<int>(mgr_->get_tag(t->get_symbol())));
  if (it == calculators_.end()) return false;
  (*it->second)(t, v);
  return true;
}

void ModelStore::register_ad_hoc_rules() {
  adhoccalculator::register_all(this);
}

}  // namespace drvk
