// The preprocessing rewrite rules and their registry.
//
// The generated bit-vector rules come from one table
// (normalizer_bvrules.def): each row names its class, head tag, whether it
// holds only under the hardware semantics of division by zero, and the
// pattern kind below that implements it. The array, multiplication-chain,
// pseudo-Boolean and global rules follow.

#include "engine/preprocessing/normalizer.h"

#include <algorithm>

#include "engine/preprocessing/cardmanager.h"
#include "engine/terms/termmanager.h"
#include "engine/terms/termvisitor.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/scopedflag.h"

namespace drvk {

namespace {

using BinOp = const Term_* (TermManager::*)(const Term_*, const Term_*);

// The value is passed out through v when the caller gives one; with null, only the yes or no is
// wanted.
bool is_num(TermManager* mgr, const Term_* t, QNumber* v = nullptr) {
  return t->get_arity() == 0 && mgr->is_number(t->get_symbol(), v);
}
bool is_zero(TermManager* mgr, const Term_* t) {
  QNumber v;
  return is_num(mgr, t, &v) && v == 0;
}
// A term that is not a numeral answers false here as well as in is_zero, so the two are not
// opposites: a variable is neither.
bool is_nonzero(TermManager* mgr, const Term_* t) {
  QNumber v;
  return is_num(mgr, t, &v) && !(v == 0);
}
bool is_ite(TermManager* mgr, const Term_* t) {
  return mgr->is_term_ite(t->get_symbol());
}
// The width is meaningful only when *ok is true; for a term of another sort it stays 0.
std::uint64_t width_of(TermManager* mgr, const Term_* t, bool* ok) {
  std::uint64_t w = 0;
  *ok = mgr->is_bv_type(t->get_type(), &w);
  return w;
}
// The w-bit constant k (negative k in two's complement).
bool bv_constant(TermManager* mgr, const Term_* t, long k, const Term_** out) {
  // The width comes from t itself, so the constant has the sort of the term it replaces. For w =
  // 4, k = -1 gives 15. A term that is not a bit-vector makes the calling rule fail.
  bool ok;
  const std::uint64_t w = width_of(mgr, t, &ok);
  if (!ok) return false;
  *out = mgr->make_bv_number(BVNumber::twos_complement(QNumber(k), w), w);
  return true;
}
// A null pointer means the rule does not depend on the mode and holds in each of them. Otherwise
// the mode is read when the rule is tried, not when it is registered.
bool applies_in_mode(const Configuration::Theory::Bv* bv) {
  return bv == nullptr || bv->div_by_zero_mode == 0;
}

// ---- Pattern kinds of the generated rules ----

// op(ite(t1, t2, t3)) -> ite(t1, op(t2), op(t3)); op is bvneg or the
// extraction of the head.
bool ite_arg(TermManager* mgr, const Term_* t, const Term_** out, BinOp) {
  // The BinOp argument is ignored; it is there so that all pattern kinds share one signature and
  // the table can name any of them.
  const Term_* a = t->get_child(0);
  if (!is_ite(mgr, a)) return false;
  std::uint64_t m, l;
  // The head's symbol tells the two uses apart. The bounds m and l are set and used only for an
  // extraction; any other head is treated as negation.
  const bool extract = mgr->is_bv_extract(t->get_symbol(), &m, &l);
  auto op = [&](const Term_* x) {
    return extract ? mgr->make_bv_extract(m, l, x) : mgr->make_bv_neg(x);
  };
  *out = mgr->make_term_ite(a->get_child(0), op(a->get_child(1)),
                            op(a->get_child(2)));
  return true;
}

// op(c1, ite(t, c2, c3)) -> ite(t, op(c1, c2), op(c1, c3)).
bool const_ite(TermManager* mgr, const Term_* t, const Term_** out, BinOp op) {
  const Term_* c1 = t->get_child(0);
  const Term_* i = t->get_child(1);
  // Requiring numerals in both branches leaves each new operation with two constant operands, so
  // the split does not copy a large operand into both branches.
  if (!is_ite(mgr, i) || !is_num(mgr, c1) || !is_num(mgr, i->get_child(1)) ||
      !is_num(mgr, i->get_child(2))) {
    return false;
  }
  *out = mgr->make_term_ite(i->get_child(0), (mgr->*op)(c1, i->get_child(1)),
                            (mgr->*op)(c1, i->get_child(2)));
  return true;
}

// op(ite(t, c1, c2), c3) -> ite(t, op(c1, c3), op(c2, c3)).
bool ite_const(TermManager* mgr, const Term_* t, const Term_** out, BinOp op) {
  const Term_* i = t->get_child(0);
  const Term_* c3 = t->get_child(1);
  // The mirror image of const_ite. The operand order is kept, which matters for operators that are
  // not commutative, such as subtraction and division.
  if (!is_ite(mgr, i) || !is_num(mgr, i->get_child(1)) ||
      !is_num(mgr, i->get_child(2)) || !is_num(mgr, c3)) {
    return false;
  }
  *out = mgr->make_term_ite(i->get_child(0), (mgr->*op)(i->get_child(1), c3),
                            (mgr->*op)(i->get_child(2), c3));
  return true;
}

// op(ite(t1, c1, c2), ite(t2, c3, c4))
//   -> ite(t1, op(c1, ite(t2, c3, c4)), op(c2, ite(t2, c3, c4))).
bool ite_ite(TermManager* mgr, const Term_* t, const Term_** out, BinOp op) {
  const Term_* a = t->get_child(0);
  const Term_* b = t->get_child(1);
  if (!is_ite(mgr, a) || !is_ite(mgr, b)) return false;
  // All four branches must be numerals. Each operation in the result then has a numeral on the
  // left and an if-then-else over numerals on the right, which is the shape const_ite matches, so
  // the two rules can work in sequence.
  for (const Term_* x :
       {a->get_child(1), a->get_child(2), b->get_child(1), b->get_child(2)}) {
    if (!is_num(mgr, x)) return false;
  }
  const Term_* inner1 =
      mgr->make_term_ite(b->get_child(0), b->get_child(1), b->get_child(2));
  const Term_* inner2 =
      mgr->make_term_ite(b->get_child(0), b->get_child(1), b->get_child(2));
  *out =
      mgr->make_term_ite(a->get_child(0), (mgr->*op)(a->get_child(1), inner1),
                         (mgr->*op)(a->get_child(2), inner2));
  return true;
}

// op(t, 0) -> -1.
bool divisor_zero_all1(TermManager* mgr, const Term_* t, const Term_** out,
                       BinOp) {
  // The constant -1 is all ones at the width of t, so for 8 bits the result is 255. The dividend
  // is not examined.
  return is_zero(mgr, t->get_child(1)) && bv_constant(mgr, t, -1, out);
}

// op(0, n) -> 0 for a non-zero numeral n.
bool zero_by_nonzero(TermManager* mgr, const Term_* t, const Term_** out,
                     BinOp) {
  // The divisor must be a numeral known to differ from zero, because 0 over an unknown divisor
  // might be a division by zero, whose result depends on the mode.
  return is_zero(mgr, t->get_child(0)) && is_nonzero(mgr, t->get_child(1)) &&
         bv_constant(mgr, t, 0, out);
}

// op(n, n) -> 1 for a non-zero numeral n.
bool same_nonzero_one(TermManager* mgr, const Term_* t, const Term_** out,
                      BinOp) {
  // Operands are compared by pointer. A shared operand that is not a numeral is refused, since it
  // could be zero.
  return t->get_child(0) == t->get_child(1) &&
         is_nonzero(mgr, t->get_child(0)) && bv_constant(mgr, t, 1, out);
}

// op(t, 0) -> t.
bool by_zero_first(TermManager* mgr, const Term_* t, const Term_** out, BinOp) {
  // The first operand is returned as it stands, so no new term is built.
  if (!is_zero(mgr, t->get_child(1))) return false;
  *out = t->get_child(0);
  return true;
}

// op(0, t) -> 0.
bool zero_first(TermManager* mgr, const Term_* t, const Term_** out, BinOp) {
  return is_zero(mgr, t->get_child(0)) && bv_constant(mgr, t, 0, out);
}

// op(t, t) -> 0.
bool same_zero(TermManager* mgr, const Term_* t, const Term_** out, BinOp) {
  // Unlike same_nonzero_zero this takes any shared operand, so it fits heads where the result is 0
  // even for a zero operand.
  return t->get_child(0) == t->get_child(1) && bv_constant(mgr, t, 0, out);
}

// op(n, n) -> 0 for a non-zero numeral n.
bool same_nonzero_zero(TermManager* mgr, const Term_* t, const Term_** out,
                       BinOp) {
  return t->get_child(0) == t->get_child(1) &&
         is_nonzero(mgr, t->get_child(0)) && bv_constant(mgr, t, 0, out);
}

// concat(c, ite(t1, t2, t3)) -> ite(t1, concat(c, t2), concat(c, t3)).
bool concat_ite(TermManager* mgr, const Term_* t, const Term_** out, BinOp) {
  const Term_* c = t->get_child(0);
  const Term_* i = t->get_child(1);
  // Only the prefix has to be a numeral, since it is the part copied into both branches. The
  // branches themselves may be arbitrary terms and each is used once.
  if (!is_ite(mgr, i) || !is_num(mgr, c)) return false;
  *out = mgr->make_term_ite(i->get_child(0),
                            mgr->make_bv_concat(c, i->get_child(1)),
                            mgr->make_bv_concat(c, i->get_child(2)));
  return true;
}

// (= (concat t1 t2) c) -> (and (= t1 c[wc-1:w1]) (= t2 c[w1-1:0])).
bool concat_eq(TermManager* mgr, const Term_* t, const Term_** out, BinOp) {
  const Term_* cc = t->get_child(0);
  const Term_* c = t->get_child(1);
  // Only a concatenation on the left and a numeral on the right match; the swapped form is left
  // alone.
  if (!mgr->is_bv_concat(cc->get_symbol()) || !is_num(mgr, c)) return false;
  bool ok1, ok2;
  // w1 is the width of the low part. For an 8-bit c = 0xA5 and w1 = 4, the high part must equal
  // c[7:4] = 0xA and the low part c[3:0] = 5.
  const std::uint64_t w1 = width_of(mgr, cc->get_child(1), &ok1);
  const std::uint64_t wc = width_of(mgr, c, &ok2);
  if (!ok1 || !ok2) return false;
  *out = mgr->make_and(
      mgr->make_equal(cc->get_child(0), mgr->make_bv_extract(wc - 1, w1, c)),
      mgr->make_equal(cc->get_child(1), mgr->make_bv_extract(w1 - 1, 0, c)));
  return true;
}

// ite(t1, bvadd(c1, ite(t2, c2, t3)), t4)
//   -> ite(t1, ite(t2, bvadd(c1, c2), bvadd(c1, t3)), t4).
bool ite_add_ite(TermManager* mgr, const Term_* t, const Term_** out, BinOp) {
  const Term_* add = t->get_child(1);
  // The head of the then branch is tested before its children are read. The else branch of the
  // outer term is not examined and is carried over unchanged.
  if (!mgr->is_bv_add(add->get_symbol())) return false;
  const Term_* c1 = add->get_child(0);
  const Term_* i = add->get_child(1);
  // With c1 = 3 and c2 = 5, the inner then branch becomes an addition of two numerals, 3 + 5. The
  // inner else branch may be any term.
  if (!is_ite(mgr, i) || !is_num(mgr, c1) || !is_num(mgr, i->get_child(1))) {
    return false;
  }
  *out = mgr->make_term_ite(
      t->get_child(0),
      mgr->make_term_ite(i->get_child(0), mgr->make_bv_add(c1, i->get_child(1)),
                         mgr->make_bv_add(c1, i->get_child(2))),
      t->get_child(2));
  return true;
}

// ite(t1, bvadd(c1, ite(t2, bvadd(c2, t3), t4)), t5)
//   -> ite(t1, ite(t2, bvadd(bvadd(c1, c2), t3), bvadd(c1, t4)), t5).
bool ite_add_ite_add(TermManager* mgr, const Term_* t, const Term_** out,
                     BinOp) {
  const Term_* add = t->get_child(1);
  if (!mgr->is_bv_add(add->get_symbol())) return false;
  const Term_* c1 = add->get_child(0);
  const Term_* i = add->get_child(1);
  if (!is_ite(mgr, i) || !is_num(mgr, c1)) return false;
  const Term_* add2 = i->get_child(1);
  // The inner addition must have its numeral first. Bit-vector addition is associative, so c1 +
  // (c2 + t3) can be regrouped as (c1 + c2) + t3, which brings the two numerals together.
  if (!mgr->is_bv_add(add2->get_symbol()) || !is_num(mgr, add2->get_child(0))) {
    return false;
  }
  *out = mgr->make_term_ite(
      t->get_child(0),
      mgr->make_term_ite(
          i->get_child(0),
          mgr->make_bv_add(mgr->make_bv_add(c1, add2->get_child(0)),
                           add2->get_child(1)),
          mgr->make_bv_add(c1, i->get_child(2))),
      t->get_child(2));
  return true;
}

}  // namespace

// This expansion of the table defines the match operator of each rule class. The same table is
// expanded again in the registry with another meaning of BV_RULE, so a new row is both defined and
// registered.
#define BV_RULE(name, head, mode0, kind, op, sig)                            \
  bool name::operator()(TermManager* mgr, const Term_* t, const Term_** out) \
      const {                                                                \
    if ((mode0) && !applies_in_mode(bv_)) return false;                      \
    return kind(mgr, t, out, op);                                            \
  }
#include "engine/preprocessing/normalizer_bvrules.def"
#undef BV_RULE

namespace norm {

namespace {

// Decided by the simplifying equality constructor, or plainly: one term,
// or two distinct numerals.
bool provably_equal(TermManager* mgr, const Term_* a, const Term_* b) {
  // A false answer means only that equality was not shown, not that the terms differ. Callers that
  // need a difference ask provably_different.
  return a == b || mgr->make_equal(a, b) == mgr->get_true_term();
}
bool provably_different(TermManager* mgr, const Term_* a, const Term_* b) {
  // Two numerals are settled by pointer, without relying on the equality constructor to simplify.
  // This assumes that equal numerals of one sort are one shared term.
  if (a != b && is_num(mgr, a) && is_num(mgr, b)) return true;
  return mgr->make_equal(a, b) == mgr->get_false_term();
}
bool is_store(TermManager* mgr, const Term_* t) {
  return mgr->is_array_write(t->get_symbol());
}

// The store chain of w with every store that a store above it overwrites
// dropped.
const Term_* normalize_write_chain(TermManager* mgr, const Term_* w,
                                   std::vector<const Term_*>& indices,
                                   std::vector<const Term_*>& kept) {
  // The two vectors belong to the caller and serve as scratch space, so they are cleared here and
  // hold nothing of use afterwards.
  indices.clear();
  kept.clear();
  indices.push_back(w->get_child(1));
  const Term_* cur = w->get_child(0);
  // The walk goes from the outermost store inward. The indices list holds the positions already
  // written further out, starting with that of w, since an outer store hides an inner one at the
  // same position.
  while (cur->get_type() == w->get_type() && is_store(mgr, cur)) {
    const Term_* i = cur->get_child(1);
    bool overwritten = false;
    for (const Term_* j : indices) {
      // Only a proved equality drops a store. If two indices might or might not be equal, both
      // stores stay, as the inner one could still be visible.
      if (provably_equal(mgr, i, j)) {
        overwritten = true;
        break;
      }
    }
    if (!overwritten) {
      kept.push_back(cur);
      indices.push_back(i);
    }
    cur = cur->get_child(0);
  }
  const Term_* r = cur;
  // Stores were collected from the outside in, so going backwards rebuilds them from the base
  // outward. For example, store(store(store(a, 1, x), 2, y), 1, z) becomes store(store(a, 2, y),
  // 1, z): the inner write at 1 is gone and the others keep their order.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    r = mgr->do_make_term((*it)->get_symbol(),
                          {r, (*it)->get_child(1), (*it)->get_child(2)});
  }
  // The outermost store is never a candidate for removal and is put back last. Callers compare the
  // returned pointer with w to learn whether anything changed.
  return mgr->make_array_write(r, w->get_child(1), w->get_child(2));
}

// A read rewrite: the model values the removed read by its replacement.
class ArrayReadRewrite : public RewriteStep {
 public:
  ArrayReadRewrite(const Term_* src, const Term_* dst) : src_(src), dst_(dst) {}
  // There is no state to take back: the step is just the pair of terms.
  void undo() override {}
  const Term_* src() const override { return src_; }
  const Term_* dst() const override { return dst_; }
  RewriteStep* new_copy() const override {
    return new ArrayReadRewrite(src_, dst_);
  }
  void destroy() override { delete this; }
  bool is_adhoc() const override { return false; }

