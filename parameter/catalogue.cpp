// The built-in catalogue: every setting of the system but the three that
// their own modules declare (TRIGGER, BROWSERS, REPORTS).
#include "parameter.hpp"

namespace parameter {

namespace {

using namespace pybind11::literals;

// One declaration: the name, data type, default and description, and the
// keyword arguments the row passes beyond them.
struct Row {
    // Becomes the item's registry key, which registrator() refuses if another item holds it.
    const char* name;
    // A Python class, or a value set such as g["LOG_LEVEL"], whose defaults are checked by
    // membership instead of by type.
    py::object data_type;
    // Checked when the item is constructed, so a default of the wrong type stops the import of the
    // module.
    py::object def;
    const char* description;
    // Expanded as ** into the ItemConfig call, so each key must be spelled exactly like a
    // constructor argument. An empty dict leaves those arguments at their defaults.
    py::dict extra;
};

// A null py::object (not Python's None) marks an absent codec. Its key is then left out of the
// dict and the constructor's own default of None applies. The spelling "desirialize" is the
// constructor's argument name and must match it.
py::dict codecs(py::object ser, py::object des, py::object val) {
    py::dict kw;
    if (ser) kw["serialize"] = ser;
    if (des) kw["desirialize"] = des;
    if (val) kw["validator"] = val;
    return kw;
}

// Merges `more` into `kw`, where the later entry wins on a shared key. The py::dict parameter is
// only a handle, so the caller's dict itself is changed. That has no effect on other rows because
// each one passes freshly built dicts.
py::dict with(py::dict kw, py::dict more) {
    for (auto entry : tessaly::dict_items(more)) kw[entry.first] = entry.second;
    return kw;
}

py::dict read_only() { return py::dict("read_only"_a = true); }
// Besides being read-only, such an item is left out of registr_data(), which keeps only public
// items.
py::dict hidden() { return py::dict("read_only"_a = true, "public"_a = false); }
// Keys are written without dashes, as argument() adds them: "e" and "remote-exe" become "-e" and
// "--remote-exe". With no help text the key is omitted, and argument() shows the description
// instead.
py::dict switch_keys(const char* key, const char* full_key, const char* help = nullptr) {
    py::dict kw("key"_a = key, "full_key"_a = full_key);
    if (help) kw["help"] = py::str(help);
    return kw;
}

}  // namespace

// Builds the rows, turns each into an ItemConfig and registers them together. The value sets,
// codecs, validators and ItemConfig are looked up by name through `g` while this runs, so the
// module has to define them all beforehand.
void register_catalogue(tessaly::ModuleInit& init, const Globals& g) {
    using tessaly::builtin;
    py::object str_t = builtin("str"), int_t = builtin("int"), float_t = builtin("float"),
               bool_t = builtin("bool"), frozenset_t = builtin("frozenset"),
               tuple_t = builtin("tuple"), repr_f = builtin("repr");
    py::object none;  // no codec
    py::str empty("");
    // Shared by TAGS and TEST_ID, which is harmless because a frozenset cannot be changed.
    py::object no_tags = frozenset_t();

    // The validator is given by its module-level name. With "n_zerro" the text "4" is read as 4
    // and passes because 4 > 0, while 0 is refused; "n_minus" also admits 0.
    auto integer = [&](const char* validator) {
        return codecs(repr_f, int_t, g[validator]);
    };
    // Defaults of these rows must be real floats: check_default tests the type first, and a Python
    // int such as 30 is no instance of float.
    auto real = [&](const char* validator) { return codecs(repr_f, float_t, g[validator]); };
    // str() writes True as "True", the one text deserial_bool reads back as true, so the two must
    // stay in step.
    auto flag = [&]() { return codecs(str_t, g["deserial_bool"], none); };
    auto url = [&]() { return codecs(none, g["deserial_url"], none); };
    // The writer sorts and joins the members, and the reader gives back a frozenset, matching the
    // data type of the rows that use this pair.
    auto names = [&]() { return codecs(g["serial_list"], g["deserial_set"], none); };
    // Lets "debug" be read as "DEBUG". No validator is needed, since an item without one tests
    // membership in its value set.
    auto upper = [&]() { return codecs(none, make_upper_deserializer(init), none); };

    // Each row's default must satisfy its own validator: PAGE_SIZE passes as 1920 >= 516 and 1080
    // >= 134. Switch keys may appear only on public, writable rows, so read_only() or hidden()
    // cannot be combined with switch_keys().
    const Row rows[] = {
        {"VERSION", str_t, empty, "Версия платформы", read_only()},
        {"BUILD_DATE", str_t, empty, "Дата сборки", read_only()},
        {"WIDTH_CONSOLE", int_t, py::int_(80), "Ширина вывода на консоль",
         with(integer("n_zerro"), hidden())},
        {"ONLY_INFO", bool_t, py::bool_(false), "Только информация о тестовом наборе", hidden()},
        {"TEST_CONFIG_PATH", str_t, empty, "Путь к каталогу с конфигурацией тестов", read_only()},
        {"TEST_CONFIG_NAME", str_t, empty, "Наименование текущего конфигурации тестов",
         read_only()},
        {"TEST_CONFIG_DIR", str_t, empty, "Каталог с конфигурациями тестов", read_only()},
        {"EXT_DIR_PATH", str_t, empty, "Пут к каталогу расширений", read_only()},
        {"BROWSERS_DIR", str_t, empty, "Пут к каталогу браузеров", read_only()},
        {"DOWNLOAD_DIR", str_t, empty, "Путь к каталогу загрузок", {}},
        {"CACHE_DIR", str_t, empty, "Путь к каталогу кеша браузеров", {}},
        {"REPORT_DIR", str_t, empty, "Путь к каталогу отчётов", {}},
        {"USER_PROFILE", bool_t, py::bool_(false), "Пользовательский каталог профиля браузеров",
         {}},
        {"REMOTE_EXECUTOR", str_t, empty, "Адрес тестового сервера",
         switch_keys("e", "remote-exe", "Строка подключения к серверу (для Grid или Selenoid)")},
        {"REMOTE_TIMEOUT", float_t, py::float_(30.0), "Таймаут подключения к тестовому серверу",
         real("n_minus")},
        {"LOG_LEVEL", g["LOG_LEVEL"], py::str("OFF"), "Уровень логирования", upper()},
        {"BASE_URL", str_t, empty, "Базовый URL", url()},
        {"TAGS", frozenset_t, no_tags, "Список тегов тестов",
         with(names(), switch_keys("t", "tags", "Сериализованный список тегов. Например: тег1,тег2"))},
        {"TEST_ID", frozenset_t, no_tags, "Список идентификаторов тестов",
         with(names(), switch_keys("id", "test_id"))},
        {"THREADS", int_t, py::int_(1), "Количество потоков",
         with(integer("n_zerro"), switch_keys("n", "threads"))},
        {"DELAY_THREADS", float_t, py::float_(0.2), "Задержка потоков", real("n_minus")},
        {"SINGLE_THREADS", bool_t, py::bool_(true), "Запускать все экземпляры теста в одном потоке",
         flag()},
        {"PAGE_SIZE", tuple_t, py::make_tuple(1920, 1080), "Размер окна браузера",
         with(codecs(g["serial_size"], g["deserial_size"], g["valid_size"]),
              switch_keys("z", "size"))},
        {"VACUUM", bool_t, py::bool_(false), "Очищать браузеры в место их перезапуска",
         with(flag(), switch_keys("vc", "vacuum"))},
        {"HEADLESS", bool_t, py::bool_(false), "Запускать браузеры в Hardless режиме",
         with(flag(), switch_keys("hl", "headless"))},
        {"INCOGNITO", bool_t, py::bool_(true), "Запускать браузеры в режиме Incognito", flag()},
        {"TEST_FATALITY", bool_t, py::bool_(true), "Все ошибки фатальны", flag()},
        {"TEST_REPEATED", int_t, py::int_(1), "Количество повторных запусков теста",
         with(integer("n_zerro"), switch_keys("re", "repeated"))},
        {"RETRIES_MODE", g["RETRIES_MODE"], py::str("OFF"), "Режим перезапуска", upper()},
        {"RETRIES", int_t, py::int_(3), "Максимальное количество перезапусков",
         with(integer("n_minus"), switch_keys("rt", "retries"))},
        {"RETRIES_SLEEP", float_t, py::float_(1.0), "Пауза между перезапусками", real("n_minus")},
        {"PAGE_LOAD_STRATEGY", g["LOAD_STRATEGY"], py::str("NORMAL"),
         "Способ определения загрузки страницы", with(upper(), switch_keys("l", "load-strategy"))},
        {"PAGE_LOAD_TIMEOUT", float_t, py::float_(10.0), "Тайм-аут загрузки страницы",
         real("n_uno")},
        {"SCRIPT_TIMEOUT", float_t, py::float_(30.0), "Тайм-аут JS", real("n_uno")},
        {"COMMAND_TIMEOUT", float_t, py::float_(120.0), "Тайм-аут команды WebDriver локального браузера",
         real("n_uno")},
        {"WAIT_TIMEOUT", float_t, py::float_(5.0), "Время явного ожидания", real("n_zerro")},
        {"WAIT_FREQUENCY", float_t, py::float_(0.1), "Частота проверки при ожидании",
         real("n_zerro")},
        {"DEBUG", bool_t, py::bool_(false), "Режим отладки", with(flag(), switch_keys("d", "debug"))},
        {"SILENTLY", bool_t, py::bool_(false), "Не выводить сообщения на консоль",
         with(flag(), switch_keys("s", "silently"))},
        {"AUTH_METHOD", g["AUTH_METHOD"], py::str("OFF"), "Способ HTTP авторизации", upper()},
        {"AUTH_URL", str_t, empty, "URL авторизации", url()},
        {"AUTH_USER", str_t, empty, "Пользователь для авторизации", {}},
        {"AUTH_PASSWD", str_t, empty, "Пароль для авторизации", {}},
        {"PROXY", str_t, empty, "Адрес proxy сервера", {}},
    };

    // All declarations first, then one registration: the built-in items are
    // not checked against one another.
    py::object item_class = g["ItemConfig"];
    // Collected first, so a row refused by its constructor leaves none of the catalogue
    // registered.
    py::list items;
    // The constructor still refuses reserved switch keys here, but it compares other keys with
    // registered items only, and these are not registered yet. The keys of a new row must
    // therefore be compared with the other rows by hand.
    for (const Row& row : rows)
        items.append(item_class(py::str(row.name), row.data_type, row.def,
                                py::str(row.description), **row.extra));
    // Duplicate names, unlike duplicate switch keys, are caught at this point with KeyError.
    item_class.attr("registrator")(*items);
}

}  // namespace parameter
