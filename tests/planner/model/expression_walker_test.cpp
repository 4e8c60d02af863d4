/*
 * Tests the walker that evaluates an expression bottom-up and the memo that holds its results.
 * RecordingWalker sends the walk methods it overrides to one function, which logs the node and
 * adds up the sizes already memoized for its children. From the log and the sizes the tests read
 * the order of evaluation, what is reused, and what survives a failure. NodeMemo is also tested
 * directly, with a value type that can throw when moved and with enough entries to make it grow.
 */
#include "planner/model/expression_walker.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "planner/model/errors.h"
#include "tests/planner/model/expression_fixture.h"

namespace vesko::model {
namespace {

// Records the nodes it evaluates, in order; its value is the number of
// nodes in the tree below (shared nodes counted once per occurrence). It
// fails on a node listed in `fail_on`.
class RecordingWalker : public ExpressionWalker<int> {
 public:
  explicit RecordingWalker(Environment& env) : ExpressionWalker(env) {}

  // Mutable because the walk methods that append to it are const.
  mutable std::vector<Node*> visited;
  Node* fail_on = nullptr;

// Each use overrides one walk method and forwards it to record, so the node kind makes no
// difference to the result.
#define RECORD(name) \
  int name(Node* e) const override { return record(e); }
  RECORD(walk_and)
  RECORD(walk_or)
  RECORD(walk_not)
  RECORD(walk_imply)
  RECORD(walk_iff)
  RECORD(walk_equals)
  RECORD(walk_lt)
  RECORD(walk_le)
  RECORD(walk_gt)
  RECORD(walk_ge)
  RECORD(walk_times)
  RECORD(walk_plus)
  RECORD(walk_div)
  RECORD(walk_minus)
  RECORD(walk_sqrt)
  RECORD(walk_in)
  RECORD(walk_subset)
  RECORD(walk_union)
  RECORD(walk_intersection)
  RECORD(walk_difference)
  RECORD(walk_assign)
  RECORD(walk_increase)
  RECORD(walk_decrease)
  RECORD(walk_in_assign)
  RECORD(walk_interval)
  RECORD(walk_temporal_expression)
  RECORD(walk_start)
  RECORD(walk_end)
  RECORD(walk_duration)
  RECORD(walk_time)
  RECORD(walk_true)
  RECORD(walk_false)
  RECORD(walk_rational_constant)
  RECORD(walk_set_constant)
  RECORD(walk_integer_constant)
  RECORD(walk_dot)
  RECORD(walk_forall)
  RECORD(walk_unresolved_symbol)
  RECORD(walk_fluent_reference)
  RECORD(walk_constant_reference)
  RECORD(walk_parameter_reference)
  RECORD(walk_instance_reference)
  RECORD(walk_label_reference)
  RECORD(walk_contains)
  RECORD(walk_action_status_is)
#undef RECORD

