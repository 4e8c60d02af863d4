#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/dpll/lit.h"

namespace drvk::dpll::testing {

// A CNF as DIMACS integers (variable v is v + 1, negation is the minus
// sign), one vector per clause.
struct Cnf {
  int num_vars = 0;
  std::vector<std::vector<int>> clauses;

  void add(std::vector<int> c) {
    for (int l : c) num_vars = std::max(num_vars, l < 0 ? -l : l);
    clauses.push_back(std::move(c));
  }
};

// Reads DIMACS CNF text; throws std::runtime_error on malformed input.
Cnf read_dimacs(const std::string& text);
Cnf read_dimacs_file(const std::string& path);
std::string to_dimacs(const Cnf& cnf);

inline Lit to_lit(int d) { return Lit(std::abs(d) - 1, d < 0); }
inline int to_dimacs(Lit l) { return l.sign() ? -(l.var() + 1) : l.var() + 1; }

// Whether `model` (one value per variable, true/false) satisfies every
// clause.
bool satisfies(const Cnf& cnf, const std::vector<bool>& model);

// Seeded generators of the families the tests cover.
Cnf random_ksat(int vars, int clauses, int k, std::uint32_t seed);
Cnf pigeonhole(int pigeons, int holes);
// XOR chain x1 ^ ... ^ xn = parity, Tseitin-encoded with fresh variables.
Cnf parity(int n, bool parity, std::uint32_t seed);
// Two XOR chains over the same n inputs in different orders, one even and
// one odd: unsatisfiable, and hard for resolution as n grows.
Cnf parity_clash(int n, std::uint32_t seed);
// Graph colouring of a random graph with `nodes` nodes and `edges` edges.
Cnf colouring(int nodes, int edges, int colours, std::uint32_t seed);

// Multiplier circuits, Tseitin-encoded. The array form sums the partial
// products row by row; the shift-add form doubles an accumulator and adds
// the multiplicand under each multiplier bit, most significant first.
enum class Multiplier { array, shift_add };
// a * b = n over `width`-bit a, b > 1 with a 2*width-bit product:
// satisfiable exactly when n has such a factorisation.
Cnf factoring(int width, std::uint64_t n, Multiplier form);
// The two forms disagree on some product bit: unsatisfiable.
Cnf multiplier_miter(int width);
// A prime in [lo, hi), drawn with `rng`.
std::uint64_t random_prime(std::uint64_t lo, std::uint64_t hi,
                           std::mt19937& rng);

// Runs cadical on the CNF (plus unit clauses for `assumptions`): 10 for
// satisfiable, 20 for unsatisfiable, -1 when cadical is unavailable.
int cadical_verdict(const Cnf& cnf, const std::vector<int>& assumptions = {});
bool cadical_available();

// Number of models by enumeration (at most 20 variables), projected on the
// first `project` variables (all when -1).
std::uint64_t brute_force_count(const Cnf& cnf, int project = -1);

}  // namespace drvk::dpll::testing
