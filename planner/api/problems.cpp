// Group 4 of the C interface: problems, the ANML and PDDL readers and the
// problem writers. Every text argument is a file name. A dump renders the
// whole text before any file is touched, so a failure leaves the files as
// they were.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "planner/api/concat_stream.h"
#include "planner/api/file_input.h"
#include "planner/api/file_output.h"
#include "planner/api/handles.h"
#include "planner/model/action.h"
#include "planner/model/anml_printer.h"
#include "planner/model/constant.h"
#include "planner/model/environment.h"
#include "planner/model/fluent.h"
#include "planner/model/instance.h"
#include "planner/model/model_factory.h"
#include "planner/model/problem_instance.h"
#include "planner/model/user_type.h"
#include "planner/parsers/anmlparser.h"
#include "planner/parsers/pddlparser.h"
#include "planner/writers/ltl_encoder.h"
#include "planner/writers/pddl21.h"
#include "vesko/api/vesko"

using vesko::api::guarded;
using vesko::api::make_box;
using vesko::api::TO_CXX_PTR;
using vesko::api::to_objects;

namespace {

// Shared by vesko_dump_anml and vesko_problem_get_anml, so the file and the returned text have the
// same content, apart from the newline that the dump appends. It has no guard of its own: a bad
// handle throws into the caller's guarded block.
std::string anml_text(vesko_problem problem) {
  std::ostringstream out;
  out << TO_CXX_PTR(problem);
  return out.str();
}

}  // namespace

