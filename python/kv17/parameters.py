"""The parameters file of a KV17 run: its keywords, and writing one.

A parameters file is a stream of words between PARAMETERS and END_PARAMETERS;
line ends do not matter and a comment runs from the word `/*` to the word
`*/`. Each keyword is followed by its value.
"""

from __future__ import annotations

import functools
import math
import re
from dataclasses import dataclass
from typing import Any, Mapping, Optional


@dataclass(frozen=True)
class Keyword:
    name: str
    kind: str  # "on_off", "integer", "real", "word" or "choice"
    choices: tuple[str, ...] = ()


def _k(name: str, kind: str, *choices: str) -> Keyword:
    return Keyword(name, kind, choices)


# Every keyword, in the order the report echoes the settings.
KEYWORDS: tuple[Keyword, ...] = (
    _k("PROBABILITIES", "on_off"),
    _k("SHOW_AL_STRUCTURE", "on_off"),
    _k("SHOW_HIT_STRUCTURE", "on_off"),
    _k("SHOW_UNSELECTED_ALIGNMENTS", "on_off"),
    _k("VERBOSE", "on_off"),
    _k("USE_ABBREVIATIONS", "on_off"),
    _k("SHOW_ALL_PARSING_ALIGNMENTS", "on_off"),
    _k("ID_C_SYMBOL_CONSTRAINT", "on_off"),
    _k("RECOGNISE_BRACKETS", "on_off"),
    _k("RECOGNISE_XML_BRACKETS", "on_off"),
    _k("BRACKETS_ID_SYMBOL_CONSTRAINT", "on_off"),
    _k("MATCH_ALL_DATA_SYMBOLS", "on_off"),
    _k("MATCH_ALL_DATA_SYMBOLS_IN_COMPOSITE_ALIGNMENTS", "on_off"),
    _k("MATCH_ALL_DATA_SYMBOLS_IN_HIERARCHICAL_ALIGNMENTS", "on_off"),
    _k("MATCH_ALL_NEW_SYMBOLS", "on_off"),
    _k("COMBINE_ALIGNMENTS", "on_off"),
    _k("ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT", "on_off"),
    _k("ALIGNMENT_FORMAT", "choice", "H", "V"),
    _k("HIT_STRUCTURE_ROWS", "integer"),
    _k("FAIL_SCORE", "integer"),
    _k("COST_FACTOR", "real"),
    _k("KEEP_ROWS", "integer"),
    _k("DRIVING_KEEP_ROWS", "integer"),
    _k("BEST_ALIGNMENT_PRINT_LIMIT", "integer"),
    _k("FIGURE_ID", "word"),
    _k("MAX_NEW_GAP", "integer"),
    _k("MAX_OLD_GAP", "integer"),
    _k("MAX_UNSUPPORTED_CYCLES", "integer"),
    _k("MAX_ALIGNMENTS_IN_ONE_CYCLE", "integer"),
    _k("ORIENTATION", "choice", "LANDSCAPE", "PORTRAIT"),
    _k("WRITE_AL_CHARS_LENGTH", "integer"),
    _k("WRITE_SECTION_CHARS_LENGTH", "integer"),
    _k("MINIMUM_FONT_HEIGHT", "real"),
    _k("MAXIMUM_FONT_HEIGHT", "real"),
    _k("WINDOW_SIZE", "integer"),
    _k("COMBINATION_LIMIT", "integer"),
    _k("AUDIT_TRAIL", "on_off"),
)
BY_NAME: dict[str, Keyword] = {k.name: k for k in KEYWORDS}
ORDER: dict[str, int] = {k.name: i for i, k in enumerate(KEYWORDS)}

_INT32 = (-(2**31), 2**31 - 1)


class ParameterError(ValueError):
    """A keyword KV17 does not know, or a value of the wrong kind for it."""


