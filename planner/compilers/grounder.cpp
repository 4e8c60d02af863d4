// Grounding enumerates, per lifted object, the combinations of values of
// its finite-domain parameters with the first parameter varying fastest:
// combination c gives parameter i the value (c / (s0 * ... * s(i-1))) mod
// si. Each ground action's expressions pass through the parameter
// substitution, the fluent-application substitution, the simplifier and
// the constant check; the result decides whether the combination is kept.
// The walkers that do not depend on one combination live for the whole run
// and memoise across actions.

#include "planner/compilers/grounder.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unordered_set>

#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/errors.h"
#include "planner/model/expression_factory.h"
#include "planner/model/expression_payload.h"
#include "planner/model/expression_substituter.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/log.h"
#include "planner/model/model_factory.h"
#include "planner/model/parameter.h"
#include "planner/model/problem_instance.h"
#include "planner/model/simulated_effect.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"
#include "planner/plans/partial_order_temporal_plan.h"
#include "planner/plans/time_triggered_plan.h"

namespace vesko::model {
namespace {

template <class... Parts>
void debug(const Parts&... parts) {
  // Tested before any output is composed, so a silent run does not pay for formatting the parts.
  if (Log::reporting_level_ < DEBUG || Log::stream_ == nullptr) return;
  Log line(DEBUG);
  ((*Log::stream_ << parts), ...);
}

// The number of combinations, 0 when a domain is empty.
std::size_t combinations(const std::vector<std::vector<Node*>>& domains) {
  // Starting at 1 means that an empty list of domains has one combination, the empty one.
  std::size_t total = 1;
  for (const auto& d : domains) total *= d.size();
  return total;
}

// The values of combination `c`, first domain fastest.
void decode(std::size_t c, const std::vector<std::vector<Node*>>& domains,
            std::vector<Node*>& values) {
  // For domains of sizes 2 and 3, c = 5 gives index 5 % 2 = 1, then c becomes 2 and gives index 2
  // % 3 = 2. An empty domain would divide by zero; the callers loop up to combinations(), which is
  // 0 in that case.
  values.resize(domains.size());
  for (std::size_t i = 0; i < domains.size(); ++i) {
    values[i] = domains[i][c % domains[i].size()];
    c /= domains[i].size();
  }
}

// Makes new parameter objects for the positions marked in `open`, in their old order. A ground
// action thus has parameters of its own, and references to the lifted ones must be replaced by
// references to the copies.
std::vector<std::shared_ptr<ParameterImpl>> copy_parameters(
    const std::vector<std::shared_ptr<ParameterImpl>>& params,
    const std::vector<bool>& open) {
  std::vector<std::shared_ptr<ParameterImpl>> copies;
  for (std::size_t i = 0; i < params.size(); ++i)
    if (open[i])
      copies.push_back(std::make_shared<ParameterImpl>(params[i]->name(),
                                                       params[i]->type()));
  return copies;
}

// The substitution of a combination's parameter images into statements
// built of plain nodes only: nodes that the substitution walk rebuilds over
// their substituted children from their own payload, and leaves. It gives
// the walk's nodes, made in the walk's order (children last to first).
class PlainBinding {
 public:
  explicit PlainBinding(ExpressionFactory& ef) : ef_(ef) {}

  // One kind outside the list at any depth makes the expression not plain. A sum or a forall, for
  // example, goes through the general substituter instead.
  static bool is_plain(Node* e) { return (e->kinds() & ~kPlainKinds) == 0; }

  // The images of the parameter references of one combination.
  std::vector<std::pair<Node*, Node*>>& images() { return images_; }

  Node* operator()(Node* e) { return bind(e, 0); }

 private:
  static constexpr uint64_t kPlainKinds =
      kind_bit(kAnd) | kind_bit(kOr) | kind_bit(kNot) | kind_bit(kImply) |
      kind_bit(kEquals) | kind_bit(kIff) | kind_bit(kLt) | kind_bit(kLe) |
      kind_bit(kGt) | kind_bit(kGe) | kind_bit(kDiv) | kind_bit(kMinus) |
      kind_bit(kAssign) | kind_bit(kIncrease) | kind_bit(kDecrease) |
      kind_bit(kInterval) | kind_bit(kTemporalExpression) |
      kind_bit(kStartAnchor) | kind_bit(kEndAnchor) |
      kind_bit(kDurationAnchor) | kind_bit(kTimeAnchor) | kind_bit(kTrue) |
      kind_bit(kFalse) | kind_bit(kRationalConstant) |
      kind_bit(kIntegerConstant) | kind_bit(kFluentReference) |
      kind_bit(kConstantReference) | kind_bit(kParameterReference) |
      kind_bit(kInstanceReference);
  // Below this depth the walk recurses; deeper statements continue on a
  // stack of their own, so that depth costs no call stack.
  static constexpr std::size_t kRecursionDepth = 2000;

