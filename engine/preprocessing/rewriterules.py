"""Parser of the rewrite-rule language and C++ emitter of rule classes.

A rule is written as its signature text:

    rewrite(<pattern>, <conditions>) >> <result>

Terms are operator applications `op(a, b)` (indexed operators take their
indices first: extract(m, l, t), bvrol(n, t), zext(n, t)), equalities
`(a == b)`, negations `~(x)`, conjunctions `(a & b)`, `ite(c, a, b)`, the
numerals 0, 1, 2 and -1 (all ones), `true`, `false` and variables. Term
variables start with t or c; index variables are the other names.
Conditions: const(x), ~const(x), identity(a, b), prec(a, b), pow2(x, n),
fits(e1, e2), varvalue(x, k), comparisons `(e1 op e2)` with op one of
== != < <= > >=, their negation `~(...)`, and bindings `name=expr`.
Expressions: numbers, index variables, size(x), numeral values of term
variables and `_a op b_` with op one of + - %.

Used as a module by the table scripts (parse_rule, emit_rules) and as a
program:  rewriterules.py TABLE OUTDIR   (TABLE defines RULES, see below).
"""

import os
import re
import sys

TOKEN = re.compile(r"\s*(>>|==|!=|<=|>=|[A-Za-z][A-Za-z0-9]*(?:_[0-9]+)?|"
                   r"-?[0-9]+|[(),~_&<>=+%-])")


def tokenize(text):
    pos, out = 0, []
    text = text.rstrip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise SyntaxError("bad rule text at %r" % text[pos:])
        out.append(m.group(1))
        pos = m.end()
    return out


class Node:
    """kind: app, eq, not, and, num, bool, var; args: children."""

    def __init__(self, kind, name=None, args=()):
        self.kind, self.name, self.args = kind, name, list(args)

    def __repr__(self):
        if self.kind in ("num", "bool", "var"):
            return str(self.name)
        return "%s(%s)" % (self.name or self.kind,
                           ", ".join(map(repr, self.args)))


BINARY = {"bvadd", "bvsub", "bvmul", "bvudiv", "bvsdiv", "bvurem", "bvsrem",
          "bvlshl", "bvlshr", "bvashr", "bvand", "bvor", "bvxor", "bvult",
          "bvule", "bvslt", "bvsle", "concat"}
UNARY = {"bvneg", "bvnot"}
INDEX1 = {"bvrol", "bvror", "zext", "sext"}
INDEX2 = {"extract"}
OPS = BINARY | UNARY | INDEX1 | INDEX2 | {"ite"}


def is_term_var(name):
    return name[0] in "tc" and name not in ("true",)


class Parser:
    def __init__(self, text):
        self.toks = tokenize(text)
        self.i = 0

    def peek(self, k=0):
        j = self.i + k
        return self.toks[j] if j < len(self.toks) else None

    def take(self, want=None):
        tok = self.peek()
        if tok is None or (want is not None and tok != want):
            raise SyntaxError("expected %r, got %r in %r" %
                              (want, tok, " ".join(self.toks)))
        self.i += 1
        return tok

    def term(self):
        tok = self.peek()
        if tok == "(":
            self.take("(")
            a = self.term()
            op = self.take()
            b = self.term()
            self.take(")")
            if op == "==":
                return Node("eq", "==", [a, b])
            if op == "&":
                return Node("and", "&", [a, b])
            raise SyntaxError("unknown binary form %r" % op)
        if tok == "~":
            self.take("~")
            self.take("(")
            a = self.term()
            self.take(")")
            return Node("not", "~", [a])
        tok = self.take()
        if re.fullmatch(r"-?[0-9]+", tok):
            return Node("num", int(tok))
        if tok in ("true", "false"):
            return Node("bool", tok)
        if tok in OPS:
            self.take("(")
            args = [self.term()]
            while self.peek() == ",":
                self.take(",")
                args.append(self.term())
            self.take(")")
            return Node("app", tok, args)
        return Node("var", tok)

    def expr(self):
        tok = self.peek()
        if tok == "_":
            self.take("_")
            a = self.expr()
            op = self.take()
            b = self.expr()
            self.take("_")
            return ("bin", op, a, b)
        tok = self.take()
        if tok == "size":
            self.take("(")
            v = self.take()
            self.take(")")
            return ("size", v)
        if re.fullmatch(r"-?[0-9]+", tok):
            return ("lit", int(tok))
        return ("var", tok)

    def condition(self):
        tok = self.peek()
        if tok == "~" and self.peek(1) == "const":
            self.take("~")
            self.take("const")
            self.take("(")
            v = self.take()
            self.take(")")
            return ("nconst", v)
        if tok == "~":
            self.take("~")
            self.take("(")
            if self.peek() == "(":
                c = self.condition()
            else:
                a = self.expr()
                op = self.take()
                c = ("cmp", op, a, self.expr())
            self.take(")")
            return ("neg", c)
        if tok == "(":
            self.take("(")
            a = self.expr()
            op = self.take()
            b = self.expr()
            self.take(")")
            return ("cmp", op, a, b)
        name = self.take()
        if self.peek() == "=":
            self.take("=")
            return ("bind", name, self.expr())
        self.take("(")
        if name in ("const",):
            v = self.take()
            self.take(")")
            return ("const", v)
        if name in ("identity", "prec", "pow2"):
            a = self.take()
            self.take(",")
            b = self.take()
            self.take(")")
            return (name, a, b)
        if name == "fits":
            a = self.expr()
            self.take(",")
            b = self.expr()
            self.take(")")
            return ("fits", a, b)
        if name == "varvalue":
            a = self.take()
            self.take(",")
            b = int(self.take())
            self.take(")")
            return ("varvalue", a, b)
        raise SyntaxError("unknown condition %r" % name)


