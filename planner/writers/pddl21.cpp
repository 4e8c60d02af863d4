#include "planner/writers/pddl21.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "planner/compilers/basic_transformer.h"
#include "planner/compilers/flattener.h"
#include "planner/compilers/grounder.h"
#include "planner/compilers/intermediate_effects_compiler.h"
#include "planner/compilers/set_compiler.h"
#include "planner/model/action.h"
#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_payload.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/node.h"
#include "planner/model/numbers.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko {

namespace {

using model::node_kind;

// A line break: newline and flush.
std::ostream& br(std::ostream& out) { return out << std::endl; }

const indent kLevel1{1, 4}, kLevel2{2, 4}, kLevel3{3, 4};

const model::IntervalPayload& interval_payload(Node* i) {
  return *static_cast<const model::IntervalPayload*>(i->payload());
}

[[noreturn]] void unknown_kind() {
  throw InternalError(
      "Unknown Node type Encountered in Pddl Expression Printing");
}

// A number as PDDL reads it: a natural or a decimal literal, a negative
// one subtracted from 0, and one without a finite decimal expansion as a
// division.
std::ostream& number(std::ostream& out, const rational& v) {
  if (v.sign() < 0) return number(out << "(- 0 ", -v) << ")";
  const integer den = v.denominator();
  integer rest = den;
  unsigned long twos = 0, fives = 0;
  while ((rest / 2) * 2 == rest) rest /= 2, ++twos;
  while ((rest / 5) * 5 == rest) rest /= 5, ++fives;
  if (rest != 1) return out << "(/ " << v.numerator() << " " << den << ")";
  const unsigned long k = std::max(twos, fives);
  if (k == 0) return out << v.numerator();
  std::string digits = (v.numerator() * (integer(10).pow(k) / den)).str();
  if (digits.size() <= k) digits.insert(0, k + 1 - digits.size(), '0');
  digits.insert(digits.end() - static_cast<std::ptrdiff_t>(k), '.');
  return out << digits;
}

template <class Payload>
auto referenced(Node* e) {
  return lock_weak(static_cast<const Payload*>(e->payload())->object());
}

// Writes an expression from a stack of pieces still to write (an
// expression, a fixed text or a line break), so that a deep expression
// costs no call stack. Each node writes the text before its first piece at
// once and pushes the rest in reverse.
class ExpressionWriter {
 public:
  explicit ExpressionWriter(std::ostream& out) : out_(out) {}

  void write(Node* root) {
    pending_.push_back(Piece{root, nullptr});
    while (!pending_.empty()) {
      const Piece p = pending_.back();
      pending_.pop_back();
      if (p.node != nullptr)
        expand(p.node);
      else if (p.text == kBreak)
        br(out_);
      else
        out_ << p.text;
    }
  }

 private:
  struct Piece {
    Node* node;
    const char* text;
  };
  static constexpr const char* kBreak = "\n";
  // The indentation of the parts of a temporal condition: four levels.
  static constexpr const char* kInner = "                ";

  // Pieces of one node, in output order; flush() pushes them reversed.
  void node(Node* n) { pieces_.push_back(Piece{n, nullptr}); }
  void text(const char* t) { pieces_.push_back(Piece{nullptr, t}); }
  void flush() {
    pending_.insert(pending_.end(), pieces_.rbegin(), pieces_.rend());
    pieces_.clear();
  }

  // "(op a b)".
  void binary(Node* e, const char* op) {
    out_ << "(" << op << " ";
    node(e->child(0));
    text(" ");
    node(e->child(1));
    text(")");
  }

  // "(op" then the children, one per line, then ")".
  void nary(Node* e, const char* op) {
    out_ << "(" << op;
    for (std::size_t i = 0; i < e->arity(); ++i) {
      if (i > 0) text(kBreak);
      node(e->child(i));
    }
    text(")");
  }

