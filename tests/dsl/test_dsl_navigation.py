"""Navigation and window commands run as the engine runs them (through its
action record) in a real headless Chromium session on a local site."""
import pytest
from selenium.common.exceptions import TimeoutException

import errors
from dsl import (ASSERT, BACK_PAGE, CLOSE, FORWARD_PAGE, GEOMETRY, MAXIMIZE, MINIMIZE, NEW_TAB, NEW_WINDOW,
                 PAGE_TITLE, PAGE_URL, REFRESH, URL, WINDOW)


def test_url_loads_a_page_of_the_site(page, site, record):
    command = URL("/next")
    r = record(command, page)
    assert r.status == "PASSED" and page.title == "Дальше"
    assert r.action_name == "URL('/next')"  # named as written, before it ran
    assert command._url == site.base_url + "/next" and r.value == command.get_data() > 0
    assert repr(command) == "URL('%s/next')" % site.base_url
    assert command.debug_data() == [("URL", site.base_url + "/next")]


def test_url_without_an_address_loads_the_base_url(page, site, record):
    page.get_url("/next")
    r = record(URL(), page)
    assert r.status == "PASSED" and page.title == "Главная"


def test_url_without_any_base_is_fatal(page, config, record):
    config(BASE_URL="")
    command = URL()
    with pytest.raises(errors.FatalError):
        command(page)
    r = record(URL("/next"), page)
    assert r.status == "FATAL"


@pytest.mark.parametrize("command", [URL, NEW_WINDOW, NEW_TAB])
def test_a_relative_address_without_a_base_keeps_its_own_record(page, config, record, command):
    config(BASE_URL="")
    r = record(command("/x"), page)
    assert command("/x").debug_data() == [("URL", "/x")]
    assert r.status == "FATAL" and r.action_name == "%s('/x')" % command.__name__
    assert "Не определён базовый URL для /x" in r.message


def test_a_page_that_could_not_be_loaded_is_fatal(page, config, record):
    config(BASE_URL="http://127.0.0.1:9")
    command = URL("/page")
    with pytest.raises(errors.FatalError, match="^Страница не загружена: http://127.0.0.1:9/page$"):
        command(page)
    r = record(URL("/page"), page)
    assert r.status == "FATAL" and "http://127.0.0.1:9/page" in r.message


def test_pages_whose_status_cannot_be_read_still_load(page, record, tmp_path):
    local = tmp_path / "local.html"
    local.write_text("<title>Файл</title>hi", encoding="utf-8")
    r = record(URL(local.as_uri()), page)
    assert r.status == "PASSED" and page.title == "Файл"


def test_a_data_address_is_opened_as_written(page, record):
    address = "data:text/html,<title>Data page</title><p>anna:pw@host.test?token=t</p>"
    command = URL(address)
    r = record(command, page)
    assert r.status == "PASSED" and page.title == "Data page"
    assert command._url == address and command.debug_data() == [("URL", address)]


def test_a_load_past_its_wait_stays_a_timeout(page, site):
    command = URL("/slow", timeout=1)
    with pytest.raises(TimeoutException):
        command(page)
    assert command.get_data() == 0.0 and command._url == "/slow"


def test_other_load_failures_become_fatal(page, record):
    class Broken:
        def __bool__(self):
            return True

        def get_url(self, url, timeout):
            raise RuntimeError("driver says no")

    with pytest.raises(errors.FatalError) as caught:
        URL("/x")(Broken())
    assert caught.value.args == ("driver says no",)


class _LoadError(Exception):
    def __init__(self, message_of):
        super().__init__("text of the error")
        self._message_of = message_of

    @property
    def message(self):
        return self._message_of()


def _unreachable():
    raise KeyError("broken message")


def _absent():
    raise AttributeError("message")


@pytest.mark.parametrize("message_of, fatal_text", [
    (lambda: "driver message", "driver message"),
    (_absent, "text of the error"),
])
def test_a_failed_load_is_fatal_with_its_message(message_of, fatal_text):
    class Failing:
        def get_url(self, url, timeout):
            raise _LoadError(message_of)

    with pytest.raises(errors.FatalError) as caught:
        URL("/x")(Failing())
    assert caught.value.args == (fatal_text,)


def test_a_message_that_cannot_be_read_passes_its_own_error():
    # As hasattr does: only an AttributeError means the error has no message.
    class Failing:
        def get_url(self, url, timeout):
            raise _LoadError(_unreachable)

    with pytest.raises(KeyError, match="broken message"):
        URL("/x")(Failing())


