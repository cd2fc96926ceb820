"""A small pure-Python implementation of the same rules as grammel's test
model, written the plain way: a class per test, a registry list with an
index of identifiers, a list sorted by weight, a tree of nodes for a check.
The benchmarks run it beside the project in the same process."""
import copy
import os
import sys
import time
import uuid

OWN_FILE = __file__


class Config:
    TEST_CONFIG_PATH = ""
    WAIT_TIMEOUT = 1
    WAIT_FREQUENCY = 0.01
    SINGLE_THREADS = True
    RETRIES_MODE = "OFF"
    RETRIES = 3
    TEST_REPEATED = 1
    BROWSERS = frozenset({"chrome"})
    THREADS = 4
    TEST_ID = frozenset()
    TAGS = frozenset()


CONFIG = Config()
TESTS = []
TEST_IDS = {}
SCRIPTS = {}

KNOWN = {"test_id", "tags", "severity", "browser", "size", "fatality", "epic", "issue",
         "retries", "retries_sleep", "repeated", "active", "story", "flaky", "owner",
         "single_thread", "negative", "trigger", "description", "no_scope", "tms_link",
         "feature"}
ACCEPTED = (str, int, float, set, frozenset, tuple, list)


class Line:
    """A frame's line, found when first read: frame.f_lineno scans the
    code's line table from its start, which grows with the module."""

    def __init__(self, code, offset):
        self.code, self.offset = code, offset

    def number(self):
        for start, end, line in self.code.co_lines():
            if start <= self.offset < end:
                return line
        return None


def source_position(any_file):
    prefix = CONFIG.TEST_CONFIG_PATH
    if not prefix and not any_file:
        return "", ""
    frame = sys._getframe(2)
    while frame is not None:
        name = frame.f_code.co_filename
        if name.startswith(prefix) and name != OWN_FILE and os.path.isfile(name):
            return name, Line(frame.f_code, frame.f_lasti)
        frame = frame.f_back
    return "", ""


def _line(self):
    if isinstance(self._lineno, Line):
        self._lineno = self._lineno.number()
    return self._lineno


def tokenizer(text):
    return text.strip().lower()


class Warning_:
    def __init__(self, text):
        self.text = text

    def __len__(self):
        return 1


class Command:
    """A statement: records where it was written."""

    def __new__(cls, *args, **kwargs):
        self = object.__new__(cls)
        self.filename, self._lineno = source_position(False)
        return self

    lineno = property(_line)

    def __init__(self, *args):
        self.args = args

    def __len__(self):
        return 1

    def timeout(self):
        return CONFIG.WAIT_TIMEOUT


STEP_KNOWN = {"fatality", "parent", "step_id", "step_name", "description"}


class MetaStep(type):
    """Step classes: a title subscribed on STEP makes a new class, no base,
    with a copy of STEP's namespace, as MetaTest does for tests."""

    def __new__(mcs, name, bases, class_dict):
        class_dict["__name__"] = name
        return type.__new__(mcs, name, bases, class_dict)

    def __getitem__(cls, name):
        ns = {k: v for k, v in STEP.__dict__.items() if k not in ("__dict__", "__weakref__")}
        return MetaStep(name, (), ns)

    def __str__(cls):
        return cls.__name__


