#!/usr/bin/env python3
"""Compares the hotspots of two quenzar-scan BED files (a windowed scan
against a reference, e.g. one whole-region run). A hotspot is the same when
the other file has one on the same chromosome whose start and end both lie
within TOL bp (default 200, one grid block); shifted when it only overlaps
one; extra when it overlaps none of the reference's, and a reference hotspot
that overlaps none of the scan's is missed. Prints the counts and the
hotspots that are not the same; with --truth FILE (start end rate, kb) also
how many true hotspots each file finds (a call overlapping a true
hotspot)."""
import argparse
import sys


def read_bed(path):
    # The gain column is found by the '#chrom ...' line that names the
    # columns (the last '#' line before the rows).
    calls, gain = [], None
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                names = line[1:].rstrip("\n").split("\t")
                if "gain" in names:
                    gain = names.index("gain")
                continue
            if not line.strip():
                continue
            if gain is None:
                sys.exit("%s: no '#chrom ...' line names a gain column" % path)
            c = line.rstrip("\n").split("\t")
            calls.append((c[0], int(c[1]), int(c[2]), float(c[gain])))
    return calls


def matches(a, others, tol):
    return any(o[0] == a[0] and abs(o[1] - a[1]) <= tol and abs(o[2] - a[2]) <= tol for o in others)


def overlaps(a, others):
    return any(o[0] == a[0] and o[1] < a[2] and a[1] < o[2] for o in others)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("windowed")
    p.add_argument("reference")
    p.add_argument("--tol", type=int, default=200)
    p.add_argument("--truth")
    p.add_argument("--brief", action="store_true", help="the summary line only")
    a = p.parse_args()
    w, r = read_bed(a.windowed), read_bed(a.reference)
    same = [c for c in w if matches(c, r, a.tol)]
    shifted = [c for c in w if not matches(c, r, a.tol) and overlaps(c, r)]
    extra = [c for c in w if not overlaps(c, r)]
    missed = [c for c in r if not overlaps(c, w)]
    line = "%d calls, reference %d: %d the same, %d shifted, %d extra, %d missed" % (
        len(w), len(r), len(same), len(shifted), len(extra), len(missed))
    if a.truth:
        truth = []
        with open(a.truth) as f:
            for t in f:
                x = t.split()
                if len(x) >= 3:
                    truth.append((float(x[0]) * 1000, float(x[1]) * 1000))
        def found(calls):
            return sum(1 for t in truth if any(c[1] < t[1] and c[2] > t[0] for c in calls))
        line += "; true hotspots found: %d and %d of %d" % (found(w), found(r), len(truth))
    print(line)
    if a.brief:
        return 0
    for c in shifted:
        print("  shifted %s:%d-%d gain %.1f" % c)
    for c in extra:
        print("  extra  %s:%d-%d gain %.1f" % c)
    for c in missed:
        print("  missed %s:%d-%d gain %.1f" % c)
    return 0


if __name__ == "__main__":
    sys.exit(main())
