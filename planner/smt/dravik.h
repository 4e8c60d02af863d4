#pragma once

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/api/dravik"
#include "engine/api/sorvane"
#include "planner/model/env_object.h"
#include "planner/model/errors.h"
#include "planner/model/node.h"
#include "planner/smt/factory.h"
#include "planner/smt/formula.h"
#include "planner/smt/solver.h"

namespace vesko::smt {

// Computes a value of type T for a formula and every node below it, bottom
// up and without recursion, one walk_<kind> per operator kind. Values are
// memoised by node for the walker's life; a node is converted once.
template <class T>
class FormulaWalker : public EnvObject {
 public:
  explicit FormulaWalker(Environment& env) : EnvObject(env) {}
  ~FormulaWalker() override = default;

  // Converts what is not yet memoised below `root`; the last child of a
  // node is converted first.
  virtual const T& operator()(Node* root) {
    std::vector<Node*> stack{root};
    const uint64_t pass = ++pass_;
    while (!stack.empty()) {
      Node* n = stack.back();
      if (is_memoized(n)) {
        stack.pop_back();
      } else if (n->arity() > 0 && mark_expanded(n, pass)) {
        for (Node* c : *n) stack.push_back(c);
      } else {
        evaluate_and_cache_formula(n);
        stack.pop_back();
      }
    }
    return memoized_value(root);
  }

  virtual T walk_and(Node* n) = 0;
  virtual T walk_or(Node* n) = 0;
  virtual T walk_not(Node* n) = 0;
  virtual T walk_imply(Node* n) = 0;
  virtual T walk_iff(Node* n) = 0;
  virtual T walk_equals(Node* n) = 0;
  virtual T walk_lt(Node* n) = 0;
  virtual T walk_le(Node* n) = 0;
  virtual T walk_gt(Node* n) = 0;
  virtual T walk_ge(Node* n) = 0;
  virtual T walk_times(Node* n) = 0;
  virtual T walk_plus(Node* n) = 0;
  virtual T walk_div(Node* n) = 0;
  virtual T walk_minus(Node* n) = 0;
  virtual T walk_ite(Node* n) = 0;
  virtual T walk_true(Node* n) = 0;
  virtual T walk_false(Node* n) = 0;
  virtual T walk_rational_constant(Node* n) = 0;
  virtual T walk_integer_constant(Node* n) = 0;
  virtual T walk_variable(Node* n) = 0;
  virtual T walk_function_application(Node* n) = 0;

  virtual const T& memoized_value(Node* n) const {
    if (!is_memoized(n))
      throw InternalError("Unexplored formula queried to 'memoized_value'");
    return memo_[n->id()].value;
  }

  virtual void evaluate_and_cache_formula(Node* n) {
    uint32_t kind = checked_formula_kind(n);
    T value;
    switch (kind) {
      case AND:
        value = walk_and(n);
        break;
      case OR:
        value = walk_or(n);
        break;
      case NOT:
        value = walk_not(n);
        break;
      case IMPLY:
        value = walk_imply(n);
        break;
      case EQUALS:
        value = walk_equals(n);
        break;
      case IFF:
        value = walk_iff(n);
        break;
      case LT:
        value = walk_lt(n);
        break;
      case LE:
        value = walk_le(n);
        break;
      case GT:
        value = walk_gt(n);
        break;
      case GE:
        value = walk_ge(n);
        break;
      case TIMES:
        value = walk_times(n);
        break;
      case PLUS:
        value = walk_plus(n);
        break;
      case DIV:
        value = walk_div(n);
        break;
      case MINUS:
        value = walk_minus(n);
        break;
      case ITE:
        value = walk_ite(n);
        break;
      case SMT_TRUE:
        value = walk_true(n);
        break;
      case SMT_FALSE:
        value = walk_false(n);
        break;
      case RATIONAL_CONSTANT:
        value = walk_rational_constant(n);
        break;
      case INTEGER_CONSTANT:
        value = walk_integer_constant(n);
        break;
      case VARIABLE:
        value = walk_variable(n);
        break;
      case FUNCTION_APPLICATION:
        value = walk_function_application(n);
        break;
      default: {
        InternalError err(
            "Unknown node type encountered in SMT formula  walking (bug in "
            "walker.template). The node type is: ");
        err << static_cast<FormulaOperatorKind>(kind);
        throw err;
      }
    }
    do_memoize_value(n, value);
  }

  virtual void do_memoize_value(Node* n, T value) {
    std::size_t i = n->id();
    if (i >= memo_.size()) memo_.resize(std::max(i + 1, 2 * memo_.size()));
    memo_[i] = {n, value};
  }
  virtual bool is_memoized(Node* n) const {
    std::size_t i = n->id();
    return i < memo_.size() && memo_[i].node == n;
  }

 protected:
  // Indexed by node id: the ids of one node cache are dense. The node is
  // kept beside its value, so a node of another cache with the same id is
  // told apart.
  struct Entry {
    Node* node = nullptr;
    T value{};
  };
  std::vector<Entry> memo_;