  Node* bind(Node* e, std::size_t depth) {
    Node* image;
    if (bound(e, image)) return image;
    // From here on the frames live in a vector. The lists of children below this depth belong to
    // the callers still at work and stay untouched.
    if (depth == kRecursionDepth) return walk(e, depth);
    // Depth grows by one per call, so the table is at most one list short.
    if (children_.size() == depth) children_.emplace_back();
    // Every slot is written below.
    children_[depth].resize(e->arity());
    bool same = true;
    // Going from last to first creates new nodes in the same order as the general substitution,
    // and with it gives them the same order of ids.
    for (std::size_t i = e->arity(); i-- > 0;) {
      // The list is read again after the call, which may grow the table.
      Node* c = bind(e->child(i), depth + 1);
      children_[depth][i] = c;
      same = same && c == e->child(i);
    }
    // Giving back the node itself when no child changed avoids a needless request to the factory.
    return same ? e : ef_.make_with_other_children(e, children_[depth]);
  }

  // The same walk from its own stack, its lists of children from `base` on.
  Node* walk(Node* e, std::size_t base) {
    // Starts with an empty stack; the walk ends when the frame entered for `e` is popped, with its
    // rebuilt node as the result.
    frames_.clear();
    enter(e, base);
    for (;;) {
      const std::size_t depth = base + frames_.size() - 1;
      Frame& f = frames_.back();
      // All children are in place, so the node can be made. It must be made before pop_back, which
      // ends the life of the frame that `f` refers to.
      if (f.next == 0) {
        Node* made =
            f.same ? f.node
                   : ef_.make_with_other_children(f.node, children_[depth]);
        frames_.pop_back();
        if (frames_.empty()) return made;
        take(made, depth - 1);
        continue;
      }
      Node* image;
      // The count is lowered first, so `next` is the index of the child now being bound. take()
      // uses that index once the child's image is known, possibly many frames later.
      Node* c = f.node->child(--f.next);
      if (bound(c, image))
        take(image, depth);
      else
        enter(c, base);
    }
  }

  // A node being rebuilt: its children are bound last to first, `next`
  // counting down to the one bound next.
  struct Frame {
    Node* node;
    std::size_t next;
    bool same;
  };

  // The image of `e` when it is found without entering it: `e` itself when
  // no parameter occurs in it, the parameter's image for a reference.
  bool bound(Node* e, Node*& image) const {
    image = e;
    // The kind bits tell that no parameter occurs below, which spares the walk whole subtrees.
    if ((e->kinds() & kind_bit(kParameterReference)) == 0) return true;
    // Some other node that contains a parameter: the caller has to enter it, and `image` means
    // nothing yet.
    if (node_kind(e) != kParameterReference) return false;
    for (const auto& [key, value] : images_)
      if (key == e) {
        image = value;
        break;
      }
    // A reference without an image, such as one to a parameter of another scope, stands for
    // itself.
    return true;
  }

  void enter(Node* e, std::size_t base) {
    // Taken before the push, this equals the depth that walk() computes from the stack after it.
    const std::size_t depth = base + frames_.size();
    if (children_.size() == depth) children_.emplace_back();
    // Every slot is written before the node is made.
    children_[depth].resize(e->arity());
    frames_.push_back(Frame{e, e->arity(), true});
  }

  // Gives the child just bound to the node on top, whose list is at `depth`.
  void take(Node* image, std::size_t depth) {
    Frame& f = frames_.back();
    children_[depth][f.next] = image;
    // One replaced child is enough to have the parent rebuilt.
    f.same = f.same && image == f.node->child(f.next);
  }

