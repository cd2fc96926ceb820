"""DATA into the fields whose value the browser keeps in a form of its own
(dates, times, weeks, months, colours, ranges), through the commands as
the engine runs them and through the launcher, in a real headless
Chromium."""
import subprocess

import pytest

from dsl import DATA
from support.location_site import page_loader, session, settings  # noqa: F401
from support.run_output import summary
from support.webserver import WebServer

# Every field logs the input and change events it gets, with its value then.
FIELDS = """<html><body>
<input id="date" type="date">
<input id="filled" type="date" value="2020-02-02">
<input id="time" type="time">
<input id="dtl" type="datetime-local">
<input id="month" type="month">
<input id="week" type="week">
<input id="color" type="color" value="#e66465">
<input id="range" type="range">
<input id="steps" type="range" min="10" max="20" step="5">
<input id="fixed" type="date" readonly value="2020-02-02">
<input id="fixedtime" type="time" readonly value="10:00">
<input id="fixedrange" type="range" readonly value="30">
<input id="rewritten" type="date">
<div id="redrawn"><input type="date"></div>
<pre id="log"></pre>
<script>
// A field drawn again the first time it gets the focus, as a template
// library redraws an item it puts into editing.
document.querySelector('#redrawn input').addEventListener('focus', function (e) {
  var fresh = document.createElement('input');
  fresh.type = 'date';
  e.target.replaceWith(fresh);
  fresh.focus();
}, {once: true});
// A page that puts a date of its own in place of the one entered.
document.getElementById('rewritten').addEventListener('input', function (e) {
  e.target.value = '1999-09-09';
});
document.querySelectorAll('input').forEach(function (field) {
  ['input', 'change'].forEach(function (kind) {
    field.addEventListener(kind, function () {
      document.getElementById('log').textContent += kind + ':' + field.id + '=' + field.value + '\\n';
    });
  });
});
</script></body></html>"""


@pytest.fixture(scope="module")
def site():
    server = WebServer({"/": FIELDS})
    yield server
    server.stop()


@pytest.fixture
def load(session, site, settings):  # noqa: F811
    return page_loader(session, site, settings)


def value_of(browser, selector):
    return browser._driver.execute_script("return document.querySelector(%r).value" % selector)


def events(browser):
    text = browser._driver.execute_script("return document.getElementById('log').textContent")
    return [line for line in text.split("\n") if line]


