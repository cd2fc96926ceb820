"""Value input on pages that are awkward without being wrong: options that
cannot be chosen, and maximum lengths that the browser reads its own way."""
import pytest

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
    page._driver.execute_script(DISABLED_OPTIONS)
    with pytest.raises(NotImplementedError, match="disabled option"):
        page.set_data(selector, data)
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
