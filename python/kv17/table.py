"""The table of a study (results.csv), its description (study.json) and its
index page (index.html), made from the records in the run folders."""

from __future__ import annotations

import csv
import datetime
import hashlib
import html
import io
import os
from pathlib import Path
from typing import Any, Optional

from .execute import is_done, run_rows
from .record import ROW_FIELDS
from .runner import RECORD, REPORT, VIEW, write_json
from .study import RunSpec, Study, value_label

NOT_RUN = "not run yet"


def columns(study: Study) -> list[str]:
    return (["corpus"] + study.variables + list(ROW_FIELDS) + ["cpu_seconds", "folder"])


def table_rows(study: Study, out: Path, plan: list[RunSpec],
               loaded: Optional[dict[str, Any]] = None) -> list[dict[str, Any]]:
    """One row per run and New pattern, in the order of the plan; a run not
    finished yet has one row saying so. `loaded` may hold what run_rows gave
    for some runs (by digest), read while the others were still running."""
    rows = []
    loaded = dict(loaded or {})
    for spec in plan:
        if spec.digest not in loaded:
            loaded[spec.digest] = run_rows(out / spec.folder)
        run, meta = loaded[spec.digest]
        head: dict[str, Any] = {"corpus": spec.corpus}
        head.update((k, v) for k, v in spec.values)
        tail = {"cpu_seconds": meta.get("cpu_seconds"), "folder": spec.folder}
        if run is None:
            empty: dict[str, Any] = {k: None for k in ROW_FIELDS}
            empty["ended_by"] = NOT_RUN
            rows.append(dict(head, **empty, **tail))
            continue
        for r in run:
            rows.append(dict(head, **r, **tail))
    return rows


def cell(value: Any) -> str:
    """A value as the table writes it: floats with every digit that reads
    back as the same double, switches as ON/OFF, nothing for None."""
    if value is None:
        return ""
    if isinstance(value, float):
        return repr(value)
    return value_label(value)


def write_table(study: Study, out: Path, plan: list[RunSpec],
                loaded: Optional[dict[str, Any]] = None) -> Path:
    cols = columns(study)
    buffer = io.StringIO()
    w = csv.writer(buffer, lineterminator="\n")
    w.writerow(cols)
    rows = table_rows(study, out, plan, loaded)
    for r in rows:
        w.writerow([cell(r.get(c)) for c in cols])
    path = out / "results.csv"
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_text(buffer.getvalue(), encoding="utf-8")
    os.replace(tmp, path)
    write_index(study, out, cols, rows)
    return path


def write_study_json(study: Study, out: Path, plan: list[RunSpec], version: str) -> Path:
    text = study.path.read_text(encoding="utf-8")
    done = {s.digest: is_done(out / s.folder) for s in plan}
    data = {
        "study_file": str(study.path),
        "study_sha256": hashlib.sha256(text.encode("utf-8")).hexdigest(),
        "study_text": text,
        "base_parameters": str(study.parameters_path),
        "version": version,
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
        "variables": study.variables,
        "runs": [{"digest": s.digest, "folder": s.folder, "corpus": s.corpus,
                  "values": {k: v for k, v in s.values}, "done": done[s.digest]} for s in plan],
    }
    path = out / "study.json"
    write_json(path, data)
    return path


def write_outputs(study: Study, out: Path, plan: list[RunSpec], version: str,
                  table: bool = True, loaded: Optional[dict[str, Any]] = None) -> None:
    out.mkdir(parents=True, exist_ok=True)
    write_study_json(study, out, plan, version)
    if table:
        write_table(study, out, plan, loaded)


PLOTS_DIR = "plots"


def write_index(study: Study, out: Path, cols: list[str], rows: list[dict[str, Any]]) -> Path:
    """index.html: the plots (when drawn) and the table, each row linking to
    its run's view (or, without views, its report and record)."""
    e = html.escape
    parts = [
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">",
        f"<title>{e(study.path.name)}</title><style>",
        "body{font-family:sans-serif;margin:1em}table{border-collapse:collapse;font-size:13px}",
        "td,th{border:1px solid #ccc;padding:2px 6px;text-align:right}",
        "td.t,th{text-align:left}tr.fail{background:#fee}img{max-width:48%;margin:4px}",
        "</style></head><body>",
        f"<h1>{e(study.path.name)}</h1>",
        f"<p>{len(rows)} rows: <a href=\"results.csv\">results.csv</a>, "
        "<a href=\"study.json\">study.json</a></p>",
    ]
    plots = sorted((out / PLOTS_DIR).glob("*.svg")) if (out / PLOTS_DIR).is_dir() else []
    for p in plots:
        rel = f"{PLOTS_DIR}/{p.name}"
        parts.append(f"<a href=\"{e(rel)}\"><img src=\"{e(rel)}\" alt=\"{e(p.stem)}\"></a>")
    parts.append("<table><tr>" + "".join(f"<th>{e(c)}</th>" for c in cols) + "<th>run</th></tr>")
    present: dict[str, set[str]] = {}  # the files of each run's folder, listed once
    for r in rows:
        if r["folder"] not in present:
            try:
                present[r["folder"]] = set(os.listdir(os.path.join(out, r["folder"])))
            except OSError:
                present[r["folder"]] = set()
        names = present[r["folder"]]
        links = []
        if VIEW in names:
            links.append(f"<a href=\"{e(r['folder'])}/{VIEW}\">view</a>")
        for name, label in ((REPORT, "report"), (RECORD, "record")):
            if name in names:
                links.append(f"<a href=\"{e(r['folder'])}/{name}\">{label}</a>")
        failed = r.get("status") not in (0, None) or r.get("ended_by") == NOT_RUN
        cls = " class=\"fail\"" if failed else ""
        tds = []
        for c in cols:
            v = r.get(c)
            text = cell(v)
            if isinstance(v, float) and c != "cpu_seconds":
                text = f"{v:.6g}"
            elif c == "cpu_seconds" and v is not None:
                text = f"{v:.4f}"
            numeric = isinstance(v, (int, float)) and not isinstance(v, bool)
            attribute = "" if numeric else ' class="t"'
            tds.append(f"<td{attribute}>{e(text)}</td>")
        parts.append(f"<tr{cls}>" + "".join(tds) + f"<td class=\"t\">{' '.join(links)}</td></tr>")
    parts.append("</table></body></html>\n")
    path = out / "index.html"
    path.write_text("\n".join(parts), encoding="utf-8")
    return path


def read_table(path: Path) -> list[dict[str, str]]:
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def plan_for(study: Study, out: Path, binary: Optional[str]) -> tuple[list[RunSpec], str]:
    """The plan and the KV17 version it is for: the binary's when one is
    found, else the one study.json recorded."""
    import json

    from .runner import BinaryError, find_binary, version_of

    try:
        version = version_of(find_binary(binary))
    except BinaryError as missing:
        try:
            with open(out / "study.json", encoding="utf-8") as f:
                version = json.load(f)["version"]
        except (OSError, ValueError, KeyError):
            raise missing from None
    return study.plan(version), version
