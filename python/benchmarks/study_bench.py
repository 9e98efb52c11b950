#!/usr/bin/python3
"""The cost of a study beyond KV17 itself, and how a study scales with cores.

Usage: study_bench.py KV17 [JOBS ...]   (default JOBS: 1 4 8)

Makes a 500-run study of the grammar example (FAIL_SCORE x MAX_NEW_GAP x
KEEP_ROWS), runs it from scratch once for each number of jobs and prints the
wall time of each (table, study.json and index included), the speed-up over
one job against the 0.8 N aimed at, and, for one job, the study's own time
per run: the wall time less the time spent waiting for the KV17 processes,
and less the time xargs takes for the same runs.
First the same runs are made by xargs -P N alone, KV17 with nothing around
it, to show what the machine allows at the time (it may be shared).
"""

from __future__ import annotations

import json
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from kv17 import Study  # noqa: E402
from kv17.execute import run_study  # noqa: E402

SOURCE = Path(__file__).resolve().parents[2]
STUDY = """[study]
corpora = ["corpus.txt"]
parameters = "parameters.txt"

[grid]
FAIL_SCORE = [-25, -24, -23, -22, -21, -20, -19, -18, -17, -16]
MAX_NEW_GAP = [6, 7, 8, 9, 10]
KEEP_ROWS = [5, 6, 7, 8, 9, 10, 11, 12, 13, 14]
"""


def _plain(binary: str, study: Study, folder: Path, n: int) -> float:
    """The wall time of the study's runs made by xargs -P n with nothing
    around them: what this machine allows now."""
    folder.mkdir()
    corpus = study.corpora[0][1]
    for i, spec in enumerate(study.plan("plain")):
        (folder / str(i)).mkdir()
        (folder / str(i) / "p.txt").write_text(spec.parameters)
    names = "\n".join(str(folder / str(i)) for i in range(500)) + "\n"
    start = time.perf_counter()
    subprocess.run(["xargs", "-P", str(n), "-I{}", binary, "--json", "{}/r.json", str(corpus),
                    "{}/p.txt", "{}/r.txt", "{}/r.tex"], input=names.encode(), check=True)
    return time.perf_counter() - start


def main(binary: str, jobs: list[int]) -> None:
    with tempfile.TemporaryDirectory() as tmp:
        folder = Path(tmp)
        for name in ("corpus.txt", "parameters.txt"):
            shutil.copy(SOURCE / "examples/grammar" / name, folder / name)
        (folder / "study.toml").write_text(STUDY)
        study = Study.load(folder / "study.toml")
        times = {}
        plain = {}
        for n in jobs:
            plain[n] = _plain(binary, study, folder / f"plain{n}", n)
        print("KV17 alone, the same 500 runs through xargs -P N: " +
              ", ".join(f"N={n}: {t:.3f} s" + (f" (speed-up {plain[1] / t:.2f})"
                                                if 1 in plain and n != 1 else "")
                        for n, t in plain.items()), file=sys.stderr, flush=True)
        for n in jobs:
            out = folder / f"out{n}"
            start = time.perf_counter()
            r = run_study(study, out, jobs=n, binary=binary, bar=False)
            times[n] = time.perf_counter() - start
            assert r.finished == 500, r
            runs = [json.loads(p.read_text()) for p in out.glob("runs/*/run.json")]
            kv17_wall = sum(m["wall_seconds"] for m in runs)
            kv17_cpu = sum(m["cpu_seconds"] for m in runs)
            line = f"jobs {n}: {times[n]:.3f} s for 500 runs"
            if n == 1:
                line += (f"; KV17 processes {kv17_wall:.3f} s wall, {kv17_cpu:.3f} s cpu; "
                         f"the study's own cost per run: "
                         f"{1000 * (times[n] - kv17_wall) / 500:.2f} ms beyond waiting for "
                         f"KV17, {1000 * (times[n] - plain[1]) / 500:.2f} ms beyond xargs")
            elif 1 in times:
                line += (f"; speed-up {times[1] / times[n]:.2f} "
                         f"(aimed at: at least {0.8 * n:.1f})")
            print(line, file=sys.stderr, flush=True)


if __name__ == "__main__":
    main(sys.argv[1], [int(a) for a in sys.argv[2:]] or [1, 4, 8])
