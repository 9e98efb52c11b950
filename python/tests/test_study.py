"""Studies end to end: the table against the records, resumption, fatal
errors, an interruption, a Dask cluster, the plots."""

from __future__ import annotations

import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Any

import pytest

from kv17 import Study
from kv17.execute import is_done, load_run, run_study
from kv17.table import cell, columns, read_table

STUDY = """[study]
corpora = ["corpora/*.txt"]
parameters = "base.txt"

[grid]
FAIL_SCORE = [-20, -10, 0]
KEEP_ROWS = [10, 300]   # 300 is more than KV17 allows: a fatal error
"""


@pytest.fixture(scope="module")
def study(source: Path, tmp_path_factory: Any) -> Study:
    folder = tmp_path_factory.mktemp("study")
    (folder / "corpora").mkdir()
    for name in ("grammar", "inference"):
        shutil.copy(source / "examples" / name / "corpus.txt", folder / "corpora" / f"{name}.txt")
    shutil.copy(source / "examples/grammar/parameters.txt", folder / "base.txt")
    (folder / "s.toml").write_text(STUDY)
    return Study.load(folder / "s.toml")


@pytest.fixture(scope="module")
def done(study: Study, binary: str) -> Path:
    """The study run once, locally."""
    out = study.path.parent / "out"
    r = run_study(study, out, jobs=4, binary=binary, bar=False)
    assert (r.total, r.started, r.finished, r.interrupted) == (12, 12, 12, False)
    assert r.failures == 6  # the fatal errors did not stop the study
    return out


def without_cpu(rows: list[dict[str, str]]) -> list[dict[str, str]]:
    return [{k: v for k, v in r.items() if k != "cpu_seconds"} for r in rows]


def test_the_table_is_what_the_records_hold(study: Study, done: Path) -> None:
    table = read_table(done / "results.csv")
    expected = []
    for spec in study.plan(_version(done)):
        record, meta = load_run(done / spec.folder)
        for r in record.rows():
            row = {"corpus": spec.corpus, **dict(spec.values), **r,
                   "cpu_seconds": meta["cpu_seconds"], "folder": spec.folder}
            expected.append({c: cell(row[c]) for c in columns(study)})
    assert table == expected
    assert list(table[0]) == ["corpus", "FAIL_SCORE", "KEEP_ROWS", "pattern", "status",
                              "ended_by", "best_id", "NSC", "EC", "CR", "CD", "category",
                              "new_matched", "old_patterns", "relative_p", "cpu_seconds", "folder"]
    fatal = [r for r in table if r["KEEP_ROWS"] == "300"]
    assert len(fatal) == 6 and all(r["status"] == "1" and r["ended_by"] == "keep_rows too large"
                                   and r["best_id"] == "" for r in fatal)
    grammar = next(r for r in table if r["corpus"] == "corpora/grammar.txt"
                   and r["FAIL_SCORE"] == "-20" and r["KEEP_ROWS"] == "10")
    assert (grammar["best_id"], grammar["CD"]) == ("160", "10.767224437761197")
    assert float(grammar["cpu_seconds"]) < 1
    described = (done / "study.json").read_text()
    assert all(spec.digest in described for spec in study.plan(_version(done)))


def _version(out: Path) -> str:
    import json

    return json.loads((out / "study.json").read_text())["version"]


def test_a_second_run_starts_none_and_a_removed_record_reruns_that_run(
        study: Study, done: Path, binary: str) -> None:
    before = (done / "results.csv").read_text()
    r = run_study(study, done, binary=binary, bar=False)
    assert (r.already_done, r.started) == (12, 0)
    assert (done / "results.csv").read_text() == before
    folders = sorted((done / "runs").iterdir())
    stamps = {f: (f / "run.json").stat().st_mtime_ns for f in folders}
    (folders[3] / "record.json").unlink()
    assert not is_done(folders[3])
    assert "not run yet" in subprocess.run(
        [sys.executable, "-m", "kv17", "study", "table", str(study.path), "--out", str(done),
         "--binary", binary], check=True, capture_output=True, text=True).stdout + \
        (done / "results.csv").read_text()
    r = run_study(study, done, binary=binary, bar=False)
    assert (r.already_done, r.started, r.finished) == (11, 1, 1)
    assert [f for f in folders if (f / "run.json").stat().st_mtime_ns != stamps[f]] == [folders[3]]
    assert without_cpu(read_table(done / "results.csv")) == \
        without_cpu(read_table_text(before))


