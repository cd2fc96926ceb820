"""The test runner's walks in one process, without a browser: what each walk
yields, the engine state the actions are recorded with, the generator
protocol through nested walks, and the worker's retry rules with a stand-in
engine."""
import gc
import weakref

import pytest

import engine
import errors
import grammel
from grammel import ASSERT, IF, LOOP, PRINT, SCRIPT, SKIP_STEP, STEP, TEST, WHILE
from trigger import BaseTrigger


def hook_names(actions):
    return [str(a) for a in actions]


def queued():
    out = []
    while not engine._REPORT_QUEUE.empty():
        out.append(engine._REPORT_QUEUE.get_nowait())
    return out


@pytest.fixture
def machine(model, config):
    config(BROWSERS="chrome")
    test = TEST["Обход"](PRINT("x"))
    return engine.Engine(test, BaseTrigger())


def walk(machine, item):
    return list(machine.resolv_scr(item, (), machine.test))


@pytest.mark.parametrize("count, times", [(0, 0), (-1, 0), (3, 3), (2.5, 3)])
def test_loop_runs_its_body_count_times(machine, count, times):
    body = PRINT("виток")
    assert walk(machine, LOOP(count, [body])) == [body] * times


def test_while_stops_at_its_limit_with_a_check_at_the_statement(machine):
    body = PRINT("w")
    plan = WHILE(True, [body], 3)
    actions = walk(machine, plan)
    assert actions[:3] == [body] * 3 and len(actions) == 4
    check = actions[3]
    assert isinstance(check, ASSERT) and "Превышено максимальное число итераций" in repr(check)
    assert (check.filename, check.lineno) == (plan.filename, plan.lineno)
    # A false condition still runs the body once; a limit below 0 runs it never.
    assert walk(machine, WHILE(False, [body])) == [body]
    assert isinstance(walk(machine, WHILE(True, [body], -1))[0], ASSERT)


def test_if_takes_one_branch(machine):
    yes, no = PRINT("да"), PRINT("нет")
    assert walk(machine, IF(True, [yes], [no])) == [yes]
    assert walk(machine, IF(False, [yes], [no])) == [no]
    assert walk(machine, IF(False, [yes])) == []


def test_named_scripts_run_between_their_hooks_with_the_running_tests_scope(machine):
    SCRIPT["вход"](PRINT("в сценарии"))
    shared = SCRIPT.get_script("вход")
    gen = machine.resolv_scr(SCRIPT["вход"], (), machine.test)
    setup = next(gen)
    assert str(setup) == "basetrigger -> setup_script" and machine.script is shared
    inner = next(gen)
    assert repr(inner) == repr(PRINT("в сценарии")) and inner is not shared._script[0]
    assert str(next(gen)) == "basetrigger -> teardown_script"
    assert list(gen) == [] and machine.script is None
    # The shared script never keeps the scope of one test for another.
    assert shared.scope_uuid is None


def test_an_anonymous_script_of_several_tokens_runs_each_script(machine):
    SCRIPT["а"](PRINT("а"))
    SCRIPT["б"](PRINT("б"))
    names = [repr(a) for a in walk(machine, SCRIPT("а", "б"))]
    assert names == ["basetrigger -> setup_script", repr(PRINT("а")),
                     "basetrigger -> teardown_script", "basetrigger -> setup_script",
                     repr(PRINT("б")), "basetrigger -> teardown_script"]


def test_an_unknown_script_is_a_fatal_error_naming_the_known_ones(machine):
    SCRIPT["есть"](PRINT("x"))
    with pytest.raises(errors.FatalError) as info:
        walk(machine, SCRIPT["нет"])
    assert info.value.args == ('Не найден скрипт "нет"', " Доступные значения: есть")


def test_a_stopped_engine_ends_its_walks(machine):
    machine.close()
    assert machine.is_run() is False
    # A stopped walk ends where it stands, without an error of its own.
    assert walk(machine, PRINT("x")) == []
    assert walk(machine, LOOP(3, [PRINT("x")])) == []
    # The whole test's walk still gives its set-up hook, then ends.
    assert hook_names(machine.resolv(machine.test, start=True)) == ["basetrigger -> setup_test"]
    # Closed before it began, the test is still announced before its end.
    events = [name for name, _ in queued()]
    assert events == ["start", "stop_test"] and machine.status() == "STOPPED"


