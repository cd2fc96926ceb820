"""Entry script: loads the item modules and the extensions, whose switches join
the command line, then reads the command line into the configuration, loads
the tests and runs them. Its parts are the modules beside it."""
import importlib.util
import os
import sys
import traceback


def own_modules():
    """The modules beside this script, as the package `tessaly_entry`: under
    that name they take no name from a tester's modules, nor these from them."""
    if "tessaly_entry" in sys.modules:
        return
    folder = os.path.dirname(os.path.abspath(__file__))
    spec = importlib.util.spec_from_file_location(
        "tessaly_entry", os.path.join(folder, "__init__.py"), submodule_search_locations=[folder])
    package = importlib.util.module_from_spec(spec)
    sys.modules["tessaly_entry"] = package
    spec.loader.exec_module(package)


own_modules()

from tessaly_entry.command_line import configure, import_item_modules  # noqa: E402
from tessaly_entry.guarded_output import guard_streams  # noqa: E402
from tessaly_entry.interrupts import Interrupts, quiet_given_up, take_stop_signals  # noqa: E402
from tessaly_entry.run_setup import (  # noqa: E402
    RunSetupError, check_temp_folder, find_temp_folder, one_line, setup_errors)
from tessaly_entry.summary import (  # noqa: E402
    EXIT_CLOSED_OUTPUT, EXIT_CONFIG, EXIT_NOTHING, nothing_selected, print_summary, run_status)
from tessaly_entry.tester_exit import finish_tester_code  # noqa: E402
# import_file: the suites load extensions through it, as a run does.
from tessaly_entry.tester_code import (  # noqa: E402,F401
    import_file, load_extensions, load_tests, test_scripts)


def main(argv):
    interrupts = Interrupts()
    output = guard_streams()
    find_temp_folder()
    try:
        take_stop_signals(interrupts)
        # Item modules and extensions declare items: their switches join the
        # command line.
        import_item_modules()
        load_extensions()
        args = configure(argv)
        if isinstance(args, int):
            status = args
        else:
            status = run(args, interrupts)
    except RunSetupError as e:
        print("tessaly: %s" % e, file=sys.stderr)
        status = EXIT_CONFIG
    except KeyboardInterrupt:
        # Before the run or while it was being prepared: nothing to close.
        print("tessaly: прервано", file=sys.stderr)
        status = interrupts.status
    # What the tester's code leaves to the process's end, as Python would.
    status = finish_tester_code(interrupts, status)
    return EXIT_CLOSED_OUTPUT if output.closed_pipe else status


def run(args, interrupts):
    import engine
    check_temp_folder()
    quiet_given_up()
    folder, files = test_scripts(args.path)
    # A test file whose loading holds the interpreter is ended as a run is.
    engine._watch_stops()
    try:
        load_tests(folder, files)
        result = engine.loop()
    except setup_errors() as e:
        raise RunSetupError(one_line(e)) from e
    finally:
        engine._end_watch_stops()
    if nothing_selected(result) and not interrupts.seen:
        print("Не выбрано ни одного теста")
        return EXIT_NOTHING
    print_summary(result)
    sys.stdout.flush()
    if interrupts.seen:
        return interrupts.status
    return run_status(result)


def exit_status(code):
    """The status sys.exit(code) would give."""
    if code is None:
        return 0
    if isinstance(code, int):
        return code & 0xFF
    print(code, file=sys.stderr)
    return 1


def leave(status):
    """Ends the process with `status` without finalising the interpreter:
    worker threads still inside the modules must not race the teardown.
    The end-of-run work is done by then; only the streams need flushing."""
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.flush()
        except Exception:  # noqa: BLE001 - a closed stream loses nothing more
            pass
    os._exit(status)


def guarded_main(argv):
    try:
        return exit_status(main(argv))
    except SystemExit as e:
        return exit_status(e.code)
    except KeyboardInterrupt:
        print("tessaly: прервано", file=sys.stderr)
        return 130
    except BaseException:  # noqa: BLE001 - shown as the interpreter would
        traceback.print_exc()
        return 1


if __name__ == "__main__":
    leave(guarded_main(sys.argv[1:]))
