"""The store CONFIG: reads, guarded assignments and their messages."""
from urllib.parse import urlsplit

import pytest

import errors
from parameter import CONFIG, ItemConfig

LEVELS = "OFF, SEVERE, WARNING, INFO, DEBUG, ALL"


@pytest.mark.parametrize("name, value, stored", [
    ("THREADS", "4", 4),
    ("THREADS", 7, 7),
    ("RETRIES", "0", 0),
    ("WAIT_TIMEOUT", "2.5", 2.5),
    ("TAGS", " Smoke , REGRESS,,smoke ", frozenset({"smoke", "regress"})),
    ("TEST_ID", ["A ", "b"], frozenset({"a", "b"})),
    ("PAGE_SIZE", "1280x720", (1280, 720)),
    ("LOG_LEVEL", "debug", "DEBUG"),
    ("PAGE_LOAD_STRATEGY", "eager", "EAGER"),
    ("PAGE_LOAD_STRATEGY", None, "NONE"),
    ("AUTH_METHOD", "base", "BASE"),
    ("DEBUG", "True", True),
    ("DEBUG", "true", False),
    ("HEADLESS", True, True),
    ("USER_PROFILE", True, True),
    ("BASE_URL", "host:8080/app/", "http://host:8080/app"),
    # No address at all stays none, as the unset default is.
    ("BASE_URL", "", ""),
    ("DOWNLOAD_DIR", "/elsewhere", "/elsewhere"),
])
def test_assignment_stores_the_deserialized_value(store, name, value, stored):
    CONFIG[name] = value
    assert CONFIG[name] == stored and getattr(CONFIG, name) == stored
    assert type(CONFIG[name]) is type(stored)


@pytest.mark.parametrize("name, value, message", [
    ("NO_SUCH", 1, "Неизвестный параметр NO_SUCH"),
    ("threads", 1, "Неизвестный параметр threads"),
    ("__doc__", "x", "Неизвестный параметр __doc__"),
    # A refused text is shown as it was typed.
    ("THREADS", "abc", "Неверное значение abc парамера THREADS"),
    pytest.param("THREADS", "9" * 5000, "Неверное значение %s… парамера THREADS" % ("9" * 79),
                 id="5000-digits"),
    ("PAGE_SIZE", "abc", "Неверное значение abc парамера PAGE_SIZE"),
    ("WAIT_TIMEOUT", "inf", "Не валидное значение inf парамера WAIT_TIMEOUT"),
    ("REMOTE_TIMEOUT", "Infinity", "Не валидное значение inf парамера REMOTE_TIMEOUT"),
    ("DELAY_THREADS", float("inf"), "Не валидное значение inf парамера DELAY_THREADS"),
    ("PAGE_LOAD_TIMEOUT", "nan", "Не валидное значение nan парамера PAGE_LOAD_TIMEOUT"),
    pytest.param("THREADS", -10 ** 5000, "Не валидное значение <int> парамера THREADS",
                 id="too-long-to-print"),
    ("THREADS", "0", "Не валидное значение 0 парамера THREADS"),
    ("PAGE_LOAD_TIMEOUT", "0.5", "Не валидное значение 0.5 парамера PAGE_LOAD_TIMEOUT"),
    ("PAGE_SIZE", "ab", "Неверное значение ab парамера PAGE_SIZE"),
    ("PAGE_SIZE", (1920, 1080), "Неверное значение 1920x1080 парамера PAGE_SIZE"),
    ("PAGE_SIZE", "515x134", "Не валидное значение 515x134 парамера PAGE_SIZE"),
    ("PROXY", 5, "Неверный тип значения 5 для парамера PROXY"),
    ("USER_PROFILE", "True", "Неверный тип значения True для парамера USER_PROFILE"),
    ("LOG_LEVEL", "verbose",
     "Неверный тип значения VERBOSE для парамера LOG_LEVEL. \n Доступные значения: " + LEVELS),
    ("LOG_LEVEL", " off",
     "Неверный тип значения  OFF для парамера LOG_LEVEL. \n Доступные значения: " + LEVELS),
])
def test_refused_assignment_keeps_the_value(store, name, value, message):
    before = dict(store._CONFIG_DATA)
    with pytest.raises(errors.ParameterError) as info:
        CONFIG[name] = value
    assert info.value.args == (message,)
    assert store._CONFIG_DATA == before


