"""Named scripts shared by the tests of the site. A script is written once and
used in any body by its token; the keywords given where it is used are its
arguments: they land in the running test's data scope and ARG reads them."""
from dsl import *

# Arguments: user, password.
SCRIPT["войти"](
    URL("/login"),
    DATA("#user", ARG("user")),
    DATA("#password", ARG("password")),
    CLICK("#submit"),
)

# Argument: item, the text of a link of the main menu.
SCRIPT["открыть раздел"](
    URL("/"),
    CLICK(ARG("item")),
)
