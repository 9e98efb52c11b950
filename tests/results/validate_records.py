#!/usr/bin/python3
"""Runs KV17 with --json on every example and on a few runs of its own (a
fatal error, full traces, several New patterns, texts that are not UTF-8)
and checks each record against the JSON Schema in docs/: it must validate,
CR and CD must follow exactly from NSC and EC and absolute P from EC in
every alignment, every cell must be the corpus symbol it names, and every
alignment that the record refers to or the report prints with its scores
must be in the record. A record with a required field taken out must not
validate, so that a schema which accepts anything is caught too.

Usage: validate_records.py path/to/KV17 path/to/source-tree
Needs Debian's python3-jsonschema (run with /usr/bin/python3).
"""
import copy
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

import jsonschema


def digest(path):
    """The SHA-256 of a file, or None when it cannot be read."""
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except OSError:
        return None


def run(kv17, corpus, parameters, folder):
    """The record of a run, its report and the provenance it must give."""
    out = os.path.join(folder, "record.json")
    report = os.path.join(folder, "r.txt")
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    command = [kv17, "--json", out, corpus, parameters, report, os.path.join(folder, "r.tex")]
    provenance = {"command_line": command, "corpus_sha256": digest(corpus),
                  "parameters_sha256": digest(parameters), "timestamp": "1970-01-01T00:00:00Z",
                  "source_date_epoch": True}
    subprocess.run(command, env=env, stderr=subprocess.DEVNULL, check=False)
    with open(out, encoding="utf-8") as f, open(report, encoding="utf-8",
                                                   errors="replace") as r:
        return json.load(f), r.read(), provenance


GRAMMAR_OLD = """
    (S NP #NP V #V #S) (NP D #D N #N #NP)*2 (D 0 t h e #D)*3 (D 1 a #D)*2
    (N 0 c a t #N)*2 (N 1 d o g #N) (N 2 m a t #N) (V 0 s a t #V) (V 1 r a n #V)"""
GRAMMAR_SETTINGS = ("COST_FACTOR 1.0 FAIL_SCORE -20 HIT_STRUCTURE_ROWS 500 KEEP_ROWS 10 "
                    "DRIVING_KEEP_ROWS 5 MAX_UNSUPPORTED_CYCLES 4 MAX_ALIGNMENTS_IN_ONE_CYCLE 50 "
                    "WINDOW_SIZE 50 MAX_NEW_GAP 10 MAX_OLD_GAP 10 BEST_ALIGNMENT_PRINT_LIMIT 3 ")
SMALL_SETTINGS = ("COST_FACTOR 1.0 WINDOW_SIZE 10 FAIL_SCORE -20 HIT_STRUCTURE_ROWS 100 "
                  "KEEP_ROWS 5 DRIVING_KEEP_ROWS 2 MAX_UNSUPPORTED_CYCLES 2 "
                  "MAX_ALIGNMENTS_IN_ONE_CYCLE 20")

