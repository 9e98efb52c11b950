"""One run from Python: texts or paths in, a Run out; fatal errors are
results, a missing binary is an exception."""

from __future__ import annotations

from pathlib import Path

import pytest

from kv17 import BinaryError, run

CORPUS = "[ [ (a b) ] [ (X a b #X) (Y b c #Y) ] ]"
SETTINGS = {"COST_FACTOR": 1.0, "FAIL_SCORE": -20, "HIT_STRUCTURE_ROWS": 100, "KEEP_ROWS": 5,
            "DRIVING_KEEP_ROWS": 2, "MAX_UNSUPPORTED_CYCLES": 2, "WINDOW_SIZE": 10,
            "BEST_ALIGNMENT_PRINT_LIMIT": 2}


def test_a_run_of_texts_in_a_folder_of_its_own(binary: str, tmp_path: Path) -> None:
    r = run(CORPUS, SETTINGS, workdir=tmp_path / "w", html=True, binary=binary)
    assert r.status == 0 and r.ended_by is None and r.finished
    assert r.folder == tmp_path / "w" and r.report.stat().st_size > 0
    assert r.view is not None and r.record.run.complete
    assert r.record.best()[1].CD is not None


@pytest.mark.parametrize("corpus, settings, message", [
    ("[ [ (< a b) ] [ (X < a b > #X) ] ]", dict(SETTINGS, RECOGNISE_BRACKETS=True), "terminated"),
    (CORPUS, dict(SETTINGS, KEEP_ROWS=300), "keep_rows too large"),
    ("[ [ (a b) ] ", SETTINGS, ""),
])
def test_a_fatal_error_is_a_result(binary: str, corpus: str, settings: dict,
                                   message: str) -> None:
    r = run(corpus, settings, binary=binary)
    assert r.status == 1 and r.finished
    assert r.ended_by and message in r.ended_by
    assert r.record.run.ended_by == r.ended_by


def test_a_binary_that_cannot_run(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.delenv("KV17", raising=False)
    monkeypatch.setenv("PATH", str(tmp_path))
    with pytest.raises(BinaryError, match="not found"):
        run(CORPUS, SETTINGS)
    with pytest.raises(BinaryError, match="not an executable"):
        run(CORPUS, SETTINGS, binary=tmp_path / "missing")
    script = tmp_path / "KV17"
    script.write_text("#!/nonexistent/interpreter\n")
    script.chmod(0o755)
    with pytest.raises(BinaryError, match="could not be started"):
        run(CORPUS, SETTINGS)  # found on PATH


def test_processor_seconds_are_the_runs_own(binary: str, tmp_path: Path) -> None:
    spin = tmp_path / "spin"
    spin.write_text(f"#!/bin/sh\ni=0; while [ $i -lt 200000 ]; do i=$((i+1)); done\n"
                    f"exec {binary} \"$@\"\n")
    spin.chmod(0o755)
    slow = run(CORPUS, SETTINGS, binary=spin)
    fast = run(CORPUS, SETTINGS, binary=binary)
    assert slow.cpu_seconds > 0.05 > fast.cpu_seconds
