#pragma once

#include <cstdint>
#include <vector>

#include "engine/dpll/lit.h"
#include "engine/opt/engine.h"
#include "engine/theory/theorylit.h"
#include "engine/utils/numbers.h"

namespace drvk {
class Term_;
class MaxSATDpllClauseSink;
namespace dpll {
class MaxSatInterface;
}
}  // namespace drvk

namespace drvk::opt {

// Optimises the cost term of one group of soft formulas with an external
// MaxSAT engine. The SMT engine checks the assignment of the soft literals
// that the MaxSAT engine found optimal; when the check fails, the theory
// lemmas stored since (or, when there are none, the failed part of the
// assignment) go to the MaxSAT engine as hard clauses, and it is asked
// again. The first assignment the SMT engine accepts is optimal.
//
// The MaxSAT engine cannot retract anything, so each check works on its
// own numbering of the variables (check k shifts every DIMACS variable by
// the variables that the checks before it used) and sends it the clauses
// in force, kept by the environment's MaxSAT clause sink. The earlier
// checks' clauses stay behind as separate problems whose least cost is
// known, and is taken off every answer.
class LemLiftEngine : public Engine {
 public:
  explicit LemLiftEngine(OptEnvironment* env);

  void reset() override;
  bool should_handle(iterator it) override;
  int check(iterator begin, iterator end) override;
  // Installs the MaxSAT clause sink while a MaxSAT engine is set.
  virtual void init();
  // Accepted only while the environment's assertion stack is empty; resets
  // and re-initialises the environment.
  void set_maxsat_interface(dpll::MaxSatInterface* m);
  dpll::MaxSatInterface* get_maxsat_interface() const { return maxsat; }

 protected:
  int do_lemma_lifting_search(iterator it);
  // The environment's check in this engine's way: 1, 0 or -1, with the
  // least cost of the soft literals in `cost`.
  int do_check_with_external_maxsat_solver(const Term_* t, QNumber& cost);
  int do_check_with_external_maxsat_solver_search(const Term_* t,
                                                  QNumber& cost);

 private:
  struct Soft {
    TheoryLit lit;  // the preferred value
    long weight;
    int var = -1;
  };

  MaxSATDpllClauseSink* sink() const;
  // Opens this check's numbering and sends it what is in force now.
  void start_round_set(const std::vector<Soft>& softs);
  // Closes it: its least cost is the last answer of the MaxSAT engine.
  void end_round_set();
  void send_hard(const std::vector<int>& clause, int flag);
  int dimacs(dpll::Lit l);
  // Sends the stored lemmas not sent yet and, when asked for, the learnt
  // clauses; answers whether anything was sent.
  bool lift_lemmas();
  long solve_maxsat();

  dpll::MaxSatInterface* maxsat = nullptr;
  // "dpll.store_tlemmas" as it was before an engine was set (-1: none set).
  int saved_store_tlemmas = -1;
  std::uint64_t lifted = 0;
  QNumber offset;
  int goal = 0;

  // Numbering: check k's DIMACS variable of SAT variable v is base + v + 1.
  bool open = false;
  bool dirty = false;
  long base = 0;
  long max_var = 0;
  // The least cost of the clauses of the closed checks, and the MaxSAT
  // engine's last answer.
  long retired = 0;
  long last = 0;
};

}  // namespace drvk::opt