# Runs beside the examples: (name, corpus, settings). A corpus is written
# byte for byte (each character below U+0100 one byte).
CASES = [
    # Row 0 of the later sentences' alignments mixes the symbols of earlier
    # New patterns.
    ("three sentences",
     "[ [ (t h e c a t s a t) (a d o g r a n) (t h e m a t s a t) ] [" + GRAMMAR_OLD + " ] ]",
     GRAMMAR_SETTINGS),
    # Every traced alignment is printed with its scores: each must be there.
    ("every trace",
     "[ [ (t h e c a t s a t) ] [" + GRAMMAR_OLD + " ] ]",
     GRAMMAR_SETTINGS + "MAX_UNSUPPORTED_CYCLES 3 AUDIT_TRAIL ON SHOW_UNSELECTED_ALIGNMENTS ON "
     "SHOW_ALL_PARSING_ALIGNMENTS ON COMBINE_ALIGNMENTS ON PROBABILITIES ON VERBOSE ON"),
    ("fatal error", "[ [ (< a b) ] [ (X < a b > #X) ] ]",
     "RECOGNISE_BRACKETS ON COST_FACTOR 1.0 WINDOW_SIZE 10"),
    # The leaf table overflows in a cycle: a fatal error there.
    ("stopped in a cycle", "[ [ (t h e c a t s a t) ] [" + GRAMMAR_OLD + " ] ]",
     GRAMMAR_SETTINGS + "HIT_STRUCTURE_ROWS 4 AUDIT_TRAIL ON"),
    # No parameters file: its digest is null and the run stops outside any
    # New pattern.
    ("no parameters", "[ [ (a b) ] [ (a b) (c d) ] ]", None),
    # Notes: a setting turned off by another, a tag that does not match, and
    # formation cut short inside a cycle.
    ("notes", "[ [ (<s> a b </t>) ] [ (<s> S a b #S </s>) (<s> T c d #T </s>) ] ]",
     SMALL_SETTINGS + " RECOGNISE_XML_BRACKETS ON COMBINE_ALIGNMENTS ON AUDIT_TRAIL ON "
     "MAX_ALIGNMENTS_IN_ONE_CYCLE 0 USE_ABBREVIATIONS ON"),
    # No alignment matches the last New symbol.
    ("match all", "[ [ (t h e c a t s a t z) ] [" + GRAMMAR_OLD + " ] ]",
     GRAMMAR_SETTINGS + "MATCH_ALL_NEW_SYMBOLS ON"),
    # A parameters file longer than the 64 KiB the digest reads at a time.
    ("long parameters file", "[ [ (a b) ] [ (a b) (c d) ] ]",
     SMALL_SETTINGS + " " * 70000 + "KEEP_ROWS 5"),
    # An Old pattern matched whole: EC is 0 and CR is not finite.
    ("EC 0", "[ [ (a b) ] [ (a b) (c d) ] ]", SMALL_SETTINGS),
    # An overlong sequence and a surrogate are not UTF-8.
    ("not UTF-8", "[ [ (x\xC0\xAFy \xED\xA0\x80) ] [ (X x\xC0\xAFy #X) (Y z #Y) ] ]",
     SMALL_SETTINGS),
]

# What some of the records must hold: (run, path, value or test).
EXPECTED = [
    ("no parameters", ("provenance", "parameters_sha256"), None),
    ("no parameters", ("run", "stopped_at"), {"pattern": 0, "window": 0, "cycle": 0}),
    ("grammar", ("run", "stopped_at"), None),
    ("stopped in a cycle", ("run", "stopped_at"), lambda s: s and s["cycle"] > 1),
    ("grammar", ("run", "signal"), None),
    ("notes", ("notes",), [
        {"text": "COMBINE_ALIGNMENTS has been set to OFF because\n"
                 "ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT is OFF.",
         "pattern": 0, "window": 0, "cycle": 0},
        {"text": "</t> does not match <s>", "pattern": 0, "window": 0, "cycle": 0},
        {"text": "Formation of alignments cut short by MAX_ALIGNMENTS_IN_ONE_CYCLE (0)",
         "pattern": 1, "window": 1, "cycle": 1}]),
    ("match all", ("new_patterns", 0, "best_alignments"), []),
    ("match all", ("new_patterns", 0, "left_out_not_all_new"), lambda n: n > 0),
    ("grammar", ("new_patterns", 0, "left_out_not_all_new"), 0),
    # The best parse matches all nine New symbols; the best of the sentence
    # with a "z" no Old pattern holds leaves one of ten unmatched.
    ("grammar", (), lambda r: best_of(r)["new_symbols_matched"] == 9),
    ("match all", (), lambda r: max(a["new_symbols_matched"] for a in r["alignments"]) == 9),
    ("EC 0", ("alignments", 0, "EC"), 0.0),
    ("EC 0", ("alignments", 0, "CR"), None),
    ("not UTF-8", ("corpus", "new", 0, "symbols", 0, "text"), "x\uFFFD\uFFFDy"),
    ("not UTF-8", ("corpus", "new", 0, "symbols", 1, "text"), "\uFFFD\uFFFD\uFFFD"),
    ("grammar", ("run", "files", "latex_file"), "r.tex"),
]

