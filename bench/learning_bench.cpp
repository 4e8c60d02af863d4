// The simulator on the first instance of the shared PDDL domains: steps per
// second of a seeded random walk (a move is tried until one has a
// successor; every try is a step), and state vectors encoded per second.
// The learned heuristic on satellite-time-simple: model file load time and
// evaluations per second (one encoding and one forward pass) of a
// state-size -> 256 -> 256 -> 1 network, and the forward pass alone of a
// 1000 -> 256 -> 256 -> 1 network (bench/network_model.py sets numpy's
// against it).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "planner/learning/network_model.h"
#include "planner/learning/rl_heuristic.h"
#include "planner/learning/rl_simulator.h"
#include "planner/model/configuration.h"
#include "planner/model/environment.h"
#include "planner/parsers/pddlparser.h"

namespace {

using namespace vesko;
using tp::ftp::RLSimulator;

// Times the simulator and the learned heuristic on shared planning domains. The position in this
// array is the benchmark argument: load turns it into a cached simulator, and the state benchmarks
// use it as their label too, so reordering the entries changes what load(5) and the ranges at the
// end refer to. The network benchmarks get a model file from network_file, which writes a seeded
// one unless a given file applies. Benchmarks that need a simulator skip with the stored error
// when loading it failed.
const char* kDomains[] = {"crew-planning-temporal", "floor-tile-temporal",
                          "match-cellar-temporal",  "parking-temporal",
                          "peg-solitaire-temporal", "satellite-time-simple"};

// A file that cannot be opened reads as empty text, with no error raised here.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The simulator is built on the environment, so env is declared first: members are destroyed in
// reverse order, and sim goes before env. A null sim means that loading failed and error holds the
// message.
struct Loaded {
  std::unique_ptr<Environment> env;
  std::unique_ptr<RLSimulator> sim;
  std::string error;
};

// One simulator per domain, built once for all benchmarks.
Loaded& load(int i) {
  // References into a std::map survive later insertions, so a Loaded& from one call stays valid
  // when other domains are loaded.
  static std::map<int, Loaded> cache;
  auto it = cache.find(i);
  if (it != cache.end()) return it->second;
  // The entry exists before anything can throw, so a failed load is cached as well and is not
  // tried again.
  Loaded& l = cache[i];
  l.env = std::make_unique<Environment>();
  l.env->configuration().set_value("ftp-heuristic",
                                   std::vector<std::string>{"blind"});
  std::string dir = std::string(VESKO_SHARED_DATA) + "/pddl/" + kDomains[i];
  std::istringstream in(read(dir + "/domain.pddl") + "\n" +
                        read(dir + "/instance-1.pddl"));
  // Formatted reads from the stream now keep blanks and newlines, which separate the tokens.
  in.unsetf(std::ios::skipws);
  try {
    PddlParser parser(*l.env);
    auto p = parser.parse(in);
    l.sim =
        std::make_unique<RLSimulator>(*l.env, p, 1200, true, true, false, false,
                                      false, true, true, true, false, false, 0);
  } catch (const std::exception& e) {
    l.error = e.what();
  }
  return l;
}

void BM_RandomWalkSteps(benchmark::State& state) {
  Loaded& l = load(static_cast<int>(state.range(0)));
  state.SetLabel(kDomains[state.range(0)]);
  if (!l.sim) {
    state.SkipWithError(l.error.c_str());
    return;
  }
  // The fixed seed gives each run of the benchmark the same sequence of random numbers.
  std::mt19937 rng(5);
  unsigned long n = l.sim->action_list().size();
  auto s = l.sim->initial_state();
  std::int64_t steps = 0;
  for (auto _ : state) {
    unsigned long moves = n + s->todo_.size();
    auto t = l.sim->step(s, rng() % moves, false);
    ++steps;
    // A null successor leaves s as it is, and the next pass draws another move from the same
    // state. A finished state restarts the walk, so it can go on for as many iterations as the
    // library asks for.
    if (t) s = l.sim->done(t) ? l.sim->initial_state() : t;
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps),
                                                 benchmark::Counter::kIsRate);
}

