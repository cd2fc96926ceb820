"""Page scripts, page getters, cookies, local storage, screenshots and the
download check run as the engine runs them, in a real headless Chromium
session on a local site."""
import os
import time

import pytest
from selenium.common.exceptions import TimeoutException

import errors
from dsl import (ASSERT, CHECK_DOWNLOAD, COOKIES, DEL_COOKIE, DEL_STORAGE, GET_STORAGE, JS,
                 PAGE_SOURCE, PAGE_TITLE, PAGE_URL, SCREENSHOT, SET_COOKIE, SET_STORAGE,
                 STORAGE_KEYS, TIME, URL)

from support.dsl_site import FILE_BODY, FILE_MD5


# ---- JS ----

@pytest.mark.parametrize("args", [(), (1, "два")])
def test_the_page_script_gets_the_arguments_as_one_array(page, record, args):
    command = JS("return [arguments.length, arguments[0]];", *args)
    r = record(command, page)
    assert r.status == "PASSED" and r.value == [1, list(args)] and command._args == list(args)
    assert r.action_name == "JS('return [arguments.length, arguments[0]];', sync=True)"


def test_an_asynchronous_script_hands_its_value_to_the_callback(page, record):
    command = JS("arguments[1](arguments[0][0] * 2);", 21, sync=False, timeout=3)
    r = record(command, page)
    assert r.status == "PASSED" and r.value == 42 and r.timeout == 3.0


def test_a_script_that_throws_fails_the_action(page, record):
    command = JS("return 5;")
    record(command, page)
    r = record(JS("throw new Error('плохо');"), page)
    assert r.status == "FAILED" and "Ошибка выполнения!" in r.message
    assert ("Скрипт", "throw new Error('плохо');") in r.debug and command.get_data() == 5


def test_a_script_returning_nothing_gives_none(page):
    command = JS("document.title = 'x';")
    command(page)
    assert command.get_data() is None and page.title == "x"


# ---- page getters ----

def test_page_getters_as_body_items(page, site, record):
    PAGE_TITLE._data = ""  # the record names the getter before it reads
    r = record(PAGE_TITLE, page)
    assert r.status == "PASSED" and r.value == "Главная" and r.action_name == "PAGE_TITLE"
    assert repr(PAGE_TITLE) == "PAGE_TITLE('Главная')"
    assert record(PAGE_URL, page).value == site.base_url
    source = record(PAGE_SOURCE, page)
    assert "greeting" in source.value and source.action_name == "SOURCE"
    assert ":" in record(TIME, page).value


# The slash that ends the path goes; one inside a query or a fragment is
# part of the address.
@pytest.mark.parametrize("path, shown", [
    ("/slash/", "/slash"),
    ("/slash/?q=a/", "/slash/?q=a/"),
    ("/next?q=a/", "/next?q=a/"),
    ("/slash/#/route/", "/slash/#/route/"),
    ("/next?next=/slash/#top", "/next?next=/slash/#top"),
])
def test_the_address_keeps_a_slash_past_its_path(page, site, record, path, shown):
    assert record(URL(path), page).status == "PASSED"
    assert record(PAGE_URL, page).value == site.base_url + shown
    assert record(ASSERT(PAGE_URL == site.base_url + shown), page).status == "PASSED"


def test_a_getter_is_read_when_the_command_that_holds_it_runs(page, record):
    command = SET_STORAGE("title", PAGE_TITLE)
    assert record(command, page).status == "PASSED"
    assert command._value == "Главная" and page.run_js("return localStorage.getItem('title')") == "Главная"


def test_workers_read_their_own_session_through_the_shared_getters(page, site):
    import threading
    import grammel
    from browsers import Browser
    other = Browser("chrome")
    try:
        other.get_url(site.base_url + "/next")
        seen = {}

        def read(name, browser):
            values = set()
            for _ in range(15):
                values.add((grammel.apply(PAGE_TITLE, browser), grammel.apply(PAGE_URL, browser)))
            seen[name] = values
        workers = [threading.Thread(target=read, args=("main", page)),
                   threading.Thread(target=read, args=("other", other))]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        assert seen == {"main": {("Главная", site.base_url)},
                        "other": {("Дальше", site.base_url + "/next")}}
    finally:
        other.sync_close()


# ---- cookies ----

