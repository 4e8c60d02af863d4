// The cheapest-first walk of the additive heuristic, in a file of its own
// so that its code does not change with that of its neighbours.

#include "planner/search/hadd.h"

namespace vesko {

namespace {

// What the walk does with a record's `live` word: a count of kCountBits
// bits, then a sum of kSumBits, then the stamp of the walk that last wrote
// it, in the high bits. W gives the base's count of a record.
template <class Record, class Word, int kCountBits, int kSumBits, class W>
struct StampedRecords {
  static constexpr int kStampShift = kCountBits + kSumBits;
  static constexpr unsigned kStampMask =
      (1u << (8 * sizeof(Word) - kStampShift)) - 1;
  static constexpr Word kCountMask = (Word{1} << kCountBits) - 1;
  static constexpr Word kSumMask = (Word{1} << kSumBits) - 1;
  // The record as of this walk: the base's count and no sum unless it is
  // stamped with the walk already.
  static Word now(const Record& c, unsigned walk) {
    const Word stamp = Word{walk} << kStampShift;
    return (c.live ^ stamp) >> kStampShift == 0 ? c.live
                                                : stamp | Word{W::base(c)};
  }
  // Takes in a fact of cost `cost`.
  static void take(Record& c, int cost, unsigned walk) {
    c.live = now(c, walk) + ((static_cast<Word>(cost) << kCountBits) - 1);
  }
  static void give_back(Record& c, unsigned walk) { c.live = now(c, walk) + 1; }
  static unsigned missing(const Record& c) {
    return static_cast<unsigned>(c.live & kCountMask);
  }
  static unsigned missing_now(const Record& c, unsigned walk) {
    return static_cast<unsigned>(now(c, walk) & kCountMask);
  }
  static int summed(const Record& c) {
    return static_cast<int>((c.live >> kCountBits) & kSumMask);
  }
  static void unstamp(Record& c) { c.live = 0; }
};

}  // namespace

// The two widths of the walk's records and indexes, as the walk reads
// them.
struct HAdd::WideWalk
    : StampedRecords<HAdd::Count, std::uint64_t, 16, 32, HAdd::WideWalk> {
  using Record = Count;
  using Entry = int;
  using Fact = int;
  using Cost = std::uint16_t;
  static constexpr int kUnwalked = HAdd::kUnwalked;
  static Cost* costs(HAdd& h) { return h.walk_costs_.data(); }
  static constexpr int kLargest = 1 << 30;
  static Record* records(HAdd& h) { return h.counts_.data(); }
  static std::size_t record_count(const HAdd& h) { return h.counts_.size(); }
  static const Entry* entries(const HAdd& h) { return h.wide_disjunct_.data(); }
  static std::pair<std::size_t, std::size_t> range(const HAdd& h, int p) {
    return {h.fact_disjunct_start_[p], h.fact_disjunct_start_[p + 1]};
  }
  static unsigned base(const Record& c) { return c.base_missing; }
  static bool fits(const Record& c, int cost, unsigned walk) {
    return ((now(c, walk) >> 16) & 0xffffffff) + static_cast<unsigned>(cost) <
           static_cast<unsigned>(kLargest);
  }
  static std::uint32_t adds(const Record& c) { return c.adds; }
  static const Fact* pool(const HAdd& h) { return h.relevant_pool_.data(); }
  static int action(const HAdd& h, std::size_t r) {
    return h.record_actions_[r];
  }
  static bool find_adds(HAdd& h, Record& c, int action) {
    c.adds = static_cast<std::uint32_t>(h.relevant_adds(action).first -
                                        h.relevant_pool_.data());
    return true;
  }
  static void open_base_adds(HAdd&, int) {}
  static void close_base_adds(HAdd&) {}
};

template <class F>
struct HAdd::NarrowWalk
    : StampedRecords<HAdd::SmallCount, std::uint32_t, 8, 16, NarrowWalk<F>> {
  using Record = SmallCount;
  using Entry = std::uint16_t;
  using Fact = F;
  using Cost = std::uint8_t;
  static constexpr int kUnwalked = kSmallUnwalked;
  static Cost* costs(HAdd& h) { return h.small_costs_.data(); }
  static constexpr int kLargest = kUnwalked;
  static Record* records(HAdd& h) { return h.small_counts_.data(); }
  static std::size_t record_count(const HAdd& h) {
    return h.small_counts_.size();
  }
  static const Entry* entries(const HAdd& h) {
    return h.small_disjunct_.data();
  }
  static std::pair<std::size_t, std::size_t> range(const HAdd& h, int p) {
    return {h.fact_disjunct_start_[p], h.fact_disjunct_start_[p + 1]};
  }
  static unsigned base(const Record& c) { return c.packed >> 24; }
  // At most 254 facts of cost at most 254 each: no sum outgrows 16 bits.
  static constexpr bool fits(const Record&, int, unsigned) { return true; }
  static std::uint32_t adds(const Record& c) { return c.packed & kAddsMask; }
  static std::vector<Fact>& pool_of(HAdd& h) {
    if constexpr (sizeof(Fact) == sizeof(std::uint16_t))
      return h.small_pool_;
    else
      return h.small_pool_long_;
  }
  static const Fact* pool(HAdd& h) { return pool_of(h).data(); }
  static int action(const HAdd& h, std::size_t r) {
    return h.record_actions_[r];
  }
  // The adds outside the base, then those in it, opened at once when one
  // of the latter is off 0 now. False when the pool has grown past what a
  // record can point into.
  static bool find_adds(HAdd& h, Record& c, int action) {
    const auto [first, last] = h.relevant_adds(action);
    std::vector<Fact>& pool = pool_of(h);
    if (pool.size() + 3 + static_cast<std::size_t>(last - first) > kAddsMask)
      return false;
    const std::size_t at = pool.size() + 3;
    pool.insert(pool.end(), {0, static_cast<Fact>(last - first), 0});
    c.packed |= static_cast<std::uint32_t>(at);
    for (const int* k = first; k != last; ++k)
      if (!h.in_base_[*k]) pool.push_back(static_cast<Fact>(*k));
    pool[at - 3] = pool[at - 1] = static_cast<Fact>(pool.size() - at);
    bool open = false;
    for (const int* k = first; k != last; ++k) {
      if (!h.in_base_[*k]) continue;
      pool.push_back(static_cast<Fact>(*k));
      h.base_achievers_.emplace_back(static_cast<std::uint32_t>(at),
                                     h.first_base_achiever_[*k]);
      h.first_base_achiever_[*k] =
          static_cast<int>(h.base_achievers_.size() - 1);
      open = open || h.small_costs_[*k] != 0;
    }
    if (open) open_list(h, at);
    return true;
  }
  static void open_list(HAdd& h, std::size_t at) {
    Fact* list = pool_of(h).data() + at;
    if (list[-1] == list[-2]) return;
    list[-1] = list[-2];
    h.opened_lists_.push_back(static_cast<std::uint32_t>(at));
  }
  // For this walk, the lists of the records that add base fact p, which it
  // does not hold at 0, take in their adds in the base too.
  static void open_base_adds(HAdd& h, int p) {
    for (int k = h.first_base_achiever_[p]; k >= 0;
         k = h.base_achievers_[k].second)
      open_list(h, h.base_achievers_[k].first);
  }
  static void close_base_adds(HAdd& h) {
    std::vector<Fact>& pool = pool_of(h);
    for (std::uint32_t at : h.opened_lists_) pool[at - 1] = pool[at - 3];
    h.opened_lists_.clear();
  }
};

// Knuth's generalisation of Dijkstra's walk to the cost equations: a
// disjunct is costed once its last fact is final, and an action offers its
// cost plus that sum to the facts it adds. Every cost is a sum of unit
// action costs and seeds of 0 or 1, so the walk can sum whole numbers, the
// values are those of the passes, and the queue can be a bucket per whole
// cost.
double HAdd::propagate_by_cost(bool record) {
  if (record) reached_.resize(actions_.size(), 0);
  if (!based_) take_base();
  if (walk_unfit_) {
    walk_overflowed_ = true;
    return -1.0;
  }
  if (narrow_ && narrow_outgrown_) {
    narrow_ = false;
    small_counts_ = {};
    small_disjunct_ = {};
    small_pool_ = {};
    small_pool_long_ = {};
    small_costs_ = {};
    base_achievers_ = {};
    first_base_achiever_ = {};
    opened_lists_ = {};
    build_wide_records();
  }
  if (narrow_ && long_facts_)
    return record ? walk<NarrowWalk<std::uint32_t>, true>()
                  : walk<NarrowWalk<std::uint32_t>, false>();
  if (narrow_)
    return record ? walk<NarrowWalk<std::uint16_t>, true>()
                  : walk<NarrowWalk<std::uint16_t>, false>();
  return record ? walk<WideWalk, true>() : walk<WideWalk, false>();
}

// Records in fewer bytes stay in the nearest caches.
constexpr std::size_t kNearBytes = std::size_t{32} << 10;

template <class W, bool record>
double HAdd::walk() {
  using Record = typename W::Record;
  using Cost = typename W::Cost;
  constexpr int kNone = W::kUnwalked;
  Record* counts = W::records(*this);
  Cost* costs = W::costs(*this);
  const typename W::Entry* entries = W::entries(*this);
  if (((++walk_) & W::kStampMask) == 0) {
    for (std::size_t r = 0; r < W::record_count(*this); ++r)
      W::unstamp(counts[r]);
    ++walk_;
  }
  const unsigned walk = walk_ & W::kStampMask;
  if (walk_dirty_) {
    for (std::size_t p = 0; p < seed_facts_; ++p)
      costs[p] = in_base_[p] ? 0 : kNone;
    for (std::size_t i = 0; i < buckets_used_; ++i) buckets_[i].clear();
    buckets_used_ = 0;
  }
  walk_dirty_ = true;
  // The lists the last walk opened, a walk that threw among them.
  W::close_base_adds(*this);
  walk_overflowed_ = false;
  // The walk's steps are inlined: calls would cost as much as their work.
  auto bucket = [&](int n) __attribute__((always_inline))->std::vector<int>& {
    const auto i = static_cast<std::size_t>(n);
    if (i >= buckets_used_) {
      if (i >= buckets_.size()) buckets_.resize(i + 1);
      buckets_used_ = i + 1;
    }
    return buckets_[i];
  };
  // False when the cost is too large for the walk.
  auto offer = [&](std::size_t d, int condition)
      __attribute__((always_inline)) {
    Record& c = counts[d];
    if (record || W::adds(c) == 0) {
      const int ai = W::action(*this, d);
      if (record) reached_[ai] = 1;
      if (W::adds(c) == 0 && !W::find_adds(*this, c, ai)) {
        narrow_outgrown_ = true;
        return false;
      }
    }
    // Every action costs 1.
    const int n = 1 + condition;
    // A recording walk goes on past the goal: costs it finds there say
    // nothing of the walks that stop at the goal.
    if (n >= kNone) {
      narrow_outgrown_ = narrow_ && !record;
      return false;
    }
    const typename W::Fact* first = W::pool(*this) + W::adds(c);
    const typename W::Fact* last = first + first[-1];
    std::vector<int>* to = nullptr;
    for (const typename W::Fact* k = first; k != last; ++k) {
      Cost& cost = costs[*k];
      if (cost <= n) continue;
      cost = static_cast<Cost>(n);
      if (to == nullptr) to = &bucket(n);
      to->push_back(*k);
    }
    return true;
  };
  // The base facts held at 0 are counted in the records already; the
  // seeds that differ from the base are queued, and base facts not held at
  // 0 are given back to their disjuncts.
  walk_goals_.assign(goal_outside_.begin(), goal_outside_.end());
  std::size_t kept = 0;
  for (int p : deviations_) {
    const double c = initial_[p];
    if (c == base_cost(p)) {
      deviating_[p] = 0;
      continue;
    }
    deviations_[kept++] = p;
    if (in_base_[p]) {
      if (is_goal_[p]) walk_goals_.push_back(p);
      if (c == kUnreached) W::open_base_adds(*this, p);
      const auto [begin, end] = W::range(*this, p);
      for (std::size_t k = begin; k < end; ++k)
        W::give_back(counts[entries[k]], walk);
    }
    if (c == kUnreached) {
      costs[p] = kNone;
    } else {
      costs[p] = static_cast<Cost>(c);
      bucket(static_cast<int>(c)).push_back(p);
    }
  }
  deviations_.resize(kept);
  // Stops at the first offer too large, as the settling does.
  bool going = true;
  for (int d : base_ready_records_)
    if (going && W::missing_now(counts[d], walk) == 0) going = offer(d, 0);
  for (int d : ready_records_)
    if (going) going = offer(d, 0);
  if (!going) walk_overflowed_ = true;
  const bool far = W::record_count(*this) * sizeof(Record) > kNearBytes;
  // Makes p final at cost c; false once a sum grows too large.
  auto settle = [&](int c, int p) __attribute__((always_inline)) {
    if (c != costs[p]) return true;
    const auto [begin, end] = W::range(*this, p);
    // The records are far apart: their loads are started together, unless
    // they are few enough to stay near.
    if (far)
      for (std::size_t k = begin; k < end; ++k)
        __builtin_prefetch(counts + entries[k], 1);
    for (std::size_t k = begin; k < end; ++k) {
      const std::size_t d = entries[k];
      Record& count = counts[d];
      if (!W::fits(count, c, walk)) {
        walk_overflowed_ = true;
        return false;
      }
      W::take(count, c, walk);
      if (W::missing(count) == 0 && !offer(d, W::summed(count))) {
        walk_overflowed_ = true;
        return false;
      }
    }
    return true;
  };
  // Before bucket i is walked, every offer still to come is at least
  // i + 1: a cost of i + 1 or less is final. Without `record` the walk
  // stops once every goal fact's is; those before `final_goals` are.
  std::size_t final_goals = 0;
  auto goals_final = [&](std::size_t i) {
    for (; final_goals < walk_goals_.size(); ++final_goals) {
      const int c = costs[walk_goals_[final_goals]];
      if (c == kNone || static_cast<std::size_t>(c) > i + 1) return false;
    }
    return true;
  };
  // An offer costs at least one more than the fact that made it, so a
  // bucket is not added to while it is walked.
  for (std::size_t i = 0; going && i < buckets_used_; ++i) {
    const std::size_t size = buckets_[i].size();
    // An empty bucket settles nothing: the goal facts that are final
    // before it are final before the next one too.
    if (size == 0) continue;
    if (!record && goals_final(i)) break;
    for (std::size_t k = 0; going && k < size; ++k)
      going = settle(static_cast<int>(i), buckets_[i][k]);
  }
  // Facts not final yet are none of the goal's, or the walk ran dry.
  const auto [k, h] = walked_goal_cost(costs, kNone);
  best_goal_ = k;
  // A base fact is queued only when it deviates, and the deviations are
  // put back last.
  for (std::size_t i = 0; i < buckets_used_; ++i) {
    for (int p : buckets_[i]) costs[p] = kNone;
    buckets_[i].clear();
  }
  buckets_used_ = 0;
  for (int p : deviations_) costs[p] = in_base_[p] ? 0 : kNone;
  walk_dirty_ = false;
  return h;
}

template <class Cost>
std::pair<unsigned long, double> HAdd::walked_goal_cost(const Cost* costs,
                                                        int none) {
  const std::size_t n = goal_ids_.size();
  if (n == 0) return {0, 0.0};
  goal_walked_.assign(n, 0.0);
  // Base facts cost 0 unless they are seeded otherwise now.
  for (std::size_t g = 0; g < n; ++g)
    for (std::size_t k = goal_rest_start_[g]; k < goal_rest_start_[g + 1];
         ++k) {
      const int c = costs[goal_rest_[k]];
      goal_walked_[g] =
          c == none || goal_walked_[g] < 0 ? -1.0 : goal_walked_[g] + c;
    }
  // The base goal facts the walk does not hold at 0 follow the goal facts
  // outside the base in walk_goals_.
  for (std::size_t i = goal_outside_.size(); i < walk_goals_.size(); ++i) {
    const int p = walk_goals_[i];
    const int c = costs[p];
    for (std::size_t k = goal_disjunct_start_[p];
         k < goal_disjunct_start_[p + 1]; ++k) {
      double& sum = goal_walked_[goal_disjunct_[k]];
      sum = c == none || sum < 0 ? -1.0 : sum + c;
    }
  }
  double best = -1.0;
  unsigned long index = 0;
  for (std::size_t g = 0; g < n; ++g)
    if (goal_walked_[g] >= 0 && (best == -1.0 || goal_walked_[g] < best)) {
      best = goal_walked_[g];
      index = g;
    }
  return {index, best};
}

}  // namespace vesko
