"""Turns the option table (options.py) into C++ fragments.

    genoptions.py TABLE --library DIR   registration, apply and dump code
    genoptions.py TABLE --tests FILE    the cases of the configuration tests

The table is checked first: option, group and type counts, and the apply
and dump orders against the registered keys.
"""

import json
import os
import sys

TYPES = {"bool": "OPT_BOOL", "int": "OPT_UINT", "float": "OPT_FLOAT",
         "string": "OPT_STR"}

EXPECTED_GROUP_SIZES = [8, 5, 4, 9, 25, 93, 5, 3, 1, 3, 4, 6, 10]
EXPECTED_TYPE_COUNTS = {"bool": 93, "int": 60, "float": 7, "string": 16}
EXPECTED_APPLY = 174
EXPECTED_DUMP = 170
# bool, int, unsigned, double and string calls of a default dump.
EXPECTED_DUMP_CALLS = {"bool": 90, "int": 54, "unsigned": 5, "double": 7,
                       "string": 14}


class Opt:
    def __init__(self, key, type_, help_, group, index, field="", default=None,
                 reject=None, kind=None, codes=None, dump_codes=None, bit=0,
                 invert=False):
        self.key = key
        self.type = type_
        self.help = help_
        self.group = group
        self.index = index
        self.field = key if field == "" else field
        self.default = default
        self.reject = reject
        self.kind = kind
        self.codes = codes
        self.dump_codes = dump_codes if dump_codes is not None else codes
        self.bit = bit
        self.invert = invert


def load_table(path):
    groups = []
    opts = []

    def group(title):
        groups.append(title)

    def opt(key, type_, help_, **kw):
        opts.append(Opt(key, type_, help_, len(groups), len(opts) + 1, **kw))

    scope = {"group": group, "opt": opt}
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), scope)
    return groups, opts, scope["APPLY_ORDER"], scope["DUMP_ORDER"]


def fail(msg):
    sys.exit("genoptions: " + msg)


def dump_op(o):
    if o.kind == "unsigned":
        return "unsigned"
    if o.kind in ("codes", "rational"):
        return "string"
    return {"bool": "bool", "int": "int", "float": "double",
            "string": "string"}[o.type]


def check_table(groups, opts, apply_order, dump_order):
    by_key = {o.key: o for o in opts}
    if len(by_key) != len(opts):
        fail("duplicate keys")
    sizes = [sum(1 for o in opts if o.group == g + 1)
             for g in range(len(groups))]
    if sizes != EXPECTED_GROUP_SIZES:
        fail("group sizes %s" % sizes)
    types = {t: sum(1 for o in opts if o.type == t) for t in TYPES}
    if types != EXPECTED_TYPE_COUNTS:
        fail("type counts %s" % types)
    if len(apply_order) != EXPECTED_APPLY or len(set(apply_order)) != len(
            apply_order):
        fail("apply order has %d keys" % len(apply_order))
    unread = {o.key for o in opts if o.field is None}
    if set(apply_order) != set(by_key) - unread:
        fail("apply order differs from the registered keys")
    if len(dump_order) != EXPECTED_DUMP or len(set(dump_order)) != len(
            dump_order):
        fail("dump order has %d keys" % len(dump_order))
    for k in dump_order:
        if k not in by_key or by_key[k].field is None:
            fail("dump key %s is not applied" % k)
        if by_key[k].default is None:
            fail("dump key %s has no default" % k)
    calls = {op: 0 for op in EXPECTED_DUMP_CALLS}
    for k in dump_order:
        calls[dump_op(by_key[k])] += 1
    if calls != EXPECTED_DUMP_CALLS:
        fail("dump calls %s" % calls)
    return by_key


def cstr(s):
    out = []
    for ch in s:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def num(x):
    return repr(x) if isinstance(x, float) else str(x)


def reject_expr(r, v):
    op = r[0]
    if op == "gt":
        return "%s > %s" % (v, num(r[1]))
    if op == "lt":
        return "%s < %s" % (v, num(r[1]))
    if op == "le":
        return "%s <= %s" % (v, num(r[1]))
    if op == "eq":
        return "%s == %s" % (v, num(r[1]))
    if op == "outside":
        return "static_cast<unsigned>(%s - %d) > %d" % (v, r[1], r[2] - r[1])
    if op == "not_open":
        return "!(%s > %s && %s < %s)" % (v, num(r[1]), v, num(r[2]))
    fail("unknown check %s" % (r,))


