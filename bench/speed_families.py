"""The SMT-LIB driver against z3 and cvc5 on seeded families that grow:
diamond equality chains, bit-vector sums and products equal up to
associativity and commutativity, linear identities over bvnot, bvneg and
bvmul by numerals, job shops as difference logic, integer equation systems,
store-commutativity chains, weakest-precondition-like memory formulas
(reads back through pointer offsets, and writes over two regions that a
precondition keeps apart, reordered), queens as difference logic,
flexible job shops (machines chosen by Int equalities) as difference logic,
all-interval series (a permutation whose distances, written as
if-then-elses, are distinct too),
square random real systems, free array reads against wide quotients,
multiplier miters, integer definition chains (each place the sum of an
earlier one and a token count, as reachability queries over nets write
them) and sums of three integer cubes.
Per family and size: the answers, ours, z3 and cvc5 in seconds and the
ratios ours/z3 and ours/cvc5 (a timeout counts as the limit) and the
solved counts (ours/z3/cvc5); for the families in LAYERS, where the
engine's time goes (reading the script, preprocessing and the search, as
the driver's --stats times them, and the rest), its SAT conflicts and
decisions, its simplex pivots, and z3's conflicts; then, for the families
whose time goes to the search, the engine with the options named in
OPTION_RUNS, and z3 on the difference-logic families read as QF_LIA;
last, each family's totals over its sizes. Answers that differ from z3's
are flagged.

Build tree: SMT_BENCH_BUILD (default build-bench); per-file timeout:
SMT_BENCH_TIMEOUT seconds (default 10); families: SPEED_FAMILIES
(comma-separated names, default all).
"""

import os
import random
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import la_peers  # noqa: E402
import smt_peers  # noqa: E402


def diamond(n, seed):
    """x0 = x_n through n diamonds, each crossed by y_i or z_i: unsat."""
    r = random.Random(seed)
    names = ["%s%d" % (v, i) for i in range(n + 1) for v in "xyz"]
    decls = "".join("(declare-fun %s () U)" % v for v in r.sample(names, len(names)))
    parts = []
    for i in range(n):
        a, b = ("y", "z") if r.random() < 0.5 else ("z", "y")
        parts.append("(or (and (= x%d %s%d) (= %s%d x%d)) (and (= x%d %s%d) (= %s%d x%d)))" %
                     (i, a, i, a, i, i + 1, i, b, i, b, i, i + 1))
    r.shuffle(parts)
    parts.append("(not (= x0 x%d))" % n)
    return ("(set-logic QF_UF)(declare-sort U 0)" + decls +
            "(assert (and %s))(check-sat)\n" % " ".join(parts))


def random_tree(r, op, leaves):
    """A random bracketing of `leaves` under the binary operator `op`."""
    if len(leaves) == 1:
        return leaves[0]
    k = r.randint(1, len(leaves) - 1)
    return "(%s %s %s)" % (op, random_tree(r, op, leaves[:k]), random_tree(r, op, leaves[k:]))


def bv_ac(n, seed, op="bvadd", width=32):
    """Two bracketings of permutations of the same n variables, asserted
    different: unsat."""
    r = random.Random(seed)
    vs = ["v%d" % i for i in range(n)]
    decls = "".join("(declare-const %s (_ BitVec %d))" % (v, width) for v in vs)
    lhs = random_tree(r, op, r.sample(vs, n))
    rhs = random_tree(r, op, r.sample(vs, n))
    return "(set-logic QF_BV)%s(assert (distinct %s %s))(check-sat)\n" % (decls, lhs, rhs)


def bv_linear(n, seed, width=32):
    """A random term over x of n operations among bvadd, bvneg, bvnot and
    bvmul by a numeral, asserted different from its value a*x + b, which
    the generator computes: unsat."""
    r = random.Random(seed)
    m = 2 ** width
    num = lambda v: "(_ bv%d %d)" % (v % m, width)  # noqa: E731
    # Each entry: (text, a, b) with the term equal to a*x + b.
    terms = [("x", 1, 0)]
    for _ in range(n):
        t, a, b = r.choice(terms)
        k = r.randrange(4)
        if k == 0:
            t2, a2, b2 = r.choice(terms)
            terms.append(("(bvadd %s %s)" % (t, t2), a + a2, b + b2))
        elif k == 1:
            terms.append(("(bvneg %s)" % t, -a, -b))
        elif k == 2:
            terms.append(("(bvnot %s)" % t, -a, -b - 1))
        else:
            c = r.choice([2, m - 2, m - 1, r.randrange(m)])
            terms.append(("(bvmul %s %s)" % (num(c), t), a * c, b * c))
    t, a, b = terms[-1]
    rhs = "(bvadd %s (bvmul %s x))" % (num(b), num(a))
    return ("(set-logic QF_BV)(declare-const x (_ BitVec %d))(assert (distinct %s %s))"
            "(check-sat)\n" % (width, t, rhs))


