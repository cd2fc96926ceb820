"""Reads that take one round trip where they took several, with the values
the reads one by one give: the page's address and title that every record
reads, and what value input and the click read of a field. Commands are
counted by a logging layer around the session's own command executor."""
import pytest

import errors
from support.webdriver_commands import commands

TOP = ("<html><head><title>Верх</title></head><body>"
       "<iframe id='inner' src='%s'></iframe></body></html>")
INNER = "<html><head><title>Внутри</title></head><body><p id='p'>in</p></body></html>"
FIELD = ("<html><head><title>Поле</title></head><body>"
         "<input id='short' maxlength=' +3x'><input id='file' type='FILE'>"
         "<select id='choice'><option value='a'>A</option><option value='b'>B</option></select>"
         "<textarea id='area'></textarea></body></html>")


def one_by_one(page):
    return page.url, page.title


@pytest.fixture
def frames(web_server):
    """A page with a frame of its own origin, one with a frame of another."""
    other = web_server({"/inner": INNER})
    own = web_server({"/inner": INNER, "/own": TOP % "/inner",
                      "/other": TOP % other.url("/inner")})
    return own


@pytest.mark.parametrize("where", ["top", "own frame", "other origin's frame"])
def test_the_page_read_is_the_top_documents(page, frames, where):
    driver = page.get_driver()
    driver.get(frames.url("/other" if where == "other origin's frame" else "/own"))
    if where != "top":
        driver.switch_to.frame("inner")
    try:
        with commands(page) as sent:
            read = page.url_and_title()
        assert read == (frames.url("/own" if where != "other origin's frame" else "/other"),
                        "Верх") == one_by_one(page)
        # Only a top document of another origin than the frame's takes the
        # two reads.
        assert sent == (["w3cExecuteScript"] if where != "other origin's frame" else
                        ["w3cExecuteScript", "getCurrentUrl", "getTitle"])
    finally:
        driver.switch_to.default_content()


@pytest.mark.parametrize("address, url, title", [
    ("about:blank", "", ""),
    ("data:,", "", ""),
    ("data:text/html;charset=utf-8,<title>T</title>",
     "data:text/html;charset=utf-8,<title>T</title>", "T"),
    # The browser's error page: its document has an address of its own, the
    # read gives the one that failed to load.
    ("http://127.0.0.1:9/nothing/", "http://127.0.0.1:9/nothing", "127.0.0.1"),
])
def test_blank_data_and_error_pages_read_as_one_by_one(page, address, url, title):
    page.get_driver().get(address)
    assert page.url_and_title() == (url, title) == one_by_one(page)


def test_a_user_and_password_stay_out_of_the_read(page, site):
    address = site.base_url.replace("http://", "http://anna:secret@") + "/page"
    page.get_driver().get(address)
    assert page.url_and_title() == (site.url("/page"), "Page") == one_by_one(page)


def test_an_open_dialog_is_the_address_reads_error(page):
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
    page.run_js("setTimeout(function() { alert('stop'); }, 0);")
    WebDriverWait(page.get_driver(), 5).until(expected_conditions.alert_is_present())
    with pytest.raises(errors.FatalError) as caught:
        page.url_and_title()
    message, trace = caught.value.args
    assert message == "Невозможно получить URL страницы!" and "Alert" in trace
    assert page.url_and_title() == one_by_one(page)  # the dialog was dismissed


@pytest.fixture
def field_page(web_server):
    server = web_server({"/field": FIELD})
    return server.url("/field")


@pytest.mark.parametrize("selector, data, want", [
    ("#short", "abcdef", "abc"),  # the length limit as the browser reads it
    ("#area", "текст", "текст"),
])
def test_value_input_reads_the_fields_tag_limit_and_type_in_one_script(
        page, field_page, selector, data, want):
    driver = page.get_driver()
    driver.get(field_page)
    with commands(page) as sent:
        page.set_data(selector, data)
    assert driver.find_element("css selector", selector).get_property("value") == want
    # The search with the field's state in one script; its tag, length limit
    # and type in one more, with the address that the click compares with
    # afterwards; the click before the typing does not ask for them again;
    # the select-all goes with the text. (The typed value is read back until
    # it holds: one read or more.)
    assert "getElementTagName" not in sent, sent
    while sent[-2:] == ["w3cExecuteScript"] * 2:
        sent.pop()
    assert sent == ["w3cExecuteScript", "w3cExecuteScript",
                    "w3cGetWindowHandles", "clickElement",
                    "w3cGetWindowHandles", "getCurrentUrl", "sendKeysToElement",
                    "w3cExecuteScript"]


def test_a_file_input_still_takes_a_path_and_a_select_its_option(page, field_page, tmp_path):
    driver = page.get_driver()
    driver.get(field_page)
    chosen = tmp_path / "a.txt"
    chosen.write_text("a")
    page.set_data("#file", str(chosen))
    assert driver.find_element("id", "file").get_property("value").endswith("a.txt")
    page.set_data("#choice", "b")
    assert driver.find_element("id", "choice").get_property("value") == "b"
    # The click passes a file input over, as before.
    assert page.click("#file") == ""


BUTTONS = ("<html><head><title>Кнопки</title></head><body><button id='stay'>stay</button>"
           "<button id='go' onclick=\"window.top.location.hash = 'next'\">go</button></body></html>")


@pytest.fixture
def button_frames(web_server):
    """Buttons on a page, in a frame of its own origin and in one of another."""
    other = web_server({"/inner": BUTTONS})
    return web_server({"/inner": BUTTONS, "/top": BUTTONS, "/own": TOP % "/inner",
                       "/other": TOP % other.url("/inner")})


@pytest.mark.parametrize("where, button", [
    ("top", "#stay"), ("top", "#go"), ("own frame", "#stay"), ("own frame", "#go"),
    ("other origin's frame", "#stay"),
], ids=["top-stays", "top-navigates", "own-frame-stays", "own-frame-navigates",
        "other-origin-stays"])
def test_the_click_reads_the_address_with_its_file_check(page, button_frames, where, button):
    driver = page.get_driver()
    address = {"top": "/top", "own frame": "/own", "other origin's frame": "/other"}[where]
    driver.get(button_frames.url(address))
    if where != "top":
        driver.switch_to.frame("inner")
    try:
        before = page.url
        with commands(page) as sent:
            result = page.click(button)
        # The address the click compares with is the one the read alone
        # gives: a click that stays reports nothing, one that navigates the
        # top document its new address.
        assert result == ("" if button == "#stay" else "Переход на новый URL " + before + "#next")
        # Read in the file check's script, except where that script cannot
        # read the top document (another origin's): there on its own, first.
        assert sent.index("clickElement") == sent.index("w3cGetWindowHandles") + 1
        assert sent[:sent.index("w3cGetWindowHandles")] == (
            ["w3cExecuteScript", "w3cExecuteScript"] if where != "other origin's frame" else
            ["w3cExecuteScript", "w3cExecuteScript", "getCurrentUrl"])
    finally:
        driver.switch_to.default_content()
