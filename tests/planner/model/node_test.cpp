#include "planner/model/node.h"

#include <gtest/gtest.h>

#include <unordered_map>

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

}  // namespace
}  // namespace vesko
