// The planner's command line, a host over the planner's C interface.
//
//   vesko plan [options] DOMAIN.pddl PROBLEM.pddl | PROBLEM.anml
//   vesko validate DOMAIN.pddl PROBLEM.pddl PLAN | PROBLEM.anml PLAN
//
// A planning call cannot be interrupted, so the work runs in a child
// process: the parent enforces the time limit and Ctrl-C by ending the
// child, turns the planner's log into a progress line, and prints what the
// child sends back. Names are printed as the problem file spells them: the
// PDDL reader stores '-' as '_' and prefixes actions, so the tool maps the
// stored names back through the symbols of the files themselves.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmpxx.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "vesko/api/vesko"

namespace {

// The text ends with an open heading on purpose: main prints the entries of kToolDefaults right
// below it, so the help follows that table without a second list to keep in step.
const char* kUsage = R"(usage:
  vesko plan [options] DOMAIN.pddl PROBLEM.pddl
  vesko plan [options] PROBLEM.anml
  vesko validate DOMAIN.pddl PROBLEM.pddl PLAN
  vesko validate PROBLEM.anml PLAN
  vesko --help | --version

Plan options:
  --planner NAME   ftp (default), tsimple, iw or smt
  -o NAME=VALUE    set a planner option (booleans also as yes/no/1/0; a
                   list option takes names joined by '+' or ',')
  -T SECONDS       stop after this many seconds of wall-clock time (exit 2)
  --out FILE       write the plan to FILE instead of standard output
  --format FORMAT  val (default: "TIME: (action arg ...) [DURATION]") or
                   anml (the planner's own plan text)
  -q               no progress line on standard error

Exit codes: 0 plan found or plan valid, 1 error or plan invalid, 2 no plan
within the limit, 3 the search found no plan.

The tool's defaults, where they differ from the library's:
)";

// Options the tool sets unless -o sets them, chosen by measurement on the
// shared IPC domains (bench/cli_defaults.py, 20 s each: 27 of 39 valid plans
// against 12 with the library's defaults).
const std::vector<std::pair<std::string, std::string>> kToolDefaults = {
    {"simultaneity", "true"},
    {"weak-equality", "true"},
};

// The heuristics each planner's heuristic option knows.
const std::map<std::string, std::vector<std::string>> kHeuristics = {
    {"ftp-heuristic", {"hadd", "hff", "hmax", "hlandmarks", "hsize", "blind"}},
    {"tsimple-heuristic", {"hadd", "hff", "hmax", "hlandmarks", "blind"}},
};

// Thrown by fail and caught in two places: main prints the message and returns the code, while the
// child in run_child sends the message through a pipe and the code as its exit status. It does not
// derive from std::exception, so a handler for that type does not catch it.
struct Failure {
  std::string message;
  int code = 1;
};

// Being noreturn, it lets callers use a value right after the check that guards it, as take does
// with its pointer.
[[noreturn]] void fail(const std::string& message, int code = 1) {
  throw Failure{message, code};
}

// Does not return an empty string: the parent takes an empty error text from the child to mean
// that nothing failed, so a missing library message still needs some words.
std::string last_error() {
  const char* e = vesko_get_last_error_message();
  return e == nullptr || *e == '\0' ? "unknown error" : e;
}

// Takes ownership of a C string that must be releasable with std::free. The text is copied before
// the free, and a null pointer becomes a Failure with the library's message.
std::string take(char* text) {
  if (text == nullptr) fail(last_error());
  std::string s(text);
  std::free(text);
  return s;
}

// The size test comes first because the unsigned subtraction would wrap around for a string
// shorter than the tail.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A file the tool reads: refused with its name unless it is a readable
// regular file.
std::string read_file(const std::string& path) {
  // Opening a directory as a stream can succeed on some platforms, hence the separate directory
  // test. The overload with an error code keeps that test from throwing.
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  if (!in || std::filesystem::is_directory(path, ec))
    fail(path + ": cannot read the file");
  std::stringstream s;
  // An empty file sets the fail bit of the string stream here, but str() still gives the empty
  // text, so an empty file is not an error at this point.
  s << in.rdbuf();
  return s.str();
}

// ---- names ----------------------------------------------------------------

// The stored name of each symbol of a PDDL text, mapped to its spelling.
class NameMap {
 public:
  // May be called for several texts, and the entries add up. read_problem calls it for the domain
  // and then the problem.
  void add_pddl(const std::string& text) {
    // A symbol starts with a letter or an underscore, so the mark in "?from" or ":action" is left
    // out and plain numbers are not collected.
    static const std::regex symbol("[A-Za-z_][A-Za-z0-9_\\-]*");
    std::string code;
    bool comment = false;
    for (char c : text) {  // drop comments
      // The newline ends the comment before it is appended, so it is kept itself. Comment
      // characters become blanks, which leaves words in comments out of the map.
      if (c == ';') comment = true;
      if (c == '\n') comment = false;
      code += comment ? ' ' : c;
    }
    for (auto it = std::sregex_iterator(code.begin(), code.end(), symbol);
         it != std::sregex_iterator(); ++it) {
      std::string name = it->str();
      std::string stored = name;
      for (char& c : stored)
        if (c == '-') c = '_';
      // emplace keeps the first entry: if the texts hold both "a-b" and "a_b", both are stored as
      // "a_b" and the one met first gives the spelling.
      spelling_.emplace(stored, name);
    }
    pddl_ = true;
  }
  // The prefix has 7 characters: "action_move_up" is looked up as "move_up" and may come back as
  // "move-up". Without PDDL text the prefix is left alone, since an ANML action may have such a
  // name of its own.
  std::string action(const std::string& stored) const {
    if (pddl_ && stored.rfind("action_", 0) == 0)
      return spelled(stored.substr(7));
    return spelled(stored);
  }
  // A name that no text spelled comes back unchanged, which is also how ANML names pass through,
  // as their map stays empty.
  std::string spelled(const std::string& stored) const {
    auto it = spelling_.find(stored);
    return it == spelling_.end() ? stored : it->second;
  }
  // The stored name of a spelled symbol.
  static std::string stored(std::string name, bool pddl) {
    // Must make the same change as add_pddl, or names typed in a plan file would miss the
    // problem's stored names. Letter case is not touched.
    if (pddl)
      for (char& c : name)
        if (c == '-') c = '_';
    return name;
  }
  bool pddl() const { return pddl_; }