class Rule:
    def __init__(self, signature, pattern, conditions, result):
        self.signature = signature
        self.pattern, self.conditions, self.result = pattern, conditions, result


def parse_rule(signature, impl=None):
    """Parses `impl` (or the signature itself) into a Rule that answers
    `signature` as its text."""
    p = Parser(impl or signature)
    p.take("rewrite")
    p.take("(")
    pattern = p.term()
    p.take(",")
    conds = []
    while p.peek() != ")":
        conds.append(p.condition())
        if p.peek() == ",":
            p.take(",")
    p.take(")")
    p.take(">>")
    result = p.term()
    if p.peek() is not None:
        raise SyntaxError("trailing text in %r" % signature)
    return Rule(signature, pattern, conds, result)


# ---- C++ emission ----

TAGS = {"bvneg": "BV_NEG", "bvnot": "BV_NOT", "bvult": "BV_ULT",
        "bvule": "BV_ULE", "bvslt": "BV_SLT", "bvsle": "BV_SLE",
        "bvadd": "BV_ADD", "bvsub": "BV_SUB", "bvmul": "BV_MUL",
        "bvudiv": "BV_UDIV", "bvsdiv": "BV_SDIV", "bvurem": "BV_UREM",
        "bvsrem": "BV_SREM", "bvlshl": "BV_LSHL", "bvlshr": "BV_LSHR",
        "bvashr": "BV_ASHR", "bvrol": "BV_ROL", "bvror": "BV_ROR",
        "bvand": "BV_AND", "bvor": "BV_OR", "bvxor": "BV_XOR",
        "extract": "BV_EXTRACT", "concat": "BV_CONCAT", "sext": "BV_SEXT",
        "zext": "BV_ZEXT", "==": "EQ", "ite": "ITE"}

RECOGNISER = {"bvneg": "is_bv_neg", "bvnot": "is_bv_not", "bvult": "is_bv_ult",
              "bvule": "is_bv_ule", "bvslt": "is_bv_slt", "bvsle": "is_bv_sle",
              "bvadd": "is_bv_add", "bvsub": "is_bv_sub", "bvmul": "is_bv_mul",
              "bvudiv": "is_bv_udiv", "bvsdiv": "is_bv_sdiv",
              "bvurem": "is_bv_urem", "bvsrem": "is_bv_srem",
              "bvlshl": "is_bv_lshl", "bvlshr": "is_bv_lshr",
              "bvashr": "is_bv_ashr", "bvand": "is_bv_and", "bvor": "is_bv_or",
              "bvxor": "is_bv_xor", "concat": "is_bv_concat",
              "extract": "is_bv_extract", "bvrol": "is_bv_rotate_left",
              "bvror": "is_bv_rotate_right", "zext": "is_bv_zero_extend",
              "sext": "is_bv_sign_extend", "ite": "is_term_ite"}

