#include "planner/search/search_state.h"

#include <gtest/gtest.h>

#include <random>

#include "planner/model/errors.h"
#include "planner/model/hash_combine.h"
#include "tests/planner/model/expression_fixture.h"

namespace vesko {
namespace {

class SearchStateTest : public model::ExpressionTest {
 protected:
  SearchStateTest() {
    x_ = var("x");
    y_ = var("y");
    interpretation_ = {{x_, 0}, {y_, 1}};
  }
  Node* x_;
  Node* y_;
  Interpretation interpretation_;
};

TEST_F(SearchStateTest, HashFoldsValueIdsInSlotOrderAndIgnoresCosts) {
  EXPECT_EQ(SearchState(0, 0).hash(), 0u);
  EXPECT_TRUE(SearchState(0, 0) == SearchState(0, 3));

  SearchState a(2, 1), b(2, 1);
  a.override_slot(0, i(1));
  a.override_slot(1, i(2));
  b.override_slot(0, i(1));
  b.override_slot(1, i(2));
  b.set_g(7);
  b.set_f(3.5, 0);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a.hash(), hash_combine(hash_combine(0, i(1)->id()), i(2)->id()));

  SearchState swapped(2, 1);
  swapped.override_slot(0, i(2));
  swapped.override_slot(1, i(1));
  EXPECT_FALSE(a == swapped);
  EXPECT_NE(a.hash(), swapped.hash());
  EXPECT_FALSE(a == SearchState(3, 1));
}

TEST_F(SearchStateTest, LookupsThroughTheInterpretationReportTheirFaults) {
  SearchState s(2, 0);
  Node* z = var("z");
  auto message = [](auto&& call) {
    try {
      call();
    } catch (const InternalError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { s.value(interpretation_, x_); }),
            "InternalError: Found an uninitialized fluent: x");
  EXPECT_EQ(message([&] { s.value(interpretation_, z); }),
            "InternalError: Found an unexpected fluent: z");
  EXPECT_EQ(message([&] { s.override_value(interpretation_, z, i(1)); }),
            "InternalError: Found an unexpected fluent: z");

  s.set_value(interpretation_, x_, i(1));
  EXPECT_EQ(message([&] { s.set_value(interpretation_, x_, i(2)); }),
            "InternalError: Found a double-initialization of fluent: x");
  EXPECT_EQ(s.value(interpretation_, x_), i(1));
  s.override_value(interpretation_, x_, i(2));
  EXPECT_EQ(s.value(interpretation_, x_), i(2));
  EXPECT_EQ(s.value(0), i(2));
}

TEST_F(SearchStateTest, AsExpressionListsEverySlotAndTheStepNumber) {
  SearchState empty(0, 0);
  Node* e = empty.as_expression({}, f_, 4);
  EXPECT_EQ(e, f_.make_and(std::vector<Node*>{f_.make_equals(i(4), i(4))}));

  SearchState s(2, 1);
  s.set_value(interpretation_, x_, i(1));
  s.set_value(interpretation_, y_, i(2));
  Node* a = s.as_expression(interpretation_, f_, 1);
  Node* b = s.as_expression(interpretation_, f_, 2);
  EXPECT_NE(a, b);
  ASSERT_EQ(a->arity(), 3u);
  std::set<Node*> conjuncts(a->begin(), a->end());
  EXPECT_TRUE(conjuncts.count(f_.make_equals(x_, i(1))));
  EXPECT_TRUE(conjuncts.count(f_.make_equals(y_, i(2))));
  EXPECT_EQ(a->child(2), f_.make_equals(i(1), i(1)));
}

// Copies share the chunks of slots until one writes: every read, the hash
// and equality must be those of the plain slot vector all the same.
TEST_F(SearchStateTest, CopiesShareChunksUntilTheyWrite) {
  const std::size_t n = 2 * SearchState::kChunk + 5;
  SearchState a(n, 1);
  std::vector<Node*> plain(n, nullptr);
  for (std::size_t k = 0; k < n; k += 3) {
    a.override_slot(k, i(static_cast<int>(k)));
    plain[k] = i(static_cast<int>(k));
  }
  auto hash_of = [](const std::vector<Node*>& values) {
    std::uint64_t h = 0;
    for (Node* v : values) h = hash_combine(h, v == nullptr ? 0 : v->id());
    return h;
  };
  ASSERT_EQ(a.chunks(), 3u);
  EXPECT_EQ(a.assignments(), plain);
  EXPECT_EQ(a.hash(), hash_of(plain));

  SearchState b(a);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_TRUE(b.chunk(c).same(a.chunk(c)));
  EXPECT_TRUE(a == b);
  const std::vector<Node*>& seen = a.assignments();
  b.override_slot(n - 2, i(-1));
  EXPECT_TRUE(b.chunk(0).same(a.chunk(0)));
  EXPECT_FALSE(b.chunk(2).same(a.chunk(2)));
  EXPECT_EQ(a.value(n - 2), nullptr);
  EXPECT_EQ(b.value(n - 2), i(-1));
  EXPECT_FALSE(a == b);
  std::vector<Node*> changed = plain;
  changed[n - 2] = i(-1);
  EXPECT_EQ(b.assignments(), changed);
  EXPECT_EQ(b.hash(), hash_of(changed));
  // Written back to the same value in another chunk: equal again.
  b.override_slot(n - 2, nullptr);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.hash(), b.hash());

