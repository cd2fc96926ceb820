"""Click, focus and scrolling on a real page: what the page saw, what the
click reported, and the frame context afterwards."""
import pytest
from selenium.common.exceptions import (ElementClickInterceptedException,
                                        StaleElementReferenceException, TimeoutException)

from errors import ActionError, SelectorError, Status400
from grammel import FP
from support.form_site import (events, in_top_document, names, page, renew, site,  # noqa: F401
                               stale_once)
from support.location_site import session, settings  # noqa: F401


def test_a_click_with_nothing_to_report(page):
    assert page.click("#b1") == ""
    assert names(page, "click:") == ["click:b1"]


def test_every_match_is_clicked_in_order(page):
    assert page.click(".plain", True) == ""
    assert names(page, "click:") == ["click:p1", "click:p2", "click:p3"]


def test_the_click_that_opens_a_window_ends_the_call(page, site):
    main = page._handles[0]
    assert page.click(".many", True) == "Новое окно"
    current = page._driver.current_window_handle
    assert current != main
    assert page._handles.count(current) == 1 and page._handles[-1] == current
    assert page.url == site.url("/other")
    page.window(main)
    assert names(page, "click:") == ["click:m1", "click:m2"]


def test_a_click_that_navigates(page, site):
    assert page.click("#go") == "Переход на новый URL " + site.url("/other")


def test_a_click_that_navigates_and_opens_a_tab_stays_in_its_window(page, site):
    main = page._driver.current_window_handle
    assert page.click("#go-tab") == "Переход на новый URL " + site.url("/other")
    assert page._driver.current_window_handle == main
    assert page._handles == [main]


def test_a_click_to_a_blank_page(page):
    assert page.click("#go-blank") == "Переход на новый URL "


def test_a_click_to_a_missing_page(page):
    with pytest.raises(Status400, match="Страница не найдена. Код - 404"):
        page.click("#go-missing")


@pytest.mark.parametrize("selector", ["#upload-shown", "#file"])
def test_a_file_input_is_never_clicked(page, selector):
    assert page.click(selector) == ""
    assert events(page) == []


@pytest.mark.parametrize("offset_x, offset_y, point", [
    (0, 0, "50,20"),       # the element's own click, at its centre
    (5, 0, "55,20"),
    (2.7, 0, "52,20"),     # offsets are whole numbers
    (0, -10, "50,10"),
    ("7", 0, "57,20"),
])
def test_offsets_from_the_centre(page, offset_x, offset_y, point):
    page.click("#spot", offset_x=offset_x, offset_y=offset_y)
    assert [e for e in events(page) if e.startswith("click:")] == ["click:spot@" + point]


def test_an_offset_that_is_no_number(page):
    with pytest.raises(ValueError):
        page.click("#spot", offset_x="left")
    assert names(page, "click:") == []


def test_a_covered_element_is_clicked_once_the_cover_is_gone(page):
    scrolls = []
    original = page.scroll

    def scroll(*args, **kwargs):
        scrolls.append(args)
        return original(*args, **kwargs)

    page.scroll = scroll
    # The driver itself waits about a second for a covered element before it
    # refuses the click; the cover outlasts that.
    page._driver.execute_script("cover(1800)")
    assert page.click("#b1", wait_timeout=5) == ""
    assert names(page, "click:") == ["click:b1"]
    assert scrolls  # every refused attempt brought the element into view


def test_an_element_that_stays_covered(page):
    page._driver.execute_script("cover(-1)")
    with pytest.raises(TimeoutException) as caught:
        page.click("#b1", wait_timeout=0.5)
    assert names(page, "click:") == []
    # One line of the driver's refusal, which names the cover, without the
    # session and stack lines under it; the refusal itself is kept as the
    # error the time-out was raised in.
    text = caught.value.msg
    assert text.startswith("element click intercepted: ") and "\n" not in text, text
    assert 'Other element would receive the click: <div id="cover"' in text, text
    assert caught.value.stacktrace is None
    assert isinstance(caught.value.__context__, ElementClickInterceptedException)


def test_a_hidden_element_fails_in_the_scroll_between_attempts(page):
    with pytest.raises(TimeoutException):
        page.click("#hidden-btn", wait_timeout=0.5)


def test_errors_of_the_search(page):
    with pytest.raises(TimeoutException, match="Элемент с селектором '#nope' не найден"):
        page.click("#nope", wait_timeout=0.3)
    with pytest.raises(SelectorError, match="Найдено более одного элемента с селектором '.many'"):
        page.click(".many")


