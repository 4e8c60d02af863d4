// The engine's command line: runs an SMT-LIB 2 script command by command.
//
//   dravik [options] [FILE.smt2 | -]
//
// The script is cut into its top-level commands, and each is read on its
// own by one reader that keeps the declarations and definitions; so a
// command the reader refuses prints one (error "...") line and the next
// command runs. The environment is made at the first command that needs
// it, with the options the script set before.

#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/configuration.h"
#include "engine/config/configurationsetter.h"
#include "engine/dpll/terminationtest.h"
#include "engine/env/environment.h"
#include "engine/opt/optenvironment.h"
#include "engine/opt/optsearch.h"
#include "engine/preprocessing/stdtermsimplifier.h"
#include "engine/smtlib/smtlib2parser.h"
#include "engine/smtlib/smtlibsemantics.h"
#include "engine/smtlib/smtlibtermprinter.h"
#include "engine/terms/termmanager.h"
#include "engine/utils/version.h"

namespace {

using namespace drvk;

const char* kUsage = R"(usage: dravik [options] [FILE.smt2 | -]

Runs an SMT-LIB 2 script (standard input when FILE is - or missing) and
prints each command's answer.

Options:
  -o KEY=VALUE   set an engine option
  -T SECONDS     wall-clock limit; a check stopped by it answers unknown,
                 then (:reason-unknown timeout)
  -M MB          memory limit; a check that runs out answers unknown, then
                 (:reason-unknown memout)
  --stats        print the statistics as an :all-statistics list at the end
  --strict       stop at the first error
  --help, --version

Boolean arguments of functions and arrays are read. Exit code: 0 when the
script ran, 1 when a command gave an error.
)";

std::atomic<bool> interrupted{false};
void on_interrupt(int) { interrupted = true; }

// Stops a check at the deadline or on Ctrl-C.
class Deadline : public TerminationTest {
 public:
  explicit Deadline(double seconds) : timed_(seconds > 0) {
    if (!timed_) return;
    // A limit beyond the clock's range is the clock's last instant.
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> span(seconds);
    end_ = span < std::chrono::steady_clock::time_point::max() - now
               ? now + std::chrono::duration_cast<
                           std::chrono::steady_clock::duration>(span)
               : std::chrono::steady_clock::time_point::max();
  }
  // The engines ask several times per propagation, some only once per
  // costly step. The cheap coarse clock is read on every call; the clock
  // itself on the first call, after 64 calls and whenever the coarse clock
  // has moved on.
  void operator()() const override {
    if (interrupted) throw terminated("interrupted");
    if (!timed_) return;
    const std::int64_t tick = coarse_ticks();
    if (calls_ != 0 && calls_ < 64 && tick == last_tick_) {
      ++calls_;
      return;
    }
    calls_ = 1;
    last_tick_ = tick;
    if (expired()) throw terminated("timeout");
  }
  bool expired() const {
    return timed_ && std::chrono::steady_clock::now() >= end_;
  }

 private:
  static std::int64_t coarse_ticks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }

  std::chrono::steady_clock::time_point end_ =
      std::chrono::steady_clock::time_point::max();
  bool timed_;
  mutable unsigned calls_ = 0;
  mutable std::int64_t last_tick_ = 0;
};

std::string quote(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out;
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)); }

// A top-level command with the line it starts on.
struct Command {
  std::string text;
  int line;
};

// Cuts the complete commands off the front of `text`, leaving an
// unfinished one; `line` is the line of the first character left.
std::vector<Command> take_commands(std::string& text, int& line) {
  std::vector<Command> out;
  int depth = 0, cur = line, start_line = line;
  std::size_t start = 0, consumed = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') ++cur;
    if (c == ';') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if (c == '"' || c == '|') {
      for (++i; i < text.size(); ++i) {
        if (text[i] == '\n') ++cur;
        if (text[i] != c) continue;
        if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
          ++i;  // "" is a quote inside a string
        else
          break;
      }
    } else if (c == '(') {
      if (depth++ == 0) {
        start = i;
        start_line = cur;
      }
    } else if (c == ')' && depth > 0) {
      if (--depth == 0) {
        out.push_back({text.substr(start, i - start + 1), start_line});
        consumed = i + 1;
        line = cur;
      }
    } else if (depth == 0 && !is_space(c)) {
      // Text outside any command: a command of its own, which the reader
      // skips.
      std::size_t j = i;
      while (j < text.size() && !is_space(text[j]) && text[j] != '(') ++j;
      out.push_back({text.substr(i, j - i), cur});
      consumed = j;
      line = cur;
      i = j - 1;
    }
  }
  if (depth == 0) {
    line = cur;
    text.clear();
  } else {
    text.erase(0, consumed);
  }
  return out;
}