 private:
  const Term_* src_;
  const Term_* dst_;
};

}  // namespace

bool RewriteRule_array_write_eq::operator()(TermManager* mgr, const Term_* t,
                                            const Term_** out) const {
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  // Writes into the same array at the same index differ only in the stored value, so the equality
  // of the arrays reduces to that of the values. This is tried first because it avoids rebuilding
  // the chains.
  if (is_store(mgr, x) && is_store(mgr, y) &&
      x->get_child(0) == y->get_child(0) &&
      x->get_child(1) == y->get_child(1)) {
    *out = mgr->make_equal(x->get_child(2), y->get_child(2));
    return true;
  }
  const Term_* x2 =
      is_store(mgr, x) ? normalize_write_chain(mgr, x, indices_, kept_) : x;
  const Term_* y2 =
      is_store(mgr, y) ? normalize_write_chain(mgr, y, indices_, kept_) : y;
  // Reporting success without a change would let the same term be rewritten over and over, so the
  // rule fails when both sides come back as they were.
  if (x2 == x && y2 == y) return false;
  *out = mgr->make_equal(x2, y2);
  return true;
}

bool RewriteRule_array_write_ite::operator()(TermManager* mgr, const Term_* t,
                                             const Term_** out) const {
  // The children taken are the two branches; the condition is passed through unchanged. Terms of
  // other sorts fall out because their branches are not stores.
  const Term_* x = t->get_child(1);
  const Term_* y = t->get_child(2);
  const Term_* x2 =
      is_store(mgr, x) ? normalize_write_chain(mgr, x, indices_, kept_) : x;
  const Term_* y2 =
      is_store(mgr, y) ? normalize_write_chain(mgr, y, indices_, kept_) : y;
  if (x2 == x && y2 == y) return false;
  *out = mgr->make_term_ite(t->get_child(0), x2, y2);
  return true;
}

