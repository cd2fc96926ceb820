#include "generator.hpp"

#include <utility>

#include "classes.hpp"
#include "error_state.hpp"
#include "interp.hpp"
#include "pyops.hpp"

namespace tessaly {

namespace {

enum class State { created, suspended, running, finished };

struct Generator {
    GeneratorStep step;
    GeneratorVisit visit;
    py::object held = py::none();
    Flavour flavour = Flavour::generator;
    State state = State::created;

    const char* kind() const { return flavour == Flavour::coroutine ? "coroutine" : "generator"; }

    void release() {
        state = State::finished;
        // Moved out first: the step's captures may call back into Python.
        // They go before `held`, which they may borrow from.
        py::object gone = std::move(held);
        held = py::none();
        {
            GeneratorStep dropped = std::move(step);
            GeneratorVisit unseen = std::move(visit);
            step = nullptr;
            visit = nullptr;
        }
    }
};

const char* const TYPE_NAME = "_Generator";

PyTypeObject* generator_type() { return interp::registered_type<Generator>(); }

// The C++ object behind `self`; a receiver of another type (None, when a
// method is called through the class) is refused with TypeError.
Generator& receiver(py::handle self, const char* method) {
    PyTypeObject* type = generator_type();
    if (!self || !type || !PyObject_TypeCheck(self.ptr(), type)) {
        PyErr_Format(PyExc_TypeError, "descriptor '%s' for '%s' objects doesn't apply to a '%s' object",
                     method, TYPE_NAME, self ? Py_TYPE(self.ptr())->tp_name : "NULL");
        throw py::error_already_set();
    }
    Generator* gen = interp::held_value<Generator>(self.ptr());
    if (!gen) throw py::type_error("generator is not initialised");
    return *gen;
}

[[noreturn]] void raise_object(py::handle exc) {
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    throw py::error_already_set();
}

bool finished_by_stop(py::error_already_set& e) { return e.matches(PyExc_StopIteration); }

// Runs one step; the state says who may enter.
py::object resume(Generator& gen, Resume how, py::object value) {
    if (gen.state == State::running) {
        PyErr_Format(PyExc_ValueError, "%s already executing", gen.kind());
        throw py::error_already_set();
    }
    if (gen.state == State::finished) {
        if (how == Resume::close) return py::none();
        if (gen.flavour == Flavour::coroutine) {
            PyErr_SetString(PyExc_RuntimeError, "cannot reuse already awaited coroutine");
            throw py::error_already_set();
        }
        if (how == Resume::throw_in) raise_object(value);
        throw py::stop_iteration();
    }
    if (gen.state == State::created) {
        if (how == Resume::send && !value.is_none()) {
            PyErr_Format(PyExc_TypeError, "can't send non-None value to a just-started %s",
                         gen.kind());
            throw py::error_already_set();
        }
        if (how == Resume::close) {
            gen.release();
            return py::none();
        }
        if (how == Resume::throw_in) {
            gen.release();
            raise_object(value);
        }
    }
    Signal signal{how, std::move(value)};
    gen.state = State::running;
    py::object result;
    try {
        result = gen.step(gen.held, signal);
    } catch (py::stop_iteration&) {
        gen.release();
        if (how == Resume::close) return py::none();
        throw;
    } catch (py::error_already_set& e) {
        gen.release();
        if (how == Resume::close && (e.matches(PyExc_GeneratorExit) || finished_by_stop(e)))
            return py::none();
        throw;
    } catch (...) {
        gen.release();
        throw;
    }
    gen.state = State::suspended;
    if (how == Resume::close) {
        gen.release();
        PyErr_Format(PyExc_RuntimeError, "%s ignored GeneratorExit", gen.kind());
        throw py::error_already_set();
    }
    return result;
}

// The exception throw() was given, made the way the interpreter makes it.
py::object thrown_exception(py::object type, py::object value, py::object tb) {
    PyObject* t = type.ptr();
    py::object exc;
    if (PyExceptionInstance_Check(t)) {
        if (!value.is_none())
            throw py::type_error("instance exception may not have a separate value");
        exc = type;
    } else if (PyExceptionClass_Check(t)) {
        // As the interpreter has it: an exception instance of the class (by
        // the class's own subclass check, whose error passes) is used as it
        // is; anything else is the argument of a new one.
        if (PyExceptionInstance_Check(value.ptr()) &&
            is_subclass(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())), type))
            exc = value;
        else if (value.is_none())
            exc = type();
        else if (PyTuple_Check(value.ptr()))
            exc = type(*value);
        else
            exc = type(value);
    } else {
        PyErr_Format(PyExc_TypeError,
                     "exceptions must be classes or instances deriving from BaseException, not %s",
                     Py_TYPE(t)->tp_name);
        throw py::error_already_set();
    }
    if (!tb.is_none()) {
        if (!PyTraceBack_Check(tb.ptr())) throw py::type_error("throw() third argument must be a traceback object");
        if (PyException_SetTraceback(exc.ptr(), tb.ptr()) < 0) throw py::error_already_set();
    }
    return exc;
}

