/*
 * Builds formula nodes by pairing a payload owned by the factory with child pointers and passing
 * both to the node cache. Payloads are shared by operator, constant value, variable name and
 * applied function, so equal formulas end up as one node and callers can compare them by pointer.
 * The constructor must fill the operator table before a builder runs, because builders index it by
 * kind. The getters go the other way, from node to payload, and check the kind before they
 * downcast.
 */
#include "planner/smt/factory.h"

#include "planner/model/errors.h"
#include "planner/smt/dravik.h"

namespace vesko::smt {

namespace {

// Words the redefinition message. A function type is reported by its result sort alone, since
// function_type copies the kind of its result.
const char* sort_name(const SmtType* type) {
  switch (type->kind()) {
    case SmtType::BOOLEAN:
      return "boolean";
    case SmtType::REAL:
      return "real";
    case SmtType::INTEGER:
      return "integer";
    default:
      return "unknown";
  }
}

}  // namespace

// The dynamic_cast yields null for a payload of another class and for a null payload, and both
// become 21, a code that no formula kind has. formula_kind casts statically and must not be given
// such nodes.
uint32_t checked_formula_kind(const Node* n) {
  auto* p = dynamic_cast<const FormulaPayload*>(n->payload());
  return p == nullptr ? kFormulaKindCount : p->kind();
}

SmtFactory::SmtFactory(Environment& env)
    : EnvObject(env),
      boolean_type_(SmtType::BOOLEAN, {}),
      real_type_(SmtType::REAL, {}),
      integer_type_(SmtType::INTEGER, {}) {
  // Entry k has to hold the payload of kind k, so the loop pushes codes 0 to 16 in order without a
  // gap. Kinds 17 to 20 carry data and get their payloads from the maps instead.
  for (uint32_t k = AND; k <= SMT_FALSE; ++k)
    operators_.push_back(std::make_unique<FormulaPayload>(k));
}

SmtFactory::~SmtFactory() = default;

SmtType* SmtFactory::function_type(const std::vector<SmtType*>& args,
                                   SmtType* result) {
  // Held by unique_ptr so that the returned address stays good when the vector grows. With empty
  // args the new type does not count as a function.
  function_types_.push_back(std::make_unique<SmtType>(result->kind(), args));
  return function_types_.back().get();
}

// The children must be in place before cache_node, which compares the node with those already
// known. Callers get the node it returns, which need not be the one allocated here.
Node* SmtFactory::make_vector_node(Payload* p, const std::vector<Node*>& args) {
  Node* n = nodes_.alloc(p, args.size());
  Node** slots = n->mutable_children();
  for (std::size_t i = 0; i < args.size(); ++i) slots[i] = args[i];
  return nodes_.cache_node(n);
}

Node* SmtFactory::make_and(Node* a, Node* b) {
  return nodes_.make_node(operators_[AND].get(), a, b);
}
Node* SmtFactory::make_and(Node* a, Node* b, Node* c) {
  return nodes_.make_node(operators_[AND].get(), a, b, c);
}
Node* SmtFactory::make_and(Node* a, Node* b, Node* c, Node* d) {
  return nodes_.make_node(operators_[AND].get(), a, b, c, d);
}
Node* SmtFactory::make_and(const std::vector<Node*>& args) {
  return make_vector_node(operators_[AND].get(), args);
}
Node* SmtFactory::make_or(Node* a, Node* b) {
  return nodes_.make_node(operators_[OR].get(), a, b);
}
Node* SmtFactory::make_or(Node* a, Node* b, Node* c) {
  return nodes_.make_node(operators_[OR].get(), a, b, c);
}
Node* SmtFactory::make_or(Node* a, Node* b, Node* c, Node* d) {
  return nodes_.make_node(operators_[OR].get(), a, b, c, d);
}
Node* SmtFactory::make_or(const std::vector<Node*>& args) {
  return make_vector_node(operators_[OR].get(), args);
}
Node* SmtFactory::make_plus(Node* a, Node* b) {
  return nodes_.make_node(operators_[PLUS].get(), a, b);
}
Node* SmtFactory::make_plus(const std::vector<Node*>& args) {
  return make_vector_node(operators_[PLUS].get(), args);
}
Node* SmtFactory::make_not(Node* a) {
  return nodes_.make_node(operators_[NOT].get(), a);
}
Node* SmtFactory::make_imply(Node* premise, Node* conclusion) {
  return nodes_.make_node(operators_[IMPLY].get(), premise, conclusion);
}
Node* SmtFactory::make_iff(Node* a, Node* b) {
  return nodes_.make_node(operators_[IFF].get(), a, b);
}
Node* SmtFactory::make_equals(Node* a, Node* b) {
  return nodes_.make_node(operators_[EQUALS].get(), a, b);
}
Node* SmtFactory::make_lt(Node* a, Node* b) {
  return nodes_.make_node(operators_[LT].get(), a, b);
}
Node* SmtFactory::make_le(Node* a, Node* b) {
  return nodes_.make_node(operators_[LE].get(), a, b);
}
Node* SmtFactory::make_gt(Node* a, Node* b) {
  return nodes_.make_node(operators_[GT].get(), a, b);
}
Node* SmtFactory::make_ge(Node* a, Node* b) {
  return nodes_.make_node(operators_[GE].get(), a, b);
}
Node* SmtFactory::make_times(Node* a, Node* b) {
  return nodes_.make_node(operators_[TIMES].get(), a, b);
}
Node* SmtFactory::make_div(Node* a, Node* b) {
  return nodes_.make_node(operators_[DIV].get(), a, b);
}
Node* SmtFactory::make_minus(Node* a, Node* b) {
  return nodes_.make_node(operators_[MINUS].get(), a, b);
}
Node* SmtFactory::make_ite(Node* c, Node* t, Node* e) {
  return nodes_.make_node(operators_[ITE].get(), c, t, e);
}

// The truth values are operators without children, so a test on the kind alone recognises them.
Node* SmtFactory::make_boolean_constant(bool b) {
  return nodes_.make_node(operators_[b ? SMT_TRUE : SMT_FALSE].get());
}

// The payload is looked up by value first, so two requests for 1/2 share one payload and with it
// one node. The rational 1 and the integer 1 remain different nodes, as their payloads come from
// separate maps.
Node* SmtFactory::make_rational_constant(const rational& r) {
  auto it = rationals_.find(r);
  if (it == rationals_.end())
    it = rationals_.emplace(r, std::make_unique<RationalPayload>(r)).first;
  return nodes_.make_node(it->second.get());
}

Node* SmtFactory::make_integer_constant(const integer& i) {
  auto it = integers_.find(i);
  if (it == integers_.end())
    it = integers_.emplace(i, std::make_unique<IntegerPayload>(i)).first;
  return nodes_.make_node(it->second.get());
}

Node* SmtFactory::make_unary_minus(Node* x) {
  return make_times(x, make_integer_constant(integer(-1)));
}

Node* SmtFactory::make_variable(const std::string& name, SmtType* type) {
  auto it = variables_.find(name);
  if (it != variables_.end()) {
    // Types are compared by pointer. Two calls of function_type with equal parts give different
    // types, so a caller has to keep the type it registered a name with.
    if (it->second->type() != type) {
      RedefinitionError err("Variable '");
      err << name << "' already defined as " << sort_name(it->second->type());
      throw err;
    }
    return nodes_.make_node(it->second.get());
  }
  auto payload = std::make_unique<SymbolPayload>(name, type);
  // Taken before the move; moving the unique_ptr into the map leaves the payload at the same
  // address.
  SymbolPayload* p = payload.get();
  variables_.emplace(name, std::move(payload));
  return nodes_.make_node(p);
}

Node* SmtFactory::make_fresh_variable(SmtType* type, const char* prefix) {
  std::string base = prefix == nullptr ? "__fv_" : prefix;
  std::string name;
  // The counter is shared by all prefixes and also advances past names in use. With the counter at
  // 0 and "__fv_0" registered, the loop rejects that name, returns "__fv_1" and leaves the counter
  // at 2.
  do {
    name = base + std::to_string(fresh_counter_++);
  } while (variables_.count(name) != 0);
  return make_variable(name, type);
}

// The payload is keyed by the function node and the arguments become children, so f(a) and f(b)
// share a payload and differ in their children.
Node* SmtFactory::make_function_application(Node* f,
                                            const std::vector<Node*>& args) {
  auto it = applications_.find(f);
  if (it == applications_.end())
    it = applications_
             .emplace(f, std::make_unique<FunctionApplicationPayload>(f))
             .first;
  return make_vector_node(it->second.get(), args);
}

const std::string& SmtFactory::get_variable_name(Node* n) const {
  // Has to come before the static_cast, which would be undefined behaviour on a payload of another
  // class.
  if (!is_variable(n)) throw InvalidParameterError("A variable was expected");
  return static_cast<SymbolPayload*>(n->payload())->name();
}

SmtType* SmtFactory::get_variable_type(Node* n) const {
  if (!is_variable(n)) throw InvalidParameterError("A variable was expected");
  return static_cast<SymbolPayload*>(n->payload())->type();
}

const rational& SmtFactory::get_rational_constant(Node* n) const {
  if (!is_rational_constant(n))
    throw InvalidParameterError("A rational constant was expected");
  return static_cast<RationalPayload*>(n->payload())->value();
}

const integer& SmtFactory::get_integer_constant(Node* n) const {
  if (!is_integer_constant(n))
    throw InvalidParameterError("An integer constant was expected");
  return static_cast<IntegerPayload*>(n->payload())->value();
}

Node* SmtFactory::get_applied_function(Node* n) const {
  if (!is_function_application(n))
    throw InvalidParameterError("A function application was expected");
  return static_cast<FunctionApplicationPayload*>(n->payload())->function();
}

std::shared_ptr<SmtSolver> SmtFactory::make_smt_solver(bool optimal) {
  return std::make_shared<DrvkSolver>(env_, *this, optimal);
}

}  // namespace vesko::smt
