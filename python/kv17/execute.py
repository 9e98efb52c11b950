"""Running the runs of a study: on the cores of this machine or on a Dask
cluster, each run in the folder `runs/DIGEST` of the study's output folder.

A run's folder is built under a temporary name and renamed to its digest
only once the run went to its own end and its record was read back whole,
so a folder named by a digest always holds a finished run, and a run that
was interrupted (or whose record was removed) is run again next time.
"""

from __future__ import annotations

import fcntl
import json
import multiprocessing
import os
import shutil
import signal
import socket
import sys
import tempfile
import threading
import time
from concurrent.futures import ProcessPoolExecutor, as_completed
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Callable, Iterable, Iterator, Optional, TextIO

from .record import ROWS_REVISION, Record, RecordError
from .runner import (CORPUS, PARAMETERS, RECORD, find_binary, pass_interrupts_to_child, run_in,
                     stopping, version_of, write_json)
from .study import RunSpec, Study, StudyError, value_label

RUN_META = "run.json"


def is_done(folder: Path) -> bool:
    """True when the folder holds a finished run: its record and the
    study's note of it."""
    return (folder / RECORD).is_file() and (folder / RUN_META).is_file()


@dataclass
class Task:
    """What a process needs to make one run (sent to a pool or a cluster)."""

    digest: str
    corpus: bytes
    parameters: str
    binary: str
    html: bool
    runs: Optional[str] = None  # the study's runs/ folder, when the task writes there


@dataclass
class Outcome:
    digest: str
    finished: bool
    status: int
    ended_by: Optional[str]
    cpu_seconds: float
    wall_seconds: float
    host: str
    files: dict[str, bytes] = field(default_factory=dict)  # when returned through the task


def _make(task: Task, folder: Path) -> tuple[Outcome, dict[str, Any]]:
    folder.mkdir(parents=True)
    (folder / CORPUS).write_bytes(task.corpus)
    (folder / PARAMETERS).write_text(task.parameters, encoding="utf-8")
    start = time.perf_counter()
    r = run_in(folder, task.binary, task.html)
    wall = time.perf_counter() - start
    outcome = Outcome(task.digest, r.finished, r.status, r.ended_by, r.cpu_seconds, wall,
                      socket.gethostname())
    meta = {"digest": task.digest, "status": r.status, "ended_by": r.ended_by,
            "cpu_seconds": r.cpu_seconds, "wall_seconds": wall, "host": outcome.host,
            # The table's rows, made here where the record was just read, so
            # that writing the table need not read every record again.
            "rows_revision": ROWS_REVISION, "rows": r.record.rows() if r.record else None}
    return outcome, meta


def _commit(part: Path, final: Path, meta: dict[str, Any]) -> None:
    write_json(part / RUN_META, meta)
    if final.exists():  # an unfinished earlier attempt
        shutil.rmtree(final)
    os.rename(part, final)  # the run counts from here


def _part_name(runs: Path, digest: str) -> Path:
    return runs / f".{digest}.part-{socket.gethostname()}-{os.getpid()}"


def _not_started(task: Task) -> Outcome:
    return Outcome(task.digest, False, -1, "not started: the study was interrupted", 0.0, 0.0,
                   socket.gethostname())


def perform_in_place(task: Task) -> Outcome:
    """Makes the run in the study's folder (this machine, or a cluster whose
    workers share the file system)."""
    if stopping():
        return _not_started(task)
    runs = Path(task.runs or ".")
    part = _part_name(runs, task.digest)
    if part.exists():
        shutil.rmtree(part)
    outcome, meta = _make(task, part)
    if outcome.finished:
        _commit(part, runs / task.digest, meta)
    else:
        shutil.rmtree(part, ignore_errors=True)
    return outcome


def perform_returning_files(task: Task) -> Outcome:
    """Makes the run in a temporary folder of the worker and returns its
    files with the outcome."""
    with tempfile.TemporaryDirectory(prefix="kv17-task-") as tmp:
        folder = Path(tmp) / "run"
        outcome, meta = _make(task, folder)
        if outcome.finished:
            write_json(folder / RUN_META, meta)
            outcome.files = {p.name: p.read_bytes() for p in folder.iterdir() if p.is_file()}
    return outcome


