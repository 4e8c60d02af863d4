"""Turns the table of one-line C functions (calls.py) into C++ fragments.

    gencalls.py TABLE HEADER DIR [FRAGMENT...]

writes DIR/makecalls.inc (term construction), DIR/recognisecalls.inc (term
recognisers) and DIR/tracecalls.inc (the C call tracer's call texts), or
only the fragments named, after checking that HEADER declares every
function of the table with the table's parameters.
"""

import os
import re
import sys

CONVERT = {"drvk_term": "term(%s)", "drvk_type": "type(%s)",
           "drvk_decl": "symbol(%s)", "size_t": "%s"}


class Call:
    def __init__(self, kind, name, params="", target=None, outputs=(),
                 symbols=(), tag=None, match=None, indices=None):
        self.kind = kind
        self.name = name
        self.params = [p.strip().rsplit(" ", 1) for p in params.split(",")
                       if p.strip()]
        self.target = target
        self.outputs = list(outputs)
        self.symbols = list(symbols)
        self.tag = tag
        self.match = match
        self.indices = indices

    def c_name(self):
        prefix = "drvk_make_" if self.kind == "make" else "drvk_term_is_"
        return prefix + self.name

    def declaration(self):
        if self.kind == "make":
            params = ["drvk_env env"] + ["%s %s" % tuple(p)
                                         for p in self.params]
            return "drvk_term %s(%s)" % (self.c_name(), ", ".join(params))
        params = ["drvk_env env", "drvk_term t"]
        params += ["size_t* %s" % o for o in self.outputs if o is not None]
        return "int %s(%s)" % (self.c_name(), ", ".join(params))


def fail(msg):
    sys.exit("gencalls: " + msg)


def load_table(path):
    calls = []

    def make(name, params, builder=None, tag=None, match=None, indices=None):
        calls.append(Call("make", name, params, builder or "make_" + name,
                          tag=tag, match=match, indices=indices))

    def recognise(name, recogniser=None, outputs=()):
        calls.append(Call("recognise", name, target=recogniser or
                          "is_" + name, outputs=outputs))

    def fixed(name, *symbols):
        calls.append(Call("fixed", name, symbols=symbols))

    scope = {"make": make, "recognise": recognise, "fixed": fixed}
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), scope)
    return calls


def check_table(calls, header_path):
    names = [c.c_name() for c in calls]
    if len(set(names)) != len(names):
        fail("a function appears twice")
    for c in calls:
        for ctype, _ in c.params:
            if ctype not in CONVERT:
                fail("%s: unknown parameter type %s" % (c.c_name(), ctype))
    tags = [c.tag for c in calls if c.tag]
    if len(set(tags)) != len(tags):
        fail("a tag appears twice")
    for c in calls:
        if not (c.tag or c.match):
            continue
        kinds = [t for t, _ in c.params]
        terms = kinds.count("drvk_term")
        if kinds[len(kinds) - terms:] != ["drvk_term"] * terms:
            fail("%s: traced terms must be the last parameters" % c.c_name())
        sizes = [n for t, n in c.params if t == "size_t"]
        named = [o for o in (c.indices or ("",))[1:] if o is not None]
        if sorted(sizes) != sorted(named):
            fail("%s: the indices must name the size_t parameters"
                 % c.c_name())
        if "drvk_decl" in kinds:
            fail("%s: a traced call takes no declaration" % c.c_name())
    with open(header_path, encoding="utf-8") as f:
        header = re.sub(r"\s+", " ", f.read())
    header = re.sub(r"\( ", "(", header)
    for c in calls:
        if c.declaration() + ";" not in header:
            fail("the header does not declare: %s;" % c.declaration())


def gen_make(c):
    args = ", ".join(CONVERT[t] % n for t, n in c.params)
    return ("%s {\n"
            "  return make_with(env, [&](drvk::TermManager* m) {\n"
            "    return m->%s(%s);\n"
            "  });\n"
            "}\n" % (c.declaration(), c.target, args))


def gen_recognise(c):
    if c.kind == "fixed":
        test = " || ".join("s == m->get_%s_symbol()" % s for s in c.symbols)
        body = "    return %s;\n" % test
    elif not c.outputs:
        body = "    return m->%s(s);\n" % c.target
    else:
        locals_ = ["o%d = 0" % i for i, o in enumerate(c.outputs)
                   if o is not None]
        args = ", ".join("&o%d" % i if o is not None else "nullptr"
                         for i, o in enumerate(c.outputs))
        body = "    std::uint64_t %s;\n" % ", ".join(locals_)
        body += "    if (!m->%s(s, %s)) return false;\n" % (c.target, args)
        for i, o in enumerate(c.outputs):
            if o is not None:
                body += "    if (%s != nullptr) *%s = o%d;\n" % (o, o, i)
        body += "    return true;\n"
    return ("%s {\n"
            "  return recognise(env, t, [&](drvk::TermManager* m, "
            "const drvk::Symbol* s) {\n"
            "%s"
            "  });\n"
            "}\n" % (c.declaration(), body))


def gen_trace(calls):
    """The body of the C tracer's call-text function: for the head symbol s
    (tag `tag`) writes to `o` the call up to its term arguments, closed
    when it takes none, and answers whether a row matched."""
    def body(c):
        lines = []
        params = dict((n, t) for t, n in c.params)
        if c.indices:
            outs = c.indices[1:]
            lines.append("std::uint64_t %s;" % ", ".join(
                "%s = 0" % o for o in outs if o is not None))
            lines.append("m.%s(s, %s);" % (c.indices[0], ", ".join(
                "&" + o if o is not None else "nullptr" for o in outs)))
        text = ['"%s(env"' % c.c_name()]
        for t, n in c.params:
            if t == "size_t":
                text.append('", " << %s' % n)
            elif t == "drvk_type":
                text.append('", " << type_var(s->get_output_type())')
        if "drvk_term" not in params.values():
            text.append('")"')
        lines.append("o << %s;" % " << ".join(text))
        lines.append("return true;")
        return lines

    out = ["switch (tag) {"]
    for c in calls:
        if c.tag:
            out.append("  case SymbolTag::%s: {" % c.tag)
            out += ["    " + l for l in body(c)]
            out.append("  }")
    out += ["  default:", "    break;", "}"]
    for c in calls:
        if c.match:
            out.append("if (m.%s(s)) {" % c.match)
            out += ["  " + l for l in body(c)]
            out.append("}")
    out.append("return false;")
    return "\n".join(out) + "\n"


def main():
    table, header, out_dir = sys.argv[1:4]
    wanted = sys.argv[4:]
    calls = load_table(table)
    check_table(calls, header)
    os.makedirs(out_dir, exist_ok=True)
    note = "// Generated by gencalls.py from calls.py; do not edit.\n"
    fragments = {
        "makecalls.inc": [gen_make(c) for c in calls if c.kind == "make"],
        "recognisecalls.inc": [gen_recognise(c) for c in calls
                               if c.kind != "make"],
        "tracecalls.inc": [gen_trace(calls)],
    }
    for name, parts in fragments.items():
        if wanted and name not in wanted:
            continue
        text = note + "\n".join(parts)
        path = os.path.join(out_dir, name)
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)


if __name__ == "__main__":
    main()