@pytest.mark.parametrize("name, value", [
    ("REMOTE_EXECUTOR", b"http://user:SeCrEt@hub:4444/wd/hub"),
    ("REMOTE_EXECUTOR", ["http://a:b@one", "http://user:SeCrEt@hub:4444/wd/hub"]),
    ("AUTH_URL", urlsplit("http://user:SeCrEt@site/in")),
    ("AUTH_URL", [b"http://user:SeCrEt@site/in"]),
    ("PROXY", ["user:SeCrEt@proxy:3128"]),
    ("PROXY", b"user:SeCrEt/x@proxy:3128"),
])
def test_a_wrong_typed_address_is_shown_masked(store, name, value):
    with pytest.raises(errors.ParameterError) as info:
        CONFIG[name] = value
    assert "SeCrEt" not in info.value.args[0]
    assert "user:***@" in info.value.args[0]


def test_validator_refusal_lists_the_values_of_a_type_with_keys(store):
    levels = store.LOG_LEVEL
    ItemConfig.registrator(ItemConfig("LEVEL_PICK", levels, "OFF", validator=lambda v: v != "ALL",
                                      desirialize=str.upper))
    CONFIG.LEVEL_PICK = "info"
    with pytest.raises(errors.ParameterError) as info:
        CONFIG.LEVEL_PICK = "all"
    assert info.value.args == ("Не валидное значение ALL парамера LEVEL_PICK \n Доступные значения: "
                               + LEVELS,)
    assert CONFIG.LEVEL_PICK == "INFO"


def test_read_only_item_accepts_one_assignment(store):
    ItemConfig.registrator(ItemConfig("ONCE", int, 0, read_only=True, desirialize=int))
    CONFIG.ONCE = "0"
    for again in ("0", 5):
        with pytest.raises(EnvironmentError) as info:
            CONFIG.ONCE = again
        assert info.value.args == ("Невозможно изменить параметр",)
    # Conversion and type are checked before the read-only rule.
    with pytest.raises(errors.ParameterError, match="^Неверное значение x парамера ONCE$"):
        CONFIG.ONCE = "x"
    assert CONFIG.ONCE == 0


def test_values_set_at_import_are_final(store):
    assert (CONFIG.VERSION, CONFIG.BUILD_DATE, CONFIG.WIDTH_CONSOLE) == ("1.0b2", "20.04.2025", 80)
    for name in ("VERSION", "BUILD_DATE", "EXT_DIR_PATH", "TEST_CONFIG_DIR", "BROWSERS_DIR"):
        with pytest.raises(OSError, match="^Невозможно изменить параметр$"):
            CONFIG[name] = CONFIG[name]
    with pytest.raises(OSError):
        CONFIG.WIDTH_CONSOLE = 100


def test_password_never_shown(store):
    with pytest.raises(errors.ParameterError) as info:
        CONFIG.AUTH_PASSWD = 12345
    assert info.value.args == ("Неверный тип значения *** для парамера AUTH_PASSWD",)
    CONFIG.AUTH_PASSWD = "s3cret"
    assert CONFIG.AUTH_PASSWD == "s3cret"


def test_deserializer_failure_becomes_parameter_error_but_interrupts_pass(store):
    def interrupt(value):
        raise KeyboardInterrupt

    ItemConfig.registrator(ItemConfig("STOPPER", str, desirialize=interrupt))
    with pytest.raises(KeyboardInterrupt):
        CONFIG.STOPPER = "x"


def test_an_error_of_the_type_s_keys_look_up_passes_and_keeps_the_value(store):
    class Refusing(type):
        @property
        def keys(cls):
            raise ZeroDivisionError("keys")
    kind = Refusing("Kind", (str,), {})
    ItemConfig.registrator(ItemConfig("KIND_PICK", kind, kind("a"), desirialize=kind))
    with pytest.raises(ZeroDivisionError):
        CONFIG.KIND_PICK = "b"
    assert CONFIG.KIND_PICK == "a"


def test_validator_and_serializer_errors_pass_unchanged(store):
    def boom(value):
        raise LookupError("validator")

    ItemConfig.registrator(ItemConfig("BOOM", str, validator=lambda v: True))
    store._CONFIG_ITEM_DATA["BOOM"]._validator = boom
    with pytest.raises(LookupError, match="validator"):
        CONFIG.BOOM = "x"
    # A serializer that cannot show the refused value: its repr() is shown.
    with pytest.raises(errors.ParameterError) as info:
        CONFIG.PAGE_SIZE = 5
    assert info.value.args == ("Неверное значение 5 парамера PAGE_SIZE",)
    with pytest.raises(errors.ParameterError) as info:
        CONFIG.TAGS = 5
    assert info.value.args == ("Неверное значение 5 парамера TAGS",)


