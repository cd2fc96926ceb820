"""The registries of server, browser and report extensions: a class registers
under its lower-cased name when it is defined, after those defined before it,
shows that name, and a second class of one name is refused, leaving the first
in place."""
import types

import pytest

import hostrel
import navicor
import report


class Seen:
    """A reporter's own methods: what it is handed is kept."""

    def __init__(self):
        self.seen = []

    def start(self, record):
        self.seen.append(record)


def defined(name, bases):
    """The class a `class` statement of that name makes (it sets __qualname__)."""
    return types.new_class(name, bases, exec_body=lambda ns: ns.update(__qualname__=name))


def reporter_made(cls, written):
    # A run makes its reporters from the names it is given, in any case,
    # and they are the extension's own.
    made = report.BaseReport.get_reports(written.upper())[0]()
    made.start("r")
    assert made.seen == ["r"] and made.close() is None
    return made


@pytest.mark.parametrize(
    "base, module, registry, names_type, refusal, as_written, written, own, made", [
    (hostrel.BaseServer, hostrel, "_SERVERS", list, "Сервер с именем %s уже существует", False,
     ("RegAlpha", "regbeta"), (), lambda cls, written: cls("http://h", "chrome")),
    (navicor.WebBrowser, navicor, "_BROWSERS", tuple, "Веб-браузер с именем %s уже существует",
     False, ("RegChrome", "regfox"), (), None),
    # A report's refusal names the class as it is written.
    (report.BaseReport, report, "_REPORTS", tuple, "Отчёт с именем %s уже существует", True,
     ("MixedCaseJson",), (Seen,), reporter_made),
], ids=["servers", "browsers", "reports"])
def test_a_class_registers_by_its_name_and_a_second_of_that_name_is_refused(
        base, module, registry, names_type, refusal, as_written, written, own, made):
    classes = [defined(name, own + (base,)) for name in written]
    keys = [name.lower() for name in written]
    names = base.get_names()
    assert type(names) is names_type and list(names[-len(keys):]) == keys
    assert list(getattr(module, registry))[-len(keys):] == keys
    first = classes[0]
    assert repr(first) == str(first) == keys[0]
    assert first.__name__ == keys[0] and first.__dict__["__name__"] == keys[0]
    assert first.__qualname__.endswith(written[0])
    if made:
        instance = made(first, written[0])
        assert type(instance) is first and instance.__name__ == keys[0]

    twin = written[0].upper()
    with pytest.raises(ValueError) as caught:
        defined(twin, (base,))
    assert str(caught.value) == refusal % (twin if as_written else keys[0])
    assert getattr(module, registry)[keys[0]] is first
