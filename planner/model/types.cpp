/*
 * Builds the printed names, bounds and finiteness answers of the boolean, string, integer,
 * rational and set types, plus the hashing and equality that key set types. Names are built on the
 * first request and cached in the object, with an empty cache meaning "not built yet". Set types
 * delegate to their element type for both name and finiteness, so nested sets recurse down to a
 * non-set type. A set type marked as shared also removes itself from the model factory on
 * destruction.
 */
#include "planner/model/types.h"

#include <sstream>

#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/model_factory.h"

namespace vesko::model {
namespace {

// "<base>", "<base> [L, infinity]", "<base> [-infinity, U]" or
// "<base> [L, U]".
template <class Number>
std::string bounded_name(const char* base, bool has_lower, const Number& lower,
                         bool has_upper, const Number& upper) {
  std::ostringstream out;
  out << base;
  // With no bound at all the brackets are dropped: "integer", not "integer [-infinity, infinity]".
  if (!has_lower && !has_upper) return out.str();
  out << " [";
  if (has_lower)
    out << lower;
  else
    out << "-infinity";
  out << ", ";
  if (has_upper)
    out << upper;
  else
    out << "infinity";
  out << "]";
  return out.str();
}

}  // namespace

const std::string& BooleanTypeBase::reference_name() const {
  if (name_.empty()) name_ = "boolean";
  return name_;
}

const std::string& StringTypeBase::reference_name() const {
  if (name_.empty()) name_ = "string";
  return name_;
}

IntegerTypeBase::IntegerTypeBase(integer lower, integer upper)
    : TypeBase(INTEGER),
      lower_(std::move(lower)),
      upper_(std::move(upper)),
      has_upper_bound_(true),
      has_lower_bound_(true) {}

// Only the chosen side receives `bound`; the flags, not the stored values, tell which side counts.
// A bound of 5 with `is_lower` true prints as "integer [5, infinity]".
IntegerTypeBase::IntegerTypeBase(HalfBounded, integer bound, bool is_lower)
    : TypeBase(INTEGER),
      has_upper_bound_(!is_lower),
      has_lower_bound_(is_lower) {
  (is_lower ? lower_ : upper_) = std::move(bound);
}

const std::string& IntegerTypeBase::reference_name() const {
  if (name_.empty())
    name_ = bounded_name("integer", has_lower_bound_, lower_, has_upper_bound_,
                         upper_);
  return name_;
}

bool IntegerTypeBase::is_finite_domain() const {
  return has_lower_bound_ && has_upper_bound_;
}

const integer& IntegerTypeBase::lower_bound() const {
  if (!has_lower_bound_) throw InvalidParameterError("No lower bound exists.");
  return lower_;
}

const integer& IntegerTypeBase::upper_bound() const {
  if (!has_upper_bound_) throw InvalidParameterError("No upper bound exists.");
  return upper_;
}

RationalTypeBase::RationalTypeBase(rational lower, rational upper)
    : TypeBase(RATIONAL),
      lower_(std::move(lower)),
      upper_(std::move(upper)),
      has_upper_bound_(true),
      has_lower_bound_(true) {}

RationalTypeBase::RationalTypeBase(HalfBounded, rational bound, bool is_lower)
    : TypeBase(RATIONAL),
      has_upper_bound_(!is_lower),
      has_lower_bound_(is_lower) {
  (is_lower ? lower_ : upper_) = std::move(bound);
}

const std::string& RationalTypeBase::reference_name() const {
  if (name_.empty())
    name_ = bounded_name("float", has_lower_bound_, lower_, has_upper_bound_,
                         upper_);
  return name_;
}

// Rationals are dense, so [0, 1] is infinite, while [1/2, 1/2] holds one value.
bool RationalTypeBase::is_finite_domain() const {
  return has_lower_bound_ && has_upper_bound_ && lower_ == upper_;
}

const rational& RationalTypeBase::lower_bound() const {
  if (!has_lower_bound_) throw InvalidParameterError("No lower bound exists.");
  return lower_;
}

const rational& RationalTypeBase::upper_bound() const {
  if (!has_upper_bound_) throw InvalidParameterError("No upper bound exists.");
  return upper_;
}

SetTypeBase::SetTypeBase(Environment& env, std::shared_ptr<TypeBase> element)
    : TypeBase(SET),
      element_(std::move(element)),
      factory_(env.model_factory()->get_shared_ptr()) {}

SetTypeBase::~SetTypeBase() {
  // Only types marked through set_shared() withdraw themselves.
  if (!shared_) return;
  // The weak pointer yields null once the factory is gone, and removal is then skipped. `element_`
  // is still alive in this body, so the registry functors can read it.
  if (auto factory = factory_.lock()) factory->remove_set_type(this);
}

const std::string& SetTypeBase::reference_name() const {
  if (name_.empty()) name_ = "set(" + element_->reference_name() + ")";
  return name_;
}

// A set over n values has 2^n subsets: four for boolean.
bool SetTypeBase::is_finite_domain() const {
  return element_->is_finite_domain();
}

// Hashes the element's address, which stays fixed because `element_` is never reassigned. Equality
// below compares the same pointer, so equal keys hash alike.
std::size_t SetTypeHash::operator()(const SetTypeBase* s) const {
  return reinterpret_cast<std::size_t>(s->type().get());
}

bool SetTypeEquality::operator()(const SetTypeBase* a,
                                 const SetTypeBase* b) const {
  return a->type() == b->type();
}

}  // namespace vesko::model
