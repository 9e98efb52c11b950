"""Running the KV17 binary as a process, one run in a folder of its own."""

from __future__ import annotations

import json
import os
import shutil
import signal
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Mapping, Optional, Union

from .parameters import text_of
from .record import Record, RecordError

# The files of a run, in its folder.
CORPUS = "corpus.txt"
PARAMETERS = "parameters.txt"
REPORT = "report.txt"
LATEX = "report.tex"
RECORD = "record.json"
VIEW = "view.html"
ERRORS = "stderr.txt"

Source = Union[str, "os.PathLike[str]"]


class BinaryError(RuntimeError):
    """The KV17 binary could not be found or started."""


def find_binary(binary: Optional[Source] = None) -> str:
    """The KV17 binary to run: `binary` when given, else $KV17, else KV17 on
    PATH. BinaryError when none is found or the one named cannot run."""
    if binary is None:
        binary = os.environ.get("KV17") or shutil.which("KV17")
        if binary is None:
            raise BinaryError("KV17 was not found: give its path (binary= or --binary), "
                              "set $KV17, or put it on PATH")
    path = os.path.abspath(os.fspath(binary))
    if not os.path.isfile(path) or not os.access(path, os.X_OK):
        raise BinaryError(f"{path}: not an executable file")
    return path


def version_of(binary: str) -> str:
    """What `KV17 --version` prints, without the line end."""
    out = tempfile.TemporaryFile()
    status, _ = _spawn([binary, "--version"], stdout=out.fileno(), stderr=None)
    out.seek(0)
    text = out.read().decode("utf-8", "replace").strip()
    if status != 0 or not text:
        raise BinaryError(f"{binary} --version failed (status {status})")
    return text


# The KV17 process running now, so that a signal to this process can pass on
# to it (see pass_interrupts_to_child).
_child: Optional[int] = None


def _spawn(argv: list[str], stdout: Optional[int], stderr: Optional[int],
           cwd: Optional[str] = None) -> tuple[int, float]:
    """Runs argv to its end; gives its exit status (128 + N when signal N
    ended it) and the processor seconds (user and system) it used, from the
    child's own resource usage."""
    global _child
    try:
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                                cwd=cwd, close_fds=True)
    except OSError as e:
        raise BinaryError(f"{argv[0]} could not be started: {e.strerror}") from None
    _child = proc.pid
    try:
        _, wait_status, usage = os.wait4(proc.pid, 0)
    except BaseException:  # an interruption: the run ends with the caller
        proc.kill()
        proc.wait()
        raise
    finally:
        _child = None
    proc.returncode = os.waitstatus_to_exitcode(wait_status)  # reaped here, not by Popen
    if os.WIFSIGNALED(wait_status):
        status = 128 + os.WTERMSIG(wait_status)
    else:
        status = os.WEXITSTATUS(wait_status)
    return status, round(usage.ru_utime + usage.ru_stime, 6)


# Set in a worker process once it was asked to stop (see
# pass_interrupts_to_child): no run starts there any more.
_stopping = False


def stopping() -> bool:
    return _stopping


def pass_interrupts_to_child() -> None:
    """For a worker process: SIGINT or SIGTERM passes on to the running KV17
    process, which ends its run as a fatal error ends it (a run that is not
    finished), and no other run starts in this process. The process itself
    goes on, so that it can report and leave the pool in order."""

    def on_signal(signum: int, frame: Any) -> None:
        global _stopping
        _stopping = True
        if _child is not None:
            try:
                os.kill(_child, signum)
            except OSError:
                pass

    # Handlers, not SIG_IGN: a handler is reset when KV17 is executed, so the
    # child still ends on SIGINT from the terminal.
    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)