// The reader, with the solver commands answered in an environment.
class Interpreter : public SmtLib2Parser {
 public:
  Interpreter(TermManager* mgr, ConfigurationSetter& setter, double limit)
      : SmtLib2Parser(mgr, true),
        mgr_(mgr),
        setter_(setter),
        deadline_(limit) {}
  ~Interpreter() override { env_.reset(); }

  // Runs one command; false after exit.
  bool run(const Command& c) {
    printed_ = false;
    pending_values_.clear();
    named_now_.clear();
    command_ = &c.text;
    try {
      std::istringstream in(c.text);
      try {
        parse_list(in);
      } catch (...) {
        // The names of a failed command go with it, as in the reader.
        for (const Term_* t : named_now_) drop_name(t);
        named_order_.resize(named_order_.size() - named_now_.size());
        throw;
      }
      if (!pending_values_.empty()) answer_values();
    } catch (const TerminationTest::terminated& e) {
      answer_unknown(e.get_msg() == "timeout" || deadline_.expired()
                         ? "timeout"
                         : "interrupted");
    } catch (const std::bad_alloc&) {
      answer_unknown("memout");
    } catch (const Exception& e) {
      if (e.get_msg().find("out of memory") != std::string::npos)
        answer_unknown("memout");
      else
        error(located(e.get_msg(), c.line));
    } catch (const std::exception& e) {
      error(located(std::string("internal error: ") + e.what(), c.line));
    }
    if (print_success_ && !printed_) print("success");
    return !exited_;
  }

  bool had_error() const { return had_error_; }

  // After a stopped check, the statistics as they stood when it stopped:
  // the rebuild that follows starts the solver's counters again.
  void print_statistics(std::ostream& out) const {
    out << "(:all-statistics";
    if (stopped_stats_ != nullptr) {
      for (const auto& [key, value] : *stopped_stats_)
        out << "\n " << key << " " << value;
    } else if (env_ != nullptr) {
      for (const auto& [key, value] : env_->get_stats())
        out << "\n " << key << " " << value;
    }
    out << ")\n";
  }

  // ---- the solver commands ----

