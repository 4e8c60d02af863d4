// The ANML writers. Expressions are written by the expression printer; this
// file fixes the text around them. A "line break" below is std::endl (a
// newline and a flush); the other newlines are plain characters.

#include "planner/model/anml_printer.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/expression_payload.h"
#include "planner/model/expression_printer.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/node.h"
#include "planner/model/parameter.h"
#include "planner/model/scopes.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace vesko::model {
namespace {

// "T1 p1, T2 p2" without the parentheses.
void write_parameters(std::ostream& out,
                      const std::vector<std::shared_ptr<ParameterImpl>>& ps) {
  bool first = true;
  for (const auto& p : ps) {
    if (!first) out << ", ";
    first = false;
    out << p->type()->reference_name() << " " << p->name();
  }
}

// Serves fluents and constants alike. No keyword or value type is written, so the result reads
// "d(T1 p1)" and is no declaration; write_scope puts its declarations together itself. Without
// parameters the parentheses go too.
template <class Declared>
void write_signature(std::ostream& out, const Declared& d) {
  out << d.name();
  if (d.has_parameters()) {
    out << "(";
    write_parameters(out, d.parameters());
    out << ")";
  }
}

// Written as the ANML reader takes them: an uncertain duration is a
// statement of its own, without the parentheses of an operator, and an
// interval over the whole action open at one end only shows its anchors.
void write_expressions(std::ostream& out, const ExpressionScope& scope) {
  for (Node* e : scope.expressions()) {
    // Only an in-assign at the root is split into target, ":in" and interval. One nested in a
    // timed expression goes whole to the expression printer.
    if (node_kind(e) == kInAssign)
      out << print_expression(e->child(0), true) << " :in "
          << print_expression(e->child(1), true);
    else
      out << print_expression(e, true);
    out << ";" << std::endl;
  }
}

// The parentheses stay even without parameters, so an empty action gives "action a() {", a newline
// and "};". No newline follows the closing text; write_scope adds it.
void write_action(std::ostream& out, const ActionImpl& a) {
  out << "action " << a.name() << "(";
  write_parameters(out, a.parameters());
  out << ") {\n";
  write_expressions(out, a);
  out << "};";
}

// Declared ahead because write_scope and write_user_type call each other: a type's body is itself
// a scope, which may hold further types.
void write_user_type(std::ostream& out, const UserTypeImpl& t);

// Writes declarations only. The values of constants are left to write_constant_values, which
// callers run once the scope's text is complete.
void write_scope(std::ostream& out, const TypeScope& scope) {
  bool any_before = false;
  // Answers whether the section has anything to write and, as a side effect, puts a blank line
  // between it and the last non-empty one. With constants and actions alone, exactly one blank
  // line is written, between the two. It must run once per section, just before that section's
  // text.
  auto begin_section = [&](bool empty) {
    if (empty) return false;
    if (any_before) out << "\n";
    any_before = true;
    return true;
  };
  if (begin_section(scope.constants().empty())) {
    for (const auto& [name, c] : scope.constants()) {
      out << "constant " << c->type()->reference_name() << " " << name;
      if (c->has_parameters()) {
        out << "(";
        write_parameters(out, c->parameters());
        out << ")";
      }
      out << ";\n";
    }
  }
  if (begin_section(scope.fluents().empty())) {
    for (const auto& [name, f] : scope.fluents()) {
      out << "fluent " << f->type()->reference_name() << " " << name;
      if (f->has_parameters()) {
        out << "(";
        write_parameters(out, f->parameters());
        out << ")";
      }
      out << ";\n";
    }
  }
  if (begin_section(scope.user_types().empty())) {
    for (const auto& [name, t] : scope.user_types()) {
      // A type with constants already ends in a newline, so the one added below leaves a blank
      // line after it.
      write_user_type(out, *t);
      out << "\n";
    }
  }
  if (begin_section(scope.actions().empty())) {
    for (const auto& [name, a] : scope.actions()) {
      write_action(out, *a);
      out << "\n";
    }
  }
}

// "c := v;", "r1.c := v;" or "d(x, *) := v;" for every stored value.
void write_constant_values(std::ostream& out, const TypeScope& scope) {
  for (const auto& [name, c] : scope.constants()) {
    for (const auto& [instance, fv] : c->all_values()) {
      // Entries without a value record are skipped. The key is the owning instance; an empty key
      // means the constant is written without a prefix.
      if (!fv) continue;
      const std::string prefix = instance.empty() ? "" : instance + ".";
      // A constant without parameters has its single value in default_value(); when that is null,
      // no line is written. With parameters, only the stored assignments are read.
      if (c->arity() == 0) {
        if (Node* v = fv->default_value()) {
          out << prefix << c->name() << " := " << print_expression(v) << ";"
              << std::endl;
        }
        continue;
      }
      for (const auto& [tuple, value] : fv->assignments()) {
        out << prefix << c->name() << "(";
        for (std::size_t i = 0; i < tuple.size(); ++i) {
          if (i > 0) out << ", ";
          out << print_expression(tuple[i]);
        }
        // A tuple shorter than the arity leaves the remaining arguments open, and a single star
        // stands for all of them: with arity 3, the tuple (x) gives "d(x, *)" and the empty tuple
        // gives "d(*)".
        if (tuple.size() < c->arity()) out << (tuple.empty() ? "*" : ", *");
        out << ")"
            << " := " << print_expression(value) << ";" << std::endl;
      }
    }
  }
}

// A type without members is just "type T;", and two bases A and B give "type T < A < B;". The
// "with" body appears as soon as one of the four member kinds is present.
void write_user_type(std::ostream& out, const UserTypeImpl& t) {
  out << "type " << t.name();
  // The base set is hashed by address; list it by name so that the text is
  // the same in every run.
  std::vector<std::string> bases;
  for (const auto& b : t.base_types()) bases.push_back(b->reference_name());
  std::sort(bases.begin(), bases.end());
  for (const auto& b : bases) out << " < " << b;
  if (!t.fluents().empty() || !t.constants().empty() ||
      !t.user_types().empty() || !t.actions().empty()) {
    out << " with {\n";
    write_scope(out, t);
    out << "}";
  }
  out << ";";
  // Member values follow the finished declaration, outside its braces. Without constants the text
  // ends at ";" with no newline, which is then up to the caller.
  if (!t.constants().empty()) {
    out << "\n";
    write_constant_values(out, t);
  }
}

}  // namespace