bool RewriteRule_array_write_uf::operator()(TermManager* mgr, const Term_* t,
                                            const Term_** out) const {
  if (!mgr->is_uninterpreted_function(t->get_symbol()) || t->get_arity() == 0) {
    return false;
  }
  // The first pass only looks for a store, so that applications without one leave before the
  // argument list is built.
  bool any_store = false;
  for (const Term_* a : *t) any_store = any_store || is_store(mgr, a);
  if (!any_store) return false;
  args_.clear();
  bool changed = false;
  for (const Term_* a : *t) {
    const Term_* a2 =
        is_store(mgr, a) ? normalize_write_chain(mgr, a, indices_, kept_) : a;
    args_.push_back(a2);
    changed = changed || a2 != a;
  }
  if (!changed) return false;
  *out = mgr->do_make_term(t->get_symbol(), args_);
  // Arguments that are not stores were copied as they are, so the new application keeps the arity
  // and the argument order of t.
  return true;
}

int ConstIndexVisitor::visit(const Term_* t, bool pre) {
  // The work is done on the way down; the visit after the children just lets the walk continue.
  if (!pre) return 2;
  if (!mgr_->is_array_write(t->get_symbol())) {
    // Descend only through array-typed terms.
    const auto& c = t->get_type()->get_components();
    // An array type has three components: the array base type, the index type and the element
    // type. Returning 1 keeps the walk out of a term of another sort, so indices inside it do not
    // count.
    const bool is_array = c.size() == 3 && c[0] == mgr_->get_array_base_type();
    return is_array ? 2 : 1;
  }
  if (!is_num(mgr_, t->get_child(1))) {
    // One index that is not a numeral settles the answer, so the walk is ended at once.
    all_numerals_ = false;
    return 0;
  }
  return 2;
}

