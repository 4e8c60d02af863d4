"""Reading the output of smt_driver --interpolant: the verdict line, then
sections each headed by "; NAME" (A, B, interpolant, A-not-I, I-B)."""

import re

DECL = re.compile(r"^\(declare-(?:fun|const|sort) (\|[^|]*\||\S+)", re.M)


def sections(text):
    """The sections after the verdict line, by name."""
    out, name, buf = {}, None, []
    for line in text.splitlines()[1:]:
        if line.startswith("; "):
            if name:
                out[name] = "\n".join(buf)
            name, buf = line[2:], []
        else:
            buf.append(line)
    if name:
        out[name] = "\n".join(buf)
    return out


def foreign_symbols(s):
    """Symbols the interpolant declares that A and B do not both declare."""
    shared = set(DECL.findall(s["A"])) & set(DECL.findall(s["B"]))
    return sorted(set(DECL.findall(s["interpolant"])) - shared)