def test_a_click_inside_nested_frames(page):
    pointer = FP("#frame1", "#frame2", "#f2-btn")
    pointer(page)
    assert page.click(pointer) == ""
    assert names(page, "click:") == ["click:f2-btn"]
    assert in_top_document(page)


def test_a_frame_entered_before_stays_entered(page):
    page.frame("#frame1")
    assert page.click("#f1-btn") == ""
    assert names(page, "click:") == ["click:f1-btn"]
    assert not in_top_document(page)


@pytest.mark.parametrize("selector", ["#b1", ["#clicks", "#b1"]], ids=["text", "list"])
def test_a_replaced_element_is_found_again_for_a_selector_searched_again(page, selector):
    stale_once(page, "b1")
    assert page.click(selector) == ""
    assert names(page, "click:") == ["click:b1/new"]


@pytest.mark.parametrize("form", ["element", "pointer", "multi"])
def test_a_replaced_element_reaches_the_caller_for_other_forms(page, form):
    if form == "element":
        selector = page.get_element("#b1")
        renew(page, "b1")
    else:
        selector = {"pointer": FP("#b1"), "multi": "#b1"}[form]
        if form == "pointer":
            selector(page)
        stale_once(page, "b1")
    # Every match is clicked once at most: a replaced one ends the click,
    # in the system's words where the selector could be searched again.
    expected = ActionError if form == "multi" else StaleElementReferenceException
    with pytest.raises(expected) as raised:
        page.click(selector, form == "multi")
    if form == "multi":
        assert str(raised.value) == "Элемент с селектором '#b1' заменён страницей во время действия"
    assert names(page, "click:") == []


@pytest.mark.parametrize("headless, focus_calls", [(True, 0), (False, 1)])
def test_focus_of_the_window_before_a_click(page, settings, headless, focus_calls):
    settings.HEADLESS = headless
    scripts = []
    original = page.run_js

    def run_js(js, *args, **kwargs):
        scripts.append(js)
        return original(js, *args, **kwargs)

    page.run_js = run_js
    page.click("#b1")
    assert scripts.count("window.focus();") == focus_calls


def scroll_position(browser):
    return browser._driver.execute_script("return [window.scrollX, window.scrollY]")


def test_scroll_to_an_element_in_view_wheels_half_the_window(page):
    height = page.rect()[2]
    page.scroll("#b1")
    assert scroll_position(page) == [0, height // 2]


def test_scroll_to_an_element_outside_the_view(page):
    page.scroll("#far")
    top = page._driver.execute_script("return document.getElementById('far').offsetTop")
    y = scroll_position(page)[1]
    viewport = page._driver.execute_script("return window.innerHeight")
    assert y > top - viewport


def test_scroll_along_a_frame_path_ends_in_the_top_document(page):
    # Each level of the path is looked for inside the frame entered before it.
    searched = []
    original = page.get_element

    def get_element(selector, *args, **kwargs):
        if isinstance(selector, str):
            searched.append((selector, page._driver.execute_script(
                "return window.frameElement ? window.frameElement.id : 'top'")))
        return original(selector, *args, **kwargs)

    page.get_element = get_element
    page.scroll(FP("#frame1", "#frame2", "#f2-btn"))
    assert searched == [("#frame1", "top"), ("#frame2", "frame1"), ("#f2-btn", "frame2")]
    assert in_top_document(page)
    assert scroll_position(page)[1] > 0


def test_scroll_of_a_path_that_ends_at_a_body(page):
    page.scroll(FP("#frame1", "tag::body"))
    assert in_top_document(page)


def test_scroll_of_a_hidden_element(page):
    with pytest.raises(TimeoutException):
        page.scroll("#hidden-btn", wait_timeout=0.3)


def test_scroll_starts_again_for_a_text_selector(page):
    stale_once(page, "b1")
    page.scroll("#b1")
    element = page.get_element("#b1")
    renew(page, "b1")
    with pytest.raises(StaleElementReferenceException):
        page.scroll(element)


class NoTruth:
    """A flag whose truth cannot be told."""

    def __bool__(self):
        raise ZeroDivisionError("no truth")


@pytest.mark.parametrize("call", [
    lambda page: page.click("#b1", NoTruth()),
    lambda page: page.click("#b1", False, NoTruth()),
    lambda page: page.set_data("#name", "x", clear=NoTruth()),
], ids=["multi_selector", "offset_x", "clear"])
def test_a_flag_whose_truth_fails_gives_its_error(page, call):
    # Taken as false before, the click was made.
    with pytest.raises(ZeroDivisionError, match="no truth"):
        call(page)
