#!/usr/bin/env python3
"""Fails when the program's library defines a writable object with static
storage (at namespace scope, a class static or a function-local static,
thread_local ones included) that tools/static_state_allowed.txt does not
name: what a run changes belongs in its run context (ground/run_context.h).

Usage: tools/check_static_state.py path/to/libkv17core.a
"""
from __future__ import annotations

import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

# objdump -t: value, seven flag characters, section, tab, size, name.
SYMBOL_LINE = re.compile(r"^[0-9a-f]+ (.{7}) (\S+)\t([0-9a-f]+) (.*)$")
# Writable data: .bss, .data and their thread-local forms. Tables that are
# only relocated at load time (.data.rel.ro) are constant.
WRITABLE = re.compile(r"^\.(bss|data|tbss|tdata)(\..*)?$")


@dataclass(frozen=True, order=True)
class static_object:
    name: str
    section: str


def writable_objects(library: Path) -> set[static_object]:
    listing = subprocess.run(
        ["objdump", "-t", "-C", str(library)], check=True, capture_output=True, text=True
    ).stdout
    found: set[static_object] = set()
    for line in listing.splitlines():
        m = SYMBOL_LINE.match(line)
        if not m:
            continue
        flags, section, size, name = m.groups()
        if "d" in flags or int(size, 16) == 0:  # section and debugging symbols
            continue
        if not WRITABLE.match(section) or section.startswith(".data.rel.ro"):
            continue
        if not name.startswith("kv17::"):  # the libraries' own statics
            continue
        found.add(static_object(name, section))
    return found


def allowed_patterns(path: Path) -> list[re.Pattern[str]]:
    """The entries of the list, * standing for any text."""
    patterns: list[re.Pattern[str]] = []
    for line in path.read_text().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            patterns.append(re.compile(".*".join(re.escape(part) for part in line.split("*"))))
    return patterns


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    library = Path(sys.argv[1])
    allowed = allowed_patterns(Path(__file__).with_name("static_state_allowed.txt"))
    # A guard variable comes with the static it guards.
    extra = sorted(
        o
        for o in writable_objects(library)
        if not any(p.fullmatch(o.name.removeprefix("guard variable for ")) for p in allowed)
    )
    if extra:
        print("Writable objects with static storage that tools/static_state_allowed.txt does not")
        print("name (move them into the run context, or name them there with why they are safe):")
        for o in extra:
            print(f"  {o.name}  ({o.section})")
        return 1
    print(f"every writable static object of {library.name} is allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
