/*
 * Builds LTL terms as nodes of one cache and reads them back by kind. An operator takes its
 * payload from a table indexed by kind, while a constant or variable reference takes one interned
 * by value or pointer, and the node cache then merges equal terms. Nothing is simplified or
 * checked for sorts on the way, so a term keeps the shape it was asked for. The getters reverse
 * the leaf constructors and check the kind before they touch the payload.
 */
#include "planner/writers/ltl_expression_factory.h"

#include <utility>

#include "planner/model/errors.h"
#include "planner/model/types.h"
#include "planner/writers/variable.h"

namespace vesko::ltl {

// Leaves the slots of kinds 16 to 19 null, because those leaves carry a value and get their
// payloads from the intern tables. The private make() overloads must therefore not be called with
// these kinds.
LtlExpressionFactory::LtlExpressionFactory() {
  for (uint32_t k = 0; k < kLtlKindCount; ++k) {
    if (k >= kRationalConstant && k <= kVariableReference) continue;
    shared_[k] = std::make_unique<LtlExpressionPayload>(k);
  }
}

// Defined here because the header only forward-declares Variable, and destroying the owned
// variables needs the complete type.
LtlExpressionFactory::~LtlExpressionFactory() = default;

Node* LtlExpressionFactory::make(uint32_t kind, Node* a) {
  return nodes_.make_node(shared_[kind].get(), a);
}

Node* LtlExpressionFactory::make(uint32_t kind, Node* a, Node* b) {
  return nodes_.make_node(shared_[kind].get(), a, b);
}

Node* LtlExpressionFactory::make(uint32_t kind,
                                 const std::vector<Node*>& operands) {
  Node* fresh = nodes_.alloc(shared_[kind].get(), operands.size());
  Node** slots = fresh->mutable_children();
  // The children must be in place before cache_node(), which looks for an equal term by content.
  for (std::size_t i = 0; i < operands.size(); ++i) slots[i] = operands[i];
  // With an equal term already cached, the result is that earlier node, so callers must use the
  // returned pointer and not `fresh`.
  return nodes_.cache_node(fresh);
}

Node* LtlExpressionFactory::make_and(Node* a, Node* b) {
  return make(kAnd, a, b);
}
// An empty list gives a conjunction without children, which prints as TRUE but is not a boolean
// constant to is_boolean_constant(). A list of one stays a conjunction node around its operand.
Node* LtlExpressionFactory::make_and(const std::vector<Node*>& operands) {
  return make(kAnd, operands);
}
Node* LtlExpressionFactory::make_or(Node* a, Node* b) {
  return make(kOr, a, b);
}
Node* LtlExpressionFactory::make_or(const std::vector<Node*>& operands) {
  return make(kOr, operands);
}
Node* LtlExpressionFactory::make_times(Node* a, Node* b) {
  return make(kTimes, a, b);
}
Node* LtlExpressionFactory::make_times(const std::vector<Node*>& operands) {
  return make(kTimes, operands);
}
Node* LtlExpressionFactory::make_plus(Node* a, Node* b) {
  return make(kPlus, a, b);
}
Node* LtlExpressionFactory::make_plus(const std::vector<Node*>& operands) {
  return make(kPlus, operands);
}
Node* LtlExpressionFactory::make_not(Node* a) { return make(kNot, a); }
Node* LtlExpressionFactory::make_imply(Node* a, Node* b) {
  return make(kImply, a, b);
}
// Prints with the same " = " as make_equals(), but the kinds differ, so the two never yield the
// same node.
Node* LtlExpressionFactory::make_iff(Node* a, Node* b) {
  return make(kIff, a, b);
}
Node* LtlExpressionFactory::make_equals(Node* a, Node* b) {
  return make(kEquals, a, b);
}
Node* LtlExpressionFactory::make_lt(Node* a, Node* b) {
  return make(kLt, a, b);
}
Node* LtlExpressionFactory::make_le(Node* a, Node* b) {
  return make(kLe, a, b);
}
Node* LtlExpressionFactory::make_gt(Node* a, Node* b) {
  return make(kGt, a, b);
}
Node* LtlExpressionFactory::make_ge(Node* a, Node* b) {
  return make(kGe, a, b);
}
Node* LtlExpressionFactory::make_div(Node* a, Node* b) {
  return make(kDiv, a, b);
}
Node* LtlExpressionFactory::make_minus(Node* a, Node* b) {
  return make(kMinus, a, b);
}
// The result is a product, recognised by is_times() and not by is_minus(). Constants are not
// folded: negating the integer 3 gives the term 3 * -1, on which get_integer_constant() throws.
Node* LtlExpressionFactory::make_unary_minus(Node* a) {
  return make_times(a, make_integer_constant(integer(-1)));
}
Node* LtlExpressionFactory::make_next(Node* a) { return make(kNext, a); }
Node* LtlExpressionFactory::make_x(Node* a) { return make(kX, a); }
Node* LtlExpressionFactory::make_g(Node* a) { return make(kG, a); }
Node* LtlExpressionFactory::make_f(Node* a) { return make(kF, a); }
Node* LtlExpressionFactory::make_u(Node* a, Node* b) { return make(kU, a, b); }

// The kind alone holds the value, so no intern table is needed.
Node* LtlExpressionFactory::make_boolean_constant(bool value) {
  return nodes_.make_node(shared_[value ? kTrue : kFalse].get());
}

namespace {

// The payload interned under `key`, made by `make` when absent.
template <class Table, class Key, class Make>
Payload* intern(Table& table, const Key& key, Make make) {
  // `make` runs only for a new key. The table holds payloads through unique_ptr, so a rehash moves
  // the owners and the returned address stays valid for the nodes that keep it.
  auto it = table.find(key);
  if (it == table.end()) it = table.emplace(key, make()).first;
  return it->second.get();
}

}  // namespace

Node* LtlExpressionFactory::make_rational_constant(const rational& value) {
  return nodes_.make_node(intern(rationals_, value, [&] {
    return std::make_unique<RationalPayload>(value);
  }));
}

// Integers and rationals have separate tables and kinds, so the integer 2 and the rational 2 are
// different terms.
Node* LtlExpressionFactory::make_integer_constant(const integer& value) {
  return nodes_.make_node(intern(integers_, value, [&] {
    return std::make_unique<IntegerPayload>(value);
  }));
}

Node* LtlExpressionFactory::make_instance_constant(const std::string& name) {
  return nodes_.make_node(intern(instances_, name, [&] {
    return std::make_unique<InstancePayload>(name);
  }));
}

Variable* LtlExpressionFactory::make_variable(
    const std::string& name, std::shared_ptr<model::TypeBase> type) {
  // Each variable has its own allocation, so growth of the vector leaves earlier pointers valid.
  variables_.push_back(std::make_unique<Variable>(name, std::move(type)));
  return variables_.back().get();
}

// Keyed by the variable's address, not its name: two variables with one name get distinct
// references.
Node* LtlExpressionFactory::make_variable_reference(Variable* v) {
  return nodes_.make_node(intern(
      references_, v, [&] { return std::make_unique<VariablePayload>(v); }));
}

// Looks at the constant itself and evaluates nothing, so a product with a zero factor is not zero
// here. Testing the kind first keeps the getters from throwing.
bool LtlExpressionFactory::is_zero(Node* e) const {
  if (is_integer_constant(e)) return get_integer_constant(e) == integer(0);
  if (is_rational_constant(e)) return get_rational_constant(e) == rational(0);
  return false;
}

Variable* LtlExpressionFactory::get_variable_from_reference(Node* e) const {
  if (!is_variable_reference(e))
    throw InvalidParameterError("A variable reference was expected");
  // The cast is valid only after the kind check, since other kinds carry a different payload
  // class.
  return static_cast<const VariablePayload*>(e->payload())->variable();
}

bool LtlExpressionFactory::get_boolean_constant(Node* e) const {
  if (!is_boolean_constant(e))
    throw InvalidParameterError("A boolean constant was expected");
  return ltl_kind(e) == kTrue;
}

// The reference points into the interned payload and lives as long as the factory.
const rational& LtlExpressionFactory::get_rational_constant(Node* e) const {
  if (!is_rational_constant(e))
    throw InvalidParameterError("A rational constant was expected");
  return static_cast<const RationalPayload*>(e->payload())->value();
}

const integer& LtlExpressionFactory::get_integer_constant(Node* e) const {
  if (!is_integer_constant(e))
    throw InvalidParameterError("An integer constant was expected");
  return static_cast<const IntegerPayload*>(e->payload())->value();
}

const std::string& LtlExpressionFactory::get_instance_constant(Node* e) const {
  if (!is_instance_constant(e))
    throw InvalidParameterError("An instance constant was expected");
  return static_cast<const InstancePayload*>(e->payload())->name();
}

}  // namespace vesko::ltl
