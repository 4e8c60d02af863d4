#pragma once

#include <string>

namespace drvk {

// The built-in (interpreted) operator kinds. One tag stands for an operator
// at every type, width or format; it keys the engine's per-operator tables.
struct SymbolTag {
  enum tag : int {
#define SYMBOL_TAG(name) name,
#include "engine/terms/symboltag.def"
#undef SYMBOL_TAG
  };

  // "SymbolTag::" and the enumerator's name; empty for a value outside the
  // enumeration.
  static std::string to_str(tag t);
};

}  // namespace drvk