# Fields a record cannot do without: with one taken out, the schema must
# refuse the record.
REQUIRED = [("alignments", 0, "columns", 0, "hit"), ("run", "files", "latex_file")]


def best_of(record):
    """The first best alignment of the first New pattern."""
    best = record["new_patterns"][0]["best_alignments"][0]
    return next(a for a in record["alignments"] if a["id"] == best)


def alignments(record):
    yield from record["alignments"]
    if record["probabilities"]:
        for alternative in record["probabilities"]["alternatives"]:
            yield alternative["alignment"]


def traced_window_lists(report):
    """The identifiers the audit trail lists after each window."""
    blocks = re.findall(r"^BEST ALIGNMENTS FOUND UP TO \d+ \(PATTERN.*?^END OF \(", report,
                        re.M | re.S)
    return [[int(i) for i in re.findall(r"^ID(\d+) : ", b, re.M)] for b in blocks]


def report_lines(report, heading, pattern):
    """The matches of pattern in the lines that follow heading, up to the
    first line that does not match; None when the report has no heading."""
    at = report.find(heading)
    if at < 0:
        return None
    found = []
    for line in report[at + len(heading):].split("\n"):
        m = re.fullmatch(pattern, line)
        if line and not m:
            break
        if m:
            found.append(m.groups())
    return found


def check_sections(name, record, report, provenance):
    """Provenance, statistics, key and frequencies against the report."""
    failures = 0
    got = {k: record["provenance"][k] for k in provenance}
    date = re.search(r"^Date and time, GMT .*$", report, re.M)
    if got != provenance or record["provenance"]["date"] != (date and date.group(0)):
        print("%s: the provenance is %r" % (name, record["provenance"]))
        failures += 1
    statistics = report_lines(report, "\nSTATISTICS\n\n", r"(.*) = (\d+)")
    if statistics is not None:
        s = record["statistics"]
        want = [s["original_alphabet_size"], s["current_alphabet_size"], s["old_patterns"],
                s["final_alignments"]]
        if [int(v) for _, v in statistics] != want:
            print("%s: the statistics differ from the report's" % name)
            failures += 1
    key = report_lines(report, "\nKEY\n\n", r"(.*) = (.*)")
    if [list(k) for k in key or []] != [[k["abbreviation"], k["text"]] for k in record["key"]]:
        print("%s: the key differs from the report's" % name)
        failures += 1
    fr = report_lines(report, "FREQUENCIES OF SYMBOL TYPES\n\n", r"(\S+) type = .*, fr = (\d+),.*")
    if fr:
        want = sorted((f["text"], f["fr"]) for f in record["corpus"]["symbol_frequencies"])
        if sorted((t, int(n)) for t, n in fr) != want:
            print("%s: the frequencies differ from the report's" % name)
            failures += 1
    # The parts of the composite alignments, as the trace's "Combination"
    # lines list them.
    combined = [[int(i) for i in re.findall(r"ID(\d+)", ids)] for ids in re.findall(
        r"^Combination C_ID\d+ \(score \S+\) sub-alignments:\n\n(.*)$", report, re.M)]
    if combined:
        by_id = {a["id"]: a for a in record["alignments"]}
        parts = [by_id[c["alignment"]]["parts"] for c in record["composite_alignments"]]
        if parts != combined:
            print("%s: the parts of the composites are %r, the trace shows %r" %
                  (name, parts, combined))
            failures += 1
    # A run that stopped in a cycle stopped in the last one the trace began.
    stopped = record["run"]["stopped_at"]
    began = re.findall(r"^START OF PATTERN (\d+), WINDOW (\d+), CYCLE (\d+):$", report, re.M)
    if stopped and stopped["cycle"] and began and \
            [int(n) for n in began[-1]] != [stopped["pattern"], stopped["window"], stopped["cycle"]]:
        print("%s: stopped at %r, the trace's last cycle is %r" % (name, stopped, began[-1]))
        failures += 1
    for note in record["notes"]:
        if note["text"] not in report:
            print("%s: the note %r is not in the report" % (name, note["text"]))
            failures += 1
    return failures


