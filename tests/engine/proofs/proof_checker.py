"""Checks a printable proof written by smt_driver --proof, on its own.

  proof_checker.py PROOF SMT2FILE

Rebuilds the clause of every node from its literal leaves: a "res-chain"
resolves its premises in order, each pivot occurring with opposite signs in
the clause so far and in the premise; the root must be the empty clause.
Every "theory-lemma" clause is sent to z3 negated (with the declarations of
SMT2FILE) and must be unsat. The linear-arithmetic justification under a
lemma is replayed exactly: each "la-hyp" / "la-hyp-eq" literal is the
negation of a literal of the lemma, each "la-comb" adds its two premises
with positive rational factors, and every chain ends (directly or on both
branches of an "la-neq") in a sum without variables that is negative, or
zero with a strict part. Prints one line of figures (steps, leaves) and
exits 1 on the first fault.
"""

import re
import subprocess
import sys
from fractions import Fraction


def neg(lit):
    if lit.startswith("(not ") and lit.endswith(")"):
        return lit[5:-1]
    return "(not " + lit + ")"


def declarations(path):
    """The declare-/define- commands of a script, as text."""
    text = open(path).read()
    out, depth, start, i = [], 0, 0, 0
    while i < len(text):
        c = text[i]
        if c == ";":
            while i < len(text) and text[i] != "\n":
                i += 1
        elif c == "|":
            i += 1
            while i < len(text) and text[i] != "|":
                i += 1
        elif c == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 1
        elif c == "(":
            if depth == 0:
                start = i
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                cmd = text[start:i + 1]
                head = cmd[1:].lstrip().split(None, 1)[0] if len(cmd) > 2 else ""
                # No set-logic: the lemmas' numerals may not fit its sorts.
                if head.startswith("declare-") or head.startswith("define-"):
                    out.append(cmd)
        i += 1
    return "\n".join(out)


def sexp(text):
    """The s-expression of a term text: nested lists of atoms."""
    toks, i = [], 0
    while i < len(text):
        c = text[i]
        if c in "()":
            toks.append(c)
            i += 1
        elif c.isspace():
            i += 1
        elif c == "|":
            j = text.index("|", i + 1)
            toks.append(text[i:j + 1])
            i = j + 1
        else:
            j = i
            while j < len(text) and not text[j].isspace() and text[j] not in "()":
                j += 1
            toks.append(text[i:j])
            i = j
    stack = [[]]
    for t in toks:
        if t == "(":
            stack.append([])
        elif t == ")":
            e = stack.pop()
            stack[-1].append(e)
        else:
            stack[-1].append(t)
    return unlet(stack[0][0], {})


def unlet(e, env):
    """The expression with every let binding put in place."""
    if isinstance(e, str):
        return env.get(e, e)
    if len(e) == 3 and e[0] == "let":
        inner = dict(env)
        for name, value in e[1]:
            inner[name] = unlet(value, env)
        return unlet(e[2], inner)
    return [unlet(x, env) for x in e]


def text_of(e):
    return e if isinstance(e, str) else "(" + " ".join(text_of(x) for x in e) + ")"


def number(e):
    """The rational of a numeral term, or None."""
    if isinstance(e, str):
        try:
            return Fraction(e)
        except ValueError:
            return None
    if len(e) == 2 and e[0] in ("-", "to_real"):
        v = number(e[1])
        return None if v is None else (-v if e[0] == "-" else v)
    if len(e) == 3 and e[0] == "/":
        a, b = number(e[1]), number(e[2])
        return None if a is None or b is None else a / b
    return None


def linear(e):
    """({term text: coefficient}, constant) of an arithmetic term; terms
    outside linear arithmetic are opaque variables."""
    v = number(e)
    if v is not None:
        return {}, v
    if isinstance(e, list) and e[0] in ("+", "-") and len(e) >= 2:
        acc, c = {}, Fraction(0)
        for k, arg in enumerate(e[1:]):
            m, d = linear(arg)
            sign = -1 if e[0] == "-" and (k > 0 or len(e) == 2) else 1
            for x, a in m.items():
                acc[x] = acc.get(x, 0) + sign * a
            c += sign * d
        return {x: a for x, a in acc.items() if a}, c
    if isinstance(e, list) and e[0] == "*" and len(e) == 3:
        for i in (1, 2):
            k = number(e[i])
            if k is not None:
                m, d = linear(e[3 - i])
                return {x: k * a for x, a in m.items() if k * a}, k * d
    if isinstance(e, list) and e[0] == "to_real":
        return linear(e[1])
    return {text_of(e): Fraction(1)}, Fraction(0)


INT_NAMES = set()


