// A module that exists only so the test suite can prove the shared helpers.
#include "common.hpp"

namespace py = pybind11;

namespace {

// Nesting depth of lists: a non-list is 0, [] is 1, and [1, [2]] is 2, since the inner list gives
// 1 and the outer adds one to the largest depth among its items.
long depth(py::handle obj) {
    // Entered on every level before going deeper: a list can contain itself, so the recursion has
    // no end of its own.
    tessaly::RecursionGuard guard(" in depth");
    if (!py::isinstance<py::list>(obj)) return 0;
    long best = 0;
    for (py::handle item : obj) best = std::max(best, depth(item));
    return best + 1;
}

}  // namespace

// Declared by hand rather than in a header, so the signature must be kept equal to the definition
// or the module will not link.
void bind_kit(tessaly::ModuleInit& init);  // kit.cpp

TESSALY_MODULE(_commontest, exec_commontest)

static void exec_commontest(tessaly::ModuleInit& init) {
    py::module_ sys = py::module_::import("sys");
    py::module_ os = py::module_::import("os");

    // A registration into another module, undone if this import fails.
    py::object probe = sys.attr("modules").attr("get")("registry_probe");
    // sys.modules.get only finds a probe that is already imported; without one, this step is
    // skipped and nothing is imported for it.
    if (!probe.is_none()) {
        py::dict reg = probe.attr("REG");
        reg["commontest"] = py::str("registered");
        // The lambda holds its own reference to the dict, which keeps it alive until the undo may
        // run.
        init.on_failure([reg]() mutable { PyDict_DelItemString(reg.ptr(), "commontest"); });
    }

    init.bind("FIRST", py::int_(1));

    // Metaclass that records every class it makes.
    py::dict made;
    py::object Meta =
        tessaly::ClassBuilder(init.module, "Meta")
            .base(reinterpret_cast<PyObject*>(&PyType_Type))
            .init([made](py::object cls, py::object name, py::object bases, py::object ns) {
                // A later class with the same name replaces the earlier entry.
                made[name] = cls;
            })
            .build();
    init.bind("Meta", Meta);
    // The same dict that the lambda above writes to, so classes made after the import show up here
    // too.
    init.bind("MADE", made);

    // x defaults to 2, so Thing().double() gives 4 and describe() gives "Thing(2)"; str() gives
    // the same text through the alias.
    py::object Thing =
        tessaly::ClassBuilder(init.module, "Thing")
            .meta(Meta)
            .init([](py::object self, py::object x) { self.attr("x") = x; }, py::arg("self"), py::arg("x") = 2)
            .method("double", [](py::object self) { py::object x = self.attr("x"); return x * py::int_(2); })
            .method("describe", [](py::object self) {
                return py::str("Thing({})").format(self.attr("x"));
            })
            .alias("__str__", "describe")
            .staticmethod("twice", [](py::object v) { return v * py::int_(2); })
            .classmethod("make", [](py::object cls, py::object v) { return cls(v); })
            .property("value", [](py::object self) { return self.attr("x"); }, "the value")
            .value("KIND", py::str("thing"))
            .build();
    init.bind("Thing", Thing);

    init.def_fn("raise_named", [](const char* name, py::object arg) {
        // The class is looked up in errors at each call, so an unknown name fails when called and
        // not at import.
        tessaly::raise_instance(py::module_::import("errors").attr(name), arg);
    });
    init.def_fn("raise_builtin_key", [](py::object arg) { tessaly::raise_builtin(PyExc_KeyError, arg); });
    init.def_fn("format_caught", [](py::object fn) -> py::object {
        try {
            fn();
        } catch (py::error_already_set& e) {
            // KeyboardInterrupt and SystemExit do not derive from Exception, so they pass through
            // instead of being turned into text.
            if (!e.matches(PyExc_Exception)) throw;
            return tessaly::format_exc(e);
        }
        return py::none();
    });
    init.def_fn("nap", [](double s) {
        // A monotonic clock is not moved by changes to the system time, so the difference is the
        // time really spent in the sleep.
        double t0 = tessaly::monotonic();
        tessaly::sleep(s);
        return tessaly::monotonic() - t0;
    });
    init.def_fn("wall", []() { return tessaly::wall_time(); });
    init.def_fn("depth", [](py::object o) { return depth(o); });
    init.def_fn("count_to", [](long n) {
        // The counter lives inside the lambda, so each call of count_to starts afresh: count_to(3)
        // yields 0, 1, 2 and then stops, and an n of 0 or less yields nothing.
        return tessaly::make_iterator([i = 0L, n]() mutable -> py::object {
            if (i >= n) throw py::stop_iteration();
            return py::int_(i++);
        });
    });

    // Runs before the deliberate failure below, so that what it registers is also there to be
    // undone.
    bind_kit(init);

    // Only an unset variable gives None; any value at all, even an empty one, makes the import
    // fail.
    if (os.attr("environ").attr("get")("TESSALY_COMMONTEST_FAIL").cast<py::object>().is_none())
        return;
    tessaly::raise_instance(py::module_::import("errors").attr("ParameterError"),
                            py::str("initialisation refused"));
}
