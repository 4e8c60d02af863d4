#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "planner/model/env_object.h"
#include "planner/model/expression_payload.h"
#include "planner/model/node.h"
#include "planner/model/numbers.h"

namespace vesko::model {

// Orders (instance, action, status) keys of action-status-is payloads: by
// the owner identity of the instance (empty first), of the action, then by
// the status text.
struct ActionStatusIsLess {
  using Key = std::tuple<std::weak_ptr<InstanceImpl>, std::weak_ptr<ActionImpl>,
                         std::string>;
  bool operator()(const Key& a, const Key& b) const;
};

// The only maker and inspector of model expressions. Payloads are interned
// and nodes hash-consed, so structurally equal expressions are one node.
// Makers validate nothing: kinds, arities and types are the type checker's
// business. Every node and payload lives as long as the factory.
class ExpressionFactory : public EnvObject {
 public:
  explicit ExpressionFactory(Environment& env);
  ~ExpressionFactory() override;
  ExpressionFactory(const ExpressionFactory&) = delete;
  ExpressionFactory& operator=(const ExpressionFactory&) = delete;

  // Operators; n-ary vectors are kept as given (not flattened, sorted or
  // deduplicated), and may be empty.
  Node* make_and(Node* a, Node* b);
  Node* make_and(const std::vector<Node*>& args);
  Node* make_or(Node* a, Node* b);
  Node* make_or(const std::vector<Node*>& args);
  Node* make_times(Node* a, Node* b);
  Node* make_times(const std::vector<Node*>& args);
  Node* make_plus(Node* a, Node* b);
  Node* make_plus(const std::vector<Node*>& args);
  Node* make_set_constant(const std::vector<Node*>& elements);
  Node* make_not(Node* a);
  Node* make_imply(Node* premise, Node* conclusion);
  Node* make_iff(Node* a, Node* b);
  Node* make_equals(Node* a, Node* b);
  Node* make_lt(Node* a, Node* b);
  Node* make_le(Node* a, Node* b);
  Node* make_gt(Node* a, Node* b);
  Node* make_ge(Node* a, Node* b);
  Node* make_div(Node* a, Node* b);
  Node* make_minus(Node* a, Node* b);
  // `precision` is an integer constant: the decimal places the simplifier
  // rounds to.
  Node* make_sqrt(Node* radicand, Node* precision);
  Node* make_in(Node* element, Node* set);
  Node* make_subset(Node* a, Node* b);
  Node* make_union(Node* a, Node* b);
  Node* make_intersection(Node* a, Node* b);
  Node* make_difference(Node* a, Node* b);
  Node* make_assign(Node* target, Node* value);
  Node* make_increase(Node* target, Node* amount);
  Node* make_decrease(Node* target, Node* amount);
  // Requires the duration anchor and a closed or point interval; raises
  // InternalError otherwise.
  Node* make_in_assign(Node* lhs, Node* rhs);
  Node* make_temporal_expression(Node* interval, Node* expression);
  Node* make_scoping(Node* scope, Node* member);
  Node* make_open_interval(Node* lower, Node* upper);
  Node* make_closed_interval(Node* lower, Node* upper);
  Node* make_left_open_interval(Node* lower, Node* upper);
  Node* make_right_open_interval(Node* lower, Node* upper);
  Node* make_point_interval(Node* t);
  Node* make_start_anchor();
  Node* make_end_anchor();
  Node* make_duration_anchor();
  Node* make_time_anchor();
  Node* make_boolean_constant(bool value);
  // times(e, -1), the operand first.
  Node* make_unary_minus(Node* e);

  // Interned leaves and references.
  Node* make_integer_constant(const integer& value);
  // A rational with denominator 1 stays a rational constant.
  Node* make_rational_constant(const rational& value);
  Node* make_label_reference(const std::string& name);
  Node* make_unresolved_symbol(const std::string& name,
                               const std::vector<Node*>& args);
  Node* make_fluent_reference(const std::shared_ptr<FluentImpl>& fluent,
                              const std::vector<Node*>& args);
  Node* make_constant_reference(const std::shared_ptr<ConstantImpl>& constant,
                                const std::vector<Node*>& args);
  Node* make_parameter_reference(
      const std::shared_ptr<ParameterImpl>& parameter);
  Node* make_instance_reference(const std::shared_ptr<InstanceImpl>& instance);
  // `instance` may be empty.
  Node* make_action_status_is(const std::shared_ptr<InstanceImpl>& instance,
                              const std::shared_ptr<ActionImpl>& action,
                              const std::string& status);
  Node* make_action_status_is(const std::shared_ptr<ActionImpl>& action,
                              const std::string& status);
  // `duration` may be null; the empty label stands for no label.
  Node* make_contains(Node* expression, Node* duration,
                      const std::string& label);
  Node* make_forall(const std::vector<std::shared_ptr<ParameterImpl>>& params,
                    const std::vector<Node*>& body);
  // The node with the payload of `e` (its kind and leaf data: the name of an
  // unresolved symbol, the fluent of a reference) over `children`; the same
  // node as the kind's maker gives for that data, without looking it up.
  Node* make_with_children(Node* e, const std::vector<Node*>& children);
  // The same, for children known to differ from those of `e`.
  Node* make_with_other_children(Node* e, const std::vector<Node*>& children) {
    return make_vector_node(e->payload(), children);
  }

