// The bridge from the planner's SMT layer to the engine's C interface.
//
// The engine keeps only the message of its latest failure and never clears
// it, so a check that answers -1 is told apart from a plain unknown by
// comparing that text before and after the call. Assumptions that are not
// variables stand in by a fresh Boolean variable, asserted equivalent to the
// formula once when it is made; an unconstrained stand-in would make every
// such assumption vacuous.

#include "planner/smt/dravik.h"

#include <cstdlib>

#include "planner/model/environment.h"
#include "planner/model/log.h"

namespace vesko::smt {

namespace {

// Raises the engine's latest message, so it must be called directly after the failing call, before
// another engine call can replace that text. It does not return, which is why callers go on to use
// their value without an else branch.
[[noreturn]] void engine_error(drvk_env env) {
  throw SmtSolverError(drvk_last_error_message(env));
}

// The power of ten below which an optimum over strict bounds may lie.
constexpr const char* kOptimumEpsilonPow = "3";

// Copies the text into a string, so that a reading taken before a check can still be compared
// after the engine has replaced its message. No message at all reads as the empty string, since a
// string cannot be built from a null pointer.
std::string last_error(drvk_env env) {
  const char* text = drvk_last_error_message(env);
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

// ---- Conversion ----

DrvkConverter::DrvkConverter(Environment& env, SmtFactory& factory,
                             drvk_env engine)
    : FormulaWalker<drvk_term>(env), factory_(factory), env_(engine) {}

// Passes a good term through and raises on an error term. Wrapping each construction stops a
// refusal at the node that caused it, while the engine's message still describes it, and keeps
// error terms out of the memo.
drvk_term DrvkConverter::checked(drvk_term t) const {
  if (DRVK_ERROR_TERM(t)) engine_error(env_);
  return t;
}

drvk_term DrvkConverter::number(const std::string& text) const {
  return checked(drvk_make_number(env_, text.c_str()));
}

// Maps a planner type to the engine's. For a function type, kind() gives the sort of the result
// and the argument types are converted by recursion: a function from a real and an integer to a
// Boolean has kind BOOLEAN and two entries in args.
drvk_type DrvkConverter::get_drvk_type(SmtType* type) {
  drvk_type sort;
  switch (type->kind()) {
    case SmtType::BOOLEAN:
      sort = drvk_get_bool_type(env_);
      break;
    case SmtType::REAL:
      sort = drvk_get_rational_type(env_);
      break;
    case SmtType::INTEGER:
      sort = drvk_get_integer_type(env_);
      break;
    default:
      throw SmtSolverError("Unknown type found in conversion to Dravik");
  }
  if (!type->is_function()) return sort;
  std::vector<drvk_type> args;
  for (SmtType* a : type->args()) args.push_back(get_drvk_type(a));
  drvk_type f = drvk_get_function_type(env_, args.data(), args.size(), sort);
  if (DRVK_ERROR_TYPE(f)) engine_error(env_);
  return f;
}

// Declares a variable or function symbol on first use and returns the same declaration from then
// on, keyed by node. The entry is stored only after the engine has accepted the declaration, so a
// failed one is not remembered.
drvk_decl DrvkConverter::declaration(Node* variable) {
  auto it = decls_.find(variable);
  if (it != decls_.end()) return it->second;
  const std::string& name = factory_.get_variable_name(variable);
  drvk_type type = get_drvk_type(factory_.get_variable_type(variable));
  drvk_decl d = drvk_declare_function(env_, name.c_str(), type);
  if (DRVK_ERROR_DECL(d)) engine_error(env_);
  decls_.emplace(variable, d);
  return d;
}

// Chains the engine's two-operand constructor over any number of children, from the left: a, b, c
// becomes make(make(a, b), c), and a single child is returned as it is. There must be at least one
// child, so callers handle arity 0 first. The children are already in the memo because the walker
// evaluates a node after what lies below it.
template <class Make>
drvk_term DrvkConverter::fold(Node* n, Make make) {
  drvk_term acc = child(n, 0);
  for (uint64_t i = 1; i < n->arity(); ++i)
    acc = checked(make(env_, acc, child(n, i)));
  return acc;
}

drvk_term DrvkConverter::walk_and(Node* n) {
  // An empty conjunction is true, the neutral element; fold cannot be entered without a first
  // child.
  if (n->arity() == 0) return checked(drvk_make_true(env_));
  return fold(n, drvk_make_and);
}

drvk_term DrvkConverter::walk_or(Node* n) {
  if (n->arity() == 0) return checked(drvk_make_false(env_));
  return fold(n, drvk_make_or);
}

drvk_term DrvkConverter::walk_not(Node* n) {
  return checked(drvk_make_not(env_, child(n, 0)));
}

// Builds "a implies b" as "not a or b", so a false premise makes the whole term true.
drvk_term DrvkConverter::walk_imply(Node* n) {
  drvk_term premise = checked(drvk_make_not(env_, child(n, 0)));
  return checked(drvk_make_or(env_, premise, child(n, 1)));
}

drvk_term DrvkConverter::walk_iff(Node* n) {
  return checked(drvk_make_iff(env_, child(n, 0), child(n, 1)));
}

bool DrvkConverter::is_formula(drvk_term t) const {
  return drvk_is_bool_type(env_, drvk_term_get_type(t)) == 1;
}

drvk_term DrvkConverter::walk_equals(Node* n) {
  // The engine takes Boolean operands only as an equivalence; they go there
  // at once, since a refused term costs the engine an exception.
  if (is_formula(child(n, 0))) return walk_iff(n);
  drvk_term t = drvk_make_equal(env_, child(n, 0), child(n, 1));
  // A refusal here is not raised: the same operands are tried as an equivalence, and only if that
  // fails too does the error reach the caller. The engine's message from the first attempt stays
  // behind even when the second succeeds.
  if (DRVK_ERROR_TERM(t)) return walk_iff(n);
  return t;
}

// Builds a < b as not (b <= a). With 2 and 3, 3 <= 2 is false and the result true; with 2 and 2, 2
// <= 2 holds and the result is false, as strictness demands.
drvk_term DrvkConverter::walk_lt(Node* n) {
  return checked(drvk_make_not(
      env_, checked(drvk_make_leq(env_, child(n, 1), child(n, 0)))));
}

drvk_term DrvkConverter::walk_le(Node* n) {
  return checked(drvk_make_leq(env_, child(n, 0), child(n, 1)));
}

drvk_term DrvkConverter::walk_gt(Node* n) {
  return checked(drvk_make_not(
      env_, checked(drvk_make_leq(env_, child(n, 0), child(n, 1)))));
}

drvk_term DrvkConverter::walk_ge(Node* n) {
  return checked(drvk_make_leq(env_, child(n, 1), child(n, 0)));
}

drvk_term DrvkConverter::walk_times(Node* n) {
  if (n->arity() == 0) return number("1");
  return fold(n, drvk_make_times);
}

drvk_term DrvkConverter::walk_plus(Node* n) {
  if (n->arity() == 0) return number("0");
  return fold(n, drvk_make_plus);
}

// Divides by multiplying with the reciprocal, which keeps the term linear: x / 4 becomes x times
// 1/4. The divisor is read from the planner's node rather than from its engine term, so it must be
// a constant node itself; an expression that merely evaluates to a constant is refused.
drvk_term DrvkConverter::walk_div(Node* n) {
  Node* divisor = n->child(1);
  if (!factory_.is_rational_constant(divisor))
    throw SmtSolverError("Non-Linear division found!");
  const rational& q = factory_.get_rational_constant(divisor);
  // Tested before the reciprocal is formed, which does not exist for zero.
  if (q.sign() == 0) throw SmtSolverError("Division by zero found!");
  rational reciprocal = rational(1) / q;
  return checked(drvk_make_times(env_, child(n, 0), number(reciprocal.str())));
}

drvk_term DrvkConverter::walk_minus(Node* n) {
  drvk_term minus_one = number("-1");
  drvk_term product = checked(drvk_make_times(env_, child(n, 1), minus_one));
  return checked(drvk_make_plus(env_, child(n, 0), product));
}

// Uses the engine's own if-then-else for branches that are not Boolean. Boolean branches, and
// those the engine refuses, are built from connectives instead. If c is true, the first clause
// holds and the second reduces to t; if c is false, the second holds and the first reduces to e.
drvk_term DrvkConverter::walk_ite(Node* n) {
  drvk_term c = child(n, 0), t = child(n, 1), e = child(n, 2);
  if (!is_formula(t)) {
    drvk_term term = drvk_make_term_ite(env_, c, t, e);
    if (!DRVK_ERROR_TERM(term)) return term;
  }
  // Formula branches: (c or e) and (not c or t).
  drvk_term else_part = checked(drvk_make_or(env_, c, e));
  drvk_term not_c = checked(drvk_make_not(env_, c));
  drvk_term then_part = checked(drvk_make_or(env_, not_c, t));
  return checked(drvk_make_and(env_, then_part, else_part));
}

drvk_term DrvkConverter::walk_true(Node*) {
  return checked(drvk_make_true(env_));
}

drvk_term DrvkConverter::walk_false(Node*) {
  return checked(drvk_make_false(env_));
}

drvk_term DrvkConverter::walk_rational_constant(Node* n) {
  return number(factory_.get_rational_constant(n).str());
}

drvk_term DrvkConverter::walk_integer_constant(Node* n) {
  return number(factory_.get_integer_constant(n).str());
}

drvk_term DrvkConverter::walk_variable(Node* n) {
  return checked(drvk_make_constant(env_, declaration(n)));
}

// The engine call receives the arguments without a count, so their number and order must agree
// with the type under which the function was declared.
drvk_term DrvkConverter::walk_function_application(Node* n) {
  drvk_decl f = declaration(factory_.get_applied_function(n));
  std::vector<drvk_term> args;
  for (uint64_t i = 0; i < n->arity(); ++i) args.push_back(child(n, i));
  return checked(drvk_make_uf(env_, f, args.data()));
}

// ---- Solver ----

DrvkSolver::DrvkSolver(Environment& env, SmtFactory& factory, bool optimal,
                       const EngineOptions& options)
    : SmtOptimizer(env), factory_(factory) {
  config_ = drvk_create_config();
  if (DRVK_ERROR_CONFIG(config_))
    throw SmtSolverError("cannot create an engine configuration");
  // Needed by get_value, which reads values out of the model after a check.
  drvk_set_option(config_, "model_generation", "true");
  if (optimal) {
    drvk_set_option(config_, "opt.priority", "lex");
    // An optimum over strict bounds is not attained: the engine answers a
    // model within its concrete epsilon of it, and the time points between
    // share that epsilon. At the engine's default of 10^-6 the happenings
    // of an optimal plan lie closer than the validator's resolution of
    // 10^-5 and the plan is refused; 10^-3 keeps them apart for horizons up
    // to a hundred time points.
    drvk_set_option(config_, "opt.theory.la.delta_pow", kOptimumEpsilonPow);
  }
  // The options go into the configuration before the environment is created from it, and after the
  // settings above, so a caller can give another value for one of those.
  for (const auto& [name, value] : options)
    if (drvk_set_option(config_, name.c_str(), value.c_str()) != 0) {
      // The destructor does not run when a constructor throws, so the configuration is released by
      // hand here and in the failure branch below.
      drvk_destroy_config(config_);
      throw SmtSolverError("cannot set the engine option " + name + " to " +
                           value);
    }
  env_ = optimal ? drvk_create_opt_env(config_) : drvk_create_env(config_);
  if (DRVK_ERROR_ENV(env_)) {
    drvk_destroy_config(config_);
    throw SmtSolverError("cannot create an engine environment");
  }
  converter_ = std::make_unique<DrvkConverter>(env, factory, env_);
}

// The order matters: objectives are released through the environment and so go before it, the
// converter holds terms of that environment and is dropped explicitly rather than after this body,
// and the configuration goes last.
DrvkSolver::~DrvkSolver() {
  for (drvk_objective o : objectives_) drvk_destroy_objective(env_, o);
  converter_.reset();
  drvk_destroy_env(env_);
  drvk_destroy_config(config_);
}

void DrvkSolver::check_status(int status) const {
  if (status != 0) engine_error(env_);
}

SmtResult DrvkSolver::answer(drvk_result answer,
                             const std::string& before) const {
  // A definite answer returns before any message is read, so text left by an earlier refusal
  // cannot turn it into an error.
  if (answer == DRVK_SAT) return SAT;
  if (answer == DRVK_UNSAT) return UNSAT;
  std::string after = last_error(env_);
  if (after != before) throw SmtSolverError(after);
  return UNKNOWN;
}

std::string DrvkSolver::version() {
  // The caller owns the returned text, so it is copied and then freed.
  char* text = drvk_get_version();
  if (text == nullptr) return std::string();
  std::string v(text);
  drvk_free(text);
  return v;
}

void DrvkSolver::add_assertion(Node* formula) {
  if (Log::reporting_level_ >= TRACE) {
    Log line(TRACE);
    *Log::stream_ << "Dravik Asserting: " << print_formula(formula);
  }
  // Conversion comes first and may throw, in which case nothing has been asserted.
  drvk_term t = (*converter_)(formula);
  check_status(drvk_assert_formula(env_, t));
}

void DrvkSolver::push() { check_status(drvk_push_backtrack_point(env_)); }

void DrvkSolver::pop() { check_status(drvk_pop_backtrack_point(env_)); }

// The term need not have been asserted before; it is converted on demand and then evaluated in the
// current model, so the last check must have found one.
Node* DrvkSolver::get_value(Node* term) {
  drvk_term t = (*converter_)(term);
  drvk_term v = drvk_get_model_value(env_, t);
  if (DRVK_ERROR_TERM(v)) engine_error(env_);
  return back_convert(v);
}

SmtResult DrvkSolver::solve() {
  std::string before = last_error(env_);
  return answer(drvk_solve(env_), before);
}

SmtResult DrvkSolver::solve(const std::vector<Node*>& assumptions) {
  std::vector<drvk_term> terms;
  terms.reserve(assumptions.size());
  for (Node* a : assumptions) {
    Node* v = factory_.is_variable(a) ? a : implicant_variable(a);
    terms.push_back((*converter_)(v));
  }
  // Read only after all assumptions are converted, because conversion can leave a new message
  // behind when walk_equals or walk_ite falls back. Taken earlier, it would make a plain unknown
  // look like an error.
  std::string before = last_error(env_);
  return answer(drvk_solve_with_assumptions(env_, terms.data(), terms.size()),
                before);
}

Node* DrvkSolver::implicant_variable(Node* formula) {
  auto it = implicants_.find(formula);
  if (it != implicants_.end()) return it->second;
  Node* v = factory_.make_fresh_variable(factory_.boolean_type());
  add_assertion(factory_.make_iff(v, formula));
  implicants_.emplace(formula, v);
  return v;
}

Node* DrvkSolver::back_convert(drvk_term value) {
  if (drvk_term_is_true(env_, value) == 1)
    return factory_.make_boolean_constant(true);
  if (drvk_term_is_false(env_, value) == 1)
    return factory_.make_boolean_constant(false);
  // Integer values also come back as rational constants, so 3 returns as the rational 3. The text
  // is copied and freed before it is parsed, so a parse that throws does not leak it.
  if (drvk_term_is_number(env_, value) == 1) {
    char* text = drvk_term_repr(value);
    if (text == nullptr) engine_error(env_);
    std::string repr(text);
    drvk_free(text);
    return factory_.make_rational_constant(rational(repr));
  }
  throw SmtSolverError("Unknown constant type");
}

void DrvkSolver::add_objective(Node* term, bool minimize) {
  if (Log::reporting_level_ >= TRACE) {
    Log line(TRACE);
    *Log::stream_ << (minimize ? "Sorvane asserting minimization objective: "
                               : "Sorvane asserting maximization objective: ")
                  << print_formula(term);
  }
  drvk_term t = (*converter_)(term);
  drvk_objective o =
      minimize ? drvk_make_minimize(env_, t) : drvk_make_maximize(env_, t);
  // Recorded before it is asserted, so that the destructor releases it even when the assertion is
  // refused and check_status throws.
  objectives_.push_back(o);
  check_status(drvk_assert_objective(env_, o));
}

void DrvkSolver::add_minimization_objective(Node* term) {
  add_objective(term, true);
}

void DrvkSolver::add_maximization_objective(Node* term) {
  add_objective(term, false);
}

void DrvkSolver::assert_soft(Node* formula, Node* weight,
                             const std::string& id) {
  if (Log::reporting_level_ >= TRACE) {
    Log line(TRACE);
    *Log::stream_ << "Sorvane asserting soft formula: "
                  << print_formula(formula);
  }
  // The weight is a formula node too and goes through the same converter. Both conversions precede
  // the engine call, so a refusal in either leaves no soft formula asserted.
  drvk_term w = (*converter_)(weight);
  drvk_term f = (*converter_)(formula);
  check_status(drvk_assert_soft_formula(env_, f, w, id.c_str()));
}

}  // namespace vesko::smt