# What a verbose trace prints once for each thing a cycle counts.
TRACED_COUNTS = [
    ("purges", r"^PURGING OF HIT_STRUCTURE \("),
    ("formed", r"^NEW ALIGNMENT$"),
    ("duplicates", r" matches sequence ID\d+ and is discarded\.$"),
    ("mismatch", r"^Mismatch \(#"),
    ("out_of_order", r"^Anomalous ordering of symbols from New in hit sequence "),
    ("gaps_too_large", r"^Gaps too large in alignment "),
    ("partial", r" is only partially-matched and is deleted\.$"),
    ("fail_score", r" has a fail score and is deleted\.$"),
]


def check_cycles(name, record, report):
    """The figures of each cycle against the trace of the same cycle (when
    the report has one), and the best CD after a window's last cycle."""
    failures = 0
    for p in record["new_patterns"]:
        for w in p["windows"]:
            if w["cycles"] and w["best_alignments"]:
                best = next(a for a in record["alignments"] if a["id"] == w["best_alignments"][0])
                if w["cycles"][-1]["best_CD"] != best["CD"]:
                    print("%s: the best CD after window %d is not its best alignment's" %
                          (name, w["number"]))
                    failures += 1
            for c in w["cycles"]:
                label = "PATTERN %d, WINDOW %d, CYCLE %d" % (
                    record["new_patterns"].index(p) + 1, w["number"], c["number"])
                trace = re.search(r"^START OF %s:$(.*?)^END OF %s$" % (label, label), report,
                                  re.M | re.S)
                if not trace or "VERBOSE = ON" not in report:
                    continue
                got = dict(c["refused"], purges=c["purges"], formed=c["formed"],
                           duplicates=c["duplicates"])
                for field, line in TRACED_COUNTS:
                    traced = len(re.findall(line, trace.group(1), re.M))
                    if got.get(field, 0) != traced:
                        print("%s: %s: %s is %d, the trace shows %d" %
                              (name, label, field, got.get(field, 0), traced))
                        failures += 1
                kept = re.findall(r"^Number of alignments retained = (\d+)$", trace.group(1),
                                  re.M)
                if int(kept[-1] if kept else 0) != c["kept"]:
                    print("%s: %s: kept is %d, the trace shows %s" % (name, label, c["kept"], kept))
                    failures += 1
    return failures


