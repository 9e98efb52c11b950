#!/usr/bin/env python3
"""Differential check: runs two KV17 binaries on generated corpora with varied
settings and compares what they write (report with the processor-time figures
masked, latex file, exit status; with --results the JSON record and the HTML
view too, the binary's name in their command line masked).

Usage: bench/differential.py REFERENCE NEW [--count N] [--seed S] [--jobs J]
                             [--keep DIR] [--results] [--new-args ARGS]
                             [--extra-new K]
--new-args gives the new binary options of its own ("--jobs 8"), masked where
the record and the view name its command line; --extra-new adds up to K more
New patterns to every corpus (drawn apart, so that the corpora of a seed
without it stay the same).
Exit status 0 when every case gives the same result; differing cases are
copied to DIR (default /tmp/kv17-differential) for a closer look."""
import argparse
import json
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

WORDS = ["cat", "dog", "mat", "sat", "ran", "the", "a", "hat", "tat", "cab", "bad",
         "dab", "tab", "act", "at", "an", "and", "man", "can", "nab"]
MASK = re.compile(r"^(Sifting time(?: per item)? = )\S*", re.M)


def spell(word):
    return " ".join(word)


def plain_corpus(rng):
    words = rng.sample(WORDS, rng.randint(3, 10))
    classes = ["N", "V", "D"]
    old = []
    for i, w in enumerate(words):
        c = rng.choice(classes)
        form = rng.random()
        if form < 0.6:
            old.append("(%s %d %s #%s)" % (c, i, spell(w), c))
        elif form < 0.8:
            old.append("(%s%d %s)" % (c, i, spell(w)))
        else:
            old.append("(!%s %s #%s)" % (c + str(i), spell(w), c))
    for _ in range(rng.randint(0, 3)):
        parts = " ".join("%s #%s" % (c, c) for c in rng.sample(classes, rng.randint(1, 3)))
        old.append("(S%d %s #S)" % (rng.randint(0, 99), parts))
    old = ["%s*%d" % (p, rng.randint(1, 5)) if rng.random() < 0.5 else p for p in old]
    new = []
    for _ in range(rng.randint(1, 3)):
        sentence = [rng.choice(words) for _ in range(rng.randint(1, 7))]
        text = " ".join(spell(w) for w in sentence)
        if rng.random() < 0.15:
            text += " " + rng.choice("xyzq")
        new.append("(%s)" % text)
    return new, old


def bracket_corpus(rng):
    words = rng.sample(WORDS, rng.randint(3, 8))
    old = []
    for i, w in enumerate(words):
        c = rng.choice(["N", "V", "D"])
        old.append("(< %s %s > #%s)" % (c, spell(w), c) if rng.random() < 0.7
                   else "(< %s%d %s >)" % (c, i, spell(w)))
    if rng.random() < 0.7:
        old.append("(< S < N > < V > >)")
    new = []
    for _ in range(rng.randint(1, 2)):
        sentence = [rng.choice(words) for _ in range(rng.randint(1, 3))]
        new.append("(%s)" % " ".join("< %s >" % spell(w) for w in sentence))
    return new, old


def xml_corpus(rng):
    words = rng.sample(WORDS, rng.randint(3, 8))
    tags = ["np", "vp", "d", "w"]
    old = []
    for i, w in enumerate(words):
        t = rng.choice(tags)
        old.append("(<%s> %s %d %s #%s </%s>)" % (t, t.upper(), i, spell(w), t.upper(), t))
    if rng.random() < 0.7:
        old.append("(<s> S <np> #NP </np> <vp> #VP </vp> #S </s>)")
    new = []
    for _ in range(rng.randint(1, 2)):
        inner = " ".join("<%s> %s </%s>" % (t, spell(rng.choice(words)), t)
                         for t in rng.sample(tags, rng.randint(1, 3)))
        new.append("(<s> %s </s>)" % inner if rng.random() < 0.7 else "(%s)" % inner)
    return new, old


def corpus_text(new, old):
    return "[\n  [ " + "\n    ".join(new) + " ]\n  [\n    " + "\n    ".join(old) + "\n  ]\n]\n"


