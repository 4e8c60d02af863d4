/*
 * Writes objectives and soft formulas to the trace as SMT-LIB 2 commands, one line each. The four
 * objective hooks share one writer, which has the terms defined first and then opens a command
 * that refers to them by label. Soft formulas follow the same order, with the weight as a second
 * term to define. Each command ends in a flush, so the trace reaches as far as the last finished
 * command if the process stops abruptly.
 */
#include "engine/smtlib/optsmtlib2apitracer.h"

#include "engine/terms/term.h"

namespace drvk {

OptSmtLib2ApiTracer::OptSmtLib2ApiTracer(const Configuration* config,
                                         TermManager* mgr, std::ostream& out,
                                         bool global_decls, bool dump_config)
    : GatedApiTracer<SmtLib2ApiTracer>(config, mgr, out, global_decls,
                                       dump_config) {}

void OptSmtLib2ApiTracer::define(const Term_* t) {
  // Declarations go first because the formula printed next can mention the symbols they introduce.
  do_print_new_declarations(t);
  do_print_formula(t);
}

// "(<command> <labels> [:signed] [:id <id>])"; each label of a list is
// followed by a blank.
void OptSmtLib2ApiTracer::objective(const char* command,
                                    const std::vector<const Term_*>& terms,
                                    const std::string& id, bool is_signed,
                                    bool list) {
  // Every term is defined before the command is opened, so that no definition ends up inside its
  // parentheses.
  for (const Term_* t : terms) define(t);
  out << "(" << command << " ";
  for (const Term_* t : terms) {
    outlabel(t);
    // With labels a and b and is_signed set, a list gives "(minmax a b  :signed)", while a single
    // term gives "(minimize a :signed)".
    if (list) out << " ";
  }
  if (is_signed) out << " :signed";
  if (!id.empty()) out << " :id " << id;
  out << ")\n";
  out.flush();
}

void OptSmtLib2ApiTracer::trace_make_minimize(const opt::OptSearch*,
                                              const Term_* t,
                                              const std::string& id,
                                              bool is_signed) {
  objective("minimize", {t}, id, is_signed, false);
}

void OptSmtLib2ApiTracer::trace_make_maximize(const opt::OptSearch*,
                                              const Term_* t,
                                              const std::string& id,
                                              bool is_signed) {
  objective("maximize", {t}, id, is_signed, false);
}

void OptSmtLib2ApiTracer::trace_make_minmax(
    const opt::OptSearch*, const std::vector<const Term_*>& terms,
    const std::string& id, bool is_signed) {
  objective("minmax", terms, id, is_signed, true);
}

void OptSmtLib2ApiTracer::trace_make_maxmin(
    const opt::OptSearch*, const std::vector<const Term_*>& terms,
    const std::string& id, bool is_signed) {
  objective("maxmin", terms, id, is_signed, true);
}

// The weight is a term of its own, named by its label.
void OptSmtLib2ApiTracer::trace_assert_soft_formula(const Term_* f,
                                                    const Term_* weight,
                                                    const std::string& id) {
  define(f);
  // A null weight is allowed: nothing is defined for it and the :weight attribute is left out
  // below.
  if (weight != nullptr) define(weight);
  out << "(assert-soft ";
  outlabel(f);
  if (weight != nullptr) {
    out << " :weight ";
    outlabel(weight);
  }
  if (!id.empty()) out << " :id " << id;
  out << ")\n";
  out.flush();
}

void OptSmtLib2ApiTracer::trace_load_objective_model(int index) {
  out << "(load-objective-model " << index << ")\n";
  out.flush();
}

void OptSmtLib2ApiTracer::trace_get_objectives() {
  out << "(get-objectives)\n";
  out.flush();
}

}  // namespace drvk