def check(name, record, report, validator):
    errors = sorted(validator.iter_errors(record), key=lambda e: list(e.path))
    for e in errors[:5]:
        print("%s: %s at %s" % (name, e.message, "/".join(map(str, e.path))))
    failures = len(errors)
    patterns = {}
    if record["corpus"]:
        patterns = {p["id"]: p for p in record["corpus"]["new"] + record["corpus"]["old"]}
    ids = {a["id"] for a in record["alignments"]}
    referred = [i for r in record["new_patterns"] for i in r["best_alignments"]]
    referred += [i for r in record["new_patterns"] for w in r["windows"]
                 for i in w["best_alignments"]]
    referred += [c["alignment"] for c in record["composite_alignments"]]
    for a in alignments(record):
        referred += [i for i in (a["driving_source"], a["target_source"])
                     if i is not None and i not in patterns]
        referred += a["parts"]
    # Every alignment the report prints with its scores.
    referred += [int(i) for i in re.findall(r"^ID(\d+)(?: : \S+ : \S+)?, NSC = ", report, re.M)]
    referred += [int(i) for i in re.findall(r"^NEW ALIGNMENT\n\nID(\d+) : ", report, re.M)]
    for i in sorted(set(referred)):
        if i not in ids:
            print("%s: ID%d is referred to but not in the alignments" % (name, i))
            failures += 1
    # The window lists are those the audit trail prints, when it is on.
    traced = traced_window_lists(report)
    if traced and traced != [w["best_alignments"] for r in record["new_patterns"]
                             for w in r["windows"]]:
        print("%s: the window lists are not those of the audit trail" % name)
        failures += 1
    for a in alignments(record):
        nsc, ec = a["NSC"], a["EC"]
        if a["CD"] != nsc - ec or a["CR"] != (nsc / ec if ec != 0 else None):
            print("%s: ID%d: CR or CD do not follow from NSC and EC" % (name, a["id"]))
            failures += 1
        if a["absolute_p"] != 1.0 / 2.0 ** ec:
            print("%s: ID%d: absolute P is not 1 / 2^EC" % (name, a["id"]))
            failures += 1
        # Every cell names the corpus symbol it shows, and the rows list the
        # same places.
        places = [[] for _ in a["rows"]]
        for column in a["columns"]:
            for row, cell in enumerate(column["cells"]):
                if cell is None:
                    continue
                places[row].append({"pattern": cell["pattern"], "pos": cell["pos"]})
                symbols = patterns.get(cell["pattern"], {"symbols": []})["symbols"]
                if not (0 <= cell["pos"] < len(symbols) and
                        symbols[cell["pos"]]["text"] == cell["text"]):
                    print("%s: ID%d: the cell %r is not a corpus symbol" % (name, a["id"], cell))
                    failures += 1
        if places != [row["symbols"] for row in a["rows"]]:
            print("%s: ID%d: the rows do not list the places of the cells" % (name, a["id"]))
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
        for name, corpus, settings in CASES:
            with open(os.path.join(folder, "c.txt"), "wb") as f:
                f.write(corpus.encode("latin-1"))
            parameters = os.path.join(folder, "p.txt")
            if settings is None:
                parameters = os.path.join(folder, "none.txt")
            else:
                with open(parameters, "w", encoding="utf-8") as f:
                    f.write("PARAMETERS " + settings + " END_PARAMETERS")
            records[name] = run(kv17, os.path.join(folder, "c.txt"), parameters, folder)
    for name, (record, report, provenance) in records.items():
        failures += check(name, record, report, validator)
        failures += check_sections(name, record, report, provenance)
        failures += check_cycles(name, record, report)
    if (not records["xml"][0]["key"] or not records["inference"][0]["statistics"] or
            not records["windows"][0]["composite_alignments"]):
        print("no key, no statistics or no composite alignment to compare")
        failures += 1
    mixed = [a for a in records["three sentences"][0]["alignments"]
             if len({s["pattern"] for s in a["rows"][0]["symbols"]}) > 1]
    if not mixed:
        print("three sentences: no alignment mixes New patterns in its row 0")
        failures += 1
    for name, path, value in EXPECTED:
        got = records[name][0]
        for key in path:
            got = got[key]
        if path and path[-1].endswith("_file"):
            got = os.path.basename(got)
        if not (value(got) if callable(value) else got == value):
            print("%s: %s is %r, not %r" % (name, "/".join(map(str, path)), got, value))
            failures += 1
    for path in REQUIRED:
        broken = copy.deepcopy(records["grammar"][0])
        parent = broken
        for key in path[:-1]:
            parent = parent[key]
        del parent[path[-1]]
        if validator.is_valid(broken):
            print("a record without %s validates" % "/".join(map(str, path)))
            failures += 1
    # The record of a run a signal ended (the running-run tests make one).
    interrupted = copy.deepcopy(records["grammar"][0])
    interrupted["run"].update(status=130, complete=False, signal=2,
                              ended_by="The run was interrupted by SIGINT",
                              stopped_at={"pattern": 1, "window": 1, "cycle": 2})
    if not validator.is_valid(interrupted):
        print("the record of an interrupted run does not validate")
        failures += 1
    # The absolute P of an alignment is 1 / 2^EC; 2^-EC differs in the last
    # bit for some alignments, which must be among those checked.
    if not [a for record, _, _ in records.values() for a in alignments(record)
            if 1.0 / 2.0 ** a["EC"] != 2.0 ** -a["EC"]]:
        print("no record tells 1 / 2^EC from 2^-EC")
        failures += 1
    print("%d records checked, %d failures" % (len(records), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
