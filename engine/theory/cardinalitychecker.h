#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "engine/terms/hashmap.h"
#include "engine/theory/theorysolver.h"
#include "engine/utils/exception.h"

namespace drvk {

class Term_;
class Type;
class TermManager;
class Logger;
namespace euf {
class Solver;
}

// The final check of the equality model against finite sorts: a sort with
// more classes than values is first repaired by merging classes with the
// values that other solvers give them, and otherwise refuted by lemmas
// (each class equals one of the sort's values, or two classes are equal).
class CardinalityChecker {
 public:
  class error : public Exception {
   public:
    explicit error(const std::string& msg) : Exception(msg, true) {}
  };

  explicit CardinalityChecker(euf::Solver* engine);
  CardinalityChecker(const CardinalityChecker&) = delete;
  CardinalityChecker& operator=(const CardinalityChecker&) = delete;
  ~CardinalityChecker();

  void add_theory_solver(TheorySolver* s) { sources.push_back(s); }
  void set_logger(Logger* l);
  Logger& log(int level);

  // True when a violation was found and lemmas were queued. Calls
  // `build_values`, when given, once before the first model value is read,
  // so a caller that needs no model builds one only for a repair.
  bool check(const std::function<void()>& build_values = {});
  // The first value a source gives `t`, or `t` itself.
  const Term_* get_value(const Term_* t);
  // The first n values of a bit-vector sort; nothing for other sorts.
  void create_numbers(const Type* sort, unsigned long n,
                      std::vector<const Term_*>& out);

  // The repair is merged while a model is built; `keep` leaves it for the
  // next build of the same model (the array solver's build within the final
  // check comes before the SAT engine's).
  void begin_build_model();
  void end_build_model(bool keep = false);
  // A repair kept by end_build_model is for the Boolean model it was made
  // on only.
  void forget_repair() {
    model_fixed = false;
    fix_eqs.clear();
  }

  // Backtrack points: a pop forgets the terms instantiated since the
  // matching push, whose lemmas the SAT engine drops with the point.
  void push_backtrack_point() { inst_marks.push_back(inst_trail.size()); }
  void pop_backtrack_point();

  bool has_lemmas() const { return !pending.empty(); }
  LemmaRecord get_lemma(std::vector<TheoryLit>& out);
  proof::Proof* get_lemma_proof(void* data);
  void retract_lemma(void* data) { (void)data; }
  const Term_* get_theory_interpolant(itp::TheoryAtomClassifier* c,
                                      proof::Proof* p);

  bool is_model_fixed() const { return model_fixed; }
  const std::vector<const Term_*>& get_fix_equalities() const {
    return fix_eqs;
  }

 private:
  struct Sort {
    const Type* type;
    std::size_t count;
  };
  // Finite sorts (without Bool) of the representatives, in first-seen
  // order, with their numbers of classes.
  std::vector<Sort> count_sorts(const std::vector<const Term_*>& reps) const;
  bool too_many(const Sort& s) const;
  bool do_check_fix_euf_model(const std::vector<const Term_*>& reps,
                              const std::vector<Sort>& occ);
  bool do_check_generate_lemmas(const std::vector<const Term_*>& reps,
                                const std::vector<Sort>& occ);
  void add_pigeonhole(const std::vector<const Term_*>& reps, const Type* t);

  euf::Solver* engine;
  TermManager* mgr;
  std::vector<TheorySolver*> sources;
  Logger* logger;
  bool owns_logger = true;
  hsh::HashSet<const Term_*> instantiated;
  std::vector<const Term_*> inst_trail;
  std::vector<std::size_t> inst_marks;
  std::uint64_t small_limit = 256;
  std::deque<std::vector<TheoryLit>> pending;
  bool model_fixed = false;
  std::vector<const Term_*> fix_eqs;
};

}  // namespace drvk