def _land(runs: Path, outcome: Outcome) -> None:
    """Writes the files a task returned as a run folder."""
    if not outcome.finished:
        return
    part = _part_name(runs, outcome.digest)
    if part.exists():
        shutil.rmtree(part)
    part.mkdir()
    for name, data in outcome.files.items():
        (part / name).write_bytes(data)
    final = runs / outcome.digest
    if final.exists():  # an unfinished earlier attempt
        shutil.rmtree(final)
    os.rename(part, final)
    outcome.files = {}


class Progress:
    """Runs done of total, failures and time left: a bar on a terminal,
    else one line per finished run."""

    def __init__(self, total: int, describe: Callable[[str], str],
                 stream: Optional[TextIO] = None, bar: Optional[bool] = None) -> None:
        self.total, self.done, self.failures = total, 0, 0
        self.describe = describe
        self.stream = stream or sys.stderr
        self.bar = None
        if bar is None:
            bar = self.stream.isatty()
        if bar and total:
            from tqdm import tqdm
            self.bar = tqdm(total=total, unit="run", file=self.stream, dynamic_ncols=True)
            self.bar.set_postfix(failures=0)

    def update(self, outcome: Outcome) -> None:
        self.done += 1
        failed = not outcome.finished or outcome.status != 0
        self.failures += failed
        if self.bar is not None:
            self.bar.update(1)
            if failed:
                self.bar.set_postfix(failures=self.failures)
            return
        what = "done" if outcome.status == 0 else (outcome.ended_by or f"status {outcome.status}")
        if not outcome.finished:
            what = "not finished: " + what
        print(f"[{self.done}/{self.total}] {self.describe(outcome.digest)}: {what} "
              f"({outcome.cpu_seconds:.3f} s)", file=sys.stdout, flush=True)

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()


@dataclass
class StudyRun:
    """What `run_study` did."""

    out: Path
    total: int  # distinct runs of the study
    already_done: int
    started: int
    finished: int
    failures: int  # runs that ended with a fatal error or did not finish
    interrupted: bool


def perform_batch(tasks: list[Task]) -> list[Outcome]:
    """Makes a few runs one after the other (see perform_in_place): one
    message to and from a worker process for all of them."""
    outcomes = []
    for t in tasks:
        try:
            outcomes.append(perform_in_place(t))
        except Exception as e:  # the run could not be made (a full disk, say)
            outcomes.append(Outcome(t.digest, False, -1, f"not made: {e}", 0.0, 0.0, ""))
    return outcomes


