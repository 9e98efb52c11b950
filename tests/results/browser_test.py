#!/usr/bin/env python3
"""Loads the HTML view of every example, and of a grammar of 96 sentences, in
headless Chromium and checks what the browser built: each grid holds rows x
lines cells, one column per row of its alignment and one grid per alignment
the record draws; every Old pattern has a legend entry; the inference example
highlights inferred symbols; the page logs nothing to the console (it fetches
nothing: any attempt would be blocked and logged); what check_page lists; the
grammar example printed to PDF keeps its join lines; and a screenshot of each
view is not blank.

Usage: browser_test.py path/to/KV17 path/to/source-tree output-folder
The views, records and screenshots stay in the output folder.
"""
import html.parser
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("no chromium on PATH (install Debian's chromium, or skip: ctest -LE browser)")


def browse(page, profile, *actions, width=1200):
    command = [chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--user-data-dir=" + profile, "--enable-logging=stderr",
               "--v=0", "--window-size=%d,1800" % width]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    done = subprocess.run(command + list(actions) + ["file://" + os.path.abspath(page)],
                          capture_output=True, text=True, timeout=120, check=False)
    return done.stdout, done.stderr


# Added to a copy of a page (whose policy then lets inline scripts run): what
# only the browser knows, written into the page for --dump-dom to show.
MEASURE = """<script>
(function () {
  const style = e => getComputedStyle(e);
  const m = {
    width: document.documentElement.scrollWidth,
    view: document.documentElement.clientWidth,
    heads: [...document.querySelectorAll("table.grid")].map(t =>
      [...t.querySelectorAll("thead th:not(.ruler)")].map(th => style(th).backgroundColor)),
    new_fill: [...document.querySelectorAll("td.new.hit .sym")].slice(0, 1)
      .map(e => style(e).backgroundColor),
    old_fills: [...new Set([...document.querySelectorAll("td.old.hit .sym")]
      .map(e => style(e).backgroundColor))],
    outlines: [...new Set([...document.querySelectorAll(".inferred .sym")]
      .map(e => style(e).outlineColor))],
  };
  const out = document.createElement("pre");
  out.id = "measure";
  out.textContent = JSON.stringify(m);
  document.body.appendChild(out);
})();
</script>"""


def measurable_copy(view):
    with open(view, encoding="utf-8") as f:
        page = f.read()
    page = page.replace("style-src 'unsafe-inline'", "style-src 'unsafe-inline'; script-src 'unsafe-inline'", 1)
    copy = view[:-len(".html")] + ".measure.html"
    with open(copy, "w", encoding="utf-8") as f:
        f.write(page.replace("</body>", MEASURE + "</body>", 1))
    return copy


