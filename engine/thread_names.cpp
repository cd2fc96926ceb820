// Worker names: the numbers 1 to CONFIG.THREADS, zero-filled to the width of
// CONFIG.THREADS, handed out in turn and skipping the names of listed
// workers. `thread_counter()` makes a name source; `thread_counter.counter`
// is the one the workers take their names from.
#include "engine.hpp"

namespace engine {

namespace {

struct NameSource {
    long n = 1;
    bool started = false;
};

py::object next_name(const Globals& g, NameSource& s) {
    py::object counter_fn = g["thread_counter"];
    if (s.started) ++s.n;  // the search goes on behind the name handed out last
    s.started = true;
    const long start = s.n;
    long threads = 0;
    // One full round without a free name means every name is in use: say so
    // instead of searching for ever.
    for (long tried = 0;; ++tried) {
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        threads = py::int_(g["CONFIG"].attr("THREADS")).cast<long>();
        if (threads < 1) threads = 1;
        if (s.n > threads || s.n < 1) s.n = 1;
        if (tried > threads) break;
        py::str digits = py::str(py::int_(threads));
        py::object name = py::str(py::int_(s.n)).attr("zfill")(py::len(digits));
        py::object in_use = counter_fn.attr("use_thred");
        if (!in_use.contains(name)) return name;
        ++s.n;
    }
    // The next search starts where this one did.
    s.n = start;
    s.started = false;
    tessaly::raise_instance(
        g["EngineError"],
        format("Все имена потоков (1-%i) заняты: нового потока запустить нельзя",
               py::make_tuple(threads)));
}

// A name source stays usable after it has said that every name is in use
// (a generator would be finished by that error): the next run in this
// process takes names from it again.
struct NameIterator {
    Globals g;
    std::shared_ptr<NameSource> source;
};

void register_name_iterator(py::handle module) {
    if (py::detail::get_type_info(typeid(NameIterator))) return;
    py::class_<NameIterator>(module, "_name_source", py::module_local())
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", [](NameIterator& it) { return next_name(it.g, *it.source); });
}

}  // namespace

void bind_thread_counter(ModuleInit& init, const Globals& g) {
    register_name_iterator(init.module);
    py::object counter = make_callable(init.module, "thread_counter",
                                       [g](py::args args, py::kwargs kwargs) -> py::object {
        if (args.size() || kwargs.size())
            tessaly::raise_builtin(PyExc_TypeError,
                                   py::str("thread_counter() takes no arguments"));
        // Nothing of the search runs before the first name is asked for.
        auto source = std::make_shared<NameSource>();
        return py::cast(NameIterator{g, source});
    });
    counter.attr("__doc__") = py::str("Worker names: a source that hands out free names in turn.");
    init.bind("thread_counter", counter);
    counter.attr("counter") = counter();
    counter.attr("use_thred") = py::set();
}

}  // namespace engine
