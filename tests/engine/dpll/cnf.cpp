/*
 * Builds CNF formulas for solver tests, from DIMACS text or from seeded and structured generators,
 * and supplies independent ways to check an answer. Literals stay signed DIMACS integers
 * throughout, and Cnf::add raises num_vars as clauses arrive; setting it by hand also covers
 * variables that no clause mentions. The arithmetic families go through Circuit, which hands out
 * gate literals and collects their clauses in one Cnf. Answers can be checked by evaluating a
 * model, enumerating small formulas, or running cadical on a temporary file written with
 * to_dimacs.
 */
#include "tests/engine/dpll/cnf.h"

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace drvk::dpll::testing {

// Literals collect in `cur` across lines, since a 0 and not a line break ends a clause: "1 2"
// followed by "-3 0" gives the single clause {1, 2, -3}.
Cnf read_dimacs(const std::string& text) {
  Cnf cnf;
  std::istringstream in(text);
  std::string line;
  std::vector<int> cur;
  int declared_vars = 0;
  while (std::getline(in, line)) {
    std::size_t p = line.find_first_not_of(" \t\r");
    if (p == std::string::npos) continue;
    if (line[p] == 'c' || line[p] == '%') continue;
    if (line[p] == 'p') {
      std::istringstream h(line.substr(p));
      std::string tok, fmt;
      int nc = 0;
      if (!(h >> tok >> fmt >> declared_vars >> nc) || fmt != "cnf")
        throw std::runtime_error("bad DIMACS header: " + line);
      continue;
    }
    std::istringstream ls(line);
    long v;
    while (ls >> v) {
      if (v == 0) {
        cnf.add(cur);
        cur.clear();
      } else {
        cur.push_back(static_cast<int>(v));
      }
    }
    // Extraction that runs off the end of the line sets eof; a token such as "x" stops it earlier,
    // with eof unset.
    if (!ls.eof()) throw std::runtime_error("bad DIMACS line: " + line);
  }
  if (!cur.empty()) cnf.add(cur);
  // The larger count wins: a header may declare unused variables, and clauses may name more than
  // it declares.
  cnf.num_vars = std::max(cnf.num_vars, declared_vars);
  return cnf;
}

Cnf read_dimacs_file(const std::string& path) {
  std::ifstream f(path);
  if (!f) throw std::runtime_error("cannot open " + path);
  std::stringstream ss;
  ss << f.rdbuf();
  return read_dimacs(ss.str());
}

std::string to_dimacs(const Cnf& cnf) {
  std::ostringstream out;
  out << "p cnf " << cnf.num_vars << " " << cnf.clauses.size() << "\n";
  for (const auto& c : cnf.clauses) {
    for (int l : c) out << l << " ";
    out << "0\n";
  }
  return out.str();
}

// A literal whose variable lies beyond the model does not satisfy its clause. An empty clause
// fails, and a formula with no clauses passes.
bool satisfies(const Cnf& cnf, const std::vector<bool>& model) {
  for (const auto& c : cnf.clauses) {
    bool sat = false;
    for (int l : c) {
      int v = std::abs(l) - 1;
      if (static_cast<std::size_t>(v) < model.size() && model[v] == (l > 0)) {
        sat = true;
        break;
      }
    }
    if (!sat) return false;
  }
  return true;
}

// Needs k <= vars, because each clause draws until it holds k distinct variables; `used` keeps a
// variable from appearing twice, whatever its sign.
Cnf random_ksat(int vars, int clauses, int k, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Cnf cnf;
  cnf.num_vars = vars;
  for (int i = 0; i < clauses; ++i) {
    std::set<int> used;
    std::vector<int> c;
    while (static_cast<int>(c.size()) < k) {
      int v = static_cast<int>(rng() % vars) + 1;
      if (!used.insert(v).second) continue;
      c.push_back(rng() % 2 ? v : -v);
    }
    cnf.add(c);
  }
  return cnf;
}

// x(i, j) says that pigeon i sits in hole j; with h = 3, x(1, 2) is 1 * 3 + 2 + 1 = 6. Each pigeon
// gets some hole and no hole takes two, so p > h is unsatisfiable.
Cnf pigeonhole(int p, int h) {
  Cnf cnf;
  auto x = [h](int i, int j) { return i * h + j + 1; };
  for (int i = 0; i < p; ++i) {
    std::vector<int> c;
    for (int j = 0; j < h; ++j) c.push_back(x(i, j));
    cnf.add(c);
  }
  for (int j = 0; j < h; ++j)
    for (int a = 0; a < p; ++a)
      for (int b = a + 1; b < p; ++b) cnf.add({-x(a, j), -x(b, j)});
  cnf.num_vars = p * h;
  return cnf;
}

// Needs n >= 1. Inputs keep the numbers 1 to n and the n - 1 chain variables follow, which
// parity_clash relies on to tell them apart. `acc` is the literal for the xor of the inputs taken
// so far, so the final unit clause fixes the parity of them all.
Cnf parity(int n, bool par, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Cnf cnf;
  cnf.num_vars = n;
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i + 1;
  std::shuffle(order.begin(), order.end(), rng);
  int acc = order[0];
  for (int i = 1; i < n; ++i) {
    int y = ++cnf.num_vars;
    int b = order[i];
    // y <-> acc xor b
    cnf.add({-y, acc, b});
    cnf.add({-y, -acc, -b});
    cnf.add({y, -acc, b});
    cnf.add({y, acc, -b});
    acc = y;
  }
  cnf.add({par ? acc : -acc});
  return cnf;
}

Cnf parity_clash(int n, std::uint32_t seed) {
  Cnf cnf = parity(n, true, seed);
  Cnf odd = parity(n, false, seed + 1);
  // Inputs are shared but chain variables must not be. For n = 3 both chains use 4 and 5, so the
  // shift of 2 moves the second chain's to 6 and 7.
  const int shift = cnf.num_vars - n;
  for (auto c : odd.clauses) {
    for (int& l : c) {
      int v = std::abs(l);
      if (v > n) l = l > 0 ? v + shift : -(v + shift);
    }
    cnf.add(c);
  }
  return cnf;
}

namespace {

// Gate-level Tseitin encoder with constant folding; variable 1 is true.
class Circuit {
 public:
  // The unit clause also claims variable 1, so fresh() starts at 2.
  Circuit() { cnf.add({kTrue}); }

  int fresh() { return ++cnf.num_vars; }
  std::vector<int> inputs(int n) {
    std::vector<int> v(n);
    for (int& x : v) x = fresh();
    return v;
  }
  int and_gate(int a, int b) {
    if (a == -kTrue || b == -kTrue) return -kTrue;
    if (a == kTrue) return b;
    if (b == kTrue) return a;
    int g = fresh();
    cnf.add({-g, a});
    cnf.add({-g, b});
    cnf.add({g, -a, -b});
    return g;
  }
  int or_gate(int a, int b) { return -and_gate(-a, -b); }
  int xor_gate(int a, int b) {
    if (a == -kTrue) return b;
    if (b == -kTrue) return a;
    if (a == kTrue) return -b;
    if (b == kTrue) return -a;
    int g = fresh();
    cnf.add({-g, a, b});
    cnf.add({-g, -a, -b});
    cnf.add({g, -a, b});
    cnf.add({g, a, -b});
    return g;
  }
  // Ripple-carry sum, cut to the operands' width.
  std::vector<int> add(const std::vector<int>& x, const std::vector<int>& y) {
    std::vector<int> out;
    int carry = -kTrue;
    for (std::size_t i = 0; i < x.size(); ++i) {
      int half = xor_gate(x[i], y[i]);
      out.push_back(xor_gate(half, carry));
      // Carries out when both bits are set, or when exactly one is and a carry came in. The carry
      // out of the top bit is dropped.
      carry = or_gate(and_gate(x[i], y[i]), and_gate(carry, half));
    }
    return out;
  }
  std::vector<int> multiply(const std::vector<int>& a,
                            const std::vector<int>& b, Multiplier form) {
    const std::size_t w = a.size();
    std::vector<int> acc(2 * w, -kTrue);
    for (std::size_t step = 0; step < w; ++step) {
      std::vector<int> row(2 * w, -kTrue);
      if (form == Multiplier::array) {
        for (std::size_t i = 0; i < w; ++i)
          row[step + i] = and_gate(a[i], b[step]);
      } else {
        const std::size_t bit = w - 1 - step;
        // Doubles the accumulator by putting a zero below the lowest bit. The bit dropped at the
        // top is zero, as the sum so far is below 2^(2w - 1). For width 2, a = 3 and b = 2, the
        // accumulator goes 0, 2, then 4 + 2 = 6.
        acc.insert(acc.begin(), -kTrue);
        acc.pop_back();
        for (std::size_t i = 0; i < w; ++i) row[i] = and_gate(a[bit], b[i]);
      }
      acc = add(acc, row);
    }
    return acc;
  }

  static constexpr int kTrue = 1;
  Cnf cnf;
};

}  // namespace

// Bits run from least significant up. Needs width from 1 to 32, so that n is shifted by less than
// 64, and n must fit in 2 * width bits, since higher bits are not compared.
Cnf factoring(int width, std::uint64_t n, Multiplier form) {
  Circuit c;
  auto a = c.inputs(width), b = c.inputs(width);
  auto product = c.multiply(a, b, form);
  for (std::size_t k = 0; k < product.size(); ++k)
    c.cnf.add({(n >> k) & 1 ? product[k] : -product[k]});
  // Neither factor is 0 or 1.
  c.cnf.add(std::vector<int>(a.begin() + 1, a.end()));
  c.cnf.add(std::vector<int>(b.begin() + 1, b.end()));
  return c.cnf;
}

// Both circuits read the same input literals, so the closing clause asks for inputs on which at
// least one product bit differs.
Cnf multiplier_miter(int width) {
  Circuit c;
  auto a = c.inputs(width), b = c.inputs(width);
  auto p = c.multiply(a, b, Multiplier::array);
  auto q = c.multiply(a, b, Multiplier::shift_add);
  std::vector<int> differs;
  for (std::size_t k = 0; k < p.size(); ++k)
    differs.push_back(c.xor_gate(p[k], q[k]));
  c.cnf.add(differs);
  return c.cnf;
}

// Tests by trial division up to the square root and redraws until a prime turns up, so [lo, hi)
// must contain one.
std::uint64_t random_prime(std::uint64_t lo, std::uint64_t hi,
                           std::mt19937& rng) {
  auto prime = [](std::uint64_t n) {
    if (n < 2) return false;
    for (std::uint64_t f = 2; f * f <= n; ++f)
      if (n % f == 0) return false;
    return true;
  };
  std::uniform_int_distribution<std::uint64_t> pick(lo, hi - 1);
  for (;;) {
    std::uint64_t n = pick(rng);
    if (prime(n)) return n;
  }
}

Cnf colouring(int nodes, int edges, int colours, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Cnf cnf;
  auto x = [colours](int n, int c) { return n * colours + c + 1; };
  for (int n = 0; n < nodes; ++n) {
    std::vector<int> c;
    for (int k = 0; k < colours; ++k) c.push_back(x(n, k));
    cnf.add(c);
    for (int a = 0; a < colours; ++a)
      for (int b = a + 1; b < colours; ++b) cnf.add({-x(n, a), -x(n, b)});
  }
  std::set<std::pair<int, int>> seen;
  // Counts distinct undirected edges, so `edges` must not exceed nodes * (nodes - 1) / 2, or the
  // loop never ends.
  while (static_cast<int>(seen.size()) < edges) {
    int a = static_cast<int>(rng() % nodes),
        b = static_cast<int>(rng() % nodes);
    if (a == b) continue;
    if (!seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
    for (int k = 0; k < colours; ++k) cnf.add({-x(a, k), -x(b, k)});
  }
  cnf.num_vars = nodes * colours;
  return cnf;
}

bool cadical_available() {
  static int avail = -1;
  if (avail < 0) avail = std::system("cadical --version >/dev/null 2>&1") == 0;
  return avail == 1;
}

int cadical_verdict(const Cnf& cnf, const std::vector<int>& assumptions) {
  if (!cadical_available()) return -1;
  Cnf copy = cnf;
  for (int a : assumptions) copy.add({a});
  char path[] = "/tmp/dpll_cadical_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  std::string text = to_dimacs(copy);
  if (write(fd, text.data(), text.size()) !=
      static_cast<ssize_t>(text.size())) {
    close(fd);
    unlink(path);
    return -1;
  }
  close(fd);
  std::string cmd = std::string("cadical -q -n ") + path + " >/dev/null 2>&1";
  int st = std::system(cmd.c_str());
  unlink(path);
  if (st == -1 || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

std::uint64_t brute_force_count(const Cnf& cnf, int project) {
  const int n = cnf.num_vars;
  if (n > 20) throw std::runtime_error("too many variables to enumerate");
  const int p = project < 0 ? n : project;
  // Holds projected patterns, so models that agree on the first p variables count once: x1 or x2
  // has three models, but two when projected on x1.
  std::set<std::uint32_t> projected;
  std::vector<bool> m(n);
  for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
    for (int v = 0; v < n; ++v) m[v] = (bits >> v) & 1u;
    if (satisfies(cnf, m)) projected.insert(bits & ((1u << p) - 1));
  }
  return projected.size();
}

}  // namespace drvk::dpll::testing