def test_steps_nested_whatever_their_weight(machine):
    fn = lambda driver: None  # noqa: E731  (a plain function weighs nothing)
    inner = STEP["Вложенный"](fn)
    outer = STEP["Внешний"](PRINT("шаг"), inner)
    actions = list(machine.resolv([outer]))
    assert hook_names(actions) == [
        "basetrigger -> setup_step", repr(PRINT("шаг")), "basetrigger -> setup_step",
        repr(fn), "basetrigger -> teardown_step", "basetrigger -> teardown_step"]
    events = [(name, record.step_title) for name, record in queued()]
    assert events == [("start_step", "Внешний"), ("start_step", "Вложенный"),
                      ("stop_step", "Вложенный"), ("stop_step", "Внешний")]
    assert machine.step is None


def test_skip_step_ends_only_its_step(machine):
    after = PRINT("после")
    actions = list(machine.resolv([STEP["Шаг"](SKIP_STEP, PRINT("пропущено")), after]))
    assert actions[1] is SKIP_STEP and actions[-1] is after
    assert repr(PRINT("пропущено")) not in hook_names(actions)


def test_a_text_in_a_list_opens_a_step_of_the_items_after_it(machine):
    a, b, c = PRINT("a"), PRINT("b"), PRINT("c")
    actions = list(machine.resolv([a, "Первый", b, "Второй", c]))
    assert [x for x in actions if isinstance(x, PRINT)] == [a, b, c]
    steps = [record.step_title for name, record in queued() if name == "start_step"]
    assert steps == ["Первый", "Второй"]


def test_the_generator_protocol_reaches_the_innermost_walk(machine):
    gen = machine.resolv([LOOP(5, [PRINT("x")])])
    assert isinstance(next(gen), PRINT)
    assert isinstance(gen.send(None), PRINT)
    with pytest.raises(ValueError, match="брошено"):
        gen.throw(ValueError("брошено"))
    assert list(gen) == []
    gen = machine.resolv([LOOP(5, [PRINT("x")])])
    next(gen)
    gen.close()
    assert list(gen) == []


def test_a_self_reaching_script_is_a_recursion_error(machine):
    SCRIPT["кругом"](LOOP(1, "кругом"))
    with pytest.raises(RecursionError):
        walk(machine, SCRIPT["кругом"])


def test_a_sub_test_with_no_configured_browser_is_skipped(machine):
    after = PRINT("дальше")
    parent = TEST["Родитель"](TEST(PRINT("внутри"), browser="nowhere"), after)
    runner = engine.Engine(parent, BaseTrigger())
    actions = list(runner.resolv(parent, start=True))
    # The parent is not aborted: its next item still comes.
    assert hook_names(actions) == ["basetrigger -> setup_test", repr(after)]


@pytest.mark.parametrize("exp, result", [
    (0, False), ([], False), ("text", True), (PRINT("x"), False),
])
def test_run_exp(machine, exp, result):
    assert machine.run_exp(exp) is result


# ---- the worker with a stand-in engine ----

class ScriptedEngine:
    """Ends each attempt with the next status of a script, or raises it."""
    plan = []

    def __init__(self, test, trigger):
        self.test = test
        self.browser = self.step = self.script = None
        self.attempt = self.repeated = 0

    def start(self, browser_name, attempt=0, repeated=0):
        self.attempt, self.repeated = attempt, repeated
        outcome = ScriptedEngine.plan.pop(0)
        if isinstance(outcome, BaseException):
            raise outcome
        self.test.set_status(outcome)

    def status(self):
        return self.test.status

    def put_report(self, attr, report=None):
        engine._REPORT_QUEUE.put((attr, report))

    def close(self, status="STOPPED"):
        self.test.set_status(status)
        self.put_report("stop_test")