  // Kind tests; they never fail.
  bool is_and(Node* e) const { return node_kind(e) == kAnd; }
  bool is_or(Node* e) const { return node_kind(e) == kOr; }
  bool is_not(Node* e) const { return node_kind(e) == kNot; }
  bool is_imply(Node* e) const { return node_kind(e) == kImply; }
  bool is_iff(Node* e) const { return node_kind(e) == kIff; }
  bool is_equals(Node* e) const { return node_kind(e) == kEquals; }
  bool is_lt(Node* e) const { return node_kind(e) == kLt; }
  bool is_le(Node* e) const { return node_kind(e) == kLe; }
  bool is_gt(Node* e) const { return node_kind(e) == kGt; }
  bool is_ge(Node* e) const { return node_kind(e) == kGe; }
  bool is_times(Node* e) const { return node_kind(e) == kTimes; }
  bool is_plus(Node* e) const { return node_kind(e) == kPlus; }
  bool is_div(Node* e) const { return node_kind(e) == kDiv; }
  bool is_minus(Node* e) const { return node_kind(e) == kMinus; }
  bool is_sqrt(Node* e) const { return node_kind(e) == kSqrt; }
  bool is_in(Node* e) const { return node_kind(e) == kIn; }
  bool is_subset(Node* e) const { return node_kind(e) == kSubset; }
  bool is_union(Node* e) const { return node_kind(e) == kUnion; }
  bool is_intersection(Node* e) const { return node_kind(e) == kIntersection; }
  bool is_difference(Node* e) const { return node_kind(e) == kDifference; }
  bool is_assign(Node* e) const { return node_kind(e) == kAssign; }
  bool is_increase(Node* e) const { return node_kind(e) == kIncrease; }
  bool is_decrease(Node* e) const { return node_kind(e) == kDecrease; }
  bool is_in_assign(Node* e) const { return node_kind(e) == kInAssign; }
  bool is_temporal_expression(Node* e) const {
    return node_kind(e) == kTemporalExpression;
  }
  bool is_start_anchor(Node* e) const { return node_kind(e) == kStartAnchor; }
  bool is_end_anchor(Node* e) const { return node_kind(e) == kEndAnchor; }
  bool is_duration_anchor(Node* e) const {
    return node_kind(e) == kDurationAnchor;
  }
  // The value of a duration assignment `duration := v`, bare or timed; null
  // for any other expression.
  Node* assigned_duration(Node* e) const {
    Node* x = is_temporal_expression(e) ? e->child(1) : e;
    return is_assign(x) && is_duration_anchor(x->child(0)) ? x->child(1)
                                                           : nullptr;
  }
  bool is_time_anchor(Node* e) const { return node_kind(e) == kTimeAnchor; }
  bool is_rational_constant(Node* e) const {
    return node_kind(e) == kRationalConstant;
  }
  bool is_integer_constant(Node* e) const {
    return node_kind(e) == kIntegerConstant;
  }
  bool is_set_constant(Node* e) const { return node_kind(e) == kSetConstant; }
  bool is_scoping(Node* e) const { return node_kind(e) == kScoping; }
  bool is_forall(Node* e) const { return node_kind(e) == kForall; }
  bool is_unresolved_symbol(Node* e) const {
    return node_kind(e) == kUnresolvedSymbol;
  }
  bool is_fluent_reference(Node* e) const {
    return node_kind(e) == kFluentReference;
  }
  bool is_constant_reference(Node* e) const {
    return node_kind(e) == kConstantReference;
  }
  bool is_parameter_reference(Node* e) const {
    return node_kind(e) == kParameterReference;
  }
  bool is_instance_reference(Node* e) const {
    return node_kind(e) == kInstanceReference;
  }
  bool is_label_reference(Node* e) const {
    return node_kind(e) == kLabelReference;
  }
  bool is_contains(Node* e) const { return node_kind(e) == kContains; }
  bool is_action_status_is(Node* e) const {
    return node_kind(e) == kActionStatusIs;
  }
  bool is_boolean_constant(Node* e) const;
  // Booleans, rationals, integers and set constants.
  bool is_constant(Node* e) const;
  // A constant or an instance.
  bool is_value(Node* e) const {
    return is_constant(e) || is_instance_reference(e);
  }
  // A fluent reference whose arguments are all values.
  bool is_ground_reference(Node* e) const;
  bool is_open_interval(Node* e) const;
  // Also true for a point interval.
  bool is_closed_interval(Node* e) const;
  bool is_left_open_interval(Node* e) const;
  bool is_right_open_interval(Node* e) const;
  bool is_point_interval(Node* e) const;
  // An integer or rational constant equal to 0.
  bool is_zero(Node* e) const;

