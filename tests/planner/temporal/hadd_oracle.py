#!/usr/bin/env python3
"""Checks the ftp search's default heuristic (temporal h-add) against a
computation of its own.

For a few temporal PDDL instances it runs ftp_walk_states, which prints the
states that the search evaluates along random walks, and recomputes each
value from the PDDL alone: it grounds the durative actions, cuts each one
into its cycle of relaxed steps with their stage fluents, seeds the stage
fluents from the state's open actions and takes the additive cost of the
goal. Only what a PDDL durative action can say is handled: conditions at
start, at end and over all (an open interval), and effects at start and at
end, all boolean.

    hadd_oracle.py WALKER DATA_DIR
"""

import heapq
import itertools
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "bindings", "python"))
from pddl_oracle import parse, typed_list  # noqa: E402

CASES = [  # (domain folder, instance, states, seed)
    ("match-cellar-temporal", 2, 300, 1),
    ("crew-planning-temporal", 2, 300, 2),
    ("floor-tile-temporal", 1, 200, 3),
    ("match-cellar-2014", 1, 200, 4),
]



def parse_sexpr(text):
    return underscored(parse(text))


def underscored(e):
    """Names print with '_' where the PDDL has '-'."""
    if isinstance(e, list):
        return [underscored(x) for x in e]
    return e if e == "-" else e.replace("-", "_")


def conjuncts(e):
    if not e:
        return []
    return e[1:] if e[0] == "and" else [e]


class Task:
    """The ground relaxed task of one PDDL instance."""

    def __init__(self, domain_file, problem_file):
        domain = parse_sexpr(open(domain_file).read())
        problem = parse_sexpr(open(problem_file).read())
        self.parent, schemas = {}, []
        for sec in domain[2:]:
            if sec[0] == ":types":
                self.parent.update(typed_list(sec[1:]))
            elif sec[0] == ":durative_action":
                schema = {"name": sec[1]}
                for k in range(2, len(sec), 2):
                    schema[sec[k]] = sec[k + 1]
                schemas.append(schema)
        objects, self.init, goal = {}, set(), []
        for sec in problem[2:]:
            if sec[0] == ":objects":
                objects.update(typed_list(sec[1:]))
            elif sec[0] == ":init":
                self.init = {tuple(a) for a in sec[1:]}
            elif sec[0] == ":goal":
                goal = conjuncts(sec[1])
        self.goal = [self.literal(g, {}) for g in goal]
        # Predicates that no effect changes: an action whose condition on
        # one of them is false in the initial state never runs, and its
        # cycle stays at rest at no cost.
        self.changed = {e[2][1][0] if e[2][0] == "not" else e[2][0]
                        for schema in schemas
                        for e in conjuncts(schema[":effect"])}
        self.actions = {}  # (schema, values) -> (signature, steps, stages)
        self.steps, self.by_condition = [], {}  # every step; steps by fact
        self.atoms = set(self.init) | {f for f in self.goal}
        for schema in schemas:
            params = typed_list(schema[":parameters"])
            domains = [[o for o, t in objects.items() if self.isa(t, pt)]
                       for _, pt in params]
            for values in itertools.product(*domains):
                self.ground(schema, dict(zip((p for p, _ in params), values)))

    def isa(self, t, wanted):
        while t != wanted:
            if t not in self.parent:
                return wanted == "object"
            t = self.parent[t]
        return True

    @staticmethod
    def literal(e, binding):
        """A fact: an atom, or ('not', atom)."""
        positive = e[0] != "not"
        body = e if positive else e[1]
        atom = (body[0],) + tuple(binding.get(x, x) for x in body[1:])
        return atom if positive else ("not", atom)

    def ground(self, schema, binding):
        name = schema["name"]
        conds, effects = {}, {}
        for c in conjuncts(schema[":condition"]):
            when = c[0] + " " + c[1]
            conds.setdefault(when, []).append(self.literal(c[2], binding))
        for e in conjuncts(schema[":effect"]):
            when = e[0] + " " + e[1]
            effects.setdefault(when, []).append(self.literal(e[2], binding))
        for lits in conds.values():
            for f in lits:
                atom = f[1] if f[0] == "not" else f
                if atom[0] not in self.changed and (atom in self.init) != (
                        f[0] != "not"):
                    return
        # Two effects on one atom at one time: the grounder drops the action.
        for lits in effects.values():
            atoms = [f[1] if f[0] == "not" else f for f in lits]
            if len(set(atoms)) != len(atoms):
                return
        if "at end" in conds and "over all" in conds:
            raise ValueError("two condition groups at the end of " + name)
        # The relaxed steps in time order; at one offset the conditions
        # come first, all of them in one step at the start.
        raw = []
        if "at start" in conds:
            raw.append((conds["at start"], []))
        else:
            raw.append(([], []))
        if "at start" in effects:
            raw.append(([], effects["at start"]))
        if "over all" in conds:
            raw.append((conds["over all"], []))
        if "at end" in conds:
            raw.append((conds["at end"], []))
        if "over all" in conds:
            raw.append((conds["over all"], []))
        if "at end" in effects:
            raw.append(([], effects["at end"]))
        n = len(raw)
        key = (name, tuple(binding.values()))
        stages = [("_stage", key, k) for k in range(1, n + 1)]
        steps = []
        for k, (pre, add) in enumerate(raw, 1):
            advance = [stages[j % n] if j == k else ("not", stages[j % n])
                       for j in range(1, n + 1)]
            steps.append((frozenset([stages[k - 1]] + pre), advance + add))
        signature = set()
        for lits in conds.values():
            signature |= {(f[1] if f[0] == "not" else f, "c") for f in lits}
        for lits in effects.values():
            signature |= {(f[1], "false") if f[0] == "not" else (f, "true")
                          for f in lits}
        for lits in list(conds.values()) + list(effects.values()):
            self.atoms |= {f[1] if f[0] == "not" else f for f in lits}
        self.actions[key] = (frozenset(signature), steps, stages)
        for pre, add in steps:
            for f in pre:
                self.by_condition.setdefault(f, []).append(len(self.steps))
            self.steps.append((pre, add))

    def hadd(self, true_atoms, open_actions):
        """The additive cost of the goal and of every cycle back at rest."""
        cost = {}
        for atom in self.atoms:
            cost[atom if atom in true_atoms else ("not", atom)] = 0
        goal = list(self.goal)
        for key, (_, _, stages) in self.actions.items():
            n = len(stages)
            if key in open_actions:
                cost[stages[n - open_actions[key]]] = 0
                cost[("not", stages[0])] = 0
            for i, s in enumerate(stages, 1):
                if s not in cost and ("not", s) not in cost:
                    cost[s if i == 1 else ("not", s)] = 0
            goal += [stages[0]] + [("not", s) for s in stages[1:]]
        # Facts in order of cost: a step costs 1 more than the sum over its
        # conditions (never empty: its stage is one), so its effects are
        # dearer than each condition.
        waiting = [len(pre) for pre, _ in self.steps]
        total = [0] * len(self.steps)
        order = itertools.count()
        queue = [(c, next(order), f) for f, c in cost.items()]
        heapq.heapify(queue)
        done = set()
        while queue:
            c, _, f = heapq.heappop(queue)
            if f in done or cost[f] < c:
                continue
            done.add(f)
            for i in self.by_condition.get(f, ()):
                waiting[i] -= 1
                total[i] += c
                if waiting[i] != 0:
                    continue
                value = 1 + total[i]
                for g in self.steps[i][1]:
                    if g not in done and cost.get(g, float("inf")) > value:
                        cost[g] = value
                        heapq.heappush(queue, (value, next(order), g))
        if any(f not in cost for f in goal):
            return -1.0
        return float(sum(cost[f] for f in goal))


