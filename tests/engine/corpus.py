"""The shared SMT-LIB corpus as the test scripts read it: the agreed status
of each file from the manifest, the files a subset list names, and z3's
check of a model the driver printed."""

import collections
import os
import re
import subprocess
import tempfile


def read_manifest(data):
    """File (relative to the corpus folder) -> agreed status."""
    status = {}
    with open(os.path.join(data, "manifest.tsv")) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            status[row["file"]] = row["status"]
    return status


def read_listing(listing, status):
    """The files of a subset list (blank lines and # comments skipped);
    "-" names every file of the manifest."""
    if listing == "-":
        return sorted(status)
    with open(listing) as f:
        return [l.strip() for l in f if l.strip() and not l.startswith("#")]


# (as @name Sort), the name maybe quoted, the sort maybe an application of
# a sort constructor.
AS = re.compile(r"\(as (\|@[^|]*\||@[^\s()|]+) "
                r"(\|[^|]*\||\((?:[^()]|\([^()]*\))*\)|[^\s()]+)\)")


def z3_checks_model(path, model_lines, timeout):
    """Whether z3 finds the script satisfiable with the model asserted."""
    text = open(path).read()
    # Abstract values are written (as @name Sort); older models also write
    # bare @N.Sort. Each becomes a constant, distinct from the others of
    # its sort.
    joined = "\n".join(model_lines)
    sorts = {name.strip("|"): sort for name, sort in re.findall(AS, joined)}
    for name in re.findall(r"@[0-9]+\.[^\s()|]+", re.sub(AS, "", joined)):
        sorts.setdefault(name, name.split(".", 1)[1])
    extra = []
    by_sort = collections.defaultdict(list)
    for name in sorted(sorts):
        extra.append("(declare-const |%s| %s)" % (name, sorts[name]))
        by_sort[sorts[name]].append(name)
    for names in by_sort.values():
        if len(names) > 1:
            extra.append("(assert (distinct %s))" %
                         " ".join("|%s|" % a for a in names))
    for line in model_lines:
        # The reader's own functions (a name starting with ".", such as the
        # value of a division by zero) are not the script's; z3 chooses them.
        if re.search(r"\(\.[^\s()]", line):
            continue
        line = re.sub(AS, lambda m: "|%s|" % m.group(1).strip("|"), line)
        line = re.sub(r"(?<!\|)(@[0-9]+\.[^\s()|]+)", r"|\1|", line)
        extra.append("(assert %s)" % line)
    body = re.sub(r"\(check-sat\)", "\n".join(extra) + "\n(check-sat)", text,
                  count=1)
    body = re.sub(r"\(exit\)", "", body)
    # A model may print an Int numeral under to_real, which z3 refuses in
    # the pure real logics.
    body = re.sub(r"\(set-logic\s+[^\s()]+\)", "(set-logic ALL)", body)
    with tempfile.NamedTemporaryFile("w", suffix=".smt2", delete=False) as t:
        t.write(body)
    try:
        out = subprocess.run(["z3", "-T:%d" % timeout, t.name],
                             capture_output=True, text=True).stdout
        return out.strip().splitlines()[:1] == ["sat"]
    finally:
        os.unlink(t.name)