 private:
  std::map<std::string, std::string> spelling_;
  bool pddl_ = false;
};

// ---- exact times ------------------------------------------------------------

// "n" or "n/d" as a decimal: exact when d has no prime factor but 2 and 5,
// else rounded to 12 places.
std::string decimal(const std::string& rational) {
  // Traced for "3/8": the denominator goes 8, 4, 2, 1, so 3 places are exact, the scaled value is
  // 375, and padding and the point give "0.375".
  mpq_class q;
  if (q.set_str(rational, 10) != 0) fail("bad time in the plan: " + rational);
  q.canonicalize();
  mpz_class d = q.get_den();
  // Counts the decimal places needed. Dividing by 10 first uses up a 2 and a 5 in one place, so
  // the count is the larger of the two exponents: 20 goes to 2 and then 1, which is 2 places.
  int places = 0;
  for (mpz_class r = d; r != 1 && places <= 64; ++places) {
    if (r % 10 == 0) {
      r /= 10;
    } else if (r % 2 == 0) {
      r /= 2;
    } else if (r % 5 == 0) {
      r /= 5;
    } else {
      // Another prime factor remains, as for 1/3. The break skips the loop's increment, so -1
      // survives as the mark for an inexact value.
      places = -1;
      break;
    }
  }
  // A denominator that needs more than 64 places counts as inexact too, which bounds the length of
  // the printed number.
  bool exact = places >= 0 && places <= 64;
  if (!exact) places = 12;
  // At least three places are printed, so 5 becomes "5.000".
  places = std::max(places, 3);
  mpz_class scale;
  mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(places));
  mpq_class scaled = q * scale;
  mpz_class n = scaled.get_num(), den = scaled.get_den();
  bool negative = n < 0;
  // The sign is taken off before rounding and put back at the end, so halves round away from zero
  // on both sides and the padding sees digits alone.
  if (negative) n = -n;
  // Adds one half and divides down in integers: 2/3 at 12 places becomes 0.666666666667.
  mpz_class whole = (2 * n + den) / (2 * den);  // nearest
  std::string digits = whole.get_str();
  // Pads so that at least one digit stands before the point: 1/200 gives "5" at 3 places, then
  // "0005", then "0.005".
  if (digits.size() <= static_cast<std::size_t>(places))
    digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
  digits.insert(digits.size() - static_cast<std::size_t>(places), ".");
  return (negative ? "-" : "") + digits;
}

// ---- problems and plans -----------------------------------------------------

struct Problem {
  // The handles start as null and read_problem fills them. For an ANML file the name map stays
  // empty.
  vesko_env env{nullptr};
  vesko_problem problem{nullptr};
  NameMap names;
};

// The reader sees the domain and the problem as one text: a line number
// past the domain's lines is a line of the problem file.
std::string pddl_error(const std::vector<std::string>& files,
                       const std::string& message) {
  static const std::regex at_line("line ([0-9]+)");
  std::smatch m;
  // Without a line number the fault cannot be placed in one file, so both are named.
  if (!std::regex_search(message, m, at_line))
    return files[0] + ", " + files[1] + ": " + message;
  long line = std::stol(m[1]);
  // The number in the message counts through the joined text, so it is cut out and the number
  // within one file goes in front instead.
  std::string text =
      std::regex_replace(message, std::regex(" ?at line [0-9]+"), "");
  std::string domain = read_file(files[0]);
  long domain_lines =
      static_cast<long>(std::count(domain.begin(), domain.end(), '\n'));
  if (line <= domain_lines)
    return files[0] + ":" + std::to_string(line) + ": " + text;
  return files[1] + ":" + std::to_string(line - domain_lines) + ": " + text;
}

