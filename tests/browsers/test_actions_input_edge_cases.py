"""Value input on pages that are awkward without being wrong: options that
cannot be chosen, and maximum lengths that the browser reads its own way."""
import pytest
from selenium.common.exceptions import TimeoutException

from support.form_site import chosen, page, site, value_of  # noqa: F401
from support.location_site import session, settings  # noqa: F401

DISABLED_OPTIONS = """
  for (const id of ['single', 'multi']) {
    const o = document.createElement('option');
    o.value = 'off';
    o.textContent = 'Off';
    o.disabled = true;
    document.getElementById(id).appendChild(o);
  }
"""


@pytest.mark.parametrize("selector, data, before", [
    ("#single", "off", "a"),          # by value
    ("#single", "Off", "a"),          # by visible text
    ("#multi", ["off"], ""),          # an item of a collection (after deselecting)
    ("#multi", "off", ""),            # a single value of a multiple select
])
def test_a_disabled_option_is_refused_not_passed_over(page, selector, data, before):
    import errors
    page._driver.execute_script(DISABLED_OPTIONS)
    with pytest.raises(errors.TestError) as raised:
        page.set_data(selector, data)
    option = data[0] if isinstance(data, list) else data
    assert str(raised.value) == ("В элементе select с селектором %r вариант %r отключён: "
                                 "его нельзя выбрать" % (selector, option))
    assert chosen(page, selector[1:]) == before


MAXLENGTHS = """
  for (const [id, max] of arguments[0]) {
    const i = document.createElement('input');
    i.id = id;
    i.setAttribute('maxlength', max);
    document.getElementById('fields').prepend(i);
  }
"""


@pytest.mark.parametrize("maxlength, value", [
    ("4px", "abcd"),        # the browser reads the leading digits
    (" 3", "abc"),
    ("+2", "ab"),
    ("abc", "abcdefgh"),    # no number at all: no maximum
    ("", "abcdefgh"),
    ("-2", "abcdefgh"),
    ("2.9", "ab"),
])
def test_a_maximum_length_is_read_as_the_browser_reads_it(page, maxlength, value):
    page._driver.execute_script(MAXLENGTHS, [["odd", maxlength]])
    page.set_data("#odd", "abcdefgh")
    assert value_of(page, "odd") == value


@pytest.mark.parametrize("element_id, data", [
    ("empty", "hello "),       # a trailing blank typed
    ("empty", " hello"),
    ("area", "  two\n"),
])
def test_a_text_with_outer_white_space_arrives(page, settings, element_id, data):
    settings.WAIT_TIMEOUT = 1.0
    page.set_data("#" + element_id, data)
    assert value_of(page, element_id) == data


def test_outer_white_space_still_has_to_arrive(page, settings):
    settings.WAIT_TIMEOUT = 0.5
    page._driver.execute_script(
        "document.getElementById('empty').addEventListener('input',"
        " function (e) { e.target.value = e.target.value.trim(); })")
    with pytest.raises(TimeoutException):
        page.set_data("#empty", "hello ")


@pytest.mark.parametrize("action", [
    lambda page: page.set_data(".twin", "x", True),
    lambda page: page.clear(".twin", True),
])
def test_a_match_that_stays_disabled_ends_the_multiple_action_clearly(page, settings, action):
    settings.WAIT_TIMEOUT = 0.5
    page._driver.execute_script("document.getElementById('t2').disabled = true")
    with pytest.raises(TimeoutException) as caught:
        action(page)
    assert caught.value.msg == "Элемент с селектором '.twin' найден, но не стал видимым и доступным"
    assert value_of(page, "t1") == ""       # nothing is done before the targets are all there
