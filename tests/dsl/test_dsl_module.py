"""The command module without a browser: what it binds and exports, the
class catalogue (bases and constructors), and the printable forms, waits and
weights of commands as a script builds them."""
import copy
import datetime
import re
import threading

import pytest

import dsl
import grammel
import parameter

OWN_CLASSES = [
    "URL", "DATA", "DATA_ATTR", "OFFSET_DND", "KEY", "CLEAR", "CLICK", "DOUBLE_CLICK",
    "MOUSE_MENU", "HOVER", "DND", "JS", "REFRESH", "BACK_PAGE", "FORWARD_PAGE", "SCROLL",
    "NEW_WINDOW", "NEW_TAB", "WINDOW", "CLOSE", "MAXIMIZE", "MINIMIZE", "POS_X", "POS_Y",
    "WIDTH", "HEIGHT", "GEOMETRY", "FRAME", "CTime", "CDate", "CUrl", "Title", "Src", "COUNT",
    "SCREENSHOT", "SET_COOKIE", "DEL_COOKIE", "Cookies", "SET_STORAGE", "GET_STORAGE",
    "DEL_STORAGE", "StorKeys", "UPLOAD", "CHECK_DOWNLOAD", "ONE", "NOT", "LazyAll", "ExpAll",
    "ALL", "LazyAny", "ExpAny", "ANY"]
COLLECTIONS = {"LazyAll", "ExpAll", "ALL", "LazyAny", "ExpAny", "ANY"}
HIDDEN = ["OFFSET_DND", "CTime", "CDate", "CUrl", "Title", "Src", "Cookies", "StorKeys",
          "LazyAll", "ExpAll", "LazyAny", "ExpAny", "re", "time", "datetime", "FunctionType",
          "TimeoutException", "InvalidSelectorException", "is_collect", "normalize_url",
          "FatalError", "Failed", "SelectorError", "ActionError", "WebDSL", "Lazy", "Expression",
          "apply", "map_selector", "weigh_selector"]
READY = {"TIME": "CTime", "DATE": "CDate", "PAGE_URL": "CUrl", "PAGE_TITLE": "Title",
         "PAGE_SOURCE": "Src", "COOKIES": "Cookies", "STORAGE_KEYS": "StorKeys"}


def test_export_list_is_the_fixed_tuple():
    assert isinstance(dsl.__all__, tuple) and len(dsl.__all__) == 67
    assert dsl.__all__[:8] == ("SCRIPT", "TEST", "SCOPE", "LOOP", "IF", "WHILE", "ARG", "DATA")
    assert dsl.__all__[-3:] == ("CHECK_DOWNLOAD", "DATA_ATTR", "FRAME")
    assert len(set(dsl.__all__)) == 67


def test_star_import_binds_exactly_the_export_list():
    space = {}
    exec("from dsl import *", space)
    names = set(space) - {"__builtins__"}
    assert names == set(dsl.__all__)
    for name in HIDDEN:
        assert name not in space and hasattr(dsl, name)
    assert space["TEST"] is grammel.TEST and space["CONFIG"] is parameter.CONFIG


def test_module_namespace_holds_the_four_groups_only():
    own = {n for n in vars(dsl) if not n.startswith("__")}
    expected = set(HIDDEN) | set(dsl.__all__) | set(OWN_CLASSES)
    assert own == expected
    assert dsl.re is re and dsl.datetime is datetime.datetime


def test_the_classes_keep_their_definition_order():
    order = [n for n in vars(dsl) if n in OWN_CLASSES]
    assert order == OWN_CLASSES


@pytest.mark.parametrize("name", [n for n in OWN_CLASSES if n not in COLLECTIONS])
def test_commands_derive_from_webdsl_alone(name):
    assert getattr(dsl, name).__bases__ == (grammel.WebDSL,)


def test_collection_classes_mix_their_layers():
    assert dsl.LazyAll.__bases__ == (grammel.Lazy,) and dsl.LazyAny.__bases__ == (grammel.Lazy,)
    assert dsl.ExpAll.__mro__[1:4] == (grammel.Expression, dsl.LazyAll, grammel.Lazy)
    assert dsl.ALL.__mro__[1:5] == (dsl.LazyAll, grammel.WebDSL, grammel.BaseDsl, grammel.Lazy)
    assert dsl.ANY.__mro__[1:3] == (dsl.LazyAny, grammel.WebDSL)