// One file is read as ANML, otherwise the first two are domain and problem; the callers check the
// count. A parse error leaves as a Failure that names the file and, where the message has one, the
// line.
Problem read_problem(const std::vector<std::string>& files) {
  Problem p;
  p.env = vesko_env_new();
  // The text is dropped here. The call serves for its failure, which comes before the parser is
  // given the path.
  for (const auto& f : files) read_file(f);  // name an unreadable file
  if (files.size() == 1) {
    p.problem = vesko_parse_anml(p.env, files[0].c_str());
    if (vesko_problem_is_error(p.problem)) {
      std::string e = last_error();
      static const std::regex at_line("line ([0-9]+)");
      std::smatch m;
      fail(files[0] +
           (std::regex_search(e, m, at_line) ? ":" + m[1].str() : "") + ": " +
           e);
    }
  } else {
    p.problem = vesko_parse_pddl(p.env, files[0].c_str(), files[1].c_str());
    if (vesko_problem_is_error(p.problem))
      fail(pddl_error(files, last_error()));
    // The domain goes in first, so its spelling wins where the two files differ.
    p.names.add_pddl(read_file(files[0]));
    p.names.add_pddl(read_file(files[1]));
  }
  return p;
}

// The upper bound of the duration of an action whose duration is uncertain,
// as "n" or "n/d", or "" when it is not a number. The planners leave the
// steps of such an action without a duration (the library reports 0): they
// schedule them for the longest the action may take, and the plan holds for
// every shorter duration as well.
std::string uncertain_duration(vesko_env env, vesko_action action) {
  if (vesko_action_is_temporally_uncertain(action) != 1) return "";
  std::string bound;
  vesko_expr_iter it = vesko_action_get_expressions(action);
  // Goes through all the action's expressions without an early exit, so if several assign from an
  // interval, the last one decides the result.
  for (vesko_expr e = vesko_expr_iter_next(it); !vesko_expr_is_error(e);
       e = vesko_expr_iter_next(it)) {
    // A temporal expression wraps the assignment; its child 1 is the part to inspect.
    if (vesko_expr_is_temporal_expression(env, e) == 1)
      e = vesko_expr_get_child(e, 1);
    if (vesko_expr_is_in_assign(env, e) != 1) continue;
    // Child 1 of the assignment is the interval, and child 1 of that is its upper end.
    vesko_expr upper = vesko_expr_get_child(vesko_expr_get_child(e, 1), 1);
    long num = 0, den = 1;
    // The constant getters return 0 on success. An upper end of 7/2 gives "7/2", an integer 5
    // gives "5", and anything else clears the result.
    if (vesko_expr_get_rational_constant(env, upper, &num, &den) == 0)
      bound = std::to_string(num) + "/" + std::to_string(den);
    else if (vesko_expr_get_integer_constant(env, upper, &num) == 0)
      bound = std::to_string(num);
    else
      bound.clear();
  }
  vesko_expr_iter_destroy(it);
  return bound;
}

// A parameter value of a step: an object by its spelling, a number or a
// truth value as the plan text writes it.
std::string parameter_text(const Problem& p, vesko_expr e) {
  if (vesko_expr_is_instance_reference(p.env, e) == 1) {
    vesko_instance o = vesko_expr_get_instance(p.env, e);
    if (vesko_instance_is_error(o)) fail(last_error());
    std::string name = p.names.spelled(vesko_instance_get_name(o));
    // The name has been copied into a string by now, so the instance can go.
    vesko_instance_destroy(o);
    return name;
  }
  return take(vesko_expr_get_anml(e));
}

// A decimal "d.ddd" read exactly: its digits, in base 10 whatever zeros
// lead them, over a power of ten.
mpq_class exact_decimal(std::string digits) {
  // The text must contain a point, since erase throws when find gives npos. "-1.25" has two digits
  // after the point, so it becomes -125 over 100, reduced to -5/4.
  const std::size_t dot = digits.find('.');
  mpz_class den;
  mpz_ui_pow_ui(den.get_mpz_t(), 10, digits.size() - dot - 1);
  digits.erase(dot, 1);
  mpq_class q(mpz_class(digits, 10), den);
  // GMP expects fractions in lowest terms with a positive denominator, and the constructor does
  // not reduce them.
  q.canonicalize();
  return q;
}

