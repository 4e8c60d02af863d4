#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "planner/model/node.h"
#include "planner/model/numbers.h"

namespace vesko::model {

class FluentImpl;
class ConstantImpl;
class ParameterImpl;
class InstanceImpl;
class ActionImpl;

// The fixed kind codes of model expression nodes. Walker dispatch, the
// printer and every is_* test key on them.
enum NodeKind : uint32_t {
  kAnd = 0,
  kOr = 1,
  kNot = 2,
  kImply = 3,
  kEquals = 4,
  kIff = 5,
  kLt = 6,
  kLe = 7,
  kGt = 8,
  kGe = 9,
  kTimes = 10,
  kPlus = 11,
  kDiv = 12,
  kMinus = 13,
  kSqrt = 14,
  kAssign = 15,
  kIncrease = 16,
  kDecrease = 17,
  kInAssign = 18,
  kInterval = 19,
  kTemporalExpression = 20,
  kStartAnchor = 21,
  kEndAnchor = 22,
  kDurationAnchor = 23,
  kTimeAnchor = 24,
  kScoping = 25,
  kTrue = 26,
  kFalse = 27,
  kRationalConstant = 28,
  kIntegerConstant = 29,
  kUnresolvedSymbol = 30,
  kFluentReference = 31,
  kConstantReference = 32,
  kParameterReference = 33,
  kInstanceReference = 34,
  kLabelReference = 35,
  kActionStatusIs = 36,
  kContains = 37,
  kIn = 38,
  kSubset = 39,
  kUnion = 40,
  kIntersection = 41,
  kDifference = 42,
  kSetConstant = 43,
  kForall = 44,
};

// Number of node kinds; codes at or above it are invalid.
constexpr uint32_t kNodeKindCount = 45;

// Whether a walker that looks for a kind looks below a node of `kind`: not
// below an unresolved symbol or an action status, whose operands are
// names.
constexpr bool kind_shows_children(uint32_t kind) {
  return kind != kUnresolvedSymbol && kind != kActionStatusIs;
}

// The bit of `kind` in Node::kinds.
constexpr uint64_t kind_bit(uint32_t kind) {
  return kind < 64 ? uint64_t{1} << kind : 0;
}

class ExpressionPayload : public Payload {
 public:
  explicit ExpressionPayload(uint32_t kind)
      : Payload(kind_bit(kind), kind_shows_children(kind)),
        kind_(kind) {}
  uint32_t kind() const { return kind_; }

 private:
  uint32_t kind_;
};

// The kind code of a model expression node.
inline uint32_t node_kind(const Node* n) {
  return static_cast<const ExpressionPayload*>(n->payload())->kind();
}

class IntervalPayload : public ExpressionPayload {
 public:
  IntervalPayload(bool left_closed, bool right_closed)
      : ExpressionPayload(kInterval),
        left_closed_(left_closed),
        right_closed_(right_closed) {}
  bool left_closed() const { return left_closed_; }
  bool right_closed() const { return right_closed_; }

 private:
  bool left_closed_;
  bool right_closed_;
};

class TemporalAnchorPayload : public ExpressionPayload {
 public:
  using ExpressionPayload::ExpressionPayload;
};

// Name of an unresolved symbol, a label reference or a contains label.
class IdentifierPayload : public ExpressionPayload {
 public:
  IdentifierPayload(uint32_t kind, const std::string& name)
      : ExpressionPayload(kind), name_(name) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class RationalPayload : public ExpressionPayload {
 public:
  explicit RationalPayload(const rational& value)
      : ExpressionPayload(kRationalConstant), value_(value) {}
  const rational& value() const { return value_; }

 private:
  rational value_;
};

class IntegerPayload : public ExpressionPayload {
 public:
  explicit IntegerPayload(const integer& value)
      : ExpressionPayload(kIntegerConstant), value_(value) {}
  const integer& value() const { return value_; }

 private:
  integer value_;
};

// A weak reference to a model object: nodes never keep objects alive.
template <class T, uint32_t Kind>
class ReferencePayload : public ExpressionPayload {
 public:
  explicit ReferencePayload(const std::weak_ptr<T>& object)
      : ExpressionPayload(Kind), object_(object) {}
  const std::weak_ptr<T>& object() const { return object_; }

 private:
  std::weak_ptr<T> object_;
};

using FluentPayload = ReferencePayload<FluentImpl, kFluentReference>;
using ConstantPayload = ReferencePayload<ConstantImpl, kConstantReference>;
using ParameterPayload = ReferencePayload<ParameterImpl, kParameterReference>;
using InstancePayload = ReferencePayload<InstanceImpl, kInstanceReference>;

// The bound parameters of a forall, owned by the payload.
class ForallPayload : public ExpressionPayload {
 public:
  explicit ForallPayload(
      const std::vector<std::shared_ptr<ParameterImpl>>& parameters)
      : ExpressionPayload(kForall), parameters_(parameters) {}
  const std::vector<std::shared_ptr<ParameterImpl>>& parameters() const {
    return parameters_;
  }

 private:
  std::vector<std::shared_ptr<ParameterImpl>> parameters_;
};

class ActionStatusIsPayload : public ExpressionPayload {
 public:
  ActionStatusIsPayload(const std::shared_ptr<InstanceImpl>& instance,
                        const std::shared_ptr<ActionImpl>& action,
                        const std::string& status)
      : ExpressionPayload(kActionStatusIs),
        instance_(instance),
        action_(action),
        status_(status),
        has_instance_(instance != nullptr) {}
  const std::weak_ptr<InstanceImpl>& instance() const { return instance_; }
  const std::weak_ptr<ActionImpl>& action() const { return action_; }
  const std::string& status() const { return status_; }
  bool has_instance() const { return has_instance_; }

 private:
  std::weak_ptr<InstanceImpl> instance_;
  std::weak_ptr<ActionImpl> action_;
  std::string status_;
  bool has_instance_;
};

}  // namespace vesko::model