def test_ready_instances_are_the_shared_objects_of_their_classes(run_python):
    for instance, cls in READY.items():
        assert type(getattr(dsl, instance)) is getattr(dsl, cls)
    assert not isinstance(dsl.COOKIES, __import__("browsers").Cookies)
    out = run_python("import parameter; before = dict(parameter._CONFIG_DATA)\n"
                     "import dsl, importlib\n"
                     "a = dsl.TIME; import dsl as again\n"
                     "print(a is again.TIME, dict(parameter._CONFIG_DATA) == before)", check=True)
    assert out.stdout.split() == ["True", "True"]


@pytest.mark.parametrize("build, attrs", [
    (lambda: dsl.URL(), {"_url": "", "_timeout": 0.0, "_duration": 0.0}),
    (lambda: dsl.URL("/a", "3"), {"_url": "/a", "_timeout": 3.0}),
    (lambda: dsl.NEW_WINDOW("x", timeout=2), {"_url": "x", "_wait_timeout": 2.0, "_duration": 0.0}),
    (lambda: dsl.NEW_TAB(), {"_url": "", "_wait_timeout": 0.0, "_duration": 0}),
    (lambda: dsl.REFRESH(5), {"_timeout": 5.0}),
    (lambda: dsl.WINDOW(), {"_index": -2}),
    (lambda: dsl.CLOSE(), {"_index": -1, "_warning": False}),
    (lambda: dsl.GEOMETRY(width=800), {"_rect": (None, None, 800, None)}),
    (lambda: dsl.JS("s", 1, 2, timeout=4), {"_js": "s", "_args": (1, 2), "_data": "",
                                             "_sync": True, "_timeout": 4.0}),
    (lambda: dsl.SCREENSHOT("#a", "#b", css="p{}"), {"_selector": ("#a", "#b"), "_style": "p{}",
                                                     "_wait_timeout": 0.0, "_data": []}),
    (lambda: dsl.SET_COOKIE("n", "v"), {"_name": "n", "_value": "v", "_data": {}}),
    (lambda: dsl.DEL_COOKIE(), {"_name": (), "_warning": []}),
    (lambda: dsl.Cookies("sid"), {"_name": "sid", "_data": []}),
    (lambda: dsl.SET_STORAGE("k", 5), {"_key": "k", "_value": 5}),
    (lambda: dsl.GET_STORAGE("k"), {"_key": "k", "_data": ""}),
    (lambda: dsl.DEL_STORAGE("a", "b"), {"_key": ("a", "b")}),
    (lambda: dsl.StorKeys(), {"_data": []}),
    (lambda: dsl.CHECK_DOWNLOAD("f.bin", 10), {"_name": "f.bin", "_quality": 10,
                                                "_wait_timeout": 30.0, "_data": ""}),
    (lambda: dsl.CLICK("a", "b", 3, timeout=2), {"_selector": ("a", "b", 3), "_offset_x": 0,
                                                  "_multi_selector": False, "_wait_timeout": 2.0,
                                                  "_message": []}),
    (lambda: dsl.DATA("#f", "text", delay=1), {"_selector": "#f", "_data": "text", "_clear": True,
                                               "_delay": 1, "_key": "", "_wait_timeout": 0.0}),
    (lambda: dsl.DND("#a", "#b"), {"_selector1": "#a", "_selector2": "#b"}),
    (lambda: dsl.FRAME(), {"_selector": ()}),
    (lambda: dsl.ONE("#a"), {"_properties": "", "_displayed": False, "_strip": True}),
    (lambda: dsl.NOT("#a", "disabled"), {"_attr": "disabled", "_wait_timeout": 0.0}),
    (lambda: dsl.ALL("li", timeout=1), {"_selector": "li", "_wait_timeout": 1.0}),
])
def test_constructors_keep_their_arguments(build, attrs):
    made = build()
    for name, value in attrs.items():
        assert getattr(made, name) == value and type(getattr(made, name)) is type(value), name