class STEP(metaclass=MetaStep):
    def __init__(self, *arg, **args):
        a = {k.lower().strip(): v for k, v in args.items()}
        self._script = list(arg)
        self._args = a
        self._parent = a.get("parent")
        self._scope_uuid = None
        self._start_time = self._stop_time = 0
        unknown = [k for k in a if k not in STEP_KNOWN]
        if unknown:
            self._script.insert(0, Warning_("Неизвестные атрибуты шага: " + ",".join(unknown)))
        if "step_id" not in a:
            a["step_id"] = str(uuid.uuid4())
        a.setdefault("description", "")

    name = property(lambda self: type(self).__name__)
    uuid = property(lambda self: self._args["step_id"])

    def set_scope_uuid(self, scope_uuid):
        self._scope_uuid = scope_uuid

    def __iadd__(self, act):
        self._script.append(act)
        return self

    def __iter__(self):
        return iter(ScriptIterator(self._script, self._scope_uuid))

    def __len__(self):
        return sum(_length(x, 0) for x in ScriptIterator(self._script, self._scope_uuid))

    def _own_items(self):
        skip = 1 if self._script and any(k not in STEP_KNOWN for k in self._args) else 0
        return self._script[skip:]

    def __copy__(self, *arg, **args):
        return STEP[self.name](*self._own_items(), **self._args)

    # Copies of a test that run at once must not share commands.
    def __deepcopy__(self, memo):
        return STEP[self.name](*copy.deepcopy(self._own_items(), memo), **self._args)


def _length(item, fallback):
    try:
        return len(item)
    except TypeError:
        return fallback


def resolve_body(items, scope_uuid):
    out, step = [], None
    for x in items:
        if isinstance(x, str):
            token = tokenizer(x)
            if token in SCRIPTS:
                x = SCRIPTS[token]
            else:
                if step is not None:
                    out.append(step)
                step = STEP[x]()
                continue
        elif isinstance(x, TestBase) and not x.is_sub_test:
            raise TypeError("Объект не является субтестом")
        if step is not None:
            step += x
        else:
            out.append(x)
    if step is not None:
        out.append(step)
    return out


class ScriptIterator:
    def __init__(self, script, scope_uuid):
        self.script = script
        self.scope_uuid = scope_uuid
        if scope_uuid:
            for item in script:
                if hasattr(item, "set_scope_uuid"):
                    item.set_scope_uuid(scope_uuid)

    def get_script(self):
        return resolve_body(self.script, self.scope_uuid)

    def __iter__(self):
        return iter(self.get_script())

    def __len__(self):
        return 1 + sum(_length(x, 1) for x in self.get_script())


def _tags(value):
    if not value:
        return set()
    if isinstance(value, str):
        value = value.strip().lower().split(",")
    return {t for t in value if t}


class MetaTest(type):
    def __getitem__(cls, title):
        ns = {k: v for k, v in TestBase.__dict__.items() if k not in ("__dict__", "__weakref__")}
        ns["is_sub_test"] = False
        return MetaTest(title, (), ns)

    def list_test(cls):
        kept = [t for t in list(TESTS) if t.is_active]
        if CONFIG.TEST_ID:
            ids = {i.casefold() for i in CONFIG.TEST_ID}
            kept = [t for t in kept if t.uuid.casefold() in ids]
        if CONFIG.TAGS:
            want = _tags(CONFIG.TAGS)
            kept = [t for t in kept if t.tags & want]
        for t in kept:
            if t.trigger:
                raise ValueError(t.trigger)
        return sorted(kept, key=len, reverse=CONFIG.THREADS != 1)


