// Reads a DIMACS CNF, solves it with the SAT engine and prints the verdict
// ("s SATISFIABLE" with a "v" model line, or "s UNSATISFIABLE"); exits 10
// or 20. Options:
//   -o key=value   a DPLL option ("dpll.restart_strategy",
//                  "dpll.preprocessor.mode", "proof_generation", ...)
//   -i             incremental script: besides clauses, lines "push",
//                  "pop" and "solve [assumption literals] 0"; each solve
//                  prints its verdict (and "f" with the final conflict)
//   -n             do not print the model
//   -s             print statistics as "c" lines

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dpll/dpllsolver.h"

namespace {

using drvk::DpllSolver;
using drvk::dpll::Lit;

// Any other spelling, "True" and "on" included, reads as false without an error.
bool parse_bool(const std::string& v) {
  return v == "1" || v == "true" || v == "yes";
}

// Splits at the first '='. False means a missing '=' or an unknown key; a number that std::stoi or
// std::stod cannot parse throws instead, and main turns that into exit status 1.
bool set_option(drvk::dpll::EnvConfig& env, const std::string& kv) {
  auto eq = kv.find('=');
  if (eq == std::string::npos) return false;
  std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
  auto& d = env.dpll;
  if (k == "dpll.restart_strategy")
    d.restart_strategy = std::stoi(v);
  else if (k == "dpll.restart_initial")
    d.restart_initial = std::stoi(v);
  else if (k == "dpll.restart_geometric_factor")
    d.restart_geometric_factor = std::stod(v);
  else if (k == "dpll.preprocessor.mode")
    d.preprocessor.mode = std::stoi(v);
  else if (k == "dpll.preprocessor.elimination_grow_limit")
    d.preprocessor.elimination_grow_limit = std::stoi(v);
  else if (k == "dpll.preprocessor.clause_size_limit")
    d.preprocessor.clause_size_limit = std::stoi(v);
  else if (k == "dpll.preprocessor.subsumption_size_limit")
    d.preprocessor.subsumption_size_limit = std::stoi(v);
  else if (k == "dpll.preprocessor.try_reelimination")
    d.preprocessor.try_reelimination = parse_bool(v);
  else if (k == "dpll.branching_random_frequency")
    d.branching_random_frequency = std::stod(v);
  else if (k == "dpll.branching_random_ignore_polarity")
    d.branching_random_ignore_polarity = parse_bool(v);
  else if (k == "dpll.branching_random_invalidate_phase_cache")
    d.branching_random_invalidate_phase_cache = parse_bool(v);
  else if (k == "dpll.branching_cache_phase")
    d.branching_cache_phase = std::stoi(v);
  else if (k == "dpll.branching_initial_phase")
    d.branching_initial_phase = std::stoi(v);
  else if (k == "dpll.glucose_var_activity")
    d.glucose_var_activity = parse_bool(v);
  else if (k == "dpll.glucose_learnt_minimization")
    d.glucose_learnt_minimization = parse_bool(v);
  else if (k == "proof_generation")
    env.proof_generation = parse_bool(v);
  else if (k == "random_seed")
    env.random_seed = std::stoi(v);
  else
    return false;
  return true;
}

// The next integer of [at, end) as extracting a long from a stream reads
// it: blanks skipped, an optional sign, then digits. False at the end, at
// a token that is not a number and on overflow; `at` moves past the digits.
// Clause lines are most of a file, and a string stream per line would cost
// more than solving many of them.
bool read_long(const char*& at, const char* end, long& v) {
  while (at != end && (*at == ' ' || (*at >= '\t' && *at <= '\r'))) ++at;
  // Scans ahead with q and leaves `at` on the token until a whole number has been read, so a
  // failed call consumes nothing but blanks.
  const char* q = at;
  const bool neg = q != end && *q == '-';
  if (q != end && (*q == '-' || *q == '+')) ++q;
  if (q == end || *q < '0' || *q > '9') return false;
  unsigned long m = 0;
  // The magnitude of LONG_MIN is one more than LONG_MAX, so the sign picks the limit.
  const unsigned long limit =
      neg ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
  for (; q != end && *q >= '0' && *q <= '9'; ++q) {
    const unsigned long d = static_cast<unsigned long>(*q - '0');
    // Tests m * 10 + d <= limit without computing the left side, which could wrap. With a limit of
    // 127 and m = 12, d = 7 passes since 120 / 10 = 12, while d = 8 fails since 119 / 10 = 11.
    if (m > (limit - d) / 10) return false;
    m = m * 10 + d;
  }
  at = q;
  // Negates in unsigned arithmetic, where the magnitude of LONG_MIN does not overflow.
  v = neg ? static_cast<long>(0 - m) : static_cast<long>(m);
  return true;
}

// Parses the arguments, then feeds the input to one solver line by line. Returns 1 for a bad
// option or an unreadable path; otherwise the last verdict, 10 or 20, or 0 for a script that never
// solves.
int run(int argc, char** argv) {
  // Declared before the solver, which is handed a pointer into it, so it outlives the solver. The
  // options are filled in before the solver is constructed.
  drvk::dpll::EnvConfig env;
  bool incremental = false, print_model = true, stats = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      if (!set_option(env, argv[++i])) {
        std::cerr << "unknown option " << argv[i] << "\n";
        return 1;
      }
    } else if (a == "-i") {
      incremental = true;
    } else if (a == "-n") {
      print_model = false;
    } else if (a == "-s") {
      stats = true;
    } else {
      path = a;
    }
  }
  std::ifstream file;
  std::istream* in = &std::cin;
  if (!path.empty() && path != "-") {
    file.open(path);
    if (!file) {
      std::cerr << "cannot open " << path << "\n";
      return 1;
    }
    in = &file;
  }
  DpllSolver s(&env.dpll, nullptr);
  int nvars = 0;
  // Variables of the problem are numbered before any backtrack point's
  // activation variable; incremental scripts declare them in the header.
  std::vector<int> user_to_var;
  // Maps a nonzero DIMACS literal to a solver literal, creating every missing variable up to its
  // number: a first literal of -3 makes variables for 1, 2 and 3 and returns the third one
  // negated. Solver variables need not match the user's numbering, hence the table.
  auto var_of = [&](int d) -> Lit {
    int v = std::abs(d);
    while (static_cast<int>(user_to_var.size()) < v)
      user_to_var.push_back(s.new_var());
    return Lit(user_to_var[v - 1], d < 0);
  };
  int result = 0;
  std::string line;
  std::vector<Lit> clause;
  auto solve = [&](const std::vector<Lit>& assumptions) {
    bool sat = s.solve(assumptions);
    if (sat) {
      std::cout << "s SATISFIABLE\n";
      if (print_model) {
        std::cout << "v";
        // A variable whose value is not l_True prints as negative, undefined ones included, so the
        // line gives a full assignment.
        for (std::size_t u = 0; u < user_to_var.size(); ++u)
          std::cout << ' '
                    << (s.get_model_value(user_to_var[u]) == drvk::l_True
                            ? static_cast<int>(u) + 1
                            : -static_cast<int>(u) - 1);
        std::cout << " 0\n";
      }
      result = 10;
    } else {
      std::cout << "s UNSATISFIABLE\n";
      if (incremental) {
        std::cout << "f";
        // Translates solver variables back to the user's numbers by searching the table; a literal
        // whose variable is not in it prints nothing.
        for (Lit l : s.get_final_conflict()) {
          for (std::size_t u = 0; u < user_to_var.size(); ++u)
            if (user_to_var[u] == l.var())
              std::cout << ' '
                        << (l.sign() ? -static_cast<int>(u) - 1
                                     : static_cast<int>(u) + 1);
        }
        std::cout << " 0\n";
      }
      result = 20;
    }
  };
  while (std::getline(*in, line)) {
    std::size_t p = line.find_first_not_of(" \t\r");
    if (p == std::string::npos || line[p] == 'c' || line[p] == '%') continue;
    if (line.compare(p, 2, "p ") == 0) {
      std::istringstream ls(line);
      std::string tok, fmt;
      int nc = 0;
      ls >> tok >> fmt >> nvars >> nc;
      // Creates the declared variables at once, including those no clause mentions, so that they
      // appear in the model line too.
      if (nvars > 0) var_of(nvars);
      continue;
    }
    // A clause line falls through to the number reader below, as its first word is none of the
    // three commands.
    if (incremental) {
      std::istringstream ls(line);
      std::string word;
      ls >> word;
      if (word == "push") {
        s.push_backtrack_point();
        continue;
      }
      if (word == "pop") {
        s.pop_backtrack_point();
        continue;
      }
      if (word == "solve") {
        std::vector<Lit> as;
        long v;
        while (ls >> v && v != 0) as.push_back(var_of(static_cast<int>(v)));
        solve(as);
        continue;
      }
    }
    // Starts again at the first nonblank character, because the stream used for the command check
    // has already consumed a word.
    const char* at = line.data() + p;
    const char* const end = line.data() + line.size();
    long v;
    // `clause` is not reset at the end of a line, so a clause may run over several lines until its
    // 0.
    while (read_long(at, end, v)) {
      if (v == 0) {
        s.add_clause_inplace(clause, false, false);
        clause.clear();
      } else {
        clause.push_back(var_of(static_cast<int>(v)));
      }
    }
  }
  // A last clause without its closing 0 still has to be added before plain mode's single solve; a
  // script solves only where it says so.
  if (!clause.empty()) s.add_clause_inplace(clause, false, false);
  if (!incremental) solve({});
  if (stats) {
    auto st = s.get_stats();
    std::cout << "c conflicts " << st.conflicts << "\nc decisions "
              << st.decisions << "\nc propagations " << st.propagations
              << "\nc restarts " << st.restarts
              << "\nc watched-clauses-visited " << st.watched_clauses_visited
              << "\nc binary-watched-clauses-visited "
              << st.binary_watched_clauses_visited << "\n";
    std::uint64_t lits = 0, watches = 0;
    for (const auto* list : {&s.problem_clauses(), &s.learnt_list()})
      for (const auto* c : *list) lits += c->size();
    // Each variable has two literal codes, one per sign, so the scan covers 2 * next_var() watch
    // lists.
    for (std::size_t code = 0; code < 2 * s.next_var(); ++code)
      watches += s.watchers_of(Lit::from_code(static_cast<int>(code))).size();
    std::cout << "c clauses " << s.problem_clauses().size() << " problem, "
              << s.learnt_list().size() << " learnt, " << lits << " literals, "
              << watches << " watches\nc clause-arena-bytes "
              << drvk::dpll::ClauseArena::bytes_used() << "\n";
  }
  return result;
}

}  // namespace

// Exit status 1 stays distinct from the verdicts 10 and 20, so a caller can tell a failure from an
// answer.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
}