 private:
  int record(Node* e) const {
    // Thrown before the node is logged, so a failing node appears neither in visited nor in the
    // memo.
    if (e == fail_on) throw InvalidParameterError("boom");
    visited.push_back(e);
    int size = 1;
    // Relies on the children being evaluated first; memoized_value throws for a node that has no
    // value yet. A child that occurs twice is added twice.
    for (Node* c : *e) size += memoized_value(c);
    return size;
  }
};

using WalkerTest = ExpressionTest;

TEST_F(WalkerTest, PostOrderLastChildFirstAndOncePerNode) {
  Node* x = var("x");
  Node* y = var("y");
  Node* a = f_.make_plus(x, i(1));
  Node* b = f_.make_times(y, i(2));
  Node* e = f_.make_lt(a, b);
  RecordingWalker w(env_);
  // Each operand, x + 1 and y * 2, counts 3 nodes, and the comparison adds one: 7.
  EXPECT_EQ(w(e), 7);
  const std::vector<Node*> order = {i(2), y, b, i(1), x, a, e};
  EXPECT_EQ(w.visited, order);

  RecordingWalker leaf(env_);
  EXPECT_EQ(leaf(x), 1);
  EXPECT_EQ(leaf.visited.size(), 1U);

  RecordingWalker twice(env_);
  // The size counts x twice, 1 + 1 + 1 = 3, but x is evaluated once, so only two nodes are logged.
  EXPECT_EQ(twice(f_.make_and(x, x)), 3);
  EXPECT_EQ(twice.visited.size(), 2U);
}

// A value that fails on its way into the memo leaves the memo as it was:
// its node has no value and the nodes before keep theirs.
struct Fragile {
  explicit Fragile(int v) : value(v) {}
  // The throw happens while a value is moved, not when it is first made, so it strikes as the memo
  // takes the value in.
  Fragile(Fragile&& other) : value(other.value) {
    if (armed) throw std::bad_alloc();
  }
  Fragile& operator=(Fragile&&) = default;
  int value;
  // Shared by all Fragile objects, so a test that sets it has to clear it before it stores
  // anything more.
  static inline bool armed = false;
};

TEST_F(WalkerTest, MemoThatFailsToTakeAValueIsUnchanged) {
  NodeMemo<Fragile> memo;
  std::vector<Node*> nodes;
  for (int i = 0; i < 40; ++i) nodes.push_back(var("q" + std::to_string(i)));
  // Fills 32 entries first, so that the failure on the next one has earlier values to disturb.
  for (int i = 0; i < 32; ++i) memo.emplace(nodes[i], Fragile(i));
  Fragile::armed = true;
  EXPECT_THROW(memo.emplace(nodes[32], Fragile(32)), std::bad_alloc);
  Fragile::armed = false;
  EXPECT_EQ(memo.find(nodes[32]), nullptr);
  EXPECT_EQ(memo.size(), 32u);
  // Starts again at the node that failed, which must now be accepted like a new one.
  for (int i = 32; i < 40; ++i) memo.emplace(nodes[i], Fragile(i));
  for (int i = 0; i < 40; ++i) ASSERT_EQ(memo.find(nodes[i])->value, i) << i;
}

// Values keep their addresses while the memo grows past its blocks, and a
// cleared memo, small or large, forgets every node and takes new values.
TEST_F(WalkerTest, MemoValuesStayInPlaceAndClearForgetsAll) {
  for (int n : {20, 2000}) {
    NodeMemo<std::string> memo;
    std::vector<Node*> nodes;
    std::vector<const std::string*> places;
    for (int i = 0; i < n; ++i) {
      nodes.push_back(var("m" + std::to_string(i)));
      memo.emplace(nodes.back(), std::to_string(i));
      places.push_back(memo.find(nodes.back()));
      // A second emplace for the same node is ignored: value, address and size stay as they were.
      memo.emplace(nodes.back(), "again");
    }
    ASSERT_EQ(memo.size(), static_cast<std::size_t>(n));
    // Addresses are compared only after all insertions, so an early value that moved during growth
    // would show up.
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(memo.find(nodes[i]), places[i]) << i;
      ASSERT_EQ(*places[i], std::to_string(i));
    }
    memo.clear();
    EXPECT_EQ(memo.size(), 0u);
    for (Node* x : nodes) ASSERT_EQ(memo.find(x), nullptr);
    // Refills in reverse order, so nodes no longer get the positions they had before the clear,
    // and a leftover link to an old value would give the wrong text.
    for (int i = n - 1; i >= 0; --i) memo.emplace(nodes[i], "b" + std::to_string(i));
    for (int i = 0; i < n; ++i) ASSERT_EQ(*memo.find(nodes[i]), "b" + std::to_string(i));
  }
}

TEST_F(WalkerTest, MemoIsReusedUntilCleared) {
  Node* x = var("x");
  Node* inner = f_.make_not(x);
  Node* outer = f_.make_and(inner, bvar("z"));
  RecordingWalker w(env_);
  w(inner);
  w.visited.clear();
  // x is 1, its negation 2 and z 1, so the and-node comes to 4, with the first two read from the
  // memo.
  EXPECT_EQ(w(outer), 4);
  EXPECT_EQ(w.visited.size(), 2U);  // z and the and-node only
  EXPECT_TRUE(w.is_memoized(x));
  w.visited.clear();
  w(outer);
  EXPECT_TRUE(w.visited.empty());
  w.clear_memoization();
  EXPECT_FALSE(w.is_memoized(x));
  w(outer);
  EXPECT_EQ(w.visited.size(), 4U);
  // The first stored value stays.
  w.do_memoize_value(x, 99);
  EXPECT_EQ(w.memoized_value(x), 1);
}

TEST_F(WalkerTest, Errors) {
  RecordingWalker w(env_);
  Node* never = f_.make_plus(var("x"), i(5));
  try {
    w.memoized_value(never);
    ADD_FAILURE();
  } catch (const InternalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "InternalError: Unexplored expression queried to "
              "'memoized_value': (x + 5)");
  }

  // A node of a kind code outside the table.
  NodeManager m;
  // Kind code 45 set directly in the payload gives a node that no walk method is listed for.
  ExpressionPayload bad(45);
  Node* odd = m.make_node(&bad);
  try {
    w(odd);
    ADD_FAILURE();
  } catch (const InternalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "InternalError: Unknown node type encountered in walking (bug "
              "in expression_walker.template)");
  }

  // A failure keeps what was finished before it.
  Node* a = var("a");
  Node* b = var("b");
  Node* e = f_.make_plus(a, b);
  RecordingWalker failing(env_);
  // The last child goes first, so b is finished by the time a throws, and the sum is never
  // reached.
  failing.fail_on = a;
  EXPECT_THROW(failing(e), InvalidParameterError);
  EXPECT_TRUE(failing.is_memoized(b));
  EXPECT_FALSE(failing.is_memoized(e));
  failing.fail_on = nullptr;
  failing.visited.clear();
  EXPECT_EQ(failing(e), 3);
  // The same walker picks up where it failed: b comes from the memo, and only a and the sum are
  // evaluated.
  EXPECT_EQ(failing.visited, (std::vector<Node*>{a, e}));
}

TEST_F(WalkerTest, DeepExpressionsDoNotRecurse) {
  Node* e = var("x");
  // At 200000 levels, a walker that called itself for each child could exhaust the stack.
  for (int k = 0; k < 200000; ++k) e = f_.make_not(e);
  RecordingWalker w(env_);
  EXPECT_EQ(w(e), 200001);
}

}  // namespace
}  // namespace vesko::model