// Instances come before the constant values, whose lines may start with an instance name. The line
// break after the scope is unconditional, so an empty problem is written as a single newline.
std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<ProblemInstanceImpl>& p) {
  write_scope(out, *p);
  out << std::endl;
  for (const auto& [name, i] : p->instances())
    out << "instance " << i->type()->name() << " " << name << ";" << std::endl;
  // The test is on declared constants, not on stored values, so the newline appears even when no
  // value line follows.
  if (!p->constants().empty()) {
    out << "\n";
    write_constant_values(out, *p);
  }
  if (!p->expressions().empty()) {
    out << std::endl;
    write_expressions(out, *p);
  }
  return out;
}

// Overloads are chosen by the static pointer type: a problem held as a pointer to TypeScope is
// written as a bare scope, without instances, values or expressions. The pointer is dereferenced
// untested here and in the other overloads, so it must not be null.
std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<TypeScope>& scope) {
  write_scope(out, *scope);
  return out;
}

std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<UserTypeImpl>& t) {
  write_user_type(out, *t);
  return out;
}

std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<ActionImpl>& a) {
  write_action(out, *a);
  return out;
}

std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<FluentImpl>& f) {
  write_signature(out, *f);
  return out;
}

std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<ConstantImpl>& c) {
  write_signature(out, *c);
  return out;
}

// An action passed through this pointer type loses its header and braces; only its expressions are
// written.
std::ostream& operator<<(std::ostream& out,
                         const std::shared_ptr<ExpressionScope>& scope) {
  write_expressions(out, *scope);
  return out;
}

// A pointer to a class derived from TypeBase that has no overload of its own must be converted
// first. Otherwise the standard library's operator<< for shared_ptr is the better match and prints
// the address.
std::ostream& operator<<(std::ostream& out, std::shared_ptr<TypeBase> t) {
  return out << t->reference_name();
}

std::ostream& operator<<(std::ostream& out, MetricKind kind) {
  switch (kind) {
    case MINIMIZE_MAKESPAN:
      return out << "MINIMIZE_MAKESPAN";
    case MINIMIZE_ACTION_COST:
      return out << "MINIMIZE_ACTION_COST";
    case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
      return out << "MINIMIZE_EXPRESSION_ON_FINAL_VALUE";
    case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
      return out << "MAXIMIZE_EXPRESSION_ON_FINAL_VALUE";
  }
  // Reached only by a value outside the cases above, for which nothing is written. Having no
  // default label lets compilers warn about an enumerator left out.
  return out;
}

}  // namespace vesko::model
