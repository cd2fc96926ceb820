"""Suites written for a whole run through the launcher, and what the run
prints at its end."""
import re
import textwrap

from support.private_install import write_suite


def suite(tmp_path, site, **files):
    """A test folder; every script starts with the imports and OPEN, a plain
    function that loads the served page."""
    head = "from grammel import *\n\nURL = %r\n\n\ndef OPEN(driver):\n    driver.get(URL)\n\n" % (
        site.url("/"))
    texts = {name.replace("__", "/") + ".py": head + textwrap.dedent(text)
             for name, text in files.items()}
    return write_suite(tmp_path / "suite", texts)


def summary(out):
    """The status counts and the rows of the summary the entry script prints."""
    tail = out[out.index("Итоги прогона"):]
    lines = tail.splitlines()
    count = int(lines[0].rsplit(" ", 1)[1])
    counts, rows = {}, []
    part = counts
    for line in lines[1:]:
        if line.startswith("Попытки:"):
            part = rows
            continue
        if part is counts:
            name, number = line.split()
            counts[name] = int(number)
        else:
            m = re.match(r"  (.*?)\s+([A-Z_]+)\s+[\d.]+ с  попытка (\d+)$", line)
            rows.append((m.group(1), m.group(2), int(m.group(3))))
    return count, counts, rows