// Returns null for a read not yet computed, which eliminate_read takes as a request to process
// that read first.
const Term_* RewriteRule_array_read::find_in_cache(const Term_* r) const {
  if (cache_.empty()) return nullptr;
  auto it = cache_.find(r);
  return it == cache_.end() ? nullptr : it->second;
}

const Term_* RewriteRule_array_read::eliminate_read(TermManager* mgr,
                                                    const Term_* a,
                                                    const Term_* j) const {
  // The cache is keyed by read terms over this one index j, and it is emptied on entry and again
  // on exit so that no result is carried over to another read.
  cache_.clear();
  // An explicit stack replaces recursion, so long store chains do not use up the call stack. An
  // entry whose parts are not ready is pushed again below them and finished on its second turn.
  std::vector<const Term_*> stack{a};
  while (!stack.empty()) {
    const Term_* x = stack.back();
    stack.pop_back();
    const Term_* r = mgr->make_array_read(x, j);
    if (find_in_cache(r) != nullptr) continue;
    ConstIndexVisitor civ(mgr);
    {
      TermVisitor<ConstIndexVisitor> v(&civ, true);
      v.visit(x, true);
    }
    // The read itself is the fallback value: it stays when x contains a store at an index that is
    // not a numeral, or when x is neither a store nor an if-then-else of the array's type.
    const Term_* value = r;
    if (civ.all_numerals()) {
      if (is_store(mgr, x)) {
        const Term_* rb =
            find_in_cache(mgr->make_array_read(x->get_child(0), j));
        if (rb == nullptr) {
          stack.push_back(x);
          stack.push_back(x->get_child(0));
          continue;
        }
        // Each store becomes one case split. With numeral indices, reading store(store(a, 1, x),
        // 2, y) at j gives ite(j = 2, y, ite(j = 1, x, read(a, j))). The index j need not be a
        // numeral.
        value = mgr->make_term_ite(mgr->make_equal(j, x->get_child(1)),
                                   x->get_child(2), rb);
      } else if (is_ite(mgr, x) && x->get_type() == a->get_type()) {
        const Term_* r1 =
            find_in_cache(mgr->make_array_read(x->get_child(1), j));
        const Term_* r2 =
            find_in_cache(mgr->make_array_read(x->get_child(2), j));
        if (r1 == nullptr || r2 == nullptr) {
          stack.push_back(x);
          if (r1 == nullptr) stack.push_back(x->get_child(1));
          if (r2 == nullptr) stack.push_back(x->get_child(2));
          continue;
        }
        // Reading an array chosen by a condition is turned into a choice between the two reads,
        // both already in the cache at this point.
        value = mgr->make_term_ite(x->get_child(0), r1, r2);
      }
    }
    cache_[r] = value;
  }
  const Term_* result = find_in_cache(mgr->make_array_read(a, j));
  cache_.clear();
  return result;
}

