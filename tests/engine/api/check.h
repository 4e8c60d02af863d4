/* A small check harness for the C tests of the engine's C interface: each
   failed check prints its place and counts; main answers the count. */
#ifndef TESTS_ENGINE_API_CHECK_H
#define TESTS_ENGINE_API_CHECK_H

#include <stdio.h>
#include <string.h>

/* Only declared here, so exactly one source file of each test program must define it. */
extern int check_failures;

/* The do and while (0) make the macro a single statement, so it also works as the branch of an if
   without braces. A failed check does not leave the test: the lines after it still run and must
   cope with the failure. */
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++check_failures;                                                        \
    }                                                                          \
  } while (0)

/* Each argument is evaluated once, into a local, so a call with side effects runs once even when
   the check fails and prints. Arguments must not use variables named got_ or want_, which the
   locals would hide. A NULL `got` counts as a failure and prints as (null), but `want` must not be
   NULL. Only pointers are held, so evaluating `want` must not overwrite the text of `got`. */
#define CHECK_STR(got, want)                                                  \
  do {                                                                        \
    const char* got_ = (got);                                                 \
    const char* want_ = (want);                                               \
    if (got_ == NULL || strcmp(got_, want_) != 0) {                           \
      fprintf(stderr, "%s:%d: got \"%s\", want \"%s\"\n", __FILE__, __LINE__, \
              got_ ? got_ : "(null)", want_);                                 \
      ++check_failures;                                                       \
    }                                                                         \
  } while (0)

/* `got` starts with `want`. */
#define CHECK_PREFIX(got, want)                                           \
  do {                                                                    \
    const char* got_ = (got);                                             \
    const char* want_ = (want);                                           \
    if (got_ == NULL || strncmp(got_, want_, strlen(want_)) != 0) {       \
      fprintf(stderr, "%s:%d: got \"%s\", want a text starting \"%s\"\n", \
              __FILE__, __LINE__, got_ ? got_ : "(null)", want_);         \
      ++check_failures;                                                   \
    }                                                                     \
  } while (0)

#endif
