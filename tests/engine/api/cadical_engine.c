/*
 * Clauses are gathered in one flat buffer and passed to an incremental CaDiCaL solver at the start
 * of each solving round. A solve alternates between the two sides: the solver finds a full
 * assignment, the call-backs judge it, and a clause they answer with joins the buffer for the next
 * round. Removing clauses drops the solver, so the next solve makes a new one and sends the whole
 * buffer again. The call-back must be set before solving or enqueuing, as both hand it on.
 */
#include "tests/engine/api/cadical_engine.h"

#include <ccadical.h>
#include <stdlib.h>
#include <string.h>

struct cadical_engine {
  drvk_external_dpll_engine table; /* first, so the table is the engine */
  drvk_dpll_callback cb;
  int dimacs;
  /* Also the highest variable: they count from 1, because 0 ends a clause. */
  int vars;
  int solves;
  /* Every clause, each ended by 0, one after the other. */
  int* lits;
  size_t num_lits, cap_lits;
  /* An index into `lits`. It goes back to 0 whenever the solver is dropped, so that a new solver
     gets every clause. */
  size_t sent; /* lits already given to `solver` */
  CCaDiCaL* solver;
  signed char* model; /* 1 true, 0 false, by variable */
  int* failed;        /* the failed assumptions, 0-terminated */
};

/* Valid because a pointer to a struct also points to its first member, so `table` must stay first. */
static struct cadical_engine* self_of(drvk_external_dpll_engine* t) {
  return (struct cadical_engine*)t;
}

/* The capacity goes 256, 512, 1024 and so on. Growing may move the buffer, so no pointer into
   `lits` may be kept across a push. */
static void push_lit(struct cadical_engine* e, int lit) {
  if (e->num_lits == e->cap_lits) {
    e->cap_lits = e->cap_lits ? 2 * e->cap_lits : 256;
    e->lits = realloc(e->lits, e->cap_lits * sizeof(int));
  }
  e->lits[e->num_lits++] = lit;
}

static int ce_new_var(drvk_external_dpll_engine* t, int a, int b) {
  (void)a;
  (void)b;
  struct cadical_engine* e = self_of(t);
  ++e->vars;
  /* Slot 0 is unused, hence the extra byte: with 3 variables the array has 4 bytes and indices 1
     to 3 are used. */
  e->model = realloc(e->model, (size_t)e->vars + 1);
  e->model[e->vars] = 0;
  return e->vars;
}

static int ce_ignore(drvk_external_dpll_engine* t, int var, int flag) {
  (void)t;
  (void)var;
  (void)flag;
  return 0;
}

/* Only stores the clause; the solver gets it in the next round of a solve. An empty clause is
   stored as a lone 0, which makes the problem unsatisfiable. */
static int ce_add_clause(drvk_external_dpll_engine* t, int* lits, int a,
                         int b) {
  (void)a;
  (void)b;
  struct cadical_engine* e = self_of(t);
  for (; *lits != 0; ++lits) push_lit(e, *lits);
  push_lit(e, 0);
  return 0;
}

/* Compacts the buffer in place, dropping clauses with `var` in either sign. For var 2, the buffer
   1 -2 0 3 0 becomes 3 0, and `num_lits` goes from 5 to 2. */
static int ce_remove_clauses_containing(drvk_external_dpll_engine* t, int var) {
  struct cadical_engine* e = self_of(t);
  size_t out = 0, start = 0;
  for (size_t i = 0; i < e->num_lits; ++i) {
    if (e->lits[i] != 0) continue;
    int keep = 1;
    for (size_t k = start; k < i; ++k)
      if (abs(e->lits[k]) == var) keep = 0;
    if (keep) {
      /* Source and target overlap when the kept clause is longer than the gap before it, so memcpy
         would not do. */
      memmove(e->lits + out, e->lits + start, (i + 1 - start) * sizeof(int));
      out += i + 1 - start;
    }
    start = i + 1;
  }
  e->num_lits = out;
  /* Clauses cannot be taken back from the solver: start a new one. */
  if (e->solver) ccadical_release(e->solver);
  e->solver = NULL;
  e->sent = 0;
  return 0;
}