def test_a_result_that_is_no_pair_becomes_fatal():
    class Odd:
        def get_url(self, url, timeout):
            return ("only one",)

    with pytest.raises(errors.FatalError, match="not enough values to unpack"):
        URL("/x")(Odd())


def test_the_address_may_be_a_getter_resolved_at_the_call(page, site, record):
    page.get_url("/next")
    command = URL(PAGE_URL)
    r = record(command, page)
    assert r.status == "PASSED" and command._url == site.base_url + "/next"


def test_history_commands(page, site, record):
    page.get_url("/next")
    assert record(BACK_PAGE(), page).status == "PASSED" and page.title == "Главная"
    assert record(FORWARD_PAGE(), page).status == "PASSED" and page.title == "Дальше"
    page._driver.execute_script("document.title = 'changed'")
    command = REFRESH(5)
    r = record(command, page)
    assert r.status == "PASSED" and page.title == "Дальше" and r.timeout == 5.0
    assert r.action_name == "REFRESH" and command.get_data() is None


def test_new_tab_and_window_switching(page, site, record):
    main = page._driver.current_window_handle
    tab = NEW_TAB("/next")
    r = record(tab, page)
    assert r.status == "PASSED" and page.title == "Дальше" and len(page._driver.window_handles) == 2
    assert r.action_name == "NEW_TAB('/next')" and tab._url == site.base_url + "/next"
    assert isinstance(tab.get_data(), float)
    back = WINDOW()
    assert record(back, page).status == "PASSED" and page._driver.current_window_handle == main
    assert record(back, page).status == "PASSED" and page.title == "Дальше"
    assert record(WINDOW(0), page).status == "PASSED" and page.title == "Главная"
    window = NEW_WINDOW("/third")
    assert record(window, page).status == "PASSED" and page.title == "Третья"
    assert len(page._driver.window_handles) == 3
    close = CLOSE()
    r = record(close, page)
    assert r.status == "PASSED" and r.warning == "" and close.warning_data() == []
    assert len(page._driver.window_handles) == 2 and page.title == "Главная"


def test_window_of_a_position_the_session_lacks_fails(page, record):
    command = WINDOW()
    r = record(command, page)
    assert r.status == "ERROR" and r.message == "Неверный индекс окна -2"
    assert ("index", "-2") in r.debug


@pytest.mark.parametrize("index", [-1, 7])
def test_closing_what_cannot_be_closed_is_a_warning(page, record, index):
    command = CLOSE(index)
    r = record(command, page)
    assert r.status == "WARNING" and len(page._driver.window_handles) == 1
    assert command.warning_data() == [("Нельзя закрыть последнее окно или вкладку", index)]
    assert "Нельзя закрыть последнее окно или вкладку" in r.warning
    # The warning stays with the object, also after a call that did close.
    record(NEW_TAB(), page)
    record(command, page) if index == -1 else None
    assert command.warning_data()


def test_geometry_places_the_window(page, record):
    command = GEOMETRY(0, 0, 800, 600)
    r = record(command, page)
    assert r.status == "PASSED" and r.action_name == "GEOMETRY(0, 0, 800, 600)"
    size = page._driver.get_window_size()
    assert (size["width"], size["height"]) == (800, 600)
    assert command.debug_data() == [("Геометрия окна", "(0, 0, 800, 600)")]


def test_geometry_values_may_come_from_the_page(page, record):
    command = GEOMETRY(width=lambda: 700, height=640)
    assert record(command, page).status == "PASSED"
    assert page._driver.get_window_size()["width"] == 700
    assert command._rect == (None, None, 700, 640) and repr(command) == "GEOMETRY(None, None, 700, 640)"


def test_maximize_is_the_session_operation(page, record):
    r = record(MAXIMIZE(), page)
    assert r.action_name == "MAXIMIZE" and r.status == "PASSED"
    assert record(MINIMIZE(), page).status == "PASSED"


def test_waiting_checks_read_the_title_and_url_anew(page, site, record, config):
    config(WAIT_TIMEOUT=5)
    page._driver.get(site.base_url + "/late")
    r = record(ASSERT(PAGE_TITLE == "Поздно"), page)
    assert r.status == "PASSED" and page.title == "Поздно"
    assert record(ASSERT(PAGE_URL == site.base_url + "/late"), page).status == "PASSED"
    config(WAIT_TIMEOUT=1)
    failed = record(ASSERT(PAGE_TITLE == "Никогда", "нет заголовка"), page)
    assert failed.status == "FAILED"
