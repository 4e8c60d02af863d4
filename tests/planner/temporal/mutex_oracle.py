#!/usr/bin/env python3
"""Checks time-triggered plans of temporal PDDL problems for mutex
happenings, from the PDDL alone.

A durative action happens twice: at its start (its at-start conditions and
the fluents its duration reads, its at-start effects) and at its end (its
at-end conditions and effects). Two happenings of different steps at one
instant (times closer than the separation) are mutex when the fluents one
writes meet the fluents the other reads or writes; a valid plan has none.
Over-all conditions hold on the open interval and take no part.

    mutex_oracle.py check DOMAIN PROBLEM PLAN
        prints each mutex pair of the plan (the planner's plan text) and
        exits 1 when there is one.
    mutex_oracle.py sweep FTP_PLAN DATA_DIR [--all | --instance DOMAIN/N]...
                          [--limit S] [--option-limit S] [--jobs N]
        plans instances of the shared domains with the planner tool under
        each option set, and checks every plan with the planner's validator
        and with this checker; fails when the two disagree or a plan has a
        mutex pair. Without --all a fast subset runs, or with --instance
        the instances named.
"""

import argparse
import concurrent.futures
import os
import re
import resource
import subprocess
import sys
import threading
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "bindings", "python"))
from pddl_oracle import parse, typed_list  # noqa: E402

SEPARATION = Fraction(1, 100)  # the planner's default "plan-epsilon"


def underscored(e):
    """Names print with '_' where the PDDL has '-'."""
    if isinstance(e, list):
        return [underscored(x) for x in e]
    return e if e == "-" else e.replace("-", "_")


ARITHMETIC = {"+", "-", "*", "/"}
COMPARISONS = {"=", "<", "<=", ">", ">="}
# "=" in an effect assigns, as "assign" does.
ASSIGNMENTS = {"=", "assign", "increase", "decrease", "scale_up", "scale_down"}


class Domain:
    """Per action schema, the fluents each happening reads and writes."""

    def __init__(self, text):
        domain = underscored(parse(text))
        self.functions, self.schemas = set(), {}
        for sec in domain[2:]:
            if sec[0] == ":functions":
                self.functions |= {f[0] for f in sec[1:] if isinstance(f, list)}
            elif sec[0] == ":durative_action":
                keys = {sec[k]: sec[k + 1] for k in range(2, len(sec) - 1, 2)}
                params = [p for p, _ in typed_list(keys[":parameters"])]
                self.schemas["action_" + sec[1]] = (params, keys)

    def terms(self, e, bind, out):
        """Adds the fluent terms that numeric expression `e` reads."""
        if not isinstance(e, list):
            return
        if e[0] in ARITHMETIC:
            for x in e[1:]:
                self.terms(x, bind, out)
        elif e[0] in self.functions:
            out.add(tuple([e[0]] + [bind.get(a, a) for a in e[1:]]))

    def reads(self, e, bind, out):
        """Adds the fluents that condition `e` reads."""
        head = e[0]
        if head in ("and", "or", "not", "imply"):
            for x in e[1:]:
                self.reads(x, bind, out)
        elif head in COMPARISONS:
            for x in e[1:]:
                self.terms(x, bind, out)
        else:
            out.add(tuple([head] + [bind.get(a, a) for a in e[1:]]))

    def happenings(self, name, args):
        """{"start": (reads, writes), "end": (reads, writes)} of a step."""
        params, keys = self.schemas[name]
        bind = dict(zip(params, args))
        out = {w: (set(), set()) for w in ("start", "end")}
        dur = keys.get(":duration")
        if dur:
            for c in (dur[1:] if dur[0] == "and" else [dur]):
                for x in c[1:]:
                    self.terms(x, bind, out["start"][0])

        def timed(e, visit):
            if not e:
                return
            if e[0] == "and":
                for x in e[1:]:
                    timed(x, visit)
            elif e[0] == "at" and e[1] in ("start", "end"):
                visit(e[2], out[e[1]])
            # over all: no part in a happening

        def condition(e, sets):
            self.reads(e, bind, sets[0])

        def effect(e, sets):
            reads, writes = sets
            if e[0] == "not":
                e = e[1]
            if e[0] in ASSIGNMENTS:
                target = tuple([e[1][0]] + [bind.get(a, a) for a in e[1][1:]])
                writes.add(target)
                if e[0] not in ("=", "assign"):
                    reads.add(target)
                self.terms(e[2], bind, reads)
            else:
                writes.add(tuple([e[0]] + [bind.get(a, a) for a in e[1:]]))

        timed(keys.get(":condition"), condition)
        timed(keys.get(":effect"), effect)
        return out


