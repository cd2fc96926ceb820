"""Frames: entering nested frames and returning to the top document."""
import pytest
from selenium.common.exceptions import NoSuchFrameException, TimeoutException

from support.location_site import page, session, settings, site, text_of  # noqa: F401


def test_nested_frames(page):
    page.frame("#outer")
    assert text_of(page.get_element("#in-outer")) == "outer"
    page.frame("#inner-frame", wait_timeout=0)
    assert text_of(page.get_element("#in-inner")) == "inner"
    page.frame()
    assert text_of(page.get_element("#save")) == "Save"


@pytest.mark.parametrize("top", ["", None, []])
def test_a_false_selector_returns_to_the_top(page, top):
    page.frame("#outer", wait_timeout=-2)
    page.frame(top)
    assert text_of(page.get_element("#save")) == "Save"
    page.frame(top)


def test_a_frame_searched_from_the_top_document(page):
    with pytest.raises(TimeoutException):
        page.frame("#inner-frame", wait_timeout=0.3)


def test_an_element_that_is_no_frame(page):
    with pytest.raises(TimeoutException):
        page.frame("#save", wait_timeout=0.3)
    with pytest.raises(NoSuchFrameException):
        page.frame("#save", wait_timeout=0)
    page.frame()


def test_a_frame_element_found_before(page):
    element = page.get_element("#outer")
    page.frame(element)
    assert text_of(page.get_element("#in-outer")) == "outer"
    page.frame()
