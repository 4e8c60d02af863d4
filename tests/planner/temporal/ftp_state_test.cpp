// ftp search states: to-do lists across successors, own networks, the
// closed set's weak equality and hash, and the queue order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "planner/model/action.h"
#include "planner/temporal/search_state.h"
#include "tests/planner/model/expression_fixture.h"

namespace vesko::tp::ftp {
namespace {

class FtpStateTest : public model::ExpressionTest {
 protected:
  void SetUp() override {
    a_ = mf_.make_action("a", {}, false, {}, {}, {});
    b_ = mf_.make_action("b", {}, false, {}, {}, {});
    for (int k = 0; k < 3; ++k) {
      ea_[k] =
          Event(EventKind::EFFECT, nullptr, a_, nullptr, k + 1, false, nullptr);
      eb_[k] =
          Event(EventKind::EFFECT, nullptr, b_, nullptr, k + 1, false, nullptr);
    }
    // Belongs to no action, so its list stands for the plan level.
    goal_ = Event(EventKind::CONDITION, nullptr, nullptr, nullptr, 0, false,
                  nullptr);
  }
  SearchState<double> state(std::size_t slots = 2) {
    return SearchState<double>(slots, 1,
                               make_event_network<double>(rational(1, 100)));
  }

  std::shared_ptr<model::ActionImpl> a_, b_;
  Event ea_[3], eb_[3], goal_;
  // Keeps the states alive for the containers, which are built from raw pointers and read through
  // `state_` later.
  std::vector<std::unique_ptr<SearchState<double>>> owned_;
};

TEST_F(FtpStateTest, SuccessorDropsTheExecutedEventAndEmptiedLists) {
  auto s = state();
  s.todo_ = {{{&goal_, 2}}, {{&ea_[0], 3}, {&ea_[1], 4}}, {{&eb_[0], 5}}};
  EXPECT_EQ(s.open_actions(), 3u);
  // The plan-level list counts as open but has no action.
  EXPECT_EQ(s.todo_sizes(), (TodoSizes{{a_, 2}, {b_, 1}}));

  SearchState<double> after_a(s, &ea_[0]);
  ASSERT_EQ(after_a.todo_.size(), 3u);
  EXPECT_EQ(after_a.todo_[1], (TodoList{{&ea_[1], 4}}));

  // `eb_[0]` was alone in the third list, so that list disappears and three open lists become two.
  SearchState<double> after_b(s, &eb_[0]);
  EXPECT_EQ(after_b.open_actions(), 2u);
  EXPECT_EQ(after_b.todo_[0].front().first, &goal_);
  EXPECT_EQ(after_b.todo_[1].size(), 2u);
  EXPECT_EQ(s.todo_.size(), 3u);
}

// Every entry of the executed event goes, wherever it sits, with its slot;
// the slots of later lists move down behind it.
TEST_F(FtpStateTest, SuccessorKeepsTheSlotsOfTheEntriesLeft) {
  auto s = state();
  // Slots number the entries across all lists in order. `ea_[0]` holds the third and fifth places,
  // so executing it removes 22 and 24 and leaves 20, 21, 23, 25, 26, 27. Executing `ea_[2]` also
  // empties the first list, and `eb_[2]` matches nothing, so everything stays.
  s.todo_ = {{{&ea_[2], 1}},
             {{&goal_, 2}},
             {{&ea_[0], 3}, {&ea_[1], 4}, {&ea_[0], 6}, {&ea_[2], 7}},
             {{&eb_[0], 5}, {&eb_[1], 8}}};
  s.todo_slots_ = {20, 21, 22, 23, 24, 25, 26, 27};
  ASSERT_TRUE(s.todo_slots_known());
  for (Event* executed : {&ea_[0], &ea_[2], &eb_[0], &goal_, &eb_[2]}) {
    // The filter, entry by entry.
    TodoLists lists;
    std::vector<unsigned> slots;
    std::size_t at = 0;
    for (const auto& list : s.todo_) {
      TodoList kept;
      for (const TimePoint& k : list) {
        if (k.first != executed) {
          kept.push_back(k);
          slots.push_back(s.todo_slots_[at]);
        }
        // Advances for dropped entries too, because slots are indexed by position in the parent's
        // lists.
        ++at;
      }
      if (!kept.empty()) lists.push_back(kept);
    }
    SearchState<double> next(s, executed);
    EXPECT_EQ(next.todo_, lists) << executed->pos();
    EXPECT_EQ(std::vector<unsigned>(next.todo_slots_.begin(),
                                    next.todo_slots_.end()),
              slots)
        << executed->pos();
  }
  // An entry's slot by its key.
  std::size_t at = 0;
  for (const auto& list : s.todo_)
    for (const TimePoint& k : list)
      EXPECT_EQ(s.todo_slot(k), s.todo_slots_[at++]) << k.second;
  // Both halves of the key must match: `ea_[0]` is listed with 3 and 6, while 4 belongs to
  // `ea_[1]`.
  EXPECT_EQ(s.todo_slot({&ea_[0], 4}), StatePath::kNoSlot);
  // Slots not known stay unknown.
  s.todo_slots_.pop_back();
  // Seven slots for eight entries make the whole mapping unknown, so even the first entry, whose
  // 20 is still stored, has no slot.
  EXPECT_EQ(s.todo_slot({&ea_[2], 1}), StatePath::kNoSlot);
  SearchState<double> next(s, &ea_[0]);
  EXPECT_TRUE(next.todo_slots_.empty());
}

TEST_F(FtpStateTest, CopiesShareThePathButNotTheNetwork) {
  TimePointInterpreter interp;
  auto s = state();
  TimePoint x{&ea_[0], 2}, y{&ea_[1], 3};
  // Bounds x - y by -1, so y is at least 1 after x; hence the time 1.0 read for y below.
  s.tn_->add_le(interp, x, y, -1.0);
  s.add_to_path(x);
  SearchState<double> copy(s);
  copy.tn_->add_le(interp, y, x, 0.5);  // contradicts y >= x + 1
  copy.add_to_path(y);
  EXPECT_FALSE(copy.tn_->consistent);
  EXPECT_TRUE(s.tn_->consistent);
  ASSERT_NE(s.tn_->time_of(interp.get_id(y)), nullptr);
  EXPECT_EQ(*s.tn_->time_of(interp.get_id(y)), 1.0);
  // Compares pointers: the copy's new node hangs on the very node that still heads the original's
  // path.
  EXPECT_EQ(copy.path_->parent(), s.path_);
  EXPECT_EQ(s.path_->event_instance(), x);
  EXPECT_EQ(s.path_->parent(), nullptr);
}

TEST_F(FtpStateTest, WeakEqualityAndHashReadValuesAndFirstListLength) {
  SearchStateEquality equal;
  SearchStateHasher hash;
  auto one = i(1), two = i(2);
  const struct {
    const char* name;
    TodoLists todo_a, todo_b;
    Node* value_b;
    bool equal;
  } cases[] = {
      {"no lists", {}, {}, one, true},
      {"other value", {}, {}, two, false},
      {"first lists of equal length, other actions",
       {{{&ea_[0], 2}, {&ea_[1], 3}}},
       {{{&eb_[0], 2}, {&eb_[1], 3}}},
       one,
       true},
      {"first lists of lengths 2 and 3",
       {{{&ea_[0], 2}, {&ea_[1], 3}}},
       {{{&eb_[0], 2}, {&eb_[1], 3}, {&eb_[2], 4}}},
       one,
       false},
      {"one list against two",
       {{{&ea_[0], 2}}},
       {{{&ea_[0], 2}}, {{&eb_[0], 3}}},
       one,
       false},
  };
  // The last case has identical first lists, so the number of lists counts as well.
  for (const auto& c : cases) {
    auto a = state(), b = state();
    a.override_slot(0, one);
    b.override_slot(0, c.value_b);
    a.todo_ = c.todo_a;
    b.todo_ = c.todo_b;
    // Path and g differ in every case, so the equal ones show that neither is compared.
    b.add_to_path({&ea_[2], 9});
    b.set_g(7);
    EXPECT_EQ(equal(&a, &b), c.equal) << c.name;
    // Unequal states may share a hash, so only equal ones are held to it.
    if (c.equal) {
      EXPECT_EQ(hash(&a), hash(&b)) << c.name;
    }
  }
  auto empty = state(0);
  EXPECT_EQ(hash(&empty), 0u);
  auto unset = state(1), set = state(1);
  set.override_slot(0, one);
  // An unset slot adds nothing to the constant, while a set one adds its node's id.
  EXPECT_EQ(hash(&unset), 0x9e3779b9ULL);
  EXPECT_EQ(hash(&set), 0x9e3779b9ULL + one->id());
}

TEST_F(FtpStateTest, QueueOrderTiesWithinToleranceGoToFewerOpenActions) {
  auto entry = [&](double f, std::size_t lists) {
    auto s = std::make_unique<SearchState<double>>(
        2, 1, make_event_network<double>(rational(1, 100)));
    s->set_f(f, 0);
    s->todo_.assign(lists, {{&ea_[0], 2}});
    auto c = std::make_shared<StateContainer>(s.get(), 1);
    owned_.push_back(std::move(s));
    return c;
  };
  SearchStateContainerLt lt(0);
  // True means the left entry is the worse one, so the larger f ranks lower.
  EXPECT_TRUE(lt(entry(2.0, 0), entry(1.0, 0)));
  EXPECT_FALSE(lt(entry(1.0, 0), entry(2.0, 0)));
  // 5e-8 apart counts as equal: fewer open actions come first.
  EXPECT_TRUE(lt(entry(1.0, 2), entry(1.00000005, 1)));
  EXPECT_FALSE(lt(entry(1.0, 1), entry(1.00000005, 2)));
  // With equal list counts too, neither entry ranks below the other, whichever way round they are
  // passed.
  EXPECT_FALSE(lt(entry(1.0, 1), entry(1.00000005, 1)));
  EXPECT_FALSE(lt(entry(1.00000005, 1), entry(1.0, 1)));
  double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(lt(entry(nan, 0), entry(1.0, 0)));
  // The entry keeps its snapshot when the state changes.
  auto c = entry(3.0, 1);
  // Read from the live state, f would be 0.0 and the comparison with 1.0 false; the stored 3.0
  // makes it true.
  c->state_->set_f(0.0, 0);
  EXPECT_TRUE(lt(c, entry(1.0, 1)));
}

}  // namespace
}  // namespace vesko::tp::ftp