def rational_reject_expr(r, q):
    if r[0] == "not_half_open":
        return "!(QNumber(%d) < %s) || QNumber(%d) < %s" % (r[1], q, r[2], q)
    if r[0] == "lt":
        return "%s < QNumber(%d)" % (q, r[1])
    fail("unknown rational check %s" % (r,))


def names_array(names):
    return "{" + ", ".join(cstr(n) for n in names) + "}"


def gen_register(groups, opts):
    lines = []
    current = 0
    for o in opts:
        if o.group != current:
            current = o.group
            lines.append("parser_.set_cur_help_group(%s);" %
                         cstr(groups[current - 1]))
        lines.append("parser_.add_option(%s, %s,\n    %s);" %
                     (cstr(o.key), TYPES[o.type], cstr(o.help)))
    return "\n".join(lines) + "\n"


def gen_apply(by_key, apply_order):
    lines = []
    for k in apply_order:
        o = by_key[k]
        key = cstr(k)
        f = "config->" + o.field
        if o.kind == "bit":
            lines.append(
                "{ bool v; if (parser_.get_bool_option(%s, v)) "
                "set_bit(%s, %du, v != %s); }" %
                (key, f, o.bit, "true" if o.invert else "false"))
        elif o.type == "bool":
            lines.append("{ bool v; if (parser_.get_bool_option(%s, v)) "
                         "%s = v; }" % (key, f))
        elif o.type == "int":
            check = ""
            if o.reject:
                check = "if (%s) raise_invalid_value(%s, v); " % (
                    reject_expr(o.reject, "v"), key)
            value = "static_cast<unsigned>(v)" if o.kind == "unsigned" else "v"
            lines.append("{ int v; if (parser_.get_int_option(%s, v)) "
                         "{ %s%s = %s; } }" % (key, check, f, value))
        elif o.type == "float":
            if o.kind == "float":
                getter, ctype, raise_v = "get_float_option", "float", "v"
            else:
                getter, ctype = "get_double_option", "double"
                raise_v = "static_cast<float>(v)"
            check = ""
            if o.reject:
                check = "if (%s) raise_invalid_value(%s, %s); " % (
                    reject_expr(o.reject, "v"), key, raise_v)
            lines.append("{ %s v; if (parser_.%s(%s, v)) { %s%s = v; } }" %
                         (ctype, getter, key, check, f))
        elif o.kind == "codes":
            lines.append(
                "{ std::string v; if (parser_.get_str_option(%s, v)) { "
                "static const char* const names[] = %s; "
                "%s = code_of(%s, v, names, %d); } }" %
                (key, names_array(o.codes), f, key, len(o.codes)))
        elif o.kind == "rational":
            check = ""
            if o.reject:
                check = "if (%s) raise_invalid_value(%s, v); " % (
                    rational_reject_expr(o.reject, "q"), key)
            lines.append(
                "{ std::string v; if (parser_.get_str_option(%s, v)) { "
                "QNumber q = QNumber::from_str(v); %s%s = q; } }" %
                (key, check, f))
        else:
            lines.append("{ std::string v; if (parser_.get_str_option(%s, v)) "
                         "%s = v; }" % (key, f))
    return "\n".join(lines) + "\n"


def gen_dump(by_key, dump_order):
    lines = []
    for k in dump_order:
        o = by_key[k]
        key = cstr(k)
        f = "config->" + o.field
        op = dump_op(o)
        if o.kind == "bit":
            lines.append("p(out, std::string(%s), ((%s & %du) != 0) != %s);" %
                         (key, f, o.bit, "true" if o.invert else "false"))
        elif o.kind == "codes":
            lines.append(
                "{ static const char* const names[] = %s; "
                "if (%s >= 0 && %s < %d) "
                "p(out, std::string(%s), std::string(names[%s])); }" %
                (names_array(o.dump_codes), f, f, len(o.dump_codes), key, f))
        elif o.kind == "rational":
            lines.append("p(out, std::string(%s), %s.to_str());" % (key, f))
        elif op == "string":
            lines.append("p(out, std::string(%s), %s);" % (key, f))
        else:
            ctype = {"bool": "bool", "int": "int", "unsigned": "unsigned",
                     "double": "double"}[op]
            lines.append("p(out, std::string(%s), static_cast<%s>(%s));" %
                         (key, ctype, f))
    return "\n".join(lines) + "\n"


BIG = 1000000


def valid_range(o):
    """The [lo, hi] of valid int or float values for the random tests."""
    r = o.reject
    hi = BIG if o.type == "int" else 10.0
    lo = 0 if o.type == "int" else 0.0
    if r is None:
        return lo, hi
    if r[0] == "gt":
        return lo, r[1]
    if r[0] in ("le", "eq"):
        return 1, hi
    if r[0] == "lt":
        return lo, hi
    if r[0] == "outside":
        return r[1], r[2]
    if r[0] == "not_open":
        return r[1], r[2]
    fail("no range for %s" % o.key)


