// Negation normal form of random formulas of 10^4 to 10^6 nodes, timed
// against z3's nnf tactic on the same formulas (tactic time only), and the
// set compiler over problems of 10^2 to 10^4 instances.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <z3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "planner/compilers/set_compiler.h"
#include "planner/compilers/to_nnf.h"
#include "planner/model/action.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/expression_factory.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/problem_instance.h"
#include "planner/model/types.h"
#include "planner/model/user_type.h"

namespace {

using namespace vesko;
using Clock = std::chrono::steady_clock;

// Peak resident memory of the whole process so far, which Linux reports in kibibytes. The figure
// is a high-water mark and cannot fall, so a small size run after a larger one in the same process
// still shows the larger one's peak.
long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A set fluent over n instances, a set constant of every other instance,
// 100 actions that add one instance each and a subset goal.
void BM_SetCompiler(benchmark::State& state) {
  // Must be above zero, because the actions pick their instance with a % n. At n = 100 each
  // instance gets one action; at n = 1000 only o0 to o99 are ever added.
  const int n = state.range(0);
  Environment env;
  model::ExpressionFactory& f = env.expression_factory();
  model::ModelFactory& mf = *env.model_factory();
  auto type = mf.make_user_type("T");
  std::vector<std::shared_ptr<model::InstanceImpl>> instances;
  std::vector<Node*> refs, half;
  for (int k = 0; k < n; ++k) {
    instances.push_back(mf.make_instance("o" + std::to_string(k), type));
    refs.push_back(f.make_instance_reference(instances.back()));
    // Even indices only, so n = 100 puts the 50 instances o0, o2, ... o98 into the constant.
    if (k % 2 == 0) half.push_back(refs.back());
  }
  auto set_type = mf.make_set_type(type);
  auto s = mf.make_fluent("s", set_type, {}, {});
  auto values = std::make_shared<model::FunctionValueImpl>();
  values->add_assignment({}, f.make_set_constant(half));
  auto k = mf.make_constant("k", set_type, {}, {}, {{"", values}});
  Node* sref = f.make_fluent_reference(s, {});
  std::vector<std::shared_ptr<model::ActionImpl>> actions;
  for (int a = 0; a < 100; ++a) {
    Node* at_end = f.make_point_interval(f.make_end_anchor());
    // The precondition at the start requires that the instance is not yet in s, and the effect at
    // the end assigns s the union of itself and a one-element set. Every action therefore gives
    // the compiler a membership test, a union and a set constant to translate.
    actions.push_back(mf.make_action(
        "add" + std::to_string(a), {}, false, {},
        {f.make_temporal_expression(
             f.make_point_interval(f.make_start_anchor()),
             f.make_not(f.make_in(refs[a % n], sref))),
         f.make_temporal_expression(
             at_end, f.make_assign(
                         sref, f.make_union(
                                   sref, f.make_set_constant({refs[a % n]}))))},
        {}));
  }
  // The set s starts empty, and the goal asks at the end that the constant k is a subset of s.
  // Nothing searches for a plan here, so the goal need not be reachable: at n = 1000, k also holds
  // o100, which no action adds.
  auto problem = mf.make_problem_instance(
      actions, {s}, {k}, instances, {type},
      {f.make_assign(sref, f.make_set_constant(std::vector<Node*>{})),
       f.make_temporal_expression(
           f.make_point_interval(f.make_end_anchor()),
           f.make_subset(f.make_constant_reference(k, {}), sref))},
      {}, {});
  // The problem is built once outside the loop. Each iteration makes a new compiler, so its
  // construction and the release of the previous one count towards the time.
  for (auto _ : state) {
    auto c = std::make_shared<model::SetCompiler>(problem);
    c->do_computation();
    benchmark::DoNotOptimize(c->output_problem());
  }
  state.counters["peak_rss_MB"] = peak_rss_kb() / 1024.0;
}
BENCHMARK(BM_SetCompiler)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// The same random formula as planner nodes and as z3 terms: each new node
// is a connective over nodes drawn from the most recent ones, so that
// subterms are shared and nearly every node is reachable from the root.
struct Formula {
  Node* planner = nullptr;
  Z3_ast z3 = nullptr;
};

// Builds both forms in step: pn[i] and zn[i] are the same formula at every index, so each branch
// below must push exactly one entry to both vectors. The fluents go into keep, whose shared
// pointers let them live as long as the caller's vector.
Formula make_formula(model::ExpressionFactory& f, model::ModelFactory& mf,
                     Z3_context ctx, std::size_t size,
                     std::vector<std::shared_ptr<model::FluentImpl>>& keep) {
  // The fixed seed gives the same formula on each call with the same size, which makes runs
  // comparable.
  std::mt19937 rng(17);
  std::vector<Node*> pn;
  std::vector<Z3_ast> zn;
  for (int k = 0; k < 64; ++k) {
    const std::string name = "v" + std::to_string(k);
    keep.push_back(mf.make_fluent(name, mf.make_boolean_type(), {}, {}));
    pn.push_back(f.make_fluent_reference(keep.back(), {}));
    zn.push_back(Z3_mk_const(ctx, Z3_mk_string_symbol(ctx, name.c_str()),
                             Z3_mk_bool_sort(ctx)));
  }
  // The size counts entries in the vectors, not connectives: the 64 variables are included, and
  // the negated conjunction in the default case is two connectives but one entry.
  while (pn.size() < size) {
    const std::size_t window = std::min<std::size_t>(pn.size(), 256);
    // Counts back from the newest entry. With 1000 entries the window is 256 and the result lies
    // between 744 and 999; at the start, with 64 variables, any of them can be drawn. The same
    // index may come up twice.
    auto pick = [&] { return pn.size() - 1 - rng() % window; };
    const std::size_t a = pick(), b = pick(), c = pick();
    switch (rng() % 6) {
      case 0:
        pn.push_back(f.make_not(pn[a]));
        zn.push_back(Z3_mk_not(ctx, zn[a]));
        break;
      case 1: {
        pn.push_back(f.make_and({pn[a], pn[b], pn[c]}));
        Z3_ast ops[] = {zn[a], zn[b], zn[c]};
        zn.push_back(Z3_mk_and(ctx, 3, ops));
        break;
      }
      case 2: {
        pn.push_back(f.make_or(pn[a], pn[b]));
        Z3_ast ops[] = {zn[a], zn[b]};
        zn.push_back(Z3_mk_or(ctx, 2, ops));
        break;
      }
      case 3:
        pn.push_back(f.make_imply(pn[a], pn[b]));
        zn.push_back(Z3_mk_implies(ctx, zn[a], zn[b]));
        break;
      case 4:
        pn.push_back(f.make_iff(pn[a], pn[b]));
        zn.push_back(Z3_mk_iff(ctx, zn[a], zn[b]));
        break;
      default:
        pn.push_back(f.make_not(f.make_and(pn[a], pn[b])));
        Z3_ast ops[] = {zn[a], zn[b]};
        zn.push_back(Z3_mk_not(ctx, Z3_mk_and(ctx, 2, ops)));
        break;
    }
  }
  // The root joins the last window, so that the tail is reachable too.
  std::vector<Node*> tail(pn.end() - 256, pn.end());
  std::vector<Z3_ast> ztail(zn.end() - 256, zn.end());
  return {f.make_and(tail), Z3_mk_and(ctx, ztail.size(), ztail.data())};
}

void BM_ToNNFAgainstZ3(benchmark::State& state) {
  const std::size_t size = state.range(0);
  Environment env;
  model::ExpressionFactory& f = env.expression_factory();
  Z3_config cfg = Z3_mk_config();
  Z3_context ctx = Z3_mk_context(cfg);
  Z3_del_config(cfg);
  std::vector<std::shared_ptr<model::FluentImpl>> keep;
  Formula formula = make_formula(f, *env.model_factory(), ctx, size, keep);
  // In a context from Z3_mk_context terms stay alive until the context is deleted, but tactics,
  // goals and apply results are counted by hand, hence the inc_ref and dec_ref pairs below.
  Z3_inc_ref(ctx, formula.z3);
  Z3_tactic nnf = Z3_mk_tactic(ctx, "nnf");
  Z3_tactic_inc_ref(ctx, nnf);
  model::ToNNF to_nnf(env);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    // The formula is negated first, so that the conversion has to push a negation down from the
    // root. Building that one extra node falls inside our time, whereas z3's negation and the
    // filling of its goal fall between t1 and t2 and are not timed.
    benchmark::DoNotOptimize(to_nnf(f.make_not(formula.planner)));
    auto t1 = Clock::now();
    Z3_goal goal = Z3_mk_goal(ctx, false, false, false);
    Z3_goal_inc_ref(ctx, goal);
    Z3_goal_assert(ctx, goal, Z3_mk_not(ctx, formula.z3));
    auto t2 = Clock::now();
    Z3_apply_result r = Z3_tactic_apply(ctx, nnf, goal);
    Z3_apply_result_inc_ref(ctx, r);
    auto t3 = Clock::now();
    Z3_apply_result_dec_ref(ctx, r);
    Z3_goal_dec_ref(ctx, goal);
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t3 - t2).count();
    // Only our conversion is handed to the library, which is why the registration uses manual
    // time; otherwise the reported time would include z3's work as well.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ours_ms"] = 1e3 * ours / state.iterations();
  state.counters["z3_ms"] = 1e3 * theirs / state.iterations();
  // A ratio of times, so below 1 means that our conversion is faster.
  state.counters["ratio"] = ours / theirs;
  state.counters["ns_per_node"] = 1e9 * ours / state.iterations() / size;
  // The tactic and the formula belong to the context, so they are released before it is deleted.
  Z3_tactic_dec_ref(ctx, nnf);
  Z3_dec_ref(ctx, formula.z3);
  Z3_del_context(ctx);
}
BENCHMARK(BM_ToNNFAgainstZ3)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