  // The laid-out vector follows later writes.
  a.override_slot(1, i(100));
  EXPECT_EQ(seen[1], i(100));
  EXPECT_EQ(b.value(1), nullptr);

  SearchState idle(a);
  idle.drop_values();
  EXPECT_EQ(idle.size(), 0u);
  idle.restore_values(b);
  idle.override_slot(1, i(100));
  EXPECT_TRUE(idle == a);
  EXPECT_EQ(b.value(1), nullptr);
}

// A chunk hashes its values without looking for unset slots once it has
// none: the hash must follow every write that sets or clears a slot, in
// copies and in states given their values at once.
TEST_F(SearchStateTest, HashFollowsSlotsAsTheyAreSetAndCleared) {
  const std::size_t n = SearchState::kChunk + 7;
  auto hash_of = [](const std::vector<Node*>& values) {
    std::uint64_t h = 0;
    for (Node* v : values) h = hash_combine(h, v == nullptr ? 0 : v->id());
    return h;
  };
  SearchState a(n, 1);
  std::vector<Node*> plain(n, nullptr);
  auto write = [&](SearchState& s, std::size_t k, Node* v) {
    s.override_slot(k, v);
    plain[k] = v;
    EXPECT_EQ(s.hash(), hash_of(plain)) << k;
  };
  for (std::size_t k = 0; k < n; ++k)
    write(a, (k * 37) % n, i(static_cast<int>(k % 5)));
  write(a, 3, i(9));         // set over set
  write(a, n - 1, nullptr);  // cleared in the last chunk
  write(a, 0, nullptr);      // and in the first
  write(a, n - 1, i(2));
  SearchState b(a);
  write(b, 0, i(4));  // the copy's own first chunk, now all set
  EXPECT_EQ(b.hash(), hash_of(plain));
  SearchState c(0, 1);
  plain[5] = nullptr;
  c.assign_values(plain.data(), n);
  EXPECT_EQ(c.hash(), hash_of(plain));
  write(c, 5, b.value(5));
  EXPECT_TRUE(b == c);
}

// A state's hash seeds give the hash of each state that differs from it in
// a few slots, as that state's own hash: over chunks with and without unset
// slots, changes at block and chunk edges, none, and many.
TEST_F(SearchStateTest, HashPrefixGivesTheHashOfStatesChangedInAFewSlots) {
  const std::size_t n = 2 * SearchState::kChunk + 37;
  std::mt19937 random(7);
  auto value = [&]() -> Node* {
    const int v = static_cast<int>(random() % 6);
    return v == 0 ? nullptr : i(v);
  };
  for (int round = 0; round < 40; ++round) {
    SearchState base(n, 1);
    // Some rounds leave no slot unset.
    for (std::size_t k = 0; k < n; ++k)
      base.override_slot(k,
                         round % 2 == 0 ? i(static_cast<int>(k % 4)) : value());
    HashPrefix prefix;
    prefix.take(base);
    for (int trial = 0; trial < 20; ++trial) {
      SearchState t(base);
      std::vector<unsigned long> changed;
      std::vector<Node*> values;
      const std::size_t edges[] = {0,
                                   HashPrefix::kStep - 1,
                                   HashPrefix::kStep,
                                   SearchState::kChunk - 1,
                                   SearchState::kChunk,
                                   n - 1};
      const std::size_t writes = trial == 0   ? 0
                                 : trial == 1 ? 40
                                              : 1 + random() % 3;
      for (std::size_t w = 0; w < writes; ++w) {
        const std::size_t k =
            w == 0 && trial < 8 ? edges[trial % 6] : random() % n;
        changed.push_back(k);
        values.push_back(value());
        t.override_slot(k, values.back());
      }
      EXPECT_EQ(prefix.hash(t, changed), t.hash()) << round << " " << trial;
      // From the written values alone, the state taken left as it was.
      EXPECT_EQ(prefix.hash(changed, values), t.hash())
          << round << " " << trial;
    }
  }
}

// The first f slots live in the state, the others beside it: every slot
// keeps its own value through copies and assignments.
TEST_F(SearchStateTest, EveryFSlotKeepsItsValueThroughCopies) {
  SearchState a(1, 4);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(a.f(k), 0.0);
  for (std::size_t k = 0; k < 4; ++k) a.set_f(1.5 + static_cast<double>(k), k);
  SearchState b(a);
  b.override_f(-1.0, 3);
  SearchState c(2, 1);
  c = b;
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(b.f(k), 1.5 + static_cast<double>(k));
    EXPECT_EQ(c.f(k), b.f(k));
  }
  EXPECT_EQ(a.f(3), 4.5);
  EXPECT_EQ(c.f(3), -1.0);
  EXPECT_EQ(c.size(), 1u);
}

}  // namespace
}  // namespace vesko
