#pragma once

// A small QF_UF front end for the theory tests, the harness and the
// benchmark: reads the SMT-LIB 2 commands of QF_UF scripts, clausifies the
// assertions with a Tseitin encoding of its own and solves them with the
// SAT engine and the theory manager.

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/config/configurationsetter.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/terms/hashmap.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/theorymanager.h"

namespace drvk::qfuf {

// One S-expression: an atom (symbol, number, keyword) or a list.
struct SExpr {
  std::string atom;
  std::vector<SExpr> list;
  bool is_list = false;
};

// Reads every S-expression of `in`; raises Exception on unbalanced input.
std::vector<SExpr> read_sexprs(std::istream& in);

// Solver over one term manager. Options are engine keys, set before the
// first declaration.
class Solver {
 public:
  Solver();
  ~Solver();
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  // Raises OptionParser errors for unknown keys or bad values.
  void set_option(const std::string& key, const std::string& value);
  // Builds the theory manager (before the first declaration); a plain
  // TheoryManager by default.
  using ManagerFactory = std::function<std::unique_ptr<TheoryManager>(
      Configuration::Theory*, TermManager*, DpllSolver*)>;
  void set_manager_factory(ManagerFactory f) { factory_ = std::move(f); }

  TermManager& terms() { return *mgr_; }
  Configuration& config() { return config_; }
  DpllSolver& dpll() { return *dpll_; }
  TheoryManager& theory() { return *tm_; }

  const Type* declare_sort(const std::string& name);
  const Term_* declare_fun(const std::string& name,
                           const std::vector<const Type*>& args,
                           const Type* result);
  // An application of a declared function. A Boolean argument that is not
  // an atom with arguments (nor true or false) is replaced by a fresh
  // predicate atom defined equivalent to it.
  const Term_* apply(const Symbol* f, const std::vector<const Term_*>& args);

  void assert_formula(const Term_* f);
  void push();
  void pop();
  bool check();

  // After a satisfiable check: the assertions of the open scopes hold in
  // the model read from the SAT and EUF models (atoms, classes, function
  // congruence, if-then-else terms and finite sorts). Fills `why` when not.
  bool check_model(std::string* why);
  // The assertions of the open scopes.
  std::vector<const Term_*> assertions() const;

  // Runs a script; writes "sat"/"unsat" per check-sat to `out` and returns
  // the last verdict (10 sat, 20 unsat, 0 none). With `verify`, every sat
  // answer is checked by check_model (an error is raised when it fails).
  int run_script(const std::vector<SExpr>& script, std::ostream& out,
                 bool verify);

 private:
  void build();
  dpll::Lit encode(const Term_* f);
  dpll::Lit atom_lit(const Term_* a);
  void define_ites(const Term_* atom);
  void add_clause(std::vector<dpll::Lit> c);
  const Term_* parse_term(
      const SExpr& e, std::vector<std::pair<std::string, const Term_*>>& scope);
  const Type* parse_sort(const SExpr& e);

  ConfigurationSetter setter_;
  Configuration config_;
  std::unique_ptr<TermManager> mgr_;
  std::unique_ptr<DpllSolver> dpll_;
  std::unique_ptr<TheoryManager> tm_;
  bool built_ = false;
  ManagerFactory factory_;
  hsh::HashMap<std::string, const Type*> sorts_;
  hsh::HashMap<std::string, const Symbol*> funs_;
  // Functions defined with parameters: their parameter names and body.
  hsh::HashMap<std::string, std::pair<std::vector<std::string>, const SExpr*>>
      macros_;
  hsh::HashMap<const Term_*, dpll::Lit> memo_;
  hsh::HashSet<const Term_*> ites_done_;
  // Boolean arguments replaced by predicate atoms over one fresh constant.
  hsh::HashMap<const Term_*, const Term_*> bool_args_;
  const Type* arg_sort_ = nullptr;
  const Term_* arg_const_ = nullptr;
  // Per scope: assertions, encoded terms and defined ites.
  struct Scope {
    std::vector<const Term_*> asserted;
    std::vector<const Term_*> encoded;
    std::vector<const Term_*> ites;
    std::vector<const Term_*> bool_args;
  };
  std::vector<Scope> scopes_;
  dpll::Lit true_lit_ = dpll::lit_Undef;
};

// Generated families, as SMT-LIB 2 scripts.
// eq_diamond n: x0 = y0 = x1 or x0 = z0 = x1 ..., and x0 != xn (unsat).
std::string eq_diamond(int n);
// f^n: a = f^n(a), a = f^m(a) with gcd(n, m) = 1 entails a = f(a); the
// script asserts that and a != f(a) (unsat), or drops one equation (sat).
std::string fn_chain(int n, int m, bool sat);
// A random QF_UF script with uninterpreted sorts, Boolean and predicate
// arguments and if-then-else terms.
std::string random_script(unsigned seed, int atoms, int clauses,
                          bool incremental);

}  // namespace drvk::qfuf
