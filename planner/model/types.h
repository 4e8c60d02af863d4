#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "planner/model/numbers.h"

namespace vesko {
class Environment;
}

namespace vesko::model {

class ModelFactory;

// A type of the planning model. Types are interned by the model factory, so
// two uses of one type share one object and types compare by identity.
class TypeBase {
 public:
  // The numbers are an interface: callers compare kind() against them.
  enum TypeCode : std::int32_t {
    BOOLEAN = 0,
    INTEGER = 1,
    RATIONAL = 2,
    STRING = 3,
    USER_DEFINED = 4,
    SET = 5,
    UNRESOLVED = 6,
    INTERVAL = 7,
    VOID = 8,
  };

  explicit TypeBase(TypeCode kind) : kind_(kind) {}
  TypeBase(const TypeBase&) = delete;
  TypeBase& operator=(const TypeBase&) = delete;

  // The text that names the type in printed problems and messages; computed
  // once, the reference stays valid for the life of the type.
  virtual const std::string& reference_name() const = 0;
  // Whether the type has finitely many values (a groundable domain).
  virtual bool is_finite_domain() const = 0;
  virtual ~TypeBase() = default;

  TypeCode kind() const { return kind_; }
  // Identity: true only when `other` is this very object.
  bool is_equal(const std::shared_ptr<TypeBase>& other) const {
    return other.get() == this;
  }

  bool is_boolean() const { return kind_ == BOOLEAN; }
  bool is_integer() const { return kind_ == INTEGER; }
  bool is_rational() const { return kind_ == RATIONAL; }
  bool is_string() const { return kind_ == STRING; }
  bool is_user_defined() const { return kind_ == USER_DEFINED; }
  bool is_set() const { return kind_ == SET; }
  bool is_unresolved() const { return kind_ == UNRESOLVED; }
  bool is_interval() const { return kind_ == INTERVAL; }
  bool is_void() const { return kind_ == VOID; }

 private:
  TypeCode kind_;
};

class BooleanTypeBase : public TypeBase {
 public:
  BooleanTypeBase() : TypeBase(BOOLEAN) {}
  const std::string& reference_name() const override;
  bool is_finite_domain() const override { return true; }
  ~BooleanTypeBase() override = default;

 private:
  mutable std::string name_;
};

// Completes the family; no part of the planner makes strings.
class StringTypeBase : public TypeBase {
 public:
  StringTypeBase() : TypeBase(STRING) {}
  const std::string& reference_name() const override;
  bool is_finite_domain() const override { return false; }
  ~StringTypeBase() override = default;

 private:
  mutable std::string name_;
};

// Integer type with optional bounds. An absent bound holds zero. The two
// bounds are never compared with each other.
class IntegerTypeBase : public TypeBase {
 public:
  IntegerTypeBase() : TypeBase(INTEGER) {}
  IntegerTypeBase(integer lower, integer upper);
  // `is_lower` true: `bound` is the lower bound, no upper bound; false: the
  // upper bound, no lower bound. A template, so that two plain numbers pick
  // the bounded constructor.
  template <class Side>
  requires std::same_as<Side, bool> IntegerTypeBase(integer bound,
                                                    Side is_lower)
      : IntegerTypeBase(HalfBounded{}, std::move(bound), is_lower) {}

  const std::string& reference_name() const override;
  // Finite exactly when both bounds are present.
  bool is_finite_domain() const override;
  ~IntegerTypeBase() override = default;

  bool has_lower_bound() const { return has_lower_bound_; }
  bool has_upper_bound() const { return has_upper_bound_; }
  // Throw InvalidParameterError when the bound is absent.
  const integer& lower_bound() const;
  const integer& upper_bound() const;

 private:
  struct HalfBounded {};
  IntegerTypeBase(HalfBounded, integer bound, bool is_lower);

  integer lower_;
  integer upper_;
  bool has_upper_bound_ = false;
  bool has_lower_bound_ = false;
  mutable std::string name_;
};

// Rational type ("float" in printed problems) with optional bounds.
class RationalTypeBase : public TypeBase {
 public:
  RationalTypeBase() : TypeBase(RATIONAL) {}
  RationalTypeBase(rational lower, rational upper);
  template <class Side>
  requires std::same_as<Side, bool> RationalTypeBase(rational bound,
                                                     Side is_lower)
      : RationalTypeBase(HalfBounded{}, std::move(bound), is_lower) {}

  const std::string& reference_name() const override;
  // Finite exactly when both bounds are present and equal (one value).
  bool is_finite_domain() const override;
  ~RationalTypeBase() override = default;

  bool has_lower_bound() const { return has_lower_bound_; }
  bool has_upper_bound() const { return has_upper_bound_; }
  const rational& lower_bound() const;
  const rational& upper_bound() const;

 private:
  struct HalfBounded {};
  RationalTypeBase(HalfBounded, rational bound, bool is_lower);

  rational lower_;
  rational upper_;
  bool has_upper_bound_ = false;
  bool has_lower_bound_ = false;
  mutable std::string name_;
};

// The type of sets over one element type. A set type over a user type is
// registered weakly in the model factory and withdraws itself when it dies.
class SetTypeBase : public TypeBase {
 public:
  SetTypeBase(Environment& env, std::shared_ptr<TypeBase> element);
  const std::string& reference_name() const override;
  bool is_finite_domain() const override;
  ~SetTypeBase() override;

  std::shared_ptr<TypeBase> type() const { return element_; }
  void set_shared() { shared_ = true; }

 private:
  std::shared_ptr<TypeBase> element_;
  std::weak_ptr<ModelFactory> factory_;
  bool shared_ = false;
  mutable std::string name_;
};

// Registry keys: one set type per element object.
struct SetTypeHash {
  std::size_t operator()(const SetTypeBase* s) const;
};
struct SetTypeEquality {
  bool operator()(const SetTypeBase* a, const SetTypeBase* b) const;
};

}  // namespace vesko::model