STEP = re.compile(r"^\s*([0-9./]+):\s*([A-Za-z0-9_]+)\(([^)]*)\)\s*\[([0-9./]+)\]")


def read_plan(text):
    """The steps (start, duration, name, args) of a printed plan, names in
    lower case as the PDDL reader above reads them."""
    steps = []
    for line in text.splitlines():
        m = STEP.match(line)
        if m:
            args = [a.strip().lower() for a in m.group(3).split(",")
                    if a.strip()]
            steps.append((Fraction(m.group(1)), Fraction(m.group(4)),
                          m.group(2).lower(), args))
    return steps


def mutex_pairs(domain, steps, separation=SEPARATION):
    """Every pair of mutex happenings of different steps, as text."""
    points = []
    for k, (start, duration, name, args) in enumerate(steps):
        h = domain.happenings(name, args)
        label = "%s(%s)" % (name, ", ".join(args))
        points.append((start, k, label, "start", h["start"]))
        points.append((start + duration, k, label, "end", h["end"]))
    points.sort(key=lambda p: p[0])
    found = []
    for i, (ta, ka, la, wa, (ra, xa)) in enumerate(points):
        for tb, kb, lb, wb, (rb, xb) in points[i + 1:]:
            if tb - ta >= separation:
                break
            if ka == kb:
                continue
            shared = (xa & (rb | xb)) | (xb & (ra | xa))
            if shared:
                found.append("%s at %s of %s and at %s of %s on %s" % (
                    float(ta), wa, la, wb, lb, sorted(shared)[0]))
    return found


# The fast subset, (domain, instance, options): runs of a second or a few,
# most of whose plans had mutex pairs before the planner kept them apart.
FAST = [
    ("parking-temporal", 1, []),
    ("satellite-time", 1, []),
    ("crew-planning-temporal", 1, []),
    ("match-cellar-temporal", 1, []),
    ("parking-temporal", 1, ["ftp-heuristic=hff"]),
    ("satellite-time", 1, ["ftp-deordering=true"]),
    ("satellite-time-simple", 1, ["ftp-deordering=true"]),
    ("satellite-time-simple", 2, ["ftp-deordering=true"]),
]
OPTION_SETS = [
    [],
    ["ftp-heuristic=hff"],
    ["ftp-heuristic=hadd+hff"],
    ["weak-equality=true"],
    ["ftp-deordering=true"],
    ["ftp-deordering-plan=true"],
]


def instances(data, names):
    out = []
    for d in sorted(os.listdir(data)):
        folder = os.path.join(data, d)
        if not os.path.isdir(folder):
            continue
        for f in os.listdir(folder):
            m = re.match(r"instance-([0-9]+)\.pddl$", f)
            if m and (names is None or (d, int(m.group(1))) in names):
                out.append((d, int(m.group(1)), os.path.join(folder, f)))
    return sorted(out)


