// MetaReport: every reporter class is made under its registry key (its name
// lower-cased, then stripped) and registered in `_REPORTS`; the metaclass
// also resolves and checks the reporter names of a run.
#include "report.hpp"

namespace report {

namespace {

// The shared registry metaclass (common/registry.hpp) names the key in its
// refusal; this one names the class as written, so it makes and registers
// the class itself.
py::object meta_new(const Globals& g, py::object cls, py::object name, py::object bases,
                    py::dict class_dict, py::kwargs kwargs) {
    auto [key, made] = tessaly::make_keyed_class(cls, name, bases, class_dict, kwargs);
    if (key.equal(py::str("basereport"))) return made;
    py::dict reports = g["_REPORTS"];
    if (reports.contains(key))
        tessaly::raise_builtin(PyExc_ValueError,
                               tessaly::format("Отчёт с именем %s уже существует", name));
    reports[key] = made;
    return made;
}

bool is_list_or_tuple(py::handle value) {
    return PyList_Check(value.ptr()) || PyTuple_Check(value.ptr());
}

bool has_report(const Globals& g, py::object cls, py::object name) {
    if (is_list_or_tuple(name)) {
        tessaly::RecursionGuard guard(" while checking reporter names");
        for (py::handle element : py::iter(name))
            if (!truth(cls.attr("has_report")(element))) return false;
        return true;
    }
    // A text is checked exactly as given: the item's decoder has already
    // lower-cased and split it.
    if (PyUnicode_Check(name.ptr())) return py::dict(g["_REPORTS"]).contains(name);
    return tessaly::is_subclass(name, g["BaseReport"]);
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
        py::dict reports = g["_REPORTS"];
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
    ClassBuilder b(init.module, "MetaReport");
    b.base(tessaly::type_type());
    b.staticmethod("__new__", [g](py::object cls, py::object name, py::object bases,
                                  py::dict class_dict, py::kwargs kwargs) {
        return meta_new(g, cls, name, bases, class_dict, kwargs);
    }, py::arg("cls"), py::arg("name"), py::arg("bases"), py::arg("class_dict"));
    b.method("has_report", [g](py::object cls, py::object name) {
        return has_report(g, cls, name);
    }, py::arg("cls"), py::arg("name"));
    b.method("get_reports", [g](py::object cls, py::object name) {
        return get_reports(g, cls, name);
    }, py::arg("cls"), py::arg("name"));
    b.method("get_names", [g](py::object cls) {
        return py::tuple(py::dict(g["_REPORTS"]).attr("keys")());
    });
    b.method("__repr__", [](py::object cls) { return py::str(cls.attr("__name__")); });
    b.alias("__str__", "__repr__");
    return b.build();
}

}  // namespace report
