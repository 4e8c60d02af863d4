#pragma once

#include <cstdint>
#include <string>

#include "engine/terms/hashmap.h"
#include "engine/terms/term.h"
#include "engine/theory/bv/aig.h"

namespace drvk {

class TermManager;

// Simplifies the Boolean structure of a formula through an and-inverter
// graph: `and`, `or`, `not` and `iff` become AND nodes and complemented
// edges, every other term is an input, and the graph is read back through
// the term manager (and so its simplifier). Atoms keep their variable
// index for the simplifier's lifetime.
class TermAigSimplifier {
 public:
  using Aig = AigManager::Aig;

  // Uses `aig` (not owned), or a private manager when it is null.
  TermAigSimplifier(TermManager* mgr, AigManager* aig = nullptr);
  ~TermAigSimplifier();
  TermAigSimplifier(const TermAigSimplifier&) = delete;
  TermAigSimplifier& operator=(const TermAigSimplifier&) = delete;

  // The input edge of `t`, created on first request (indices from 1).
  Aig aig_var(const Term_* t);
  // The term recorded for an index handed out by aig_var.
  const Term_* aig_term(int index) const;

  Aig term2aig(const Term_* t);
  const Term_* aig2term(Aig e);
  const Term_* operator()(const Term_* t) { return aig2term(term2aig(t)); }

  std::string aig2str(Aig e) const;
  AigManager* get_aig_manager() const { return aig_; }

 private:
  TermManager* mgr_;
  hsh::HashMap<int, const Term_*> var_to_term_;
  hsh::HashMap<const Term_*, int> term_to_var_;
  AigManager* aig_;
  int next_var_ = 1;
  bool own_aig_;
};

}  // namespace drvk