BUILDER = {"bvneg": "make_bv_neg", "bvnot": "make_bv_not",
           "bvult": "make_bv_ult", "bvule": "make_bv_ule",
           "bvslt": "make_bv_slt", "bvsle": "make_bv_sle",
           "bvadd": "make_bv_add", "bvsub": "make_bv_sub",
           "bvmul": "make_bv_mul", "bvudiv": "make_bv_udiv",
           "bvsdiv": "make_bv_sdiv", "bvurem": "make_bv_urem",
           "bvsrem": "make_bv_srem", "bvlshl": "make_bv_lshl",
           "bvlshr": "make_bv_lshr", "bvashr": "make_bv_ashr",
           "bvand": "make_bv_and", "bvor": "make_bv_or",
           "bvxor": "make_bv_xor", "concat": "make_bv_concat",
           "extract": "make_bv_extract", "bvrol": "make_bv_rotate_left",
           "bvror": "make_bv_rotate_right", "zext": "make_bv_zero_extend",
           "sext": "make_bv_sign_extend", "ite": "make_term_ite"}


def head_of(rule):
    p = rule.pattern
    return "==" if p.kind == "eq" else p.name


def class_name(rule, taken):
    def words(text):
        text = text.replace(" == ", " EQ ").replace("~", " NOT ")
        text = re.sub(r"(?<![A-Za-z0-9_])-1", "ALL1", text)
        text = re.sub(r"\btrue\b", "TRUE", text)
        text = re.sub(r"\bfalse\b", "FALSE", text)
        text = text.replace("identity", "ID")
        return re.sub(r"_+", "_", re.sub(r"[^A-Za-z0-9]+", "_", text)).strip("_")

    m = re.fullmatch(r"rewrite\((.*)\) >> (.*)", rule.signature)
    body, result = m.group(1), m.group(2)
    # Split the pattern from the conditions at the first top-level comma.
    depth = 0
    for i, ch in enumerate(body):
        depth += ch == "("
        depth -= ch == ")"
        if ch == "," and depth == 0:
            break
    pattern, conds = body[:i], body[i + 1:]
    name = "GeneratedRewriteRule_%s__WITH_%s_TO_%s" % (
        words(pattern), words(conds), words(result))
    base, k = name, 2
    while name in taken:
        name, k = "%s_%d" % (base, k), k + 1
    taken.add(name)
    return name


