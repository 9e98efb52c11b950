"""A study: many KV17 runs described by one TOML file.

    [study]
    corpora = ["corpora/*.txt", "other/corpus.txt"]   # files or globs
    parameters = "base-parameters.txt"                # the base parameters file
    views = false                                     # also write each run's HTML view

    [grid]                                            # every combination
    FAIL_SCORE = [-20, -10, 0]

    [zip]                                             # lists of one length, stepped together
    KEEP_ROWS = [10, 20]
    DRIVING_KEEP_ROWS = [5, 10]

Paths are relative to the study file. Every run is one corpus with one
combination of the variables' values, set in a copy of the base parameters.
"""

from __future__ import annotations

import glob
import hashlib
import itertools
import os
import re
import tomllib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Optional

from .parameters import BY_NAME, ParameterError, value_text, with_values


class StudyError(ValueError):
    """A study file that cannot be used; the message names the file and line."""


@dataclass(frozen=True)
class RunSpec:
    """One run of a study."""

    corpus: str  # as the table names it: relative to the study file
    corpus_path: Path
    values: tuple[tuple[str, Any], ...]  # the variables' values, in the study's order
    parameters: str  # the parameters text of the run
    digest: str  # names the run's folder

    @property
    def folder(self) -> str:
        return f"runs/{self.digest}"


def digest_of(corpus: bytes, parameters: str, version: str) -> str:
    """The name of a run's folder: a digest of what decides its results."""
    h = hashlib.sha256()
    for part in (corpus, parameters.encode("utf-8"), version.encode("utf-8")):
        h.update(len(part).to_bytes(8, "little"))
        h.update(part)
    return h.hexdigest()[:20]


def _key_lines(text: str) -> dict[tuple[str, str], int]:
    """The line (from 1) of each `key =` of the file, by its table."""
    lines: dict[tuple[str, str], int] = {}
    table = ""
    for n, line in enumerate(text.splitlines(), 1):
        m = re.match(r"\s*\[\s*([A-Za-z0-9_.\-]+)\s*\]", line)
        if m:
            table = m.group(1)
            lines.setdefault((table, ""), n)
            continue
        m = re.match(r"\s*\"?([A-Za-z0-9_\-]+)\"?\s*=", line)
        if m:
            lines.setdefault((table, m.group(1)), n)
    return lines