  void temporal(Node* e) {
    Node* i = e->child(0);
    Node* b = e->child(1);
    if (node_kind(b) == model::kAssign) {
      if (i->arity() != 1)
        throw InternalError(
            "Temporal expression of an effect must has only point interval!");
      out_ << "(";
      node(i);
      text(" ");
      node(b);
      text(")");
      text(kBreak);
      return;
    }
    out_ << "(";
    auto at = [&](Node* t) {
      text("(at ");
      node(t);
      text(" ");
      node(b);
      text(")");
    };
    auto over = [&] {
      text("(");
      node(i);
      text(" ");
      node(b);
      text(")");
    };
    if (i->arity() == 1) {
      node(i);
      text(" ");
      node(b);
    } else if (i->arity() == 2) {
      const auto& p = interval_payload(i);
      if (p.left_closed() && p.right_closed()) {
        text("and ");
        at(i->child(0));
        text(kBreak);
        text(kInner);
        over();
        text(kBreak);
        text(kInner);
        at(i->child(1));
      } else if (p.left_closed()) {
        text("and ");
        at(i->child(0));
        text(kBreak);
        text(kInner);
        over();
      } else if (p.right_closed()) {
        text("and ");
        over();
        text(kBreak);
        text(kInner);
        at(i->child(1));
      } else {
        node(i);
        text(" ");
        node(b);
      }
    } else {
      throw InternalError("Intermediate effects are forbidden!");
    }
    text(")");
    text(kBreak);
  }

  // Equalities, bi-implications and assignments: against true the left
  // side alone, against false its negation, else "(= a b)".
  void equality(Node* e) {
    Node* rhs = e->child(1);
    if (node_kind(rhs) == model::kTrue) {
      node(e->child(0));
    } else if (node_kind(rhs) == model::kFalse) {
      out_ << "(not ";
      node(e->child(0));
      text(")");
    } else {
      binary(e, "=");
    }
  }

  void expand(Node* e) {
    switch (node_kind(e)) {
      case model::kAnd:
        nary(e, "and");
        break;
      case model::kOr:
        nary(e, "or");
        break;
      case model::kNot:
        out_ << "(not ";
        node(e->child(0));
        text(")");
        break;
      case model::kImply:
        binary(e, "imply");
        break;
      case model::kEquals:
      case model::kIff:
      case model::kAssign:
        equality(e);
        break;
      case model::kLt:
        binary(e, "<");
        break;
      case model::kLe:
        binary(e, "<=");
        break;
      case model::kGt:
        binary(e, ">");
        break;
      case model::kGe:
        binary(e, ">=");
        break;
      case model::kTimes:
        nary(e, "*");
        break;
      case model::kPlus:
        nary(e, "+");
        break;
      case model::kDiv:
        binary(e, "/");
        break;
      case model::kMinus:
        binary(e, "-");
        break;
      case model::kInterval:
        if (e->arity() == 2) {
          if (node_kind(e->child(0)) != model::kStartAnchor ||
              node_kind(e->child(1)) != model::kEndAnchor)
            throw InternalError(
                "Intervals with arity greater than 1 must have START and END "
                "as bounds!");
          out_ << "over all";
          break;
        }
        if (e->arity() == 1) {
          out_ << "at ";
          node(e->child(0));
          break;
        }
        throw InternalError(
            "Intervals with arity greater than 1 must have START and END as "
            "bounds!");
      case model::kTemporalExpression:
        temporal(e);
        break;
      case model::kStartAnchor:
        out_ << "start";
        break;
      case model::kEndAnchor:
        out_ << "end";
        break;
      case model::kDurationAnchor:
        out_ << "?duration";
        break;
      case model::kTrue:
        out_ << "true";
        break;
      case model::kFalse:
        out_ << "false";
        break;
      case model::kRationalConstant:
        number(
            out_,
            static_cast<const model::RationalPayload*>(e->payload())->value());
        break;
      case model::kIntegerConstant:
        number(out_,
               rational(static_cast<const model::IntegerPayload*>(e->payload())
                            ->value()));
        break;
      case model::kFluentReference:
        out_ << "(" << referenced<model::FluentPayload>(e)->name();
        for (Node* c : *e) {
          text(" ");
          node(c);
        }
        text(")");
        break;
      case model::kParameterReference:
        out_ << "?" << referenced<model::ParameterPayload>(e)->name();
        break;
      case model::kInstanceReference:
        out_ << referenced<model::InstancePayload>(e)->name();
        break;
      default:
        unknown_kind();
    }
    flush();
  }

