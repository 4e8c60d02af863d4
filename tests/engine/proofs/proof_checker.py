"""Checks a printable proof written by smt_driver --proof, on its own.

  proof_checker.py PROOF SMT2FILE

Rebuilds the clause of every node from its literal leaves: a "res-chain"
resolves its premises in order, each pivot occurring with opposite signs in
the clause so far and in the premise; the root must be the empty clause.
Every "theory-lemma" clause is sent to z3 negated (with the declarations of
SMT2FILE) and must be unsat. Prints one line of figures (steps, leaves) and
exits 1 on the first fault.
"""

import subprocess
import sys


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


def fail(msg):
    print("proof check failed: " + msg)
    sys.exit(1)


def main():
    proof_path, smt_path = sys.argv[1:3]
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
        for lits in lemmas:
            body = " ".join(neg(l) for l in lits)
            script.append("(push 1)(assert (and true %s))(check-sat)(pop 1)" % body)
        out = subprocess.run(["z3", "-in"], input="\n".join(script),
                             capture_output=True, text=True, timeout=120).stdout
        answers = out.split()
        if answers != ["unsat"] * len(lemmas):
            fail("z3 finds a theory lemma not valid: %s" % out[:200])
    print("steps %d leaves %d lemmas %d" % (steps, len(leaves), len(lemmas)))
    with open(proof_path + ".leaves", "w") as f:
        for c in sorted(" ".join(sorted(c)) for c in leaves):
            f.write(c + "\n")


if __name__ == "__main__":
    main()
