"""ItemConfig: declarations, their refusals, switches and the public copies."""
import copy
import gc
import weakref

import pytest

from parameter import CONFIG, LOAD_STRATEGY, LOG_LEVEL, ItemConfig

RO = 'Для параметра со статусом "только чтение" невозможно определить параметр командной строки'
HIDDEN = "Для скрытого параметра невозможно определить параметр командной строки"


def test_minimal_item():
    item = ItemConfig("plain", str)
    assert (item.name, item.default, item.description, item.help) == ("plain", "", "", "")
    assert (item.key, item.full_key, item.argument) == ("", "", ([], {}))
    assert str(item) == repr(item) == "plain"
    assert item.read_only is False and item.public is True
    assert item.serialize(obj := object()) is obj and item.desirialize(obj) is obj
    assert item.validator("x") is True and item.validator(1) is False
    assert str(ItemConfig("N", int, 1, "Количество потоков")) == "Количество потоков"


def test_fields_are_stored_in_the_instance_dict():
    item = ItemConfig(5, str, "", 7, None, None, None, 1, "", "", "", 3)
    assert item.__dict__ == {
        "_name": "5", "_data_type": str, "_description": "7", "_default": "",
        "_serialize": None, "_desirialize": None, "_validator": None, "_read_only": True,
        "_public": False, "_key": "", "_full_key": "", "_help": "3"}


@pytest.mark.parametrize("kw, exc, message", [
    (dict(serialize="repr"), TypeError, "Сериалазатор должен быть унарной функцией"),
    (dict(desirialize=5), TypeError, "Десериалазатор должен быть унарной функцией"),
    (dict(validator="v"), TypeError, "валидатор должен быть унарной функцией"),
    (dict(serialize=1, data_type=5), TypeError, "Сериалазатор должен быть унарной функцией"),
    (dict(data_type=5), TypeError, "Тип данных должен быть классом"),
    (dict(data_type="str"), TypeError, "Тип данных должен быть классом"),
    (dict(data_type=int), ValueError, "Значение по умолчанию не входит в заданный тип"),
    (dict(data_type=float, default=1), ValueError,
     "Значение по умолчанию не входит в заданный тип"),
    (dict(data_type=int, default="1", validator=lambda v: 1 / 0), ValueError,
     "Значение по умолчанию не входит в заданный тип"),
    (dict(validator=lambda v: None), ValueError, "Значение по умолчанию не валидно"),
    (dict(validator=lambda v: ""), ValueError, "Значение по умолчанию не валидно"),
    (dict(data_type=LOG_LEVEL, default="off"), ValueError,
     "Поддерживаются значения: OFF, SEVERE, WARNING, INFO, DEBUG, ALL"),
    (dict(key="e", read_only=True, public=False), ValueError, RO),
    (dict(key="e", public=False), ValueError, HIDDEN),
    (dict(full_key="e", public=""), ValueError, HIDDEN),
    (dict(key="h"), KeyError, "Невозможно назначить зарезервированный ключ h"),
    (dict(full_key="info"), KeyError, "Невозможно назначить зарезервированный ключ info"),
    (dict(key="P", full_key="info"), KeyError, "Невозможно назначить зарезервированный ключ P"),
    (dict(full_key="--help"), KeyError, "Невозможно назначить зарезервированный ключ help"),
    (dict(key="t"), KeyError, "Ключ командной строки t уже используется"),
    (dict(full_key="tags"), KeyError, "Ключ командной строки tags уже используется"),
    (dict(key="-n"), KeyError, "Ключ командной строки n уже используется"),
    (dict(key="t", full_key="tags"), KeyError, "Ключ командной строки t уже используется"),
    (dict(key="n", full_key="tags"), KeyError, "Ключ командной строки tags уже используется"),
])
def test_refused_declarations(store, kw, exc, message):
    args = dict(name="NEW_ITEM", data_type=str)
    args.update(kw)
    before = dict(store._CONFIG_ITEM_DATA)
    with pytest.raises(exc) as info:
        ItemConfig(**args)
    assert info.value.args == (message,)
    assert store._CONFIG_ITEM_DATA == before


@pytest.mark.parametrize("kw", [
    dict(serialize=None), dict(serialize=""), dict(serialize=lambda a, b: a),
    dict(data_type=(int, float), default=1.5),
    dict(data_type=LOG_LEVEL, default="OFF", validator=lambda v: 1 / 0),
    dict(read_only=True, public=False),
    dict(key="H"), dict(key="p"), dict(key="tags"), dict(full_key="t"),
])
def test_accepted_declarations(store, kw):
    args = dict(name="NEW_ITEM", data_type=str)
    args.update(kw)
    item = ItemConfig(**args)
    # The item holds what was declared, and the catalogue takes it.
    assert {name: item.__dict__["_" + name] for name in args} == args
    item.registrator(item)
    assert store._CONFIG_ITEM_DATA["NEW_ITEM"] is item


