// The expression printer. It walks the tree with an explicit stack of
// pending items (a node still to print, or a fixed text), so that a long
// sum or a deep chain of operators prints without growing the call stack.
// A shared child is printed at each occurrence; there is no memo.
#include "planner/model/expression_printer.h"

#include <ostream>
#include <string>
#include <vector>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/errors.h"
#include "planner/model/expression_payload.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/parameter.h"
#include "planner/model/types.h"

namespace vesko {

namespace {

using namespace model;

// A pending piece of output: a node to print (`text` null), a fixed text
// (`node` null), or, with both set, the label part of a contains node.
struct Item {
  Node* node;
  const char* text;
};

// Marker for the label item, recognised by its address and never written as text.
const char* const kContainsLabel = "";

// The infix text of a two-operand kind with its spaces, or null, which sends expand() on to its
// switch. Equality and iff share one sign, so the output does not tell them apart.
const char* binary_operator(uint32_t kind) {
  switch (kind) {
    case kImply:
      return " implies ";
    case kEquals:
    case kIff:
      return " == ";
    case kLt:
      return " < ";
    case kLe:
      return " <= ";
    case kGt:
      return " > ";
    case kGe:
      return " >= ";
    case kDiv:
      return " / ";
    case kMinus:
      return " - ";
    case kAssign:
      return " := ";
    case kIncrease:
      return " :+= ";
    case kDecrease:
      return " :-= ";
    case kInAssign:
      return " :in ";
    case kIn:
      return " in ";
    case kSubset:
      return " subset ";
    case kUnion:
      return " union ";
    case kIntersection:
      return " intersection ";
    case kDifference:
      return " \\ ";
    default:
      return nullptr;
  }
}

const char* nary_operator(uint32_t kind) {
  switch (kind) {
    case kAnd:
      return " and ";
    case kOr:
      return " or ";
    case kTimes:
      return " * ";
    case kPlus:
      return " + ";
    default:
      return nullptr;
  }
}

// Turns one node at a time into pieces: print() pops the next item, and expand() writes what can
// go out now and leaves the rest on the stack in its place. Nodes are not owned and must outlive
// the call.
class Printer {
 public:
  Printer(std::ostream& os, bool anchors_when_half_open)
      : os_(os), anchors_when_half_open_(anchors_when_half_open) {}

  void print(Node* root) {
    stack_.push_back(Item{root, nullptr});
    while (!stack_.empty()) {
      // Copied, not referenced: the pop destroys the stored item and expand() may reallocate the
      // stack.
      const Item item = stack_.back();
      stack_.pop_back();
      // Tested first, so past this branch the node is set and the text is null or the label
      // marker.
      if (item.node == nullptr) {
        os_ << item.text;
      } else if (item.text == kContainsLabel) {
        const std::string& label =
            static_cast<const IdentifierPayload*>(item.node->payload())->name();
        // Reached after the node's children were written; an empty label adds nothing.
        if (!label.empty()) os_ << " " << label << ":";
      } else {
        expand(item.node);
      }
    }
  }

 private:
  // Pieces of one node, in output order; pushed reversed by flush(). Text
  // before the first child is written at once.
  void text(const char* t) {
    // With no piece waiting, all output before this text is already written, so it can go straight
    // out. Once a child waits, later text has to queue behind it.
    if (pieces_.empty())
      os_ << t;
    else
      pieces_.push_back(Item{nullptr, t});
  }
  void node(Node* n) { pieces_.push_back(Item{n, nullptr}); }
  // For (a and b), the "(" is already out and pieces_ holds a, " and ", b, ")". Pushing from the
  // back leaves a on top, so all of a prints before " and ". The clear matters because text()
  // takes an empty pieces_ to mean that nothing is waiting.
  void flush() {
    for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it)
      stack_.push_back(*it);
    pieces_.clear();
  }

  // "(c1 op c2 op ... cn)".
  void nary(Node* n, const char* op) {
    text("(");
    // No operands give "()", one gives "(x)".
    for (uint64_t i = 0; i < n->arity(); ++i) {
      if (i > 0) text(op);
      node(n->child(i));
    }
    text(")");
  }

  // "(c1, c2, ...)" when there are children.
  void arguments(Node* n) {
    // A reference without arguments prints as its bare name, without "()".
    if (n->arity() == 0) return;
    text("(");
    for (uint64_t i = 0; i < n->arity(); ++i) {
      if (i > 0) text(", ");
      node(n->child(i));
    }
    text(")");
  }

