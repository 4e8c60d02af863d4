#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace vesko::model {
class TypeBase;
}

namespace vesko::ltl {

// A state variable of an LTL model: a name and the model type that says how
// it is declared (Boolean, integer or real). Made and owned by an
// LtlExpressionFactory.
class Variable {
 public:
  Variable(std::string name, std::shared_ptr<model::TypeBase> type);
  Variable(const Variable& other);
  Variable& operator=(const Variable&) = delete;
  virtual ~Variable();

  const std::string& name() const { return name_; }
  std::shared_ptr<model::TypeBase> type() const { return type_; }
  void change_type(std::shared_ptr<model::TypeBase> type);

 private:
  std::string name_;
  std::shared_ptr<model::TypeBase> type_;
};

// Writes the name.
std::ostream& operator<<(std::ostream& out, const Variable& v);

}  // namespace vesko::ltl