  std::ostream& out_;
  std::vector<Piece> pending_;
  std::vector<Piece> pieces_;
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const indent& i) {
  for (std::uint32_t k = 0; k < i.levels * i.width; ++k) out << ' ';
  return out;
}

std::ostream& operator<<(std::ostream& out, const print_pddl_expression& pe) {
  ExpressionWriter(out).write(pe.node);
  return out;
}

// --- PddlPrinter ------------------------------------------------------------

PddlPrinter::PddlPrinter(std::shared_ptr<model::ProblemInstanceImpl> problem,
                         std::string domain_name, std::string problem_name)
    : env_(problem->env()),
      problem_(std::move(problem)),
      domain_name_(std::move(domain_name)),
      problem_name_(std::move(problem_name)),
      contains_(env_, model::kContains),
      unresolved_(env_, model::kUnresolvedSymbol),
      in_assign_(env_, model::kInAssign),
      dot_(env_, model::kScoping) {
  auto apply = [this](auto compiler) { problem_ = compiler->output_problem(); };
  if (!model::is_flat(*problem_))
    apply(std::make_unique<model::Flattener>(problem_));
  if (problem_->has_intermediate_effects()) {
    rational epsilon = rational_from_string(
        env_.configuration().get_string_value("plan-epsilon"));
    apply(std::make_unique<model::IntermediateEffectsCompiler>(problem_,
                                                               epsilon));
  }
  if (problem_->has_sets()) {
    if (!problem_->is_ground(true))
      apply(std::make_unique<model::Grounder>(problem_, false, true));
    apply(std::make_unique<model::SetCompiler>(problem_));
  }
  if (problem_->has_continuous_change())
    throw InternalError("Continuous change is not supported!");
  if (problem_->has_processes())
    throw InternalError("Processes are not supported!");
}

PddlPrinter::~PddlPrinter() = default;

void PddlPrinter::check_kinds(Node* e) {
  if (contains_(e) || unresolved_(e) || in_assign_(e) || dot_(e))
    throw InternalError(
        "The problem contains an expression operator kind"
        "that is forbidden!");
}

namespace {

// One "(name ?p - type ...)" entry per fluent of the wanted kind; any
// fluent neither Boolean nor rational is refused.
void print_fluents(std::ostream& out, const model::ProblemInstanceImpl& problem,
                   bool boolean) {
  for (const auto& [name, fluent] : problem.fluents()) {
    auto type = fluent->type();
    if (!type->is_boolean() && !type->is_rational())
      throw InternalError(
          "The type of a fluent has to be boolean or rational only!");
    if (type->is_boolean() != boolean) continue;
    br(out) << kLevel2 << "(" << fluent->name();
    for (const auto& p : fluent->parameters())
      out << " ?" << p->name() << " - " << p->type()->reference_name();
    out << ")";
  }
}

// Each type with its base as "name - base", then the types without a base,
// which a typed list takes only at its end.
void print_types(std::ostream& out, const model::ProblemInstanceImpl& problem) {
  for (const auto& [name, type] : problem.user_types())
    if (!type->base_types().empty())
      out << " " << name << " - "
          << (*type->base_types().begin())->reference_name();
  for (const auto& [name, type] : problem.user_types())
    if (type->base_types().empty()) out << " " << name;
}

[[noreturn]] void forbidden(Node* e) {
  InternalError err("Found a forbidden expression' ");
  err << print_expression(e) << "'";
  throw err;
}

}  // namespace

void PddlPrinter::print_domain(std::ostream& out) {
  for (const auto& [name, action] : problem_->actions())
    for (Node* e : action->expressions()) check_kinds(e);
  // A typed list gives each type one base at most.
  for (const auto& [name, type] : problem_->user_types())
    if (type->base_types().size() > 1)
      throw InternalError("Found a type with more than one base type: " +
                          name);
  out << "(define (domain " << domain_name_ << ")";
  br(out) << kLevel1
          << "(:requirements :equality :strips :typing :durative-actions "
             ":negative-preconditions)";
  br(out);
  if (!problem_->user_types().empty()) {
    out << kLevel1 << "(:types";
    print_types(out, *problem_);
    out << ")";
    br(out);
  }
  out << kLevel1 << "(:predicates";
  print_fluents(out, *problem_, true);
  out << ")";
  br(out) << kLevel1 << "(:functions";
  print_fluents(out, *problem_, false);
  out << ")";
  br(out);
  for (const auto& [name, action] : problem_->actions())
    print_action(out, *action);
  out << ")";
  br(out);
}

void PddlPrinter::print_action(std::ostream& out,
                               const model::ActionImpl& action) {
  auto& ef = env_.expression_factory();
  br(out) << kLevel1 << "(:durative-action " << action.name();
  br(out) << kLevel2 << ":parameters (";
  bool first = true;
  for (const auto& p : action.parameters()) {
    if (!first) out << " ";
    first = false;
    out << "?" << p->name() << " - " << p->type()->reference_name();
  }
  out << ")";
  std::unordered_set<Node*> conditions, effects;
  for (Node* e : action.expressions()) {
    // The duration: an assignment of a number to the duration anchor, or
    // the equality the PDDL reader keeps for ":duration (= ?duration k)".
    if ((ef.is_assign(e) || ef.is_equals(e)) &&
        ef.is_duration_anchor(e->child(0)) &&
        (ef.is_integer_constant(e->child(1)) ||
         ef.is_rational_constant(e->child(1)))) {
      br(out) << kLevel2 << ":duration " << print_pddl_expression(e);
      continue;
    }
    if (!ef.is_temporal_expression(e)) forbidden(e);
    (ef.is_assign(e->child(1)) ? effects : conditions).insert(e);
  }
  // Both blocks are written, empty ones too: a durative action needs them.
  auto block = [&](const char* name, const std::unordered_set<Node*>& set) {
    br(out) << kLevel2 << name << " (and";
    br(out);
    for (Node* e : set) out << kLevel3 << print_pddl_expression(e);
    out << kLevel2 << ")";
  };
  block(":condition", conditions);
  block(":effect", effects);
  br(out) << kLevel1 << ")";
  br(out);
}

void PddlPrinter::print_problem(std::ostream& out) {
  auto& ef = env_.expression_factory();
  for (Node* e : problem_->expressions()) check_kinds(e);
  out << "(define (problem " << problem_name_ << ")";
  br(out) << kLevel1 << "(:domain pddldomain)";
  br(out);
  if (!problem_->instances().empty()) {
    out << kLevel1 << "(:objects";
    for (const auto& [name, instance] : problem_->instances())
      br(out) << kLevel2 << name << " - " << instance->type()->name();
    out << ")";
    br(out);
  }
  std::unordered_set<Node*> initial, goals;
  for (Node* e : problem_->expressions()) {
    if (!ef.is_temporal_expression(e)) forbidden(e);
    (ef.is_assign(e->child(1)) ? initial : goals).insert(e);
  }
  if (!initial.empty()) {
    br(out) << kLevel1 << "(:init";
    for (Node* e : initial) {
      Node* i = e->child(0);
      if (!ef.is_point_interval(i) ||
          !(ef.is_start_anchor(i->child(0)) || ef.is_zero(i->child(0))))
        throw InternalError("Not-start assigns are forbidden!");
      Node* assignment = e->child(1);
      if (ef.is_boolean_constant(assignment->child(1)) &&
          !ef.get_boolean_constant(assignment->child(1)))
        continue;
      br(out) << kLevel2 << print_pddl_expression(assignment);
    }
    br(out) << kLevel1 << ")";
    br(out);
  }
  if (!goals.empty()) {
    br(out) << kLevel1 << "(:goal";
    br(out) << kLevel2 << "(and";
    for (Node* e : goals) {
      Node* i = e->child(0);
      if (!ef.is_point_interval(i) || !ef.is_end_anchor(i->child(0)))
        throw InternalError("Not-end goals are forbidden!");
      br(out) << kLevel3 << print_pddl_expression(e->child(1));
    }
    out << ")";
    br(out) << kLevel1 << ")";
    br(out);
  }
  out << ")";
  br(out);
}

}  // namespace vesko