@pytest.mark.parametrize("retries, plan, rows, final", [
    (2, ["FAILED", "FAILED", "PASSED"], ["FAILED", "FAILED", "PASSED"], "PASSED"),
    # A test that never passed keeps its last attempt's status.
    (2, ["FAILED"] * 3, ["FAILED"] * 3, "FAILED"),
    (0, ["FAILED"], ["FAILED"], "FAILED"),
    (1, [RuntimeError("сломалось"), "PASSED"], ["ERROR", "PASSED"], "PASSED"),
    # Whatever an attempt raises is an error of its test.
    (1, [KeyboardInterrupt(), SystemExit(2)], ["ERROR", "ERROR"], "ERROR"),
])
def test_worker_retries(model, config, monkeypatch, retries, plan, rows, final):
    config(BROWSERS="chrome", RETRIES_MODE="ALL", RETRIES=retries)
    monkeypatch.setattr(engine, "Engine", ScriptedEngine)
    ScriptedEngine.plan = list(plan)
    test = TEST["Повтор"](PRINT("x"), fatality=False)
    worker = engine.TestThread([test], BaseTrigger())
    worker.run()
    assert [row["status"] for row in worker.get_test_table()] == rows
    assert [row["attempt"] for row in worker.get_test_table()] == list(range(len(rows)))
    assert worker.status == [final] and worker.count == 1
    events = [name for name, _ in queued()]
    if isinstance(plan[0], BaseException):
        # The broken attempt is reported and its test closed.
        assert events[:3] == ["start", "error", "stop_test"]


def test_worker_skips_a_copy_without_a_browser(model, config, monkeypatch):
    config(BROWSERS="chrome")
    monkeypatch.setattr(engine, "Engine", ScriptedEngine)
    ScriptedEngine.plan = ["PASSED"]
    nowhere = TEST["Негде"](PRINT("x"), browser="nowhere")
    here = TEST["Здесь"](PRINT("x"))
    worker = engine.TestThread([nowhere, here], BaseTrigger())
    worker.run()
    assert worker.status == ["SKIPPED", "PASSED"] and len(worker.get_test_table()) == 1


def test_the_stop_of_the_main_thread_is_a_message_only(machine):
    # The worker does the bookkeeping: the stop itself queues nothing and
    # leaves the test's status alone.
    status = machine.status()
    machine.stop()
    assert machine.is_run() is False
    assert queued() == [] and machine.status() == status


# A worker that keeps a lock past the main thread's bounded wait: what the
# main thread then leaves undone is told in the debug mode, and only there.
def the_event_without_its_lock(machine, config):
    machine._fate_lock.acquire()
    try:
        machine.put_report("start")
    finally:
        machine._fate_lock.release()
    assert queued() == []
    return "событие start не отправлено: блокировка попытки занята дольше 5 с"


def the_give_up_without_its_lock(machine, config):
    worker = engine.TestThread([TEST["Без блокировки"](PRINT("x"))], BaseTrigger())
    worker._rows_lock.acquire()
    try:
        worker.give_up()
    finally:
        worker._rows_lock.release()
    return "поток %s остановлен без блокировки строк: она занята дольше 5 с" % worker.name


@pytest.mark.parametrize("debug", [True, False], ids=["debug", "plain"])
@pytest.mark.parametrize("case", [the_event_without_its_lock, the_give_up_without_its_lock])
def test_what_a_timed_out_lock_leaves_undone_is_told_in_debug_mode(machine, config, capsys, case,
                                                                    debug):
    config(DEBUG=debug)
    line = "tessaly: " + case(machine, config)
    told = capsys.readouterr().err.splitlines()
    assert (line in told) is debug, told


def stopped(worker):
    worker.stop()
    worker.run()


def given_up(worker):
    # As the run entry gives up a worker that never ran; a late start adds
    # nothing to what it ended.
    worker.give_up()
    stopped(worker)


@pytest.mark.parametrize("end", [stopped, given_up])
def test_a_copy_stopped_before_it_began_has_its_row_and_its_end(model, config, end):
    # Every repetition of every copy counts: each has its row and its one
    # start and stop_test, in the order the worker would have run them.
    config(BROWSERS="chrome")
    test = TEST["Не начат"](PRINT("x"), repeated=2)
    later = TEST["Следом"](PRINT("x"))
    worker = engine.TestThread([test, later], BaseTrigger())
    end(worker)
    rows = worker.get_test_table()
    assert [(row["status"], row["attempt"]) for row in rows] == [("STOPPED", 0)] * 3
    assert [str(row["name"]).split(" (")[0] for row in rows] == ["Не начат"] * 2 + ["Следом"]
    events = queued()
    assert [name for name, _ in events] == ["start", "stop_test"] * 3
    assert [(r.test_id, r.repeated) for _, r in events] == [
        (test.uuid, 0), (test.uuid, 0), (test.uuid, 1), (test.uuid, 1),
        (later.uuid, 0), (later.uuid, 0)]
    assert test.status == later.status == "STOPPED"
    if end is stopped:
        assert worker.status == ["STOPPED"] * 3


