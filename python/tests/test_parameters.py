"""Writing parameters files: a base with values set, and settings alone."""

from __future__ import annotations

from pathlib import Path

import pytest

from kv17 import ParameterError, run, text_of, with_values

BASE = """PARAMETERS
/* FAIL_SCORE in a comment stays as it is */
FAIL_SCORE -20 COST_FACTOR
  1.0
KEEP_ROWS 10
END_PARAMETERS
"""


@pytest.mark.parametrize("values, expected", [
    ({"FAIL_SCORE": 0}, BASE.replace("-20", "0")),
    ({"COST_FACTOR": 2}, BASE.replace("1.0", "2.0")),
    # missing keywords go before the end, in the order of the report's echo
    ({"WINDOW_SIZE": 5, "PROBABILITIES": True, "KEEP_ROWS": 3},
     BASE.replace("KEEP_ROWS 10\n", "KEEP_ROWS 3\nPROBABILITIES ON\nWINDOW_SIZE 5\n")),
    ({"ALIGNMENT_FORMAT": "H"}, BASE.replace("END_", "ALIGNMENT_FORMAT H\nEND_")),
    ({}, BASE),
])
def test_a_base_with_values_set(values: dict, expected: str) -> None:
    assert with_values(BASE, values) == expected


def test_a_keyword_given_twice_and_an_end_on_the_same_line() -> None:
    base = "PARAMETERS FAIL_SCORE 1 FAIL_SCORE 2 END_PARAMETERS"
    assert with_values(base, {"FAIL_SCORE": 5, "MAX_NEW_GAP": 3}) == \
        "PARAMETERS FAIL_SCORE 5 FAIL_SCORE 5 \nMAX_NEW_GAP 3\nEND_PARAMETERS"


def test_settings_alone_are_written_in_echo_order() -> None:
    assert text_of({"AUDIT_TRAIL": False, "COST_FACTOR": 1, "PROBABILITIES": True,
                    "FIGURE_ID": "fig1"}) == \
        "PARAMETERS\nPROBABILITIES ON\nCOST_FACTOR 1.0\nFIGURE_ID fig1\nAUDIT_TRAIL OFF\n" \
        "END_PARAMETERS\n"


@pytest.mark.parametrize("name, value", [
    ("FAIL_SCORES", 1), ("FAIL_SCORE", 1.5), ("FAIL_SCORE", True), ("FAIL_SCORE", 2**31),
    ("COST_FACTOR", "1"), ("COST_FACTOR", float("nan")), ("PROBABILITIES", 1),
    ("ALIGNMENT_FORMAT", "X"), ("FIGURE_ID", "a b"), ("FIGURE_ID", "x" * 20),
])
def test_values_of_the_wrong_kind(name: str, value: object) -> None:
    with pytest.raises(ParameterError, match=name):
        with_values(BASE, {name: value})


def test_a_written_file_is_read_by_kv17_as_meant(binary: str, source: Path) -> None:
    settings = {"COST_FACTOR": 1.5, "FAIL_SCORE": -20, "HIT_STRUCTURE_ROWS": 500,
                "KEEP_ROWS": 10, "DRIVING_KEEP_ROWS": 5, "MAX_UNSUPPORTED_CYCLES": 4,
                "WINDOW_SIZE": 50, "PROBABILITIES": True, "ORIENTATION": "PORTRAIT"}
    r = run(source / "examples/grammar/corpus.txt", settings, binary=binary)
    assert r.status == 0 and r.ended_by is None and r.finished
    recorded = r.record.settings
    assert {k: recorded[k] for k in settings} == settings
    assert recorded.as_dict()["COST_FACTOR"] == recorded.COST_FACTOR == 1.5
    base = (source / "examples/grammar/parameters.txt").read_text()
    r = run(source / "examples/grammar/corpus.txt", with_values(base, {"COST_FACTOR": 2.0}),
            binary=binary)
    assert r.record.settings["COST_FACTOR"] == 2.0
    assert r.record.settings["MAX_NEW_GAP"] == 10  # the rest of the base kept