def test_reads_give_the_stored_object_or_the_default_itself(store):
    default = store._CONFIG_ITEM_DATA["TAGS"].default
    assert CONFIG.TAGS is default and CONFIG["TAGS"] is default
    values = ["a"]
    ItemConfig.registrator(ItemConfig("ANY_LIST", list, []))
    CONFIG.ANY_LIST = values
    assert CONFIG.ANY_LIST is values


def test_read_of_an_undeclared_name_gives_the_bare_name():
    for read in (lambda: CONFIG.NOPE, lambda: CONFIG["NOPE"], lambda: CONFIG["__name__"]):
        with pytest.raises(errors.ParameterError) as info:
            read()
        assert info.value.args == ("NOPE",) or info.value.args == ("__name__",)
    assert CONFIG.__name__ == "CONFIG"


def test_store_protocol(store):
    names = list(CONFIG)
    assert len(CONFIG) == len(names) == len(dir(CONFIG))
    assert sorted(dir(CONFIG)) == sorted(names)
    assert "THREADS" in CONFIG and "threads" not in CONFIG
    assert CONFIG() is CONFIG and CONFIG(1, x=2) is CONFIG
    assert repr(CONFIG) == str(CONFIG) == "CONFIG"
    assert type(CONFIG).__name__ == "MetaConfig" and type(CONFIG).__bases__ == (type,)
    assert CONFIG.__bases__ == (object,)
    it = iter(CONFIG)
    next(it)
    ItemConfig.registrator(ItemConfig("DURING_ITERATION", str))
    with pytest.raises(RuntimeError):
        list(it)


def test_registrator(store):
    a, b = ItemConfig("REG_A", str), ItemConfig("REG_B", str)
    with pytest.raises(TypeError) as info:
        ItemConfig.registrator(a, b, "text", ItemConfig("REG_C", str))
    assert info.value.args == ("text",)
    assert "REG_A" in CONFIG and "REG_B" in CONFIG and "REG_C" not in CONFIG
    with pytest.raises(KeyError) as info:
        ItemConfig.registrator(ItemConfig("REG_A", int, 1))
    assert info.value.args == ("REG_A - объект уже зарегистрирован!",)
    assert CONFIG.REG_A == ""
    assert ItemConfig.registrator() is None


# A key of the values with the item's hash, whose comparison drops the item
# from the catalogue and fills the freed memory with other items.
EVICTING_KEY = r"""
import parameter
from parameter import CONFIG, ItemConfig


class Evicts:
    armed = True

    def __hash__(self):
        return hash("ZZ_ITEM")

    def __eq__(self, other):
        if Evicts.armed:
            Evicts.armed = False
            del parameter._CONFIG_ITEM_DATA["ZZ_ITEM"]
            Evicts.kept = [ItemConfig("ZZ_OTHER%d" % i, str, "intruder") for i in range(50)]
        return False


ItemConfig.registrator(ItemConfig("ZZ_ITEM", str, "own default"))
parameter._CONFIG_DATA[Evicts()] = 1
print(repr(CONFIG["ZZ_ITEM"]))
"""


def test_a_read_keeps_the_item_it_found_while_a_key_compares(run_python):
    done = run_python(EVICTING_KEY)
    assert (done.returncode, done.stdout) == (0, "'own default'\n"), done.stderr


@pytest.mark.parametrize("registry, use", [
    ("_CONFIG_DATA", lambda: CONFIG.THREADS),
    ("_CONFIG_DATA", lambda: setattr(CONFIG, "THREADS", 3)),
    ("_CONFIG_ITEM_DATA", lambda: CONFIG["THREADS"]),
    ("_CONFIG_ITEM_DATA", lambda: ItemConfig.registrator(ItemConfig("ZZ_NEW", str))),
], ids=["read", "assign", "read-item", "register"])
def test_a_registry_replaced_by_another_mapping_is_refused_by_name(store, registry, use):
    from collections import UserDict
    setattr(store, registry, UserDict(getattr(store, registry)))
    try:
        with pytest.raises(TypeError) as caught:
            use()
    finally:
        setattr(store, registry, dict(getattr(store, registry)))
    assert str(caught.value) == "parameter.%s must be a dict, not UserDict" % registry