class Grids(html.parser.HTMLParser):
    """Collects each grid's size, role, cells per body row and column heads;
    legend entries; element ids and in-page links; the title and the
    screen-reader text of every symbol (of the compact drawings too); the
    New-pattern markers of row 0."""

    def __init__(self):
        super().__init__()
        self.grids = []
        self.legend = set()
        self.inferred = 0
        self.ids, self.links = set(), []
        self.symbols = []  # (cell classes, title, screen-reader text)
        self.role = None
        self.in_body = self.in_grid = self.in_rows = self.in_head_cell = False
        self.text_into = None  # (list, index) of the entry that collects text
        self.measure = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if "id" in a:
            self.ids.add(a["id"])
        if tag == "a" and (a.get("href") or "").startswith("#"):
            self.links.append(a["href"][1:])
        if tag == "figure" and "alignment" in classes:
            self.role = a.get("data-role")
        if tag == "pre" and a.get("id") == "measure":
            self.measure = [""]
            self.text_into = (self.measure, 0)
        if tag == "table" and "grid" in classes:
            self.grids.append({"rows": int(a["data-rows"]), "lines": int(a["data-lines"]),
                               "role": self.role, "cells": 0, "body_rows": [], "heads": [],
                               "row0": []})
            self.in_grid = True
        elif tag == "table" and "rows" in classes:
            self.in_rows = True
        elif self.in_rows and tag == "td" and "cell" in classes:
            self.cell_classes = classes
        elif self.in_rows and tag == "span" and "sym" in classes:
            self.symbols.append([self.cell_classes, a.get("title", ""), ""])
        elif self.in_rows and tag == "span" and "sr" in classes:
            self.text_into = (self.symbols[-1], 2)
        elif self.in_grid and tag == "tbody":
            self.in_body = True
        elif self.in_grid and tag == "th" and not self.in_body and "ruler" not in classes:
            heads = self.grids[-1]["heads"]
            heads.append("")
            self.text_into = (heads, len(heads) - 1)
        elif self.in_grid and tag == "tr" and self.in_body:
            self.grids[-1]["body_rows"].append(0)
        elif self.in_grid and tag == "td" and "cell" in classes:
            grid = self.grids[-1]
            grid["cells"] += 1
            if grid["body_rows"]:
                grid["body_rows"][-1] += 1
                if grid["body_rows"][-1] == 1:
                    grid["row0"].append([None, None])  # (marker, title)
            if "inferred" in classes:
                self.inferred += 1
            self.cell_classes = classes
        elif self.in_grid and tag == "span" and "np" in classes:
            self.grids[-1]["row0"][-1][0] = ""
            self.text_into = (self.grids[-1]["row0"][-1], 0)
        elif self.in_grid and tag == "span" and "sym" in classes:
            self.symbols.append([self.cell_classes, a.get("title", ""), ""])
            if self.grids[-1]["body_rows"][-1] == 1:
                self.grids[-1]["row0"][-1][1] = a.get("title", "")
        elif self.in_grid and tag == "span" and "sr" in classes:
            self.text_into = (self.symbols[-1], 2)
        elif "legend-pattern" in classes:
            self.legend.add(int(a["data-pattern"]))

    def handle_data(self, data):
        if self.text_into is not None:
            container, index = self.text_into
            container[index] += data

    def handle_endtag(self, tag):
        if tag in ("span", "th", "pre"):
            self.text_into = None
        if tag == "tbody":
            self.in_body = False
        elif tag == "table":
            self.in_grid = self.in_rows = False


def luminance(colour):
    """The relative luminance of a CSS rgb()/rgba() colour."""
    values = [int(v) for v in re.findall(r"[\d.]+", colour)[:3]]
    linear = [c / 255 / 12.92 if c / 255 <= 0.04045 else ((c / 255 + 0.055) / 1.055) ** 2.4
              for c in values]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def check_page(parsed):
    """What every view must hold, whatever its run: in-page links that lead
    somewhere; a title and a screen-reader text on every symbol that say
    whether it is matched and what it counts toward; row 0 headed "New",
    its runs of one New pattern marked with that pattern; and, measured in
    the browser at 800 px, no horizontal overflow, distinct colours for the
    column heads of each grid, the matched-New fill apart from every row
    colour, and an outline of at least 3:1 around inferred symbols."""
    failures = []
    dangling = sorted(set(parsed.links) - parsed.ids)
    if dangling:
        failures.append("links to nothing: %s" % dangling[:5])
    counts = {"new hit": "counts toward NSC", "code": "counts toward EC"}
    for classes, title, spoken in parsed.symbols:
        said = spoken.strip().split(";")[0]
        if not said or title.split(";")[0] != said or "matched" not in said:
            failures.append("symbol titled %r, read as %r" % (title, spoken))
            break
        for cls, words in counts.items():
            if set(cls.split()) <= set(classes) and words not in said:
                failures.append("a %s symbol says %r" % (cls, said))
                break
    for number, grid in enumerate(parsed.grids):
        if grid["heads"][:1] != ["0 \u00b7 New"]:
            failures.append("grid %d: row 0 headed %r" % (number, grid["heads"][:1]))
        previous = None
        for marker, title in grid["row0"]:
            if title is None:
                continue
            pattern = re.search(r"pattern (ID\d+)", title).group(1)
            expected = pattern if pattern != previous else None
            if marker != expected:
                failures.append("grid %d: row 0 marker %r where %r" % (number, marker, expected))
                break
            previous = pattern
    m = json.loads(parsed.measure[0])
    if m["width"] > m["view"]:
        failures.append("page %d px wide in a %d px window" % (m["width"], m["view"]))
    for number, heads in enumerate(m["heads"]):
        if len(set(heads)) != len(heads):
            failures.append("grid %d: column heads share colours: %s" % (number, heads))
            break
    if set(m["new_fill"]) & set(m["old_fills"]):
        failures.append("matched New symbols coloured as a row: %s" % m["new_fill"])
    for colour in m["outlines"]:
        contrast = 1.05 / (luminance(colour) + 0.05)
        if contrast < 3:
            failures.append("inferred outline %s has contrast %.2f against white" % (colour, contrast))
    return failures


