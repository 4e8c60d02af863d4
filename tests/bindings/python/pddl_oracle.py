"""A reader of the PDDL subset of the shared temporal domains, its own
grounding, a breadth-first search over the instantaneous view of durative
actions (every condition before the step, start then end effects, so that
the end effect wins on one fact) and a checker of partial-order plans."""
import collections
import itertools
import re


def parse(text):
    text = re.sub(r";[^\n]*", "", text).lower()
    tokens = re.findall(r"[()]|[^\s()]+", text)
    stack = [[]]
    for t in tokens:
        if t == "(":
            stack.append([])
        elif t == ")":
            done = stack.pop()
            stack[-1].append(done)
        else:
            stack[-1].append(t)
    return stack[0][0]


def typed_list(items):
    """[a b - t c] -> [(a, t), (b, t), (c, 'object')]"""
    out, pending, i = [], [], 0
    while i < len(items):
        if items[i] == "-":
            out += [(n, items[i + 1]) for n in pending]
            pending, i = [], i + 2
        else:
            pending.append(items[i])
            i += 1
    return out + [(n, "object") for n in pending]


def section(expr, key):
    for part in expr:
        if isinstance(part, list) and part and part[0] == key:
            return part
    return None


class Task:
    def __init__(self, domain_text, problem_text):
        domain, problem = parse(domain_text), parse(problem_text)
        parents = dict(typed_list(section(domain, ":types")[1:]))
        objects = typed_list((section(domain, ":constants") or [None])[1:])
        objects += typed_list(section(problem, ":objects")[1:])
        self.by_type = collections.defaultdict(list)
        for name, t in objects:
            while t is not None:
                self.by_type[t].append(name)
                t = parents.get(t) if t != "object" else None
            self.by_type["object"].append(name)
        self.init = frozenset(tuple(a) for a in section(problem, ":init")[1:]
                              if a[0] != "=")
        self.goal = self.literals(section(problem, ":goal")[1], {})
        self.actions = []
        for part in domain:
            if isinstance(part, list) and part and part[0] == ":durative-action":
                self.ground(part)

    def literals(self, e, binding):
        """(positive, negative, equalities) of a conjunction, timing dropped."""
        pos, neg, eqs = set(), set(), []
        def walk(x, sign):
            head = x[0]
            if head == "and":
                for y in x[1:]:
                    walk(y, sign)
            elif head in ("at", "over"):
                walk(x[2], sign)
            elif head == "not":
                walk(x[1], not sign)
            elif head == "=":
                eqs.append((binding.get(x[1], x[1]), binding.get(x[2], x[2]), sign))
            else:
                atom = tuple([head] + [binding.get(a, a) for a in x[1:]])
                (pos if sign else neg).add(atom)
        if e:
            walk(e, True)
        return pos, neg, eqs

    def effects(self, e, binding):
        """Start and end effects as (adds, deletes) pairs."""
        timed = {"start": (set(), set()), "end": (set(), set())}
        def walk(x, when):
            if x[0] == "and":
                for y in x[1:]:
                    walk(y, when)
            elif x[0] == "at":
                walk(x[2], x[1])
            elif x[0] == "not":
                timed[when][1].add(tuple([x[1][0]] + [binding.get(a, a) for a in x[1][1:]]))
            else:
                timed[when][0].add(tuple([x[0]] + [binding.get(a, a) for a in x[1:]]))
        walk(e, "start")
        return timed["start"], timed["end"]

    def ground(self, action):
        name = action[1]
        keys = {action[i]: action[i + 1] for i in range(2, len(action) - 1, 2)}
        params = typed_list(keys[":parameters"])
        for values in itertools.product(*[self.by_type[t] for _, t in params]):
            binding = {p: v for (p, _), v in zip(params, values)}
            pos, neg, eqs = self.literals(keys[":condition"], binding)
            if any((a == b) != sign for a, b, sign in eqs):
                continue
            start, end = self.effects(keys[":effect"], binding)
            self.actions.append(((name,) + tuple(values), frozenset(pos),
                                 frozenset(neg), start, end))

    @staticmethod
    def apply(action, state):
        _, pos, neg, (sa, sd), (ea, ed) = action
        if not pos <= state or neg & state:
            return None
        return frozenset(((state - sd) | sa) - ed | ea)

    def is_goal(self, state):
        pos, neg, _ = self.goal
        return pos <= state and not (neg & state)

    def shortest(self, limit=2_000_000):
        """The number of steps of a shortest plan, or None when there is none."""
        static = self.static_filter()
        seen = {self.init: 0}
        queue = collections.deque([self.init])
        while queue:
            s = queue.popleft()
            if self.is_goal(s):
                return seen[s]
            for a in static:
                n = self.apply(a, s)
                if n is not None and n not in seen:
                    seen[n] = seen[s] + 1
                    queue.append(n)
            assert len(seen) < limit, "state space too large"
        return None

    def static_filter(self):
        changed = set()
        for _, _, _, (sa, sd), (ea, ed) in self.actions:
            changed |= {a[0] for a in sa | sd | ea | ed}
        keep = []
        for a in self.actions:
            pos, neg = a[1], a[2]
            if all(p[0] in changed or p in self.init for p in pos) and \
               all(p[0] in changed or p not in self.init for p in neg):
                keep.append(a)
        return keep

    def replay(self, steps):
        """Whether the ground steps (name, args...) lead to the goal."""
        table = {a[0]: a for a in self.actions}
        state = self.init
        for step in steps:
            if step not in table:
                return False
            state = self.apply(table[step], state)
            if state is None:
                return False
        return self.is_goal(state)


def relaxed_costs(task, combine):
    """The cost of the goal in the relaxation of the additive (combine=sum)
    or max (combine=max) heuristic: facts are atoms and negated atoms, an
    action's start and end effects add their literals (of one atom the end
    one), and the cost of an action is one plus its preconditions' cost."""
    cost = {}
    atoms = set(task.init)
    for a in task.actions:
        for part in (a[1], a[2], a[3][0], a[3][1], a[4][0], a[4][1]):
            atoms |= set(part)
    for atom in atoms:
        cost[(atom, atom in task.init)] = 0
    actions = []
    for _, pos, neg, (sa, sd), (ea, ed) in task.actions:
        pre = [(p, True) for p in pos] + [(p, False) for p in neg]
        start = {p: True for p in sa} | {p: False for p in sd}
        end = {p: True for p in ea} | {p: False for p in ed}
        adds = [(p, v) for p, v in (start | end).items()]
        actions.append((pre, adds))
    changed = True
    while changed:
        changed = False
        for pre, adds in actions:
            if any(f not in cost for f in pre):
                continue
            c = 1 + combine([cost[f] for f in pre] or [0])
            for f in adds:
                if f not in cost or cost[f] > c:
                    cost[f] = c
                    changed = True
    pos, neg, _ = task.goal
    goal = [(p, True) for p in pos] + [(p, False) for p in neg]
    if any(f not in cost for f in goal):
        return -1
    return combine([cost[f] for f in goal] or [0])