@dataclass
class Study:
    path: Path
    corpora: list[tuple[str, Path]]  # (name in the table, path)
    parameters_path: Path
    base_parameters: str
    views: bool
    grid: dict[str, list[Any]]
    zip: dict[str, list[Any]]
    extra: dict[str, Any] = field(default_factory=dict)

    @property
    def variables(self) -> list[str]:
        return list(self.grid) + list(self.zip)

    @property
    def default_out(self) -> Path:
        return self.path.with_name(self.path.stem)

    def combinations(self) -> list[tuple[tuple[str, Any], ...]]:
        grid = [[(k, v) for v in vs] for k, vs in self.grid.items()]
        steps = list(zip(*[[(k, v) for v in vs] for k, vs in self.zip.items()]))
        out = []
        for g in itertools.product(*grid):
            for z in steps or [()]:
                out.append(tuple(g) + tuple(z))
        return out

    def plan(self, version: str) -> list[RunSpec]:
        """Every run: each corpus with each combination, in that order."""
        runs = []
        combos = self.combinations()
        for name, path in self.corpora:
            data = path.read_bytes()
            for combo in combos:
                text = with_values(self.base_parameters, dict(combo))
                runs.append(RunSpec(name, path, combo, text, digest_of(data, text, version)))
        return runs

    @classmethod
    def load(cls, path: str | os.PathLike[str]) -> Study:
        """Reads and checks a study file: StudyError, naming the file and the
        line, for anything that would stop a run."""
        path = Path(path).resolve()
        try:
            text = path.read_text(encoding="utf-8")
        except OSError as e:
            raise StudyError(f"{path}: {e.strerror}") from None
        try:
            data = tomllib.loads(text)
        except tomllib.TOMLDecodeError as e:
            m = re.search(r"line (\d+)", str(e))
            where = f"{path}:{m.group(1)}" if m else str(path)
            raise StudyError(f"{where}: {e}") from None
        lines = _key_lines(text)

        def error(table: str, key: str, message: str) -> StudyError:
            n = lines.get((table, key)) or lines.get((table, ""))
            return StudyError(f"{path}:{n}: {message}" if n else f"{path}: {message}")

        for table in data:
            if table not in ("study", "grid", "zip"):
                raise error(table, "", f"unknown table [{table}] (known: study, grid, zip)")
        s = data.get("study")
        if not isinstance(s, dict):
            raise error("", "", "a [study] table is needed")
        for key in s:
            if key not in ("corpora", "parameters", "views"):
                raise error("study", key, f"unknown key {key} in [study] "
                            "(known: corpora, parameters, views)")
        here = path.parent
        patterns = s.get("corpora")
        if isinstance(patterns, str):
            patterns = [patterns]
        if not isinstance(patterns, list) or not patterns or \
                not all(isinstance(p, str) for p in patterns):
            raise error("study", "corpora", "corpora must be a list of files or globs")
        corpora: list[tuple[str, Path]] = []
        for p in patterns:
            found = sorted(glob.glob(str(here / p))) if glob.has_magic(p) else [str(here / p)]
            found = [f for f in found if os.path.isfile(f)]
            if not found:
                raise error("study", "corpora", f"{p}: no such corpus file")
            for f in found:
                name = os.path.relpath(f, here)
                if name not in (c[0] for c in corpora):
                    corpora.append((name, Path(f)))
        if not isinstance(s.get("parameters"), str):
            raise error("study", "parameters" if "parameters" in s else "",
                        "parameters must name the base parameters file")
        parameters_path = here / s["parameters"]
        try:
            base = parameters_path.read_text(encoding="utf-8")
        except OSError as e:
            raise error("study", "parameters", f"{s['parameters']}: {e.strerror}") from None
        views = s.get("views", False)
        if not isinstance(views, bool):
            raise error("study", "views", "views must be true or false")

        tables: dict[str, dict[str, list[Any]]] = {}
        for table in ("grid", "zip"):
            t = data.get(table, {})
            if not isinstance(t, dict):
                raise error(table, "", f"[{table}] must be a table of keywords")
            tables[table] = {}
            for key, values in t.items():
                if key not in BY_NAME:
                    raise error(table, key, f"{key} is not a keyword of the parameters file")
                if key in tables.get("grid", {}) and table == "zip":
                    raise error(table, key, f"{key} is in both [grid] and [zip]")
                if not isinstance(values, list):
                    values = [values]
                if not values:
                    raise error(table, key, f"{key} has no values")
                for v in values:
                    try:
                        value_text(key, v)
                    except ParameterError as e:
                        raise error(table, key, str(e)) from None
                tables[table][key] = values
        lengths = {len(v) for v in tables["zip"].values()}
        if len(lengths) > 1:
            first = next(iter(tables["zip"]))
            raise error("zip", first, "the lists of [zip] must have one length, not "
                        + ", ".join(f"{k}: {len(v)}" for k, v in tables["zip"].items()))
        return cls(path=path, corpora=corpora, parameters_path=parameters_path,
                   base_parameters=base, views=views, grid=tables["grid"], zip=tables["zip"])


def value_label(value: Any) -> str:
    """A value as the table writes it: as in the parameters file."""
    if isinstance(value, bool):
        return "ON" if value else "OFF"
    return str(value)


def resolve_out(study: Study, out: Optional[str | os.PathLike[str]]) -> Path:
    return Path(out).resolve() if out is not None else study.default_out