def parse_atom(text):
    m = re.fullmatch(r"([\w-]+)(?:\((.*)\))?", text.strip())
    args = [a.strip() for a in m.group(2).split(",")] if m.group(2) else []
    return tuple(x.lower() for x in [m.group(1)] + args)


ATOM = r"[A-Za-z_][\w-]*(?:\([^()]*\))?"


def action_signature(expressions):
    signature = set()
    for e in expressions:
        m = re.search(r"\((\S.*) := (true|false)\)", e)
        if m:
            signature.add((parse_atom(m.group(1)), m.group(2)))
        elif not e.startswith("(duration"):
            body = re.sub(r"^(\[[^]]*\]|\([^()]*\))\s*", "", e)
            signature.add((parse_atom(body), "c"))
    return frozenset(signature)


def check(walker, data, domain, instance, states, seed):
    folder = "%s/%s" % (data, domain)
    task = Task(folder + "/domain.pddl",
                "%s/instance-%d.pddl" % (folder, instance))
    by_signature = {}
    for key, (signature, _, _) in task.actions.items():
        by_signature.setdefault(signature, []).append(key)
    out = subprocess.run(
        [walker, folder + "/domain.pddl",
         "%s/instance-%d.pddl" % (folder, instance), str(states), str(seed)],
        check=True, capture_output=True, text=True).stdout
    names, checked, failures = {}, 0, []
    for line in out.splitlines():
        if line.startswith("ACTION "):
            parts = line.split(" ;; ")
            keys = by_signature.get(action_signature(parts[1:]), [])
            if len(keys) != 1:
                failures.append("no single ground action for " + line)
                continue
            names[parts[0].split()[1]] = keys[0]
        elif line.startswith("STATE "):
            head, rest = line.split(" true:")
            facts, opened = rest.split(" | open:")
            g = float(re.search(r"g=(\S+)", head).group(1))
            f = float(re.search(r"f=(\S+)", head).group(1))
            true_atoms = {parse_atom(a) for a in re.findall(ATOM, facts)}
            open_actions = {}
            for item in opened.split():
                name, left = item.split("=")
                open_actions[names[name]] = int(left)
            expected = task.hadd(true_atoms, open_actions)
            got = 2 * f - g  # f = 0.5 g + 0.5 h with the default weight
            checked += 1
            if abs(expected - got) > 1e-9:
                failures.append("%s instance %d, %s: h %g, expected %g"
                                % (domain, instance, line, got, expected))
    if checked < states:
        failures.append("%s instance %d: %d states printed, %d wanted"
                        % (domain, instance, checked, states))
    return checked, failures


def main():
    walker, data = sys.argv[1], sys.argv[2]
    total, failures = 0, []
    for case in CASES:
        checked, failed = check(walker, data, *case)
        total += checked
        failures += failed
    for f in failures[:20]:
        print(f)
    print("%d states checked, %d failures" % (total, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