 private:
  // Whether `n` was not yet expanded in walk `pass`; marks it.
  bool mark_expanded(Node* n, uint64_t pass) {
    std::size_t i = n->id();
    if (i >= expanded_.size())
      expanded_.resize(std::max(i + 1, 2 * expanded_.size()));
    if (expanded_[i].node == n && expanded_[i].pass == pass) return false;
    expanded_[i] = {n, pass};
    return true;
  }
  struct Mark {
    Node* node = nullptr;
    uint64_t pass = 0;
  };
  std::vector<Mark> expanded_;
  uint64_t pass_ = 0;
};

// Turns formulas into terms of one engine environment, declaring one engine
// function per formula variable at its first use. Strict comparisons become
// negated non-strict ones, subtraction an addition of the product with -1;
// division is only by a rational constant. Engine refusals raise
// SmtSolverError with the engine's message.
class DrvkConverter : public FormulaWalker<drvk_term> {
 public:
  DrvkConverter(Environment& env, SmtFactory& factory, drvk_env engine);

  drvk_type get_drvk_type(SmtType* type);

  drvk_term walk_and(Node* n) override;
  drvk_term walk_or(Node* n) override;
  drvk_term walk_not(Node* n) override;
  drvk_term walk_imply(Node* n) override;
  drvk_term walk_iff(Node* n) override;
  drvk_term walk_equals(Node* n) override;
  drvk_term walk_lt(Node* n) override;
  drvk_term walk_le(Node* n) override;
  drvk_term walk_gt(Node* n) override;
  drvk_term walk_ge(Node* n) override;
  drvk_term walk_times(Node* n) override;
  drvk_term walk_plus(Node* n) override;
  drvk_term walk_div(Node* n) override;
  drvk_term walk_minus(Node* n) override;
  drvk_term walk_ite(Node* n) override;
  drvk_term walk_true(Node* n) override;
  drvk_term walk_false(Node* n) override;
  drvk_term walk_rational_constant(Node* n) override;
  drvk_term walk_integer_constant(Node* n) override;
  drvk_term walk_variable(Node* n) override;
  drvk_term walk_function_application(Node* n) override;

 private:
  drvk_term child(Node* n, uint64_t i) const {
    return memoized_value(n->child(i));
  }
  drvk_term checked(drvk_term t) const;
  // Whether `t` is of the engine's Boolean sort.
  bool is_formula(drvk_term t) const;
  drvk_term number(const std::string& text) const;
  drvk_decl declaration(Node* variable);
  template <class Make>
  drvk_term fold(Node* n, Make make);

  std::unordered_map<Node*, drvk_decl> decls_;
  SmtFactory& factory_;
  drvk_env env_;
};

// The planner's solver over the engine's C interface: one configuration,
// one environment (an optimising one for `optimal`) and one converter, for
// the life of the solver. An engine error, also one met during a check,
// raises SmtSolverError with the engine's message.
class DrvkSolver : public SmtOptimizer {
 public:
  using EngineOptions = std::vector<std::pair<std::string, std::string>>;
  // `options` are set after the solver's own, for measuring the engine
  // under other settings; a name or value the engine refuses raises.
  DrvkSolver(Environment& env, SmtFactory& factory, bool optimal,
             const EngineOptions& options = {});
  ~DrvkSolver() override;
  DrvkSolver(const DrvkSolver&) = delete;
  DrvkSolver& operator=(const DrvkSolver&) = delete;

  std::string version() override;
  void add_assertion(Node* formula) override;
  void push() override;
  void pop() override;
  Node* get_value(Node* term) override;
  SmtResult solve() override;
  SmtResult solve(const std::vector<Node*>& assumptions) override;

  void add_minimization_objective(Node* term) override;
  void add_maximization_objective(Node* term) override;
  void assert_soft(Node* formula, Node* weight, const std::string& id) override;

  // The constant formula of an engine value: true, false or a rational.
  Node* back_convert(drvk_term value);
  // The fresh Boolean variable that stands for `formula` in assumptions;
  // made once per formula, asserted equivalent to it when made.
  Node* implicant_variable(Node* formula);

  drvk_env engine() const { return env_; }

 private:
  void add_objective(Node* term, bool minimize);
  // Raises the engine's message when `status` is an error.
  void check_status(int status) const;
  // `answer` of a check started when the engine's last error read
  // `before`: an error raises it, otherwise the planner's code.
  SmtResult answer(drvk_result answer, const std::string& before) const;

  SmtFactory& factory_;
  std::unique_ptr<DrvkConverter> converter_;
  drvk_env env_{nullptr};
  drvk_config config_{nullptr};
  std::unordered_map<Node*, Node*> implicants_;
  // Every objective made, in creation order; released with the solver.
  std::vector<drvk_objective> objectives_;
};

}  // namespace vesko::smt
