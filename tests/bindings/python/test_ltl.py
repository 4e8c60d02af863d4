"""The SMV model of a problem, read back and checked with z3 over bounded
lasso traces (the last state loops on itself, as the model freezes every
variable once time reaches its end).

A plan fixes, for each state of its trace, the time, the running flags and
the starts and durations of the running actions; the fluents are left to
z3, and the frame and effect rules of the model pin them down. So a plan's
trace satisfies the model's LTL property exactly when the model admits
that plan. The validator is the reference: plans it accepts must have a
trace, plans it refuses must not, and a trace z3 finds on its own must be a
plan the validator accepts."""
import re
from fractions import Fraction

import pytest

import pyvesko as v

z3 = pytest.importorskip("z3")

TOKEN = re.compile(r"\s*(f'-?\d+/\d+|-?\d+|->|<=|>=|next\(|[()!&|=<>+*/-]"
                   r"|[A-Za-z_][A-Za-z0-9_$#-]*)")
NARY = {"&": "and", "|": "or", "+": "plus", "*": "times"}
BINARY = {"->": "imply", "=": "eq", "<": "lt", "<=": "le", ">": "gt",
          ">=": "ge", "-": "minus", "/": "div", "U": "until"}


def tokens(text):
    out, pos = [], 0
    text = text.rstrip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        assert m, f"unreadable text at {text[pos:pos + 30]!r}"
        out.append(m.group(1))
        pos = m.end()
    return out


def parse_term(toks, i):
    """A fully parenthesised term; only negation goes without parentheses."""
    t = toks[i]
    if t == "!":
        sub, i = parse_term(toks, i + 1)
        return ("not", sub), i
    if t == "next(":
        sub, i = parse_term(toks, i + 1)
        assert toks[i] == ")"
        return ("next", sub), i + 1
    if t == "(":
        if toks[i + 1] in ("X", "G", "F"):
            sub, j = parse_term(toks, i + 2)
            assert toks[j] == ")"
            return (toks[i + 1], sub), j + 1
        first, j = parse_term(toks, i + 1)
        op, args = toks[j], [first]
        while toks[j] == op:
            arg, j = parse_term(toks, j + 1)
            args.append(arg)
        assert toks[j] == ")", f"unbalanced at token {j}"
        if op in NARY:
            return (NARY[op], *args), j + 1
        assert len(args) == 2, f"{op} with {len(args)} operands"
        return (BINARY[op], *args), j + 1
    if t in ("TRUE", "FALSE"):
        return ("bool", t == "TRUE"), i + 1
    if t.startswith("f'"):
        return ("num", Fraction(t[2:])), i + 1
    if re.fullmatch(r"-?\d+", t):
        return ("num", Fraction(int(t))), i + 1
    return ("var", t), i + 1


def read_model(text):
    """The declared variables with their types and the LTL property."""
    lines = text.split("\n")
    assert lines[:2] == ["MODULE main", "VAR"] and lines[-1] == ""
    at = lines.index("LTLSPEC")
    decls = {}
    for line in lines[2:at]:
        m = re.fullmatch(r"  (\S+) : (real|integer|boolean);", line)
        assert m, line
        decls[m.group(1)] = m.group(2)
    assert at == len(lines) - 3 and lines[-2].endswith(";")
    toks = tokens(lines[-2][:-1])
    prop, end = parse_term(toks, 0)
    assert end == len(toks)
    return decls, prop


class Lasso:
    """The states 0..k-1 of a trace whose last state is its own successor."""
    SORTS = {"real": z3.Real, "integer": z3.Int, "boolean": z3.Bool}

    def __init__(self, decls, k):
        self.k = k
        self.state = [{n: self.SORTS[s](f"{n}@{i}") for n, s in decls.items()}
                      for i in range(k)]
        self.memo = {}

    def succ(self, i):
        return min(i + 1, self.k - 1)

    def at(self, term, i):
        key = (id(term), i)
        if key not in self.memo:
            self.memo[key] = self.encode(term, i)
        return self.memo[key]

    def encode(self, term, i):
        op, *args = term
        sub = [a for a in args if isinstance(a, tuple)]
        later = range(i, self.k)
        if op == "var":
            return self.state[i][args[0]]
        if op == "num":
            return z3.RealVal(args[0])
        if op == "bool":
            return z3.BoolVal(args[0])
        if op in ("next", "X"):
            return self.at(sub[0], self.succ(i))
        if op == "G":
            return z3.And([self.at(sub[0], j) for j in later])
        if op == "F":
            return z3.Or([self.at(sub[0], j) for j in later])
        if op == "until":
            a, b = sub
            return z3.Or([z3.And([self.at(b, j)] +
                                 [self.at(a, m) for m in range(i, j)])
                          for j in later])
        vals = [self.at(a, i) for a in sub]
        if op == "and":
            return z3.And(vals)
        if op == "or":
            return z3.Or(vals)
        if op == "not":
            return z3.Not(vals[0])
        if op == "plus":
            return z3.Sum(vals)
        if op == "times":
            return z3.Product(vals)
        a, b = vals
        return {"imply": lambda: z3.Implies(a, b), "eq": lambda: a == b,
                "lt": lambda: a < b, "le": lambda: a <= b,
                "gt": lambda: a > b, "ge": lambda: a >= b,
                "minus": lambda: a - b, "div": lambda: a / b}[op]()


