/*
 * Tests two things that work together: TermBank, which gives equal terms one shared node and
 * numbers the nodes from 1, and TermVisitor, which walks such shared terms and marks what it has
 * met. Several tests expect exact identifiers, so the order in which they make their terms
 * matters. The visitor tests log the calls in a Recorder and compare the log with the expected
 * walk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/terms/signature.h"
#include "engine/terms/termbank.h"
#include "engine/terms/termvisitor.h"
#include "engine/terms/typeuniverse.h"

namespace drvk {
namespace {

class Fixture : public ::testing::Test {
 protected:
  Fixture() : sig(&u) {
    t = u.make_type("T");
    app = u.get_application_type();
  }
  const Symbol* fun(const char* name, int arity) {
    // A function type is listed as app, one t per argument, then the result, so arity 2 gives
    // {app, t, t, t}. The helpers below call this again for a known name and count on getting the
    // same symbol back.
    std::vector<const Type*> c{app};
    for (int i = 0; i < arity; ++i) c.push_back(t);
    c.push_back(t);
    return sig.add_symbol(name, arity == 0 ? t : u.make_type(c));
  }
  const Term_* leaf(const char* name) {
    return bank.make_term(fun(name, 0), nullptr);
  }
  const Term_* app_of(const char* name, std::vector<const Term_*> args) {
    return bank.make_term(fun(name, static_cast<int>(args.size())),
                          args.data());
  }

  // Declared first because sig is built from its address, and so it is also destroyed after sig
  // and bank.
  TypeUniverse u;
  Signature sig;
  TermBank bank;
  const Type* t;
  const Type* app;
};

using TermBankTest = Fixture;

TEST_F(TermBankTest, HashConsingAndIdentifiers) {
  const Term_* a = leaf("a");
  EXPECT_EQ(a->get_id(), 1u);
  EXPECT_EQ(leaf("a"), a);
  const Term_* b = leaf("b");
  EXPECT_EQ(b->get_id(), 2u);
  const Term_* fab = app_of("f", {a, b});
  const Term_* fba = app_of("f", {b, a});
  EXPECT_NE(fab, fba);
  EXPECT_EQ(app_of("f", {a, b}), fab);
  // Asking for f(a, b) again used up no identifier: a, b, fab and fba have 1 to 4.
  EXPECT_EQ(fba->get_id(), 4u);
  const Term_* g3 = app_of("g", {a, b, a});
  const Term_* h5 = app_of("h", {a, b, a, b, fab});
  EXPECT_EQ(app_of("g", {a, b, a}), g3);
  EXPECT_EQ(app_of("h", {a, b, a, b, fab}), h5);
  EXPECT_EQ(h5->get_child(4), fab);
  EXPECT_EQ(h5->to_str(), "(h a b a b (f a b))");
  EXPECT_EQ(fab->to_shallow_str(), "(f _ _)");
  EXPECT_EQ(bank.size(), 6u);
  std::size_t n = 0;
  for (const Term_* x : bank) {
    (void)x;
    ++n;
  }
  EXPECT_EQ(n, 6u);
}

// Past a growth (31 to 73 buckets at the 22nd term) every request still
// finds its node, and iteration runs in ascending bucket of Term_hash, with
// each term once. Applications over few leaves give the hash collisions.
TEST_F(TermBankTest, LookupAndOrderAfterGrowth) {
  std::vector<const Term_*> leaves;
  for (const char* n : {"a", "b", "c", "d", "e", "f0", "g0", "h0", "i", "j"})
    leaves.push_back(leaf(n));
  std::vector<const Term_*> apps;
  // The 30 argument pairs are all different: k = 3, 13 and 23 share the first leaf but take leaves
  // 1, 2 and 3 as the second. With the 10 leaves that makes 40 terms.
  for (std::size_t k = 0; k < 30; ++k)
    apps.push_back(
        app_of("f", {leaves[k % 10], leaves[(k * 7 + k / 10) % 10]}));
  for (std::size_t k = 0; k < 30; ++k)
    EXPECT_EQ(app_of("f", {leaves[k % 10], leaves[(k * 7 + k / 10) % 10]}),
              apps[k]);
  ASSERT_EQ(bank.size(), 40u);
  std::vector<bool> met(41, false);
  std::uint64_t last = 0;
  for (const Term_* x : bank) {
    ASSERT_LT(x->get_id(), met.size());
    EXPECT_FALSE(met[x->get_id()]);
    met[x->get_id()] = true;
    const std::uint64_t b = TermBank::Term_hash()(x) % 73;
    EXPECT_LE(last, b);
    last = b;
  }
}

TEST_F(TermBankTest, RemoveUnseen) {
  const Term_* a = leaf("a");
  leaf("b");
  leaf("c");
  leaf("d");
  const Term_* e = leaf("e");
  app_of("f", {a, e});
  std::vector<bool> seen(6, false);
  seen[1] = seen[5] = true;
  // Identifier 6, the f term, lies past the end of the vector and counts as unseen, so it goes
  // together with b, c and d.
  EXPECT_EQ(bank.remove_unseen(seen), 4u);
  EXPECT_EQ(leaf("z")->get_id(), 6u);
  // An empty vector marks nothing as seen: a, e and z go, and numbering starts again at 1.
  EXPECT_EQ(bank.remove_unseen({}), 3u);
  EXPECT_EQ(leaf("y")->get_id(), 1u);
  EXPECT_TRUE(TermBank().begin() == TermBank().end());
}

// Logs each call, + before the children and - after them, and steers the walk by its result: 0
// ends it, 1 skips the children, 2 goes on. The log entry comes first, so the term that stops or
// throws is in it too.
struct Recorder {
  std::vector<std::string> calls;
  const Term_* stop_at = nullptr;
  bool stop_pre = true;
  const Term_* skip = nullptr;
  const Term_* throw_at = nullptr;
  int visit(const Term_* t, bool pre) {
    calls.push_back(std::string(pre ? "+" : "-") + t->get_symbol()->get_name());
    if (t == throw_at && pre) throw std::runtime_error("stop");
    if (t == stop_at && pre == stop_pre) return 0;
    if (t == skip && pre) return 1;
    return 2;
  }
};

using TermVisitorTest = Fixture;

TEST_F(TermVisitorTest, OrderAndModes) {
  const Term_* a = leaf("a");
  const Term_* b = leaf("b");
  const Term_* fab = app_of("f", {a, b});
  const Term_* faa = app_of("f", {a, a});
  Recorder r;
  TermVisitor<Recorder> once(&r, true);
  once.visit(fab, true);
  // The last child is visited first, so b comes before a.
  EXPECT_EQ(r.calls,
            (std::vector<std::string>{"+f", "+b", "-b", "+a", "-a", "-f"}));
  r.calls.clear();
  once.visit(faa, true);
  // a is logged again because passing true cleared the marks of the walk before.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"+f", "+a", "-a", "-f"}));
  r.calls.clear();
  TermVisitor<Recorder> each(&r, false);
  each.visit(faa, true);
  EXPECT_EQ(r.calls,
            (std::vector<std::string>{"+f", "+a", "-a", "+a", "-a", "-f"}));
  r.calls.clear();
  each.visit(a, true);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"+a", "-a"}));
}

TEST_F(TermVisitorTest, SkipStopAndPersistentMarks) {
  const Term_* a = leaf("a");
  const Term_* b = leaf("b");
  const Term_* fab = app_of("f", {a, b});
  Recorder r;
  r.skip = fab;
  TermVisitor<Recorder> v(&r, true);
  v.visit(fab, true);
  // Skipping the children still gives the closing call.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"+f", "-f"}));

  Recorder s;
  s.stop_at = fab;
  TermVisitor<Recorder> w(&s, true);
  w.visit(fab, true);
  EXPECT_EQ(s.calls, (std::vector<std::string>{"+f"}));

  std::vector<bool> marks;
  Recorder k;
  TermVisitor<Recorder> keep(&k, true, &marks);
  // With false the marks stay, so the next walk finds fab done and makes no calls.
  keep.visit(fab, false);
  k.calls.clear();
  keep.visit(fab, false);
  EXPECT_TRUE(k.calls.empty());
  keep.visit(fab, true);
  for (bool bit : marks) EXPECT_FALSE(bit);
}

// A walk that ends early without clearing must not leave terms looking
// "entered": a later walk would then skip their children.
TEST_F(TermVisitorTest, EarlyEndDoesNotPoisonLaterWalks) {
  const Term_* a = leaf("a");
  const Term_* b = leaf("b");
  const Term_* fab = app_of("f", {a, b});
  const Term_* g = app_of("g", {fab});
  // Both runs end at b, when g and f have been entered but not finished.
  for (bool by_exception : {false, true}) {
    std::vector<bool> marks;
    Recorder r;
    if (by_exception) {
      r.throw_at = b;
    } else {
      r.stop_at = b;
    }
    TermVisitor<Recorder> v(&r, true, &marks);
    if (by_exception) {
      EXPECT_THROW(v.visit(g, false), std::runtime_error);
    } else {
      v.visit(g, false);
    }
    Recorder full;
    TermVisitor<Recorder> again(&full, true, &marks);
    again.visit(g, false);
    EXPECT_EQ(full.calls, (std::vector<std::string>{"+g", "+f", "+b", "-b",
                                                    "+a", "-a", "-f", "-g"}))
        << by_exception;
  }
}

}  // namespace
}  // namespace drvk