bool RewriteRule_array_read::operator()(TermManager* mgr, const Term_* t,
                                        const Term_** out) const {
  const Term_* a = t->get_child(0);
  const Term_* j = t->get_child(1);
  const Term_* result = nullptr;
  if (is_store(mgr, a)) {
    const Term_* w = normalize_write_chain(mgr, a, indices_, kept_);
    // Walks inward for as long as the index surely differs from j. Reading store(store(a, 1, x),
    // 2, y) at 1 passes the write at 2 and ends with x. An undecided index stops the walk, since
    // that store may be the one being read.
    while (is_store(mgr, w)) {
      const Term_* i = w->get_child(1);
      if (provably_equal(mgr, i, j)) {
        w = w->get_child(2);
        break;
      }
      if (!provably_different(mgr, i, j)) break;
      w = w->get_child(0);
    }
    // The type tells how the walk ended. An element type is never the array type it belongs to, so
    // a changed type means w is the stored value; otherwise w is the array that remains to be
    // read.
    if (w->get_type() != a->get_type()) {
      result = w;
    } else if (w != a) {
      result = eliminate_read(mgr, w, j);
    }
  }
  // Reached when the array is not a store or when the walk left it unchanged. Case splitting is
  // then tried on the original array.
  if (result == nullptr) {
    const Term_* r = eliminate_read(mgr, a, j);
    if (r == t) return false;
    result = r;
  }
  if (result == t) return false;
  // The step is recorded only after a real change, so that the model can value the removed read.
  // Without a stack the rewrite is done unrecorded.
  if (stack_ != nullptr) stack_->push_rewrite(ArrayReadRewrite(t, result));
  *out = result;
  return true;
}

// ---- Multiplication chains ----

namespace {

bool is_product(TermManager* mgr, const Term_* t) {
  return t->get_symbol() == mgr->get_times_rat_symbol() ||
         t->get_symbol() == mgr->get_times_int_symbol();
}
bool is_sum(TermManager* mgr, const Term_* t) {
  return t->get_symbol() == mgr->get_plus_rat_symbol() ||
         t->get_symbol() == mgr->get_plus_int_symbol();
}
void sort_by_id(std::vector<const Term_*>& v) {
  // Ordering by term id gives the same factors the same sequence however the product was nested,
  // which is what makes the later pairing canonical.
  std::stable_sort(v.begin(), v.end(), [](const Term_* a, const Term_* b) {
    return a->get_id() < b->get_id();
  });
}

// The substitution of the term manager with its keys kept apart from the
// images it finds for the other subterms, so the keys are not copied for
// each term rewritten: keys are replaced whole, every other term is rebuilt
// from the images of its children through make_term.
class ChainSubstCallback {
 public:
  ChainSubstCallback(TermManager* mgr, const TermManager::TermMap& keys,
                     TermManager::TermMap& images)
      : mgr_(mgr), keys_(keys), images_(images) {}

  int visit(const Term_* t, bool pre) {
    const bool is_key = keys_.find(t) != keys_.end();
    // A key is not entered, because its image is already complete and its children get no image of
    // their own.
    if (pre) return is_key ? 1 : 2;
    if (is_key) return 2;
    args_.clear();
    // Each child must have an image by now. The walk visits children before their parent, and the
    // lookup does not check for a missing entry.
    for (const Term_* c : *t) args_.push_back(image(c));
    const Term_* r = mgr_->make_term(t->get_symbol(), args_);
    images_[t] = r;
    return 2;
  }

  const Term_* image(const Term_* t) const {
    auto k = keys_.find(t);
    return k != keys_.end() ? k->second : images_.find(t)->second;
  }

 private:
  TermManager* mgr_;
  const TermManager::TermMap& keys_;
  TermManager::TermMap& images_;
  std::vector<const Term_*> args_;
};

}  // namespace