# The text in the field's own form is what the field holds afterwards, with
# the events of a user's edit; a date or time the browser writes shorter
# reads in its form.
@pytest.mark.parametrize("selector, data, value", [
    ("#date", "2024-01-15", "2024-01-15"),
    ("#time", "14:34", "14:34"),
    ("#time", "14:34:05", "14:34:05"),
    ("#dtl", "2024-01-15T14:34", "2024-01-15T14:34"),
    ("#dtl", "2024-01-15T14:34:00", "2024-01-15T14:34"),
    ("#month", "2024-01", "2024-01"),
    ("#week", "2019-W45", "2019-W45"),
    ("#color", "#aaaaaa", "#aaaaaa"),
    ("#color", "#AABBCC", "#aabbcc"),
    ("#range", "42", "42"),
    ("#range", 42, "42"),
    ("#steps", "20", "20"),
    ("#filled", "", ""),
    # The browser lets a user move a range and pick a colour that are read
    # only: the mark holds for the fields that take typing.
    ("#fixedrange", "40", "40"),
])
def test_a_value_in_the_fields_form_is_what_the_field_holds(load, record, selector, data, value):
    page = load("/")
    r = record(DATA(selector, data), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert value_of(page, selector) == value
    name = selector[1:]
    assert events(page) == ["input:%s=%s" % (name, value), "change:%s=%s" % (name, value)]


def test_a_value_the_field_holds_already_sends_no_events(load, record):
    page = load("/")
    r = record(DATA("#color", "#e66465"), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert value_of(page, "#color") == "#e66465" and events(page) == []


def test_a_field_redrawn_on_its_focus_gets_the_value_in_its_new_place(load, record):
    page = load("/")
    r = record(DATA("css::#redrawn input", "2024-01-15"), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert value_of(page, "#redrawn input") == "2024-01-15"


def test_the_key_after_the_value_reaches_the_field(load, record):
    page = load("/")
    page._driver.execute_script(
        "document.getElementById('date').addEventListener('keydown', function (e) {"
        " document.getElementById('log').textContent += 'key:' + e.key + '\\n'; })")
    r = record(DATA("#date", "2024-01-15", press="ENTER"), page)
    assert (r.status, r.message) == ("PASSED", "")
    assert value_of(page, "#date") == "2024-01-15"
    assert events(page)[-1] == "key:Enter"


# A field that a user cannot change (read only), or whose page puts another
# value in place of the one given, does not come to hold the value: DATA
# fails as for a text field, saying what the field holds.
@pytest.mark.parametrize("selector, data, held, heard", [
    ("#fixed", "2024-01-15", "2020-02-02", []),
    ("#fixedtime", "14:34", "10:00", []),
    ("#rewritten", "2024-01-15", "1999-09-09",
     ["input:rewritten=1999-09-09", "change:rewritten=1999-09-09"]),
])
def test_a_field_that_does_not_keep_the_value_fails_the_input(load, record, selector, data, held,
                                                               heard):
    page = load("/")
    r = record(DATA(selector, data, timeout=1), page)
    assert (r.status, r.message) == (
        "TIMEOUT", "В поле %r нет введённого текста %r: его значение %r" % (selector, data, held))
    assert value_of(page, selector) == held and events(page) == heard


# Any other text fails at once, naming the type and the form; the field
# keeps its value and hears nothing.
@pytest.mark.parametrize("selector, data, form", [
    ("#week", "452019", "ГГГГ-WНН, например 2019-W45"),
    ("#date", "15.01.2024", "ГГГГ-ММ-ДД, например 2024-01-15"),
    ("#filled", "2024-02-30", "ГГГГ-ММ-ДД, например 2024-01-15"),
    ("#time", "2:34", "ЧЧ:ММ или ЧЧ:ММ:СС, например 14:34"),
    ("#dtl", "2024-01-15", "ГГГГ-ММ-ДДTЧЧ:ММ, например 2024-01-15T14:34"),
    ("#month", "01.2024", "ГГГГ-ММ, например 2024-01"),
    ("#color", "red", "#rrggbb, например #aaaaaa"),
    ("#color", "#abc", "#rrggbb, например #aaaaaa"),
    ("#color", "", "#rrggbb, например #aaaaaa"),
    ("#range", "150", "числа от 0 до 100 с шагом 1"),
    ("#range", "4x", "числа от 0 до 100 с шагом 1"),
    ("#steps", "12", "числа от 10 до 20 с шагом 5"),
])
def test_a_value_in_another_form_fails_at_once_naming_the_form(load, record, selector, data, form):
    page = load("/")
    before = value_of(page, selector)
    r = record(DATA(selector, data, timeout=20), page)
    assert (r.status, r.message) == (
        "ERROR", "Поле %r типа %s не принимает %r: его значение пишется в виде %s" % (
            selector, page.get_element(selector).get_attribute("type"), data, form))
    assert r.time < 10
    assert value_of(page, selector) == before and events(page) == []


LAUNCHED = '''
from dsl import *

TEST["formatted fields"](
    URL("/"),
    DATA("#date", "2024-01-15"),
    DATA("#color", "#aaaaaa"),
    DATA("#week", "2019-W45"),
    DATA("#range", 42),
    ASSERT(ONE("#date", "value") == "2024-01-15"),
    ASSERT(ONE("#color", "value") == "#aaaaaa"),
    ASSERT(ONE("#week", "value") == "2019-W45"),
    ASSERT(ONE("#range", "value") == "42"),
)

TEST["a week in another form"](
    URL("/"),
    DATA("#week", "452019"),
)
'''


def test_formatted_fields_through_the_launcher(tessaly_home, site, tmp_path):
    folder = tmp_path / "suite"
    folder.mkdir()
    (folder / "fields_test.py").write_text(LAUNCHED)
    proc = subprocess.run(
        [str(tessaly_home / "launcher"), "-T", "HEADLESS", "-P", "BASE_URL=" + site.base_url,
         "-P", "WAIT_TIMEOUT=2", str(folder)],
        capture_output=True, text=True, timeout=240)
    out = proc.stdout + proc.stderr
    rows = {name: status for name, status, _ in summary(proc.stdout)[2]}
    assert rows == {"Formatted fields (Chrome)": "PASSED",
                    "A week in another form (Chrome)": "ERROR"}, out
    assert "Поле '#week' типа week не принимает '452019'" in out, out
