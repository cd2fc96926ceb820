"""A test that fails on purpose, to show a failure report: it is tagged
"broken", the example run leaves it out (-t @broken), and `-t broken` runs it
alone."""
from dsl import *

TEST["Намеренный провал"](
    URL("/table"),
    ASSERT(COUNT("css::#orders tbody tr") == 4, "в таблице не четыре заказа"),
    tags="broken",
)