class Emitter:
    """Writes the body of one rule's operator()."""

    def __init__(self, rule):
        self.rule = rule
        self.lines = []
        self.widths = set()      # term variables whose width is loaded
        self.values = set()      # term variables whose value is loaded
        self.indices = set()     # bound index variables
        self.tmp = 0

    def out(self, line):
        self.lines.append("  " + line)

    def fresh(self, stem):
        self.tmp += 1
        return "%s%d" % (stem, self.tmp)

    # -- matching --

    def match(self, node, cexpr, is_root):
        if node.kind == "var":
            self.out("[[maybe_unused]] const Term_* v_%s = %s;" %
                     (node.name, cexpr))
            return
        if node.kind == "num":
            self.out("if (!rr::num_is(mgr, %s, %d)) return false;" %
                     (cexpr, node.name))
            return
        if node.kind == "bool":
            self.out("if (%s != mgr->get_%s_term()) return false;" %
                     (cexpr, node.name))
            return
        if node.kind == "eq":
            if not is_root:
                self.out("if (!mgr->is_equality(%s->get_symbol())) return "
                         "false;" % cexpr)
            for k, a in enumerate(node.args):
                sub = self.fresh("a")
                self.out("const Term_* %s = %s->get_child(%d);" % (sub, cexpr, k))
                self.match(a, sub, False)
            return
        if node.kind == "not":
            self.out("if (%s->get_symbol() != mgr->get_not_symbol()) return "
                     "false;" % cexpr)
            sub = self.fresh("a")
            self.out("const Term_* %s = %s->get_child(0);" % (sub, cexpr))
            self.match(node.args[0], sub, False)
            return
        if node.kind == "and":
            self.out("if (%s->get_symbol() != mgr->get_and_symbol()) return "
                     "false;" % cexpr)
            for k, a in enumerate(node.args):
                sub = self.fresh("a")
                self.out("const Term_* %s = %s->get_child(%d);" % (sub, cexpr, k))
                self.match(a, sub, False)
            return
        op = node.name
        nidx = 2 if op in INDEX2 else 1 if op in INDEX1 else 0
        idx_names = []
        for a in node.args[:nidx]:
            if a.kind != "var":
                raise SyntaxError("index must be a variable in %s" %
                                  self.rule.signature)
            idx_names.append("i_" + a.name)
            self.indices.add(a.name)
        if nidx:
            self.out("std::uint64_t %s;" % ", ".join(idx_names))
            self.out("if (!mgr->%s(%s->get_symbol(), %s)) return false;" %
                     (RECOGNISER[op], cexpr,
                      ", ".join("&" + n for n in idx_names)))
        elif not is_root:
            self.out("if (!mgr->%s(%s->get_symbol())) return false;" %
                     (RECOGNISER[op], cexpr))
        for k, a in enumerate(node.args[nidx:]):
            if a.kind == "var":
                self.out("[[maybe_unused]] const Term_* v_%s = "
                         "%s->get_child(%d);" % (a.name, cexpr, k))
                continue
            sub = self.fresh("a")
            self.out("const Term_* %s = %s->get_child(%d);" % (sub, cexpr, k))
            self.match(a, sub, False)

    # -- conditions --

    def need_width(self, v):
        if v not in self.widths:
            self.widths.add(v)
            self.out("std::uint64_t w_%s;" % v)
            self.out("if (!rr::bv_width(mgr, v_%s, &w_%s)) return false;" %
                     (v, v))
        return "w_" + v

    def need_value(self, v):
        if v not in self.values:
            self.values.add(v)
            self.out("QNumber q_%s;" % v)
            self.out("if (!mgr->is_number(v_%s->get_symbol(), &q_%s)) return "
                     "false;" % (v, v))
        return "q_" + v

    def uses_value(self, e):
        if e[0] == "var":
            return is_term_var(e[1])
        if e[0] == "bin":
            return self.uses_value(e[2]) or self.uses_value(e[3])
        return False

    def expr(self, e, exact, all_ones_of=None):
        """C++ text of `e`: std::uint64_t, or QNumber when `exact`."""
        kind = e[0]
        if kind == "lit":
            if e[1] == -1:
                if all_ones_of is None:
                    raise SyntaxError("-1 without a width in %s" %
                                      self.rule.signature)
                w = self.need_width(all_ones_of)
                return "(BVNumber::pow2(%s) - QNumber(1))" % w
            return "QNumber(%d)" % e[1] if exact else "std::uint64_t{%d}" % e[1]
        if kind == "size":
            w = self.need_width(e[1])
            return "QNumber(static_cast<long>(%s))" % w if exact else w
        if kind == "var":
            if is_term_var(e[1]):
                return self.need_value(e[1])
            n = e[1]
            if n not in self.indices:
                raise SyntaxError("unbound %s in %s" % (n, self.rule.signature))
            return "QNumber(static_cast<long>(i_%s))" % n if exact else "i_" + n
        op, a, b = e[1], self.expr(e[2], exact), self.expr(e[3], exact)
        if op == "%":
            if exact:
                raise SyntaxError("%% on values in %s" % self.rule.signature)
            return "(%s %% %s)" % (a, b)
        return "(%s %s %s)" % (a, op, b)

    def condition(self, c):
        kind = c[0]
        if kind == "const":
            self.out("if (!rr::is_num(mgr, v_%s)) return false;" % c[1])
        elif kind == "nconst":
            self.out("if (rr::is_num(mgr, v_%s)) return false;" % c[1])
        elif kind == "identity":
            self.out("if (v_%s != v_%s) return false;" % (c[1], c[2]))
        elif kind == "prec":
            self.out("if (!(v_%s->get_id() < v_%s->get_id())) return false;" %
                     (c[1], c[2]))
        elif kind == "pow2":
            self.indices.add(c[2])
            self.out("std::uint64_t i_%s;" % c[2])
            self.out("if (!rr::is_pow2(mgr, v_%s, &i_%s)) return false;" %
                     (c[1], c[2]))
        elif kind == "varvalue":
            self.out("if (!rr::num_is(mgr, v_%s, %d)) return false;" %
                     (c[1], c[2]))
        elif kind == "fits":
            w = self.expr(c[1], False)
            v = self.expr(c[2], True)
            self.out("if (!(%s < BVNumber::pow2(%s))) return false;" % (v, w))
        elif kind == "bind":
            self.indices.add(c[1])
            self.out("const std::uint64_t i_%s = %s;" %
                     (c[1], self.expr(c[2], False)))
        elif kind == "cmp":
            if c[2][0] == "lit" and c[3][0] == "lit":
                return  # a numeral shown by the pattern, checked there
            self.out("if (!(%s)) return false;" % self.compare(c))
        elif kind == "neg":
            inner = c[1]
            if inner[0] != "cmp":
                raise SyntaxError("~ of %r in %s" % (inner, self.rule.signature))
            # A term variable in the comparison must be a numeral.
            self.out("if (%s) return false;" % self.compare(inner))
        else:
            raise SyntaxError(kind)

    def compare(self, c):
        _, op, a, b = c
        lits = (a[0] == "lit", b[0] == "lit")
        if lits == (True, True):
            return "true"  # a numeral shown by the pattern, checked there
        exact = self.uses_value(a) or self.uses_value(b)
        ref = None
        for side in (a, b):
            if side[0] == "var" and is_term_var(side[1]):
                ref = side[1]
        if exact and (a, b) and op == "==" and (b[0] == "lit" or a[0] == "lit"):
            var, lit = (a, b) if b[0] == "lit" else (b, a)
            if var[0] == "var":
                return "rr::num_is(mgr, v_%s, %d)" % (var[1], lit[1])
        return "%s %s %s" % (self.expr(a, exact, ref), op,
                             self.expr(b, exact, ref))

    # -- results --

    def width_expr(self, node):
        """Width of an already built sibling, for numerals."""
        return node

    def build(self, node, width):
        """Emits the construction of `node`; answers its C++ expression.
        `width` is the C++ text of the width that a numeral here takes."""
        k = node.kind
        if k == "var":
            if is_term_var(node.name):
                return "v_" + node.name
            return "mgr->make_bv_number(QNumber(static_cast<long>(i_%s)), %s)" % (
                node.name, width)
        if k == "num":
            return "rr::make_num(mgr, %d, %s)" % (node.name, width)
        if k == "bool":
            return "mgr->get_%s_term()" % node.name
        if k in ("eq", "and"):
            return self.build_pair(node, "make_equal" if k == "eq" else
                                   "make_and", node.args)
        if k == "not":
            inner = self.build(node.args[0], None)
            v = self.fresh("r")
            self.out("const Term_* %s = mgr->make_not(%s);" % (v, inner))
            return v
        op = node.name
        nidx = 2 if op in INDEX2 else 1 if op in INDEX1 else 0
        if nidx:
            idx = []
            for a in node.args[:nidx]:
                if a.kind == "num":
                    idx.append("std::uint64_t{%d}" % a.name)
                elif re.fullmatch(r"n_[0-9]+", a.name):
                    idx.append("std::uint64_t{0}")
                else:
                    idx.append("i_" + a.name)
            arg = self.build(node.args[nidx], None)
            v = self.fresh("r")
            self.out("const Term_* %s = mgr->%s(%s, %s);" %
                     (v, BUILDER[op], ", ".join(idx), arg))
            return v
        if op == "ite":
            c = self.build(node.args[0], None)
            a, b = self.build_siblings(node.args[1:], width)
            v = self.fresh("r")
            self.out("const Term_* %s = mgr->make_term_ite(%s, %s, %s);" %
                     (v, c, a, b))
            return v
        if op in UNARY:
            a = self.build(node.args[0], width)
            v = self.fresh("r")
            self.out("const Term_* %s = mgr->%s(%s);" % (v, BUILDER[op], a))
            return v
        return self.build_pair(node, BUILDER[op], node.args,
                               same_width=op != "concat")

    def is_numeral_leaf(self, node):
        return node.kind == "num" or (node.kind == "var" and
                                      not is_term_var(node.name))

    def build_siblings(self, args, width):
        built = [None] * len(args)
        order = sorted(range(len(args)),
                       key=lambda i: self.is_numeral_leaf(args[i]))
        other_width = width
        needs = any(self.is_numeral_leaf(a) for a in args)
        for i in order:
            if self.is_numeral_leaf(args[i]):
                if other_width is None:
                    raise SyntaxError("numeral without a width in %s" %
                                      self.rule.signature)
                built[i] = self.build(args[i], other_width)
            else:
                built[i] = self.build(args[i], width)
                if needs and (other_width is None or other_width == width):
                    if built[i].startswith("v_") or built[i].startswith("r"):
                        w = self.fresh("wd")
                        self.out("const std::uint64_t %s = rr::width_of(mgr, %s);"
                                 % (w, built[i]))
                        other_width = w
        return built

    def build_pair(self, node, builder, args, same_width=True):
        if same_width:
            a, b = self.build_siblings(args, None)
        else:
            a, b = self.build(args[0], None), self.build(args[1], None)
        v = self.fresh("r")
        self.out("const Term_* %s = mgr->%s(%s, %s);" % (v, builder, a, b))
        return v

    def emit(self):
        self.match(self.rule.pattern, "t", True)
        for c in self.rule.conditions:
            self.condition(c)
        res = self.rule.result
        width = None
        if self.is_numeral_leaf(res):
            width = "rr::width_of(mgr, t)"
        r = self.build(res, width)
        self.out("*out = %s;" % r)
        self.out("return true;")
        return self.lines


