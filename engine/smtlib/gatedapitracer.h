/*
 * Puts one switch in front of the plain operations of a tracer: each override forwards to Base
 * while tracing_enabled is set and does nothing otherwise. A suppressed call never reaches Base,
 * so the names Base keeps do not change either, and a term first met while tracing is off is still
 * written in full at its next visible use. trace_ignore is the switch.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/smtlib/apitracer.h"

namespace drvk {

// A tracer of the optimising environment: the plain operations are written
// only while tracing is on, so that the environment can hide the calls it
// makes itself; the optimisation operations are written always.
template <class Base>
class GatedApiTracer : public Base {
 public:
  using Base::Base;

  void trace_type_declaration(const Type* t) override {
    if (tracing_enabled) Base::trace_type_declaration(t);
  }
  void trace_symbol_declaration(const Symbol* s) override {
    if (tracing_enabled) Base::trace_symbol_declaration(s);
  }
  void trace_push_backtrack_point() override {
    if (tracing_enabled) Base::trace_push_backtrack_point();
  }
  void trace_pop_backtrack_point() override {
    if (tracing_enabled) Base::trace_pop_backtrack_point();
  }
  void trace_assert_formula(const Term_* t) override {
    if (tracing_enabled) Base::trace_assert_formula(t);
  }
  void trace_check() override {
    if (tracing_enabled) Base::trace_check();
  }
  void trace_check_allsat(const std::vector<const Term_*>& terms) override {
    if (tracing_enabled) Base::trace_check_allsat(terms);
  }
  void trace_check_with_assumptions(
      const std::vector<TheoryLit>& assumptions) override {
    if (tracing_enabled) Base::trace_check_with_assumptions(assumptions);
  }
  void trace_reset_assertions() override {
    if (tracing_enabled) Base::trace_reset_assertions();
  }
  void trace_new_interpolation_group() override {
    if (tracing_enabled) Base::trace_new_interpolation_group();
  }
  void trace_set_interpolation_group(int g) override {
    if (tracing_enabled) Base::trace_set_interpolation_group(g);
  }
  void trace_get_interpolant(const std::vector<int>& groups_of_a) override {
    if (tracing_enabled) Base::trace_get_interpolant(groups_of_a);
  }
  void trace_get_unsat_core() override {
    if (tracing_enabled) Base::trace_get_unsat_core();
  }
  void trace_get_unsat_assumptions() override {
    if (tracing_enabled) Base::trace_get_unsat_assumptions();
  }
  void trace_get_model() override {
    if (tracing_enabled) Base::trace_get_model();
  }
  void trace_get_model_value(const Term_* t) override {
    if (tracing_enabled) Base::trace_get_model_value(t);
  }
  // The state is a single flag and not a counter, so calls do not nest: after two calls with true,
  // one call with false turns tracing on again.
  void trace_ignore(bool ignore) override { tracing_enabled = !ignore; }

 protected:
  // Starts as on, so operations are written until trace_ignore(true). Text that Base writes in its
  // constructor does not depend on it.
  bool tracing_enabled = true;
};

}  // namespace drvk
