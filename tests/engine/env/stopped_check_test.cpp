// Checks stopped inside the bit-blasters, by the termination test or by a
// failed allocation. Every list an encoder borrowed must go back on the way
// out (the sanitizer build reports any that leak), an allocation failure
// reaches the caller as the engine error "out of memory", and the next
// check answers as if nothing had happened.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "engine/dpll/dpllsolver.h"
#include "engine/dpll/terminationtest.h"
#include "engine/env/environment.h"

#if defined(__SANITIZE_ADDRESS__)
#define STOPPED_CHECK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STOPPED_CHECK_ASAN 1
#endif
#endif
#ifdef STOPPED_CHECK_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace drvk {
namespace {

// When positive, the allocation that counts it down to zero fails.
thread_local long allocations_to_failure = 0;

// Stops the work at its n-th poll, as a termination request or as an
// allocation failure.
struct StopAt : TerminationTest {
  mutable int polls;
  bool out_of_memory;
  StopAt(int n, bool oom) : polls(n), out_of_memory(oom) {}
  void operator()() const override {
    if (--polls != 0) return;
    if (out_of_memory) throw std::bad_alloc();
    throw terminated("stopped");
  }
};

std::string division_script(const std::string& op, int width) {
  const std::string w = std::to_string(width);
  return "(declare-fun x () (_ BitVec " + w + "))(declare-fun y () (_ BitVec " +
         w + "))(assert (= x (" + op + " x y)))";
}

std::unique_ptr<Environment> make_env(int bit_blast_mode) {
  Configuration c;
  c.model_generation = true;
  c.theory.bv.bit_blast_mode = bit_blast_mode;
  return std::make_unique<Environment>(&c, false);
}

// Every operator whose encoder polls in its loop, in each bit-blaster, with
// the stop at every poll of the encoding and past its end.
TEST(StoppedCheck, StopInsideAnEncoderLeavesNothingBehind) {
  for (const char* op : {"bvudiv", "bvurem", "bvsdiv", "bvsrem", "bvmul"}) {
    for (int mode : {0, 1, 2}) {
      for (bool oom : {false, true}) {
        for (int n = 1; n <= 24; n += 3) {
          const std::string where =
              std::string(op) + " mode " + std::to_string(mode) + " stop " +
              std::to_string(n) + " oom " + std::to_string(oom);
          auto env = make_env(mode);
          std::istringstream in(division_script(op, 16));
          const Term_* f = env->from_smt2_script(in);
          env->assert_formula(f);
          StopAt stop(n, oom);
          env->set_termination_test(&stop);
          int first = -2;
          try {
            first = env->check();
          } catch (const TerminationTest::terminated&) {
            EXPECT_FALSE(oom) << where;
            EXPECT_TRUE(env->is_interrupted()) << where;
          } catch (const Exception& e) {
            EXPECT_TRUE(oom) << where;
            EXPECT_EQ(e.get_msg(), "out of memory") << where;
            EXPECT_TRUE(env->is_interrupted()) << where;
            EXPECT_EQ(env->get_status(), -1) << where;
          }
          if (first != -2) {
            EXPECT_EQ(first, 1) << where;
            continue;
          }
          env->set_termination_test(nullptr);
          ASSERT_EQ(env->check(), 1) << where;
          EXPECT_EQ(env->get_model_value(f),
                    env->get_term_manager()->get_true_term())
              << where;
        }
      }
    }
  }
}

// The enumerating searches report a failed allocation the same way.
TEST(StoppedCheck, AllocationFailureInAnEnumerationIsAnEngineError) {
  for (bool diversify : {false, true}) {
    for (int n = 1; n <= 24; n += 3) {
      auto env = make_env(1);
      std::istringstream in(division_script("bvudiv", 16));
      const Term_* f = env->from_smt2_script(in);
      env->assert_formula(f);
      StopAt stop(n, true);
      env->set_termination_test(&stop);
      try {
        if (diversify) {
          Environment::ModelFoundHook all;
          EXPECT_EQ(env->diversify(&all, {f}), 1);
        } else {
          AllSatModelFoundHook all;
          EXPECT_EQ(env->allsat(&all, {}), 1);
        }
        continue;
      } catch (const Exception& e) {
        EXPECT_EQ(e.get_msg(), "out of memory") << diversify << " " << n;
        EXPECT_TRUE(env->is_interrupted());
      }
      env->set_termination_test(nullptr);
      EXPECT_EQ(env->check(), 1) << diversify << " " << n;
    }
  }
}

// Pigeons in fewer holes through a function: unsat after many congruence
// conflicts and explanations.
const char* const PIGEONS =
    "(declare-sort U 0)(declare-fun f (U) U)"
    "(declare-fun p0 () U)(declare-fun p1 () U)(declare-fun p2 () U)"
    "(declare-fun p3 () U)(declare-fun h0 () U)(declare-fun h1 () U)"
    "(declare-fun h2 () U)(assert (distinct h0 h1 h2))"
    "(assert (or (= (f p0) h0) (= (f p0) h1) (= (f p0) h2)))"
    "(assert (or (= (f p1) h0) (= (f p1) h1) (= (f p1) h2)))"
    "(assert (or (= (f p2) h0) (= (f p2) h1) (= (f p2) h2)))"
    "(assert (or (= (f p3) h0) (= (f p3) h1) (= (f p3) h2)))"
    "(assert (distinct (f p0) (f p1) (f p2) (f p3)))";

// Each allocation of a check with proofs fails in turn: the check ends
// with the engine error or its answer, the next check answers, and the
// environment goes away cleanly (a proof released twice would not).
TEST(StoppedCheck, FailedAllocationAnywhereInAProofCheckIsAnEngineError) {
#ifdef STOPPED_CHECK_ASAN
  // What a failed request had built is lost with it: leaks are not
  // checked here, double releases and stale reads are.
  struct LeaksUnchecked {
    LeaksUnchecked() { __lsan_disable(); }
    ~LeaksUnchecked() { __lsan_enable(); }
  } leaks_unchecked;
#endif
  Configuration c;
  c.proof_generation = true;
  for (long n = 1;; ++n) {
    auto env = std::make_unique<Environment>(&c, false);
    std::istringstream in(PIGEONS);
    env->assert_formula(env->from_smt2_script(in));
    int first = -2;
    allocations_to_failure = n;
    try {
      first = env->check();
    } catch (const Exception& e) {
      EXPECT_EQ(e.get_msg(), "out of memory") << n;
    }
    const bool failed = allocations_to_failure == 0;
    allocations_to_failure = 0;
    if (first != -2) {
      EXPECT_EQ(first, 0) << n;
    } else {
      EXPECT_EQ(env->check(), 0) << n;
    }
    if (!failed) break;
  }
}

// What a check of `script` says in a child process whose address space is
// capped a few hundred megabytes above its start.
std::string check_under_cap(const std::string& script) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(fds[0]);
    std::string said = "no error";
    {
      // The first check reserves the clause store's address space.
      auto small = make_env(1);
      std::istringstream warm(division_script("bvudiv", 8));
      small->assert_formula(small->from_smt2_script(warm));
      if (small->check() != 1) _exit(5);
      auto env = make_env(1);
      std::istringstream in(script);
      env->assert_formula(env->from_smt2_script(in));
      rlimit cap{};
      getrlimit(RLIMIT_AS, &cap);
      long pages = 0;
      std::FILE* statm = std::fopen("/proc/self/statm", "r");
      if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) _exit(3);
      std::fclose(statm);
      cap.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) +
                     (rlim_t{256} << 20);
      setrlimit(RLIMIT_AS, &cap);
      try {
        env->check();
      } catch (const Exception& e) {
        said = e.get_msg();
      } catch (const std::bad_alloc&) {
        said = "bad_alloc";
      }
    }
    const ssize_t n = write(fds[1], said.data(), said.size());
    _exit(n < 0 ? 4 : 0);
  }
  close(fds[1]);
  std::string said;
  char buf[64];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, n);
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return "lost the child";
  if (!WIFEXITED(status)) return "signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0)
    return "exit " + std::to_string(WEXITSTATUS(status));
  return said;
}

