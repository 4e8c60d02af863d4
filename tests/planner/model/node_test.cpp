#include "planner/model/node.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

namespace vesko {
namespace {

class TestPayload : public Payload {};

TEST(NodeCache, EqualRequestsGiveOneNode) {
  NodeManager m;
  TestPayload p, other;
  Node* a = m.make_node(&p);
  EXPECT_EQ(a->id(), 0U);
  EXPECT_EQ(m.make_node(&p), a);
  Node* b = m.make_node(&other);
  EXPECT_EQ(b->id(), 1U);
  EXPECT_EQ(m.size(), 2U);

  Node* ab = m.make_node(&p, a, b);
  EXPECT_EQ(m.make_node(&p, a, b), ab);
  EXPECT_EQ(m.size(), 3U);
  EXPECT_NE(m.make_node(&p, b, a), ab);
  EXPECT_EQ(ab->arity(), 2U);
  EXPECT_EQ(ab->child(0), a);
  EXPECT_EQ(ab->child(1), b);

  // Zero, one and two children are three nodes.
  EXPECT_NE(m.make_node(&p, a), a);
  EXPECT_NE(m.make_node(&p, a), m.make_node(&p, a, a));
  // Equal data in another payload object is another node.
  EXPECT_NE(m.make_node(&other, a, b), ab);

  Node* abc = m.make_node(&p, a, b, ab);
  Node* abcd = m.make_node(&p, a, b, ab, abc);
  EXPECT_EQ(abcd->arity(), 4U);
  EXPECT_EQ(m.make_node(&p, a, b, ab, abc), abcd);
  EXPECT_LT(abc->id(), abcd->id());
}

TEST(NodeCache, AllocAndNullChildren) {
  NodeManager m;
  TestPayload p;
  Node* a = m.make_node(&p);
  Node* n = m.alloc(&p, 3);
  n->mutable_children()[0] = a;
  n->mutable_children()[1] = nullptr;
  n->mutable_children()[2] = a;
  Node* cached = m.cache_node(n);
  EXPECT_EQ(cached, n);
  const uint64_t next = m.size();
  Node* again = m.alloc(&p, 3);
  again->mutable_children()[0] = a;
  again->mutable_children()[1] = nullptr;
  again->mutable_children()[2] = a;
  EXPECT_EQ(m.cache_node(again), cached);
  EXPECT_EQ(m.size(), next);
  // A null slot is not the same as a real child with id 0.
  EXPECT_NE(m.make_node(&p, a, a, a), cached);
  EXPECT_EQ(a->id(), 0U);
}

TEST(NodeCache, PointerHashIsTheId) {
  NodeManager m;
  TestPayload p;
  Node* a = m.make_node(&p);
  Node* b = m.make_node(&p, a);
  std::hash<Node*> h;
  EXPECT_EQ(h(a), 0U);
  EXPECT_EQ(h(b), 1U);
  EXPECT_EQ(h(nullptr), 0U);
  std::unordered_map<Node*, int> map{{a, 1}, {b, 2}};
  EXPECT_EQ(map[b], 2);
}

// Blocks of every size, many of them, and requests answered by an existing
// node in between: each node keeps its own children.
TEST(NodeCache, ManyAndWideNodesKeepTheirChildren) {
  NodeManager m;
  TestPayload p;
  std::vector<Node*> leaves{m.make_node(&p)};
  std::vector<Node*> made;
  for (unsigned long arity : {1UL, 2UL, 7UL, 130UL, 600UL, 3000UL}) {
    for (int round = 0; round < 200; ++round) {
      Node* n = m.alloc(&p, arity);
      for (unsigned long i = 0; i < arity; ++i)
        n->mutable_children()[i] = i == 0 ? leaves.back() : leaves[0];
      Node* again = m.alloc(&p, arity);
      for (unsigned long i = 0; i < arity; ++i)
        again->mutable_children()[i] = n->child(i);
      n = m.cache_node(n);
      ASSERT_EQ(m.cache_node(again), n);
      leaves.push_back(n);
      made.push_back(n);
    }
  }
  EXPECT_EQ(m.size(), made.size() + 1);
  for (std::size_t k = 0; k < made.size(); ++k) {
    Node* n = made[k];
    EXPECT_EQ(n->id(), k + 1);
    EXPECT_EQ(n->child(0), leaves[k]);
    for (unsigned long i = 1; i < n->arity(); ++i)
      ASSERT_EQ(n->child(i), leaves[0]);
  }
}

// Past the sizes at which the table and the node blocks are mapped on their
// own: a chain of nodes, each over the one before, asked for again after
// every growth, finds the same nodes with their ids and children.
TEST(NodeCache, LargeCacheFindsEveryNode) {
  NodeManager m;
  TestPayload p, q;
  constexpr std::size_t kCount = 400000;
  std::vector<Node*> made{m.make_node(&p)};
  for (std::size_t k = 1; k < kCount; ++k)
    made.push_back(k % 3 == 0 ? m.make_node(&q, made[k - 1])
                              : m.make_node(&p, made[k - 1], made[k / 2]));
  ASSERT_EQ(m.size(), kCount);
  for (std::size_t k = 1; k < kCount; ++k) {
    Node* again = k % 3 == 0 ? m.make_node(&q, made[k - 1])
                             : m.make_node(&p, made[k - 1], made[k / 2]);
    ASSERT_EQ(again, made[k]);
    ASSERT_EQ(again->id(), k);
    ASSERT_EQ(again->child(0), made[k - 1]);
  }
  EXPECT_EQ(m.size(), kCount);
}

}  // namespace
}  // namespace vesko
