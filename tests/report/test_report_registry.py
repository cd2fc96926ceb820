"""Reporter classes register under their lower-cased, stripped names; the
REPORTS item names the reporters of a run and is checked against them."""
import pytest

import errors
import parameter
import report
from parameter import CONFIG
from report import BaseReport, Console

EVENTS = ("start", "start_step", "stop_step", "sub_test", "message", "error", "warning",
          "action", "test_error", "fatal_error", "timeout_error", "scip_test", "stop_test")


def test_module_frame():
    assert report.__all__ == ("BaseReport", "Console")
    assert type(BaseReport) is report.MetaReport and type(Console) is report.MetaReport
    assert issubclass(report.MetaReport, type)
    assert list(report._REPORTS)[0] == "console" and report._REPORTS["console"] is Console
    assert "basereport" not in report._REPORTS
    assert BaseReport.__name__ == "basereport" and Console.__qualname__ == "Console"
    assert Console.__module__ == report.MetaReport.__module__ == "report"
    for name in ("ParameterError", "time_format", "format_list", "reduce", "CONFIG",
                 "COMMAND_STATUS", "ItemConfig", "serial_list", "deserial_list"):
        assert hasattr(report, name), name


def test_printable_forms():
    assert repr(Console) == str(Console) == "console"
    assert repr(Console()) == str(Console()) == "console"
    assert Console().__name__ == "console"
    assert report.MetaReport.__repr__ is report.MetaReport.__str__
    assert BaseReport.__repr__ is BaseReport.__str__


def test_metaclass_members_in_order():
    own = [name for name in vars(report.MetaReport)
           if name not in ("__module__", "__qualname__", "__doc__", "__dict__", "__weakref__")]
    assert own == ["__new__", "has_report", "get_reports", "get_names", "__repr__", "__str__"]


def test_interface_does_nothing():
    base = BaseReport()
    for name in EVENTS:
        assert getattr(base, name)(object()) is None
        assert getattr(base, name)(report=None) is None
    assert base.close() is None
    assert Console().stop_step(object()) is None  # inherited


def test_registry_methods_are_on_classes_only():
    assert Console.get_names()[0] == "console"
    for name in ("has_report", "get_reports", "get_names"):
        assert not hasattr(Console(), name)


def test_class_keywords_reach_init_subclass():
    class Tagged(BaseReport):
        def __init_subclass__(cls, tag="", **kw):
            super().__init_subclass__(**kw)
            cls.tag = tag

    class TaggedChild(Tagged, tag="json"):
        pass

    assert TaggedChild.tag == "json" and report._REPORTS["taggedchild"] is TaggedChild


def test_class_named_like_the_base_is_not_registered():
    names = BaseReport.get_names()

    class BASEREPORT(BaseReport):
        pass

    assert BASEREPORT.__name__ == "basereport" and BaseReport.get_names() == names


def test_names_view_is_live():
    view = report.ReportTuple.keys()
    assert "livelater" not in view

    class LiveLater(BaseReport):
        pass

    assert "livelater" in view and list(view) == list(BaseReport.get_names())


@pytest.mark.parametrize("name, expected", [
    (" CONSOLE,console ", (Console, Console)),
    (None, ()), ("", ()), ((), ()), ([], ()), (0, ()),
    (Console, (Console,)),
    (BaseReport, (BaseReport,)),
    (["console", ["console"], ""], (Console, Console)),
    (report.ReportTuple(["console", "console"]), (Console, Console)),
])
def test_get_reports(name, expected):
    assert BaseReport.get_reports(name) == expected


def test_get_reports_of_an_instance_is_that_instance():
    mine = Console()
    assert BaseReport.get_reports(mine) == (mine,)
    assert BaseReport.get_reports([mine, "console"]) == (mine, Console)


@pytest.mark.parametrize("name", ["console,", "nosuch", "console, nosuch"])
def test_get_reports_of_an_unknown_name(name):
    with pytest.raises(errors.ParameterError) as caught:
        BaseReport.get_reports(name)
    assert str(caught.value) == ("Модуль отчёта " + name + " не обнаружен. Проверь каталог "
                                 "расширений " + str(CONFIG.EXT_DIR_PATH))


@pytest.mark.parametrize("name, text", [(5, "5"), (3.5, "3.5"), ({"a": 1}, "{'a': 1}")])
def test_get_reports_of_another_kind(name, text):
    with pytest.raises(errors.ParameterError) as caught:
        BaseReport.get_reports(name)
    assert str(caught.value) == "Не верный тип отчёта - " + text


def test_self_referring_list_is_a_recursion_error():
    loop = ["console"]
    loop.append(loop)
    with pytest.raises(RecursionError):
        BaseReport.get_reports(loop)
    with pytest.raises(RecursionError):
        BaseReport.has_report(loop)


@pytest.mark.parametrize("name, expected", [
    ("console", True), ("CONSOLE", False), (" console", False), ("console,console", False),
    (("console",), True), ((), True), (["console", "nosuch"], False),
    (Console, True), (BaseReport, True), (int, False),
])
def test_has_report(name, expected):
    assert BaseReport.has_report(name) is expected


def test_has_report_of_a_non_class_is_a_type_error():
    with pytest.raises(TypeError):
        BaseReport.has_report(5)


# ------------------------------------------------------------- the item

def item():
    return parameter._CONFIG_ITEM_DATA["REPORTS"]


def test_default_is_console(config):
    assert CONFIG.REPORTS == ("console",) and type(CONFIG.REPORTS) is report.ReportTuple
    assert BaseReport.get_reports(CONFIG.REPORTS) == (Console,)


@pytest.mark.parametrize("value, expected", [
    (" Console , console,", ("console", "console")),
    ("", ()),
    (["CONSOLE "], ("console",)),
])
def test_setting_reports(config, value, expected):
    CONFIG.REPORTS = value
    assert CONFIG.REPORTS == expected and type(CONFIG.REPORTS) is report.ReportTuple


def test_unknown_reporter_is_refused_with_the_names(config):
    with pytest.raises(errors.ParameterError) as caught:
        CONFIG.REPORTS = "console,nosuch"
    assert "console" in str(caught.value).split("Доступные значения:")[-1]
    assert CONFIG.REPORTS == ("console",)


def test_item_declaration():
    declared = item()
    assert (declared.name, declared.data_type, declared.description) == (
        "REPORTS", report.ReportTuple, "Список отчётов")
    assert declared.default == ("console",) and type(declared.default) is report.ReportTuple
    assert (declared.key, declared.full_key, declared.help) == ("r", "reports", "")
    assert declared.read_only is False and declared.public is True
    assert declared.serialize is parameter.serial_list
    assert declared.validator == BaseReport.has_report
    assert declared.serialize(declared.default) == "console"
    assert declared.serialize(report.ReportTuple(["z", "console", "z"])) == "console,z"
    decoded = declared.desirialize("Z, console,,z")
    assert decoded == ("z", "console", "z") and type(decoded) is report.ReportTuple


def test_fresh_import_knows_only_the_console(run_python):
    done = run_python("import report; print(report.BaseReport.get_names(), "
                      "report.MetaReport.__qualname__, report.ReportTuple.__module__)")
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["('console',)", "MetaReport", "report"]