def formula(model_text):
    decls, prop = read_model(model_text)
    assert prop[0] == "not" and prop[1][0] == "and" and len(prop[1]) == 4
    return decls, prop[1]  # domain ∧ problem ∧ frame


def admits(model_text, plan, til_times):
    """Whether the plan's trace satisfies the formula. `plan` lists
    (start, action, duration); there is one state per instant at which a
    step starts or ends or a timed literal happens, the first at 0, and a
    last one at the end of time, one unit after all of them."""
    decls, phi = formula(model_text)
    times = sorted({Fraction(0)} | set(map(Fraction, til_times)) |
                   {Fraction(s) for s, _, _ in plan} |
                   {Fraction(s) + Fraction(d) for s, _, d in plan})
    times.append(times[-1] + 1)
    actions = [n for n in decls if f"start_{n}__" in decls]
    lasso = Lasso(decls, len(times))
    solver = z3.Solver()
    solver.add(lasso.at(phi, 0))
    for i, t in enumerate(times):
        st = lasso.state[i]
        solver.add(st["t__"] == t, st["end_of_time__"] == times[-1])
        for name in actions:
            running = [(s, d) for s, a, d in plan if a == name and
                       Fraction(s) <= t <= Fraction(s) + Fraction(d)]
            solver.add(st[name] == bool(running))
            if running:
                s, d = running[0]
                solver.add(st[f"start_{name}__"] == Fraction(s),
                           st[f"duration_{name}__"] == Fraction(d))
    return solver.check() == z3.sat


def find_plan(model_text, actions, k):
    """A trace of at most k states, with the plan it carries as
    (start, action, duration), or None. Times are kept integral, so that
    the plan's text is exact."""
    decls, phi = formula(model_text)
    lasso = Lasso(decls, k)
    solver = z3.Solver()
    solver.add(lasso.at(phi, 0))
    for st in lasso.state:
        solver.add(z3.IsInt(st["t__"]))
    if solver.check() != z3.sat:
        return None
    m = solver.model()

    def value(x):
        r = m.eval(x, model_completion=True)
        return Fraction(r.numerator_as_long(), r.denominator_as_long())

    plan = []
    for name in actions:
        for i in range(k - 1):
            now, after = lasso.state[i], lasso.state[i + 1]
            if not z3.is_true(m.eval(now[name], model_completion=True)) and \
                    z3.is_true(m.eval(after[name], model_completion=True)):
                plan.append((value(after[f"start_{name}__"]), name,
                             value(after[f"duration_{name}__"])))
    return sorted(plan)


# Go to the shop, then buy while it is open (from 5 to 10). Every action
# has an end effect, since each step of a trace before the end must change
# something. The shop opens and closes by timed literals; the position is a
# user-typed fluent; buying needs the shop open over the whole action.
SHOP = """type Loc;
instance Loc home, shop;
fluent Loc pos := home;
fluent boolean open := false;
fluent boolean bought := false;
[5] open := true;
[10] open := false;
action go() {{ duration := 2; [start] pos == home; [end] pos := shop; }};
action buy() {{ duration := {buy}; [start] pos == shop; [all] open;
               [end] bought := true; }};
action reset() {{ duration := 1; [end] bought := false; }};
[end] bought;
"""
TILS = [5, 10]


def problem_of(env, tmp_path, text):
    path = tmp_path / "p.anml"
    path.write_text(text)
    return v.vesko_parse_anml(env, str(path))