void RewriteRule_mult_chain::get_ntimes_args(
    TermManager* mgr, const Term_* p, std::vector<const Term_*>& factors,
    std::vector<const Term_*>& stack) const {
  factors.clear();
  stack.clear();
  stack.push_back(p);
  while (!stack.empty()) {
    const Term_* u = stack.back();
    stack.pop_back();
    // Nested products are opened at any depth, while other factors are kept whole and repeated as
    // often as they occur. The order of the result is arbitrary, so the caller sorts it. The term
    // p itself must be a product.
    for (const Term_* a : *u) {
      if (is_product(mgr, a)) {
        stack.push_back(a);
      } else {
        factors.push_back(a);
      }
    }
  }
}

bool RewriteRule_mult_chain::operator()(TermManager* mgr, const Term_* t,
                                        const Term_** out) const {
  if (t->get_arity() == 0) return false;
  State& s = *state_;
  s.terms.clear();
  s.products.clear();
  s.visited.clear();
  s.terms.push_back(t);
  while (!s.terms.empty()) {
    const Term_* u = s.terms.back();
    s.terms.pop_back();
    // A numeral times something that is not a product is already in the target form and is entered
    // like any other term. Any other product is collected and not entered, so only outermost
    // products are gathered on a path.
    if (is_product(mgr, u) &&
        (!is_num(mgr, u->get_child(0)) || is_product(mgr, u->get_child(1)))) {
      s.products.push_back(u);
      continue;
    }
    for (const Term_* a : *u) {
      // Terms found unchanged by earlier calls are skipped along with all that is below them.
      if (s.clean.contains(a)) continue;
      if (s.visited.insert(a)) s.terms.push_back(a);
    }
  }
  // The work stack is empty here and is reused as the factor list under another name.
  std::vector<const Term_*>& factors = s.terms;
  for (const Term_* p : s.products) {
    // Results are kept across calls, so a product met again under another term is not normalized
    // twice.
    if (!s.replacements.empty() &&
        s.replacements.find(p) != s.replacements.end()) {
      continue;
    }
    get_ntimes_args(mgr, p, factors, s.flatten);
    QNumber coef(1);
    std::vector<const Term_*> rest;
    // Numeric factors are multiplied into one coefficient: 2 * (x * (3 * y)) gives coefficient 6
    // and the remaining factors x and y.
    for (const Term_* f : factors) {
      QNumber v;
      if (is_num(mgr, f, &v)) {
        coef *= v;
      } else {
        rest.push_back(f);
      }
    }
    sort_by_id(rest);
    // Equal neighbours become squares, repeatedly.
    bool changed = true;
    // Sorting has put equal factors side by side. Four times x becomes x*x, x*x in the first round
    // and (x*x)*(x*x) in the second. An odd one is left over: x, x, x ends as x*x, x.
    while (changed && rest.size() >= 2) {
      changed = false;
      std::vector<const Term_*> next{rest[0]};
      for (std::size_t k = 1; k < rest.size(); ++k) {
        if (rest[k] == next.back()) {
          next.back() = mgr->make_times(rest[k], rest[k]);
          changed = true;
        } else {
          next.push_back(rest[k]);
        }
      }
      rest.swap(next);
    }
    // Balanced pairing in id order.
    while (rest.size() >= 2) {
      // Sorting again is needed in each round, since the products just built have ids of their
      // own. With a, b, c the first round gives a*b and the left-over c, and the second joins
      // these two.
      sort_by_id(rest);
      std::vector<const Term_*> next;
      for (std::size_t k = 0; k + 1 < rest.size(); k += 2) {
        next.push_back(mgr->make_times(rest[k], rest[k + 1]));
      }
      if (rest.size() % 2 == 1) next.push_back(rest.back());
      rest.swap(next);
    }
    const Term_* c = mgr->make_number(coef);
    const Term_* canon;
    if (rest.empty()) {
      canon = c;
    } else {
      // A coefficient of 1 is left out, so x * y does not turn into 1 * (x * y), which would look
      // like a change each time.
      canon = coef == 1 ? rest[0] : mgr->make_times(c, rest[0]);
    }
    s.replacements[p] = canon;
  }
  s.terms.clear();
  // If no products were collected this stays true, and the term is recorded as needing no work.
  bool unchanged = true;
  for (const Term_* p : s.products) {
    unchanged = unchanged && s.replacements.find(p)->second == p;
  }
  if (unchanged) {
    // Nothing below t changes: it and what was visited need no new visit.
    for (const Term_* v : s.visited.members()) s.clean.insert(v);
    s.clean.insert(t);
    return false;
  }
  // The rewrite cannot reach this rule again (make_term only runs the
  // simplifier's own rules), so the replacements stay as they are.
  reset_table(s.images);
  const Term_* r;
  {
    // The rebuild exchanges products for equal ones of the same sort, so type checks are turned
    // off for it. The flag goes back to its old value at the end of the block.
    ScopedFlag no_typecheck(mgr->typecheck_enabled, false);
    ChainSubstCallback cb(mgr, s.replacements, s.images);
    TermVisitor<ChainSubstCallback> visitor(&cb, true, &s.marks);
    visitor.visit(t, true);
    r = cb.image(t);
  }
  // The constructors may simplify the rebuilt term back to t, which must not count as a rewrite.
  if (r == t) return false;
  *out = r;
  return true;
}