  ExpressionFactory& ef_;
  std::vector<std::pair<Node*, Node*>> images_;
  std::vector<Frame> frames_;
  // One list of children per depth, kept from node to node.
  std::vector<std::vector<Node*>> children_;
};

// Whether the simplifier or the constant check may change an instance of
// `e`: it holds a connective, a comparison, arithmetic or a constant.
bool may_fold(ExpressionFactory& ef, Node* e) {
  std::vector<Node*> pending{e};
  while (!pending.empty()) {
    Node* n = pending.back();
    pending.pop_back();
    switch (node_kind(n)) {
      case kAnd:
      case kOr:
      case kNot:
      case kImply:
      case kIff:
      case kEquals:
      case kLt:
      case kLe:
      case kGt:
      case kGe:
      case kTimes:
      case kPlus:
      case kDiv:
      case kMinus:
      case kSqrt:
      case kConstantReference:
      case kForall:
      case kIn:
      case kSubset:
      case kUnion:
      case kIntersection:
      case kDifference:
        return true;
      default:
        break;
    }
    // An assignment of an instance to a fluent over plain arguments runs through here to the end
    // and gives false; one with an addition in its value gives true.
    for (Node* c : *n) pending.push_back(c);
  }
  (void)ef;
  return false;
}

// Whether a name of `p` that has_name knows (of a fluent, constant, action,
// user type, instance or label) begins with `lifted`_.
bool names_begin_with(const ProblemInstanceImpl& p, const std::string& lifted) {
  const std::string prefix = lifted + "_";
  auto in = [&](const auto& table) {
    // In a sorted table the first name not below the prefix begins with it if any name does. For
    // "move", the search for "move_" finds "move_to" and skips "move" itself.
    auto it = table.lower_bound(prefix);
    return it != table.end() &&
           it->first.compare(0, prefix.size(), prefix) == 0;
  };
  return in(p.fluents()) || in(p.constants()) || in(p.actions()) ||
         in(p.user_types()) || in(p.instances()) || in(p.labels());
}

// The numbers below `n` in the order of their decimal texts (0, 1, 10,
// 100, ..., 11, ..., 2, ...).
std::vector<std::size_t> text_order(std::size_t n) {
  std::vector<std::size_t> order;
  if (n == 0) return order;
  order.reserve(n);
  order.push_back(0);
  std::vector<std::size_t> pending;
  // Pushed from 9 down, so that the stack gives the smaller digit first. Zero is placed by hand,
  // because no other number's text starts with it.
  for (std::size_t d = 9; d >= 1; --d)
    if (d < n) pending.push_back(d);
  while (!pending.empty()) {
    const std::size_t x = pending.back();
    pending.pop_back();
    order.push_back(x);
    // Extensions of x come before its next sibling. With n = 12, taking 1 pushes 11 and 10, so the
    // order is 0, 1, 10, 11, 2, ..., 9.
    for (std::size_t d = 10; d-- > 0;)
      if (10 * x + d < n) pending.push_back(10 * x + d);
  }
  return order;
}

[[noreturn]] void missing_cost(const ActionImpl& action) {
  InternalError err("The following action does not have a cost: ");
  err << action.name();
  throw err;
}

}  // namespace

Grounder::Grounder(const std::shared_ptr<ProblemInstanceImpl>& problem,
                   bool ground_fluents, bool prune_actions)
    : BasicTransformer(problem),
      ground_fluents_(ground_fluents),
      prune_actions_(prune_actions) {}

Grounder::~Grounder() = default;

// Lists the values of the finite-domain parameters and appends their positions to `finite`; entry
// k of the result belongs to params[finite[k]]. Parameters with an infinite type are left out and
// stay open in the ground object. The order of the values fixes which combination gets which
// number.
std::vector<std::vector<Node*>> Grounder::domains(
    const std::vector<std::shared_ptr<ParameterImpl>>& params,
    std::vector<std::size_t>& finite) const {
  ExpressionFactory& ef = input_problem_->env().expression_factory();
  std::vector<std::vector<Node*>> result;
  for (std::size_t i = 0; i < params.size(); ++i) {
    auto type = params[i]->type();
    if (!type->is_finite_domain()) continue;
    finite.push_back(i);
    std::vector<Node*> values;
    switch (type->kind()) {
      case TypeBase::BOOLEAN:
        // True comes first, so combination 0 has the value true here.
        values = {ef.make_boolean_constant(true),
                  ef.make_boolean_constant(false)};
        break;
      case TypeBase::INTEGER: {
        const auto& t = static_cast<const IntegerTypeBase&>(*type);
        unsigned long n = domain_size(input_problem_->instances(), params[i]);
        // The values count up from the lower bound: with lower bound 3 and size 3 they are 3, 4
        // and 5.
        for (unsigned long v = 0; v < n; ++v)
          values.push_back(
              ef.make_integer_constant(t.lower_bound() + integer(v)));
        break;
      }
      case TypeBase::RATIONAL:
        // A finite rational type contributes a single value, its lower bound.
        values = {ef.make_rational_constant(
            static_cast<const RationalTypeBase&>(*type).lower_bound())};
        break;
      case TypeBase::USER_DEFINED:
        // A type without instances gives an empty domain, and with it no combination at all.
        for (const auto& [name, instance] : input_problem_->instances(type))
          values.push_back(ef.make_instance_reference(instance));
        break;
      default:
        throw InternalError("Found an undefined finite-domain type");
    }
    result.push_back(std::move(values));
  }
  return result;
}

std::string Grounder::ground_name(const std::string& lifted,
                                  std::size_t& counter, bool may_clash) const {
  // One allocation: the name and its number's digits.
  char digits[24];
  // A 64-bit number has at most 20 digits, so the buffer suffices. The counter moves on even if
  // the name turns out to be taken.
  const auto end = std::to_chars(digits, digits + sizeof digits, counter++).ptr;
  std::string name;
  name.reserve(lifted.size() + 1 + static_cast<std::size_t>(end - digits));
  name.append(lifted).append(1, '_').append(digits, end);
  if (!may_clash) return name;
  // Each retry appends to the taken name: if "move_0" exists, the next try is "move_0move_1", and
  // the counter then stands at 2.
  while (input_problem_->has_name(name))
    name += lifted + "_" + std::to_string(counter++);
  return name;
}

void Grounder::ground_fluents(
    std::vector<std::shared_ptr<FluentImpl>>& fluents) {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  for (const auto& [name, f] : input_problem_->fluents()) {
    std::vector<std::size_t> finite;
    auto values_of = domains(f->parameters(), finite);
    // With nothing to fix, the fluent goes into the output as the same object and gets no entry in
    // the maps.
    if (finite.empty()) {
      fluents.push_back(f);
      continue;
    }
    std::vector<bool> open(f->parameters().size(), true);
    for (std::size_t i : finite) open[i] = false;
    // Numbering starts at 0 for each lifted fluent, as the lifted name already tells the groups
    // apart.
    fluent_counter_ = 0;
    const bool clash = names_begin_with(*input_problem_, name);
    const std::size_t total = combinations(values_of);
    std::vector<Node*> values;
    for (std::size_t c = 0; c < total; ++c) {
      auto g = env.model_factory()->make_fluent(
          ground_name(name, fluent_counter_, clash), f->type(), {},
          copy_parameters(f->parameters(), open));
      fluents.push_back(g);
      decode(c, values_of, values);
      // fun_apply uses this map to turn an application on these values into the ground fluent. The
      // map below goes the other way, for map_back.
      lifted_to_ground_fluent_.emplace(GroundKey<FluentImpl>{f, values}, g);
      ground_to_lifted_fluent_ref_.emplace(ef.make_fluent_reference(g, {}),
                                           ef.make_fluent_reference(f, values));
    }
  }
}

void Grounder::ground_constants(
    std::vector<std::shared_ptr<ConstantImpl>>& constants) {
  Environment& env = input_problem_->env();
  const bool pddl = env.configuration().get_boolean_value("pddl");
  for (const auto& [name, c] : input_problem_->constants()) {
    if (!c->has_parameters()) {
      constants.push_back(c);
      continue;
    }
    // Unlike a fluent, a constant cannot keep open parameters: its value table is split into one
    // value per ground constant.
    for (const auto& p : c->parameters())
      if (!p->type()->is_finite_domain())
        throw InternalError(
            "Ground all not supported for Constant with infinite formal "
            "parameters!");
    std::vector<std::size_t> finite;
    auto values_of = domains(c->parameters(), finite);
    constant_counter_ = 0;
    const bool clash = names_begin_with(*input_problem_, name);
    const std::size_t total = combinations(values_of);
    auto table = c->value();
    std::vector<Node*> values;
    for (std::size_t k = 0; k < total; ++k) {
      decode(k, values_of, values);
      Node* a = table == nullptr ? nullptr : table->assignment(values);
      std::shared_ptr<FunctionValueImpl> ground_value;
      // A combination without a value is accepted under the "pddl" setting, where the ground
      // constant gets an empty function value; otherwise it ends the grounding with an error.
      if (a == nullptr) {
        if (!pddl)
          throw InternalError("Constants values are not fully defined!");
        ground_value = std::make_shared<FunctionValueImpl>();
      } else {
        ground_value = std::make_shared<FunctionValueImpl>(a);
      }
      auto g = env.model_factory()->make_constant(
          ground_name(name, constant_counter_, clash), c->type(), {}, {},
          {{"", ground_value}});
      constants.push_back(g);
      lifted_to_ground_constant_.emplace(GroundKey<ConstantImpl>{c, values}, g);
    }
  }
}

// Adds the ground versions of one action to `actions` and their costs to `costs`. An action
// without finite-domain parameters gives one action under its own name; the others go through the
// loop over combinations, which may drop some. The fluents and constants must be ground by now,
// because `fun_apply` looks them up.
void Grounder::ground_action(
    const std::shared_ptr<ActionImpl>& action,
    const ExpressionSimplifier& simplifier,
    const FunApplySubstituter& fun_apply, const MinimizeActionCost* cost_metric,
    std::vector<std::shared_ptr<ActionImpl>>& actions,
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*>& costs) {
  Environment& env = input_problem_->env();
  ExpressionFactory& ef = env.expression_factory();
  ModelFactory& mf = *env.model_factory();
  if (ground_fluents_ && !action->simulated_effects().empty())
    throw InternalError(
        "Grounding on fluents cannot be applied to problem with simulated "
        "effects");
  Node* lifted_cost = nullptr;
  if (cost_metric != nullptr) {
    // A missing cost is reported when an instance is about to be made. An action whose
    // combinations are all dropped therefore needs none.
    auto found = cost_metric->costs.find(action);
    if (found != cost_metric->costs.end()) lifted_cost = found->second;
  }
  // Records a kept action in both directions for the plan mappings. Dropped combinations are not
  // entered, so a step that uses one is unknown to map_forward.
  auto add = [&](std::shared_ptr<ActionImpl> ground,
                 const std::vector<Node*>& values, Node* cost) {
    ground_to_lifted_action_.emplace(ground, LiftedAction{action, values});
    lifted_to_ground_action_.emplace(GroundKey<ActionImpl>{action, values},
                                     ground);
    actions.push_back(ground);
    if (cost_metric != nullptr) costs.emplace(ground, cost);
  };

  const auto& params = action->parameters();
  std::vector<std::size_t> finite;
  auto values_of = domains(params, finite);
  if (finite.empty()) {
    // No value to fix: one action over copies of the parameters.
    ExpressionSubstituter::NodeMap map;
    std::vector<std::shared_ptr<ParameterImpl>> copies =
        copy_parameters(params, std::vector<bool>(params.size(), true));
    for (std::size_t i = 0; i < params.size(); ++i)
      map.emplace(ef.make_parameter_reference(params[i]),
                  ef.make_parameter_reference(copies[i]));
    ExpressionSubstituter sub(env, map, {}, false);
    // Statements that fold to true or false stay in the action on this path; leaving them out is
    // done in the loop over combinations.
    auto rewrite = [&](Node* e) {
      return params.empty() ? simplifier(fun_apply(e))
                            : simplifier(fun_apply(sub(e)));
    };
    std::vector<Node*> body;
    for (Node* e : action->expressions()) body.push_back(rewrite(e));
    Node* cost = nullptr;
    if (cost_metric != nullptr) {
      if (lifted_cost == nullptr) missing_cost(*action);
      cost = rewrite(lifted_cost);
    }
    add(mf.make_action(action->name(), {}, action->is_process(), copies, body,
                       action->simulated_effects()),
        {}, cost);
    return;
  }

  std::vector<bool> open(params.size(), true);
  for (std::size_t i : finite) open[i] = false;
  // Marks where this action's ground actions begin, for the reordering at the end.
  const std::size_t first_action = actions.size();
  action_counter_ = 0;
  // Looked up once per lifted action, which spares the usual case a name search for each
  // combination.
  const bool clash = names_begin_with(*input_problem_, action->name());
  // Only the expressions with something to fold or check go through the
  // simplifier and the constant check: on the others both walks would
  // rebuild every node unchanged. The fluent-application substitution
  // acts only when it is enabled.
  std::unordered_set<Node*> folded;
  // Keyed by the lifted expression, since rewrite() gets that one and not its instance.
  for (Node* e : action->expressions())
    if (may_fold(ef, e)) folded.insert(e);
  if (lifted_cost != nullptr && may_fold(ef, lifted_cost))
    folded.insert(lifted_cost);
  const std::size_t total = combinations(values_of);
  std::vector<Node*> values;
  // The parameters' references, made in the first combination's order.
  std::vector<Node*> refs(params.size(), nullptr);
  PlainBinding bind(ef);
  ConstantChecker check(env);
  // Lists of one combination, kept from combination to combination.
  std::vector<std::shared_ptr<ParameterImpl>> copies;
  // The targets assigned at each time, to find one assigned twice.
  std::vector<std::pair<Node*, Node*>> assigned;
  std::vector<Node*> kept;
  std::vector<std::shared_ptr<SimulatedEffectImpl>> simulated;
  for (std::size_t c = 0; c < total; ++c) {
    try {
      decode(c, values_of, values);
      std::vector<std::pair<Node*, Node*>>& images = bind.images();
      images.clear();
      copies.clear();
      // `values` has entries for finite-domain parameters only, so it needs its own index. With
      // parameters (r, d, l) where d is open and values (r1, l2), r takes entry 0, d gets a copy,
      // and l takes entry 1.
      std::size_t next_value = 0;
      for (std::size_t i = 0; i < params.size(); ++i) {
        if (refs[i] == nullptr)
          refs[i] = ef.make_parameter_reference(params[i]);
        if (open[i]) {
          copies.push_back(std::make_shared<ParameterImpl>(params[i]->name(),
                                                           params[i]->type()));
          images.emplace_back(refs[i],
                              ef.make_parameter_reference(copies.back()));
        } else {
          images.emplace_back(refs[i], values[next_value++]);
        }
      }
      // The walk, for what the plain binding does not take, made when
      // first needed.
      std::optional<ExpressionSubstituter> walk;
      auto sub = [&](Node* e) {
        if (PlainBinding::is_plain(e)) return bind(e);
        // Built at most once per combination and dropped with it, as it holds that combination's
        // images.
        if (!walk) {
          ExpressionSubstituter::NodeMap map(images.begin(), images.end());
          walk.emplace(env, map, ExpressionSubstituter::NodeMap{}, false);
        }
        return (*walk)(e);
      };
      // The order matters: fluent applications are looked up by their values, so the parameters
      // must be bound first, and the constant check sees what the simplifier has left.
      auto rewrite = [&](Node* e) {
        Node* r = sub(e);
        if (ground_fluents_) r = fun_apply(r);
        return folded.count(e) != 0 ? check(simplifier(r)) : r;
      };
      assigned.clear();
      kept.clear();
      bool pruned = false;
      for (Node* e : action->expressions()) {
        Node* g = nullptr;
        // Caught here so that the log can say why; the combination is dropped whether or not
        // pruning is enabled.
        try {
          g = rewrite(e);
        } catch (const UndefinedConstantError& err) {
          debug("--> Pruning action ", action->name(),
                " because it contains a constant that ",
                "is not initialized: ", err.what());
          pruned = true;
          break;
        }
        Node* truth = g;
        // For a timed statement the body decides, not the interval.
        if (ef.is_temporal_expression(g)) truth = g->child(1);
        if (ef.is_boolean_constant(truth)) {
          // A statement that holds in this combination asks nothing of the plan and is left out.
          if (ef.get_boolean_constant(truth)) continue;
          kept.push_back(g);
          // A false statement makes the action inapplicable. Without pruning the action is kept
          // with the false statement in it.
          if (prune_actions_) {
            pruned = true;
            break;
          }
          continue;
        }
        kept.push_back(g);
        Node* time = nullptr;
        // Null means that the statement is no effect; otherwise `time` is set along with the
        // target.
        if (Node* f = effect_target(ef, g, time)) {
          // The target is the fluent reference itself.
          ef.get_fluent_from_reference(f);
          const std::pair<Node*, Node*> target{time, f};
          // Catches parameters that fall together. A move from `from` to `to` that assigns
          // at(from) and at(to) at its end gets the same target twice when both are l1. Without
          // pruning both effects stay.
          if (std::find(assigned.begin(), assigned.end(), target) !=
              assigned.end()) {
            if (prune_actions_) {
              pruned = true;
              break;
            }
          } else {
            assigned.push_back(target);
          }
        }
      }
      simulated.clear();
      for (const auto& lifted : action->simulated_effects()) {
        std::vector<Node*> fluents;
        for (Node* f : lifted->fluents) fluents.push_back(sub(f));
        simulated.push_back(
            std::make_shared<SimulatedEffectImpl>(SimulatedEffectImpl{
                lifted->timing, fluents,
                [lifted, fixed = values](
                    const SearchState* state,
                    const std::unordered_map<Node*, std::size_t>& slots,
                    const std::vector<Node*>&) {
                  return lifted->function(state, slots, fixed);
                }}));
      }
      // Leaving before a name is made keeps the numbers dense: if combination 1 of 0 to 3 is
      // dropped, combinations 0, 2 and 3 become _0, _1 and _2.
      if (pruned) continue;
      // The cost comes first, so that an undefined constant in it drops the
      // whole combination.
      Node* cost = nullptr;
      if (cost_metric != nullptr) {
        if (lifted_cost == nullptr) missing_cost(*action);
        cost = rewrite(lifted_cost);
      }
      // The name is taken after the last step that may find an undefined constant, so a failing
      // cost uses up no number.
      auto ground =
          mf.make_action(ground_name(action->name(), action_counter_, clash),
                         {}, action->is_process(), copies, kept, simulated);
      add(ground, values, cost);
    } catch (const UndefinedConstantError&) {
      // The combination has no defined instance.
    }
    // The nodes of one combination are not met again (they hold its
    // values), so the memos are dropped to keep them small.
    simplifier.clear_memoization();
    fun_apply.clear_memoization();
    check.clear_memoization();
  }
  // Named <lifted>_0, _1, ...: put in name order, the problem's table takes
  // each at its end.
  if (!clash) {
    const auto first = actions.begin() + first_action;
    // The actions are moved out first, as writing them back in place would overwrite some not yet
    // moved.
    std::vector<std::shared_ptr<ActionImpl>> made(
        std::make_move_iterator(first), std::make_move_iterator(actions.end()));
    std::size_t k = 0;
    for (std::size_t i : text_order(made.size()))
      first[k++] = std::move(made[i]);
  }
}

// Builds the output problem and fills the maps for plan mapping. Fluents and constants come first,
// since metrics, actions, expressions and orderings all go through `fun_apply`, which reads the
// maps they fill.
void Grounder::do_computation() {
  require_flat(*input_problem_,
               "The grounding phase can be only applied to flattened models!");
  debug("Grounder started!");
  Environment& env = input_problem_->env();
  ExpressionSimplifier simplifier(env);

  debug("--> Re-introduce the top-level instances");
  std::vector<std::shared_ptr<InstanceImpl>> instances;
  for (const auto& [name, i] : input_problem_->instances())
    instances.push_back(i);

  std::vector<std::shared_ptr<FluentImpl>> fluents;
  std::vector<std::shared_ptr<ConstantImpl>> constants;
  if (ground_fluents_) {
    debug("--> Ground the top-level fluents and constants");
    ground_fluents(fluents);
    ground_constants(constants);
  } else {
    debug("--> Re-introduce the top-level fluents and constants");
    for (const auto& [name, f] : input_problem_->fluents())
      fluents.push_back(f);
    for (const auto& [name, c] : input_problem_->constants())
      constants.push_back(c);
  }
  // Gets pointers to the maps, which stay empty when fluents are not ground.
  FunApplySubstituter fun_apply(env, ground_fluents_, &lifted_to_ground_fluent_,
                                &lifted_to_ground_constant_);

  debug("--> Re-introduce the user types");
  std::vector<std::shared_ptr<UserTypeImpl>> user_types;
  for (const auto& [name, t] : input_problem_->user_types())
    user_types.push_back(t);

  std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
  const MinimizeActionCost* cost_metric = nullptr;
  for (const auto& m : input_problem_->metrics()) {
    switch (m->kind) {
      case MINIMIZE_ACTION_COST:
        // Costs are listed by action, and a single table is carried through the grounding, so a
        // second metric of this kind cannot be served.
        if (cost_metric != nullptr)
          throw InternalError("Multiple MINIMIZE_ACTION_COST metrics");
        // Set aside until the ground actions exist; it is rebuilt with their costs below and goes
        // last in the list.
        cost_metric = static_cast<const MinimizeActionCost*>(m.get());
        break;
      case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
        metrics.push_back(std::make_shared<MinimizeExpressionOnFinalValue>(
            fun_apply(static_cast<const MinimizeExpressionOnFinalValue&>(*m)
                          .expression)));
        break;
      case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
        metrics.push_back(std::make_shared<MaximizeExpressionOnFinalValue>(
            fun_apply(static_cast<const MaximizeExpressionOnFinalValue&>(*m)
                          .expression)));
        break;
      default:
        // Other kinds are passed on as the same object.
        metrics.push_back(m);
    }
  }

  debug("--> Ground the actions");
  std::vector<std::shared_ptr<ActionImpl>> actions;
  std::unordered_map<std::shared_ptr<ActionImpl>, Node*> costs;
  for (const auto& [name, a] : input_problem_->actions())
    ground_action(a, simplifier, fun_apply, cost_metric, actions, costs);
  if (cost_metric != nullptr) {
    auto metric = std::make_shared<MinimizeActionCost>();
    metric->costs = std::move(costs);
    metrics.push_back(metric);
  }

  debug("--> Re-introduce all the expressions");
  // Without ground fluents the walk gives a plain statement back as it is.
  std::vector<Node*> expressions;
  expressions.reserve(input_problem_->expressions().size());
  for (Node* e : input_problem_->expressions())
    expressions.push_back(ground_fluents_ || !PlainBinding::is_plain(e)
                              ? fun_apply(e)
                              : e);
  std::vector<std::pair<Node*, Node*>> orderings;
  for (const auto& [a, b] : input_problem_->labels_orderings())
    orderings.emplace_back(fun_apply(a), fun_apply(b));

  output_problem_ = env.model_factory()->make_problem_instance(
      actions, fluents, constants, instances, user_types, expressions,
      orderings, metrics, input_problem_->no_moving_targets());
  debug("Grounding completed! (", actions.size(), " actions resulting)");
}

// Finds the lifted action of a ground one and joins the recorded finite values with the step's own
// values. The caller supplies the message for an unknown action.
Grounder::LiftedAction Grounder::lifted_step(
    const std::shared_ptr<ActionImpl>& action,
    const std::vector<Node*>& parameters, const char* unknown) const {
  auto found = ground_to_lifted_action_.find(action);
  if (found == ground_to_lifted_action_.end()) throw InternalError(unknown);
  const auto& [lifted, recorded] = found->second;
  const auto& params = lifted->parameters();
  // Both lists together must fill the lifted parameters exactly; the merge below indexes them
  // without a further check.
  if (recorded.size() + parameters.size() != params.size())
    throw InternalError(
        "Missing parameters initialization in grounder map-back!");
  std::vector<Node*> merged;
  std::size_t r = 0, g = 0;
  // Restores the declared order: for parameters (r, d, l) with d open, recorded (r1, l2) and given
  // (5) merge to (r1, 5, l2).
  for (const auto& p : params)
    merged.push_back(p->type()->is_finite_domain() ? recorded[r++]
                                                   : parameters[g++]);
  return {lifted, merged};
}

std::shared_ptr<Plan> Grounder::map_back(std::shared_ptr<Plan> plan) const {
  Environment& env = input_problem_->env();
  ExpressionSubstituter sub(env, ground_to_lifted_fluent_ref_, {}, false);
  // A step may have no post-condition; null stays null instead of being walked.
  auto post = [&](Node* e) { return e == nullptr ? nullptr : sub(e); };
  const char* unknown = "Found an action that is unknown to the grounder!";
  if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) {
    auto result = std::make_shared<POTPlan>(plan->env());
    std::unordered_map<POTPlan::StepPtr, POTPlan::StepPtr> images;
    // All steps are made before any precedence is copied, so that the second loop finds the image
    // of each ordered step.
    for (const auto& s : pot->ordered_steps()) {
      auto [action, params] = lifted_step(s->action, s->parameters, unknown);
      // Ids follow the order of the steps and start at 1.
      const std::uint64_t id = result->steps.size() + 1;
      auto step =
          s->has_duration
              ? std::make_shared<POTStep>(id, s->delay, action, params,
                                          s->duration, post(s->post_condition),
                                          nullptr)
              : std::make_shared<POTStep>(id, s->delay, action, params,
                                          post(s->post_condition), nullptr);
      result->steps.insert(step);
      // Creates an empty entry, so that a step without predecessors is in the table as well.
      result->precedences[step];
      images.emplace(s, step);
    }
    for (const auto& s : pot->ordered_steps())
      for (const auto& t : pot->predecessors(s)) {
        auto image = images.find(t);
        // A predecessor outside the ordered steps has no image and is entered as it is. The step
        // `s` itself was given one in the first loop.
        result->add_precedence(image == images.end() ? t : image->second,
                               images.at(s));
      }
    return result;
  }
  if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) {
    auto result = std::make_shared<TimeTriggeredPlan>(plan->env());
    for (const auto& [time, list] : tt->steps)
      for (const auto& s : list) {
        // The step keeps its start time and its place in the list; only the action, its parameters
        // and the post-condition are translated.
        auto [action, params] = lifted_step(s->action, s->parameters, unknown);
        result->steps[time].push_back(
            s->has_duration ? std::make_shared<TimeTriggeredStep>(
                                  s->start_time, action, params, s->duration,
                                  post(s->post_condition), nullptr)
                            : std::make_shared<TimeTriggeredStep>(
                                  s->start_time, action, params,
                                  post(s->post_condition), nullptr));
      }
    return result;
  }
  throw InternalError("Unknown plan kind to be converted by grounder");
}

