"""Standard output and error that outlive their reader and their device."""
import os
import sys

from tessaly_entry.run_setup import one_line
from tessaly_entry.threads import threading_main


class GuardedOutput:
    """Standard output that outlives its reader and its device. On the first
    write into a closed pipe the output goes to the null device, and a run
    under way is stopped as an interrupt stops it (its browsers closed).
    Output that cannot be written otherwise (a full device, a closed
    descriptor) goes to the null device as well, and characters that the
    output's encoding cannot write are replaced: the run goes on with its
    own status, and one line on standard error says what was lost.
    Standard error is guarded too (`stops_run` false): what cannot be
    written there is lost, its reader gone too, and nothing else changes."""

    def __init__(self, stream, stops_run=True):
        self.closed_pipe = False
        self._stops_run = stops_run
        self._told = set()
        self._pending = None
        if stream is None:
            # Started with its descriptor closed: the null device takes its
            # place, so that no file the run opens becomes the output.
            null = os.open(os.devnull, os.O_WRONLY)
            if null != 1:
                os.dup2(null, 1)
                os.close(null)
            stream = open(1, "w", encoding="utf-8", closefd=False)
            self._pending = "стандартный вывод закрыт"
        self._stream = stream

    def _tell(self, kind, text):
        """One line on standard error per kind of loss, where it can be written."""
        if kind in self._told:
            return
        self._told.add(kind)
        err = sys.stderr
        if err is None or err is self:
            return
        try:
            line = legible("tessaly: %s" % text, getattr(err, "encoding", None))
            print(line, file=err, flush=True)
        except Exception:  # noqa: BLE001 - nowhere left to tell it
            pass

    def _divert(self):
        """From here on the output goes to the null device."""
        try:
            fd = self._stream.fileno()
        except (OSError, ValueError, AttributeError):
            return
        null = os.open(os.devnull, os.O_WRONLY)
        try:
            os.dup2(null, fd)
        finally:
            os.close(null)

    def _lost(self):
        if not self.closed_pipe:
            self.closed_pipe = True
            self._divert()
            if not threading_main():
                import _thread
                _thread.interrupt_main()

    def _reader_gone(self, error):
        if self._stops_run:
            self._lost()
        else:
            self._unwritable(error)

    def _unwritable(self, error):
        self._tell("device", "вывод прогона потерян: %s" % one_line(error))
        self._divert()

    def legible(self, text):
        """`text` as this output's encoding carries it (see legible())."""
        return legible(text, getattr(self._stream, "encoding", None))

    def write(self, text):
        if not self._stops_run and isinstance(text, str):
            # Standard error carries the run's notices: each is read.
            text = self.legible(text)
        if self._pending:
            self._tell("device", "вывод прогона потерян: %s" % self._pending)
            self._pending = None
        try:
            return self._stream.write(text)
        except BrokenPipeError as e:
            self._reader_gone(e)
        except UnicodeEncodeError:
            encoding = self._stream.encoding
            self._tell("encoding", "знаки, которые кодировка вывода %s не передаёт, "
                       "заменены на \"?\"" % encoding)
            return self.write(text.encode(encoding, "replace").decode(encoding))
        except OSError as e:
            self._unwritable(e)
        return len(text)

    def flush(self):
        try:
            self._stream.flush()
        except BrokenPipeError as e:
            self._reader_gone(e)
        except OSError as e:
            self._unwritable(e)

    def __getattr__(self, name):
        return getattr(self._stream, name)


# Russian letters as Latin ones, for an output whose encoding has no others.
LATIN = dict(zip(
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
    ["a", "b", "v", "g", "d", "e", "yo", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
     "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya"]))


def legible(text, encoding):
    """`text` as an output of `encoding` carries it: one that cannot carry
    its letters gets them in Latin ones, read, not guessed from escapes."""
    try:
        text.encode(encoding or "utf-8")
    except (UnicodeEncodeError, LookupError):
        return in_latin(text)
    return text


def in_latin(text):
    """The text with Russian letters written in Latin ones, and any other
    character that ASCII lacks as "?"."""
    out = []
    for char in text:
        lower = char.lower()
        if lower in LATIN:
            latin = LATIN[lower]
            out.append(latin.capitalize() if char != lower else latin)
        else:
            out.append(char)
    return "".join(out).encode("ascii", "replace").decode("ascii")


def guard_streams():
    """Guards standard output and error; gives the guarded output."""
    output = sys.stdout = GuardedOutput(sys.stdout)
    if sys.stderr is not None:
        sys.stderr = GuardedOutput(sys.stderr, stops_run=False)
    return output
