// Runs one SMT-LIB 2 file through a solver environment:
//
//   smt_driver [-o key=value]... [--check-model] [--model] [--core]
//              [--extractor] [--dimacs FILE] [--proof FILE]
//              [--interpolant K|rSEED] [--stats] [--dump-na-lemmas DIR]
//              [--minimize TERM] [--maximize TERM] [--minmax T,T...]
//              [--maxmin T,T...] [--signed]... FILE
//
// Each top-level conjunct of the script's assertions is asserted on its
// own, then one check runs. Prints sat, unsat or unknown and exits 10, 20 or
// 0. A reader error prints (error "<message>") and exits 1; a script with
// push, pop, check-sat-assuming or more than one check-sat is not answered
// ("unsupported", exit 3). --check-model evaluates every conjunct in the
// model and exits 4 unless all are true; --model prints the values of the
// constants and applications of the model as (= term value) lines.
// --stats writes the times of reading the script, of preprocessing, of the
// search and of the whole check, and the engine's statistics, to standard
// error after the answer (with objectives, also the steps of their searches).
// --core prints, after unsat, the unsat core as a script of its own (proof
// based unless -o unsat_core_generation says otherwise); --extractor finds it
// with a deletion-based extractor over a fresh SAT engine, and --dimacs writes
// the clauses handed to it in DIMACS form. --proof writes the printable proof,
// one node per line in id order: "T id term" for a term leaf, "N id rule
// child-id..." for a rule. --interpolant puts the first K conjuncts (or, with
// rSEED, a seeded random half) in group A and the rest in group B and prints,
// after unsat, five scripts, each after a line
// "; NAME": "interpolant" (I alone), "A", "B", "A-not-I" and "I-B".
// --dump-na-lemmas writes the negation of every lemma that the non-linear
// solver hands out as a script of its own, DIR/lemma-N.smt2, for a check
// that each one is unsatisfiable.
// --minimize and --maximize (SMT-LIB terms over the script's declarations,
// in priority order; --minmax and --maxmin take comma-separated terms;
// --signed reads the bit-vector objectives that follow as two's
// complement) run the check in an optimising environment, with
// model generation on, and print the objective report after the answer;
// with --check-model every objective's model must satisfy the conjuncts
// and, for a finite value without infinitesimal, give the objective term
// that value.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/config/configurationsetter.h"
#include "engine/dpll/clause.h"
#include "engine/dpll/dpllsolver.h"
#include "engine/env/environment.h"
#include "engine/opt/optenvironment.h"
#include "engine/proofs/proofmanager.h"
#include "engine/proofs/unsatcore.h"
#include "engine/smtlib/smtlibsemantics.h"
#include "engine/terms/termmanager.h"
#include "engine/theory/na/nasolverinterface.h"
#include "engine/theory/theorymanager.h"

namespace {

using namespace drvk;

// Names of the commands at the top level of a script, strings, quoted
// symbols and comments skipped.
std::vector<std::string> command_names(const std::string& text) {
  std::vector<std::string> out;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      // "" inside a string is an escaped quote.
      for (++i; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        if (i + 1 < text.size() && text[i + 1] == '"')
          ++i;
        else
          break;
      }
    } else if (c == '|') {
      while (++i < text.size() && text[i] != '|') {
      }
    } else if (c == '(') {
      if (depth++ == 0) {
        std::size_t j = i + 1;
        while (j < text.size() &&
               std::isspace(static_cast<unsigned char>(text[j])))
          ++j;
        std::size_t k = j;
        while (k < text.size() &&
               !std::isspace(static_cast<unsigned char>(text[k])) &&
               text[k] != '(' && text[k] != ')')
          ++k;
        out.push_back(text.substr(j, k - j));
      }
    } else if (c == ')') {
      --depth;
    }
  }
  return out;
}

// The top-level commands of a script, each as its own text.
std::vector<std::string> command_texts(const std::string& text) {
  std::vector<std::string> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      for (++i; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        if (i + 1 < text.size() && text[i + 1] == '"')
          ++i;
        else
          break;
      }
    } else if (c == '|') {
      while (++i < text.size() && text[i] != '|') {
      }
    } else if (c == '(') {
      if (depth++ == 0) start = i;
    } else if (c == ')') {
      if (--depth == 0) out.push_back(text.substr(start, i - start + 1));
    }
  }
  return out;
}