// A parameter value of a plan line: an object of the problem, else a
// number ("3" an integer, "3.0" or "3/2" a rational) or true or false.
vesko_expr parameter_value(const Problem& p,
                           const std::map<std::string, vesko_instance>& objects,
                           const std::string& text) {
  // Objects are looked up first, so an object named "true" hides the truth value. For PDDL the
  // text is changed to its stored form, "loc-a" to "loc_a".
  auto o = objects.find(NameMap::stored(text, p.names.pddl()));
  if (o != objects.end())
    return vesko_expr_make_instance_reference(p.env, o->second);
  if (text == "true") return vesko_expr_make_true(p.env);
  if (text == "false") return vesko_expr_make_false(p.env);
  static const std::regex integer("-?[0-9]+");
  static const std::regex rational(R"(-?[0-9]+(\.[0-9]+|/[0-9]+))");
  if (std::regex_match(text, integer)) {
    // from_chars reports a value too large for a long, and such a number falls through to the null
    // expression at the end.
    long value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec ==
        std::errc())
      return vesko_expr_make_integer_constant(p.env, value);
  } else if (std::regex_match(text, rational)) {
    mpq_class q;
    if (std::size_t slash = text.find('/'); slash == std::string::npos) {
      // "3.0" becomes 3/1 but still goes to the rational constructor, which keeps it apart from
      // the integer "3".
      q = exact_decimal(text);
    } else {
      mpz_class den(text.substr(slash + 1), 10);
      // Tested before the fraction is built, because canonicalize would divide by zero.
      if (den == 0) return vesko_expr{nullptr};
      q = mpq_class(mpz_class(text.substr(0, slash), 10), den);
      q.canonicalize();
    }
    // The C interface takes longs, so a numerator or denominator that does not fit ends in the
    // null expression.
    if (q.get_num().fits_slong_p() && q.get_den().fits_slong_p())
      return vesko_expr_make_rational_constant(p.env, q.get_num().get_si(),
                                               q.get_den().get_si());
  }
  return vesko_expr{nullptr};
}

// The plan as "TIME: (action arg ...) [DURATION]" lines.
std::string val_text(const Problem& p, vesko_ttplan plan) {
  // A line comes out as "0.000: (move-up a b) [3.500]", with names in the file's spelling. Steps
  // keep the order of the iterator; nothing is sorted here.
  std::ostringstream out;
  vesko_ttplan_step_iter it = vesko_ttplan_get_steps(plan);
  for (;;) {
    vesko_ttplan_step step = vesko_ttplan_step_iter_next(it);
    if (vesko_ttplan_step_is_error(step)) break;
    std::string start = decimal(take(vesko_ttplan_step_get_start_time(step)));
    std::string duration = take(vesko_ttplan_step_get_duration(step));
    vesko_action action = vesko_ttplan_step_get_action(step);
    // A zero may stand for an uncertain duration, so the action is asked for its upper bound. An
    // empty answer leaves the zero, printed as "0.000".
    if (duration == "0") {
      std::string bound = uncertain_duration(p.env, action);
      if (!bound.empty()) duration = bound;
    }
    duration = decimal(duration);
    out << start << ": (" << p.names.action(vesko_action_get_name(action));
    int n = vesko_ttplan_step_get_num_parameters(step);
    for (int i = 0; i < n; ++i) {
      vesko_expr e =
          vesko_ttplan_step_get_parameter(step, static_cast<unsigned>(i));
      out << " " << parameter_text(p, e);
    }
    out << ") [" << duration << "]\n";
    // Released once the name and parameters have been written, as both are read through these
    // handles.
    vesko_action_destroy(action);
    vesko_ttplan_step_destroy(step);
  }
  vesko_ttplan_step_iter_destroy(it);
  return out.str();
}

// Counts by walking the iterator and releases each parameter it gets.
std::size_t arity(vesko_action action) {
  std::size_t n = 0;
  vesko_param_iter it = vesko_action_get_parameters(action);
  for (vesko_param q = vesko_param_iter_next(it); !vesko_param_is_error(q);
       q = vesko_param_iter_next(it)) {
    ++n;
    vesko_parameter_destroy(q);
  }
  vesko_param_iter_destroy(it);
  return n;
}