  void expand(Node* n) {
    const uint32_t kind = node_kind(n);
    const Payload* payload = n->payload();
    // The operator tables take their kinds first; the switch sees the others. Direct writes to os_
    // below come out in order only while pieces_ is empty, that is, before the first node() call.
    if (const char* op = nary_operator(kind)) {
      nary(n, op);
    } else if (const char* op2 = binary_operator(kind)) {
      text("(");
      node(n->child(0));
      text(op2);
      node(n->child(1));
      text(")");
    } else {
      switch (kind) {
        case kNot:
          text("(not ");
          node(n->child(0));
          text(")");
          break;
        case kSqrt:
          text("(sqrt(");
          node(n->child(0));
          text(", ");
          node(n->child(1));
          text("))");
          break;
        case kInterval: {
          const auto* p = static_cast<const IntervalPayload*>(payload);
          text(p->left_closed() ? "[" : "(");
          // The arity test comes first since a point interval has no child 1. Start and end,
          // closed left and open right, give "[all)", or "[start, end)" with the flag; when both
          // ends are closed the flag changes nothing and the text is "[all]".
          if (n->arity() == 2 && node_kind(n->child(0)) == kStartAnchor &&
              node_kind(n->child(1)) == kEndAnchor &&
              !(anchors_when_half_open_ &&
                p->left_closed() != p->right_closed())) {
            text("all");
          } else {
            node(n->child(0));
            if (n->arity() != 1) {
              text(", ");
              node(n->child(1));
            }
          }
          text(p->right_closed() ? "]" : ")");
          break;
        }
        case kTemporalExpression:
          node(n->child(0));
          text(" ");
          node(n->child(1));
          break;
        case kStartAnchor:
          os_ << "start";
          break;
        case kEndAnchor:
          os_ << "end";
          break;
        case kDurationAnchor:
          os_ << "duration";
          break;
        case kTimeAnchor:
          os_ << "#t";
          break;
        case kScoping:
          node(n->child(0));
          text(".");
          node(n->child(1));
          break;
        case kTrue:
          os_ << "true";
          break;
        case kFalse:
          os_ << "false";
          break;
        case kRationalConstant: {
          const rational& v =
              static_cast<const RationalPayload*>(payload)->value();
          os_ << v;
          // Keeps a whole rational apart from an integer constant: the rational 3 ends in ".0",
          // the integer 3 does not.
          if (v.is_integer()) os_ << ".0";
          break;
        }
        case kIntegerConstant:
          os_ << static_cast<const IntegerPayload*>(payload)->value();
          break;
        case kUnresolvedSymbol:
          os_ << "unresolved<"
              << static_cast<const IdentifierPayload*>(payload)->name() << ">";
          arguments(n);
          break;
        case kFluentReference:
          // Locked for this write, as the payload's weak pointer does not keep the fluent alive.
          os_ << lock_weak(static_cast<const FluentPayload*>(payload)->object())
                     ->name();
          arguments(n);
          break;
        case kConstantReference:
          os_ << lock_weak(
                     static_cast<const ConstantPayload*>(payload)->object())
                     ->name();
          arguments(n);
          break;
        case kParameterReference:
          os_ << lock_weak(
                     static_cast<const ParameterPayload*>(payload)->object())
                     ->name();
          break;
        case kInstanceReference:
          os_ << lock_weak(
                     static_cast<const InstancePayload*>(payload)->object())
                     ->name();
          break;
        case kLabelReference:
          os_ << "start("
              << static_cast<const IdentifierPayload*>(payload)->name() << ")";
          break;
        case kActionStatusIs: {
          const auto* p = static_cast<const ActionStatusIsPayload*>(payload);
          // The flag was set when the payload was built, so a destroyed instance still goes to
          // lock_weak() instead of printing like a status without an instance.
          if (p->has_instance()) os_ << lock_weak(p->instance())->name() << ".";
          os_ << lock_weak(p->action())->name() << ".action_status_is("
              << p->status() << ")";
          break;
        }
        case kContains:
          node(n->child(0));
          text(" contains");
          if (n->arity() > 1) {
            text(" [");
            node(n->child(1));
            text("]");
          }
          // Queued directly since text() would drop the node the label is read from. The result
          // reads "x contains [y] name:".
          pieces_.push_back(Item{n, kContainsLabel});
          break;
        case kSetConstant:
          text("{");
          for (uint64_t i = 0; i < n->arity(); ++i) {
            if (i > 0) text(", ");
            node(n->child(i));
          }
          text("}");
          break;
        case kForall: {
          const auto& params =
              static_cast<const ForallPayload*>(payload)->parameters();
          // The parameter list goes straight out because no body is queued yet; two bodies a and b
          // then follow as "{a;b;}".
          os_ << "forall (";
          for (std::size_t i = 0; i < params.size(); ++i) {
            if (i > 0) os_ << ", ";
            os_ << params[i]->type()->reference_name() << " "
                << params[i]->name();
          }
          os_ << " ) {";
          for (Node* body : *n) {
            node(body);
            pieces_.push_back(Item{nullptr, ";"});
          }
          text("}");
          break;
        }
        // Each NodeKind has a table entry or a case above, so only a code outside the enum gets
        // here; a new kind needs one or the other to be printable.
        default:
          throw InternalError(
              "Unknown Node type Encountered in Expression Printing");
      }
    }
    flush();
  }

  std::ostream& os_;
  const bool anchors_when_half_open_;
  std::vector<Item> stack_;
  std::vector<Item> pieces_;
};

}  // namespace

std::ostream& operator<<(std::ostream& os, const print_expression& p) {
  Printer(os, p.anchors_when_half_open).print(p.node);
  return os;
}

}  // namespace vesko
