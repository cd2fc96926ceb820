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

py::object next_name(const Globals& g, NameSource& s);

// A source is an iterator that outlives a refusal: a generator would be
// finished by its own error, and every later run would find no name.
NameSource read_source(py::handle self) {
    NameSource s;
    s.n = self.attr("_n").cast<long>();
    s.started = truth(self.attr("_started"));
    return s;
}

void write_source(py::handle self, const NameSource& s) {
    self.attr("_n") = py::int_(s.n);
    self.attr("_started") = py::bool_(s.started);
}

py::object source_next(const Globals& g, py::object self) {
    NameSource s = read_source(self);
    try {
        py::object name = next_name(g, s);
        write_source(self, s);
        return name;
    } catch (...) {
        write_source(self, s);
        throw;
    }
}

py::object make_source_class(ModuleInit& init, const Globals& g) {
    tessaly::ClassBuilder b(init.module, "_NameSource");
    b.method("__iter__", [](py::object self) { return self; });
    b.method("__next__", [g](py::object self) { return source_next(g, self); });
    return b.build();
}

py::object new_source(py::handle cls) {
    py::object source = py::reinterpret_borrow<py::object>(cls)();
    write_source(source, NameSource{});
    return source;
}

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

// Nothing of the search runs before the first name is asked for.
py::object counter_call(py::handle source_cls, py::args args, py::kwargs kwargs) {
    if (args.size() || kwargs.size())
        tessaly::raise_builtin(PyExc_TypeError, py::str("thread_counter() takes no arguments"));
    return new_source(source_cls);
}

}  // namespace

void bind_thread_counter(ModuleInit& init, const Globals& g) {
    py::object source_cls = make_source_class(init, g);
    py::object counter =
        tessaly::make_function(init.module, "thread_counter", &counter_call, source_cls);
    counter.attr("__doc__") = py::str("Worker names: a source that hands out free names in turn.");
    init.bind("thread_counter", counter);
    counter.attr("counter") = counter();
    counter.attr("use_thred") = py::set();
}

}  // namespace engine
