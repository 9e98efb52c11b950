#!/usr/bin/env python3
"""Checks that KV17 ends cleanly wherever memory runs out.

  out_of_memory.py inject KV17 fail_alloc.so [--jobs J]
      The program of a KV17_PLAIN_PROCESS build, run with the allocator
      fail_alloc.so in front of the C library's: once for every N over the
      grammar example (with --json and --html) and for a sample of N over
      the heavy benchmark case: the N-th allocation failing and, separately,
      every allocation from the N-th on.
  out_of_memory.py limits KV17 [--jobs J]
      The product build, run on the heavy benchmark case under limits of its
      address space (ulimit -v) from a few megabytes up to more than the case
      needs; and on grammar80 with its New patterns on four threads, so that
      the worker threads run short too (making their contexts, searching,
      handing over).

Every run must end with status 0 and the report of a run without failures,
or with status 1 and "Not enough memory to continue the run" as the last line
of the report (or on standard error when no report was open yet); a JSON
record that is absent or valid JSON; an HTML view that is absent or
complete; and nothing from a sanitizer on standard error.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent.parent
MESSAGE = "Not enough memory to continue the run"
# The one message of its own: no room for the corpus text at the start of
# loading.
LOAD_MESSAGE = "Out of memory in 'load'"


@dataclass(frozen=True)
class Case:
    name: str
    corpus: Path
    parameters: Path
    options: tuple[str, ...] = ()  # for KV17, before the files


GRAMMAR = Case("grammar", HERE / "examples/grammar/corpus.txt",
               HERE / "examples/grammar/parameters.txt")
HEAVY = Case("heavy", HERE / "bench/heavy.corpus.txt", HERE / "bench/heavy.parameters.txt")
# 96 New patterns, one per alignment: searched on four threads, whose report
# is the same as one thread's.
GRAMMAR80 = Case("grammar80", HERE / "bench/grammar80.corpus.txt",
                 HERE / "bench/grammar80.parameters.txt", ("--jobs", "4"))


@dataclass
class Outcome:
    label: str
    status: int
    problems: list[str] = field(default_factory=list)


def masked(report: str) -> str:
    """The report with its processor-time figures masked."""
    return re.sub(r"^(Sifting time( per item)? = )\S*", r"\1#", report, flags=re.M)


def read(path: Path) -> str:
    try:
        return path.read_text(encoding="utf-8", errors="replace")
    except FileNotFoundError:
        return ""


def run_once(kv17: Path, case: Case, folder: Path, env: dict[str, str],
             limit_bytes: int | None = None) -> tuple[int, str]:
    """Runs KV17 on case with its outputs in folder; gives status and stderr."""
    folder.mkdir(parents=True, exist_ok=True)
    command = [str(kv17), *case.options, "--json", str(folder / "r.json"), "--html",
               str(folder / "r.html"), str(case.corpus), str(case.parameters), str(folder / "r.txt"),
               str(folder / "r.tex")]
    if limit_bytes is not None:
        # The limit is set by a shell of its own (the runs go on in threads).
        command = ["bash", "-c", f"ulimit -v {limit_bytes >> 10} && exec \"$@\"", "bash",
                   *command]
    done = subprocess.run(command, env={**os.environ, "SOURCE_DATE_EPOCH": "0", **env},
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
    return done.returncode, done.stderr.decode("utf-8", errors="replace")


def judge(label: str, status: int, stderr: str, folder: Path, reference: str) -> Outcome:
    """Checks the end of one run against the rules of the module docstring."""
    outcome = Outcome(label, status)
    problems = outcome.problems
    report = read(folder / "r.txt")
    if "Sanitizer" in stderr or "runtime error" in stderr:
        problems.append("sanitizer: " + stderr.strip().splitlines()[0])
    if status == 0:
        if masked(report) != reference:
            problems.append("status 0 but the report differs from a run without failures")
    elif status == 1:
        lines = [line for line in report.splitlines() if line.strip()]
        if lines:
            if lines[-1] not in (MESSAGE, LOAD_MESSAGE):
                problems.append(f"status 1, report ends with {lines[-1][:60]!r}")
        elif MESSAGE not in stderr:
            problems.append("status 1, no report and no message on standard error")
    else:
        problems.append(f"status {status}: " + (stderr.strip().splitlines() or [""])[-1][:80])
    if (folder / "r.json").exists():
        try:
            json.loads(read(folder / "r.json"))
        except ValueError as error:
            problems.append(f"JSON record not valid: {error}")
    if (folder / "r.html").exists() and not read(folder / "r.html").rstrip().endswith("</html>"):
        problems.append("HTML view incomplete")
    return outcome


def check_runs(kv17: Path, case: Case, runs: list[tuple[str, dict[str, str], int | None]],
               jobs: int, reference: str, work: Path) -> list[Outcome]:
    def one(index: int) -> Outcome:
        label, env, limit = runs[index]
        folder = work / f"{case.name}.{index}"
        status, stderr = run_once(kv17, case, folder, env, limit)
        outcome = judge(label, status, stderr, folder, reference)
        if not outcome.problems:
            shutil.rmtree(folder, ignore_errors=True)
        return outcome

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(one, range(len(runs))))


def reference_run(kv17: Path, case: Case, work: Path, env: dict[str, str]) -> str:
    folder = work / f"{case.name}.reference"
    status, stderr = run_once(kv17, case, folder, env)
    if status != 0:
        sys.exit(f"{case.name}: a run without failures ends with status {status}: {stderr}")
    return masked(read(folder / "r.txt"))


def allocation_count(kv17: Path, case: Case, work: Path, preload: dict[str, str]) -> int:
    count = work / f"{case.name}.count"
    run_once(kv17, case, work / f"{case.name}.counting", {**preload,
                                                           "KV17_COUNT_ALLOC": str(count)})
    return int(count.read_text())


SHOWN = 20  # failed runs named in a summary


def summary(outcomes: list[Outcome]) -> bool:
    """Prints the outcomes by kind; true when every run ended cleanly."""
    by_status: dict[int, int] = {}
    for o in outcomes:
        by_status[o.status] = by_status.get(o.status, 0) + 1
    print("  runs by status: " + ", ".join(f"{s}: {n}" for s, n in sorted(by_status.items())))
    failed = [o for o in outcomes if o.problems]
    for o in failed[:SHOWN]:
        print(f"  FAILED {o.label}: " + "; ".join(o.problems))
    if len(failed) > SHOWN:
        print(f"  ... and {len(failed) - SHOWN} more")
    return not failed


def inject(kv17: Path, library: Path, jobs: int, work: Path) -> bool:
    preload = {"LD_PRELOAD": str(library)}
    ok = True
    grammar_reference = reference_run(kv17, GRAMMAR, work, preload)
    total = allocation_count(kv17, GRAMMAR, work, preload)
    print(f"grammar example: {total} allocations, each failing in turn, alone and with "
          "every later one")
    runs = [(f"grammar N={n}", {**preload, "KV17_FAIL_ALLOC": str(n)}, None)
            for n in range(1, total + 1)]
    runs += [(f"grammar from N={n}", {**preload, "KV17_FAIL_ALLOC_FROM": str(n)}, None)
             for n in range(1, total + 1)]
    ok &= summary(check_runs(kv17, GRAMMAR, runs, jobs, grammar_reference, work))

    heavy_reference = reference_run(kv17, HEAVY, work, preload)
    total = allocation_count(kv17, HEAVY, work, preload)
    samples = sorted({max(1, total * i // 200) for i in range(200)})
    print(f"heavy case: {total} allocations, {len(samples)} of them failing, "
          "alone and with every later one")
    runs = [(f"heavy N={n}", {**preload, "KV17_FAIL_ALLOC": str(n)}, None) for n in samples]
    runs += [(f"heavy from N={n}", {**preload, "KV17_FAIL_ALLOC_FROM": str(n)}, None)
             for n in samples]
    ok &= summary(check_runs(kv17, HEAVY, runs, jobs, heavy_reference, work))
    return ok


def limits_of(kv17: Path, case: Case, megabytes: list[int], jobs: int, work: Path) -> bool:
    reference = reference_run(kv17, case, work, {})
    print(f"{case.name} case {' '.join(case.options)} under address-space limits of "
          f"{megabytes} MB")
    runs = [(f"{case.name} ulimit -v {mb} MB", {}, mb << 20) for mb in megabytes]
    outcomes = check_runs(kv17, case, runs, jobs, reference, work)
    ok = summary(outcomes)
    print("  statuses: " + ", ".join(f"{mb} MB: {o.status}" for mb, o in zip(megabytes, outcomes)))
    if outcomes[-1].status != 0:
        print(f"  FAILED: the largest limit ({megabytes[-1]} MB) should let the run complete")
        ok = False
    return ok


def limits(kv17: Path, jobs: int, work: Path) -> bool:
    ok = limits_of(kv17, HEAVY, [*range(3, 65), 80, 96, 512], jobs, work)
    # Each thread takes its stack and an arena of the C library's allocator
    # (up to 64 MB of addresses): the limits run up to past four of them.
    ok &= limits_of(kv17, GRAMMAR80, [*range(3, 33), *range(40, 400, 16), 1024], jobs, work)
    return ok


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["inject", "limits"])
    parser.add_argument("kv17", type=Path)
    parser.add_argument("library", type=Path, nargs="?")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    parser.add_argument("--keep", type=Path, help="keep the runs that failed in this folder")
    parser.add_argument("--all", action="store_true", help="name every failed run")
    args = parser.parse_args()
    if args.all:
        global SHOWN
        SHOWN = 1 << 30
    work = args.keep or Path(tempfile.mkdtemp(prefix="kv17-oom-"))
    work.mkdir(parents=True, exist_ok=True)
    try:
        if args.mode == "inject":
            if not args.library:
                parser.error("inject needs the allocator library")
            ok = inject(args.kv17.resolve(), args.library.resolve(), args.jobs, work)
        else:
            ok = limits(args.kv17.resolve(), args.jobs, work)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("out of memory: every run ended cleanly" if ok else "out of memory: FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
