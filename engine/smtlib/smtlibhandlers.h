#pragma once

#include <cstddef>

#include "engine/smtlib/smtlibtermparser.h"

namespace drvk {

// The floating-point operator names, in registration order, ending in null.
const char* const* fp_handler_names();
// A new handler for one of those names.
SmtLibTermParser::SymbolHandler* make_fp_handler(const char* name);

// "ERROR: <pos>-th index value of <op> must be a positive integer (...)".
[[noreturn]] void raise_positive_index(const char* op,
                                       const SmtLibTermParser::IndexList& idx,
                                       std::size_t pos);

}  // namespace drvk
