// MetaReport: every reporter class is made under its registry key (its name
// lower-cased, then stripped) and registered in `_REPORTS`; the metaclass
// also resolves and checks the reporter names of a run.
#include "report.hpp"

namespace report {

namespace {

bool is_list_or_tuple(py::handle value) {
    return PyList_Check(value.ptr()) || PyTuple_Check(value.ptr());
}

[[noreturn]] void not_found(const Globals& g, py::object name) {
    py::object message = py::str("Модуль отчёта ") + name +
                         py::str(" не обнаружен. Проверь каталог расширений ") +
                         py::str(config(g, "EXT_DIR_PATH"));
    tessaly::raise_instance(g["ParameterError"], message);
}

py::tuple reports_named(const Globals& g, py::object name) {
    py::list found;
    try {
        py::object reports = g["_REPORTS"];
        for (py::handle part : name.attr("lower")().attr("split")(py::str(",")))
            found.append(reports[part.attr("strip")()]);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        not_found(g, name);
    }
    return py::tuple(found);
}

py::object get_reports(const Globals& g, py::object cls, py::object name) {
    if (!truth(name)) return py::tuple();
    if (tessaly::is_instance(name, g["BaseReport"]) || py::type::of(name).is(g["MetaReport"]))
        return py::make_tuple(name);
    if (PyUnicode_Check(name.ptr())) return reports_named(g, name);
    if (is_list_or_tuple(name)) {
        // The concatenation of the elements' results, in order.
        tessaly::RecursionGuard guard(" while resolving reporter names");
        py::object all = py::tuple();
        for (py::handle element : py::iter(name))
            all = all + cls.attr("get_reports")(element);
        return all;
    }
    tessaly::raise_instance(g["ParameterError"],
                            py::str("Не верный тип отчёта - ") + py::repr(name));
}

}  // namespace

py::object make_meta_report(ModuleInit& init, const Globals& g) {
    // A refusal names the class as written; has_report takes the names the
    // item's decoder has already lower-cased and split, exactly as given.
    tessaly::RegistryMeta meta(init, "MetaReport");
    meta.registry("_REPORTS", "Отчёт с именем %s уже существует")
        .refuse_as_written()
        .unregistered({"basereport"})
        .has_exact("has_report", "BaseReport");
    meta.builder().method("get_reports", [g](py::object cls, py::object name) {
        return get_reports(g, cls, name);
    }, py::arg("cls"), py::arg("name"));
    meta.names("get_names");
    return meta.build();
}

}  // namespace report