@dataclass
class Run:
    """One finished KV17 run and the files it left in `folder`."""

    folder: Path
    status: int  # the exit status; 128 + N when signal N ended it
    cpu_seconds: float  # user and system time of the KV17 process
    record: Optional[Record]
    stderr: str = ""
    extra: dict[str, Any] = field(default_factory=dict)

    @property
    def report(self) -> Path:
        return self.folder / REPORT

    @property
    def view(self) -> Optional[Path]:
        p = self.folder / VIEW
        return p if p.exists() else None

    @property
    def ended_by(self) -> Optional[str]:
        """The message of the fatal error that ended the run; None after a
        complete run. When no record was written, what standard error said
        (or the status)."""
        if self.record is not None:
            if self.record.run.signal:
                return self.record.run.ended_by or f"interrupted by signal {self.record.run.signal}"
            return self.record.run.ended_by
        lines = [line for line in self.stderr.splitlines() if line.strip()]
        if lines:
            return lines[-1].strip()
        return f"no record was written (exit status {self.status})"

    @property
    def finished(self) -> bool:
        """True when the run went to its own end, however that was (a fatal
        error included), and its record was written completely: not ended
        by a signal."""
        if self.record is None or self.status > 128:
            return False
        return not self.record.run.signal


def _is_corpus_text(s: str) -> bool:
    return s.lstrip().startswith("[")


def _is_parameters_text(s: str) -> bool:
    return s.lstrip().startswith(("PARAMETERS", "/*"))


def run_in(folder: Path, binary: str, html: bool = False) -> Run:
    """Runs KV17 on corpus.txt and parameters.txt of `folder`, writing the
    report, the record (and with `html` the view) there."""
    argv = [binary, "--json", RECORD]
    if html:
        argv += ["--html", VIEW]
    argv += [CORPUS, PARAMETERS, REPORT, LATEX]
    with open(folder / ERRORS, "wb") as err:
        status, cpu = _spawn(argv, stdout=err.fileno(), stderr=err.fileno(), cwd=str(folder))
    stderr = (folder / ERRORS).read_text(encoding="utf-8", errors="replace")
    record = None
    try:
        record = Record.load(folder / RECORD)
    except (OSError, RecordError):
        pass
    return Run(folder=folder, status=status, cpu_seconds=cpu, record=record, stderr=stderr)


def run(corpus: Union[Source, bytes], parameters: Union[Source, Mapping[str, Any]],
        workdir: Optional[Source] = None, html: bool = False,
        binary: Optional[Source] = None) -> Run:
    """Runs KV17 with --json (and --html) once and returns the Run.

    `corpus` is a path, or the corpus itself (a str that starts with "[", or
    bytes); `parameters` a path, a parameters text (a str that starts with
    PARAMETERS) or a mapping of settings, written in the report's echo order.
    Both are copied into `workdir` (a new temporary folder when None), where
    the report and the record are written. A fatal error of the run is no
    exception (see Run.ended_by); a binary that cannot be found or started
    raises BinaryError.
    """
    exe = find_binary(binary)
    folder = Path(tempfile.mkdtemp(prefix="kv17-run-") if workdir is None else workdir)
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(corpus, bytes):
        (folder / CORPUS).write_bytes(corpus)
    elif isinstance(corpus, str) and _is_corpus_text(corpus):
        (folder / CORPUS).write_text(corpus, encoding="utf-8")
    else:
        (folder / CORPUS).write_bytes(Path(corpus).read_bytes())
    if isinstance(parameters, Mapping):
        (folder / PARAMETERS).write_text(text_of(parameters), encoding="utf-8")
    elif isinstance(parameters, str) and _is_parameters_text(parameters):
        (folder / PARAMETERS).write_text(parameters, encoding="utf-8")
    else:
        (folder / PARAMETERS).write_bytes(Path(parameters).read_bytes())
    for stale in (RECORD, VIEW, REPORT):
        (folder / stale).unlink(missing_ok=True)
    return run_in(folder, exe, html)


def write_json(path: Path, data: Any) -> None:
    """Writes `data` to `path` whole or not at all (a temporary file renamed)."""
    tmp = path.with_name(path.name + ".tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1)
        f.write("\n")
    os.replace(tmp, path)