// Reads a plan of "TIME: (action arg ...) [DURATION]" lines.
vesko_ttplan read_val_plan(const Problem& p, const std::string& path) {
  // Actions and objects are keyed by stored name. Their handles are kept for the whole read,
  // because steps and object references are built from them.
  std::map<std::string, vesko_action> actions;
  vesko_action_iter ai = vesko_problem_get_actions(p.problem);
  for (vesko_action a = vesko_action_iter_next(ai); !vesko_action_is_error(a);
       a = vesko_action_iter_next(ai))
    actions.emplace(vesko_action_get_name(a), a);
  vesko_action_iter_destroy(ai);
  std::map<std::string, vesko_instance> objects;
  vesko_instance_iter oi = vesko_problem_get_instances(p.problem);
  for (vesko_instance o = vesko_instance_iter_next(oi);
       !vesko_instance_is_error(o); o = vesko_instance_iter_next(oi))
    objects.emplace(vesko_instance_get_name(o), o);
  vesko_instance_iter_destroy(oi);

  // Group 1 is the time, 2 the action, 3 the arguments with their leading blanks and 4 the
  // optional duration. The number groups check characters alone; the exact lambda below checks the
  // form. The trailing blanks also take in the carriage return of a Windows line.
  static const std::regex line_form(
      R"(^\s*([0-9.eE+\-/]+)\s*:\s*\(\s*([^()\s]+)((?:\s+[^()\s]+)*)\s*\)\s*(?:\[\s*([0-9.eE+\-/]+)\s*\])?\s*$)");
  vesko_ttplan plan = vesko_ttplan_new(p.env);
  std::istringstream in(read_file(path));
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so messages give the line an editor
    // shows.
    ++number;
    auto semicolon = line.find(';');
    if (semicolon != std::string::npos) line.erase(semicolon);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::smatch m;
    std::string where = path + ":" + std::to_string(number) + ": ";
    if (!std::regex_match(line, m, line_form))
      fail(where + "expected \"TIME: (action arg ...) [DURATION]\"");
    // Turns a written number into text for the library: "2.50" becomes "5/2", while fractions,
    // whole numbers and numbers with an exponent pass through as written.
    auto exact = [&](const std::string& text) {
      if (text.find('/') != std::string::npos) return text;
      // Serves as a syntax test alone. Its value is not used, as a binary float would not hold 0.1
      // exactly.
      mpf_class f;
      if (f.set_str(text, 10) != 0) fail(where + "bad number " + text);
      if (text.find('.') == std::string::npos ||
          text.find_first_of("eE") != std::string::npos)
        return text;
      return exact_decimal(text).get_str();
    };
    std::string name = NameMap::stored(m[2], p.names.pddl());
    // For PDDL "move-up" is looked up as "action_move_up", the reverse of what NameMap::action
    // does for printing.
    auto action = actions.find(p.names.pddl() ? "action_" + name : name);
    if (action == actions.end()) fail(where + "unknown action " + m[2].str());
    std::vector<vesko_expr> params;
    std::istringstream args(m[3]);
    for (std::string a; args >> a;) {
      vesko_expr value = parameter_value(p, objects, a);
      if (vesko_expr_is_error(value)) fail(where + "unknown object " + a);
      params.push_back(value);
    }
    // Refused here, where the line can be named.
    if (params.size() != arity(action->second))
      fail(where + "action " + m[2].str() + " takes " +
           std::to_string(arity(action->second)) + " parameters, not " +
           std::to_string(params.size()));
    // The counterpart of val_text: with no brackets the duration is 0, or the upper bound if the
    // action's duration is uncertain. A duration that is written out is kept, even a zero.
    std::string duration = m[4].matched ? exact(m[4]) : "0";
    if (!m[4].matched) {
      std::string bound = uncertain_duration(p.env, action->second);
      if (!bound.empty()) duration = bound;
    }
    // The string that exact returns for the start time lives until the end of this full
    // expression, so its c_str stays valid during the call.
    vesko_ttplan_step step = vesko_ttplan_step_new(
        exact(m[1]).c_str(), action->second, params.data(),
        static_cast<unsigned>(params.size()), duration.c_str(),
        vesko_expr_make_true(p.env));
    // The step is tested first, so an error step is not added to the plan.
    if (vesko_ttplan_step_is_error(step) ||
        vesko_ttplan_add_step(plan, step) != 0)
      fail(where + last_error());
    vesko_ttplan_step_destroy(step);
  }
  return plan;
}

// ---- options
// ------------------------------------------------------------------

std::optional<bool> as_boolean(std::string v) {
  // The cast to unsigned char matters, as tolower is undefined for negative char values.
  for (char& c : v)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "1" and "0" count as booleans here, so set_option offers them to the boolean setter before the
  // integer one.
  if (v == "true" || v == "yes" || v == "1" || v == "on") return true;
  if (v == "false" || v == "no" || v == "0" || v == "off") return false;
  return std::nullopt;
}