bool RewriteRule_mult_distributivity::operator()(TermManager* mgr,
                                                 const Term_* t,
                                                 const Term_** out) const {
  const Term_* x = t->get_child(0);
  const Term_* y = t->get_child(1);
  if (!is_sum(mgr, x) && !is_sum(mgr, y)) return false;
  auto summands = [&](const Term_* s) {
    std::vector<const Term_*> out_list, stack{s};
    while (!stack.empty()) {
      const Term_* u = stack.back();
      stack.pop_back();
      if (is_sum(mgr, u)) {
        // The right summand is pushed first so that the left one is taken first; the summands come
        // out in their written order.
        stack.push_back(u->get_child(1));
        stack.push_back(u->get_child(0));
      } else {
        out_list.push_back(u);
      }
    }
    return out_list;
  };
  const std::vector<const Term_*> xs = summands(x), ys = summands(y);
  // Multiplying out is exponential in the number of nested products of
  // sums; beyond this many products the product is left as it stands.
  if (xs.size() * ys.size() > kMaxDistributedProducts) return false;
  // Starting from 0 spares a special case for the first product. (a + b) * (c + d) is added up as
  // a*c, a*d, b*c, b*d in that order.
  const Term_* acc = mgr->make_number(0);
  for (const Term_* s : xs) {
    for (const Term_* r : ys) acc = mgr->make_plus(acc, mgr->make_times(s, r));
  }
  *out = acc;
  return true;
}

// ---- Pseudo-Boolean sums ----

bool RewriteRule_pb_ite_sum::is_pb_true_count(
    TermManager* mgr, const Term_* s, std::vector<const Term_*>& lits) const {
  lits.clear();
  std::vector<const Term_*> stack{s};
  while (!stack.empty()) {
    const Term_* x = stack.back();
    stack.pop_back();
    if (is_sum(mgr, x)) {
      stack.push_back(x->get_child(0));
      stack.push_back(x->get_child(1));
      continue;
    }
    // A summand must be exactly ite(c, 1, 0), so the sum equals the number of true conditions. A
    // single such term without any addition also qualifies.
    QNumber a, b;
    if (!is_ite(mgr, x) || !is_num(mgr, x->get_child(1), &a) || !(a == 1) ||
        !is_num(mgr, x->get_child(2), &b) || !(b == 0)) {
      return false;
    }
    // Repeated conditions are kept, because each occurrence adds 1 to the sum.
    lits.push_back(x->get_child(0));
  }
  return true;
}

bool RewriteRule_pb_ite_sum::operator()(TermManager* mgr, const Term_* t,
                                        const Term_** out) const {
  const Term_* l = t->get_child(0);
  const Term_* r = t->get_child(1);
  std::vector<const Term_*> lits;
  QNumber k;
  // The case count <= k. The list is refilled by each test, so what a failed match leaves behind
  // does no harm.
  if (is_pb_true_count(mgr, l, lits) && is_num(mgr, r, &k) && k.is_integer()) {
    if (!k.fits_long()) return false;
    // A count is never negative, so a negative bound cannot be met and the result is false.
    if (k.get_long() < 0) {
      *out = mgr->get_false_term();
    } else {
      CardManager cm(mgr, &lits, false);
      *out = cm.make_atmost(static_cast<std::uint64_t>(k.get_long()));
    }
    return true;
  }
  // The case k <= count, which is expressed through the upper bound: 3 <= count holds exactly when
  // count <= 2 does not, hence k - 1 below.
  if (is_num(mgr, l, &k) && is_pb_true_count(mgr, r, lits)) {
    if (!k.is_integer() || !k.fits_long()) return false;
    // Every count is at least 0, so the bound holds. This case also keeps k - 1 from going below
    // zero before the unsigned conversion.
    if (k.get_long() <= 0) {
      *out = mgr->get_true_term();
    } else {
      CardManager cm(mgr, &lits, false);
      *out = mgr->make_not(
          cm.make_atmost(static_cast<std::uint64_t>(k.get_long() - 1)));
    }
    return true;
  }
  return false;
}

// ---- Global rules ----

bool GlobalRewriteRule_contradiction_and::operator()(TermManager* mgr,
                                                     const Term_* t,
                                                     const Term_** out) const {
  if (t->get_symbol() != mgr->get_and_symbol()) return false;
  struct LitHash {
    std::size_t operator()(TheoryLit l) const {
      return static_cast<std::size_t>(l.term()->get_id() * 2 +
                                      (l.negated() ? 1 : 0));
    }
  };
  hsh::HashSet<TheoryLit, LitHash> lits;
  std::vector<const Term_*> stack{t};
  while (!stack.empty()) {
    const Term_* x = stack.back();
    stack.pop_back();
    if (x->get_symbol() == mgr->get_and_symbol()) {
      // The set also marks conjunctions already opened, so shared ones are opened once. As a side
      // effect, a later conjunct that negates an opened conjunction is found to contradict it.
      if (!lits.insert(TheoryLit(x, false)).second) continue;
      for (const Term_* a : *x) stack.push_back(a);
      continue;
    }
    bool neg = false;
    // Stacked negations are counted by parity, so not(not(x)) is the same literal as x and clashes
    // with not(x).
    while (x->get_symbol() == mgr->get_not_symbol()) {
      neg = !neg;
      x = x->get_child(0);
    }
    if (!lits.empty() && lits.find(TheoryLit(x, !neg)) != lits.end()) {
      *out = mgr->get_false_term();
      return true;
    }
    lits.insert(TheoryLit(x, neg));
  }
  return false;
}