@pytest.mark.parametrize("build", [
    lambda: dsl.JS(), lambda: dsl.GET_STORAGE(), lambda: dsl.SET_STORAGE("k"),
    lambda: dsl.WINDOW(1, 2), lambda: dsl.MAXIMIZE(1, 2), lambda: dsl.URL(bad=1),
    lambda: dsl.JS("x", sync=False, js="y"), lambda: dsl.CHECK_DOWNLOAD("f"),
    lambda: dsl.CTime(1),
])
def test_wrong_constructions_are_refused(build):
    with pytest.raises(TypeError):
        build()


@pytest.mark.parametrize("build", [lambda: dsl.BACK_PAGE("abc"), lambda: dsl.SCREENSHOT(timeout="x")])
def test_a_wait_that_is_no_number_fails_while_the_script_loads(build):
    with pytest.raises(ValueError):
        build()


def test_properties_given_to_set_cookie_are_kept_unless_empty():
    props = {"path": "/"}
    assert dsl.SET_COOKIE("n", "v", props)._data is props
    empty = {}
    assert dsl.SET_COOKIE("n", "v", empty)._data is not empty


@pytest.mark.parametrize("command, shown", [
    (dsl.URL(), "URL"), (dsl.URL("/login"), "URL('/login')"),
    (dsl.URL("http://user:secret@host/x"), "URL('http://host/x')"),
    (dsl.NEW_WINDOW(), "NEW_WINDOW"), (dsl.NEW_TAB("x"), "NEW_TAB('x')"),
    (dsl.URL(dsl.PAGE_TITLE), "URL(PAGE_TITLE)"),
    (dsl.REFRESH(3), "REFRESH"), (dsl.BACK_PAGE(), "BACK_PAGE"), (dsl.FORWARD_PAGE(), "FORWARD_PAGE"),
    (dsl.WINDOW(3), "WINDOW"), (dsl.CLOSE(3), "CLOSE"), (dsl.MAXIMIZE(), "MAXIMIZE"),
    (dsl.MINIMIZE(), "MINIMIZE"),
    (dsl.GEOMETRY(10, 20, 800, 600), "GEOMETRY(10, 20, 800, 600)"),
    (dsl.GEOMETRY(width="800"), "GEOMETRY(None, None, '800', None)"),
    (dsl.JS("x", 1, 2), "JS('x', sync=True)"), (dsl.JS("x", timeout=0), "JS('x', sync=True)"),
    (dsl.JS("x", timeout=2, sync=False), "JS('x', timeout=2.0, sync=False)"),
    (dsl.JS("x", timeout=-2), "JS('x', timeout=-2.0, sync=True)"),
    (dsl.SCREENSHOT(), "SCREENSHOT"), (dsl.SCREENSHOT(css="p {}"), "SCREENSHOT(css=p {})"),
    (dsl.SCREENSHOT("#a"), "SCREENSHOT(('#a',))"),
    (dsl.SCREENSHOT("#a", "#b", css="p"), "SCREENSHOT(('#a', '#b'), css=p)"),
    (dsl.SET_COOKIE("sid", "1", {"path": "/"}), "SET_COOKIE('sid', '1')"),
    (dsl.DEL_COOKIE(), "DEL_COOKIE"), (dsl.DEL_COOKIE("a", "b"), "DEL_COOKIE('a', 'b')"),
    (dsl.COOKIES, "COOKIES"), (dsl.COOKIES["sid"], "COOKIES['sid']"), (dsl.COOKIES[""], "COOKIES"),
    (dsl.SET_STORAGE("k", 5), "SET_STORAGE('k', 5)"), (dsl.GET_STORAGE("k"), "GET_STORAGE('k')"),
    (dsl.DEL_STORAGE(), "DEL_STORAGE"), (dsl.DEL_STORAGE("a", 1), "DEL_STORAGE('a', 1)"),
    (dsl.STORAGE_KEYS, "STORAGE_KEYS"), (dsl.PAGE_SOURCE, "SOURCE"), (dsl.TIME, "TIME"),
    (dsl.DATE, "DATE"), (dsl.CHECK_DOWNLOAD("f.bin", "AB", timeout=3), "CHECK_DOWNLOAD('f.bin', 'AB')"),
])
def test_printable_forms_before_a_call(command, shown):
    assert repr(command) == shown