std::vector<std::string> as_list(const std::string& v) {
  std::vector<std::string> names;
  std::string name;
  // The extra comma flushes the last name. Empty pieces are dropped, so "hadd+,hff" gives two
  // names and an empty value gives an empty list.
  for (char c : v + ",") {
    if (c == ',' || c == '+') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  return names;
}

// Sets `name` to `value` through the first setter whose kind the option has.
void set_option(vesko_env env, const std::string& name,
                const std::string& value) {
  // Heuristic names are checked against the tool's own table, so a misspelled one is refused with
  // the list of known names. A new heuristic has to be added to kHeuristics before it can be used.
  auto h = kHeuristics.find(name);
  if (h != kHeuristics.end()) {
    for (const auto& given : as_list(value)) {
      bool known = false;
      for (const auto& k : h->second) known = known || k == given;
      if (!known) {
        std::string list;
        for (const auto& k : h->second) list += (list.empty() ? "" : ", ") + k;
        fail("option " + name + ": unknown heuristic '" + given +
             "' (known: " + list + ")");
      }
    }
  }
  vesko_reset_error_message();
  // The order of attempts runs from narrow to wide. "1" is tried as a boolean and, if the option
  // refuses that, as an integer; "0.5" fails both parses and reaches the float setter; "10" can
  // still set a float option.
  if (auto b = as_boolean(value);
      b && vesko_env_set_boolean_option(env, name.c_str(), *b ? 1 : 0) == 0)
    return;
  char* end = nullptr;
  long i = std::strtol(value.c_str(), &end, 10);
  if (!value.empty() && *end == '\0' &&
      vesko_env_set_integer_option(env, name.c_str(), static_cast<int>(i)) == 0)
    return;
  float f = std::strtof(value.c_str(), &end);
  if (!value.empty() && *end == '\0' &&
      vesko_env_set_float_option(env, name.c_str(), f) == 0)
    return;
  // A plain word becomes a list of one, so the list setter is tried before the string setter,
  // which would take the text whole.
  std::vector<std::string> list = as_list(value);
  std::vector<const char*> texts;
  // These pointers refer into `list`, which must not change until the setter has returned.
  for (const auto& s : list) texts.push_back(s.c_str());
  if (vesko_env_set_vector_string_option(env, name.c_str(), texts.data(),
                                         static_cast<int>(texts.size())) == 0)
    return;
  if (vesko_env_set_string_option(env, name.c_str(), value.c_str()) == 0)
    return;
  fail("option " + name + ": not an option of the planner, or '" + value +
       "' is not a value it takes");
}

// ---- the child
// ----------------------------------------------------------------

struct PlanRequest {
  std::vector<std::string> files;
  std::string planner = "ftp";
  // Kept in command-line order with repeats. plan_here assigns them one after another, so the last
  // value given for a name counts.
  std::vector<std::pair<std::string, std::string>> options;
  bool anml_format = false;
};

// Plans in this process and writes the plan text to `out`. 0 with a plan,
// 3 without one.
int plan_here(const PlanRequest& r, std::ostream& out) {
  Problem p = read_problem(r.files);
  // Starts from the tool's defaults and lets the request overwrite them. As a map it is applied in
  // order of option name, not in the order typed.
  std::map<std::string, std::string> options(kToolDefaults.begin(),
                                             kToolDefaults.end());
  for (const auto& [k, v] : r.options) options[k] = v;
  for (const auto& [k, v] : options) set_option(p.env, k, v);
  // Any message still set after planning is read below as an error, so one left over from a
  // refused setter must not survive to this point.
  vesko_reset_error_message();
  vesko_ttplan plan{nullptr};
  if (r.planner == "ftp") {
    plan = vesko_do_ftp_planning(p.problem);
  } else if (r.planner == "smt") {
    plan = vesko_do_smt_planning(p.problem, 100);
  } else {
    // These two planners return another plan type, which is converted. If they give none, `plan`
    // keeps its null handle for the check below.
    vesko_potplan po = r.planner == "iw" ? vesko_do_iw_planning(p.problem)
                                         : vesko_do_tsimple_planning(p.problem);
    if (!vesko_potplan_is_error(po)) {
      plan = vesko_ttplan_from_potplan(po);
      vesko_potplan_destroy(po);
    }
  }
  if (vesko_ttplan_is_error(plan)) {
    // A message means that the planner failed; no message means that the search ended without a
    // plan, which is code 3.
    const char* e = vesko_get_last_error_message();
    if (e != nullptr && *e != '\0') fail(e);
    return 3;
  }
  out << (r.anml_format ? take(vesko_ttplan_get_string(plan))
                        : val_text(p, plan));
  return 0;
}

// The handler does no more than set this flag, as little else is allowed in a signal handler. The
// loop in run_child sees it on its next round, and nothing resets it.
volatile sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }

// Runs `work` in a child whose standard error is the planner's log. The
// parent shows a progress line from the log, ends the child at the limit
// or on Ctrl-C, and returns the child's exit code and output.
struct ChildResult {
  // After a kill `code` is 1, so callers look at timed_out and stopped first; at most one of the
  // two is set. `log` holds whole lines.
  int code;
  std::string output, error, log;
  bool timed_out = false, stopped = false;
};

