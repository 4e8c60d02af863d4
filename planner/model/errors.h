#pragma once

#include <exception>
#include <memory>
#include <sstream>
#include <string>

namespace vesko {

// Base of the planner's errors. The text is the class name, ": ", the
// constructor's message, then everything streamed in before the throw:
//
//   InternalError err;
//   err << "node kind " << k << " is unknown";
//   throw err;  // throw the named object, so the subclass survives
class VeskoError : public std::exception {
 public:
  VeskoError(const std::string& kind, const std::string& message);
  // The copy carries the source's whole current text.
  VeskoError(const VeskoError& other);
  VeskoError& operator=(const VeskoError&) = delete;
  ~VeskoError() override;

  // The whole text; the pointer stays valid until the next what() on this
  // error or its destruction.
  const char* what() const noexcept override;

  const std::string& kind() const { return kind_; }

 protected:
  std::ostringstream stream_;

 private:
  std::string kind_;
  mutable std::string text_;
};

// Gives each error class a streaming operator that returns the class itself,
// so that `throw Err("") << a << b` throws an `Err`.
template <class Derived>
class BasicVeskoError : public VeskoError {
 public:
  using VeskoError::VeskoError;

  template <class T>
  Derived& operator<<(const T& value) {
    stream_ << value;
    return static_cast<Derived&>(*this);
  }
};

#define VESKO_DECLARE_ERROR(Name)                  \
  class Name : public BasicVeskoError<Name> {      \
   public:                                         \
    explicit Name(const std::string& message = "") \
        : BasicVeskoError<Name>(#Name, message) {} \
  }

// Invalid input from the caller: wrong node kinds, undefined option names,
// bad arguments, missing files.
VESKO_DECLARE_ERROR(InvalidParameterError);
// States that correct use never reaches, expired model references and
// unsupported features.
VESKO_DECLARE_ERROR(InternalError);
// Ill-typed expressions.
VESKO_DECLARE_ERROR(TypeCheckingError);
// A name defined twice in one scope.
VESKO_DECLARE_ERROR(RedefinitionError);
// Fluent or constant applications that grounding cannot resolve.
VESKO_DECLARE_ERROR(GroundingFailedError);
// A constant application without a defined value.
VESKO_DECLARE_ERROR(UndefinedConstantError);
// Syntax errors of the problem and plan readers.
VESKO_DECLARE_ERROR(ParserError);
// A value outside its type's bounds met while evaluating in a state.
VESKO_DECLARE_ERROR(OutOfBoundsValue);
// An inconsistent temporal network.
VESKO_DECLARE_ERROR(TemporalNetworkIsUnsat);
// Failures of the LTL/SMV encoder.
VESKO_DECLARE_ERROR(LtlEncoderError);
// Names that the name resolver cannot bind.
VESKO_DECLARE_ERROR(UnresolvedSymbolError);
// Failures reported by the SMT engine to the planner's SMT layer.
VESKO_DECLARE_ERROR(SmtSolverError);

#undef VESKO_DECLARE_ERROR

// A C string as a std::string; a null pointer raises std::logic_error with
// "basic_string::_M_construct null not valid", the text callers promise for
// a null name, label or path.
std::string string_from_c(const char* text);

// The object behind `ref`; raises InternalError "Trying to lock an expired
// weak_ptr!" when it no longer exists.
template <class T>
std::shared_ptr<T> lock_weak(const std::weak_ptr<T>& ref) {
  std::shared_ptr<T> p = ref.lock();
  if (p == nullptr) throw InternalError("Trying to lock an expired weak_ptr!");
  return p;
}

}  // namespace vesko