def test_an_engine_stopped_before_its_attempt_ends_its_test(machine):
    machine.stop()
    machine.start("chrome")
    assert [name for name, _ in queued()] == ["start", "stop_test"]
    assert machine.status() == "STOPPED"


class LooksUpNothing:
    """A delegate whose send, throw and close look-ups fail with their own
    error; it hands out one marker."""
    MARK = PRINT("метка")

    def __iter__(self):
        return self

    def __next__(self):
        return self.MARK

    def __getattr__(self, name):
        raise ZeroDivisionError(name)


def walk_to_the_delegate(machine):
    machine.resolv_step = lambda *args: LooksUpNothing()
    gen = machine.resolv([STEP["Шаг"](PRINT("x"))])
    while next(gen) is not LooksUpNothing.MARK:
        pass
    return gen


@pytest.mark.parametrize("resume", [lambda gen: gen.send("value"),
                                    lambda gen: gen.throw(ValueError("брошено"))])
def test_a_delegates_failing_look_up_passes(machine, resume):
    gen = walk_to_the_delegate(machine)
    with pytest.raises(ZeroDivisionError):
        resume(gen)


def test_a_delegates_failing_close_look_up_is_unraisable(machine, monkeypatch):
    import sys
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: seen.append(type(u.exc_value)))
    gen = walk_to_the_delegate(machine)
    gen.close()
    assert seen == [ZeroDivisionError] and list(gen) == []


def started_script_walk(m):
    SCRIPT["держит"](PRINT("в сценарии"))
    gen = m.resolv_scr(SCRIPT["держит"], (), m.test)
    next(gen)
    next(gen)  # inside the script's own walk
    return gen


@pytest.mark.parametrize("keep", [
    lambda m: m.resolv_scr(PRINT("x"), (), m.test),
    lambda m: m.resolv_step(STEP["Шаг"](PRINT("x")), (), m.test, False),
    lambda m: m.resolv([PRINT("x")]),
    lambda m: m.resolv_sub_test(TEST["Вложенный"](PRINT("x")), m.test),
    started_script_walk,
], ids=["item", "step", "body", "sub-test", "started-delegating"])
def test_an_engine_that_keeps_its_walk_is_freed(model, config, keep):
    config(BROWSERS="chrome")
    m = engine.Engine(TEST["Держит"](PRINT("x")), BaseTrigger())
    m._keep = keep(m)
    gone = weakref.ref(m)
    del m
    gc.collect()
    assert gone() is None


# The list of copies a sub-test walk goes through loses its items while the
# walk is on it.
EMPTIED_WHILE_WALKED = r"""
import engine, parameter
from grammel import PRINT, TEST
from trigger import BaseTrigger

parameter.CONFIG.BROWSERS = "chrome"
m = engine.Engine(TEST["Обход"](PRINT("x")), BaseTrigger())


class Copy:
    browser = ()
    parents = []

    def set_parent(self, test):
        Copy.parents.append(test)
        copies.clear()


copies = [Copy() for _ in range(64)]


class Act:
    def unboxing(self):
        return copies


print(list(m.resolv_sub_test(Act(), m.test)), len(Copy.parents))
"""


def test_a_walk_over_a_list_that_changes_sees_the_list_as_it_is(run_python):
    done = run_python(EMPTIED_WHILE_WALKED)
    assert (done.returncode, done.stdout) == (0, "[] 1\n"), done.stderr


def test_the_fate_lock_is_made_by_the_bound_threading(machine, monkeypatch):
    import threading
    made = []

    class Threading:
        def __getattr__(self, name):
            return getattr(threading, name)

        def Lock(self):
            made.append(threading.Lock())
            return made[-1]
    monkeypatch.setattr(engine, "threading", Threading())
    fresh = engine.Engine(machine.test, BaseTrigger())
    assert made and fresh._fate_lock is made[0]
