"""Study files: the runs they describe, and errors that name the line."""

from __future__ import annotations

from pathlib import Path

import pytest

from kv17 import Study, StudyError


@pytest.fixture
def folder(tmp_path: Path) -> Path:
    (tmp_path / "c").mkdir()
    for name in ("a", "b"):
        (tmp_path / "c" / f"{name}.txt").write_text(f"[ [ ({name}) ] [ (X {name} #X) ] ]")
    (tmp_path / "base.txt").write_text("PARAMETERS FAIL_SCORE -20 END_PARAMETERS\n")
    return tmp_path


HEAD = '[study]\ncorpora = ["c/*.txt"]\nparameters = "base.txt"\n'


def test_the_runs_of_a_grid_and_a_zip(folder: Path) -> None:
    (folder / "s.toml").write_text(HEAD + "[grid]\nFAIL_SCORE = [-20, 0]\nCOST_FACTOR = [1, 2.5]\n"
                                   "[zip]\nKEEP_ROWS = [10, 20]\nDRIVING_KEEP_ROWS = [5, 10]\n")
    s = Study.load(folder / "s.toml")
    plan = s.plan("KV17 1.0.0")
    assert [c for c, _ in s.corpora] == ["c/a.txt", "c/b.txt"]
    assert len(plan) == 2 * 2 * 2 * 2 and len({p.digest for p in plan}) == len(plan)
    first = plan[0]
    assert first.values == (("FAIL_SCORE", -20), ("COST_FACTOR", 1), ("KEEP_ROWS", 10),
                            ("DRIVING_KEEP_ROWS", 5))
    assert first.parameters == "PARAMETERS FAIL_SCORE -20 \nCOST_FACTOR 1.0\nKEEP_ROWS 10\n" \
        "DRIVING_KEEP_ROWS 5\nEND_PARAMETERS\n"
    assert [dict(p.values)["KEEP_ROWS"] for p in plan[:4]] == [10, 20, 10, 20]
    assert s.plan("KV17 1.0.1")[0].digest != first.digest
    assert s.default_out == folder / "s"


@pytest.mark.parametrize("body, line, message", [
    (HEAD + "[grid]\nFAIL_SCORE = [0]\nFAIL_SCOR = [1]\n", 6, "FAIL_SCOR is not a keyword"),
    (HEAD + "[grid]\n\nCOST_FACTOR = [1.0, \"x\"]\n", 6, "COST_FACTOR takes a number"),
    (HEAD + "[zip]\nKEEP_ROWS = [1, 2]\nDRIVING_KEEP_ROWS = [1]\n", 5, "one length"),
    (HEAD + "[grid]\nPROBABILITIES = [1]\n", 5, "PROBABILITIES takes true/false"),
    (HEAD + "[grid]\nWINDOW_SIZE = []\n", 5, "no values"),
    (HEAD + "[grid]\nKEEP_ROWS = [1]\n[zip]\nKEEP_ROWS = [2]\n", 7, "both"),
    (HEAD + "views = 1\n", 4, "views must be"),
    (HEAD + "jobs = 4\n", 4, "unknown key jobs"),
    (HEAD.replace("c/*.txt", "d/*.txt"), 2, "no such corpus"),
    (HEAD.replace("base.txt", "none.txt"), 3, "none.txt"),
    (HEAD + "[grid\n", 4, "line 4"),
    (HEAD + "[runs]\n", 4, "unknown table"),
])
def test_an_error_names_the_line(folder: Path, body: str, line: int, message: str) -> None:
    (folder / "s.toml").write_text(body)
    with pytest.raises(StudyError, match=message) as e:
        Study.load(folder / "s.toml")
    assert str(e.value).startswith(f"{folder / 's.toml'}:{line}: ")