static int ce_enqueue_assignment(drvk_external_dpll_engine* t, int lit) {
  struct cadical_engine* e = self_of(t);
  int* reason = NULL;
  if (drvk_dpll_callback_ask_theory_reason(e->cb, lit, &reason) != 0) return -1;
  size_t n = 0;
  while (reason[n] != 0) ++n;
  int* copy = malloc((n + 1) * sizeof(int));
  memcpy(copy, reason, (n + 1) * sizeof(int));
  ce_add_clause(t, copy, 0, 0);
  free(copy);
  return 0;
}

static int ce_solve(drvk_external_dpll_engine* t, int* assumptions,
                    int** result) {
  struct cadical_engine* e = self_of(t);
  ++e->solves;
  for (int round = 0; round < 100000; ++round) {
    if (e->solver == NULL) {
      e->solver = ccadical_init();
      ccadical_set_option(e->solver, "quiet", 1);
    }
    for (; e->sent < e->num_lits; ++e->sent)
      ccadical_add(e->solver, e->lits[e->sent]);
    size_t na = 0;
    /* CaDiCaL forgets its assumptions after each solve, so every round has to give them again. */
    for (int* a = assumptions; *a != 0; ++a, ++na)
      ccadical_assume(e->solver, *a);
    int r = ccadical_solve(e->solver);
    /* CaDiCaL answers 20 for unsatisfiable and 10 for satisfiable. The array handed out in
       `result` stays owned by the engine and lasts until the next unsatisfiable answer or the
       delete. */
    if (r == 20) {
      free(e->failed);
      e->failed = malloc((na + 1) * sizeof(int));
      size_t k = 0;
      for (int* a = assumptions; *a != 0; ++a)
        if (ccadical_failed(e->solver, *a)) e->failed[k++] = *a;
      e->failed[k] = 0;
      *result = e->failed;
      return e->dimacs ? 20 : 0;
    }
    if (r != 10) return -1;
    /* The whole assignment is reported inside one new level, which the backtrack to level 0 at the
       end of the round undoes. */
    drvk_dpll_callback_notify_new_level(e->cb);
    for (int v = 1; v <= e->vars; ++v) {
      int val = ccadical_val(e->solver, v);
      e->model[v] = val > 0;
      drvk_dpll_callback_notify_assignment(e->cb, val > 0 ? v : -v);
    }
    int status = -1;
    int* clause = NULL;
    if (drvk_dpll_callback_no_conflict_after_bcp(e->cb, &status, &clause))
      return -1;
    /* No conflict so far is not yet acceptance: the model call-back has the last word and may
       still set `status` to 0 with a clause. */
    if (status == 1) {
      if (drvk_dpll_callback_model_found(e->cb, &status, &clause)) return -1;
      if (status == 1) return e->dimacs ? 10 : 1;
    }
    if (status == 0) ce_add_clause(t, clause, 0, 0);
    drvk_dpll_callback_notify_backtrack(e->cb, 0);
  }
  return -1;
}

/* Answers 1 for true, 0 for false and 2 for a variable that was not made here. */
static int ce_model_value(drvk_external_dpll_engine* t, int var) {
  struct cadical_engine* e = self_of(t);
  return var >= 1 && var <= e->vars ? e->model[var] : 2;
}

static int ce_reset(drvk_external_dpll_engine* t) {
  (void)t;
  return 0;
}

static int ce_set_callback(drvk_external_dpll_engine* t,
                           drvk_dpll_callback cb) {
  self_of(t)->cb = cb;
  return 0;
}

drvk_external_dpll_engine* cadical_engine_new(int dimacs) {
  /* The zeroed memory is the valid empty state: no clauses, no variables, and a NULL solver that
     the first solve creates. */
  struct cadical_engine* e = calloc(1, sizeof(*e));
  e->table.new_var = ce_new_var;
  e->table.set_decision_var = ce_ignore;
  e->table.set_frozen = ce_ignore;
  e->table.add_clause = ce_add_clause;
  e->table.solve = ce_solve;
  e->table.model_value = ce_model_value;
  e->table.enqueue_assignment = ce_enqueue_assignment;
  e->table.remove_clauses_containing = ce_remove_clauses_containing;
  e->table.reset = ce_reset;
  e->table.set_callback = ce_set_callback;
  e->dimacs = dimacs;
  return &e->table;
}

void cadical_engine_delete(drvk_external_dpll_engine* t) {
  struct cadical_engine* e = self_of(t);
  if (e->solver) ccadical_release(e->solver);
  free(e->lits);
  free(e->model);
  free(e->failed);
  free(e);
}

int cadical_engine_solves(drvk_external_dpll_engine* t) {
  return self_of(t)->solves;
}
