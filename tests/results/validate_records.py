#!/usr/bin/python3
"""Runs KV17 with --json on every example (and on a run that a fatal error
ends) and checks each record against the JSON Schema in docs/: it must
validate, and CR and CD must follow exactly from NSC and EC in every
alignment. A record with a field taken out must not validate, so that a
schema which accepts anything is caught too.

Usage: validate_records.py path/to/KV17 path/to/source-tree
Needs Debian's python3-jsonschema (run with /usr/bin/python3).
"""
import copy
import json
import os
import subprocess
import sys
import tempfile

import jsonschema


def run(kv17, corpus, parameters, folder):
    out = os.path.join(folder, "record.json")
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    subprocess.run([kv17, "--json", out, corpus, parameters, os.path.join(folder, "r.txt"),
                    os.path.join(folder, "r.tex")], env=env, stderr=subprocess.DEVNULL,
                   check=False)
    with open(out, encoding="utf-8") as f:
        return json.load(f)


def alignments(record):
    yield from record["alignments"]
    if record["probabilities"]:
        for alternative in record["probabilities"]["alternatives"]:
            yield alternative["alignment"]


def check(name, record, validator):
    errors = sorted(validator.iter_errors(record), key=lambda e: list(e.path))
    for e in errors[:5]:
        print("%s: %s at %s" % (name, e.message, "/".join(map(str, e.path))))
    failures = len(errors)
    ids = {a["id"] for a in record["alignments"]}
    referred = [i for r in record["new_patterns"] for i in r["best_alignments"]]
    referred += [i for r in record["new_patterns"] for w in r["windows"]
                 for i in w["best_alignments"]]
    referred += [c["alignment"] for c in record["composite_alignments"]]
    for i in referred:
        if i not in ids:
            print("%s: ID%d is referred to but not in the alignments" % (name, i))
            failures += 1
    for a in alignments(record):
        nsc, ec = a["NSC"], a["EC"]
        if a["CD"] != nsc - ec or (ec != 0 and a["CR"] != nsc / ec):
            print("%s: ID%d: CR or CD do not follow from NSC and EC" % (name, a["id"]))
            failures += 1
    return failures


def main(kv17, source):
    with open(os.path.join(source, "docs", "results.schema.json"), encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    failures = 0
    examples = os.path.join(source, "examples")
    with tempfile.TemporaryDirectory() as folder:
        records = {}
        for name in sorted(os.listdir(examples)):
            corpus = os.path.join(examples, name, "corpus.txt")
            if os.path.exists(corpus):
                records[name] = run(kv17, corpus, os.path.join(examples, name, "parameters.txt"),
                                    folder)
        with open(os.path.join(folder, "c.txt"), "w") as f:
            f.write("[ [ (< a b) ] [ (X < a b > #X) ] ]")
        with open(os.path.join(folder, "p.txt"), "w") as f:
            f.write("PARAMETERS RECOGNISE_BRACKETS ON COST_FACTOR 1.0 WINDOW_SIZE 10 "
                    "END_PARAMETERS")
        records["fatal error"] = run(kv17, os.path.join(folder, "c.txt"),
                                     os.path.join(folder, "p.txt"), folder)
    for name, record in records.items():
        failures += check(name, record, validator)
    broken = copy.deepcopy(records["grammar"])
    del broken["alignments"][0]["columns"][0]["hit"]
    if validator.is_valid(broken):
        print("a record without a column's hit flag validates")
        failures += 1
    print("%d records checked, %d failures" % (len(records), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
