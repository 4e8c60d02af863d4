#pragma once

#include <string>
#include <vector>

#include "engine/preprocessing/freshsymboltable.h"
#include "engine/preprocessing/rewritestack.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"
#include "engine/utils/exception.h"

namespace drvk {

class TermManager;

// Gives the Boolean arguments of uninterpreted functions and the Boolean
// indices and elements of arrays a two-valued sort, the bit-vectors of width
// 1: f(p, x) becomes f'(ite(p, #b1, #b0), x) for a fresh function f' over
// that sort, an array from Int to Bool one from Int to that sort, whose read
// r stands for the atom (= r #b1). Arguments with the same truth value are
// then one term, so congruence sees them, and #b1 and #b0 differ as true
// and false do. Each rewritten term of an unchanged sort is recorded on the
// rewrite stack, so the model gives the original its value.
class BoolArgEncoder {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  BoolArgEncoder(TermManager* mgr, RewriteStack* stack)
      : mgr_(mgr), stack_(stack) {}
  BoolArgEncoder(const BoolArgEncoder&) = delete;
  BoolArgEncoder& operator=(const BoolArgEncoder&) = delete;

  const Term_* operator()(const Term_* formula);
  // The visitor's call-back.
  int visit(const Term_* t, bool pre);

 private:
  const Term_* encode(const Term_* t);
  bool is_array(const Type* t) const;
  // `t` with Bool in its array components replaced by the two-valued sort.
  const Type* encoded_type(const Type* t);
  const Term_* bits(const Term_* b);

  TermManager* mgr_;
  RewriteStack* stack_;
  FreshSymbolTable symbols_;
  hsh::HashMap<const Term_*, const Term_*> images_;
  hsh::HashMap<const Type*, const Type*> types_;
  std::vector<const Term_*> args_;
  std::vector<const Type*> arg_types_;
  // The visitor's marks, clear between calls.
  std::vector<bool> marks_;
};

}  // namespace drvk