def int_names(path):
    """The constants and functions of Int sort declared by a script."""
    text = open(path).read()
    out = set(re.findall(r"\(declare-const (\S+) Int\)", text))
    out |= set(re.findall(r"\(declare-fun (\S+) \([^()]*\) Int\)", text))
    return out


def is_int(e):
    """Whether the term is of sort Int: a numeral without a point, an Int
    constant or function of the script, to_int, div, mod and abs, and ite,
    +, - and * over such terms."""
    if isinstance(e, str):
        return e in INT_NAMES or re.fullmatch(r"[0-9]+", e) is not None
    head = e[0]
    if head in INT_NAMES or head in ("to_int", "div", "mod", "abs"):
        return True
    if head == "ite":
        return is_int(e[2]) and is_int(e[3])
    if head in ("+", "-", "*"):
        return all(is_int(x) for x in e[1:])
    return False


def is_int_term(key):
    return is_int(sexp(key))


def summary(lit, k):
    """The literal as (form, constant, strict): form + constant >= 0 (> 0
    when strict); k picks the reading of an equality or disequality: -1
    a <= b, 1 a >= b. Over integers, as the solver reads them, a relation
    with integral coefficients is non-strict with an integral bound."""
    form, const, strict = raw_summary(lit, k)
    if form and all(v.denominator == 1 for v in form.values()) and \
            all(is_int_term(x) for x in form):
        # form >= -const, form integral
        bound = -const
        ceil = -((-bound.numerator) // bound.denominator)
        floor = bound.numerator // bound.denominator
        const = -Fraction(floor + 1 if strict else ceil)
        strict = False
    return form, const, strict


def raw_summary(lit, k):
    e, negated = sexp(lit), False
    if isinstance(e, list) and e[0] == "not":
        e, negated = e[1], True
    op, a, b = e[0], e[1], e[2]
    (ma, ca), (mb, cb) = linear(a), linear(b)
    diff = dict(ma)
    for x, v in mb.items():
        diff[x] = diff.get(x, 0) - v
    diff = {x: v for x, v in diff.items() if v}
    const = ca - cb  # a - b = diff + const
    flip = {"<=": ">", "<": ">=", ">=": "<", ">": "<="}
    if op == "=":
        if (k == 0) or (negated and k == 0):
            return None
        rel = ("<" if k == -1 else ">") if negated else ("<=" if k == -1 else ">=")
    else:
        rel = flip[op] if negated else op
    if rel in ("<=", "<"):  # b - a >= 0
        return ({x: -v for x, v in diff.items()}, -const, rel == "<")
    return (diff, const, rel == ">")


INTEGER_RULES = ("la-tight", "la-dioph", "la-branch-and-bound",
                 "la-branch-and-bound-lemma")


def uses_integer_rules(nid, nodes):
    todo, seen = [nid], set()
    while todo:
        n = todo.pop()
        if n in seen or n not in nodes:
            continue
        seen.add(n)
        if nodes[n][0] in INTEGER_RULES:
            return True
        todo.extend(nodes[n][1])
    return False


def check_la(nid, nodes, terms, lemma):
    """Replays the arithmetic node nid under a theory lemma. Integer steps
    (tightening, Diophantine conflicts, branch and bound) are not replayed:
    z3 judges those lemmas alone."""
    if uses_integer_rules(nid, nodes):
        return False
    memo = {}

    def derive(n):
        if n in memo:
            return memo[n]
        rule, kids = nodes[n]
        if rule in ("la-hyp", "la-hyp-eq"):
            k = 0 if rule == "la-hyp" else int(number(sexp(terms[kids[0]])))
            lit = terms[kids[-1]]
            if neg(lit) not in lemma:
                fail("%s %d: %s is no negated literal of its lemma" % (rule, n, lit))
            r = summary(lit, k)
            if r is None:
                fail("%s %d: no reading of %s" % (rule, n, lit))
        elif rule == "la-comb":
            c1, c2 = number(sexp(terms[kids[0]])), number(sexp(terms[kids[2]]))
            if c1 is None or c2 is None or c1 <= 0 or c2 <= 0:
                fail("la-comb %d: factors must be positive numerals" % n)
            (m1, d1, s1), (m2, d2, s2) = derive(kids[1]), derive(kids[3])
            m = {x: c1 * m1.get(x, 0) + c2 * m2.get(x, 0) for x in set(m1) | set(m2)}
            r = ({x: v for x, v in m.items() if v}, c1 * d1 + c2 * d2, s1 or s2)
        else:
            fail("node %d: %s is no step of a Farkas chain" % (n, rule))
        memo[n] = r
        return r

    def refuted(n):
        rule, kids = nodes[n]
        if rule == "la-neq":
            return refuted(kids[1]) and refuted(kids[2])
        if rule in ("la-spliteq", "la-unit"):
            return True  # the lemma itself is checked by z3
        m, d, strict = derive(n)
        if m or not (d < 0 or (d == 0 and strict)):
            fail("la node %d sums to %s + %s, not a contradiction" % (n, m, d))
        return True

    return refuted(nid)


def fail(msg):
    print("proof check failed: " + msg)
    sys.exit(1)


def main():
    proof_path, smt_path = sys.argv[1:3]
    INT_NAMES.update(int_names(smt_path))
    lines = open(proof_path).read().splitlines()
    if lines == ["trivial"]:
        print("trivial")
        return
    terms, nodes, order = {}, {}, []
    for line in lines:
        kind, rest = line.split(" ", 1)
        if kind == "T":
            nid, text = rest.split(" ", 1)
            terms[int(nid)] = text
        else:
            parts = rest.split()
            nodes[int(parts[0])] = (parts[1], [int(c) for c in parts[2:]])
        order.append(int(rest.split(" ", 1)[0]))
    if order != list(range(1, len(order) + 1)):
        fail("ids do not run from 1 without gaps")
    clause, lemmas, steps, leaves, theory = {}, [], 0, set(), set()
    la_checked = 0
    for nid in sorted(nodes):
        rule, kids = nodes[nid]
        for k in kids:
            if k not in terms and k not in clause and k not in theory:
                fail("node %d uses node %d before it exists" % (nid, k))
        if rule == "clause-hyp":
            if any(k not in terms for k in kids):
                fail("clause-hyp %d has a non-leaf child" % nid)
            clause[nid] = frozenset(terms[k] for k in kids)
            leaves.add(clause[nid])
        elif rule == "theory-lemma":
            lits = [terms[k] for k in kids if k in terms]
            if any(k not in terms for k in kids[:-1]):
                fail("theory-lemma %d: a theory node before the leaves" % nid)
            clause[nid] = frozenset(lits)
            lemmas.append(lits)
            if kids and kids[-1] in nodes and nodes[kids[-1]][0].startswith("la-"):
                if check_la(kids[-1], nodes, terms, set(lits)):
                    la_checked += 1
            leaves.add(clause[nid])
        elif rule == "res-chain":
            if len(kids) % 2 != 1 or kids[0] not in clause:
                fail("res-chain %d has a bad layout" % nid)
            cur = set(clause[kids[0]])
            for i in range(1, len(kids), 2):
                if kids[i] not in terms or kids[i + 1] not in clause:
                    fail("res-chain %d: step %d has a bad layout" % (nid, i))
                atom, prem = terms[kids[i]], set(clause[kids[i + 1]])
                if atom in prem and neg(atom) in cur:
                    prem.discard(atom)
                    cur.discard(neg(atom))
                elif neg(atom) in prem and atom in cur:
                    prem.discard(neg(atom))
                    cur.discard(atom)
                else:
                    fail("res-chain %d: pivot %s not opposite" % (nid, atom))
                cur |= prem
                steps += 1
            clause[nid] = frozenset(cur)
        else:
            # A theory's own step: its rules belong to the theory.
            theory.add(nid)
    root = max(n for n in nodes if n not in theory)
    if clause[root]:
        fail("the root proves %s, not the empty clause" % sorted(clause[root]))
    if lemmas:
        script = [declarations(smt_path)]
        # The engine's own functions: a division or remainder by zero is a
        # function of the dividend.
        used = " ".join(" ".join(lits) for lits in lemmas)
        for name, sort in ((".int_div0", "Int"), (".int_mod0", "Int"),
                           ("|.uf.SymbolTag::DIVIDE|", "Real")):
            if "(" + name + " " in used:
                script.append("(declare-fun %s (%s) %s)" % (name, sort, sort))
        for lits in lemmas:
            body = " ".join(neg(l) for l in lits)
            script.append("(push 1)(assert (and true %s))(check-sat)(pop 1)" % body)
        out = subprocess.run(["z3", "-in"], input="\n".join(script),
                             capture_output=True, text=True, timeout=120).stdout
        answers = out.split()
        if answers != ["unsat"] * len(lemmas):
            fail("z3 finds a theory lemma not valid: %s" % out[:200])
    print("steps %d leaves %d lemmas %d la %d"
          % (steps, len(leaves), len(lemmas), la_checked))
    with open(proof_path + ".leaves", "w") as f:
        for c in sorted(" ".join(sorted(c)) for c in leaves):
            f.write(c + "\n")


if __name__ == "__main__":
    main()