  void assert_formula(const Term_* t) override {
    if (t->get_type() != mgr_->get_bool_type())
      throw Exception("assert of a term that is not Boolean", true);
    answered_ = false;
    env().assert_formula(t);
  }
  // The reader takes a second declaration of a name with the same sort as
  // the first; a script may declare a name again only once the level that
  // declared it is popped. The constants, for get-model to give every one
  // of them.
  void declare_function(const std::string& name, const Type* sort) override {
    SmtLib2Parser::declare_function(name, sort);
    if (!declared_.emplace(name, depth()).second)
      throw Exception("`" + name + "' is already declared", true);
    declared_order_.push_back(name);
    if (!mgr_->is_function_type(sort))
      constants_.push_back(mgr_->make_constant(mgr_->make_symbol(name, sort)));
  }
  void push(int n) override {
    if (written_count() > static_cast<unsigned>(INT_MAX))
      throw Exception("push: the count is too large", true);
    answered_ = false;
    for (int i = 0; i < n; ++i) {
      env().push_obj_backtrack_point();
      env().push_backtrack_point();
      ++levels_;
    }
  }
  void pop(int) override {
    const unsigned long long n = written_count();
    if (n > levels_)
      throw Exception("pop: there are not that many backtrack points", true);
    answered_ = false;
    for (unsigned long long i = 0; i < n; ++i) {
      env().pop_obj_backtrack_point();
      env().pop_backtrack_point();
      --levels_;
    }
    forget_declarations();
    // The names given inside the popped levels go with their assertions.
    while (!named_order_.empty() &&
           names_.at(named_order_.back()).back().second > depth()) {
      drop_name(named_order_.back());
      named_order_.pop_back();
    }
  }
  void check_sat() override {
    answered_ = false;
    stopped_stats_.reset();
    answer(env().check());
  }
  // Every assertion, backtrack point, objective and name goes; the
  // declared symbols stay usable, and every name may be declared again.
  void reset_assertions() override {
    SmtLib2Parser::reset_assertions();
    answered_ = false;
    names_.clear();
    named_order_.clear();
    stopped_stats_.reset();
    if (env_ != nullptr) env_->reset_assertions();
    levels_ = 0;
    declared_.clear();
    declared_order_.clear();
  }
  void check_sat_assumptions(const TermList& terms) override {
    std::vector<TheoryLit> lits;
    for (const Term_* t : terms) {
      if (t->get_symbol() == mgr_->get_not_symbol())
        lits.emplace_back(t->get_child(0), true);
      else
        lits.emplace_back(t, false);
    }
    answered_ = false;
    stopped_stats_.reset();
    answer(env().check_with_assumptions(lits));
  }
  // Read once this command's reading is over: the terms need the reader.
  void get_value(const TextList& texts) override { pending_values_ = texts; }
  void get_model() override;
  void get_unsat_core() override;
  void get_unsat_assumptions() override;
  void get_assertions() override {
    std::vector<const Term_*> fs;
    if (env_ != nullptr) env_->get_asserted_formulas(&fs);
    std::string text = "(";
    for (std::size_t i = 0; i < fs.size(); ++i)
      text += (i ? "\n " : "") + env_->to_smt2_string(fs[i]);
    print(text + ")");
  }
  // Commands the reader reads and this program does not answer: an error,
  // not silence.
  void get_proof() override { not_answered("get-proof"); }
  void get_assignment() override { not_answered("get-assignment"); }
  void get_interpolant(const TextList&) override {
    not_answered("get-interpolant");
  }
  void check_allsat(const TermList&) override { not_answered("check-allsat"); }
  void get_info(const std::string& name) override;
  void set_option(const std::string& name, const std::string& value) override;
  // The reader gives true and false as 1 and 0.
  void set_option(const std::string& name, int value) override {
    set_option(name, std::string(value == 1   ? "true"
                                 : value == 0 ? "false"
                                              : std::to_string(value)));
  }
  void set_option(const std::string& name, double value) override {
    set_option(name, std::to_string(value));
  }
  void generic_command(const std::string& name, const TextList& args) override {
    if (name == "echo" && args.size() == 1) {
      std::string s = args[0];
      if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
      print(s);
      return;
    }
    SmtLib2Parser::generic_command(name, args);
  }
  void push_minimize(const Term_* t, const opt::OptAttributes& a) override {
    add_objective(env().make_minimize(t, a.get_id(), a.get_signed()));
  }
  void push_maximize(const Term_* t, const opt::OptAttributes& a) override {
    add_objective(env().make_maximize(t, a.get_id(), a.get_signed()));
  }
  void push_minmax(const TermList& ts, const opt::OptAttributes& a) override {
    add_objective(env().make_minmax(ts, a.get_id(), a.get_signed()));
  }
  void push_maxmin(const TermList& ts, const opt::OptAttributes& a) override {
    add_objective(env().make_maxmin(ts, a.get_id(), a.get_signed()));
  }
  // Weight 1 unless given.
  void assert_soft_formula(const Term_* t,
                           const opt::OptAttributes& a) override {
    const Term_* w = a.get_weight();
    answered_ = false;
    env().assert_soft_formula(t, w != nullptr ? w : mgr_->make_number(1),
                              a.get_id());
  }
  void get_objectives() override {
    require_status(1, "get-objectives", "no model available");
    std::ostringstream text;
    env_->get_objectives(text);
    std::string s = text.str();
    while (!s.empty() && s.front() == '\n') s.erase(0, 1);
    while (!s.empty() && s.back() == '\n') s.pop_back();
    print(s);
  }
  void exit() override {
    SmtLib2Parser::exit();
    exited_ = true;
  }
  void annotate_term(const Term_* t, const AttributeList& attrs) override {
    SmtLib2Parser::annotate_term(t, attrs);
    for (const auto& [key, value] : attrs)
      if (key == ":named") {
        names_[t].emplace_back(value, depth());
        named_order_.push_back(t);
        named_now_.push_back(t);
      }
  }

