"""What a run ends with: the summary of its test copies and its exit status."""
import signal

EXIT_PASSED, EXIT_FAILED, EXIT_CONFIG, EXIT_NOTHING, EXIT_INTERRUPT = 0, 1, 2, 5, 130
# The reader of the output went away: the status of a tool ended by SIGPIPE.
EXIT_CLOSED_OUTPUT = 128 + signal.SIGPIPE

# Statuses a run counts as passed; any other status of a test copy fails it.
PASSED_STATUSES = ("PASSED", "RETRO", "WARNING", "XFAILED", "SKIPPED")


def print_summary(result):
    count, status, rows = result
    width = max([len(str(row["name"]).strip()) for row in rows] + [10])
    print()
    print("Итоги прогона: экземпляров тестов %d" % count)
    for name, number in status.items():
        if number:
            print("  %-8s %d" % (name, number))
    if rows:
        print("Попытки:")
        for row in rows:
            print("  %s  %-8s %8.2f с  попытка %s" % (
                str(row["name"]).strip().ljust(width), row["status"], row["time"],
                row["attempt"]))


def nothing_selected(result):
    """No test copy ran and none was counted: the selection matched nothing."""
    count, status, rows = result
    return not count and not any(status.values()) and not rows


def run_status(result):
    failed = sum(n for name, n in result[1].items() if n and name not in PASSED_STATUSES)
    return EXIT_FAILED if failed else EXIT_PASSED
