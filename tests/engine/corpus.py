"""The shared SMT-LIB corpus as the test scripts read it: the agreed status
of each file from the manifest, and the files a subset list names."""

import os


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
