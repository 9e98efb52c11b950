#!/usr/bin/env python3
"""Loads the HTML view of every example in headless Chromium and checks what
the browser built: each grid holds rows x lines cells, one column per row of
its alignment and one grid per alignment the record draws; every Old pattern
has a legend entry; the inference example highlights inferred symbols; the
page logs nothing to the console (it fetches nothing: any attempt would be
blocked and logged); and a screenshot of it is not blank.

Usage: browser_test.py path/to/KV17 path/to/source-tree output-folder
The views, records and screenshots stay in the output folder.
"""
import html.parser
import json
import os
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


def browse(page, profile, *actions):
    command = [chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--user-data-dir=" + profile, "--enable-logging=stderr",
               "--v=0", "--window-size=1200,1800"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    done = subprocess.run(command + list(actions) + ["file://" + os.path.abspath(page)],
                          capture_output=True, text=True, timeout=120, check=False)
    return done.stdout, done.stderr


class Grids(html.parser.HTMLParser):
    """Collects each grid's size, its cells per body row, and legend entries."""

    def __init__(self):
        super().__init__()
        self.grids = []
        self.legend = set()
        self.inferred = 0
        self.in_body = False
        self.in_grid = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "table" and "grid" in classes:
            self.grids.append({"rows": int(a["data-rows"]), "lines": int(a["data-lines"]),
                               "cells": 0, "body_rows": []})
            self.in_grid = True
        elif self.in_grid and tag == "tbody":
            self.in_body = True
        elif self.in_grid and tag == "tr" and self.in_body:
            self.grids[-1]["body_rows"].append(0)
        elif self.in_grid and tag == "td" and "cell" in classes:
            self.grids[-1]["cells"] += 1
            if self.grids[-1]["body_rows"]:
                self.grids[-1]["body_rows"][-1] += 1
            if "inferred" in classes:
                self.inferred += 1
        elif "legend-pattern" in classes:
            self.legend.add(int(a["data-pattern"]))

    def handle_endtag(self, tag):
        if tag == "tbody":
            self.in_body = False
        elif tag == "table":
            self.in_grid = False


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


def check_example(kv17, folder, name, out, profile):
    failures = []
    view, record_path = os.path.join(out, name + ".html"), os.path.join(out, name + ".json")
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    subprocess.run([kv17, "--json", record_path, "--html", view,
                    os.path.join(folder, "corpus.txt"), os.path.join(folder, "parameters.txt"),
                    os.path.join(out, name + ".report.txt"), os.path.join(out, name + ".tex")],
                   env=env, check=True)
    with open(record_path, encoding="utf-8") as f:
        record = json.load(f)
    dom, log = browse(view, profile, "--dump-dom")
    console = [line for line in log.splitlines() if ":CONSOLE" in line]
    if console:
        failures.append("console: " + console[0])
    parsed = Grids()
    parsed.feed(dom)
    expected = list(drawn_alignments(record))
    if len(parsed.grids) != len(expected):
        failures.append("%d grids for %d alignments" % (len(parsed.grids), len(expected)))
    for grid, alignment in zip(parsed.grids, expected):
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
    shot = os.path.join(out, name + ".png")
    browse(view, profile, "--screenshot=" + shot, "--hide-scrollbars")
    blank_check = not_blank(shot) if os.path.exists(shot) else (False, 0, 0)
    if not blank_check[0]:
        failures.append("screenshot %s looks blank (%d colours, %.1f%% inked)" % (
            shot, blank_check[1], 100 * blank_check[2]))
    print("%s: %d grids, %d legend entries, %d inferred cells, screenshot %s" % (
        name, len(parsed.grids), len(parsed.legend), parsed.inferred, shot))
    return ["%s: %s" % (name, f) for f in failures]


def main(kv17, source, out):
    os.makedirs(out, exist_ok=True)
    failures = []
    examples = os.path.join(source, "examples")
    with tempfile.TemporaryDirectory() as profiles:
        for name in sorted(os.listdir(examples)):
            folder = os.path.join(examples, name)
            if os.path.exists(os.path.join(folder, "corpus.txt")):
                failures += check_example(kv17, folder, name, out,
                                          os.path.join(profiles, name))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
