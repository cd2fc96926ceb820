"""The log-in form: one test over two data sets, and a wrong password."""
from dsl import *

login = TEST["Вход в кабинет"](
    STEP["Вход"](
        # The data set gives `user`; the script's other argument is given here.
        SCRIPT["войти"](password="secret"),
    ),
    STEP["Кабинет"](
        ASSERT(ONE("#message") == ARG("greeting"), "приветствие по имени"),
        ASSERT(PAGE_TITLE == ARG("title")),
    ),
    tags="login,smoke",
    description="Вход с верным паролем, по набору данных на копию теста",
)
# Two data sets: one runnable copy each, with its own data scope.
login(user="anna", greeting="Добро пожаловать, anna", title="Кабинет anna")
login(user="boris", greeting="Добро пожаловать, boris", title="Кабинет boris")

TEST["Неверный пароль"](
    "Ввод",
    SCRIPT["войти"](user="anna", password="wrong"),
    "Проверка",
    ASSERT(ONE("#message") == "Неверный пароль"),
    ASSERT(ONE("#message", "attr::class") == "error"),
    ASSERT(PAGE_TITLE == "Вход"),
    tags="login",
)
