// The model expression factory. Operator nodes use one shared payload per
// kind; leaves and references intern their payload by value (numbers, names)
// or by owner identity (model objects), so that with the node cache equal
// expressions are one node. The number tables hash the whole value rather
// than the truncating std::hash, so that many fractions in (-1, 1) do not
// share one bucket.
#include "planner/model/expression_factory.h"

#include <algorithm>
#include <atomic>

#include "planner/model/errors.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"

namespace vesko::model {

namespace {

// The cast is unchecked: `e` must carry an ExpressionPayload, so pass only expression nodes.
const ExpressionPayload& payload_of(Node* e) {
  return *static_cast<const ExpressionPayload*>(e->payload());
}

// Checks the kind before the downcast. The compiler cannot check that P is the payload class used
// for `kind`, so each caller must pair them correctly. The result refers into the payload itself,
// which is why accessors can hand out references that live as long as the factory.
template <class P>
const P& expect(Node* e, uint32_t kind, const char* message) {
  if (node_kind(e) != kind) throw InvalidParameterError(message);
  return static_cast<const P&>(payload_of(e));
}

// Returns one payload address per distinct key. P is built from `args` only on a miss. The map
// owns it through a unique_ptr, so the address survives rehashing and later insertions, and nodes
// can keep pointing to it.
template <class P, class Map, class Key, class... Args>
P* intern(Map& map, const Key& key, Args&&... args) {
  auto it = map.find(key);
  if (it == map.end())
    it = map.emplace(key, std::make_unique<P>(std::forward<Args>(args)...))
             .first;
  return it->second.get();
}

}  // namespace

// A lexicographic order spelled out by hand, because weak_ptr has no operator<. Owner identity
// does not change when the object expires, so keys already in the map keep their place.
bool ActionStatusIsLess::operator()(const Key& a, const Key& b) const {
  std::owner_less<std::weak_ptr<InstanceImpl>> instance_less;
  std::owner_less<std::weak_ptr<ActionImpl>> action_less;
  if (instance_less(std::get<0>(a), std::get<0>(b))) return true;
  // Testing both directions tells "greater" from "same owner"; only the same owner lets the next
  // field decide. Two keys with no instance and the same action fall through to the status text.
  if (instance_less(std::get<0>(b), std::get<0>(a))) return false;
  if (action_less(std::get<1>(a), std::get<1>(b))) return true;
  if (action_less(std::get<1>(b), std::get<1>(a))) return false;
  return std::get<2>(a) < std::get<2>(b);
}

namespace {
// Incremented before use, so the first factory gets 1 and 0 stays free to mean that no factory has
// claimed a fluent's slot. Being atomic, it gives distinct numbers to factories built on different
// threads.
std::atomic<std::uint64_t> last_serial{0};
}  // namespace

ExpressionFactory::ExpressionFactory(Environment& env)
    : EnvObject(env), serial_(++last_serial) {}

ExpressionFactory::~ExpressionFactory() = default;

// The common path for nodes whose arity is known only at run time; empty `args` give a node
// without children.
Node* ExpressionFactory::make_vector_node(Payload* p,
                                          const std::vector<Node*>& args) {
  Node* n = nodes_.alloc(p, args.size());
  Node** slots = n->mutable_children();
  for (std::size_t i = 0; i < args.size(); ++i) slots[i] = args[i];
  // The slots must be filled by now, since the cache looks for an equal node by content. The
  // result may be an older equal node instead of `n`, so use only the returned pointer.
  return nodes_.cache_node(n);
}

// Both overloads use the same payload, so make_and(a, b) and make_and({a, b}) give one node.
// Nothing is simplified: a vector of one element still gives an And node of arity 1. The same
// holds for or, times and plus.
Node* ExpressionFactory::make_and(Node* a, Node* b) {
  return nodes_.make_node(&and_, a, b);
}
Node* ExpressionFactory::make_and(const std::vector<Node*>& args) {
  return make_vector_node(&and_, args);
}
Node* ExpressionFactory::make_or(Node* a, Node* b) {
  return nodes_.make_node(&or_, a, b);
}
Node* ExpressionFactory::make_or(const std::vector<Node*>& args) {
  return make_vector_node(&or_, args);
}
Node* ExpressionFactory::make_times(Node* a, Node* b) {
  return nodes_.make_node(&times_, a, b);
}
Node* ExpressionFactory::make_times(const std::vector<Node*>& args) {
  return make_vector_node(&times_, args);
}
Node* ExpressionFactory::make_plus(Node* a, Node* b) {
  return nodes_.make_node(&plus_, a, b);
}
Node* ExpressionFactory::make_plus(const std::vector<Node*>& args) {
  return make_vector_node(&plus_, args);
}
// Element order is part of the node's identity: {1, 2} and {2, 1} are two different nodes, and a
// repeated element stays repeated.
Node* ExpressionFactory::make_set_constant(const std::vector<Node*>& elements) {
  return make_vector_node(&set_constant_, elements);
}
Node* ExpressionFactory::make_not(Node* a) {
  return nodes_.make_node(&not_, a);
}
Node* ExpressionFactory::make_imply(Node* premise, Node* conclusion) {
  return nodes_.make_node(&imply_, premise, conclusion);
}
Node* ExpressionFactory::make_iff(Node* a, Node* b) {
  return nodes_.make_node(&iff_, a, b);
}
Node* ExpressionFactory::make_equals(Node* a, Node* b) {
  return nodes_.make_node(&equals_, a, b);
}
Node* ExpressionFactory::make_lt(Node* a, Node* b) {
  return nodes_.make_node(&lt_, a, b);
}
Node* ExpressionFactory::make_le(Node* a, Node* b) {
  return nodes_.make_node(&le_, a, b);
}
// Greater-than keeps its own kind and is not turned into a swapped less-than, so code that handles
// comparisons must cover both directions.
Node* ExpressionFactory::make_gt(Node* a, Node* b) {
  return nodes_.make_node(&gt_, a, b);
}
Node* ExpressionFactory::make_ge(Node* a, Node* b) {
  return nodes_.make_node(&ge_, a, b);
}
Node* ExpressionFactory::make_div(Node* a, Node* b) {
  return nodes_.make_node(&div_, a, b);
}
Node* ExpressionFactory::make_minus(Node* a, Node* b) {
  return nodes_.make_node(&minus_, a, b);
}
Node* ExpressionFactory::make_sqrt(Node* radicand, Node* precision) {
  return nodes_.make_node(&sqrt_, radicand, precision);
}
Node* ExpressionFactory::make_in(Node* element, Node* set) {
  return nodes_.make_node(&in_, element, set);
}
Node* ExpressionFactory::make_subset(Node* a, Node* b) {
  return nodes_.make_node(&subset_, a, b);
}
Node* ExpressionFactory::make_union(Node* a, Node* b) {
  return nodes_.make_node(&union_, a, b);
}
Node* ExpressionFactory::make_intersection(Node* a, Node* b) {
  return nodes_.make_node(&intersection_, a, b);
}
Node* ExpressionFactory::make_difference(Node* a, Node* b) {
  return nodes_.make_node(&difference_, a, b);
}
Node* ExpressionFactory::make_assign(Node* target, Node* value) {
  return nodes_.make_node(&assign_, target, value);
}
Node* ExpressionFactory::make_increase(Node* target, Node* amount) {
  return nodes_.make_node(&increase_, target, amount);
}
Node* ExpressionFactory::make_decrease(Node* target, Node* amount) {
  return nodes_.make_node(&decrease_, target, amount);
}

// The one maker here that checks its operands. A point interval passes as well, because
// is_closed_interval looks at the bounds and not at the arity; open and half-open intervals are
// refused.
Node* ExpressionFactory::make_in_assign(Node* lhs, Node* rhs) {
  if (!is_duration_anchor(lhs) || !is_closed_interval(rhs)) {
    // The empty message leaves just the class name in front, so the text reads "InternalError:
    // Found an :in assign having non-compatible operands: " and then the printed interval.
    InternalError err("");
    err << "Found an :in assign having "
        << "non-compatible operands: " << print_expression(rhs);
    throw err;
  }
  return nodes_.make_node(&in_assign_, lhs, rhs);
}

// The interval is child 0 and the expression child 1; assigned_duration relies on this order.
Node* ExpressionFactory::make_temporal_expression(Node* interval,
                                                  Node* expression) {
  return nodes_.make_node(&temporal_expression_, interval, expression);
}
Node* ExpressionFactory::make_scoping(Node* scope, Node* member) {
  return nodes_.make_node(&scoping_, scope, member);
}
// The four interval forms share the kind kInterval and differ only in the payload's two closed
// flags, which interval_is reads back.
Node* ExpressionFactory::make_open_interval(Node* lower, Node* upper) {
  return nodes_.make_node(&open_, lower, upper);
}
Node* ExpressionFactory::make_closed_interval(Node* lower, Node* upper) {
  return nodes_.make_node(&closed_, lower, upper);
}
Node* ExpressionFactory::make_left_open_interval(Node* lower, Node* upper) {
  return nodes_.make_node(&left_open_, lower, upper);
}
Node* ExpressionFactory::make_right_open_interval(Node* lower, Node* upper) {
  return nodes_.make_node(&right_open_, lower, upper);
}
// A point is the closed payload over a single child. make_closed_interval(t, t) has two children,
// so it is another node and is_point_interval is false for it.
Node* ExpressionFactory::make_point_interval(Node* t) {
  return nodes_.make_node(&closed_, t);
}
namespace {
// `node` is a reference to the factory's own field, so the first call fills it and later calls
// skip the node cache. Each field must always be passed with the same payload.
Node* made_once(NodeManager& nodes, Payload* p, Node*& node) {
  if (node == nullptr) node = nodes.make_node(p);
  return node;
}
}  // namespace

Node* ExpressionFactory::make_start_anchor() {
  return made_once(nodes_, &start_, start_node_);
}
Node* ExpressionFactory::make_end_anchor() {
  return made_once(nodes_, &end_, end_node_);
}
Node* ExpressionFactory::make_duration_anchor() {
  return made_once(nodes_, &duration_, duration_node_);
}
Node* ExpressionFactory::make_time_anchor() {
  return made_once(nodes_, &time_, time_node_);
}
Node* ExpressionFactory::make_boolean_constant(bool value) {
  return value ? made_once(nodes_, &true_, true_node_)
               : made_once(nodes_, &false_, false_node_);
}
// There is no negation kind and no folding: for the integer constant 5 this gives a Times node
// over 5 and -1, not the constant -5, and is_times is true for it.
Node* ExpressionFactory::make_unary_minus(Node* e) {
  return make_times(e, make_integer_constant(integer(-1)));
}

// The value is passed twice, once as the table key and once as the payload's content. Integers and
// rationals have separate tables, so integer 2 and rational 2/1 are different nodes.
Node* ExpressionFactory::make_integer_constant(const integer& value) {
  return nodes_.make_node(intern<IntegerPayload>(integers_, value, value));
}
Node* ExpressionFactory::make_rational_constant(const rational& value) {
  return nodes_.make_node(intern<RationalPayload>(rationals_, value, value));
}
// IdentifierPayload serves labels, unresolved symbols and contains nodes, so the kind is passed
// along. Each kind has its own table; with a shared one, a label and a symbol of the same name
// would get one payload and so one kind.
Node* ExpressionFactory::make_label_reference(const std::string& name) {
  return nodes_.make_node(intern<IdentifierPayload>(label_references_, name,
                                                    kLabelReference, name));
}
// The payload depends on the name alone and the arguments are children: f(a) and f(b) share a
// payload but are two nodes.
Node* ExpressionFactory::make_unresolved_symbol(
    const std::string& name, const std::vector<Node*>& args) {
  return make_vector_node(intern<IdentifierPayload>(unresolved_symbols_, name,
                                                    kUnresolvedSymbol, name),
                          args);
}
// The fluent has one slot for a payload and the number of the factory that filled it, which spares
// the usual lookup. Example: factory 1 refers to the fluent first and takes the slot. Factory 2
// then reads 1, neither its own number nor 0, and uses its own map each time. `fluent` must not be
// null.
Node* ExpressionFactory::make_fluent_reference(
    const std::shared_ptr<FluentImpl>& fluent, const std::vector<Node*>& args) {
  Payload* p = fluent->reference_payload();
  // Until this test passes, `p` may be unset or belong to another factory; both branches below
  // replace it. Numbers are compared instead of addresses because a new factory could be placed
  // where a destroyed one was, while numbers are not handed out again.
  if (fluent->reference_maker() != serial_) {
    const std::weak_ptr<FluentImpl> key(fluent);
    if (fluent->reference_maker() == 0) {
      // Appending to a deque does not move its elements, so the pointer kept by the fluent stays
      // valid as more payloads are added. A vector would break this when it grows.
      p = &fluent_payloads_.emplace_back(key);
      fluent->set_reference_payload(serial_, p);
    } else {
      p = intern<FluentPayload>(fluents_, key, key);
    }
  }
  return make_vector_node(p, args);
}
// The key is the constant's identity, not its name. The weak key does not keep the constant alive,
// but it does keep its control block, so a later object cannot be mistaken for an expired one.
Node* ExpressionFactory::make_constant_reference(
    const std::shared_ptr<ConstantImpl>& constant,
    const std::vector<Node*>& args) {
  const std::weak_ptr<ConstantImpl> key(constant);
  return make_vector_node(intern<ConstantPayload>(constants_, key, key), args);
}
Node* ExpressionFactory::make_parameter_reference(
    const std::shared_ptr<ParameterImpl>& parameter) {
  const std::weak_ptr<ParameterImpl> key(parameter);
  return nodes_.make_node(intern<ParameterPayload>(parameters_, key, key));
}
Node* ExpressionFactory::make_instance_reference(
    const std::shared_ptr<InstanceImpl>& instance) {
  const std::weak_ptr<InstanceImpl> key(instance);
  return nodes_.make_node(intern<InstancePayload>(instances_, key, key));
}
// A null instance becomes an empty weak_ptr, and all empty ones compare as equal, so without an
// instance there is one payload per action and status.
Node* ExpressionFactory::make_action_status_is(
    const std::shared_ptr<InstanceImpl>& instance,
    const std::shared_ptr<ActionImpl>& action, const std::string& status) {
  const ActionStatusIsLess::Key key(instance, action, status);
  return nodes_.make_node(intern<ActionStatusIsPayload>(
      action_statuses_, key, instance, action, status));
}
Node* ExpressionFactory::make_action_status_is(
    const std::shared_ptr<ActionImpl>& action, const std::string& status) {
  return make_action_status_is(nullptr, action, status);
}
// Whether a duration was given shows only in the arity, 1 or 2, so check it before reading child
// 1.
Node* ExpressionFactory::make_contains(Node* expression, Node* duration,
                                       const std::string& label) {
  Payload* p =
      intern<IdentifierPayload>(contains_labels_, label, kContains, label);
  if (duration == nullptr) return nodes_.make_node(p, expression);
  return nodes_.make_node(p, expression, duration);
}
// Parameters compare by pointer and in order, so a forall over (x, y) differs from one over (y,
// x). Unlike the weak keys of the other references, this key holds shared pointers and keeps the
// parameters alive as long as the factory.
Node* ExpressionFactory::make_forall(
    const std::vector<std::shared_ptr<ParameterImpl>>& params,
    const std::vector<Node*>& body) {
  return make_vector_node(intern<ForallPayload>(foralls_, params, params),
                          body);
}

// `e` must come from this factory, because its payload is reused without interning. The arity may
// change. New children of an in-assign must already meet the operand rule of make_in_assign, which
// is not checked on this path.
Node* ExpressionFactory::make_with_children(
    Node* e, const std::vector<Node*>& children) {
  // Nodes are unique, so the same children give `e` itself.
  if (children.size() == e->arity() &&
      std::equal(children.begin(), children.end(), e->begin()))
    return e;
  return make_vector_node(e->payload(), children);
}

bool ExpressionFactory::is_boolean_constant(Node* e) const {
  const uint32_t k = node_kind(e);
  return k == kTrue || k == kFalse;
}
// A set constant counts whatever its elements are; they are not inspected. Instances do not count
// here, is_value adds them.
bool ExpressionFactory::is_constant(Node* e) const {
  const uint32_t k = node_kind(e);
  return k == kTrue || k == kFalse || k == kRationalConstant ||
         k == kIntegerConstant || k == kSetConstant;
}

// A fluent without arguments is ground, as the loop finds nothing to refuse. With an integer or an
// instance as argument it is ground too; with a parameter or a nested fluent reference it is not.
bool ExpressionFactory::is_ground_reference(Node* e) const {
  if (!is_fluent_reference(e)) return false;
  for (Node* a : *e)
    if (!is_value(a)) return false;
  return true;
}

namespace {
bool interval_is(Node* e, bool left_closed, bool right_closed) {
  // The kind comes first, since the cast below is valid only for interval payloads.
  if (node_kind(e) != kInterval) return false;
  const auto& p = static_cast<const IntervalPayload&>(payload_of(e));
  return p.left_closed() == left_closed && p.right_closed() == right_closed;
}
}  // namespace

bool ExpressionFactory::is_open_interval(Node* e) const {
  return interval_is(e, false, false);
}
bool ExpressionFactory::is_closed_interval(Node* e) const {
  return interval_is(e, true, true);
}
// Named after the open side: (a, b] has left_closed false and right_closed true. For any interval,
// exactly one of the open, closed, left-open and right-open tests holds.
bool ExpressionFactory::is_left_open_interval(Node* e) const {
  return interval_is(e, false, true);
}
bool ExpressionFactory::is_right_open_interval(Node* e) const {
  return interval_is(e, true, false);
}
bool ExpressionFactory::is_point_interval(Node* e) const {
  return interval_is(e, true, true) && e->arity() == 1;
}
// Looks only at literal constants and evaluates nothing: a Minus node over 2 and 2 is not zero
// here.
bool ExpressionFactory::is_zero(Node* e) const {
  if (is_integer_constant(e))
    return static_cast<const IntegerPayload&>(payload_of(e)).value().sign() ==
           0;
  if (is_rational_constant(e))
    return static_cast<const RationalPayload&>(payload_of(e)).value().sign() ==
           0;
  return false;
}

bool ExpressionFactory::get_boolean_constant(Node* e) const {
  if (!is_boolean_constant(e))
    throw InvalidParameterError("A boolean constant was expected");
  // True and false are separate kinds, so the kind alone gives the value.
  return node_kind(e) == kTrue;
}
const integer& ExpressionFactory::get_integer_constant(Node* e) const {
  return expect<IntegerPayload>(e, kIntegerConstant,
                                "An integer constant was expected")
      .value();
}
// An integer constant is refused, not converted, so callers that accept both must test the kind
// first. The check is written out instead of using expect because the message includes the printed
// expression.
const rational& ExpressionFactory::get_rational_constant(Node* e) const {
  if (!is_rational_constant(e)) {
    InvalidParameterError err("A rational constant was expected, got ");
    err << print_expression(e);
    throw err;
  }
  return static_cast<const RationalPayload&>(payload_of(e)).value();
}
// Returns a copy, while the label and status accessors return references into the payload.
std::string ExpressionFactory::get_name_from_unresolved_symbol(Node* e) const {
  return expect<IdentifierPayload>(e, kUnresolvedSymbol,
                                   "An unresolved symbol was expected")
      .name();
}
const std::string& ExpressionFactory::get_name_from_label_reference(
    Node* e) const {
  return expect<IdentifierPayload>(e, kLabelReference,
                                   "A label reference node was expected")
      .name();
}
const std::string& ExpressionFactory::get_label_from_contains(Node* e) const {
  return expect<IdentifierPayload>(e, kContains, "A contains node was expected")
      .name();
}
const std::vector<std::shared_ptr<ParameterImpl>>&
ExpressionFactory::get_parameters_from_forall(Node* e) const {
  return expect<ForallPayload>(e, kForall, "A 'forall' node was expected")
      .parameters();
}
// A reference node does not own its model object, so the object may be gone by now and lock_weak
// then raises. The returned shared_ptr keeps it alive for as long as the caller holds it. The
// constant, parameter and instance accessors work the same way.
std::shared_ptr<FluentImpl> ExpressionFactory::get_fluent_from_reference(
    Node* e) const {
  return lock_weak(expect<FluentPayload>(e, kFluentReference,
                                         "A fluent reference was expected")
                       .object());
}
std::shared_ptr<ConstantImpl> ExpressionFactory::get_constant_from_reference(
    Node* e) const {
  return lock_weak(expect<ConstantPayload>(e, kConstantReference,
                                           "A constant reference was expected")
                       .object());
}
std::shared_ptr<ParameterImpl> ExpressionFactory::get_parameter_from_reference(
    Node* e) const {
  return lock_weak(
      expect<ParameterPayload>(e, kParameterReference,
                               "A parameter reference was expected")
          .object());
}
std::shared_ptr<InstanceImpl> ExpressionFactory::get_instance_from_reference(
    Node* e) const {
  return lock_weak(expect<InstancePayload>(e, kInstanceReference,
                                           "An instance reference was expected")
                       .object());
}

namespace {
const char* const kNotActionStatus = "An 'action status is' node was expected";
}

std::shared_ptr<InstanceImpl>
ExpressionFactory::get_instance_from_action_status_is(Node* e) const {
  const auto& p =
      expect<ActionStatusIsPayload>(e, kActionStatusIs, kNotActionStatus);
  // An absent instance is a normal case and an expired one is an error. Locking gives null for
  // both, so without this test lock_weak would report an absent instance as expired.
  if (!p.has_instance()) return nullptr;
  return lock_weak(p.instance());
}
// The action has no such optional case: an empty or expired one raises InternalError.
std::shared_ptr<ActionImpl> ExpressionFactory::get_action_from_action_status_is(
    Node* e) const {
  return lock_weak(
      expect<ActionStatusIsPayload>(e, kActionStatusIs, kNotActionStatus)
          .action());
}
const std::string& ExpressionFactory::get_status_from_action_status_is(
    Node* e) const {
  return expect<ActionStatusIsPayload>(e, kActionStatusIs, kNotActionStatus)
      .status();
}

}  // namespace vesko::model
