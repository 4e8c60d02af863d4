/*
 * Exercises the operations that walk or rebuild whole terms: substitution, free variables, copying
 * between managers and garbage collection. Terms are shared, so comparing pointers is enough to
 * say that two terms of one manager are equal; across managers the tests compare text and types
 * instead. The collection tests depend on numbering: a new manager holds terms 1 and 2 and symbols
 * 1 to 26, and new identifiers follow the largest survivor. Whatever is needed from a term that a
 * collection frees must be read before gc() is called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/terms/termbank.h"
#include "engine/terms/termmanager.h"
#include "tests/engine/terms/error_text.h"

namespace drvk {
namespace {

using test_support::message_of;

// Works for a repeated name too: the same name and type give the same symbol and so the same term.
const Term_* constant(TermManager& tm, const std::string& name, const Type* t) {
  return tm.make_constant(tm.make_symbol(name, t));
}

TEST(Substitution, ReplacesOnceAndMemoises) {
  TermManager tm;
  const Type* in = tm.get_int_type();
  const Term_* x = constant(tm, "x", in);
  const Term_* y = constant(tm, "y", in);
  const Term_* r = constant(tm, "r", tm.get_real_type());
  const Term_* f = tm.make_leq(tm.make_plus(x, y), tm.make_number(3));

  // Swap, not a fixpoint.
  const Term_* swapped = tm.substitute(f, {x, y}, {y, x});
  // Both entries act in one pass. One after the other they would turn x + y into y + y and then x
  // + x.
  EXPECT_EQ(swapped, tm.make_leq(tm.make_plus(y, x), tm.make_number(3)));
  // x -> x + 1 leaves the x inside the replacement alone.
  const Term_* x1 = tm.make_plus(x, tm.make_number(1));
  EXPECT_EQ(tm.substitute(x, {x}, {x1}), x1);
  EXPECT_EQ(tm.substitute(f, {}, {}), f);
  // The last of repeated keys wins.
  EXPECT_EQ(tm.substitute(x, {x, x}, {y, tm.make_number(7)}),
            tm.make_number(7));

  TermManager::TermMap map;
  std::vector<bool> marks;
  map[tm.make_number(9)] = y;  // a key that does not occur
  EXPECT_EQ(tm.substitute(f, map, marks, true), f);
  // The map doubles as the memo: after the call it also holds the results for subterms, here x + y
  // unchanged. Passing true leaves the marks reset.
  EXPECT_TRUE(map.find(tm.make_plus(x, y)) != map.end());
  for (bool b : marks) EXPECT_FALSE(b);

  EXPECT_EQ(message_of([&] { tm.substitute(f, {x}, {r}); }),
            "substitution between terms of incompatible types");
  EXPECT_EQ(message_of([&] { tm.substitute(f, {x}, {}); }),
            "Incompatible arguments to substitute");
  // r is Real and x is Int, a subtype, so the replacement below is allowed. Building x + x afresh
  // would pick the integer addition instead.
  const Term_* rr = tm.make_plus(r, r);
  // The head symbol is kept: the rational addition over two Int terms.
  const Term_* xx = tm.substitute(rr, {r}, {x});
  EXPECT_EQ(xx->get_symbol(), tm.get_plus_rat_symbol());
  EXPECT_EQ(xx->get_child(0), x);
  // Still on, also after the calls above that ended in an exception.
  EXPECT_TRUE(tm.typecheck_enabled);

  // A bound variable as a key is replaced everywhere, binder included.
  const Term_* v = tm.make_named_variable("v", in);
  const Term_* w = tm.make_named_variable("w", in);
  const Term_* q = tm.make_forall(v, tm.make_leq(v, x));
  EXPECT_EQ(tm.substitute(q, {v}, {w}), tm.make_forall(w, tm.make_leq(w, x)));
}

TEST(Substitution, ResimplifiesWhenSimplificationIsOn) {
  TermManager tm;
  // Rewrites not(true) to false and answers null for the rest, which means the term is built as it
  // is.
  struct FoldNot : TermSimplifier {
    TermManager* tm;
    const Term_* operator()(const Symbol* s,
                            const std::vector<const Term_*>& args) override {
      // The symbol test comes first because args may be empty for other symbols.
      if (s == tm->get_not_symbol() && args[0] == tm->get_true_term()) {
        return tm->get_false_term();
      }
      return nullptr;
    }
  } simp;
  simp.tm = &tm;
  // Made before the hook is installed, otherwise make_not would already return false and there
  // would be no not(true) node to substitute in.
  const Term_* nt = tm.make_not(tm.get_true_term());
  tm.simplifier = &simp;
  tm.simplification_enabled = true;
  // Even with nothing to replace, the term is rebuilt through the simplifier.
  EXPECT_EQ(tm.substitute(nt, {}, {}), tm.get_false_term());
}

TEST(FreeVariables, Sets) {
  TermManager tm;
  const Type* in = tm.get_int_type();
  const Term_* x = tm.make_named_variable("x", in);
  const Term_* y = tm.make_named_variable("y", in);
  const Term_* c = constant(tm, "c", in);
  const Term_* body = tm.make_leq(tm.make_plus(x, y), tm.make_plus(y, c));
  const Term_* q = tm.make_exists(x, body);
  const Term_* only_x = tm.make_forall(x, tm.make_leq(x, c));
  const Term_* root = tm.make_and(q, only_x);
  auto sets = tm.get_free_variable_set_map(root);
  // Gives an empty list both for a term with no entry and for an empty set, so closed terms are
  // checked with find() below. The names are sorted since the set's own order is not what is
  // tested.
  auto set_of = [&](const Term_* t) {
    std::vector<std::string> names;
    auto it = sets.find(t);
    if (it == sets.end()) return names;
    for (const Symbol* s : it->second) names.push_back(s->get_name());
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(set_of(x), (std::vector<std::string>{"'x"}));
  EXPECT_EQ(set_of(body), (std::vector<std::string>{"'x", "'y"}));
  // The quantifier over x takes 'x out of the body's {'x, 'y}.
  EXPECT_EQ(set_of(q), (std::vector<std::string>{"'y"}));
  // Closed terms get no entry at all: only_x binds its one variable, and c is a constant, not a
  // variable.
  EXPECT_TRUE(sets.find(only_x) == sets.end());
  EXPECT_TRUE(sets.find(c) == sets.end());
  EXPECT_EQ(set_of(root), (std::vector<std::string>{"'y"}));
  auto vecs = tm.get_free_variable_map(root);
  EXPECT_EQ(vecs.find(body)->second.size(), 2u);
}

TEST(Copy, BetweenTermManagers) {
  TermManager src;
  const Type* in = src.get_int_type();
  const Term_* x = constant(src, "x", in);
  const Term_* xp1 = src.make_plus(x, src.make_number(1));
  EXPECT_EQ(src.copy_term(src, xp1), xp1);

  TermManager dst;
  const Term_* c = dst.copy_term(src, xp1);
  EXPECT_EQ(c->get_symbol(), dst.get_plus_int_symbol());
  const Symbol* dx = dst.get_signature()->get_symbol("x");
  ASSERT_NE(dx, nullptr);
  EXPECT_EQ(dx->get_type(), dst.get_int_type());
  // dst already holds x + 1 from the copy, so building it again must find that very node.
  EXPECT_EQ(c, dst.make_plus(dst.make_constant(dx), dst.make_number(1)));

  // Operator families, numbers and parameterised types are re-created.
  const Term_* b8 = constant(src, "b8", src.get_bv_type(8));
  const Term_* sum = src.make_bv_add(b8, src.make_bv_number(3, 8));
  const Term_* f32 = constant(src, "f", src.get_fp_type(8, 23));
  const Term_* fp = src.make_fp_isnan(
      src.make_fp_cast(11, 52, src.make_fprounding_zero(), f32));
  const Type* arr = src.get_array_type(in, src.get_bv_type(8));
  const Term_* a = constant(src, "a", arr);
  const Term_* rd = src.make_array_read(src.make_array_write(a, x, sum), x);
  const Term_* s = src.get_simple_type("S", false)
                       ? constant(src, "s", src.get_simple_type("S", false))
                       : nullptr;
  const Term_* eq = src.make_equal(s, s);
  const Term_* mod = src.make_int_modular_congruence(5, x, x);
  // sum is listed twice and must come out as one node at both places.
  std::vector<const Term_*> in_terms{sum, fp, rd, eq, mod, sum}, out;
  dst.copy_terms(src, in_terms, out, true);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0], out[5]);
  for (std::size_t i = 0; i < in_terms.size(); ++i) {
    EXPECT_EQ(out[i]->to_str(), in_terms[i]->to_str());
    EXPECT_EQ(out[i]->get_type()->to_str(), in_terms[i]->get_type()->to_str());
  }
  std::uint64_t w;
  // The new symbol must also be known to dst as an 8-bit addition, not just carry the right name.
  EXPECT_TRUE(dst.is_bv_add(out[0]->get_symbol(), &w));
  EXPECT_EQ(w, 8u);
  EXPECT_TRUE(dst.is_int_modular_congruence(out[4]->get_symbol()));

  // A substitution entry replaces the subterm; nothing below it is copied.
  TermManager dst2;
  TermManager::TermMap map;
  // Keys are terms of src, values are terms of dst2, so x + 1 becomes 4 + 1.
  map[x] = dst2.make_number(4);
  const Term_* c2 = dst2.copy_term_with_subst(src, xp1, map);
  EXPECT_EQ(c2, dst2.make_plus(dst2.make_number(4), dst2.make_number(1)));
  EXPECT_EQ(dst2.get_signature()->get_symbol("x"), nullptr);

  // A user symbol is matched by name, whatever its type.
  TermManager dst3;
  // src has x as Int, yet the copy resolves to this Real x.
  const Symbol* rx = dst3.make_symbol("x", dst3.get_real_type());
  std::vector<const Symbol*> syms{x->get_symbol()}, outs;
  dst3.copy_symbols(src, syms, outs);
  EXPECT_EQ(outs[0], rx);

  // A bound variable cannot be declared as a user symbol.
  const Term_* v = src.make_named_variable("v", in);
  const Term_* q = src.make_forall(v, src.make_leq(v, x));
  TermManager dst4;
  EXPECT_EQ(message_of([&] { dst4.copy_term(src, q); }),
            "Symbols can't start with the \"'\" character");
}

TEST(GarbageCollection, EmptyRootsKeepOnlyTheStandardSignature) {
  TermManager tm;
  // Only the terms for true and false exist at this point.
  const std::size_t base_terms = tm.get_term_bank()->size();
  const Term_* b8 = constant(tm, "b8", tm.get_bv_type(8));
  tm.make_bv_add(b8, tm.make_bv_number(1, 8));
  tm.make_plus(constant(tm, "x", tm.get_int_type()), tm.make_number(5));
  tm.make_fp_isnan(constant(tm, "f", tm.get_fp_type(8, 23)));
  tm.gc({}, {}, {});
  EXPECT_EQ(tm.get_term_bank()->size(), base_terms);
  EXPECT_EQ(tm.get_signature()->get_symbol("x"), nullptr);
  EXPECT_EQ(tm.get_signature()->get_symbol("`bvadd_8`"), nullptr);
  EXPECT_EQ(tm.get_signature()->get_symbol("5"), nullptr);
  // Identifiers continue after the largest survivor.
  const Term_* y = constant(tm, "y", tm.get_int_type());
  EXPECT_EQ(y->get_id(), 3u);
  EXPECT_EQ(y->get_symbol()->get_id(), 27u);
  // Every constructor works again afterwards.
  const Term_* c8 = constant(tm, "c8", tm.get_bv_type(8));
  // bvadd_8 was collected above, so a table that still remembered it would hand out a freed
  // symbol.
  const Term_* add = tm.make_bv_add(c8, tm.make_bv_number(1, 8));
  EXPECT_STREQ(add->get_symbol()->get_name(), "`bvadd_8`");
  EXPECT_TRUE(tm.is_bv_add(add->get_symbol()));
  EXPECT_TRUE(
      tm.is_fp_isnan(tm.make_fp_isnan(constant(tm, "g", tm.get_fp_type(8, 23)))
                         ->get_symbol()));
  EXPECT_TRUE(tm.is_number(tm.make_number(5)->get_symbol()));
}

TEST(GarbageCollection, RootsSurviveWithWhatTheyUse) {
  TermManager tm;
  const Type* in = tm.get_int_type();
  const Term_* x = constant(tm, "x", in);
  const Term_* keep = tm.make_plus(x, tm.make_number(5));
  const Term_* b8 = constant(tm, "b8", tm.get_bv_type(8));
  const Term_* bvk = tm.make_bv_add(b8, b8);
  const Term_* b16 = constant(tm, "b16", tm.get_bv_type(16));
  tm.make_bv_add(b16, b16);
  const Term_* junk = tm.make_times(x, tm.make_number(7));
  // Used by no term, so only its place in the symbol roots can keep it.
  const Symbol* lonely =
      tm.make_symbol("lonely", tm.get_function_type({in}, tm.get_real_type()));
  // Read now, since gc() frees junk.
  const std::uint64_t junk_id = junk->get_id();
  tm.gc({keep, bvk, keep}, {lonely}, {});
  // Asking for the number must still lead to the surviving 5, or a second node would appear and
  // sharing would break.
  EXPECT_EQ(tm.make_number(5), keep->get_child(1));
  EXPECT_EQ(tm.make_plus(x, tm.make_number(5)), keep);
  EXPECT_EQ(tm.get_signature()->get_symbol("lonely"), lonely);
  EXPECT_EQ(tm.get_signature()->get_symbol("b16"), nullptr);
  std::uint64_t w;
  EXPECT_TRUE(tm.is_bv_add(bvk->get_symbol(), &w));
  EXPECT_EQ(tm.make_bv_add_symbol(8), bvk->get_symbol());
  EXPECT_TRUE(tm.is_bv_type(b8->get_type(), &w));
  EXPECT_EQ(w, 8u);
  const Term_* fresh = tm.make_times(x, x);
  // The survivors end at bvk with identifier 7, so fresh gets 8, while junk had 11.
  EXPECT_EQ(fresh->get_id(), bvk->get_id() + 1);
  EXPECT_LT(fresh->get_id(), junk_id);
}

// A symbol removed by name while a term still uses it must survive the
// collection that keeps the term.
TEST(GarbageCollection, FreedSymbolOfALiveTermSurvives) {
  TermManager tm;
  const Term_* x = constant(tm, "x", tm.get_int_type());
  const Term_* t = tm.make_plus(x, x);
  tm.free_symbol(x->get_symbol());
  EXPECT_EQ(tm.get_signature()->get_symbol("x"), nullptr);
  // x has no name in the signature any more, but t still points to its symbol, and freeing that
  // would leave t with a dangling pointer.
  tm.gc({t}, {}, {});
  EXPECT_STREQ(t->get_child(0)->get_symbol()->get_name(), "x");
  EXPECT_EQ(t->to_str(), "(`+_int` x x)");
  // The name is free: a new x of another type is a new symbol.
  const Symbol* x2 = tm.make_symbol("x", tm.get_real_type());
  EXPECT_NE(x2, x->get_symbol());
  // The old x still holds its identifier, so the new one can't take it.
  EXPECT_NE(x2->get_id(), x->get_symbol()->get_id());
  tm.gc({}, {}, {});
}

// The recognisers answer for the symbol itself: not for another symbol that
// later takes its identifier, nor for a symbol of another term manager.
TEST(GarbageCollection, RecognisersDoNotOutliveTheirSymbols) {
  TermManager tm;
  const Type* u = tm.get_simple_type("U", false);
  const Symbol* five = tm.make_number(5)->get_symbol();
  const Term_* a = constant(tm, "a", u);
  const Symbol* eq = tm.make_equal(a, a)->get_symbol();
  ASSERT_TRUE(tm.is_number(five));
  ASSERT_TRUE(tm.is_equality(eq));
  TermManager other;
  const Symbol* c = constant(other, "c", other.get_int_type())->get_symbol();
  // Each manager's first new symbol gets the same identifier, 27. Without this match the checks
  // below would pass even if the recognisers compared identifiers alone.
  ASSERT_EQ(c->get_id(), five->get_id());
  EXPECT_FALSE(tm.is_number(c));
  EXPECT_TRUE(tm.is_constant(c));
  EXPECT_FALSE(other.is_number(five));
  EXPECT_EQ(other.get_tag(eq), SymbolTag::UNKNOWN);
  // Saved because gc() frees both symbols.
  const std::uint64_t five_id = five->get_id();
  const std::uint64_t eq_id = eq->get_id();
  tm.gc({}, {}, {});
  std::vector<const Symbol*> fresh;
  for (int i = 0; i < 4; ++i) {
    fresh.push_back(
        constant(tm, "y" + std::to_string(i), tm.get_int_type())->get_symbol());
  }
  for (const Symbol* s : fresh) {
    EXPECT_FALSE(tm.is_number(s));
    EXPECT_FALSE(tm.is_equality(s));
    EXPECT_FALSE(tm.is_interpreted(s));
    EXPECT_TRUE(tm.is_constant(s));
    EXPECT_EQ(tm.get_tag(s), SymbolTag::UNKNOWN);
  }
  // New symbols must really take over both old identifiers, or the loop above would prove nothing.
  EXPECT_TRUE(fresh[0]->get_id() == five_id || fresh[1]->get_id() == five_id);
  EXPECT_TRUE(std::any_of(fresh.begin(), fresh.end(), [&](const Symbol* s) {
    return s->get_id() == eq_id;
  }));
  QNumber v;
  ASSERT_TRUE(tm.is_number(tm.make_number(7)->get_symbol(), &v));
  EXPECT_EQ(v, QNumber(7));
}

// Random DAGs: after collecting with random roots, exactly the terms the
// roots reach survive (plus true and false), unchanged, and building them
// again returns the same nodes.
TEST(GarbageCollection, RandomDagsKeepExactlyWhatRootsReach) {
  std::mt19937 rng(17);
  for (int round = 0; round < 5; ++round) {
    TermManager tm;
    const Type* in = tm.get_int_type();
    std::vector<const Term_*> pool;
    for (int i = 0; i < 20; ++i) {
      pool.push_back(constant(tm, "c" + std::to_string(i), in));
    }
    for (int i = 0; i < 20; ++i) pool.push_back(tm.make_number(i - 5));
    // Operands come from the terms made so far, which gives nested terms with much sharing and no
    // cycles.
    for (int i = 0; i < 400; ++i) {
      const Term_* a = pool[rng() % pool.size()];
      const Term_* b = pool[rng() % pool.size()];
      pool.push_back(rng() % 2 == 0 ? tm.make_plus(a, b) : tm.make_times(a, b));
    }
    std::vector<const Term_*> roots;
    for (int i = 0; i < 5; ++i) roots.push_back(pool[rng() % pool.size()]);
    std::vector<std::string> texts;
    std::set<const Term_*> reach;
    std::vector<const Term_*> todo(roots);
    // Collects what the roots reach with an explicit stack; a term already in the set is not
    // expanded twice.
    while (!todo.empty()) {
      const Term_* t = todo.back();
      todo.pop_back();
      if (!reach.insert(t).second) continue;
      for (const Term_* c : *t) todo.push_back(c);
    }
    for (const Term_* r : roots) texts.push_back(r->to_str());
    // Starts at 2 because true and false survive in any case.
    std::uint64_t max_id = 2;
    for (const Term_* t : reach) max_id = std::max(max_id, t->get_id());
    tm.gc(roots, {}, {});
    EXPECT_EQ(tm.get_term_bank()->size(), reach.size() + 2);
    for (std::size_t i = 0; i < roots.size(); ++i) {
      EXPECT_EQ(roots[i]->to_str(), texts[i]);
    }
    // Only reached terms are touched here, as the others have been freed.
    for (const Term_* t : reach) {
      std::vector<const Term_*> args(t->begin(), t->end());
      if (!args.empty()) {
        // A lookup by symbol and arguments must still find the old node; a new one would differ in
        // address.
        EXPECT_EQ(tm.make_term(t->get_symbol(), args), t);
      }
    }
    EXPECT_EQ(constant(tm, "fresh", in)->get_id(), max_id + 1);
  }
}

// Walks are iterative: a chain far deeper than the call stack allows is
// substituted, copied and collected.
TEST(DeepTerms, WalksDoNotRecurse) {
  TermManager tm;
  const Term_* x = constant(tm, "x", tm.get_int_type());
  const Term_* y = constant(tm, "y", tm.get_int_type());
  const Term_* t = x;
  for (int i = 0; i < 200000; ++i) t = tm.make_floor(t);
  const Term_* s = tm.substitute(t, {x}, {y});
  // y already exists, so the walk makes just the 200000 floor nodes, and the outermost comes last.
  EXPECT_EQ(s->get_id(), t->get_id() + 200000);
  TermManager other;
  const Term_* c = other.copy_term(tm, s);
  EXPECT_EQ(c->get_symbol(), other.get_floor_symbol());
  tm.gc({s}, {}, {});
  // y and its 200000 floors, plus true and false.
  EXPECT_EQ(tm.get_term_bank()->size(), 200001u + 2);
}

// Term-keyed tables iterate by identifier, so two managers that make the
// same terms in the same order iterate them alike.
TEST(KeyHashing, TermTablesDoNotDependOnAddresses) {
  auto build = [](TermManager& tm, std::vector<std::string>& order) {
    const Term_* x = constant(tm, "x", tm.get_int_type());
    hsh::HashSet<const Term_*> set;
    const Term_* t = x;
    for (int i = 0; i < 200; ++i) {
      t = tm.make_plus(t, tm.make_number(i));
      set.insert(t);
      set.insert(tm.make_number(i));
    }
    for (const Term_* s : set) order.push_back(s->to_str());
  };
  TermManager a;
  std::vector<std::string> oa, ob;
  build(a, oa);
  // A thousand terms allocated in between make it likely that the nodes of b lie at differently
  // spaced addresses; a hash of the pointer would then change the order.
  TermManager padding;
  for (int i = 0; i < 1000; ++i) padding.make_number(i);
  TermManager b;
  build(b, ob);
  EXPECT_EQ(oa, ob);
}

}  // namespace
}  // namespace drvk