 private:
  opt::OptEnvironment& env() {
    if (env_ == nullptr) {
      config_ = std::make_unique<Configuration>();
      config_->model_generation = true;
      config_->allow_bool_function_args = true;
      setter_.update_config(config_.get());
      // Cores by assumptions work for every theory; proofs do not.
      if (unsat_cores_) {
        if (config_->unsat_core_generation == 0)
          config_->unsat_core_generation = 3;
        config_->preprocessor.toplevel_propagation = false;
      }
      env_ = std::make_unique<opt::OptEnvironment>(config_.get(), mgr_);
      env_->set_termination_test(&deadline_);
    }
    return *env_;
  }

  void add_objective(opt::OptSearch* s) {
    answered_ = false;
    env_->assert_optsearch(s);
    env_->destroy_optsearch(s);  // the objective stack keeps its own reference
  }

  [[noreturn]] static void not_answered(const char* command) {
    throw Exception(std::string("unsupported command: ") + command, true);
  }

  void require_status(int status, const char* command, const char* what) {
    if (env_ == nullptr || !answered_ || env_->get_status() != status)
      throw Exception(std::string(command) + ": " + what, true);
  }

  void answer(int status) {
    reason_unknown_ = "incomplete";
    answered_ = true;
    print(status == 1 ? "sat" : status == 0 ? "unsat" : "unknown");
  }

  void answer_unknown(const std::string& why) {
    reason_unknown_ = why;
    if (env_ != nullptr) {
      try {
        stopped_stats_ =
            std::make_unique<Environment::StatsList>(env_->get_stats());
      } catch (const std::bad_alloc&) {
        stopped_stats_.reset();
      }
      env_->reset_after_interrupted();
    }
    print("unknown");
    print("(:reason-unknown " + why + ")");
  }

  void answer_values() {
    require_status(1, "get-value", "no model available");
    std::string text = "(.internal-parse-terms (";
    for (const auto& t : pending_values_) text += t + "\n";
    text += "))";
    std::istringstream in(text);
    const TermList terms = parse_list(in);
    const Functions functions = model_functions();
    // Without functions in the model every term is as printed.
    std::map<const Term_*, const Term_*> done;
    std::string out = "(";
    for (std::size_t i = 0; i < terms.size() && i < pending_values_.size(); ++i)
      out += std::string(i ? "\n " : "") + "(" + pending_values_[i] + " " +
             value_text(
                 env_->get_model_value(
                     functions.empty() ? terms[i]
                                       : as_printed(terms[i], functions, done)),
                 terms[i]->get_type()) +
             ")";
    print(out + ")");
  }

  // A value of sort Real that is an integer is written as a decimal (2.0),
  // so that it reads back as a Real also where numerals are integers.
  std::string value_text(const Term_* v, const Type* sort) const {
    std::string s = env_->to_smt2_string(v);
    QNumber q;
    if (sort != mgr_->get_real_type() ||
        !mgr_->is_number(v->get_symbol(), &q) || !q.is_integer())
      return s;
    if (s.rfind("(- ", 0) == 0 && s.back() == ')')
      return s.substr(0, s.size() - 1) + ".0)";
    return s + ".0";
  }

  // The functions of the model as get-model prints them: each one's
  // applications to values with their values, in model order; the last
  // entry's value is the function's value everywhere else.
  using Functions =
      std::map<const Symbol*,
               std::vector<std::pair<const Term_*, const Term_*>>>;
  Functions model_functions() {
    Functions functions;
    for (auto it = env_->model_begin(); !(it == env_->model_end()); ++it)
      if (it->first->get_arity() > 0)
        functions[it->first->get_symbol()].push_back(*it);
    return functions;
  }

