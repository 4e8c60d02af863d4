// Fresh symbols of a preprocessing component, by name.

#include "engine/preprocessing/freshsymboltable.h"

#include "engine/terms/termmanager.h"

namespace drvk {

// The name alone is the key. The type is used when the symbol is first made and is not compared on
// later calls, so one name has to go with one type.
const Symbol* FreshSymbolTable::get(TermManager* mgr, const std::string& name,
                                    const Type* type) {
  if (!by_name_.empty()) {
    auto it = by_name_.find(name);
    if (it != by_name_.end()) return it->second;
  }
  const Symbol* s = mgr->make_unique_symbol(name, type);
  by_name_[name] = s;
  // Recording the symbol here makes owns() recognise it.
  made_.insert(s);
  return s;
}

const Term_* FreshSymbolTable::get_constant(TermManager* mgr,
                                            const std::string& name,
                                            const Type* type) {
  return mgr->make_constant(get(mgr, name, type));
}

}  // namespace drvk
