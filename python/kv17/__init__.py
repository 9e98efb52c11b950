"""Driving KV17 from Python: its JSON record as dataclasses (Record), one
run (run), and studies of many runs (kv17 study run|table|plot)."""

from .parameters import KEYWORDS, ParameterError, text_of, with_values
from .record import FORMATS, Alignment, Record, RecordError
from .runner import BinaryError, Run, find_binary, run
from .study import Study, StudyError

__all__ = ["FORMATS", "KEYWORDS", "Alignment", "BinaryError", "ParameterError", "Record",
           "RecordError", "Run", "Study", "StudyError", "find_binary", "run", "text_of",
           "with_values"]
