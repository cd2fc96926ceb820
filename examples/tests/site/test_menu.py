"""The main menu, with the demo trigger: it opens the main page before the
test and notes the address in the test's data scope."""
from dsl import *

TEST["Меню главной страницы"](
    ASSERT(PAGE_URL == ARG("start_page")),
    ASSERT(PAGE_TITLE == "Демо"),
    ASSERT(COUNT("css::#menu li") == 4),
    CLICK("#to-list"),
    ASSERT(PAGE_TITLE == "Список готов"),
    BACK_PAGE(),
    ASSERT(ONE("#title") == "Демонстрационный сайт"),
    trigger="demostart",
    tags="smoke",
)