def _batches(tasks: list[Task], jobs: int) -> list[list[Task]]:
    """The tasks in batches of up to four: small enough that the workers end
    together, large enough that handing them out one message at a time does
    not hold the workers up when the runs are short."""
    size = max(1, min(4, len(tasks) // (4 * jobs)))
    return [tasks[i:i + size] for i in range(0, len(tasks), size)]


def _local(tasks: list[Task], jobs: int) -> Iterator[Outcome]:
    if jobs <= 1 or len(tasks) <= 1:
        for t in tasks:
            yield perform_in_place(t)
        return
    # Worker processes forked before any thread of the progress bar starts.
    ctx = multiprocessing.get_context("fork")
    with ProcessPoolExecutor(min(jobs, len(tasks)), mp_context=ctx,
                             initializer=pass_interrupts_to_child) as pool:
        futures = {pool.submit(perform_batch, b): b for b in _batches(tasks, jobs)}
        try:
            for future in as_completed(futures):
                try:
                    yield from future.result()
                except Exception as e:  # the batch could not come back
                    for t in futures[future]:
                        yield Outcome(t.digest, False, -1, f"not made: {e}", 0.0, 0.0, "")
        except BaseException:
            # An interruption: what has not started is dropped, the running
            # KV17 processes are asked to stop, and the pool ends in order.
            for future in futures:
                future.cancel()
            for child in multiprocessing.active_children():
                try:
                    os.kill(child.pid or 0, signal.SIGINT)
                except OSError:
                    pass
            raise


def _dask(tasks: list[Task], scheduler: str, shared: bool, runs: Path) -> Iterator[Outcome]:
    from distributed import Client
    from distributed import as_completed as as_done

    with Client(scheduler) as client:
        fn = perform_in_place if shared else perform_returning_files
        futures = client.map(fn, tasks, key=[f"kv17-run-{t.digest}" for t in tasks], pure=False)
        try:
            for future in as_done(futures):
                try:
                    outcome = future.result()
                except Exception as e:  # the task could not run on its worker
                    t = tasks[futures.index(future)]
                    outcome = Outcome(t.digest, False, -1, f"task failed: {e}", 0.0, 0.0, "")
                if not shared:
                    _land(runs, outcome)
                yield outcome
        except BaseException:
            client.cancel(futures)
            raise


def _interrupt(signum: int, frame: Any) -> None:
    raise KeyboardInterrupt


def run_study(study: Study, out: Path, jobs: Optional[int] = None,
              scheduler: Optional[str] = None, binary: Optional[str] = None,
              shared: bool = False, bar: Optional[bool] = None) -> StudyRun:
    """Runs every run of the study that is not done yet (see is_done), then
    writes the table, study.json and index.html. Ctrl-C stops it; what was
    finished stays, the rest runs next time."""
    from .table import write_outputs

    exe = find_binary(binary)
    version = version_of(exe)
    plan = study.plan(version)
    runs = out / "runs"
    runs.mkdir(parents=True, exist_ok=True)
    lock = open(out / ".lock", "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        raise StudyError(f"{out}: another study run is using this folder") from None
    for stale in runs.glob(".*.part-*"):
        shutil.rmtree(stale, ignore_errors=True)
    unique: dict[str, RunSpec] = {}
    for spec in plan:
        unique.setdefault(spec.digest, spec)
    todo = [s for s in unique.values() if not is_done(runs / s.digest)]
    data: dict[Path, bytes] = {}
    tasks = []
    for s in todo:
        if s.corpus_path not in data:
            data[s.corpus_path] = s.corpus_path.read_bytes()
        tasks.append(Task(s.digest, data[s.corpus_path], s.parameters, exe, study.views,
                          None if scheduler and not shared else str(runs)))

    def describe(digest: str) -> str:
        s = unique[digest]
        values = " ".join(f"{k}={value_label(v)}" for k, v in s.values)
        return f"{s.corpus} {values}".strip()

    write_outputs(study, out, plan, version, table=False)
    progress = Progress(len(tasks), describe, bar=bar)
    finished = failures = 0
    interrupted = False
    # The table's rows of each run finished now, read while the others run
    # so that the table at the end need not read them all.
    loaded: dict[str, Any] = {}
    previous = None
    if threading.current_thread() is threading.main_thread():
        previous = signal.signal(signal.SIGTERM, _interrupt)  # ends the study as Ctrl-C does
    try:
        outcomes: Iterable[Outcome]
        if scheduler:
            outcomes = _dask(tasks, scheduler, shared, runs)
        else:
            outcomes = _local(tasks, jobs or os.cpu_count() or 1)
        for outcome in outcomes:
            finished += outcome.finished
            failures += not outcome.finished or outcome.status != 0
            progress.update(outcome)
            if outcome.finished:
                loaded[outcome.digest] = run_rows(runs / outcome.digest)
    except KeyboardInterrupt:
        interrupted = True
    finally:
        if previous is not None:
            signal.signal(signal.SIGTERM, previous)
        progress.close()
        for stale in runs.glob(f".*.part-{socket.gethostname()}-*"):
            shutil.rmtree(stale, ignore_errors=True)
    write_outputs(study, out, plan, version, loaded=loaded)
    lock.close()
    return StudyRun(out, len(unique), len(unique) - len(todo), len(tasks), finished, failures,
                    interrupted)


def load_run(folder: Path) -> tuple[Optional[Record], dict[str, Any]]:
    """The record and the study's note of a finished run (None and {} when
    the folder holds none)."""
    meta = _meta(folder)
    if meta is None:
        return None, {}
    try:
        return Record.load(folder / RECORD), meta
    except (OSError, RecordError):
        return None, {}


def _meta(folder: Path) -> Optional[dict[str, Any]]:
    if not is_done(folder):
        return None
    try:
        with open(folder / RUN_META, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def run_rows(folder: Path) -> tuple[Optional[list[dict[str, Any]]], dict[str, Any]]:
    """The table's rows of a finished run and the study's note of it: the
    rows kept in the note when they are of this reader's revision, else made
    from the record. (None, {}) when the folder holds no finished run."""
    meta = _meta(folder)
    if meta is None:
        return None, {}
    if meta.get("rows_revision") == ROWS_REVISION and meta.get("rows") is not None:
        return meta["rows"], meta
    try:
        return Record.load(folder / RECORD).rows(), meta
    except (OSError, RecordError):
        return None, {}
