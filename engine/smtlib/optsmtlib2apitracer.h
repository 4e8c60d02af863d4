/*
 * Extends the gated SMT-LIB 2 tracer by overriding its hooks for objectives, soft formulas and the
 * two model queries. The hooks that write labels rely on the private helpers, which print what a
 * label stands for before the command that uses it.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/smtlib/apitracer.h"
#include "engine/smtlib/gatedapitracer.h"

namespace drvk {

// The SMT-LIB 2 tracer of the optimising environment: adds the commands of
// objectives and soft formulas, whose terms are always named by label.
class OptSmtLib2ApiTracer : public GatedApiTracer<SmtLib2ApiTracer> {
 public:
  OptSmtLib2ApiTracer(const Configuration* config, TermManager* mgr,
                      std::ostream& out, bool global_decls, bool dump_config);

  using GatedApiTracer<SmtLib2ApiTracer>::trace_load_objective_model;

  // The search object plays no part in the output: the command is built from the terms, the id and
  // the sign flag.
  void trace_make_minimize(const opt::OptSearch* s, const Term_* t,
                           const std::string& id, bool is_signed) override;
  void trace_make_maximize(const opt::OptSearch* s, const Term_* t,
                           const std::string& id, bool is_signed) override;
  void trace_make_minmax(const opt::OptSearch* s,
                         const std::vector<const Term_*>& terms,
                         const std::string& id, bool is_signed) override;
  void trace_make_maxmin(const opt::OptSearch* s,
                         const std::vector<const Term_*>& terms,
                         const std::string& id, bool is_signed) override;
  void trace_assert_soft_formula(const Term_* f, const Term_* weight,
                                 const std::string& id) override;
  // Declaring this overload would hide the base's others of that name, hence the using declaration
  // above.
  void trace_load_objective_model(int index) override;
  void trace_get_objectives() override;

 private:
  // `list` affects only the blanks between labels.
  void objective(const char* command, const std::vector<const Term_*>& terms,
                 const std::string& id, bool is_signed, bool list);
  void define(const Term_* t);
};

}  // namespace drvk