void BM_EncodeState(benchmark::State& state) {
  Loaded& l = load(static_cast<int>(state.range(0)));
  state.SetLabel(kDomains[state.range(0)]);
  if (!l.sim) {
    state.SkipWithError(l.error.c_str());
    return;
  }
  auto s = l.sim->initial_state();
  state.counters["size"] = static_cast<double>(l.sim->get_state_size());
  for (auto _ : state)
    benchmark::DoNotOptimize(l.sim->get_state_as_float_vec(s));
  state.SetItemsProcessed(state.iterations());
}

// The text of a seeded n -> 256 -> 256 -> 1 relu network's model file.
std::string network_text(std::size_t n) {
  std::mt19937 rng(7);
  std::normal_distribution<float> normal(0, 0.05f);
  // Returns the layer's description and its weights as a pair. All layers draw from the one
  // generator, kernel before bias, so changing the order of the calls changes every weight.
  auto dense = [&](const std::string& name, std::size_t in, std::size_t units,
                   const char* activation) {
    std::vector<float> kernel(in * units), bias(units);
    for (float& x : kernel) x = normal(rng);
    for (float& x : bias) x = normal(rng);
    nlohmann::json layer = {{"class_name", "Dense"},
                            {"config",
                             {{"name", name},
                              {"units", units},
                              {"activation", activation},
                              {"use_bias", true}}}};
    return std::pair{layer, nlohmann::json{{"weights", {kernel, bias}}}};
  };
  auto [l1, w1] = dense("d1", n, 256, "relu");
  auto [l2, w2] = dense("d2", 256, 256, "relu");
  auto [l3, w3] = dense("d3", 256, 1, "linear");
  // The keys of trainable_params repeat the layer names. With n = 1000 the layers hold 256256,
  // 65792 and 257 weights, 322305 in all.
  nlohmann::json model = {
      {"architecture",
       {{"class_name", "Sequential"}, {"config", {{"layers", {l1, l2, l3}}}}}},
      {"input_shapes", {{1, 1, 1, 1, n}}},
      {"output_shapes", {{1, 1, 1, 1, 1}}},
      {"trainable_params", {{"d1", w1}, {"d2", w2}, {"d3", w3}}}};
  return model.dump();
}

// The model file of $VESKO_BENCH_MODEL for 1000 inputs when set, else a
// seeded one written for n inputs.
std::string network_file(std::size_t n) {
  const char* given = std::getenv("VESKO_BENCH_MODEL");
  if (given != nullptr && n == 1000) return given;
  // The input size is part of the name, so models for different sizes do not overwrite each other.
  std::string path = (std::filesystem::temp_directory_path() /
                      ("bench_network_" + std::to_string(n) + ".json"))
                         .string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(path) << network_text(n);
  return path;
}

void BM_NetworkLoad(benchmark::State& state) {
  // Writing the file stays outside the loop, so only loading is timed.
  std::string path = network_file(1000);
  for (auto _ : state) benchmark::DoNotOptimize(tp::load_network_model(path));
}

void BM_NetworkPredict(benchmark::State& state) {
  auto net = tp::load_network_model(network_file(1000));
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0, 1);
  // The length must match the 1000 inputs the network was made for.
  std::vector<float> input(1000);
  for (float& x : input) x = unit(rng);
  for (auto _ : state) benchmark::DoNotOptimize(net->predict(input));
  state.SetItemsProcessed(state.iterations());
}

void BM_LearnedHeuristic(benchmark::State& state) {
  Loaded& l = load(5);
  if (!l.sim) {
    state.SkipWithError(l.error.c_str());
    return;
  }
  // The network is sized from the simulator's own state vector, so the encoding fits its input
  // layer.
  tp::RLHeuristic h(*l.env, *l.sim, network_file(l.sim->get_state_size()),
                    true);
  auto s = l.sim->initial_state();
  state.counters["size"] = static_cast<double>(l.sim->get_state_size());
  for (auto _ : state) benchmark::DoNotOptimize(h(*s));
  state.SetItemsProcessed(state.iterations());
}

// DenseRange includes both ends, so 0 to 5 covers the six entries of kDomains and must change with
// them.
BENCHMARK(BM_RandomWalkSteps)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeState)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetworkLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkPredict)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LearnedHeuristic)->Unit(benchmark::kMicrosecond);

}  // namespace
