#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "planner/model/parameter.h"

namespace vesko {
class Payload;
}

namespace vesko::model {

class ModelFactory;
class TypeBase;

// A state variable, with or without parameters. Made and interned by the
// model factory: equal fluents are one object while it lives.
class FluentImpl : public ParametricObject {
 public:
  FluentImpl(ModelFactory& factory, const std::string& name,
             std::shared_ptr<TypeBase> type,
             const std::vector<std::string>& path);
  FluentImpl(const FluentImpl&) = delete;
  FluentImpl& operator=(const FluentImpl&) = delete;
  // Withdraws the fluent from the factory when it was registered there.
  virtual ~FluentImpl();

  const std::string& name() const { return name_; }
  // Names of the scopes in which the fluent is declared.
  const std::vector<std::string>& path() const { return path_; }
  std::size_t arity() const { return parameters_.size(); }
  bool has_parameters() const { return !parameters_.empty(); }
  const std::vector<std::shared_ptr<ParameterImpl>>& parameters() const {
    return parameters_;
  }
  // Throws InternalError when the type no longer exists.
  std::shared_ptr<TypeBase> type() const;
  // Whether the type is the Boolean one, which the factory keeps for its
  // life; read without taking the type.
  bool is_boolean() const { return boolean_; }

  // Throws RedefinitionError when a parameter of that name exists.
  void add_parameter(std::shared_ptr<ParameterImpl> p);
  void set_shared() { shared_ = true; }

  // Same name, path, parameter objects and type object.
  bool operator==(const FluentImpl& other) const;

  // The payload of this fluent's references, kept here by the expression
  // factory numbered `maker` (0: none yet), so that it needs no look-up.
  std::uint64_t reference_maker() const { return reference_maker_; }
  Payload* reference_payload() const { return reference_payload_; }
  void set_reference_payload(std::uint64_t maker, Payload* p) {
    reference_maker_ = maker;
    reference_payload_ = p;
  }

 private:
  std::weak_ptr<ModelFactory> factory_;
  std::string name_;
  std::weak_ptr<TypeBase> type_;
  bool boolean_;
  std::vector<std::string> path_;
  bool shared_ = false;
  std::vector<std::shared_ptr<ParameterImpl>> parameters_;
  std::uint64_t reference_maker_ = 0;
  Payload* reference_payload_ = nullptr;
};

// Interning keys of the factory: name, path and parameter names.
struct FluentHash {
  std::size_t operator()(const FluentImpl* f) const;
};
struct FluentEquality {
  bool operator()(const FluentImpl* a, const FluentImpl* b) const {
    return *a == *b;
  }
};

}  // namespace vesko::model