// Runs a script with push, pop, check-sat and check-sat-assuming command by
// command; one answer line per check.
int run_incremental(Environment& env, const std::string& text,
                    bool check_model) {
  TermManager& mgr = *env.get_term_manager();
  for (const std::string& cmd : command_texts(text)) {
    const std::vector<std::string> name = command_names(cmd);
    const std::string head = name.empty() ? "" : name[0];
    const std::size_t pos = cmd.find(head) + head.size();
    const std::string body = cmd.substr(pos, cmd.size() - 1 - pos);
    if (head == "push" || head == "pop") {
      // A count beyond an int is refused, not cut to one.
      const std::size_t digits = body.find_first_not_of(" \t\n");
      const unsigned long long n =
          digits == std::string::npos
              ? 1
              : std::strtoull(body.c_str() + digits, nullptr, 10);
      if (n > static_cast<unsigned long long>(INT_MAX))
        throw Exception(head + ": the count is too large", true);
      for (unsigned long long i = 0; i < n; ++i) {
        if (head == "push")
          env.push_backtrack_point();
        else
          env.pop_backtrack_point();
      }
    } else if (head == "check-sat" || head == "check-sat-assuming") {
      int res = 0;
      if (head == "check-sat") {
        res = env.check();
      } else {
        const std::string list = body.substr(
            body.find('(') + 1, body.rfind(')') - body.find('(') - 1);
        std::vector<TheoryLit> lits;
        // Each element: an atom or (not atom).
        std::vector<std::string> elems;
        int depth = 0;
        std::string cur;
        for (char ch : list) {
          if (ch == '(') ++depth;
          if (ch == ')') --depth;
          if (std::isspace(static_cast<unsigned char>(ch)) && depth == 0) {
            if (!cur.empty()) elems.push_back(cur);
            cur.clear();
          } else {
            cur += ch;
          }
        }
        if (!cur.empty()) elems.push_back(cur);
        for (const std::string& e : elems) {
          const Term_* t = env.from_smt2(e);
          if (t->get_symbol() == mgr.get_not_symbol())
            lits.emplace_back(t->get_child(0), true);
          else
            lits.emplace_back(t, false);
        }
        res = env.check_with_assumptions(lits);
      }
      std::cout << (res == 1   ? "sat"
                    : res == 0 ? "unsat"
                               : "unknown")
                << std::endl;
      if (res == 1 && check_model) {
        std::vector<const Term_*> asserted;
        env.get_asserted_formulas(&asserted);
        for (const Term_* f : asserted)
          if (env.get_model_value(f) != mgr.get_true_term()) {
            std::cout << "(error \"model check failed\")\n";
            return 4;
          }
      }
    } else if (head == "assert") {
      std::istringstream in(cmd);
      env.assert_formula(env.from_smt2_script(in));
    } else if (head.rfind("declare-", 0) == 0 ||
               head.rfind("define-", 0) == 0 || head == "set-logic") {
      std::istringstream in(cmd);
      env.from_smt2_script(in);
    }
  }
  return 0;
}

// Deletion-based: drops one group at a time while the rest stays
// unsatisfiable, each test on a fresh SAT engine.
class DeletionExtractor : public BooleanUnsatCoreExtractor {
 public:
  explicit DeletionExtractor(const char* dimacs) : dimacs_(dimacs) {}
  bool operator()(const std::vector<std::vector<int>>& clauses,
                  const std::vector<int>& groups,
                  std::vector<int>& core) override {
    if (dimacs_ != nullptr) write_dimacs(clauses);
    std::vector<int> keep;
    for (int g : groups)
      if (g > 0 && std::find(keep.begin(), keep.end(), g) == keep.end())
        keep.push_back(g);
    if (satisfiable(clauses, groups, keep, -1)) return false;
    for (std::size_t i = 0; i < keep.size();) {
      if (!satisfiable(clauses, groups, keep, keep[i]))
        keep.erase(keep.begin() + static_cast<long>(i));
      else
        ++i;
    }
    core = keep;
    return true;
  }

