"""The plots of a study, drawn with matplotlib from the rows of its table:
the best CD against each variable of two values or more (a line per corpus), a heat map of the
best CD over the first two variables (one per corpus), and the share of
runs ended by a fatal error for each value of each variable. Each is saved
as PNG and SVG in plots/ of the study's folder."""

from __future__ import annotations

import math
from collections import defaultdict
from pathlib import Path
from typing import Any, Optional

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from .study import Study, value_label  # noqa: E402
from .table import NOT_RUN, PLOTS_DIR  # noqa: E402


def _values(study: Study, name: str) -> list[Any]:
    values = study.grid.get(name) or study.zip.get(name) or []
    seen: list[Any] = []
    for v in values:
        if v not in seen:
            seen.append(v)
    if all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in seen):
        return sorted(seen)
    return seen


def _numeric(values: list[Any]) -> bool:
    return all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in values)


def _series(rows: list[dict[str, Any]]) -> dict[str, list[dict[str, Any]]]:
    """The rows of each line: by corpus, and by New pattern where a corpus
    has more than one."""
    rows = [r for r in rows if r.get("pattern") is not None]  # runs that ended before a corpus
    patterns: dict[str, set[Any]] = defaultdict(set)
    for r in rows:
        patterns[r["corpus"]].add(r["pattern"])
    out: dict[str, list[dict[str, Any]]] = defaultdict(list)
    for r in rows:
        name = r["corpus"]
        if len(patterns[name]) > 1:
            name += f" ID{r['pattern']}"
        out[name].append(r)
    return out


def _best(rows: list[dict[str, Any]]) -> Optional[float]:
    cds = [r["CD"] for r in rows if isinstance(r.get("CD"), float) and math.isfinite(r["CD"])]
    return max(cds) if cds else None


def _save(fig: Any, folder: Path, stem: str) -> list[Path]:
    paths = []
    for ext in ("png", "svg"):
        p = folder / f"{stem}.{ext}"
        fig.savefig(p, dpi=100)
        paths.append(p)
    plt.close(fig)
    return paths


def plot_study(study: Study, out: Path, rows: list[dict[str, Any]]) -> list[Path]:
    """Draws every plot of the study; returns the files written."""
    folder = out / PLOTS_DIR
    folder.mkdir(parents=True, exist_ok=True)
    for old in list(folder.glob("*.png")) + list(folder.glob("*.svg")):
        old.unlink()
    ran = [r for r in rows if r.get("ended_by") != NOT_RUN]
    written: list[Path] = []
    series = _series(ran)
    others = len(study.variables) > 1
    for var in study.variables:
        values = _values(study, var)
        if len(values) < 2:
            continue
        numeric = _numeric(values)
        fig, ax = plt.subplots(figsize=(7, 4.5))
        for name, srows in sorted(series.items()):
            xs, ys = [], []
            for i, v in enumerate(values):
                best = _best([r for r in srows if r[var] == v])
                if best is not None:
                    xs.append(v if numeric else i)
                    ys.append(best)
            ax.plot(xs, ys, marker="o", label=name)
        if not numeric:
            ax.set_xticks(range(len(values)), [value_label(v) for v in values])
        ax.set_xlabel(var)
        ax.set_ylabel("best CD" + (" (highest over the other variables)" if others else ""))
        ax.set_title(f"Best CD against {var}")
        ax.grid(True, alpha=0.3)
        if series:
            ax.legend(fontsize="small")
        fig.tight_layout()
        written += _save(fig, folder, f"cd_{var}")

    if len(study.variables) >= 2:
        vx, vy = study.variables[0], study.variables[1]
        xs, ys = _values(study, vx), _values(study, vy)
        names = sorted(series)
        n = max(len(names), 1)
        cols = min(n, 3)
        nrows = math.ceil(n / cols)
        fig, axes = plt.subplots(nrows, cols, figsize=(4.6 * cols, 3.8 * nrows), squeeze=False)
        for k, name in enumerate(names):
            ax = axes[k // cols][k % cols]
            grid = [[_best([r for r in series[name] if r[vx] == x and r[vy] == y])
                     for x in xs] for y in ys]
            shown = [[math.nan if c is None else c for c in line] for line in grid]
            im = ax.imshow(shown, origin="lower", aspect="auto", cmap="viridis")
            for j, line in enumerate(grid):
                for i, c in enumerate(line):
                    if c is not None:
                        ax.text(i, j, f"{c:.1f}", ha="center", va="center", fontsize=7,
                                color="white")
            ax.set_xticks(range(len(xs)), [value_label(x) for x in xs], fontsize=7)
            ax.set_yticks(range(len(ys)), [value_label(y) for y in ys], fontsize=7)
            ax.set_xlabel(vx)
            ax.set_ylabel(vy)
            ax.set_title(name, fontsize=9)
            fig.colorbar(im, ax=ax, label="best CD")
        for k in range(len(names), nrows * cols):
            axes[k // cols][k % cols].set_visible(False)
        fig.suptitle(f"Best CD over {vx} and {vy}")
        fig.tight_layout()
        written += _save(fig, folder, f"heatmap_{vx}_{vy}")

    runs: dict[tuple[Any, ...], dict[str, Any]] = {}
    for r in ran:
        runs.setdefault((r["corpus"],) + tuple(r[v] for v in study.variables), r)
    nvars = max(len(study.variables), 1)
    fig, axes = plt.subplots(1, nvars, figsize=(3.6 * nvars, 3.6), squeeze=False)
    for k, var in enumerate(study.variables):
        ax = axes[0][k]
        values = _values(study, var)
        shares = []
        for v in values:
            these = [r for r in runs.values() if r[var] == v]
            failed = sum(1 for r in these if r["status"] != 0)
            shares.append(failed / len(these) if these else 0.0)
        ax.bar(range(len(values)), shares, color="#c44")
        ax.set_xticks(range(len(values)), [value_label(v) for v in values], fontsize=8)
        ax.set_ylim(0, 1)
        ax.set_xlabel(var)
        if k == 0:
            ax.set_ylabel("share of runs ended by a fatal error")
    fig.suptitle("Runs ended by a fatal error")
    fig.tight_layout()
    written += _save(fig, folder, "fatal_errors")
    return written