  // `t` with every application of a function of the model replaced by the
  // function's printed definition, so that get-value answers as get-model
  // reads.
  const Term_* as_printed(const Term_* t, const Functions& functions,
                          std::map<const Term_*, const Term_*>& done) {
    auto hit = done.find(t);
    if (hit != done.end()) return hit->second;
    std::vector<const Term_*> args;
    bool same = true;
    for (const Term_* c : *t) {
      args.push_back(as_printed(c, functions, done));
      same = same && args.back() == c;
    }
    const Term_* r = same ? t : mgr_->make_term(t->get_symbol(), args);
    auto f = functions.find(t->get_symbol());
    if (f != functions.end()) {
      const auto& entries = f->second;
      r = entries.back().second;
      for (std::size_t k = entries.size() - 1; k-- > 0;) {
        const Term_* cond = mgr_->get_true_term();
        for (std::size_t i = 0; i < args.size(); ++i)
          cond = mgr_->make_and(
              cond, mgr_->make_equal(args[i], entries[k].first->get_child(i)));
        const Term_* v = entries[k].second;
        r = r->get_type() == mgr_->get_bool_type()
                ? mgr_->make_or(mgr_->make_and(cond, v),
                                mgr_->make_and(mgr_->make_not(cond), r))
                : mgr_->make_term_ite(cond, v, r);
      }
    }
    done[t] = r;
    return r;
  }

  // The reader's " (line: N)" counts from the command; make it the line of
  // the script.
  static std::string located(std::string message, int line) {
    static const std::regex at(" \\(line: ([0-9]+)\\)");
    std::smatch m;
    int l = line;
    if (std::regex_search(message, m, at)) {
      l = line + std::stoi(m[1]) - 1;
      message = std::regex_replace(message, at, "");
    }
    return "line " + std::to_string(l) + ": " + message;
  }

  void error(const std::string& message) {
    had_error_ = true;
    print("(error \"" + quote(message) + "\")");
  }

  void print(const std::string& line) {
    std::cout << line << std::endl;
    printed_ = true;
  }

  TermManager* mgr_;
  ConfigurationSetter& setter_;
  Deadline deadline_;
  std::unique_ptr<Configuration> config_;
  std::unique_ptr<opt::OptEnvironment> env_;
  std::unique_ptr<Environment::StatsList> stopped_stats_;
  bool printed_ = false, exited_ = false, had_error_ = false;
  bool print_success_ = false, unsat_cores_ = false;
  // The last check's answer stands: no assertion, backtrack point or
  // objective came since.
  bool answered_ = false;
  std::string reason_unknown_ = "incomplete";
  TextList pending_values_;
  // The names given to each term, each with the number of backtrack points
  // open when it was given; the last one names the term in a core.
  std::map<const Term_*, std::vector<std::pair<std::string, std::size_t>>>
      names_;
  // The terms of names_ in the order their names were given, one entry per
  // name: the names of the levels popped are the last ones.
  std::vector<const Term_*> named_order_;
  // The backtrack points open, as pushed and popped here.
  std::size_t levels_ = 0;
  std::size_t depth() const { return levels_; }
  // The names declared, each with the number of backtrack points open when
  // it was declared.
  std::map<std::string, std::size_t> declared_;
  // The names of declared_ in the order of their declarations: those of the
  // levels popped are the last ones.
  std::vector<std::string> declared_order_;
  // Those of the levels popped since may be declared again.
  void forget_declarations() {
    while (!declared_order_.empty()) {
      auto it = declared_.find(declared_order_.back());
      if (it->second <= depth()) break;
      declared_.erase(it);
      declared_order_.pop_back();
    }
  }
  // The command being read.
  const std::string* command_ = nullptr;
  // The count of a push or pop as written: the reader passes it on cut to
  // an int. Its only digits are those of the numeral; a count beyond what
  // the result holds gives the largest value.
  unsigned long long written_count() const {
    unsigned long long n = 0;
    bool comment = false;
    for (char ch : *command_) {
      if (comment) {
        comment = ch != '\n';
      } else if (ch == ';') {
        comment = true;
      } else if (ch >= '0' && ch <= '9') {
        const unsigned d = static_cast<unsigned>(ch - '0');
        n = n > (std::numeric_limits<unsigned long long>::max() - d) / 10
                ? std::numeric_limits<unsigned long long>::max()
                : n * 10 + d;
      }
    }
    return n;
  }
  void drop_name(const Term_* t) {
    auto it = names_.find(t);
    if (it == names_.end()) return;
    it->second.pop_back();
    if (it->second.empty()) names_.erase(it);
  }
  // The terms the current command named.
  std::vector<const Term_*> named_now_;
  std::vector<const Term_*> constants_;
};

