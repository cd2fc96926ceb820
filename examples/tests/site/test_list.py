"""A list the page fills 800 ms after the load: every check waits for it."""
from dsl import *

FRUIT = ["Яблоко", "Груша", "Слива"]

TEST["Список после задержки"](
    URL("/list"),
    "Ожидание",
    # Waiting checks: each is read again until it holds or its wait passes.
    ASSERT(PAGE_TITLE == "Список готов"),
    ASSERT(COUNT(".item") == 3),
    ASSERT(ONE("#state") == "Готово"),
    "Содержимое",
    ASSERT(ALL("css::#items li") == FRUIT),
    ASSERT(ANY("css::#items li") == "Груша"),
    ASSERT(ALL("css::#items li", "className") == "item"),
    NOT("text::Загрузка…"),
    tags="smoke",
)
