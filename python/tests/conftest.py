"""Shared fixtures: the KV17 binary ($KV17, else KV17 on PATH) and the
source tree. The package is imported from the python/ folder above."""

from __future__ import annotations

import os
import shutil
import sys
from pathlib import Path

import pytest

PYTHON_DIR = Path(__file__).resolve().parents[1]
SOURCE = PYTHON_DIR.parent
sys.path.insert(0, str(PYTHON_DIR))
# Processes started by the tests (the command, Dask workers) import it too.
os.environ["PYTHONPATH"] = os.pathsep.join(
    [str(PYTHON_DIR)] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p])


@pytest.fixture(scope="session")
def binary() -> str:
    found = os.environ.get("KV17") or shutil.which("KV17")
    if not found:
        pytest.skip("no KV17 binary: set $KV17")
    return os.path.abspath(found)


@pytest.fixture(scope="session")
def source() -> Path:
    return SOURCE