void Interpreter::get_model() {
  require_status(1, "get-model", "no model available");
  SmtLibTermPrinter p(false, mgr_, nullptr, "", "");
  // Constants as they are; a function as an ite over its applications.
  const Functions functions = model_functions();
  std::string text = "(";
  auto define = [&](const Term_* t, const Term_* value) {
    text += "\n  (define-fun " + p.to_smtlib(t->get_symbol()) + " () " +
            p.to_smtlib(t->get_type()) + " " +
            value_text(value, t->get_type()) + ")";
  };
  std::set<const Term_*> given;
  for (auto it = env_->model_begin(); !(it == env_->model_end()); ++it) {
    const Term_* t = it->first;
    if (t->get_arity() > 0) continue;
    define(t, it->second);
    given.insert(t);
  }
  // The declared constants the formulas leave out (or that occur only in
  // assumptions) take the values get-value gives them.
  for (const Term_* c : constants_)
    if (given.insert(c).second) define(c, env_->get_model_value(c));
  for (const auto& [s, entries] : functions) {
    const auto& parts = s->get_type()->get_components();
    const std::size_t n = s->get_arity();
    text += "\n  (define-fun " + p.to_smtlib(s) + " (";
    for (std::size_t i = 0; i < n; ++i)
      text += std::string(i ? " " : "") + "(x!" + std::to_string(i) + " " +
              p.to_smtlib(parts[parts.size() - 1 - n + i]) + ")";
    text += ") " + p.to_smtlib(parts.back()) + "\n    ";
    std::string body = value_text(entries.back().second, parts.back());
    for (std::size_t k = entries.size() - 1; k-- > 0;) {
      const Term_* app = entries[k].first;
      std::string cond;
      for (std::size_t i = 0; i < n; ++i)
        cond += std::string(i ? " " : "") + "(= x!" + std::to_string(i) + " " +
                value_text(app->get_child(i), parts[parts.size() - 1 - n + i]) +
                ")";
      if (n > 1) cond = "(and " + cond + ")";
      body = "(ite " + cond + " " +
             value_text(entries[k].second, parts.back()) + " " + body + ")";
    }
    text += body + ")";
  }
  print(text + "\n)");
}

void Interpreter::get_unsat_core() {
  require_status(0, "get-unsat-core", "the last check was not unsat");
  std::vector<const Term_*> core;
  env_->get_unsat_core(core);
  std::string text;
  for (const Term_* t : core) {
    auto it = names_.find(t);
    if (it != names_.end())
      text += (text.empty() ? "" : " ") + it->second.back().first;
  }
  print("(" + text + ")");
}

void Interpreter::get_unsat_assumptions() {
  require_status(0, "get-unsat-assumptions", "the last check was not unsat");
  std::string text;
  for (auto it = env_->unsat_assumptions_begin();
       !(it == env_->unsat_assumptions_end()); ++it) {
    TheoryLit l = *it;
    std::string atom = env_->to_smt2_string(l.atom());
    text +=
        (text.empty() ? "" : " ") + (l.negated() ? "(not " + atom + ")" : atom);
  }
  print("(" + text + ")");
}

void Interpreter::get_info(const std::string& name) {
  if (name == ":name") {
    print("(:name \"dravik\")");
  } else if (name == ":version") {
    print("(:version \"" + quote(program_version()) + "\")");
  } else if (name == ":reason-unknown") {
    print("(:reason-unknown " + reason_unknown_ + ")");
  } else if (name == ":error-behavior") {
    print("(:error-behavior continued-execution)");
  } else if (name == ":all-statistics") {
    std::ostringstream s;
    print_statistics(s);
    std::string text = s.str();
    print(text.substr(0, text.size() - 1));
  } else {
    print("unsupported");
  }
}