bool GlobalRewriteRule_leq_geq_eq::operator()(TermManager* mgr, const Term_* t,
                                              const Term_** out) const {
  if (t->get_symbol() != mgr->get_and_symbol()) return false;
  auto is_leq = [&](const Term_* x) {
    return x->get_symbol() == mgr->get_leq_rat_symbol() ||
           x->get_symbol() == mgr->get_leq_int_symbol();
  };
  std::vector<const Term_*> stack{t};
  hsh::HashSet<const Term_*> visited;
  // Maps the left side of an inequality to the right sides still waiting for a partner: x <= y is
  // stored as y in the list of x.
  hsh::HashMap<const Term_*, std::vector<const Term_*>> pending;
  std::vector<const Term_*> order;  // keys of `pending`, first seen first
  const Term_* acc = mgr->get_true_term();
  bool merged = false;
  while (!stack.empty()) {
    const Term_* x = stack.back();
    stack.pop_back();
    if (!visited.insert(x).second) continue;
    if (x->get_symbol() == mgr->get_and_symbol()) {
      for (const Term_* a : *x) stack.push_back(a);
    } else if (is_leq(x)) {
      const Term_* a = x->get_child(0);
      const Term_* b = x->get_child(1);
      bool found = false;
      if (!pending.empty()) {
        // For a <= b the partner is b <= a, so the list of b is searched for a. With x <= y
        // stored, y <= x finds it and the two become one equality.
        auto it = pending.find(b);
        if (it != pending.end()) {
          for (const Term_*& e : it->second) {
            if (e == a) {
              // The used entry is set to null rather than removed. It cannot be matched again, and
              // the final loop leaves it out.
              e = nullptr;
              found = true;
              break;
            }
          }
        }
      }
      if (found) {
        acc = mgr->make_and(acc, mgr->make_equal(a, b));
        merged = true;
      } else {
        if (pending.empty() || pending.find(a) == pending.end()) {
          // Keeping the keys in order of first appearance makes the result independent of the hash
          // table's iteration order.
          order.push_back(a);
        }
        pending[a].push_back(b);
      }
    } else {
      acc = mgr->make_and(acc, x);
    }
  }
  // Without a merged pair the conjunction collected so far is dropped and t stays as it is.
  if (!merged) return false;
  const bool saved_check = mgr->typecheck_enabled;
  const bool saved_simp = mgr->simplification_enabled;
  mgr->typecheck_enabled = false;
  // The inequalities without a partner are put back with simplification off, so the constructors
  // do not rework them. Both flags belong to the manager and affect other users, so their old
  // values are restored below.
  mgr->simplification_enabled = false;
  const Term_* r = acc;
  for (const Term_* a : order) {
    for (const Term_* b : pending[a]) {
      if (b != nullptr) r = mgr->make_and(r, mgr->make_leq(a, b));
    }
  }
  mgr->typecheck_enabled = saved_check;
  mgr->simplification_enabled = saved_simp;
  *out = r;
  return true;
}

}  // namespace norm

// ---- Registry ----

void register_preprocessing_normalizations(Configuration* config,
                                           TermNormalizer* normalizer,
                                           RewriteStack* stack) {
  // Each group of rules has its own bit and can be switched on independently; a value of 6, for
  // instance, enables the bit-vector and the array rules.
  const int bits = config->preprocessor.simplification;
  // Rules that depend on the division mode keep this pointer into the configuration, so the
  // configuration must outlive them.
  const Configuration::Theory::Bv* bv = &config->theory.bv;
  if (bits & 2) {
#define BV_RULE(name, head, mode0, kind, op, sig) \
  normalizer->register_rule(new name((mode0) ? bv : nullptr));
#include "engine/preprocessing/normalizer_bvrules.def"
#undef BV_RULE
  }
  if (bits & 4) {
    normalizer->register_rule(new norm::RewriteRule_array_write_eq());
    normalizer->register_rule(new norm::RewriteRule_array_write_uf());
    normalizer->register_rule(new norm::RewriteRule_array_write_ite());
    // This is the one array rule that gets the rewrite stack, because it records the reads it
    // removes.
    normalizer->register_rule(new norm::RewriteRule_array_read(stack));
  }
  if (bits & 16) {
    // The chain rules for the different heads share one state with the session handler, so a
    // product normalized or found unchanged under one head need not be examined again under
    // another.
    auto state = std::make_shared<norm::RewriteRule_mult_chain::State>();
    normalizer->register_rule(new norm::RewriteRule_mult_chain_EQ(state));
    normalizer->register_rule(new norm::RewriteRule_mult_chain_LEQ(state));
    normalizer->register_rule(new norm::RewriteRule_mult_chain_ITE(state));
    normalizer->register_rule(new norm::RewriteRule_mult_chain_PLUS(state));
    normalizer->register_rule(new norm::RewriteRule_mult_chain_FLOOR(state));
    normalizer->register_rule(
        new norm::RewriteRule_mult_chain_INT_MOD_CONGR(state));
    normalizer->register_rule(new norm::RewriteRule_mult_chain_UNKNOWN(state));
    normalizer->register_rule(
        new norm::RewriteRule_mult_chain_ARRAY_READ(state));
    normalizer->register_rule(
        new norm::RewriteRule_mult_chain_ARRAY_WRITE(state));
    normalizer->register_rule(
        new norm::RewriteRule_mult_chain_ARRAY_CONST(state));
    normalizer->register_session_handler(
        new norm::MultChain_session_handler(state));
    normalizer->register_rule(new norm::RewriteRule_mult_distributivity());
  }
  if (bits & 32) normalizer->register_rule(new norm::RewriteRule_pb_ite_sum());
  // The last group goes through a separate registration, for rules that look at a whole
  // conjunction.
  if (bits & 8) {
    normalizer->register_global_rule(
        new norm::GlobalRewriteRule_contradiction_and());
    normalizer->register_global_rule(new norm::GlobalRewriteRule_leq_geq_eq());
  }
}

}  // namespace drvk