py::object generator_next(py::handle self) {
    return resume(receiver(self, "__next__"), Resume::next, py::none());
}

py::object generator_send(py::handle self, py::object value) {
    return resume(receiver(self, "send"), Resume::send, std::move(value));
}

py::object generator_throw(py::handle self, py::object type, py::object value, py::object tb) {
    Generator& gen = receiver(self, "throw");
    return resume(gen, Resume::throw_in, thrown_exception(type, value, tb));
}

py::object generator_close(py::handle self) {
    Generator& gen = receiver(self, "close");
    py::object exit = py::reinterpret_borrow<py::object>(PyExc_GeneratorExit)();
    return resume(gen, Resume::close, exit);
}

py::object generator_self(py::handle self, const char* method) {
    receiver(self, method);
    return py::reinterpret_borrow<py::object>(self);
}

py::object generator_iter(py::handle self) { return generator_self(self, "__iter__"); }
py::object generator_await(py::handle self) { return generator_self(self, "__await__"); }

// The garbage collector's view: the held objects (and the type, as every
// heap type's instance shows it).
Generator* constructed(PyObject* self) { return interp::held_value<Generator>(self); }

int traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    Generator* gen = constructed(self);
    if (!gen) return 0;
    Py_VISIT(gen->held.ptr());
    if (gen->visit) return gen->visit(visit, arg);
    return 0;
}

int clear(PyObject* self) {
    Generator* gen = constructed(self);
    if (gen && gen->state != State::running &&
        !contain([gen] { gen->release(); }, [](py::error_already_set&) {}))
        PyErr_Clear();
    return 0;
}

void setup_gc(PyHeapTypeObject* heap_type) {
    PyTypeObject* type = &heap_type->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = &traverse;
    type->tp_clear = &clear;
    untrack_before_free(heap_type);
}

}  // namespace

void Signal::raise() const { raise_object(value); }

void finish(py::handle result) {
    PyErr_SetObject(PyExc_StopIteration, py::make_tuple(result).ptr());
    throw py::error_already_set();
}

void register_generator_type() {
    // Once per module library: pybind11 refuses a second registration, and
    // a module whose import failed runs its exec step again.
    if (generator_type()) return;
    // A scope of its own, so no module gets the type as an attribute. The
    // type outlives that scope: it keeps one reference for the rest of the
    // process, as pybind11's own registry of types does.
    py::object scope = py::module_::import("types").attr("ModuleType")("tessaly");
    py::class_<Generator> cls(scope, TYPE_NAME, py::module_local(), py::custom_type_setup(&setup_gc));
    cls.inc_ref();
    cls.def("__next__", &generator_next)
        .def("send", &generator_send, py::arg("value"))
        .def("throw", &generator_throw, py::arg("type"), py::arg("value") = py::none(),
             py::arg("traceback") = py::none())
        .def("close", &generator_close)
        .def("__iter__", &generator_iter)
        .def("__await__", &generator_await);
}

py::object make_generator(GeneratorStep step, py::object held, Flavour flavour,
                          GeneratorVisit visit) {
    register_generator_type();
    Generator gen;
    gen.step = std::move(step);
    gen.visit = std::move(visit);
    gen.held = held ? std::move(held) : py::none();
    gen.flavour = flavour;
    return py::cast(std::move(gen));
}

}  // namespace tessaly