class TestBase(metaclass=MetaTest):
    is_sub_test = True

    def __new__(cls, *body, **kwargs):
        self = object.__new__(cls)
        self.filename, self._lineno = source_position(True)
        no_scope = kwargs.get("no_scope", False)
        if "test_id" in kwargs and not no_scope:
            other = TEST_IDS.get(str(kwargs["test_id"]))
            if other is not None:
                raise ValueError("duplicate %s (%s, %s), %s" % (
                    kwargs["test_id"], self.filename, self.lineno, other.lineno))
        if not no_scope and not cls.is_sub_test and kwargs.get("active", bool(body)):
            TESTS.append(self)
            if "test_id" in kwargs:
                TEST_IDS[str(kwargs["test_id"])] = self
        return self

    def __init__(self, *body, **kwargs):
        a = {k.lower().strip(): v for k, v in kwargs.items()}
        self.args = a
        self.scope_uuid = str(uuid.uuid4())
        self.parameter = []
        unknown = {k for k in a if k not in KNOWN}
        wrong = {k for k, v in a.items() if not isinstance(v, ACCEPTED)}
        items = []
        if wrong:
            items.append(Warning_("Неверный тип атрибутов теста: " + ",".join(sorted(wrong))))
        if unknown:
            items.append(Warning_("Неизвестные атрибуты теста: " + ",".join(sorted(unknown))))
        items += body
        for k in unknown | wrong:
            a.pop(k, None)
        self.script = ScriptIterator(tuple(items), self.scope_uuid)
        self.id = str(a["test_id"]) if "test_id" in a else str(uuid.uuid4())
        a["tags"] = _tags(a["tags"]) if "tags" in a else frozenset()
        a.setdefault("single_thread", CONFIG.SINGLE_THREADS)
        a.setdefault("active", True)
        a.setdefault("negative", False)
        a.setdefault("flaky", False)
        a.setdefault("severity", "NORMAL")
        a.setdefault("description", "")
        if "epic" not in a:
            a["epic"] = self.filename[len(CONFIG.TEST_CONFIG_PATH):]
        for key in ("feature", "story", "issue", "owner", "tms_link"):
            a.setdefault(key, "")

    lineno = property(_line)
    uuid = property(lambda self: self.id)
    title = property(lambda self: type(self).__name__)
    trigger = property(lambda self: self.args.get("trigger", ""))
    tags = property(lambda self: {t.strip().lower() for t in self.args["tags"]})

    @property
    def browser(self):
        if "browser" not in self.args:
            return CONFIG.BROWSERS or frozenset({"chrome"})
        names = self.args["browser"]
        if isinstance(names, str):
            names = [n.strip() for n in names.lower().split(",")]
        return frozenset(CONFIG.BROWSERS) & frozenset(names)

    @property
    def is_active(self):
        return self.args["active"] and len(self.browser) > 0

    @property
    def is_retries(self):
        mode = CONFIG.RETRIES_MODE
        if mode == "FLAKY":
            return self.args["flaky"]
        severity = self.args.get("severity")
        if mode == "CRITICAL":
            return severity in ("CRITICAL", "BLOCKER")
        if mode == "BLOCKER":
            return severity == "BLOCKER"
        return mode == "ALL"

    @property
    def retries(self):
        if not self.is_retries:
            return 0
        return int(self.args["retries"]) if "retries" in self.args else CONFIG.RETRIES

    @property
    def repeated(self):
        if self.retries != 0:
            return 1
        return int(self.args["repeated"]) if "repeated" in self.args else CONFIG.TEST_REPEATED

    @property
    def instances(self):
        count = len(self.browser)
        if self.parameter:
            count *= len(self.parameter)
        return count * self.repeated if self.repeated else count

    def __len__(self):
        weight = len(self.script)
        if self.args["single_thread"]:
            weight *= self.instances
        return weight

    def unboxing(self):
        names = sorted(self.browser)
        if not self.parameter and len(names) <= 1:
            return [self]
        ns = {k: v for k, v in TestBase.__dict__.items() if k not in ("__dict__", "__weakref__")}
        ns["is_sub_test"] = self.is_sub_test
        out = []
        for name in names:
            args = dict(self.args, browser=name, no_scope=True)
            cls = MetaTest(self.title, (), dict(ns))
            body = copy.deepcopy(self.script.script)
            made = cls(*resolve_body(body, None), **args)
            made.filename, made._lineno = self.filename, self.lineno
            out.append(made)
        return out


TEST = TestBase


def reset():
    TESTS.clear()
    TEST_IDS.clear()
    SCRIPTS.clear()


class PRINT(Command):
    pass


# ---- lazy values and a waiting check ----
#
# The same rules as grammel's for the codes a waiting check of the
# benchmarks uses (EQ, LT, AND): a node's time-out asks its operands, every
# wait reads the clock and the settings as the rules say, the container side
# of LT is waited for once before the polls, and the resolver tries the kinds
# of a value in their order (the element pointers being abstract classes, as
# the WebDriver client's element base class is).

