"""Reading the JSON record that `KV17 --json FILE` writes.

`Record.load(path)` turns a record into dataclasses. Every object keeps the
fields this reader does not know in its `extra` mapping, so a record of a
later revision of a known format loses nothing; a record whose `format` is
not one of `FORMATS` is refused with `RecordError`.
"""

from __future__ import annotations

import functools
import json
import os
from dataclasses import dataclass, field, fields
from typing import Any, Iterator, Optional

FORMATS = ("kv17-results/1", "kv17-results/2")


class RecordError(ValueError):
    """A file that is not a KV17 record of a format this reader knows."""


@functools.cache
def _names(cls: type) -> frozenset[str]:
    return frozenset(f.name for f in fields(cls)) - {"extra"}


def _known(cls: type, data: dict[str, Any]) -> tuple[dict[str, Any], dict[str, Any]]:
    names = _names(cls)
    if names.issuperset(data):  # the usual case: nothing of a later format
        return dict(data), {}
    known = {k: v for k, v in data.items() if k in names}
    extra = {k: v for k, v in data.items() if k not in names}
    return known, extra


@dataclass
class Settings:
    """Every setting as the run used it (after its checks), one field per
    keyword of the parameters file in the order of the report's echo:
    switches as bools, ALIGNMENT_FORMAT as "HORIZONTAL" or "VERTICAL",
    ORIENTATION as "LANDSCAPE" or "PORTRAIT"."""

    PROBABILITIES: Optional[bool] = None
    SHOW_AL_STRUCTURE: Optional[bool] = None
    SHOW_HIT_STRUCTURE: Optional[bool] = None
    SHOW_UNSELECTED_ALIGNMENTS: Optional[bool] = None
    VERBOSE: Optional[bool] = None
    USE_ABBREVIATIONS: Optional[bool] = None
    SHOW_ALL_PARSING_ALIGNMENTS: Optional[bool] = None
    ID_C_SYMBOL_CONSTRAINT: Optional[bool] = None
    RECOGNISE_BRACKETS: Optional[bool] = None
    RECOGNISE_XML_BRACKETS: Optional[bool] = None
    BRACKETS_ID_SYMBOL_CONSTRAINT: Optional[bool] = None
    MATCH_ALL_DATA_SYMBOLS: Optional[bool] = None
    MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS: Optional[bool] = None
    MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS: Optional[bool] = None
    MATCH_ALL_NEW_SYMBOLS: Optional[bool] = None
    COMBINE_ALIGNMENTS: Optional[bool] = None
    ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT: Optional[bool] = None
    ALIGNMENT_FORMAT: Optional[str] = None
    HIT_STRUCTURE_ROWS: Optional[int] = None
    FAIL_SCORE: Optional[int] = None
    COST_FACTOR: Optional[float] = None
    KEEP_ROWS: Optional[int] = None
    DRIVING_KEEP_ROWS: Optional[int] = None
    BEST_ALIGNMENT_PRINT_LIMIT: Optional[int] = None
    FIGURE_ID: Optional[str] = None
    MAX_NEW_GAP: Optional[int] = None
    MAX_OLD_GAP: Optional[int] = None
    MAX_UNSUPPORTED_CYCLES: Optional[int] = None
    MAX_ALIGNMENTS_IN_ONE_CYCLE: Optional[int] = None
    ORIENTATION: Optional[str] = None
    WRITE_AL_CHARS_LENGTH: Optional[int] = None
    WRITE_SECTION_CHARS_LENGTH: Optional[int] = None
    MINIMUM_FONT_HEIGHT: Optional[float] = None
    MAXIMUM_FONT_HEIGHT: Optional[float] = None
    WINDOW_SIZE: Optional[int] = None
    COMBINATION_LIMIT: Optional[int] = None
    AUDIT_TRAIL: Optional[bool] = None
    extra: dict[str, Any] = field(default_factory=dict)

    def __getitem__(self, name: str) -> Any:
        return getattr(self, name) if name in _names(Settings) else self.extra[name]

    def as_dict(self) -> dict[str, Any]:
        out = {f.name: getattr(self, f.name) for f in fields(self) if f.name != "extra"}
        out.update(self.extra)
        return out


@dataclass
class Symbol:
    text: str
    type: Optional[str] = None
    status: Optional[str] = None
    bit_cost: Optional[float] = None
    extra: dict[str, Any] = field(default_factory=dict)

    @classmethod
    def from_dict(cls, d: dict[str, Any]) -> Symbol:
        known, extra = _known(cls, d)
        return cls(**known, extra=extra)


