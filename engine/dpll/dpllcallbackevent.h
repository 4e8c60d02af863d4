#pragma once

#include <vector>

namespace drvk {
class ExternalDpllEngineHook;
}

namespace drvk::dpll {

// The call-backs an external SAT engine makes, synchronously from inside
// its solve call, into the hook. Literals are DIMACS integers; out vectors
// are appended to and 0-terminated.
class DpllCallbackEvents {
 public:
  explicit DpllCallbackEvents(ExternalDpllEngineHook* h) : hook(h) {}

  void inform_hook_of_new_level();
  void inform_hook_of_assignment(int lit);
  void inform_hook_of_backtrack(int level);
  // 0: conflict clause in `out`; 1: clauses or assignments were sent;
  // 2: nothing to add.
  int no_conflict_ater_bcp(std::vector<int>& out);
  // 0: conflict clause in `out`; 1: continue searching; 2: model accepted.
  int model_found(std::vector<int>& out);
  // The reason clause of a literal the hook handed down; always 1.
  int ask_hook_for_theory_reason(int lit, std::vector<int>& out);

  ExternalDpllEngineHook* hook;
};

}  // namespace drvk::dpll
