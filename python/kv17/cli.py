"""kv17 study run|table|plot STUDY.toml [--out DIR] ..."""

from __future__ import annotations

import argparse
import sys
from typing import Optional

from .parameters import ParameterError
from .record import RecordError
from .runner import BinaryError
from .study import Study, StudyError, resolve_out


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="kv17", description="Studies of many KV17 runs.")
    sub = p.add_subparsers(dest="command", required=True)
    study = sub.add_parser("study", help="run a study, or make its table and plots")
    actions = study.add_subparsers(dest="action", required=True)
    for name, text in (("run", "run what is not done yet, then write the table"),
                       ("table", "write results.csv, study.json and index.html"),
                       ("plot", "draw the plots (PNG and SVG) and write index.html")):
        a = actions.add_parser(name, help=text)
        a.add_argument("study", help="the study file (TOML)")
        a.add_argument("--out", help="the study's folder (default: beside the study file, "
                       "named after it)")
        a.add_argument("--binary", help="the KV17 binary (default: $KV17, then KV17 on PATH)")
        if name == "run":
            a.add_argument("--jobs", type=int, help="KV17 processes at once (default: one per "
                           "core)")
            a.add_argument("--scheduler", help="the address of a Dask scheduler "
                           "(tcp://HOST:PORT): run on its cluster")
            a.add_argument("--shared", action="store_true",
                           help="with --scheduler: the workers see --out at the same path "
                           "and write the run folders there themselves")
    return p


def main(argv: Optional[list[str]] = None) -> int:
    args = _parser().parse_args(argv)
    try:
        study = Study.load(args.study)
        out = resolve_out(study, args.out)
        if args.action == "run":
            from .execute import run_study

            if args.jobs is not None and args.jobs < 1:
                raise StudyError("--jobs must be at least 1")
            r = run_study(study, out, jobs=args.jobs, scheduler=args.scheduler,
                          binary=args.binary, shared=args.shared)
            print(f"{r.total} runs: {r.already_done} done before, {r.started} to run, "
                  f"{r.finished} finished ({r.failures} failed or unfinished); "
                  f"table: {out / 'results.csv'}")
            if r.interrupted:
                print("interrupted: what finished is kept; run the study again to resume",
                      file=sys.stderr)
                return 130
            return 0
        from .table import plan_for, table_rows, write_outputs

        plan, version = plan_for(study, out, args.binary)
        if args.action == "plot":
            from .plot import plot_study

            for p in plot_study(study, out, table_rows(study, out, plan)):
                print(p)
        write_outputs(study, out, plan, version)
        print(out / "results.csv")
        print(out / "index.html")
        return 0
    except (StudyError, BinaryError, ParameterError, RecordError, OSError) as e:
        print(f"kv17: {e}", file=sys.stderr)
        return 2