@dataclass
class Pattern:
    id: int
    frequency: int = 1
    coding_cost: Optional[float] = None  # Old patterns only
    symbols: list[Symbol] = field(default_factory=list)
    extra: dict[str, Any] = field(default_factory=dict)

    @classmethod
    def from_dict(cls, d: dict[str, Any]) -> Pattern:
        known, extra = _known(cls, d)
        known["symbols"] = [Symbol.from_dict(s) for s in known.get("symbols", [])]
        return cls(**known, extra=extra)


@dataclass
class SymbolFrequency:
    text: str
    fr: int
    extra: dict[str, Any] = field(default_factory=dict)


@dataclass
class Corpus:
    new: list[Pattern]
    old: list[Pattern]
    costs_prepared: bool = False
    symbol_frequencies: Optional[list[SymbolFrequency]] = None
    extra: dict[str, Any] = field(default_factory=dict)

    @classmethod
    def from_dict(cls, d: dict[str, Any]) -> Corpus:
        known, extra = _known(cls, d)
        known["new"] = [Pattern.from_dict(p) for p in known.get("new", [])]
        known["old"] = [Pattern.from_dict(p) for p in known.get("old", [])]
        if known.get("symbol_frequencies") is not None:
            known["symbol_frequencies"] = [
                SymbolFrequency(**_split(SymbolFrequency, s)) for s in known["symbol_frequencies"]
            ]
        return cls(**known, extra=extra)


def _split(cls: type, d: dict[str, Any]) -> dict[str, Any]:
    known, extra = _known(cls, d)
    return dict(known, extra=extra)


@dataclass(frozen=True)
class SymbolRef:
    """A symbol of a pattern: the pattern's id and the position in it (from 0)."""

    pattern: int
    pos: int


@dataclass
class Cell:
    text: str
    pattern: int
    pos: int
    extra: dict[str, Any] = field(default_factory=dict)


def _cell(d: dict[str, Any]) -> Cell:
    if _names(Cell).issuperset(d):  # the usual case, kept quick: cells are many
        return Cell(**d)
    return Cell(**_split(Cell, d))


@dataclass
class Column:
    hit: bool
    cells: list[Optional[Cell]]
    extra: dict[str, Any] = field(default_factory=dict)


@dataclass
class Row:
    pattern: int  # the pattern its first column names
    symbols: list[SymbolRef]
    extra: dict[str, Any] = field(default_factory=dict)

    @classmethod
    def from_dict(cls, d: dict[str, Any]) -> Row:
        known, extra = _known(cls, d)
        # Format 1 gives the positions in the row's one pattern; format 2 a
        # pattern and a position for each symbol.
        refs = [
            SymbolRef(s["pattern"], s["pos"]) if isinstance(s, dict) else SymbolRef(d["pattern"], s)
            for s in known.get("symbols", [])
        ]
        return cls(pattern=known["pattern"], symbols=refs, extra=extra)


@dataclass
class Alignment:
    id: int
    driving_source: Optional[int]
    target_source: Optional[int]
    NSC: Optional[float]
    EC: Optional[float]
    CR: Optional[float]
    CD: Optional[float]
    absolute_p: Optional[float]
    category: Optional[str]
    rows: list[Row]
    columns: list[Column]
    parts: list[int] = field(default_factory=list)
    new_symbols: Optional[int] = None
    new_symbols_matched: Optional[int] = None
    extra: dict[str, Any] = field(default_factory=dict)

    @classmethod
    def from_dict(cls, d: dict[str, Any]) -> Alignment:
        known, extra = _known(cls, d)
        known["rows"] = [Row.from_dict(r) for r in known.get("rows", [])]
        known["columns"] = [
            Column(
                hit=c["hit"],
                cells=[None if x is None else _cell(x) for x in c["cells"]],
                extra={k: v for k, v in c.items() if k not in ("hit", "cells")},
            )
            for c in known.get("columns", [])
        ]
        known.setdefault("parts", [])
        return cls(**known, extra=extra)

    def new_symbol_counts(self) -> tuple[int, int]:
        """The New symbols in row 0 and how many of them are in hit columns:
        the record's figures when it has them, else counted from the rows
        and columns."""
        total = self.new_symbols
        if total is None:
            total = len(self.rows[0].symbols) if self.rows else 0
        matched = self.new_symbols_matched
        if matched is None:
            matched = sum(1 for c in self.columns if c.hit and c.cells and c.cells[0] is not None)
        return total, matched

    def new_matched_share(self) -> Optional[float]:
        total, matched = self.new_symbol_counts()
        return matched / total if total else None

    def old_patterns(self) -> list[int]:
        """The Old patterns the alignment uses (rows 1 and on), each once, in
        ascending order of id."""
        return sorted({r.pattern for r in self.rows[1:]})


@dataclass
class Cycle:
    number: int
    driving: list[int] = field(default_factory=list)
    hits_added: Optional[int] = None
    hit_nodes: Optional[int] = None
    purges: Optional[int] = None
    leaves: Optional[int] = None
    formed: Optional[int] = None
    refused: dict[str, int] = field(default_factory=dict)
    duplicates: Optional[int] = None
    kept: Optional[int] = None
    best_CD: Optional[float] = None
    extra: dict[str, Any] = field(default_factory=dict)


