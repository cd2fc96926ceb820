// The module frame: small helpers, the callable objects that carry module
// state (`loop.process_counter`), the count of running workers handed to
// navicor, and the state a run starts from.
#include "engine.hpp"

namespace engine {

bool truthy(py::handle value) {
    return tessaly::truth(value);
}

bool is_instance(py::handle obj, py::handle cls) {
    return tessaly::is_instance(obj, cls);
}

bool present(const Globals& g, py::handle value) {
    return tessaly::present(value, g["Expression"]);
}

py::str format(const char* tmpl, py::tuple args) {
    return py::str(tessaly::percent(py::str(tmpl), args));
}

std::optional<py::error_already_set> attempt(const std::function<void()>& body) {
    try {
        body();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return std::move(e);
    } catch (py::builtin_exception& e) {
        // A conversion failure of our own code is an error of the action too.
        e.set_error();
        py::error_already_set err;
        if (!err.matches(PyExc_Exception)) throw err;
        return err;
    }
    return std::nullopt;
}

py::str traceback_of(py::handle exc) {
    return tessaly::format_exception(exc, exc.attr("__traceback__"));
}

namespace {

// Calls a C++ body; instances take attributes (py::dynamic_attr) like a
// Python function does.
struct CallableObject {
    std::function<py::object(py::args, py::kwargs)> body;
};

void register_callable(py::handle module) {
    if (py::detail::get_type_info(typeid(CallableObject))) return;
    py::class_<CallableObject>(module, "_function", py::dynamic_attr(), py::module_local(),
                               py::custom_type_setup(&tessaly::untrack_before_free))
        .def("__call__",
             [](CallableObject& self, py::args args, py::kwargs kwargs) {
                 return self.body(std::move(args), std::move(kwargs));
             })
        .def("__repr__", [](py::object self) {
            return format("<function %s>", py::make_tuple(self.attr("__qualname__")));
        });
}

}  // namespace

py::object make_callable(py::handle module, const char* name,
                         std::function<py::object(py::args, py::kwargs)> body) {
    register_callable(module);
    py::object fn = py::cast(CallableObject{std::move(body)});
    fn.attr("__name__") = py::str(name);
    fn.attr("__qualname__") = py::str(name);
    fn.attr("__module__") = module.attr("__name__");
    return fn;
}

void bind_loop(ModuleInit& init, const Globals& g) {
    py::object loop = make_callable(init.module, "loop", [g](py::args args, py::kwargs kwargs)
                                                             -> py::object {
        if (args.size() || kwargs.size())
            tessaly::raise_builtin(PyExc_TypeError, py::str("loop() takes no arguments"));
        return run_loop_entry(g);
    });
    loop.attr("__doc__") = py::str("Run entry: runs the selected tests and returns the result.");
    loop.attr("process_counter") = py::int_(0);
    init.bind("loop", loop);
}

// navicor checks a remote hub's quota against the running workers; it sits
// below this module, so this module hands it the count instead of navicor
// importing the engine. The count reads `loop` when it is asked.
void register_worker_count(ModuleInit& init, const Globals& g) {
    py::object navicor = py::module_::import("navicor");
    py::object before = navicor.attr("_WORKER_COUNT");
    navicor.attr("_WORKER_COUNT") = py::cpp_function(
        [g]() { return g["loop"].attr("process_counter"); }, py::name("running_workers"));
    init.on_failure([navicor, before]() { navicor.attr("_WORKER_COUNT") = before; });
}

// What a run starts from, whatever the previous run in this process left:
// no worker names in use (the workers an interrupt stopped are not listed
// any more), no listed workers, and no report events left in the queue.
void bind_run_state_reset(ModuleInit& init, const Globals& g) {
    init.def_fn("_reset_run_state", [g]() {
        g["thread_counter"].attr("use_thred").attr("clear")();
        g["loop"].attr("process_counter") = py::int_(0);
        py::object queue = g["_REPORT_QUEUE"];
        py::object empty_error = py::module_::import("queue").attr("Empty");
        while (true) {
            try {
                queue.attr("get_nowait")();
            } catch (py::error_already_set& e) {
                if (e.matches(empty_error)) break;
                throw;
            }
        }
    });
}

}  // namespace engine