def run_one(tool, data, inst, options, limit):
    d, n, problem = inst
    domain_file = os.path.join(data, d, "domain.pddl")
    cmd = [tool, domain_file, problem, "-o", "rational-precision=true"]
    for o in options:
        cmd += ["-o", o]
    # The limit is on processor time, fair on a shared machine; a run that
    # also takes four times as long on the clock is stopped.
    def cap():
        resource.setrlimit(resource.RLIMIT_CPU, (limit, limit + 1))

    child = subprocess.Popen(cmd, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True,
                             preexec_fn=cap)
    timer = threading.Timer(4 * limit, child.kill)
    timer.start()
    out = child.stdout.read()
    child.stdout.close()
    _, status, usage = os.wait4(child.pid, 0)
    timer.cancel()
    child.returncode = status
    seconds = usage.ru_utime + usage.ru_stime
    if status != 0:
        out = ""
    result = {"instance": "%s/%d" % (d, n), "options": " ".join(options),
              "seconds": seconds, "solved": "plan:" in out}
    if result["solved"]:
        domain = Domain(open(domain_file).read())
        result["valid"] = "valid: yes" in out
        result["mutex"] = mutex_pairs(domain, read_plan(out))
    print("%s [%s]: %s" % (result["instance"], result["options"],
                           "no plan" if not result["solved"] else
                           "%.2f s, validator %s, %d mutex pairs" % (
                               seconds, "accepts" if result["valid"]
                               else "refuses", len(result["mutex"]))),
          file=sys.stderr, flush=True)
    return result


def sweep(args):
    if args.all:
        sets = OPTION_SETS
        jobs = [(inst, o) for o in sets for inst in instances(args.data, None)]
    elif args.instance:
        named = {(n.split("/")[0], int(n.split("/")[1])) for n in args.instance}
        sets = [[]]
        jobs = [(inst, []) for inst in instances(args.data, named)]
    else:
        sets = [o for o in OPTION_SETS if any(o == f[2] for f in FAST)]
        jobs = [(inst, o) for d, n, o in FAST
                for inst in instances(args.data, {(d, n)})]
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(run_one, args.tool, args.data, inst, o,
                               args.limit if not o else args.option_limit)
                   for inst, o in jobs]
        results = [f.result() for f in futures]
    for o in sets:
        mine = [r for r in results if r["options"] == " ".join(o)]
        solved = [r for r in mine if r["solved"]]
        clean = [r for r in solved if not r["mutex"]]
        valid = [r for r in solved if r["valid"]]
        print("%-24s solved %d/%d in %.1f processor s; validator accepts %d, "
              "mutex-free %d" % (" ".join(o) or "defaults", len(solved),
                                 len(mine), sum(r["seconds"] for r in solved),
                                 len(valid), len(clean)))
        for r in solved:
            if r["mutex"] or not r["valid"]:
                failures += 1
                print("  %s: validator %s; %s" % (
                    r["instance"], "accepts" if r["valid"] else "refuses",
                    r["mutex"][0] if r["mutex"] else "no mutex pair"))
        if not args.all:
            for r in mine:
                if not r["solved"]:
                    failures += 1
                    print("  %s: no plan in time" % r["instance"])
    print("%d passed, %d failed" % (len(results) - failures, failures))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    c = sub.add_parser("check")
    c.add_argument("domain")
    c.add_argument("problem")
    c.add_argument("plan")
    s = sub.add_parser("sweep")
    s.add_argument("tool")
    s.add_argument("data")
    s.add_argument("--all", action="store_true")
    s.add_argument("--instance", action="append",
                   help="DOMAIN/N with the default options instead")
    s.add_argument("--limit", type=int, default=60,
                   help="seconds per run with the default options")
    s.add_argument("--option-limit", type=int,
                   help="seconds per run with other options (--limit)")
    s.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    if args.command == "sweep" and args.option_limit is None:
        args.option_limit = args.limit
    if args.command == "check":
        domain = Domain(open(args.domain).read())
        pairs = mutex_pairs(domain, read_plan(open(args.plan).read()))
        for p in pairs:
            print(p)
        return 1 if pairs else 0
    return sweep(args)


if __name__ == "__main__":
    sys.exit(main())