def test_page_getters_print_their_last_value():
    title = dsl.Title()
    assert repr(title) == "PAGE_TITLE" and title.get_data() == ""
    title._data = "Главная"
    assert repr(title) == "PAGE_TITLE('Главная')"
    url = dsl.CUrl()
    url._data = "http://u:p@host/a"
    assert repr(url) == "PAGE_URL('http://host/a')"


@pytest.mark.parametrize("command, weight", [
    (dsl.URL(), 2), (dsl.URL("x", 5), 2), (dsl.NEW_WINDOW(), 1), (dsl.NEW_TAB("x"), 3),
    (dsl.REFRESH(), 1), (dsl.GEOMETRY(), 1), (dsl.JS("x"), 1), (dsl.SCREENSHOT(), 0),
    (dsl.SCREENSHOT("#a", "#b"), 4), (dsl.SCREENSHOT("#a", timeout=3), 3),
    (dsl.CHECK_DOWNLOAD("f", "abc"), 2), (dsl.CHECK_DOWNLOAD("f", 10), 1),
    (dsl.CHECK_DOWNLOAD("f", dsl.PAGE_TITLE), 1), (dsl.PAGE_TITLE, 1), (dsl.COOKIES, 1),
])
def test_weights(command, weight):
    assert len(command) == weight


def test_waits(config):
    config(PAGE_LOAD_TIMEOUT=12, SCRIPT_TIMEOUT=21, WAIT_TIMEOUT=7)
    assert dsl.URL().timeout() == 12 and dsl.URL(timeout=3).timeout() == 3.0
    assert dsl.URL(timeout=-2).timeout() == -2.0
    assert dsl.NEW_TAB().timeout() == 12 and dsl.NEW_WINDOW(timeout=4).timeout() == 4.0
    assert dsl.REFRESH().timeout() == 0.0 and dsl.FORWARD_PAGE(2).timeout() == 2.0
    assert dsl.JS("x").timeout() == 21 and dsl.JS("x", timeout=5).timeout() == 5.0
    assert dsl.SCREENSHOT().timeout() == 0.0 and dsl.CHECK_DOWNLOAD("f", 1).timeout() == 30.0
    for command in (dsl.WINDOW(), dsl.CLOSE(), dsl.GEOMETRY(), dsl.PAGE_TITLE, dsl.COOKIES,
                    dsl.SET_STORAGE("k", 1), dsl.TIME):
        assert command.timeout() == 7


def test_results_before_a_call():
    assert dsl.URL().get_data() == 0.0 and type(dsl.NEW_TAB().get_data()) is int
    assert dsl.JS("x").get_data() == "" and dsl.SCREENSHOT().screenshots() == []
    assert dsl.COOKIES.get_data() == [] and dsl.STORAGE_KEYS.get_data() == []
    assert dsl.REFRESH().get_data() is None and dsl.REFRESH().debug_data() == []


@pytest.mark.parametrize("command, pairs", [
    (dsl.WINDOW(), [("index", -2)]), (dsl.CLOSE(4), [("index", 4)]),
    (dsl.GEOMETRY(10, 20, 1280, 800), [("Геометрия окна", "(10, 20, 1280, 800)")]),
    (dsl.JS("return 1", 5, sync=False), [("Скрипт", "return 1"), ("Выполнять синхронно", False),
                                         ("Аргументы", (5,))]),
    (dsl.SET_COOKIE("n", "v"), [("Имя", "n"), ("Значение", "v"), ("Свойства", {})]),
    (dsl.DEL_COOKIE("a"), [("Имя", ("a",))]),
    (dsl.SET_STORAGE("k", 1), [("Ключ", "k"), ("Значение", 1)]),
    (dsl.DEL_STORAGE(), [("Ключ", ())]),
    (dsl.CHECK_DOWNLOAD("f", "h"), [("Имя файла", "f"), ("Хеш/Размер", "h"),
                                    ("Фактические значения", "")]),
])
def test_debug_pairs_before_a_call(command, pairs):
    assert command.debug_data() == pairs