  // Accessors; a node of another kind raises InvalidParameterError, an
  // expired model object InternalError.
  bool get_boolean_constant(Node* e) const;
  const integer& get_integer_constant(Node* e) const;
  const rational& get_rational_constant(Node* e) const;
  std::string get_name_from_unresolved_symbol(Node* e) const;
  const std::string& get_name_from_label_reference(Node* e) const;
  const std::string& get_label_from_contains(Node* e) const;
  const std::vector<std::shared_ptr<ParameterImpl>>& get_parameters_from_forall(
      Node* e) const;
  std::shared_ptr<FluentImpl> get_fluent_from_reference(Node* e) const;
  std::shared_ptr<ConstantImpl> get_constant_from_reference(Node* e) const;
  std::shared_ptr<ParameterImpl> get_parameter_from_reference(Node* e) const;
  std::shared_ptr<InstanceImpl> get_instance_from_reference(Node* e) const;
  // Empty when the node has no instance.
  std::shared_ptr<InstanceImpl> get_instance_from_action_status_is(
      Node* e) const;
  std::shared_ptr<ActionImpl> get_action_from_action_status_is(Node* e) const;
  const std::string& get_status_from_action_status_is(Node* e) const;

  // Number of distinct nodes made so far.
  std::size_t node_count() const { return nodes_.size(); }

 private:
  template <class P>
  using NameMap = std::unordered_map<std::string, std::unique_ptr<P>>;

  Node* make_vector_node(Payload* p, const std::vector<Node*>& args);
  Node* make_interval(IntervalPayload& p, Node* lower, Node* upper);

  // This factory's number, unique in the process: the key of the payloads
  // that fluents keep.
  const std::uint64_t serial_;
  NodeManager nodes_;
  NameMap<IdentifierPayload> unresolved_symbols_;
  std::unordered_map<rational, std::unique_ptr<RationalPayload>,
                     RationalValueHash>
      rationals_;
  std::unordered_map<integer, std::unique_ptr<IntegerPayload>, IntegerValueHash>
      integers_;
  // A fluent keeps its payload, which lies here; the map holds those of
  // fluents whose slot another factory took.
  std::deque<FluentPayload> fluent_payloads_;
  std::map<std::weak_ptr<FluentImpl>, std::unique_ptr<FluentPayload>,
           std::owner_less<std::weak_ptr<FluentImpl>>>
      fluents_;
  std::map<std::weak_ptr<ConstantImpl>, std::unique_ptr<ConstantPayload>,
           std::owner_less<std::weak_ptr<ConstantImpl>>>
      constants_;
  std::map<std::weak_ptr<ParameterImpl>, std::unique_ptr<ParameterPayload>,
           std::owner_less<std::weak_ptr<ParameterImpl>>>
      parameters_;
  std::map<std::weak_ptr<InstanceImpl>, std::unique_ptr<InstancePayload>,
           std::owner_less<std::weak_ptr<InstanceImpl>>>
      instances_;
  std::map<std::vector<std::shared_ptr<ParameterImpl>>,
           std::unique_ptr<ForallPayload>>
      foralls_;
  NameMap<IdentifierPayload> contains_labels_;
  NameMap<IdentifierPayload> label_references_;
  std::map<ActionStatusIsLess::Key, std::unique_ptr<ActionStatusIsPayload>,
           ActionStatusIsLess>
      action_statuses_;

  // Shared payloads, destroyed before the interned ones.
  TemporalAnchorPayload start_{kStartAnchor};
  TemporalAnchorPayload end_{kEndAnchor};
  TemporalAnchorPayload duration_{kDurationAnchor};
  TemporalAnchorPayload time_{kTimeAnchor};
  ExpressionPayload and_{kAnd}, or_{kOr}, not_{kNot}, imply_{kImply},
      iff_{kIff}, equals_{kEquals}, lt_{kLt}, le_{kLe}, gt_{kGt}, ge_{kGe},
      times_{kTimes}, plus_{kPlus}, div_{kDiv}, minus_{kMinus}, sqrt_{kSqrt},
      in_{kIn}, subset_{kSubset}, union_{kUnion}, intersection_{kIntersection},
      difference_{kDifference}, assign_{kAssign}, increase_{kIncrease},
      decrease_{kDecrease}, in_assign_{kInAssign};
  IntervalPayload open_{false, false};
  IntervalPayload closed_{true, true};
  IntervalPayload left_open_{false, true};
  IntervalPayload right_open_{true, false};
  ExpressionPayload temporal_expression_{kTemporalExpression},
      scoping_{kScoping}, true_{kTrue}, false_{kFalse},
      set_constant_{kSetConstant};
  // The nodes of the anchors and the Boolean constants, once made: nodes
  // live as long as the factory, and these are asked for all the time.
  Node* start_node_ = nullptr;
  Node* end_node_ = nullptr;
  Node* duration_node_ = nullptr;
  Node* time_node_ = nullptr;
  Node* true_node_ = nullptr;
  Node* false_node_ = nullptr;
};

}  // namespace vesko::model