def validate(env, problem, tmp_path, plan):
    path = tmp_path / "plan.txt"
    path.write_text("".join(f"{s}: {a}() [{d}]\n" for s, a, d in plan))
    return v.vesko_ttplan_validate(problem, v.vesko_parse_ttplan(problem,
                                                                 str(path)))


# go holds pos == home at its start and sets pos := shop at 3; buy starts
# at 6 with pos == shop, the shop open from 5 to 10 covers [6, 9], and
# bought holds from 9 to the end.
VALID = [(1, "go", 2), (6, "buy", 3)]
MUTANTS = {
    "go dropped: buy's start condition fails": [(6, "buy", 3)],
    "buy dropped: the goal fails": [(1, "go", 2)],
    "buy moved before go ends": [(1, "go", 2), (2, "buy", 3)],
    "buy runs past closing time": [(1, "go", 2), (8, "buy", 3)],
    "buy lasts 4 instead of 3": [(1, "go", 2), (6, "buy", 4)],
    "reset and buy set bought at 9": [(1, "go", 2), (6, "buy", 3),
                                      (8, "reset", 1)],
}


def test_valid_plans_have_traces_and_refused_ones_do_not(tmp_path):
    env = v.vesko_env_new()
    problem = problem_of(env, tmp_path, SHOP.format(buy=3))
    text = v.vesko_problem_get_ltl(problem)
    assert validate(env, problem, tmp_path, VALID) == 1
    assert admits(text, VALID, TILS)
    for why, plan in MUTANTS.items():
        assert validate(env, problem, tmp_path, plan) == 0, why
        assert not admits(text, plan, TILS), why


def test_traces_found_by_z3_are_valid_plans(tmp_path):
    env = v.vesko_env_new()
    problem = problem_of(env, tmp_path, SHOP.format(buy=3))
    plan = find_plan(v.vesko_problem_get_ltl(problem),
                     ["buy", "go", "reset"], 9)
    assert plan, "no trace for a solvable problem"
    assert validate(env, problem, tmp_path, plan) == 1, plan

    # Buying now takes 6 units, longer than the shop is open.
    closed = problem_of(env, tmp_path, SHOP.format(buy=6))
    assert find_plan(v.vesko_problem_get_ltl(closed),
                     ["buy", "go", "reset"], 9) is None


def test_conditions_without_a_time_hold_initially(tmp_path):
    # The validator reads an untimed problem condition at time 0, so the
    # model has a trace only when `ready` holds initially.
    env = v.vesko_env_new()
    text = ("fluent boolean ready := {};\nfluent boolean done := false;\n"
            "ready;\naction work() {{ duration := 1; [end] done := true; "
            "[end] ready := true; }};\n[end] done;\n")
    for initially, solvable in (("true", True), ("false", False)):
        problem = problem_of(env, tmp_path, text.format(initially))
        plan = find_plan(v.vesko_problem_get_ltl(problem), ["work"], 4)
        assert (plan is not None) == solvable, initially
        if plan:
            assert validate(env, problem, tmp_path, plan) == 1


def test_models_with_keyword_names_and_no_actions_read_back(tmp_path):
    env = v.vesko_env_new()
    text = v.vesko_problem_get_ltl(problem_of(
        env, tmp_path, "fluent boolean next := true;\n"
                       "fluent integer [0, 3] G := 2;\n[end] next;\n"))
    decls, _ = read_model(text)
    assert decls == {"t__": "real", "end_of_time__": "real",
                     "G_0": "integer", "next_0": "boolean"}
    assert admits(text, [], [])


@pytest.mark.parametrize("text, error", [
    ("fluent boolean a := false;\n"
     "action go() { duration := 2; [all] contains a; [end] a := true; };\n",
     "^LtlEncoderError: 'contains' is not supported.$"),
    ("fluent boolean a := false;\n[all] contains a;\n",
     "^LtlEncoderError: 'contains' is not supported.$"),
    ("fluent boolean a := false;\nprocess tick() { [all] a; };\n",
     "^InternalError: Processes are not supported!$"),
    ("fluent integer x := 0;\n"
     "action up() { duration := 1; [end] x :+= 1; };\n",
     "^InternalError: $"),
])
def test_refused_problems_give_no_text(tmp_path, text, error):
    env = v.vesko_env_new()
    with pytest.raises(v.VeskoError, match=error):
        v.vesko_problem_get_ltl(problem_of(env, tmp_path, text))
