#!/usr/bin/env python3
"""Prints the best alignments of a KV17 results record as a table.

Usage: alignments_table.py RECORD.json [--check]

RECORD.json is the file written by `KV17 --json RECORD.json ...`. For every
New pattern the table lists its best alignments in the order the report
prints them, with the identifiers they were built from and their scores.
With --check, CR and CD are also recomputed from NSC and EC (the record keeps
every figure at full precision, so they must agree exactly); the script then
exits with status 1 when any does not.
"""
import json
import sys


FORMAT = "kv17-results/2"


def scores_agree(a):
    """CD is NSC - EC and CR is NSC / EC, exactly; a figure that is not
    finite is null (CR when EC is 0), and what cannot be computed from a null
    figure is not compared."""
    nsc, ec, cr, cd = a["NSC"], a["EC"], a["CR"], a["CD"]
    if nsc is None or ec is None:
        return True
    if cd is not None and cd != nsc - ec:
        return False
    if ec == 0:
        return cr is None
    return cr == nsc / ec


def source(value):
    return "NIL" if value is None else "ID%d" % value


def figure(value, digits="%.2f"):
    return "-" if value is None else digits % value


def main(argv):
    if len(argv) < 2 or argv[1].startswith("-"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    check = "--check" in argv[2:]
    with open(argv[1], encoding="utf-8") as f:
        record = json.load(f)
    if record.get("format") != FORMAT:
        print("not a %s record: %s" % (FORMAT, argv[1]), file=sys.stderr)
        return 2
    mismatches = 0
    header = "%-8s %-7s %-15s %8s %8s %6s %8s  %-18s %s" % (
        "pattern", "id", "sources", "NSC", "EC", "CR", "CD", "absolute P", "category")
    print(header)
    print("-" * len(header))
    alignments = {a["id"]: a for a in record["alignments"]}
    for result in record["new_patterns"]:
        for a in (alignments[i] for i in result["best_alignments"]):
            print("%-8s %-7s %-15s %8s %8s %6s %8s  %-18s %s" % (
                "ID%d" % result["pattern"], "ID%d" % a["id"],
                source(a["driving_source"]) + " : " + source(a["target_source"]),
                figure(a["NSC"]), figure(a["EC"]), figure(a["CR"]), figure(a["CD"]),
                figure(a["absolute_p"], "%.12g"), a["category"] or "NULL_VALUE"))
            if check and not scores_agree(a):
                print("  CR or CD of ID%d differ from NSC and EC" % a["id"])
                mismatches += 1
    status = record["run"]
    if status["ended_by"]:
        print("\nThe run ended with: " + status["ended_by"].strip())
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
