// The caller's engine table answers 0 for success on every entry except
// new_var (ignored), solve (1, 0, -1) and model_value (1, 0, other). Any
// other answer of solve is an error: a table that answers 10 or 20, as
// DIMACS solvers do, would otherwise make every check look unsatisfiable.

#include "engine/api/cadaptors.h"

#include <string>

#include "engine/api/handles.h"
#include "engine/dpll/dpllcallbackevent.h"

namespace drvk {

// The stop travels as a `terminated` exception, so it unwinds through whatever code ran the test.
// Any non-zero answer counts, negative ones included.
void CTerminationTest::operator()() const {
  if (func_ != nullptr && func_(user_data_) != 0)
    throw terminated("user-requested termination");
}

namespace {

// Shared by the entries whose one good answer is 0. The entry name ends up in the message, so a
// failed reset reads "error reported by the external SAT solver on reset".
void check_answer(int answer, const char* entry) {
  if (answer != 0)
    throw Exception(
        std::string("error reported by the external SAT solver on ") + entry,
        true);
}

}  // namespace

// A refusal comes back as false and not as an exception, unlike the entries that go through
// check_answer, so the result has to be looked at.
bool CExternalDpllInterface::add_clause(std::vector<int>& lits, bool a,
                                        bool b) {
  // The terminator goes into the caller's own vector and stays there: {3, -5} is sent as 3, -5, 0
  // and still has three elements afterwards. Code that reuses the vector must drop the zero first.
  lits.push_back(0);
  return engine_->add_clause(engine_, lits.data(), a, b) == 0;
}

bool CExternalDpllInterface::solve(std::vector<int>& assumptions,
                                   std::vector<int>& conflict) {
  // As in add_clause, the added zero remains in the caller's vector after the call.
  assumptions.push_back(0);
  conflict.clear();
  // Starts as null so that an engine which leaves it unset on an unsatisfiable answer yields an
  // empty conflict.
  int* result = nullptr;
  int answer = engine_->solve(engine_, assumptions.data(), &result);
  if (answer == -1)
    throw Exception("external SAT solver returned unknown", true);
  if (answer == 0) {
    // The literals are copied up to the terminating zero, so nothing here refers to the engine's
    // array once the call is over.
    for (int* p = result; p != nullptr && *p != 0; ++p) conflict.push_back(*p);
    return false;
  }
  // Only 1 may pass as satisfiable. An answer of 10 ends here and puts the number into the error
  // text.
  if (answer != 1) {
    Exception err("external SAT solver returned an invalid answer: ", true);
    err << answer;
    throw err;
  }
  return true;
}

// Translates the table's answers to the interface's signs: 1 stays 1, 0 (false) becomes -1, and
// anything else becomes 0 for undefined. A table that answers -1 therefore says undefined, not
// false.
int CExternalDpllInterface::model_value(int var) {
  int v = engine_->model_value(engine_, var);
  return v == 1 ? 1 : v == 0 ? -1 : 0;
}

void CExternalDpllInterface::set_decision_var(int var, bool b) {
  check_answer(engine_->set_decision_var(engine_, var, b), "set_decision_var");
}

void CExternalDpllInterface::set_frozen(int var, bool b) {
  check_answer(engine_->set_frozen(engine_, var, b), "set_frozen");
}

int CExternalDpllInterface::new_var(bool a, bool b) {
  return engine_->new_var(engine_, a, b);
}

void CExternalDpllInterface::enqueue_assignment(int lit) {
  check_answer(engine_->enqueue_assignment(engine_, lit), "enqueue_assignment");
}

void CExternalDpllInterface::remove_clauses_containing(int var) {
  check_answer(engine_->remove_clauses_containing(engine_, var),
               "remove_clauses_containing");
}

void CExternalDpllInterface::reset_interface() {
  check_answer(engine_->reset(engine_), "reset");
}

// The handle carries the address of the member callback_, so this object must stay in place for as
// long as the engine may call back. The events pointer is stored before the handle is given out,
// so a call-back made from inside set_callback already finds it.
void CExternalDpllInterface::set_callback_sink(
    dpll::DpllCallbackEvents* events) {
  callback_.events = events;
  handle_.repr = &callback_;
  check_answer(engine_->set_callback(engine_, handle_), "set_callback");
}

}  // namespace drvk

using drvk::CDpllCallbackRecord;
using drvk::api::quietly;

namespace {

// Undoes the conversion to an untyped pointer made in set_callback_sink; the handle must be one
// given out there.
CDpllCallbackRecord* callback_record(drvk_dpll_callback cb) {
  return static_cast<CDpllCallbackRecord*>(cb.repr);
}

// A call that fills the buffer and gives it out, 0-terminated.
template <class F>
int give_buffer(drvk_dpll_callback cb, int** out, F&& fill) {
  if (out == nullptr) return -1;
  // The callers are C functions, so an exception from the hook must not leave; it becomes -1 here.
  return quietly(-1, [&] {
    CDpllCallbackRecord* r = callback_record(cb);
    // One buffer serves every array call-back of this record. The next such call overwrites or
    // moves the array, so the engine must finish with one before asking for another.
    r->buffer.clear();
    fill(r);
    // The zero is added even when the hook wrote nothing, so an empty answer is a valid pointer to
    // a single 0. The out pointer is set last and stays untouched when the hook throws.
    r->buffer.push_back(0);
    *out = r->buffer.data();
    return 0;
  });
}

// 0 stays 0 (a conflict), 2 becomes 1 (nothing to add), the rest -1.
int status_of(int code) { return code == 0 ? 0 : code == 2 ? 1 : -1; }

}  // namespace

extern "C" {

int drvk_dpll_callback_notify_assignment(drvk_dpll_callback cb, int lit) {
  return quietly(-1, [&] {
    callback_record(cb)->events->inform_hook_of_assignment(lit);
    return 0;
  });
}

int drvk_dpll_callback_notify_new_level(drvk_dpll_callback cb) {
  return quietly(-1, [&] {
    callback_record(cb)->events->inform_hook_of_new_level();
    return 0;
  });
}

int drvk_dpll_callback_notify_backtrack(drvk_dpll_callback cb, int level) {
  return quietly(-1, [&] {
    callback_record(cb)->events->inform_hook_of_backtrack(level);
    return 0;
  });
}

int drvk_dpll_callback_ask_theory_reason(drvk_dpll_callback cb, int lit,
                                         int** reason) {
  return give_buffer(cb, reason, [&](CDpllCallbackRecord* r) {
    r->events->ask_hook_for_theory_reason(lit, r->buffer);
  });
}

// The return value tells whether the call worked, and the status tells what the hook decided. A
// conflict is thus a return of 0 with status 0, and the clause is in the array.
int drvk_dpll_callback_model_found(drvk_dpll_callback cb, int* status,
                                   int** clause) {
  // Tested before the hook runs, so a bad argument causes no search work whose outcome would be
  // lost.
  if (status == nullptr) return -1;
  return give_buffer(cb, clause, [&](CDpllCallbackRecord* r) {
    *status = status_of(r->events->model_found(r->buffer));
  });
}

int drvk_dpll_callback_no_conflict_after_bcp(drvk_dpll_callback cb, int* status,
                                             int** clause) {
  if (status == nullptr) return -1;
  return give_buffer(cb, clause, [&](CDpllCallbackRecord* r) {
    *status = status_of(r->events->no_conflict_ater_bcp(r->buffer));
  });
}

}  // extern "C"