extern "C" {

vesko_problem vesko_problem_new(vesko_env env, vesko_action* actions,
                                int action_count, vesko_fluent* fluents,
                                int fluent_count, vesko_constant* constants,
                                int constant_count, vesko_instance* instances,
                                int instance_count, vesko_type* types,
                                int type_count, vesko_expr* expressions,
                                int expression_count) {
  return guarded(vesko_problem{nullptr}, [&] {
    // The arrays are converted in parameter order and env comes last, so a bad entry in any of
    // them is reported before a bad environment.
    auto action_list = to_objects(actions, action_count);
    auto fluent_list = to_objects(fluents, fluent_count);
    auto constant_list = to_objects(constants, constant_count);
    auto instance_list = to_objects(instances, instance_count);
    // Only user types have a place in a problem; another kind is refused.
    std::vector<std::shared_ptr<vesko::model::UserTypeImpl>> type_list;
    for (int i = 0; i < type_count; ++i)
      type_list.push_back(vesko::api::to_user_type(types[i]));
    std::vector<vesko::Node*> expression_list =
        vesko::api::to_nodes(expressions, expression_count);
    vesko::Environment* e = TO_CXX_PTR(env);
    return make_box<vesko_problem>(e->model_factory()->make_problem_instance(
        action_list, fluent_list, constant_list, instance_list, type_list,
        expression_list, {}, {}));
  });
}

int vesko_problem_destroy(vesko_problem problem) {
  return vesko::api::destroy_box<vesko::model::ProblemInstanceImpl>(
      problem.repr);
}

vesko_problem vesko_parse_anml(vesko_env env, const char* filename) {
  return guarded(vesko_problem{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    // The parser is built before the file name is converted, so a bad env is reported before a bad
    // name or an unreadable file.
    vesko::AnmlParser parser(*e);
    std::string name = vesko::api::to_string(filename);
    std::ifstream in;
    // open_input_file gives back an empty string on success and otherwise the reason, which is
    // placed into the message after the file name. This path stores the message itself and returns
    // the null handle without throwing.
    if (std::string why = vesko::api::open_input_file(in, name); !why.empty()) {
      std::string text = "File '" + name + "' " + why + "!";
      vesko_set_last_error_message(text.c_str());
      return vesko_problem{nullptr};
    }
    // By default, formatted extraction from a stream skips white space. With the flag cleared, the
    // parser receives every blank and line break, so it can tell separated words from joined ones.
    in.unsetf(std::ios::skipws);
    return make_box<vesko_problem>(parser.parse(in));
  });
}

vesko_problem vesko_parse_pddl(vesko_env env, const char* domain_filename,
                               const char* problem_filename) {
  return guarded(vesko_problem{nullptr}, [&] {
    vesko::Environment* e = TO_CXX_PTR(env);
    vesko::PddlParser parser(*e);
    // The order matters: the two files are read as one stream, with the domain text ahead of the
    // problem text.
    std::vector<std::string> names{vesko::api::to_string(domain_filename),
                                   vesko::api::to_string(problem_filename)};
    vesko::ConcatIfStream input(names);
    // The flag is cleared for the same reason as in vesko_parse_anml, and before the parser takes
    // its first character.
    input.get_stream().unsetf(std::ios::skipws);
    return make_box<vesko_problem>(parser.parse(input.get_stream()));
  });
}

int vesko_dump_anml(vesko_problem problem, const char* filename) {
  return guarded(-1, [&] {
    std::string name = vesko::api::to_string(filename);
    // anml_text is evaluated while the argument list is built, so a problem that cannot be
    // rendered throws before replace_files is entered. The result is the name of the file that
    // failed, or an empty string when all went well.
    std::string failed =
        vesko::api::replace_files({{name, anml_text(problem) + "\n"}});
    if (failed.empty()) return 0;
    std::string text = "Unable to open file '" + failed + "' for writing!";
    vesko_set_last_error_message(text.c_str());
    return -1;
  });
}

int vesko_dump_pddl(vesko_problem problem, const char* domain_filename,
                    const char* problem_filename) {
  return guarded(-1, [&] {
    std::string domain_name = vesko::api::to_string(domain_filename);
    std::string problem_name = vesko::api::to_string(problem_filename);
    // Rendered first, so that a refused problem leaves both files alone.
    vesko::PddlPrinter printer(TO_CXX_PTR(problem), "pddldomain",
                               "pddlproblem");
    std::ostringstream domain, text;
    printer.print_domain(domain);
    printer.print_problem(text);
    // Both files go into a single call, so the domain and the problem are handled as one pair and
    // not as two separate writes. One failed name comes back, and the message quotes only that
    // one.
    std::string failed = vesko::api::replace_files(
        {{domain_name, domain.str()}, {problem_name, text.str()}});
    if (failed.empty()) return 0;
    std::string message = "Unable to open file '" + failed + "' for writing!";
    vesko_set_last_error_message(message.c_str());
    return -1;
  });
}

// The result has three values: 1 for yes, 0 for no and -1 for failure. A plain truth test would
// take a failure for a yes.
int vesko_problem_has_temporal_uncertainty(vesko_problem problem) {
  return guarded(
      -1, [&] { return int{TO_CXX_PTR(problem)->has_temporal_uncertainty()}; });
}

char* vesko_problem_get_anml(vesko_problem problem) {
  return guarded(static_cast<char*>(nullptr),
                 [&] { return vesko::api::copy_text(anml_text(problem)); });
}

// Puts both PDDL parts into one string under the headings "Domain:" and "Problem:". The headings
// are not PDDL, so this text cannot be fed back to vesko_parse_pddl as it stands; vesko_dump_pddl
// writes the two parts to separate files without them.
char* vesko_problem_get_pddl(vesko_problem problem) {
  return guarded(static_cast<char*>(nullptr), [&] {
    vesko::PddlPrinter printer(TO_CXX_PTR(problem), "pddldomain",
                               "pddlproblem");
    std::ostringstream out;
    out << "Domain:\n";
    printer.print_domain(out);
    out << "\nProblem:\n";
    printer.print_problem(out);
    out << "\n";
    return vesko::api::copy_text(out.str());
  });
}

// The environment is taken from the problem itself, so the caller passes no env. The model is
// written to a string stream first, and text is returned only once the encoder has finished.
char* vesko_problem_get_ltl(vesko_problem problem) {
  return guarded(static_cast<char*>(nullptr), [&]() -> char* {
    auto p = TO_CXX_PTR(problem);
    vesko::ltl::LtlEncoder encoder(p->env(), p);
    std::ostringstream out;
    encoder.print_smv_planning_model(out);
    return vesko::api::copy_text(out.str());
  });
}

}  // extern "C"
