#include "engine/theory/la/variablebounds.h"

#include <sstream>

namespace drvk::la {

std::string VariableBounds::to_str() const {
  std::ostringstream os;
  os << "{ ";
  for (size_t i = elems.size(); i-- > 0;) {
    const BoundElement& e = elems[i];
    os << "<" << e.constraint_index << "," << (e.is_upper ? 1 : 0) << ","
       << e.lower.to_str() << "," << e.upper.to_str() << ">"
       << (i > 0 ? " ; " : " } ");
  }
  return os.str();
}

}  // namespace drvk::la