 private:
  void write_dimacs(const std::vector<std::vector<int>>& clauses) const {
    int vars = 0;
    for (const auto& c : clauses)
      for (int d : c) vars = std::max(vars, std::abs(d));
    std::ofstream out(dimacs_);
    out << "p cnf " << vars << " " << clauses.size() << "\n";
    for (const auto& c : clauses) {
      for (int d : c) out << d << " ";
      out << "0\n";
    }
  }
  static bool satisfiable(const std::vector<std::vector<int>>& clauses,
                          const std::vector<int>& groups,
                          const std::vector<int>& keep, int without) {
    Configuration cfg;
    DpllSolver sat(&cfg.dpll, nullptr);
    for (std::size_t i = 0; i < clauses.size(); ++i) {
      const int g = groups[i];
      if (g == without ||
          (g != 0 && std::find(keep.begin(), keep.end(), g) == keep.end()))
        continue;
      std::vector<dpll::Lit> lits;
      for (int d : clauses[i]) {
        const int v = std::abs(d) - 1;
        while (static_cast<int>(sat.next_var()) <= v) sat.new_var();
        lits.push_back(dpll::Lit(v, d < 0));
      }
      sat.add_clause_inplace(lits, false, false);
    }
    return sat.solve();
  }
  const char* dimacs_;
};

void write_proof(Environment& env, const char* file) {
  DpllSolver* dpll = env.get_dpll_solver();
  proof::Proof* root = dpll->get_unsat_proof();
  std::ofstream out(file);
  if (root == nullptr) {  // unsatisfiable before the search
    out << "trivial\n";
    return;
  }
  ProofManager pm(env.get_term_manager(), dpll, env.get_theory_manager(), root);
  std::vector<ExternalProof*> nodes;
  std::vector<ExternalProof*> todo{pm.get()};
  std::vector<bool> seen(pm.num_nodes() + 1, false);
  while (!todo.empty()) {
    ExternalProof* n = todo.back();
    todo.pop_back();
    if (seen[n->get_id()]) continue;
    seen[n->get_id()] = true;
    nodes.push_back(n);
    for (std::size_t i = 0; i < n->get_arity(); ++i)
      todo.push_back(n->get_child(i));
  }
  std::sort(nodes.begin(), nodes.end(), [](ExternalProof* a, ExternalProof* b) {
    return a->get_id() < b->get_id();
  });
  for (ExternalProof* n : nodes) {
    if (n->is_term()) {
      // A negated atom as (not ATOM) around the atom's own text, so a
      // checker can match the two literals textually.
      const Term_* t = n->get_term();
      const TermManager* mgr = env.get_term_manager();
      if (t->get_symbol() == mgr->get_not_symbol())
        out << "T " << n->get_id() << " (not "
            << env.to_smt2_string(t->get_child(0)) << ")\n";
      else
        out << "T " << n->get_id() << " " << env.to_smt2_string(t) << "\n";
      continue;
    }
    out << "N " << n->get_id() << " " << n->get_name();
    for (std::size_t i = 0; i < n->get_arity(); ++i)
      out << " " << n->get_child(i)->get_id();
    out << "\n";
  }
}

bool unsupported(const std::string& text) {
  int checks = 0;
  for (const std::string& c : command_names(text)) {
    if (c == "push" || c == "pop" || c == "check-sat-assuming") return true;
    if (c == "check-sat") ++checks;
  }
  return checks > 1;
}

void split(const TermManager& mgr, const Term_* f,
           std::vector<const Term_*>& out) {
  std::vector<const Term_*> stack{f};
  while (!stack.empty()) {
    const Term_* t = stack.back();
    stack.pop_back();
    if (t->get_symbol() == mgr.get_and_symbol()) {
      stack.push_back(t->get_child(1));
      stack.push_back(t->get_child(0));
    } else if (t != mgr.get_true_term()) {
      out.push_back(t);
    }
  }
}

std::string quote(const std::string& msg) {
  std::string out;
  for (char c : msg) {
    out += c;
    if (c == '"') out += '"';
  }
  return out;
}

// Every objective's model satisfies `conjuncts`, and gives the objective
// term its value when that value is finite and has no infinitesimal.
bool objectives_reach_values(opt::OptEnvironment& env,
                             const std::vector<const Term_*>& conjuncts) {
  TermManager& mgr = *env.get_term_manager();
  for (auto it = env.optsearch_begin(); it != env.optsearch_end(); ++it) {
    opt::OptSearch* s = *it;
    if (!s->search_was_sat()) continue;
    env.load_objective_model(s, false);
    for (const Term_* c : conjuncts) {
      if (env.get_model_value(c) != mgr.get_true_term()) {
        std::cout << "(error \"model of " << quote(s->obj_fun()) << " fails "
                  << quote(c->to_str()) << "\")\n";
        return false;
      }
    }
    if (s->value_is_unbounded(opt::OptSearch::optimum) ||
        s->value_is_strict(opt::OptSearch::optimum))
      continue;
    const Term_* want =
        s->value_to_term(opt::OptSearch::optimum, nullptr, nullptr);
    const Term_* got = env.get_model_value(s->get_objective()->term);
    if (env.get_model_value(mgr.make_equal(want, got)) != mgr.get_true_term()) {
      std::cout << "(error \"model of " << quote(s->obj_fun()) << " gives "
                << quote(got->to_str()) << "\")\n";
      return false;
    }
  }
  return true;
}