def test_navigation_debug_pair_is_the_address_the_load_goes_to(config):
    config(BASE_URL="http://127.0.0.1:9")
    assert dsl.URL().debug_data() == [("URL", "http://127.0.0.1:9")]
    assert dsl.URL("login").debug_data() == [("URL", "http://127.0.0.1:9/login")]
    assert dsl.NEW_TAB("/a").debug_data() == [("URL", "http://127.0.0.1:9/a")]
    # An argument that has not become a text is shown as it stands.
    assert dsl.URL(dsl.PAGE_TITLE).debug_data() == [("URL", dsl.PAGE_TITLE)]


def test_cookie_item_access_makes_a_new_getter():
    one = dsl.COOKIES["a"]
    assert type(one) is dsl.Cookies and one._name == "a" and dsl.COOKIES._name == ""
    assert dsl.COOKIES["a"] is not one and one["b"]._name == "b"


def test_clock_getters():
    clock = dsl.CTime()
    assert re.fullmatch(r"\d\d:\d\d:\d\d(\.\d{6})?", clock.get_data())
    assert clock("%H") is clock and re.fullmatch(r"\d\d", clock.get_data())
    assert clock(5) is clock and clock(object()) is clock and clock.get_data().isdigit()
    day = dsl.CDate()
    assert re.fullmatch(r"\d{4}-\d\d-\d\d", day.get_data())
    assert day("%Y|%H") is day and day.get_data().endswith("|00")
    assert clock("%Y").get_data() == "1900"


def test_shared_getters_keep_a_value_per_thread():
    title = dsl.PAGE_TITLE
    title._data = "main"
    seen = []

    def worker():
        seen.append(title.get_data())
        title._data = "worker"
        seen.append(title.get_data())
    thread = threading.Thread(target=worker)
    thread.start()
    thread.join()
    assert seen == ["", "worker"] and title.get_data() == "main"
    title._data = ""


def test_a_new_thread_never_reads_an_ended_threads_value():
    # The interpreter gives a new thread the ident of one that has ended (the
    # C library reuses the stack): the value stays with the thread that kept it.
    title = dsl.PAGE_TITLE
    seen, idents = [], []

    def keeper(value):
        idents.append(threading.get_ident())
        seen.append(title.get_data())
        title._data = value
    for value in ("first", "second", "third"):
        thread = threading.Thread(target=keeper, args=(value,))
        thread.start()
        thread.join()
    assert seen == ["", "", ""]
    assert title.get_data() == ""


def test_getters_copy_with_their_state():
    cookies = dsl.Cookies("x")
    cookies._data = {"x": 1}
    copied = copy.deepcopy(cookies)
    assert copied.get_data() == {"x": 1} and copied._name == "x" and copied is not cookies


def test_a_language_core_without_one_of_its_names_fails_the_import(run_python):
    code = ("import sys, types, grammel\n"
            "stub = types.ModuleType('grammel')\n"
            "stub.__dict__.update({k: v for k, v in vars(grammel).items() "
            "if k not in ('weigh_selector', '__name__')})\n"
            "sys.modules['grammel'] = stub\n"
            "try:\n"
            "    import dsl\n"
            "except ImportError as e:\n"
            "    print('refused', e, 'dsl' in sys.modules)\n")
    out = run_python(code, check=True).stdout
    assert out.split()[0] == "refused" and "weigh_selector" in out and out.split()[-1] == "False"


def test_a_language_core_name_that_fails_to_read_passes_its_own_error(run_python):
    # As `from grammel import name`: only an AttributeError means the name is missing.
    code = ("import sys, types, grammel\n"
            "class Core(types.ModuleType):\n"
            "    @property\n"
            "    def weigh_selector(self):\n"
            "        raise LookupError('core half loaded')\n"
            "stub = Core('grammel')\n"
            "stub.__dict__.update({k: v for k, v in vars(grammel).items() "
            "if k not in ('weigh_selector', '__name__')})\n"
            "sys.modules['grammel'] = stub\n"
            "try:\n"
            "    import dsl\n"
            "except LookupError as e:\n"
            "    print('passed', e, 'dsl' in sys.modules)\n")
    out = run_python(code, check=True).stdout
    assert out.split() == ["passed", "core", "half", "loaded", "False"]
