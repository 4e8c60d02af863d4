#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "planner/model/parameter.h"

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

  // Throws RedefinitionError when a parameter of that name exists.
  void add_parameter(std::shared_ptr<ParameterImpl> p);
  void set_shared() { shared_ = true; }

  // Same name, path, parameter objects and type object.
  bool operator==(const FluentImpl& other) const;

 private:
  std::weak_ptr<ModelFactory> factory_;
  std::string name_;
  std::weak_ptr<TypeBase> type_;
  std::vector<std::string> path_;
  bool shared_ = false;
  std::vector<std::shared_ptr<ParameterImpl>> parameters_;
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