def equations(n, seed, unsat):
    """n // 2 + 1 integer equations over n variables in [-9, 9] with small
    coefficients and a solution; for `unsat` a further equation
    2*(sum) = odd."""
    r = random.Random(seed)
    x = [r.randint(-9, 9) for _ in range(n)]
    lit = lambda v: str(v) if v >= 0 else "(- %d)" % -v  # noqa: E731
    out = ["(set-logic QF_LIA)"] + ["(declare-fun x%d () Int)" % i for i in range(n)]
    out += ["(assert (<= (- 9) x%d 9))" % i for i in range(n)]
    for _ in range(n // 2 + 1):
        cs = [r.randint(-5, 5) for _ in range(n)]
        s = " ".join("(* %s x%d)" % (lit(c), i) for i, c in enumerate(cs) if c)
        out.append("(assert (= (+ 0 %s) %s))" % (s, lit(sum(c * v for c, v in zip(cs, x)))))
    if unsat:
        out.append("(assert (= (* 2 (+ %s)) %d))" %
                   (" ".join("x%d" % i for i in range(n)), 2 * r.randint(0, 5) + 1))
    out.append("(check-sat)")
    return "\n".join(out) + "\n"


def queens(n, seed):
    """n queens as difference logic, one Int per column: rows in [1, n],
    no two on a row or a diagonal; asserted in a seeded order: sat from 4."""
    r = random.Random(seed)
    out = ["(assert (and (<= 1 q%d) (<= q%d %d)))" % (i, i, n) for i in range(n)]
    for i in range(n):
        for j in range(i + 1, n):
            out.append("(assert (not (= (- q%d q%d) 0)))" % (i, j))
            out.append("(assert (not (= (- q%d q%d) %d)))" % (i, j, j - i))
            out.append("(assert (not (= (- q%d q%d) %d)))" % (j, i, j - i))
    r.shuffle(out)
    decls = ["(declare-fun q%d () Int)" % i for i in r.sample(range(n), n)]
    return "\n".join(["(set-logic QF_IDL)"] + decls + out + ["(check-sat)"]) + "\n"


def all_interval(n, seed):
    """An all-interval series: v_0..v_{n-1} a permutation of 0..n-1 whose
    n-1 distances |v_{i+1} - v_i| are distinct too, each distance an
    if-then-else as programs write it; asserted in a seeded order: sat."""
    r = random.Random(seed)
    v = lambda i: "v%d" % i  # noqa: E731
    d = lambda i: "d%d" % i  # noqa: E731
    out = ["(assert (and (<= 0 %s) (<= %s %d)))" % (v(i), v(i), n - 1) for i in range(n)]
    out += ["(assert (and (<= 1 %s) (<= %s %d)))" % (d(i), d(i), n - 1) for i in range(n - 1)]
    out += ["(assert (not (= %s %s)))" % (v(i), v(j)) for i in range(n) for j in range(i + 1, n)]
    out += ["(assert (not (= %s %s)))" % (d(i), d(j))
            for i in range(n - 1) for j in range(i + 1, n - 1)]
    out += ["(assert (= %s (ite (<= %s %s) (- %s %s) (- %s %s))))" %
            (d(i), v(i + 1), v(i), v(i), v(i + 1), v(i + 1), v(i)) for i in range(n - 1)]
    r.shuffle(out)
    names = [v(i) for i in range(n)] + [d(i) for i in range(n - 1)]
    decls = ["(declare-fun %s () Int)" % x for x in r.sample(names, len(names))]
    return "\n".join(["(set-logic QF_LIA)"] + decls + out + ["(check-sat)"]) + "\n"


def flex_jobshop(n, seed, ops=3, slack=1.2):
    """n jobs of `ops` tasks in order, each task on one of n // 2 machines
    that an Int chooses (offsets from z keep it difference logic); two tasks
    on one machine do not overlap; the horizon is the larger of the longest
    job and the mean machine load, times `slack`: sat at 1.2."""
    r = random.Random(seed)
    machines = max(2, n // 2)
    dur = [[r.randint(1, 9) for _ in range(ops)] for _ in range(n)]
    horizon = int(max(max(sum(d) for d in dur), sum(map(sum, dur)) / machines) * slack)
    m = lambda j, i: "m_%d_%d" % (j, i)  # noqa: E731
    s = lambda j, i: "s_%d_%d" % (j, i)  # noqa: E731
    out = ["(set-logic QF_IDL)", "(declare-fun z () Int)"]
    for j in range(n):
        for i in range(ops):
            out += ["(declare-fun %s () Int)" % m(j, i), "(declare-fun %s () Int)" % s(j, i)]
    for j in range(n):
        for i in range(ops):
            out.append("(assert (and (>= (- %s z) 0) (<= (- %s z) %d)))" %
                       (m(j, i), m(j, i), machines - 1))
            out.append("(assert (>= (- %s z) 0))" % s(j, i))
            if i + 1 < ops:
                out.append("(assert (>= (- %s %s) %d))" % (s(j, i + 1), s(j, i), dur[j][i]))
        out.append("(assert (<= (- %s z) %d))" % (s(j, ops - 1), horizon - dur[j][ops - 1]))
    for a in range(n):
        for b in range(a + 1, n):
            for i in range(ops):
                for k in range(ops):
                    out.append("(assert (or (not (= (- %s %s) 0)) (>= (- %s %s) %d) "
                               "(>= (- %s %s) %d)))" %
                               (m(a, i), m(b, k), s(b, k), s(a, i), dur[a][i],
                                s(a, i), s(b, k), dur[b][k]))
    out.append("(check-sat)")
    return "\n".join(out) + "\n"


def def_chains(n, seed):
    """n non-negative counts and n places, each place but the first the sum
    of the one before (now and then an earlier one) and a count; bounds on a
    quarter of the places and one strict order between two counts: sat.
    Substituting the definitions gives sums that grow along the chain."""
    r = random.Random(seed)
    xs = ["x%d" % i for i in range(n)]
    out = ["(set-logic QF_LIA)"]
    out += ["(declare-const %s Int)(assert (>= %s 0))" % (x, x) for x in xs]
    out += ["(declare-const a%d Int)(assert (>= a%d 0))" % (k, k) for k in range(n)]
    out.append("(assert (= a0 %s))" % xs[0])
    for k in range(1, n):
        parent = k - 1 if r.random() < 0.998 else r.randrange(k)
        out.append("(assert (= a%d (+ a%d %s)))" % (k, parent, r.choice(xs)))
    for k in r.sample(range(n), n // 4):
        out.append("(assert (<= a%d %d))" % (k, r.randint(n // 2, n)))
    out.append("(assert (not (<= %s %s)))" % (r.choice(xs), r.choice(xs)))
    out.append("(check-sat)")
    return "\n".join(out) + "\n"


def store_chain(n, seed):
    """The same n stores at distinct indices in two orders, asserted to give
    different arrays: unsat."""
    r = random.Random(seed)
    idx = ["i%d" % k for k in range(n)]
    out = ["(set-logic QF_AX)(declare-sort I 0)(declare-sort E 0)",
           "(declare-fun a () (Array I E))"]
    out += ["(declare-fun i%d () I)(declare-fun e%d () E)" % (k, k) for k in range(n)]
    out.append("(assert (distinct %s))" % " ".join(idx))

    def chain(order):
        t = "a"
        for k in order:
            t = "(store %s i%d e%d)" % (t, k, k)
        return t
    out.append("(assert (not (= %s %s)))" % (chain(r.sample(range(n), n)),
                                             chain(r.sample(range(n), n))))
    out.append("(check-sat)")
    return "\n".join(out) + "\n"


def wp_memory(n, seed):
    """A straight-line program of n byte writes through pointers p + k and
    reads back, over a bit-vector memory, with a post-condition that holds:
    unsat when negated."""
    r = random.Random(seed)
    out = ["(set-logic QF_ABV)",
           "(declare-fun m0 () (Array (_ BitVec 32) (_ BitVec 8)))",
           "(declare-fun p () (_ BitVec 32))"]
    out += ["(declare-fun v%d () (_ BitVec 8))" % k for k in range(n)]
    mem = "m0"
    offs = r.sample(range(4 * n), n)
    for k in range(n):
        mem = "(store %s (bvadd p (_ bv%d 32)) (bvadd v%d (_ bv%d 8)))" % (mem, offs[k], k, k)
    checks = []
    for k in r.sample(range(n), min(n, 4)):
        checks.append("(= (select %s (bvadd (_ bv%d 32) p)) (bvadd (_ bv%d 8) v%d))" %
                      (mem, offs[k], k, k))
    out.append("(assert (not (and %s)))" % " ".join(checks))
    out.append("(check-sat)")
    return "\n".join(out) + "\n"


def wp_regions(n, seed):
    """A program of n byte writes interleaved over two regions p + k and
    q + k that a precondition keeps apart, against the same writes with all
    of p's first: the final memories agree, so their disequality is unsat."""
    r = random.Random(seed)
    out = ["(set-logic QF_ABV)",
           "(declare-fun m0 () (Array (_ BitVec 32) (_ BitVec 8)))",
           "(declare-fun p () (_ BitVec 32))(declare-fun q () (_ BitVec 32))"]
    out += ["(declare-fun v%d () (_ BitVec 8))" % k for k in range(n)]
    size = "(_ bv%d 32)" % (4 * n)
    # p + size and q + size do not wrap, and p's region ends before q's.
    out.append("(assert (bvule p (bvadd p %s)))" % size)
    out.append("(assert (bvule q (bvadd q %s)))" % size)
    out.append("(assert (bvule (bvadd p %s) q))" % size)
    writes = []
    offs = {"p": r.sample(range(4 * n), n), "q": r.sample(range(4 * n), n)}
    for k in range(n):
        base = r.choice("pq")
        writes.append((base, offs[base][k], k))

    def program(ws):
        mem = "m0"
        for base, off, k in ws:
            mem = "(store %s (bvadd %s (_ bv%d 32)) v%d)" % (mem, base, off, k)
        return mem
    split = [w for w in writes if w[0] == "p"] + [w for w in writes if w[0] == "q"]
    out.append("(assert (not (= %s %s)))" % (program(writes), program(split)))
    out.append("(check-sat)")
    return "\n".join(out) + "\n"


def free_read(n, seed):
    """A read of an array that nothing else constrains, asserted different
    from a nest of quotients of three n-bit variables: sat, whatever the
    quotients are."""
    r = random.Random(seed)
    vs = ["v%d" % i for i in range(3)]

    def nest(depth):
        if depth == 0:
            return r.choice(vs)
        return "(bvudiv %s %s)" % (nest(depth - 1), nest(depth - 1 - r.randrange(depth)))
    decls = "".join("(declare-fun %s () (_ BitVec %d))" % (v, n) for v in vs)
    return ("(set-logic QF_AUFBV)(declare-fun i () (_ BitVec 16))"
            "(declare-fun a () (Array (_ BitVec 16) (_ BitVec %d)))%s"
            "(assert (not (= (select a i) %s)))(check-sat)\n" % (n, decls, nest(3)))


def mul_miter(n, seed):
    """x * y against the shift-and-add product over the bits of y, its
    partial products added in a seeded order, asserted different: unsat,
    and left to the SAT search on both multipliers."""
    r = random.Random(seed)
    parts = ["(ite (= ((_ extract %d %d) y) #b1) (bvshl x (_ bv%d %d)) (_ bv0 %d))" %
             (i, i, i, n, n) for i in range(n)]
    r.shuffle(parts)
    total = parts[0]
    for p in parts[1:]:
        total = "(bvadd %s %s)" % (total, p)
    a, b = ("x", "y") if r.random() < 0.5 else ("y", "x")
    return ("(set-logic QF_BV)(declare-const x (_ BitVec %d))(declare-const y (_ BitVec %d))"
            "(assert (distinct (bvmul %s %s) %s))(check-sat)\n" % (n, n, a, b, total))


def cubes(n, seed):
    """x^3 + y^3 + z^3 = k over unbounded integers, k the non-zero sum of
    three seeded integers in [-n, n]: sat, though nothing bounds the search
    to that box."""
    r = random.Random(seed)
    k = 0
    while k == 0:
        k = sum(r.randint(-n, n) ** 3 for _ in range(3))
    lit = str(k) if k > 0 else "(- %d)" % -k
    return ("(set-logic QF_NIA)(declare-fun x () Int)(declare-fun y () Int)"
            "(declare-fun z () Int)"
            "(assert (= (+ (* x x x) (* y y y) (* z z z)) %s))(check-sat)\n" % lit)


FAMILIES = [
    ("diamond", [10, 16, 20, 45], lambda n, s: diamond(n, s)),
    ("bvadd_ac", [3, 4, 5], lambda n, s: bv_ac(n, s)),
    ("bvmul_ac", [3, 4], lambda n, s: bv_ac(n, s, "bvmul", 8)),
    ("bv_linear", [2, 4, 8], lambda n, s: bv_linear(n, s)),
    ("jobshop_idl", [4, 6, 8], lambda n, s: la_peers.int_version(
        la_peers.job_shop(n, n, s, 1.0))),
    # n jobs on n machines; at 1.2 times the longest job mostly unsat, at
    # 1.4 sat.
    ("jobshop_unsat", [8, 10, 12], lambda n, s: la_peers.int_version(
        la_peers.job_shop(n, n, s, 1.2))),
    ("jobshop_sat", [10, 12, 14], lambda n, s: la_peers.int_version(
        la_peers.job_shop(n, n, s, 1.4))),
    ("queens_idl", [10, 20, 30], queens),
    ("flex_jobshop", [8, 10, 12], flex_jobshop),
    ("all_interval", [6, 8, 10], all_interval),
    ("lia_eqs", [8, 12, 16], lambda n, s: equations(n, s, s % 2 == 1)),
    ("lra_square", [100, 300], lambda n, s: la_peers.random_lra(n, n, s)),
    ("def_chains", [500, 1000, 2000], def_chains),
    ("store_chain", [40, 80, 160, 320], lambda n, s: store_chain(n, s)),
    ("wp_memory", [8, 16, 32, 64], lambda n, s: wp_memory(n, s)),
    ("wp_regions", [4, 8, 12, 16, 24, 32], lambda n, s: wp_regions(n, s)),
    ("free_read", [16, 32, 64], free_read),
    ("mul_miter", [6, 8, 9, 10], mul_miter),
    ("cubes_nia", [3, 6, 10], cubes),
]
SEEDS = [1, 2]
# The options the engine offers for the families whose time goes to the
# search or to bit-blasting. Free-input propagation (off by default) takes
# the free read of free_read as an input and drops the quotients unseen.
OPTION_RUNS = {
    # Bland's rule after max(20, variables) pivots (the default) against a
    # greedy pivot choice throughout.
    "lra_square": ["theory.la.pivoting_greedy_threshold=100000"],
    # Equality elimination runs the internal branch and bound on every
    # complete check, and on these systems each run ends at its limit.
    "lia_eqs": ["theory.la.laz_equality_elimination=false"],
    # Difference logic: the best settings found per family. The greedy pivot
    # choice changes no conflict, only the pivots; the graph beside the
    # simplex gains only without its interpolant lemmas, which on these
    # families raise the conflicts. On jobshop_sat the graph gains most
    # with EUF off and the branching without random decisions.
    "jobshop_unsat": ["dpll.restart_strategy=1 theory.la.pivoting_greedy_threshold=100000",
                      "theory.la.dl_enabled=true theory.la.dl_short_tlemmas=false "
                      "theory.la.dl_long_tlemmas=false dpll.restart_strategy=1"],
    "jobshop_sat": ["theory.la.dl_enabled=true theory.la.dl_short_tlemmas=false "
                    "theory.la.dl_long_tlemmas=false theory.euf.enabled=false "
                    "dpll.branching_random_frequency=0 dpll.glucose_var_activity=true "
                    "theory.la.pivoting_greedy_threshold=100000",
                    "dpll.branching_random_frequency=0 dpll.branching_initial_phase=1 "
                    "dpll.glucose_var_activity=true theory.la.pivoting_greedy_threshold=100000"],
    "queens_idl": ["dpll.branching_random_frequency=0 dpll.glucose_var_activity=true "
                   "theory.la.pivoting_greedy_threshold=100000",
                   "theory.la.dl_enabled=true theory.la.dl_short_tlemmas=false "
                   "theory.la.dl_long_tlemmas=false"],
    # No setting beats the defaults by more than the noise here.
    "flex_jobshop": ["theory.la.pivoting_greedy_threshold=100000",
                     "theory.la.dl_enabled=true theory.la.dl_short_tlemmas=false "
                     "theory.la.dl_long_tlemmas=false"],
    "free_read": ["preprocessor.free_input_propagation=true"],
    # The EUF solver is told every atom and mirrors each sum node by node.
    "def_chains": ["theory.euf.enabled=false"],
    "store_chain": ["theory.arr.mode=1"],
    # Clauses straight from the words, and the AIG by cut-based mapping,
    # against the AIG by Tseitin encoding of the default.
    "mul_miter": ["theory.bv.bit_blast_mode=0", "theory.bv.bit_blast_mode=2"],
    # The search on the bits of the index disequalities: the other two
    # bit-blasting modes, and the lemmas-on-demand array engine.
    "wp_regions": ["theory.bv.bit_blast_mode=0", "theory.bv.bit_blast_mode=2",
                   "theory.arr.mode=1"],
    # The search for the integers is a walk of tangent lemmas whose path
    # each setting changes: without bound implications, and with one
    # tangent lemma per refinement.
    "cubes_nia": ["theory.la.deduction_enabled=false", "theory.na.tangent_lemmas_limit=1"],
}


LAYERS = {"jobshop_idl", "jobshop_unsat", "jobshop_sat", "queens_idl", "flex_jobshop", "lia_eqs",
          "lra_square", "def_chains", "diamond", "bvadd_ac", "bvmul_ac", "bv_linear", "store_chain",
          "wp_memory", "wp_regions", "free_read", "mul_miter", "all_interval", "cubes_nia"}
# Difference-logic families that z3 also runs as QF_LIA: there it uses its
# simplex, as the engine does, instead of its difference-logic solver.
AS_LIA = {"jobshop_unsat", "jobshop_sat", "queens_idl", "flex_jobshop"}
STATS = ("check-time", "parse-time", "preprocess-time", "search-time", "sat-conflicts",
         "sat-decisions", "la-num-pivot-operations")


def layers(path):
    """The engine's statistics of a run (check time, conflicts, decisions,
    pivots), its wall time (zeros and unfinished 1 when it does not finish)
    and z3's conflicts."""
    got = dict.fromkeys(STATS, 0.0)
    got["unfinished"], wall = 1.0, 0.0
    try:
        t0 = time.monotonic()
        p = subprocess.run([smt_peers.DRIVER, "--stats", path], capture_output=True,
                           text=True, timeout=smt_peers.TIMEOUT)
        wall = time.monotonic() - t0
        got["unfinished"] = 0.0
        for k in STATS:
            m = re.search(r"^:%s (\S+)" % k, p.stderr, re.M)
            if m:
                got[k] = float(m.group(1))
    except subprocess.TimeoutExpired:
        pass
    got["wall"] = wall
    try:
        p = subprocess.run(["z3", "-st", "-T:%d" % int(smt_peers.TIMEOUT), path],
                           capture_output=True, text=True, timeout=smt_peers.TIMEOUT + 5)
        # A problem that z3 bit-blasts whole reports its SAT core's count.
        m = re.search(r":conflicts\s+(\d+)", p.stdout) or \
            re.search(r":sat-conflicts\s+(\d+)", p.stdout)
        got["z3-conflicts"] = float(m.group(1)) if m else 0.0
    except subprocess.TimeoutExpired:
        got["z3-conflicts"] = 0.0
    return got


def option_args(run):
    """The driver's -o arguments of an OPTION_RUNS entry: settings separated
    by blanks."""
    return [a for kv in run.split() for a in ("-o", kv)]


def commands(path):
    t = smt_peers.TIMEOUT
    return {"ours": [smt_peers.DRIVER, path],
            "z3": ["z3", "-T:%d" % int(t), path],
            "cvc5": ["cvc5", "--tlimit=%d" % int(t * 1000), path]}


def main():
    wanted = os.environ.get("SPEED_FAMILIES")
    wanted = set(wanted.split(",")) if wanted else None
    print("%-12s %4s %-12s %8s %8s %8s %7s %7s %8s" %
          ("family", "size", "answers", "ours_s", "z3_s", "cvc5_s", "/z3", "/cvc5",
           "solved"))
    totals = []
    with tempfile.TemporaryDirectory() as d:
        write = smt_peers.file_writer(d)
        for name, sizes, make in FAMILIES:
            if wanted and name not in wanted:
                continue
            fam = {"ours": 0.0, "z3": 0.0, "cvc5": 0.0}
            fam_solved = {"ours": 0, "z3": 0, "cvc5": 0}
            for n in sizes:
                tot = {"ours": 0.0, "z3": 0.0, "cvc5": 0.0}
                solved = {"ours": 0, "z3": 0, "cvc5": 0}
                opt_tot = {o: 0.0 for o in OPTION_RUNS.get(name, [])}
                z3_lia = 0.0
                lay = dict.fromkeys(STATS + ("wall", "z3-conflicts", "unfinished"), 0.0)
                answers = []
                for seed in SEEDS:
                    path = write("%s_%d_%d.smt2" % (name, n, seed), make(n, seed))
                    got = {}
                    for k, cmd in commands(path).items():
                        got[k], secs = smt_peers.timed(cmd)
                        tot[k] += secs
                        solved[k] += got[k] in ("sat", "unsat")
                    if name in LAYERS:
                        for k, v in layers(path).items():
                            lay[k] += v
                    if name in AS_LIA:
                        lia = write("%s_%d_%d_lia.smt2" % (name, n, seed),
                                    make(n, seed).replace("QF_IDL", "QF_LIA"))
                        z3_lia += smt_peers.timed(commands(lia)["z3"])[1]
                    for o in opt_tot:
                        a, secs = smt_peers.timed([smt_peers.DRIVER] + option_args(o) + [path])
                        opt_tot[o] += secs
                    mark = "" if got["ours"] in (got["z3"], "timeout") or \
                        got["z3"] == "timeout" else "!"
                    answers.append(got["ours"][:5] + mark)
                for k in fam:
                    fam[k] += tot[k]
                    fam_solved[k] += solved[k]
                print("%-12s %4d %-12s %8.2f %8.2f %8.2f %7.1f %7.1f %8s" %
                      (name, n, "/".join(answers), tot["ours"], tot["z3"], tot["cvc5"],
                       tot["ours"] / max(tot["z3"], 1e-3), tot["ours"] / max(tot["cvc5"], 1e-3),
                       "%d/%d/%d" % (solved["ours"], solved["z3"], solved["cvc5"])))
                if name in LAYERS:
                    print("%-12s %4d   check %.2f s (preprocessing %.2f, search %.2f), "
                          "reading %.2f s, rest %.2f s, conflicts %d (z3 %d), "
                          "decisions %d, pivots %d, unfinished %d" %
                          ("", n, lay["check-time"], lay["preprocess-time"], lay["search-time"],
                           lay["parse-time"],
                           max(lay["wall"] - lay["check-time"] - lay["parse-time"], 0.0),
                           lay["sat-conflicts"], lay["z3-conflicts"], lay["sat-decisions"],
                           lay["la-num-pivot-operations"], lay["unfinished"]))
                if name in AS_LIA:
                    print("%-12s %4d   z3 with the logic read as QF_LIA: %.2f s" %
                          ("", n, z3_lia))
                for o, secs in opt_tot.items():
                    print("%-12s %4d   %s: %.2f s" % ("", n, " ".join(option_args(o)), secs))
            totals.append((name, fam, fam_solved))
    # Per family over all its sizes; a timeout counts as the limit.
    print()
    print("%-12s %8s %8s %8s %7s %7s %8s" %
          ("family", "ours_s", "z3_s", "cvc5_s", "/z3", "/cvc5", "solved"))
    for name, fam, sol in totals:
        print("%-12s %8.2f %8.2f %8.2f %7.2f %7.2f %8s" %
              (name, fam["ours"], fam["z3"], fam["cvc5"],
               fam["ours"] / max(fam["z3"], 1e-3), fam["ours"] / max(fam["cvc5"], 1e-3),
               "%d/%d/%d" % (sol["ours"], sol["z3"], sol["cvc5"])))


if __name__ == "__main__":
    main()
