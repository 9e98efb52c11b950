"""The record reader on every record the C++ tests make (the examples and the
report fixtures, fatal errors included), on the later format, and on files
that are no record it knows."""

from __future__ import annotations

import copy
import json
from pathlib import Path
from typing import Any

import pytest

from kv17 import KEYWORDS, Record, RecordError, run


def inputs(source: Path) -> list[tuple[Path, Path]]:
    folders = sorted((source / "examples").glob("*/corpus.txt"))
    folders += sorted((source / "tests/e2e/fixtures").glob("*/corpus.txt"))
    return [(c, c.with_name("parameters.txt")) for c in folders]


@pytest.fixture(scope="module")
def records(binary: str, source: Path, tmp_path_factory: Any) -> dict[str, tuple[Any, Record]]:
    out = {}
    base = tmp_path_factory.mktemp("records")
    cases: list[tuple[str, Any, Any]] = [(c.parent.name, c, p) for c, p in inputs(source)]
    # Texts that are not UTF-8, and runs that end before the corpus or the
    # settings are taken, as the C++ tests of the record make them.
    settings = "PARAMETERS COST_FACTOR 1.0 FAIL_SCORE -20 WINDOW_SIZE 10 HIT_STRUCTURE_ROWS 50 " \
        "KEEP_ROWS 5 DRIVING_KEEP_ROWS 2 MAX_UNSUPPORTED_CYCLES 2 END_PARAMETERS"
    cases += [("not utf-8", b"[ [ (a \xff b) ] [ (X a \xff b #X) ] ]", settings),
              ("settings refused", "[ [ (a b) ] [ (X a b #X) ] ]",
               "PARAMETERS KEEP_ROWS 300 END_PARAMETERS"),
              ("corpus refused", "[ [ (a b) ] [ (X a b #X) ", settings)]
    for name, corpus, parameters in cases:
        r = run(corpus, parameters, workdir=base / name, binary=binary)
        with open(r.folder / "record.json", encoding="utf-8") as f:
            out[name] = (json.load(f), r.record)
    return out


def test_every_record_reads_with_all_it_holds(records: dict[str, tuple[Any, Record]]) -> None:
    assert len(records) >= 18
    assert records["settings refused"][1].settings is None
    assert records["corpus refused"][1].corpus is None
    assert "\ufffd" in records["not utf-8"][1].corpus.new[0].symbols[1].text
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
        if raw["settings"] is not None:  # the keywords known here, in the record's order
            assert list(raw["settings"]) == [k.name for k in KEYWORDS], name
            assert rec.settings.as_dict() == raw["settings"] and not rec.settings.extra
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


def to_format_1(raw: dict[str, Any]) -> dict[str, Any]:
    """The record as the first format wrote it: each row's symbols as
    positions in its one pattern, without the figures the second added."""
    d = copy.deepcopy(raw)
    if d["format"] == "kv17-results/1":
        return d
    d["format"] = "kv17-results/1"
    for key in ("provenance", "notes", "statistics", "key"):
        d.pop(key, None)
    for key in ("stopped_at", "signal"):
        d["run"].pop(key, None)
    alignments = d["alignments"] + [a["alignment"] for a in
                                    (d["probabilities"] or {}).get("alternatives", [])]
    for a in alignments:
        for r in a["rows"]:
            r["symbols"] = [s["pos"] if isinstance(s, dict) else s for s in r["symbols"]]
        for key in ("parts", "new_symbols", "new_symbols_matched"):
            a.pop(key, None)
    return d


def test_both_formats_give_the_same_rows(records: dict[str, tuple[Any, Record]]) -> None:
    # Where the record has no counts of New symbols, the reader counts them
    # from the columns; both must agree with KV17's own.
    for name, (raw, rec) in records.items():
        assert Record.from_dict(to_format_1(raw)).rows() == rec.rows(), name


def test_the_fields_of_format_2_and_of_later_revisions(
        records: dict[str, tuple[Any, Record]]) -> None:
    d = copy.deepcopy(records["inference"][0])
    d["format"] = "kv17-results/2"
    d.update(provenance={"version": "1.0.0", "command_line": ["KV17", "c", "p", "r", "t"],
                         "corpus_sha256": "ab", "parameters_sha256": None, "date": "d",
                         "timestamp": "2027-01-04T01:28:00Z", "source_date_epoch": True,
                         "later": 1},
             notes=[{"text": "n", "pattern": 1, "window": 1, "cycle": 2}],
             statistics={"cycles": 3}, key=[{"abbreviation": "a1", "text": "long"}],
             something_new=[1, 2])
    d["run"].update(stopped_at={"pattern": 1, "window": 1, "cycle": 3}, signal=2)
    d["new_patterns"][0]["left_out_not_all_new"] = 4
    d["new_patterns"][0]["windows"][0]["cycles"] = [
        {"number": 1, "driving": [1], "hits_added": 5, "hit_nodes": 9, "purges": 0, "leaves": 3,
         "formed": 2, "refused": {"duplicate": 1}, "duplicates": 1, "kept": 2, "best_CD": None,
         "later": "x"}]
    d["alignments"][0]["later_field"] = {"x": 1}
    rec = Record.from_dict(d)
    assert rec.extra == {"something_new": [1, 2]}
    assert rec.provenance.command_line[0] == "KV17" and rec.provenance.extra == {"later": 1}
    assert rec.notes[0].cycle == 2 and rec.key[0].abbreviation == "a1"
    assert rec.statistics == {"cycles": 3}
    assert (rec.run.stopped_at.cycle, rec.run.signal) == (3, 2)
    (cycle,) = rec.new_patterns[0].windows[0].cycles
    assert (cycle.refused, cycle.best_CD, cycle.extra) == ({"duplicate": 1}, None, {"later": "x"})
    assert rec.new_patterns[0].left_out_not_all_new == 4
    assert next(iter(rec.alignments.values())).extra == {"later_field": {"x": 1}}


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
