// The ANML front end runs in three stages: the scanner and the grammar
// build a raw problem whose names are placeholders, the action-cost metric
// is completed from the cost annotations, and the name resolver returns a
// new problem with every name bound.

#include "planner/parsers/anmlparser.h"

#include <istream>
#include <new>

#include "planner/model/action.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/log.h"
#include "planner/model/problem_instance.h"
#include "planner/parsers/anml_grammar.hpp"
#include "planner/parsers/anml_support.h"
#include "planner/parsers/name_resolver.h"

int vesko_anml_parser_lex_init(void** scanner);
int vesko_anml_parser_lex_destroy(void* scanner);
void vesko_anml_parser_set_extra(std::istream* in, void* scanner);
int vesko_anml_parser_get_lineno(void* scanner);

namespace vesko {

AnmlParser::AnmlParser(Environment& env) : EnvObject(env) { reset(); }

AnmlParser::~AnmlParser() = default;

void AnmlParser::reset() {
  // Clears the state of a previous parse, so that its costs, default cost and declaration lines
  // cannot leak into the next one.
  problem_.reset();
  minimize_cost_ = false;
  costs_.clear();
  default_cost_ = nullptr;
  type_lines_.clear();
}

std::shared_ptr<model::ProblemInstanceImpl> AnmlParser::parse(
    std::istream& in) {
  reset();
  // The local pointer keeps the problem alive past the second `reset`, which drops `problem_`
  // before the resolver runs.
  auto parsed = std::make_shared<model::ProblemInstanceImpl>(env());
  problem_ = parsed;

  void* handle = nullptr;
  if (vesko_anml_parser_lex_init(&handle) != 0) throw std::bad_alloc();
  // Destroys the scanner on every way out, exceptions included. It clears `scanner_` first, so
  // that later errors do not ask a destroyed scanner for its line.
  struct ScannerGuard {
    void*& field;
    void* handle;
    ~ScannerGuard() {
      field = nullptr;
      vesko_anml_parser_lex_destroy(handle);
    }
  } guard{scanner_, handle};
  vesko_anml_parser_set_extra(&in, handle);
  scanner_ = handle;

  try {
    vesko_anml_parser_parse(handle, *this);
  } catch (const std::bad_alloc&) {
    // Reported while the scanner still exists, so the message carries the line reached. A failed
    // scanner setup above stays a plain bad_alloc.
    handle_error("memory exhausted");
  }

  if (minimize_cost_) {
    // Runs after the whole text is read, when the annotated costs and the default are known.
    // `emplace` keeps an existing entry: with a default of 1 and an action annotated with 5, that
    // action keeps 5.
    for (const auto& [name, action] : parsed->actions())
      costs_.emplace(action, default_cost_);
    auto metric = std::make_shared<model::MinimizeActionCost>();
    metric->costs = costs_;
    parsed->add_metric(metric);
  }
  // Moved out before `reset` clears the member. The resolver gets only a pointer, so `lines` has
  // to outlive the call below.
  auto lines = std::move(type_lines_);
  reset();
  NameResolver resolver(env());
  resolver.set_declaration_lines(&lines);
  return resolver(parsed);
}

void AnmlParser::note_declaration(const model::TypeBase* type) {
  if (scanner_ != nullptr)
    type_lines_[type] = vesko_anml_parser_get_lineno(scanner_);
}

void AnmlParser::raise_error(const std::string& message) const {
  ParserError err(message);
  if (scanner_ != nullptr)
    err << " at line " << vesko_anml_parser_get_lineno(scanner_);
  throw err;
}

void AnmlParser::handle_error(const std::string& message) const {
  raise_error(message);
}

void AnmlParser::annotate_action(
    const std::shared_ptr<model::ActionImpl>& action,
    const std::vector<ExprOrString>& items) {
  // Other annotations on an action are ignored without a warning. If an action has two cost
  // annotations, the first one stays, as `emplace` does not overwrite.
  if (items.size() != 2 || !items[0].is_string || items[0].str != "cost")
    return;
  if (items[1].is_string)
    handle_error("Expected expression as const of an action in annotation!");
  costs_.emplace(action, items[1].expr);
}

void AnmlParser::annotate_problem(const std::vector<ExprOrString>& items) {
  if (items.size() < 2 || items.size() > 3 || !items[0].is_string ||
      !items[1].is_string || items[0].str != "metric") {
    env().warning_manager().warn("Unsupported annotation found.");
    return;
  }
  const std::string& kind = items[1].str;
  if (kind == "minimize-makespan") {
    if (items.size() == 2)
      problem_->add_metric(std::make_shared<model::MinimizeMakespan>());
  } else if (kind == "minimize-action-cost") {
    if (items.size() != 3) return;
    // Only records the request; `parse` builds the metric at the end, since actions and their
    // costs may still follow. A repeated annotation replaces the default cost.
    do_minimize_cost();
    if (items[2].is_string)
      handle_error(
          "Expected expression as default value for 'minimize-action-cost' "
          "metric");
    set_default_cost(items[2].expr);
  } else if (kind == "minimize") {
    // A known metric with the wrong number of items is dropped silently, as is an unknown kind;
    // the warning above covers only lists of the wrong overall shape.
    if (items.size() != 3) return;
    if (items[2].is_string)
      handle_error("Expected expression as minimization objective");
    problem_->add_metric(
        std::make_shared<model::MinimizeExpressionOnFinalValue>(items[2].expr));
  } else if (kind == "maximize") {
    if (items.size() != 3) return;
    if (items[2].is_string)
      handle_error("Expected expression as maximization objective");
    problem_->add_metric(
        std::make_shared<model::MaximizeExpressionOnFinalValue>(items[2].expr));
  }
}

}  // namespace vesko
