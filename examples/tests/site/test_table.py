"""The orders table, its selectors kept in a named data scope."""
from dsl import *

# A scope shared by every test that names it: selectors written once.
orders = SCOPE("заказы")
orders.rows = "css::#orders tbody tr"
orders.sums = "css::#orders td.sum"
orders.statuses = "css::#orders td.status"

TEST["Таблица заказов"](
    SCRIPT["открыть раздел"](item="link::Таблица"),
    ASSERT(PAGE_URL == CONFIG.BASE_URL + "/table"),
    ASSERT(COUNT("scope::заказы/rows") == 3),
    ASSERT(ALL("scope::заказы/statuses") == "оплачен"),
    ASSERT(ALL("scope::заказы/sums") == ["250", "120", "75"]),
    ASSERT(ANY("scope::заказы/sums") == "120"),
    ASSERT(ONE("css::#orders tbody tr:first-child td:first-child") == "1001"),
    tags="smoke",
)