// Real exhaustion: wide dividers, alone and under an array read, far
// beyond the cap.
TEST(StoppedCheck, ExhaustedMemoryIsAnEngineError) {
#ifdef STOPPED_CHECK_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more than the cap";
#else
  const std::string array_read =
      "(declare-fun i () (_ BitVec 16))"
      "(declare-fun a () (Array (_ BitVec 16) (_ BitVec 1024)))"
      "(declare-fun x () (_ BitVec 1024))(declare-fun y () (_ BitVec 1024))"
      "(declare-fun z () (_ BitVec 1024))"
      "(assert (not (= (select a i) (bvudiv (bvudiv y z) (bvudiv (bvudiv x y)"
      " (bvudiv x z))))))";
  for (const std::string& script :
       {division_script("bvudiv", 1024), array_read})
    EXPECT_EQ(check_under_cap(script), "out of memory") << script;
#endif
}

}  // namespace
}  // namespace drvk

// Every unaligned form is replaced, so that no allocation and release pair
// up across this file's forms and the library's (the sanitizer tells them
// apart). Out of line, so that the compiler does not pair free with new.
__attribute__((noinline)) void* operator new(std::size_t n) {
  if (drvk::allocations_to_failure > 0 && --drvk::allocations_to_failure == 0)
    throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return operator new(n, t);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept {
  operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  operator delete(p);
}
