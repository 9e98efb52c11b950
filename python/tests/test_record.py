"""The record reader on every record the C++ tests make (the examples and the
report fixtures, fatal errors included), on the later format, and on files
that are no record it knows."""

from __future__ import annotations

import copy
import json
from pathlib import Path
from typing import Any

import pytest

from kv17 import Record, RecordError, run


def inputs(source: Path) -> list[tuple[Path, Path]]:
    folders = sorted((source / "examples").glob("*/corpus.txt"))
    folders += sorted((source / "tests/e2e/fixtures").glob("*/corpus.txt"))
    return [(c, c.with_name("parameters.txt")) for c in folders]


@pytest.fixture(scope="module")
def records(binary: str, source: Path, tmp_path_factory: Any) -> dict[str, tuple[Any, Record]]:
    out = {}
    base = tmp_path_factory.mktemp("records")
    for corpus, parameters in inputs(source):
        name = corpus.parent.name
        r = run(corpus, parameters, workdir=base / name, binary=binary)
        with open(r.folder / "record.json", encoding="utf-8") as f:
            out[name] = (json.load(f), r.record)
    return out


def test_every_record_reads_with_all_it_holds(records: dict[str, tuple[Any, Record]]) -> None:
    assert len(records) >= 15
    assert any(rec.run.status == 1 for _, rec in records.values())  # fatal errors among them
    for name, (raw, rec) in records.items():
        assert rec is not None, name
        assert rec.run.status == raw["run"]["status"] and rec.run.ended_by == raw["run"]["ended_by"]
        assert [a["id"] for a in raw["alignments"]] == list(rec.alignments), name
        for a in rec.all_alignments():
            if a.CD is not None:
                assert a.CD == a.NSC - a.EC, (name, a.id)
            total, matched = a.new_symbol_counts()
            assert 0 <= matched <= total
            for row in a.rows:  # every symbol a row names is in its pattern
                assert all(ref.pos >= 0 for ref in row.symbols)
        for p in rec.new_patterns:
            for i in p.best_alignments + [i for w in p.windows for i in w.best_alignments]:
                assert i in rec.alignments, (name, i)
        rows = rec.rows()
        assert len(rows) == max(1, len(raw["corpus"]["new"]) if raw["corpus"] else 1)
        best = rec.best()
        for r in rows:
            if r["pattern"] in best:
                a = best[r["pattern"]]
                assert (r["best_id"], r["CD"], r["NSC"]) == (a.id, a.CD, a.NSC)
        if raw.get("probabilities"):
            assert len(rec.probabilities.alternatives) == len(raw["probabilities"]["alternatives"])


def test_figures_of_the_best_alignment(records: dict[str, tuple[Any, Record]]) -> None:
    _, grammar = records["grammar"]
    (row,) = grammar.rows()
    assert (row["best_id"], row["category"], row["new_matched"]) == (160, "FULL_A", 1.0)
    assert row["old_patterns"] == "2 3 4 6 9"
    _, inference = records["inference"]
    (row,) = inference.rows()
    assert row["relative_p"] == pytest.approx(0.75)
    assert inference.probabilities.symbols[0].p is not None


def to_format_2(raw: dict[str, Any]) -> dict[str, Any]:
    """A format-1 record in the shape of format 2, with a field that no
    version of this reader knows."""
    d = copy.deepcopy(raw)
    d["format"] = "kv17-results/2"
    d["provenance"] = {"version": d["version"], "command_line": ["KV17"], "corpus_sha256": "0",
                       "parameters_sha256": None, "date": "d", "timestamp": "t",
                       "source_date_epoch": True}
    d["run"].update(stopped_at=None, signal=None)

    def convert(a: dict[str, Any]) -> None:
        for r in a["rows"]:
            r["symbols"] = [{"pattern": r["pattern"], "pos": p} for p in r["symbols"]]
        a["parts"] = []
        a["new_symbols"] = 7
        a["new_symbols_matched"] = 7
        a["later_field"] = {"x": 1}

    for a in d["alignments"]:
        convert(a)
    for alt in (d["probabilities"] or {}).get("alternatives", []):
        convert(alt["alignment"])
    d["notes"] = [{"text": "n", "pattern": 1, "window": 1, "cycle": 2}]
    d["statistics"] = {"cycles": 3}
    d["key"] = [{"abbreviation": "a1", "text": "long"}]
    d["something_new"] = [1, 2]
    return d


def test_format_2_and_fields_of_later_revisions(records: dict[str, tuple[Any, Record]]) -> None:
    raw, one = records["inference"]
    two = Record.from_dict(to_format_2(raw))
    assert two.extra == {"something_new": [1, 2]}
    assert two.provenance.source_date_epoch and two.notes[0].cycle == 2
    assert two.key[0].abbreviation == "a1" and two.statistics == {"cycles": 3}
    a1, a2 = one.alignments[6], two.alignments[6]
    assert a2.rows == a1.rows
    assert a2.extra == {"later_field": {"x": 1}}
    assert a2.new_matched_share() == 1.0  # the record's own counts are used
    rows1, rows2 = one.rows(), two.rows()
    assert [dict(r, new_matched=None) for r in rows1] == [dict(r, new_matched=None) for r in rows2]


@pytest.mark.parametrize("text, message", [
    ('{"format": "kv17-results/9", "run": {}}', "kv17-results/9"),
    ('{"run": {}}', "no \"format\""),
    ('[1, 2]', "no \"format\""),
    ('{"format": "kv17-results/1"}', "expected shape"),
    ('{"format": ', "not a JSON document"),
])
def test_what_is_not_a_known_record_is_refused(tmp_path: Path, text: str, message: str) -> None:
    p = tmp_path / "r.json"
    p.write_text(text)
    with pytest.raises(RecordError, match=message) as e:
        Record.load(p)
    assert str(p) in str(e.value)
