"""Console text: durations, aligned lists and the progress bar."""
import pytest

import toolkin


@pytest.mark.parametrize("timestamp, nsec, expected", [
    (65.25, 13, "01:05.25     "),
    (65.123456, 13, "01:05.1234560"),
    (65.123456, 20, "01:05.12345600000000"),
    (7.1, 13, "00:07.0999999"),
    (125.0, 13, "02:05.0      "),
    (65, 13, "01:05.       "),
    (725.5, 13, "12:05.5      "),
    (-65.5, 13, "-2:54.5      "),
    (6000.75, 13, "100:00.75    "),
    (0, 13, "00:00.0000000"),
    (0.0, 13, "00:00.0000000"),
    (None, 13, "00:00.0000000"),
    (0, 20, "00:00." + "0" * 14),
    (0, 0, "00:00"),
    (0, 4, "00:00."),
    (65.123456, 0, ""),
    (65.25, -2, "01:05."),
])
def test_time_format(timestamp, nsec, expected):
    assert toolkin.time_format(timestamp, nsec) == expected


def test_time_format_default_and_keywords():
    assert toolkin.time_format(65.123456) == "01:05.12345600000000"
    assert toolkin.time_format(timestamp=65.25, nsec=8) == "01:05.25"


@pytest.mark.parametrize("timestamp, nsec", [("x", 13), (65.0, 13.0), (0, "x")])
def test_time_format_type_errors(timestamp, nsec):
    with pytest.raises(TypeError):
        toolkin.time_format(timestamp, nsec)


def test_format_list_lines():
    data = {"id": 7, "status": "", "name": "login"}
    assert toolkin.format_list(data) == (
        " id      ─  7 \n"
        " status  ─  \"\" \n"
        " name    ─  login \n")
    assert toolkin.format_list(data, null_value=False) == (
        " id      ─  7 \n"
        " name    ─  login \n")
    assert toolkin.format_list([("ключ", None), ("a", 1)], ": ") == " ключ: None \n a   : 1 \n"


@pytest.mark.parametrize("empty", [{}, [], None, ()])
def test_format_list_empty(empty):
    assert toolkin.format_list(empty) == ""


@pytest.mark.parametrize("bad, error", [([(1, 2, 3)], ValueError), ([5], TypeError),
                                        ([(1,)], ValueError)])
def test_format_list_bad_pairs(bad, error):
    with pytest.raises(error):
        toolkin.format_list(bad)


@pytest.mark.parametrize("total, value, width, full, empty, pct", [
    (100, 50, 40, 15, 16, 50),
    (100, 5, 40, 1, 30, 5),
    (100, 100, 40, 31, 0, 100),
    (100, 150, 40, 31, 0, 100),
    (100, 50, 20, 5, 6, 50),
    (3, 1, 40, 10, 21, 33),
])
def test_print_progress(capsys, total, value, width, full, empty, pct):
    assert toolkin.print_progress(total, value, width) is None
    text = capsys.readouterr().out
    line = " %s%s [ %i%% ]" % ("█" * full, "░" * empty, pct)
    assert text == "\x1b[0G" + line


@pytest.mark.parametrize("total, width", [(0, 40), (None, 40), (100, 19)])
def test_print_progress_writes_nothing(capsys, total, width):
    toolkin.print_progress(total, 50, width)
    assert capsys.readouterr().out == ""


def test_print_progress_float_width_fails_after_escape(capsys):
    with pytest.raises(TypeError):
        toolkin.print_progress(100, 50, 40.0)
    assert capsys.readouterr().out == "\x1b[0G"
    with pytest.raises(TypeError):
        toolkin.print_progress(100, 50, "40")
