"""A small host program: builds a rover problem through pyvesko, prints it
as ANML, reads the ANML text back and prints the problem it read, then asks
the ftp planner for a plan.

    plan.py [problem.anml]

Given an ANML file, it reads and prints that problem instead.
"""
import os
import sys
import tempfile

import pyvesko as v


def build_rover(env):
    """A rover that drives from a to b in 5 time units, using battery."""
    boolean = v.vesko_boolean_type(env)
    charge = v.vesko_integer_type_lub(env, 0, 100)
    at_a = v.vesko_fluent_new(env, "at_a", boolean, [], [])
    at_b = v.vesko_fluent_new(env, "at_b", boolean, [], [])
    battery = v.vesko_fluent_new(env, "battery", charge, [], [])

    def ref(fluent):
        return v.vesko_expr_make_fluent_reference(env, fluent)

    def at(anchor, expression):
        return v.vesko_expr_make_temporal_expression(
            env, v.vesko_expr_make_point_interval(env, anchor(env)), expression)

    def number(value):
        return v.vesko_expr_make_integer_constant(env, value)

    start, end = v.vesko_expr_make_start_anchor, v.vesko_expr_make_end_anchor
    true, false = v.vesko_expr_make_true(env), v.vesko_expr_make_false(env)
    assign = v.vesko_expr_make_assign

    move = v.vesko_action_new(env, "move", [], [], [
        assign(env, v.vesko_expr_make_duration_anchor(env), number(5)),
        at(start, v.vesko_expr_make_equals(env, ref(at_a), true)),
        at(start, v.vesko_expr_make_ge(env, ref(battery), number(10))),
        at(start, assign(env, ref(at_a), false)),
        at(end, assign(env, ref(at_b), true)),
        at(end, assign(env, ref(battery),
                       v.vesko_expr_make_minus(env, ref(battery), number(10)))),
    ], [])

    return v.vesko_problem_new(env, [move], [at_a, at_b, battery], [], [], [], [
        at(start, assign(env, ref(at_a), true)),
        at(start, assign(env, ref(at_b), false)),
        at(start, assign(env, ref(battery), number(100))),
        at(end, v.vesko_expr_make_equals(env, ref(at_b), true)),
    ])


def main(args):
    env = v.vesko_env_new()
    if args:
        problem = v.vesko_parse_anml(env, args[0])
        print(v.vesko_problem_get_anml(problem), end="")
        return 0

    problem = build_rover(env)
    text = v.vesko_problem_get_anml(problem)
    print("// The problem as built:")
    print(text, end="")

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "rover.anml")
        v.vesko_dump_anml(problem, path)
        read = v.vesko_parse_anml(env, path)
    print("// The problem as read back from ANML:")
    print(v.vesko_problem_get_anml(read), end="")
    names = sorted(v.vesko_fluent_get_name(f)
                   for f in v.vesko_problem_get_fluents(read))
    print("// fluents:", ", ".join(names))

    try:
        plan = v.vesko_do_ftp_planning(read)
    except v.VeskoError as error:
        print("// planning:", error)
        return 0
    if plan is None:
        print("// planning: no plan")
    else:
        print("// planning: a plan of", v.vesko_ttplan_get_size(plan), "steps")
        print(v.vesko_ttplan_get_string(plan), end="")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except v.VeskoError as error:
        print("vesko:", error, file=sys.stderr)
        sys.exit(1)