def emit_rules(rules, prefix, func, group, chunks, outdir):
    """Writes the rule classes in `chunks` files named <prefix>_<k>.cpp and
    <prefix>.cpp with `void func(TermNormalizer&)`, which registers every
    rule in list order."""
    taken = set()
    names = [class_name(r, taken) for r in rules]
    per = (len(rules) + chunks - 1) // chunks
    header = [
        "// Generated by rewriterules.py from the rule table; do not edit.",
        '#include "engine/preprocessing/rewriterulesupport.h"', "",
        "namespace drvk {", "namespace rr = rewriterules;", ""]
    files = []
    for k in range(chunks):
        part = list(range(k * per, min(len(rules), (k + 1) * per)))
        text = list(header)
        text.append("namespace {")
        for i in part:
            r, name = rules[i], names[i]
            tag = TAGS[head_of(r)]
            sig = r.signature.replace("\\", "\\\\").replace('"', '\\"')
            text += [
                "class %s : public TermNormalizer::norm_fun {" % name,
                " public:",
                "  SymbolTag::tag get_applicant() const override {"
                " return SymbolTag::%s; }" % tag,
                "  std::string get_signature() const override {"
                ' return "%s"; }' % sig,
                "  TermNormalizer::norm_group get_group() const override {"
                " return %d; }" % group,
                "  bool operator()(TermManager* mgr, const Term_* t,"
                " const Term_** out) const override;",
                "};", "",
                "bool %s::operator()([[maybe_unused]] TermManager* mgr,"
                " const Term_* t,"
                " const Term_** out) const {" % name]
            text += Emitter(r).emit()
            text += ["}", ""]
        text.append("}  // namespace")
        text.append("")
        text.append("void %s_%d(TermNormalizer& norm) {" % (func, k))
        for i in part:
            text.append("  norm.register_rule(new %s());" % names[i])
        text += ["}", "", "}  // namespace drvk", ""]
        path = os.path.join(outdir, "%s_%d.cpp" % (prefix, k))
        files.append(path)
        write_if_changed(path, "\n".join(text))
    main = list(header[:-3]) + ["", "namespace drvk {", ""]
    for k in range(chunks):
        main.append("void %s_%d(TermNormalizer& norm);" % (func, k))
    main += ["", "void %s(TermNormalizer& norm) {" % func]
    for k in range(chunks):
        main.append("  %s_%d(norm);" % (func, k))
    main += ["}", "", "}  // namespace drvk", ""]
    path = os.path.join(outdir, "%s.cpp" % prefix)
    write_if_changed(path, "\n".join(main))
    return files + [path]


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    with open(path, "w") as f:
        f.write(text)


def load_table(path):
    scope = {}
    with open(path) as f:
        exec(compile(f.read(), path, "exec"), scope)
    return scope


def main(argv):
    table, outdir = argv[1], argv[2]
    scope = load_table(table)
    rules = [parse_rule(*r) if isinstance(r, tuple) else parse_rule(r)
             for r in scope["RULES"]]
    if "EXPECTED_COUNT" in scope and len(rules) != scope["EXPECTED_COUNT"]:
        sys.exit("%s: %d rules, expected %d" %
                 (table, len(rules), scope["EXPECTED_COUNT"]))
    os.makedirs(outdir, exist_ok=True)
    emit_rules(rules, scope["PREFIX"], scope["FUNCTION"], scope["GROUP"],
               scope.get("CHUNKS", 1), outdir)


if __name__ == "__main__":
    main(sys.argv)