void Interpreter::set_option(const std::string& name,
                             const std::string& value) {
  if (name == ":print-success") {
    print_success_ = value == "true";
  } else if (name == ":produce-unsat-cores") {
    if (env_ != nullptr)
      throw Exception(
          "set-option :produce-unsat-cores: only before the first assertion",
          true);
    unsat_cores_ = value == "true";
  } else if (name == ":produce-models" ||
             name == ":produce-unsat-assumptions" ||
             name == ":produce-assignments" || name == ":global-declarations") {
    // Models are always kept; declared symbols stay usable after a pop.
  } else {
    print("unsupported");
  }
}

int usage_error(const std::string& message) {
  std::cerr << "dravik: " << message << "\n";
  return 1;
}

int run(int argc, char** argv) {
  ConfigurationSetter setter;
  setter.initialize_options();
  set_smtlib_semantics(setter);
  double limit = 0;
  long memory_mb = 0;
  bool stats = false, strict = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--version") {
      std::cout << program_version() << "\n";
      return 0;
    } else if (a == "-o" && has_value) {
      const std::string kv = argv[++i];
      const auto eq = kv.find('=');
      if (eq == std::string::npos || eq == 0)
        return usage_error("-o expects KEY=VALUE, got '" + kv + "'");
      try {
        setter.set_option(kv.substr(0, eq), kv.substr(eq + 1), 0);
        Configuration probe;
        setter.update_config(&probe);
      } catch (const std::exception& e) {
        return usage_error("option " + kv.substr(0, eq) + ": " + e.what());
      }
    } else if (a == "-T" && has_value) {
      char* end = nullptr;
      limit = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(limit > 0))
        return usage_error("-T expects a positive number of seconds");
    } else if (a == "-M" && has_value) {
      char* end = nullptr;
      memory_mb = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || memory_mb <= 0)
        return usage_error("-M expects a positive number of megabytes");
    } else if (a == "--stats") {
      stats = true;
    } else if (a == "--strict") {
      strict = true;
    } else if (a != "-" && a[0] == '-') {
      return usage_error("unknown argument " + a + " (try dravik --help)");
    } else if (!file.empty()) {
      return usage_error("one script at a time");
    } else {
      file = a;
    }
  }
  if (memory_mb > 0) {
    // A limit beyond what the bytes count holds is no limit.
    const rlim_t bytes = static_cast<rlim_t>(memory_mb) > (RLIM_INFINITY >> 20)
                             ? RLIM_INFINITY
                             : static_cast<rlim_t>(memory_mb) << 20;
    rlimit r{bytes, bytes};
    setrlimit(RLIMIT_AS, &r);
  }
  std::ifstream file_in;
  std::istream* in = &std::cin;
  if (!file.empty() && file != "-") {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
      return usage_error(file + ": not a readable file");
    file_in.open(file);
    if (!file_in) return usage_error(file + ": cannot read the file");
    in = &file_in;
  }
  signal(SIGINT, on_interrupt);

  // The term manager outlives the environments of the run, and simplifies
  // terms as an environment's own would.
  TermManager mgr;
  StdTermSimplifier simplifier(&mgr);
  mgr.simplifier = &simplifier;
  mgr.simplification_enabled = true;
  {
    Configuration defaults;
    defaults.allow_bool_function_args = true;
    setter.update_config(&defaults);
    mgr.bool_args_forbidden = !defaults.allow_bool_function_args;
  }
  Interpreter interpreter(&mgr, setter, limit);
  std::string pending;
  int line = 1;
  bool running = true;
  for (std::string chunk; running && std::getline(*in, chunk);) {
    pending += chunk + "\n";
    for (const Command& c : take_commands(pending, line)) {
      if (!interpreter.run(c) || (strict && interpreter.had_error())) {
        running = false;
        break;
      }
    }
  }
  if (running && pending.find_first_not_of(" \t\r\n") != std::string::npos)
    interpreter.run({pending, line});  // an unfinished command
  if (stats) interpreter.print_statistics(std::cout);
  return interpreter.had_error() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "dravik: internal error: " << e.what() << "\n";
    return 1;
  }
}
