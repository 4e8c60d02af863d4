#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/smtlib/capitracer.h"
#include "engine/smtlib/gatedapitracer.h"
#include "engine/smtlib/smtlibtermprinter.h"

namespace drvk {

// The C tracer of the optimising environment: adds the calls of the
// optimisation interface. Each objective gets a variable named after its
// cost term when that is a free C identifier, else a fresh one.
class OptCApiTracer : public GatedApiTracer<CApiTracer> {
 public:
  OptCApiTracer(const Configuration* config, TermManager* mgr,
                std::ostream& out, bool dump_config);

  using GatedApiTracer<CApiTracer>::trace_load_objective_model;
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
  void trace_assert_optsearch(const opt::OptSearch* s) override;
  void trace_destroy_optsearch(const opt::OptSearch* s) override;
  void trace_assert_soft_formula(const Term_* f, const Term_* weight,
                                 const std::string& id) override;
  void trace_load_objective_model(const opt::OptSearch* s) override;

  // The variable of the objective of `s`.
  std::string get_label(const opt::OptSearch* s);

 private:
  void single(const char* op, const char* call, const opt::OptSearch* s,
              const Term_* t, bool is_signed);
  void list(const char* op, const char* call, const opt::OptSearch* s,
            const std::vector<const Term_*>& terms, bool is_signed);
  // A new variable for the objective of `s`.
  std::string new_label(const opt::OptSearch* s);
  bool missing(const char* op, const char* what, const void* p);

  SmtLib2TermPrinter label_printer;
  std::map<const opt::OptSearch*, std::string> labels;
  std::set<std::string> used_labels;
  int next_label = 0;
};

}  // namespace drvk