from selenium.webdriver.remote.webelement import BaseWebElement


class Lazy:
    def __init__(self, data=None):
        self._data = data

    def get_data(self):
        return self._data

    def __call__(self, browser):
        return self.get_data()

    def __eq__(self, other):
        return Node("EQ", self, other, True)

    def __lt__(self, other):
        return Node("LT", self, other, True)

    def __and__(self, other):
        return Node("AND", self, other, True)

    def __len__(self):
        return 1

    __hash__ = None


class FP(BaseWebElement):
    pass


class SP(BaseWebElement):
    pass


class Nothing:
    pass


class LazyArg:
    pass


PLAIN = (type(None), bool, int, float)


def apply(data, browser):
    if type(data) in PLAIN:
        return data
    if isinstance(data, (set, frozenset)):
        return {apply(x, browser) for x in data}
    if isinstance(data, (list, tuple)):
        return [apply(x, browser) for x in data]
    if isinstance(data, Command):
        data(browser)
        return apply(data.get_data(), browser)
    if isinstance(data, SP) or isinstance(data, FP):
        data(browser)
        return data
    if isinstance(data, Nothing):
        raise ValueError(data)
    if type(data) is type and issubclass(data, Lazy):
        made = data()
        made(browser)
        return apply(made.get_data(), browser)
    if isinstance(data, (Lazy, LazyArg)):
        return apply(data(browser), browser)
    if isinstance(data, str) and data.startswith("scope::"):
        raise NotImplementedError(data)
    return data


def is_collect(data):
    return isinstance(data, (list, tuple, set, frozenset))


def op_wait(call, timeout=None):
    result = ""
    deadline = time.monotonic() + (timeout if timeout else CONFIG.WAIT_TIMEOUT)
    while deadline > time.monotonic():
        result = call()
        if isinstance(result, bool):
            if result:
                return result
        elif result is not None and result != "":
            return result
        time.sleep(CONFIG.WAIT_FREQUENCY)
    return result


def _timed(value):
    return isinstance(value, (Node, Command))


POLLED = ("RE", "AND", "OR", "NOT", "EQ", "NE", "GT", "LT", "NGT", "RGT", "GE", "LE")


class Node(Lazy):
    def __init__(self, operator, arg1, arg2, left=True):
        self._arg1 = arg1
        self._arg2 = arg2
        self._data1 = None
        self._data2 = None
        self._left = left
        self._operator = operator

    def timeout(self, arg=None):
        if arg:
            return arg.timeout() if _timed(arg) else CONFIG.WAIT_TIMEOUT
        waits = [0]
        if _timed(self._arg1):
            waits.append(self._arg1.timeout())
        if _timed(self._arg2):
            waits.append(self._arg2.timeout())
        longest = max(waits)
        return longest if longest else CONFIG.WAIT_TIMEOUT

    @property
    def is_left(self):
        return self._left

    def __bool__(self):
        return True

    def __call__(self, browser):
        first, second = (self._arg1, self._arg2) if self.is_left else (self._arg2, self._arg1)
        code = self._operator
        if code not in POLLED:
            raise NotImplementedError(code)
        if code in ("GT", "NGT"):
            self._data2 = op_wait(lambda: apply(second, browser), self.timeout(second))
        if code in ("LT", "RGT"):
            self._data1 = op_wait(lambda: apply(first, browser), self.timeout(first))
        if code in ("GE", "LE") and not first:
            return False

        def poll():
            if code not in ("NOT", "LT", "RGT"):
                self._data1 = apply(first, browser)
            if code not in ("GT", "NGT"):
                self._data2 = apply(second, browser)
            a, b = self._data1, self._data2
            if code == "EQ":
                return a == b
            if code == "LT":
                if is_collect(a) or isinstance(a, (dict, str)):
                    return b in a
                return a < b
            if code == "AND":
                return bool(b) and bool(a)
            raise NotImplementedError(code)
        return op_wait(poll, self.timeout())
