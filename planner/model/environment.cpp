/*
 * Builds the planner's root context and fills its option table. Construction first creates the
 * factories and the type checker, each given a reference to the environment, and then registers
 * the options in one pass. Each registration fixes an option's type, and later reads must use the
 * getter of that type with the exact name. Names and short letters share one space across all
 * groups, so a new option that reuses one is refused while the environment is being constructed.
 */
#include "planner/model/environment.h"

#include "planner/model/model_factory.h"

namespace vesko {
namespace {

using Allowed = std::vector<std::string>;

// The planner options, in the order of the command line's listing.
void register_options(Configuration& c) {
  // The range is help text: add_integer_option takes no bounds, so code that reads the level gets
  // whatever integer was stored.
  c.add_integer_option("logging-level",
                       "The logging level in the range 0..5 with 0 being "
                       "no-long and 5 being all log.",
                       "generic", 0, 'l');
  c.add_boolean_option(
      "debug",
      "Enables debug mode, letting exceptions to propagate to top-level.",
      "generic", 'D');
  c.add_boolean_option("pddl",
                       "Expect a PDDL problem instead of an ANML one.",
                       "generic", 'P');
  // Starts as an empty list, so a reader that loops over it applies nothing. The names are checked
  // on the command line only; set_value() stores other words unchecked.
  c.add_vector_string_option(
      "transformer", "The transformer to apply to the input problem.",
      "generic", {},
      Allowed{"flattener", "action-grounder", "full-grounder", "bounder",
              "empty-conditions-compiler", "partial-order-compiler",
              "temporal-uncertainty-compiler", "intermediate-effects-compiler",
              "usertype-fluents-compiler", "contains-compiler", "set-compiler",
              "constant-promoter", "free-var-params-compiler",
              "forall-compiler"},
      't');
  c.add_boolean_option("showproblem",
                       "Print the planning problem after transforming it.",
                       "generic", 'p');
  c.add_string_option("bounding-problem",
                      "File name of the bounding problem used by the bounder.",
                      "generic", "", {}, 'b');
  // The setting is negative: true means pruning is off, so code that prunes has to test for false.
  c.add_boolean_option("disable-prune-actions",
                       "Disable actions pruning in the grounding.", "generic",
                       'u');
  c.add_string_option("output", "Output file name of the transformed problem.",
                      "transform", "", {}, 0);
  c.add_string_option(
      "target", "The target format to which to convert the problem.",
      "convert-to", "", Allowed{"pddl", "ltl", "uppaal", "smv"}, 0);
  c.add_string_option("output-domain", "Output file name of the PDDL domain.",
                      "convert-to", "", {}, 0);
  c.add_string_option("output-problem", "Output file name of the PDDL problem.",
                      "convert-to", "", {}, 0);
  // One option serves three targets, while PDDL output is split between output-domain and
  // output-problem.
  c.add_string_option("output-model",
                      "Output file name of the UPPAAL, LTL or SMV model.",
                      "convert-to", "", {}, 0);
  c.add_string_option("output-query", "Output file name of the UPPAAL query.",
                      "convert-to", "", {}, 0);
  c.add_string_option("input-format", "The format of the input trace.",
                      "trace-to-plan", "", Allowed{"uppaal", "smv"}, 0);
  c.add_string_option("trace", "The trace to be converted.", "trace-to-plan",
                      "", {}, 0);
  c.add_string_option("output-plan", "Output file name of the converted plan.",
                      "trace-to-plan", "", {}, 0);
  c.add_string_option("plan",
                      "Name of the file containing the plan to validate.",
                      "validate", "", {}, 0);
  c.add_boolean_option("problem-free", "Generate a problem free planner.",
                       "code-generate", 'f');
  // Both default paths are relative, so they resolve against the working directory of the process.
  c.add_string_option("output-planner",
                      "Output file name of the generated planner.",
                      "code-generate", "./gplanner", {}, 0);
  c.add_string_option("output-simulator",
                      "Output file name of the generated simulator.",
                      "code-generate", "./gsimulator", {}, 0);
  // The default must be one of the listed names by hand, since the list is applied to command-line
  // input and not to defaults. A new algorithm needs an entry here before the command line accepts
  // it.
  c.add_string_option(
      "algorithm", "Name of the algorithm to be used.", "solve", "ftp",
      Allowed{"smt", "smt-incr", "tsimple", "ftp", "rlftp", "iw", "ctp"}, 'a');
  // Kept as text, so "0.01" stays exact where a double would round it. It must be read with
  // get_string_value(); get_float_value() would report an undefined option.
  c.add_string_option("plan-epsilon",
                      "The time quantum used to separate two actions in a "
                      "partial-order-termoral plan.",
                      "solve", "0.01", {}, 'e');
  c.add_boolean_option("rational-precision",
                       "Forces the plan timing to have a rational precision.",
                       "solve", 'R');
  c.add_boolean_option("time-triggered",
                       "Forces the produced plan to be a time-triggered plan.",
                       "solve", 'T');
  c.add_boolean_option("mission",
                       "Forces the produced plan to be a mission plan.",
                       "solve", 'M');
  c.add_integer_option("smt-max-horizon",
                       "maximal number of steps in SMT-based planning.",
                       "solve", 100, 'H');
  c.add_boolean_option("smt-optimal", "Finds an optimal plan", "solve", 'O');
  // Short forms are case-sensitive: 'o' sets the number of rounds, while 'O' above is the
  // smt-optimal flag.
  c.add_integer_option("smt-optimization-rounds",
                       "Number of optimization steps in SMT-based planning.",
                       "solve", 0, 'o');
  c.add_float_option("weight",
                     "Weight parameter for weighted A*, between 0 and 1.",
                     "solve", 0.5, 'w');
  // A single string with its own list of names. The ftp list below is separate, so a heuristic
  // offered by both planners has to be added to both.
  c.add_string_option(
      "tsimple-heuristic", "Name of the heuristic to be used in tsimple.",
      "solve", "hmax", Allowed{"hadd", "hlandmarks", "hmax", "hff", "blind"},
      'A');
  c.add_boolean_option("tsimple-goals-serialization",
                       "Enables goals serialization in tsimple.", "solve", 'S');
  // Unlike tsimple-heuristic this is a list, here with the one element "hadd". Readers need
  // get_vector_string_value() and must handle several names.
  c.add_vector_string_option("ftp-heuristic",
                             "Name of the heuristic to be used in ftp.",
                             "solve", {"hadd"},
                             Allowed{"hadd", "hlandmarks", "hmax", "hff",
                                     "hsize", "blind", "rlvalue", "rldistance"},
                             'B');
  // This name is a prefix of the next one, but lookups use whole names, so setting either flag
  // leaves the other as it was.
  c.add_boolean_option("ftp-deordering", "Enables deordering in ftp planner.",
                       "solve", 'd');
  c.add_boolean_option("ftp-deordering-plan",
                       "Enables plan deordering in ftp planner.", "solve", 'r');
  c.add_boolean_option("weak-equality",
                       "Enables weak equality in ftp and ctp planner.", "solve",
                       'k');
  c.add_boolean_option(
      "simultaneity",
      "Prunes simultaneous-requiring paths in ftp and ctp planner.", "solve",
      's');
  c.add_integer_option("ftp-diamond",
                       "Compresses the search of the ftp planner.", "solve", -1,
                       'j');
  c.add_string_option("rlftp-model",
                      "Name of the file containing the NN to use as heuristic.",
                      "solve", "", {}, 'm');
  c.add_float_option("rlftp-gamma", "The gamma value used in RL.", "solve",
                     0.99, 0);
  // Of the two numbers, 1200 is the default and the 0 after it means no short form.
  c.add_integer_option("rlftp-max-plan-size", "The max plan size value.",
                       "solve", 1200, 0);
  // The closing 0 is the short form, not a default of false: add_boolean_option has no parameter
  // for a default. The same holds for the flags that follow with a 0.
  c.add_boolean_option(
      "rlftp-disable-use-fluents-as-input",
      "Disables the use of fluents as input in the state vector.", "solve", 0);
  c.add_boolean_option(
      "rlftp-disable-use-actions-as-input",
      "Disables the use of actions as input in the state vector.", "solve", 0);
  c.add_boolean_option(
      "rlftp-use-is-applicable-as-input",
      "Enables the use of is applicable actions as input in the state vector.",
      "solve", 0);
  c.add_boolean_option(
      "rlftp-use-was-applied-as-input",
      "Enables the use of applied actions as input in the state vector.",
      "solve", 0);
  c.add_boolean_option("rlftp-use-will-be-applicable-as-input",
                       "Enables the use of possible applicable actions as "
                       "input in the state vector.",
                       "solve", 0);
  c.add_boolean_option(
      "rlftp-disable-use-constants-as-input",
      "Disables the use of constants as input in the state vector.", "solve",
      0);
  c.add_boolean_option(
      "rlftp-disable-use-goals-as-input",
      "Disables the use of goals as input in the state vector.", "solve", 0);
  c.add_boolean_option("rlftp-disable-use-tn-as-input",
                       "Disables the use of tn as input in the state vector.",
                       "solve", 0);
  c.add_boolean_option(
      "rlftp-use-heuristic-as-input",
      "Enables the use of heuristic as input in the state vector.", "solve", 0);
  c.add_boolean_option(
      "rlftp-use-makespan-as-input",
      "Enables the use of makespan as input in the state vector.", "solve", 0);
  // The default 1 rewards a subgoal once per path; 0 turns the reward off. As with the logging
  // level, the four levels are described but not enforced by the registration.
  c.add_integer_option(
      "subgoals-reward",
      "Level of subgoals reward: 0 no reward, 1 once per path, "
      "2 when it is achieved, 3 continuous reward.",
      "solve", 1, 0);
  c.add_boolean_option("disable-shell",
                       "Disables the interactive shell, allowing only the "
                       "execution of the input files.",
                       "repl", 'x');
  // Belongs to "solve" although it follows a "repl" option: the group argument decides the
  // heading, not the position in this function.
  c.add_boolean_option("iw-disable-tuple-computation-in-initial-states",
                       "Disables the tuple computation in the initial states.",
                       "solve", 'c');
}

}  // namespace

// Members are built in the order the class declares them, so the three that receive *this see an
// environment whose later members do not exist yet. Their constructors may keep the reference but
// must not use those members. The options are registered in the body because configuration_ is
// built last.
Environment::Environment()
    : model_factory_(std::make_shared<model::ModelFactory>(*this)),
      expression_factory_(*this),
      type_checker_(*this) {
  register_options(configuration_);
}

// Members are destroyed in reverse: options, warnings, type checker, expression factory with its
// nodes, then this object's share of the model factory. A copy of model_factory() held elsewhere
// would outlive the environment it was built with, so it must be dropped first.
Environment::~Environment() = default;

}  // namespace vesko
