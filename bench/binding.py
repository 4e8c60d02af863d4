"""Costs of the extension module as the host sees them: microseconds per
expression construction (a new node, then a hash-consed repeat), through
the module and through the host package, and per element when walking the
fluents of a problem with 10^4 of them."""

import time

import pyvesko
from pyvesko import _pyvesko as m

N = 10_000


def per_call(label, make_run, count, repeats=5):
    """The best of `repeats` runs of make_run(r)(), per element."""
    best = float("inf")
    for r in range(repeats):
        run = make_run(r)
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    print(f"{label:<52} {best / count * 1e6:8.3f} us")


def constants(api, env, offset):
    make = api.vesko_expr_make_integer_constant
    return lambda: [make(env, offset + k) for k in range(N)]


def sums(api, env, items):
    make = api.vesko_expr_make_plus
    return lambda: [make(env, a, b) for a, b in zip(items, items[1:])]


def main():
    for label, api in (("module", m), ("package", pyvesko)):
        env = api.vesko_env_new()
        # New nodes: fresh values in every run; hits: the values of run 0.
        per_call(f"{label}: make_integer_constant, new node",
                 lambda r: constants(api, env, (r + 1) * N), N)
        per_call(f"{label}: make_integer_constant, hash-cons hit",
                 lambda r: constants(api, env, N), N)
        items = [constants(api, env, (r + 1) * N)() for r in range(6)]
        per_call(f"{label}: make_plus, new node",
                 lambda r: sums(api, env, items[r]), N - 1)
        per_call(f"{label}: make_plus, hash-cons hit",
                 lambda r: sums(api, env, items[0]), N - 1)

    env = pyvesko.vesko_env_new()
    boolean = pyvesko.vesko_boolean_type(env)
    fluents = [pyvesko.vesko_fluent_new(env, f"f{k}", boolean, [], [])
               for k in range(N)]
    problem = pyvesko.vesko_problem_new(env, [], fluents, [], [], [], [])

    def walk():
        iterator = m._vesko_problem_get_fluents(problem)
        while not m.vesko_fluent_is_error(m.vesko_fluent_iter_next(iterator)):
            pass

    per_call("module: fluent iterator, per element", lambda r: walk, N)
    per_call("package: vesko_problem_get_fluents, per element",
             lambda r: lambda: pyvesko.vesko_problem_get_fluents(problem), N)


if __name__ == "__main__":
    main()