def png_pixels(path):
    """The width, height and rows of RGB(A) bytes of an 8-bit PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "unexpected PNG format"
            step = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw, rows, previous = zlib.decompress(idat), [], bytearray(width * step)
    stride = width * step
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, height, step, rows


def not_blank(path):
    width, height, step, rows = png_pixels(path)
    colours, inked = set(), 0
    for line in rows[::4]:
        for x in range(0, width * step, step * 4):
            pixel = bytes(line[x:x + 3])
            colours.add(pixel)
            inked += pixel != b"\xff\xff\xff"
    samples = len(rows[::4]) * len(range(0, width * step, step * 4))
    return len(colours) > 20 and inked > samples // 100, len(colours), inked / samples


def drawn_alignments(record):
    table = {a["id"]: a for a in record["alignments"]}
    for result in record["new_patterns"]:
        yield from (table[i] for i in result["best_alignments"])
    for composite in record["composite_alignments"]:
        yield table[composite["alignment"]]
    if record["probabilities"]:
        for alternative in record["probabilities"]["alternatives"]:
            if not alternative["contained"]:
                yield alternative["alignment"]


def dark_pixels(png):
    width, height, step, rows = png_pixels(png)
    return sum(1 for line in rows for x in range(0, width * step, step) if line[x] < 128)


def check_print(view, out, profile, grids):
    """Prints the page to PDF twice, once with the join lines white, and
    renders both: the lines must leave ink of their own on paper (printed
    without background graphics, as Chromium prints by default). Each grid
    of `grids` (caption, number of lines), short enough for a page, is not
    split: its head and its last line are on the page of its caption."""
    with open(view, encoding="utf-8") as f:
        page = f.read()
    blank = view[:-len(".html")] + ".nolines.html"
    with open(blank, "w", encoding="utf-8") as f:
        f.write(page.replace("</style>", ":root{--hit:#fff}</style>", 1))
    ink = []
    for name in (view, blank):
        pdf = name[:-len(".html")] + ".pdf"
        browse(name, profile, "--print-to-pdf=" + pdf, "--no-pdf-header-footer")
        stem = pdf[:-len(".pdf")] + "-print"
        subprocess.run(["pdftoppm", "-r", "50", "-png", pdf, stem], check=True)
        pages = sorted(f for f in os.listdir(out) if f.startswith(os.path.basename(stem) + "-"))
        ink.append(sum(dark_pixels(os.path.join(out, p)) for p in pages))
    failures = []
    if ink[0] - ink[1] < 200:
        failures.append("printed, the join lines leave %d dark pixels (%d against %d)" % (
            ink[0] - ink[1], ink[0], ink[1]))
    text = subprocess.run(["pdftotext", view[:-len(".html")] + ".pdf", "-"], check=True,
                          capture_output=True, text=True).stdout
    for caption, lines in grids:
        start = text.find(caption)
        page = text[start:text.find("\f", start)].split()
        if start < 0:
            failures.append("printed, no caption %r" % caption)
        elif "New" not in page or str(lines) not in page:
            failures.append("printed, the grid of %s split across pages" % caption)
    return failures


def check_example(kv17, corpus, parameters, name, out, profile, printed=False,
                  section=""):
    failures = []
    view, record_path = os.path.join(out, name + ".html"), os.path.join(out, name + ".json")
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    subprocess.run([kv17, "--json", record_path, "--html", view, corpus, parameters,
                    os.path.join(out, name + ".report.txt"), os.path.join(out, name + ".tex")],
                   env=env, check=True)
    with open(record_path, encoding="utf-8") as f:
        record = json.load(f)
    dom, log = browse(measurable_copy(view), profile, "--dump-dom", width=800)
    console = [line for line in log.splitlines() if ":CONSOLE" in line]
    if console:
        failures.append("console: " + console[0])
    parsed = Grids()
    parsed.feed(dom)
    if parsed.measure is None:
        return ["%s: the page was not measured" % name]
    failures += check_page(parsed)
    drawn = [g for g in parsed.grids if g["role"] != "source"]
    expected = list(drawn_alignments(record))
    if len(drawn) != len(expected):
        failures.append("%d grids for %d alignments" % (len(drawn), len(expected)))
    for grid, alignment in zip(drawn, expected):
        size = "ID%d: %d rows x %d lines" % (alignment["id"], grid["rows"], grid["lines"])
        if grid["cells"] != grid["rows"] * grid["lines"]:
            failures.append("%s, but %d cells" % (size, grid["cells"]))
        if grid["rows"] != len(alignment["rows"]) or grid["lines"] < len(alignment["columns"]):
            failures.append("%s for %d rows and %d columns" % (
                size, len(alignment["rows"]), len(alignment["columns"])))
        if grid["body_rows"] != [grid["rows"]] * grid["lines"]:
            failures.append("%s drawn as lines of %s cells" % (size, sorted(set(grid["body_rows"]))))
    for pattern in record["corpus"]["old"]:
        if pattern["id"] not in parsed.legend:
            failures.append("no legend entry for Old pattern ID%d" % pattern["id"])
    inferences = record["probabilities"] and any(
        s["inferred"] for s in record["probabilities"]["symbols"])
    if inferences and parsed.inferred == 0:
        failures.append("inferred symbols in the record, none highlighted")
    if printed:
        best = [(g, a) for g, a in zip(drawn, expected) if g["role"] == "best"]
        failures += check_print(view, out, profile, [("ID%d : %s : %s" % (
            a["id"], *("ID%d" % s if s else "NIL" for s in (a["driving_source"],
                                                          a["target_source"]))), g["lines"])
            for g, a in best])
    shots = [(os.path.join(out, name + ".png"), "")]
    if section:
        shots.append((os.path.join(out, name + "-" + section + ".png"), "#" + section))
    for shot, at in shots:
        page = view
        if at:  # a copy that shows that section alone (headless shots ignore fragments)
            page = view[:-len(".html")] + "-" + at[1:] + ".html"
            with open(view, encoding="utf-8") as f:
                text = f.read()
            with open(page, "w", encoding="utf-8") as f:
                f.write(text.replace("</style>", "body>*:not(%s){display:none}</style>" % at, 1))
        browse(page, profile, "--screenshot=" + shot, "--hide-scrollbars")
        blank_check = not_blank(shot) if os.path.exists(shot) else (False, 0, 0)
        if not blank_check[0]:
            failures.append("screenshot %s looks blank (%d colours, %.1f%% inked)" % (
                shot, blank_check[1], 100 * blank_check[2]))
    print("%s: %d grids, %d legend entries, %d inferred cells, screenshots %s" % (
        name, len(parsed.grids), len(parsed.legend), parsed.inferred,
        " ".join(shot for shot, _ in shots)))
    return ["%s: %s" % (name, f) for f in failures]


def main(kv17, source, out):
    os.makedirs(out, exist_ok=True)
    failures = []
    examples = os.path.join(source, "examples")
    with tempfile.TemporaryDirectory() as profiles:
        for name in sorted(os.listdir(examples)):
            folder = os.path.join(examples, name)
            if os.path.exists(os.path.join(folder, "corpus.txt")):
                failures += check_example(kv17, os.path.join(folder, "corpus.txt"),
                                          os.path.join(folder, "parameters.txt"), name, out,
                                          os.path.join(profiles, name), printed=name == "grammar")
        # A grammar of 80 patterns and 96 sentences: the view at size.
        bench = os.path.join(source, "bench")
        failures += check_example(kv17, os.path.join(bench, "grammar80.corpus.txt"),
                                  os.path.join(bench, "grammar80.parameters.txt"), "grammar80",
                                  out, os.path.join(profiles, "grammar80"), section="np-5")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
