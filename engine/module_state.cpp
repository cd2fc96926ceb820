// The module's state: the run entry `loop` (a function
// that carries module state: `loop.process_counter`), the count of running
// workers handed to navicor, and the state a run starts from.
#include "engine.hpp"

namespace engine {

// `loop()` takes no arguments: the run reads everything from the module.
static py::object loop_call(const Globals& g, py::args args, py::kwargs kwargs) {
    if (args.size() || kwargs.size())
        tessaly::raise_builtin(PyExc_TypeError, py::str("loop() takes no arguments"));
    return run_loop_entry(g);
}

void bind_loop(ModuleInit& init, const Globals& g) {
    py::object loop = tessaly::make_function(
        init.module, "loop", [g](py::args args, py::kwargs kwargs) { return loop_call(g, args, kwargs); });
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
static void reset_run_state(const Globals& g) {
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
}

void bind_run_state_reset(ModuleInit& init, const Globals& g) {
    init.def_fn("_reset_run_state", [g]() { reset_run_state(g); });
}

}  // namespace engine
