#pragma once

#include <utility>

#include "planner/model/node.h"
#include "planner/model/numbers.h"
#include "planner/plans/temporal_network.h"

namespace vesko {

namespace model {
class ExpressionFactory;
}

// The duration bounds of an action: the lower bound starts at (0, not
// strict); the upper bound is absent until a constraint sets one, and
// `has_upper` says so, so that every number, negative ones included, is a
// real bound.
struct DurationBounds {
  Bound<rational> lower{rational(0), false};
  Bound<rational> upper{rational(0), false};
  bool has_upper = false;
};

// Splits a time point into its anchor and offset: (true, c) is start + c,
// (false, c) is end - c. Accepted forms, tested in this order: start,
// start + c, end - c, end, and a constant c alone (as start + c), where c is
// an integer or rational constant. Anything else raises InternalError (a sum
// or difference with fewer than two operands says so in the text).
std::pair<bool, rational> timing(model::ExpressionFactory& f, Node* e);

// Tightens `bounds` by a duration constraint: a conjunction of, or one of,
// duration <= c, < c, >= c, > c, = c (equality or assignment), the duration
// anchor first. Bounds only tighten; at an equal value a strict bound
// replaces a non-strict one. Any other constraint raises InternalError with
// the printed constraint; the operands of a conjunction before it keep their
// effect. Contradictory constraints are not detected here.
void update_duration_bound(model::ExpressionFactory& f, Node* e,
                           DurationBounds& bounds);

// The constraint that `bounds` stand for, over the duration anchor: the
// equality duration = v when both bounds are v and not strict, else the
// conjunction of the lower constraint and, when there is one, the upper.
Node* update_duration_expression(model::ExpressionFactory& f,
                                 const DurationBounds& bounds);

}  // namespace vesko