def read_table_text(text: str) -> list[dict[str, str]]:
    import csv
    import io

    return list(csv.DictReader(io.StringIO(text)))


def test_an_interrupted_study_resumes_to_the_same_table(study: Study, done: Path, binary: str,
                                                        tmp_path: Path) -> None:
    slow = tmp_path / "slow-KV17"
    slow.write_text(f"#!/bin/sh\nsleep 0.2\nexec '{binary}' \"$@\"\n")
    slow.chmod(0o755)
    out = tmp_path / "out"
    command = [sys.executable, "-m", "kv17", "study", "run", str(study.path), "--out", str(out),
               "--jobs", "2"]
    p = subprocess.Popen(command + ["--binary", str(slow)], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, start_new_session=True)
    deadline = time.monotonic() + 30
    while sum(1 for f in (out / "runs").glob("*") if is_done(f)) < 2 if (out / "runs").exists() \
            else True:
        assert time.monotonic() < deadline and p.poll() is None
        time.sleep(0.02)
    os.killpg(p.pid, signal.SIGINT)  # as Ctrl-C on a terminal: the whole group
    stdout, stderr = p.communicate(timeout=30)
    assert p.returncode == 130, stderr
    assert "interrupted" in stderr
    runs = list((out / "runs").iterdir())
    assert not [f for f in runs if f.name.startswith(".")]  # no half-made folder left
    finished = [f for f in runs if is_done(f)]
    assert 2 <= len(finished) < 12 and len(finished) == len(runs)
    for f in finished:
        record, _ = load_run(f)
        assert record is not None and record.run.signal is None and \
            record.run.status in (0, 1) and record.run.processing_ended == (record.run.status == 0)
    r = subprocess.run(command + ["--binary", binary], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert f"{len(finished)} done before, {12 - len(finished)} to run, " \
        f"{12 - len(finished)} finished" in r.stdout
    assert without_cpu(read_table(out / "results.csv")) == \
        without_cpu(read_table(done / "results.csv"))


def test_a_dask_cluster_gives_the_same_table(study: Study, done: Path, binary: str,
                                             tmp_path: Path) -> None:
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        r = run_study(study, tmp_path / "out", scheduler=cluster.scheduler_address,
                      binary=binary, bar=False)
    assert (r.started, r.finished) == (12, 12)
    assert without_cpu(read_table(tmp_path / "out" / "results.csv")) == \
        without_cpu(read_table(done / "results.csv"))
    for f in (done / "runs").iterdir():
        there = tmp_path / "out" / "runs" / f.name
        assert sorted(p.name for p in there.iterdir()) == sorted(p.name for p in f.iterdir())
        assert (there / "report.txt").stat().st_size == (f / "report.txt").stat().st_size


def test_the_plots_are_drawn_and_not_blank(study: Study, done: Path) -> None:
    matplotlib = pytest.importorskip("matplotlib")
    import matplotlib.image

    from kv17.plot import plot_study
    from kv17.table import table_rows, write_outputs

    plan = study.plan(_version(done))
    written = plot_study(study, done, table_rows(study, done, plan))
    names = sorted(p.name for p in written)
    assert names == sorted(f"{stem}.{ext}" for ext in ("png", "svg") for stem in
                           ("cd_FAIL_SCORE", "cd_KEEP_ROWS", "heatmap_FAIL_SCORE_KEEP_ROWS",
                            "fatal_errors"))
    for p in written:
        if p.suffix == ".png":
            pixels = matplotlib.image.imread(p)[..., :3].reshape(-1, 3)
            colours = {tuple(c) for c in pixels[:: max(1, len(pixels) // 20000)].tolist()}
            assert len(colours) > 20, p  # axes, lines and labels, not one flat colour
        else:
            assert "<path" in p.read_text()
    write_outputs(study, done, plan, _version(done))
    index = (done / "index.html").read_text()
    assert index.count("<tr") == 1 + len(read_table(done / "results.csv"))
    assert "plots/fatal_errors.svg" in index and "/report.txt" in index