def test_cookies_are_set_read_and_deleted(page, record):
    props = {"path": "/", "name": "ignored"}
    set_cookie = SET_COOKIE("sid", "s-1", props)
    r = record(set_cookie, page)
    assert r.status == "PASSED" and r.action_name == "SET_COOKIE('sid', 's-1')"
    assert props == {"path": "/", "name": "ignored"}
    record(SET_COOKIE("other", "o"), page)
    all_cookies = record(COOKIES, page)
    assert set(all_cookies.value) == {"sid", "other"} and all_cookies.action_name == "COOKIES"
    one = COOKIES["sid"]
    assert record(one, page).value["value"] == "s-1"
    delete = DEL_COOKIE("sid", "missing")
    r = record(delete, page)
    assert r.status == "WARNING" and r.warning.startswith("Изначально отсутствующие \u0441ookies: ")
    assert r.warning.endswith("missing")
    assert set(page.get_cookies()) == {"other"}
    record(delete, page)
    assert delete.warning_data() == [("Изначально отсутствующие \u0441ookies: ", "missing, sid, missing")]
    everything = DEL_COOKIE()
    assert record(everything, page).status == "PASSED" and page.get_cookies() == {}
    assert everything.warning_data() == []


# A cookie the session lacks reads as None (it failed its read before).
def test_a_cookie_the_session_lacks_reads_as_none(page, model, record, config):
    getter = COOKIES["absent"]
    r = record(getter, page)
    assert r.status == "PASSED" and r.value is None and getter.get_data() is None
    assert record(ASSERT(COOKIES["absent"] == None), page).status == "PASSED"  # noqa: E711
    assert record(model.PRINT(COOKIES["absent"]), page).status == "PASSED"
    record(SET_COOKIE("there", "t"), page)
    config(WAIT_TIMEOUT=0.3)
    assert record(ASSERT(COOKIES["there"] == None), page).status == "FAILED"  # noqa: E711


# The end of a cookie's life reaches the browser under either name, a
# fraction of a second dropped: one in the past is gone at once.
@pytest.mark.parametrize("key", ["expires", "expiry"])
@pytest.mark.parametrize("shift", [3600, 3600.7])
def test_a_cookie_lives_until_its_expiry(page, record, key, shift):
    now = int(time.time())
    assert record(SET_COOKIE("later", "l", {key: now + shift}), page).status == "PASSED"
    assert record(SET_COOKIE("gone", "g", {key: now - shift}), page).status == "PASSED"
    assert record(COOKIES["later"], page).value["expiry"] == now + 3600
    assert set(page.get_cookies()) == {"later"}


# ---- local storage ----

def test_storage_is_written_read_listed_and_cleared(page, record):
    put = SET_STORAGE("count", 5)
    assert record(put, page).status == "PASSED" and put.get_data() is None
    get = GET_STORAGE("count")
    r = record(get, page)
    assert r.value == "5" and r.action_name == "GET_STORAGE('count')"
    record(SET_STORAGE("b", True), page)
    keys = record(STORAGE_KEYS, page)
    assert sorted(keys.value) == ["b", "count"] and keys.action_name == "STORAGE_KEYS"
    remove = DEL_STORAGE("count", "missing")
    assert record(remove, page).status == "PASSED" and repr(remove) == "DEL_STORAGE('count', 'missing')"
    assert remove._key == ["count", "missing"]
    missing = GET_STORAGE("count")
    missing(page)
    assert missing.get_data() is None
    assert record(DEL_STORAGE(), page).status == "PASSED"
    STORAGE_KEYS(page)
    assert STORAGE_KEYS.get_data() == []


@pytest.mark.parametrize("key, value", [
    ("it's", "a 'quoted' value"),
    ("k');document.title='hacked';('", "v"),
    ("k", "`${document.title='hacked'}`"),
])
def test_storage_keeps_any_text_as_text(page, record, key, value):
    assert record(SET_STORAGE(key, value), page).status == "PASSED"
    get = GET_STORAGE(key)
    get(page)
    assert get.get_data() == value and page.title == "Главная"
    DEL_STORAGE(key)(page)
    assert page.run_js("return localStorage.length") == 0


def test_storage_check_waits_for_the_page(page, record):
    page._driver.execute_script("setTimeout(function () { localStorage.setItem('ready', 'yes'); }, 300)")
    assert record(ASSERT(GET_STORAGE("ready") == "yes"), page).status == "PASSED"


# ---- screenshots ----

def test_screenshots_of_the_window_and_of_elements(page, record):
    whole = SCREENSHOT()
    r = record(whole, page)
    assert r.status == "PASSED" and len(r.screenshot) == 1 and r.screenshot[0][:4] == b"\x89PNG"
    record(whole, page)
    assert len(whole.screenshots()) == 2
    parts = SCREENSHOT("#greeting", "#box")
    r = record(parts, page)
    assert len(r.screenshot) == 2 and repr(parts) == "SCREENSHOT(['#greeting', '#box'])"
    assert r.action_name == "SCREENSHOT(('#greeting', '#box'))"


