// Which registered tests a run takes and in which order: active tests,
// narrowed by the identifier request and by the tag request (entries that
// begin with "@" exclude), every named trigger registered, ordered by weight.
#include <algorithm>
#include <utility>
#include <vector>

#include "model.hpp"
#include "run_list.hpp"

namespace grammel {

namespace {

bool is_exclusion(py::handle entry) {
    return tessaly::truth(entry.attr("startswith")("@"));
}

// The name an "@" entry excludes.
py::object excluded_name(py::handle entry) {
    py::object rest = py::reinterpret_steal<py::object>(
        PySequence_GetSlice(entry.ptr(), 1, PY_SSIZE_T_MAX));
    if (!rest) throw py::error_already_set();
    return rest.attr("strip")();
}

// Identifiers come from the command line lower-cased, while scripts write
// them as they like: they are compared without regard to case.
py::object fold(py::handle value) { return py::str(value).attr("casefold")(); }

// A request of plain identifiers runs only the tests it lists; exclusions
// alone leave every other test in. A listed identifier wins over its own
// exclusion.
bool is_id(py::object self, py::object tests_ids) {
    py::object own = fold(self.attr("uuid"));
    bool any_plain = false, excluded = false;
    for (auto raw : py::iter(tests_ids)) {
        py::str entry(raw);
        if (is_exclusion(entry)) {
            if (tessaly::compare(fold(excluded_name(entry)), own, Py_EQ)) excluded = true;
        } else {
            any_plain = true;
            if (tessaly::compare(fold(entry), own, Py_EQ)) return true;
        }
    }
    if (excluded) return false;
    return !any_plain;
}

struct Split {
    py::set plain, refused;
};

Split split_tags(py::handle tags) {
    Split s;
    for (auto raw : py::iter(tags)) {
        py::str entry(raw);
        if (is_exclusion(entry)) s.refused.add(excluded_name(entry));
        else s.plain.add(entry);
    }
    return s;
}

bool any_in(py::handle names, py::handle where) {
    for (auto name : names)
        if (where.contains(name)) return true;
    return false;
}

bool is_tags(py::object self, py::object tags) {
    if (!tessaly::truth(tags)) return true;
    Split request = split_tags(tags);
    py::object own = self.attr("tags");
    if (!tessaly::truth(own)) return py::len(request.plain) == 0;
    if (any_in(request.refused, own)) return false;
    if (py::len(request.plain) == 0) return true;
    Split test = split_tags(own);
    if (any_in(test.refused, request.plain)) return false;
    return any_in(request.plain, test.plain);
}

py::list keep(const py::list& tests, const char* predicate, py::handle request) {
    py::list kept;
    for (auto t : py::iter(tests))
        if (tessaly::truth(t.attr(predicate)(request))) kept.append(t);
    return kept;
}

[[noreturn]] void raise_unknown_trigger(py::handle test) {
    py::str q("\"");
    py::object message = concat({py::str("Модуль триггера с идентификатором "), q,
                                 str_of(test.attr("trigger")), q, py::str(" не обнаружен."),
                                 py::str("\n"), py::str(" file://"), str_of(test.attr("filename")),
                                 py::str(" строка:"), str_of(test.attr("lineno"))});
    raise_error("TestConfigError", message);
}

py::list list_test(py::object cls) {
    py::object config = grammel::config();
    py::list kept;
    // A snapshot: reading a test's properties must not see the registry move.
    py::list registered =
        py::reinterpret_steal<py::list>(PySequence_List(module_attr("_TEST_SCOPE").ptr()));
    if (!registered) throw py::error_already_set();
    for (auto t : py::iter(registered))
        if (tessaly::truth(t.attr("is_active"))) kept.append(t);

    py::object ids = config.attr("TEST_ID");
    if (tessaly::truth(ids)) kept = keep(kept, "is_id", ids);
    py::object tags = config.attr("TAGS");
    if (tessaly::truth(tags)) kept = keep(kept, "is_tags", module_attr("tag_process")(tags));

    py::object triggers = module_attr("BaseTrigger");
    for (auto t : py::iter(kept)) {
        py::object name = t.attr("trigger");
        if (tessaly::truth(name) && !tessaly::truth(triggers.attr("has_trigger")(name)))
            raise_unknown_trigger(t);
    }

    // Many workers: the heaviest start first, so the long tests do not end
    // the run alone; one worker: the lightest first, for early results.
    // Equal weights keep the order of registration either way.
    std::vector<std::pair<Py_ssize_t, py::object>> weighed;
    for (auto t : py::iter(kept)) {
        Py_ssize_t w = PyObject_Length(t.ptr());
        if (w < 0 && PyErr_Occurred()) throw py::error_already_set();
        weighed.emplace_back(w, py::reinterpret_borrow<py::object>(t));
    }
    bool one_thread = tessaly::compare(py::object(config.attr("THREADS")), py::int_(1), Py_EQ);
    std::stable_sort(weighed.begin(), weighed.end(), [one_thread](const auto& a, const auto& b) {
        return one_thread ? a.first < b.first : a.first > b.first;
    });
    py::list result;
    for (auto& [w, t] : weighed) result.append(t);
    return result;
}

}  // namespace

void add_run_list(ClassBuilder& meta) {
    meta.method("list_test", &list_test, py::arg("cls"));
}

void add_test_selection(ClassBuilder& test) {
    test.method("is_tags", &is_tags, py::arg("self"), py::arg("tags"))
        .method("is_id", &is_id, py::arg("self"), py::arg("tests_ids"));
}

}  // namespace grammel
