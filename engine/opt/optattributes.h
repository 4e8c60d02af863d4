#pragma once

#include <string>

namespace drvk {
class Term_;
}

namespace drvk::opt {

// The attributes of an optimisation command or a soft assertion as the
// SMT-LIB 2 reader collects them: a weight term (null when not given), an
// id (empty when not given) and whether the objective is signed.
class OptAttributes {
 public:
  OptAttributes() = default;

  void reset() { *this = OptAttributes(); }
  void set_weight(const Term_* w) { weight_ = w; }
  void set_id(const std::string& id) { id_ = id; }
  void set_signed(bool s) { signed_ = s; }
  const Term_* get_weight() const { return weight_; }
  std::string get_id() const { return id_; }
  bool get_signed() const { return signed_; }

 private:
  const Term_* weight_ = nullptr;
  std::string id_;
  bool signed_ = false;
};

}  // namespace drvk::opt