def sample(o):
    """A valid value text differing from the default, and its dump text."""
    d = o.default
    if o.type == "bool":
        v = "false" if d == "true" else "true"
        return v, v
    if o.kind == "codes":
        v = next(n for n in o.dump_codes if n != d)
        return v, v
    if o.kind == "rational":
        return ("1/3", "1/3") if o.reject[0] == "not_half_open" else ("5/2",
                                                                      "5/2")
    if o.type == "string":
        return "x_value", "x_value"
    if o.type == "float":
        v = "0.25" if d != "0.25" else "0.75"
        return v, v
    lo, hi = valid_range(o)
    v = hi if hi != BIG else int(d or 0) + 7
    if str(v) == d:
        v = v - 1 if v - 1 >= lo else v + 1
    return str(v), str(v)


def bad_value(o):
    r = o.reject
    if o.kind == "codes":
        return "bogus"
    if r is None:
        return None
    if o.kind == "rational":
        return "0" if r[0] == "not_half_open" else "-1"
    if r[0] == "gt":
        return str(r[1] + 1) if o.type == "int" else "1.5"
    if r[0] in ("le", "eq"):
        return "0"
    if r[0] == "outside":
        return str(r[2] + 1)
    if r[0] == "not_open":
        return "1"
    return None  # "lt 0": the parser already refuses negative texts


KIND_CODES = {"bool": "kBool", "int": "kInt", "float": "kFloat",
              "string": "kString", "codes": "kCodes", "rational": "kRational"}


def gen_tests(groups, opts, by_key, apply_order, dump_order):
    out = ["// Generated from options.py by genoptions.py.\n"]
    out.append("const char* const kGroupTitles[] = {%s};\n" %
               ", ".join(cstr(g) for g in groups))
    out.append("const int kGroupCount = %d;\n" % len(groups))
    out.append("const OptionCase kOptionCases[] = {\n")
    for o in opts:
        kind = o.kind if o.kind in ("codes", "rational") else o.type
        if o.kind == "bit":
            kind = "bool"
        lo, hi = (0, 0)
        if o.type in ("int", "float") and o.field is not None:
            lo, hi = valid_range(o)
        good, good_dump = sample(o) if o.field is not None else ("", "")
        bad = bad_value(o) if o.field is not None else None
        codes = o.dump_codes or []
        out.append(
            "  {%s, drvk::%s, %d, %d, %s, %d, %d, %s, %s, %s, %s, %s, %s, "
            "%s, %d},\n" %
            (cstr(o.key), TYPES[o.type], o.group, o.index,
             "true" if o.field is not None else "false",
             apply_order.index(o.key) if o.key in apply_order else -1,
             dump_order.index(o.key) if o.key in dump_order else -1,
             cstr(o.default) if o.default is not None else "nullptr",
             KIND_CODES[kind], num(float(lo)), num(float(hi)), cstr(good),
             cstr(good_dump), cstr(bad) if bad is not None else "nullptr",
             len(codes)))
    out.append("};\n")
    out.append("const char* const kDumpCodes[][3] = {\n")
    for o in opts:
        codes = (o.dump_codes or []) + ["", "", ""]
        out.append("  {%s},\n" % ", ".join(cstr(c) for c in codes[:3]))
    out.append("};\n")
    return "".join(out)


def write(path, text):
    # Leave an unchanged file alone so that nothing rebuilds.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 4 or argv[2] not in ("--library", "--tests"):
        fail("usage: genoptions.py TABLE --library DIR | --tests FILE")
    groups, opts, apply_order, dump_order = load_table(argv[1])
    by_key = check_table(groups, opts, apply_order, dump_order)
    if argv[2] == "--library":
        os.makedirs(argv[3], exist_ok=True)
        write(os.path.join(argv[3], "optiontable.inc"),
              gen_register(groups, opts))
        write(os.path.join(argv[3], "applyoptions.inc"),
              gen_apply(by_key, apply_order))
        write(os.path.join(argv[3], "dumpconfig.inc"),
              gen_dump(by_key, dump_order))
    else:
        os.makedirs(os.path.dirname(argv[3]) or ".", exist_ok=True)
        write(argv[3], gen_tests(groups, opts, by_key, apply_order,
                                 dump_order))


if __name__ == "__main__":
    main(sys.argv)