BasicTransformer::Step Grounder::map_back(
    std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
    std::vector<Node*> parameters) const {
  auto [lifted, merged] =
      lifted_step(action, parameters,
                  "Found an action that is unknown to the transformer!");
  return {instance, lifted, merged};
}

std::vector<BasicTransformer::ForwardStep> Grounder::map_forward(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl> action,
    std::vector<Node*> parameters) const {
  // A linear search, since the match also asks for a ground action without open parameters. The
  // given values must be the recorded ones in the same order, and the resulting step has neither
  // instance nor parameters.
  for (const auto& [ground, lifted] : ground_to_lifted_action_) {
    if (lifted.first == action && lifted.second == parameters &&
        !ground->has_parameters())
      return {ForwardStep{nullptr, ground, {}, nullptr}};
  }
  throw InternalError(
      "Grounder map forward works only with action with only finite "
      "parameters!");
}

std::shared_ptr<TimeTriggeredPlan> Grounder::map_forward(
    std::shared_ptr<TimeTriggeredPlan> plan) const {
  auto result = std::make_shared<TimeTriggeredPlan>(plan->env());
  for (const auto& [time, list] : plan->steps)
    for (const auto& s : list) {
      const auto& params = s->action->parameters();
      // Checked first, because the split below reads one value per parameter.
      if (s->parameters.size() != params.size()) {
        InternalError err("Wrong number of parameter values for action ");
        err << s->action->name() << ": " << s->parameters.size() << " given, "
            << params.size() << " expected";
        throw err;
      }
      // The finite values, in declared order, form the same key that add() stored; the open ones
      // become the ground step's parameters. For (r1, 5, l2) with the second open, the key is (r1,
      // l2) and the step gets (5).
      std::vector<Node*> finite, open;
      for (std::size_t i = 0; i < params.size(); ++i)
        (params[i]->type()->is_finite_domain() ? finite : open)
            .push_back(s->parameters[i]);
      auto found = lifted_to_ground_action_.find(
          GroundKey<ActionImpl>{s->action, finite});
      // Also reached for a combination that was dropped during grounding, as no ground action
      // exists for it.
      if (found == lifted_to_ground_action_.end())
        throw InternalError("Found an action that is unknown to the grounder!");
      // Post-conditions are not carried over to the ground plan.
      result->steps[time].push_back(
          s->has_duration
              ? std::make_shared<TimeTriggeredStep>(
                    s->start_time, found->second, open, s->duration, nullptr,
                    nullptr)
              : std::make_shared<TimeTriggeredStep>(
                    s->start_time, found->second, open, nullptr, nullptr));
    }
  return result;
}

}  // namespace vesko::model
