// The call-back adaptors: what the planner's call-back objects hand to the C
// functions and what they give back.

#include <gtest/gtest.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "planner/api/callbacks.h"
#include "planner/model/errors.h"
#include "planner/model/node.h"
#include "planner/model/simulated_effect.h"
#include "planner/search/search_state.h"
#include "tests/planner/api/api_fixture.h"

namespace vesko::api::testing {
namespace {

// What a call-back saw. A test passes its address as the user data, so it must outlive every call
// made through the adaptor.
struct Seen {
  int calls = 0;
  const void* state = nullptr;
  const void* interpretation = nullptr;
  std::vector<void*> args;
};

// Records its call and gives each argument back as a value, in order.
void echo(vesko_classical_state state, vesko_interpretation interpretation,
          vesko_vector_expr args, vesko_vector_expr result, void* data) {
  auto* seen = static_cast<Seen*>(data);
  ++seen->calls;
  seen->state = state.repr;
  seen->interpretation = interpretation.repr;
  // There is no count to loop on: reading past the end gives the error expression, which ends the
  // loop. With two arguments it reads 0 and 1, then stops at 2.
  for (unsigned i = 0;; ++i) {
    vesko_expr a = vesko_vector_get_expr(args, i);
    if (vesko_expr_is_error(a)) break;
    seen->args.push_back(a.repr);
    vesko_vector_add_expr(result, a);
  }
}

double count_calls(vesko_classical_state, vesko_interpretation, void* data) {
  // A count is at least 1, so -1 can only mean that a null user pointer arrived.
  if (data == nullptr) return -1.0;
  return ++static_cast<Seen*>(data)->calls;
}

class ApiCallbacks : public ApiTest {};

TEST_F(ApiCallbacks, SimulatedEffectsReturnTheValuesInOrderAppended) {
  vesko_expr at =
      vesko_expr_make_point_interval(env, vesko_expr_make_end_anchor(env));
  Seen seen;
  vesko_simulated_effect e =
      keep(vesko_simulated_effect_new(at, nullptr, 0, echo, &seen),
           vesko_simulated_effect_destroy);
  ASSERT_FALSE(vesko_simulated_effect_is_error(e));
  // repr points to a shared_ptr on the heap, not to the effect itself, hence the two dereferences.
  const auto& effect =
      **static_cast<std::shared_ptr<model::SimulatedEffectImpl>*>(e.repr);
  EXPECT_EQ(effect.timing, at.repr);

  std::unordered_map<Node*, std::size_t> slots;
  vesko_expr one = integer(1), two = integer(2);
  std::vector<Node*> args{static_cast<Node*>(one.repr),
                          static_cast<Node*>(two.repr)};
  // Only the address matters: echo records it and does not look inside, so no real SearchState is
  // needed here.
  int fake_state = 0;
  auto* state = reinterpret_cast<const SearchState*>(&fake_state);
  std::vector<Node*> values = effect.function(state, slots, args);
  EXPECT_EQ(values, args);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.state, &fake_state);
  EXPECT_EQ(seen.interpretation, &slots);
  EXPECT_EQ(args.size(), 2u);  // the argument list is read only
}

TEST_F(ApiCallbacks, HeuristicsPassUserDataThroughUnchanged) {
  Seen seen;
  HeuristicFunction h = make_heuristic_adaptor(count_calls, &seen);
  std::unordered_map<Node*, std::size_t> slots;
  // The count goes on from 1 to 2 because both calls reach the same Seen through the pointer; the
  // adaptor keeps no count of its own.
  EXPECT_EQ(h(nullptr, slots), 1.0);
  EXPECT_EQ(h(nullptr, slots), 2.0);
  HeuristicFunction without = make_heuristic_adaptor(count_calls, nullptr);
  EXPECT_EQ(without(nullptr, slots), -1.0);
  // A null function is refused when the adaptor is made, not at its first call.
  EXPECT_THROW(make_heuristic_adaptor(nullptr, &seen), InvalidParameterError);
}

TEST_F(ApiCallbacks, StateValuesAreReadThroughTheLentInterpretation) {
  vesko_expr x = ref(fluent("x", boolean()));
  vesko_expr y = ref(fluent("y", boolean()));
  // Only x is given a slot. y is left out on purpose, so that looking it up below must fail and
  // name the fluent.
  Interpretation slots{{static_cast<Node*>(x.repr), 0}};
  SearchState state(1, 1);
  state.override_slot(0, static_cast<Node*>(vesko_expr_make_true(env).repr));
  // These two handles just hold the addresses of locals, so nothing is released for them.
  vesko_classical_state lent{&state};
  vesko_interpretation map{&slots};
  EXPECT_EQ(vesko_state_get_value(lent, map, x).repr,
            vesko_expr_make_true(env).repr);
  EXPECT_TRUE(vesko_expr_is_error(vesko_state_get_value(lent, map, y)));
  EXPECT_EQ(last_error(), "InternalError: Found an unexpected fluent: y");
}

}  // namespace
}  // namespace vesko::api::testing