def parameters(rng, kind):
    p = {}
    p["COST_FACTOR"] = rng.choice(["1.0", "2.0", "3.0", "0.5"])
    p["FAIL_SCORE"] = str(rng.choice([-20, -50, -5, 0, 5]))
    p["HIT_STRUCTURE_ROWS"] = str(rng.choice([3, 6, 8, 10, 16, 24, 40, 100, 400, 2000]))
    keep = rng.randint(1, 12)
    p["KEEP_ROWS"] = str(keep)
    p["DRIVING_KEEP_ROWS"] = str(rng.randint(0, keep))
    p["MAX_UNSUPPORTED_CYCLES"] = str(rng.randint(1, 5))
    p["MAX_ALIGNMENTS_IN_ONE_CYCLE"] = str(rng.choice([0, 1, 3, 10, 60]))
    p["WINDOW_SIZE"] = str(rng.choice([3, 5, 8, 20, 50]))
    p["MAX_NEW_GAP"] = str(rng.randint(0, 4))
    p["MAX_OLD_GAP"] = str(rng.randint(0, 4))
    p["BEST_ALIGNMENT_PRINT_LIMIT"] = str(rng.randint(1, 4))
    switches = ["PROBABILITIES", "SHOW_AL_STRUCTURE", "SHOW_HIT_STRUCTURE",
                "SHOW_UNSELECTED_ALIGNMENTS", "VERBOSE", "USE_ABBREVIATIONS",
                "SHOW_ALL_PARSING_ALIGNMENTS", "ID_C_SYMBOL_CONSTRAINT",
                "MATCH_ALL_DATA_SYMBOLS", "MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS",
                "MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS", "MATCH_ALL_NEW_SYMBOLS",
                "AUDIT_TRAIL"]
    for s in switches:
        if rng.random() < (0.5 if s in ("AUDIT_TRAIL", "PROBABILITIES", "VERBOSE") else 0.15):
            p[s] = "ON"
    if rng.random() < 0.4:
        p["COMBINE_ALIGNMENTS"] = "ON"
        p["ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT"] = "ON"
        p["COMBINATION_LIMIT"] = str(rng.randint(1, 4))
    elif rng.random() < 0.3:
        p["ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT"] = "ON"
    if kind == "brackets":
        p["RECOGNISE_BRACKETS"] = "ON"
        if rng.random() < 0.4:
            p["BRACKETS_ID_SYMBOL_CONSTRAINT"] = "ON"
    if kind == "xml":
        p["RECOGNISE_XML_BRACKETS"] = "ON"
    if rng.random() < 0.3:
        p["ALIGNMENT_FORMAT"] = "H"
        p["WRITE_AL_CHARS_LENGTH"] = str(rng.choice([200, 400]))
        p["WRITE_SECTION_CHARS_LENGTH"] = str(rng.choice([60, 100]))
    return "PARAMETERS\n" + "".join("%s %s\n" % kv for kv in p.items()) + "END_PARAMETERS\n"


def make_case(seed, extra_new=0):
    rng = random.Random(seed)
    kind = rng.choice(["plain", "plain", "brackets", "xml"])
    new, old = {"plain": plain_corpus, "brackets": bracket_corpus, "xml": xml_corpus}[kind](rng)
    params = parameters(rng, kind)
    if extra_new > 0:
        # More New patterns of the same kind, from a generator of their own.
        more = random.Random(seed + 1_000_003)
        pick = {"plain": plain_corpus, "brackets": bracket_corpus, "xml": xml_corpus}[kind]
        while len(new) < extra_new + 1:
            new += pick(more)[0]
        new = new[:more.randint(len(new) - extra_new + 1, len(new))]
    return corpus_text(new, old), params


def run(binary, folder, name, results=False, extra=()):
    report = os.path.join(folder, name + ".txt")
    latex = os.path.join(folder, name + ".tex")
    record = os.path.join(folder, name + ".json")
    view = os.path.join(folder, name + ".html")
    options = list(extra) + (["--json", record, "--html", view] if results else [])
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    try:
        p = subprocess.run([binary] + options + [os.path.join(folder, "corpus.txt"),
                            os.path.join(folder, "parameters.txt"), report, latex],
                           env=env, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None
    def read(path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return b""
    def masked(path):
        # The command line and the files' names hold the binary's and this
        # run's own outputs' paths.
        text = read(path)
        # The new binary's own options, where the record and the view name
        # its command line.
        if extra:
            text = text.replace("".join(json.dumps(a) + "," for a in extra).encode(), b"", 1)
        for own, token in ((binary, "KV17"), (report, "REPORT"), (latex, "LATEX"),
                           (record, "RECORD"), (view, "VIEW")):
            text = text.replace(own.encode(), token.encode())
        return text
    text = MASK.sub(r"\1#", read(report).decode("latin-1"))
    outputs = (masked(record), masked(view)) if results else ()
    return (p.returncode, text, read(latex), p.stdout, p.stderr) + outputs


def check(args, work, seed):
    folder = os.path.join(work, str(seed))
    os.makedirs(folder, exist_ok=True)
    corpus, params = make_case(seed, args.extra_new)
    with open(os.path.join(folder, "corpus.txt"), "w") as f:
        f.write(corpus)
    with open(os.path.join(folder, "parameters.txt"), "w") as f:
        f.write(params)
    ref = run(args.reference, folder, "reference", args.results)
    if ref is None:
        return seed, "skipped"
    new = run(args.new, folder, "new", args.results, shlex.split(args.new_args))
    if new != ref:
        target = os.path.join(args.keep, str(seed))
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(folder, target)
        return seed, "differs"
    shutil.rmtree(folder, ignore_errors=True)
    return seed, "same" if ref[0] == 0 else "same (fatal)"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("reference")
    ap.add_argument("new")
    ap.add_argument("--count", type=int, default=500)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--keep", default="/tmp/kv17-differential")
    ap.add_argument("--results", action="store_true",
                    help="also compare the JSON record and the HTML view")
    ap.add_argument("--new-args", default="",
                    help='options for the new binary alone, such as "--jobs 8"')
    ap.add_argument("--extra-new", type=int, default=0,
                    help="up to this many more New patterns in every corpus")
    args = ap.parse_args()
    args.reference = os.path.abspath(args.reference)
    args.new = os.path.abspath(args.new)
    os.makedirs(args.keep, exist_ok=True)
    counts = {}
    with tempfile.TemporaryDirectory() as work:
        with ThreadPoolExecutor(args.jobs) as pool:
            seeds = range(args.seed, args.seed + args.count)
            for seed, result in pool.map(lambda s: check(args, work, s), seeds):
                counts[result] = counts.get(result, 0) + 1
                if result == "differs":
                    print("differs: seed %d (kept in %s/%d)" % (seed, args.keep, seed))
    print(", ".join("%s %d" % kv for kv in sorted(counts.items())))
    return 1 if counts.get("differs") else 0


if __name__ == "__main__":
    sys.exit(main())