def test_a_selector_that_matches_nothing_fails_the_screenshot(page, record):
    command = SCREENSHOT("#greeting", "#typo", timeout=0.5)
    with pytest.raises(TimeoutException, match="Элемент с селектором .*#typo.* не найден"):
        command(page)
    r = record(SCREENSHOT("#typo", timeout=0.5), page)
    assert r.status == "TIMEOUT" and "#typo" in r.message


def test_style_rules_are_applied_before_the_picture(page, record):
    command = SCREENSHOT("#box", css="#box { background: rgb(255, 0, 0) !important; }")
    r = record(command, page)
    assert r.status == "PASSED" and len(command.screenshots()) == 1
    colour = page.run_js("return getComputedStyle(document.getElementById('box')).backgroundColor")
    assert colour == "rgb(255, 0, 0)"


@pytest.mark.parametrize("css", ["p { content: '`'; }", "p::after { content: '${document.title=1}'; }"])
def test_style_rules_are_text_never_script(page, record, css):
    r = record(SCREENSHOT(css=css), page)
    assert r.status == "PASSED" and page.title == "Главная"
    styles = page.run_js("return Array.from(document.querySelectorAll('style')).map(s => s.textContent)")
    assert css in styles


def test_the_pictures_before_a_missing_element_are_kept(page, record):
    command = SCREENSHOT("#greeting", "#nothing-here", timeout=0.5)
    r = record(command, page)
    assert r.status == "TIMEOUT" and len(command.screenshots()) == 1
    assert command.screenshots()[0][:4] == b"\x89PNG"


# ---- downloads ----

@pytest.fixture
def downloaded(page):
    page._browser_obj.del_download()
    page._driver.find_element("id", "dl").click()
    # The download is complete before the test and before the folder is
    # emptied again (the browser must not be writing into it then).
    page.get_download_file("report.bin", 15)
    yield page
    page._browser_obj.del_download()


@pytest.mark.parametrize("quality", [FILE_MD5, FILE_MD5.upper(), len(FILE_BODY)])
def test_a_download_that_matches(downloaded, record, quality):
    command = CHECK_DOWNLOAD("report.bin", quality, timeout=15)
    r = record(command, downloaded)
    assert r.status == "PASSED" and r.timeout == 15.0
    assert command.get_data() == (len(FILE_BODY) if isinstance(quality, int) else FILE_MD5)


@pytest.mark.parametrize("quality, message", [
    (" " + FILE_MD5, "Не совпадает хеш файла"), (len(FILE_BODY) + 1, "Не совпадает размер файла"),
])
def test_a_download_that_differs_fails_with_what_was_found(downloaded, record, quality, message):
    command = CHECK_DOWNLOAD("report.bin", quality, timeout=15)
    r = record(command, downloaded)
    assert r.status == "FAILED" and r.message == message
    found = FILE_MD5 if isinstance(quality, str) else len(FILE_BODY)
    assert ("Фактические значения", str(found)) in r.debug


def test_a_function_gets_the_downloaded_file(downloaded, record):
    seen = []

    def check(path):
        seen.append(path)
        with open(path, "rb") as f:
            return f.read() == FILE_BODY
    command = CHECK_DOWNLOAD("report.bin", check, timeout=15)
    assert record(command, downloaded).status == "PASSED"
    assert command.get_data() is True and os.path.basename(seen[0]) == "report.bin"
    falsy = CHECK_DOWNLOAD("report.bin", lambda path: False, timeout=15)
    assert record(falsy, downloaded).status == "PASSED" and falsy.get_data() is False


class Checker:
    def check(self, path):
        return True


@pytest.mark.parametrize("quality", [1024.0, None, [1], Checker().check])
def test_a_quality_of_another_kind_is_refused(page, record, quality):
    command = CHECK_DOWNLOAD("report.bin", quality, timeout=0.2)
    with pytest.raises(TypeError, match="Параметр quality может быть только строковым"):
        command(page)
    assert command.get_data() == ""


@pytest.mark.parametrize("name", ["../report.bin", "/etc/passwd", "..", "sub/report.bin", ""])
def test_the_download_check_looks_only_for_bare_names(downloaded, name):
    command = CHECK_DOWNLOAD(name, lambda path: pytest.fail("read " + path), timeout=0.2)
    with pytest.raises(errors.Failed, match="не найден"):
        command(downloaded)


def test_a_download_that_never_comes(page, record):
    r = record(CHECK_DOWNLOAD("never.bin", 5, timeout=0.5), page)
    assert r.status == "FAILED" and r.message == "Файл never.bin не найден"