@dataclass
class Window:
    number: int
    start: int
    end: int
    best_alignments: list[int]
    cycles: list[Cycle] = field(default_factory=list)
    extra: dict[str, Any] = field(default_factory=dict)

    @classmethod
    def from_dict(cls, d: dict[str, Any]) -> Window:
        known, extra = _known(cls, d)
        known["cycles"] = [Cycle(**_split(Cycle, c)) for c in known.get("cycles", [])]
        return cls(**known, extra=extra)


@dataclass
class NewPatternResult:
    pattern: int
    windows: list[Window]
    best_alignments: list[int]
    left_out_not_all_new: Optional[int] = None
    extra: dict[str, Any] = field(default_factory=dict)

    @classmethod
    def from_dict(cls, d: dict[str, Any]) -> NewPatternResult:
        known, extra = _known(cls, d)
        known["windows"] = [Window.from_dict(w) for w in known.get("windows", [])]
        return cls(**known, extra=extra)


@dataclass
class CompositeAlignment:
    pattern_number: int
    window_number: int
    cycle_number: int
    accepted: bool
    alignment: int
    extra: dict[str, Any] = field(default_factory=dict)


@dataclass
class Alternative:
    contained: bool
    edited: bool
    relative_p: Optional[float]
    alignment: Alignment
    extra: dict[str, Any] = field(default_factory=dict)


@dataclass
class PatternProbability:
    pattern: int
    p: Optional[float]
    extra: dict[str, Any] = field(default_factory=dict)


@dataclass
class SymbolProbability:
    text: str
    p: Optional[float]
    inferred: bool
    extra: dict[str, Any] = field(default_factory=dict)


@dataclass
class Probabilities:
    total_absolute_p: Optional[float]
    alternatives: list[Alternative]
    patterns: list[PatternProbability]
    symbols: list[SymbolProbability]
    extra: dict[str, Any] = field(default_factory=dict)

    @classmethod
    def from_dict(cls, d: dict[str, Any]) -> Probabilities:
        known, extra = _known(cls, d)
        alternatives = []
        for a in known.get("alternatives", []):
            k, e = _known(Alternative, a)
            k["alignment"] = Alignment.from_dict(k["alignment"])
            alternatives.append(Alternative(**k, extra=e))
        known["alternatives"] = alternatives
        known["patterns"] = [PatternProbability(**_split(PatternProbability, p))
                             for p in known.get("patterns", [])]
        known["symbols"] = [SymbolProbability(**_split(SymbolProbability, s))
                            for s in known.get("symbols", [])]
        return cls(**known, extra=extra)


@dataclass
class StoppedAt:
    pattern: int
    window: int
    cycle: int
    extra: dict[str, Any] = field(default_factory=dict)


@dataclass
class RunInfo:
    status: int
    complete: bool
    ended_by: Optional[str]
    files: dict[str, Any] = field(default_factory=dict)
    processing_ended: bool = False
    stopped_at: Optional[StoppedAt] = None  # format 2
    signal: Optional[int] = None  # format 2
    extra: dict[str, Any] = field(default_factory=dict)

    @classmethod
    def from_dict(cls, d: dict[str, Any]) -> RunInfo:
        known, extra = _known(cls, d)
        if known.get("stopped_at") is not None:
            known["stopped_at"] = StoppedAt(**_split(StoppedAt, known["stopped_at"]))
        return cls(**known, extra=extra)


@dataclass
class Provenance:
    version: Optional[str] = None
    command_line: list[str] = field(default_factory=list)
    corpus_sha256: Optional[str] = None
    parameters_sha256: Optional[str] = None
    date: Optional[str] = None
    timestamp: Optional[str] = None
    source_date_epoch: Optional[bool] = None
    extra: dict[str, Any] = field(default_factory=dict)


@dataclass
class Note:
    text: str
    pattern: int = 0
    window: int = 0
    cycle: int = 0
    extra: dict[str, Any] = field(default_factory=dict)


@dataclass
class KeyEntry:
    abbreviation: str
    text: str
    extra: dict[str, Any] = field(default_factory=dict)


# The columns of `Record.rows()`, in order; ROWS_REVISION changes whenever
# what they hold does, so that rows kept beside a record are made again.
ROWS_REVISION = 1
ROW_FIELDS = ("pattern", "status", "ended_by", "best_id", "NSC", "EC", "CR", "CD", "category",
              "new_matched", "old_patterns", "relative_p")


