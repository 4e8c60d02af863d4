/*
 * Names operator tags by indexing a string table generated from symboltag.def.
 */
#include "engine/terms/symboltag.h"

#include <iterator>

namespace drvk {

namespace {

const char* const tag_names[] = {
#define SYMBOL_TAG(name) "SymbolTag::" #name,
#include "engine/terms/symboltag.def"
#undef SYMBOL_TAG
};

}  // namespace

std::string SymbolTag::to_str(tag t) {
  // A negative tag wraps to a huge value, so one bound check covers both ends.
  const unsigned v = static_cast<unsigned>(t);
  if (v >= std::size(tag_names)) return std::string();
  return tag_names[v];
}

}  // namespace drvk