def value_text(name: str, value: Any) -> str:
    """The word that gives `value` to the keyword `name` in a parameters
    file; ParameterError when the keyword is unknown or the value is not of
    its kind."""
    kw = BY_NAME.get(name)
    if kw is None:
        raise ParameterError(f"{name} is not a keyword of the parameters file")
    kind = kw.kind
    if kind == "on_off":
        if isinstance(value, bool):
            return "ON" if value else "OFF"
        if isinstance(value, str) and value in ("ON", "OFF"):
            return value
        raise ParameterError(f"{name} takes true/false (or \"ON\"/\"OFF\"), not {value!r}")
    if kind == "integer":
        if isinstance(value, int) and not isinstance(value, bool) and \
                _INT32[0] <= value <= _INT32[1]:
            return str(value)
        raise ParameterError(f"{name} takes an integer, not {value!r}")
    if kind == "real":
        if isinstance(value, (int, float)) and not isinstance(value, bool) and \
                math.isfinite(value):
            return repr(float(value))
        raise ParameterError(f"{name} takes a number, not {value!r}")
    if kind == "word":
        if isinstance(value, str) and 0 < len(value) <= 19 and not re.search(r"\s", value) \
                and value not in ("/*", "*/"):
            return value
        raise ParameterError(f"{name} takes one word of at most 19 characters, not {value!r}")
    if isinstance(value, str) and value in kw.choices:
        return value
    raise ParameterError(f"{name} takes {' or '.join(kw.choices)}, not {value!r}")


def text_of(settings: Mapping[str, Any]) -> str:
    """A parameters file giving these settings, in the report's echo order."""
    words = sorted(settings.items(), key=lambda kv: ORDER.get(kv[0], len(ORDER)))
    lines = [f"{k} {value_text(k, v)}" for k, v in words]
    return "PARAMETERS\n" + "".join(line + "\n" for line in lines) + "END_PARAMETERS\n"


@dataclass(frozen=True)
class _Word:
    text: str
    start: int
    end: int


@functools.lru_cache(maxsize=8)
def _words(text: str) -> tuple[_Word, ...]:
    # A study sets values in one base many times over.
    return tuple(_Word(m.group(), m.start(), m.end()) for m in re.finditer(r"\S+", text))


def with_values(base: str, values: Mapping[str, Any]) -> str:
    """The parameters text `base` with each keyword of `values` given its
    value: the value words of the keyword are replaced where it stands
    (every time it stands), and a keyword the base lacks is added before
    END_PARAMETERS (in echo order). The rest of the text, comments and
    order included, is kept."""
    texts = {k: value_text(k, v) for k, v in values.items()}
    words = _words(base)
    edits: list[tuple[int, int, str]] = []
    seen: set[str] = set()
    end_at: Optional[int] = None
    i, inside, comment = 0, False, False
    while i < len(words):
        w = words[i].text
        if comment:
            comment = w != "*/"
        elif w == "/*":
            comment = True
        elif not inside:
            inside = w == "PARAMETERS"
        elif w == "END_PARAMETERS":
            end_at = words[i].start
            break
        elif w in BY_NAME and i + 1 < len(words):
            if w in texts:
                edits.append((words[i + 1].start, words[i + 1].end, texts[w]))
                seen.add(w)
            i += 1  # the value
        i += 1
    missing = [k for k in sorted(texts, key=lambda k: ORDER[k]) if k not in seen]
    if missing:
        added = "".join(f"{k} {texts[k]}\n" for k in missing)
        if end_at is None:
            base = base + ("" if base.endswith("\n") or not base else "\n")
            if not inside:
                base += "PARAMETERS\n"
            base += added + "END_PARAMETERS\n"
        else:
            line_start = base.rfind("\n", 0, end_at) + 1
            at = line_start if base[line_start:end_at].strip() == "" else end_at
            edits.append((at, at, added if at == line_start else "\n" + added))
    for start, end, new in sorted(edits, reverse=True):
        base = base[:start] + new + base[end:]
    return base
