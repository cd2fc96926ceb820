"""The command line, read into the configuration.

The switches come from the configuration items themselves: every public item
that declares a key gets one, with the item's help text. The script keeps the
reserved keys for its own options."""
import argparse
import importlib
import sys

import errors
import parameter
from parameter import CONFIG, ItemConfig

# Modules that declare items of their own when imported (their switches join
# the command line); one that is not installed is passed over.
ITEM_MODULES = ("trigger", "hostrel", "navicor", "report")


def import_item_modules():
    for name in ITEM_MODULES:
        try:
            importlib.import_module(name)
        except ModuleNotFoundError as e:
            if e.name != name:
                raise


def shown(item, value):
    """A value as a listing shows it: through the item's serializer, secrets
    masked."""
    if item.name in parameter._SECRET_ITEMS:
        return "***"
    try:
        text = str(item.serialize(value))
    except Exception:
        text = str(value)
    # The modules' own rule, so that a listing masks what their messages do.
    return parameter._mask_password(text)


def cut(text, length=80):
    """A value typed on the command line, cut to a readable length."""
    return text if len(text) <= length else text[:length - 1] + "…"


def any_case(choices):
    """A switch's value converter that takes a value set's names in any case,
    as the item itself does: the name as the set spells it."""
    by_folded = {str(choice).casefold(): choice for choice in choices}

    def convert(text):
        return by_folded.get(text.casefold(), text)
    return convert


def is_flag(item):
    return isinstance(item.data_type, type) and issubclass(item.data_type, bool)


def build_parser(items):
    parser = argparse.ArgumentParser(
        prog="tessaly", description="Запуск автоматических тестов веб-приложений в браузерах.")
    parser.add_argument("-v", "--version", action="version",
                        version="tessaly %s (сборка %s)" % (CONFIG.VERSION, CONFIG.BUILD_DATE),
                        help="Показать версию и дату сборки")
    parser.add_argument("-P", "--parameter", action="append", default=[], metavar="NAME=VALUE",
                        dest="_parameter", help="Установить параметр по имени")
    parser.add_argument("-T", "--true", action="append", default=[], metavar="NAME",
                        dest="_true", help="Включить флаг по имени")
    parser.add_argument("-F", "--false", action="append", default=[], metavar="NAME",
                        dest="_false", help="Выключить флаг по имени")
    parser.add_argument("--info", action="store_true", dest="_info",
                        help="Показать все параметры с их значениями и описаниями")
    switches = {}
    for name, item in items.items():
        options, kw = item.argument
        if not options:
            continue
        kw = dict(kw)
        # argparse formats help texts with %.
        kw["help"] = str(kw.get("help", "")).replace("%", "%%")
        if kw.get("choices"):
            kw["type"] = any_case(kw["choices"])
        dest = "item_%d" % len(switches)
        parser.add_argument(*options, dest=dest, **kw)
        switches[dest] = item
    return parser, switches


def assignments(args, switches, items, parser):
    """(name, value) pairs in the order they are applied: the items' own
    switches in registration order, then -P, -T and -F as given."""
    result = []
    for dest, item in switches.items():
        value = getattr(args, dest)
        if item.argument[1].get("action") == "store_true":
            if value:
                result.append((item.name, True))
        elif value is not None:
            result.append((item.name, value))
    for text in args._parameter:
        name, sep, value = text.partition("=")
        name = name.strip()
        if not sep or not name:
            parser.error("-P/--parameter ожидает NAME=VALUE, получено: %s" % text)
        name = settable(name, items, parser)
        # A flag's text form is True or False only: any other word would
        # silently be False.
        if is_flag(items[name]) and value not in ("True", "False"):
            parser.error("Параметр %s является флагом: допустимы значения True и False "
                         "(или -T %s / -F %s), получено: %s" % (name, name, name, cut(value)))
        result.append((name, value))
    for flag_names, value in ((args._true, True), (args._false, False)):
        for name in flag_names:
            name = settable(name.strip(), items, parser)
            if not is_flag(items[name]):
                parser.error("Параметр %s не является флагом" % name)
            result.append((name, value))
    return result


def settable(name, items, parser):
    if name not in items:
        parser.error("Неизвестный параметр %s" % name)
    if items[name].read_only:
        parser.error("Параметр %s доступен только для чтения" % name)
    return name


def print_info(items):
    rows = [(name, shown(item, CONFIG[name]), item.description) for name, item in items.items()]
    width = max((len(r[0]) for r in rows), default=0)
    for name, value, description in rows:
        print("%s = %s  ─  %s" % (name.ljust(width), value, description))


def add_run_arguments(parser):
    parser.add_argument("path", nargs="?", default=None,
                        help="Каталог или файл тестов (по умолчанию каталог tests)")


def configure(argv):
    """Sets CONFIG from the command line, once the modules and extensions
    that declare items are imported. Returns the parsed arguments, or an exit
    status when the run ends here."""
    items = ItemConfig.registr_data()
    parser, switches = build_parser(items)
    add_run_arguments(parser)
    args = parser.parse_args(argv)
    for name, value in assignments(args, switches, items, parser):
        try:
            CONFIG[name] = value
        except (errors.ParameterError, OSError, TypeError, ValueError) as e:
            message = e.args[0] if len(e.args) == 1 else str(e)
            print("tessaly: %s" % message, file=sys.stderr)
            return 2
    if args._info:
        CONFIG.ONLY_INFO = True
        print_info(ItemConfig.registr_data())
        return 0
    return args