// `work` takes a std::ostream& and returns the exit code. It runs in a copy of the process, so
// changes it makes to captured variables do not reach the parent; results travel through the
// stream.
template <class Work>
ChildResult run_child(Work work, double limit, bool progress, int log_level) {
  int out_pipe[2], err_pipe[2], log_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(log_pipe) != 0)
    fail("cannot create pipes");
  // The child inherits a copy of the stdio buffers, so pending text could otherwise be written
  // twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) fail("cannot start the planning process");
  if (child == 0) {
    // Ctrl-C in a terminal reaches both processes. The child ignores it, and the parent decides
    // when to end it.
    signal(SIGINT, SIG_IGN);
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(log_pipe[0]);
    // From here on whatever the library writes to standard error goes into the log pipe, not to
    // the user's terminal.
    dup2(log_pipe[1], STDERR_FILENO);
    vesko_set_logging_level(log_level);
    int code;
    std::ostringstream out;
    std::string error;
    // A Failure or standard exception is turned into text and a code here; otherwise it would
    // unwind into the child's copy of the parent's callers.
    try {
      code = work(out);
    } catch (const Failure& f) {
      error = f.message;
      code = f.code;
    } catch (const std::exception& e) {
      error = std::string("internal error: ") + e.what();
      code = 1;
    }
    // write may take fewer bytes than asked, as pipes hold a limited amount, so it repeats until
    // all is sent or an error stops it.
    auto write_all = [](int fd, const std::string& s) {
      for (std::size_t done = 0; done < s.size();) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
      }
    };
    write_all(out_pipe[1], out.str());
    write_all(err_pipe[1], error);
    // _exit skips the exit handlers and static destructors that the child inherited, which belong
    // to the parent.
    _exit(code);
  }
  // While the parent held a write end open, read would not report the end of the pipe and the loop
  // below would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(log_pipe[1]);

  ChildResult r{};
  // The steady clock does not jump when the system time is set, so the limit measures elapsed
  // time.
  auto start = std::chrono::steady_clock::now();
  auto last_shown = start;
  std::string log_part, last_progress;
  bool terminal = isatty(STDERR_FILENO);
  static const std::regex counts(
      "Open size: ([0-9]+), States expanded: ([0-9]+)");
  pollfd fds[3] = {{out_pipe[0], POLLIN, 0},
                   {err_pipe[0], POLLIN, 0},
                   {log_pipe[0], POLLIN, 0}};
  // Same order as `fds`. The log goes to log_part first, because a read can end in the middle of a
  // line.
  std::string* sinks[3] = {&r.output, &r.error, &log_part};
  int open_fds = 3;
  while (open_fds > 0) {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    // A limit of 0 means none, which is what validate passes.
    if ((limit > 0 && elapsed >= limit) || interrupted) {
      // If the limit and Ctrl-C fall together, the interrupt counts and the run is not reported as
      // timed out.
      r.timed_out = !interrupted;
      r.stopped = interrupted;
      // The child ignores SIGINT and may be deep in a planning call, so it gets the signal it
      // cannot ignore.
      kill(child, SIGKILL);
      break;
    }
    // Wakes after at most 100 ms even when the child is silent, so the limit, the interrupt flag
    // and the progress line are still served.
    poll(fds, 3, 100);
    for (int i = 0; i < 3; ++i) {
      // A hang-up also has to lead to a read, since the read's 0 is what closes the pipe and
      // lowers the count.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll passes over negative descriptors, so the slot can stay in the array.
        fds[i].fd = -1;
        --open_fds;
      } else {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      }
    }
    // Whole log lines: progress counts, everything kept for the caller.
    for (std::size_t nl; (nl = log_part.find('\n')) != std::string::npos;) {
      // Complete lines are cut off the front; an unfinished one waits in log_part for the rest.
      // "Open size: 12, States expanded: 340" becomes "expanded 340 states, open 12".
      std::string line = log_part.substr(0, nl);
      log_part.erase(0, nl + 1);
      std::smatch m;
      if (std::regex_search(line, m, counts))
        last_progress =
            "expanded " + m[2].str() + " states, open " + m[1].str();
      r.log += line + "\n";
    }
    auto now = std::chrono::steady_clock::now();
    // At most one line a second, the first after a full second, so short runs show none.
    if (progress && now - last_shown >= std::chrono::seconds(1)) {
      last_shown = now;
      char secs[32];
      std::snprintf(secs, sizeof secs, "%.0f s",
                    std::chrono::duration<double>(now - start).count());
      std::string text = std::string("vesko: ") + secs +
                         (last_progress.empty() ? "" : ", ") + last_progress;
      // On a terminal the line is redrawn in place, and the escape sequence clears what a longer
      // old line left behind. Elsewhere each update is a line of its own.
      std::cerr << (terminal ? "\r" + text + "\033[K" : text + "\n")
                << std::flush;
    }
  }
  // Ends the redrawn line so that later output starts on a fresh one; if nothing was shown,
  // last_shown still equals start.
  if (progress && terminal && last_shown != start) std::cerr << "\n";
  int status = 0;
  // Needed after a kill as well, to reap the child and get its status.
  waitpid(child, &status, 0);
  for (int i = 0; i < 3; ++i)
    if (fds[i].fd >= 0) close(fds[i].fd);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  // A death by signal that the parent did not cause, such as a crash, is given a message here,
  // since the child could not send one.
  if (!r.timed_out && !r.stopped && WIFSIGNALED(status))
    r.error = "the planning process ended by signal " +
              std::to_string(WTERMSIG(status));
  return r;
}

// ---- commands
// -----------------------------------------------------------------

