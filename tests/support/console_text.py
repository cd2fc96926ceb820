"""The console's colour sequences and the shapes of its lines, written out
here independently of the module under test."""
import re

TITLE = "\x1b[1m\x1b[37m"
STEP = "\x1b[0m\x1b[36m"
SUB_TITLE = "\x1b[1m\x1b[35m"
SUB_TEST = "\x1b[0m\x1b[38;5;111m"
ERROR = "\x1b[1m\x1b[31m"
MES_WARNING = "\x1b[0m\x1b[38;5;11m"
MESSAGE = "\x1b[0m\x1b[32m"
CONSOLE = "\x1b[0m\x1b[37m"
DEBUG = "\x1b[0m\x1b[38;5;103m"
RESET = "\x1b[0m"

RULE = "─"


def printed(*texts):
    """Texts as the printer writes them: one blank before, the attributes
    reset and a line end after."""
    return "".join(" " + t + RESET + "\n" for t in texts)


def heading(title, width=80):
    return "\n " + CONSOLE + "──" + SUB_TITLE + " " + title + " " + CONSOLE + \
        RULE * max(width - (len(title) + 4), 0)


def visible(text):
    return re.sub("\x1b\\[[0-9;]*m", "", text)