def test_own_keys_do_not_clash_and_tuple_type_validator():
    assert ItemConfig("TAGS", frozenset, frozenset(), key="t", full_key="tags").key == "t"
    item = ItemConfig("NUM", (int, float), 1.5)
    assert item.validator(1) and item.validator(2.0) and not item.validator("1")
    assert ItemConfig("X", LOG_LEVEL, "OFF").validator("DEBUG") is True
    assert ItemConfig("X", LOG_LEVEL, "OFF").validator("debug") is False


def test_keys_lose_their_dashes_and_options_carry_exact_ones():
    item = ItemConfig("DASHED", int, 0, "Описание", key="--q", full_key="--quiet-mode")
    assert (item.key, item.full_key) == ("q", "quiet-mode")
    assert item.argument[0] == ["-q", "--quiet-mode"]
    assert ItemConfig("ONE", int, 0, key="-k").argument[0] == ["-k"]
    assert ItemConfig("LONG", int, 0, full_key="long").argument[0] == ["--long"]


@pytest.mark.parametrize("name, options, kw", [
    ("THREADS", ["-n", "--threads"],
     {"help": "Количество потоков", "default": None, "metavar": "THREADS", "type": str}),
    ("DEBUG", ["-d", "--debug"], {"help": "Режим отладки", "default": False,
                                   "action": "store_true"}),
    ("PAGE_LOAD_STRATEGY", ["-l", "--load-strategy"],
     {"help": "Способ определения загрузки страницы", "default": None,
      "metavar": "PAGE_LOAD_STRATEGY", "type": str, "choices": ["NORMAL", "EAGER", "NONE"]}),
    ("TEST_ID", ["-id", "--test_id"], {"help": "Список идентификаторов тестов", "default": None,
                                        "metavar": "TEST_ID", "type": str}),
    ("TAGS", ["-t", "--tags"], {"help": "Сериализованный список тегов. Например: тег1,тег2",
                                 "default": None, "metavar": "TAGS", "type": str}),
    ("REMOTE_EXECUTOR", ["-e", "--remote-exe"],
     {"help": "Строка подключения к серверу (для Grid или Selenoid)", "default": None,
      "metavar": "REMOTE_EXECUTOR", "type": str}),
    ("PROXY", [], {}),
])
def test_argument_of_built_in_items(store, name, options, kw):
    argument = store._CONFIG_ITEM_DATA[name].argument
    assert argument == (options, kw)
    assert list(argument[1]) == list(kw)  # the order of the entries too
    again = store._CONFIG_ITEM_DATA[name].argument
    assert again == argument and again[0] is not argument[0] and again[1] is not argument[1]


def test_argument_help_falls_back_to_description():
    assert ItemConfig("H", str, "", "Описание", key="q").argument[1]["help"] == "Описание"
    assert ItemConfig("H", str, key="q").argument[1]["help"] == ""


def test_registr_data_gives_fresh_copies_of_public_items(store):
    first, second = ItemConfig.registr_data(), ItemConfig.registr_data()
    public = [n for n in CONFIG if store._CONFIG_ITEM_DATA[n].public]
    assert list(first) == public
    assert "WIDTH_CONSOLE" not in first and "ONLY_INFO" not in first
    for name, item in first.items():
        registered = store._CONFIG_ITEM_DATA[name]
        assert item is not registered and item is not second[name]
        assert item.default is registered.default
        assert item.__dict__ == registered.__dict__


def test_copy_is_built_again_through_the_constructor(store):
    item = ItemConfig("COPIED", str)
    clone = copy.deepcopy(item)
    assert clone is not item and clone.__dict__ == item.__dict__
    assert clone.__dict__["_serialize"] is None
    # Two registered items with one short key: the copy of the first fails.
    ItemConfig.registrator(ItemConfig("K1", str, key="zz1"), ItemConfig("K2", str))
    store._CONFIG_ITEM_DATA["K2"]._key = "zz1"
    with pytest.raises(KeyError, match="Ключ командной строки zz1 уже используется"):
        ItemConfig.registr_data()


def test_registr_data_without_public_items(store):
    hidden = {n: i for n, i in store._CONFIG_ITEM_DATA.items() if not i.public}
    store._CONFIG_ITEM_DATA.clear()
    store._CONFIG_ITEM_DATA.update(hidden)
    assert ItemConfig.registr_data() == {}


def test_an_item_that_keeps_its_default_validator_is_freed():
    item = ItemConfig("plain", str)
    item.kept = item.validator
    assert item.kept("x") is True and item.kept(1) is False
    gone = weakref.ref(item)
    del item
    gc.collect()
    assert gone() is None
