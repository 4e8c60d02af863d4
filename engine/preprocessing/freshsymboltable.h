#pragma once

#include <string>

#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"

namespace drvk {

class TermManager;
class Type;

// Fresh symbols of one preprocessing component, by the name the component
// asks for. A name is reused only for the symbol the component made under
// it; when a user symbol already holds the name, a unique variant is taken,
// and the same one is returned for that name from then on.
class FreshSymbolTable {
 public:
  const Symbol* get(TermManager* mgr, const std::string& name,
                    const Type* type);
  // The constant of get().
  const Term_* get_constant(TermManager* mgr, const std::string& name,
                            const Type* type);
  // Whether `s` was made by this table.
  bool owns(const Symbol* s) const {
    return !made_.empty() && made_.find(s) != made_.end();
  }

 private:
  hsh::HashMap<std::string, const Symbol*> by_name_;
  hsh::HashSet<const Symbol*> made_;
};

}  // namespace drvk