int plan_command(const std::vector<std::string>& args) {
  // Works in stages: read the arguments, check files and options in this process, plan in the
  // child, then map its result to a message and exit code.
  PlanRequest r;
  double limit = 0;
  std::string out_file;
  bool progress = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves `i` past the value, so the loop does not read it again as an argument. A value may
    // therefore begin with '-'.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) fail(a + " needs a value");
      return args[++i];
    };
    if (a == "--planner") {
      r.planner = value();
      if (r.planner != "ftp" && r.planner != "tsimple" && r.planner != "iw" &&
          r.planner != "smt")
        fail("unknown planner '" + r.planner +
             "' (known: ftp, tsimple, iw, smt)");
    } else if (a == "-o") {
      std::string o = value();
      // Splits at the first '=', so "a=b=c" sets a to "b=c". The name must not be empty, but the
      // value may be.
      auto eq = o.find('=');
      if (eq == std::string::npos || eq == 0)
        fail("-o expects NAME=VALUE, got '" + o + "'");
      r.options.emplace_back(o.substr(0, eq), o.substr(eq + 1));
    } else if (a == "-T") {
      std::string t = value();
      char* end = nullptr;
      limit = std::strtod(t.c_str(), &end);
      // Written as a negation so that NaN is refused along with zero and negative numbers.
      if (t.empty() || *end != '\0' || !(limit > 0))
        fail("-T expects a positive number of seconds");
    } else if (a == "--out") {
      out_file = value();
    } else if (a == "--format") {
      std::string f = value();
      if (f != "val" && f != "anml")
        fail("unknown format '" + f + "' (known: val, anml)");
      r.anml_format = f == "anml";
    } else if (a == "-q") {
      progress = false;
    } else if (!a.empty() && a[0] == '-') {
      fail("unknown argument " + a);
    } else {
      r.files.push_back(a);
    }
  }
  // A single file must end in ".anml". Two files are taken as domain and problem whatever their
  // names are.
  bool anml = r.files.size() == 1 && ends_with(r.files[0], ".anml");
  if (!(anml || r.files.size() == 2))
    fail("plan needs DOMAIN PROBLEM or one ANML file");
  for (const auto& f : r.files) read_file(f);
  // Options are checked before the search starts.
  {
    // A throwaway environment, so a bad -o fails at once in this process. The child sets the
    // options again on its own environment.
    vesko_env env = vesko_env_new();
    for (const auto& [k, v] : r.options) set_option(env, k, v);
    vesko_env_destroy(env);
  }
  ChildResult c = run_child(
      [&](std::ostream& out) { return plan_here(r, out); }, limit, progress, 3);
  // The order of these checks matters: a killed child also has code 1, so the limit and the
  // interrupt have to be ruled out first.
  if (c.timed_out) fail("no plan within the limit", 2);
  if (c.stopped) fail("interrupted: no plan", 2);
  // An error text with code 0 still ends in 1, so a failure cannot look like success to a calling
  // script.
  if (!c.error.empty()) fail(c.error, c.code == 0 ? 1 : c.code);
  if (c.code == 3)
    fail("no plan exists for this problem within the planner's bounds", 3);
  if (c.code != 0) fail("the planner failed");
  if (out_file.empty()) {
    std::cout << c.output << std::flush;
  } else {
    // Opened after the plan has arrived, so a run that finds none leaves an existing file as it
    // was.
    std::ofstream f(out_file);
    f << c.output;
    // Catches both a failed open and a failed write, as either leaves the stream in a failed
    // state.
    if (!f.flush()) fail(out_file + ": cannot write the plan");
  }
  return 0;
}

int validate_command(const std::vector<std::string>& args) {
  if (args.size() != 2 && args.size() != 3)
    fail("validate needs DOMAIN PROBLEM PLAN or PROBLEM.anml PLAN");
  // The last argument is the plan; the one or two before it are the problem, as read_problem
  // expects.
  std::vector<std::string> files(args.begin(), args.end() - 1);
  std::string plan_file = args.back();
  for (const auto& f : args) read_file(f);
  // The child is used here for its log, which run_child captures and the reason below is taken
  // from.
  ChildResult c = run_child(
      [&](std::ostream& out) {
        Problem p = read_problem(files);
        vesko_ttplan plan = read_val_plan(p, plan_file);
        int valid = vesko_ttplan_validate(p.problem, plan);
        // A negative result means that the validation itself failed, which is an error and not the
        // verdict "invalid".
        if (valid < 0) fail(last_error());
        // The verdict travels as a word and the exit code is 0 either way.
        out << (valid == 1 ? "valid" : "invalid");
        return 0;
      },
      0, false, 4);
  if (!c.error.empty()) fail(c.error);
  if (c.output == "valid") {
    std::cout << "valid\n";
    return 0;
  }
  // The validator gives its reason as its last debug line.
  std::string reason = "the plan does not reach the goal";
  std::istringstream log(c.log);
  for (std::string line; std::getline(log, line);) {
    // Each DEBUG line that is not skipped replaces the reason, so the last one stays. The mark has
    // 7 characters, which is where the text starts. With no such line the general reason above is
    // printed.
    auto at = line.find("DEBUG: ");
    if (at == std::string::npos) continue;
    std::string text = line.substr(at + 7);
    if (text.rfind("Assigning ", 0) == 0 ||
        text.rfind("Simulation Time", 0) == 0)
      continue;
    reason = text;
  }
  std::cout << "invalid: " << reason << "\n";
  // The same code as for an error; the "invalid: " line on standard output tells the two apart.
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Installed before any command runs. The child inherits it at the fork and then switches to
  // ignoring the signal.
  signal(SIGINT, on_interrupt);
  try {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
      std::cout << kUsage;
      for (const auto& [k, v] : kToolDefaults)
        std::cout << "  " << k << "=" << v << "\n";
      // Usage shown because no command was given counts as an error, while asking for help does
      // not.
      return args.empty() ? 1 : 0;
    }
    if (args[0] == "--version") {
      std::cout << "vesko 0.0.1\n";
      return 0;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "plan") return plan_command(rest);
    if (args[0] == "validate") return validate_command(rest);
    fail("unknown command '" + args[0] + "' (try vesko --help)");
  } catch (const Failure& f) {
    // The one place where the parent reports a Failure, whether raised here or carried over from
    // the child, so standard output stays free for plans and verdicts.
    std::cerr << "vesko: " << f.message << "\n";
    return f.code;
  }
}