// Writes the negation of each non-linear lemma as a script.
class LemmaDump : public na::AxiomsListener {
 public:
  LemmaDump(Environment& env, std::string dir)
      : env_(env), dir_(std::move(dir)) {
    TheoryManager* tm = env.get_theory_manager();
    for (std::size_t i = 0; i < tm->num_solvers(); ++i) {
      if (auto* na = dynamic_cast<NaSolverInterface*>(tm->get_solver(i))) {
        na->set_axioms_listener(this);
      }
    }
  }
  void operator()(const std::vector<TheoryLit>& clause) const override {
    TermManager& mgr = *env_.get_term_manager();
    const Term_* f = mgr.get_false_term();
    for (TheoryLit l : clause) {
      f = mgr.make_or(f, l.negated() ? mgr.make_not(l.atom()) : l.atom());
    }
    std::ofstream out(dir_ + "/lemma-" + std::to_string(count_++) + ".smt2");
    env_.to_smt2_script(out, mgr.make_not(f), "ALL", false);
  }

 private:
  Environment& env_;
  std::string dir_;
  mutable std::size_t count_ = 0;
};

int run(int argc, char** argv) {
  ConfigurationSetter setter;
  setter.initialize_options();
  set_smtlib_semantics(setter);
  bool check_model = false, print_model = false, incremental = false;
  bool core = false, extractor = false, stats = false;
  const char* proof_file = nullptr;
  const char* dimacs_file = nullptr;
  const char* itp_split = nullptr;
  const char* lemma_dir = nullptr;
  std::vector<std::pair<std::string, bool>> direct;
  struct ObjectiveArg {
    std::string text;
    const char* kind;
    bool is_signed;
  };
  std::vector<ObjectiveArg> objectives;
  bool signed_objectives = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      const std::string kv = argv[++i];
      const std::size_t eq = kv.find('=');
      if (eq == std::string::npos) {
        std::cerr << "smt_driver: -o needs key=value\n";
        return 2;
      }
      const std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
      // Three settings of the record have no key in the option table.
      if (key == "preprocessor.free_input_propagation" ||
          key == "shallow_incrementality" ||
          key == "debug.term_simplifications")
        direct.emplace_back(key, value == "true" || value == "1");
      else
        setter.set_option(key, value, 0);
    } else if (std::strcmp(argv[i], "--check-model") == 0) {
      check_model = true;
    } else if (std::strcmp(argv[i], "--incremental") == 0) {
      incremental = true;
    } else if (std::strcmp(argv[i], "--model") == 0) {
      print_model = true;
    } else if (std::strcmp(argv[i], "--dump-na-lemmas") == 0 && i + 1 < argc) {
      lemma_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--stats") == 0) {
      stats = true;
    } else if (std::strcmp(argv[i], "--core") == 0) {
      core = true;
    } else if (std::strcmp(argv[i], "--extractor") == 0) {
      core = extractor = true;
    } else if (std::strcmp(argv[i], "--dimacs") == 0 && i + 1 < argc) {
      dimacs_file = argv[++i];
    } else if (std::strcmp(argv[i], "--interpolant") == 0 && i + 1 < argc) {
      itp_split = argv[++i];
    } else if (std::strcmp(argv[i], "--proof") == 0 && i + 1 < argc) {
      proof_file = argv[++i];
    } else if (std::strcmp(argv[i], "--signed") == 0) {
      signed_objectives = true;
    } else if ((std::strcmp(argv[i], "--minimize") == 0 ||
                std::strcmp(argv[i], "--maximize") == 0 ||
                std::strcmp(argv[i], "--minmax") == 0 ||
                std::strcmp(argv[i], "--maxmin") == 0) &&
               i + 1 < argc) {
      const char* kind = argv[i] + 2;
      objectives.push_back({argv[++i], kind, signed_objectives});
    } else if (argv[i][0] == '-') {
      std::cerr << "smt_driver: unknown flag " << argv[i] << "\n";
      return 2;
    } else {
      file = argv[i];
    }
  }
  if (file == nullptr) {
    std::cerr << "usage: smt_driver [-o key=value]... [--check-model] "
                 "[--model] [--stats] FILE\n";
    return 2;
  }
  std::ifstream in(file);
  if (!in) {
    std::cout << "(error \"cannot open " << quote(file) << "\")\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!incremental && unsupported(text.str())) {
    std::cout << "unsupported\n";
    return 3;
  }

  Configuration config;
  if (check_model || print_model || !objectives.empty())
    config.model_generation = true;
  setter.update_config(&config);
  // Proofs for the cores read from them; the assumption-based ones need none.
  if (core && config.unsat_core_generation == 0)
    config.unsat_core_generation = 1;
  if (core && config.unsat_core_generation != 3) config.proof_generation = true;
  if (core && config.unsat_core_generation != 0)
    config.preprocessor.toplevel_propagation = false;
  if (proof_file != nullptr) config.proof_generation = true;
  if (itp_split != nullptr) {
    config.interpolation = true;
    config.proof_generation = true;
    config.preprocessor.toplevel_propagation = false;
  }
  // The extractor sees the theory lemmas only when the engine keeps them.
  if (extractor) config.dpll.store_tlemmas = true;
  for (const auto& [key, on] : direct) {
    if (key == "shallow_incrementality")
      config.shallow_incrementality = on;
    else if (key == "debug.term_simplifications")
      config.debug.term_simplifications = on;
    else
      config.preprocessor.free_input_propagation = on;
  }
  std::unique_ptr<Environment> owned;
  if (objectives.empty())
    owned = std::make_unique<Environment>(&config, false);
  else
    owned = std::make_unique<opt::OptEnvironment>(&config);
  Environment& env = *owned;
  TermManager& mgr = *env.get_term_manager();
  if (incremental) {
    try {
      return run_incremental(env, text.str(), check_model);
    } catch (const Exception& e) {
      std::cout << "(error \"" << quote(e.get_msg()) << "\")\n";
      return 1;
    }
  }
  const auto parse_start = std::chrono::steady_clock::now();
  const Term_* formula = nullptr;
  try {
    std::istringstream script(text.str());
    formula = env.from_smt2_script(script);
  } catch (const Exception& e) {
    std::cout << "(error \"" << quote(e.get_msg()) << "\")\n";
    return 1;
  }
  std::vector<const Term_*> conjuncts;
  split(mgr, formula, conjuncts);
  std::vector<bool> in_a(conjuncts.size(), false);
  if (itp_split != nullptr) {
    if (itp_split[0] == 'r') {
      std::mt19937 rng(static_cast<unsigned>(std::atoi(itp_split + 1)));
      for (std::size_t i = 0; i < in_a.size(); ++i) in_a[i] = rng() % 2 == 0;
    } else {
      const std::size_t k = static_cast<std::size_t>(std::atoi(itp_split));
      for (std::size_t i = 0; i < in_a.size() && i < k; ++i) in_a[i] = true;
    }
    env.new_interpolation_group();
    env.new_interpolation_group();
  }
  for (std::size_t i = 0; i < conjuncts.size(); ++i) {
    if (itp_split != nullptr) env.set_interpolation_group(in_a[i] ? 0 : 1);
    env.assert_formula(conjuncts[i]);
  }
  auto* opt_env = dynamic_cast<opt::OptEnvironment*>(&env);
  std::vector<opt::OptSearch*> searches;
  int res = -1;
  try {
    for (const ObjectiveArg& o : objectives) {
      const std::string kind = o.kind;
      opt::OptSearch* s;
      if (kind == "minmax" || kind == "maxmin") {
        std::vector<const Term_*> terms;
        std::stringstream list(o.text);
        for (std::string part; std::getline(list, part, ',');)
          terms.push_back(env.from_smt2(part));
        s = kind == "minmax" ? opt_env->make_minmax(terms, "", o.is_signed)
                             : opt_env->make_maxmin(terms, "", o.is_signed);
      } else {
        const Term_* t = env.from_smt2(o.text);
        s = kind == "maximize" ? opt_env->make_maximize(t, "", o.is_signed)
                               : opt_env->make_minimize(t, "", o.is_signed);
      }
      opt_env->assert_optsearch(s);
      opt_env->destroy_optsearch(s);
      searches.push_back(s);
    }
  } catch (const Exception& e) {
    std::cout << "(error \"" << quote(e.get_msg()) << "\")\n";
    return 1;
  }
  std::unique_ptr<LemmaDump> dump;
  if (lemma_dir != nullptr) dump = std::make_unique<LemmaDump>(env, lemma_dir);
  const auto start = std::chrono::steady_clock::now();
  // With --stats the assertions are preprocessed before the check, so that
  // the two layers are timed apart; the check finds nothing left to do.
  auto search_start = start;
  if (stats && opt_env == nullptr) {
    env.do_assert_stack();
    search_start = std::chrono::steady_clock::now();
  }
  try {
    res = env.check();
  } catch (const Exception& e) {
    if (opt_env == nullptr) throw;
    std::cout << "(error \"" << quote(e.get_msg()) << "\")\n";
    return 1;
  }
  std::cout << (res == 1 ? "sat" : res == 0 ? "unsat" : "unknown") << "\n";
  if (opt_env != nullptr) {
    opt_env->get_objectives(std::cout);
    if (res == 1 && check_model &&
        !objectives_reach_values(*opt_env, conjuncts))
      return 4;
  }
  if (stats) {
    // The engine's statistics go to standard error, after the check's time.
    const auto end = std::chrono::steady_clock::now();
    const std::chrono::duration<double> parse = start - parse_start;
    const std::chrono::duration<double> prep = search_start - start;
    const std::chrono::duration<double> search = end - search_start;
    const std::chrono::duration<double> secs = end - start;
    std::cerr << ":parse-time " << parse.count() << "\n";
    std::cerr << ":preprocess-time " << prep.count() << "\n";
    std::cerr << ":search-time " << search.count() << "\n";
    std::cerr << ":check-time " << secs.count() << "\n";
    env.print_stats(std::cerr, "");
    if (opt_env != nullptr) {
      std::uint64_t steps = 0;
      for (opt::OptSearch* s : searches)
        steps += s->get_stats().get_search_steps();
      std::cerr << ":opt-search-steps " << steps << "\n";
    }
  }
  if (res == 1 && check_model && opt_env == nullptr) {
    for (const Term_* c : conjuncts) {
      if (env.get_model_value(c) != mgr.get_true_term()) {
        std::cout << "(error \"model check failed on " << quote(c->to_str())
                  << "\")\n";
        return 4;
      }
    }
  }
  if (res == 0 && proof_file != nullptr) write_proof(env, proof_file);
  if (res == 0 && itp_split != nullptr) {
    const Term_* I = env.get_interpolant({0});
    const Term_* A = mgr.get_true_term();
    const Term_* B = mgr.get_true_term();
    for (std::size_t i = 0; i < conjuncts.size(); ++i)
      (in_a[i] ? A : B) = mgr.make_and(in_a[i] ? A : B, conjuncts[i]);
    const std::pair<const char*, const Term_*> scripts[] = {
        {"interpolant", I},
        {"A", A},
        {"B", B},
        {"A-not-I", mgr.make_and(A, mgr.make_not(I))},
        {"I-B", mgr.make_and(I, B)}};
    for (const auto& [name, f] : scripts) {
      std::cout << "; " << name << "\n";
      env.to_smt2_script(std::cout, f, "", false);
      std::cout << "(check-sat)\n";
    }
  }
  if (res == 0 && core) {
    DeletionExtractor ext(dimacs_file);
    std::vector<const Term_*> formulas;
    env.get_unsat_core(formulas, extractor ? &ext : nullptr);
    const Term_* all = mgr.get_true_term();
    for (const Term_* f : formulas) all = mgr.make_and(all, f);
    env.to_smt2_script(std::cout, all, "", false);
    std::cout << "(check-sat)\n";
  }
  if (res == 1 && print_model) {
    for (auto it = env.model_begin(), end = env.model_end(); !(it == end); ++it)
      std::cout << "(= " << env.to_smt2_string(it->first) << " "
                << env.to_smt2_string(it->second) << ")\n";
  }
  return res == 1 ? 10 : res == 0 ? 20 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const drvk::Exception& e) {
    std::cout << "(error \"" << quote(e.get_msg()) << "\")\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cout << "(error \"out of memory\")\n";
    return 1;
  }
}
