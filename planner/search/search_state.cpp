#include "planner/search/search_state.h"

#include <cstring>

#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_printer.h"
#include "planner/model/hash_combine.h"

namespace vesko {

namespace {

std::size_t slot_of(const Interpretation& interpretation, Node* fluent) {
  auto it = interpretation.find(fluent);
  if (it == interpretation.end())
    throw InternalError("Found an unexpected fluent: ")
        << print_expression(fluent);
  return it->second;
}

}  // namespace

std::uint64_t SearchState::hash() const {
  std::uint64_t seed = 0;
  for (Node* v : assignments_)
    seed = hash_combine(seed, v == nullptr ? 0 : v->id());
  return seed;
}

bool SearchState::operator==(const SearchState& other) const {
  std::size_t n = assignments_.size();
  return n == other.assignments_.size() &&
         (n == 0 || std::memcmp(assignments_.data(), other.assignments_.data(),
                                n * sizeof(Node*)) == 0);
}

Node* SearchState::value(const Interpretation& interpretation,
                         Node* fluent) const {
  Node* v = assignments_.at(slot_of(interpretation, fluent));
  if (v == nullptr)
    throw InternalError("Found an uninitialized fluent: ")
        << print_expression(fluent);
  return v;
}

void SearchState::set_value(const Interpretation& interpretation, Node* fluent,
                            Node* value) {
  Node*& slot = assignments_.at(slot_of(interpretation, fluent));
  if (slot != nullptr)
    throw InternalError("Found a double-initialization of fluent: ")
        << print_expression(fluent);
  slot = value;
}

void SearchState::override_value(const Interpretation& interpretation,
                                 Node* fluent, Node* value) {
  assignments_[slot_of(interpretation, fluent)] = value;
}

Node* SearchState::as_expression(const Interpretation& interpretation,
                                 model::ExpressionFactory& factory,
                                 int n) const {
  std::vector<Node*> conjuncts;
  conjuncts.reserve(interpretation.size() + 1);
  for (const auto& [fluent, slot] : interpretation)
    conjuncts.push_back(factory.make_equals(fluent, assignments_[slot]));
  Node* number = factory.make_integer_constant(integer(n));
  conjuncts.push_back(factory.make_equals(number, number));
  return factory.make_and(conjuncts);
}

}  // namespace vesko