@dataclass
class Record:
    format: str
    version: str
    run: RunInfo
    settings: Optional[Settings]
    corpus: Optional[Corpus]
    alignments: dict[int, Alignment]
    new_patterns: list[NewPatternResult]
    composite_alignments: list[CompositeAlignment]
    probabilities: Optional[Probabilities]
    provenance: Optional[Provenance] = None
    notes: list[Note] = field(default_factory=list)
    statistics: Optional[dict[str, Any]] = None
    key: list[KeyEntry] = field(default_factory=list)
    extra: dict[str, Any] = field(default_factory=dict)

    @classmethod
    def load(cls, path: str | os.PathLike[str]) -> Record:
        """Reads the record in the file `path`. A file that is not JSON, or
        not a record of a known format, raises RecordError naming it."""
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
        except json.JSONDecodeError as e:
            raise RecordError(f"{path}: not a JSON document ({e})") from None
        try:
            return cls.from_dict(data)
        except RecordError as e:
            raise RecordError(f"{path}: {e}") from None

    @classmethod
    def from_dict(cls, d: Any) -> Record:
        if not isinstance(d, dict) or "format" not in d:
            raise RecordError("not a KV17 record (no \"format\" field)")
        if d["format"] not in FORMATS:
            raise RecordError(f"record format {d['format']!r} is not one this reader knows "
                              f"({', '.join(FORMATS)})")
        try:
            known, extra = _known(cls, d)
            known["run"] = RunInfo.from_dict(known["run"])
            if known.get("settings") is not None:
                known["settings"] = Settings(**_split(Settings, known["settings"]))
            if known.get("corpus") is not None:
                known["corpus"] = Corpus.from_dict(known["corpus"])
            known["alignments"] = {a["id"]: Alignment.from_dict(a)
                                   for a in known.get("alignments", [])}
            known["new_patterns"] = [NewPatternResult.from_dict(p)
                                     for p in known.get("new_patterns", [])]
            known["composite_alignments"] = [
                CompositeAlignment(**_split(CompositeAlignment, c))
                for c in known.get("composite_alignments", [])
            ]
            if known.get("probabilities") is not None:
                known["probabilities"] = Probabilities.from_dict(known["probabilities"])
            if known.get("provenance") is not None:
                known["provenance"] = Provenance(**_split(Provenance, known["provenance"]))
            known["notes"] = [Note(**_split(Note, n)) for n in known.get("notes") or []]
            known["key"] = [KeyEntry(**_split(KeyEntry, k)) for k in known.get("key") or []]
            return cls(**known, extra=extra)
        except (KeyError, TypeError, AttributeError) as e:
            raise RecordError(f"a {d['format']} record without the expected shape ({e!r})") from None

    def best(self) -> dict[int, Alignment]:
        """Each processed New pattern's best alignment (the first of those
        printed for it), by the New pattern's id; a New pattern without one
        is left out."""
        out: dict[int, Alignment] = {}
        for p in self.new_patterns:
            if p.best_alignments and p.best_alignments[0] in self.alignments:
                out[p.pattern] = self.alignments[p.best_alignments[0]]
        return out

    def relative_p(self, alignment_id: int) -> Optional[float]:
        """The relative probability of the alternative built on that
        alignment, when probabilities were computed and name it."""
        if self.probabilities is None:
            return None
        for a in self.probabilities.alternatives:
            if a.alignment.id == alignment_id and not a.contained:
                return a.relative_p
        return None

    def rows(self) -> list[dict[str, Any]]:
        """The rows of a study's table for this run: one per New pattern of
        the corpus (those the run did not reach have no best alignment), or
        one row without a pattern when the run ended before the corpus was
        loaded. The keys are ROW_FIELDS."""
        common = {"status": self.run.status, "ended_by": self.run.ended_by}
        best = self.best()
        patterns = [p.id for p in self.corpus.new] if self.corpus else []
        for p in self.new_patterns:  # a New pattern processed but not in the corpus
            if p.pattern not in patterns:
                patterns.append(p.pattern)
        if not patterns:
            return [dict({k: None for k in ROW_FIELDS}, **common)]
        out = []
        for pid in patterns:
            row: dict[str, Any] = {k: None for k in ROW_FIELDS}
            row.update(common, pattern=pid)
            a = best.get(pid)
            if a is not None:
                row.update(best_id=a.id, NSC=a.NSC, EC=a.EC, CR=a.CR, CD=a.CD,
                           category=a.category, new_matched=a.new_matched_share(),
                           old_patterns=" ".join(str(i) for i in a.old_patterns()),
                           relative_p=self.relative_p(a.id))
            out.append(row)
        return out

    def all_alignments(self) -> Iterator[Alignment]:
        """The alignments of the record and those of the probabilities'
        alternatives (which may have been edited)."""
        yield from self.alignments.values()
        if self.probabilities:
            for a in self.probabilities.alternatives:
                yield a.alignment
