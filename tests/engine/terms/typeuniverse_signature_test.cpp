/*
 * Checks the two tables beneath the term manager: the universe that owns types and the signature
 * that owns symbols. Simple types are new on every request, while compound types are shared by
 * their component list. A symbol refers to a type, and removing either takes it out of use but
 * leaves the object readable until a gc. Each gc takes the set of objects to keep, returns how
 * many it freed, and lets later identifiers continue after the largest survivor. Pointers left out
 * of that set must not be used afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/terms/signature.h"
#include "engine/terms/typeuniverse.h"
#include "tests/engine/terms/error_text.h"

namespace drvk {
namespace {

using test_support::message_of;

TEST(TypeUniverse, SimpleAndCompoundTypes) {
  TypeUniverse u;
  const Type* a = u.make_type("Int");
  const Type* b = u.make_type("Int");
  // Names don't identify simple types: two requests for Int give two types. A caller that wants
  // one Int has to keep the pointer.
  EXPECT_NE(a, b);
  EXPECT_EQ(b->get_id(), a->get_id() + 1);
  EXPECT_EQ(a->get_id(), 2u);
  const Type* c1 = u.make_type(std::vector<const Type*>{a, b});
  EXPECT_EQ(c1, u.make_type(std::vector<const Type*>{a, b}));
  // Component order is part of the identity, so the lists a, b and b, a give different types.
  EXPECT_NE(c1, u.make_type(std::vector<const Type*>{b, a}));
  const Type* empty = u.make_type(std::vector<const Type*>{});
  EXPECT_EQ(empty, u.make_type(std::vector<const Type*>{}));
  EXPECT_EQ(empty->to_str(), "<>");
  const Type* bv = u.make_type("BitVec");
  const Type* w32 = u.make_type("32");
  const Type* bv32 = u.make_type(std::vector<const Type*>{bv, w32});
  EXPECT_EQ(bv32->to_str(), "<BitVec, 32, >");
  // Components count from 0, so index 2 is the first one past the end of a pair.
  EXPECT_EQ(message_of([&] { bv32->get_component(2); }),
            "<BitVec, 32, > has not enough components");
  EXPECT_EQ(message_of([&] { a->get_component(0); }), "Int is a simple type");
  EXPECT_EQ(message_of([&] { bv32->get_name(); }), "Not a simple type!");
  const Type* unnamed = u.make_type("");
  EXPECT_EQ(unnamed->to_str(), "T(" + std::to_string(unnamed->get_id()) + ")");
}

// set_subtype takes the supertype first, while is_subtype takes the subtype first. The relation is
// reflexive and extends to compound types by comparing their components.
TEST(TypeUniverse, SubtypeRelation) {
  TypeUniverse u;
  const Type* real = u.make_type("Real");
  const Type* in = u.make_type("Int");
  const Type* x = u.make_type("X");
  const Type* app = u.get_application_type();
  u.set_subtype(real, in);
  EXPECT_TRUE(u.is_subtype(in, real));
  EXPECT_FALSE(u.is_subtype(real, in));
  EXPECT_TRUE(u.is_subtype(x, x));
  const Type* f_ii = u.make_type(std::vector<const Type*>{app, in, in});
  const Type* f_rr = u.make_type(std::vector<const Type*>{app, real, real});
  // Arguments are compared in the same direction as results: Int to Int lies below Real to Real
  // because Int lies below Real in both places.
  EXPECT_TRUE(u.is_subtype(f_ii, f_rr));
  EXPECT_FALSE(u.is_subtype(f_rr, f_ii));
  EXPECT_FALSE(u.is_subtype(x, f_rr));
  EXPECT_FALSE(u.is_subtype(f_rr, x));

  // A type may have one direct supertype, no cycle may arise, and the application type stays out
  // of the relation. The second row would close a cycle, since Int is already below Real.
  const struct {
    const Type* super;
    const Type* sub;
    const char* msg;
  } errors[] = {
      {x, in, "Int is already a subtype of another type"},
      {in, real, "Int is a subtype of Real"},
      {x, x, "X is a subtype of X"},
      {app, x,
       "the special application type can't occur in the subtype "
       "relation"},
      {x, app,
       "the special application type can't occur in the subtype "
       "relation"},
  };
  for (const auto& e : errors) {
    EXPECT_EQ(message_of([&] { u.set_subtype(e.super, e.sub); }), e.msg);
  }
  // A compound type may be declared below a simple one.
  u.set_subtype(x, f_rr);
  EXPECT_TRUE(u.is_subtype(f_rr, x));
}

TEST(TypeUniverse, GcKeepsLiveTypesAndRenumbers) {
  TypeUniverse u;
  const Type* a = u.make_type("A");
  const Type* b = u.make_type("B");
  const Type* ab = u.make_type(std::vector<const Type*>{a, b});
  u.make_type("C");
  u.set_subtype(a, b);
  (void)b;
  hsh::HashSet<const Type*> live;
  live.insert(a);
  // Of A, B, the pair and C, only A is in the live set, so three go. Being a declared subtype of A
  // doesn't keep B alive.
  EXPECT_EQ(u.gc(live), 3u);
  EXPECT_EQ(u.make_type("D")->get_id(), a->get_id() + 1);
  u.remove_type(a);
  EXPECT_EQ(a->get_name(), "A");  // still valid until the next gc
  // Frees A and D, as the set is empty. Numbering then restarts at 2, the identifier the first
  // simple type gets in a new universe.
  EXPECT_EQ(u.gc(hsh::HashSet<const Type*>()), 2u);
  EXPECT_EQ(u.make_type("E")->get_id(), 2u);
  (void)ab;
}

// Removing a symbol hides its name but keeps the object. Adding the name again with the same type
// brings that object back; another type gives a new symbol.
TEST(Signature, AddRemoveRevive) {
  TypeUniverse u;
  Signature sig(&u);
  const Type* in = u.make_type("Int");
  const Type* real = u.make_type("Real");
  Symbol* x = sig.add_symbol("x", in);
  EXPECT_EQ(x->get_id(), 1u);
  EXPECT_EQ(sig.add_symbol("x", in), x);
  EXPECT_EQ(sig.add_symbol("y", in)->get_id(), 2u);
  EXPECT_EQ(message_of([&] { sig.add_symbol("x", real); }),
            "A symbol with name `x' already exists, with type: Int");
  EXPECT_EQ(message_of([&] { sig.remove_symbol("nope"); }),
            "No symbol with name `nope' is present");

  sig.remove_symbol("x");
  EXPECT_EQ(sig.get_symbol("x"), nullptr);
  EXPECT_EQ(sig.add_symbol("x", in), x);  // revived, same identifier

  sig.remove_symbol("x");
  Symbol* x2 = sig.add_symbol("x", real);
  EXPECT_NE(x2, x);
  // The hidden x still holds identifier 1 and y holds 2, so the new x gets 3.
  EXPECT_EQ(x2->get_id(), 3u);
  EXPECT_STREQ(x->get_name(), "x");  // the old one stays readable
  sig.remove_symbol("x");
  // Both symbols once called x are hidden by now and are freed together; y is untouched.
  EXPECT_EQ(sig.gc_removed(), 2u);

  const Type* app = u.get_application_type();
  const Type* f = u.make_type(std::vector<const Type*>{app, in, in, real});
  // The application marker and the result type don't count: four components leave two arguments. A
  // compound type without the marker has arity 0.
  EXPECT_EQ(sig.compute_arity(f), 2u);
  EXPECT_EQ(sig.compute_arity(u.make_type(std::vector<const Type*>{in, in})),
            0u);
  EXPECT_NE(sig.add_symbol("", in), nullptr);
}

TEST(Signature, GcKeepsRemovedSymbolsThatAreStillUsed) {
  TypeUniverse u;
  Signature sig(&u);
  const Type* in = u.make_type("Int");
  Symbol* a = sig.add_symbol("a", in);
  Symbol* b = sig.add_symbol("b", in);
  sig.add_symbol("c", in);
  sig.remove_symbol("b");
  hsh::HashSet<const Symbol*> keep;
  keep.insert(a);
  keep.insert(b);
  // Only c is freed. b was removed by name, yet it survives because the keep set lists it.
  EXPECT_EQ(sig.gc(keep), 1u);
  EXPECT_STREQ(b->get_name(), "b");  // still allocated for its terms
  EXPECT_EQ(sig.get_symbol("b"), nullptr);
  // Identifiers continue after the largest survivor, removed ones included.
  EXPECT_EQ(sig.add_symbol("d", in)->get_id(), 3u);
  EXPECT_EQ(sig.add_symbol("b", in), b);
  hsh::HashSet<const Symbol*> none;
  // Frees a, b and d, after which numbering starts again at 1.
  EXPECT_EQ(sig.gc(none), 3u);
  EXPECT_EQ(sig.add_symbol("z", in)->get_id(), 1u);
}

}  // namespace
}  // namespace drvk
